/*
 * Answers chat-completion requests for tests, either as one JSON object or as a stream of
 * server-sent events. Tests queue scripts beforehand; for a request that passes its checks,
 * handle() takes the oldest script, or makes a default one, and turns it into a ScriptedReply.
 * That reply carries only data: delays, chunk pacing and stalls are left to the base server. Event
 * streams are built as a list of blocks, so a stall can be placed between events, and sseBytes()
 * joins the same blocks to show a test the expected bytes.
 */
#include "fakes/fakerelay.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Compact output has no line breaks, which matters because a line break would end the "data:" line
// the JSON is placed in.
QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// With the default argument the event still carries "finish_reason", as an explicit JSON null;
// sseBlocks() passes "stop" for the closing event.
QJsonObject deltaEvent(const QJsonObject &delta, const QJsonValue &finishReason = QJsonValue::Null)
{
    QJsonObject choice{{QStringLiteral("index"), 0}, {QStringLiteral("delta"), delta}};
    choice.insert(QStringLiteral("finish_reason"), finishReason);
    return QJsonObject{{QStringLiteral("id"), QStringLiteral("chatcmpl-fake")},
                       {QStringLiteral("object"), QStringLiteral("chat.completion.chunk")},
                       {QStringLiteral("model"), QStringLiteral("deepseek-chat")},
                       {QStringLiteral("choices"), QJsonArray{choice}}};
}

// The status is used twice, as the HTTP status and as "code" inside the error object. The reply
// has no delay; a caller that wants one sets it afterwards.
FakeHttpServer::ScriptedReply errorReply(int status, const QString &message)
{
    return FakeHttpServer::jsonReply(
        status, QJsonObject{{QStringLiteral("error"),
                             QJsonObject{{QStringLiteral("message"), message}, {QStringLiteral("code"), status}}}});
}

// The stream as separate blocks: [role event], one block per piece, the
// finish event, the end marker. firstPiece tells where the pieces start.
struct SseBlocks
{
    QList<QByteArray> blocks;
    // Stays 0 without a role event and becomes 1 with one, so that handle() can count a stall in
    // pieces rather than in blocks.
    int firstPiece = 0;
};

SseBlocks sseBlocks(const FakeRelay::RelayScript &script)
{
    const QByteArray eol = script.crlf ? "\r\n" : "\n";
    // The second line ending makes the blank line that closes a server-sent event.
    auto event = [&](const QByteArray &payload) { return "data: " + payload + eol + eol; };
    SseBlocks out;
    if (script.roleOnlyFirst) {
        out.blocks.append(event(compact(deltaEvent(QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")}}))));
        out.firstPiece = 1;
    }
    for (const QString &piece : script.pieces)
        out.blocks.append(event(compact(deltaEvent(QJsonObject{{QStringLiteral("content"), piece}}))));
    // The finish event is added even when there are no pieces, so the list is never empty and
    // last() below is valid.
    out.blocks.append(event(compact(deltaEvent(QJsonObject{}, QStringLiteral("stop")))));
    switch (script.done) {
    case FakeRelay::RelayScript::DonePlain: out.blocks.append("data: [DONE]" + eol + eol); break;
    case FakeRelay::RelayScript::DoneNoSpace: out.blocks.append("data:[DONE]" + eol + eol); break;
    case FakeRelay::RelayScript::DoneNone: break;
    }
    if (script.noFinalLineFeed) {
        // The very last line ends without its line feed (and without the
        // blank line that would close the event).
        QByteArray &last = out.blocks.last();
        // Removes the whole run of line endings, for example all four bytes of "\r\n\r\n". With
        // DoneNone the block trimmed is the finish event instead of the end marker.
        while (last.endsWith('\n') || last.endsWith('\r'))
            last.chop(1);
    }
    return out;
}

// Cuts by bytes, so a piece may end inside a UTF-8 character or an event. Ten bytes with every = 4
// give pieces of 4, 4 and 2; empty input gives an empty list. The step must be above zero or the
// loop would not advance, which handle() checks before calling.
QList<QByteArray> splitBytes(const QByteArray &bytes, int every)
{
    QList<QByteArray> out;
    for (qsizetype i = 0; i < bytes.size(); i += every)
        out.append(bytes.mid(i, every));
    return out;
}

}  // namespace

FakeRelay::FakeRelay(QObject *parent) : FakeHttpServer(parent) {}

void FakeRelay::enqueue(const RelayScript &script)
{
    m_queue.enqueue(script);
}

// The script has no pieces, so if a streamed request takes it, the stream holds a role event, the
// finish event and the end marker but no content. With a status other than 200 the content is not
// sent.
void FakeRelay::enqueueNonStreamed(const QString &content, int status)
{
    RelayScript s;
    s.content = content;
    s.status = status;
    m_queue.enqueue(s);
}

int FakeRelay::pendingScripts() const
{
    return int(m_queue.size());
}

void FakeRelay::clearQueue()
{
    m_queue.clear();
}

void FakeRelay::setRequiredToken(const QByteArray &token)
{
    m_requiredToken = token;
}

QString FakeRelay::completionsUrl() const
{
    return baseUrl() + QLatin1String(Path);
}

// Ignores the script's status, raw body, splitting and stall, so it shows the full stream even for
// a script that handle() would cut short.
QByteArray FakeRelay::sseBytes(const RelayScript &script)
{
    return sseBlocks(script).blocks.join();
}

QString FakeRelay::defaultStateContent()
{
    const QJsonObject state{
        {QStringLiteral("scene"), QStringLiteral("旧书店门口 · 檐下积水映着路灯")},
        {QStringLiteral("mood"), QStringLiteral("安静而警觉")},
        {QStringLiteral("time"), QStringLiteral("19:40")},
        {QStringLiteral("day"), 1},
        {QStringLiteral("characters"),
         QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("林晚")},
                                {QStringLiteral("detail"), QStringLiteral("撑着黑伞，望向街角")}}}},
        {QStringLiteral("dossiers"),
         QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("林晚")},
                                {QStringLiteral("role"), QStringLiteral("书店店主")},
                                {QStringLiteral("gender"), QStringLiteral("女")},
                                {QStringLiteral("age"), QStringLiteral("26 岁")},
                                {QStringLiteral("relation"), QStringLiteral("好奇")},
                                {QStringLiteral("affinity"), 50}}}},
        {QStringLiteral("player"), QJsonObject{{QStringLiteral("status"), QStringLiteral("站在檐下，衣角湿了")}}},
        {QStringLiteral("worldTerms"), QJsonArray{}},
        {QStringLiteral("act"), 1},
        {QStringLiteral("chapter"), QStringLiteral("第一幕 · 雨夜")},
        {QStringLiteral("chapterGoal"), QStringLiteral("弄清书店为何深夜亮灯")},
        {QStringLiteral("recap"), QStringLiteral("雨夜里，玩家走到了旧书店门口。")},
        {QStringLiteral("main"), QStringLiteral("找到失踪的朋友")},
        {QStringLiteral("side"), QString()},
        {QStringLiteral("stakes"), QStringLiteral("错过最后一班车")},
        {QStringLiteral("progress"), 10},
        {QStringLiteral("alive"), true},
        {QStringLiteral("status"), QStringLiteral("active")},
        {QStringLiteral("finished"), false},
        {QStringLiteral("events"), QJsonArray{QStringLiteral("雨夜来到书店门口")}},
        {QStringLiteral("hints"), QJsonArray{QStringLiteral("敲门"), QStringLiteral("看看橱窗")}},
        {QStringLiteral("dailyTask"), QString()},
        {QStringLiteral("dailyTaskDone"), false},
        {QStringLiteral("affinity"), 50},
    };
    return QString::fromUtf8(compact(state));
}

FakeHttpServer::ScriptedReply FakeRelay::handle(const RecordedRequest &request)
{
    if (request.path != QLatin1String(Path))
        return errorReply(404, QStringLiteral("not found"));
    if (request.verb != "POST")
        return errorReply(405, QStringLiteral("method not allowed"));
    // Header names are stored in lower case, so the lookup must use lower case too.
    if (!m_requiredToken.isEmpty() && request.headers.value("x-app-token") != m_requiredToken)
        return errorReply(401, QStringLiteral("invalid app token"));

    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return errorReply(400, QStringLiteral("request body is not a JSON object"));
    const QJsonObject body = doc.object();
    // The checks up to here return before the queue is touched, so a refused request does not use
    // up a script.
    if (!body.value(QStringLiteral("messages")).isArray() || body.value(QStringLiteral("messages")).toArray().isEmpty())
        return errorReply(400, QStringLiteral("messages must be a non-empty array"));
    const bool stream = body.value(QStringLiteral("stream")).toBool(false);

    RelayScript script;
    if (!m_queue.isEmpty()) {
        script = m_queue.dequeue();
    } else if (stream) {
        // Joined, these pieces equal DefaultStreamText; change both together.
        script.pieces = {QStringLiteral("【旁白】"), QStringLiteral("夜色"), QStringLiteral("很静。")};
    } else {
        script.content = defaultStateContent();
    }

    ScriptedReply reply;
    reply.status = script.status;
    reply.delayMs = script.delayMs;

    // Tested before the status, so a script can pair an error status with its own body. Stall
    // settings have no effect on this path.
    if (!script.rawBody.isEmpty()) {
        reply.headers.append(qMakePair(QByteArray("Content-Type"),
                                       stream ? QByteArray("text/event-stream") : QByteArray("application/json")));
        if (script.splitEvery > 0) {
            reply.chunks = splitBytes(script.rawBody, script.splitEvery);
            reply.chunkDelayMs = script.pieceDelayMs;
        } else {
            reply.body = script.rawBody;
        }
        return reply;
    }
    if (script.status != 200)
        return [&] {
            ScriptedReply r = errorReply(script.status, QStringLiteral("relay error %1").arg(script.status));
            // errorReply() builds a fresh reply, so the delay set above has to be copied again.
            r.delayMs = script.delayMs;
            return r;
        }();

    if (!stream) {
        // A script written for streaming also works here: without content, its pieces are joined
        // into the message.
        const QString content = !script.content.isEmpty() ? script.content : script.pieces.join(QString());
        const QJsonObject answer{
            {QStringLiteral("id"), QStringLiteral("chatcmpl-fake")},
            {QStringLiteral("object"), QStringLiteral("chat.completion")},
            {QStringLiteral("model"), body.value(QStringLiteral("model")).toString(QStringLiteral("deepseek-chat"))},
            {QStringLiteral("choices"),
             QJsonArray{QJsonObject{{QStringLiteral("index"), 0},
                                    {QStringLiteral("message"),
                                     QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                                                 {QStringLiteral("content"), content}}},
                                    {QStringLiteral("finish_reason"), QStringLiteral("stop")}}}},
        };
        ScriptedReply r = jsonReply(200, answer);
        r.delayMs = script.delayMs;
        return r;
    }

    reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/event-stream; charset=utf-8")));
    reply.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-cache")));
    const SseBlocks sse = sseBlocks(script);
    QList<QByteArray> blocks = sse.blocks;
    bool stall = false;
    if (script.stallAfterPieces >= 0) {
        // With a role event, three pieces and stallAfterPieces = 2, keep is min(6, 1 + 2) = 3: the
        // role event and two pieces. A larger number than there are blocks sends them all and
        // still leaves the connection open.
        const int keep = qMin<int>(int(blocks.size()), sse.firstPiece + script.stallAfterPieces);
        stall = true;
        blocks = blocks.mid(0, keep);
    }
    // Splitting comes after the cut, since the stall is counted in pieces, not in byte slices.
    if (script.splitEvery > 0)
        blocks = splitBytes(blocks.join(), script.splitEvery);
    reply.chunks = blocks;
    reply.chunkDelayMs = script.pieceDelayMs;
    if (stall) {
        // Counts the chunks after splitting, so the stall begins once all the kept bytes are out.
        reply.stallAfterChunks = int(blocks.size());
        if (blocks.isEmpty() || blocks.join().isEmpty()) {
            // Nothing at all before the stall: send the head and wait.
            reply.chunks = {QByteArray(":\n")};
            reply.stallAfterChunks = 1;
        }
    }
    return reply;
}
