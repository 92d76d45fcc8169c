// The community's small display helpers and card texts: service times in
// local time (under a fixed zone), one-line excerpts, badges, emptying a
// list layout, and the texts the cards and the post view share.

#include "community/communitydisplay.h"
#include "community/communitytexts.h"
#include "support/testenv.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <ctime>

// Checks the community's text and size helpers against tables of literal inputs and results,
// without a window or a service. Each test method has a twin ending in _data, which Qt Test runs
// first: it declares typed columns and adds named rows, and the test method then runs once for
// each row and fetches the columns by name. The metaLines table works differently: it calls the
// helpers while the rows are built, so its test method only compares two finished strings.
// Expected times are literals for a local zone of UTC+8, so main has to set that zone before the
// tests start.
class TestCommunityDisplay : public QObject
{
    Q_OBJECT

private slots:
    void timeText_data();
    void timeText();
    void excerpt_data();
    void excerpt();
    void levelBadgeText_data();
    void levelBadgeText();
    void metaLines_data();
    void metaLines();
    void postViewPicture_data();
    void postViewPicture();
};

void TestCommunityDisplay::timeText_data()
{
    // The process runs at UTC+8 without daylight saving (see main).
    QTest::addColumn<QString>("stamp");
    // Plain string literals are stored as QString by Qt Test, so they fit these columns. Column
    // names and types must match the QFETCH lines in timeText.
    QTest::addColumn<QString>("expected");
    QTest::newRow("ISO in UTC") << "2024-05-01T08:30:00Z"
                                << "2024-05-01 16:30";
    QTest::newRow("service form is UTC") << "2024-05-01 08:30:00"
                                         << "2024-05-01 16:30";
    QTest::newRow("ISO without zone is UTC") << "2024-05-01T08:30:00"
                                             << "2024-05-01 16:30";
    // The stated offset equals the local zone, so the hour stays 08:30. Taking the stamp for UTC
    // would give 16:30.
    QTest::newRow("offset kept") << "2024-05-01T08:30:00+08:00"
                                 << "2024-05-01 08:30";
    // 08:30 at two hours behind UTC is 10:30 UTC, and eight hours more give 18:30.
    QTest::newRow("other offset") << "2024-05-01T08:30:00-02:00"
                                  << "2024-05-01 18:30";
    // 20:15 plus eight hours is 04:15 the next day, which here moves the month and the year as
    // well.
    QTest::newRow("crosses midnight") << "2024-12-31 20:15:00"
                                      << "2025-01-01 04:15";
    QTest::newRow("fractions") << "2024-05-01T08:30:00.250Z"
                               << "2024-05-01 16:30";
    QTest::newRow("surrounding blanks") << "  2024-05-01 08:30:00 \n"
                                        << "2024-05-01 16:30";
    // Text that can't be read as a time comes back as it is, without its outer blanks, so a card
    // still shows something.
    QTest::newRow("not a date, trimmed") << "  昨天晚上 "
                                         << "昨天晚上";
    // Month 13 and hour 99 are neither rolled over into a later date nor turned into an empty
    // text.
    QTest::newRow("impossible date") << "2024-13-45 99:99:99"
                                     << "2024-13-45 99:99:99";
    QTest::newRow("blank") << "   "
                           << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestCommunityDisplay::timeText()
{
    QFETCH(QString, stamp);
    QFETCH(QString, expected);
    QCOMPARE(communityTimeText(stamp), expected);
}

void TestCommunityDisplay::excerpt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("expected");
    const QString letters150(150, QLatin1Char('x'));
    QTest::newRow("line feeds and spaces fold") << "a\n\n  b" << 150 << "a b";
    QTest::newRow("long runs end as one space") << "  a      b\n \n c  " << 150 << "a b c";
    // The limit is inclusive: 150 letters at limit 150 get no ellipsis.
    QTest::newRow("exactly the limit stays whole") << letters150 << 150 << letters150;
    // The ellipsis isn't counted in the limit, so the result is 151 characters long.
    QTest::newRow("one over the limit is cut") << letters150 + "y" << 150 << letters150 + "…";
    QTest::newRow("200 letters") << QString(200, QLatin1Char('z')) << 150 << QString(150, QLatin1Char('z')) + "…";
    // The first four characters are "abc " with its blank, which is dropped before the ellipsis is
    // added.
    QTest::newRow("cut lands on a space") << "abc def" << 4 << "abc…";
    // The raw text has seven characters, but folded to "ab cd" it has five and fits the limit.
    QTest::newRow("folding happens before counting") << "ab\n\n\ncd" << 5 << "ab cd";
    // An emoji is two UTF-16 units; the cut never leaves half of one.
    QTest::newRow("surrogate pair at the cut") << "ab😀cd" << 3 << "ab…";
    // The text is six units long and the emoji takes the third and fourth, so a cut after four
    // keeps it whole.
    QTest::newRow("surrogate pair before the cut") << "ab😀cd" << 4 << "ab😀…";
    QTest::newRow("empty") << "" << 150 << "";
}

void TestCommunityDisplay::excerpt()
{
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(QString, expected);
    QCOMPARE(communityExcerpt(text, limit), expected);
}

void TestCommunityDisplay::levelBadgeText_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");
    QTest::newRow("level and title") << 5 << "文思泉涌"
                                     << "Lv.5 文思泉涌";
    // Levels below 1 are raised to 1, as the next row shows for -3.
    QTest::newRow("level 0 shows 1") << 0 << "新人"
                                     << "Lv.1 新人";
    QTest::newRow("negative level shows 1") << -3 << "新人"
                                            << "Lv.1 新人";
    // A title of blanks counts as none and gets the default title, the same as an empty one.
    QTest::newRow("blank title") << 2 << "  "
                                 << "Lv.2 初入栎湾";
    QTest::newRow("empty title") << 1 << ""
                                 << "Lv.1 初入栎湾";
    // Text put in by one QString::arg call is searched again by the next, so a title holding %1
    // would be damaged if another value were filled in after it.
    QTest::newRow("placeholders in the title stay") << 7 << "%1 %2"
                                                    << "Lv.7 %1 %2";
}

void TestCommunityDisplay::levelBadgeText()
{
    QFETCH(int, level);
    QFETCH(QString, title);
    QFETCH(QString, expected);
    QCOMPARE(communitytext::levelBadgeText(level, title), expected);
}

void TestCommunityDisplay::metaLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");
    QTest::newRow("shared story") << communitytext::postMetaText("work", "2024-05-01 08:30:00")
                                  << "故事全文 · 2024-05-01 16:30";
    QTest::newRow("plain post") << communitytext::postMetaText("post", "2024-05-01 08:30:00")
                                << "帖子 · 2024-05-01 16:30";
    // The kind is compared with its case, so "Work" falls back to the plain post label. An empty
    // time still leaves the separator.
    QTest::newRow("kind is exact") << communitytext::postMetaText("Work", "") << "帖子 · ";
    // Here the separator goes together with the missing time, unlike in the post line above.
    QTest::newRow("user without join time") << communitytext::userMetaText("linwan", "") << "用户名 @linwan";
    // 20:00 UTC is 04:00 on the next local day, so the date can't be taken from the stamp's first
    // ten characters.
    QTest::newRow("user joined, local date")
        << communitytext::userMetaText("linwan", "2024-05-01 20:00:00") << "用户名 @linwan · 加入于 2024-05-02";
    // A join time that is no date is cut to its first ten characters, without an ellipsis.
    QTest::newRow("unreadable join time, its start") << communitytext::userMetaText("linwan", "上个月的某一天，下着雨")
                                                     << "用户名 @linwan · 加入于 上个月的某一天，下着";
    QTest::newRow("like") << communitytext::likeText(true, 12) << "♥ 12";
    QTest::newRow("unliked") << communitytext::likeText(false, 0) << "♡ 0";
    QTest::newRow("large count, no grouping") << communitytext::likeText(false, 12345) << "♡ 12345";
    QTest::newRow("favourite") << communitytext::favoriteText(true) << "★ 已收藏";
    QTest::newRow("not favourite") << communitytext::favoriteText(false) << "☆ 收藏";
    QTest::newRow("following") << communitytext::followText(true) << "已关注";
    QTest::newRow("not following") << communitytext::followText(false) << "关注";
    // A blank display name falls back to the user name.
    QTest::newRow("display name") << communitytext::userDisplayName(" ", "suqing") << "suqing";
}

void TestCommunityDisplay::metaLines()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    QCOMPARE(line, expected);
}

void TestCommunityDisplay::postViewPicture_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("shown");
    // The bound is 600 by 520 and the ratio is kept: 1200 wide is halved, which takes the height
    // from 400 to 200.
    QTest::newRow("wide is fitted") << QSize(1200, 400) << QSize(600, 200);
    // Here the height decides: 1040 is halved to 520, and the width follows to 200.
    QTest::newRow("tall is fitted") << QSize(400, 1040) << QSize(200, 520);
    // Pictures inside the bound are never enlarged.
    QTest::newRow("small stays") << QSize(500, 300) << QSize(500, 300);
    QTest::newRow("exactly the bound stays") << QSize(600, 520) << QSize(600, 520);
}

void TestCommunityDisplay::postViewPicture()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, shown);
    QCOMPARE(communitytext::postViewPictureSize(picture), shown);
}

int main(int argc, char **argv)
{
    // A fixed local zone, UTC+8 without daylight saving, before anything reads it.
    qputenv("TZ", "CST-8");
    // POSIX counts offsets west of Greenwich as positive, so the -8 in TZ means UTC+8. The C
    // library takes up the changed variable when tzset is called.
    tzset();
    testenv::prepareProcess();
    QApplication app(argc, argv);
    TestCommunityDisplay tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_communitydisplay.moc"
