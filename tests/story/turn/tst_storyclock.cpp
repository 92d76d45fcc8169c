/*
 * Checks the pure functions behind the story clock with tables of inputs and expected results:
 * minutes of the day to text and period, Chinese day texts to numbers, and one step of day and
 * time. A step takes the current StoryTime, the model's state object and the reply text, and
 * returns the next StoryTime. Where the size of a step depends on the reply, the table gives an
 * earliest and a latest time instead of one value. A last test then requires that equal input
 * gives an equal step.
 */
#include "support/testenv.h"

#include "story/turn/storyclock.h"

#include <QJsonDocument>

#include <climits>

using namespace turn;

// The story clock accepts the model's day and time only within limits and
// always moves forward.
class StoryClockTest : public QObject
{
    Q_OBJECT

private slots:
    void clockAndPeriodTexts_data();
    void clockAndPeriodTexts();
    void readsDayNumbers_data();
    void readsDayNumbers();
    void stepsTheClock_data();
    void stepsTheClock();
    void sameReplyGivesTheSameStep();
};

// Clocks are minutes since midnight, so 1170 is 19 * 60 + 30. Most rows sit on the first minute of
// a period, and the pairs 299/300 and 779/780 pin both sides of a border; 0 and 1439 are the ends
// of the day.
void StoryClockTest::clockAndPeriodTexts_data()
{
    QTest::addColumn<int>("clock");
    QTest::addColumn<QString>("clockText");
    QTest::addColumn<QString>("period");
    QTest::newRow("midnight") << 0 << QStringLiteral("00:00") << QStringLiteral("凌晨");
    QTest::newRow("65") << 65 << QStringLiteral("01:05") << QStringLiteral("凌晨");
    QTest::newRow("299") << 299 << QStringLiteral("04:59") << QStringLiteral("凌晨");
    QTest::newRow("300") << 300 << QStringLiteral("05:00") << QStringLiteral("清早");
    QTest::newRow("480") << 480 << QStringLiteral("08:00") << QStringLiteral("上午");
    QTest::newRow("660") << 660 << QStringLiteral("11:00") << QStringLiteral("中午");
    QTest::newRow("779") << 779 << QStringLiteral("12:59") << QStringLiteral("中午");
    QTest::newRow("780") << 780 << QStringLiteral("13:00") << QStringLiteral("下午");
    QTest::newRow("1020") << 1020 << QStringLiteral("17:00") << QStringLiteral("傍晚");
    QTest::newRow("1170") << 1170 << QStringLiteral("19:30") << QStringLiteral("晚上");
    QTest::newRow("1380") << 1380 << QStringLiteral("23:00") << QStringLiteral("深夜");
    QTest::newRow("1439") << 1439 << QStringLiteral("23:59") << QStringLiteral("深夜");
}

void StoryClockTest::clockAndPeriodTexts()
{
    QFETCH(int, clock);
    QFETCH(QString, clockText);
    QFETCH(QString, period);
    // The fetched variable clockText hides the function of that name, so the call needs the turn::
    // prefix.
    QCOMPARE(turn::clockText(clock), clockText);
    QCOMPARE(periodText(clock), period);
}

// Zero means that no number could be read, so callers cannot tell it from a written zero.
void StoryClockTest::readsDayNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("第三天") << QStringLiteral("第三天") << 3;
    QTest::newRow("十") << QStringLiteral("十") << 10;
    // A ten with nothing before it counts as one ten: 十五 is 10 + 5, while 二十三 is 2 * 10 + 3.
    QTest::newRow("十五") << QStringLiteral("十五") << 15;
    QTest::newRow("二十") << QStringLiteral("二十") << 20;
    QTest::newRow("二十三") << QStringLiteral("二十三") << 23;
    QTest::newRow("零十二") << QStringLiteral("零十二") << 12;
    QTest::newRow("第12天") << QStringLiteral(" 第12天 ") << 12;
    QTest::newRow("digits win over numerals") << QStringLiteral("三 7") << 7;
    QTest::newRow("两 is not a numeral") << QStringLiteral("两天") << 0;
    // Only tens have a place value here. The sign for a hundred is ignored and the 一 before it is
    // left, which gives 1.
    QTest::newRow("百 is dropped") << QStringLiteral("一百") << 1;
    QTest::newRow("nothing to read") << QStringLiteral("某天") << 0;
    // The digits exceed 2147483647, and the result is 0, not a wrapped or shortened number.
    QTest::newRow("too large for an int") << QStringLiteral("99999999999") << 0;
}

void StoryClockTest::readsDayNumbers()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(parseChineseNumber(text), value);
}

void StoryClockTest::stepsTheClock_data()
{
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("clock");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("newDay");
    // Both ends of the window are included; rows with a single possible result repeat the same
    // time.
    QTest::addColumn<QString>("earliest");
    QTest::addColumn<QString>("latest");

    // This reply mentions no sleep, so rows that use it stay under the limit on jumps.
    const QString quiet = QStringLiteral("【旁白】\n她把杯子放下。");
    QTest::newRow("later time accepted") << 1 << QStringLiteral("19:30") << QStringLiteral(R"({"time":"21:00","day":1})") << quiet << 1 << QStringLiteral("21:00") << QStringLiteral("21:00");
    // 23:45 is 4 hours 15 minutes ahead, so the step stops at 19:30 plus three hours.
    QTest::newRow("jump capped at three hours") << 1 << QStringLiteral("19:30") << QStringLiteral(R"({"time":"23:45"})") << quiet << 1 << QStringLiteral("22:30") << QStringLiteral("22:30");
    QTest::newRow("sleep word allows the jump")
        << 1 << QStringLiteral("19:30") << QStringLiteral(R"({"time":"23:45"})") << QStringLiteral("【旁白】\n她醒来时灯还亮着。") << 1 << QStringLiteral("23:45") << QStringLiteral("23:45");
    // A time that is not later on the same day is replaced by a step of two to five minutes, hence
    // 19:32 to 19:35. The same fallback serves an equal, missing or unusable time.
    QTest::newRow("earlier time steps forward") << 1 << QStringLiteral("19:30") << QStringLiteral(R"({"time":"18:00"})") << quiet << 1 << QStringLiteral("19:32") << QStringLiteral("19:35");
    QTest::newRow("same time steps forward") << 1 << QStringLiteral("19:30") << QStringLiteral(R"({"time":"19:30"})") << quiet << 1 << QStringLiteral("19:32") << QStringLiteral("19:35");
    QTest::newRow("no time steps forward") << 1 << QStringLiteral("19:30") << QStringLiteral(R"({})") << quiet << 1 << QStringLiteral("19:32") << QStringLiteral("19:35");
    // The day goes from 1 to 3 although 5 was asked for. With the day moved on and no time given,
    // the clock stays where it was and takes no small step.
    QTest::newRow("day grows by two at most") << 1 << QStringLiteral("19:30") << QStringLiteral(R"({"day":5})") << quiet << 3 << QStringLiteral("19:30") << QStringLiteral("19:30");
    QTest::newRow("day never goes back") << 2 << QStringLiteral("08:00") << QStringLiteral(R"({"day":0,"time":"09:00"})") << quiet << 2 << QStringLiteral("09:00") << QStringLiteral("09:00");
    QTest::newRow("day text read, clamped up") << 2 << QStringLiteral("08:00") << QStringLiteral(R"({"day":"第一天","time":"09:00"})") << quiet << 2 << QStringLiteral("09:00") << QStringLiteral("09:00");
    QTest::newRow("day text moves on") << 2 << QStringLiteral("08:00") << QStringLiteral(R"({"day":"第三天","time":"07:00"})") << quiet << 3 << QStringLiteral("07:00") << QStringLiteral("07:00");
    // 2.5 is not a whole day, so it is neither rounded nor cut; the time in the same state still
    // counts.
    QTest::newRow("fractional day keeps the day") << 1 << QStringLiteral("08:00") << QStringLiteral(R"({"day":2.5,"time":"09:00"})") << quiet << 1 << QStringLiteral("09:00") << QStringLiteral("09:00");
    // The rule that time must be later applies within one day, so a new day may begin at 07:10.
    QTest::newRow("next day takes an earlier time") << 1 << QStringLiteral("19:30") << QStringLiteral(R"({"day":2,"time":"07:10"})") << quiet << 2 << QStringLiteral("07:10") << QStringLiteral("07:10");
    // 23:58 plus two to five minutes runs over 24:00, which carries into day 2 at 00:00 to 00:03.
    QTest::newRow("midnight passes") << 1 << QStringLiteral("23:58") << QStringLiteral(R"({})") << quiet << 2 << QStringLiteral("00:00") << QStringLiteral("00:03");
    QTest::newRow("full-width colon") << 1 << QStringLiteral("19:30") << QStringLiteral(R"({"time":"21：05"})") << quiet << 1 << QStringLiteral("21:05") << QStringLiteral("21:05");
    // The hour is limited to 23 and the minute to 59, each on its own. Starting at 21:00 keeps the
    // result 2 hours 59 minutes away, just inside the three-hour limit, so only the clamping
    // shows.
    QTest::newRow("out-of-range parts clamped") << 1 << QStringLiteral("21:00") << QStringLiteral(R"({"time":" 约25:70 "})") << quiet << 1 << QStringLiteral("23:59") << QStringLiteral("23:59");
    QTest::newRow("time not a string") << 1 << QStringLiteral("19:30") << QStringLiteral(R"({"time":2100})") << quiet << 1 << QStringLiteral("19:32") << QStringLiteral("19:35");
    // Days from stored data beyond the story's range: no step may wrap.
    QTest::newRow("day at int max") << INT_MAX << QStringLiteral("19:30") << QStringLiteral(R"({"day":"2147483647"})") << quiet << 100000 << QStringLiteral("19:32") << QStringLiteral("19:35");
    // The clock still passes midnight on the last day, but the day has no room to grow and stays
    // at 100000.
    QTest::newRow("last day stays") << 100000 << QStringLiteral("23:58") << QStringLiteral(R"({"day":100002})") << quiet << 100000 << QStringLiteral("00:00") << QStringLiteral("00:03");
    // The stored day is raised to 1 before the step. Growing by two at most from -5 would reach
    // only -3.
    QTest::newRow("day below one") << -5 << QStringLiteral("08:00") << QStringLiteral(R"({"day":1,"time":"09:00"})") << quiet << 1 << QStringLiteral("09:00") << QStringLiteral("09:00");
}

void StoryClockTest::stepsTheClock()
{
    QFETCH(int, day);
    QFETCH(QString, clock);
    QFETCH(QString, state);
    QFETCH(QString, reply);
    QFETCH(int, newDay);
    QFETCH(QString, earliest);
    QFETCH(QString, latest);

    // Relies on two-digit hours with one separator: "19:30" gives 19 * 60 + 30 = 1170.
    auto minutes = [](const QString &text) { return text.left(2).toInt() * 60 + text.mid(3).toInt(); };
    const QJsonObject object = QJsonDocument::fromJson(state.toUtf8()).object();
    const StoryTime next = stepStoryClock(StoryTime{day, minutes(clock)}, object, reply);
    QCOMPARE(next.day, newDay);
    QVERIFY2(next.clock >= minutes(earliest) && next.clock <= minutes(latest), qPrintable(clockText(next.clock)));
}

void StoryClockTest::sameReplyGivesTheSameStep()
{
    // With an empty state the clock falls back to its small step from 10:00, the one case whose
    // size varies. A random size would make this test fail on some runs.
    const QString reply = QStringLiteral("【旁白】\n雨声没有停。");
    const StoryTime first = stepStoryClock(StoryTime{1, 600}, QJsonObject(), reply);
    const StoryTime again = stepStoryClock(StoryTime{1, 600}, QJsonObject(), reply);
    QCOMPARE(again.clock, first.clock);
}

LOOMERY_TEST_MAIN(StoryClockTest)
#include "tst_storyclock.moc"
