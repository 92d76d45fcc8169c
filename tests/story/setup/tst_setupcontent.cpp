/*
 * The fixed content and small rules behind setting up a story are checked here: the table of
 * seeds, the pool of names, the random draws from both, the cleaning of a typed name, and the
 * draft kept in QSettings. The draw functions accept a source of numbers, so tests pass scripted()
 * to choose each draw and use the default source only for checks over many draws. The settings are
 * cleared before every test, so a draft is there only if the test wrote it.
 */
#include "story/setup/playername.h"
#include "story/setup/setupdraft.h"
#include "story/setup/storypresets.h"
#include "story/setup/storyseeds.h"
#include "support/testenv.h"

#include <QSet>

#include <deque>

namespace {

// Replays fixed draws; once they run out it answers 0.
RandomBelow scripted(std::deque<int> values)
{
    // The queue is shared, so if the returned function is copied on its way into a draw, all
    // copies go on through the same numbers and do not start again.
    auto queue = std::make_shared<std::deque<int>>(std::move(values));
    return [queue](int n) {
        if (queue->empty())
            return 0;
        const int v = queue->front();
        queue->pop_front();
        // Keeps a scripted value below the bound as a real source would. A value already below it
        // passes unchanged: 99 of 100 stays 99.
        return v % n;
    };
}

}  // namespace

class TestSetupContent : public QObject
{
    Q_OBJECT

private slots:
    void init() { testenv::clearSettings(); }

    void seedsKeepTheirOrder();
    void seedsAreCompleteDistinctAndSized();
    void seedsGivenInFullAreVerbatim();
    void seedDrawNeverRepeatsTheLastOne();
    void seedDrawReachesEveryOtherSeed();
    void seedDrawOnTinyTables();

    void namePoolHoldsThirtySixNames();
    void nameDrawFollowsTheSource_data();
    void nameDrawFollowsTheSource();
    void nameDrawSpreadsOverTheGlobalSource();

    void sanitizeName_data();
    void sanitizeName();

    void storyLengthNormalises_data();
    void storyLengthNormalises();

    void draftRoundTrip();
    void draftKeysAreTheStoredFormat();
    void draftAbsent_data();
    void draftAbsent();
    void draftDefaultsForMissingKeys();
    void storyLengthKey();
};

void TestSetupContent::seedsKeepTheirOrder()
{
    // The draft stores a seed by position: this order is part of the stored format.
    const QStringList titles{
        "雨港无名信", "面具之下", "雾里的底片", "凌晨四点的水声", "冬至的末班车", "最后一出戏", "档案之城",
        "冬天的海边旅馆", "最后一单外卖", "慢七分钟", "潮水下的火车", "山顶的七个名字", "凌晨三点", "线断了",
        "第七个收花人", "冬至的星", "驶向木星", "雪关客栈", "许愿铺的最后一盏灯", "最后一排", "多出来的一层",
        "孤岛乐谱", "最后的点歌", "族谱之外", "不存在的地址", "画里多了一个人"};
    const QStringList tags{
        "悬疑 · 雨夜 · 港城", "悬疑 · 旧城 · 死亡", "民国 · 旧照 · 雾", "悬疑 · 小城 · 深夜",
        "旧铁路 · 冬至 · 归途", "剧场 · 旧城 · 散场", "悬疑 · 档案 · 旧城", "海 · 冬天 · 等待",
        "城中村 · 拆迁 · 夜", "时间 · 旧城 · 执念", "海 · 矿道 · 失踪", "山 · 校园 · 告别",
        "便利店 · 深夜 · 常客", "小镇 · 木偶 · 最后一场", "雨 · 花 · 等待", "星空 · 山城 · 停电",
        "科幻 · 货船 · 孤独", "武侠 · 边关 · 大雪", "奇幻 · 旧城 · 愿望", "校园 · 夜自习 · 旧楼",
        "职场 · 写字楼 · 裁员", "民国 · 上海 · 悬疑", "废土 · 广播 · 幸存", "山村 · 祠堂 · 宗族",
        "都市 · 暴雨 · 夜班", "古风 · 宫城 · 悬疑"};
    const QList<Content::StorySeed> seeds = Content::randomSeeds();
    // Checked before the loop so that the positions used below exist in both expected lists.
    QCOMPARE(seeds.size(), 26);
    for (int i = 0; i < seeds.size(); ++i) {
        QCOMPARE(seeds.at(i).title, titles.at(i));
        QCOMPARE(seeds.at(i).tags, tags.at(i));
    }
}

// Lengths are QString sizes, that is UTF-16 units, with punctuation counted. The limits enclose
// the present texts, so a new or edited seed must fit them or the limits must move.
void TestSetupContent::seedsAreCompleteDistinctAndSized()
{
    const QList<Content::StorySeed> seeds = Content::randomSeeds();
    QSet<QString> personas, worlds, goals, blurbs;
    for (int i = 0; i < seeds.size(); ++i) {
        const Content::StorySeed &s = seeds.at(i);
        // The seed's position serves as the failure message, so a bad text can be found in the
        // table.
        const QByteArray where = QByteArray::number(i);
        QVERIFY2(s.persona.size() >= 23 && s.persona.size() <= 36, where);
        QVERIFY2(s.world.size() >= 26 && s.world.size() <= 38, where);
        QVERIFY2(s.goal.size() >= 19 && s.goal.size() <= 31, where);
        QVERIFY2(s.title.size() >= 3 && s.title.size() <= 9, where);
        QVERIFY2(s.blurb.size() >= 50 && s.blurb.size() <= 65, where);
        QCOMPARE(s.tags.split(QStringLiteral(" · ")).size(), 3);
        // The preview compares trimmed form texts with the seed: a seed with
        // outer blanks would never be recognised again.
        for (const QString &text : {s.persona, s.world, s.goal, s.blurb})
            QVERIFY2(text == text.trimmed() && !text.contains(QLatin1Char('\n')), where);
        personas.insert(s.persona);
        worlds.insert(s.world);
        goals.insert(s.goal);
        blurbs.insert(s.blurb);
    }
    // A set drops duplicates, so two seeds sharing a text would leave fewer than 26.
    QCOMPARE(personas.size(), 26);
    QCOMPARE(worlds.size(), 26);
    QCOMPARE(goals.size(), 26);
    QCOMPARE(blurbs.size(), 26);
}

// Whole texts are compared for a few seeds. The positions 16 and 17 are those of "驶向木星" and "雪关客栈"
// in the order fixed above.
void TestSetupContent::seedsGivenInFullAreVerbatim()
{
    const QList<Content::StorySeed> seeds = Content::randomSeeds();
    QCOMPARE(seeds.at(0).persona, QStringLiteral("一个替人写遗书的代笔人。字写得很好，却从不写自己的名字。"));
    QCOMPARE(seeds.at(0).blurb,
             QStringLiteral("港城的雨下了整月，旧城区的排水沟早就不通了。你替人写遗书，字迹工整得像别人的人生。"
                            "今晚，一封没有署名的信要在涨潮前送到码头。"));
    QCOMPARE(seeds.at(16).world,
             QStringLiteral("驶向木星轨道的旧货船。船员在上一站全部下船，只剩你和一舱不该存在的冷冻柜。"));
    QCOMPARE(seeds.at(17).goal, QStringLiteral("在天亮前找到账本上那个人，并把他活着送出关外。"));
}

// 5000 draws are chained, each told the one before; -1 at the start means there is none yet. The
// second loop uses a source that gives the same answer for a given bound every time, so a draw
// that simply tried again until the result differed would never return.
void TestSetupContent::seedDrawNeverRepeatsTheLastOne()
{
    const int n = int(Content::randomSeeds().size());
    int last = -1;
    for (int i = 0; i < 5000; ++i) {
        const int drawn = drawSeedIndex(n, last);
        QVERIFY(drawn >= 0 && drawn < n);
        QVERIFY(drawn != last);
        last = drawn;
    }
    // A source that keeps answering the last position still cannot repeat it.
    for (int last2 = 0; last2 < n; ++last2)
        QVERIFY(drawSeedIndex(n, last2, [last2](int bound) { return last2 % bound; }) != last2);
}

void TestSetupContent::seedDrawReachesEveryOtherSeed()
{
    // First draw hits the last seed, the second draw then spreads over the others.
    const int n = 26;
    const int last = 7;
    QSet<int> reached;
    // The first scripted number is 7, the forbidden position, and v is the second. The 25 values
    // of v have to land on 25 different positions, so the second draw leaves no seed out and
    // favours none.
    for (int v = 0; v < n - 1; ++v)
        reached.insert(drawSeedIndex(n, last, scripted({last, v})));
    QCOMPARE(reached.size(), n - 1);
    QVERIFY(!reached.contains(last));
}

void TestSetupContent::seedDrawOnTinyTables()
{
    // With no seeds there is nothing to draw, and the answer is -1, which is not a valid position.
    QCOMPARE(drawSeedIndex(0, -1), -1);
    QCOMPARE(drawSeedIndex(1, 0), 0);  // one seed: the only choice, even if it repeats
}

void TestSetupContent::namePoolHoldsThirtySixNames()
{
    const QList<QString> pool = Content::namePool();
    QCOMPARE(pool.size(), 36);
    QCOMPARE(QSet<QString>(pool.begin(), pool.end()).size(), 36);
    QCOMPARE(pool.first(), QStringLiteral("沈默"));
    QCOMPARE(pool.last(), QStringLiteral("林峭"));
    // The fixed name is kept apart from the pool. The count of 37 different names further down, 36
    // and this one, depends on it.
    QVERIFY(!pool.contains(QStringLiteral("季术")));
    for (const QString &name : pool)
        QCOMPARE(name.size(), 2);
}

// The first number is drawn below 100: 0 to 29 gives the fixed name, 30 to 99 goes on to the pool.
// The second number is then the position in the pool, 35 being the last of 36. The rows for 29 and
// 30 hold the border in place.
void TestSetupContent::nameDrawFollowsTheSource_data()
{
    QTest::addColumn<QList<int>>("draws");
    QTest::addColumn<QString>("name");
    QTest::newRow("0 of 100 gives the fixed name") << QList<int>{0} << QStringLiteral("季术");
    QTest::newRow("29 of 100 still the fixed name") << QList<int>{29} << QStringLiteral("季术");
    QTest::newRow("30 picks from the pool") << QList<int>{30, 0} << QStringLiteral("沈默");
    QTest::newRow("last pool name") << QList<int>{99, 35} << QStringLiteral("林峭");
}

void TestSetupContent::nameDrawFollowsTheSource()
{
    QFETCH(QList<int>, draws);
    QFETCH(QString, name);
    QCOMPARE(drawPlayerName(scripted(std::deque<int>(draws.begin(), draws.end()))), name);
}

void TestSetupContent::nameDrawSpreadsOverTheGlobalSource()
{
    const int total = 20000;
    QHash<QString, int> counts;
    for (int i = 0; i < total; ++i)
        ++counts[drawPlayerName()];
    const double fixedShare = double(counts.value(QStringLiteral("季术"))) / total;
    // About 6000 of the 20000 draws should give the fixed name, with a standard deviation near 65.
    // The band allows 600 either way, so chance alone practically never fails this test.
    QVERIFY2(fixedShare > 0.27 && fixedShare < 0.33, QByteArray::number(fixedShare));
    QCOMPARE(counts.size(), 37);
    // About 389 draws each; a name far below that means the pool is not drawn evenly.
    for (const QString &name : Content::namePool())
        QVERIFY2(counts.value(name) > 250, qPrintable(name));
}

// Banned brackets and control characters are removed, tabs and line breaks too, so the text on
// both sides joins up. Runs of spaces, ideographic ones included, shrink to one and outer ones go.
// The cut to 16 UTF-16 units comes last: "【 ABCDEFGHIJ  KLMNOPQR 】" first becomes "ABCDEFGHIJ
// KLMNOPQR", then 10 + 1 + 5 units are kept. An emoji takes two units, so after 15 characters it
// would be split and is dropped whole.
void TestSetupContent::sanitizeName_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("lenticular brackets") << QStringLiteral("【沈默】") << QStringLiteral("沈默");
    QTest::newRow("every banned bracket") << QStringLiteral("【】「」『』[]<>{}《》") << QString();
    QTest::newRow("outer spaces") << QStringLiteral("  林一  ") << QStringLiteral("林一");
    QTest::newRow("tab joins") << QStringLiteral("林\t一") << QStringLiteral("林一");
    QTest::newRow("line break joins") << QStringLiteral("林\r\n一") << QStringLiteral("林一");
    QTest::newRow("other control character") << QStringLiteral("沈\u0001默\u007f") << QStringLiteral("沈默");
    QTest::newRow("two inner spaces") << QStringLiteral("林  一") << QStringLiteral("林 一");
    QTest::newRow("ideographic spaces") << QStringLiteral("林\u3000\u3000一") << QStringLiteral("林 一");
    QTest::newRow("markup loses its brackets") << QStringLiteral("<b>x</b>") << QStringLiteral("bx/b");
    QTest::newRow("20 characters keep 16") << QStringLiteral("一二三四五六七八九十甲乙丙丁戊己庚辛壬癸")
                                            << QStringLiteral("一二三四五六七八九十甲乙丙丁戊己");
    QTest::newRow("cut after brackets and spaces")
        << QStringLiteral("【 ABCDEFGHIJ  KLMNOPQR 】") << QStringLiteral("ABCDEFGHIJ KLMNO");
    QTest::newRow("no half emoji at the cut")
        << QStringLiteral("一二三四五六七八九十甲乙丙丁戊😀") << QStringLiteral("一二三四五六七八九十甲乙丙丁戊");
    QTest::newRow("whole emoji inside the limit") << QStringLiteral("林😀") << QStringLiteral("林😀");
}

void TestSetupContent::sanitizeName()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    // The leading :: is needed, because inside the class the plain name means this test slot.
    QCOMPARE(::sanitizeName(input), expected);
}

// Outer spaces and case are forgiven, but inner spaces are not. Whatever is then not a known key,
// the empty string included, becomes "medium".
void TestSetupContent::storyLengthNormalises_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("short") << "short" << "short";
    QTest::newRow("case and spaces") << "  Short " << "short";
    QTest::newRow("LONG") << "LONG" << "long";
    QTest::newRow("empty") << "" << "medium";
    QTest::newRow("unknown") << "epic" << "medium";
    QTest::newRow("inner space") << "sh ort" << "medium";
}

void TestSetupContent::storyLengthNormalises()
{
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QCOMPARE(normalizeStoryLength(key), expected);
}

// The draft has to return just what was typed: outer blanks, line breaks and markup stay, since
// cleaning the name is a separate step.
void TestSetupContent::draftRoundTrip()
{
    SetupDraft d;
    d.preset = QStringLiteral("custom");
    d.name = QStringLiteral("  沈默 ");  // kept as typed
    d.age = QStringLiteral("27");
    d.title = QStringLiteral("<b>雨港</b>");
    d.nameTouched = true;
    d.persona = QStringLiteral("一个记者。\n年龄：27");
    d.gender = QStringLiteral("女");
    d.world = QStringLiteral("  港城\n\n");
    d.goal = QStringLiteral("送信");
    d.seedIndex = 5;
    writeSetupDraft(d);

    const std::optional<SetupDraft> back = readSetupDraft();
    QVERIFY(back);
    QCOMPARE(back->preset, d.preset);
    QCOMPARE(back->name, d.name);
    QCOMPARE(back->age, d.age);
    QCOMPARE(back->title, d.title);
    QCOMPARE(back->nameTouched, true);
    QCOMPARE(back->persona, d.persona);
    QCOMPARE(back->gender, d.gender);
    QCOMPARE(back->world, d.world);
    QCOMPARE(back->goal, d.goal);
    QCOMPARE(back->seedIndex, 5);
}

// The keys are spelled out here and not taken from the code, because drafts already on disk use
// them: renaming one would lose what users have stored.
void TestSetupContent::draftKeysAreTheStoredFormat()
{
    // A draft written by an earlier run (plain settings keys) reads back.
    {
        QSettings s;
        s.setValue("draft/valid", true);
        s.setValue("draft/preset", "glass");
        s.setValue("draft/name", "林一");
        s.setValue("draft/seedIndex", 12);
        s.setValue("draft/gender", "女");
    }
    std::optional<SetupDraft> d = readSetupDraft();
    QVERIFY(d);
    QCOMPARE(d->preset, QStringLiteral("glass"));
    QCOMPARE(d->name, QStringLiteral("林一"));
    QCOMPARE(d->seedIndex, 12);
    QCOMPARE(d->gender, QStringLiteral("女"));

    // And what we write is seen by a fresh settings object right away.
    d->world = QStringLiteral("新沪");
    writeSetupDraft(*d);
    QSettings s;
    QCOMPARE(s.value("draft/valid").toBool(), true);
    QCOMPARE(s.value("draft/world").toString(), QStringLiteral("新沪"));
    QCOMPARE(s.value("draft/seedIndex").toInt(), 12);
    QVERIFY(!s.contains("draft/storyLength"));  // the length has its own writer
}

void TestSetupContent::draftAbsent_data()
{
    // An invalid QVariant stands for a key that is not written at all, which differs from a key
    // holding an empty string.
    QTest::addColumn<QVariant>("valid");
    QTest::addColumn<QVariant>("preset");
    QTest::newRow("first start: no keys") << QVariant() << QVariant();
    QTest::newRow("valid but empty preset") << QVariant(true) << QVariant(QString());
    QTest::newRow("valid but no preset") << QVariant(true) << QVariant();
    QTest::newRow("not valid") << QVariant(false) << QVariant(QStringLiteral("glass"));
}

void TestSetupContent::draftAbsent()
{
    QFETCH(QVariant, valid);
    QFETCH(QVariant, preset);
    {
        QSettings s;
        if (valid.isValid())
            s.setValue("draft/valid", valid);
        if (preset.isValid())
            s.setValue("draft/preset", preset);
        // Written in every row, to show that leftover fields do not make a draft: that takes both
        // the valid flag and a preset that is not empty.
        s.setValue("draft/persona", "留在这里");
    }
    QVERIFY(!readSetupDraft());
}

void TestSetupContent::draftDefaultsForMissingKeys()
{
    {
        QSettings s;
        s.setValue("draft/valid", true);
        s.setValue("draft/preset", "blank");
        s.setValue("draft/seedIndex", "not a number");
    }
    const std::optional<SetupDraft> d = readSetupDraft();
    QVERIFY(d);
    QCOMPARE(d->gender, QStringLiteral("男"));
    // Text that is no number must give -1. A plain toInt() would give 0, which is the position of
    // the first seed.
    QCOMPARE(d->seedIndex, -1);
    QCOMPARE(d->nameTouched, false);
    QVERIFY(d->name.isEmpty() && d->persona.isEmpty() && d->title.isEmpty());
}

void TestSetupContent::storyLengthKey()
{
    QCOMPARE(readStoryLength(), QStringLiteral("medium"));
    writeStoryLength(QStringLiteral("long"));
    QCOMPARE(QSettings().value("draft/storyLength").toString(), QStringLiteral("long"));
    // Puts an untidy value straight under the key, as a settings file might hold it. It is usable
    // after normalizeStoryLength(), which is applied here to what was read.
    QSettings().setValue("draft/storyLength", " LONG ");
    QCOMPARE(normalizeStoryLength(readStoryLength()), QStringLiteral("long"));
}

LOOMERY_TEST_MAIN(TestSetupContent)
#include "tst_setupcontent.moc"
