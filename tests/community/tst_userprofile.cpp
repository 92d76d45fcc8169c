// A user's profile without a window: its meta line and post rows, which
// posts it lists and how they join the feed's list, and the status line that
// the profile and the posts requests share.

#include "community/userprofile.h"
#include "support/testenv.h"
#include "ui/displaytext.h"

#include <QJsonArray>
#include <QJsonObject>

// Lets the enum travel through QVariant, which test columns and QFETCH rely on. It has to stand at
// global scope and before the first use as a column type.
Q_DECLARE_METATYPE(LoadState)

class TestUserProfile : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each
    // row. The names must change together.
    void metaText_data();
    void metaText();
    void postRowTitle_data();
    void postRowTitle();
    void postRowMeta();
    void postRowMetaKeepsOutsideText_data();
    void postRowMetaKeepsOutsideText();
    void listsAtMostTenPostsWithIds();
    void mergeReplacesOrAppends();
    void status_data();
    void status();
};

// The time of day is dropped whether a space or a T precedes it. A text too short to hold a date
// is kept whole, and with no join time the separator goes too.
void TestUserProfile::metaText_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("joinedAt");
    QTest::addColumn<QString>("expected");
    QTest::newRow("date and time") << "bob"
                                   << "2024-05-01 08:30:00"
                                   << "@bob · 加入于 2024-05-01";
    QTest::newRow("ISO stamp") << "bob"
                               << "2023-12-31T23:59:59Z"
                               << "@bob · 加入于 2023-12-31";
    QTest::newRow("no join time") << "bob" << QString() << "@bob";
    QTest::newRow("short text") << "bob"
                                << "昨天"
                                << "@bob · 加入于 昨天";
}

void TestUserProfile::metaText()
{
    QFETCH(QString, username);
    QFETCH(QString, joinedAt);
    QFETCH(QString, expected);
    QCOMPARE(profiletext::metaText(username, joinedAt), expected);
}

void TestUserProfile::postRowTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expected");
    // Ten characters repeated five times, so it is longer than the 36 a row title may show.
    const QString fifty = QStringLiteral("一二三四五六七八九十").repeated(5);
    QTest::newRow("title trimmed") << "  雨夜  " << fifty << "雨夜";
    QTest::newRow("50 characters of body") << "   " << fifty << fifty.left(36) + QStringLiteral("…");
    // A body that just fits gets no ellipsis.
    QTest::newRow("exactly 36") << QString() << fifty.left(36) << fifty.left(36);
    // Line breaks and tabs become a single space, which keeps a row to one line.
    QTest::newRow("white space collapsed") << QString() << " 第一行\n\n\t第二行  " << "第一行 第二行";
    QTest::newRow("neither") << " " << " \n " << "无标题";
    // A character outside the basic plane is never cut in half.
    const QString emoji = QString(35, u'字') + QStringLiteral("😀尾");
    QTest::newRow("surrogate pair at the cut") << QString() << emoji << QString(35, u'字') + QStringLiteral("…");
}

void TestUserProfile::postRowTitle()
{
    QFETCH(QString, title);
    QFETCH(QString, body);
    QFETCH(QString, expected);
    QCOMPARE(profiletext::postRowTitle(title, body), expected);
}

void TestUserProfile::postRowMeta()
{
    const QString stamp = QStringLiteral("2024-05-01 08:30:00");
    // The expected time comes from the same helper the feed text uses, so this case checks how the
    // parts are joined and not how a time is worded.
    QCOMPARE(profiletext::postRowMeta(stamp, 3, 12), communityTimeText(stamp) + QStringLiteral(" · 赞 3 · 评论 12"));
    QCOMPARE(profiletext::noPosts(true), QStringLiteral("你还没有发布作品"));
    QCOMPARE(profiletext::noPosts(false), QStringLiteral("TA 还没有发布作品"));
    // The service's error text is passed through unchanged, markup included; escaping is not done
    // at this level.
    QCOMPARE(profiletext::postsFailed(QStringLiteral("<b>x</b>")), QStringLiteral("作品加载失败：<b>x</b>"));
}

void TestUserProfile::postRowMetaKeepsOutsideText_data()
{
    // A time text the service sent that looks like a place marker stays as
    // written, and the counts still land in their places.
    QTest::addColumn<QString>("createdAt");
    // These would break a chain of arg() calls. With "%1" as the time, the next call would put the
    // number of likes into the time, because arg() fills the lowest marker it finds.
    for (const char *value : {"%1", "%3", "%2%3", "A%1B", "&", "%%1"})
        QTest::newRow(value) << QString::fromUtf8(value);
}

void TestUserProfile::postRowMetaKeepsOutsideText()
{
    QFETCH(QString, createdAt);
    QCOMPARE(profiletext::postRowMeta(createdAt, 5, 7), createdAt + QStringLiteral(" · 赞 5 · 评论 7"));
}

void TestUserProfile::listsAtMostTenPostsWithIds()
{
    // Fourteen entries go in. The one with id 0 and the one that is no object are skipped without
    // using up any of the ten places, so ids 1 to 10 come out and 11 and 12 are cut off.
    QJsonArray posts;
    posts.append(QJsonObject{{"id", 0}, {"title", "没有编号"}});
    posts.append(QStringLiteral("not a post"));
    for (int id = 1; id <= 12; ++id)
        posts.append(QJsonObject{{"id", id}, {"title", QStringLiteral("第 %1 篇").arg(id)}, {"likes", id * 2}});
    const QList<CommunityPost> shown = profilePosts(posts);
    QCOMPARE(shown.size(), 10);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(shown[i].id, i + 1);
    QCOMPARE(shown[3].title, QStringLiteral("第 4 篇"));
    // Likes were set to twice the id, so the fourth post has 8; this shows that fields stay with
    // their own post.
    QCOMPARE(shown[3].likes, 8);
    QVERIFY(profilePosts(QJsonArray()).isEmpty());
}

void TestUserProfile::mergeReplacesOrAppends()
{
    CommunityPost old;
    old.id = 5;
    old.title = QStringLiteral("旧");
    old.liked = true;
    CommunityPost other;
    other.id = 6;
    QList<CommunityPost> list{old, other};

    CommunityPost fresh;
    fresh.id = 5;
    fresh.title = QStringLiteral("新");
    fresh.likes = 9;
    // The id matches the first entry, so the record is replaced in place and the order of the list
    // stays the same.
    mergeFeedPost(list, fresh);
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[0].title, QStringLiteral("新"));
    QCOMPARE(list[0].likes, 9);
    QVERIFY(!list[0].liked);  // every field comes from the new record
    QCOMPARE(list[1].id, 6);

    CommunityPost added;
    added.id = 7;
    // An id the list does not hold is added at the end.
    mergeFeedPost(list, added);
    QCOMPARE(list.size(), 3);
    QCOMPARE(list[2].id, 7);
}

// The rows spell out an order of precedence. A failed profile wins over failed posts, failed posts
// win over both the loading text and the note on one's own page, and retry is offered exactly when
// one of the two requests failed.
void TestUserProfile::status_data()
{
    QTest::addColumn<LoadState>("profile");
    QTest::addColumn<bool>("own");
    QTest::addColumn<LoadState>("posts");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("visibility");
    QTest::addColumn<bool>("retry");

    using V = ProfileStatus::Visibility;
    const QString loading = QStringLiteral("正在加载主页…");
    const QString postsFailed = QStringLiteral("作品没加载出来，可以点「重试」");
    const QString profileFailed = QStringLiteral("主页加载失败：断了");
    // Keep leaves the status line as it is, shown or hidden, while the profile is still loading.
    // Posts that arrive first do not change that.
    QTest::newRow("both loading") << LoadState::Loading << false << LoadState::Loading << loading << int(V::Keep)
                                  << false;
    QTest::newRow("posts first") << LoadState::Loading << false << LoadState::Shown << loading << int(V::Keep)
                                 << false;
    QTest::newRow("profile shown") << LoadState::Shown << false << LoadState::Loading << QString() << int(V::Hide)
                                   << false;
    QTest::newRow("both shown") << LoadState::Shown << false << LoadState::Shown << QString() << int(V::Hide)
                                << false;
    // One's own page is the one case where a status line is shown although nothing failed.
    QTest::newRow("own record") << LoadState::Shown << true << LoadState::Shown << "这是你的主页" << int(V::Show)
                                << false;
    QTest::newRow("posts failed, profile pending")
        << LoadState::Loading << false << LoadState::Failed << postsFailed << int(V::Show) << true;
    // The profile that arrives after the posts failed keeps their message and the retry.
    QTest::newRow("posts failed, profile shown")
        << LoadState::Shown << false << LoadState::Failed << postsFailed << int(V::Show) << true;
    QTest::newRow("posts failed on the own page")
        << LoadState::Shown << true << LoadState::Failed << postsFailed << int(V::Show) << true;
    QTest::newRow("profile failed, posts shown")
        << LoadState::Failed << false << LoadState::Shown << profileFailed << int(V::Show) << true;
    // A single line has to serve both failures, so the profile's message is the one shown.
    QTest::newRow("both failed") << LoadState::Failed << false << LoadState::Failed << profileFailed << int(V::Show)
                                 << true;
}

void TestUserProfile::status()
{
    QFETCH(LoadState, profile);
    QFETCH(bool, own);
    QFETCH(LoadState, posts);
    QFETCH(QString, text);
    QFETCH(int, visibility);
    QFETCH(bool, retry);
    ProfileLoad load;
    load.profile = profile;
    load.own = own;
    load.posts = posts;
    // The error text is filled in just for a failed profile, and the expected message ends with
    // it.
    if (profile == LoadState::Failed)
        load.profileError = QStringLiteral("断了");
    // The status is computed from the load record alone, so the order in which the two requests
    // finished cannot matter beyond the states they left.
    const ProfileStatus status = profileStatus(load);
    QCOMPARE(status.text, text);
    // Compared as int because the column holds the enum as a number, which spares it a metatype
    // declaration.
    QCOMPARE(int(status.visibility), visibility);
    QCOMPARE(status.retry, retry);
}

LOOMERY_TEST_MAIN(TestUserProfile)
#include "tst_userprofile.moc"
