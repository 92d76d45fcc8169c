// What the Me page shows, without a window: the level line and badge, the
// account line of the three variants, "最近游玩", the saved-story rows and
// the list's height.

#include "account/mepagetext.h"
#include "support/testenv.h"

// Feeds literal inputs to the Me page's text functions and compares the whole returned string. A
// slot ending in _data fills a table, and Qt Test runs the slot of the same name without the
// suffix once per row, so column names and types must match the QFETCH lines. Nothing is kept
// between rows: the input structs are built afresh in the test that uses them.
class TestMePageText : public QObject
{
    Q_OBJECT

private slots:
    void levelLine_data();
    void levelLine();
    void outsideTextStaysAsWritten_data();
    void outsideTextStaysAsWritten();
    void accountLine_data();
    void accountLine();
    void lastPlayed_data();
    void lastPlayed();
    void savedStoryRow_data();
    void savedStoryRow();
    void listHeight_data();
    void listHeight();
};

void TestMePageText::levelLine_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("exp");
    QTest::addColumn<int>("nextExp");
    QTest::addColumn<QString>("expected");
    // Level 10 wins over the numbers: 40 of 100 would read as progress at a lower level.
    QTest::newRow("level 10 is full whatever the experience")
        << 10 << 40 << 100 << QStringLiteral("Lv.10 执笔人 · 已满级");
    // A next step of zero or less also means full, so level 3 never shows "40 / 0" or "40 / -5".
    QTest::newRow("no next step") << 3 << 40 << 0 << QStringLiteral("Lv.3 执笔人 · 已满级");
    QTest::newRow("negative next step") << 3 << 40 << -5 << QStringLiteral("Lv.3 执笔人 · 已满级");
    QTest::newRow("on the way") << 3 << 40 << 100 << QStringLiteral("Lv.3 执笔人 · 经验 40 / 100");
    // The boundary from below: level 9 stays in progress even with 0 experience and a next step of
    // 1.
    QTest::newRow("level 9 still climbs") << 9 << 0 << 1 << QStringLiteral("Lv.9 执笔人 · 经验 0 / 1");
    // No group separators are expected, so a locale-aware 12,345 would fail here.
    QTest::newRow("plain decimals") << 2 << 12345 << 100000 << QStringLiteral("Lv.2 执笔人 · 经验 12345 / 100000");
}

void TestMePageText::levelLine()
{
    QFETCH(int, level);
    QFETCH(int, exp);
    QFETCH(int, nextExp);
    QFETCH(QString, expected);
    QCOMPARE(heroLevelText(level, QStringLiteral("执笔人"), exp, nextExp), expected);
    // The badge takes no experience, so it reads the same for full and unfinished levels.
    QCOMPARE(levelBadgeText(level, QStringLiteral("执笔人")), QStringLiteral("Lv.%1 执笔人").arg(level));
}

void TestMePageText::outsideTextStaysAsWritten_data()
{
    // A level title or an account name from the service that looks like a
    // place marker or a shortcut mark is shown as written, and the numbers
    // after it still land in their places.
    QTest::addColumn<QString>("outside");
    // Chained arg() calls would break on these. Filling "Lv.%1 %2 · 经验 %3 / %4" with 3 and then
    // the title "%3" leaves two %3 marks, and the next arg(40) would replace both, turning the
    // title into 40.
    for (const char *value : {"%1", "%3", "%2 %4", "A%1B", "&", "&&x", "%%1"})
        QTest::newRow(value) << QString::fromUtf8(value);
}

void TestMePageText::outsideTextStaysAsWritten()
{
    QFETCH(QString, outside);
    // The expected text is joined with + and not with arg(), so the test itself cannot rewrite a
    // marker in the outside text.
    QCOMPARE(levelBadgeText(3, outside), QStringLiteral("Lv.3 ") + outside);
    QCOMPARE(heroLevelText(3, outside, 40, 100), QStringLiteral("Lv.3 ") + outside + QStringLiteral(" · 经验 40 / 100"));
    QCOMPARE(heroLevelText(10, outside, 40, 100), QStringLiteral("Lv.10 ") + outside + QStringLiteral(" · 已满级"));
    HeroMetaInput meta;
    meta.signedIn = true;
    meta.username = outside;
    meta.joined = QStringLiteral("2024-05-01");
    QCOMPARE(heroMetaText(meta), QStringLiteral("@") + outside + QStringLiteral(" · 社区已登录 · 加入于 2024-05-01"));
    // The outside text moves from the name to the date while the name becomes plain, so a failure
    // points at one field.
    meta.username = QStringLiteral("alice");
    meta.joined = outside;
    QCOMPARE(heroMetaText(meta), QStringLiteral("@alice · 社区已登录 · 加入于 ") + outside);
}

void TestMePageText::accountLine_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("tokenHeld");
    QTest::addColumn<bool>("pending");
    QTest::addColumn<QString>("expected");
    QTest::newRow("signed in") << true << true << false << QStringLiteral("@lin · 社区已登录 · 加入于 2024-05-06");
    QTest::newRow("signed in, avatar under review")
        << true << true << true << QStringLiteral("@lin · 社区已登录 · 加入于 2024-05-06 · 头像审核中");
    // The pending flag is true here, yet no avatar note is expected: it goes with the signed-in
    // line only.
    QTest::newRow("offline with a token") << false << true << true << QStringLiteral("网络未连接 · 加入于 2024-05-06");
    QTest::newRow("no account") << false << false << false
                                << QStringLiteral("本地玩家 · 未登录社区 · 加入于 2024-05-06");
}

void TestMePageText::accountLine()
{
    QFETCH(bool, signedIn);
    QFETCH(bool, tokenHeld);
    QFETCH(bool, pending);
    QFETCH(QString, expected);
    HeroMetaInput input;
    input.signedIn = signedIn;
    input.tokenHeld = tokenHeld;
    // Name and date are set for all rows, so the flags alone decide the wording, and the offline
    // and local lines must leave the name out by themselves.
    input.username = QStringLiteral("lin");
    input.joined = QStringLiteral("2024-05-06");
    input.avatarPending = pending;
    QCOMPARE(heroMetaText(input), expected);
}

void TestMePageText::lastPlayed_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no story") << QString() << QStringLiteral("—");
    QTest::newRow("a date") << QStringLiteral("2024-03-02") << QStringLiteral("2024-03-02");
    // The 19 stored characters become the 10 of the date.
    QTest::newRow("a time is cut to the date") << QStringLiteral("2024-03-02 18:20:11") << QStringLiteral("2024-03-02");
}

void TestMePageText::lastPlayed()
{
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    QCOMPARE(lastPlayedText(stored), expected);
}

void TestMePageText::savedStoryRow_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("player");
    QTest::addColumn<bool>("pinned");
    QTest::addColumn<QString>("expected");
    // An empty title gets a placeholder, and the pin goes in front of it.
    QTest::newRow("pinned, untitled, with a player")
        << QString() << QStringLiteral("阿澈") << true << QStringLiteral("📌 未命名的故事 · 阿澈");
    // Title and player are trimmed separately before the separator is put between them.
    QTest::newRow("titled, trimmed") << QStringLiteral("  雨夜港 ") << QStringLiteral(" 林 ") << false
                                     << QStringLiteral("雨夜港 · 林");
    // A name of spaces is empty once trimmed, and its separator goes with it.
    QTest::newRow("blank player name left out") << QStringLiteral("雨夜港") << QStringLiteral("  ") << false
                                                << QStringLiteral("雨夜港");
    QTest::newRow("markup stays text") << QStringLiteral("<b>x</b>") << QString() << false
                                       << QStringLiteral("<b>x</b>");
}

void TestMePageText::savedStoryRow()
{
    QFETCH(QString, title);
    QFETCH(QString, player);
    QFETCH(bool, pinned);
    QFETCH(QString, expected);
    SessionInfo info;
    info.title = title;
    info.profile = player;
    info.pin = pinned;
    QCOMPARE(savedStoryRowText(info), expected);
}

void TestMePageText::listHeight_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("title");
    QTest::newRow("none") << 0 << 0 << QStringLiteral("所有存档 · 0");
    // A row adds 40 and the list 6 once: 1 × 40 + 6 = 46, 5 × 40 + 6 = 206. An empty list is 0,
    // not 6.
    QTest::newRow("one") << 1 << 46 << QStringLiteral("所有存档 · 1");
    QTest::newRow("five") << 5 << 206 << QStringLiteral("所有存档 · 5");
    // Six rows, 6 × 40 + 6 = 246, is the tallest the list gets; 5000 rows give the same height.
    QTest::newRow("six") << 6 << 246 << QStringLiteral("所有存档 · 6");
    QTest::newRow("thousands") << 5000 << 246 << QStringLiteral("所有存档 · 5000");
}

void TestMePageText::listHeight()
{
    QFETCH(int, rows);
    QFETCH(int, height);
    QFETCH(QString, title);
    QCOMPARE(savedStoryListHeight(rows), height);
    // The title shows the real count, also where the height has stopped growing.
    QCOMPARE(savedStoriesTitle(rows), title);
}

// The moc include after this macro is needed because the Q_OBJECT class is defined in a .cpp file.
LOOMERY_TEST_MAIN(TestMePageText)
#include "tst_mepagetext.moc"
