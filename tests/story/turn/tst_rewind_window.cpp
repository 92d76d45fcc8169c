/*
 * Drives a real main window against a scripted relay to check that the last exchange can be taken
 * back. The main case plays an ending turn, rewinds it and compares window, history, stored rows
 * and settings with copies taken before the turn; it then shows that a second rewind is refused
 * and that the story can go on. The other cases cover states in which a rewind must change
 * nothing, and a story with no earlier state to restore. The tests reach into the window's
 * members, and they wait for it to be idle before looking at results.
 */
#include "support/testenv.h"
#include "turnwindow.h"

#include "story/turn/rollback.h"
#include "story/turn/turntexts.h"

using namespace turnwindow;

// Taking back the last exchange in the window: the transcript, the history,
// the stored messages and state, the clock and the end flags go back to what
// they were before the player's line, and the line returns to the input.
class RewindWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rewindTakesBackTheEndingTurn();
    void rewindIsRefused_data();
    void rewindIsRefused();
    void rewindWithoutSnapshotOnlyReopensTheStory();

private:
    // Shared by all tests, but started and stopped around every test function and data row, so no
    // story carries over.
    Fixture f;
};

void RewindWindowTest::init()
{
    // If the fixture does not start, Qt Test skips the test function, which may therefore use
    // f.window without checking it.
    QVERIFY(f.start());
}

void RewindWindowTest::cleanup()
{
    f.stop();
}

void RewindWindowTest::rewindTakesBackTheEndingTurn()
{
    MainWindow &w = *f.window;
    const int id = f.playedStory();
    // One ordinary exchange first, so that the rewind has earlier turns to keep.
    f.send(QStringLiteral("先坐一会儿"));
    QVERIFY(f.waitIdle());
    // The act is set in the member, in the JSON state and in the stored row, because all three are
    // compared after the rewind. The stalled count is set in the member alone and must come back
    // as 2.
    w.m_act = 3;
    w.m_stalledTurns = 2;
    w.m_storyState.insert(QStringLiteral("act"), 3);
    w.m_db.saveState(id, compactJson(w.m_storyState));
    // These copies have to be taken after the setup above and before the next line is sent; they
    // are the target of the rewind.
    const QJsonObject stateBefore = w.m_storyState;
    const QList<ChatMessage> historyBefore = w.m_history;
    const QString transcriptBefore = f.transcript();
    const QList<Message> storedBefore = f.stored();
    const int clockBefore = w.m_clock;

    // The turn that ends the story, and a state answer that moves to the next day.
    QJsonObject nextDay = parse(FakeRelay::defaultStateContent());
    // The new day makes the restoration visible: the day goes to 2 with this answer and must be 1
    // again after the rewind.
    nextDay.insert(QStringLiteral("day"), 2);
    nextDay.insert(QStringLiteral("time"), QStringLiteral("08:00"));
    // The narrator's reply is queued before the state answer because the turn asks for them in
    // that order.
    f.relay->enqueue(streamed(QStringLiteral("【旁白】\n天亮了。\n【结局】\n她没有再回来。")));
    f.relay->enqueue(stateAnswer(text(nextDay)));
    const QString line = QStringLiteral("我走了（推门/别回头）");
    f.send(line);
    QVERIFY(f.waitIdle());
    QVERIFY(w.m_storyFinished);
    QCOMPARE(w.m_day, 2);

    // The stored snapshot belongs to this line.
    const std::optional<RollbackSnapshot> snapshot = RollbackSnapshot::load(id);
    QVERIFY(snapshot);
    // The turn is the index of the player's line in the history, which equals the history's size
    // before the line was added.
    QCOMPARE(snapshot->turn, qint64(historyBefore.size()));
    QCOMPARE(snapshot->user, line);
    QVERIFY(snapshot->matches(w.m_history));
    QVERIFY(w.m_rewindButton->isEnabled());

    w.m_rewindButton->click();

    QCOMPARE(f.transcript(), transcriptBefore);
    QCOMPARE(w.m_history.size(), historyBefore.size());
    QCOMPARE(w.m_history.last().content, historyBefore.last().content);
    const QList<Message> stored = f.stored();
    QCOMPARE(stored.size(), storedBefore.size());
    QCOMPARE(stored.last().content, storedBefore.last().content);
    QCOMPARE(w.m_storyState, stateBefore);
    QCOMPARE(w.m_act, 3);
    QCOMPARE(w.m_day, 1);
    QCOMPARE(w.m_clock, clockBefore);
    QCOMPARE(w.m_stalledTurns, 2);
    QVERIFY(!w.m_storyFinished);
    QVERIFY(!w.m_storyDead);
    const SessionInfo row = f.row();
    QCOMPARE(row.stateJson, compactJson(stateBefore));
    QCOMPARE(row.day, 1);
    QCOMPARE(row.clock, clockBefore);
    // The stored snapshot is removed once used, so the same exchange cannot be taken back twice.
    QVERIFY(!QSettings().contains(RollbackSnapshot::settingsKey(id)));

    // The line returns as typed, parentheses and slash included, and not in the form sent to the
    // model.
    QCOMPARE(w.m_inputEdit->toPlainText(), line);
    QVERIFY(w.m_inputEdit->isEnabled());
    QVERIFY(w.m_sendButton->isEnabled());
    QCOMPARE(w.m_sendButton->text(), turn::text::idleSendText());
    QVERIFY(!w.m_rewindButton->isEnabled());
    QCOMPARE(w.m_inputHint->text(), turn::text::rewindHint());

    // A second rewind is refused until the next exchange completes.
    w.m_inputEdit->setPlainText(QStringLiteral("改过的一句"));
    // Called directly because the button is disabled by now; the method has to refuse by itself
    // and leave the edited input alone.
    w.rewriteLastTurn();
    QCOMPARE(w.m_history.size(), historyBefore.size());
    QCOMPARE(f.stored().size(), storedBefore.size());
    QCOMPARE(w.m_inputEdit->toPlainText(), QStringLiteral("改过的一句"));
    QCOMPARE(f.transcript(), transcriptBefore);

    // The story goes on from the restored state.
    f.send(QStringLiteral("改过的一句"));
    QVERIFY(f.waitIdle());
    // One exchange adds two messages, the player's line and the reply, and makes a rewind possible
    // again.
    QCOMPARE(f.stored().size(), storedBefore.size() + 2);
    QVERIFY(w.m_rewindButton->isEnabled());
}

// The rows hold only a name for the condition, since the conditions are members of a window that
// the test body has to prepare first.
void RewindWindowTest::rewindIsRefused_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("only the opening") << QStringLiteral("opening");
    QTest::newRow("narrator busy") << QStringLiteral("busy");
    QTest::newRow("state request in flight") << QStringLiteral("filing");
    QTest::newRow("gate shown") << QStringLiteral("gate");
    QTest::newRow("world pending") << QStringLiteral("world");
    QTest::newRow("no position to go back to") << QStringLiteral("noPosition");
}

void RewindWindowTest::rewindIsRefused()
{
    QFETCH(QString, state);
    MainWindow &w = *f.window;
    f.playedStory();
    if (state != QLatin1String("opening")) {
        f.send(QStringLiteral("我回来了"));
        QVERIFY(f.waitIdle());
    }
    // The opening row sets the position to 0, so its refusal has to come from the missing player
    // line and not from the -1 that the last row uses.
    if (state == QLatin1String("opening"))
        w.m_rewindPos = 0;
    else if (state == QLatin1String("busy"))
        w.m_busy = true;
    else if (state == QLatin1String("filing"))
        w.m_stateInFlight = true;
    else if (state == QLatin1String("gate"))
        w.m_gateShown = true;
    else if (state == QLatin1String("world"))
        w.m_worldPending = true;
    else
        w.m_rewindPos = -1;
    // The copies are taken after the condition is set, so a difference below can come only from
    // the rewind call.
    const QString transcript = f.transcript();
    const int historySize = w.m_history.size();
    const int storedSize = f.stored().size();
    const QJsonObject storyState = w.m_storyState;

    w.rewriteLastTurn();
    QCOMPARE(f.transcript(), transcript);
    QCOMPARE(w.m_history.size(), historySize);
    QCOMPARE(f.stored().size(), storedSize);
    QCOMPARE(w.m_storyState, storyState);
    // A rewind that went through would have put the player's line back here.
    QVERIFY(w.m_inputEdit->toPlainText().isEmpty());
}

void RewindWindowTest::rewindWithoutSnapshotOnlyReopensTheStory()
{
    MainWindow &w = *f.window;
    f.playedStory();
    w.m_act = 3;
    f.relay->enqueue(streamed(QStringLiteral("【旁白】\n灯灭了。\n【结局】\n故事停在这里。")));
    f.relay->enqueue(stateAnswer(FakeRelay::defaultStateContent()));
    f.send(QStringLiteral("关灯"));
    QVERIFY(f.waitIdle());
    QVERIFY(w.m_storyFinished);
    // A reopened story whose stored snapshot did not match its last line.
    w.m_rollbackState = QJsonObject();
    // Act and clock are read after the ending turn. With an empty rollback state there is nothing
    // to go back to, so the rewind must leave both as they are.
    const int act = w.m_act;
    const int clock = w.m_clock;
    const QJsonObject finishedState = w.m_storyState;

    w.rewriteLastTurn();
    QVERIFY(!w.m_storyFinished);
    QVERIFY(!w.m_storyDead);
    QCOMPARE(w.m_act, act);
    QCOMPARE(w.m_clock, clock);
    // Reopening removes the finished key instead of setting it to false, and resets status and
    // alive. Other values, such as the chapter, stay as the ending turn left them.
    QVERIFY(!w.m_storyState.contains(QStringLiteral("finished")));
    QCOMPARE(w.m_storyState.value(QStringLiteral("status")).toString(), QStringLiteral("active"));
    QCOMPARE(w.m_storyState.value(QStringLiteral("alive")).toBool(), true);
    QCOMPARE(w.m_storyState.value(QStringLiteral("chapter")), finishedState.value(QStringLiteral("chapter")));
    // The reopened state must reach the stored row too, or loading the story again would bring the
    // ending back.
    QCOMPARE(f.row().stateJson, compactJson(w.m_storyState));
    // The player's line still returns to the input, although the state could not be rolled back.
    QCOMPARE(w.m_inputEdit->toPlainText(), QStringLiteral("关灯"));
    QVERIFY(w.m_sendButton->isEnabled());
}

LOOMERY_TEST_MAIN(RewindWindowTest)
#include "tst_rewind_window.moc"
