// The community page against the fake service: the three filters and their
// counts, searches for posts and users, leaving a search, empty and failed
// feeds, answers that arrive late or twice, the search box's suggestions,
// restoring the scroll value, cards that exist only around the view and are
// updated in place, and answers of hostile sizes.

#include "community/communityfixture.h"
#include "community/dialogshots.h"
#include "community/searchsuggestions.h"
#include "support/turnwatch.h"
#include "ui/lazyrows.h"

#include <QAbstractItemView>
#include <QInputMethodEvent>
#include <QCompleter>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStringListModel>
#include <QUrlQuery>

namespace {

// Types text into the box as an input method commits it, one character at a time.
void typeText(QLineEdit *box, const QString &text)
{
    // Each character goes out as its own commit, so the box reports one user edit per character,
    // which setText would not do. sendEvent returns after the box has handled the event, so a test
    // can look at the direct effects right after this call. The loop walks UTF-16 units, so texts
    // passed here must not hold surrogate pairs.
    for (const QChar ch : text) {
        QInputMethodEvent event;
        event.setCommitString(QString(ch));
        QApplication::sendEvent(box, &event);
    }
}

}  // namespace

// Drives a real main window against a fake service. A typical test fills the service, signs in
// through the fixture, optionally scripts the next answer for one path, clicks a widget and waits
// for the feed. It then compares both sides: what the widgets show and which requests the service
// recorded. The tests reach into the window's members, so renaming those breaks them. Where a test
// proves that something does not happen, it waits a short fixed time, because there is no event to
// wait for.
class TestCommunityFeed : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void signedOutSendsNothing();
    void filtersLoadTheirFeeds_data();
    void filtersLoadTheirFeeds();
    void emptyFeedsSayWhy_data();
    void emptyFeedsSayWhy();
    void searchFindsPostsAndUsers();
    void usersOnlySearch();
    void blankSearchLeavesSearchMode_data();
    void blankSearchLeavesSearchMode();
    void clearingTheBoxKeepsTheResult();
    void favouritesEntryLeavesTheSearch();
    void failedFeedShowsTheServiceText();
    void twoQuickRefreshesBuildOnlyTheSecond();
    void suggestionsMergeRecentAndService();
    void staleSuggestionIsIgnored();
    void chosenSuggestionSearches();
    void scrollIsRestored_data();
    void scrollIsRestored();
    void manyPostsAndAHostileAnswer();
    void hostileSizesAreBounded_data();
    void hostileSizesAreBounded();
    void refreshUpdatesCardsInPlace();
    void scrollingBuildsTheCardsInView();
    void windowClosedWhileTheFeedHangs();
    void screenshotsHalfWayDown();

private:
    // Must run before signIn in tests that use the ids below, since signing in already loads the
    // feed.
    void seedWorld();
    void search(const QString &text);

    // Started by init and stopped by cleanup, so service and window belong to one test or one data
    // row at a time.
    CommunityFixture f;
    // The three ids are set by seedWorld only. Qt Test keeps this object for the whole run, so a
    // test that builds its own users must not read them: they would still hold ids from an earlier
    // test.
    int m_alice = 0;  // the viewer
    int m_bob = 0;
    int m_rainPost = 0;
};

// Qt Test calls this before each test method and, for tests with data, before each row.
void TestCommunityFeed::init()
{
    f.start();
}

// This also runs after a failed test. QVERIFY and QCOMPARE return from the test method on failure,
// so tearing down at the end of a test would be skipped.
void TestCommunityFeed::cleanup()
{
    f.stop();
}

// Alice follows Bob. Three approved posts: the oldest is the most liked;
// Alice favourites the middle one. One post waits for review and never shows.
void TestCommunityFeed::seedWorld()
{
    FakeCommunityService &s = *f.service;
    m_alice = s.addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    m_bob = s.addUser(QStringLiteral("bob"), QStringLiteral("secret1"), QStringLiteral("雨夜的阿博"));
    const int carol = s.addUser(QStringLiteral("carol"), QStringLiteral("secret1"), QStringLiteral("卡萝"));
    // This is the "关注 1 人" that the feed summaries expect.
    s.setFollow(m_alice, m_bob, true);
    // Fixed times an hour apart give the newest-first order a definite answer: 山城, 雨夜来信, 旧书店.
    QDateTime now(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC);
    s.setNow(now);
    const int oldest = s.addPost(m_bob, QStringLiteral("旧书店"), QStringLiteral("风铃响了一声。"));
    s.setNow(now.addSecs(3600));
    m_rainPost = s.addPost(carol, QStringLiteral("雨夜来信"), QStringLiteral("雨一直下。"));
    s.setNow(now.addSecs(7200));
    s.addPost(m_bob, QStringLiteral("山城"), QStringLiteral("雾里有人敲门。"));
    // The last argument leaves the post unapproved. Its title and author would both match a search
    // for 雨夜 or 雨, so it must be missing from counts, searches and suggestions alike.
    s.addPost(m_bob, QStringLiteral("审核中的雨"), QStringLiteral("还没通过"), QStringLiteral("post"), {}, {}, false);
    // Two likes put the oldest post first in the ranked feed, and the single favourite below puts
    // 雨夜来信 second. The ranked order is thus the reverse of the order by time, and mixing up the
    // two filters shows.
    s.setLike(carol, oldest, true);
    s.setLike(m_bob, oldest, true);
    s.setFavorite(m_alice, m_rainPost, true);
}

// Goes through the search button, as a user would, and returns once the feed has been answered. It
// needs the fixture's window, so signIn has to come first.
void TestCommunityFeed::search(const QString &text)
{
    f.window->m_feedPage.communitySearch->setText(text);
    f.window->m_feedPage.searchButton->click();
    f.waitForFeed();
}

void TestCommunityFeed::signedOutSendsNothing()
{
    seedWorld();
    // A window of the test's own, since signIn was not called and nothing here may carry a token.
    MainWindow window;
    window.refreshCommunityFeed();
    CommunityPage &c = window.m_feedPage;
    QCOMPARE(c.feedStatus->text(), QStringLiteral("登录后才能查看社区。\n\n可以稍后点上面的筛选重新加载。"));
    QVERIFY(!c.feedStatus->isHidden());
    QVERIFY(c.feedSummary->text().isEmpty());

    // The page itself asks for a sign-in and the tabs stay on the page shown.
    window.m_ui->stack->setCurrentWidget(window.m_startPage);
    window.openCommunityPage();
    QCOMPARE(f.boxes(QStringLiteral("需要登录")), 1);
    QVERIFY(window.m_ui->stack->currentWidget() != window.m_communityPage);
    QVERIFY(!window.m_communityNavCommunity->isChecked());

    // Offline writing with a token sends nothing either.
    window.m_community->setToken(f.service->loginToken(m_alice));
    window.m_currentUser.id = m_alice;
    window.m_offlineMode = true;
    window.refreshCommunityFeed();
    // A request sent by mistake needs time to reach the service before it can be counted.
    QTest::qWait(50);
    // The request log was never cleared, so these zeros cover the signed-out refresh at the top as
    // well.
    QCOMPARE(f.requestsTo("GET", QStringLiteral("/api/posts")), 0);
    QCOMPARE(f.requestsTo("GET", QStringLiteral("/api/me/favorites")), 0);
    window.m_community->clearToken();
}

void TestCommunityFeed::filtersLoadTheirFeeds_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("path");
    // An empty sort marks a feed that has no such parameter; the test then skips both query
    // checks.
    QTest::addColumn<QString>("sort");
    // The order matters, because the whole list is compared. The unapproved post is in no row, and
    // the summaries count three posts, not four.
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("summary");
    // 推荐 ranks by likes, comments and favourites; 最新 by time.
    QTest::newRow("推荐") << "推荐"
                          << "/api/posts"
                          << "hot" << QStringList{"旧书店", "雨夜来信", "山城"} << "3 篇作品 · 关注 1 人";
    QTest::newRow("最新") << "最新"
                          << "/api/posts"
                          << "new" << QStringList{"山城", "雨夜来信", "旧书店"} << "3 篇作品 · 关注 1 人";
    QTest::newRow("收藏") << "收藏"
                          << "/api/me/favorites"
                          << "" << QStringList{"雨夜来信"} << "收藏 · 1 篇";
}

void TestCommunityFeed::filtersLoadTheirFeeds()
{
    QFETCH(QString, tab);
    QFETCH(QString, path);
    QFETCH(QString, sort);
    QFETCH(QStringList, titles);
    QFETCH(QString, summary);
    seedWorld();
    MainWindow &w = f.signIn(m_alice);
    CommunityPage &c = w.m_feedPage;
    // Signing in lands on the community page, with its navigation button checked, before any tab
    // is clicked.
    QCOMPARE(w.m_ui->stack->currentWidget(), w.m_communityPage);
    QVERIFY(w.m_communityNavCommunity->isChecked());

    QPushButton *tabButton = f.button(w.m_communityPage, tab);
    QVERIFY(tabButton);
    // Twice: clicking the tab that is already checked reloads and keeps it checked.
    for (int round = 0; round < 2; ++round) {
        // With the log emptied, the last request must stem from this click. In the second round, a
        // click that loaded nothing would otherwise pass on the first round's request.
        f.service->clearRequests();
        tabButton->click();
        f.waitForFeed();
        QVERIFY(tabButton->isChecked());
        const auto last = f.service->lastRequest();
        QCOMPARE(last.path, path);
        if (!sort.isEmpty()) {
            QCOMPARE(last.queryItems().queryItemValue(QStringLiteral("sort")), sort);
            QCOMPARE(last.queryItems().queryItemValue(QStringLiteral("following")), QStringLiteral("0"));
        }
        QCOMPARE(f.cardTitles(), titles);
        QCOMPARE(c.feedSummary->text(), summary);
        QVERIFY(c.feedStatus->isHidden());
        QCOMPARE(c.feedPosts.size(), titles.size());
        // Exactly one of the three tabs is checked, also after the second click, which could have
        // toggled it off.
        for (QPushButton *other : {c.tabRecommended, c.tabNewest, c.tabFavorites})
            QCOMPARE(other->isChecked(), other == tabButton);
        QVERIFY(c.searchBackButton->isHidden());
        // The cards stand between the two spacers of the rows not made.
        QCOMPARE(c.feedLayout->count(), titles.size() + 2);
    }
}

void TestCommunityFeed::emptyFeedsSayWhy_data()
{
    QTest::addColumn<QString>("tab");
    // Each row fills either tab or search. An empty tab tells the test to search instead.
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("summary");
    QTest::newRow("no posts") << "推荐"
                              << ""
                              << "社区还没有内容。发第一条帖子，或者分享一段自己的故事。"
                              << "0 篇作品 · 关注 0 人";
    QTest::newRow("no favourites") << "收藏"
                                   << ""
                                   << "还没有收藏。看到喜欢的作品，点卡片上的「收藏」。"
                                   << "收藏 · 0 篇";
    // Both counts stand in the summary even when they are 0, and the status repeats the text
    // searched for.
    QTest::newRow("search finds nothing") << ""
                                          << "无人知晓"
                                          << "没有找到和「无人知晓」相关的小说、帖子或用户。"
                                          << "搜索「无人知晓」· 0 篇内容 · 0 位用户";
}

void TestCommunityFeed::emptyFeedsSayWhy()
{
    QFETCH(QString, tab);
    QFETCH(QString, search);
    QFETCH(QString, status);
    QFETCH(QString, summary);
    // A user without posts, favourites or follows, so each feed is empty by itself and needs no
    // scripted answer.
    const int alice = f.service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    MainWindow &w = f.signIn(alice);
    if (!tab.isEmpty()) {
        f.button(w.m_communityPage, tab)->click();
        f.waitForFeed();
    } else {
        // The fetched column named search hides the method of that name, so the call needs this->.
        this->search(search);
    }
    CommunityPage &c = w.m_feedPage;
    QCOMPARE(c.feedStatus->text(), status);
    QVERIFY(!c.feedStatus->isHidden());
    QCOMPARE(c.feedSummary->text(), summary);
    QVERIFY(f.cards().isEmpty());
    QVERIFY(c.relatedUsersBox->isHidden());
}

void TestCommunityFeed::searchFindsPostsAndUsers()
{
    seedWorld();
    MainWindow &w = f.signIn(m_alice);
    CommunityPage &c = w.m_feedPage;
    // Leaves the default filter first. Only then does finding 推荐 checked at the end prove that the
    // search reset the filter.
    f.button(w.m_communityPage, QStringLiteral("最新"))->click();
    f.waitForFeed();

    // The outer blanks must be gone from the request, from the summary and from the remembered
    // searches.
    search(QStringLiteral("  雨夜 "));
    const auto last = f.service->lastRequest();
    QCOMPARE(last.path, QStringLiteral("/api/search"));
    QCOMPARE(last.queryItems().queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), QStringLiteral("雨夜"));
    // Bob's nickname holds the text, so his posts and he himself are found.
    QCOMPARE(f.cardTitles().size(), 3);
    QVERIFY(f.cardTitles().contains(QStringLiteral("雨夜来信")));
    QVERIFY(!f.cardTitles().contains(QStringLiteral("审核中的雨")));
    QCOMPARE(c.feedSummary->text(), QStringLiteral("搜索「雨夜」· 3 篇内容 · 1 位用户"));
    QVERIFY(!c.relatedUsersBox->isHidden());
    auto *caption = c.relatedUsersBox->findChild<QLabel *>(QStringLiteral("cardCap"));
    QVERIFY(caption);
    QCOMPARE(caption->text(), QStringLiteral("相关用户 · 1"));
    // The related users have cards with the same object name as the posts, so the lookup has to
    // start from their own box.
    QList<QWidget *> userCards = c.relatedUsersBox->findChildren<QWidget *>(QStringLiteral("communityCard"));
    QCOMPARE(userCards.size(), 1);
    QCOMPARE(userCards[0]->findChild<QLabel *>(QStringLiteral("commAuthor"))->text(), QStringLiteral("雨夜的阿博"));
    // The button reads "followed" because of the follow set in seedWorld, so the search result
    // carries the viewer's relation to the user.
    QVERIFY(f.button(userCards[0], QStringLiteral("已关注")));
    QVERIFY(!c.searchBackButton->isHidden());
    for (QPushButton *tab : {c.tabRecommended, c.tabNewest, c.tabFavorites})
        QVERIFY(!tab->isChecked());
    QCOMPARE(c.suggester->recentSearches(), QStringList{QStringLiteral("雨夜")});

    // Back to the community: the search resets the filter, so 推荐 it is.
    c.searchBackButton->click();
    f.waitForFeed();
    QVERIFY(c.communitySearch->text().isEmpty());
    QVERIFY(c.searchBackButton->isHidden());
    QVERIFY(c.relatedUsersBox->isHidden());
    QVERIFY(c.tabRecommended->isChecked());
    QCOMPARE(f.service->lastRequest().queryItems().queryItemValue(QStringLiteral("sort")), QStringLiteral("hot"));
}

void TestCommunityFeed::usersOnlySearch()
{
    seedWorld();
    // Only this user matches the search text, by nickname, and no post does.
    f.service->addUser(QStringLiteral("dave"), QStringLiteral("secret1"), QStringLiteral("旁观者"));
    MainWindow &w = f.signIn(m_alice);
    CommunityPage &c = w.m_feedPage;
    search(QStringLiteral("旁观者"));
    QVERIFY(f.cards().isEmpty());
    // With users found but no posts, the status points to the users instead of saying that nothing
    // was found.
    QCOMPARE(c.feedStatus->text(), QStringLiteral("没有找到相关的作品，相关用户在上面。"));
    QVERIFY(!c.feedStatus->isHidden());
    QCOMPARE(c.feedSummary->text(), QStringLiteral("搜索「旁观者」· 0 篇内容 · 1 位用户"));
    QVERIFY(!c.relatedUsersBox->isHidden());
    QCOMPARE(c.relatedUsersBox->findChild<QLabel *>(QStringLiteral("cardCap"))->text(), QStringLiteral("相关用户 · 1"));
    QWidget *card = c.relatedUsersBox->findChild<QWidget *>(QStringLiteral("communityCard"));
    QVERIFY(card);
    QVERIFY(f.button(card, QStringLiteral("关注")));
    // Only the start is compared, which leaves the join date open.
    QVERIFY(card->findChild<QLabel *>(QStringLiteral("commMeta"))
                ->text()
                .startsWith(QStringLiteral("用户名 @dave · 加入于 ")));

    // Searching for oneself shows no follow button on the own card.
    search(QStringLiteral("阿丽"));
    // The card is looked up again, because the second search shows a different user than the
    // first.
    card = c.relatedUsersBox->findChild<QWidget *>(QStringLiteral("communityCard"));
    QVERIFY(card);
    QVERIFY(!CommunityFixture::followButton(card));
}

void TestCommunityFeed::blankSearchLeavesSearchMode_data()
{
    QTest::addColumn<bool>("searchFirst");
    QTest::addColumn<QString>("sort");
    // A search resets the filter; without one the filter stays.
    QTest::newRow("after a search") << true << "hot";
    QTest::newRow("without a search") << false << "new";
}

void TestCommunityFeed::blankSearchLeavesSearchMode()
{
    QFETCH(bool, searchFirst);
    QFETCH(QString, sort);
    seedWorld();
    MainWindow &w = f.signIn(m_alice);
    CommunityPage &c = w.m_feedPage;
    // Starts from 最新, so that the two rows can end differently: "hot" after a search has reset the
    // filter, "new" when the blank search left it alone.
    f.button(w.m_communityPage, QStringLiteral("最新"))->click();
    f.waitForFeed();
    if (searchFirst)
        search(QStringLiteral("雨夜"));

    // Four blanks are no search. The page clears the box and loads the ordinary feed instead of
    // sending an empty query.
    search(QStringLiteral("    "));
    QVERIFY(c.communitySearch->text().isEmpty());
    QVERIFY(c.searchBackButton->isHidden());
    QVERIFY(c.relatedUsersBox->isHidden());
    QCOMPARE(f.service->lastRequest().path, QStringLiteral("/api/posts"));
    QCOMPARE(f.service->lastRequest().queryItems().queryItemValue(QStringLiteral("sort")), sort);
    // Follows from the expected sort, so the checked tab and the request can't disagree unnoticed.
    QCOMPARE(c.tabNewest->isChecked(), sort == QLatin1String("new"));
    QCOMPARE(c.tabRecommended->isChecked(), sort == QLatin1String("hot"));
    QCOMPARE(f.cards().size(), 3);
    // A blank search is not remembered.
    QCOMPARE(c.suggester->recentSearches().size(), searchFirst ? 1 : 0);
}

void TestCommunityFeed::clearingTheBoxKeepsTheResult()
{
    seedWorld();
    MainWindow &w = f.signIn(m_alice);
    CommunityPage &c = w.m_feedPage;
    search(QStringLiteral("雨夜"));
    // The counter stands for loads begun. If it is unchanged after the box is cleared, no new load
    // was started.
    const int generation = c.feedGeneration;
    c.communitySearch->clear();  // as the clear button does
    // Lets queued work run, so that a load started with a delay would show as well.
    QTest::qWait(20);
    QCOMPARE(c.feedGeneration, generation);
    QCOMPARE(f.cards().size(), 3);
    QVERIFY(!c.searchBackButton->isHidden());
    QVERIFY(c.feed.searchActive);

    // A tab leaves the search.
    c.tabFavorites->click();
    f.waitForFeed();
    QVERIFY(!c.feed.searchActive);
    QVERIFY(c.searchBackButton->isHidden());
    QCOMPARE(f.cardTitles(), QStringList{QStringLiteral("雨夜来信")});
}

void TestCommunityFeed::favouritesEntryLeavesTheSearch()
{
    seedWorld();
    MainWindow &w = f.signIn(m_alice);
    CommunityPage &c = w.m_feedPage;
    c.tabNewest->click();
    f.waitForFeed();
    // The page now has both a filter and a search to give up, and the favourites entry must leave
    // neither behind.
    search(QStringLiteral("山城"));
    // Moves to another page, so the entry also has to bring the community page to the front.
    w.m_ui->stack->setCurrentWidget(w.m_mePage);
    w.openCommunityFavorites();
    f.waitForFeed();
    QCOMPARE(w.m_ui->stack->currentWidget(), w.m_communityPage);
    QVERIFY(c.tabFavorites->isChecked());
    QVERIFY(!c.tabNewest->isChecked());
    QVERIFY(c.searchBackButton->isHidden());
    QVERIFY(c.communitySearch->text().isEmpty());
    // Opening the page also refreshes the message badge; of the rest, the
    // last request is the favourites.
    QStringList paths;
    for (const auto &request : f.service->requests())
        if (request.path != QLatin1String("/api/messages/unread") && request.path != QLatin1String("/api/groups"))
            paths.append(request.path);
    // The last remaining path decides, since an ordinary feed loaded after the favourites would
    // replace them.
    QCOMPARE(paths.last(), QStringLiteral("/api/me/favorites"));
    QCOMPARE(f.cardTitles(), QStringList{QStringLiteral("雨夜来信")});

    // Signed out it asks for a sign-in and changes nothing.
    w.m_community->clearToken();
    // Taken after the token is gone. The same number after the call means that the refused entry
    // started no load.
    const int generation = c.feedGeneration;
    w.openCommunityFavorites();
    QCOMPARE(f.boxes(QStringLiteral("需要登录")), 1);
    QCOMPARE(c.feedGeneration, generation);
}

void TestCommunityFeed::failedFeedShowsTheServiceText()
{
    seedWorld();
    MainWindow &w = f.signIn(m_alice);
    CommunityPage &c = w.m_feedPage;
    QVERIFY(!f.cards().isEmpty());
    // A search that works comes first, so that the cards and the related users are on screen and
    // their removal by the failure can be seen.
    search(QStringLiteral("雨夜"));
    QVERIFY(!c.relatedUsersBox->isHidden());

    // The scripted answer serves one request only; later requests to the same path get the
    // ordinary answer again.
    f.service->scriptOnce("GET", QStringLiteral("/api/search"),
                          CommunityFixture::refused(500, QStringLiteral("<b>x</b>")));
    search(QStringLiteral("雨夜"));
    // The service's text appears with its tags as plain characters, followed by the page's own
    // hint on how to reload.
    QCOMPARE(c.feedStatus->text(), QStringLiteral("<b>x</b>\n\n可以稍后点上面的筛选重新加载。"));
    // A label left on automatic format would take <b> for rich text, so the plain format is
    // checked as well as the text.
    QCOMPARE(c.feedStatus->textFormat(), Qt::PlainText);
    QVERIFY(!c.feedStatus->isHidden());
    QVERIFY(c.feedSummary->text().isEmpty());
    QVERIFY(f.cards().isEmpty());
    // The posts kept behind the cards go too, so nothing can refer to a post that is no longer
    // shown.
    QVERIFY(c.feedPosts.isEmpty());
    QVERIFY(c.relatedUsersBox->isHidden());

    // A status without a text of its own reads as the client's fixed text.
    f.service->scriptOnce("GET", QStringLiteral("/api/posts"), FakeHttpServer::jsonReply(429, {}));
    c.tabRecommended->click();
    f.waitForFeed();
    QCOMPARE(c.feedStatus->text(), QStringLiteral("操作太频繁，请稍后再试\n\n可以稍后点上面的筛选重新加载。"));

    // The filter reloads.
    c.tabRecommended->click();
    f.waitForFeed();
    QCOMPARE(f.cards().size(), 3);
    QVERIFY(c.feedStatus->isHidden());
}

void TestCommunityFeed::twoQuickRefreshesBuildOnlyTheSecond()
{
    seedWorld();
    MainWindow &w = f.signIn(m_alice);
    CommunityPage &c = w.m_feedPage;
    // An id and a title that the seeded world doesn't have, so any trace of this answer is easy to
    // tell apart.
    const QJsonObject stalePost{
        {"id", 9001}, {"authorId", m_bob}, {"author", "阿博"}, {"title", "旧的回答"}, {"body", "不该出现"}};
    // Held back for 600 ms, so the answer to the second refresh overtakes it and this one arrives
    // last.
    f.service->scriptOnce("GET", QStringLiteral("/api/posts"),
                          CommunityFixture::delayed(600, {{"posts", QJsonArray{stalePost}}, {"total", 1}}));
    // Counting has to begin before the first refresh, or an answer could be missed and the wait
    // for two would time out.
    const auto answers = f.countAnswers(QStringLiteral("/api/posts"));
    w.refreshCommunityFeed();
    // The first request must have reached the service before the second is sent. Otherwise the
    // second could take the scripted answer and the test would check the wrong order.
    QVERIFY(f.service->waitForRequests(f.service->requestCount() + 1));
    w.refreshCommunityFeed();
    // Waits for both answers, the late one included. Stopping after the first would end the test
    // before the stale answer had a chance to do harm.
    QTRY_COMPARE_WITH_TIMEOUT(*answers, 2, 10000);
    QTest::qWait(20);
    QCOMPARE(f.cardTitles(),
             (QStringList{QStringLiteral("旧书店"), QStringLiteral("雨夜来信"), QStringLiteral("山城")}));
    QCOMPARE(c.feedPosts.size(), 3);
    QVERIFY(!c.findPost(9001));
    QCOMPARE(c.feedSummary->text(), QStringLiteral("3 篇作品 · 关注 1 人"));
    // Dropping the outdated answer must not leave the page marked as loading.
    QVERIFY(!c.feedLoading);
}

void TestCommunityFeed::suggestionsMergeRecentAndService()
{
    seedWorld();
    MainWindow &w = f.signIn(m_alice);
    CommunityPage &c = w.m_feedPage;
    // Two searches are remembered but only this one holds 雨, so the list below also shows that
    // recent searches are filtered by the typed text.
    search(QStringLiteral("雨季随笔"));
    search(QStringLiteral("晴天"));
    c.communitySearch->clear();
    QCOMPARE(c.suggester->completer()->popup()->objectName(), QStringLiteral("commSuggestPopup"));

    f.service->clearRequests();
    c.communitySearch->setFocus();
    typeText(c.communitySearch, QStringLiteral("雨"));
    // The matching recent search shows at once, before the service is asked.
    QCOMPARE(c.suggester->model()->stringList(), QStringList{QStringLiteral("雨季随笔")});
    // The request waits for the typing to pause, so none can have been sent in the same turn.
    QCOMPARE(f.requestsTo("GET", QStringLiteral("/api/search/suggest")), 0);
    // The order is fixed: the recent search comes first, then what the service offers, here a post
    // title and a nickname. The unapproved post is not among them.
    QTRY_COMPARE(c.suggester->model()->stringList(),
                 (QStringList{QStringLiteral("雨季随笔"), QStringLiteral("雨夜来信"), QStringLiteral("雨夜的阿博")}));
    QCOMPARE(f.requestsTo("GET", QStringLiteral("/api/search/suggest")), 1);
    QCOMPARE(f.service->lastRequest().queryItems().queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded),
             QStringLiteral("雨"));

    // Quick typing asks once, for the last text.
    f.service->clearRequests();
    // Appends to the text already there, so the box now holds 雨夜来 and the recent search 雨季随笔 no
    // longer fits.
    typeText(c.communitySearch, QStringLiteral("夜来"));
    QTRY_COMPARE(c.suggester->model()->stringList(), QStringList{QStringLiteral("雨夜来信")});
    // Waits longer than the pause the suggester needs, so a second request would have been sent by
    // now and the count below is final.
    QTest::qWait(SearchSuggester::DebounceMs + 100);
    QCOMPARE(f.requestsTo("GET", QStringLiteral("/api/search/suggest")), 1);
    QCOMPARE(f.service->lastRequest().queryItems().queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded),
             QStringLiteral("雨夜来"));

    // A failed answer changes nothing and says nothing.
    const auto answers = f.countAnswers(QStringLiteral("/api/search/suggest"));
    f.service->scriptOnce("GET", QStringLiteral("/api/search/suggest"),
                          CommunityFixture::refused(500, QStringLiteral("坏了")));
    // The added blank is an edit as well. The list is rebuilt at once from the recent searches,
    // and as none match, the earlier suggestions are gone before the service answers.
    QTest::keyClick(c.communitySearch, Qt::Key_Space);
    QCOMPARE(c.suggester->model()->stringList(), QStringList{});
    QTRY_COMPARE(*answers, 1);
    QCOMPARE(c.suggester->model()->stringList(), QStringList{});
    // Adds the number of boxes under one title to the length of the last text under another.
    // Neither can be negative, so 0 means that both are.
    QCOMPARE(f.boxes(QStringLiteral("坏了")) + f.lastBox(QStringLiteral("搜索")).text.size(), 0);

    // Blank text empties the list and asks nothing.
    f.service->clearRequests();
    // With everything selected, the first blank replaces the old text and the box ends up holding
    // blanks only.
    c.communitySearch->selectAll();
    typeText(c.communitySearch, QStringLiteral("  "));
    QCOMPARE(c.suggester->model()->stringList(), QStringList{});
    QTest::qWait(SearchSuggester::DebounceMs + 100);
    QCOMPARE(f.requestsTo("GET", QStringLiteral("/api/search/suggest")), 0);
}

void TestCommunityFeed::staleSuggestionIsIgnored()
{
    seedWorld();
    MainWindow &w = f.signIn(m_alice);
    CommunityPage &c = w.m_feedPage;
    QList<QStringList> shown;
    // Records each list the model takes on. A stale suggestion shown briefly and then replaced
    // would escape a check of the final list alone.
    connect(c.suggester->model(), &QStringListModel::modelReset, this,
            [&] { shown.append(c.suggester->model()->stringList()); });
    const auto answers = f.countAnswers(QStringLiteral("/api/search/suggest"));
    // Held for 400 ms, long enough for the request of the next edit to be sent and answered first.
    f.service->scriptOnce("GET", QStringLiteral("/api/search/suggest"),
                          CommunityFixture::delayed(400, {{"suggestions", QJsonArray{"过时的建议"}}}));
    // Emptied here so that the waits below can use plain totals: 1 for the first edit and 3 for
    // the backspace.
    f.service->clearRequests();
    c.communitySearch->setFocus();
    typeText(c.communitySearch, QStringLiteral("山"));
    // Without this wait, the second character could fall into the same typing pause. One request
    // would then be sent for both, and no stale answer would exist.
    QVERIFY(f.service->waitForRequests(1));
    // Typing on before the answer arrives discards it.
    typeText(c.communitySearch, QStringLiteral("城"));
    // Both answers must have arrived, and so must the late one, before the record is searched.
    QTRY_COMPARE_WITH_TIMEOUT(*answers, 2, 10000);
    QTRY_COMPARE(c.suggester->model()->stringList(), QStringList{QStringLiteral("山城")});
    for (const QStringList &list : shown)
        QVERIFY2(!list.contains(QStringLiteral("过时的建议")), qPrintable(list.join(u',')));

    // An answer for a text the box no longer holds is dropped as well, even
    // when no edit came in between (the box was set by code).
    shown.clear();
    f.service->scriptOnce("GET", QStringLiteral("/api/search/suggest"),
                          CommunityFixture::delayed(300, {{"suggestions", QJsonArray{"另一个过时的"}}}));
    // Takes the text back from 山城 to 山, which sends the third request and uses up the delayed
    // answer.
    QTest::keyClick(c.communitySearch, Qt::Key_Backspace);
    QVERIFY(f.service->waitForRequests(3));
    // With its signals blocked the box changes without telling the suggester, so no newer edit
    // marks the answer as outdated. Only comparing the answer's text with the box can reject it.
    c.communitySearch->blockSignals(true);
    c.communitySearch->setText(QStringLiteral("别的"));
    c.communitySearch->blockSignals(false);
    QTRY_COMPARE_WITH_TIMEOUT(*answers, 3, 10000);
    QTest::qWait(20);
    for (const QStringList &list : shown)
        QVERIFY(!list.contains(QStringLiteral("另一个过时的")));
}

void TestCommunityFeed::chosenSuggestionSearches()
{
    seedWorld();
    MainWindow &w = f.signIn(m_alice);
    CommunityPage &c = w.m_feedPage;
    // Emits the completer's own signal, as choosing an entry would, so the popup need not be
    // opened first.
    emit c.suggester->completer()->activated(QStringLiteral("山城"));
    f.waitForFeed();
    QCOMPARE(c.communitySearch->text(), QStringLiteral("山城"));
    QVERIFY(c.feed.searchActive);
    QCOMPARE(f.cardTitles(), QStringList{QStringLiteral("山城")});
    QVERIFY(!c.suggester->completer()->popup()->isVisible());
    // A chosen suggestion is remembered like a typed search.
    QCOMPARE(c.suggester->recentSearches(), QStringList{QStringLiteral("山城")});
}

void TestCommunityFeed::scrollIsRestored_data()
{
    QTest::addColumn<int>("saved");
    // A maximum isn't known when the rows are written, so -1 stands in the table for "wherever the
    // bar ends".
    QTest::addColumn<int>("expected");  // -1: the bar's maximum
    QTest::newRow("a value within the content") << 300 << 300;
    // A saved value may come from a longer feed. The bar must end at the new bottom, not stay at
    // the top.
    QTest::newRow("more than the content allows ends at the bottom") << 1000000 << -1;
    QTest::newRow("0 restores nothing") << 0 << 0;
    QTest::newRow("-1 restores nothing") << -1 << 0;
}

void TestCommunityFeed::scrollIsRestored()
{
    QFETCH(int, saved);
    QFETCH(int, expected);
    const int alice = f.service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    // Thirty cards make the content much taller than the view, so 300 is a place that can really
    // be scrolled to.
    for (int i = 0; i < 30; ++i)
        f.service->addPost(alice, QStringLiteral("第 %1 篇").arg(i), QStringLiteral("正文 %1").arg(i));
    MainWindow &w = f.signIn(alice);
    CommunityPage &c = w.m_feedPage;
    QScrollBar *bar = c.feedScroll->verticalScrollBar();
    // The range becomes known once the layout has run, hence a wait instead of a single check.
    QTRY_VERIFY(bar->maximum() > 600);
    w.m_feedPage.feedScrollRestore = saved;
    w.refreshCommunityFeed();
    // The refresh takes the saved value over at once, before the answer arrives, and resets it to
    // -1. A later refresh thus can't jump to the same place again.
    QCOMPARE(c.feedScrollRestore, -1);
    f.waitForFeed();
    // The maximum is read anew on each try, because it can still change while the new cards are
    // laid out. The first condition keeps a bar that is still short from passing.
    if (expected < 0)
        QTRY_VERIFY(bar->maximum() > 600 && bar->value() == bar->maximum());
    else if (expected > 0)
        QTRY_COMPARE(bar->value(), expected);
    else {
        // Nothing is due to happen, so give a wrong scroll time to show itself.
        QTest::qWait(100);
        QCOMPARE(bar->value(), 0);
    }
}

void TestCommunityFeed::manyPostsAndAHostileAnswer()
{
    const int alice = f.service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    // Bodies of 2000 characters are far over the excerpt limit, which the length check below
    // relies on.
    for (int i = 0; i < 200; ++i)
        f.service->addPost(alice, QStringLiteral("帖子 %1").arg(i), QString(2000, QChar(u'字')));
    MainWindow &w = f.signIn(alice);
    CommunityPage &c = w.m_feedPage;
    // Every post is read; only the cards around the view are built.
    QCOMPARE(c.feedPosts.size(), 200);
    QVERIFY(!f.cards().isEmpty());
    QVERIFY2(f.cards().size() < 40, qPrintable(QString::number(f.cards().size())));
    QCOMPARE(c.feedSummary->text(), QStringLiteral("200 篇作品 · 关注 0 人"));
    // 150 characters of the body and the ellipsis.
    QCOMPARE(f.cards().first()->findChild<QLabel *>(QStringLiteral("commBody"))->text().size(), 151);

    // Entries that are not objects are skipped; a text where a list belongs is no list.
    f.service->scriptOnce("GET", QStringLiteral("/api/posts"),
                          CommunityFixture::answer({{"posts", QJsonArray{1, "x", QJsonValue::Null,
                                                                         QJsonObject{{"id", 5}, {"title", "唯一"}}}},
                                                    {"total", "many"}}));
    c.refreshButton->click();
    f.waitForFeed();
    QCOMPARE(f.cardTitles(), QStringList{QStringLiteral("唯一")});
    // The summary uses the answer's total, not the number of cards. A total that is text reads as
    // 0, so 0 stands here although one card is shown.
    QCOMPARE(c.feedSummary->text(), QStringLiteral("0 篇作品 · 关注 0 人"));
    f.service->scriptOnce("GET", QStringLiteral("/api/posts"), CommunityFixture::answer({{"posts", "none"}}));
    c.refreshButton->click();
    f.waitForFeed();
    QVERIFY(f.cards().isEmpty());
    QVERIFY(!c.feedStatus->isHidden());

    // A page of markup where JSON belongs reads as an empty answer.
    FakeHttpServer::ScriptedReply markup;
    markup.body = "<html><body>502 Bad Gateway</body></html>";
    markup.headers = {{"Content-Type", "text/html"}};
    f.service->scriptOnce("GET", QStringLiteral("/api/posts"), markup);
    c.refreshButton->click();
    f.waitForFeed();
    QVERIFY(f.cards().isEmpty());
    // The text of an empty feed, without the reload hint that a failed one would add.
    QCOMPARE(c.feedStatus->text(), QStringLiteral("社区还没有内容。发第一条帖子，或者分享一段自己的故事。"));
}

void TestCommunityFeed::hostileSizesAreBounded_data()
{
    QTest::addColumn<int>("posts");
    QTest::addColumn<int>("bodyLength");  // of each title and body
    QTest::addColumn<int>("nameLength");  // of each author name, tag and level title
    // The number of posts the page keeps. From 10,000 sent it takes the first 500 and drops the
    // rest; 30 are all kept.
    QTest::addColumn<int>("read");
    QTest::newRow("10,000 posts") << 10000 << 40 << 20 << 500;
    QTest::newRow("30 posts of 200,000 characters") << 30 << 200000 << 1000 << 30;
}

void TestCommunityFeed::hostileSizesAreBounded()
{
    QFETCH(int, posts);
    QFETCH(int, bodyLength);
    QFETCH(int, nameLength);
    QFETCH(int, read);
    const int alice = f.service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    // Signs in while the service has no posts, so the large answer is the first to build any
    // cards.
    MainWindow &w = f.signIn(alice);
    CommunityPage &c = w.m_feedPage;
    const QString body = QString(bodyLength, QChar(u'雨'));
    const QString name = QString(nameLength, QChar(u'名'));
    QJsonArray list;
    // The ids run up from 100, so the first and last id kept show which part of the list was read:
    // 100 to 599 for 500 posts.
    for (int i = 0; i < posts; ++i)
        list.append(QJsonObject{{"id", 100 + i}, {"authorId", 7}, {"author", name}, {"title", body}, {"body", body},
                                {"tag", name}, {"authorLevelTitle", name}});
    f.service->scriptOnce("GET", QStringLiteral("/api/posts"), CommunityFixture::answer({{"posts", list}}));

    // Begins before the click, so the turns that read the answer and build the cards are measured
    // too.
    TurnWatch watch;
    c.refreshButton->click();
    f.waitForFeed();
    // Work put off until after the answer counts as well, so the watch runs a little longer.
    QTest::qWait(50);
    // Loose: without the bounds this took 5.8 s and 2.0 s.
    QVERIFY2(watch.longestMs() < 1500, qPrintable(QString::number(watch.longestMs())));

    QCOMPARE(c.feedPosts.size(), read);
    QCOMPARE(c.feedPosts.first().id, 100);
    QCOMPARE(c.feedPosts.last().id, 100 + read - 1);
    QVERIFY(!f.cards().isEmpty());
    QVERIFY(f.cards().size() < 40);
    // The limit on cards alone would miss a single card that makes very many widgets, so all the
    // widgets in the feed are counted too.
    QVERIFY(c.communityFeed->findChildren<QWidget *>().size() < 800);
    // What a card shows is cut; what the feed keeps is not.
    const auto cut = [](const QString &text) { return text.size() > 200 ? text.left(200) + QStringLiteral("…") : text; };
    QWidget *card = f.cards().first();
    QCOMPARE(card->findChild<QLabel *>(QStringLiteral("commTitle"))->text(), cut(body));
    QCOMPARE(card->findChild<QLabel *>(QStringLiteral("commAuthor"))->text(), cut(name));
    QCOMPARE(card->findChild<QLabel *>(QStringLiteral("commTag"))->text(), cut(name));
    QVERIFY(card->findChild<QLabel *>(QStringLiteral("commBody"))->text().size() <= 151);
    // The full lengths stay in the feed's data, so other views of the post do not get the
    // shortened text.
    QCOMPARE(c.feedPosts.first().body.size(), bodyLength);
    QCOMPARE(c.feedPosts.first().author.size(), nameLength);
}

void TestCommunityFeed::refreshUpdatesCardsInPlace()
{
    seedWorld();
    MainWindow &w = f.signIn(m_alice);
    CommunityPage &c = w.m_feedPage;
    // A QPointer turns null when its widget is deleted, which is how the checks below tell a
    // rebuilt card from a kept one. A plain pointer would not show this and could even match a new
    // card at the same address.
    const QPointer<QWidget> shop = f.card(QStringLiteral("旧书店"));
    const QPointer<QWidget> letter = f.card(QStringLiteral("雨夜来信"));
    QVERIFY(shop && letter);
    // A running count of rows built. Comparing it later shows that no card was rebuilt without
    // need.
    const int made = c.feedRows->madeCount();

    // The same feed again, one post liked by someone meanwhile: that card
    // alone is built again.
    f.service->setLike(m_bob, m_rainPost, true);
    c.refreshButton->click();
    // Loading is already marked when click returns, so the next check really sees the page between
    // request and answer.
    QVERIFY(c.feedLoading);
    QCOMPARE(f.card(QStringLiteral("旧书店")), shop.data());  // kept while the answer is out
    f.waitForFeed();
    QTest::qWait(20);
    QCOMPARE(f.card(QStringLiteral("旧书店")), shop.data());
    // The old card may be deleted only some turns after the new one has taken its place, so this
    // check waits.
    QTRY_VERIFY(!letter);
    // The heart is hollow although the count is 1: the like is Bob's and the viewer is Alice.
    QCOMPARE(f.named(f.card(QStringLiteral("雨夜来信")), "commLike")->text(), QStringLiteral("♡ 1"));
    // One more than before: the changed post was rebuilt and the two unchanged cards were left
    // alone.
    QCOMPARE(c.feedRows->madeCount(), made + 1);

    // A card whose button was used is built again by the next answer.
    f.named(f.card(QStringLiteral("旧书店")), "commFav")->click();
    QTRY_COMPARE(f.named(f.card(QStringLiteral("旧书店")), "commFav")->text(), QStringLiteral("★ 已收藏"));
    c.refreshButton->click();
    f.waitForFeed();
    QTRY_VERIFY(!shop);
    QCOMPARE(f.named(f.card(QStringLiteral("旧书店")), "commFav")->text(), QStringLiteral("★ 已收藏"));

    // Another feed starts empty while its answer is out.
    c.tabNewest->click();
    // Checked right after the click. Keeping the cards would show the old filter's posts under the
    // newly checked tab.
    QVERIFY(f.cards().isEmpty());
    f.waitForFeed();
    QCOMPARE(f.cardTitles().size(), 3);
}

void TestCommunityFeed::scrollingBuildsTheCardsInView()
{
    const int alice = f.service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    // The body lengths go from 20 to 260 characters in steps of 40, so the cards differ in height
    // and the rows not yet built can't all be guessed at one size.
    for (int i = 0; i < 150; ++i)
        f.service->addPost(alice, QStringLiteral("帖子 %1").arg(i), QString(20 + i % 7 * 40, QChar(u'字')));
    MainWindow &w = f.signIn(alice);
    CommunityPage &c = w.m_feedPage;
    QScrollBar *bar = c.feedScroll->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 10000);
    QWidget *viewport = c.feedScroll->viewport();
    // The bar's maximum may shift as real cards replace estimated heights. The limit of 200 steps
    // keeps the loop from running for ever if the bottom keeps moving away.
    for (int step = 0; step < 200 && bar->value() < bar->maximum(); ++step) {
        // Moves by half a view, so each step brings new rows in while part of the old ones
        // remains.
        bar->setValue(bar->value() + viewport->height() / 2);
        // The view shows cards at once, before the event loop runs again.
        const QRect view(QPoint(0, 0), viewport->size());
        int covered = 0;
        for (QWidget *card : f.cards()) {
            // Card positions are turned into viewport coordinates and cut to the visible part, so
            // cards built above or below the view add nothing.
            const QRect shown = QRect(card->mapTo(viewport, QPoint(0, 0)), card->size()).intersected(view);
            covered += shown.height();
        }
        // Gaps between cards are allowed for. A view still waiting for its cards would fall below
        // half.
        QVERIFY2(covered > viewport->height() / 2, qPrintable(QString::number(covered)));
        // Cards that have left the view must be given up again, or this number would grow with
        // each step.
        QVERIFY(f.cards().size() < 40);
        QCoreApplication::processEvents();
    }
    // Shows that the loop ended at the bottom and not because it ran out of steps.
    QCOMPARE(bar->value(), bar->maximum());
    // The oldest post comes last, so the rows at the very end were built too.
    QCOMPARE(f.cardTitles().last(), QStringLiteral("帖子 0"));
}

void TestCommunityFeed::windowClosedWhileTheFeedHangs()
{
    seedWorld();
    MainWindow &w = f.signIn(m_alice);
    FakeHttpServer::ScriptedReply hang;
    // The service takes the request but doesn't answer it, so the reply is still open when the
    // window goes.
    hang.hang = true;
    f.service->scriptOnce("GET", QStringLiteral("/api/posts"), hang);
    // A second open request of another kind: the button's own action, besides the loading of the
    // feed.
    f.service->scriptOnce("POST", QStringLiteral("/api/posts/%1/like").arg(m_rainPost), hang);
    f.named(f.card(QStringLiteral("雨夜来信")), "commLike")->click();
    w.refreshCommunityFeed();
    // Both requests must be out before the window is closed. Otherwise nothing would be pending
    // and the test would prove nothing.
    QVERIFY(f.service->waitForRequests(f.service->requestCount() + 2));
    QVERIFY(w.m_feedPage.feedLoading);
    // Destroys the window with both replies open. Their handlers must not touch it afterwards.
    f.window.reset();
    // Runs the event loop for a while, so that a handler which outlived the window would be called
    // now and crash the test.
    QTest::qWait(50);
    QVERIFY(!f.window);
}

// The main function and the moc output may stand before the last test method, because the class
// above already declares it.
LOOMERY_TEST_MAIN(TestCommunityFeed)
#include "tst_communityfeed.moc"

// With LOOMERY_COMMUNITY_SHOTS naming a folder: the feed of 200 posts scrolled
// half way down and then on by half a screen at a time, in a light and a dark
// theme, to look at the cards made around the view while it moves.
void TestCommunityFeed::screenshotsHalfWayDown()
{
    // In ordinary runs the test ends here: QSKIP returns from the method before any user or post
    // is made.
    if (dialogshots::folder().isEmpty())
        QSKIP("LOOMERY_COMMUNITY_SHOTS is not set");
    QList<int> authors;
    for (int i = 0; i < 6; ++i)
        authors.append(f.service->addUser(QStringLiteral("author%1").arg(i), QStringLiteral("secret1"),
                                          QStringLiteral("作者%1").arg(i)));
    // The bodies have 30 to 310 characters, and the six authors take turns, so cards next to each
    // other differ in height and name.
    for (int i = 0; i < 200; ++i)
        f.service->addPost(authors.at(i % authors.size()), QStringLiteral("帖子 %1：雨夜的来信").arg(i),
                           QString(30 + i % 9 * 35, QChar(u'雨')));
    MainWindow &w = f.signIn(authors.first());
    // A fixed size makes the pictures of the two themes comparable.
    w.resize(1100, 800);
    CommunityPage &c = w.m_feedPage;
    QScrollBar *bar = c.feedScroll->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 10000);
    // mkpath also succeeds when the folder is already there, so a run can be repeated.
    QVERIFY(QDir().mkpath(dialogshots::folder()));
    for (const QString &theme : {QStringLiteral("mist"), QStringLiteral("starry")}) {
        w.applyTheme(theme);
        // A new theme can change the heights of the cards, so the range is awaited again before
        // its middle is worked out.
        QTRY_VERIFY(bar->maximum() > 10000);
        bar->setValue(bar->maximum() / 2);
        // Three pictures for each theme, six in all.
        for (int step = 0; step < 3; ++step) {
            QTest::qWait(100);
            // Folder and theme go in together, then the step, for example feed-middle-mist-0.png.
            QVERIFY(w.grab().save(QStringLiteral("%1/feed-middle-%2-%3.png").arg(dialogshots::folder(), theme).arg(step)));
            // Scrolls after saving, so picture 0 shows the middle itself and the next two show
            // cards built while moving on.
            bar->setValue(bar->value() + c.feedScroll->viewport()->height() / 2);
        }
    }
}
