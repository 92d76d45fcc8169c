/*
 * Plays whole turns through a real MainWindow while a scripted relay stands in for the model, and
 * compares what was sent with what ended up on screen, in the history and in the store. A typical
 * test prepares a story through the shared fixture, queues the narrator's reply and then the state
 * answer, in the order the window asks for them, sends a line and waits for idle. Only after that
 * wait are the results compared, because the reply and the state request finish in the event loop.
 * Some tests skip the network and set window flags or call its slots directly to pin down one
 * phase of a turn.
 */
#include "support/testenv.h"
#include "turnwindow.h"

#include "story/turn/pacing.h"
#include "story/turn/playerlines.h"
#include "story/turn/turntexts.h"

using namespace turnwindow;

// The turn loop in the window against the fake relay: what a turn sends, when
// a line is refused, the stream preview, the input row through a turn, failed
// requests, the opening's retries, the continuity re-ask and the endings.
class TurnLoopWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void turnRequest_data();
    void turnRequest();
    void firstLineTitlesAnUntitledStory_data();
    void firstLineTitlesAnUntitledStory();
    void lineIsRefused_data();
    void lineIsRefused();
    void previewIsRedrawnOncePerPause();
    void endlessReplyEndsAtTheCap();
    void inputRowThroughATurn();
    void failedTurnFallsBack_data();
    void failedTurnFallsBack();
    void openingIsReaskedThreeTimesThenFallsBack();
    void openingFailureAfterStreamedTextIsNotReasked();
    void faultyReplyIsReaskedOnce();
    void endings_data();
    void endings();
    void storyWithoutRowPlaysUnsaved();

private:
    // One fixture serves the whole class. Tests reach the window, the relay and the stored rows
    // through it, and change private window members directly to set up a situation.
    Fixture f;
};

// Qt Test calls this before each data row as well as before each plain test. If the start fails,
// QVERIFY marks the test as failed and its body is not run.
void TurnLoopWindowTest::init()
{
    QVERIFY(f.start());
}

void TurnLoopWindowTest::cleanup()
{
    f.stop();
}

void TurnLoopWindowTest::turnRequest_data()
{
    // The columns must keep the order and types of the values streamed into each row, and QFETCH
    // finds them by these names.
    QTest::addColumn<QString>("length");
    QTest::addColumn<int>("earlierLines");
    QTest::addColumn<bool>("closing");
    // 15 earlier exchanges after the opening: 31 entries, of which 24 travel.
    QTest::newRow("ordinary turn") << QStringLiteral("medium") << 15 << false;
    // The 50th line of a short story closes it.
    QTest::newRow("closing turn") << QStringLiteral("short") << 49 << true;
}

// Checks one successful turn from the request's bytes to the stored messages. Both rows hold more
// history than is sent, so the trimming to 24 entries is exercised in each.
void TurnLoopWindowTest::turnRequest()
{
    QFETCH(QString, length);
    QFETCH(int, earlierLines);
    QFETCH(bool, closing);
    MainWindow &w = *f.window;
    f.playedStory(length);
    // The exchanges are added to the window's history only, not to the store. That is why just
    // three stored messages are expected later: the opening, the new line and the reply.
    for (int i = 0; i < earlierLines; ++i) {
        w.m_history.append(user(QStringLiteral("第%1句（点头/她会信吗）").arg(i)));
        w.m_history.append(narrator(QStringLiteral("【旁白】\n第%1段。").arg(i)));
    }
    // Taken before sending, since the turn adds the line and the reply to m_history and the index
    // arithmetic below would then be off by two.
    const QList<ChatMessage> before = w.m_history;
    const QString line = QStringLiteral("我回来了（放下伞/不想让她看见手在抖）");

    f.relay->enqueue(streamed(QStringLiteral("【旁白】\n她没有回头，只把灯拧亮了一点。")));
    f.relay->enqueue(stateAnswer(FakeRelay::defaultStateContent()));
    f.send(line);
    // The prompt is built with the new line already counted.
    const QString expectedPrompt = w.buildSystemPrompt(QString());
    // The expected prompt has to be taken before this wait. Once idle, the reply is in the history
    // and the state answer has been applied, so a prompt built then could differ from the one
    // sent.
    QVERIFY(f.waitIdle());

    QCOMPARE(f.narratorRequests().size(), 1);
    const auto request = f.narratorRequests().first();
    QCOMPARE(request.header("x-app-token"), kToken);
    const QJsonArray messages = messagesOf(request);
    // One system message, 24 history entries and the new line as the last user message.
    QCOMPARE(messages.size(), 1 + 24 + 1);
    QCOMPARE(messages.first().toObject().value(QStringLiteral("role")).toString(), QStringLiteral("system"));
    QCOMPARE(contentOf(messages.first()), expectedPrompt);
    QCOMPARE(expectedPrompt.contains(turn::text::closingInsuranceBlock()), closing);

    // The last 24 earlier entries, player lines rewritten for the model; the
    // new line is not among them.
    for (int i = 0; i < 24; ++i) {
        // With 31 entries this covers indexes 7 to 30, so the first one sent is the player's line
        // 第3句 and the opening at index 0 is left out. In the closing row, 99 entries give indexes
        // 75 to 98.
        const ChatMessage &entry = before.at(before.size() - 24 + i);
        const QJsonObject sent = messages.at(1 + i).toObject();
        QCOMPARE(sent.value(QStringLiteral("role")).toString(), entry.role);
        const QString expected =
            entry.role == QLatin1String("user") ? formatPlayerForModel(entry.content) : entry.content;
        QCOMPARE(sent.value(QStringLiteral("content")).toString(), expected);
    }
    // The comparison is exact, so the order matters: the rewritten line, then the closing note if
    // this turn closes the story, and the common-sense note last in both cases.
    QString userText = formatPlayerForModel(line);
    if (closing)
        userText += turn::text::closingDirectorNote();
    userText += turn::text::commonSenseDirectorNote();
    QCOMPARE(messages.last().toObject().value(QStringLiteral("role")).toString(), QStringLiteral("user"));
    QCOMPARE(contentOf(messages.last()), userText);

    // The transcript and the store keep the line as typed.
    QVERIFY(f.transcript().contains(QStringLiteral("不想让她看见手在抖")));
    const QList<Message> stored = f.stored();
    QCOMPARE(stored.size(), 3);
    QCOMPARE(stored.at(1).role, QStringLiteral("user"));
    QCOMPARE(stored.at(1).content, line);
    // The stored reply must equal the history entry, including an ending the window appended
    // itself. Otherwise a reloaded story would differ from the one just played.
    QCOMPARE(stored.at(2).content, w.m_history.last().content);

    if (closing) {
        // A closing reply without a marker gets the fixed ending, and the story ends.
        QCOMPARE(w.m_history.last().content, QStringLiteral("【旁白】\n她没有回头，只把灯拧亮了一点。\n\n")
                                                  + turn::text::fallbackEnding());
        QVERIFY(w.m_storyFinished);
        QCOMPARE(w.m_sendButton->text(), turn::text::finishedSendText());
    } else {
        QCOMPARE(w.m_history.last().content, QStringLiteral("【旁白】\n她没有回头，只把灯拧亮了一点。"));
        QVERIFY(!w.m_storyFinished);
        QCOMPARE(w.m_sendButton->text(), turn::text::idleSendText());
    }
}

void TurnLoopWindowTest::firstLineTitlesAnUntitledStory_data()
{
    QTest::addColumn<QString>("ownTitle");
    QTest::addColumn<QString>("expectedTitle");
    // The line break becomes one space and the title is cut after 16 characters: 雨停了, the space
    // and 我们走吧， make 9, and 去河边看看那盏 adds the other 7.
    QTest::newRow("untitled") << QString() << QStringLiteral("雨停了 我们走吧，去河边看看那盏");
    QTest::newRow("titled") << QStringLiteral("雨夜书店") << QStringLiteral("雨夜书店");
}

void TurnLoopWindowTest::firstLineTitlesAnUntitledStory()
{
    QFETCH(QString, ownTitle);
    QFETCH(QString, expectedTitle);
    MainWindow &w = *f.window;
    f.playedStory();
    // The window's title and the row's name are set to the same value. The titled flag is false in
    // both rows, so it is the non-empty title alone that keeps 雨夜书店 from being replaced.
    w.m_storyTitle = ownTitle;
    w.m_sessionTitled = false;
    w.m_db.renameSession(w.m_sessionId, ownTitle);

    f.send(QStringLiteral("雨停了\n我们走吧，去河边看看那盏灯还亮不亮"));
    QVERIFY(f.waitIdle());
    QCOMPARE(f.row().title, expectedTitle);

    // Later lines never change the title.
    f.send(QStringLiteral("再等一会儿"));
    QVERIFY(f.waitIdle());
    QCOMPARE(f.row().title, expectedTitle);
}

void TurnLoopWindowTest::lineIsRefused_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("gate shown") << QStringLiteral("gate");
    QTest::newRow("world pending") << QStringLiteral("world");
    QTest::newRow("narrator busy") << QStringLiteral("busy");
    QTest::newRow("story finished") << QStringLiteral("finished");
    QTest::newRow("state request in flight") << QStringLiteral("filing");
    QTest::newRow("state says finished") << QStringLiteral("stateFinished");
    QTest::newRow("blank line") << QStringLiteral("blank");
}

// Each row sets up a single obstacle on an otherwise playable story, so every one of them must be
// enough by itself to stop the line. A refusal has to leave no trace: no request, no history
// entry, no stored message, and the typed text still in the input.
void TurnLoopWindowTest::lineIsRefused()
{
    QFETCH(QString, state);
    MainWindow &w = *f.window;
    f.playedStory();
    // A sendable line for every row but the blank one, so that in those rows the refusal can only
    // come from the flag that was set.
    QString typed = QStringLiteral("我回来了");
    if (state == QLatin1String("gate"))
        w.m_gateShown = true;
    else if (state == QLatin1String("world"))
        w.m_worldPending = true;
    else if (state == QLatin1String("busy"))
        w.m_busy = true;
    else if (state == QLatin1String("finished"))
        w.m_storyFinished = true;
    else if (state == QLatin1String("filing"))
        w.m_stateInFlight = true;
    else if (state == QLatin1String("stateFinished"))
        w.m_storyState.insert(QStringLiteral("finished"), true);
    else
        typed = QStringLiteral("  \n\t ");
    const int historySize = w.m_history.size();
    const int storedSize = f.stored().size();

    // Return in the input reaches the slot even while the button is disabled.
    w.m_inputEdit->setPlainText(typed);
    w.onSendClicked();
    // Gives a wrongly sent request time to reach the relay. Without the pause, the count of zero
    // below could pass simply because nothing had arrived yet.
    QTest::qWait(150);

    QCOMPARE(f.relay->requestCount(), 0);
    QCOMPARE(w.m_inputEdit->toPlainText(), typed);
    QCOMPARE(w.m_history.size(), historySize);
    QCOMPARE(f.stored().size(), storedSize);
    // The rollback entry belongs to an accepted line. Writing one for a refused line would offer
    // to take back an exchange that did not happen.
    QVERIFY(!QSettings().contains(QStringLiteral("game/rollback/%1").arg(w.m_sessionId)));
}

// Feeds reply pieces straight into the slot, without the relay, so that the test decides when
// pieces arrive and can tell collecting from drawing.
void TurnLoopWindowTest::previewIsRedrawnOncePerPause()
{
    MainWindow &w = *f.window;
    f.playedStory();
    const QString before = f.transcript();

    // Has to be set by hand, because no request is running and onLlmChunk ignores pieces while the
    // window is not busy, as the end of this test shows.
    w.m_busy = true;
    w.beginAssistantStream();
    int changes = 0;
    // Connected after beginAssistantStream, so that any edit made by starting the stream is not
    // counted as a redraw.
    connect(w.m_chatView->document(), &QTextDocument::contentsChanged, this, [&] { ++changes; });
    w.onLlmChunk(QStringLiteral("【旁白】\n门"));
    w.onLlmChunk(QStringLiteral("被风"));
    w.onLlmChunk(QStringLiteral("推开了。"));
    // Pieces only collect; nothing is drawn yet.
    QCOMPARE(changes, 0);
    QVERIFY(w.m_previewScheduled);
    QTRY_VERIFY(f.transcript().contains(QStringLiteral("门被风推开了。")));
    QVERIFY(!w.m_previewScheduled);
    // The later check compares with this value and not with 1, since a single redraw may change
    // the document more than once.
    const int afterFirstRedraw = changes;
    QTest::qWait(150);
    QCOMPARE(changes, afterFirstRedraw);  // no further redraw without new pieces

    w.onLlmChunk(QStringLiteral("她抬起头。"));
    QTRY_VERIFY(f.transcript().contains(QStringLiteral("门被风推开了。她抬起头。")));
    // Still one reply block after the earlier transcript.
    QVERIFY(f.transcript().startsWith(before));
    // A redraw shows the whole text collected so far. Finding the first sentence once proves that
    // the earlier preview was replaced and not added to.
    QCOMPARE(f.transcript().count(QStringLiteral("门被风推开了。")), 1);

    // Pieces arriving while no request runs are dropped.
    w.m_busy = false;
    const QString streamed = w.m_streamText;
    w.onLlmChunk(QStringLiteral("迟到的一段"));
    QCOMPARE(w.m_streamText, streamed);
    QVERIFY(!w.m_previewScheduled);
}

// Checks that a reply without an end is cut at the length limit and then treated as a success, and
// that the window stays responsive while it streams.
void TurnLoopWindowTest::endlessReplyEndsAtTheCap()
{
    MainWindow &w = *f.window;
    f.playedStory();
    // A relay that streams a megabyte and then keeps the line open for ever.
    FakeRelay::RelayScript endless;
    QString full;
    for (int i = 0; i < 1024; ++i) {
        // Every eighth piece, starting with the first, opens a new narration block and the others
        // only a new line. That makes 128 pieces of 1006 characters and 896 of 1001, or 1,025,664
        // characters in all.
        const QString piece = (i % 8 ? QStringLiteral("\n") : QStringLiteral("\n【旁白】\n")) + QString(1000, u'雨');
        endless.pieces << piece;
        full += piece;
    }
    endless.pieceDelayMs = 1;
    // Stalling after the last piece keeps the connection open, so the turn cannot end through a
    // normal close of the stream and has to be ended from the window's side.
    endless.stallAfterPieces = int(endless.pieces.size());
    f.relay->enqueue(endless);
    f.relay->enqueue(stateAnswer(FakeRelay::defaultStateContent()));

    // The window keeps handling events while the reply streams in.
    int redraws = 0;
    int ticks = 0;
    QTimer heartbeat;
    heartbeat.setInterval(10);
    // The timer fires only if the event loop gets to run. Counting just the busy ticks shows that
    // it ran during the reply and not merely afterwards.
    connect(&heartbeat, &QTimer::timeout, this, [&] { ticks += w.m_busy ? 1 : 0; });
    connect(w.m_chatView->document(), &QTextDocument::contentsChanged, this, [&] { redraws += w.m_busy ? 1 : 0; });
    f.send(QStringLiteral("接着说"));
    heartbeat.start();
    // The default wait of five seconds could be too short, as the pieces alone take about a second
    // to send and the preview is redrawn meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(!w.m_busy, 30000);
    heartbeat.stop();

    // A normal finish with the text so far: shown, stored, followed by the state request.
    const QString reply = w.m_history.last().content;
    QCOMPARE(w.m_history.last().role, QStringLiteral("assistant"));
    QCOMPARE(reply.size(), LLMManager::MaxAnswerLength);
    // The reply must be an unchanged prefix of what was streamed: cut at the end, with nothing
    // dropped or reordered before that. Even the line break that starts the first piece is kept.
    QVERIFY(full.startsWith(reply));
    QCOMPARE(f.stored().last().content, reply);
    QVERIFY(!f.transcript().contains(turn::text::failureNote()));
    QTRY_COMPARE_WITH_TIMEOUT(f.stateRequests().size(), 1, 8000);
    QVERIFY(redraws > 1);
    QVERIFY(ticks > 1);
}

// Follows the send button, input, hint and rewind button through the phases idle, writing, filing
// and idle again. A line can be typed ahead while the state is being filed, but it can be sent
// only after that.
void TurnLoopWindowTest::inputRowThroughATurn()
{
    MainWindow &w = *f.window;
    f.playedStory();
    QCOMPARE(w.m_sendButton->text(), turn::text::idleSendText());
    QVERIFY(!w.m_rewindButton->isEnabled());
    QCOMPARE(w.m_rewindButton->toolTip(), turn::text::noRewindToolTip());

    // The delays stretch the reply and the state answer, so that the writing and filing phases
    // last long enough to be observed.
    f.relay->enqueue(streamed(QStringLiteral("【旁白】\n她把伞靠在门边。"), 120));
    f.relay->enqueue(stateAnswer(FakeRelay::defaultStateContent(), 500));
    f.send(QStringLiteral("我回来了"));

    // Writing.
    QVERIFY(w.m_busy);
    QVERIFY(!w.m_inputEdit->isEnabled());
    QVERIFY(!w.m_sendButton->isEnabled());
    QCOMPARE(w.m_sendButton->text(), turn::text::writingSendText());
    QCOMPARE(w.m_inputHint->text(), turn::text::writingHint());
    QVERIFY(!w.m_rewindButton->isEnabled());

    // Filing: the input takes text, sending waits.
    QTRY_VERIFY(!w.m_busy && w.m_stateInFlight);
    QVERIFY(w.m_inputEdit->isEnabled());
    QVERIFY(!w.m_sendButton->isEnabled());
    QCOMPARE(w.m_sendButton->text(), turn::text::filingSendText());
    QCOMPARE(w.m_inputHint->text(), turn::text::filingHint());
    w.m_inputEdit->setPlainText(QStringLiteral("下一句"));
    // Calls the slot although the button is disabled, as Return would. The text has to stay in the
    // input and no second narrator request may go out.
    w.onSendClicked();
    QCOMPARE(w.m_inputEdit->toPlainText(), QStringLiteral("下一句"));
    QCOMPARE(f.narratorRequests().size(), 1);

    // Idle again, with the exchange ready to be taken back.
    QVERIFY(f.waitIdle());
    QVERIFY(w.m_sendButton->isEnabled());
    QCOMPARE(w.m_sendButton->text(), turn::text::idleSendText());
    QCOMPARE(w.m_inputHint->text(), turn::text::idleHint());
    QVERIFY(w.m_rewindButton->isEnabled());
    QCOMPARE(w.m_rewindButton->toolTip(), turn::text::rewindToolTip());
    // The change back to idle must not clear the input, or the line typed ahead during filing
    // would be lost.
    QCOMPARE(w.m_inputEdit->toPlainText(), QStringLiteral("下一句"));
}

void TurnLoopWindowTest::failedTurnFallsBack_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("closing");
    QTest::newRow("relay down") << QStringLiteral("down") << false;
    QTest::newRow("relay error") << QStringLiteral("error") << false;
    QTest::newRow("empty reply") << QStringLiteral("empty") << false;
    QTest::newRow("stalled stream") << QStringLiteral("stall") << false;
    QTest::newRow("closing turn fails") << QStringLiteral("error") << true;
}

// Whatever the cause of the failure, the player gets the same fallback reply, stored like a normal
// one, so the story can go on. On a closing turn the failure still ends the story.
void TurnLoopWindowTest::failedTurnFallsBack()
{
    QFETCH(QString, failure);
    QFETCH(bool, closing);
    MainWindow &w = *f.window;
    f.playedStory(closing ? QStringLiteral("short") : QStringLiteral("medium"));
    if (closing) {
        // With 49 earlier lines the one sent below is the 50th, which closes a short story.
        for (int i = 0; i < 49; ++i) {
            w.m_history.append(user(QStringLiteral("第%1句").arg(i)));
            w.m_history.append(narrator(QStringLiteral("【旁白】\n第%1段。").arg(i)));
        }
    }
    if (failure == QLatin1String("down")) {
        // Nothing listens on this port, so the connection itself fails and no answer of any kind
        // comes back.
        w.m_storyLlm.setEndpoint(QStringLiteral("http://127.0.0.1:%1/v1/chat/completions").arg(closedPort()));
    } else if (failure == QLatin1String("error")) {
        f.relay->enqueue(failing(500));
    } else if (failure == QLatin1String("empty")) {
        // A script without pieces gives an answer with no text, which has to count as a failure
        // even though the request itself went through.
        f.relay->enqueue(FakeRelay::RelayScript());
    } else {
        // Lower limits make the window give up on the silent stream within the test's wait.
        w.m_storyLlm.setWatchdogLimits(3000, 300);
        FakeRelay::RelayScript script;
        script.pieces = {QStringLiteral("【旁白】\n"), QStringLiteral("半句没说完的话"), QStringLiteral("永远不来")};
        // The third piece is not sent. The stream goes quiet after the unfinished sentence, which
        // by then is visible in the preview.
        script.stallAfterPieces = 2;
        f.relay->enqueue(script);
    }
    // Should a state request go out after all, it would get a valid answer, and the count of zero
    // below would expose it.
    f.relay->enqueue(stateAnswer(FakeRelay::defaultStateContent()));

    f.send(QStringLiteral("你还在吗"));
    if (failure == QLatin1String("stall"))
        QTRY_VERIFY(f.transcript().contains(QStringLiteral("半句没说完的话")));  // the preview showed it
    QVERIFY(f.waitIdle());

    const QString fallback = QStringLiteral("周围的声音忽然远了。光还亮着，刚才没有说完的话停在半空。");
    const QString note = closing ? turn::text::closingFailureNote() : turn::text::failureNote();
    QVERIFY(f.transcript().contains(fallback));
    QVERIFY(f.transcript().contains(note));
    QVERIFY(!f.transcript().contains(QStringLiteral("半句没说完的话")));  // the preview was replaced
    // The internal reason for an empty reply must not reach the player, who sees only the fallback
    // and the note.
    QVERIFY(!f.transcript().contains(turn::text::emptyReplyReason()));
    QCOMPARE(w.m_history.last().content, turn::fallbackReply(closing));
    const QList<Message> stored = f.stored();
    QCOMPARE(stored.size(), 3);
    QCOMPARE(stored.last().role, QStringLiteral("assistant"));
    QCOMPARE(stored.last().content, turn::fallbackReply(closing));
    // A story that already has its state asks for none after a failure.
    QCOMPARE(f.stateRequests().size(), 0);
    QCOMPARE(w.m_storyFinished, closing);
    if (closing) {
        QVERIFY(f.transcript().contains(QStringLiteral("故事在你做出的选择之后合上")));
        QCOMPARE(w.m_sendButton->text(), turn::text::finishedSendText());
    } else {
        QVERIFY(w.m_inputEdit->isEnabled());
        QCOMPARE(w.m_sendButton->text(), turn::text::idleSendText());
    }
}

// An opening that fails before any text arrives is asked for again with growing pauses. The gate
// stays up until the third re-ask has failed too, and only then does the fallback open the story.
void TurnLoopWindowTest::openingIsReaskedThreeTimesThenFallsBack()
{
    MainWindow &w = *f.window;
    f.newStory();
    // The value scales the normal pauses of 800, 1800 and 3500 ms, which keeps the test short: 25
    // percent of 800 is 200.
    w.m_retryDelayPercent = 25;  // pauses of 200, 450 and 875 ms
    // Four failures are needed: the first request and its three re-asks.
    for (int i = 0; i < 4; ++i)
        f.relay->enqueue(failing(503));
    f.relay->enqueue(stateAnswer(FakeRelay::defaultStateContent()));

    w.generateOpening();
    QVERIFY(w.m_gateShown && w.m_worldPending);
    QCOMPARE(w.m_sendButton->text(), turn::text::gateSendText());
    QCOMPARE(w.m_inputHint->text(), turn::text::gateHint());
    for (int count = 1; count <= 3; ++count) {
        // Polls for each count in turn, so a skipped or repeated attempt would make the wait time
        // out.
        QTRY_COMPARE(w.m_loadTitle->text(), QStringLiteral("正在生成世界 · 重试 %1/3").arg(count));
        QVERIFY(w.m_busy);
        QVERIFY(w.m_worldPending);
    }
    QTRY_VERIFY(!w.m_worldPending);
    QVERIFY(!w.m_gateShown);
    QVERIFY(f.waitIdle());

    const auto asks = f.narratorRequests();
    QCOMPARE(asks.size(), 4);
    for (const auto &ask : asks) {
        const QJsonArray messages = messagesOf(ask);
        QCOMPARE(messages.size(), 2);
        QVERIFY(contentOf(messages.first()).contains(turn::text::openingTaskText()));
        QCOMPARE(contentOf(messages.last()), turn::text::openingUserText());
        // A re-ask repeats the first request byte for byte, so nothing from a failed attempt may
        // leak into the next one.
        QCOMPARE(ask.body, asks.first().body);
    }
    QVERIFY(f.transcript().contains(QStringLiteral("周围的声音忽然远了。")));
    QVERIFY(f.transcript().contains(turn::text::failureNote()));
    // The single stored message is the fallback. The failed attempts leave nothing behind.
    QCOMPARE(f.stored().size(), 1);
    // The first story state is still asked for, and it opens the story.
    QCOMPARE(f.stateRequests().size(), 1);
    QVERIFY(!w.m_awaitingFirstState);
    QCOMPARE(w.m_storyState.value(QStringLiteral("chapter")).toString(), QStringLiteral("第一幕 · 雨夜"));
    QCOMPARE(w.m_sendButton->text(), turn::text::idleSendText());
}

// The counterpart of the previous test: once text has been streamed, a failure goes straight to
// the fallback. The half-written opening is dropped and no re-ask is counted.
void TurnLoopWindowTest::openingFailureAfterStreamedTextIsNotReasked()
{
    MainWindow &w = *f.window;
    f.newStory();
    w.m_storyLlm.setWatchdogLimits(3000, 300);
    FakeRelay::RelayScript script;
    script.pieces = {QStringLiteral("【旁白】\n灯"), QStringLiteral("亮了"), QStringLiteral("一半")};
    script.stallAfterPieces = 2;
    f.relay->enqueue(script);
    f.relay->enqueue(stateAnswer(FakeRelay::defaultStateContent()));

    w.generateOpening();
    QVERIFY(f.waitIdle());
    QCOMPARE(f.narratorRequests().size(), 1);
    QCOMPARE(w.m_openingRetries, 0);
    QVERIFY(!w.m_worldPending);
    QCOMPARE(w.m_history.size(), 1);
    QCOMPARE(w.m_history.first().content, turn::fallbackReply(false));
    // The fallback opening still needs its first state, unlike a failed later turn, which asks for
    // none.
    QCOMPARE(f.stateRequests().size(), 1);
}

// A speaker who is known but not present makes a reply faulty. The window asks once more, naming
// the problem, and takes the second reply whatever it contains, so a stubborn model cannot hold up
// the turn for ever.
void TurnLoopWindowTest::faultyReplyIsReaskedOnce()
{
    MainWindow &w = *f.window;
    f.playedStory();
    // 老周 is known from the dossiers but not present.
    QJsonArray dossiers = w.m_storyState.value(QStringLiteral("dossiers")).toArray();
    dossiers.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("老周")},
                                {QStringLiteral("role"), QStringLiteral("对门的修表匠")}});
    // toArray() returns a copy, so the extended list has to be put back for the state to know the
    // new name.
    w.m_storyState.insert(QStringLiteral("dossiers"), dossiers);
    const QList<ChatMessage> before = w.m_history;
    const QString line = QStringLiteral("有人敲门（回头）");

    f.relay->enqueue(streamed(QStringLiteral("【旁白】\n门开了。\n【老周】\n第一版的台词。")));
    f.relay->enqueue(streamed(QStringLiteral("【旁白】\n门外没有人。\n【老周】\n第二版的台词。")));
    f.relay->enqueue(stateAnswer(FakeRelay::defaultStateContent()));
    f.send(line);
    QVERIFY(f.waitIdle());

    const auto asks = f.narratorRequests();
    QCOMPARE(asks.size(), 2);  // the second faulty reply is shown as it is
    const QJsonArray messages = messagesOf(asks.at(1));
    // The history holds just the opening here, so this comes to three messages. The rejected reply
    // is not sent along either; only the issue text tells the model what was wrong.
    QCOMPARE(messages.size(), 1 + before.size() + 1);  // the line is not in the history copy
    const QString issue = turn::text::absentSpeakerIssue().arg(QStringLiteral("老周"));
    // The last message is the rewritten line followed by head, issue and tail, with the absent
    // speaker's name filled into the issue.
    QCOMPARE(contentOf(messages.last()),
             formatPlayerForModel(line) + turn::text::continuityRetryHead() + issue + turn::text::continuityRetryTail());

    QVERIFY(!f.transcript().contains(QStringLiteral("第一版的台词。")));
    QCOMPARE(f.transcript().count(QStringLiteral("第二版的台词。")), 1);
    const QList<Message> stored = f.stored();
    QCOMPARE(stored.size(), 3);
    QVERIFY(stored.last().content.contains(QStringLiteral("第二版的台词。")));
    // One entry for the line and one for the accepted reply. The rejected version adds none, and
    // the single state request below likewise belongs to the accepted one.
    QCOMPARE(w.m_history.size(), before.size() + 2);
    QCOMPARE(f.stateRequests().size(), 1);

    // The next turn may be re-asked again.
    f.relay->enqueue(streamed(QStringLiteral("【旁白】\n雨声。\n【老周】\n又来了。")));
    f.relay->enqueue(streamed(QStringLiteral("【旁白】\n只有雨声。")));
    f.relay->enqueue(stateAnswer(FakeRelay::defaultStateContent()));
    // The state answer of the first turn may have replaced the dossiers. 老周 has to be known again,
    // or his line would not count as this fault.
    w.m_storyState.insert(QStringLiteral("dossiers"), dossiers);
    f.send(QStringLiteral("谁"));
    QVERIFY(f.waitIdle());
    // Two requests per turn make four. This shows that the limit of one re-ask applies to a turn
    // and not to the whole story.
    QCOMPARE(f.narratorRequests().size(), 4);
}

void TurnLoopWindowTest::endings_data()
{
    QTest::addColumn<int>("act");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<bool>("dead");
    // In act 1 the ending marker is too early, so 【尾声】 is rewritten to 【旁白】 and the story stays
    // open. Its text is kept.
    QTest::newRow("early ending shown as narration")
        << 1 << QStringLiteral("【旁白】\n她转身。\n【尾声】\n门合上了。")
        << QStringLiteral("【旁白】\n她转身。\n【旁白】\n门合上了。") << false << false;
    QTest::newRow("ending after enough acts")
        << 3 << QStringLiteral("【旁白】\n她转身。\n【结局】\n门合上了。")
        << QStringLiteral("【旁白】\n她转身。\n【结局】\n门合上了。") << true << false;
    // Death does not depend on the act, so the marker stays and ends the story even in act 1.
    QTest::newRow("death in the first act")
        << 1 << QStringLiteral("【旁白】\n水漫过了头顶。\n【死亡】\n你没有再浮上来。")
        << QStringLiteral("【旁白】\n水漫过了头顶。\n【死亡】\n你没有再浮上来。") << true << true;
}

void TurnLoopWindowTest::endings()
{
    QFETCH(int, act);
    QFETCH(QString, reply);
    QFETCH(QString, shown);
    QFETCH(bool, finished);
    QFETCH(bool, dead);
    MainWindow &w = *f.window;
    f.playedStory();
    // The act is kept both as a member and in the state, so both are set to give the window one
    // consistent value.
    w.m_act = act;
    w.m_storyState.insert(QStringLiteral("act"), act);
    f.relay->enqueue(streamed(reply));
    f.relay->enqueue(stateAnswer(FakeRelay::defaultStateContent()));
    f.send(QStringLiteral("往前走"));
    QVERIFY(f.waitIdle());

    QCOMPARE(w.m_history.last().content, shown);
    QCOMPARE(w.m_storyFinished, finished);
    QCOMPARE(w.m_storyDead, dead);
    const QString completion = dead ? QStringLiteral("— 故事在此终止") : QStringLiteral("— 故事完卷");
    // The completion line must appear exactly once after an ending. For an open story dead is
    // false, so this checks that 故事完卷 is absent.
    QCOMPARE(f.transcript().count(completion), finished ? 1 : 0);
    // Reads the state back from the saved row and not from the window, so the checks below cover
    // what a later load would find.
    const QJsonObject stored = parse(f.row().stateJson);
    if (!finished) {
        QCOMPARE(w.m_sendButton->text(), turn::text::idleSendText());
        QCOMPARE(stored.value(QStringLiteral("status")).toString(), QStringLiteral("active"));
        return;
    }
    QVERIFY(!w.m_inputEdit->isEnabled());
    QVERIFY(w.m_inputEdit->toPlainText().isEmpty());
    QCOMPARE(w.m_sendButton->text(), dead ? turn::text::deadSendText() : turn::text::finishedSendText());
    QCOMPARE(w.m_inputHint->text(), dead ? turn::text::deadHint() : turn::text::finishedHint());
    // The state answer after the ending keeps the story ended.
    QCOMPARE(stored.value(QStringLiteral("finished")).toBool(), true);
    QCOMPARE(stored.value(QStringLiteral("progress")).toInt(), 100);
    QCOMPARE(stored.value(QStringLiteral("status")).toString(),
             dead ? QStringLiteral("dead") : QStringLiteral("finished"));
    QCOMPARE(stored.value(QStringLiteral("alive")).toBool(), !dead);
}

// Without a session row a turn still works in memory: history, state and clock move on. Nothing
// may be written, neither to the old row nor to the settings.
void TurnLoopWindowTest::storyWithoutRowPlaysUnsaved()
{
    MainWindow &w = *f.window;
    const int id = f.playedStory();
    w.m_sessionId = -1;
    f.send(QStringLiteral("我回来了"));
    QVERIFY(f.waitIdle());

    QCOMPARE(w.m_history.size(), 3);
    QCOMPARE(w.m_storyState.value(QStringLiteral("chapter")).toString(), QStringLiteral("第一幕 · 雨夜"));
    // The clock counts minutes since midnight, so 19:40 is 19 * 60 + 40 = 1180.
    QCOMPARE(w.m_clock, 19 * 60 + 40);
    QCOMPARE(w.m_db.loadMessages(id).size(), 1);  // only the opening stored before
    SessionInfo row;
    QVERIFY(w.m_db.loadSession(id, row));
    QVERIFY(row.stateJson.isEmpty());
    // Searches all keys and not just one id, so an entry written under -1 would be found as well.
    QVERIFY(QSettings().allKeys().filter(QStringLiteral("rollback")).isEmpty());
}

// The class declares Q_OBJECT in a .cpp, so the moc file included below is needed for its
// meta-object. Without it the test would not link.
LOOMERY_TEST_MAIN(TurnLoopWindowTest)
#include "tst_turnloop_window.moc"
