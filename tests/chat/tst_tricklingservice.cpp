// A chat window against a service whose answer trickles in, one byte at a
// time, never falling silent long enough for the transfer time limit: the
// poll ends at the client's deadline and the next poll runs and shows what
// came meanwhile.

#include "chat/groupchatfixture.h"

#include <QElapsedTimer>

class TestTricklingService : public QObject
{
    Q_OBJECT

private slots:
    void init() { f.start(); }
    void cleanup() { f.stop(); }

    void pollAfterATricklingAnswerRuns_data();
    void pollAfterATricklingAnswerRuns();

private:
    GroupChatFixture f;
};

void TestTricklingService::pollAfterATricklingAnswerRuns_data()
{
    QTest::addColumn<bool>("group");
    QTest::newRow("private chat") << false;
    QTest::newRow("group chat") << true;
}

void TestTricklingService::pollAfterATricklingAnswerRuns()
{
    QFETCH(bool, group);
    ChatWindow *chat = group ? f.openGroup() : f.openChat();
    QVERIFY(chat);
    const QString path = group ? f.messagesPath() : QStringLiteral("/api/messages");
    const int deadlineMs = 1000;
    f.window->m_community->setJsonDeadline(deadlineMs);

    // 20 s of answer, a byte every 100 ms.
    const QByteArray answer = QByteArray(170, ' ') + R"({"ok":true,"messages":[]})";
    FakeHttpServer::ScriptedReply trickle;
    for (char byte : answer)
        trickle.chunks.append(QByteArray(1, byte));
    trickle.chunkDelayMs = 100;
    f.service->scriptOnce("GET", path, trickle);
    ReplyCounter loads(f.window->m_network, path);

    QElapsedTimer clock;
    clock.start();
    chat->pollTick();
    QVERIFY(chat->loading);
    // Meanwhile a message arrives; polls while the answer trickles send no
    // second load.
    if (group)
        f.service->sendGroupMessage(f.group, f.bob, QStringLiteral("还在吗"));
    else
        f.service->sendMessage(f.bob, f.alice, QStringLiteral("还在吗"));
    chat->pollTick();
    QVERIFY(QTest::qWaitFor([chat] { return !chat->loading; }, 15000));
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(loads.count(), 1);
    QVERIFY(!bubbleTexts(chat).contains(QStringLiteral("还在吗")));
    QVERIFY(f.messageBoxes() == 0);

    chat->pollTick();
    QVERIFY(loads.waitFor(2));
    QTRY_VERIFY(bubbleTexts(chat).contains(QStringLiteral("还在吗")));
}

LOOMERY_TEST_MAIN(TestTricklingService)

#include "tst_tricklingservice.moc"
