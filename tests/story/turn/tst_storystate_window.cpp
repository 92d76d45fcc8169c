/*
 * Drives a real MainWindow against a fake relay and checks how the story state is asked for,
 * applied, retried and restored. A test queues the relay's replies in the order the window will
 * ask for them, starts a turn or a bare state request, and waits until the fixture reports idle.
 * It then compares three places that have to agree: the requests the relay recorded, the window's
 * own members, and the session row. The restore tests skip the relay and hand state text straight
 * to applyStoryState. The fixture is started and stopped around each test, so a test builds the
 * story it needs first.
 */
#include "support/testenv.h"
#include "turnwindow.h"

#include "story/turn/turntexts.h"

using namespace turnwindow;

// The story-state request in the window against the fake relay: what it
// sends, how its answer is applied, its retries and final failure, and the
// application of a stored state when a story is reopened.
class StoryStateWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void requestAfterATurn();
    void requestOfAStoryWithoutDialogue();
    void answerIsApplied_data();
    void answerIsApplied();
    void failedAttemptsAreRetried_data();
    void failedAttemptsAreRetried();
    void firstStateThatNeverArrivesStillOpensTheStory();
    void newRequestDropsThePendingRetry();
    void deathAfterTheEndingAddsNoSecondCard();
    void restoringKeepsTheRowsClock();
    void restoringAFinishedState();
    void brokenStateTextChangesNothing();
    void withoutARelayNothingIsAsked();

private:
    // Qt Test runs the slots on a single object, so the tests share this fixture. What keeps them
    // apart is init() and cleanup(), which Qt Test calls around each test function and, for
    // data-driven tests, around each row.
    Fixture f;
};

void StoryStateWindowTest::init()
{
    // When this check fails, Qt Test skips the test function, so no test body runs with a window
    // that was not set up.
    QVERIFY(f.start());
}

void StoryStateWindowTest::cleanup()
{
    f.stop();
}

void StoryStateWindowTest::requestAfterATurn()
{
    MainWindow &w = *f.window;
    // A name with brackets: the narrator gets it cleaned, the recorder as typed.
    f.playedStory(QStringLiteral("medium"), QStringLiteral("【阿澈】"));
    // Copied before the turn, because the answer replaces m_storyState. The request has to carry
    // the state as it stood before the new reply, and that is what the system message is compared
    // with further down.
    const QJsonObject stateBefore = w.m_storyState;
    const QString opening = w.m_history.first().content;
    const QString reply = QStringLiteral("【旁白】\n她把伞靠在门边。");
    // The narrator is asked first and the state afterwards, so the streamed reply has to be queued
    // before the state answer. Swapped, the narrator would be given the JSON.
    f.relay->enqueue(streamed(reply));
    f.relay->enqueue(stateAnswer(FakeRelay::defaultStateContent()));
    f.send(QStringLiteral("我回来了（放下伞）"));
    QVERIFY(f.waitIdle());

    QCOMPARE(f.stateRequests().size(), 1);
    const auto request = f.stateRequests().first();
    QCOMPARE(request.verb, QByteArray("POST"));
    QCOMPARE(request.path, QStringLiteral("/v1/chat/completions"));
    QCOMPARE(request.header("content-type"), QByteArray("application/json"));
    QCOMPARE(request.header("x-app-token"), kToken);
    // Unlike the narrator's reply, the state is fetched as one whole answer, so the request must
    // not ask for an event stream. The "stream" value in the body has to say the same.
    QVERIFY(!request.header("accept").contains("text/event-stream"));

    const QJsonObject body = request.json();
    QStringList keys = body.keys();
    keys.sort();
    QCOMPARE(keys, (QStringList{"max_tokens", "messages", "model", "stream", "temperature"}));
    // The default of true makes a missing or non-boolean "stream" fail the check; a plain toBool()
    // would read both as false and let them pass.
    QCOMPARE(body.value(QStringLiteral("stream")).toBool(true), false);
    QCOMPARE(body.value(QStringLiteral("temperature")).toDouble(), 0.2);
    QCOMPARE(body.value(QStringLiteral("max_tokens")).toInt(), 2000);
    QCOMPARE(body.value(QStringLiteral("model")).toString(), QStringLiteral("deepseek-chat"));
    const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
    QCOMPARE(messages.size(), 2);

    // The dialogue holds the player's line as typed, not the model's block.
    QCOMPARE(contentOf(messages.at(1)), QStringLiteral("【最近对话】\n故事：") + opening
                                            + QStringLiteral("\n\n玩家：我回来了（放下伞）\n\n故事：") + reply
                                            + QStringLiteral("\n\n请输出更新后的 JSON。只输出 JSON，不要解释。"));
    const QString system = contentOf(messages.at(0));
    QVERIFY(system.contains(QStringLiteral("\n玩家：【阿澈】\n")));
    QVERIFY(system.contains(QStringLiteral("【既有剧情档案】\n") + compactJson(stateBefore)));
    // One line has been sent, so this is turn 1. The time is the one the story held before the
    // answer came in, 19:30 on day 1, which the other tests see as clock value 1170 (19 * 60 +
    // 30).
    QVERIFY(system.contains(QStringLiteral("这是玩家的第 1 轮发言，故事现在在第 1 天 19:30。")));
    // A medium story needs three acts. In act 1 the request therefore tells the model outright
    // that "finished" has to be false.
    QVERIFY(system.contains(QStringLiteral("故事现在在第 1 幕，这篇故事按篇幅要求至少要走完 3 幕：finished 必须为 false。")));

    // The same name typed with brackets goes out in two forms: the narrator's prompt has it
    // without them, the state request above keeps them. Both sides are checked, so cleaning the
    // name in one shared place would fail one of them.
    const QString narratorSystem = contentOf(messagesOf(f.narratorRequests().first()).first());
    QVERIFY(narratorSystem.contains(QStringLiteral("\n玩家：阿澈\n")));
    QVERIFY(!narratorSystem.contains(QStringLiteral("【阿澈】")));
}

void StoryStateWindowTest::requestOfAStoryWithoutDialogue()
{
    MainWindow &w = *f.window;
    f.newStory();
    // Called directly, without a turn, so the history is still empty and the dialogue part has to
    // fall back to its placeholder. The in-flight flag is expected as soon as the call returns,
    // before the event loop runs.
    w.requestStoryState();
    QVERIFY(w.m_stateInFlight);
    QVERIFY(f.waitIdle());
    const QJsonArray messages = messagesOf(f.stateRequests().first());
    QCOMPARE(contentOf(messages.at(1)),
             QStringLiteral("【最近对话】\n（还没有对话）\n\n请输出更新后的 JSON。只输出 JSON，不要解释。"));
    // A state holding only the player's gender counts as none.
    QVERIFY(contentOf(messages.at(0)).contains(QStringLiteral("【既有剧情档案】\n（空）")));
}

// Both rows hold the same JSON, the second inside a Markdown code fence. The expected values are
// therefore shared, and the test shows that the fence is taken off before parsing.
void StoryStateWindowTest::answerIsApplied_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("bare object") << FakeRelay::defaultStateContent();
    QTest::newRow("fenced object") << QStringLiteral("```json\n") + FakeRelay::defaultStateContent()
                                          + QStringLiteral("\n```");
}

void StoryStateWindowTest::answerIsApplied()
{
    QFETCH(QString, answer);
    MainWindow &w = *f.window;
    f.newStory();
    // Put straight into the history, so the request has some dialogue to report without a narrator
    // turn being played first.
    w.m_history.append(narrator(QStringLiteral("【旁白】\n雨。")));
    f.relay->enqueue(stateAnswer(answer));
    w.requestStoryState();
    QVERIFY(f.waitIdle());

    QVERIFY(!w.m_stateFailed);
    QCOMPARE(w.m_storyState.value(QStringLiteral("chapter")).toString(), QStringLiteral("第一幕 · 雨夜"));
    QCOMPARE(w.m_storyState.value(QStringLiteral("length")).toString(), QStringLiteral("medium"));
    QCOMPARE(w.m_speaker, QStringLiteral("林晚"));
    // The clock counts minutes since midnight: the answer's 19:40 becomes 19 * 60 + 40 = 1180. The
    // row below must hold the same number, along with the compact form of the state in memory.
    QCOMPARE(w.m_clock, 19 * 60 + 40);
    const SessionInfo row = f.row();
    QCOMPARE(row.stateJson, compactJson(w.m_storyState));
    QCOMPARE(row.clock, 19 * 60 + 40);
    QCOMPARE(row.day, 1);
    // The first applied state ends the wait that a new story starts with, and the send button goes
    // back to its idle text.
    QVERIFY(!w.m_awaitingFirstState);
    QCOMPARE(w.m_sendButton->text(), turn::text::idleSendText());
}

// The two lists run in parallel: entry i of both makes up the relay's answer to attempt i, so they
// need the same length. That length is also the number of attempts expected. Four failures is the
// longest row, one first try plus three retries, after which the window gives up.
void StoryStateWindowTest::failedAttemptsAreRetried_data()
{
    QTest::addColumn<QList<int>>("statuses");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<bool>("applied");
    QTest::newRow("not JSON once")
        << QList<int>{200, 200} << QStringList{QStringLiteral("好的，状态如下：没有。"), FakeRelay::defaultStateContent()}
        << true;
    QTest::newRow("relay error twice")
        << QList<int>{500, 502, 200} << QStringList{QString(), QString(), FakeRelay::defaultStateContent()} << true;
    // Three different kinds of unusable 200 answer, mixed with a 502: text without braces, a
    // broken object and an empty code fence. They count against the same limit of attempts.
    QTest::newRow("four failures")
        << QList<int>{200, 502, 200, 200}
        << QStringList{QStringLiteral("没有花括号"), QString(), QStringLiteral("{坏的"), QStringLiteral("``` ```")}
        << false;
}

void StoryStateWindowTest::failedAttemptsAreRetried()
{
    QFETCH(QList<int>, statuses);
    QFETCH(QStringList, answers);
    QFETCH(bool, applied);
    MainWindow &w = *f.window;
    f.playedStory();
    // The percentage scales the normal pauses of 1200, 3000 and 6000 ms, so that the row with four
    // failures finishes quickly.
    w.m_retryDelayPercent = 25;  // pauses of 300, 750 and 1500 ms
    const QJsonObject stateBefore = w.m_storyState;
    f.relay->enqueue(streamed(QStringLiteral("【旁白】\n她点了点头。")));
    for (int i = 0; i < statuses.size(); ++i)
        f.relay->enqueue(stateAnswer(answers.at(i), 0, statuses.at(i)));
    f.send(QStringLiteral("我回来了"));

    // Sending waits through the pauses between attempts.
    QTRY_VERIFY(f.stateRequests().size() == 1 && !w.m_stateReply);
    // One request has gone out and there is no reply object any more, so the window is in the
    // pause before a retry. The in-flight flag has to stay set through that pause; it is what
    // keeps the button on its filing text and blocks sending.
    QVERIFY(w.m_stateInFlight);
    QCOMPARE(w.m_sendButton->text(), turn::text::filingSendText());
    w.m_inputEdit->setPlainText(QStringLiteral("再说一句"));
    // The slot is called directly, which gets past the disabled button. The count of narrator
    // requests staying at 1 shows that the handler itself refuses to send during the pause.
    w.onSendClicked();
    QCOMPARE(f.narratorRequests().size(), 1);
    QVERIFY(f.waitIdle());

    const auto attempts = f.stateRequests();
    QCOMPARE(attempts.size(), statuses.size());
    // A retry repeats the first request unchanged. Comparing whole bodies would catch a retry that
    // rebuilt its messages from a history or state that had changed meanwhile.
    for (const auto &attempt : attempts)
        QCOMPARE(attempt.body, attempts.first().body);
    QCOMPARE(w.m_stateFailed, !applied);
    QVERIFY(!w.m_stateInFlight);
    // Even the final failure opens no dialog. The narrator's text stays in the transcript and the
    // input is usable again, so a lost state does not cost the player the turn.
    QVERIFY(f.modals.isEmpty());
    QVERIFY(f.transcript().contains(QStringLiteral("她点了点头。")));
    QCOMPARE(w.m_sendButton->text(), turn::text::idleSendText());
    QVERIFY(w.m_sendButton->isEnabled());
    if (applied) {
        QCOMPARE(f.row().stateJson, compactJson(w.m_storyState));
        QCOMPARE(w.m_clock, 19 * 60 + 40);
    } else {
        // After the last failure the old state and clock (1170, which is 19:30) stay in force, and
        // the row's state text is still empty because nothing was stored.
        QCOMPARE(w.m_storyState, stateBefore);
        QVERIFY(f.row().stateJson.isEmpty());
        QCOMPARE(w.m_clock, 1170);
    }
}

void StoryStateWindowTest::firstStateThatNeverArrivesStillOpensTheStory()
{
    MainWindow &w = *f.window;
    f.newStory();
    f.relay->enqueue(streamed(QStringLiteral("【旁白】\n灯亮着。")));
    // Four answers without JSON use up the first try and the three retries, which is the case
    // where the opening's state never arrives.
    for (int i = 0; i < 4; ++i)
        f.relay->enqueue(stateAnswer(QStringLiteral("稍等"), 0, 200));
    w.m_retryDelayPercent = 25;
    w.generateOpening();
    // The narrator has finished at this point while the state request is still being retried. That
    // is the moment when the world gate has to be held by the state alone.
    QTRY_VERIFY(!w.m_busy);
    QVERIFY(w.m_worldPending);  // the gate waits for the first state
    QVERIFY(f.waitIdle());

    QCOMPARE(f.stateRequests().size(), 4);
    QVERIFY(w.m_stateFailed);
    // Giving up opens the gate just as a good answer would: the overlay goes and the input is
    // enabled. Otherwise a relay that never returns a usable state would lock the player out of
    // the story.
    QVERIFY(!w.m_worldPending);
    QVERIFY(!w.m_gateShown);
    QVERIFY(w.m_loadOverlay->isHidden());
    QVERIFY(w.m_inputEdit->isEnabled());
    QCOMPARE(w.m_sendButton->text(), turn::text::idleSendText());

    // The next turn asks afresh.
    f.relay->enqueue(streamed(QStringLiteral("【旁白】\n她回头。")));
    f.relay->enqueue(stateAnswer(FakeRelay::defaultStateContent()));
    f.send(QStringLiteral("你好"));
    QVERIFY(f.waitIdle());
    // The failure flag belongs to the last request, not to the story, so a later success clears it
    // and the state is stored as usual.
    QVERIFY(!w.m_stateFailed);
    QCOMPARE(w.m_storyState.value(QStringLiteral("act")).toInt(), 1);
    QCOMPARE(f.row().stateJson, compactJson(w.m_storyState));
}

void StoryStateWindowTest::newRequestDropsThePendingRetry()
{
    MainWindow &w = *f.window;
    f.playedStory();
    w.m_history.append(narrator(QStringLiteral("【旁白】\n风。")));
    w.m_retryDelayPercent = 40;  // the first pause is 480 ms
    // The first answer is unusable and starts the pause. The second is good and has to be used by
    // the new request below, not by the old retry.
    f.relay->enqueue(stateAnswer(QStringLiteral("不是状态")));
    f.relay->enqueue(stateAnswer(FakeRelay::defaultStateContent()));
    w.requestStoryState();
    QTRY_COMPARE(f.stateRequests().size(), 1);
    QTRY_VERIFY(!w.m_stateReply);  // pausing before the retry
    QVERIFY(w.m_stateInFlight);

    // Asked again while the retry timer is still running. The new request goes out at once and has
    // to cancel that timer.
    w.requestStoryState();
    QVERIFY(f.waitIdle());
    // The first pause is 480 ms, so after 700 ms a timer left running would have fired and the
    // relay would count three requests instead of two.
    QTest::qWait(700);  // past the old pause
    QCOMPARE(f.stateRequests().size(), 2);
    QVERIFY(!w.m_stateInFlight);
    QVERIFY(!w.m_stateFailed);
    QCOMPARE(w.m_storyState.value(QStringLiteral("chapter")).toString(), QStringLiteral("第一幕 · 雨夜"));
}

void StoryStateWindowTest::deathAfterTheEndingAddsNoSecondCard()
{
    MainWindow &w = *f.window;
    f.playedStory();
    // Act 3 is the least a medium story needs before it may end. The member and the stored state
    // are raised together so that they agree when the turn starts.
    w.m_act = 3;
    w.m_storyState.insert(QStringLiteral("act"), 3);
    QJsonObject dead = parse(FakeRelay::defaultStateContent());
    dead.insert(QStringLiteral("act"), 3);
    dead.insert(QStringLiteral("alive"), false);
    // The narrator's reply carries the ending mark and finishes the story first. The state answer
    // then reports the player's death, which would be a second reason to show an end card.
    f.relay->enqueue(streamed(QStringLiteral("【旁白】\n船沉了。\n【结局】\n岸上的灯灭了。")));
    f.relay->enqueue(stateAnswer(text(dead)));
    f.send(QStringLiteral("跳下去"));
    QVERIFY(f.waitIdle());

    QVERIFY(w.m_storyFinished);
    QVERIFY(w.m_storyDead);
    // The two card titles are counted together: one card in all is required, whichever of the two
    // it is.
    QCOMPARE(f.transcript().count(QStringLiteral("— 故事完卷")) + f.transcript().count(QStringLiteral("— 故事在此终止")),
             1);
    QCOMPARE(w.m_sendButton->text(), turn::text::deadSendText());
    const QJsonObject stored = parse(f.row().stateJson);
    QCOMPARE(stored.value(QStringLiteral("status")).toString(), QStringLiteral("dead"));
    // The default of true means that a stored state without "alive" fails here, so the death must
    // really have been written to the row.
    QCOMPARE(stored.value(QStringLiteral("alive")).toBool(true), false);
}

void StoryStateWindowTest::restoringKeepsTheRowsClock()
{
    MainWindow &w = *f.window;
    f.newStory();
    w.m_clock = 600;  // as the session row holds them
    w.m_day = 4;
    // The stored time and day (23:00, day 6) differ on purpose from the 600 (10:00) and day 4 set
    // above, so the checks can tell which source won. Act, progress, gender and speaker have no
    // such rival and come from the state.
    const QJsonObject stored{
        {QStringLiteral("act"), 5},
        {QStringLiteral("progress"), 40},
        {QStringLiteral("time"), QStringLiteral("23:00")},
        {QStringLiteral("day"), 6},
        {QStringLiteral("finished"), false},
        {QStringLiteral("player"), QJsonObject{{QStringLiteral("gender"), QStringLiteral("女")}}},
        {QStringLiteral("characters"), QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("老周")}}}},
        {QStringLiteral("chapter"), QStringLiteral("第五幕 · 旧表")},
    };
    // With false as second argument the text is treated as a state being restored: it updates the
    // window but is not saved and adds nothing to the transcript.
    w.applyStoryState(text(stored), false);

    QCOMPARE(w.m_act, 5);
    QCOMPARE(w.m_storyState.value(QStringLiteral("progress")).toInt(), 40);
    QCOMPARE(w.m_gender, QStringLiteral("女"));
    QVERIFY(w.m_femaleButton->isChecked());
    QVERIFY(!w.m_maleButton->isChecked());
    QCOMPARE(w.m_speaker, QStringLiteral("老周"));
    QCOMPARE(w.m_clock, 600);
    QCOMPARE(w.m_day, 4);
    QVERIFY(!w.m_storyFinished);
    QVERIFY(!w.m_awaitingFirstState);
    // Nothing is written back and no card appears.
    const SessionInfo row = f.row();
    QVERIFY(row.stateJson.isEmpty());
    // The row still has the clock of the new story, not the 600 set in the window, so the restore
    // did not save the window's values either.
    QCOMPARE(row.clock, 1170);
    QVERIFY(f.transcript().isEmpty());
}

void StoryStateWindowTest::restoringAFinishedState()
{
    MainWindow &w = *f.window;
    f.newStory();
    const QJsonObject stored{
        {QStringLiteral("act"), 1},
        {QStringLiteral("finished"), true},
        {QStringLiteral("alive"), false},
        {QStringLiteral("player"), QJsonObject{{QStringLiteral("gender"), QStringLiteral("男")}}},
    };
    w.applyStoryState(text(stored), false);
    QVERIFY(w.m_storyFinished);
    QVERIFY(w.m_storyDead);
    // The stored text has no progress value. A finished story is set to 100, although it is still
    // in act 1. Death also decides the button text, ahead of the plain finished one.
    QCOMPARE(w.m_storyState.value(QStringLiteral("progress")).toInt(), 100);
    QCOMPARE(w.m_sendButton->text(), turn::text::deadSendText());
    QVERIFY(!w.m_inputEdit->isEnabled());
    QVERIFY(f.transcript().isEmpty());
}

void StoryStateWindowTest::brokenStateTextChangesNothing()
{
    MainWindow &w = *f.window;
    f.playedStory();
    const QJsonObject before = w.m_storyState;
    w.beginWorldGate();
    // No request is really running. The flag and the gate are set by hand so that the test can see
    // both released when the text turns out to be unreadable; if either stayed set, the input
    // would remain blocked.
    w.m_stateInFlight = true;
    w.applyStoryState(QStringLiteral("这不是 JSON"), true);
    QCOMPARE(w.m_storyState, before);
    QVERIFY(!w.m_stateInFlight);
    QVERIFY(!w.m_worldPending);
    QVERIFY(!w.m_gateShown);
    QCOMPARE(w.m_sendButton->text(), turn::text::idleSendText());
}

// No relay configured: the narrator plays its local stand-in reply, but a
// story-state request could never succeed, so none is sent. The world gate
// does not wait for it and the panel keeps its waiting text.
void StoryStateWindowTest::withoutARelayNothingIsAsked()
{
    // Removed before the new window is built, so that window never sees a relay address. The
    // fixture's relay keeps running and serves to prove that nothing reaches it.
    qunsetenv("QUILLHOLLOW_RELAY_URL");
    f.window = std::make_unique<MainWindow>();
    // Taken after the fixture's window was replaced. The assignment destroys the old window, so a
    // reference from before it would dangle.
    MainWindow &w = *f.window;
    w.resize(1000, 700);
    w.show();
    w.m_startButton->click();
    QVERIFY(w.m_worldPending);
    QVERIFY(f.waitIdle());
    QTRY_VERIFY(!w.m_worldPending);
    QVERIFY(w.m_loadOverlay->isHidden());
    QVERIFY(!w.m_stateFailed);
    QVERIFY(w.m_inputEdit->isEnabled());
    QVERIFY(w.m_stateView->toPlainText().contains(QStringLiteral("故事刚刚开始")));
    QVERIFY(f.transcript().contains(QStringLiteral("本地模拟")));

    f.send(QStringLiteral("有人吗？"));
    QVERIFY(f.waitIdle());
    QVERIFY(!w.m_stateInFlight);
    QVERIFY(!w.m_stateFailed);
    QVERIFY(w.m_stateView->toPlainText().contains(QStringLiteral("故事刚刚开始")));
    // The opening, the player's line and the reply to it: both narrator texts were played locally,
    // and the relay's count of 0 covers the narrator as well as the state.
    QCOMPARE(w.m_history.size(), 3);
    QCOMPARE(f.relay->requestCount(), 0);
}

LOOMERY_TEST_MAIN(StoryStateWindowTest)
#include "tst_storystate_window.moc"
