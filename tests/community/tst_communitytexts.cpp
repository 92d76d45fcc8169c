// The texts the community's cards and the post view share: level badges,
// meta lines (service times in local time, under a fixed zone), counters and
// the post view's picture size.

#include "community/communitytexts.h"
#include "support/testenv.h"

#include <ctime>

// Data-driven checks of the communitytext functions: a _data slot fills a table and Qt Test runs
// the slot of the same name once for each row. The badge and picture tables hold raw inputs and
// leave the call to the test slot. The meta line table calls the functions while it is being
// built, so its slot only compares two strings. Expected times are written for UTC+8, which is why
// main sets the zone before anything else.
class TestCommunityTexts : public QObject
{
    Q_OBJECT

private slots:
    void levelBadgeText_data();
    void levelBadgeText();
    void metaLines_data();
    void metaLines();
    void postViewPicture_data();
    void postViewPicture();
};

void TestCommunityTexts::levelBadgeText_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");
    QTest::newRow("level and title") << 5 << "文思泉涌"
                                     << "Lv.5 文思泉涌";
    // Levels below 1 are raised to 1, so 0 here and -3 in the next row both read "Lv.1".
    QTest::newRow("level 0 shows 1") << 0 << "新人"
                                     << "Lv.1 新人";
    QTest::newRow("negative level shows 1") << -3 << "新人"
                                            << "Lv.1 新人";
    // Spaces alone count as no title: this row and the empty one below get the same default title.
    QTest::newRow("blank title") << 2 << "  "
                                 << "Lv.2 初入栎湾";
    QTest::newRow("empty title") << 1 << ""
                                 << "Lv.1 初入栎湾";
    // Title text must not be taken for a place to substitute: filling in the level first and then
    // the title into the result would damage "%1 %2".
    QTest::newRow("placeholders in the title stay") << 7 << "%1 %2"
                                                    << "Lv.7 %1 %2";
    QTest::newRow("a higher placeholder stays") << 7 << "%3"
                                                << "Lv.7 %3";
}

void TestCommunityTexts::levelBadgeText()
{
    QFETCH(int, level);
    QFETCH(QString, title);
    QFETCH(QString, expected);
    QCOMPARE(communitytext::levelBadgeText(level, title), expected);
}

void TestCommunityTexts::metaLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");
    QTest::newRow("shared story") << communitytext::postMetaText("work", "2024-05-01 08:30:00")
                                  << "故事全文 · 2024-05-01 16:30";
    QTest::newRow("plain post") << communitytext::postMetaText("post", "2024-05-01 08:30:00")
                                << "帖子 · 2024-05-01 16:30";
    // The capital W does not match "work", so the line falls back to the plain post label. An
    // empty time leaves the separator with nothing after it.
    QTest::newRow("kind is exact") << communitytext::postMetaText("Work", "") << "帖子 · ";
    QTest::newRow("user without join time") << communitytext::userMetaText("linwan", "") << "用户名 @linwan";
    // 20:00 plus eight hours is 04:00 on the next day, so the date has to be cut off after the
    // conversion, not before.
    QTest::newRow("user joined, local date")
        << communitytext::userMetaText("linwan", "2024-05-01 20:00:00") << "用户名 @linwan · 加入于 2024-05-02";
    // Text that does not parse as a time is cut to its first ten characters, the length of a
    // yyyy-MM-dd date.
    QTest::newRow("unreadable join time, its start") << communitytext::userMetaText("linwan", "上个月的某一天，下着雨")
                                                     << "用户名 @linwan · 加入于 上个月的某一天，下着";
    QTest::newRow("like") << communitytext::likeText(true, 12) << "♥ 12";
    QTest::newRow("unliked") << communitytext::likeText(false, 0) << "♡ 0";
    QTest::newRow("large count, no grouping") << communitytext::likeText(false, 12345) << "♡ 12345";
    QTest::newRow("favourite") << communitytext::favoriteText(true) << "★ 已收藏";
    QTest::newRow("not favourite") << communitytext::favoriteText(false) << "☆ 收藏";
    QTest::newRow("following") << communitytext::followText(true) << "已关注";
    QTest::newRow("not following") << communitytext::followText(false) << "关注";
    QTest::newRow("display name") << communitytext::userDisplayName(" ", "suqing") << "suqing";
}

void TestCommunityTexts::metaLines()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    QCOMPARE(line, expected);
}

void TestCommunityTexts::postViewPicture_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("shown");
    // The bound is 600x520 with the aspect kept: here the width decides and halves both sides, in
    // the next row the height does (1040 to 520).
    QTest::newRow("wide is fitted") << QSize(1200, 400) << QSize(600, 200);
    QTest::newRow("tall is fitted") << QSize(400, 1040) << QSize(200, 520);
    // Pictures inside the bound are not enlarged.
    QTest::newRow("small stays") << QSize(500, 300) << QSize(500, 300);
    QTest::newRow("exactly the bound stays") << QSize(600, 520) << QSize(600, 520);
}

void TestCommunityTexts::postViewPicture()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, shown);
    QCOMPARE(communitytext::postViewPictureSize(picture), shown);
}

int main(int argc, char **argv)
{
    // A fixed local zone, UTC+8 without daylight saving, before anything reads it.
    qputenv("TZ", "CST-8");
    // Makes the C library take up the new TZ value. POSIX counts offsets westward, so -8 means
    // eight hours east.
    tzset();
    testenv::prepareProcess();
    QApplication app(argc, argv);
    TestCommunityTexts tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_communitytexts.moc"
