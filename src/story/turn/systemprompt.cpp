/*
 * Builds the narrator's system prompt as a list of text blocks joined by blank lines.
 * buildSystemPrompt fixes their order and decides which conditional blocks go in; statePromptBlock
 * and pacingBlock turn the story state into the dossier and the instructions for this turn. State
 * values pass through tolerant readers, so a missing or mistyped field leaves out its line or
 * takes a default. In the dossier, the day, the clock and the player's death come from
 * StoryProgress, not from the state.
 */
#include "story/turn/systemprompt.h"

#include "story/setup/storypresets.h"
#include "story/turn/narratortexts.h"
#include "story/turn/pacing.h"
#include "story/turn/statevalues.h"
#include "story/turn/storyclock.h"
#include "story/turn/turntexts.h"

#include <QJsonArray>
#include <QStringList>

namespace {

// The trimmed value is what gets used, so spaces around a typed value do not reach the prompt and
// a value of spaces alone counts as missing.
QString orFallback(const QString &value, const QString &fallback)
{
    const QString trimmed = value.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

// Lets numbers be passed to the QString::arg overload that fills several placeholders in one pass.
// With plain ints, arg(act, minActs) would take the second one as a field width.
QString number(int value)
{
    return QString::number(value);
}

// "- name：detail" lines of the present characters.
void appendCharacters(QStringList &lines, const QJsonArray &characters)
{
    lines.append(QStringLiteral("在场的人："));
    for (const QJsonValue &element : characters) {
        const QJsonObject character = element.toObject();
        const QString name = turn::readText(character.value(QLatin1String("name")));
        // An element that is not an object converts to an empty one, has no name and is skipped
        // here as well.
        if (name.isEmpty())
            continue;
        lines.append(QStringLiteral("- %1：%2").arg(name, turn::readText(character.value(QLatin1String("detail")))));
    }
}

// Collects the filled fields as pieces joined by ；, so an empty field leaves no label or separator
// behind. The caller checks the name first; a blank one would give a line without a subject.
QString dossierLine(const QJsonObject &dossier)
{
    auto field = [&dossier](const char *key) { return turn::readText(dossier.value(QLatin1String(key))); };
    QStringList pieces;
    auto add = [&pieces](const QString &label, const QString &value) {
        if (!value.isEmpty())
            pieces.append(label + value);
    };
    add(QString(), field("role"));
    const QString gender = field("gender");
    const QString age = field("age");
    // Gender and age share one piece; trimming removes the space left over when only one of them
    // is known.
    if (!gender.isEmpty() || !age.isEmpty())
        pieces.append((gender + u' ' + age).trimmed());
    add(QStringLiteral("外貌："), field("appearance"));
    add(QStringLiteral("性格："), field("personality"));
    add(QStringLiteral("说话风格（写台词时照这个来）："), field("voice"));
    add(QStringLiteral("背景："), field("background"));
    add(QStringLiteral("玩家认为："), field("impression"));
    add(QStringLiteral("已知："), field("profile"));
    add(QStringLiteral("态度："), field("relation"));
    // The lower limit -1 keeps negative values recognisable: -5 is raised to -1 and then left out
    // instead of showing as 0, while 150 shows as 100.
    const std::optional<int> affinity =
        turn::wholeNumberWithin(dossier.value(QLatin1String("affinity")), -1, turn::kMaxAffinity);
    if (affinity && *affinity >= 0)
        pieces.append(QStringLiteral("好感 %1").arg(*affinity));
    return QStringLiteral("- %1：%2").arg(field("name"), pieces.join(u'；'));
}

// The heading is added before the entries are looked at, so a list holding only blank or non-text
// items still leaves its heading in the prompt. Callers leave out empty arrays themselves.
void appendTextList(QStringList &lines, const QString &heading, const QJsonArray &items)
{
    lines.append(heading);
    for (const QJsonValue &item : items) {
        const QString entry = turn::readText(item);
        if (!entry.isEmpty())
            lines.append(QStringLiteral("- ") + entry);
    }
}

}  // namespace

// The fallbacks for persona, world and goal are instructions to the narrator to invent the missing
// part. Values are joined with + and not with arg, so a percent sign typed by the player is never
// taken for a placeholder.
QString setupText(const QString &name, const QString &gender, const QString &persona, const QString &world,
                  const QString &goal)
{
    QStringList lines;
    lines.append(QStringLiteral("【玩家设定】"));
    lines.append(QStringLiteral("玩家：") + orFallback(name, QStringLiteral("无名")));
    lines.append(QStringLiteral("性别：") + orFallback(gender, QStringLiteral("未定"))
                 + QStringLiteral("（不得改动，旁白和他人都按这个性别称呼玩家）"));
    lines.append(QStringLiteral("身份：") + orFallback(persona, QStringLiteral("还没写。开场时从具体生活里自然带出来。")));
    lines.append(QStringLiteral("世界：")
                 + orFallback(world, QStringLiteral("还没写。按玩家身份现编一个可信、有细节的世界。")));
    lines.append(QStringLiteral("放不下的事：") + orFallback(goal, QStringLiteral("还没写。开场后自己长出一个具体目标。")));
    return lines.join(u'\n');
}

namespace turn {

QString lengthBlock(const QString &storyLength)
{
    if (storyLength == QLatin1String(kLengthShort))
        return text::shortLengthBlock();
    if (storyLength == QLatin1String(kLengthLong))
        return text::longLengthBlock();
    return text::mediumLengthBlock();
}

// Adds one line per known fact, in a fixed order from the scene down to the closing note. A state
// that counts as empty gets only the heading and the opening instruction, without time or
// affinity.
QString statePromptBlock(const QJsonObject &state, const StoryProgress &progress)
{
    QStringList lines;
    lines.append(QStringLiteral("【当前剧情档案】"));
    if (isStoryStateEmpty(state)) {
        lines.append(text::noDossierLine());
        return lines.join(u'\n');
    }

    auto value = [&state](const char *key) { return state.value(QLatin1String(key)); };
    auto addText = [&lines, &value](const QString &label, const char *key) {
        const QString shown = readText(value(key));
        if (!shown.isEmpty())
            lines.append(label + shown);
    };

    addText(QStringLiteral("场景："), "scene");
    addText(QStringLiteral("气氛："), "mood");
    lines.append(QStringLiteral("时间：第 %1 天 %2").arg(number(progress.day), clockText(progress.clock)));

    // Without a chapter title the act number stands in, taken from the state if it is a whole
    // number there and from progress otherwise: act 3 gives 第 3 幕.
    QString chapter = readText(value("chapter"));
    if (chapter.isEmpty())
        chapter = QStringLiteral("第 %1 幕").arg(readInt(value("act"), progress.act));
    lines.append(QStringLiteral("当前幕：%1（本幕进度 %2/100）").arg(chapter, number(readInt(value("progress"), 0))));

    addText(QStringLiteral("这一幕要面对："), "chapterGoal");
    addText(QStringLiteral("前情（事实卡，写新内容前先对照）："), "recap");
    addText(QStringLiteral("长期目标："), "main");
    addText(QStringLiteral("支线："), "side");
    addText(QStringLiteral("这一幕的代价 / 风险："), "stakes");

    const QString dailyTask = readText(value("dailyTask"));
    if (!dailyTask.isEmpty()) {
        QString line = QStringLiteral("今天的小事：") + dailyTask;
        // toBool gives false for anything but a JSON boolean, so a text "true" does not mark the
        // task as done.
        if (value("dailyTaskDone").toBool())
            line += QStringLiteral("（已经做完）");
        lines.append(line);
    }

    // This line is always shown: a missing or fractional affinity counts as 0, and a negative one
    // is raised to 0, unlike in dossierLine, where it is left out.
    lines.append(QStringLiteral("主要关系好感：%1 / 100")
                     .arg(wholeNumberWithin(value("affinity"), 0, kMaxAffinity).value_or(0)));
    if (progress.dead)
        lines.append(text::deadStatusLine());

    // toArray gives an empty array for other types, so a list stored as a single value is left out
    // together with its heading.
    const QJsonArray characters = value("characters").toArray();
    if (!characters.isEmpty())
        appendCharacters(lines, characters);

    const QJsonArray dossiers = value("dossiers").toArray();
    if (!dossiers.isEmpty()) {
        lines.append(QStringLiteral("人物档案（保持一致；新信息出现时可改写）："));
        for (const QJsonValue &element : dossiers) {
            const QJsonObject dossier = element.toObject();
            if (!isBlank(dossier.value(QLatin1String("name"))))
                lines.append(dossierLine(dossier));
        }
    }

    const QJsonArray events = value("events").toArray();
    if (!events.isEmpty())
        appendTextList(lines, QStringLiteral("最近发生："), events);
    const QJsonArray hints = value("hints").toArray();
    if (!hints.isEmpty())
        appendTextList(lines, QStringLiteral("玩家可以尝试的方向（不要照搬成选项，也不要替他选）："), hints);

    // Death goes first, so a state that is also marked finished gets only the note about death.
    if (progress.dead)
        lines.append(text::deadStoryNote());
    else if (value("finished").toBool())
        lines.append(text::finishedStoryNote());
    return lines.join(u'\n');
}

// The stalled and near-close blocks can both apply, for example with 2 stalled turns and a
// progress of 70. At most one further block follows them: the closing insurance or the reminder
// that acts are missing.
QString pacingBlock(const QJsonObject &state, const QString &storyLength, const StoryProgress &progress)
{
    if (progress.finished)
        return QString();

    QStringList blocks;
    const bool stalled = progress.stalledTurns >= 2;
    const bool nearClose = readInt(state.value(QLatin1String("progress")), 0) >= 70;
    if (stalled)
        blocks.append(text::stalledPacingBlock());
    if (nearClose)
        blocks.append(text::nearClosePacingBlock());
    const int minActs = minActsForEnding(storyLength);
    // These two contradict each other, as one asks for an ending and the other forbids 【结局】, so a
    // turn that must close never gets the second, even with too few acts.
    if (mustCloseThisTurn(storyLength, progress))
        blocks.append(text::shortClosingInsurance());
    else if ((stalled || nearClose) && progress.act < minActs)
        blocks.append(text::actsShortPacingBlock().arg(minActs));
    return blocks.join(QStringLiteral("\n\n"));
}

// Uses narratorName wherever the player is named; setup.playerName is the raw input and stays out
// of the prompt.
QString buildSystemPrompt(const StorySetup &setup, const QString &narratorName, const StoryProgress &progress,
                          const QJsonObject &state, const QString &extra)
{
    const bool closing = mustCloseThisTurn(setup.storyLength, progress);
    const int minActs = minActsForEnding(setup.storyLength);

    QStringList blocks;
    blocks.append(narratorBaseText());
    blocks.append(setupText(narratorName, setup.gender, setup.persona, setup.world, setup.goal));
    if (setup.preset == QLatin1String(kPresetGlass)) {
        blocks.append(glassCharacterText());
        blocks.append(QStringLiteral("【本故事既定结构】\n") + glassStructureText());
        blocks.append(glassActingText(narratorName));
    } else {
        blocks.append(storyGrowthText());
    }
    // The act floor forbids 【结局】, so it is left out on a closing turn, where the last block
    // demands an ending, and once the story has finished or the player is dead.
    if (!progress.finished && !progress.dead && progress.act < minActs && !closing)
        blocks.append(text::actsFloorBlock().arg(number(progress.act), number(minActs)));
    blocks.append(lengthBlock(setup.storyLength));
    blocks.append(statePromptBlock(state, progress));
    blocks.append(pacingBlock(state, setup.storyLength, progress));
    blocks.append(text::clockBlock().arg(number(progress.day), periodText(progress.clock), clockText(progress.clock)));
    blocks.append(text::addressBlock().arg(narratorName));
    if (!extra.isEmpty())
        blocks.append(extra);
    blocks.append(text::finalReminderBlock());
    // Has to stay last: its text overrides the earlier demands to leave a hook or wait for the
    // player's choice.
    if (closing)
        blocks.append(text::closingInsuranceBlock());
    return blocks.join(QStringLiteral("\n\n"));
}

}  // namespace turn
