/*
 * Turns a server-sent-event answer from a chat relay into a series of text pieces followed by one
 * closing signal. Each request first drops its predecessor and resets the parser and the collected
 * text. Network bytes then pass through the parser into deliver(), which appends, emits and
 * enforces the length limit. A watchdog timer runs beside the transfer and fails it when pieces
 * stop coming. Since receivers may start or abort a request from inside a signal, the code
 * compares a generation number after emitting and releases the reply before reporting an end.
 */
#include "services/llmmanager.h"

#include "services/relayconfig.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <utility>

namespace {

constexpr double StreamTemperature = 0.8;
constexpr int MockQuoteLength = 24;
constexpr int MockPieceCount = 6;
constexpr int MockFirstPieceMs = 300;
constexpr int MockPieceStepMs = 120;
constexpr int MockFinishedMs = 1020;

// The first count characters of text, never cutting a surrogate pair apart.
QString leadingCharacters(const QString &text, int count)
{
    // Counts a surrogate pair as one character but two units: with count 2, an emoji followed by
    // "ab" gives three units, the emoji and "a". An unpaired surrogate counts as one.
    qsizetype units = 0;
    for (int taken = 0; taken < count && units < text.size(); ++taken) {
        const bool pair = text.at(units).isHighSurrogate() && units + 1 < text.size()
                          && text.at(units + 1).isLowSurrogate();
        units += pair ? 2 : 1;
    }
    return text.left(units);
}

// At most count UTF-16 code units of text, never cutting a surrogate pair apart.
QString leadingUnits(const QString &text, qsizetype count)
{
    if (count <= 0)
        return QString();
    if (count >= text.size())
        return text;
    // A cut between the halves of a pair moves back by one, so the result may be a unit shorter
    // than asked, even empty when count is 1. The earlier size check keeps at(count) in range.
    if (text.at(count - 1).isHighSurrogate() && text.at(count).isLowSurrogate())
        --count;
    return text.left(count);
}

}  // namespace

LLMManager::LLMManager(QObject *parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_watchdog(new QTimer(this))
{
    // Single shot, so each start() begins one fresh wait and replaces the one still running.
    m_watchdog->setSingleShot(true);
    m_watchdog->setTimerType(Qt::PreciseTimer);
    connect(m_watchdog, &QTimer::timeout, this, &LLMManager::onWatchdog);
}

LLMManager::~LLMManager()
{
    if (m_reply)
        releaseReply(true);
}

void LLMManager::setEndpoint(const QString &endpoint)
{
    m_endpoint = endpoint.trimmed();
}

void LLMManager::setModel(const QString &model)
{
    m_model = model;
}

void LLMManager::setAppToken(const QString &token)
{
    m_appToken = token.trimmed();
}

void LLMManager::setSystemPrompt(const QString &prompt)
{
    m_systemPrompt = prompt;
}

void LLMManager::setWatchdogLimits(int firstChunkMs, int nextChunkMs)
{
    // At least 1 ms, because a zero interval would time out as soon as the event loop runs. A wait
    // already running keeps its length; new limits apply from the next start.
    m_firstChunkTimeoutMs = qMax(1, firstChunkMs);
    m_nextChunkTimeoutMs = qMax(1, nextChunkMs);
}

void LLMManager::ask(const QList<ChatMessage> &history, const QString &userText)
{
    if (m_reply)
        releaseReply(true);
    ++m_generation;  // also cancels a pending mock reply

    m_answer.clear();
    m_stream.reset();
    m_ended = false;

    if (m_endpoint.isEmpty()) {
        sendMock(userText);
        return;
    }

    const QByteArray body = chatCompletionBody(
        m_model, chatCompletionMessages(m_systemPrompt, history, userText), true, StreamTemperature);
    m_reply = m_network->post(chatCompletionRequest(m_endpoint, m_appToken, true), body);
    connect(m_reply, &QNetworkReply::readyRead, this, &LLMManager::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &LLMManager::onReplyFinished);
    m_watchdog->start(m_firstChunkTimeoutMs);
}

void LLMManager::abort()
{
    if (m_reply)
        releaseReply(true);
    ++m_generation;
}

void LLMManager::onReadyRead()
{
    if (!m_reply)
        return;
    const QByteArray bytes = m_reply->readAll();
    // An error status carries the relay's error page, not an answer.
    if (m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() >= 400)
        return;
    deliver(m_stream.feed(bytes));
}

void LLMManager::onReplyFinished()
{
    if (!m_reply)
        return;
    if (m_reply->bytesAvailable() > 0) {
        // Delivering the last bytes can end this request or let a slot replace it, so the
        // generation and the reply are checked again before m_reply is used.
        const quint64 generation = m_generation;
        onReadyRead();
        if (generation != m_generation || !m_reply)
            return;
    }

    const QNetworkReply::NetworkError error = m_reply->error();
    QString reason;
    if (error != QNetworkReply::NoError && error != QNetworkReply::OperationCanceledError) {
        reason = m_reply->errorString();
        if (reason.isEmpty())
            reason = tr("网络错误（%1）").arg(int(error));
    }
    // Released before any signal goes out, so a slot sees isRunning() as false and can ask anew at
    // once. The error text was copied beforehand because the reply is given up here.
    releaseReply(false);
    if (m_ended)
        return;

    if (!reason.isEmpty()) {
        m_ended = true;
        emit failed(reason);
        return;
    }
    // The relay may close the stream right after a last line that has no
    // line feed; that line still belongs to the answer.
    if (deliver(m_stream.finish()))
        emitFinished();
}

void LLMManager::onWatchdog()
{
    if (!m_reply || m_ended)
        return;
    // Set before the signal, so the request counts as ended while receivers of failed() run.
    m_ended = true;
    releaseReply(true);
    emit failed(m_answer.isEmpty() ? tr("请求超时（20 秒没有开始回话）")
                                   : tr("请求超时（35 秒没有新内容）"));
}

bool LLMManager::deliver(const SseStreamParser::Output &output)
{
    if (m_ended)
        return false;
    // A slot may delete this object during emit, so the pointer is tested before any member is
    // read.
    const QPointer<LLMManager> self(this);
    const quint64 generation = m_generation;
    for (const QString &whole : output.pieces) {
        // With 65530 units collected, room is 6: a piece of 10 is cut to 6 and ends the answer. A
        // piece of exactly 6 ends it too.
        const qsizetype room = MaxAnswerLength - m_answer.size();
        const bool full = whole.size() >= room;
        const QString piece = full ? leadingUnits(whole, room) : whole;
        m_answer += piece;
        // Restarted before the emit, since a slot may drop the request. Without a reply, as when
        // the parser's remainder is flushed after the transfer, no timer may be left running.
        if (m_reply && !full)
            m_watchdog->start(m_nextChunkTimeoutMs);
        if (!piece.isEmpty()) {
            emit chunk(piece);
            if (!self || generation != m_generation || m_ended)
                return false;
        }
        if (full) {
            // Enough: the answer ends here as if the relay had finished.
            if (m_reply)
                releaseReply(true);
            emitFinished();
            return false;
        }
    }
    if (output.done) {
        if (m_reply)
            releaseReply(true);
        emitFinished();
        return false;
    }
    return true;
}

void LLMManager::emitFinished()
{
    m_ended = true;
    emit finished(m_answer);
}

void LLMManager::releaseReply(bool abortTransfer)
{
    // Needs a non-null m_reply, which callers check. The member is cleared first, so the client
    // already counts as idle during the steps below.
    QNetworkReply *reply = std::exchange(m_reply, nullptr);
    m_watchdog->stop();
    // Must come before abort(), which emits finished() itself and would otherwise run
    // onReplyFinished() for a dropped request.
    disconnect(reply, nullptr, this, nullptr);
    if (abortTransfer)
        reply->abort();
    // Deferred because this can run inside a slot called by the same reply.
    reply->deleteLater();
}

QString LLMManager::mockReplyText(const QString &userText)
{
    return tr("【本地模拟】我听见了——“%1”。等服务器接上 DeepSeek，这里会变成真正的回复。")
        .arg(leadingCharacters(userText, MockQuoteLength));
}

void LLMManager::sendMock(const QString &userText)
{
    const QString text = mockReplyText(userText);
    // Integer division can leave a tail: 50 units give six pieces of 8, and the last 2 appear only
    // in the full text sent with finished().
    const qsizetype n = qMax<qsizetype>(1, text.size() / MockPieceCount);
    const quint64 generation = m_generation;

    for (int i = 0; i < MockPieceCount; ++i) {
        const QString piece = text.mid(i * n, n);
        if (piece.isEmpty())
            continue;
        // Pieces are due at 300, 420 and so on to 900 ms, and the end at 1020 ms, one step after
        // the last piece.
        QTimer::singleShot(MockFirstPieceMs + MockPieceStepMs * i, Qt::PreciseTimer, this,
                           [this, generation, piece] {
                               if (generation != m_generation || m_ended)
                                   return;
                               m_answer += piece;
                               emit chunk(piece);
                           });
    }
    QTimer::singleShot(MockFinishedMs, Qt::PreciseTimer, this, [this, generation, text] {
        if (generation != m_generation || m_ended)
            return;
        // Replaces the joined pieces with the whole text, restoring any tail the split left out.
        m_answer = text;
        emitFinished();
    });
}
