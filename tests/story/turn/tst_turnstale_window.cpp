#include "support/testenv.h"
#include "turnwindow.h"

#include "story/turn/turntexts.h"

using namespace turnwindow;

// Work still under way when the player leaves a story: a streaming reply, a
// story-state answer on its way, a story-state retry or an opening re-ask
// waiting for its pause. Going home, starting another story or deleting the
// open one must leave it without any effect on the store, the transcript or
// the story that comes next.
class TurnStaleWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void lateWorkOfALeftStoryDoesNothing_data();
    void lateWorkOfALeftStoryDoesNothing();

private:
    Fixture f;
};

void TurnStaleWindowTest::init()
{
    QVERIFY(f.start());
}

void TurnStaleWindowTest::cleanup()
{
    f.stop();
}

void TurnStaleWindowTest::lateWorkOfALeftStoryDoesNothing_data()
{
    QTest::addColumn<QString>("pending");
    QTest::addColumn<QString>("leave");
    for (const char *pending : {"streaming reply", "state answer", "state retry", "opening re-ask"}) {
        for (const char *leave : {"home", "new story", "delete"}) {
            QTest::addRow("%s, %s", pending, leave) << QString::fromLatin1(pending) << QString::fromLatin1(leave);
        }
    }
}

void TurnStaleWindowTest::lateWorkOfALeftStoryDoesNothing()
{
    QFETCH(QString, pending);
    QFETCH(QString, leave);
    MainWindow &w = *f.window;
    w.m_retryDelayPercent = 40;  // state pause 480 ms, opening pause 320 ms
    QJsonObject lateState = parse(FakeRelay::defaultStateContent());
    lateState.insert(QStringLiteral("chapter"), QStringLiteral("迟到的档案"));

    int oldId = -1;
    if (pending == QLatin1String("streaming reply")) {
        oldId = f.playedStory();
        f.relay->enqueue(streamed(QStringLiteral("【旁白】\n迟到的回答终于写完了。"), 200));
        f.send(QStringLiteral("我回来了"));
        QTRY_VERIFY(!w.m_streamText.isEmpty());
    } else if (pending == QLatin1String("state answer")) {
        oldId = f.playedStory();
        f.relay->enqueue(streamed(QStringLiteral("【旁白】\n她点头。")));
        f.relay->enqueue(stateAnswer(text(lateState), 500));
        f.send(QStringLiteral("我回来了"));
        QTRY_VERIFY(!w.m_busy && w.m_stateReply);
        // The post is on its way; wait until the relay has it, so what is
        // counted below is "no new request after leaving".
        QTRY_COMPARE(f.stateRequests().size(), 1);
    } else if (pending == QLatin1String("state retry")) {
        oldId = f.playedStory();
        f.relay->enqueue(streamed(QStringLiteral("【旁白】\n她点头。")));
        f.relay->enqueue(stateAnswer(QStringLiteral("稍等")));
        f.send(QStringLiteral("我回来了"));
        QTRY_VERIFY(f.stateRequests().size() == 1 && !w.m_stateReply && w.m_stateInFlight);
    } else {
        oldId = f.newStory();
        f.relay->enqueue(failing(503));
        w.generateOpening();
        QTRY_COMPARE(w.m_openingRetries, 1);
    }

    const int narratorAsks = f.narratorRequests().size();
    const int stateAsks = f.stateRequests().size();
    const QList<Message> storedBefore = w.m_db.loadMessages(oldId);
    SessionInfo rowBefore;
    w.m_db.loadSession(oldId, rowBefore);
    const QJsonObject stateBefore = w.m_storyState;

    if (leave == QLatin1String("home")) {
        w.goHome();
    } else if (leave == QLatin1String("new story")) {
        f.newStory();
        f.relay->clearQueue();
        f.relay->enqueue(streamed(QStringLiteral("【旁白】\n新的开场。")));
        f.relay->enqueue(stateAnswer(FakeRelay::defaultStateContent()));
        w.generateOpening();
    } else {
        // What deleting the open story does.
        w.m_db.deleteSession(oldId);
        w.beginNewStoryGeneration();
        w.m_sessionId = -1;
        w.m_history.clear();
        w.clearStoryState();
        w.m_chatView->clear();
        w.m_ui->stack->setCurrentWidget(w.m_startPage);
    }
    const int historyAfterLeaving = int(w.m_history.size());

    QTest::qWait(1000);  // past every pause and late answer of the old story
    QVERIFY(f.waitIdle());

    const QString transcript = f.transcript();
    QVERIFY(!transcript.contains(QStringLiteral("迟到的回答终于写完了。")));
    QVERIFY(!transcript.contains(turn::text::failureNote()));
    QVERIFY(!transcript.contains(QStringLiteral("周围的声音忽然远了")));
    QVERIFY(w.m_storyState.value(QStringLiteral("chapter")).toString() != QStringLiteral("迟到的档案"));
    if (leave != QLatin1String("delete")) {
        const QList<Message> storedAfter = w.m_db.loadMessages(oldId);
        QCOMPARE(storedAfter.size(), storedBefore.size());
        SessionInfo rowAfter;
        w.m_db.loadSession(oldId, rowAfter);
        QCOMPARE(rowAfter.stateJson, rowBefore.stateJson);
        QCOMPARE(rowAfter.clock, rowBefore.clock);
    }

    if (leave == QLatin1String("new story")) {
        // Exactly the new story's own opening and first state went out.
        QCOMPARE(f.narratorRequests().size(), narratorAsks + 1);
        QCOMPARE(f.stateRequests().size(), stateAsks + 1);
        QCOMPARE(w.m_history.size(), 1);
        QCOMPARE(w.m_history.first().content, QStringLiteral("【旁白】\n新的开场。"));
        QCOMPARE(f.stored().size(), 1);
        QCOMPARE(w.m_storyState.value(QStringLiteral("chapter")).toString(), QStringLiteral("第一幕 · 雨夜"));
        QVERIFY(!w.m_worldPending);
        return;
    }
    QCOMPARE(f.narratorRequests().size(), narratorAsks);
    QCOMPARE(f.stateRequests().size(), stateAsks);
    QCOMPARE(int(w.m_history.size()), historyAfterLeaving);
    QVERIFY(!w.m_busy);
    QVERIFY(!w.m_stateInFlight);
    QVERIFY(!w.m_stateFailed);
    if (leave == QLatin1String("home")) {
        QCOMPARE(w.m_storyState, stateBefore);
        QVERIFY(w.m_inputEdit->toPlainText().isEmpty());
    } else {
        QVERIFY(w.m_history.isEmpty());
        QVERIFY(w.m_storyState.isEmpty());
        QVERIFY(transcript.isEmpty());
    }
}

LOOMERY_TEST_MAIN(TurnStaleWindowTest)
#include "tst_turnstale_window.moc"
