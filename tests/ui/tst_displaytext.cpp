// How outside texts are shown: service times in local time (under a fixed
// zone) and one-line excerpts.

#include "support/testenv.h"
#include "ui/displaytext.h"

#include <ctime>

// Both functions under test take a string and return a string, so each test is a table and one
// comparison. The expected times hold only in the zone that main() sets.
class TestDisplayText : public QObject
{
    Q_OBJECT

private slots:
    void timeText_data();
    void timeText();
    void excerpt_data();
    void excerpt();
};

void TestDisplayText::timeText_data()
{
    // The process runs at UTC+8 without daylight saving (see main).
    QTest::addColumn<QString>("stamp");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ISO in UTC") << "2024-05-01T08:30:00Z"
                                << "2024-05-01 16:30";
    // A stamp without a zone is read as UTC, not as local time: 08:30 + 8 hours = 16:30. Read as
    // local it would stay 08:30.
    QTest::newRow("service form is UTC") << "2024-05-01 08:30:00"
                                         << "2024-05-01 16:30";
    QTest::newRow("ISO without zone is UTC") << "2024-05-01T08:30:00"
                                             << "2024-05-01 16:30";
    QTest::newRow("offset kept") << "2024-05-01T08:30:00+08:00"
                                 << "2024-05-01 08:30";
    // 08:30 at two hours behind UTC is 10:30 UTC, which is 18:30 at UTC+8.
    QTest::newRow("other offset") << "2024-05-01T08:30:00-02:00"
                                  << "2024-05-01 18:30";
    // 20:15 + 8 hours passes midnight, so the day, month and year all have to move too.
    QTest::newRow("crosses midnight") << "2024-12-31 20:15:00"
                                      << "2025-01-01 04:15";
    QTest::newRow("fractions") << "2024-05-01T08:30:00.250Z"
                               << "2024-05-01 16:30";
    QTest::newRow("surrounding blanks") << "  2024-05-01 08:30:00 \n"
                                        << "2024-05-01 16:30";
    // Text that cannot be read as a time is shown as it came, without the outer blanks, rather
    // than dropped.
    QTest::newRow("not a date, trimmed") << "  昨天晚上 "
                                         << "昨天晚上";
    // The shape is right but month 13 does not exist, so the text is kept and not rolled over into
    // a later date.
    QTest::newRow("impossible date") << "2024-13-45 99:99:99"
                                     << "2024-13-45 99:99:99";
    QTest::newRow("blank") << "   "
                           << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestDisplayText::timeText()
{
    QFETCH(QString, stamp);
    QFETCH(QString, expected);
    QCOMPARE(communityTimeText(stamp), expected);
}

void TestDisplayText::excerpt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("expected");
    const QString letters150(150, QLatin1Char('x'));
    QTest::newRow("line feeds and spaces fold") << "a\n\n  b" << 150 << "a b";
    QTest::newRow("long runs end as one space") << "  a      b\n \n c  " << 150 << "a b c";
    QTest::newRow("exactly the limit stays whole") << letters150 << 150 << letters150;
    // The ellipsis comes on top of the limit: 151 letters become 150 and the mark.
    QTest::newRow("one over the limit is cut") << letters150 + "y" << 150 << letters150 + "…";
    QTest::newRow("200 letters") << QString(200, QLatin1Char('z')) << 150 << QString(150, QLatin1Char('z')) + "…";
    // The first four characters are "abc " with a space at the end; it is dropped so that the mark
    // follows the word directly.
    QTest::newRow("cut lands on a space") << "abc def" << 4 << "abc…";
    // The raw text has 7 characters and the folded one 5, which just fits. Counting first would
    // cut it needlessly.
    QTest::newRow("folding happens before counting") << "ab\n\n\ncd" << 5 << "ab cd";
    // An emoji is two UTF-16 units; the cut never leaves half of one.
    QTest::newRow("surrogate pair at the cut") << "ab😀cd" << 3 << "ab…";
    QTest::newRow("surrogate pair before the cut") << "ab😀cd" << 4 << "ab😀…";
    QTest::newRow("empty") << "" << 150 << "";
}

void TestDisplayText::excerpt()
{
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(QString, expected);
    QCOMPARE(communityExcerpt(text, limit), expected);
}

int main(int argc, char **argv)
{
    // A fixed local zone, UTC+8 without daylight saving, before anything reads it.
    qputenv("TZ", "CST-8");
    // Makes the C library read TZ again; this has to follow the change above and come before the
    // first time conversion.
    tzset();
    testenv::prepareProcess();
    QApplication app(argc, argv);
    TestDisplayText tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_displaytext.moc"
