/*
 * Pins the functions that turn set-up texts and stored rows into a story's starting values: clock,
 * age line, first state, repaired set-up and title. The cases are mostly table-driven: Qt Test
 * runs a slot once per row of the slot with the same name plus _data, and QFETCH reads the columns
 * by name. The functions are called directly with plain values, without a window, and the class
 * keeps no state between cases.
 */
#include "story/setup/modeltitle.h"
#include "story/setup/storypresets.h"
#include "story/setup/storystart.h"
#include "support/testenv.h"

#include <QJsonDocument>

class TestStoryStart : public QObject
{
    Q_OBJECT

private slots:
    void initialClockFromHints_data();
    void initialClockFromHints();
    void initialClockFallbackFollowsTheName();

    void personaWithAge_data();
    void personaWithAge();
    void startAge_data();
    void startAge();
    void initialStateHoldsOnlyTheGender();

    void reopenedClockAndDay_data();
    void reopenedClockAndDay();
    void reopenedSetup();

    void titleRequestUserText_data();
    void titleRequestUserText();
    void cleanModelTitle_data();
    void cleanModelTitle();
};

// Clocks are minutes after midnight, so 1260 is 21:00 and 390 is 6:30. A clock of -1 is no result
// but marks a row where no hint may match.
void TestStoryStart::initialClockFromHints_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("persona");
    QTest::addColumn<QString>("world");
    QTest::addColumn<int>("clock");
    // The persona comes first and speaks of dusk (1050 in the next row), yet the late-night word
    // in the world wins. The order of the hint table decides, not the position in the text.
    QTest::newRow("row order beats text order") << "林一" << "黄昏时分出门" << "深夜的城" << 1260;
    QTest::newRow("dusk") << "林一" << "" << "夕阳下的小镇" << 1050;
    QTest::newRow("dawn") << "林一" << "" << "黎明前" << 390;
    QTest::newRow("school") << "林一" << "一个高中生" << "" << 480;
    QTest::newRow("office") << "林一" << "" << "写字楼" << 570;
    QTest::newRow("hospital") << "林一" << "" << "病房里" << 600;
    QTest::newRow("station") << "林一" << "" << "码头边" << 1080;
    QTest::newRow("the name is searched too") << "月光" << "一个记者" << "一座城" << 1260;
    QTest::newRow("age line does not hint") << "林一" << "一个记者\n年龄：30" << "一座城" << -1;
}

void TestStoryStart::initialClockFromHints()
{
    QFETCH(QString, name);
    QFETCH(QString, persona);
    QFETCH(QString, world);
    QFETCH(int, clock);
    const int got = initialClockFor(name, persona, world);
    // Without a hint the time depends on the name, so the -1 rows only require one of the four
    // fallback times: 8:00, 10:00, 14:00 or 19:30.
    if (clock >= 0)
        QCOMPARE(got, clock);
    else
        QVERIFY(QList<int>({480, 600, 840, 1170}).contains(got));
}

void TestStoryStart::initialClockFallbackFollowsTheName()
{
    // With no hint, the name alone decides, so the same player always starts alike.
    QSet<int> seen;
    for (const QString &name : {QStringLiteral("沈默"), QStringLiteral("江迟"), QStringLiteral("林一"),
                                QStringLiteral("陈屿"), QStringLiteral("周叙"), QStringLiteral("许照"),
                                QStringLiteral("顾南"), QStringLiteral("宋野"), QStringLiteral("季术")}) {
        const int a = initialClockFor(name, QStringLiteral("一个记者"), QStringLiteral("一座城"));
        // Persona and world both differ from the call above and neither holds a hint, so equal
        // results show that only the name counts.
        const int b = initialClockFor(name, QStringLiteral("另一个人"), QStringLiteral("别的城"));
        QCOMPARE(a, b);
        QVERIFY(QList<int>({480, 600, 840, 1170}).contains(a));
        seen.insert(a);
    }
    // Guards against a fallback that gives one fixed time whatever the name is.
    QVERIFY(seen.size() > 1);
}

void TestStoryStart::personaWithAge_data()
{
    QTest::addColumn<QString>("persona");
    QTest::addColumn<QString>("age");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty persona") << "" << "25" << "年龄：25";
    QTest::newRow("appended") << "一个记者。" << "25" << "一个记者。\n年龄：25";
    QTest::newRow("existing line replaced") << "一个记者。\n年龄：30" << "25" << "一个记者。\n年龄：25";
    QTest::newRow("replaced in place") << "年龄：30\n一个记者。" << "25" << "年龄：25\n一个记者。";
    // The first age line keeps its place and takes the new age; the later one is dropped although
    // it is indented.
    QTest::newRow("stacked lines collapse") << "一个记者。\n年龄：30\n爱喝酒。\n  年龄：31" << "25"
                                            << "一个记者。\n年龄：25\n爱喝酒。";
    // The label counts only at the start of a line, so this text is kept and a real age line is
    // added below it.
    QTest::newRow("age mentioned inside a line stays") << "一个年龄：不详的人" << "25"
                                                       << "一个年龄：不详的人\n年龄：25";
}

void TestStoryStart::personaWithAge()
{
    QFETCH(QString, persona);
    QFETCH(QString, age);
    QFETCH(QString, expected);
    // The leading :: is needed because the test slot has the same name as the function and would
    // hide it inside the class.
    const QString once = ::personaWithAge(persona, age);
    QCOMPARE(once, expected);
    // Starting the same set-up again (home and start) never stacks a second line.
    QCOMPARE(::personaWithAge(once, age), expected);
}

void TestStoryStart::startAge_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("persona");
    QTest::addColumn<int>("draw");
    QTest::addColumn<QString>("expected");
    // A typed age wins over the persona's 41, and no draw is needed.
    QTest::newRow("typed age, trimmed") << " 33 " << "一个记者。\n年龄：41" << 0 << "33";
    QTest::newRow("age from the persona's line") << "" << "一个记者。\n年龄：41" << 0 << "41";
    QTest::newRow("lowest draw") << "" << "一个记者。" << 0 << "18";
    QTest::newRow("highest draw") << "" << "" << 27 << "45";
    // A label with nothing after it counts as no age, so the draw decides: 18 + 10 = 28.
    QTest::newRow("empty age line draws") << "  " << "年龄：" << 10 << "28";
}

void TestStoryStart::startAge()
{
    QFETCH(QString, field);
    QFETCH(QString, persona);
    QFETCH(int, draw);
    QFETCH(QString, expected);
    int bound = 0;
    // The draw is passed in as a function, which makes the result repeatable and lets the test
    // record the bound it was asked for.
    const QString age = startAgeFor(field, persona, [&](int n) {
        bound = n;
        return draw;
    });
    QCOMPARE(age, expected);
    // The bound stays 0 when the age came from the field or the persona and nothing was drawn.
    // Otherwise 28 possible values, 0 to 27, cover the ages 18 to 45.
    if (bound)
        QCOMPARE(bound, 28);
}

void TestStoryStart::initialStateHoldsOnlyTheGender()
{
    // Comparing the whole compact document makes any additional key fail the test.
    QCOMPARE(QJsonDocument(initialStoryState(QStringLiteral("女"))).toJson(QJsonDocument::Compact),
             QByteArray(R"({"player":{"gender":"女"}})"));
}

void TestStoryStart::reopenedClockAndDay_data()
{
    QTest::addColumn<int>("clock");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("expectedClock");
    QTest::addColumn<int>("expectedDay");
    QTest::newRow("midnight holds") << 0 << 1 << 0 << 1;
    QTest::newRow("last minute") << 1439 << 7 << 1439 << 7;
    // 1440 is 24 * 60, the first minute outside the day. It falls back to 1170 (19:30), while the
    // valid day 2 is kept: clock and day are repaired independently.
    QTest::newRow("past the day") << 1440 << 2 << 1170 << 2;
    QTest::newRow("negative clock, zero day") << -1 << 0 << 1170 << 1;
    QTest::newRow("negative day") << 65 << -3 << 65 << 1;
}

void TestStoryStart::reopenedClockAndDay()
{
    QFETCH(int, clock);
    QFETCH(int, day);
    QFETCH(int, expectedClock);
    QFETCH(int, expectedDay);
    QCOMPARE(reopenedClock(clock), expectedClock);
    QCOMPARE(reopenedDay(day), expectedDay);
}

void TestStoryStart::reopenedSetup()
{
    // An empty preset is an older glass story: empty texts take the glass ones.
    SessionInfo old;
    // Spaces alone count as an empty preset.
    old.preset = QStringLiteral("  ");
    old.world = QStringLiteral("改过的世界");
    old.profile = QStringLiteral(" 林一 ");
    SessionInfo s = ::reopenedSetup(old);
    const Content::PresetTexts glass = Content::glassPreset();
    QCOMPARE(s.preset, QStringLiteral("glass"));
    QCOMPARE(s.persona, glass.persona);
    QCOMPARE(s.world, QStringLiteral("改过的世界"));
    QCOMPARE(s.goal, glass.goal);
    QCOMPARE(s.speaker, QStringLiteral("玻璃"));
    QCOMPARE(s.title, QStringLiteral("玻璃 · 出租屋"));
    QCOMPARE(s.profile, QStringLiteral("林一"));

    // A blank story stays blank; its empty title is derived.
    SessionInfo blank;
    blank.preset = QStringLiteral("blank");
    blank.speaker = QStringLiteral("  ");
    s = ::reopenedSetup(blank);
    QCOMPARE(s.preset, QStringLiteral("blank"));
    // The glass texts must not fill these gaps, and a speaker made of spaces is trimmed to
    // nothing.
    QVERIFY(s.persona.isEmpty() && s.world.isEmpty() && s.goal.isEmpty() && s.speaker.isEmpty());
    QCOMPARE(s.title, QStringLiteral("你的故事"));

    // Texts stay as stored; the speaker and title are trimmed.
    SessionInfo custom;
    custom.preset = QStringLiteral("custom");
    // The outer spaces and the line break are there to show that the persona is not trimmed.
    custom.persona = QStringLiteral("  一个记者\n");
    custom.world = QStringLiteral("港城");
    custom.speaker = QStringLiteral(" 阿九 ");
    custom.title = QStringLiteral(" ");
    s = ::reopenedSetup(custom);
    QCOMPARE(s.persona, custom.persona);
    QCOMPARE(s.speaker, QStringLiteral("阿九"));
    QCOMPARE(s.title, QStringLiteral("雾港"));

    // A glass story with a lost speaker gets its counterpart back.
    SessionInfo glassRow;
    glassRow.preset = QStringLiteral("glass");
    glassRow.title = QStringLiteral("我们的屋子");
    s = ::reopenedSetup(glassRow);
    QCOMPARE(s.speaker, QStringLiteral("玻璃"));
    QCOMPARE(s.title, QStringLiteral("我们的屋子"));
}

void TestStoryStart::titleRequestUserText_data()
{
    QTest::addColumn<QString>("persona");
    QTest::addColumn<QString>("world");
    QTest::addColumn<QString>("goal");
    QTest::addColumn<QString>("expected");
    // A field with text becomes a trimmed, labelled line, and the request for a title closes the
    // message.
    QTest::newRow("persona only") << " 一个记者 " << "" << "" << "人物：一个记者\n请给这个故事起一个书名。";
    QTest::newRow("all three") << "一个记者" << "港城" << "送信"
                               << "人物：一个记者\n世界：港城\n放不下的事：送信\n请给这个故事起一个书名。";
    QTest::newRow("goal only") << "" << "  " << "送信" << "放不下的事：送信\n请给这个故事起一个书名。";
    // With all three fields blank even the closing request is left out, so an empty result means
    // there is nothing to ask.
    QTest::newRow("nothing to read") << "" << "\n" << " " << "";
}

void TestStoryStart::titleRequestUserText()
{
    QFETCH(QString, persona);
    QFETCH(QString, world);
    QFETCH(QString, goal);
    QFETCH(QString, expected);
    QCOMPARE(::titleRequestUserText(persona, world, goal), expected);
}

void TestStoryStart::cleanModelTitle_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("expected");
    QTest::newRow("lead, book marks, full stop") << "书名：《雨港无名信》。" << "雨港无名信";
    QTest::newRow("first line only") << "雾里的底片\n这个名字取自暗房里的那卷底片。" << "雾里的底片";
    QTest::newRow("leading blank lines") << "\n\n  「旧照」，，" << "旧照";
    // Quotes are removed inside the title too, not just at its ends.
    QTest::newRow("every quote kind") << "“慢”‘七’\"分钟\"" << "慢七分钟";
    QTest::newRow("25 characters keep 20") << QString(25, QChar(u'雨')) << QString(20, QChar(u'雨'));
    // Nothing is left after cleaning, so a caller has to expect an empty title.
    QTest::newRow("only quotes and a stop") << "“”《》。" << "";
    QTest::newRow("empty") << "   " << "";
    QTest::newRow("markup stays text") << "<b>夜</b>" << "<b>夜</b>";
}

void TestStoryStart::cleanModelTitle()
{
    QFETCH(QString, answer);
    QFETCH(QString, expected);
    QCOMPARE(::cleanModelTitle(answer), expected);
}

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
LOOMERY_TEST_MAIN(TestStoryStart)
#include "tst_storystart.moc"
