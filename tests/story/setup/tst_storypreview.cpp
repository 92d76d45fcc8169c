/*
 * Checks, without any window, the functions that turn the set-up texts into a title, tags, a
 * backdrop, a display title and cover colours. The title and tag tables pin down precedence as
 * much as wording, since one text can match several keyword rules. backdropForSetup() picks
 * between the glass card, an untouched seed's own card, an invitation for an empty form and a card
 * derived from the texts. The derived card takes its title and tags from storyTitleFor() and
 * storyTagsFor(), so a change to their rules shows up in the backdrop tests too.
 */
#include "story/setup/covertone.h"
#include "story/setup/storybackdrop.h"
#include "story/setup/storypresets.h"
#include "story/setup/storyseeds.h"
#include "support/testenv.h"

// The tests share no members and need no init(), so they do not depend on the order in which they
// run.
class TestStoryPreview : public QObject
{
    Q_OBJECT

private slots:
    void storyTitleFor_data();
    void storyTitleFor();
    void storyTagsFor_data();
    void storyTagsFor();
    void firstSentence_data();
    void firstSentence();

    void glassBackdropIgnoresTheForm();
    void untouchedSeedShowsItsOwnCard();
    void editedOrUnknownSeedIsDerived_data();
    void editedOrUnknownSeedIsDerived();
    void emptyFormShowsTheInvitation();
    void derivedBackdropLines();

    void displayStoryTitle_data();
    void displayStoryTitle();

    void coverStops_data();
    void coverStops();
    void coverStyleSheetCarriesTheStops();
};

// The title comes from the first rule that matches anywhere in the persona or world. The order of
// the rules decides, not the position of the words in the text.
void TestStoryPreview::storyTitleFor_data()
{
    // QTest stores a plain literal in a row as a QString read from UTF-8, so the columns must be
    // declared as QString.
    QTest::addColumn<QString>("persona");
    QTest::addColumn<QString>("world");
    QTest::addColumn<QString>("title");
    QTest::newRow("rented room") << "" << "新沪，一间出租屋。" << "两个人的出租屋";
    QTest::newRow("港 before 海") << "" << "雨夜的港口，海风很冷。" << "雾港";
    // 海 stands first in the text, yet the school title wins because its rule comes earlier.
    QTest::newRow("rule order, not text order") << "" << "海边的一所学校" << "最后一排";
    QTest::newRow("persona is searched too") << "一个客栈掌柜" << "边关" << "边关客栈";
    QTest::newRow("earlier rule in persona beats later in world") << "货船上的厨师" << "一家花店"
                                                                  << "驶向木星";
    QTest::newRow("last rule") << "" << "山路" << "山里";
    // Both texts are filled but match no rule, so the result is the same default as for two empty
    // texts.
    QTest::newRow("no keyword") << "一个记者" << "一座城" << "你的故事";
    QTest::newRow("nothing") << "" << "" << "你的故事";
}

void TestStoryPreview::storyTitleFor()
{
    QFETCH(QString, persona);
    QFETCH(QString, world);
    QFETCH(QString, title);
    // The slot has the same name as the function under test and hides it inside the class, so the
    // leading :: is required.
    QCOMPARE(::storyTitleFor(persona, world), title);
}

// Tags come out in the fixed order of their groups, at most one per group and three in all, joined
// by " · ".
void TestStoryPreview::storyTagsFor_data()
{
    QTest::addColumn<QString>("persona");
    QTest::addColumn<QString>("world");
    QTest::addColumn<QString>("tags");
    // In the text 夜 comes before 海; in the result it comes after it.
    QTest::newRow("rain, sea, night") << "" << "雨夜的港口，海风很冷。" << "雨 · 海 · 夜";
    QTest::newRow("group order, not text order") << "夜里下雪" << "" << "雪 · 夜";
    // Snow, night, student, company and ship match five groups, and the last two are dropped.
    QTest::newRow("five groups keep three") << "雪夜里的学生在公司的船上" << "" << "雪 · 夜 · 校园";
    QTest::newRow("one tag per group") << "雨雨雨" << "雨" << "雨";
    // The year alone is enough; the word 民国 does not occur in the text.
    QTest::newRow("1941 is 民国") << "" << "1941 年的北平" << "民国";
    QTest::newRow("persona and world together") << "一个镖师" << "便利店" << "武侠 · 都市";
    QTest::newRow("no tag") << "一个记者" << "一座城" << "未命名";
}

void TestStoryPreview::storyTagsFor()
{
    QFETCH(QString, persona);
    QFETCH(QString, world);
    QFETCH(QString, tags);
    QCOMPARE(::storyTagsFor(persona, world), tags);
}

// A sentence ends at 。, ！, ？ or a line feed. The mark is kept and the line feed is not. Outer
// blanks are dropped, and a longer sentence is cut to maxChars with an ellipsis added.
void TestStoryPreview::firstSentence_data()
{
    const QString hundred = QString(100, QChar(u'字'));
    const QString seventyFour = QString(74, QChar(u'字'));
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two sentences") << "第一句。第二句。" << 74 << "第一句。";
    QTest::newRow("exclamation, outer blanks") << "  开头有空格！后面  " << 74 << "开头有空格！";
    QTest::newRow("question") << "谁？没人。" << 74 << "谁？";
    QTest::newRow("line feed ends a sentence") << "第一行\n第二行" << 74 << "第一行";
    QTest::newRow("empty") << "   " << 74 << "";
    // 100 characters become 74 plus the ellipsis, 75 in all.
    QTest::newRow("long text is cut") << hundred << 74 << seventyFour + QStringLiteral("…");
    // At exactly 74 nothing is cut, so no ellipsis may appear.
    QTest::newRow("exactly the limit") << seventyFour << 74 << seventyFour;
    // The cut after 74 characters takes 73 and the blank. The blank is trimmed before the ellipsis
    // is added, so the result has 74 characters and not 75.
    QTest::newRow("cut is trimmed before the ellipsis")
        << QString(73, QChar(u'字')) + QStringLiteral(" 还有很多很多") << 74
        << QString(73, QChar(u'字')) + QStringLiteral("…");
}

void TestStoryPreview::firstSentence()
{
    QFETCH(QString, text);
    QFETCH(int, maxChars);
    QFETCH(QString, expected);
    QCOMPARE(::firstSentence(text, maxChars), expected);
    // The ellipsis comes on top of the limit, hence the one extra character.
    QVERIFY(::firstSentence(text, maxChars).size() <= maxChars + 1);
}

// The seed index and the texts passed in would each lead to another card; the glass preset has to
// win over all of them.
void TestStoryPreview::glassBackdropIgnoresTheForm()
{
    const Content::StoryBackdrop b = backdropForSetup(QStringLiteral("glass"), 3, QStringLiteral("一个记者"),
                                                      QStringLiteral("港城"), QString());
    QCOMPARE(b.title, QStringLiteral("玻璃 · 两个人的出租屋"));
    QCOMPARE(b.tags, QStringLiteral("日常 · 秘密 · 相依"));
    QVERIFY(b.text.startsWith(QStringLiteral("新沪的雨落在朝北的窗上")));
    QVERIFY(b.text.endsWith(QStringLiteral("这份信任能撑多久。")));
}

// Goes through the whole table, so a seed added later is covered too. The index alone is not
// enough: the trimmed texts must equal those of the seed.
void TestStoryPreview::untouchedSeedShowsItsOwnCard()
{
    const QList<Content::StorySeed> seeds = Content::randomSeeds();
    for (int i = 0; i < seeds.size(); ++i) {
        const Content::StorySeed &s = seeds.at(i);
        // Blanks around the field texts do not hide the seed.
        const Content::StoryBackdrop b = backdropForSetup(QStringLiteral("custom"), i, s.persona + QStringLiteral("\n"),
                                                          QStringLiteral(" ") + s.world, s.goal);
        QCOMPARE(b.title, s.title);
        QCOMPARE(b.tags, s.tags);
        QCOMPARE(b.text, s.blurb);
    }
}

void TestStoryPreview::editedOrUnknownSeedIsDerived_data()
{
    // The rows keep this seed's texts and vary either the index or one text, so each breaks the
    // match in one place only.
    const Content::StorySeed five = Content::randomSeeds().at(5);
    QTest::addColumn<int>("seedIndex");
    QTest::addColumn<QString>("persona");
    QTest::addColumn<QString>("world");
    QTest::addColumn<QString>("goal");
    QTest::newRow("world edited") << 5 << five.persona << five.world + QStringLiteral("又下雨了。") << five.goal;
    QTest::newRow("no seed index") << -1 << five.persona << five.world << five.goal;
    QTest::newRow("index of another seed") << 6 << five.persona << five.world << five.goal;
    // This index must be caught before the table is read, as QList::at() asserts on an index out
    // of range. The row tests that bound only while the table has no more than 26 seeds.
    QTest::newRow("index past the table") << 26 << five.persona << five.world << five.goal;
}

void TestStoryPreview::editedOrUnknownSeedIsDerived()
{
    QFETCH(int, seedIndex);
    QFETCH(QString, persona);
    QFETCH(QString, world);
    QFETCH(QString, goal);
    const Content::StoryBackdrop b = backdropForSetup(QStringLiteral("custom"), seedIndex, persona, world, goal);
    // The functions are called with trimmed texts, as the derived card ignores blanks around the
    // fields.
    QCOMPARE(b.title, ::storyTitleFor(persona.trimmed(), world.trimmed()));
    QCOMPARE(b.tags, ::storyTagsFor(persona.trimmed(), world.trimmed()));
    QVERIFY(b.text.startsWith(QStringLiteral("故事发生在这里：")));
}

// Fields holding only blanks or a line feed count as empty.
void TestStoryPreview::emptyFormShowsTheInvitation()
{
    const Content::StoryBackdrop b = backdropForSetup(QStringLiteral("blank"), -1, QStringLiteral("  "),
                                                      QStringLiteral("\n"), QString());
    QCOMPARE(b.title, QStringLiteral("还没有故事"));
    QCOMPARE(b.tags, QStringLiteral("空白世界 · 等你落笔"));
    QVERIFY(b.text.startsWith(QStringLiteral("还没有设定。")));
}

void TestStoryPreview::derivedBackdropLines()
{
    // Only a goal: one line, default title and tag.
    Content::StoryBackdrop b = backdropForSetup(QStringLiteral("custom"), -1, QString(), QString(),
                                                QStringLiteral("把信送到。别的不管。"));
    QCOMPARE(b.title, QStringLiteral("你的故事"));
    QCOMPARE(b.tags, QStringLiteral("未命名"));
    // Empty fields add no line, not even a blank one, and only the first sentence of the goal is
    // used, so 别的不管 is gone.
    QCOMPARE(b.text, QStringLiteral("而这一切，都绕不开一件事：把信送到。"));

    // All three: world first, then persona, then goal, one line each.
    b = backdropForSetup(QStringLiteral("custom"), -1, QStringLiteral("一个记者。爱喝酒。"),
                         QStringLiteral("雨夜的港口。"), QStringLiteral("查清真相"));
    QCOMPARE(b.title, QStringLiteral("雾港"));
    // The persona is cut to its first sentence and put behind 你是. The goal has no closing mark and
    // none is added.
    QCOMPARE(b.text, QStringLiteral("故事发生在这里：雨夜的港口。\n你是一个记者。\n而这一切，都绕不开一件事：查清真相"));
}

// The choices in order are the trimmed own title, the fixed title of the glass preset, the
// player's name with 的故事, and the untitled text.
void TestStoryPreview::displayStoryTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("own title, trimmed") << " 雨港 " << "glass" << "林一" << "雨港";
    // A name is given as well, but the preset comes before it.
    QTest::newRow("glass") << "" << "glass" << "林一" << "玻璃 · 出租屋";
    // A title of blanks counts as none, and the name is trimmed before it is used.
    QTest::newRow("player's story") << "  " << "custom" << " 林一 " << "林一的故事";
    QTest::newRow("nothing") << "" << "custom" << "" << "未命名的故事";
}

void TestStoryPreview::displayStoryTitle()
{
    QFETCH(QString, title);
    QFETCH(QString, preset);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(::displayStoryTitle(title, preset, name), expected);
}

// The tags choose a pair of colours, and the theme decides how far the accents are mixed in. The
// bookcase row fits 30 % accent: red is 46 × 0.7 + 91 × 0.3 = 59.5, which becomes 60, or 3c.
void TestStoryPreview::coverStops_data()
{
    QTest::addColumn<QString>("tags");
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("accentDeep");
    QTest::addColumn<QString>("accent");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // The bookcase red channel of stop 1 is exactly 59.5 and must round up.
    QTest::newRow("rain, bookcase") << "雨 · 夜" << "bookcase" << "#5b3d26" << "#8a5a34" << "#3c4654" << "#767f89";
    // Fits 58 % accent: red is 46 × 0.42 + 63 × 0.58 = 55.86, rounded to 56, or 38.
    QTest::newRow("rain, starry") << "雨 · 夜" << "starry" << "#3f55b5" << "#6f8cff" << "#385095" << "#6e8ddd";
    // The mist theme uses the tags' colours unmixed. The accents #111111 and #222222 are there to
    // show that they leave no trace.
    QTest::newRow("rain, mist") << "雨 · 夜" << "mist" << "#111111" << "#222222" << "#2e4a68" << "#6d8fae";
    QTest::newRow("no group, mist") << "日常 · 秘密 · 相依" << "mist" << "#111111" << "#222222" << "#3e5975"
                                    << "#7c96b2";
    // Without a matching tag this theme returns the two accents unchanged, where mist falls back
    // to a default pair.
    QTest::newRow("no group, arcane keeps the palette") << "日常 · 秘密 · 相依" << "arcane" << "#6f45c4"
                                                        << "#a678f2" << "#6f45c4" << "#a678f2";
    // 雪 stands first and gives the same pair as the rain row.
    QTest::newRow("first group wins") << "雪 · 海" << "mist" << "#111111" << "#222222" << "#2e4a68" << "#6d8fae";
    QTest::newRow("wasteland") << "废土 · 广播 · 幸存" << "mist" << "#111111" << "#222222" << "#3e4535"
                               << "#7c8466";
}

void TestStoryPreview::coverStops()
{
    QFETCH(QString, tags);
    QFETCH(QString, theme);
    QFETCH(QString, accentDeep);
    QFETCH(QString, accent);
    QFETCH(QString, first);
    QFETCH(QString, second);
    const CoverStops stops = coverStopsFor(tags, theme, QColor(accentDeep), QColor(accent));
    QCOMPARE(stops.first, first);
    QCOMPARE(stops.second, second);
}

// Compares the whole string, so a change in spacing fails too. The first stop belongs to the top
// left corner and the second to the bottom right, and the rule applies only to a QWidget whose
// object name is storyCover.
void TestStoryPreview::coverStyleSheetCarriesTheStops()
{
    QCOMPARE(coverStyleSheet({QStringLiteral("#3c4654"), QStringLiteral("#767f89")}),
             QStringLiteral("QWidget#storyCover { border-radius: 10px; background: qlineargradient(x1:0, y1:0, "
                            "x2:1, y2:1, stop:0 #3c4654, stop:1 #767f89); }"));
}

LOOMERY_TEST_MAIN(TestStoryPreview)
#include "tst_storypreview.moc"
