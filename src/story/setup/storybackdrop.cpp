/*
 * Works out the story card and the display title from the set-up form. backdropForSetup tries its
 * sources in a fixed order: the glass preset, an unedited seed, the empty form, and last a card
 * derived from the texts. The derived card takes title and tags from two keyword tables and its
 * lines from the first sentence of each text. The tables are searched for in persona and world but
 * never in the goal. Keyword matches are plain substrings, so table order settles which title
 * wins.
 */
#include "story/setup/storybackdrop.h"

#include "story/setup/storypresets.h"
#include "story/setup/storyseeds.h"

#include <QStringList>

#include <array>

namespace {

struct TitleRule
{
    const char16_t *keyword;
    const char16_t *title;
};

// First hit wins; order matters ("港" before "海", "海" before "山").
constexpr std::array<TitleRule, 22> kTitleRules{{
    {u"出租屋", u"两个人的出租屋"},
    {u"客栈", u"边关客栈"},
    {u"照相馆", u"旧照相馆"},
    {u"写字楼", u"裁员季的写字楼"},
    {u"便利店", u"凌晨三点"},
    {u"山村", u"山村族谱"},
    {u"广播站", u"最后的广播站"},
    {u"货船", u"驶向木星"},
    {u"皇宫", u"大雪封宫"},
    {u"花店", u"雨天的花店"},
    {u"旅馆", u"海边旅馆"},
    {u"网约车", u"夜班车"},
    {u"学校", u"最后一排"},
    {u"医院", u"夜班医院"},
    {u"档案", u"档案之城"},
    {u"钟表", u"慢七分钟"},
    {u"剧场", u"最后一出戏"},
    {u"矿道", u"潮水下的矿道"},
    {u"港", u"雾港"},
    {u"码头", u"码头"},
    {u"海", u"海边"},
    {u"山", u"山里"},
}};

// Groups hit independently, but storyTagsFor keeps the first three, so earlier groups take
// precedence.
struct TagGroup
{
    const char16_t *keywords;  // separated by "|"
    const char16_t *tag;
};

// Every group that hits adds its tag, in this order.
constexpr std::array<TagGroup, 13> kTagGroups{{
    {u"雨", u"雨"},
    {u"雪", u"雪"},
    {u"海|港|码头|潮", u"海"},
    {u"山|村", u"山"},
    {u"夜|凌晨|深夜", u"夜"},
    {u"民国|1941|法租界", u"民国"},
    {u"宫|王朝|古画", u"古风"},
    {u"校园|学校|高三|学生", u"校园"},
    {u"写字楼|公司|裁员|办公室", u"职场"},
    {u"船|星|轨道|科幻", u"科幻"},
    {u"档案|面具|失踪|秘密", u"悬疑"},
    {u"客栈|镖|刀", u"武侠"},
    {u"便利店|外卖|网约车", u"都市"},
}};

const QString kTagSeparator = QStringLiteral(" · ");

bool containsAny(const QString &text, const char16_t *keywords)
{
    // Empty parts are skipped because every text contains the empty string, and a stray "|" would
    // make the group hit always.
    const QStringList parts = QString::fromUtf16(keywords).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    for (const QString &k : parts) {
        if (text.contains(k, Qt::CaseSensitive))
            return true;
    }
    return false;
}

}  // namespace

QString storyTitleFor(const QString &persona, const QString &world)
{
    // Rule order decides, not which text holds the keyword: a persona with 出租屋 and a world with 海
    // give 两个人的出租屋. The line feed keeps a keyword from forming across the join.
    const QString text = world + QLatin1Char('\n') + persona;
    for (const TitleRule &rule : kTitleRules) {
        if (text.contains(QString::fromUtf16(rule.keyword), Qt::CaseSensitive))
            return QString::fromUtf16(rule.title);
    }
    return QStringLiteral("你的故事");
}

QString storyTagsFor(const QString &persona, const QString &world)
{
    const QString text = persona + QLatin1Char('\n') + world;
    QStringList tags;
    for (const TagGroup &group : kTagGroups) {
        if (containsAny(text, group.keywords))
            tags.append(QString::fromUtf16(group.tag));
    }
    if (tags.isEmpty())
        return QStringLiteral("未命名");
    // A text with 雨, 海, 夜 and 客栈 hits four groups and keeps 雨 · 海 · 夜.
    while (tags.size() > 3)
        tags.removeLast();
    return tags.join(kTagSeparator);
}

QString firstSentence(const QString &text, int maxChars)
{
    QString s = text.trimmed();
    if (s.isEmpty())
        return s;
    static const QString ends = QStringLiteral("。！？\n");
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (ends.contains(s.at(i))) {
            s.truncate(i + 1);
            break;
        }
    }
    // Drops the line feed when that was what ended the sentence.
    s = s.trimmed();
    // Counts UTF-16 units and leaves out the added mark, so the result can have maxChars + 1
    // units; a negative maxChars means no limit.
    if (maxChars >= 0 && s.size() > maxChars)
        s = s.left(maxChars).trimmed() + QStringLiteral("…");
    return s;
}

Content::StoryBackdrop backdropForSetup(const QString &preset, int seedIndex, const QString &rawPersona,
                                        const QString &rawWorld, const QString &rawGoal)
{
    if (preset == QLatin1String(kPresetGlass)) {
        return {Content::glassCoverTitle(), QStringLiteral("日常 · 秘密 · 相依"),
                QStringLiteral("新沪的雨落在朝北的窗上，屋里只有一盏灯和一张旧桌子。你把一个偷东西的少女带回了家，"
                               "她怕黑，也怕被赶走。她开始学着收拾屋子，却瞒着你偷偷出门——你们都在试探，这份信任能撑多久。")};
    }

    const QString persona = rawPersona.trimmed();
    const QString world = rawWorld.trimmed();
    const QString goal = rawGoal.trimmed();

    if (seedIndex >= 0) {
        const QList<Content::StorySeed> seeds = Content::randomSeeds();
        // A position restored from a draft may lie beyond the list.
        if (seedIndex < seeds.size()) {
            const Content::StorySeed &seed = seeds.at(seedIndex);
            // An edit to any of the three texts ends the match, and the card is derived from the
            // form instead.
            if (seed.persona == persona && seed.world == world && seed.goal == goal && !seed.blurb.isEmpty())
                return {seed.title, seed.tags, seed.blurb};
        }
    }

    if (persona.isEmpty() && world.isEmpty() && goal.isEmpty()) {
        return {QStringLiteral("还没有故事"), QStringLiteral("空白世界 · 等你落笔"),
                QStringLiteral("还没有设定。写清楚你是谁、在什么世界、放不下什么，这里就会长出一段故事背景；"
                               "也可以点「换一个故事」，随机抽一套。")};
    }

    // At least one text is filled in from here on, so lines is never empty.
    QStringList lines;
    if (!world.isEmpty())
        lines.append(QStringLiteral("故事发生在这里：%1").arg(firstSentence(world, 86)));
    if (!persona.isEmpty())
        lines.append(QStringLiteral("你是%1").arg(firstSentence(persona, 74)));
    if (!goal.isEmpty())
        lines.append(QStringLiteral("而这一切，都绕不开一件事：%1").arg(firstSentence(goal, 74)));
    return {storyTitleFor(persona, world), storyTagsFor(persona, world), lines.join(QLatin1Char('\n'))};
}

QString displayStoryTitle(const QString &storyTitle, const QString &preset, const QString &playerName)
{
    const QString title = storyTitle.trimmed();
    if (!title.isEmpty())
        return title;
    if (preset == QLatin1String(kPresetGlass))
        return Content::glassStoryTitle();
    const QString name = playerName.trimmed();
    if (!name.isEmpty())
        return name + QStringLiteral("的故事");
    return QStringLiteral("未命名的故事");
}
