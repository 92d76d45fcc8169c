// The feed's post and user cards against the fake service: what a card shows
// and to whom, the like, favourite and follow round trips and their failures,
// answers for cards that a refresh already replaced, deletion, pictures and
// the profile clicks.

#include "community/communityfixture.h"
#include "ui/displaytext.h"

#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>

// Drives a real MainWindow against an in-process fake service and compares three things after an
// action: the card's widgets, the post stored in m_feedPage and the service's own state. A test
// fills the service first and signs in afterwards, because the cards it then looks up come from
// the feed loaded at sign-in. Clicks are answered asynchronously, so results are polled with QTRY
// macros, and feedGeneration tells whether an action reloaded the feed. A reload replaces the
// cards, so widget pointers taken before it must be looked up again or held in a QPointer.
class TestCommunityCards : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void cardShowsThePost();
    void textsFromOthersShowLiterally();
    void buttonsDependOnTheViewer_data();
    void buttonsDependOnTheViewer();
    void likeRoundTrip();
    void favouriteRoundTrip();
    void unfavouriteInTheFavouritesLeavesTheList();
    void followMarksThePostsOfTheAuthor();
    void userCardFollows();
    void togglesReportFailures_data();
    void togglesReportFailures();
    void answerForAReplacedCardIsIgnored_data();
    void answerForAReplacedCardIsIgnored();
    void deleteAsksAndRefreshes_data();
    void deleteAsksAndRefreshes();
    void deleteRefusedByTheService();
    void picturesLoadOrHide();
    void avatarsComeFromTheCache();
    void profileClicks();

private:
    void seedWorld();

    // Shared by all tests of this object; the service and the window are used only between init
    // and cleanup.
    CommunityFixture f;
    // The ids are set by seedWorld alone. Qt Test runs all functions on one object, so a test that
    // skips seedWorld must use its own local ids instead of these.
    int m_alice = 0;  // plain user
    int m_bob = 0;    // another plain user, author of two posts
    int m_admin = 0;
    int m_alicePost = 0;
    int m_bobPost = 0;
    int m_bobSecond = 0;
};

// Qt Test calls this before each test function and again before each data row, so a row does not
// build on what an earlier row did.
void TestCommunityCards::init()
{
    f.start();
}

void TestCommunityCards::cleanup()
{
    f.stop();
}

// Adds three users and three posts. It needs a started fixture, since it dereferences f.service,
// and it must run before signIn for the posts to be in the first feed.
void TestCommunityCards::seedWorld()
{
    FakeCommunityService &s = *f.service;
    m_alice = s.addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    m_bob = s.addUser(QStringLiteral("bob"), QStringLiteral("secret1"), QStringLiteral("阿博"));
    m_admin = s.addUser(QStringLiteral("root"), QStringLiteral("secret1"), QStringLiteral("管家"), true);
    // A fixed UTC clock, moved on by a minute per post, gives the posts distinct and predictable
    // times. Bob's first post gets 08:00 plus 60 seconds, which is the 08:01:00 that
    // cardShowsThePost expects.
    QDateTime now(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC);
    s.setNow(now);
    m_alicePost = s.addPost(m_alice, QStringLiteral("阿丽的帖子"), QStringLiteral("你好"));
    s.setNow(now.addSecs(60));
    // The only seeded post with an explicit type and a tag. The type "work" is what makes its card
    // say 故事全文 and offer 阅读全文; the untitled post in cardShowsThePost, added without a type, says
    // 帖子.
    m_bobPost = s.addPost(m_bob, QStringLiteral("阿博的故事"), QStringLiteral("从前有座山"), QStringLiteral("work"),
                          QStringLiteral("奇幻"));
    s.setNow(now.addSecs(120));
    m_bobSecond = s.addPost(m_bob, QStringLiteral("阿博又来了"), QStringLiteral("山里有座庙"));
}

void TestCommunityCards::cardShowsThePost()
{
    seedWorld();
    // Level 0 with a blank level name covers the fallback: the badge is expected to read "Lv.1
    // 初入栎湾", so neither the zero nor the blanks reach the card.
    f.service->setUserLevel(m_bob, 0, QStringLiteral("  "), QStringLiteral("#3E8E7E"));
    f.service->setAdmin(m_bob, true);
    f.service->addComment(m_bobPost, m_alice, QStringLiteral("好看"));
    f.service->addComment(m_bobPost, m_admin, QStringLiteral("同意"));
    // Alice is also the viewer, so her own like and favourite must show as checked buttons, not
    // just as a count.
    f.service->setLike(m_alice, m_bobPost, true);
    f.service->setFavorite(m_alice, m_bobPost, true);
    // The body has 160 characters before its line breaks, so the cut at 150 falls inside the first
    // run: the card shows 150 of them plus an ellipsis, and the tail never appears.
    const int longPost = f.service->addPost(m_alice, QStringLiteral("  "), QString(160, QChar(u'长')) + "\n\n  尾巴");
    Q_UNUSED(longPost);
    MainWindow &w = f.signIn(m_alice);
    // Newest first puts the untitled post, added last, at the top, which is why cards().first()
    // finds it below. It has no title to look it up by.
    f.button(w.m_communityPage, QStringLiteral("最新"))->click();
    f.waitForFeed();

    QWidget *card = f.card(QStringLiteral("阿博的故事"));
    QVERIFY(card);
    QCOMPARE(card->parent(), w.m_feedPage.communityFeed);
    QCOMPARE(CommunityFixture::label(card, "commAuthor")->text(), QStringLiteral("阿博"));
    QCOMPARE(CommunityFixture::label(card, "commMeta")->text(),
             QStringLiteral("故事全文 · ") + communityTimeText("2024-05-01 08:01:00"));
    QCOMPARE(CommunityFixture::label(card, "commBody")->text(), QStringLiteral("从前有座山"));
    QCOMPARE(CommunityFixture::label(card, "commTag")->text(), QStringLiteral("奇幻"));
    // The list is compared as a whole, so the order counts too: the level badge comes before the
    // administrator badge.
    QCOMPARE(CommunityFixture::badgeTexts(card),
             (QStringList{QStringLiteral("Lv.1 初入栎湾"), QStringLiteral("管理员")}));
    QPushButton *like = f.named(card, "commLike");
    QCOMPARE(like->text(), QStringLiteral("♥ 1"));
    QVERIFY(like->isCheckable() && like->isChecked());
    QPushButton *fav = f.named(card, "commFav");
    QCOMPARE(fav->text(), QStringLiteral("★ 已收藏"));
    QVERIFY(fav->isChecked());
    QCOMPARE(f.named(card, "commAction")->text(), QStringLiteral("评论 2"));
    QVERIFY(f.button(card, QStringLiteral("阅读全文")));
    // A post without a picture gets no picture label at all, unlike a picture that fails to load,
    // whose label exists but is hidden.
    QVERIFY(!CommunityFixture::label(card, "commPostImage"));

    // A blank title gives no title label; the body is folded and cut at 150.
    QWidget *untitled = f.cards().first();
    QVERIFY(!CommunityFixture::label(untitled, "commTitle"));
    QCOMPARE(CommunityFixture::label(untitled, "commBody")->text(), QString(150, QChar(u'长')) + QStringLiteral("…"));
    // Five characters cover the whole prefix: two for the word, a space, the dot and a space. The
    // time after it is left out of the comparison.
    QCOMPARE(CommunityFixture::label(untitled, "commMeta")->text().left(5), QStringLiteral("帖子 · "));
    QVERIFY(!CommunityFixture::label(untitled, "commTag"));
}

// QLabel's default format guesses from the text and would render these strings as rich text.
// Markup is therefore placed in the display name, level name, title, body and tag, and must come
// out character for character.
void TestCommunityCards::textsFromOthersShowLiterally()
{
    const int alice = f.service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    const int mallory =
        f.service->addUser(QStringLiteral("mallory"), QStringLiteral("secret1"), QStringLiteral("<b>x</b>"));
    // The colour ends up in styling, so it carries a second declaration after the semicolon. The
    // style sheet check further down fails if that part is passed on.
    f.service->setUserLevel(mallory, 2, QStringLiteral("<i>y</i>"), QStringLiteral("red; background-image:url(x)"));
    f.service->addPost(mallory, QStringLiteral("<b>x</b>"), QStringLiteral("<img src=x>"), QStringLiteral("post"),
                       QStringLiteral("<u>t</u>"));
    MainWindow &w = f.signIn(alice);
    QWidget *card = f.card(QStringLiteral("<b>x</b>"));
    QVERIFY(card);
    // Labels without text, such as ones that show only a picture, are skipped because their format
    // has no effect.
    for (QLabel *label : card->findChildren<QLabel *>()) {
        if (!label->text().isEmpty())
            QCOMPARE(label->textFormat(), Qt::PlainText);
    }
    QCOMPARE(CommunityFixture::label(card, "commAuthor")->text(), QStringLiteral("<b>x</b>"));
    QCOMPARE(CommunityFixture::label(card, "commBody")->text(), QStringLiteral("<img src=x>"));
    QVERIFY(CommunityFixture::badgeTexts(card).contains(QStringLiteral("Lv.2 <i>y</i>")));
    for (QLabel *label : card->findChildren<QLabel *>())
        QVERIFY(!label->styleSheet().contains(QStringLiteral("url")));

    // The search's user cards too.
    w.m_feedPage.communitySearch->setText(QStringLiteral("mallory"));
    w.m_feedPage.searchButton->click();
    f.waitForFeed();
    // The search is limited to relatedUsersBox so that it finds a user card and not something from
    // the post list.
    QWidget *userCard = w.m_feedPage.relatedUsersBox->findChild<QWidget *>(QStringLiteral("communityCard"));
    QVERIFY(userCard);
    QCOMPARE(CommunityFixture::label(userCard, "commAuthor")->text(), QStringLiteral("<b>x</b>"));
    QCOMPARE(CommunityFixture::label(userCard, "commAuthor")->textFormat(), Qt::PlainText);
}

// Follow appears on other people's posts, delete on one's own or for an administrator. An
// administrator looking at another's post therefore gets both.
void TestCommunityCards::buttonsDependOnTheViewer_data()
{
    QTest::addColumn<QString>("viewer");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("follow");
    QTest::addColumn<bool>("remove");
    QTest::newRow("own post: delete, no follow") << "alice"
                                                 << "阿丽的帖子" << false << true;
    QTest::newRow("another's post: follow, no delete") << "alice"
                                                       << "阿博的故事" << true << false;
    QTest::newRow("administrator on another's post: both") << "root"
                                                           << "阿博的故事" << true << true;
    // This row takes Alice's post, so the administrator's buttons are checked for a second author
    // as well.
    QTest::newRow("administrator on another's second post") << "root"
                                                            << "阿丽的帖子" << true << true;
}

void TestCommunityCards::buttonsDependOnTheViewer()
{
    QFETCH(QString, viewer);
    QFETCH(QString, title);
    QFETCH(bool, follow);
    QFETCH(bool, remove);
    seedWorld();
    // Rows hold login names because the data function runs before init and seedWorld, when no user
    // has an id yet.
    f.signIn(f.service->userIdOf(viewer));
    QWidget *card = f.card(title);
    QVERIFY(card);
    // The lookup gives null when the button is absent, so the conversion to bool turns presence
    // into a value to compare with the row.
    QCOMPARE(bool(f.followButton(card)), follow);
    QPushButton *del = f.button(card, QStringLiteral("删除"));
    QCOMPARE(bool(del), remove);
    if (del) {
        QCOMPARE(del->objectName(), QStringLiteral("dangerAction"));
        QCOMPARE(del->toolTip(), QStringLiteral("删除这篇帖子"));
    }
}

void TestCommunityCards::likeRoundTrip()
{
    seedWorld();
    // A like from somebody else separates the two parts of the button: the number counts
    // everybody's likes, while the heart stays hollow until the viewer likes the post. The text
    // goes from "♡ 1" to "♥ 2" and back.
    f.service->setLike(m_admin, m_bobPost, true);
    MainWindow &w = f.signIn(m_alice);
    QPushButton *like = f.named(f.card(QStringLiteral("阿博的故事")), "commLike");
    QCOMPARE(like->text(), QStringLiteral("♡ 1"));
    const int generation = w.m_feedPage.feedGeneration;

    like->click();
    // The click itself must disable the button, before any answer arrives, so a second click
    // cannot send an overlapping toggle. Becoming enabled again is the sign that the answer was
    // handled.
    QVERIFY(!like->isEnabled());
    QTRY_VERIFY(like->isEnabled());
    QCOMPARE(like->text(), QStringLiteral("♥ 2"));
    QVERIFY(like->isChecked());
    QCOMPARE(f.service->likeCount(m_bobPost), 2);
    QVERIFY(w.m_feedPage.findPost(m_bobPost)->liked);
    QCOMPARE(w.m_feedPage.findPost(m_bobPost)->likes, 2);

    like->click();
    QTRY_VERIFY(like->isEnabled());
    QCOMPARE(like->text(), QStringLiteral("♡ 1"));
    QVERIFY(!like->isChecked());
    QVERIFY(!w.m_feedPage.findPost(m_bobPost)->liked);
    // An unchanged generation means the like updated the card in place. The test relies on this
    // too, as it uses the same button pointer for both clicks.
    QCOMPARE(w.m_feedPage.feedGeneration, generation);
}

void TestCommunityCards::favouriteRoundTrip()
{
    seedWorld();
    MainWindow &w = f.signIn(m_alice);
    QPushButton *fav = f.named(f.card(QStringLiteral("阿博的故事")), "commFav");
    const int generation = w.m_feedPage.feedGeneration;
    fav->click();
    // Checked without waiting, since the button has to be locked for as long as the request is
    // under way.
    QVERIFY(!fav->isEnabled());
    QTRY_VERIFY(fav->isEnabled());
    QCOMPARE(fav->text(), QStringLiteral("★ 已收藏"));
    QVERIFY(fav->isChecked());
    QVERIFY(w.m_feedPage.findPost(m_bobPost)->favorited);

    // Unfavouriting in the recommended feed only changes the button.
    fav->click();
    QTRY_VERIFY(fav->isEnabled());
    QCOMPARE(fav->text(), QStringLiteral("☆ 收藏"));
    QVERIFY(!w.m_feedPage.findPost(m_bobPost)->favorited);
    QCOMPARE(w.m_feedPage.feedGeneration, generation);
    // All three seeded posts are still listed, in contrast to the favourites tab, where removing a
    // favourite also removes the card.
    QCOMPARE(f.cards().size(), 3);
}

void TestCommunityCards::unfavouriteInTheFavouritesLeavesTheList()
{
    seedWorld();
    f.service->setFavorite(m_alice, m_bobPost, true);
    // Two favourites are needed so that one card remains after the click and the test can tell a
    // refreshed list from an emptied one.
    f.service->setFavorite(m_alice, m_bobSecond, true);
    MainWindow &w = f.signIn(m_alice);
    w.m_feedPage.tabFavorites->click();
    f.waitForFeed();
    QCOMPARE(f.cards().size(), 2);
    // The button is destroyed along with its card, so a plain pointer would dangle; the QPointer
    // becomes null and lets the end of the test check the destruction.
    QPointer<QPushButton> fav = f.named(f.card(QStringLiteral("阿博的故事")), "commFav");
    fav->click();
    // The answer refreshes the feed, which replaces the card whose button was clicked.
    QTRY_COMPARE(f.cards().size(), 1);
    f.waitForFeed();
    QCOMPARE(f.cardTitles(), QStringList{QStringLiteral("阿博又来了")});
    QCOMPARE(w.m_feedPage.feedSummary->text(), QStringLiteral("收藏 · 1 篇"));
    QTRY_VERIFY(!fav);
}

// Following concerns the author, not one post, so a click on one card has to mark both of Bob's
// stored posts and leave Alice's alone.
void TestCommunityCards::followMarksThePostsOfTheAuthor()
{
    seedWorld();
    MainWindow &w = f.signIn(m_alice);
    QWidget *first = f.card(QStringLiteral("阿博的故事"));
    QWidget *second = f.card(QStringLiteral("阿博又来了"));
    QPushButton *follow = f.followButton(first);
    QCOMPARE(follow->text(), QStringLiteral("关注"));
    follow->click();
    QVERIFY(!follow->isEnabled());
    QTRY_VERIFY(follow->isEnabled());
    QCOMPARE(follow->text(), QStringLiteral("已关注"));
    QVERIFY(f.service->isFollowing(m_alice, m_bob));
    QVERIFY(w.m_feedPage.findPost(m_bobPost)->following);
    QVERIFY(w.m_feedPage.findPost(m_bobSecond)->following);
    QVERIFY(!w.m_feedPage.findPost(m_alicePost)->following);
    // The author's other card keeps its text until the next refresh.
    QCOMPARE(f.followButton(second)->text(), QStringLiteral("关注"));
    // From here on first, second and follow belong to the old cards and must not be used; the
    // button is looked up again below.
    w.refreshCommunityFeed();
    f.waitForFeed();
    QCOMPARE(f.followButton(f.card(QStringLiteral("阿博又来了")))->text(), QStringLiteral("已关注"));

    follow = f.followButton(f.card(QStringLiteral("阿博又来了")));
    follow->click();
    QTRY_COMPARE(follow->text(), QStringLiteral("关注"));
    QVERIFY(!f.service->isFollowing(m_alice, m_bob));
    // The click was on the card of Bob's second post, so this shows that unfollowing also clears
    // the mark on his first.
    QVERIFY(!w.m_feedPage.findPost(m_bobPost)->following);
}

void TestCommunityCards::userCardFollows()
{
    seedWorld();
    MainWindow &w = f.signIn(m_alice);
    // The search term is Bob's display name and also part of his post titles. It gives a user card
    // and keeps his post in the feed, which the findPost call at the end dereferences.
    w.m_feedPage.communitySearch->setText(QStringLiteral("阿博"));
    w.m_feedPage.searchButton->click();
    f.waitForFeed();
    QWidget *card = w.m_feedPage.relatedUsersBox->findChild<QWidget *>(QStringLiteral("communityCard"));
    QVERIFY(card);
    QVERIFY(w.m_feedPage.relatedUsersBox->isAncestorOf(card));
    // Read once the search has finished, so that a later change could come only from the follow
    // click.
    const int generation = w.m_feedPage.feedGeneration;
    QPushButton *follow = f.followButton(card);
    follow->click();
    QTRY_COMPARE(follow->text(), QStringLiteral("已关注"));
    QVERIFY(follow->isEnabled());
    QVERIFY(f.service->isFollowing(m_alice, m_bob));
    QVERIFY(w.m_feedPage.findPost(m_bobPost)->following);
    QCOMPARE(w.m_feedPage.feedGeneration, generation);
}

// An empty error stands for a reply without any text from the service; the client must then choose
// its own words from the status. Where the service does give a text, as in the first row, it is
// shown unchanged.
void TestCommunityCards::togglesReportFailures_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("shown");
    QTest::newRow("like, service text") << "commLike"
                                        << "/api/posts/%1/like"
                                        << "点赞" << 400 << "帖子还没有通过审核"
                                        << "帖子还没有通过审核";
    QTest::newRow("like, rate limit") << "commLike"
                                      << "/api/posts/%1/like"
                                      << "点赞" << 429 << ""
                                      << "操作太频繁，请稍后再试";
    // A status without a message of its own is named by its number in the text, here 503.
    QTest::newRow("favourite, server error") << "commFav"
                                             << "/api/posts/%1/favorite"
                                             << "收藏" << 503 << ""
                                             << "社区服务返回了 503";
    QTest::newRow("follow, expired session") << "follow"
                                             << "/api/users/%2/follow"
                                             << "关注" << 401 << ""
                                             << "登录已失效，请重新登录";
}

void TestCommunityCards::togglesReportFailures()
{
    QFETCH(QString, which);
    QFETCH(QString, path);
    QFETCH(QString, title);
    QFETCH(int, status);
    QFETCH(QString, error);
    QFETCH(QString, shown);
    seedWorld();
    MainWindow &w = f.signIn(m_alice);
    QWidget *card = f.card(QStringLiteral("阿博的故事"));
    QPushButton *button = which == QLatin1String("follow") ? f.followButton(card) : f.named(card, qPrintable(which));
    const QString text = button->text();
    const bool checked = button->isChecked();
    // Copied by value on purpose. findPost returns a pointer to the stored post, and keeping only
    // that pointer would compare the post with itself afterwards.
    const CommunityPost before = *w.m_feedPage.findPost(m_bobPost);
    // Scripted after sign-in and just before the click, for one request only, so loading the feed
    // is not affected.
    f.service->scriptOnce("POST", path.arg(m_bobPost).arg(m_bob),
                          error.isEmpty() ? FakeHttpServer::jsonReply(status, {})
                                          : CommunityFixture::refused(status, error));
    button->click();
    QTRY_VERIFY(button->isEnabled());
    QCOMPARE(f.boxes(title), 1);
    QCOMPARE(f.lastBox(title).kind, modal::Kind::Warning);
    QCOMPARE(f.lastBox(title).text, shown);
    QCOMPARE(f.lastBox(title).parent, &w);
    // A checkable button flips its state on the click, before the service has answered, so a
    // failure has to put the checked state back as well as keep the text.
    QCOMPARE(button->text(), text);
    QCOMPARE(button->isChecked(), checked);
    const CommunityPost *after = w.m_feedPage.findPost(m_bobPost);
    QCOMPARE(after->liked, before.liked);
    QCOMPARE(after->likes, before.likes);
    QCOMPARE(after->favorited, before.favorited);
    QCOMPARE(after->following, before.following);
}

// The answers deliberately differ from what the refreshed feed reports, such as 99 likes against
// 0, so one that is applied by mistake shows up in the post or on the card.
void TestCommunityCards::answerForAReplacedCardIsIgnored_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonObject>("answer");
    QTest::newRow("like") << "commLike"
                          << "/api/posts/%1/like" << QJsonObject{{"liked", true}, {"likes", 99}};
    QTest::newRow("favourite") << "commFav"
                               << "/api/posts/%1/favorite" << QJsonObject{{"favorited", true}};
    QTest::newRow("follow") << "follow"
                            << "/api/users/%2/follow" << QJsonObject{{"following", true}, {"followers", 1}};
}

void TestCommunityCards::answerForAReplacedCardIsIgnored()
{
    QFETCH(QString, which);
    QFETCH(QString, path);
    QFETCH(QJsonObject, answer);
    seedWorld();
    MainWindow &w = f.signIn(m_alice);
    QPointer<QWidget> card = f.card(QStringLiteral("阿博的故事"));
    QPushButton *button = which == QLatin1String("follow") ? f.followButton(card) : f.named(card, qPrintable(which));
    const QString target = path.arg(m_bobPost).arg(m_bob);
    // The answer is held back so that it arrives after the refresh has already destroyed the card
    // it was meant for.
    f.service->scriptOnce("POST", target, CommunityFixture::delayed(400, answer));
    // Counting has to begin before the click, or the answer could be missed and the wait below
    // would time out.
    const auto answers = f.countAnswers(target);
    button->click();
    // The service must have received the toggle before the refresh starts; otherwise the order of
    // the two requests, and with it the case under test, would be left to chance.
    QVERIFY(f.service->waitForRequests(f.service->requestCount() + 1));
    w.refreshCommunityFeed();
    f.waitForFeed();
    // Waiting for the card to be destroyed proves that the late answer finds no button to update.
    QTRY_VERIFY(!card);
    QTRY_COMPARE_WITH_TIMEOUT(*answers, 1, 10000);
    // The counter only says that the answer has come. A little more time in the event loop lets
    // the window's own handler run before the post is checked.
    QTest::qWait(20);
    // The new feed's post keeps what the service said when it was listed.
    const CommunityPost *post = w.m_feedPage.findPost(m_bobPost);
    QVERIFY(post);
    // The scripted answer replaced the service's normal handling, so the service still lists the
    // post as untouched and the new feed must agree.
    QVERIFY(!post->liked && post->likes == 0 && !post->favorited && !post->following);
    QCOMPARE(f.named(f.card(QStringLiteral("阿博的故事")), "commLike")->text(), QStringLiteral("♡ 0"));
    QCOMPARE(f.seen.size(), 0);
}

void TestCommunityCards::deleteAsksAndRefreshes_data()
{
    QTest::addColumn<QString>("viewer");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("confirm");
    QTest::newRow("author confirms") << "alice"
                                     << "阿丽的帖子" << true;
    QTest::newRow("author declines") << "alice"
                                     << "阿丽的帖子" << false;
    QTest::newRow("administrator confirms") << "root"
                                            << "阿博的故事" << true;
}

void TestCommunityCards::deleteAsksAndRefreshes()
{
    QFETCH(QString, viewer);
    QFETCH(QString, title);
    QFETCH(bool, confirm);
    seedWorld();
    MainWindow &w = f.signIn(f.service->userIdOf(viewer));
    // Mirrors the titles in the rows: Alice deletes her own post, the administrator Bob's first
    // one.
    const int postId = f.service->userIdOf(viewer) == m_alice ? m_alicePost : m_bobPost;
    // Set before the click, because the fixture gives this answer as soon as the question is
    // asked.
    f.questionAnswer = confirm ? QMessageBox::Yes : QMessageBox::No;
    const int generation = w.m_feedPage.feedGeneration;
    f.button(f.card(title), QStringLiteral("删除"))->click();
    QTRY_COMPARE(f.boxes(QStringLiteral("删除帖子")), 1);
    const modal::Request question = f.lastBox(QStringLiteral("删除帖子"));
    QCOMPARE(question.kind, modal::Kind::Question);
    QCOMPARE(question.text, QStringLiteral("删除后点赞和评论也会一起消失，确定删除吗？"));
    // No is the default, so pressing Enter by habit does not delete anything.
    QCOMPARE(question.defaultButton, QMessageBox::No);
    QCOMPARE(question.parent, &w);
    if (!confirm) {
        // There is no event to wait for when nothing should happen, so a short pause gives a
        // wrongly sent request time to show up in the count.
        QTest::qWait(100);
        QCOMPARE(f.requestsTo("DELETE", QStringLiteral("/api/posts/%1").arg(postId)), 0);
        QVERIFY(f.service->hasPost(postId));
        QCOMPARE(w.m_feedPage.feedGeneration, generation);
        return;
    }
    // The refresh starts only after the service has answered the deletion. The generation is
    // awaited first, so that waitForFeed waits for the new feed and not the one already on screen.
    QTRY_VERIFY(w.m_feedPage.feedGeneration > generation);
    f.waitForFeed();
    QVERIFY(!f.service->hasPost(postId));
    QVERIFY(!f.card(title));
    QCOMPARE(f.cards().size(), 2);
    // Still one box: success is shown by the missing card, not by a second message under the same
    // title.
    QCOMPARE(f.boxes(QStringLiteral("删除帖子")), 1);
}

void TestCommunityCards::deleteRefusedByTheService()
{
    seedWorld();
    MainWindow &w = f.signIn(m_alice);
    // Alice sees no delete button on Bob's post; the service refuses it anyway.
    QVERIFY(!f.button(f.card(QStringLiteral("阿博的故事")), QStringLiteral("删除")));
    const int generation = w.m_feedPage.feedGeneration;
    // Called directly, because there is no button to click. The question has to be accepted for
    // the request to go out, and this test leaves questionAnswer at the fixture's default.
    w.deleteCommunityPost(m_bobPost, nullptr);
    // The question and the warning share one title, so the count is two and lastBox returns the
    // warning.
    QTRY_COMPARE(f.boxes(QStringLiteral("删除帖子")), 2);
    const modal::Request warning = f.lastBox(QStringLiteral("删除帖子"));
    QCOMPARE(warning.kind, modal::Kind::Warning);
    QCOMPARE(warning.text, QStringLiteral("只能删除自己的帖子"));
    QVERIFY(f.service->hasPost(m_bobPost));
    // A refusal does not reload the feed, so the cards stay as they were.
    QCOMPARE(w.m_feedPage.feedGeneration, generation);
    QCOMPARE(f.cards().size(), 3);

    // Nothing is asked for an id that cannot be a post.
    w.deleteCommunityPost(0, nullptr);
    QCOMPARE(f.boxes(QStringLiteral("删除帖子")), 2);
}

void TestCommunityCards::picturesLoadOrHide()
{
    const int alice = f.service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    f.service->addPost(alice, QStringLiteral("宽图"), QStringLiteral("正文"), QStringLiteral("post"), {},
                       CommunityFixture::picture(880, 280));
    // The download of this one succeeds but the bytes do not decode as an image, while the third
    // post's request fails outright. Both must end with a hidden label.
    f.service->addPost(alice, QStringLiteral("坏图"), QStringLiteral("正文"), QStringLiteral("post"), {},
                       QByteArray("not a picture at all"));
    const int gone = f.service->addPost(alice, QStringLiteral("没了的图"), QStringLiteral("正文"),
                                        QStringLiteral("post"), {}, CommunityFixture::picture(50, 50));
    // Scripted before signIn, since loading the feed is what requests the pictures.
    f.service->scriptOnce("GET", QStringLiteral("/api/posts/%1/image").arg(gone),
                          CommunityFixture::refused(404, "没有图片"));
    f.signIn(alice);

    QLabel *wide = CommunityFixture::label(f.card(QStringLiteral("宽图")), "commPostImage");
    QVERIFY(wide);
    // Checked before waiting for the picture: the label has its full size from the start, so the
    // card does not jump when the image arrives.
    QCOMPARE(wide->size(), QSize(220, 140));
    QTRY_VERIFY(!wide->pixmap().isNull());
    QVERIFY(wide->text().isEmpty());
    // The picture is scaled to fit inside 220 by 140 with its proportions kept. The width decides:
    // 220 / 880 is 0.25, against 140 / 280 = 0.5, so 880 by 280 becomes 220 by 70.
    QCOMPARE(wide->pixmap().size(), QSize(220, 70));
    for (const QString &title : {QStringLiteral("坏图"), QStringLiteral("没了的图")}) {
        QLabel *label = CommunityFixture::label(f.card(title), "commPostImage");
        QVERIFY(label);
        // isHidden reports whether the label itself was hidden, whereas isVisible would also
        // depend on its parents being shown.
        QTRY_VERIFY(label->isHidden());
    }
    QCOMPARE(f.seen.size(), 0);
}

void TestCommunityCards::avatarsComeFromTheCache()
{
    seedWorld();
    f.service->setUserAvatar(m_bob, CommunityFixture::picture(64, 64));
    MainWindow &w = f.signIn(m_alice);
    const QString avatarPath = QStringLiteral("/api/users/%1/avatar").arg(m_bob);
    for (QWidget *card : {f.card(QStringLiteral("阿博的故事")), f.card(QStringLiteral("阿博又来了"))}) {
        QLabel *avatar = CommunityFixture::label(card, "commAvatar");
        QCOMPARE(avatar->size(), QSize(34, 34));
        QTRY_VERIFY(!avatar->pixmap().isNull());
    }
    // Two cards show Bob's picture but share one entry, and Alice adds none because she has no
    // picture.
    QCOMPARE(w.m_avatarCache.size(), 1);
    // Taken as a baseline, not compared with a fixed number; what matters is that the refresh adds
    // no further download.
    const int downloads = f.requestsTo("GET", avatarPath);
    w.refreshCommunityFeed();
    f.waitForFeed();
    // Not polled, unlike the first load: with the picture cached, the new card must have it as
    // soon as it is built.
    QVERIFY(!CommunityFixture::label(f.card(QStringLiteral("阿博的故事")), "commAvatar")->pixmap().isNull());
    QCOMPARE(f.requestsTo("GET", avatarPath), downloads);
    // Alice has no picture: her painted initials stay and nothing is downloaded.
    QVERIFY(!CommunityFixture::label(f.card(QStringLiteral("阿丽的帖子")), "commAvatar")->pixmap().isNull());
    QCOMPARE(f.requestsTo("GET", QStringLiteral("/api/users/%1/avatar").arg(m_alice)), 0);
}

void TestCommunityCards::profileClicks()
{
    seedWorld();
    MainWindow &w = f.signIn(m_alice);
    QWidget *card = f.card(QStringLiteral("阿博的故事"));
    // Both the avatar and the name lead to the profile, and both carry the author's id in a
    // property that the click can read.
    for (QLabel *label : {CommunityFixture::label(card, "commAvatar"), CommunityFixture::label(card, "commAuthor")}) {
        QCOMPARE(label->property("profileUserId").toInt(), m_bob);
        QCOMPARE(label->toolTip(), QStringLiteral("点击查看主页"));
        QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);
    }

    QLabel plain;
    plain.setToolTip(QStringLiteral("已有的提示"));
    // A label that already has a tooltip keeps it, while the id is still attached.
    w.makeProfileClickable(&plain, 7);
    QCOMPARE(plain.toolTip(), QStringLiteral("已有的提示"));
    QCOMPARE(plain.property("profileUserId").toInt(), 7);
    QLabel nobody;
    w.makeProfileClickable(&nobody, 0);
    // An id of 0 and a null label are both ignored; the first leaves the label without the
    // property and without a tooltip.
    w.makeProfileClickable(nullptr, 3);
    QVERIFY(!nobody.property("profileUserId").isValid());
    QVERIFY(nobody.toolTip().isEmpty());

    // A click on the own avatar opens the own page.
    QLabel *own = CommunityFixture::label(f.card(QStringLiteral("阿丽的帖子")), "commAvatar");
    QTest::mouseClick(own, Qt::LeftButton);
    // The viewer's own id leads to m_mePage in the main stack. The change is polled, so it need
    // not happen within the click itself.
    QTRY_COMPARE(w.m_ui->stack->currentWidget(), w.m_mePage);
}

LOOMERY_TEST_MAIN(TestCommunityCards)
#include "tst_communitycards.moc"
