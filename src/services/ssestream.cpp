/*
 * Turns arbitrarily cut network chunks into whole lines and the lines into text pieces. feed()
 * splits the bytes at LF, joins a line's start kept in m_buffer with its end from a later chunk,
 * and passes each complete line to handleLine(), which adds to the call's Output. finish() flushes
 * a last line without LF. Once m_done is set, only reset() makes the parser accept data again.
 */
#include "services/ssestream.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <utility>

namespace {

bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

QByteArrayView trimmedView(QByteArrayView view)
{
    qsizetype begin = 0;
    qsizetype end = view.size();
    while (begin < end && isAsciiSpace(view.at(begin)))
        ++begin;
    while (end > begin && isAsciiSpace(view.at(end - 1)))
        --end;
    return view.sliced(begin, end - begin);
}

// The piece of one data payload, or an empty text when it holds none.
QString deltaContent(QByteArrayView payload)
{
    // The first byte rules out non-objects before the payload is copied and parsed.
    if (payload.isEmpty() || payload.front() != '{')
        return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(payload.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return {};
    const QJsonArray choices = doc.object().value(QLatin1String("choices")).toArray();
    if (choices.isEmpty())
        return {};
    return choices.at(0)
        .toObject()
        .value(QLatin1String("delta"))
        .toObject()
        .value(QLatin1String("content"))
        .toString();
}

}  // namespace

SseStreamParser::Output SseStreamParser::feed(QByteArrayView bytes)
{
    Output out;
    if (m_done || bytes.isEmpty())
        return out;

    // Lines are taken straight from the incoming bytes; only the unfinished
    // line is ever copied into the buffer.
    qsizetype pos = 0;
    while (pos < bytes.size() && !m_done) {
        const qsizetype lf = bytes.indexOf('\n', pos);
        if (lf < 0)
            break;
        const QByteArrayView tail = bytes.sliced(pos, lf - pos);
        pos = lf + 1;
        // This LF ends the over-long line whose start was already dropped, so its remainder goes
        // too and normal reading resumes with the next line.
        if (m_discarding) {
            m_discarding = false;
            continue;
        }
        // The limit covers both parts of the line and excludes the LF: with a limit of 10, 6
        // buffered bytes and 5 new ones are dropped, 6 and 4 are handled. The line is complete
        // here, so m_discarding stays false.
        if (m_buffer.size() + tail.size() > m_maxLineBytes) {
            m_buffer.clear();
        } else if (m_buffer.isEmpty()) {
            handleLine(tail, out);
        } else {
            m_buffer.append(tail);
            const QByteArray line = std::exchange(m_buffer, QByteArray());
            handleLine(line, out);
        }
    }

    // Bytes behind the end mark in the same chunk must not be kept as an unfinished line.
    if (m_done) {
        m_buffer.clear();
        m_discarding = false;
        return out;
    }

    const QByteArrayView rest = bytes.sliced(pos);
    if (m_discarding || rest.isEmpty())
        return out;
    // No LF has come yet, so dropping the bytes isn't enough: the flag makes later chunks skip the
    // rest of this line.
    if (m_buffer.size() + rest.size() > m_maxLineBytes) {
        m_buffer.clear();
        m_discarding = true;
    } else {
        m_buffer.append(rest);
    }
    return out;
}

SseStreamParser::Output SseStreamParser::finish()
{
    Output out;
    // Buffer and discard flag are cleared even when the line is ignored, but m_done survives.
    const QByteArray line = std::exchange(m_buffer, QByteArray());
    const bool discarding = std::exchange(m_discarding, false);
    if (!m_done && !discarding && !line.isEmpty())
        handleLine(line, out);
    return out;
}

void SseStreamParser::reset()
{
    m_buffer.clear();
    m_done = false;
    m_discarding = false;
}

void SseStreamParser::handleLine(QByteArrayView rawLine, Output &out)
{
    if (m_done)
        return;
    const QByteArrayView line = trimmedView(rawLine);
    static constexpr QByteArrayView dataField("data:");
    if (!line.startsWith(dataField))
        return;
    // The second trim makes "data:[DONE]" and "data: [DONE]" equal.
    const QByteArrayView payload = trimmedView(line.sliced(dataField.size()));
    if (payload == QByteArrayView("[DONE]")) {
        m_done = true;
        out.done = true;
        return;
    }
    QString piece = deltaContent(payload);
    if (!piece.isEmpty())
        out.pieces.append(std::move(piece));
}
