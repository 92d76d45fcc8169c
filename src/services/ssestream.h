#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

// Cuts a chat-completions event stream into content pieces as the bytes
// arrive. Lines end at LF (a CR before it is trimmed away); only lines that
// begin with "data:" count, each on its own. A payload "[DONE]" ends the
// answer and every later line is ignored; any other payload must be a JSON
// object whose choices[0].delta.content is a non-empty string to yield a
// piece. Everything else (other fields, comments, broken JSON, role-only
// deltas) is skipped silently.
class SseStreamParser
{
public:
    struct Output
    {
        QStringList pieces;  // new non-empty pieces, in stream order
        bool done = false;   // "[DONE]" was read by this call
    };

    // A line longer than this (an endless line from a broken peer) is dropped
    // as a whole instead of growing the buffer without bound.
    static constexpr qsizetype DefaultMaxLineBytes = 8 * 1024 * 1024;

    // Takes the next bytes; handles every line they complete. Bytes after the
    // last LF wait for the next call.
    Output feed(QByteArrayView bytes);

    // The stream has ended: handles the bytes left after the last LF as one
    // final line, then empties the buffer.
    Output finish();

    // Forgets the buffer and the end mark, ready for a new stream.
    void reset();

    bool isDone() const { return m_done; }
    qsizetype bufferedBytes() const { return m_buffer.size(); }

    void setMaxLineBytes(qsizetype bytes) { m_maxLineBytes = bytes; }
    qsizetype maxLineBytes() const { return m_maxLineBytes; }

private:
    void handleLine(QByteArrayView line, Output &out);

    QByteArray m_buffer;        // the unfinished line
    qsizetype m_maxLineBytes = DefaultMaxLineBytes;
    bool m_done = false;
    bool m_discarding = false;  // inside an over-long line, until its LF
};
