/*
 * Compares fixed texts with recorded UTF-8 byte counts, so an edit that changes a text's length
 * needs a new number here. Qt Test finds the private slots by name and runs a length check once
 * for each row that the slot with the same name plus _data has filled in. Two further tests look
 * inside the long texts, at the placeholder and the line feeds, because a length alone cannot tell
 * where a character stands.
 */
#include "support/testenv.h"

#include "story/turn/narratortexts.h"
#include "story/turn/turntexts.h"

using namespace turn;

// The narrator and the recorder are briefed with fixed texts that must reach
// the model byte for byte; their UTF-8 lengths catch a lost line feed, a
// half-width comma or a dropped character.
class TurnTextsTest : public QObject
{
    Q_OBJECT

private slots:
    void longTextsHaveTheirByteLengths_data();
    void longTextsHaveTheirByteLengths();
    void shortTextsHaveTheirByteLengths_data();
    void shortTextsHaveTheirByteLengths();
    void onlyTheGlassActingTextHoldsAPlaceholder();
    void statePromptIsFramedByLineFeeds();
};

// The glass acting row counts the template with its %1 still in place, two bytes that the
// placeholder test subtracts again.
void TurnTextsTest::longTextsHaveTheirByteLengths_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bytes");
    QTest::newRow("narrator base") << narratorBaseText() << 10762;
    QTest::newRow("story growth") << storyGrowthText() << 784;
    QTest::newRow("glass character") << glassCharacterText() << 1313;
    QTest::newRow("glass structure") << glassStructureText() << 1793;
    QTest::newRow("glass acting") << glassActingTemplate() << 877;
    QTest::newRow("state prompt") << statePromptText() << 9795;
}

void TurnTextsTest::longTextsHaveTheirByteLengths()
{
    QFETCH(QString, text);
    QFETCH(int, bytes);
    // QString::size counts UTF-16 units, where a full-width comma and a half-width one are both 1.
    // In UTF-8 they take 3 bytes and 1, so swapping them shifts the count by 2, and a lost line
    // feed shifts it by 1.
    QCOMPARE(text.toUtf8().size(), bytes);
}

// Row names repeat the function names, so a failing row points straight at its text. The column
// names and types must match the QFETCH lines of the check, which fetch by name.
void TurnTextsTest::shortTextsHaveTheirByteLengths_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bytes");
    QTest::newRow("closingDirectorNote") << text::closingDirectorNote() << 307;
    QTest::newRow("commonSenseDirectorNote") << text::commonSenseDirectorNote() << 316;
    QTest::newRow("fallbackEnding") << text::fallbackEnding() << 323;
    QTest::newRow("fallbackNarration") << text::fallbackNarration() << 97;
    QTest::newRow("closingFailureNote") << text::closingFailureNote() << 54;
    QTest::newRow("failureNote") << text::failureNote() << 72;
    QTest::newRow("openingRetryLabel") << text::openingRetryLabel() << 33;
    QTest::newRow("openingTaskText") << text::openingTaskText() << 438;
    QTest::newRow("glassOpeningAddition") << text::glassOpeningAddition() << 152;
    QTest::newRow("openingUserText") << text::openingUserText() << 12;
    QTest::newRow("emptyReplyReason") << text::emptyReplyReason() << 9;
    QTest::newRow("gateSendText") << text::gateSendText() << 6;
    QTest::newRow("gateHint") << text::gateHint() << 36;
    QTest::newRow("deadSendText") << text::deadSendText() << 3;
    QTest::newRow("finishedSendText") << text::finishedSendText() << 6;
    QTest::newRow("deadHint") << text::deadHint() << 86;
    QTest::newRow("finishedHint") << text::finishedHint() << 107;
    QTest::newRow("writingSendText") << text::writingSendText() << 6;
    QTest::newRow("writingHint") << text::writingHint() << 24;
    QTest::newRow("filingSendText") << text::filingSendText() << 6;
    QTest::newRow("filingHint") << text::filingHint() << 45;
    QTest::newRow("idleSendText") << text::idleSendText() << 3;
    QTest::newRow("idleHint") << text::idleHint() << 141;
    QTest::newRow("rewindToolTip") << text::rewindToolTip() << 54;
    QTest::newRow("noRewindToolTip") << text::noRewindToolTip() << 30;
    QTest::newRow("playerSpeaksIssue") << text::playerSpeaksIssue() << 161;
    QTest::newRow("absentSpeakerIssue") << text::absentSpeakerIssue() << 173;
    QTest::newRow("timeJumpIssue") << text::timeJumpIssue() << 194;
    QTest::newRow("continuityRetryHead") << text::continuityRetryHead() << 128;
    QTest::newRow("continuityRetryTail") << text::continuityRetryTail() << 115;
    QTest::newRow("rewindHint") << text::rewindHint() << 84;
    QTest::newRow("actsFloorBlock") << text::actsFloorBlock() << 453;
    QTest::newRow("shortLengthBlock") << text::shortLengthBlock() << 142;
    QTest::newRow("longLengthBlock") << text::longLengthBlock() << 308;
    QTest::newRow("mediumLengthBlock") << text::mediumLengthBlock() << 118;
    QTest::newRow("clockBlock") << text::clockBlock() << 375;
    QTest::newRow("addressBlock") << text::addressBlock() << 51;
    QTest::newRow("finalReminderBlock") << text::finalReminderBlock() << 154;
    QTest::newRow("closingInsuranceBlock") << text::closingInsuranceBlock() << 709;
    QTest::newRow("noDossierLine") << text::noDossierLine() << 177;
    QTest::newRow("deadStatusLine") << text::deadStatusLine() << 90;
    QTest::newRow("deadStoryNote") << text::deadStoryNote() << 75;
    QTest::newRow("finishedStoryNote") << text::finishedStoryNote() << 57;
    QTest::newRow("stalledPacingBlock") << text::stalledPacingBlock() << 248;
    QTest::newRow("nearClosePacingBlock") << text::nearClosePacingBlock() << 181;
    QTest::newRow("shortClosingInsurance") << text::shortClosingInsurance() << 317;
    QTest::newRow("actsShortPacingBlock") << text::actsShortPacingBlock() << 215;
    QTest::newRow("progressReference") << text::progressReference() << 85;
    QTest::newRow("deadStateConstraint") << text::deadStateConstraint() << 159;
    QTest::newRow("finishedStateConstraint") << text::finishedStateConstraint() << 148;
    QTest::newRow("actFloorStateConstraint") << text::actFloorStateConstraint() << 293;
    QTest::newRow("stateAnswerRequest") << text::stateAnswerRequest() << 63;
}

void TurnTextsTest::shortTextsHaveTheirByteLengths()
{
    QFETCH(QString, text);
    QFETCH(int, bytes);
    QCOMPARE(text.toUtf8().size(), bytes);
}

void TurnTextsTest::onlyTheGlassActingTextHoldsAPlaceholder()
{
    // QString::arg fills all occurrences of a marker, so a single %1 gives the name just one place
    // to go. The length sum at the end relies on that.
    QCOMPARE(glassActingTemplate().count(QStringLiteral("%1")), 1);
    // Refuses a percent sign of any kind, not just %1. QVERIFY leaves the test at the first
    // failure, so the texts after a failing one are not looked at.
    for (const QString &text : {narratorBaseText(), storyGrowthText(), glassCharacterText(), glassStructureText(),
                                statePromptText()})
        QVERIFY(!text.contains(u'%'));

    // A name that itself looks like a placeholder is inserted literally.
    const QString acted = glassActingText(QStringLiteral("%2阿澈"));
    // A further arg call on the filled text would take the %2 inside the name for a marker;
    // finding it whole between its neighbouring words shows that the name went in as plain text.
    QVERIFY(acted.contains(QStringLiteral("也有瞒着%2阿澈的事")));
    // 877 is the template's length from the table above and 2 is the size of %1. The name adds 2 +
    // 2 * 3 = 8 bytes, so 883 are expected. A changed template length has to be entered in both
    // places.
    QCOMPARE(acted.toUtf8().size(), 877 - 2 + QStringLiteral("%2阿澈").toUtf8().size());
}

void TurnTextsTest::statePromptIsFramedByLineFeeds()
{
    const QString prompt = statePromptText();
    QVERIFY(prompt.startsWith(QStringLiteral("\n你是这部互动小说的导演兼记录员。\n")));
    QVERIFY(prompt.endsWith(QStringLiteral("也不要按第 8 天或第 20 轮机械收束。\n")));
    // The first and the last line feed are part of this count, which leaves 120 lines between
    // them, blank ones included.
    QCOMPARE(prompt.count(u'\n'), 121);
    // The leading line feed is one of the 1793 bytes in the table; this line also fixes its place.
    QVERIFY(glassStructureText().startsWith(QStringLiteral("\n【玻璃 · 开放故事结构】")));
}

// The moc include below has to stay, because the Q_OBJECT class is defined in this source file and
// its meta-object code is compiled through that include.
LOOMERY_TEST_MAIN(TurnTextsTest)
#include "tst_turntexts.moc"
