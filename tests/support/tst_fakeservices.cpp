#include "fakes/fakecommunityservice.h"
#include "fakes/fakehttpserver.h"
#include "fakes/fakerelay.h"
#include "support/testenv.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>

namespace {

struct Answer
{
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QList<QByteArray> reads;  // the body as it arrived, one entry per readyRead
    qint64 elapsedMs = 0;
    bool finished = false;

    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// One request through a real network manager; waits for the end (or the limit).
Answer call(QNetworkAccessManager &nam, const QByteArray &verb, const QString &url,
            const QByteArray &body = {}, const QList<QPair<QByteArray, QByteArray>> &headers = {},
            int limitMs = 5000)
{
    QNetworkRequest request{QUrl(url)};
    if (!body.isEmpty() || verb != "GET")
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    for (const auto &h : headers)
        request.setRawHeader(h.first, h.second);
    QElapsedTimer clock;
    clock.start();
    QNetworkReply *reply = nam.sendCustomRequest(request, verb, body);
    Answer answer;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&answer, reply] {
        const QByteArray bytes = reply->readAll();
        answer.reads.append(bytes);
        answer.body += bytes;
    });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
    answer.finished = reply->isFinished();
    if (answer.finished)
        answer.body += reply->readAll();
    else
        reply->abort();
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.error = reply->error();
    answer.elapsedMs = clock.elapsed();
    reply->deleteLater();
    return answer;
}

// Reads a server-sent-event stream the way the streaming client does: lines
// cut at LF and trimmed, "data:" payloads, delta contents, the end marker.
struct SseResult
{
    QStringList pieces;
    bool done = false;
    QByteArray rest;  // bytes after the last LF
};

SseResult parseSse(const QByteArray &bytes)
{
    SseResult out;
    QByteArray buffer = bytes;
    qsizetype lf;
    while ((lf = buffer.indexOf('\n')) >= 0) {
        const QByteArray line = buffer.left(lf).trimmed();
        buffer.remove(0, lf + 1);
        if (!line.startsWith("data:") || out.done)
            continue;
        const QByteArray payload = line.mid(5).trimmed();
        if (payload == "[DONE]") {
            out.done = true;
            continue;
        }
        const QString piece = QJsonDocument::fromJson(payload)
                                  .object()
                                  .value("choices")
                                  .toArray()
                                  .at(0)
                                  .toObject()
                                  .value("delta")
                                  .toObject()
                                  .value("content")
                                  .toString();
        if (!piece.isEmpty())
            out.pieces.append(piece);
    }
    out.rest = buffer;
    return out;
}

QByteArray chatBody(bool stream)
{
    const QJsonObject body{{"model", "deepseek-chat"},
                           {"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", "你好"}}}},
                           {"stream", stream},
                           {"temperature", 0.8}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

class EchoServer : public FakeHttpServer
{
public:
    using FakeHttpServer::FakeHttpServer;

protected:
    ScriptedReply handle(const RecordedRequest &request) override
    {
        return jsonReply(200, QJsonObject{{QStringLiteral("ok"), true},
                                          {QStringLiteral("path"), request.path},
                                          {QStringLiteral("bytes"), int(request.body.size())}});
    }
};

}  // namespace

class TestFakeServices : public QObject
{
    Q_OBJECT

private slots:
    void recordsRequests();
    void scriptedReplies_data();
    void scriptedReplies();
    void hangKeepsTheConnectionSilent();
    void droppedConnectionFailsTheRequest();
    void chunkedReplyArrivesInPieces();
    void oversizedBodyIsRefused();
    void malformedRequestsGetBadRequest_data();
    void malformedRequestsGetBadRequest();

    void relayStreamsPieces_data();
    void relayStreamsPieces();
    void relayDefaultsAndNonStreamedAnswers();
    void relayStallsAndRefuses();
};

void TestFakeServices::recordsRequests()
{
    EchoServer server;
    QVERIFY(server.listen());
    QVERIFY(server.port() > 0);
    QCOMPARE(server.baseUrl(), QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
    QNetworkAccessManager nam;

    const QByteArray body = R"({"name":"小雨","n":3})";
    const Answer a = call(nam, "POST", server.baseUrl() + QStringLiteral("/api/x%20y?q=%E7%8C%AB&v=2"), body,
                          {{"Authorization", "Bearer abc"}, {"X-File-Name", "%E5%9B%BE"}});
    QCOMPARE(a.status, 200);
    QCOMPARE(a.json().value("path").toString(), QStringLiteral("/api/x y"));

    QCOMPARE(server.requestCount(), 1);
    const FakeHttpServer::RecordedRequest r = server.lastRequest();
    QCOMPARE(r.verb, QByteArray("POST"));
    QCOMPARE(r.path, QStringLiteral("/api/x y"));
    QCOMPARE(r.rawPath, QStringLiteral("/api/x%20y"));
    QCOMPARE(r.query, QStringLiteral("q=%E7%8C%AB&v=2"));
    QCOMPARE(r.queryItems().queryItemValue("q", QUrl::FullyDecoded), QStringLiteral("猫"));
    QCOMPARE(r.headers.value("authorization"), QByteArray("Bearer abc"));
    QCOMPARE(r.bearerToken(), QStringLiteral("abc"));
    QCOMPARE(r.headers.value("x-file-name"), QByteArray("%E5%9B%BE"));
    QCOMPARE(r.body, body);
    QCOMPARE(r.json().value("name").toString(), QStringLiteral("小雨"));

    // Several requests over the same kept-alive connection, then a non-object body.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(call(nam, "GET", server.baseUrl() + "/k").status, 200);
    QCOMPARE(call(nam, "POST", server.baseUrl() + "/arr", "[1,2]").status, 200);
    QCOMPARE(server.requestCount(), 5);
    QVERIFY(server.lastRequest().json().isEmpty());
    QVERIFY(server.waitForRequests(5, 10));
    QVERIFY(!server.waitForRequests(6, 50));

    server.clearRequests();
    QCOMPARE(server.requestCount(), 0);
}

void TestFakeServices::scriptedReplies_data()
{
    QTest::addColumn<QByteArray>("scriptVerb");
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("expectedStatus");

    QTest::newRow("status for any verb") << QByteArray() << QByteArray("GET") << 503 << 0 << 503;
    QTest::newRow("status for its verb") << QByteArray("POST") << QByteArray("POST") << 429 << 0 << 429;
    QTest::newRow("other verb untouched") << QByteArray("POST") << QByteArray("GET") << 429 << 0 << 200;
    QTest::newRow("delayed") << QByteArray("GET") << QByteArray("GET") << 201 << 300 << 201;
}

void TestFakeServices::scriptedReplies()
{
    QFETCH(QByteArray, scriptVerb);
    QFETCH(QByteArray, verb);
    QFETCH(int, status);
    QFETCH(int, delayMs);
    QFETCH(int, expectedStatus);

    EchoServer server;
    QVERIFY(server.listen());
    QNetworkAccessManager nam;
    FakeHttpServer::ScriptedReply reply;
    reply.status = status;
    reply.body = "scripted";
    reply.delayMs = delayMs;
    reply.headers.append(qMakePair(QByteArray("X-Test"), QByteArray("1")));
    server.scriptOnce(scriptVerb, QStringLiteral("/s"), reply);

    // A different path is never affected, and the query does not count.
    QCOMPARE(call(nam, verb, server.baseUrl() + "/other").status, 200);
    const Answer first = call(nam, verb, server.baseUrl() + "/s?x=1", verb == "POST" ? "{}" : "");
    QCOMPARE(first.status, expectedStatus);
    if (expectedStatus == status) {
        QCOMPARE(first.body, QByteArray("scripted"));
        QVERIFY2(first.elapsedMs >= delayMs - 20, qPrintable(QString::number(first.elapsedMs)));
    }
    // The script is used once; afterwards the normal answer returns.
    const Answer second = call(nam, verb, server.baseUrl() + "/s", verb == "POST" ? "{}" : "");
    QCOMPARE(second.status, 200);
    QCOMPARE(second.json().value("path").toString(), QStringLiteral("/s"));
}

void TestFakeServices::hangKeepsTheConnectionSilent()
{
    EchoServer server;
    QVERIFY(server.listen());
    QNetworkAccessManager nam;
    FakeHttpServer::ScriptedReply hang;
    hang.hang = true;
    server.scriptOnce("GET", QStringLiteral("/h"), hang);

    const Answer a = call(nam, "GET", server.baseUrl() + "/h", {}, {}, 400);
    QVERIFY(!a.finished);
    QCOMPARE(server.requestCount(), 1);
    // The server itself keeps serving other connections meanwhile.
    QNetworkAccessManager other;
    QCOMPARE(call(other, "GET", server.baseUrl() + "/h").status, 200);
}

void TestFakeServices::droppedConnectionFailsTheRequest()
{
    EchoServer server;
    QVERIFY(server.listen());
    QNetworkAccessManager nam;
    FakeHttpServer::ScriptedReply drop;
    drop.dropConnection = true;
    server.scriptOnce({}, QStringLiteral("/d"), drop);

    const Answer a = call(nam, "GET", server.baseUrl() + "/d");
    QVERIFY(a.finished);
    QCOMPARE(a.status, 0);
    QVERIFY(a.error != QNetworkReply::NoError);
    QCOMPARE(server.requestCount(), 1);  // the network stack's resends are not counted
    QCOMPARE(call(nam, "GET", server.baseUrl() + "/d?again").status, 200);
}

void TestFakeServices::chunkedReplyArrivesInPieces()
{
    EchoServer server;
    QVERIFY(server.listen());
    QNetworkAccessManager nam;
    FakeHttpServer::ScriptedReply reply;
    reply.chunks = {"abc", "", "défg", "h"};
    reply.chunkDelayMs = 60;
    server.scriptOnce("GET", QStringLiteral("/c"), reply);

    const Answer a = call(nam, "GET", server.baseUrl() + "/c");
    QCOMPARE(a.status, 200);
    QCOMPARE(a.body, QByteArray("abcdéfgh"));
    QVERIFY2(a.reads.size() >= 3, qPrintable(QString::number(a.reads.size())));
    // The connection stays usable after a chunked answer.
    QCOMPARE(call(nam, "GET", server.baseUrl() + "/after").status, 200);

    // Stalling: the head and the first pieces arrive, then nothing more.
    reply.stallAfterChunks = 1;
    server.scriptOnce("GET", QStringLiteral("/c"), reply);
    const Answer stalled = call(nam, "GET", server.baseUrl() + "/c", {}, {}, 500);
    QVERIFY(!stalled.finished);
    QCOMPARE(stalled.body, QByteArray("abc"));
}

void TestFakeServices::oversizedBodyIsRefused()
{
    EchoServer server;
    QVERIFY(server.listen());
    server.setMaxBodyBytes(1000);
    QNetworkAccessManager nam;

    const Answer fits = call(nam, "POST", server.baseUrl() + "/u", QByteArray(1000, 'a'));
    QCOMPARE(fits.status, 200);
    QCOMPARE(fits.json().value("bytes").toInt(), 1000);

    const Answer big = call(nam, "POST", server.baseUrl() + "/u", QByteArray(200000, 'b'));
    QCOMPARE(big.status, 413);
    QVERIFY(!big.json().value("error").toString().isEmpty());
    QCOMPARE(server.lastRequest().path, QStringLiteral("/u"));
    QVERIFY(server.lastRequest().body.isEmpty());

    // Still serving afterwards.
    QCOMPARE(call(nam, "GET", server.baseUrl() + "/ok").status, 200);
}

void TestFakeServices::malformedRequestsGetBadRequest_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("status");

    QTest::newRow("garbage line") << QByteArray("HELLO\r\n\r\n") << 400;
    QTest::newRow("relative target") << QByteArray("GET x HTTP/1.1\r\n\r\n") << 400;
    QTest::newRow("header without colon") << QByteArray("GET / HTTP/1.1\r\nBroken\r\n\r\n") << 400;
    QTest::newRow("negative length") << QByteArray("POST / HTTP/1.1\r\nContent-Length: -5\r\n\r\n") << 400;
    QTest::newRow("length not a number") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 12a\r\n\r\n") << 400;
    QTest::newRow("chunked upload") << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n") << 501;
    QTest::newRow("endless header") << (QByteArray("GET / HTTP/1.1\r\nX: ") + QByteArray(70000, 'x')) << 431;
}

void TestFakeServices::malformedRequestsGetBadRequest()
{
    QFETCH(QByteArray, raw);
    QFETCH(int, status);

    EchoServer server;
    QVERIFY(server.listen());
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(socket.waitForConnected(2000));
    socket.write(raw);
    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 3000 && socket.state() == QAbstractSocket::ConnectedState) {
        QTest::qWait(10);
        answer += socket.readAll();
    }
    answer += socket.readAll();
    QVERIFY2(answer.startsWith("HTTP/1.1 " + QByteArray::number(status)), answer.left(80).constData());
    QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(server.requestCount(), 0);

    // A well-formed request on a fresh connection still works.
    QNetworkAccessManager nam;
    QCOMPARE(call(nam, "GET", server.baseUrl() + "/fine").status, 200);
}

void TestFakeServices::relayStreamsPieces_data()
{
    QTest::addColumn<bool>("crlf");
    QTest::addColumn<int>("splitEvery");
    QTest::addColumn<int>("done");
    QTest::addColumn<bool>("roleOnlyFirst");

    QTest::newRow("plain") << false << 0 << int(FakeRelay::RelayScript::DonePlain) << true;
    QTest::newRow("crlf") << true << 0 << int(FakeRelay::RelayScript::DonePlain) << true;
    QTest::newRow("split 7") << false << 7 << int(FakeRelay::RelayScript::DonePlain) << true;
    QTest::newRow("crlf split 1") << true << 1 << int(FakeRelay::RelayScript::DoneNoSpace) << false;
    QTest::newRow("crlf split 5, no done") << true << 5 << int(FakeRelay::RelayScript::DoneNone) << true;
}

void TestFakeServices::relayStreamsPieces()
{
    QFETCH(bool, crlf);
    QFETCH(int, splitEvery);
    QFETCH(int, done);
    QFETCH(bool, roleOnlyFirst);

    FakeRelay relay;
    QVERIFY(relay.listen());
    QCOMPARE(relay.completionsUrl(), relay.baseUrl() + "/v1/chat/completions");
    FakeRelay::RelayScript script;
    script.pieces = {QStringLiteral("【旁白】"), QStringLiteral("雨停了，"), QStringLiteral("\"引号\"与\n换行")};
    script.crlf = crlf;
    script.splitEvery = splitEvery;
    script.done = FakeRelay::RelayScript::Done(done);
    script.roleOnlyFirst = roleOnlyFirst;
    script.pieceDelayMs = splitEvery == 1 ? 0 : 5;
    relay.enqueue(script);

    QNetworkAccessManager nam;
    const Answer a = call(nam, "POST", relay.completionsUrl(), chatBody(true),
                          {{"x-app-token", "t0k"}, {"Accept", "text/event-stream"}});
    QCOMPARE(a.status, 200);
    QCOMPARE(a.error, QNetworkReply::NoError);
    QCOMPARE(a.body, FakeRelay::sseBytes(script));
    QCOMPARE(a.body.contains("\r\n"), crlf);
    if (splitEvery > 1)
        QVERIFY2(a.reads.size() > 3, qPrintable(QString::number(a.reads.size())));

    const SseResult parsed = parseSse(a.body);
    QCOMPARE(parsed.pieces, script.pieces);
    QCOMPARE(parsed.done, done != int(FakeRelay::RelayScript::DoneNone));
    QVERIFY(parsed.rest.isEmpty());

    QCOMPARE(relay.requestCount(), 1);
    QCOMPARE(relay.lastRequest().headers.value("x-app-token"), QByteArray("t0k"));
    QCOMPARE(relay.lastRequest().json().value("stream").toBool(), true);
}

void TestFakeServices::relayDefaultsAndNonStreamedAnswers()
{
    FakeRelay relay;
    QVERIFY(relay.listen());
    QNetworkAccessManager nam;

    // Empty queue: the default narration, streamed.
    const Answer streamed = call(nam, "POST", relay.completionsUrl(), chatBody(true));
    QCOMPARE(parseSse(streamed.body).pieces.join(QString()), QStringLiteral("【旁白】夜色很静。"));

    // Empty queue, not streamed: a story state object as the message content.
    const Answer state = call(nam, "POST", relay.completionsUrl(), chatBody(false));
    QCOMPARE(state.status, 200);
    const QString content =
        state.json().value("choices").toArray().at(0).toObject().value("message").toObject().value("content").toString();
    QJsonParseError error;
    const QJsonObject stateObject = QJsonDocument::fromJson(content.toUtf8(), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(stateObject.value("act").toInt(), 1);
    QVERIFY(stateObject.value("dossiers").isArray());

    // Queued non-streamed answers are used in order, with their status.
    relay.enqueueNonStreamed(QStringLiteral("```json\n{\"act\":2}\n```"));
    relay.enqueueNonStreamed(QString(), 502);
    const Answer first = call(nam, "POST", relay.completionsUrl(), chatBody(false));
    QCOMPARE(first.json().value("choices").toArray().at(0).toObject().value("message").toObject().value("content").toString(),
             QStringLiteral("```json\n{\"act\":2}\n```"));
    QCOMPARE(call(nam, "POST", relay.completionsUrl(), chatBody(false)).status, 502);
    QCOMPARE(relay.pendingScripts(), 0);

    // A raw body goes out exactly as given.
    FakeRelay::RelayScript raw;
    raw.rawBody = "data: {not json}\n: comment\ndata: [DONE]\n";
    relay.enqueue(raw);
    QCOMPARE(call(nam, "POST", relay.completionsUrl(), chatBody(true)).body, raw.rawBody);
}

void TestFakeServices::relayStallsAndRefuses()
{
    FakeRelay relay;
    QVERIFY(relay.listen());
    QNetworkAccessManager nam;

    FakeRelay::RelayScript stall;
    stall.pieces = {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")};
    stall.stallAfterPieces = 2;
    relay.enqueue(stall);
    const Answer stalled = call(nam, "POST", relay.completionsUrl(), chatBody(true), {}, 600);
    QVERIFY(!stalled.finished);
    const SseResult parsed = parseSse(stalled.body);
    QCOMPARE(parsed.pieces, QStringList({QStringLiteral("一"), QStringLiteral("二")}));
    QVERIFY(!parsed.done);

    // The last line without its line feed stays in the buffer.
    FakeRelay::RelayScript tail;
    tail.pieces = {QStringLiteral("甲"), QStringLiteral("乙")};
    tail.done = FakeRelay::RelayScript::DoneNone;
    tail.noFinalLineFeed = true;
    relay.enqueue(tail);
    const Answer cut = call(nam, "POST", relay.completionsUrl(), chatBody(true));
    QVERIFY(!cut.body.endsWith('\n'));
    QCOMPARE(parseSse(cut.body).pieces, QStringList({QStringLiteral("甲"), QStringLiteral("乙")}));
    QVERIFY(parseSse(cut.body).rest.startsWith("data:"));

    // Token, verb and body checks.
    relay.setRequiredToken("secret");
    QCOMPARE(call(nam, "POST", relay.completionsUrl(), chatBody(true), {{"x-app-token", "wrong"}}).status, 401);
    QCOMPARE(call(nam, "POST", relay.completionsUrl(), chatBody(true), {{"x-app-token", "secret"}}).status, 200);
    QCOMPARE(call(nam, "POST", relay.completionsUrl(), "not json", {{"x-app-token", "secret"}}).status, 400);
    QCOMPARE(call(nam, "GET", relay.completionsUrl(), {}, {{"x-app-token", "secret"}}).status, 405);
    QCOMPARE(call(nam, "POST", relay.baseUrl() + "/v1/other", chatBody(true), {{"x-app-token", "secret"}}).status, 404);
}

LOOMERY_TEST_MAIN(TestFakeServices)
#include "tst_fakeservices.moc"
