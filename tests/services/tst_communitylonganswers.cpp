// Long answers of the community service: they are parsed while the
// user-interface thread keeps turning, they and the answers after them are
// called back in the order they finished arriving, and a client that is gone
// calls nobody back.

#include "fakes/fakecommunityservice.h"
#include "platform/credentialstore.h"
#include "services/communityclient.h"
#include "support/callbackoutcome.h"
#include "support/testenv.h"
#include "support/turnwatch.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>

namespace {

const QString ConversationsPath = QStringLiteral("/api/messages/conversations");
const QString GroupsPath = QStringLiteral("/api/groups");

// A conversation list as a hostile service might send it: `count` entries,
// each different, some 25 MB for 100,000.
QByteArray conversationsBody(int count)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i) {
        const QJsonObject user{{"id", 1000 + i},
                               {"nickname", QStringLiteral("用户%1").arg(i)},
                               {"username", QStringLiteral("user%1").arg(i)},
                               {"hasAvatar", i % 2 == 0},
                               {"avatarVersion", i % 7}};
        list.append(QJsonObject{{"user", user},
                                {"unread", i % 5},
                                {"lastBody", QStringLiteral("第 %1 条，你看到群里那条消息了吗？").arg(i)},
                                {"lastAt", QStringLiteral("2024-05-01 08:%1:00").arg(i % 60, 2, 10, QLatin1Char('0'))},
                                {"fromMe", i % 3 == 0}});
    }
    return QJsonDocument(QJsonObject{{"ok", true}, {"conversations", list}}).toJson(QJsonDocument::Compact);
}

FakeHttpServer::ScriptedReply jsonBytes(const QByteArray &body)
{
    FakeHttpServer::ScriptedReply reply;
    reply.body = body;
    reply.headers = {{"Content-Type", "application/json"}};
    return reply;
}

// Calls `onFinished` with the path of every reply of the manager as it
// finishes arriving, before the client has seen it.
void onReplyFinished(QNetworkAccessManager &manager, QObject *context, std::function<void(const QString &)> onFinished)
{
    QObject::connect(&manager, &QNetworkAccessManager::finished, context,
                     [onFinished](QNetworkReply *reply) { onFinished(reply->url().path()); });
}

}  // namespace

class TestCommunityLongAnswers : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void longAnswerIsParsedWhileTheWindowTurns();
    void answersAreCalledBackInTheOrderTheyFinished();
    void goneClientCallsNobodyBack_data();
    void goneClientCallsNobodyBack();

private:
    platform::MemoryCredentialStore m_memory;
    FakeCommunityService *m_service = nullptr;
};

void TestCommunityLongAnswers::init()
{
    testenv::clearSettings();
    platform::CredentialStore::setInstanceForTesting(&m_memory);
    m_service = new FakeCommunityService;
    QVERIFY(m_service->listen());
    qputenv("QUILLHOLLOW_COMMUNITY_URL", m_service->baseUrl().toUtf8());
}

void TestCommunityLongAnswers::cleanup()
{
    // No parse may outlive the test that started it.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete m_service;
    m_service = nullptr;
    platform::CredentialStore::setInstanceForTesting(nullptr);
    qunsetenv("QUILLHOLLOW_COMMUNITY_URL");
}

void TestCommunityLongAnswers::longAnswerIsParsedWhileTheWindowTurns()
{
    const QByteArray body = conversationsBody(100000);
    QVERIFY(body.size() > 16 * 1024 * 1024);
    QElapsedTimer clock;
    clock.start();
    const QJsonObject direct = QJsonDocument::fromJson(body).object();
    const double directMs = clock.nsecsElapsed() / 1e6;
    QCOMPARE(direct.value(QLatin1String("conversations")).toArray().size(), 100000);

    m_service->scriptOnce("GET", ConversationsPath, jsonBytes(body));
    QNetworkAccessManager manager;
    CommunityClient client(&manager, nullptr);

    // From the moment the answer is in until it is called back: how often
    // a 5 ms timer got its turn, and the longest turn of anything else.
    QTimer ticker;
    ticker.setInterval(5);
    int ticks = 0;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start();
    TurnWatch watch;
    int ticksAtArrival = -1;
    onReplyFinished(manager, this, [&](const QString &) {
        ticksAtArrival = ticks;
        watch.restart();
    });
    Outcome out;
    int ticksWhileParsed = -1;
    double longestTurnMs = -1;
    client.fetchConversations([&](bool ok, const QJsonObject &object, const QString &error) {
        ticksWhileParsed = ticks - ticksAtArrival;
        longestTurnMs = watch.longestMs();
        jsonInto(out)(ok, object, error);
    });
    QTRY_COMPARE_WITH_TIMEOUT(out.calls, 1, 120000);
    QTest::qWait(20);
    QCOMPARE(out.calls, 1);
    QVERIFY2(ticksAtArrival >= 0, "the answer was called back before it had finished arriving");
    QVERIFY(out.ok);
    QVERIFY(out.object == direct);

    // Parsed where the answer arrived, the timer would not tick at all in
    // between and the longest turn would be the whole parse. Loose bounds:
    // the machine is shared.
    qInfo("direct parse %.0f ms; %d ticks and a longest turn of %.1f ms while the client parsed", directMs,
          ticksWhileParsed, longestTurnMs);
    QVERIFY2(ticksWhileParsed >= 2, qPrintable(QString::number(ticksWhileParsed)));
    QVERIFY2(longestTurnMs < std::max(directMs / 2, 40.0),
             qPrintable(QStringLiteral("%1 ms, a direct parse %2 ms").arg(longestTurnMs).arg(directMs)));
}

void TestCommunityLongAnswers::answersAreCalledBackInTheOrderTheyFinished()
{
    const int viewer = m_service->addUser(QStringLiteral("viewer"), QStringLiteral("secret1"), QStringLiteral("读者"));
    const int peer = m_service->addUser(QStringLiteral("peer"), QStringLiteral("secret1"), QStringLiteral("同伴"));
    m_service->createGroup(viewer, QStringLiteral("读书会"), {peer});
    const QByteArray picture("not really a picture, but bytes all the same");
    m_service->setUserAvatar(peer, picture);
    const QString avatarPath = QStringLiteral("/api/users/%1/avatar").arg(peer);

    const QByteArray body = conversationsBody(100000);
    m_service->scriptOnce("GET", ConversationsPath, jsonBytes(body));
    m_service->holdAnswers("GET", GroupsPath);
    m_service->holdAnswers("GET", avatarPath);

    QNetworkAccessManager manager;
    CommunityClient client(&manager, nullptr);
    client.setToken(m_service->loginToken(viewer));

    // The long answer arrives first; the short JSON answer and then the
    // picture arrive while it is still being parsed.
    QStringList arrived;
    QStringList calledBack;
    QStringList calledBackWhenGroupsArrived{QStringLiteral("none yet")};
    onReplyFinished(manager, this, [&](const QString &path) {
        arrived.append(path);
        if (path == ConversationsPath) {
            m_service->releaseHeld(GroupsPath);
        } else if (path == GroupsPath) {
            calledBackWhenGroupsArrived = calledBack;
            m_service->releaseHeld(avatarPath);
        }
    });
    Outcome conversations;
    Outcome groups;
    Outcome avatar;
    client.fetchConversations([&](bool ok, const QJsonObject &object, const QString &error) {
        calledBack.append(ConversationsPath);
        jsonInto(conversations)(ok, object, error);
    });
    client.fetchGroups([&](bool ok, const QJsonObject &object, const QString &error) {
        calledBack.append(GroupsPath);
        jsonInto(groups)(ok, object, error);
    });
    client.fetchAvatar(peer, 1, [&](bool ok, const QByteArray &bytes, const QString &error) {
        calledBack.append(avatarPath);
        mediaInto(avatar)(ok, bytes, error);
    });
    QVERIFY(m_service->waitForRequests(3));
    QTRY_VERIFY_WITH_TIMEOUT(calledBack.size() == 3, 120000);
    QTest::qWait(20);

    const QStringList order{ConversationsPath, GroupsPath, avatarPath};
    QCOMPARE(arrived, order);
    QCOMPARE(calledBack, order);
    // The short answer did come in while the long one was parsed, and waited.
    QCOMPARE(calledBackWhenGroupsArrived, QStringList());

    QCOMPARE(conversations.calls, 1);
    QVERIFY(conversations.ok);
    QVERIFY(conversations.object == QJsonDocument::fromJson(body).object());
    QCOMPARE(groups.calls, 1);
    QVERIFY(groups.ok);
    QCOMPARE(groups.object.value(QLatin1String("groups")).toArray().size(), 1);
    QCOMPARE(avatar.calls, 1);
    QVERIFY(avatar.ok);
    QCOMPARE(avatar.bytes, picture);

    // Every reply is released once its answer was delivered.
    QTRY_VERIFY(manager.findChildren<QNetworkReply *>().isEmpty());
}

void TestCommunityLongAnswers::goneClientCallsNobodyBack_data()
{
    QTest::addColumn<bool>("inCallback");
    QTest::addColumn<int>("longAnswerCalls");
    QTest::newRow("deleted while the long answer is parsed") << false << 0;
    QTest::newRow("deleted by the long answer's callback") << true << 1;
}

void TestCommunityLongAnswers::goneClientCallsNobodyBack()
{
    QFETCH(bool, inCallback);
    QFETCH(int, longAnswerCalls);

    m_service->scriptOnce("GET", ConversationsPath, jsonBytes(conversationsBody(100000)));
    m_service->holdAnswers("GET", GroupsPath);

    QNetworkAccessManager manager;
    QPointer<CommunityClient> client = new CommunityClient(&manager, nullptr);
    bool parsingAtDeletion = false;
    onReplyFinished(manager, this, [&](const QString &path) {
        if (path != ConversationsPath)
            return;
        // The short answer comes in behind the long one and waits for it.
        m_service->releaseHeld(GroupsPath);
        if (!inCallback)
            QTimer::singleShot(0, this, [&client, &parsingAtDeletion] {
                parsingAtDeletion = QThreadPool::globalInstance()->activeThreadCount() > 0;
                delete client;
            });
    });
    Outcome conversations;
    Outcome groups;
    client->fetchConversations([&](bool ok, const QJsonObject &object, const QString &error) {
        jsonInto(conversations)(ok, object, error);
        if (inCallback)
            delete client;
    });
    client->fetchGroups(jsonInto(groups));

    QTRY_VERIFY_WITH_TIMEOUT(client.isNull(), 120000);
    // Whatever was still running runs out, and nothing calls back.
    QThreadPool::globalInstance()->waitForDone();
    QTest::qWait(100);
    if (!inCallback)
        QVERIFY(parsingAtDeletion);
    QCOMPARE(conversations.calls, longAnswerCalls);
    QCOMPARE(groups.calls, 0);
    if (longAnswerCalls > 0)
        QCOMPARE(conversations.object.value(QLatin1String("conversations")).toArray().size(), 100000);
}

QTEST_MAIN(TestCommunityLongAnswers)
#include "tst_communitylonganswers.moc"
