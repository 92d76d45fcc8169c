/*
 * Drives a MainWindow through its buttons, fields and openSession(), then compares its members
 * with the database rows, the settings and the requests the fake relay recorded. The cases build
 * their own window on top of the fixture from init(), and saved stories are written through that
 * window's database before they are opened. Replies arrive through the event loop, so results are
 * awaited with QTRY_VERIFY, and a scripted reply has to be queued before the action that asks for
 * it.
 */
#include "story/setup/playername.h"
#include "story/setup/storypresets.h"
#include "story/turn/rollback.h"
#include "story/turn/stateapply.h"
#include "story/turn/turntexts.h"
#include "support/testenv.h"
#include "windowfixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTextBrowser>

#include <memory>

using setupwindow::Fixture;

// Starting a story from the start page and opening saved ones, in the window
// against the fake relay: what a start writes, what a reopened story gets
// back (transcript, history, clock, rewind record), how it resumes, and that
// nothing of the story before leaks into the next.
class TestStoryStartWindow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around each case and around each data row, so no row sees
    // the store or settings of the one before.
    void init();
    void cleanup();

    void glassStartGivesItsTitleSpeakerClockAndFirstState();
    void startedSetupKeepsOneAgeLine();
    void emptyNameIsDrawnAndShown();
    void reopenReplaysTheTranscript_data();
    void reopenReplaysTheTranscript();
    void reopenResumesAnUnansweredLine();
    void reopenedClockAndDay_data();
    void reopenedClockAndDay();
    void olderRowWithoutPresetOpensAsTheGlassStory();
    void finishedStoryOpensWithoutAsking();
    void openingAnotherStoryDropsTheRunningReply();
    void vanishedStoryChangesNothing();

private:
    std::unique_ptr<Fixture> m_fx;
};

namespace {

// Saves a story as if it had been played earlier and returns its id. It writes through the
// window's own database, so that same window can open it.
int createStory(MainWindow &w, const SessionInfo &info, const QList<Message> &messages)
{
    const int id = w.m_db.createSession(info);
    for (const Message &m : messages)
        w.m_db.appendMessage(id, m.role, m.content);
    w.m_db.saveClock(id, info.clock, info.day);
    // A row without a state is what a story looks like before its first answer, so an empty state
    // is not saved.
    if (!info.stateJson.isEmpty())
        w.m_db.saveState(id, info.stateJson);
    return id;
}

SessionInfo customStory(const QString &title)
{
    SessionInfo info;
    info.title = title;
    info.profile = QStringLiteral("阿澈");
    info.preset = QStringLiteral("custom");
    info.persona = QStringLiteral("一个夜班护士。");
    info.world = QStringLiteral("总在停电的城。");
    info.goal = QStringLiteral("把药送到。");
    // 10:00 on day 2 differs from the fallback of 1170 and day 1, so a test can tell a restored
    // value from a default one.
    info.clock = 600;
    info.day = 2;
    return info;
}

// Even indexes are player lines and odd ones narrator lines. An even count therefore ends with the
// narrator, and an odd count leaves a player line unanswered.
QList<Message> alternating(int count, const QString &prefix = QStringLiteral("第"))
{
    QList<Message> out;
    for (int i = 0; i < count; ++i) {
        const bool user = i % 2 == 0;
        // The index makes each text unique: index 2 gives 第2句（玩家）, which the rewind rows below
        // spell out literally.
        out.append({user ? QStringLiteral("user") : QStringLiteral("assistant"),
                    QStringLiteral("%1%2句%3").arg(prefix).arg(i).arg(user ? QStringLiteral("（玩家）") : QStringLiteral("（旁白）"))});
    }
    return out;
}

// Counts the label wherever it stands, not only at the start of a line, which is enough for
// personas that don't mention it elsewhere.
int ageLines(const QString &persona)
{
    return int(persona.count(QStringLiteral("年龄：")));
}

}  // namespace

void TestStoryStartWindow::init()
{
    // The fixture must exist before the window, because it clears the settings, removes the old
    // database and publishes the addresses of the fake services.
    m_fx = std::make_unique<Fixture>();
    // A failure here makes Qt Test skip the case, so nothing runs against servers that did not
    // start listening.
    QVERIFY(m_fx->ok);
}

void TestStoryStartWindow::cleanup()
{
    // The windows are locals of the test functions and are already gone when the fixture takes
    // down its servers and the modal responder.
    m_fx.reset();
}

void TestStoryStartWindow::glassStartGivesItsTitleSpeakerClockAndFirstState()
{
    MainWindow w;
    w.m_retryDelayPercent = 1;
    w.m_ageInput->clear();  // an age edit is a set-up edit: before the preset
    w.m_glassPresetButton->click();
    // With the title emptied, the start has to supply one itself; it must then show up in the
    // field, the draft and the row.
    w.m_titleInput->clear();
    w.m_nameInput->setText(QStringLiteral("  阿澈 "));
    w.m_startButton->click();

    QCOMPARE(w.m_ui->stack->currentWidget(), w.m_gamePage);
    QCOMPARE(w.m_storyTitle, QStringLiteral("玻璃 · 出租屋"));
    QCOMPARE(w.m_titleInput->text(), QStringLiteral("玻璃 · 出租屋"));
    QCOMPARE(w.m_speaker, QStringLiteral("玻璃"));
    QCOMPARE(w.m_playerName, QStringLiteral("阿澈"));
    QCOMPARE(w.m_clock, 1170);
    QCOMPARE(w.m_day, 1);
    QCOMPARE(w.m_act, 1);
    QCOMPARE(QJsonDocument(w.m_storyState).toJson(QJsonDocument::Compact), QByteArray(R"({"player":{"gender":"男"}})"));
    // The drawn age is shown and carried by the persona.
    const QString age = w.m_ageInput->text();
    // toInt() gives 0 for text that is no number, so the lower limit also catches an empty or
    // malformed age.
    QVERIFY2(age.toInt() >= 18 && age.toInt() <= 45, qPrintable(age));
    QCOMPARE(w.m_persona, Content::glassPreset().persona + QStringLiteral("\n年龄：") + age);
    QCOMPARE(QSettings().value(QStringLiteral("draft/title")).toString(), QStringLiteral("玻璃 · 出租屋"));

    QVERIFY(w.m_sessionId > 0);
    SessionInfo row;
    QVERIFY(w.m_db.loadSession(w.m_sessionId, row));
    QCOMPARE(row.title, QStringLiteral("玻璃 · 出租屋"));
    QCOMPARE(row.profile, QStringLiteral("阿澈"));
    QCOMPARE(row.preset, QStringLiteral("glass"));
    QCOMPARE(row.speaker, QStringLiteral("玻璃"));
    QCOMPARE(row.persona, w.m_persona);
    QCOMPARE(row.clock, 1170);
    QVERIFY(row.stateJson.isEmpty());  // stored with the first answer, not before
    QVERIFY(!w.m_continueButton->isHidden());
    QCOMPARE(w.m_continueButton->text(), QStringLiteral("继续上次：玻璃 · 出租屋"));

    // The opening is asked for, and the first story state is stored once it came.
    QVERIFY(w.m_busy);
    // No reply was queued, so the relay answers with its default one.
    QVERIFY(m_fx->relay->waitForRequests(1));
    QCOMPARE(setupwindow::lastUserText(m_fx->streamedRequests().first()), turn::text::openingUserText());
    QTRY_VERIFY(!w.m_busy && w.m_history.size() == 1);
    // The row is loaded again on each attempt, because the state may reach the database later than
    // the reply reaches the history.
    QTRY_VERIFY(w.m_db.loadSession(w.m_sessionId, row) && !row.stateJson.isEmpty());
    QVERIFY(w.m_storyState.contains(QStringLiteral("dossiers")));
    // Only the narrator's opening is stored; the request that asked for it does not become a
    // player message.
    QCOMPARE(w.m_db.loadMessages(w.m_sessionId).size(), 1);
}

void TestStoryStartWindow::startedSetupKeepsOneAgeLine()
{
    MainWindow w;
    w.m_retryDelayPercent = 1;
    w.m_blankPresetButton->click();
    w.m_titleInput->clear();
    w.m_personaEdit->setPlainText(QStringLiteral("一个修钟表的人。"));
    w.m_worldEdit->setPlainText(QStringLiteral("黄昏时的旧城。"));
    w.m_ageInput->setText(QStringLiteral("40"));
    w.m_startButton->click();
    QCOMPARE(w.m_persona, QStringLiteral("一个修钟表的人。\n年龄：40"));
    QCOMPARE(w.m_clock, 1050);                         // 黄昏
    QCOMPARE(w.m_storyTitle, QStringLiteral("慢七分钟"));  // 钟表
    // The first reply has to finish before going home, so that it cannot mix with the second
    // start.
    QTRY_VERIFY(!w.m_busy);

    // Home writes the open story back into the form, age line included; the
    // next start replaces that line instead of adding a second one.
    w.onHomeClicked();
    QCOMPARE(w.m_personaEdit->toPlainText(), QStringLiteral("一个修钟表的人。\n年龄：40"));
    w.m_ageInput->setText(QStringLiteral("52"));
    w.m_startButton->click();
    QCOMPARE(w.m_persona, QStringLiteral("一个修钟表的人。\n年龄：52"));
    QTRY_VERIFY(!w.m_busy);

    // With the age field emptied the persona's own age holds and is shown.
    w.onHomeClicked();
    // The start then reads 52 from the persona's age line instead of drawing a new age.
    w.m_ageInput->clear();
    w.m_startButton->click();
    QCOMPARE(ageLines(w.m_persona), 1);
    QCOMPARE(w.m_persona, QStringLiteral("一个修钟表的人。\n年龄：52"));
    QCOMPARE(w.m_ageInput->text(), QStringLiteral("52"));
}

void TestStoryStartWindow::emptyNameIsDrawnAndShown()
{
    MainWindow w;
    w.m_nameInput->clear();
    QTest::keyClick(w.m_nameInput, Qt::Key_Return);  // Enter starts like the button
    QCOMPARE(w.m_ui->stack->currentWidget(), w.m_gamePage);
    // The drawn name is random, so the test reads it from the field and requires the window and
    // the row to hold the same one.
    const QString name = w.m_nameInput->text();
    QVERIFY(name == QString::fromUtf16(kFixedPlayerName) || Content::namePool().contains(name));
    QCOMPARE(w.m_playerName, name);
    SessionInfo row;
    QVERIFY(w.m_db.loadSession(w.m_sessionId, row));
    QCOMPARE(row.profile, name);
}

// The four messages have their last player line at index 2. A rewind record is used only if both
// its turn and its text match that line; a turn of -1 means no record is written.
void TestStoryStartWindow::reopenReplaysTheTranscript_data()
{
    QTest::addColumn<int>("turn");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("restored");
    QTest::newRow("matching") << 2 << QStringLiteral("第2句（玩家）") << true;
    QTest::newRow("other turn") << 0 << QStringLiteral("第2句（玩家）") << false;
    QTest::newRow("other text") << 2 << QStringLiteral("第0句（玩家）") << false;
    QTest::newRow("none") << -1 << QString() << false;
}

void TestStoryStartWindow::reopenReplaysTheTranscript()
{
    QFETCH(int, turn);
    QFETCH(QString, user);
    QFETCH(bool, restored);

    MainWindow w;
    const QList<Message> messages = alternating(4);
    const int id = createStory(w, customStory(QStringLiteral("夜班")), messages);
    if (turn >= 0) {
        RollbackSnapshot snapshot;
        snapshot.state = QJsonObject{{QStringLiteral("act"), 2}};
        snapshot.act = 2;
        // Day 3 and clock 100 differ from the story's own day 2 and clock 600, so a mix-up of
        // rewind values and current ones would show.
        snapshot.day = 3;
        snapshot.clock = 100;
        snapshot.stalled = 1;
        snapshot.user = user;
        snapshot.turn = turn;
        // The record goes to the settings under a key made from the story's id, so it must be
        // stored before openSession() looks for it.
        snapshot.store(id);
    }

    w.openSession(id);
    QCOMPARE(w.m_sessionId, id);
    QCOMPARE(w.m_ui->stack->currentWidget(), w.m_gamePage);
    QCOMPARE(w.m_history.size(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(w.m_history.at(i).role, messages.at(i).role);
        QCOMPARE(w.m_history.at(i).content, messages.at(i).content);
    }
    const QString transcript = w.m_chatView->toPlainText();
    for (const Message &m : messages)
        QVERIFY2(transcript.contains(m.content), qPrintable(m.content));
    QVERIFY(transcript.indexOf(messages.at(0).content) < transcript.indexOf(messages.at(3).content));
    QCOMPARE(w.m_playerName, QStringLiteral("阿澈"));
    QCOMPARE(w.m_storyTitle, QStringLiteral("夜班"));
    QCOMPARE(w.m_titleInput->text(), QStringLiteral("夜班"));
    QCOMPARE(w.m_clock, 600);
    QCOMPARE(w.m_day, 2);
    QVERIFY(w.m_sessionTitled);
    // The last player line is taken from the messages, so it is known even when no record could be
    // restored.
    QCOMPARE(w.m_rollbackPlayerText, messages.at(2).content);
    // The rewind point lies behind the first two messages, and the next reply goes in after the
    // player line that follows that point.
    QVERIFY(w.m_rewindPos > 0);
    QVERIFY(w.m_replyInsertPos > w.m_rewindPos);

    if (restored) {
        // Read the way a reopened story's state is read.
        QCOMPARE(w.m_rollbackState, turn::normalizedStoredState(QJsonObject{{QStringLiteral("act"), 2}}));
        // Checked on its own as well, since the comparison above would also pass if normalizing
        // lost the act on both sides.
        QCOMPARE(w.m_rollbackState.value(QStringLiteral("act")).toInt(), 2);
        QCOMPARE(w.m_rollbackAct, 2);
        QCOMPARE(w.m_rollbackDay, 3);
        QCOMPARE(w.m_rollbackClock, 100);
        QCOMPARE(w.m_rollbackStalled, 1);
    } else {
        QVERIFY(w.m_rollbackState.isEmpty());
        // A record written for another line stays where it is.
        QCOMPARE(QSettings().contains(RollbackSnapshot::settingsKey(id)), turn >= 0);
    }

    // The narrator had the last word: nothing is asked, the player may write.
    QVERIFY(!w.m_busy);
    // A request that should not happen cannot be waited for, so the event loop gets 100 ms in
    // which a stray one would turn up.
    QTest::qWait(100);
    QCOMPARE(m_fx->relay->requestCount(), 0);
}

void TestStoryStartWindow::reopenResumesAnUnansweredLine()
{
    MainWindow w;
    w.m_retryDelayPercent = 1;
    const QList<Message> messages = alternating(31);  // ends with a player line
    const int id = createStory(w, customStory(QStringLiteral("长夜")), messages);
    FakeRelay::RelayScript reply;
    reply.pieces = {QStringLiteral("【旁白】灯亮了。")};
    // Opening the story sends the request at once, so the reply has to be queued first.
    m_fx->relay->enqueue(reply);

    w.openSession(id);
    QVERIFY(w.m_busy);
    QVERIFY(m_fx->relay->waitForRequests(1));
    const QJsonArray sent = m_fx->streamedRequests().first().json().value(QStringLiteral("messages")).toArray();
    QCOMPARE(sent.first().toObject().value(QStringLiteral("role")).toString(), QStringLiteral("system"));
    // The 24 entries before the line, as stored, then the line with the director note.
    QCOMPARE(sent.size(), 1 + 24 + 1);
    // The line to answer is message 30, so the 24 before it are 6 to 29. They follow the system
    // message and take places 1 to 24; messages 0 to 5 are not sent.
    QCOMPARE(sent.at(1).toObject().value(QStringLiteral("content")).toString(), messages.at(30 - 24).content);
    QCOMPARE(sent.at(24).toObject().value(QStringLiteral("content")).toString(), messages.at(29).content);
    // The note is added only to the text that is sent. The line is already in the history and is
    // not added again.
    QCOMPARE(setupwindow::lastUserText(m_fx->streamedRequests().first()),
             messages.last().content + turn::text::commonSenseDirectorNote());

    QTRY_VERIFY(!w.m_busy);
    // 31 stored messages plus one reply make 32; 33 would mean that the resumed line had been
    // stored twice.
    QCOMPARE(w.m_history.size(), 32);
    QCOMPARE(w.m_history.last().role, QStringLiteral("assistant"));
    QCOMPARE(w.m_db.loadMessages(id).size(), 32);
}

// Checks the same limits through the whole path of saving, loading and opening. Minute 0 is a
// valid time and must not be taken for a missing one.
void TestStoryStartWindow::reopenedClockAndDay_data()
{
    QTest::addColumn<int>("storedClock");
    QTest::addColumn<int>("storedDay");
    QTest::addColumn<int>("clock");
    QTest::addColumn<int>("day");
    QTest::newRow("midnight") << 0 << 4 << 0 << 4;
    QTest::newRow("last minute") << 1439 << 1 << 1439 << 1;
    QTest::newRow("beyond the day") << 1440 << 0 << 1170 << 1;
    QTest::newRow("negative") << -5 << -3 << 1170 << 1;
}

void TestStoryStartWindow::reopenedClockAndDay()
{
    QFETCH(int, storedClock);
    QFETCH(int, storedDay);
    QFETCH(int, clock);
    QFETCH(int, day);
    MainWindow w;
    SessionInfo info = customStory(QStringLiteral("钟"));
    info.clock = storedClock;
    info.day = storedDay;
    // Two messages end with the narrator, so opening asks for nothing and the clock cannot move on
    // with a reply.
    const int id = createStory(w, info, alternating(2));
    w.openSession(id);
    QCOMPARE(w.m_clock, clock);
    QCOMPARE(w.m_day, day);
}

void TestStoryStartWindow::olderRowWithoutPresetOpensAsTheGlassStory()
{
    MainWindow w;
    w.m_retryDelayPercent = 1;
    // The window starts on another length, so the check for short passes only if the stored value
    // replaces it.
    w.setStoryLength(QStringLiteral("long"));
    SessionInfo info;
    // The spaces and the capital letter show that the stored length is trimmed and lowered before
    // use.
    info.stateJson = QStringLiteral(R"({"length":" Short ","act":1})");
    const int id = createStory(w, info, {});

    w.openSession(id);
    const Content::PresetTexts glass = Content::glassPreset();
    QCOMPARE(w.m_preset, QStringLiteral("glass"));
    QCOMPARE(w.m_persona, glass.persona);
    QCOMPARE(w.m_world, glass.world);
    QCOMPARE(w.m_goal, glass.goal);
    QCOMPARE(w.m_speaker, QStringLiteral("玻璃"));
    QCOMPARE(w.m_storyTitle, QStringLiteral("玻璃 · 出租屋"));
    // The row has no profile either, so the window has to find a name; which one is left open.
    QVERIFY(!w.m_playerName.isEmpty());
    QCOMPARE(w.m_storyLength, QStringLiteral("short"));
    QVERIFY(w.m_shortButton->isChecked() && !w.m_longButton->isChecked());
    QVERIFY(!w.m_sessionTitled);
    // No messages yet: the opening is asked for.
    QVERIFY(w.m_busy);
    QVERIFY(m_fx->relay->waitForRequests(1));
    QCOMPARE(setupwindow::lastUserText(m_fx->streamedRequests().first()), turn::text::openingUserText());
}

void TestStoryStartWindow::finishedStoryOpensWithoutAsking()
{
    MainWindow w;
    SessionInfo info = customStory(QStringLiteral("完"));
    info.stateJson = QStringLiteral(R"({"finished":true,"act":3})");
    // Three messages end with a player line, which would be resumed in an unfinished story. The
    // finished flag in the state prevents that.
    const int id = createStory(w, info, alternating(3));  // even a last player line is left alone
    w.openSession(id);
    QVERIFY(w.m_storyFinished);
    QVERIFY(!w.m_busy);
    QCOMPARE(w.m_history.size(), 3);
    QTest::qWait(100);
    QCOMPARE(m_fx->relay->requestCount(), 0);
}

void TestStoryStartWindow::openingAnotherStoryDropsTheRunningReply()
{
    MainWindow w;
    w.m_retryDelayPercent = 1;
    FakeRelay::RelayScript slow;
    slow.pieces = {QStringLiteral("【旁白】这是上一个故事的开场，"), QStringLiteral("不该出现在别处。")};
    // The pause between the pieces keeps the reply running long enough to open the other story in
    // the middle of it.
    slow.pieceDelayMs = 250;
    m_fx->relay->enqueue(slow);
    w.m_glassPresetButton->click();
    w.m_startButton->click();
    const int first = w.m_sessionId;
    QVERIFY(m_fx->relay->waitForRequests(1));
    // Switching earlier would only test a request that has not yet brought any text.
    QTRY_VERIFY(!w.m_streamText.isEmpty());  // streaming has begun

    const int second = createStory(w, customStory(QStringLiteral("另一本")), alternating(2));
    w.openSession(second);
    // Even two pauses of 250 ms fit into 700 ms, so the rest of the old reply would have arrived
    // by now if it were still being read.
    QTest::qWait(700);
    QCOMPARE(w.m_sessionId, second);
    QCOMPARE(w.m_history.size(), 2);
    QVERIFY(!w.m_busy);
    QVERIFY(!w.m_chatView->toPlainText().contains(QStringLiteral("上一个故事")));
    QCOMPARE(w.m_db.loadMessages(second).size(), 2);
    // The interrupted opening is dropped completely: the partial text is not saved to the story it
    // belonged to either.
    QCOMPARE(w.m_db.loadMessages(first).size(), 0);
}

void TestStoryStartWindow::vanishedStoryChangesNothing()
{
    MainWindow w;
    // Set explicitly, so that the check below shows that the page did not change.
    w.m_ui->stack->setCurrentWidget(w.m_startPage);
    // The store was emptied in init() and nothing has been saved since, so no row has this id.
    w.openSession(4242);
    // -1 is the value for no open story; the failed attempt must not leave the requested id
    // behind.
    QCOMPARE(w.m_sessionId, -1);
    QCOMPARE(w.m_ui->stack->currentWidget(), w.m_startPage);
    // The responder records each box the window asks for, so an empty list means the failure was
    // silent.
    QVERIFY(m_fx->responder.boxes().isEmpty());
}

LOOMERY_TEST_MAIN(TestStoryStartWindow)
#include "tst_storystartwindow.moc"
