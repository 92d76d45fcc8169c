// The community client's transport against the fake community service: where
// the base address and the token come from, how answers are judged, which
// text a failure carries, the time limits, redirects, and answers that are
// broken.

#include "fakes/fakecommunityservice.h"
#include "platform/credentialstore.h"
#include "services/communityclient.h"
#include "support/callbackoutcome.h"
#include "support/testenv.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

namespace {

// The same name is used for the credential entry and, in tokenNeverReachesTheSettings(), for the
// settings key that must stay absent.
const QString TokenEntry = QStringLiteral("community/token");
// Expected when a 401 brings no text of its own, and in place of the service's wording when an
// /api/me or /api/messages call fails because the login has lapsed.
const QString Expired = QStringLiteral("登录已失效，请重新登录");


// Waits for the one answer and makes sure no second one follows.
bool settle(Outcome &out, int timeoutMs = 10000)
{
    // qWaitFor() runs the event loop while it waits, and the client's replies need that loop to
    // arrive. A false return means the callback had not come within timeoutMs.
    if (!QTest::qWaitFor([&] { return out.calls > 0; }, timeoutMs))
        return false;
    // These 20 ms are the window in which a wrong second callback would be noticed. The tests that
    // measure time subtract the same 20, so both places have to change together.
    QTest::qWait(20);
    return out.calls == 1;
}

// A loopback address where nothing listens.
QString closedAddress()
{
    // The system picks a free port for the probe, and closing the probe gives it back, so a
    // connection to it on the loopback address is refused quickly instead of running into a time
    // limit.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// The base goes into the text exactly as configured. Data functions run before a test has started
// its service and cannot know the port, so they pass BASE here and the test body puts the real
// address in.
QString connectionText(const QString &base)
{
    return QStringLiteral("连接不上社区服务（%1）。服务器可能还没部署，或端口没有放行。").arg(base);
}

// Ties a client call to the request it is expected to send. Tests script the fake service's reply
// under verb and path, then run call. If the two disagree, the scripted reply is not the one the
// client gets.
struct Operation
{
    QByteArray verb;
    QString path;  // as the fake service matches it (decoded, no query)
    // Starts the request and returns. With a working manager the Outcome is filled later from the
    // event loop, so it has to outlive the request.
    std::function<void(CommunityClient &, Outcome &)> call;
};

// Turns the operation name of a data row into something a test can run. Test bodies keep the
// result in a local that is also called operation, which is why they write ::operation(op) to
// reach this function.
Operation operation(const QString &name)
{
    // Built once, on first use. The ids in the paths have to match the arguments in the lambda
    // beside them: deletePost(4) belongs to /api/posts/4, and fetchMessageMedia(9, 120) to
    // /api/messages/120/media.
    static const QHash<QString, Operation> table = {
        {"fetchMe", {"GET", "/api/me", [](CommunityClient &c, Outcome &o) { c.fetchMe(jsonInto(o)); }}},
        {"updateNickname", {"PATCH", "/api/me", [](CommunityClient &c, Outcome &o) { c.updateNickname("n", jsonInto(o)); }}},
        {"fetchMessages", {"GET", "/api/messages", [](CommunityClient &c, Outcome &o) { c.fetchMessages(9, 0, jsonInto(o)); }}},
        {"fetchPosts", {"GET", "/api/posts", [](CommunityClient &c, Outcome &o) { c.fetchPosts(true, false, jsonInto(o)); }}},
        {"deletePost", {"DELETE", "/api/posts/4", [](CommunityClient &c, Outcome &o) { c.deletePost(4, jsonInto(o)); }}},
        {"markMessagesRead", {"POST", "/api/messages/read", [](CommunityClient &c, Outcome &o) { c.markMessagesRead(9, jsonInto(o)); }}},
        {"sendMessageFile", {"POST", "/api/messages/file", [](CommunityClient &c, Outcome &o) { c.sendMessageFile(9, "a.txt", "text/plain", "abc", jsonInto(o)); }}},
        {"sendGroupFile", {"POST", "/api/groups/3/files", [](CommunityClient &c, Outcome &o) { c.sendGroupFile(3, "a.txt", "text/plain", "abc", jsonInto(o)); }}},
        {"fetchAvatar", {"GET", "/api/users/12/avatar", [](CommunityClient &c, Outcome &o) { c.fetchAvatar(12, 3, mediaInto(o)); }}},
        {"fetchPostImage", {"GET", "/api/posts/1/image", [](CommunityClient &c, Outcome &o) { c.fetchPostImage(1, mediaInto(o)); }}},
        {"fetchMessageMedia", {"GET", "/api/messages/120/media", [](CommunityClient &c, Outcome &o) { c.fetchMessageMedia(9, 120, mediaInto(o)); }}},
        {"fetchMyPendingAvatar", {"GET", "/api/me/avatar-pending", [](CommunityClient &c, Outcome &o) { c.fetchMyPendingAvatar(mediaInto(o)); }}},
    };
    // A name missing from the table gives a default Operation whose call is empty, and running an
    // empty std::function throws. A misspelt row therefore breaks loudly.
    return table.value(name);
}

// "drop" closes without an answer, "hang" never answers, "stall" sends the
// status line and the first piece of the body and then nothing more.
FakeHttpServer::ScriptedReply scripted(int status, const QByteArray &body, const QString &mode)
{
    // An empty mode, or one not handled below, leaves a plain reply with the given status and
    // body. Rows using drop or hang pass status 0, as no status line reaches the client.
    FakeHttpServer::ScriptedReply reply;
    reply.status = status;
    reply.body = body;
    if (mode == QLatin1String("drop")) {
        reply.dropConnection = true;
    } else if (mode == QLatin1String("hang")) {
        reply.hang = true;
    } else if (mode == QLatin1String("stall")) {
        // The body moves into the first chunk, so it must be cleared here. The second chunk stays
        // unsent because the reply stalls after one, which leaves the client holding the start of
        // an answer that is known to be unfinished.
        reply.body.clear();
        reply.chunks = {body, QByteArray("rest")};
        reply.stallAfterChunks = 1;
    }
    return reply;
}

// One byte at a time, every delayMs.
FakeHttpServer::ScriptedReply trickled(const QByteArray &body, int delayMs)
{
    // Each byte becomes a chunk of its own, so the sending time is about the body's length times
    // delayMs: 14 bytes at 100 ms take some 1.4 s.
    FakeHttpServer::ScriptedReply reply;
    for (char byte : body)
        reply.chunks.append(QByteArray(1, byte));
    reply.chunkDelayMs = delayMs;
    return reply;
}

// A service on a slow line: it takes in at most bytesPerTick of a request
// every tickMs, and once the whole request is in answers {"ok":true}. A small
// receive buffer keeps what the system holds for it small.
class SlowLineService : public QObject
{
public:
    // The two arguments set the line's speed: 400 KiB every 100 ms is about 3.9 MiB per second.
    // The timer starts at once, and its ticks do nothing until a client has connected.
    SlowLineService(qint64 bytesPerTick, int tickMs) : m_bytesPerTick(bytesPerTick)
    {
        // The buffer size is set on the listening socket, before a client connects, because on
        // Linux an accepted connection inherits it. With a large buffer the system would accept
        // much of the request at full speed, whatever pace readSome() keeps.
        m_server.listen(QHostAddress::LocalHost);
        const int small = 32 * 1024;
        ::setsockopt(int(m_server.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            m_socket = m_server.nextPendingConnection();
            // Without this cap QTcpSocket would empty the system's buffer into its own as fast as
            // data came in, and the sender would not feel the slow line at all.
            m_socket->setReadBufferSize(m_bytesPerTick);
        });
        m_pace.setInterval(tickMs);
        connect(&m_pace, &QTimer::timeout, this, &SlowLineService::readSome);
        m_pace.start();
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    bool answered() const { return m_answered; }

private:
    // One tick of the slow line: take a portion, see whether the headers and then the body are
    // complete, and answer once they are. The request is gathered in m_request, because a portion
    // can end anywhere, even inside the headers.
    void readSome()
    {
        // The pointer is null until a client connects, and becomes null again if the socket is
        // deleted. After the answer nothing more is read, so a single request is served.
        if (!m_socket || m_answered)
            return;
        m_request += m_socket->read(m_bytesPerTick);
        const qsizetype headEnd = m_request.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        // Stays 0 when there is no Content-Length header, and the request then counts as complete
        // at the blank line. The 15 below is the length of the text content-length: with its
        // colon; trimmed() drops the space and the carriage return left by splitting at line
        // feeds.
        qint64 length = 0;
        for (const QByteArray &line : m_request.left(headEnd).split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        // The 4 stands for the blank line's two line breaks. With headers ending at offset 200 and
        // a length of 1000, the answer waits until 1204 bytes are in.
        if (m_request.size() < headEnd + 4 + length)
            return;
        m_answered = true;
        // Content-Length has to equal the size of the body after it, here 11 bytes. A larger
        // number would leave the client waiting for the rest.
        m_socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n\r\n{\"ok\":true}");
    }

    QTcpServer m_server;
    // The server owns the accepted socket. QPointer turns null if that socket is deleted, so a
    // later tick finds null and not a dangling address.
    QPointer<QTcpSocket> m_socket;
    QTimer m_pace;
    QByteArray m_request;
    qint64 m_bytesPerTick;
    bool m_answered = false;
};

}  // namespace

// Qt Test runs each private slot as a test, once per row of the _data slot with its name, with
// init() before and cleanup() after every run. Most tests follow one pattern: start a fake
// service, point the client at it through the environment, script a reply, run a call, and compare
// the Outcome after settle().
class TestCommunityClient : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void baseAddressPrecedence_data();
    void baseAddressPrecedence();
    void baseAddressIsUsedVerbatim();
    void invalidBaseAddressFailsCleanly_data();
    void invalidBaseAddressFailsCleanly();

    void tokenLivesInTheSecretStore();
    void tokenNeverReachesTheSettings();
    void logout_data();
    void logout();

    void jsonAnswers_data();
    void jsonAnswers();
    void uploadAnswers_data();
    void uploadAnswers();
    void oversizedUploadGetsTheServiceAnswer();
    void downloadAnswers_data();
    void downloadAnswers();
    void oversizedAnswersAreCutOff_data();
    void oversizedAnswersAreCutOff();

    void timeLimitsEndStalledRequests_data();
    void timeLimitsEndStalledRequests();
    void trickledAnswersMeetTheJsonDeadline_data();
    void trickledAnswersMeetTheJsonDeadline();
    void sendingABigBodyDoesNotUseUpTheDeadline();

    void redirectsStayWithTheService_data();
    void redirectsStayWithTheService();

    void withoutManagerEverythingFailsAtOnce();
    void emptyCallbacksStillSendAndRelease();
    void uploadSendsOnlyThePlainFileName_data();
    void uploadSendsOnlyThePlainFileName();
    void forwardMediaRefusesDotSegments_data();
    void forwardMediaRefusesDotSegments();

private:
    // Lives as long as the test object, while the credential store's instance pointer is set for
    // one run at a time. Entries would survive from run to run, so init() removes the token.
    platform::MemoryCredentialStore m_memory;
    void useMemoryStore() { platform::CredentialStore::setInstanceForTesting(&m_memory); }
};

// Gives each run the same start: no settings, no address in the environment, no stored token, and
// unscaled time limits. It has to come before a client is constructed, since the base address is
// fixed at that moment.
void TestCommunityClient::init()
{
    testenv::clearSettings();
    qunsetenv("QUILLHOLLOW_COMMUNITY_URL");
    m_memory.remove(TokenEntry);
    useMemoryStore();
    CommunityClient::setTimeoutScaleForTesting(1.0);
}

// Qt Test calls this after a failed check too. A QVERIFY that returns early would skip resets
// written at the end of a test body, so the process-wide ones belong here.
void TestCommunityClient::cleanup()
{
    platform::CredentialStore::setInstanceForTesting(nullptr);
    CommunityClient::setTimeoutScaleForTesting(1.0);
    qunsetenv("QUILLHOLLOW_COMMUNITY_URL");
}

// ENV and SET are placeholders, since the real ports are picked in the test body. The rows fix the
// order: the environment wins, then the setting, then the built-in default, and a value of blanks
// alone counts as absent.
void TestCommunityClient::baseAddressPrecedence_data()
{
    QTest::addColumn<QByteArray>("environment");  // "-" leaves the variable unset
    QTest::addColumn<QVariant>("setting");        // invalid leaves the key absent
    QTest::addColumn<QString>("expected");        // ENV, SET or the default

    QTest::newRow("environment wins") << QByteArray("ENV") << QVariant("SET") << "ENV";
    QTest::newRow("environment trimmed") << QByteArray("  ENV\t") << QVariant("SET") << "ENV";
    QTest::newRow("blank environment ignored") << QByteArray("   ") << QVariant("SET") << "SET";
    // Here the variable exists with an empty value, which is a different case from the dash rows,
    // where it is not set at all.
    QTest::newRow("empty environment ignored") << QByteArray("") << QVariant("SET") << "SET";
    QTest::newRow("setting trimmed") << QByteArray("-") << QVariant(" SET \n") << "SET";
    QTest::newRow("blank setting: default") << QByteArray("-") << QVariant("  ") << QString(LOOMERY_DEFAULT_COMMUNITY_URL);
    QTest::newRow("nothing: default") << QByteArray("-") << QVariant() << QString(LOOMERY_DEFAULT_COMMUNITY_URL);
}

void TestCommunityClient::baseAddressPrecedence()
{
    QFETCH(QByteArray, environment);
    QFETCH(QVariant, setting);
    QFETCH(QString, expected);

    // Both candidates are closed ports; the request's address shows which one
    // the client chose (the default's port may be answered by a service
    // started by hand, so only the address is compared).
    const QString envAddress = closedAddress();
    // The extra path makes the two candidates differ even if the system hands out the same port
    // twice. It also shows that a path in the base is kept: the request goes to /x/api/me.
    const QString setAddress = closedAddress() + QStringLiteral("/x");
    if (environment != "-")
        qputenv("QUILLHOLLOW_COMMUNITY_URL", QByteArray(environment).replace("ENV", envAddress.toUtf8()));
    // An invalid QVariant leaves the key unwritten, while a string of blanks is really stored. The
    // two default rows differ in just this.
    if (setting.isValid())
        QSettings().setValue(QStringLiteral("community/baseUrl"), setting.toString().replace("SET", setAddress));
    expected.replace(QStringLiteral("ENV"), envAddress).replace(QStringLiteral("SET"), setAddress);

    QNetworkAccessManager manager;
    QUrl sent;
    // The address is taken from the reply as it finishes, because the client's callback does not
    // carry it.
    connect(&manager, &QNetworkAccessManager::finished, this, [&sent](QNetworkReply *reply) { sent = reply->url(); });
    CommunityClient client(&manager, nullptr);
    Outcome out;
    client.fetchMe(jsonInto(out));
    QVERIFY(settle(out));
    QCOMPARE(sent.toString(), expected + QStringLiteral("/api/me"));
    if (expected != QLatin1String(LOOMERY_DEFAULT_COMMUNITY_URL)) {
        QVERIFY(!out.ok);
        QCOMPARE(out.error, connectionText(expected));
    }

    // Fixed at construction: a later change does not move the client.
    QSettings().setValue(QStringLiteral("community/baseUrl"), QStringLiteral("http://127.0.0.2:1"));
    qputenv("QUILLHOLLOW_COMMUNITY_URL", "http://127.0.0.3:1");
    // Without clearing, the address left from the first request would satisfy the last comparison
    // even if the second request had not been sent.
    sent.clear();
    Outcome again;
    client.fetchMe(jsonInto(again));
    QVERIFY(settle(again));
    QCOMPARE(sent.toString(), expected + QStringLiteral("/api/me"));
}

void TestCommunityClient::baseAddressIsUsedVerbatim()
{
    FakeCommunityService service;
    QVERIFY(service.listen());
    // The base now ends in a slash and the request path starts with one, so the joined address
    // holds //api. A client that tidied the base would fail the comparison below.
    QSettings().setValue(QStringLiteral("community/baseUrl"), service.baseUrl() + QStringLiteral("/"));

    QNetworkAccessManager manager;
    QUrl sent;
    connect(&manager, &QNetworkAccessManager::finished, this, [&sent](QNetworkReply *reply) { sent = reply->url(); });
    CommunityClient client(&manager, nullptr);
    Outcome out;
    client.fetchUserPosts(5, jsonInto(out));
    QVERIFY(settle(out));
    QCOMPARE(service.requestCount(), 1);
    // The client keeps both slashes; the HTTP layer collapses them on the wire.
    QCOMPARE(sent.toString(), service.baseUrl() + QStringLiteral("//api/users/5/posts"));
    QCOMPARE(service.lastRequest().path, QStringLiteral("/api/users/5/posts"));
}

// Each row is a base from which no service can be reached. DIR becomes the absolute path of a
// temporary folder, which gives the last row a well-formed file address with real files behind it.
void TestCommunityClient::invalidBaseAddressFailsCleanly_data()
{
    QTest::addColumn<QString>("base");
    QTest::newRow("broken host") << "http://[bad";
    QTest::newRow("not a url") << "not a url";
    QTest::newRow("unknown scheme") << "gopher://127.0.0.1:1";
    QTest::newRow("port out of range") << "http://127.0.0.1:99999";
    QTest::newRow("local files") << "file://DIR";
}

void TestCommunityClient::invalidBaseAddressFailsCleanly()
{
    QFETCH(QString, base);
    // A folder laid out like the service, so a client that read local files as
    // answers would succeed here.
    QTemporaryDir dir;
    // The layout follows the calls made below: fetchPostImage(1) would find api/posts/1/image, and
    // fetchMe() would find api/me.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("api/posts/1")));
    QFile image(dir.path() + QStringLiteral("/api/posts/1/image"));
    QVERIFY(image.open(QIODevice::WriteOnly));
    image.write("picture");
    image.close();
    QFile me(dir.path() + QStringLiteral("/api/me"));
    QVERIFY(me.open(QIODevice::WriteOnly));
    me.write("{}");
    me.close();
    base.replace(QStringLiteral("DIR"), dir.path());
    QSettings().setValue(QStringLiteral("community/baseUrl"), base);

    QNetworkAccessManager manager;
    CommunityClient client(&manager, nullptr);
    client.setToken(QStringLiteral("tok"));
    // One outcome for each kind of call, because they word the same failure differently: JSON
    // calls name the base address, while uploads and pictures have fixed texts without it.
    Outcome json, upload, media;
    client.fetchMe(jsonInto(json));
    client.sendMessageFile(1, QStringLiteral("a.txt"), QStringLiteral("text/plain"), "abc", jsonInto(upload));
    client.fetchPostImage(1, mediaInto(media));
    // The three requests run side by side. The first wait serves the event loop for all of them,
    // so the later ones may return almost at once.
    QVERIFY(settle(json));
    QVERIFY(settle(upload));
    QVERIFY(settle(media));

    QVERIFY(!json.ok);
    QCOMPARE(json.error, connectionText(base));
    QVERIFY(!upload.ok);
    QCOMPARE(upload.error, QStringLiteral("连接不上社区服务，文件没发出去"));
    QVERIFY(!media.ok);
    QCOMPARE(media.error, QStringLiteral("图片加载失败"));
}

// Follows a token through one client after another: saved trimmed, found by the next client, wiped
// by a blank one, and wiped by clearToken(). Each stage looks at the store and at the client,
// since either could be right while the other is wrong.
void TestCommunityClient::tokenLivesInTheSecretStore()
{
    platform::CredentialStore::setInstanceForTesting(nullptr);  // the real Secret Service
    // A second store object, apart from the client, so what it reads comes from the stored entry
    // and not from the token the client keeps in memory. Removing the entry first keeps an earlier
    // run from making hasToken() true.
    platform::SecretServiceCredentialStore probe;
    probe.remove(TokenEntry);

    FakeCommunityService service;
    QVERIFY(service.listen());
    qputenv("QUILLHOLLOW_COMMUNITY_URL", service.baseUrl().toUtf8());
    QNetworkAccessManager manager;

    {
        CommunityClient client(&manager, nullptr);
        QVERIFY(!client.hasToken());
        client.setToken(QStringLiteral("  tok-一 \n"));
        QVERIFY(client.hasToken());
        QCOMPARE(probe.read(TokenEntry), QStringLiteral("tok-一"));
        QVERIFY2(probe.lastReachedService(), "the test session's Secret Service was not reached");

        Outcome out;
        client.fetchMe(jsonInto(out));
        QVERIFY(settle(out));
        // The token contains a character outside ASCII, so this also fixes the encoding of the
        // Authorization header: the UTF-8 bytes of the trimmed token.
        QCOMPARE(service.lastRequest().header("authorization"), QStringLiteral("Bearer tok-一").toUtf8());
    }

    // A new client (the next run) picks the stored entry up, trimmed.
    probe.write(TokenEntry, QStringLiteral("\t tok-2  "));
    {
        CommunityClient client(&manager, nullptr);
        QVERIFY(client.hasToken());
        Outcome out;
        client.fetchFollowers(jsonInto(out));
        QVERIFY(settle(out));
        QCOMPARE(service.lastRequest().bearerToken(), QStringLiteral("tok-2"));

        // Blanks only: forgotten in memory and removed from the store.
        client.setToken(QStringLiteral("   "));
        QVERIFY(!client.hasToken());
        QCOMPARE(probe.read(TokenEntry), QString());
        QVERIFY(probe.lastReachedService());

        Outcome after;
        client.fetchFollowers(jsonInto(after));
        QVERIFY(settle(after));
        QVERIFY(service.lastRequest().header("authorization").isEmpty());
    }

    {
        // clearToken() has to reach the stored entry as well as memory. The temporary client at
        // the end would otherwise pick the old token up again.
        CommunityClient client(&manager, nullptr);
        QVERIFY(!client.hasToken());
        client.setToken(QStringLiteral("tok-3"));
        client.clearToken();
        QVERIFY(!client.hasToken());
        QCOMPARE(probe.read(TokenEntry), QString());
        QVERIFY(!CommunityClient(&manager, nullptr).hasToken());
    }
}

// Searches the test's own folder for the token's bytes after a client has stored and used it. The
// real store is switched on so that the token takes its normal way to disk.
void TestCommunityClient::tokenNeverReachesTheSettings()
{
    platform::CredentialStore::setInstanceForTesting(nullptr);
    const QByteArray secret = "tok-never-in-settings-8121";
    // The request is bound to fail, but it makes the client use the token. Writing this setting
    // also gives the scan at least one file to read.
    QSettings().setValue(QStringLiteral("community/baseUrl"), closedAddress());
    {
        // The client is gone before the scan starts, so anything it might write while being
        // destroyed would be found too.
        QNetworkAccessManager manager;
        CommunityClient client(&manager, nullptr);
        client.setToken(QString::fromLatin1(secret));
        Outcome out;
        client.fetchMe(jsonInto(out));
        QVERIFY(settle(out));
    }
    QSettings settings;
    // Settings may still be held in memory, and sync() writes them out so that the scan sees their
    // final content.
    settings.sync();
    QVERIFY(!settings.contains(TokenEntry));

    QDirIterator it(testenv::rootDir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int scanned = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QStringLiteral("keyrings")))
            continue;  // the keyring's own encrypted file
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Counts just the files that could be opened and were searched, so a scan that read
        // nothing cannot pass for a good result.
        ++scanned;
        QVERIFY2(!file.readAll().contains(secret), qPrintable(path));
    }
    QVERIFY(scanned > 0);  // at least the settings file itself
    // This entry sits in the session's Secret Service. The remove() in init() works on m_memory
    // and would leave it behind for later tests.
    platform::SecretServiceCredentialStore().remove(TokenEntry);
}

// The token column is what must be left after the answer, with an empty string for none. In the
// last row the logout of the old token succeeds after a new login, so the callback still finds a
// token, and it must be the newer one.
void TestCommunityClient::logout_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("reloginMeanwhile");
    QTest::addColumn<bool>("tokenInCallback");
    QTest::addColumn<QString>("tokenAfter");  // what the next request carries

    QTest::newRow("success forgets the token") << 200 << false << false << QString();
    QTest::newRow("failure keeps it") << 500 << false << true << "old";
    QTest::newRow("late success keeps a newer login") << 200 << true << true << "newer";
}

void TestCommunityClient::logout()
{
    QFETCH(int, status);
    QFETCH(bool, reloginMeanwhile);
    QFETCH(bool, tokenInCallback);
    QFETCH(QString, tokenAfter);

    FakeCommunityService service;
    QVERIFY(service.listen());
    qputenv("QUILLHOLLOW_COMMUNITY_URL", service.baseUrl().toUtf8());
    FakeHttpServer::ScriptedReply reply = FakeHttpServer::jsonReply(status, QJsonObject{{"ok", status == 200}});
    // The delay holds the answer back long enough for the test to see the request arrive and log
    // in again before the client learns that the logout worked.
    reply.delayMs = 150;
    service.scriptOnce("POST", QStringLiteral("/api/logout"), reply);

    QNetworkAccessManager manager;
    CommunityClient client(&manager, nullptr);
    client.setToken(QStringLiteral("old"));

    bool heldInCallback = false;
    int calls = 0;
    // hasToken() is read inside the callback to fix the order: on success the token is already
    // forgotten when the caller is told. A QCOMPARE that fails here leaves just the lambda, but
    // still marks the test as failed.
    client.logout([&](bool ok, const QJsonObject &, const QString &) {
        ++calls;
        QCOMPARE(ok, status == 200);
        heldInCallback = client.hasToken();
    });
    // The second login must come after the request has gone out. Otherwise the logout could carry
    // the newer token, and the row would test something else.
    QVERIFY(service.waitForRequests(1));
    QCOMPARE(service.lastRequest().bearerToken(), QStringLiteral("old"));
    if (reloginMeanwhile)
        client.setToken(QStringLiteral("newer"));
    QTRY_COMPARE(calls, 1);

    QCOMPARE(heldInCallback, tokenInCallback);
    QCOMPARE(client.hasToken(), !tokenAfter.isEmpty());
    // Memory, store and the next request are checked separately, as a newer login could be lost in
    // one of them and survive in the others.
    QCOMPARE(m_memory.read(TokenEntry), tokenAfter);
    Outcome out;
    client.fetchMe(jsonInto(out));
    QVERIFY(settle(out));
    QCOMPARE(service.lastRequest().bearerToken(), tokenAfter);
}

// The rows spell out how a JSON answer is judged. A 2xx status succeeds if the body yields an
// empty object or has ok set to the boolean true. A failure shows the service's error string if
// there is one, else a text chosen by status. The reply column is the object handed to the
// callback in either case.
void TestCommunityClient::jsonAnswers_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");  // BASE stands for the base address
    QTest::addColumn<QByteArray>("reply");

    const QString other = QStringLiteral("社区服务返回了 %1");
    // Success rule
    QTest::newRow("200 empty body") << "fetchPosts" << 200 << QByteArray() << "" << true << "" << QByteArray("{}");
    QTest::newRow("204 no content") << "deletePost" << 204 << QByteArray() << "" << true << "" << QByteArray("{}");
    QTest::newRow("200 ok true") << "fetchPosts" << 200 << QByteArray(R"({"ok":true,"total":3})") << "" << true << ""
                                 << QByteArray(R"({"ok":true,"total":3})");
    QTest::newRow("201 ok true") << "fetchPosts" << 201 << QByteArray(R"({"ok":true})") << "" << true << "" << QByteArray(R"({"ok":true})");
    QTest::newRow("200 ok true with a note") << "fetchPosts" << 200 << QByteArray(R"({"ok":true,"error":"提示"})") << "" << true
                                             << "提示" << QByteArray(R"({"ok":true,"error":"提示"})");
    // A body that is not a JSON object counts as an empty one, and with a 2xx status that is a
    // success. Uploads are stricter, as uploadAnswers_data() shows for the same kind of body.
    QTest::newRow("200 not json") << "fetchPosts" << 200 << QByteArray("<html>hi</html>") << "" << true << "" << QByteArray("{}");
    QTest::newRow("200 json array") << "fetchPosts" << 200 << QByteArray("[1,2]") << "" << true << "" << QByteArray("{}");
    QTest::newRow("200 truncated json") << "fetchPosts" << 200 << QByteArray(R"({"ok":true,"posts":[{"id")") << "" << true << ""
                                        << QByteArray("{}");
    // The length is given because the data starts with a zero byte; without it QByteArray would
    // stop there and the row would send an empty body.
    QTest::newRow("200 binary garbage") << "fetchPosts" << 200 << QByteArray("\x00\xff{\x01", 4) << "" << true << "" << QByteArray("{}");
    QTest::newRow("200 nested too deep") << "fetchPosts" << 200 << (QByteArray("{\"a\":") + QByteArray(5000, '[')) << "" << true
                                         << "" << QByteArray("{}");
    QTest::newRow("200 without ok") << "fetchPosts" << 200 << QByteArray(R"({"posts":[]})") << "" << false << other.arg(200)
                                    << QByteArray(R"({"posts":[]})");
    QTest::newRow("200 ok as text") << "fetchPosts" << 200 << QByteArray(R"({"ok":"true"})") << "" << false << other.arg(200)
                                    << QByteArray(R"({"ok":"true"})");
    QTest::newRow("200 ok as 1") << "fetchPosts" << 200 << QByteArray(R"({"ok":1})") << "" << false << other.arg(200)
                                 << QByteArray(R"({"ok":1})");
    QTest::newRow("200 ok false with text") << "fetchPosts" << 200 << QByteArray(R"({"ok":false,"error":"不行"})") << "" << false
                                            << "不行" << QByteArray(R"({"ok":false,"error":"不行"})");
    QTest::newRow("400 empty object") << "fetchPosts" << 400 << QByteArray("{}") << "" << false << other.arg(400) << QByteArray("{}");
    // Texts by status
    QTest::newRow("401") << "fetchPosts" << 401 << QByteArray() << "" << false << Expired << QByteArray("{}");
    QTest::newRow("401 with text") << "fetchPosts" << 401 << QByteArray(R"({"error":"账号被封"})") << "" << false << "账号被封"
                                   << QByteArray(R"({"error":"账号被封"})");
    QTest::newRow("429") << "fetchPosts" << 429 << QByteArray() << "" << false << "操作太频繁，请稍后再试" << QByteArray("{}");
    QTest::newRow("429 with text") << "fetchPosts" << 429 << QByteArray(R"({"error":"慢一点"})") << "" << false << "慢一点"
                                   << QByteArray(R"({"error":"慢一点"})");
    QTest::newRow("503") << "fetchPosts" << 503 << QByteArray() << "" << false << other.arg(503) << QByteArray("{}");
    // An error that is not a string is ignored, so the text falls back to the one with the status,
    // while the object still reaches the caller with the 5 in it.
    QTest::newRow("500 error not a string") << "fetchPosts" << 500 << QByteArray(R"({"error":5})") << "" << false << other.arg(500)
                                            << QByteArray(R"({"error":5})");
    QTest::newRow("404 html page") << "fetchPosts" << 404 << QByteArray("<h1>404</h1>") << "" << false << other.arg(404) << QByteArray("{}");
    // No answer: the base address in full
    QTest::newRow("dropped") << "fetchPosts" << 0 << QByteArray() << "drop" << false << connectionText("BASE") << QByteArray("{}");
    QTest::newRow("no answer in time") << "fetchPosts" << 0 << QByteArray() << "hang" << false << connectionText("BASE") << QByteArray("{}");
    // Status 200 did arrive, but the body was cut off by the time limit. That counts as no answer:
    // the connection text appears and the received part is not handed on.
    QTest::newRow("200 cut off mid-body") << "fetchPosts" << 200 << QByteArray(R"({"ok":true,)") << "stall" << false
                                          << connectionText("BASE") << QByteArray("{}");
    // Expired sessions under /api/me and /api/messages read the same
    QTest::newRow("me: expired among other words") << "fetchMe" << 403 << QByteArray(R"({"error":"你的登录已失效了，去重登"})") << ""
                                                   << false << Expired << QByteArray(R"({"error":"你的登录已失效了，去重登"})");
    // The rule goes by the wording and not by the status: a failure under these paths whose text
    // contains 登录已失效 is shown as the fixed sentence, even with status 200. The object keeps what
    // the service wrote.
    QTest::newRow("me patch: expired") << "updateNickname" << 200 << QByteArray(R"({"ok":false,"error":"登录已失效"})") << ""
                                       << false << Expired << QByteArray(R"({"ok":false,"error":"登录已失效"})");
    QTest::newRow("messages: expired") << "markMessagesRead" << 401 << QByteArray(R"({"error":"会话登录已失效"})") << "" << false
                                       << Expired << QByteArray(R"({"error":"会话登录已失效"})");
    QTest::newRow("me: other text kept") << "fetchMe" << 500 << QByteArray(R"({"error":"服务器坏了"})") << "" << false << "服务器坏了"
                                         << QByteArray(R"({"error":"服务器坏了"})");
    QTest::newRow("posts: expired text kept") << "fetchPosts" << 401 << QByteArray(R"({"error":"登录已失效啦"})") << "" << false
                                              << "登录已失效啦" << QByteArray(R"({"error":"登录已失效啦"})");
    // The replacement applies to failures. A successful answer keeps its note unchanged, although
    // it contains the same words.
    QTest::newRow("me: success keeps its note") << "fetchMe" << 200 << QByteArray(R"({"ok":true,"error":"登录已失效"})") << ""
                                                << true << "登录已失效" << QByteArray(R"({"ok":true,"error":"登录已失效"})");
}

void TestCommunityClient::jsonAnswers()
{
    QFETCH(QString, op);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, mode);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    QFETCH(QByteArray, reply);

    FakeCommunityService service;
    QVERIFY(service.listen());
    qputenv("QUILLHOLLOW_COMMUNITY_URL", service.baseUrl().toUtf8());
    const Operation operation = ::operation(op);
    service.scriptOnce(operation.verb, operation.path, scripted(status, body, mode));
    // Rows with a mode end through a time limit or a lost connection. Scaled by 0.02, the 8 s
    // limit of a JSON call becomes 160 ms, well within the 10 s that settle() allows.
    if (!mode.isEmpty())
        CommunityClient::setTimeoutScaleForTesting(0.02);

    QNetworkAccessManager manager;
    CommunityClient client(&manager, nullptr);
    Outcome out;
    operation.call(client, out);
    // The call itself must not run the callback. Callers may rely on it coming later from the
    // event loop, even for a quick answer.
    QCOMPARE(out.calls, 0);
    QVERIFY(settle(out));
    QCOMPARE(out.ok, ok);
    QCOMPARE(out.error, QString(error).replace(QStringLiteral("BASE"), service.baseUrl()));
    // Compared as parsed objects, so spacing and the order of members play no part. An expected {}
    // also matches an object without members.
    QCOMPARE(out.object, QJsonDocument::fromJson(reply).object());
}

// Uploads need an explicit ok set to true: an empty body, an empty object or plain text with
// status 200 is a failure here, although a JSON call accepts them. 401 and 413 have texts of their
// own, and other statuses without a service text share one that carries the number.
void TestCommunityClient::uploadAnswers_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");

    const QString failed = QStringLiteral("发送文件失败（%1）");
    QTest::newRow("200 ok true") << "sendMessageFile" << 200 << QByteArray(R"({"ok":true,"message":{"id":5}})") << "" << true << "";
    QTest::newRow("201 ok true") << "sendGroupFile" << 201 << QByteArray(R"({"ok":true})") << "" << true << "";
    QTest::newRow("200 empty body") << "sendMessageFile" << 200 << QByteArray() << "" << false << failed.arg(200);
    QTest::newRow("200 empty object") << "sendGroupFile" << 200 << QByteArray("{}") << "" << false << failed.arg(200);
    QTest::newRow("200 not json") << "sendMessageFile" << 200 << QByteArray("fine") << "" << false << failed.arg(200);
    QTest::newRow("200 ok false with text") << "sendMessageFile" << 200 << QByteArray(R"({"ok":false,"error":"格式不支持"})") << ""
                                            << false << "格式不支持";
    QTest::newRow("413") << "sendMessageFile" << 413 << QByteArray() << "" << false << "文件太大，服务器拒收了";
    QTest::newRow("413 with text") << "sendGroupFile" << 413 << QByteArray(R"({"error":"超过 100 MB"})") << "" << false << "超过 100 MB";
    QTest::newRow("401") << "sendGroupFile" << 401 << QByteArray() << "" << false << Expired;
    QTest::newRow("401 text kept: no /api/me rule") << "sendMessageFile" << 401 << QByteArray(R"({"error":"你的登录已失效了"})") << ""
                                                    << false << "你的登录已失效了";
    QTest::newRow("429 has no text of its own") << "sendMessageFile" << 429 << QByteArray() << "" << false << failed.arg(429);
    QTest::newRow("500") << "sendGroupFile" << 500 << QByteArray() << "" << false << failed.arg(500);
    QTest::newRow("dropped") << "sendMessageFile" << 0 << QByteArray() << "drop" << false << "连接不上社区服务，文件没发出去";
    QTest::newRow("no answer in time") << "sendGroupFile" << 0 << QByteArray() << "hang" << false << "连接不上社区服务，文件没发出去";
    QTest::newRow("200 cut off mid-body") << "sendMessageFile" << 200 << QByteArray(R"({"ok":true)") << "stall" << false
                                          << "连接不上社区服务，文件没发出去";
}

void TestCommunityClient::uploadAnswers()
{
    QFETCH(QString, op);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, mode);
    QFETCH(bool, ok);
    QFETCH(QString, error);

    FakeCommunityService service;
    QVERIFY(service.listen());
    qputenv("QUILLHOLLOW_COMMUNITY_URL", service.baseUrl().toUtf8());
    const Operation operation = ::operation(op);
    service.scriptOnce(operation.verb, operation.path, scripted(status, body, mode));
    // The upload limit is 300 s, so a smaller factor is needed than for JSON calls: 0.005 makes it
    // 1.5 s.
    if (!mode.isEmpty())
        CommunityClient::setTimeoutScaleForTesting(0.005);

    QNetworkAccessManager manager;
    CommunityClient client(&manager, nullptr);
    Outcome out;
    operation.call(client, out);
    QCOMPARE(out.calls, 0);
    QVERIFY(settle(out));
    QCOMPARE(out.ok, ok);
    QCOMPARE(out.error, error);
}

void TestCommunityClient::oversizedUploadGetsTheServiceAnswer()
{
    // The service refuses a body above its limit before reading it; the client
    // still reads that answer instead of reporting a lost connection.
    FakeCommunityService service;
    QVERIFY(service.listen());
    // The limit is 1 KiB and the upload 64 KiB, so the refusal can come while the client is still
    // sending, which is when an answer is easily lost.
    service.setMaxBodyBytes(1024);
    qputenv("QUILLHOLLOW_COMMUNITY_URL", service.baseUrl().toUtf8());

    QNetworkAccessManager manager;
    CommunityClient client(&manager, nullptr);
    Outcome out;
    client.sendMessageFile(9, QStringLiteral("big.bin"), QStringLiteral("application/octet-stream"),
                           QByteArray(64 * 1024, 'x'), jsonInto(out));
    QVERIFY(settle(out));
    QVERIFY(!out.ok);
    // The wording of the refusal belongs to the service, so the test asks just for some text other
    // than the one for a lost connection.
    QVERIFY2(out.error != QStringLiteral("连接不上社区服务，文件没发出去"), qPrintable(out.error));
    QVERIFY2(!out.error.isEmpty(), "a refusal carries a text");
}

// A download succeeds with status 200 and at least one byte, and with nothing else in these rows.
// Failures show a fixed text per operation, whatever the service wrote, because the body is taken
// as raw bytes and is not searched for an error.
void TestCommunityClient::downloadAnswers_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");

    // The explicit length of 10 keeps the zero byte and what follows it. A plain string
    // constructor would cut the data short there.
    const QByteArray png("\x89PNG\r\n\x1a\n\x00\x01", 10);
    QTest::newRow("200 bytes") << "fetchAvatar" << 200 << png << "" << true << png << "";
    QTest::newRow("200 json bytes are bytes") << "fetchPostImage" << 200 << QByteArray(R"({"ok":false})") << "" << true
                                              << QByteArray(R"({"ok":false})") << "";
    QTest::newRow("200 empty") << "fetchAvatar" << 200 << QByteArray() << "" << false << QByteArray() << "头像加载失败";
    // Part of a picture is a failure although bytes came with it. They are still handed to the
    // callback, so callers have to go by ok and not by whether bytes is empty.
    QTest::newRow("206 partial") << "fetchPostImage" << 206 << png << "" << false << png << "图片加载失败";
    QTest::newRow("204 no content") << "fetchMessageMedia" << 204 << QByteArray() << "" << false << QByteArray() << "媒体加载失败";
    QTest::newRow("404 keeps the body") << "fetchAvatar" << 404 << QByteArray("gone") << "" << false << QByteArray("gone") << "头像加载失败";
    QTest::newRow("401 service text ignored") << "fetchMyPendingAvatar" << 401 << QByteArray(R"({"error":"登录已失效"})") << "" << false
                                              << QByteArray(R"({"error":"登录已失效"})") << "没有待审核的头像";
    QTest::newRow("500") << "fetchMyPendingAvatar" << 500 << QByteArray() << "" << false << QByteArray() << "没有待审核的头像";
    QTest::newRow("dropped") << "fetchMessageMedia" << 0 << QByteArray() << "drop" << false << QByteArray() << "媒体加载失败";
    QTest::newRow("no answer in time") << "fetchAvatar" << 0 << QByteArray() << "hang" << false << QByteArray() << "头像加载失败";
    QTest::newRow("200 cut off mid-body") << "fetchPostImage" << 200 << png << "stall" << false << png << "图片加载失败";
}

void TestCommunityClient::downloadAnswers()
{
    QFETCH(QString, op);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, mode);
    QFETCH(bool, ok);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);

    FakeCommunityService service;
    QVERIFY(service.listen());
    qputenv("QUILLHOLLOW_COMMUNITY_URL", service.baseUrl().toUtf8());
    const Operation operation = ::operation(op);
    service.scriptOnce(operation.verb, operation.path, scripted(status, body, mode));
    // Makes the 10 s limit of an avatar 100 ms, so the row that gets no answer ends quickly.
    if (!mode.isEmpty())
        CommunityClient::setTimeoutScaleForTesting(0.01);

    QNetworkAccessManager manager;
    CommunityClient client(&manager, nullptr);
    Outcome out;
    operation.call(client, out);
    QCOMPARE(out.calls, 0);
    QVERIFY(settle(out));
    QCOMPARE(out.ok, ok);
    QCOMPARE(out.error, error);
    if (mode == QLatin1String("stall"))
        QVERIFY(!out.ok);  // whatever arrived of a cut-off body is never a picture
    else
        QCOMPARE(out.bytes, bytes);
}

// The limit itself is still allowed and one byte more is not. Chat media has a higher limit than
// pictures: a size that fails as an avatar passes there. The unlimited rows send several times the
// limit, so they could not pass by a near miss.
void TestCommunityClient::oversizedAnswersAreCutOff_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("chunked");  // no length announced: the bytes themselves pass the limit
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");  // BASE stands for the base address

    const qint64 picture = CommunityClient::PictureAnswerMaxBytes;
    const qint64 media = CommunityClient::MediaAnswerMaxBytes;
    const qint64 json = CommunityClient::JsonAnswerMaxBytes;
    QTest::newRow("picture at the limit") << "fetchAvatar" << picture << false << true << "";
    QTest::newRow("picture past the limit") << "fetchAvatar" << picture + 1 << false << false << "头像加载失败";
    QTest::newRow("picture without end") << "fetchPostImage" << picture * 8 << true << false << "图片加载失败";
    QTest::newRow("chat media over a picture's limit") << "fetchMessageMedia" << picture + 1 << false << true << "";
    QTest::newRow("chat media without end") << "fetchMessageMedia" << media * 2 << true << false << "媒体加载失败";
    QTest::newRow("json without end") << "fetchMe" << json * 4 << true << false << "CONNECTION";
}

void TestCommunityClient::oversizedAnswersAreCutOff()
{
    QFETCH(QString, op);
    QFETCH(qint64, size);
    QFETCH(bool, chunked);
    QFETCH(bool, ok);
    QFETCH(QString, error);

    FakeCommunityService service;
    QVERIFY(service.listen());
    qputenv("QUILLHOLLOW_COMMUNITY_URL", service.baseUrl().toUtf8());
    // CONNECTION stands for the whole connection text, which can be built only now that the
    // service has its port.
    if (error == QLatin1String("CONNECTION"))
        error = connectionText(service.baseUrl());
    FakeHttpServer::ScriptedReply reply;
    if (chunked) {
        // One shared megabyte, sent again and again as a stream: the client
        // stops reading once it is past its limit.
        const QByteArray piece(1 << 20, ' ');
        // Rounds up to whole pieces, so at least size bytes are on offer. Appending shares the
        // piece's data and does not copy it, which keeps even a long list small in memory.
        for (qint64 sent = 0; sent < size; sent += piece.size())
            reply.chunks.append(piece);
        reply.chunkDelayMs = 1;
    } else {
        reply.body = QByteArray(size, 'x');
    }
    const Operation operation = ::operation(op);
    service.scriptOnce(operation.verb, operation.path, reply);

    QNetworkAccessManager manager;
    CommunityClient client(&manager, nullptr);
    Outcome out;
    operation.call(client, out);
    QVERIFY(settle(out, 60000));
    QCOMPARE(out.ok, ok);
    QCOMPARE(out.error, error);
    // Past the limit the caller gets no bytes at all, not the part read so far. A cut picture
    // could otherwise be taken for a whole one.
    QCOMPARE(out.bytes.size(), ok ? size : 0);
}

// Each kind of call has a limit of its own, and the rows name them unscaled. Changing a limit in
// the client means changing it here, and checking the scale factors the other tests picked for it.
void TestCommunityClient::timeLimitsEndStalledRequests_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<QString>("error");

    QTest::newRow("json 8 s") << "fetchMe" << 8000 << connectionText("BASE");
    QTest::newRow("picture 10 s") << "fetchAvatar" << 10000 << "头像加载失败";
    QTest::newRow("chat media 120 s") << "fetchMessageMedia" << 120000 << "媒体加载失败";
    QTest::newRow("upload 300 s") << "sendGroupFile" << 300000 << "连接不上社区服务，文件没发出去";
}

void TestCommunityClient::timeLimitsEndStalledRequests()
{
    QFETCH(QString, op);
    QFETCH(int, limitMs);
    QFETCH(QString, error);

    // With this factor the four limits become 80, 100, 1200 and 3000 ms. They stay far enough
    // apart that an operation given the wrong limit falls outside its bounds in most pairings.
    const double scale = 0.01;
    CommunityClient::setTimeoutScaleForTesting(scale);
    FakeCommunityService service;
    QVERIFY(service.listen());
    qputenv("QUILLHOLLOW_COMMUNITY_URL", service.baseUrl().toUtf8());
    const Operation operation = ::operation(op);
    service.scriptOnce(operation.verb, operation.path, scripted(0, {}, QStringLiteral("hang")));

    QNetworkAccessManager manager;
    CommunityClient client(&manager, nullptr);
    Outcome out;
    QElapsedTimer clock;
    clock.start();
    operation.call(client, out);
    QVERIFY(settle(out, 20000));
    const qint64 elapsed = clock.elapsed() - 20;  // settle() waits 20 ms for a second answer
    const qint64 scaled = qRound(limitMs * scale);

    QVERIFY(!out.ok);
    QCOMPARE(out.error, QString(error).replace(QStringLiteral("BASE"), service.baseUrl()));
    // Not before the limit (timers may fire a little early), and not long after.
    QVERIFY2(elapsed >= scaled * 9 / 10, qPrintable(QStringLiteral("%1 ms for a %2 ms limit").arg(elapsed).arg(scaled)));
    // The fixed 500 ms allow for a busy machine, which matters most for the short limits: an 80 ms
    // limit may end anywhere from 72 up to 660 ms.
    QVERIFY2(elapsed < scaled * 2 + 500, qPrintable(QStringLiteral("%1 ms for a %2 ms limit").arg(elapsed).arg(scaled)));
}

// Separates two clocks. The transfer limit starts again whenever bytes arrive, so a slow trickle
// can outlast it, while the JSON deadline ends the request however steadily the bytes come.
void TestCommunityClient::trickledAnswersMeetTheJsonDeadline_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<bool>("cut");   // ended at the deadline
    QTest::addColumn<QString>("error");  // BASE stands for the base address

    // A JSON answer that keeps coming, one byte every 100 ms, never falls
    // silent long enough for the transfer time limit.
    QTest::newRow("poll (GET)") << "fetchMessages" << true << connectionText("BASE");
    QTest::newRow("POST") << "markMessagesRead" << true << connectionText("BASE");
    QTest::newRow("PATCH") << "updateNickname" << true << connectionText("BASE");
    // Downloads and uploads have only their transfer time limits.
    QTest::newRow("download") << "fetchAvatar" << false << "";
    QTest::newRow("upload") << "sendMessageFile" << false << "";
}

void TestCommunityClient::trickledAnswersMeetTheJsonDeadline()
{
    QFETCH(QString, op);
    QFETCH(bool, cut);
    QFETCH(QString, error);

    FakeCommunityService service;
    QVERIFY(service.listen());
    qputenv("QUILLHOLLOW_COMMUNITY_URL", service.baseUrl().toUtf8());
    const Operation operation = ::operation(op);
    const int deadlineMs = 600;
    // 8.6 s of answer for a JSON call; 1.4 s (still well past the deadline)
    // for the others, which wait for it to end.
    const QByteArray answer = cut ? QByteArray(60, ' ') + R"({"ok":true,"messages":[]})" : QByteArray(R"({"ok":true}   )");
    // The time the whole answer takes at one byte per 100 ms. Rows that are cut must end well
    // before it, and the others cannot end before it.
    const int trickleMs = int(answer.size()) * 100;
    service.scriptOnce(operation.verb, operation.path, trickled(answer, 100));

    QNetworkAccessManager manager;
    CommunityClient client(&manager, nullptr);
    // Set on this client alone. The transfer limits keep their full length here, so an early end
    // can be put down to the deadline.
    client.setJsonDeadline(deadlineMs);
    Outcome out;
    QElapsedTimer clock;
    clock.start();
    operation.call(client, out);
    QVERIFY(settle(out, 30000));
    const qint64 elapsed = clock.elapsed() - 20;

    QCOMPARE(out.ok, !cut);
    QCOMPARE(out.error, QString(error).replace(QStringLiteral("BASE"), service.baseUrl()));
    if (cut) {
        QVERIFY2(elapsed >= deadlineMs * 9 / 10, qPrintable(QString::number(elapsed)));
        // Half the sending time, 4250 ms for the 85-byte answer, leaves generous room above the
        // 600 ms deadline and still proves that the client did not wait for the end.
        QVERIFY2(elapsed < trickleMs / 2, qPrintable(QString::number(elapsed)));
    } else {
        // At least 1260 ms for the 14-byte answer, more than twice the deadline, so a deadline
        // wrongly applied to downloads or uploads would show.
        QVERIFY2(elapsed >= trickleMs * 9 / 10, qPrintable(QString::number(elapsed)));
        if (op == QLatin1String("fetchAvatar"))
            QCOMPARE(out.bytes, answer);
    }
}

void TestCommunityClient::sendingABigBodyDoesNotUseUpTheDeadline()
{
    // Pictures and videos travel inside JSON bodies; on a slow line sending
    // one takes longer than the deadline, which counts from the last byte
    // handed to the system. 12 MiB of base64 at 4 MiB/s take at least 3 s;
    // what the system's send buffer holds (up to 4 MiB) at most 1 s of it.
    SlowLineService service(400 * 1024, 100);
    qputenv("QUILLHOLLOW_COMMUNITY_URL", service.baseUrl().toUtf8());
    QNetworkAccessManager manager;
    CommunityClient client(&manager, nullptr);
    const int deadlineMs = 2000;
    client.setJsonDeadline(deadlineMs);

    Outcome out;
    QElapsedTimer clock;
    clock.start();
    // Base64 turns 3 bytes into 4 characters, so 9 MiB become 12 MiB. At 400 KiB per tick that is
    // about 31 ticks, some 3.1 s against a deadline of 2 s.
    client.sendMessageMedia(9, QByteArray(9 << 20, 'v'), QStringLiteral("video"), 0, jsonInto(out));
    QVERIFY(settle(out, 60000));
    QVERIFY2(out.ok, qPrintable(out.error));
    QVERIFY(service.answered());
    // Sending did take longer than the deadline.
    QVERIFY2(clock.elapsed() > deadlineMs, qPrintable(QString::number(clock.elapsed())));
}

// A redirect to another port or another host name is not followed, and the answer is then judged
// as the 3xx it is, in the usual text of that operation. A path on the same service is followed.
void TestCommunityClient::redirectsStayWithTheService_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("target");  // "elsewhere", "other name" (same port), or a path of the service
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");

    const QString other = QStringLiteral("社区服务返回了 %1");
    QTest::newRow("poll to another port") << "fetchMessages" << 302 << "elsewhere" << false << other.arg(302);
    QTest::newRow("POST kept by 307") << "markMessagesRead" << 307 << "elsewhere" << false << other.arg(307);
    QTest::newRow("another host name") << "fetchMe" << 302 << "other name" << false << other.arg(302);
    QTest::newRow("upload") << "sendMessageFile" << 307 << "elsewhere" << false << QStringLiteral("发送文件失败（307）");
    QTest::newRow("chat media") << "fetchMessageMedia" << 302 << "elsewhere" << false << QStringLiteral("媒体加载失败");
    QTest::newRow("avatar to another host name") << "fetchAvatar" << 301 << "other name" << false << QStringLiteral("头像加载失败");
    QTest::newRow("within the service") << "fetchMessageMedia" << 302 << "/moved/picture" << true << "";
}

void TestCommunityClient::redirectsStayWithTheService()
{
    QFETCH(QString, op);
    QFETCH(int, status);
    QFETCH(QString, target);
    QFETCH(bool, ok);
    QFETCH(QString, error);

    FakeCommunityService service;
    // A second server that should stay unvisited. It listens for real, so a request that wrongly
    // followed the redirect would be counted and not merely fail to connect.
    FakeHttpServer elsewhere;
    QVERIFY(service.listen());
    QVERIFY(elsewhere.listen());
    qputenv("QUILLHOLLOW_COMMUNITY_URL", service.baseUrl().toUtf8());
    const QByteArray picture("\x89PNG\r\n\x1a\n-moved", 14);
    service.putMedia(QStringLiteral("/moved/picture"), picture);

    // A target that is neither of the two words is used as it stands, so the last row sends a
    // relative Location. The other name reaches the same machine and port as the service, which
    // shows that the host is compared by its name.
    QString location = target;
    if (target == QLatin1String("elsewhere"))
        location = elsewhere.baseUrl() + QStringLiteral("/collect");
    else if (target == QLatin1String("other name"))
        location = QStringLiteral("http://localhost:%1/api/me").arg(service.port());
    const Operation operation = ::operation(op);
    FakeHttpServer::ScriptedReply redirect;
    redirect.status = status;
    redirect.headers = {{"Location", location.toUtf8()}};
    service.scriptOnce(operation.verb, operation.path, redirect);

    QNetworkAccessManager manager;
    CommunityClient client(&manager, nullptr);
    const QString token = service.loginToken(service.addUser(QStringLiteral("alice"), QStringLiteral("pw"), QStringLiteral("阿丽")));
    client.setToken(token);
    Outcome out;
    operation.call(client, out);
    QVERIFY(settle(out));
    QCOMPARE(out.ok, ok);
    QCOMPARE(out.error, error);

    // A wrongly followed request could still be on its way when the callback runs. The pause gives
    // it time to arrive before the count is checked.
    QTest::qWait(100);
    QCOMPARE(elsewhere.requestCount(), 0);
    if (ok) {
        // Followed within the service, the token still with it.
        QCOMPARE(service.requestCount(), 2);
        QCOMPARE(service.lastRequest().path, target);
        QCOMPARE(service.lastRequest().bearerToken(), token);
        QCOMPARE(out.bytes, picture);
    } else {
        // Just the first request. The other host name leads back to this same service, so a
        // redirect followed there would show up here and not at elsewhere.
        QCOMPARE(service.requestCount(), 1);
    }
}

void TestCommunityClient::withoutManagerEverythingFailsAtOnce()
{
    const QString notReady = QStringLiteral("网络还没准备好");
    auto manager = new QNetworkAccessManager;
    // Two ways to be without a manager: one client was never given one, the other had one that is
    // deleted while the client lives on. Both must behave alike.
    CommunityClient orphan(nullptr, nullptr);
    CommunityClient bereaved(manager, nullptr);
    delete manager;  // the client must not use a manager that is gone

    for (CommunityClient *client : {&orphan, &bereaved}) {
        client->setToken(QStringLiteral("tok"));
        Outcome json, upload, media, forward, logout;
        client->fetchPosts(true, true, jsonInto(json));
        client->sendGroupFile(3, QStringLiteral("a"), QStringLiteral("b"), "c", jsonInto(upload));
        client->fetchStickerImage(1, mediaInto(media));
        // Two dots are refused as a token even with a manager, but with another text. Expecting
        // the not-ready text here fixes the order: the manager is checked first.
        client->fetchForwardMedia(QStringLiteral(".."), mediaInto(forward));
        client->logout(jsonInto(logout));
        // Called inside the call, before any event is processed.
        for (Outcome *o : {&json, &upload, &media, &forward, &logout}) {
            // The one case in which the callback runs before the call returns. With a manager,
            // even a refused request answers later, as forwardMediaRefusesDotSegments() checks.
            QCOMPARE(o->calls, 1);
            QVERIFY(!o->ok);
            QCOMPARE(o->error, notReady);
            QVERIFY(o->object.isEmpty());
            QVERIFY(o->bytes.isEmpty());
        }
        QVERIFY(client->hasToken());  // a logout that never went out keeps the session
        // Empty callbacks are fine too.
        client->fetchMe(nullptr);
        client->fetchAvatar(1, 1, nullptr);
        client->sendMessageFile(1, QStringLiteral("a"), QStringLiteral("b"), "c", nullptr);
        // Running the event loop once more would bring out a second answer queued behind the
        // immediate one.
        QTest::qWait(20);
        QCOMPARE(json.calls, 1);
    }
}

// A caller that does not care about the result may pass nullptr. The request must still go out,
// and its reply must be freed although there is no callback to run.
void TestCommunityClient::emptyCallbacksStillSendAndRelease()
{
    FakeCommunityService service;
    QVERIFY(service.listen());
    qputenv("QUILLHOLLOW_COMMUNITY_URL", service.baseUrl().toUtf8());

    QNetworkAccessManager manager;
    CommunityClient client(&manager, nullptr);
    client.setToken(QStringLiteral("tok"));
    client.markNotificationsRead(nullptr);
    client.setPresenceOffline(nullptr);
    client.logout(nullptr);
    client.sendMessageFile(2, QStringLiteral("a.txt"), QStringLiteral("text/plain"), "abc", nullptr);
    client.fetchAvatar(2, 1, nullptr);
    Outcome last;
    client.fetchGroups(jsonInto(last));
    // Five calls without a callback and fetchGroups() make six. The count has to follow if a call
    // is added above.
    QVERIFY(service.waitForRequests(6));
    QVERIFY(settle(last));

    // Every finished reply is released through the event loop.
    QTRY_VERIFY(manager.findChildren<QNetworkReply *>().isEmpty());
}

// The file name travels in a header as percent-encoded UTF-8, after everything up to the last
// slash or backslash is dropped. Letters, digits and the marks - . _ ~ stay as they are, so a plus
// sign becomes %2B and a space %20.
void TestCommunityClient::uploadSendsOnlyThePlainFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("header");

    QTest::newRow("plain") << "图 1.png" << QByteArray("%E5%9B%BE%201.png");
    QTest::newRow("unreserved kept") << "a+b~c-d_e.f" << QByteArray("a%2Bb~c-d_e.f");
    QTest::newRow("unix path") << "/home/me/报告.pdf" << QByteArray("%E6%8A%A5%E5%91%8A.pdf");
    // The backslash counts as a separator on every platform, because a name may come from another
    // system than the one the client runs on.
    QTest::newRow("windows path") << "C:\\Users\\me\\a b.txt" << QByteArray("a%20b.txt");
    QTest::newRow("climbing") << "../../etc/passwd" << QByteArray("passwd");
    // Two dots name a folder and not a file, so nothing is left to send and the header is empty. A
    // path that ends in a slash gives the same result.
    QTest::newRow("dot dot") << ".." << QByteArray();
    QTest::newRow("trailing slash") << "dir/" << QByteArray();
    // Encoding the carriage return and line feed keeps the text inside one header value. Sent raw,
    // they would start a header of their own, which the x-evil check in the test looks for.
    QTest::newRow("line break") << "a\r\nX-Evil: 1" << QByteArray("a%0D%0AX-Evil%3A%201");
}

void TestCommunityClient::uploadSendsOnlyThePlainFileName()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, header);

    FakeCommunityService service;
    QVERIFY(service.listen());
    qputenv("QUILLHOLLOW_COMMUNITY_URL", service.baseUrl().toUtf8());
    QNetworkAccessManager manager;
    CommunityClient client(&manager, nullptr);
    Outcome out;
    // The type has a parameter on purpose: unlike the name, it has to arrive unchanged, with its
    // semicolon and space.
    client.sendMessageFile(9, name, QStringLiteral("text/plain; charset=utf-8"), "x", jsonInto(out));
    QVERIFY(settle(out));
    const FakeHttpServer::RecordedRequest request = service.lastRequest();
    QCOMPARE(request.header("x-file-name"), header);
    QCOMPARE(request.header("x-file-mime"), QByteArray("text/plain; charset=utf-8"));
    QVERIFY(request.header("x-evil").isEmpty());
}

// As path segments, one or two dots are resolved away under the URL rules, so the request would go
// to a different address of the service than the one meant for forwarded media.
void TestCommunityClient::forwardMediaRefusesDotSegments_data()
{
    QTest::addColumn<QString>("token");
    QTest::newRow("dot") << ".";
    QTest::newRow("dot dot") << "..";
}

void TestCommunityClient::forwardMediaRefusesDotSegments()
{
    QFETCH(QString, token);
    FakeCommunityService service;
    QVERIFY(service.listen());
    qputenv("QUILLHOLLOW_COMMUNITY_URL", service.baseUrl().toUtf8());
    QNetworkAccessManager manager;
    CommunityClient client(&manager, nullptr);
    client.setToken(QStringLiteral("tok"));

    Outcome out;
    client.fetchForwardMedia(token, mediaInto(out));
    QCOMPARE(out.calls, 0);  // like every answer: after the call returned
    QVERIFY(settle(out));
    QVERIFY(!out.ok);
    QCOMPARE(out.error, QStringLiteral("图片加载失败"));
    // The refusal must happen before anything is sent. The extra wait lets a request that slipped
    // out reach the service before the count is read.
    QTest::qWait(50);
    QCOMPARE(service.requestCount(), 0);
}

// The test class is declared in a .cpp file, so the code moc generates for it has to be included
// after the class, as the next line does. Without it the class's meta-object, which Qt Test uses
// to find the slots, would be missing at link time.
LOOMERY_TEST_MAIN(TestCommunityClient)
#include "tst_communityclient.moc"
