/*
 * Checks the fake HTTP server, the fake relay and the fake community service by talking to them
 * over real sockets. A test builds a fake, has it listen, and seeds it either through its C++
 * methods or with queued scripts. It then sends requests through call(), or through api(), which
 * adds the JSON body and the bearer token and passes on to call(). Both block in a local event
 * loop and hand back an Answer by value, whose body is read as JSON or, for streamed replies,
 * taken apart by parseSse(). Each test function builds its own server, so ids, scripts and
 * recorded requests do not carry over, and a data-driven test starts afresh for each row.
 */
#include "fakes/fakecommunityservice.h"
#include "fakes/fakehttpserver.h"
#include "fakes/fakerelay.h"
#include "support/testenv.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>

namespace {

// What call() brings back from one request. It owns its data, so it can be inspected after the
// reply object is gone.
struct Answer
{
    // Stays 0 when no response head arrived, as with a dropped connection, because the status
    // attribute is then missing.
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    // Bytes picked up only after the reply finished go into body but not here, so the size is a
    // lower bound for the number of deliveries.
    QList<QByteArray> reads;  // the body as it arrived, one entry per readyRead
    qint64 elapsedMs = 0;
    // False means the time limit ended the wait, not the server. Tests for hanging and stalling
    // replies rely on this flag rather than on error.
    bool finished = false;

    // A body that is not a JSON object gives an empty object, so a missing field and a broken body
    // look alike. Tests that expect "ok" to be false therefore read it with toBool(true), which
    // fails when the field is absent.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// One request through a real network manager; waits for the end (or the limit).
Answer call(QNetworkAccessManager &nam, const QByteArray &verb, const QString &url,
            const QByteArray &body = {}, const QList<QPair<QByteArray, QByteArray>> &headers = {},
            int limitMs = 5000)
{
    // Blocks the caller but keeps events flowing through a local loop. The loop ends on whichever
    // comes first, the finished signal or limitMs, and the state of the reply afterwards tells
    // which of the two it was.
    QNetworkRequest request{QUrl(url)};
    // A request other than GET is labelled JSON even with an empty body.
    if (!body.isEmpty() || verb != "GET")
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    // Set after the default content type, so a caller can replace it: the file upload test passes
    // its own Content-Type this way.
    for (const auto &h : headers)
        request.setRawHeader(h.first, h.second);
    // Started before the request goes out, so elapsedMs covers connecting and sending as well as
    // waiting for the answer.
    QElapsedTimer clock;
    clock.start();
    QNetworkReply *reply = nam.sendCustomRequest(request, verb, body);
    Answer answer;
    // Connecting after the send loses nothing, since the network manager reports through signals
    // once the event loop runs. Draining the reply at each signal is what lets a test see a body
    // arrive in pieces, and what keeps the partial body of a reply that stalls.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&answer, reply] {
        const QByteArray bytes = reply->readAll();
        answer.reads.append(bytes);
        answer.body += bytes;
    });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop is the timer's context object, so a timer still pending when the function returns
    // is dropped together with the loop.
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
    // Taken before abort(), which would itself turn the reply into a finished one and hide that
    // the limit was reached.
    answer.finished = reply->isFinished();
    // A finished reply may still hold bytes that no readyRead handler took. An unfinished one is
    // aborted, so its body stays at what had arrived by then.
    if (answer.finished)
        answer.body += reply->readAll();
    else
        reply->abort();
    // toInt() turns a missing attribute into 0. For a reply cut off by the limit, a status whose
    // head did arrive can still be here.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.error = reply->error();
    answer.elapsedMs = clock.elapsed();
    // Deleted through the event loop rather than at once, as Qt asks for replies whose signals may
    // still be on their way.
    reply->deleteLater();
    return answer;
}

// Reads a server-sent-event stream the way the streaming client does: lines
// cut at LF and trimmed, "data:" payloads, delta contents, the end marker.
struct SseResult
{
    QStringList pieces;
    // Set by the "[DONE]" payload alone; a stream that just stops leaves it false.
    bool done = false;
    QByteArray rest;  // bytes after the last LF
};

// Works on the complete body, so it shows what the bytes mean and not how they were split on the
// way; Answer::reads covers the splitting.
SseResult parseSse(const QByteArray &bytes)
{
    SseResult out;
    QByteArray buffer = bytes;
    qsizetype lf;
    // Cutting at LF and trimming makes CRLF and LF streams parse alike, because the CR is left at
    // the end of the line and trimmed off.
    while ((lf = buffer.indexOf('\n')) >= 0) {
        const QByteArray line = buffer.left(lf).trimmed();
        buffer.remove(0, lf + 1);
        // Lines after the end marker are still removed from the buffer but no longer read, so rest
        // keeps its meaning even if something follows "[DONE]". Blank separator lines and ":"
        // comments drop out here too.
        if (!line.startsWith("data:") || out.done)
            continue;
        // "data:" is five characters long. Trimming what follows accepts both "data: [DONE]" and
        // "data:[DONE]".
        const QByteArray payload = line.mid(5).trimmed();
        if (payload == "[DONE]") {
            out.done = true;
            continue;
        }
        // Missing keys, an empty array and text that is not JSON all end as an empty string
        // through Qt's default values. A chunk that carries a role but no content, or a broken
        // payload, thus adds no piece and does not stop the loop.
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
    // Empty when the stream ended with a line feed, otherwise the unfinished last line, which is
    // not parsed.
    out.rest = buffer;
    return out;
}

// A minimal chat request. The stream flag decides whether the relay is expected to answer with an
// event stream or with a single JSON object. The non-ASCII message sends UTF-8 through the request
// path as well.
QByteArray chatBody(bool stream)
{
    const QJsonObject body{{"model", "deepseek-chat"},
                           {"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", "你好"}}}},
                           {"stream", stream},
                           {"temperature", 0.8}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// One JSON call to the community service, as the client makes it.
Answer api(QNetworkAccessManager &nam, const FakeCommunityService &service, const QByteArray &verb,
           const QString &path, const QJsonObject &body = {}, const QString &token = {})
{
    // The token is optional so that the same helper can make anonymous calls; an empty one leaves
    // the Authorization header out altogether.
    QList<QPair<QByteArray, QByteArray>> headers{{"Accept", "application/json"}};
    if (!token.isEmpty())
        headers.append({"Authorization", "Bearer " + token.toUtf8()});
    // GET and DELETE drop the body argument. Other verbs send at least "{}", so a call without
    // fields still carries a valid JSON object and is not refused merely for an unreadable body.
    const QByteArray bytes =
        verb == "GET" || verb == "DELETE" ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
    return call(nam, verb, service.baseUrl() + path, bytes, headers);
}

// Encodes a plain red square. The same size gives the same bytes within a run, so tests call it
// again to compare instead of keeping a copy; a different size, such as 4 beside the default 8,
// tells two pictures apart.
QByteArray pngBytes(int size = 8)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The smallest usable server on top of the base class: requests that no script intercepts get a
// 200 that reports what the server understood of them.
class EchoServer : public FakeHttpServer
{
public:
    using FakeHttpServer::FakeHttpServer;

protected:
    // Returns the decoded path and the number of body bytes. The path shows whether
    // percent-decoding worked, the count whether the whole body got through.
    ScriptedReply handle(const RecordedRequest &request) override
    {
        return jsonReply(200, QJsonObject{{QStringLiteral("ok"), true},
                                          {QStringLiteral("path"), request.path},
                                          {QStringLiteral("bytes"), int(request.body.size())}});
    }
};

}  // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data is not a
// test itself but fills the table for the slot it is named after, which then runs once for each
// row.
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

    void communitySessionsAndTokens();
    void communityTokenChecks_data();
    void communityTokenChecks();
    void communityRefusesWithoutRights_data();
    void communityRefusesWithoutRights();
    void communityRejectsWrongInput_data();
    void communityRejectsWrongInput();
    void communityPostsCommentsAndModeration();
    void communityPrivateMessages();
    void communityGroups();
};

// Sends one request with escapes, a query, headers and a UTF-8 body, then compares each recorded
// part with what was sent.
void TestFakeServices::recordsRequests()
{
    EchoServer server;
    QVERIFY(server.listen());
    QVERIFY(server.port() > 0);
    QCOMPARE(server.baseUrl(), QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
    QNetworkAccessManager nam;

    const QByteArray body = R"({"name":"小雨","n":3})";
    // The path holds an escaped space and the query an escaped character, so decoded and raw forms
    // differ and cannot be mistaken for one another.
    const Answer a = call(nam, "POST", server.baseUrl() + QStringLiteral("/api/x%20y?q=%E7%8C%AB&v=2"), body,
                          {{"Authorization", "Bearer abc"}, {"X-File-Name", "%E5%9B%BE"}});
    QCOMPARE(a.status, 200);
    QCOMPARE(a.json().value("path").toString(), QStringLiteral("/api/x y"));

    QCOMPARE(server.requestCount(), 1);
    const FakeHttpServer::RecordedRequest r = server.lastRequest();
    QCOMPARE(r.verb, QByteArray("POST"));
    QCOMPARE(r.path, QStringLiteral("/api/x y"));
    // path is decoded but rawPath and query stay as sent. Decoding the query early would lose the
    // difference between an escaped "&" and a separator.
    QCOMPARE(r.rawPath, QStringLiteral("/api/x%20y"));
    QCOMPARE(r.query, QStringLiteral("q=%E7%8C%AB&v=2"));
    QCOMPARE(r.queryItems().queryItemValue("q", QUrl::FullyDecoded), QStringLiteral("猫"));
    // The header went out as "Authorization" and is looked up in lower case: recorded names are
    // expected in lower case, whatever the sender wrote.
    QCOMPARE(r.headers.value("authorization"), QByteArray("Bearer abc"));
    QCOMPARE(r.bearerToken(), QStringLiteral("abc"));
    QCOMPARE(r.headers.value("x-file-name"), QByteArray("%E5%9B%BE"));
    QCOMPARE(r.body, body);
    QCOMPARE(r.json().value("name").toString(), QStringLiteral("小雨"));

    // Several requests over the same kept-alive connection, then a non-object body.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(call(nam, "GET", server.baseUrl() + "/k").status, 200);
    // An array is valid JSON but not an object, so the request is still served and recorded while
    // json() on it comes back empty.
    QCOMPARE(call(nam, "POST", server.baseUrl() + "/arr", "[1,2]").status, 200);
    // One request at the start, three in the loop and the array make five.
    QCOMPARE(server.requestCount(), 5);
    QVERIFY(server.lastRequest().json().isEmpty());
    // Five requests are already there, so the first wait succeeds. The second asks for a sixth
    // that is not sent and has to come back false.
    QVERIFY(server.waitForRequests(5, 10));
    QVERIFY(!server.waitForRequests(6, 50));

    server.clearRequests();
    QCOMPARE(server.requestCount(), 0);
}

// status is what the script would send and expectedStatus what the client should see. They differ
// only where the script must not apply, and the test uses that difference to tell the two cases
// apart.
void TestFakeServices::scriptedReplies_data()
{
    QTest::addColumn<QByteArray>("scriptVerb");
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("expectedStatus");

    // An empty script verb matches the GET that is sent, so it stands for any verb.
    QTest::newRow("status for any verb") << QByteArray() << QByteArray("GET") << 503 << 0 << 503;
    QTest::newRow("status for its verb") << QByteArray("POST") << QByteArray("POST") << 429 << 0 << 429;
    // The script waits for a POST but a GET arrives, so the echo answer with 200 is expected and
    // not the scripted 429.
    QTest::newRow("other verb untouched") << QByteArray("POST") << QByteArray("GET") << 429 << 0 << 200;
    QTest::newRow("delayed") << QByteArray("GET") << QByteArray("GET") << 201 << 300 << 201;
}

// Makes three requests for each row: one to another path, one that may meet the script, and one
// afterwards that has to get the normal answer.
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
    // Registered for "/s" before the first request. The request to "/other" must leave it in place
    // for the one that follows.
    server.scriptOnce(scriptVerb, QStringLiteral("/s"), reply);

    // A different path is never affected, and the query does not count.
    QCOMPARE(call(nam, verb, server.baseUrl() + "/other").status, 200);
    // Sent with "?x=1" although the script names only "/s", which shows that matching goes by
    // path.
    const Answer first = call(nam, verb, server.baseUrl() + "/s?x=1", verb == "POST" ? "{}" : "");
    QCOMPARE(first.status, expectedStatus);
    // Equal statuses mean that the script applied, so its body and delay can be checked.
    if (expectedStatus == status) {
        QCOMPARE(first.body, QByteArray("scripted"));
        // Allows 20 ms for timer inaccuracy: the delayed row with 300 ms passes from 280 ms on.
        // With a delay of 0 the bound is negative and the check always holds.
        QVERIFY2(first.elapsedMs >= delayMs - 20, qPrintable(QString::number(first.elapsedMs)));
    }
    // The script is used once; afterwards the normal answer returns.
    const Answer second = call(nam, verb, server.baseUrl() + "/s", verb == "POST" ? "{}" : "");
    // In the row with the other verb the script is still waiting here, but this request is a GET
    // again and so gets the echo answer too.
    QCOMPARE(second.status, 200);
    QCOMPARE(second.json().value("path").toString(), QStringLiteral("/s"));
}

// A hanging reply must neither answer nor close, so the client's own limit is what ends the wait.
void TestFakeServices::hangKeepsTheConnectionSilent()
{
    EchoServer server;
    QVERIFY(server.listen());
    QNetworkAccessManager nam;
    FakeHttpServer::ScriptedReply hang;
    hang.hang = true;
    server.scriptOnce("GET", QStringLiteral("/h"), hang);

    // The limit is cut to 400 ms, because this call is meant to use it up in full.
    const Answer a = call(nam, "GET", server.baseUrl() + "/h", {}, {}, 400);
    QVERIFY(!a.finished);
    // The request is recorded when it arrives, even though it gets no answer.
    QCOMPARE(server.requestCount(), 1);
    // The server itself keeps serving other connections meanwhile.
    QNetworkAccessManager other;
    // A second network manager has its own connections, so this request does not depend on the
    // silent one. The script was used up by the first request, which is why the same path now
    // answers 200.
    QCOMPARE(call(other, "GET", server.baseUrl() + "/h").status, 200);
}

// Closing without an answer has to reach the client as a finished request with an error and no
// status, unlike the hang, which does not finish at all.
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
    // No status line came, so the attribute is missing and reads as 0.
    QCOMPARE(a.status, 0);
    QVERIFY(a.error != QNetworkReply::NoError);
    QCOMPARE(server.requestCount(), 1);  // the network stack's resends are not counted
    // The script was for one use, so the path works again; the query is there only to tell the two
    // requests apart.
    QCOMPARE(call(nam, "GET", server.baseUrl() + "/d?again").status, 200);
}

// Runs the same four pieces through three endings: normal chunked framing, a body ended by closing
// the connection, and a stall in the middle.
void TestFakeServices::chunkedReplyArrivesInPieces()
{
    EchoServer server;
    QVERIFY(server.listen());
    QNetworkAccessManager nam;
    FakeHttpServer::ScriptedReply reply;
    // The empty piece matters: in chunked encoding a chunk of length zero ends the body, so
    // sending it as it stands would cut the answer after "abc".
    reply.chunks = {"abc", "", "défg", "h"};
    reply.chunkDelayMs = 60;
    server.scriptOnce("GET", QStringLiteral("/c"), reply);

    const Answer a = call(nam, "GET", server.baseUrl() + "/c");
    QCOMPARE(a.status, 200);
    QCOMPARE(a.body, QByteArray("abcdéfgh"));
    // Three pieces have content and leave 60 ms apart, so at least three separate reads are
    // expected. The exact number is left open because the network may split a piece further.
    QVERIFY2(a.reads.size() >= 3, qPrintable(QString::number(a.reads.size())));
    // The connection stays usable after a chunked answer.
    QCOMPARE(call(nam, "GET", server.baseUrl() + "/after").status, 200);

    // A body delimited by closing the connection reads the same.
    reply.closeDelimited = true;
    // Each script serves one request, so the changed reply has to be registered again before every
    // call to "/c".
    server.scriptOnce("GET", QStringLiteral("/c"), reply);
    const Answer closed = call(nam, "GET", server.baseUrl() + "/c");
    QCOMPARE(closed.status, 200);
    // Without a length or chunk framing, the close is the regular end of the body and must not
    // show up as an error.
    QCOMPARE(closed.error, QNetworkReply::NoError);
    QCOMPARE(closed.body, QByteArray("abcdéfgh"));
    // Switched back so that the stall below is tested with chunked framing and not with a body
    // that ends on close.
    reply.closeDelimited = false;

    // Stalling: the head and the first pieces arrive, then nothing more.
    reply.stallAfterChunks = 1;
    server.scriptOnce("GET", QStringLiteral("/c"), reply);
    // The 500 ms limit leaves time for the first piece, after which nothing more can come.
    const Answer stalled = call(nam, "GET", server.baseUrl() + "/c", {}, {}, 500);
    QVERIFY(!stalled.finished);
    // The partial body survives because call() collected it in its readyRead handler before giving
    // up.
    QCOMPARE(stalled.body, QByteArray("abc"));
}

// Tests both sides of the body limit and checks that a refusal does not take the server down.
void TestFakeServices::oversizedBodyIsRefused()
{
    EchoServer server;
    QVERIFY(server.listen());
    server.setMaxBodyBytes(1000);
    QNetworkAccessManager nam;

    // Exactly 1000 bytes with a limit of 1000: the limit itself is still allowed.
    const Answer fits = call(nam, "POST", server.baseUrl() + "/u", QByteArray(1000, 'a'));
    QCOMPARE(fits.status, 200);
    QCOMPARE(fits.json().value("bytes").toInt(), 1000);

    // Far above the limit, so the server has to refuse an upload of some size and still get its
    // 413 across to a client that is busy sending.
    const Answer big = call(nam, "POST", server.baseUrl() + "/u", QByteArray(200000, 'b'));
    QCOMPARE(big.status, 413);
    QVERIFY(!big.json().value("error").toString().isEmpty());
    // A refused upload is still recorded with its path, but its body is left empty. Requests that
    // cannot be parsed are treated differently and are not recorded at all.
    QCOMPARE(server.lastRequest().path, QStringLiteral("/u"));
    QVERIFY(server.lastRequest().body.isEmpty());

    // Still serving afterwards.
    QCOMPARE(call(nam, "GET", server.baseUrl() + "/ok").status, 200);
}

// The rows are raw bytes, because a network manager would not send requests like these.
void TestFakeServices::malformedRequestsGetBadRequest_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("status");

    QTest::newRow("garbage line") << QByteArray("HELLO\r\n\r\n") << 400;
    // The target lacks the leading slash, so it is not a path the server can route.
    QTest::newRow("relative target") << QByteArray("GET x HTTP/1.1\r\n\r\n") << 400;
    QTest::newRow("header without colon") << QByteArray("GET / HTTP/1.1\r\nBroken\r\n\r\n") << 400;
    QTest::newRow("negative length") << QByteArray("POST / HTTP/1.1\r\nContent-Length: -5\r\n\r\n") << 400;
    // "12a" begins with digits. It must be refused as a whole and not read as 12.
    QTest::newRow("length not a number") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 12a\r\n\r\n") << 400;
    // Well-formed HTTP that this server does not take, hence 501 and not 400.
    QTest::newRow("chunked upload") << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n") << 501;
    // 70000 bytes without a line end. The server has to answer while the header is still open,
    // since its end does not come.
    QTest::newRow("endless header") << (QByteArray("GET / HTTP/1.1\r\nX: ") + QByteArray(70000, 'x')) << 431;
}

// Writes the bytes to a plain socket and reads until the server closes the connection.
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
    // Ends when the server closes or after three seconds. qWait keeps this thread's event loop
    // turning, which the socket needs to receive data and to notice the close; a plain sleep would
    // stop both.
    while (clock.elapsed() < 3000 && socket.state() == QAbstractSocket::ConnectedState) {
        QTest::qWait(10);
        answer += socket.readAll();
    }
    // The last bytes can arrive together with the close, which ends the loop before it reads them.
    answer += socket.readAll();
    // Compares only the start of the status line and prints the first 80 bytes on failure, enough
    // to show which status came instead.
    QVERIFY2(answer.startsWith("HTTP/1.1 " + QByteArray::number(status)), answer.left(80).constData());
    // After a malformed request the position in the byte stream is unknown, so the server is
    // expected to close and not to wait for another request.
    QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(server.requestCount(), 0);

    // A well-formed request on a fresh connection still works.
    QNetworkAccessManager nam;
    QCOMPARE(call(nam, "GET", server.baseUrl() + "/fine").status, 200);
}

// Varies line ends, fragment size and end marker together. The marker travels as an int and is
// cast back to its enum in the test.
void TestFakeServices::relayStreamsPieces_data()
{
    QTest::addColumn<bool>("crlf");
    QTest::addColumn<int>("splitEvery");
    QTest::addColumn<int>("done");
    QTest::addColumn<bool>("roleOnlyFirst");

    QTest::newRow("plain") << false << 0 << int(FakeRelay::RelayScript::DonePlain) << true;
    QTest::newRow("crlf") << true << 0 << int(FakeRelay::RelayScript::DonePlain) << true;
    QTest::newRow("split 7") << false << 7 << int(FakeRelay::RelayScript::DonePlain) << true;
    // The finest split tears apart CRLF pairs and multi-byte characters, so a consumer that treats
    // each read as a complete line or as complete text would go wrong.
    QTest::newRow("crlf split 1") << true << 1 << int(FakeRelay::RelayScript::DoneNoSpace) << false;
    // The stream ends without a marker, so the parser must report done as false although all the
    // text arrived.
    QTest::newRow("crlf split 5, no done") << true << 5 << int(FakeRelay::RelayScript::DoneNone) << true;
}

// Checks a stream twice: byte by byte against the relay's own rendering of the script, then by
// meaning through parseSse().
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
    // The last piece holds quotes and a line feed. Both have to be escaped inside the JSON, or the
    // line feed would cut the data line in two and the piece would be lost.
    script.pieces = {QStringLiteral("【旁白】"), QStringLiteral("雨停了，"), QStringLiteral("\"引号\"与\n换行")};
    script.crlf = crlf;
    script.splitEvery = splitEvery;
    script.done = FakeRelay::RelayScript::Done(done);
    script.roleOnlyFirst = roleOnlyFirst;
    // The row with the finest split sends without a delay, and the check on the number of reads
    // below leaves that row out.
    script.pieceDelayMs = splitEvery == 1 ? 0 : 5;
    relay.enqueue(script);

    QNetworkAccessManager nam;
    const Answer a = call(nam, "POST", relay.completionsUrl(), chatBody(true),
                          {{"x-app-token", "t0k"}, {"Accept", "text/event-stream"}});
    QCOMPARE(a.status, 200);
    QCOMPARE(a.error, QNetworkReply::NoError);
    QCOMPARE(a.body, FakeRelay::sseBytes(script));
    // True in both directions: CRLF shows up in the crlf rows and nowhere in the others.
    QCOMPARE(a.body.contains("\r\n"), crlf);
    // Rows without splitting are skipped, as their number of reads is not fixed by the script.
    if (splitEvery > 1)
        QVERIFY2(a.reads.size() > 3, qPrintable(QString::number(a.reads.size())));

    const SseResult parsed = parseSse(a.body);
    // A first chunk with only a role must not appear as an extra empty piece, so the list has to
    // equal the script's pieces exactly.
    QCOMPARE(parsed.pieces, script.pieces);
    // Both spellings of the end marker count as done; only the row without a marker expects false.
    QCOMPARE(parsed.done, done != int(FakeRelay::RelayScript::DoneNone));
    QVERIFY(parsed.rest.isEmpty());

    QCOMPARE(relay.requestCount(), 1);
    QCOMPARE(relay.lastRequest().headers.value("x-app-token"), QByteArray("t0k"));
    QCOMPARE(relay.lastRequest().json().value("stream").toBool(), true);
}

// Covers what the relay says when nothing is queued, and then how queued and raw answers pass
// through.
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
    // The message content is itself JSON held in a string, so it has to be parsed a second time to
    // reach the state object.
    const QString content =
        state.json().value("choices").toArray().at(0).toObject().value("message").toObject().value("content").toString();
    QJsonParseError error;
    const QJsonObject stateObject = QJsonDocument::fromJson(content.toUtf8(), &error).object();
    // A failed parse also gives an empty object, so the error code is checked on its own to keep
    // broken JSON apart from missing fields.
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(stateObject.value("act").toInt(), 1);
    QVERIFY(stateObject.value("dossiers").isArray());

    // Queued non-streamed answers are used in order, with their status.
    relay.enqueueNonStreamed(QStringLiteral("```json\n{\"act\":2}\n```"));
    // Queued second, so it must not affect the answer before it: the first request gets the fenced
    // text and the next one the 502.
    relay.enqueueNonStreamed(QString(), 502);
    const Answer first = call(nam, "POST", relay.completionsUrl(), chatBody(false));
    QCOMPARE(first.json().value("choices").toArray().at(0).toObject().value("message").toObject().value("content").toString(),
             QStringLiteral("```json\n{\"act\":2}\n```"));
    QCOMPARE(call(nam, "POST", relay.completionsUrl(), chatBody(false)).status, 502);
    // Both answers were taken from the queue, and the earlier default answers left nothing behind
    // in it.
    QCOMPARE(relay.pendingScripts(), 0);

    // A raw body goes out exactly as given.
    FakeRelay::RelayScript raw;
    // Holds a payload that is not JSON and a comment line, which the relay's normal rendering of
    // pieces would not produce.
    raw.rawBody = "data: {not json}\n: comment\ndata: [DONE]\n";
    relay.enqueue(raw);
    QCOMPARE(call(nam, "POST", relay.completionsUrl(), chatBody(true)).body, raw.rawBody);
}

// Covers streams that break off, one by stalling and one by lacking its last line feed, and then
// the checks on incoming requests.
void TestFakeServices::relayStallsAndRefuses()
{
    FakeRelay relay;
    QVERIFY(relay.listen());
    QNetworkAccessManager nam;

    FakeRelay::RelayScript stall;
    stall.pieces = {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")};
    // Two of the three pieces go out, so the third must be missing from the result.
    stall.stallAfterPieces = 2;
    relay.enqueue(stall);
    // The stream stays open after the second piece, so the 600 ms limit is what ends this call.
    const Answer stalled = call(nam, "POST", relay.completionsUrl(), chatBody(true), {}, 600);
    QVERIFY(!stalled.finished);
    const SseResult parsed = parseSse(stalled.body);
    QCOMPARE(parsed.pieces, QStringList({QStringLiteral("一"), QStringLiteral("二")}));
    QVERIFY(!parsed.done);

    // The last line without its line feed stays in the buffer.
    FakeRelay::RelayScript tail;
    tail.pieces = {QStringLiteral("甲"), QStringLiteral("乙")};
    tail.done = FakeRelay::RelayScript::DoneNone;
    // Together with the missing end marker this leaves a "data:" line unfinished at the end of the
    // body.
    tail.noFinalLineFeed = true;
    relay.enqueue(tail);
    const Answer cut = call(nam, "POST", relay.completionsUrl(), chatBody(true));
    QVERIFY(!cut.body.endsWith('\n'));
    // Both pieces are complete, so the line left over in rest is a further one that comes after
    // the text.
    QCOMPARE(parseSse(cut.body).pieces, QStringList({QStringLiteral("甲"), QStringLiteral("乙")}));
    QVERIFY(parseSse(cut.body).rest.startsWith("data:"));

    // Token, verb and body checks.
    relay.setRequiredToken("secret");
    // Each of these calls gets one thing wrong and keeps the rest right, so its status points to a
    // single check: 401 for the token, 400 for the body, 405 for the verb and 404 for the path.
    // The second call is the control that passes.
    QCOMPARE(call(nam, "POST", relay.completionsUrl(), chatBody(true), {{"x-app-token", "wrong"}}).status, 401);
    QCOMPARE(call(nam, "POST", relay.completionsUrl(), chatBody(true), {{"x-app-token", "secret"}}).status, 200);
    QCOMPARE(call(nam, "POST", relay.completionsUrl(), "not json", {{"x-app-token", "secret"}}).status, 400);
    QCOMPARE(call(nam, "GET", relay.completionsUrl(), {}, {{"x-app-token", "secret"}}).status, 405);
    QCOMPARE(call(nam, "POST", relay.baseUrl() + "/v1/other", chatBody(true), {{"x-app-token", "secret"}}).status, 404);
}

// Follows one account from registration to revoked tokens, all over HTTP except where the service
// is asked directly to confirm its state.
void TestFakeServices::communitySessionsAndTokens()
{
    FakeCommunityService service;
    QVERIFY(service.listen());
    QNetworkAccessManager nam;

    // The nickname has spaces around it; the user object returned at login shows it trimmed.
    Answer a = api(nam, service, "POST", "/api/register",
                   {{"username", "xiaoyu"}, {"password", "secret1"}, {"nickname", " 小雨 "}});
    QCOMPARE(a.status, 200);
    QCOMPARE(a.json().value("ok").toBool(), true);
    // The nickname differs but the username is taken, and that alone causes the 409.
    QCOMPARE(api(nam, service, "POST", "/api/register",
                 {{"username", "xiaoyu"}, {"password", "secret1"}, {"nickname", "x"}}).status, 409);

    a = api(nam, service, "POST", "/api/login", {{"username", "xiaoyu"}, {"password", "wrong"}});
    QCOMPARE(a.status, 401);
    QCOMPARE(a.json().value("error").toString(), QStringLiteral("账号或密码错误"));

    a = api(nam, service, "POST", "/api/login", {{"username", "xiaoyu"}, {"password", "secret1"}});
    QCOMPARE(a.status, 200);
    const QString token = a.json().value("token").toString();
    QVERIFY(!token.isEmpty());
    const QJsonObject user = a.json().value("user").toObject();
    QCOMPARE(user.value("nickname").toString(), QStringLiteral("小雨"));
    QCOMPARE(user.value("isSelf").toBool(), true);
    // The fields a user object must carry. Only their presence is checked here, so a field that is
    // dropped or renamed fails with its own name in the message.
    const QStringList userKeys{"id", "username", "nickname", "joinedAt", "hasAvatar", "avatarVersion", "avatarStatus",
                               "isAdmin", "level", "levelTitle", "levelColor", "levelExp", "levelNextExp",
                               "playedStories", "postsCount", "following", "followers", "isFollowing", "isSelf",
                               "hasBackground", "backgroundVersion", "backgroundPreset"};
    for (const QString &key : userKeys)
        QVERIFY2(user.contains(key), qPrintable(key));

    a = api(nam, service, "GET", "/api/me", {}, token);
    QCOMPARE(a.status, 200);
    QCOMPARE(a.json().value("stats").toObject().value("followers").toInt(), 0);
    QVERIFY(service.isOnline(user.value("id").toInt()));

    // Nickname, stats, avatar awaiting review.
    a = api(nam, service, "PATCH", "/api/me", {{"nickname", "雨"}}, token);
    QCOMPARE(a.json().value("user").toObject().value("nickname").toString(), QStringLiteral("雨"));
    QCOMPARE(api(nam, service, "POST", "/api/me/stats", {{"stories", 3}, {"turns", 40}}, token).status, 200);
    QCOMPARE(service.playedStories(user.value("id").toInt()), 3);
    a = api(nam, service, "POST", "/api/me/avatar", {{"data", QString::fromLatin1(pngBytes().toBase64())}}, token);
    QCOMPARE(a.status, 200);
    // A new picture waits for review from the start, with no moderation setting needed, while
    // posts are published at once by default.
    QCOMPARE(a.json().value("user").toObject().value("avatarStatus").toString(), QStringLiteral("pending"));
    QVERIFY(!a.json().value("message").toString().isEmpty());
    // The owner can fetch the waiting picture, and it comes back byte for byte as uploaded.
    QCOMPARE(call(nam, "GET", service.baseUrl() + "/api/me/avatar-pending", {},
                  {{"Authorization", "Bearer " + token.toUtf8()}}).body, pngBytes());

    // Logout ends this token only.
    const QString second = service.loginToken(user.value("id").toInt());
    QCOMPARE(api(nam, service, "POST", "/api/logout", {}, token).status, 200);
    a = api(nam, service, "GET", "/api/me", {}, token);
    QCOMPARE(a.status, 401);
    QCOMPARE(a.json().value("error").toString(), QStringLiteral("登录已失效，请重新登录"));
    QCOMPARE(api(nam, service, "GET", "/api/me", {}, second).status, 200);
    // Unlike a logout, this ends the remaining token without a request from the user.
    service.revokeTokens(user.value("id").toInt());
    QCOMPARE(api(nam, service, "GET", "/api/me", {}, second).status, 401);

    // Login and registration never need a token; the version check neither.
    service.setLatestVersion("2.0.1", "修复", "http://127.0.0.1:1/x");
    a = api(nam, service, "GET", "/api/app/version");
    QCOMPARE(a.json().value("latest").toString(), QStringLiteral("2.0.1"));
    QCOMPARE(a.json().value("notes").toString(), QStringLiteral("修复"));
    QCOMPARE(a.json().value("url").toString(), QStringLiteral("http://127.0.0.1:1/x"));
    service.putMedia("/downloads/pkg", "PKG");
    QCOMPARE(call(nam, "GET", service.baseUrl() + "/downloads/pkg").body, QByteArray("PKG"));
}

// The paths name post 1 and user 1, which exist because the test creates one user and one post in
// a fresh service.
void TestFakeServices::communityTokenChecks_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("anonymous");  // status without a token

    QTest::newRow("me") << QByteArray("GET") << "/api/me" << 401;
    QTest::newRow("logout") << QByteArray("POST") << "/api/logout" << 401;
    QTest::newRow("create post") << QByteArray("POST") << "/api/posts" << 401;
    QTest::newRow("like") << QByteArray("POST") << "/api/posts/1/like" << 401;
    QTest::newRow("conversations") << QByteArray("GET") << "/api/messages/conversations" << 401;
    QTest::newRow("unread") << QByteArray("GET") << "/api/messages/unread" << 401;
    QTest::newRow("messages read") << QByteArray("POST") << "/api/messages/read" << 401;
    QTest::newRow("groups") << QByteArray("GET") << "/api/groups" << 401;
    QTest::newRow("stickers") << QByteArray("GET") << "/api/stickers" << 401;
    QTest::newRow("notifications") << QByteArray("GET") << "/api/notifications" << 401;
    QTest::newRow("admin pending") << QByteArray("GET") << "/api/admin/pending" << 401;
    QTest::newRow("feed is public") << QByteArray("GET") << "/api/posts?sort=new&following=0" << 200;
    // Differs from the public feed only in following=1, which makes no sense without knowing who
    // is asking.
    QTest::newRow("following feed") << QByteArray("GET") << "/api/posts?sort=new&following=1" << 401;
    QTest::newRow("comments are public") << QByteArray("GET") << "/api/posts/1/comments" << 200;
    QTest::newRow("profile is public") << QByteArray("GET") << "/api/users/1" << 200;
    QTest::newRow("avatar is public") << QByteArray("GET") << "/api/users/1/avatar?v=1" << 200;
}

// Sends the same request three times: without a token, with an unknown one and with a valid one.
void TestFakeServices::communityTokenChecks()
{
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    QFETCH(int, anonymous);

    FakeCommunityService service;
    QVERIFY(service.listen());
    const int author = service.addUser("author", "secret1", "作者");
    // Needed by the avatar row, which expects 200 and so has to find a picture.
    service.setUserAvatar(author, pngBytes());
    service.addPost(author, "标题", "正文");
    QNetworkAccessManager nam;

    const Answer none = api(nam, service, verb, path);
    QCOMPARE(none.status, anonymous);
    if (anonymous == 401)
        QCOMPARE(none.json().value("error").toString(), QStringLiteral("登录已失效，请重新登录"));
    // An unknown token is refused everywhere, public reads included.
    const Answer bad = api(nam, service, verb, path, {}, "not-a-token");
    QCOMPARE(bad.status, 401);
    // Compares the whole object, so an extra field in the error answer fails as well.
    QCOMPARE(bad.json(), QJsonObject({{"ok", false}, {"error", "登录已失效，请重新登录"}}));
    // A valid token gets past the check (whatever the endpoint then says).
    const Answer good = api(nam, service, verb, path, {}, service.loginToken(author));
    // Only the token check is under test. The author may still be refused for other reasons, for
    // instance when asking for the moderation queue without being an administrator.
    QVERIFY2(good.status != 401, qPrintable(QString::number(good.status)));
}

// Paths and bodies are written before any id exists, so placeholders stand in for the ids until
// the test has created its objects.
void TestFakeServices::communityRefusesWithoutRights_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<int>("status");

    // Placeholders: %P the post, %C a comment, %G the group, %M a message of
    // the owner to the member, %S the owner's sticker, %O the owner's id.
    QTest::newRow("delete someone's post") << QByteArray("DELETE") << "/api/posts/%P" << QJsonObject() << 403;
    QTest::newRow("delete someone's comment") << QByteArray("DELETE") << "/api/posts/%P/comments/%C" << QJsonObject() << 403;
    QTest::newRow("moderation queue") << QByteArray("GET") << "/api/admin/pending" << QJsonObject() << 403;
    QTest::newRow("review") << QByteArray("POST") << "/api/admin/review"
                            << QJsonObject{{"kind", "post"}, {"id", 1}, {"action", "approve"}} << 403;
    QTest::newRow("rename group") << QByteArray("POST") << "/api/groups/%G/rename" << QJsonObject{{"name", "x"}} << 403;
    QTest::newRow("kick from group") << QByteArray("POST") << "/api/groups/%G/kick" << QJsonObject{{"user", 1}} << 403;
    QTest::newRow("disband group") << QByteArray("POST") << "/api/groups/%G/disband" << QJsonObject() << 403;
    // The -1 marks where the owner's id belongs, because the other side of the conversation has to
    // be named in the body.
    QTest::newRow("recall someone's message") << QByteArray("POST") << "/api/messages/%M/recall"
                                              << QJsonObject{{"user", -1}} << 403;
    QTest::newRow("delete someone's sticker") << QByteArray("DELETE") << "/api/stickers/%S" << QJsonObject() << 403;
    QTest::newRow("outsider reads group") << QByteArray("GET") << "/api/groups/%G/messages?since=0" << QJsonObject() << 403;
}

// Builds one of everything, lets someone without the right try the action, and then checks that
// all of it is still there.
void TestFakeServices::communityRefusesWithoutRights()
{
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    QFETCH(QJsonObject, body);
    QFETCH(int, status);

    FakeCommunityService service;
    QVERIFY(service.listen());
    const int owner = service.addUser("owner", "secret1", "群主");
    const int member = service.addUser("member", "secret1", "成员");
    const int outsider = service.addUser("outsider", "secret1", "路人");
    const int post = service.addPost(owner, "标题", "正文");
    const int comment = service.addComment(post, owner, "评论");
    const int group = service.createGroup(owner, "小组", {member});
    const int message = service.sendMessage(owner, member, "你好");
    const int sticker = service.addSticker(owner, pngBytes());
    // replace() changes path in place and returns it, so the calls can be chained. Rows without a
    // given placeholder are left unchanged by it.
    path.replace("%P", QString::number(post)).replace("%C", QString::number(comment));
    path.replace("%G", QString::number(group)).replace("%M", QString::number(message));
    path.replace("%S", QString::number(sticker));
    // A body without "user" reads as 0 and the kick row has 1, so only the marked row is changed.
    if (body.value("user").toInt() == -1)
        body.insert("user", owner);
    // Reading the group's messages is allowed to members, so this row needs someone outside the
    // group. The other rows are run by the member, who belongs to the group but owns none of the
    // objects.
    const bool outsiderCase = path.contains("/messages?since");
    const int actor = outsiderCase ? outsider : member;

    QNetworkAccessManager nam;
    const Answer a = api(nam, service, verb, path, body, service.loginToken(actor));
    QCOMPARE(a.status, status);
    // The default of true makes an answer without "ok" fail instead of passing as a refusal.
    QCOMPARE(a.json().value("ok").toBool(true), false);
    QVERIFY(!a.json().value("error").toString().isEmpty());
    // Nothing changed.
    QVERIFY(service.hasPost(post));
    // The objects are checked in every row, not just the one the row aims at, so a side effect on
    // another object is found as well.
    QVERIFY(service.hasComment(comment));
    QVERIFY(service.groupExists(group));
    QCOMPARE(service.groupName(group), QStringLiteral("小组"));
    QCOMPARE(service.groupMembers(group), QList<int>({owner, member}));
    QVERIFY(!service.isRecalled(message));
    QCOMPARE(service.stickersOf(owner), QList<int>({sticker}));

    // The rightful party may (administrators delete others' posts).
    if (path == QStringLiteral("/api/posts/%1").arg(post)) {
        // Created after the refusal, so this account has no other link to the post and its success
        // comes from being an administrator.
        const int admin = service.addUser("admin", "secret1", "管理员", true);
        QCOMPARE(api(nam, service, verb, path, body, service.loginToken(admin)).status, 200);
        QVERIFY(!service.hasPost(post));
    }
}

// Bodies are raw bytes, since some of them are not JSON at all. The ids rely on the order in which
// the test creates users: 1 is the caller and 2 the other one, while 42, 77 and 99 do not exist.
void TestFakeServices::communityRejectsWrongInput_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("status");

    QTest::newRow("body not JSON") << QByteArray("POST") << "/api/posts" << QByteArray("{oops") << 400;
    QTest::newRow("body an array") << QByteArray("POST") << "/api/messages" << QByteArray("[1]") << 400;
    QTest::newRow("empty post") << QByteArray("POST") << "/api/posts"
                                << QByteArray(R"({"title":"t","body":"  ","kind":"post","tag":""})") << 400;
    QTest::newRow("unknown kind") << QByteArray("POST") << "/api/posts"
                                  << QByteArray(R"({"title":"t","body":"b","kind":"x","tag":""})") << 400;
    QTest::newRow("image not base64") << QByteArray("POST") << "/api/posts"
                                      << QByteArray(R"({"title":"t","body":"b","kind":"post","tag":"","image":"***"})") << 400;
    QTest::newRow("avatar not a picture") << QByteArray("POST") << "/api/me/avatar" << QByteArray(R"({"data":"aGVsbG8="})") << 400;
    // The id is given as text. It must be refused and not converted, although user 2 exists.
    QTest::newRow("to as text") << QByteArray("POST") << "/api/messages" << QByteArray(R"({"to":"2","body":"hi"})") << 400;
    QTest::newRow("message to self") << QByteArray("POST") << "/api/messages" << QByteArray(R"({"to":1,"body":"hi"})") << 400;
    // An unknown recipient is a missing target and gives 404, while an unknown member in the group
    // row below counts as a bad field and gives 400.
    QTest::newRow("message to nobody") << QByteArray("POST") << "/api/messages" << QByteArray(R"({"to":99,"body":"hi"})") << 404;
    QTest::newRow("media of unknown kind") << QByteArray("POST") << "/api/messages"
                                           << QByteArray(R"({"to":2,"data":"aGk=","kind":"exe","durationMs":0})") << 400;
    QTest::newRow("negative duration") << QByteArray("POST") << "/api/messages"
                                       << QByteArray(R"({"to":2,"data":"aGk=","kind":"voice","durationMs":-5})") << 400;
    QTest::newRow("stats fractions") << QByteArray("POST") << "/api/me/stats" << QByteArray(R"({"stories":1.5,"turns":2})") << 400;
    QTest::newRow("empty nickname") << QByteArray("PATCH") << "/api/me" << QByteArray(R"({"nickname":"   "})") << 400;
    QTest::newRow("group without name") << QByteArray("POST") << "/api/groups" << QByteArray(R"({"name":"","members":[]})") << 400;
    QTest::newRow("group with ghost") << QByteArray("POST") << "/api/groups" << QByteArray(R"({"name":"g","members":[99]})") << 400;
    QTest::newRow("reply to a ghost comment") << QByteArray("POST") << "/api/posts/1/comments"
                                              << QByteArray(R"({"body":"b","parentId":77})") << 400;
    QTest::newRow("review of unknown kind") << QByteArray("POST") << "/api/admin/review"
                                            << QByteArray(R"({"kind":"x","id":1,"action":"approve"})") << 400;
    QTest::newRow("missing post") << QByteArray("GET") << "/api/posts/42/comments" << QByteArray() << 404;
    QTest::newRow("missing user") << QByteArray("GET") << "/api/users/42" << QByteArray() << 404;
    QTest::newRow("id not a number") << QByteArray("GET") << "/api/users/abc" << QByteArray() << 404;
    QTest::newRow("unknown endpoint") << QByteArray("GET") << "/api/nothing" << QByteArray() << 404;
    QTest::newRow("wrong verb") << QByteArray("DELETE") << "/api/me" << QByteArray() << 405;
    // Escaped slashes would turn into a longer path once decoded. The handle has to be looked at
    // as a single value and is rejected for its form.
    QTest::newRow("forward token not hex") << QByteArray("GET") << "/api/forward-media/..%2F..%2Fetc" << QByteArray() << 404;
    // The name travels in the X-File-Name header, which this request lacks.
    QTest::newRow("file without name") << QByteArray("POST") << "/api/messages/file?user=2" << QByteArray("abc") << 400;
    // 5000 bytes against the limit of 4096 set by the test. The file name is missing here as well,
    // so the size has to be checked first.
    QTest::newRow("oversized upload") << QByteArray("POST") << "/api/messages/file?user=2" << QByteArray(5000, 'x') << 413;
}

// Every row is expected to fail for its input, so the caller must not fail for lack of rights
// first.
void TestFakeServices::communityRejectsWrongInput()
{
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    QFETCH(QByteArray, raw);
    QFETCH(int, status);

    FakeCommunityService service;
    QVERIFY(service.listen());
    // Large enough for the other rows and small enough for the 5000-byte upload to exceed it.
    service.setMaxBodyBytes(4096);
    // Created first to become user 1, and an administrator so that the review row gets past the
    // rights check to its unknown kind.
    const int admin = service.addUser("admin", "secret1", "管理员", true);
    service.addUser("other", "secret1", "别人");
    service.addPost(admin, "标题", "正文");
    QNetworkAccessManager nam;
    // Uses call() and not api(), which would build valid JSON from an object and could not send
    // broken bodies.
    const Answer a = call(nam, verb, service.baseUrl() + path, raw,
                          {{"Authorization", "Bearer " + service.loginToken(admin).toUtf8()}});
    QCOMPARE(a.status, status);
    QCOMPARE(a.json().value("ok").toBool(true), false);
    QVERIFY2(!a.json().value("error").toString().isEmpty(), a.body.constData());
}

// Tells one story from three points of view, author, reader and administrator. Later counts build
// on earlier steps, so moving a block changes the numbers that follow.
void TestFakeServices::communityPostsCommentsAndModeration()
{
    FakeCommunityService service;
    QVERIFY(service.listen());
    const int admin = service.addUser("admin", "secret1", "管理员", true);
    const int author = service.addUser("author", "secret1", "作者");
    const int reader = service.addUser("reader", "secret1", "读者");
    const QString authorToken = service.loginToken(author);
    const QString readerToken = service.loginToken(reader);
    const QString adminToken = service.loginToken(admin);
    QNetworkAccessManager nam;

    // Published at once, picture included.
    Answer a = api(nam, service, "POST", "/api/posts",
                   {{"title", "雨夜"}, {"body", "正文"}, {"kind", "work"}, {"tag", "悬疑"},
                    {"image", QString::fromLatin1(pngBytes().toBase64())}},
                   authorToken);
    QCOMPARE(a.json().value("status").toString(), QStringLiteral("approved"));
    const int post = a.json().value("id").toInt();
    // Fetched without a token: the picture of a published post is public.
    QCOMPARE(call(nam, "GET", service.baseUrl() + QStringLiteral("/api/posts/%1/image").arg(post)).body, pngBytes());

    // Like, favourite and follow as the reader; the feed shows the reader's view.
    a = api(nam, service, "POST", QStringLiteral("/api/posts/%1/like").arg(post), {}, readerToken);
    QCOMPARE(a.json().value("liked").toBool(), true);
    QCOMPARE(a.json().value("likes").toInt(), 1);
    // The same request again takes the like back, so the endpoint toggles and the count returns
    // from 1 to 0.
    a = api(nam, service, "POST", QStringLiteral("/api/posts/%1/like").arg(post), {}, readerToken);
    QCOMPARE(a.json().value("liked").toBool(), false);
    QCOMPARE(a.json().value("likes").toInt(), 0);
    QCOMPARE(api(nam, service, "POST", QStringLiteral("/api/posts/%1/favorite").arg(post), {}, readerToken)
                 .json().value("favorited").toBool(), true);
    a = api(nam, service, "POST", QStringLiteral("/api/users/%1/follow").arg(author), {}, readerToken);
    QCOMPARE(a.json().value("following").toBool(), true);
    QCOMPARE(a.json().value("followers").toInt(), 1);
    // Lists the post because the reader followed its author just before; without that step the
    // total would not be 1.
    a = api(nam, service, "GET", "/api/posts?sort=new&following=1", {}, readerToken);
    QCOMPARE(a.json().value("total").toInt(), 1);
    QCOMPARE(a.json().value("followingCount").toInt(), 1);
    const QJsonObject listed = a.json().value("posts").toArray().at(0).toObject();
    QCOMPARE(listed.value("favorited").toBool(), true);
    QCOMPARE(listed.value("following").toBool(), true);
    QCOMPARE(listed.value("hasImage").toBool(), true);
    QCOMPARE(listed.value("author").toString(), QStringLiteral("作者"));
    QCOMPARE(api(nam, service, "GET", "/api/me/favorites", {}, readerToken).json().value("posts").toArray().size(), 1);
    // The query is the percent-encoded first character of the post's title, so this also tests
    // decoding and matching on part of a title.
    QCOMPARE(api(nam, service, "GET", "/api/search?q=%E9%9B%A8", {}, readerToken).json().value("posts").toArray().size(), 1);

    // A comment and a reply to it.
    a = api(nam, service, "POST", QStringLiteral("/api/posts/%1/comments").arg(post), {{"body", "好看"}}, readerToken);
    const int comment = a.json().value("id").toInt();
    QVERIFY(comment > 0);
    // Names both the parent comment and the user being answered; the service turns the user id
    // into the name that the list shows.
    api(nam, service, "POST", QStringLiteral("/api/posts/%1/comments").arg(post),
        {{"body", "谢谢"}, {"parentId", comment}, {"replyToUserId", reader}}, authorToken);
    a = api(nam, service, "GET", QStringLiteral("/api/posts/%1/comments").arg(post));
    const QJsonArray comments = a.json().value("comments").toArray();
    QCOMPARE(comments.size(), 2);
    QCOMPARE(comments.at(1).toObject().value("parentId").toInt(), comment);
    QCOMPARE(comments.at(1).toObject().value("replyToAuthor").toString(), QStringLiteral("读者"));
    // The post's author may remove comments under it; the reply goes with its parent.
    QCOMPARE(api(nam, service, "DELETE", QStringLiteral("/api/posts/%1/comments/%2").arg(post).arg(comment), {},
                 authorToken).status, 200);
    QCOMPARE(api(nam, service, "GET", QStringLiteral("/api/posts/%1/comments").arg(post)).json()
                 .value("comments").toArray().size(), 0);

    // Manual review: pending until an administrator approves; the author is told.
    service.setModeration(FakeCommunityService::Moderation::ManualReview);
    a = api(nam, service, "POST", "/api/posts", {{"title", "待审"}, {"body", "内容"}, {"kind", "post"}, {"tag", ""}},
            authorToken);
    QCOMPARE(a.json().value("status").toString(), QStringLiteral("pending"));
    QCOMPARE(a.json().value("moderation").toString(), QStringLiteral("manual"));
    const int pending = a.json().value("id").toInt();
    // The new post is waiting, so the public feed still counts only the first one.
    QCOMPARE(api(nam, service, "GET", "/api/posts?sort=new&following=0").json().value("total").toInt(), 1);
    a = api(nam, service, "GET", "/api/admin/pending", {}, adminToken);
    QCOMPARE(a.json().value("posts").toArray().at(0).toObject().value("id").toInt(), pending);
    QCOMPARE(api(nam, service, "POST", "/api/admin/review", {{"kind", "post"}, {"id", pending}, {"action", "approve"}},
                 adminToken).status, 200);
    QCOMPARE(service.postStatus(pending), QStringLiteral("approved"));
    QCOMPARE(api(nam, service, "GET", "/api/messages/unread", {}, authorToken).json().value("notify").toInt(), 1);
    a = api(nam, service, "GET", "/api/notifications", {}, authorToken);
    QCOMPARE(a.json().value("unread").toInt(), 1);
    // The notice has to name the post, so its title is looked for in the text.
    QVERIFY(a.json().value("notifications").toArray().at(0).toObject().value("body").toString().contains("待审"));
    // Brings the unread count back to 0, which the check for a single new notice after the
    // rejection depends on.
    api(nam, service, "POST", "/api/notifications/read", {}, authorToken);
    QCOMPARE(service.unreadNotifications(author), 0);

    // A blocked word is refused at once.
    service.setBlockedWords({"违禁"});
    a = api(nam, service, "POST", "/api/posts", {{"title", "t"}, {"body", "有违禁词"}, {"kind", "post"}, {"tag", ""}},
            authorToken);
    // The request itself was fine, so the refusal is reported in the status field of a 200 answer.
    // Manual review is still switched on, which shows that the word list decides first.
    QCOMPARE(a.status, 200);
    QCOMPARE(a.json().value("status").toString(), QStringLiteral("rejected"));
    QCOMPARE(service.unreadNotifications(author), 1);

    // Avatars wait for review too.
    service.setPendingAvatar(reader, pngBytes(4));
    a = api(nam, service, "GET", "/api/admin/pending", {}, adminToken);
    QCOMPARE(QByteArray::fromBase64(a.json().value("avatars").toArray().at(0).toObject().value("avatarData")
                                        .toString().toLatin1()), pngBytes(4));
    api(nam, service, "POST", "/api/admin/review", {{"kind", "avatar"}, {"id", reader}, {"action", "approve"}}, adminToken);
    QCOMPARE(service.userAvatar(reader), pngBytes(4));
    // After approval the picture is public, so it is fetched without a token.
    QCOMPARE(call(nam, "GET", service.baseUrl() + QStringLiteral("/api/users/%1/avatar?v=1").arg(reader)).body, pngBytes(4));
}

// Runs a conversation between two users mostly from one side; the other side acts through the
// service's own methods.
void TestFakeServices::communityPrivateMessages()
{
    FakeCommunityService service;
    QVERIFY(service.listen());
    const int me = service.addUser("me", "secret1", "我");
    const int peer = service.addUser("peer", "secret1", "对方");
    const QString token = service.loginToken(me);
    QNetworkAccessManager nam;

    const int incoming = service.sendMessage(peer, me, "在吗？");
    Answer a = api(nam, service, "GET", "/api/messages/conversations", {}, token);
    QJsonObject conversation = a.json().value("conversations").toArray().at(0).toObject();
    QCOMPARE(conversation.value("user").toObject().value("id").toInt(), peer);
    QCOMPARE(conversation.value("unread").toInt(), 1);
    QCOMPARE(conversation.value("lastBody").toString(), QStringLiteral("在吗？"));
    QCOMPARE(conversation.value("fromMe").toBool(), false);
    QCOMPARE(api(nam, service, "GET", "/api/messages/unread", {}, token).json().value("count").toInt(), 1);

    // Text and a voice message; each answer holds the stored message.
    a = api(nam, service, "POST", "/api/messages", {{"to", peer}, {"body", "在的"}}, token);
    const QJsonObject sent = a.json().value("message").toObject();
    // Later messages get higher ids. Fetching with since= depends on that order.
    QVERIFY(sent.value("id").toInt() > incoming);
    QCOMPARE(sent.value("fromMe").toBool(), true);
    QCOMPARE(sent.value("kind").toString(), QStringLiteral("text"));
    const QByteArray wav = "RIFF\x24\0\0\0WAVEfmt ";
    a = api(nam, service, "POST", "/api/messages",
            {{"to", peer}, {"data", QString::fromLatin1(wav.toBase64())}, {"kind", "voice"}, {"durationMs", 1500}}, token);
    const int voice = a.json().value("message").toObject().value("id").toInt();
    QCOMPARE(a.json().value("message").toObject().value("durationMs").toInt(), 1500);

    // A file upload with a percent-encoded name, then its download.
    a = call(nam, "POST", service.baseUrl() + QStringLiteral("/api/messages/file?user=%1").arg(peer), "文件内容",
             {{"Authorization", "Bearer " + token.toUtf8()}, {"X-File-Name", "%E5%9B%BE%201.png"},
              {"X-File-Mime", "image/png"}, {"Content-Type", "application/octet-stream"}});
    QCOMPARE(a.status, 200);
    const QJsonObject file = a.json().value("message").toObject();
    QCOMPARE(file.value("kind").toString(), QStringLiteral("file"));
    QCOMPARE(file.value("fileName").toString(), QStringLiteral("图 1.png"));
    // The size is in bytes and not characters: four characters of three UTF-8 bytes each make 12.
    QCOMPARE(file.value("fileSize").toInt(), QByteArray("文件内容").size());
    a = call(nam, "GET", service.baseUrl() + QStringLiteral("/api/messages/%1/media?user=%2").arg(file.value("id").toInt()).arg(peer),
             {}, {{"Authorization", "Bearer " + token.toUtf8()}});
    QCOMPARE(a.body, QByteArray("文件内容"));
    // Someone outside the conversation cannot read it.
    const int stranger = service.addUser("stranger", "secret1", "外人");
    // The stranger names a real participant and still gets 404, the same answer as for a message
    // that does not exist.
    a = call(nam, "GET", service.baseUrl() + QStringLiteral("/api/messages/%1/media?user=%2").arg(file.value("id").toInt()).arg(me),
             {}, {{"Authorization", "Bearer " + service.loginToken(stranger).toUtf8()}});
    QCOMPARE(a.status, 404);

    // Messages after an id; the peer's read mark and a recall show in the state.
    a = api(nam, service, "GET", QStringLiteral("/api/messages?user=%1&since=%2").arg(peer).arg(incoming), {}, token);
    // since= leaves out the message it names, so the result is the text, the voice message and the
    // file.
    QCOMPARE(a.json().value("messages").toArray().size(), 3);
    QCOMPARE(a.json().value("user").toObject().value("id").toInt(), peer);
    api(nam, service, "POST", "/api/messages/read", {{"user", peer}}, token);
    QVERIFY(service.isRead(incoming));
    // Acts as the peer reading the messages, so that the state below has something to list as
    // read.
    service.markRead(peer, me);
    QCOMPARE(api(nam, service, "POST", QStringLiteral("/api/messages/%1/recall").arg(voice), {{"user", peer}}, token).status, 200);
    a = api(nam, service, "GET", QStringLiteral("/api/messages/state?user=%1").arg(peer), {}, token);
    // Compares the whole list, so only the voice message may count as recalled.
    QCOMPARE(a.json().value("recalledIds").toArray(), QJsonArray({voice}));
    QVERIFY(a.json().value("readIds").toArray().contains(sent.value("id")));
    // A recall also removes the stored media, not just the message text.
    QCOMPARE(service.mediaBytes(QStringLiteral("/api/messages/%1/media").arg(voice)), QByteArray());

    // Forwarded media: a 32-digit handle that any signed-in user can fetch.
    a = api(nam, service, "POST", QStringLiteral("/api/messages/%1/forward-media").arg(file.value("id").toInt()),
            {{"user", peer}}, token);
    const QString handle = a.json().value("token").toString();
    QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(handle).hasMatch());
    // The stranger was refused the file through the conversation but gets it with the handle,
    // which is the point of forwarding.
    a = call(nam, "GET", service.baseUrl() + "/api/forward-media/" + handle, {},
             {{"Authorization", "Bearer " + service.loginToken(stranger).toUtf8()}});
    QCOMPARE(a.body, QByteArray("文件内容"));

    // Recalls are the sender's and only within the limit.
    service.setNow(QDateTime::currentDateTimeUtc());
    const int old = service.sendMessage(me, peer, "旧消息");
    // At least 600 seconds after the message was sent, which has to lie beyond the time allowed
    // for a recall.
    service.setNow(QDateTime::currentDateTimeUtc().addSecs(600));
    a = api(nam, service, "POST", QStringLiteral("/api/messages/%1/recall").arg(old), {{"user", peer}}, token);
    // 400 and not 403: the sender has the right to recall, but the time for it is over.
    QCOMPARE(a.status, 400);
    QVERIFY(!service.isRecalled(old));
}

// Takes a group through its whole life. The order matters, since members leave and the group is
// gone at the end.
void TestFakeServices::communityGroups()
{
    FakeCommunityService service;
    QVERIFY(service.listen());
    const int owner = service.addUser("owner", "secret1", "群主");
    const int a1 = service.addUser("a1", "secret1", "甲");
    const int a2 = service.addUser("a2", "secret1", "乙");
    const QString ownerToken = service.loginToken(owner);
    const QString memberToken = service.loginToken(a1);
    QNetworkAccessManager nam;

    // The name has spaces around it and one member is listed twice. The result has a trimmed name,
    // each member once, and the owner first although the request does not list them.
    Answer a = api(nam, service, "POST", "/api/groups", {{"name", " 读书会 "}, {"members", QJsonArray{a1, a2, a1}}}, ownerToken);
    const QJsonObject group = a.json().value("group").toObject();
    const int id = group.value("id").toInt();
    QCOMPARE(group.value("name").toString(), QStringLiteral("读书会"));
    QCOMPARE(service.groupMembers(id), QList<int>({owner, a1, a2}));

    const QString base = QStringLiteral("/api/groups/%1").arg(id);
    a = api(nam, service, "POST", base + "/messages", {{"body", "大家好"}}, memberToken);
    const QJsonObject sent = a.json().value("message").toObject();
    QCOMPARE(sent.value("senderId").toInt(), a1);
    QCOMPARE(sent.value("senderName").toString(), QStringLiteral("甲"));
    a = api(nam, service, "POST", base + "/messages",
            {{"data", QString::fromLatin1(pngBytes().toBase64())}, {"kind", "image"}, {"durationMs", 0}}, memberToken);
    const int picture = a.json().value("message").toObject().value("id").toInt();
    a = call(nam, "GET", service.baseUrl() + base + QStringLiteral("/messages/%1/image").arg(picture), {},
             {{"Authorization", "Bearer " + ownerToken.toUtf8()}});
    QCOMPARE(a.body, pngBytes());

    a = api(nam, service, "GET", "/api/groups", {}, ownerToken);
    QJsonObject summary = a.json().value("groups").toArray().at(0).toObject();
    // Both messages came from the member, so both are unread for the owner.
    QCOMPARE(summary.value("unread").toInt(), 2);
    // A picture has no text, so the summary shows a fixed label in its place.
    QCOMPARE(summary.value("lastBody").toString(), QStringLiteral("[图片]"));
    api(nam, service, "POST", base + "/read", {}, ownerToken);
    QCOMPARE(api(nam, service, "GET", "/api/groups", {}, ownerToken).json().value("groups").toArray().at(0)
                 .toObject().value("unread").toInt(), 0);

    a = api(nam, service, "GET", base + "/messages?since=0", {}, ownerToken);
    QCOMPARE(a.json().value("messages").toArray().size(), 2);
    api(nam, service, "POST", base + QStringLiteral("/messages/%1/recall").arg(picture), {}, memberToken);
    // Asks only for messages after the recalled one, so the list is empty. The recall is reported
    // all the same, which lets a client that already holds the message remove it.
    a = api(nam, service, "GET", base + QStringLiteral("/messages?since=%1").arg(picture), {}, ownerToken);
    QCOMPARE(a.json().value("messages").toArray().size(), 0);
    QCOMPARE(a.json().value("recalledIds").toArray(), QJsonArray({picture}));

    a = api(nam, service, "GET", base + "/members", {}, memberToken);
    QCOMPARE(a.json().value("ownerId").toInt(), owner);
    QCOMPARE(a.json().value("members").toArray().size(), 3);

    QCOMPARE(api(nam, service, "POST", base + "/rename", {{"name", "新名字"}}, ownerToken).json().value("name").toString(),
             QStringLiteral("新名字"));
    QCOMPARE(api(nam, service, "POST", base + "/kick", {{"user", a2}}, ownerToken).status, 200);
    // The kicked member is gone and the order of the others is kept.
    QCOMPARE(service.groupMembers(id), QList<int>({owner, a1}));
    // The owner cannot walk away from the group; ending it takes the disband call below.
    QCOMPARE(api(nam, service, "POST", base + "/leave", {}, ownerToken).status, 400);
    QCOMPARE(api(nam, service, "POST", base + "/leave", {}, memberToken).status, 200);
    // The group still exists but the caller no longer belongs to it, hence 403. Once it is
    // disbanded the answer changes to 404, even for the former owner.
    QCOMPARE(api(nam, service, "GET", base + "/messages?since=0", {}, memberToken).status, 403);
    QCOMPARE(api(nam, service, "POST", base + "/disband", {}, ownerToken).status, 200);
    QVERIFY(!service.groupExists(id));
    QCOMPARE(api(nam, service, "GET", base + "/members", {}, ownerToken).status, 404);
}

// Expands to main(), which seals the environment before the application object is built. The moc
// file has to be included below because the class with Q_OBJECT is defined in a source file and
// not in a header.
LOOMERY_TEST_MAIN(TestFakeServices)
#include "tst_fakeservices.moc"
