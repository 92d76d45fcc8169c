/*
 * Checks which continuity fault, if any, is named for a reply, and how the request to write the
 * turn again is worded. Rows pair a reply with the expected issue text, built from the shared
 * templates with the offending name or words filled in; an empty string means no fault. One table
 * runs against the fixed state of kState(), the other against states with nobody present, where
 * the check must stay silent. The retry text is compared whole, so its wording is part of the
 * contract.
 */
#include "support/testenv.h"

#include "story/turn/continuity.h"
#include "story/turn/playerlines.h"
#include "story/turn/turntexts.h"

#include <QJsonDocument>

using namespace turn;

// The continuity check reads a reply before it is shown and names the first
// fault that breaks the story.
class ContinuityTest : public QObject
{
    Q_OBJECT

private slots:
    void findsTheFirstFault_data();
    void findsTheFirstFault();
    void testsNothingWithoutPresentCharacters_data();
    void testsNothingWithoutPresentCharacters();
    void reaskText();
};

namespace {

// 玻璃 is present and also has a dossier, so may speak. 老周 and 阿珍 have dossiers but are not among
// the characters, which makes them known but absent speakers.
QJsonObject kState()
{
    return QJsonDocument::fromJson(R"({
        "characters": [{"name": "玻璃", "detail": "站在门口"}, {"name": " 店长 "}, {"name": ""}],
        "dossiers": [{"name": "玻璃"}, {"name": "老周"}, {"name": "阿珍"}]
    })").object();
}

}  // namespace

void ContinuityTest::findsTheFirstFault_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("issue");

    QTest::newRow("clean reply") << QStringLiteral("【旁白】\n灯亮着。\n【玻璃】\n你回来了。\n【店长】\n关门了。") << QString();
    QTest::newRow("the player's name as a speaker")
        << QStringLiteral("【旁白】\n门开了。\n【林深】\n我回来了。") << text::playerSpeaksIssue().arg(QStringLiteral("林深"));
    QTest::newRow("absent dossier character speaks")
        << QStringLiteral("【旁白】\n门开了。\n【老周】\n房租呢？") << text::absentSpeakerIssue().arg(QStringLiteral("老周"));
    // The reply holds three faults: 阿珍 speaks while absent, the player speaks, and the narration
    // jumps three days. The earliest in the text is the one reported.
    QTest::newRow("first fault decides")
        << QStringLiteral("【阿珍】\n喂？\n【林深】\n嗯。\n【旁白】\n三天后。") << text::absentSpeakerIssue().arg(QStringLiteral("阿珍"));
    QTest::newRow("a stranger known from nowhere may speak")
        << QStringLiteral("【旁白】\n有人敲门。\n【快递员】\n签收一下。") << QString();
    QTest::newRow("time jump in narration")
        << QStringLiteral("【旁白】\n就这样，三天后她才开口。\n【玻璃】\n嗯。") << text::timeJumpIssue().arg(QStringLiteral("三天后"));
    // Two jumps stand in one line. The issue quotes the words of the first, 10年之后, and not the
    // later 两个月过去.
    QTest::newRow("digits and other units")
        << QStringLiteral("【旁白】\n10年之后，两个月过去。") << text::timeJumpIssue().arg(QStringLiteral("10年之后"));
    // With no tag in front, the text is checked as narration would be.
    QTest::newRow("untagged text is narration")
        << QStringLiteral("两个月过去了。") << text::timeJumpIssue().arg(QStringLiteral("两个月过去"));
    // The words 三天后 that fail in narration pass here, since a character may talk about the future.
    QTest::newRow("time jump inside speech is fine")
        << QStringLiteral("【旁白】\n她笑了。\n【玻璃】\n三天后我就走。") << QString();
    QTest::newRow("一天后 and 几天后 are not jumps") << QStringLiteral("【旁白】\n一天后，几天后。") << QString();
    QTest::newRow("endings are not tested")
        << QStringLiteral("【旁白】\n雨停了。\n【结局】\n三年后，她还记得。") << QString();
}

void ContinuityTest::findsTheFirstFault()
{
    QFETCH(QString, reply);
    QFETCH(QString, issue);
    // The player's name is passed with spaces around it, yet the speaker row expects a match with
    // 【林深】 and the bare name in the issue.
    QCOMPARE(continuityIssue(reply, kState(), QStringLiteral(" 林深 ")), issue);
}

void ContinuityTest::testsNothingWithoutPresentCharacters_data()
{
    QTest::addColumn<QByteArray>("state");
    QTest::newRow("empty state") << QByteArray("{}");
    QTest::newRow("empty characters") << QByteArray(R"({"characters": [], "dossiers": [{"name": "老周"}]})");
    // A name of spaces does not count as a present character, so the absent 老周 is not reported
    // either.
    QTest::newRow("only nameless characters") << QByteArray(R"({"characters": [{"name": " "}], "dossiers": [{"name": "老周"}]})");
}

void ContinuityTest::testsNothingWithoutPresentCharacters()
{
    QFETCH(QByteArray, state);
    // With someone present, this reply would fail three ways: the player speaks, 老周 speaks while
    // absent, and three days pass.
    const QString reply = QStringLiteral("【林深】\n我来了。\n【老周】\n房租呢？\n【旁白】\n三天后。");
    QCOMPARE(continuityIssue(reply, QJsonDocument::fromJson(state).object(), QStringLiteral("林深")), QString());
}

void ContinuityTest::reaskText()
{
    const QString line = QStringLiteral("你是谁（后退一步）");
    const QString issue = text::timeJumpIssue().arg(QStringLiteral("三天后"));
    // The player's line comes first in its model block form, which its parentheses force, then the
    // instruction with the issue as a list item.
    QCOMPARE(continuityRetryText(line, issue), formatPlayerForModel(line)
                                                   + QStringLiteral("\n\n【导演指令 · 连续性返工 · 不要告诉玩家】\n上一版整段作废，请重新写这一轮。问题出在：\n- ")
                                                   + issue
                                                   + QStringLiteral("\n保留玩家这一句原本的意思和情绪，重写整段，不要解释、不要提到返工、不要道歉。"));
}

// The Q_OBJECT class is defined in a .cpp, so its moc output must be included after it.
LOOMERY_TEST_MAIN(ContinuityTest)
#include "tst_continuity.moc"
