/*
 * Checks the text of the narrator's system prompt, first block by block and then as a whole. The
 * inputs are the player's set-up, a StoryProgress with the act, clock and end flags, and the state
 * as JSON; a good part of the tests is about which of these a line is taken from. Long fixed texts
 * are compared through the functions that supply them, so rewording them does not break a test,
 * while the layout around them is spelled out here. No window or relay is used, and the tests
 * share no data beyond two small helpers.
 */
#include "support/testenv.h"

#include "story/turn/narratortexts.h"
#include "story/turn/systemprompt.h"
#include "story/turn/turntexts.h"

#include <QJsonDocument>

using namespace turn;

// The narrator's system prompt for representative set-ups and states.
class SystemPromptTest : public QObject
{
    Q_OBJECT

private slots:
    void setupBlockFallsBackForBlankValues();
    void dossierBlockOfAStoryWithoutState_data();
    void dossierBlockOfAStoryWithoutState();
    void dossierBlockOfAFullState();
    void dossierBlockReadsOddValues();
    void dossierBlockEndNotes();
    void pacingBlock_data();
    void pacingBlock();
    void promptOfANewStory();
    void actsBlockOnlyWhileTooFewActs_data();
    void actsBlockOnlyWhileTooFewActs();
    void closingTurnCarriesTheInsuranceLast();
    void glassPresetReplacesTheGrowthText();
    void lengthBlocks();
};

namespace {

// Text that does not parse gives an empty object and no error, so a literal has to be valid JSON
// for its test to check what it means to. The bytes are read as UTF-8.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// The name has spaces around it on purpose. buildSystemPrompt gets the player's name as a separate
// argument, and the prompts below have to show that argument, not this field.
StorySetup mediumSetup()
{
    StorySetup setup;
    setup.playerName = QStringLiteral(" 林深 ");
    setup.gender = QStringLiteral("男");
    setup.persona = QStringLiteral("夜班出租车司机");
    setup.world = QStringLiteral("总在下雨的海港城");
    setup.goal = QStringLiteral("找到失踪的妹妹");
    setup.preset = QStringLiteral("custom");
    setup.storyLength = QStringLiteral("medium");
    return setup;
}

}  // namespace

void SystemPromptTest::setupBlockFallsBackForBlankValues()
{
    // The arguments are name, gender, persona, world and goal. Spaces or a tab count as blank just
    // like an empty string, and each blank value has its own fallback, so the block keeps its five
    // lines whatever is left out.
    QCOMPARE(setupText(QStringLiteral(" "), QString(), QStringLiteral("\t"), QString(), QStringLiteral("  ")),
             QStringLiteral("【玩家设定】\n"
                            "玩家：无名\n"
                            "性别：未定（不得改动，旁白和他人都按这个性别称呼玩家）\n"
                            "身份：还没写。开场时从具体生活里自然带出来。\n"
                            "世界：还没写。按玩家身份现编一个可信、有细节的世界。\n"
                            "放不下的事：还没写。开场后自己长出一个具体目标。"));
    // A filled value replaces its fallback, and the name is trimmed. The remark after the gender
    // stays in both cases.
    QCOMPARE(setupText(QStringLiteral(" 阿澈 "), QStringLiteral("女"), QStringLiteral("画师"), QStringLiteral("旧城"),
                       QStringLiteral("还债")),
             QStringLiteral("【玩家设定】\n玩家：阿澈\n性别：女（不得改动，旁白和他人都按这个性别称呼玩家）\n"
                            "身份：画师\n世界：旧城\n放不下的事：还债"));
}

// A fresh story's state already holds the player's gender, so it is not an empty object. Both rows
// must still give the single line for "no dossier yet" instead of a block of empty fields.
void SystemPromptTest::dossierBlockOfAStoryWithoutState_data()
{
    QTest::addColumn<QJsonObject>("state");
    QTest::newRow("empty") << QJsonObject();
    QTest::newRow("only the player of a fresh story") << json(R"({"player":{"gender":"男"}})");
}

void SystemPromptTest::dossierBlockOfAStoryWithoutState()
{
    QFETCH(QJsonObject, state);
    QCOMPARE(statePromptBlock(state, StoryProgress()), QStringLiteral("【当前剧情档案】\n") + text::noDossierLine());
}

void SystemPromptTest::dossierBlockOfAFullState()
{
    // Most fields are filled, with gaps placed between them. The empty "side" gives no line, the
    // character with a blank name is dropped, and the events lose an empty string and the number
    // 3. An entry with a name but no details stays, as a name with nothing after the colon.
    const QJsonObject state = json(R"({
        "scene": " 便利店门口 · 雨棚在滴水 ", "mood": "试探", "chapter": "第一幕 · 湿鞋印", "act": 1,
        "progress": 35, "chapterGoal": "弄清她为什么跟着你", "recap": "她在店里偷了面包。", "main": "找到妹妹",
        "side": "", "stakes": "被店长报警", "dailyTask": "把伞还回去", "dailyTaskDone": true, "affinity": 22,
        "characters": [{"name": "玻璃", "detail": "攥着面包"}, {"name": " ", "detail": "路人"}, {"name": "店长"}],
        "dossiers": [{"name": "玻璃", "role": "偷面包的女孩", "gender": "女", "age": "", "appearance": "瘦",
                      "personality": "", "voice": "短句", "background": "", "impression": "她在怕什么",
                      "profile": "", "relation": "戒备", "affinity": 22},
                     {"name": "店长"}],
        "events": ["  她被抓住了 ", "", 3], "hints": ["问她的名字"]
    })");
    // Day and time in the block come from here, not from the JSON, which holds neither. The clock
    // counts minutes: 1290 / 60 is 21 with 30 left over, shown as 21:30.
    StoryProgress progress;
    progress.day = 2;
    progress.clock = 1290;
    // Compared as a whole, so the order of the lines is fixed too. Outer spaces are trimmed from
    // the scene and the event, the finished task gets its remark, and a person's empty fields
    // vanish together with their labels.
    QCOMPARE(statePromptBlock(state, progress),
             QStringLiteral("【当前剧情档案】\n"
                            "场景：便利店门口 · 雨棚在滴水\n"
                            "气氛：试探\n"
                            "时间：第 2 天 21:30\n"
                            "当前幕：第一幕 · 湿鞋印（本幕进度 35/100）\n"
                            "这一幕要面对：弄清她为什么跟着你\n"
                            "前情（事实卡，写新内容前先对照）：她在店里偷了面包。\n"
                            "长期目标：找到妹妹\n"
                            "这一幕的代价 / 风险：被店长报警\n"
                            "今天的小事：把伞还回去（已经做完）\n"
                            "主要关系好感：22 / 100\n"
                            "在场的人：\n"
                            "- 玻璃：攥着面包\n"
                            "- 店长：\n"
                            "人物档案（保持一致；新信息出现时可改写）：\n"
                            "- 玻璃：偷面包的女孩；女；外貌：瘦；说话风格（写台词时照这个来）：短句；"
                            "玩家认为：她在怕什么；态度：戒备；好感 22\n"
                            "- 店长：\n"
                            "最近发生：\n"
                            "- 她被抓住了\n"
                            "玩家可以尝试的方向（不要照搬成选项，也不要替他选）：\n"
                            "- 问她的名字"));
}

void SystemPromptTest::dossierBlockReadsOddValues()
{
    StoryProgress progress;
    // Different from the act 2 in the JSON, so that the checks can tell the two apart: the state's
    // own act goes first and this one is the fallback.
    progress.act = 4;
    const QString block = statePromptBlock(
        json(R"({"chapter": "  ", "act": 2, "dossiers": [{"name": "甲", "affinity": "80"}, {"name": "乙", "affinity": 80},
                 {"name": "丙", "gender": "", "age": "30 岁"}]})"),
        progress);
    // The chapter is blank, so the line is built from the act number, and the missing progress is
    // shown as 0.
    QVERIFY(block.contains(QStringLiteral("\n当前幕：第 2 幕（本幕进度 0/100）\n")));
    QVERIFY(block.contains(QStringLiteral("\n主要关系好感：0 / 100\n")));
    // The affinity "80" is a string and is left out, while the number 80 in the next entry is
    // shown. A wrong type is treated like a missing value, not converted.
    QVERIFY(block.contains(QStringLiteral("\n- 甲：\n")));
    QVERIFY(block.contains(QStringLiteral("\n- 乙：好感 80\n")));
    // Nothing follows the last person: without events and hints their headings are left out as
    // well. The empty gender leaves no stray separator before the age.
    QVERIFY(block.endsWith(QStringLiteral("\n- 丙：30 岁")));

    // Without an act of its own the story's act is shown.
    QVERIFY(statePromptBlock(json(R"({"scene": "屋里"})"), progress)
                .contains(QStringLiteral("\n当前幕：第 4 幕（本幕进度 0/100）\n")));
}

void SystemPromptTest::dossierBlockEndNotes()
{
    const QJsonObject finished = json(R"({"scene": "屋里", "finished": true})");
    StoryProgress progress;
    // The ending is read from the state's own "finished" here; the StoryProgress is still at its
    // defaults.
    QVERIFY(statePromptBlock(finished, progress).endsWith(QStringLiteral("\n") + text::finishedStoryNote()));

    // Death is set in the progress while the state still says finished. The dead note then takes
    // the place of the finished one, so the narrator is not given two different instructions for
    // the end. A status line is added after the affinity as well.
    progress.dead = true;
    const QString dead = statePromptBlock(finished, progress);
    QVERIFY(dead.contains(QStringLiteral("\n主要关系好感：0 / 100\n") + text::deadStatusLine()));
    QVERIFY(dead.endsWith(QStringLiteral("\n") + text::deadStoryNote()));
    QVERIFY(!dead.contains(text::finishedStoryNote()));
}

void SystemPromptTest::pacingBlock_data()
{
    QTest::addColumn<int>("act");
    QTest::addColumn<int>("stalled");
    QTest::addColumn<int>("stateProgress");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<QString>("expected");

    // The number is the least count of acts for a medium story, the length that the test passes
    // for each row.
    const QString actsShort = text::actsShortPacingBlock().arg(3);
    const QString gap = QStringLiteral("\n\n");
    // Two turns without movement are enough for the stalled text, one is not, as the next row
    // shows. Since act 1 is below the three acts needed, the note about too few acts follows it.
    QTest::newRow("stalled in act 1") << 1 << 2 << 40 << 5 << false
                                      << text::stalledPacingBlock() + gap + actsShort;
    // The story is short of acts here too, yet the block is empty: that note comes along with the
    // stalled or near-close text and does not appear by itself.
    QTest::newRow("nothing applies") << 1 << 1 << 40 << 5 << false << QString();
    QTest::newRow("near the close in act 1") << 1 << 0 << 70 << 5 << false
                                             << text::nearClosePacingBlock() + gap + actsShort;
    // Both texts apply, with the stalled one first. Act 3 of 3 is enough, so the note about acts
    // is gone.
    QTest::newRow("both in act 3") << 3 << 3 << 90 << 5 << false
                                   << text::stalledPacingBlock() + gap + text::nearClosePacingBlock();
    // With 100 player lines the story has to close, so the closing text stands where the demand
    // for more acts would be. Keeping both would tell the narrator to go on and to end at once.
    QTest::newRow("closing turn") << 1 << 2 << 10 << 100 << false
                                  << text::stalledPacingBlock() + gap + text::shortClosingInsurance();
    // A finished story gets no pacing at all, even with the stalled, near-close and closing values
    // all reached.
    QTest::newRow("finished story") << 1 << 5 << 90 << 100 << true << QString();
}

void SystemPromptTest::pacingBlock()
{
    QFETCH(int, act);
    QFETCH(int, stalled);
    QFETCH(int, stateProgress);
    QFETCH(int, lines);
    QFETCH(bool, finished);
    QFETCH(QString, expected);

    StoryProgress progress;
    progress.act = act;
    progress.stalledTurns = stalled;
    progress.playerLines = lines;
    progress.finished = finished;
    // Only the progress inside the act is read from the state; act, stalled turns, line count and
    // the finished flag come from the StoryProgress.
    const QJsonObject state{{QStringLiteral("progress"), stateProgress}};
    // The namespace has to be written out, because inside the class the plain name finds the test
    // slot instead of the function under test.
    QCOMPARE(turn::pacingBlock(state, QStringLiteral("medium"), progress), expected);
}

void SystemPromptTest::promptOfANewStory()
{
    StoryProgress progress;  // act 1, day 1, 19:30, no lines yet
    const QString prompt = buildSystemPrompt(mediumSetup(), QStringLiteral("林深"), progress, QJsonObject(), QString());
    // The whole prompt in order, joined by blank lines. The empty pacing block keeps its place and
    // so leaves a double gap, but the empty task text passed above leaves none. Whoever adds or
    // moves a block has to change this list with it.
    const QString expected = QStringList{
        narratorBaseText(),
        QStringLiteral("【玩家设定】\n玩家：林深\n性别：男（不得改动，旁白和他人都按这个性别称呼玩家）\n"
                       "身份：夜班出租车司机\n世界：总在下雨的海港城\n放不下的事：找到失踪的妹妹"),
        storyGrowthText(),
        text::actsFloorBlock().arg(QStringLiteral("1"), QStringLiteral("3")),
        text::mediumLengthBlock(),
        QStringLiteral("【当前剧情档案】\n") + text::noDossierLine(),
        QString(),  // the pacing block, empty, still takes its place
        text::clockBlock().arg(QStringLiteral("1"), QStringLiteral("晚上"), QStringLiteral("19:30")),
        QStringLiteral("【称呼】\n旁白和人物都叫玩家「林深」。"),
        text::finalReminderBlock(),
    }.join(QStringLiteral("\n\n"));
    QCOMPARE(prompt, expected);
    // Four line breaks in a row: two before the empty pacing block and two after it.
    QVERIFY(prompt.contains(text::noDossierLine() + QStringLiteral("\n\n\n\n【现在】\n第 1 天，晚上 19:30。")));

    // A task text goes right before the final reminder.
    const QString opening = buildSystemPrompt(mediumSetup(), QStringLiteral("林深"), progress, QJsonObject(),
                                              QStringLiteral("【本次任务】开场"));
    QVERIFY(opening.endsWith(QStringLiteral("「林深」。\n\n【本次任务】开场\n\n") + text::finalReminderBlock()));
}

void SystemPromptTest::actsBlockOnlyWhileTooFewActs_data()
{
    QTest::addColumn<int>("act");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<bool>("dead");
    QTest::addColumn<bool>("present");
    // A medium story needs three acts, so the block shows in acts 1 and 2 and goes in act 3. The
    // last three rows stay in act 1 and switch it off for other reasons: the closing turn, a
    // finished story and a dead player.
    QTest::newRow("act 1") << 1 << 3 << false << false << true;
    QTest::newRow("act 2") << 2 << 3 << false << false << true;
    QTest::newRow("act 3 of 3") << 3 << 3 << false << false << false;
    QTest::newRow("closing turn") << 1 << 100 << false << false << false;
    QTest::newRow("finished") << 1 << 3 << true << false << false;
    QTest::newRow("dead") << 1 << 3 << false << true << false;
}

void SystemPromptTest::actsBlockOnlyWhileTooFewActs()
{
    QFETCH(int, act);
    QFETCH(int, lines);
    QFETCH(bool, finished);
    QFETCH(bool, dead);
    QFETCH(bool, present);

    StoryProgress progress;
    progress.act = act;
    progress.playerLines = lines;
    progress.finished = finished;
    progress.dead = dead;
    const QString prompt = buildSystemPrompt(mediumSetup(), QStringLiteral("林深"), progress, QJsonObject(), QString());
    // The heading alone decides whether the block is there. Where it should be, the next check
    // also compares the full text with the current act and the 3 filled in.
    QCOMPARE(prompt.contains(QStringLiteral("【幕数还不够，不能完卷】")), present);
    if (present)
        QVERIFY(prompt.contains(text::actsFloorBlock().arg(QString::number(act), QStringLiteral("3"))));
}

void SystemPromptTest::closingTurnCarriesTheInsuranceLast()
{
    StoryProgress progress;
    progress.act = 2;
    // The 100th line is the closing turn for a medium story, although act 2 is still short of the
    // three acts. The long closing text then comes after the final reminder, and the short one
    // appears earlier, from the pacing block.
    progress.playerLines = 100;
    const QString prompt = buildSystemPrompt(mediumSetup(), QStringLiteral("林深"), progress, QJsonObject(), QString());
    QVERIFY(prompt.endsWith(text::finalReminderBlock() + QStringLiteral("\n\n") + text::closingInsuranceBlock()));
    QVERIFY(prompt.contains(text::shortClosingInsurance()));

    // One line below the limit. Neither closing text may appear, and the final reminder is the end
    // of the prompt again.
    progress.playerLines = 99;
    const QString ordinary = buildSystemPrompt(mediumSetup(), QStringLiteral("林深"), progress, QJsonObject(), QString());
    QVERIFY(ordinary.endsWith(text::finalReminderBlock()));
    QVERIFY(!ordinary.contains(text::closingInsuranceBlock()));
    QVERIFY(!ordinary.contains(text::shortClosingInsurance()));
}

void SystemPromptTest::glassPresetReplacesTheGrowthText()
{
    StorySetup setup = mediumSetup();
    setup.preset = QStringLiteral("glass");
    const QString prompt = buildSystemPrompt(setup, QStringLiteral("阿澈"), StoryProgress(), QJsonObject(), QString());
    // This preset puts three texts where the general growth text would be, the last of them built
    // with the player's name. The check below includes the neighbours on both sides, so their
    // place between set-up and acts block is fixed as well.
    const QString glass = glassCharacterText() + QStringLiteral("\n\n【本故事既定结构】\n") + glassStructureText()
                          + QStringLiteral("\n\n") + glassActingText(QStringLiteral("阿澈"));
    QVERIFY(prompt.contains(QStringLiteral("放不下的事：找到失踪的妹妹\n\n") + glass + QStringLiteral("\n\n【幕数还不够")));
    // The name has to reach the preset's own text too, not just the set-up block checked on the
    // next line.
    QVERIFY(prompt.contains(QStringLiteral("也有瞒着阿澈的事")));
    QVERIFY(prompt.contains(QStringLiteral("玩家：阿澈\n")));
    QVERIFY(!prompt.contains(storyGrowthText()));
}

void SystemPromptTest::lengthBlocks()
{
    QCOMPARE(lengthBlock(QStringLiteral("short")), text::shortLengthBlock());
    QCOMPARE(lengthBlock(QStringLiteral("long")), text::longLengthBlock());
    // The key is matched with its exact case, so "Short" counts as unknown. Unknown and empty
    // values get the medium text, never an empty block.
    QCOMPARE(lengthBlock(QStringLiteral("Short")), text::mediumLengthBlock());
    QCOMPARE(lengthBlock(QString()), text::mediumLengthBlock());
}

LOOMERY_TEST_MAIN(SystemPromptTest)
#include "tst_systemprompt.moc"
