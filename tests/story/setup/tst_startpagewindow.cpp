/*
 * Drives a real MainWindow through its own widgets and checks what ends up in its fields, its
 * cover labels and QSettings. init() gives each test function a new Fixture, and the test then
 * builds the window itself, so that stored settings, relay scripts or the environment can be
 * arranged before the constructor runs. A second window built on the same settings plays the part
 * of a restart. Title requests are answered by the fixture's fake relay, which is scripted with
 * enqueue() before the button is clicked. Saves and answers that come later need the event loop,
 * so those checks use the QTRY_ macros, while a plain QCOMPARE right after a click proves that the
 * effect was immediate.
 */
#include "story/setup/modeltitle.h"
#include "story/setup/playername.h"
#include "story/setup/storybackdrop.h"
#include "story/setup/storypresets.h"
#include "story/setup/storyseeds.h"
#include "tutorial/tutorialoverlay.h"
#include "support/testenv.h"
#include "windowfixture.h"

#include <QButtonGroup>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStackedWidget>
#include <QAccessible>
#include <QTimer>

#include <memory>

using setupwindow::Fixture;

// The start page inside the window: the draft across restarts, the seeds of
// "换一个故事", the names and ages it keeps or draws, the presets and edit
// handlers, the story length, the continue-last button and "AI 起名".
class TestStartPageWindow : public QObject
{
    Q_OBJECT

private slots:
    // QTest finds the tests through these private slots and runs init() and cleanup() around each
    // test function, and again for each row of a function that has a _data partner.
    void init();
    void cleanup();

    void draftSurvivesARestart();
    void drawnSeedKeepsItsCoverAfterARestart();
    void firstNameFromTheNickname_data();
    void firstNameFromTheNickname();
    void shuffleNeverShowsTheSameSeedTwiceInARow();
    void typedNameAndAgeSurviveAShuffle();
    void presetsAndEditHandlers();
    void storedLength_data();
    void storedLength();
    void continueLastOpensTheFirstListedStory();
    void continueButtonShowsATitleAsWritten();
    void tutorialEndScrollsBackToTheTop();
    void modelTitle_data();
    void modelTitle();
    void modelTitleKeepsATitleTypedMeanwhile();
    void modelTitleOfAnAbandonedFormOnlyFreesTheButton();
    void modelTitleNeedsSomethingToRead();
    void modelTitleWithoutARelay();

private:
    // Created in init() and released in cleanup(). The windows are locals of the test functions,
    // so they are gone before the fixture they run on is.
    std::unique_ptr<Fixture> m_fx;
};

namespace {

// Leaves a draft for a window that is built afterwards; calling it once the window exists would be
// too late for the load. Only these three keys are written, so the other fields of the draft are
// missing rather than empty.
void setDraft(const QString &preset, const QString &name)
{
    QSettings s;
    s.setValue(QStringLiteral("draft/valid"), true);
    s.setValue(QStringLiteral("draft/preset"), preset);
    s.setValue(QStringLiteral("draft/name"), name);
}

// QSettings objects on the same store share their values within a process, so a new one sees what
// the window has just written without a sync. A missing key reads as an empty string.
QString settingText(const QString &key)
{
    return QSettings().value(key).toString();
}

// The draw is random, so a test can only ask whether the name could have come from it: either the
// fixed name or a member of the pool. Without a length, fromUtf16() reads up to the terminating
// zero.
bool isDrawnName(const QString &name)
{
    return name == QString::fromUtf16(kFixedPlayerName) || Content::namePool().contains(name);
}

// Types text at the end as the player would, one key event per character
// (QTest's own keyClicks takes Latin-1 only).
void typeInto(QWidget *widget, const QString &text)
{
    // setPlainText() leaves the cursor at the start, where typed text would land in front of the
    // existing text. A QLineEdit needs no such step, since setText() puts its cursor at the end.
    if (auto *edit = qobject_cast<QPlainTextEdit *>(widget))
        edit->moveCursor(QTextCursor::End);
    // Goes by UTF-16 units, so a character outside the basic plane would arrive as two separate
    // halves. Keep the typed samples within it.
    for (const QChar c : text) {
        // The edit inserts the text carried by the event, so the key code does not matter. Unlike
        // setText(), this also makes a QLineEdit emit textEdited. sendEvent() delivers before it
        // returns and does not take ownership, which is why the events can live on the stack.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &release);
    }
}

}  // namespace

// A failed check here makes QTest skip the test function, so no window is built on a fixture that
// did not come up.
void TestStartPageWindow::init()
{
    m_fx = std::make_unique<Fixture>();
    QVERIFY(m_fx->ok);
}

void TestStartPageWindow::cleanup()
{
    m_fx.reset();
}

// Fills the form in one window, closes it and reads everything back in a second one. The inner
// block ends the first window's life before the second is built, so the values can only have
// travelled through the settings.
void TestStartPageWindow::draftSurvivesARestart()
{
    {
        MainWindow w;
        w.m_femaleButton->click();
        // The page may already hold a name and an age, and typeInto() appends, so both fields are
        // emptied first.
        w.m_nameInput->clear();
        typeInto(w.m_nameInput, QStringLiteral("阿澈"));
        w.m_ageInput->clear();
        typeInto(w.m_ageInput, QStringLiteral("31"));
        // Looks like markup on purpose: the cover check at the end needs a title that rich text
        // would swallow.
        w.m_titleInput->setText(QStringLiteral("<b>x</b>"));
        w.m_personaEdit->setPlainText(QStringLiteral("一个夜班护士。\n手上有旧伤。"));
        // The outer blanks must come back too, which shows that the draft stores the text
        // untrimmed.
        w.m_worldEdit->setPlainText(QStringLiteral("  一座总在停电的城。  "));
        w.m_goalEdit->setPlainText(QStringLiteral("天亮前把药送到。"));
        w.m_longButton->click();
        // Closing while the draft timer still waits saves the form at once.
        QVERIFY(w.m_draftTimer->isActive());
        w.close();
    }

    MainWindow w;
    QCOMPARE(w.m_nameInput->text(), QStringLiteral("阿澈"));
    QVERIFY(w.m_nameTouched);
    QCOMPARE(w.m_ageInput->text(), QStringLiteral("31"));
    QCOMPARE(w.m_titleInput->text(), QStringLiteral("<b>x</b>"));
    QCOMPARE(w.m_personaEdit->toPlainText(), QStringLiteral("一个夜班护士。\n手上有旧伤。"));
    QCOMPARE(w.m_worldEdit->toPlainText(), QStringLiteral("  一座总在停电的城。  "));
    QCOMPARE(w.m_goalEdit->toPlainText(), QStringLiteral("天亮前把药送到。"));
    QCOMPARE(w.m_gender, QStringLiteral("女"));
    QVERIFY(w.m_femaleButton->isChecked());
    QVERIFY(!w.m_maleButton->isChecked());
    // No preset button was clicked; changing the set-up texts alone made the form "custom".
    QCOMPARE(w.m_preset, QStringLiteral("custom"));
    QVERIFY(!w.m_glassPresetButton->isChecked() && !w.m_blankPresetButton->isChecked());
    QCOMPARE(w.m_storyLength, QStringLiteral("long"));
    QVERIFY(w.m_longButton->isChecked() && !w.m_mediumButton->isChecked());
    // A title from a draft (or the model) shows literally on the cover.
    QCOMPARE(w.m_coverTitle->text(), QStringLiteral("<b>x</b>"));
    // text() returns the raw string in any format, so the comparison above would pass even if the
    // label drew a bold x. Only the format shows that the tags are displayed as characters.
    QCOMPARE(w.m_coverTitle->textFormat(), Qt::PlainText);
    QCOMPARE(w.m_backdropLabel->textFormat(), Qt::PlainText);
}

// A seed is restored by its index, and its card comes back only while the three texts still belong
// to it.
void TestStartPageWindow::drawnSeedKeepsItsCoverAfterARestart()
{
    // Declared outside the block so that the index outlives the first window.
    int seed = -1;
    {
        MainWindow w;  // no draft yet: a random set-up is drawn and saved
        seed = w.m_seedIndex;
        QVERIFY(seed >= 0);
        // Read without letting the event loop run, so the drawn set-up must have been saved during
        // construction and not by the draft timer.
        QCOMPARE(QSettings().value(QStringLiteral("draft/seedIndex")).toInt(), seed);
    }
    const Content::StorySeed expected = Content::randomSeeds().at(seed);
    MainWindow w;
    QCOMPARE(w.m_seedIndex, seed);
    QCOMPARE(w.m_coverTitle->text(), expected.title);
    QCOMPARE(w.m_coverTags->text(), expected.tags);
    QCOMPARE(w.m_backdropLabel->text(), expected.blurb);

    // One edit and the card is derived from the texts instead.
    typeInto(w.m_goalEdit, QStringLiteral("。"));
    // -1 means that no seed is behind the form any more; a single added character is enough.
    QCOMPARE(w.m_seedIndex, -1);
    // Built with the same function the cover relies on, so this checks that the window passes on
    // its current texts. The wording itself is covered by the tests of backdropForSetup().
    const Content::StoryBackdrop derived = backdropForSetup(QStringLiteral("custom"), -1, expected.persona,
                                                            expected.world, expected.goal + QStringLiteral("。"));
    QCOMPARE(w.m_backdropLabel->text(), derived.text);
}

void TestStartPageWindow::firstNameFromTheNickname_data()
{
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<QString>("expected");  // empty: a drawn name
    // Outer blanks, the brackets and the tab inside the name all go, and the two characters close
    // up to 林深.
    QTest::newRow("cleaned") << QStringLiteral("  【林\t深】 ") << QStringLiteral("林深");
    // Not empty as stored, but nothing is left after cleaning, so it has to count as no nickname.
    QTest::newRow("only brackets") << QStringLiteral("【】《》") << QString();
    // A null string, which the test takes as "do not write the setting at all".
    QTest::newRow("none") << QString() << QString();
}

void TestStartPageWindow::firstNameFromTheNickname()
{
    QFETCH(QString, nickname);
    QFETCH(QString, expected);
    // isNull() and not isEmpty(): an empty nickname could still be stored as a value of its own,
    // while the null row leaves the key missing.
    if (!nickname.isNull())
        QSettings().setValue(QStringLiteral("community/nickname"), nickname);
    // A draft with a blank name leaves the page's first name in the field.
    setDraft(QStringLiteral("glass"), QStringLiteral("   "));

    MainWindow w;
    if (expected.isEmpty())
        QVERIFY2(isDrawnName(w.m_nameInput->text()), qPrintable(w.m_nameInput->text()));
    else
        QCOMPARE(w.m_nameInput->text(), expected);
    // Shows that the draft was really loaded; otherwise the name check could pass on a page that
    // had ignored it.
    QCOMPARE(w.m_preset, QStringLiteral("glass"));
    QVERIFY(w.m_glassPresetButton->isChecked());
}

// Clicks through many draws and compares each with the one before. The no-repeat rule also covers
// the seed shown before the first click.
void TestStartPageWindow::shuffleNeverShowsTheSameSeedTwiceInARow()
{
    MainWindow w;
    // Starting from a preset lets the first click prove that a shuffle switches to "custom" and
    // releases the preset button.
    w.m_glassPresetButton->click();
    const QList<Content::StorySeed> seeds = Content::randomSeeds();
    // The preset click has set m_seedIndex to -1, so the seed drawn last is taken from
    // m_lastSeedIndex.
    int previous = w.m_lastSeedIndex;
    QSet<int> shown;
    // Many clicks are needed to catch a chance repeat: a plain draw from 30 seeds, for example,
    // would repeat about four times in 120.
    for (int i = 0; i < 120; ++i) {
        w.m_shuffleButton->click();
        const int seed = w.m_seedIndex;
        QVERIFY(seed >= 0 && seed < seeds.size());
        QVERIFY2(seed != previous, qPrintable(QStringLiteral("seed %1 twice at click %2").arg(seed).arg(i)));
        previous = seed;
        shown.insert(seed);
        // Saved at once, not by the timer.
        QCOMPARE(QSettings().value(QStringLiteral("draft/seedIndex")).toInt(), seed);
        QCOMPARE(settingText(QStringLiteral("draft/persona")), seeds.at(seed).persona);
        QCOMPARE(w.m_preset, QStringLiteral("custom"));
        QVERIFY(!w.m_glassPresetButton->isChecked() && !w.m_blankPresetButton->isChecked());
        QCOMPARE(w.m_coverTitle->text(), seeds.at(seed).title);
    }
    // A draw that merely swapped between two seeds would satisfy the no-repeat check with only 2
    // distinct values. This asks for real variety.
    QVERIFY(shown.size() > 10);
}

// Whether a shuffle may replace a name depends on who put it there, which m_nameTouched records,
// and on whether the field is empty. The three parts use one window and go through these cases in
// turn.
void TestStartPageWindow::typedNameAndAgeSurviveAShuffle()
{
    MainWindow w;
    // A name the program put there and an empty age are filled anew.
    w.m_nameInput->setText(QStringLiteral("程序给的名"));
    // Set by hand, so that the name counts as the program's own whatever setText() did to the
    // flag.
    w.m_nameTouched = false;
    w.m_ageInput->clear();
    w.m_shuffleButton->click();
    QVERIFY(isDrawnName(w.m_nameInput->text()));
    const int age = w.m_ageInput->text().toInt();
    // Both ends are allowed. Text that is not a number converts to 0 and fails here as well.
    QVERIFY2(age >= 18 && age <= 45, qPrintable(w.m_ageInput->text()));

    // What the player typed stays, draw after draw.
    w.m_nameInput->clear();
    typeInto(w.m_nameInput, QStringLiteral("阿澈"));
    w.m_ageInput->clear();
    // Lies outside the drawn range of 18 to 45, so a new draw could not produce it by chance and
    // hide a lost value.
    typeInto(w.m_ageInput, QStringLiteral("61"));
    for (int i = 0; i < 8; ++i) {
        w.m_shuffleButton->click();
        QCOMPARE(w.m_nameInput->text(), QStringLiteral("阿澈"));
        QCOMPARE(w.m_ageInput->text(), QStringLiteral("61"));
    }
    QCOMPARE(settingText(QStringLiteral("draft/name")), QStringLiteral("阿澈"));

    // A touched name that was emptied again is drawn.
    w.m_nameInput->clear();
    w.m_shuffleButton->click();
    QVERIFY(isDrawnName(w.m_nameInput->text()));
}

// One window goes through all the steps, and each relies on the state left by the one before, so
// they cannot be reordered freely. The title and age set first are markers that must still be
// there after both presets.
void TestStartPageWindow::presetsAndEditHandlers()
{
    MainWindow w;
    w.m_titleInput->setText(QStringLiteral("我的书"));
    w.m_ageInput->setText(QStringLiteral("27"));
    w.m_nameInput->clear();

    // The glass preset: its texts, its button, saved at once; an empty name is drawn.
    w.m_glassPresetButton->click();
    const Content::PresetTexts glass = Content::glassPreset();
    QCOMPARE(w.m_preset, QStringLiteral("glass"));
    QCOMPARE(w.m_personaEdit->toPlainText(), glass.persona);
    QVERIFY(w.m_glassPresetButton->isChecked() && !w.m_blankPresetButton->isChecked());
    QCOMPARE(w.m_seedIndex, -1);
    QVERIFY(isDrawnName(w.m_nameInput->text()));
    QCOMPARE(settingText(QStringLiteral("draft/preset")), QStringLiteral("glass"));
    // The player's title takes precedence on the cover, while the tags still come from the preset.
    QCOMPARE(w.m_coverTitle->text(), QStringLiteral("我的书"));
    QCOMPARE(w.m_coverTags->text(), QStringLiteral("日常 · 秘密 · 相依"));

    // A name edit keeps the preset and only schedules the draft.
    typeInto(w.m_nameInput, QStringLiteral("乙"));
    QVERIFY(w.m_nameTouched);
    QCOMPARE(w.m_preset, QStringLiteral("glass"));
    QVERIFY(w.m_glassPresetButton->isChecked());
    QVERIFY(w.m_draftTimer->isActive());

    // A set-up edit makes the form the player's own; the draft follows 700 ms later.
    typeInto(w.m_personaEdit, QStringLiteral("又"));
    QCOMPARE(w.m_preset, QStringLiteral("custom"));
    QVERIFY(!w.m_glassPresetButton->isChecked() && !w.m_blankPresetButton->isChecked());
    // The old text is still stored right after the key press, which proves that the save is
    // delayed. Without this line an immediate save would pass too.
    QCOMPARE(settingText(QStringLiteral("draft/persona")), glass.persona);
    // Runs the event loop until the timer has fired, for up to five seconds by default. The new
    // character stands at the end because typeInto() moves the cursor there.
    QTRY_COMPARE(settingText(QStringLiteral("draft/persona")), glass.persona + QStringLiteral("又"));
    QCOMPARE(settingText(QStringLiteral("draft/preset")), QStringLiteral("custom"));

    // "女" saves at once and leaves the cover as it is.
    const QString coverBefore = w.m_coverTitle->text();
    w.m_femaleButton->click();
    // No waiting here: unlike a text edit, the button has to write the draft itself.
    QCOMPARE(settingText(QStringLiteral("draft/gender")), QStringLiteral("女"));
    QCOMPARE(w.m_coverTitle->text(), coverBefore);

    // The blank preset empties the texts but keeps title, age and gender.
    w.m_blankPresetButton->click();
    QCOMPARE(w.m_preset, QStringLiteral("blank"));
    QVERIFY(w.m_personaEdit->toPlainText().isEmpty() && w.m_worldEdit->toPlainText().isEmpty()
            && w.m_goalEdit->toPlainText().isEmpty());
    QVERIFY(w.m_blankPresetButton->isChecked() && !w.m_glassPresetButton->isChecked());
    QCOMPARE(w.m_titleInput->text(), QStringLiteral("我的书"));
    QCOMPARE(w.m_ageInput->text(), QStringLiteral("27"));
    QCOMPARE(w.m_gender, QStringLiteral("女"));
    // These are the tags of an empty form. They appear although a title is set, because the title
    // is no part of the set-up texts.
    QCOMPARE(w.m_coverTags->text(), QStringLiteral("空白世界 · 等你落笔"));
}

void TestStartPageWindow::storedLength_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    // Matching ignores case and outer blanks.
    QTest::newRow("long in other case and spaces") << QStringLiteral("  LONG ") << QStringLiteral("long");
    QTest::newRow("short") << QStringLiteral("short") << QStringLiteral("short");
    // A value outside the known three falls back to medium instead of leaving no button checked.
    QTest::newRow("unknown") << QStringLiteral("epic") << QStringLiteral("medium");
}

void TestStartPageWindow::storedLength()
{
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    // Only the length is written, without draft/valid, so it has to be honoured even when no draft
    // is marked as present.
    QSettings().setValue(QStringLiteral("draft/storyLength"), stored);
    MainWindow w;
    QCOMPARE(w.m_storyLength, expected);
    QCOMPARE(w.m_shortButton->isChecked(), expected == QLatin1String("short"));
    QCOMPARE(w.m_mediumButton->isChecked(), expected == QLatin1String("medium"));
    QCOMPARE(w.m_longButton->isChecked(), expected == QLatin1String("long"));
    // The window writes the cleaned value back while it is being built: "  LONG " is stored as
    // "long" and "epic" as "medium".
    QCOMPARE(settingText(QStringLiteral("draft/storyLength")), expected);
}

// Covers the button first with no story and then with two, one of them untitled.
void TestStartPageWindow::continueLastOpensTheFirstListedStory()
{
    MainWindow w;
    // isHidden() reads the button's own flag. isVisible() would be false in any case here, as the
    // window is never shown.
    QVERIFY(w.m_continueButton->isHidden());
    // click() works on a hidden button as long as it is enabled, so the handler really runs with
    // an empty list and must leave m_sessionId at -1.
    w.m_continueButton->click();  // nothing to continue
    QCOMPARE(w.m_sessionId, -1);

    SessionInfo older;
    older.title = QStringLiteral("旧的那本");
    older.preset = QStringLiteral("custom");
    const int olderId = w.m_db.createSession(older);
    SessionInfo untitled;
    untitled.preset = QStringLiteral("custom");
    const int untitledId = w.m_db.createSession(untitled);
    QVERIFY(olderId > 0 && untitledId > 0);
    // The stories went straight into the database, so the window has to be told to read the list
    // again.
    w.refreshSessionList();
    // The order is taken from listSessions() and not assumed, since both stories are created one
    // right after the other. The expected label below therefore allows for either of them.
    const int firstId = w.m_db.listSessions().first().id;
    QVERIFY(!w.m_continueButton->isHidden());
    SessionInfo first;
    QVERIFY(w.m_db.loadSession(firstId, first));
    QCOMPARE(w.m_continueButton->text(),
             QStringLiteral("继续上次：%1")
                 .arg(first.title.isEmpty() ? QStringLiteral("未命名的故事") : first.title));

    w.m_continueButton->click();
    QCOMPARE(w.m_sessionId, firstId);
    QCOMPARE(w.m_ui->stack->currentWidget(), w.m_gamePage);
}

// An imported title "A&B" reads "A&B" on the button, with no shortcut made
// of its "B".
void TestStartPageWindow::continueButtonShowsATitleAsWritten()
{
    MainWindow w;
    SessionInfo imported;
    imported.title = QStringLiteral("A&B");
    imported.preset = QStringLiteral("custom");
    QVERIFY(w.m_db.createSession(imported) > 0);
    w.refreshSessionList();
    // Qt takes a single & in a button text as the mark of a shortcut key and draws && as one &, so
    // the title has to be doubled before it is set.
    QCOMPARE(w.m_continueButton->text(), QStringLiteral("继续上次：A&&B"));
    // Left single, "A&B" would give the button the shortcut Alt+B.
    QVERIFY(QKeySequence::mnemonic(w.m_continueButton->text()).isEmpty());
    // The accessible name has the shortcut marks resolved, so it holds the text as the player
    // reads it, with one &.
    QCOMPARE(QAccessible::queryAccessibleInterface(w.m_continueButton)->text(QAccessible::Name),
             QStringLiteral("继续上次：A&B"));
}

void TestStartPageWindow::tutorialEndScrollsBackToTheTop()
{
    MainWindow w;
    // Small enough for the page to overflow. If everything fitted, the bar's maximum would stay 0
    // and there would be nothing to scroll back.
    w.resize(900, 560);
    w.m_ui->stack->setCurrentWidget(w.m_startPage);
    w.show();
    QScrollBar *bar = w.m_startScroll->verticalScrollBar();
    // The scroll range is only known after the layout has run, which happens in the event loop
    // after show().
    QTRY_VERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
    w.m_startTutorial->start({TutorialOverlay::Step{w.m_startButton, QStringLiteral("标题"), QStringLiteral("正文"), {}}});
    // Sent to the overlay itself, so the test does not depend on which widget has the focus.
    QTest::keyClick(w.m_startTutorial, Qt::Key_Escape);
    // Waits, so that a scroll which is queued or animated passes as well.
    QTRY_COMPARE(bar->value(), 0);
}

void TestStartPageWindow::modelTitle_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("expectedTitle");  // empty: the title derived from the set-up
    QTest::addColumn<QString>("expectedHintStart");
    // The answer is cut in the middle of the title, so the pieces must be joined before cleaning.
    // The label, the title marks, the full stop and the second line then go, which leaves 雨夜来信.
    QTest::newRow("clean answer") << QStringList{QStringLiteral("书名：《雨夜"), QStringLiteral("来信》。\n解释一下")}
                                  << 200 << QStringLiteral("雨夜来信") << TitleTexts::hintDone();
    // The request succeeds, but cleaning leaves nothing. That needs a hint of its own and the
    // derived title.
    QTest::newRow("only marks") << QStringList{QStringLiteral("《》“”。")} << 200 << QString()
                                << TitleTexts::hintEmptyAnswer();
    // Only the start of the hint is compared, because the reason for the failure follows the
    // bracket.
    QTest::newRow("relay fails") << QStringList{} << 500 << QString() << QStringLiteral("AI 这次没接上（");
}

// Follows one request from the click to the end: the waiting state, the text sent, then the title,
// the hint and the button. In the failing rows the title field must still be filled, with the
// title made from the set-up.
void TestStartPageWindow::modelTitle()
{
    QFETCH(QStringList, pieces);
    QFETCH(int, status);
    QFETCH(QString, expectedTitle);
    QFETCH(QString, expectedHintStart);

    MainWindow w;
    w.m_personaEdit->setPlainText(QStringLiteral("一个守灯塔的人。"));
    w.m_worldEdit->setPlainText(QStringLiteral("雾很重的港口。"));
    // An empty goal leaves no line in the request, which is why the expected text has only 人物 and
    // 世界 above the question.
    w.m_goalEdit->clear();
    w.m_titleInput->clear();
    FakeRelay::RelayScript script;
    script.pieces = pieces;
    script.status = status;
    m_fx->relay->enqueue(script);

    w.m_aiTitleButton->click();
    QVERIFY(w.m_aiTitlePending);
    QVERIFY(!w.m_aiTitleButton->isEnabled());
    QCOMPARE(w.m_aiTitleButton->text(), QStringLiteral("起名中…"));
    QCOMPARE(w.m_titleHint->text(), TitleTexts::hintWaiting());
    // click() does nothing on a disabled button.
    w.m_aiTitleButton->click();  // a second click while waiting asks nothing
    QTRY_VERIFY(!w.m_aiTitlePending);
    // One request despite two clicks. The count holds for the 500 row too, so a failed title
    // request is not streamed a second time.
    QCOMPARE(m_fx->streamedRequests().size(), 1);
    QCOMPARE(setupwindow::lastUserText(m_fx->streamedRequests().first()),
             QStringLiteral("人物：一个守灯塔的人。\n世界：雾很重的港口。\n请给这个故事起一个书名。"));

    const QString title = expectedTitle.isEmpty()
                              ? storyTitleFor(QStringLiteral("一个守灯塔的人。"), QStringLiteral("雾很重的港口。"))
                              : expectedTitle;
    QCOMPARE(w.m_titleInput->text(), title);
    QCOMPARE(w.m_coverTitle->text(), title);
    QVERIFY2(w.m_titleHint->text().startsWith(expectedHintStart), qPrintable(w.m_titleHint->text()));
    QVERIFY(w.m_aiTitleButton->isEnabled());
    QCOMPARE(w.m_aiTitleButton->text(), QStringLiteral("AI 起名"));
}

// A request may be running while the player writes. The answer then counts as done, but the typed
// title wins.
void TestStartPageWindow::modelTitleKeepsATitleTypedMeanwhile()
{
    MainWindow w;
    w.m_personaEdit->setPlainText(QStringLiteral("一个守灯塔的人。"));
    FakeRelay::RelayScript script;
    script.pieces = {QStringLiteral("灯塔下")};
    // Holds the answer back long enough for the typing below to come first.
    script.delayMs = 300;
    m_fx->relay->enqueue(script);
    w.m_aiTitleButton->click();
    typeInto(w.m_titleInput, QStringLiteral("我自己起的"));
    QTRY_VERIFY(!w.m_aiTitlePending);
    // The exact match also relies on the title field being empty at the start, since typeInto()
    // appends.
    QCOMPARE(w.m_titleInput->text(), QStringLiteral("我自己起的"));
    QCOMPARE(w.m_titleHint->text(), TitleTexts::hintDone());
}

// Starting a story leaves the form that asked for the title. The answer that comes afterwards may
// only reset the button and the hint; neither the field nor the running story takes it over.
void TestStartPageWindow::modelTitleOfAnAbandonedFormOnlyFreesTheButton()
{
    MainWindow w;
    w.m_retryDelayPercent = 1;
    w.m_glassPresetButton->click();
    w.m_titleInput->clear();
    FakeRelay::RelayScript late;
    late.pieces = {QStringLiteral("迟到的名字")};
    late.delayMs = 400;
    m_fx->relay->enqueue(late);
    w.m_aiTitleButton->click();
    // The title request must have reached the relay before the story starts, so that a request
    // made by the start cannot take the scripted late answer.
    QVERIFY(m_fx->relay->waitForRequests(1));

    // A story starts while the title is still being made.
    w.m_startButton->click();
    // The empty title was filled in from the glass preset at the start, before the relay has
    // answered.
    QCOMPARE(w.m_titleInput->text(), QStringLiteral("玻璃 · 出租屋"));
    QTRY_VERIFY(!w.m_aiTitlePending);
    QCOMPARE(w.m_titleInput->text(), QStringLiteral("玻璃 · 出租屋"));
    QCOMPARE(w.m_storyTitle, QStringLiteral("玻璃 · 出租屋"));
    QVERIFY(w.m_aiTitleButton->isEnabled());
    QCOMPARE(w.m_aiTitleButton->text(), QStringLiteral("AI 起名"));
    // Back to the idle hint and not the "done" one, as no title was used.
    QCOMPARE(w.m_titleHint->text(), TitleTexts::hintIdle());
}

void TestStartPageWindow::modelTitleNeedsSomethingToRead()
{
    MainWindow w;
    // Empties persona, world and goal, so there is nothing to base a title on.
    w.m_blankPresetButton->click();
    w.m_aiTitleButton->click();
    QVERIFY(!w.m_aiTitlePending);
    QCOMPARE(w.m_titleHint->text(), TitleTexts::hintNothingToRead());
    // Gives a request sent by mistake time to arrive; counting at once could read 0 too early.
    QTest::qWait(50);
    QCOMPARE(m_fx->relay->requestCount(), 0);
}

// No relay to ask: the client would only play its local stand-in reply,
// which must not end up as the title. The set-up makes one, as after a
// failed request.
void TestStartPageWindow::modelTitleWithoutARelay()
{
    // Done before the window is built, so that it never sees the address the fixture provides.
    qunsetenv("QUILLHOLLOW_RELAY_URL");
    MainWindow w;
    w.m_personaEdit->setPlainText(QStringLiteral("一个守灯塔的人。"));
    w.m_worldEdit->setPlainText(QStringLiteral("雾很重的港口。"));
    // A title that was there before the click is replaced, unlike one typed while a request is
    // running.
    w.m_titleInput->setText(QStringLiteral("旧名字"));

    w.m_aiTitleButton->click();
    // Checked without waiting: with no relay the whole job ends inside the click.
    QVERIFY(!w.m_aiTitlePending);
    QVERIFY(w.m_aiTitleButton->isEnabled());
    QCOMPARE(w.m_aiTitleButton->text(), QStringLiteral("AI 起名"));
    const QString derived = storyTitleFor(QStringLiteral("一个守灯塔的人。"), QStringLiteral("雾很重的港口。"));
    QCOMPARE(w.m_titleInput->text(), derived);
    QCOMPARE(w.m_coverTitle->text(), derived);
    QCOMPARE(w.m_titleHint->text(), TitleTexts::hintFailed(TitleTexts::noRelayReason()));
    QTest::qWait(1300);  // longer than the stand-in reply would take
    QCOMPARE(w.m_titleInput->text(), derived);
    QCOMPARE(m_fx->relay->requestCount(), 0);
}

// The Q_OBJECT class is defined in this .cpp, so its moc output has to be included here as well;
// without it the link fails.
LOOMERY_TEST_MAIN(TestStartPageWindow)
#include "tst_startpagewindow.moc"
