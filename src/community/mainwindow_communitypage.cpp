// The community page: its construction, the feed's refresh with its answer,
// the search box's search and leaving it, and the page's entry point.
#include "app/mainwindow.h"

#include "app/navbar.h"
#include "community/communityactions.h"
#include "community/communitycards.h"
#include "community/searchsuggestions.h"
#include "tutorial/tutorialoverlay.h"
#include "ui/lazyrows.h"
#include "ui/widgets.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// What a refresh asked for, kept by its answer.
struct FeedRequest
{
    // The value of feedGeneration when the request went out. An answer whose number is no longer
    // the current one is dropped.
    int generation = 0;
    // Scroll position to return to after the answer; -1 leaves the position alone.
    int scroll = -1;
    FeedMode mode = FeedMode::Posts;
    QString query;
    QString name;  // feedName of the above
};

// The cards of another feed, or of a failed or signed-out one, go.
void clearFeed(CommunityPage &c)
{
    // The row builders read feedPosts and relatedUsers by index, so the rows are cleared before
    // the list behind them.
    c.feedRows->clear();
    c.feedPosts.clear();
    c.relatedRows->clear();
    c.relatedUsers.clear();
    c.relatedUsersBox->hide();
    // An empty name matches none of the three modes' names, so the next refresh treats its feed as
    // a different one.
    c.shownFeed.clear();
}

// The users a search found, above the feed; returns how many the answer held.
int showRelatedUsers(MainWindow &w, const QJsonArray &users)
{
    CommunityPage &c = w.m_feedPage;
    c.relatedUsers.clear();
    for (const QJsonValue &value : users) {
        if (!value.isObject())
            continue;
        const QJsonObject object = value.toObject();
        CommunityUser user = CommunityClient::userFromJson(object);
        // The follow state is read from the search entry itself and set on top of what
        // userFromJson gives.
        user.following = object.value(QStringLiteral("following")).toBool();
        c.relatedUsers.append(user);
    }
    // The caption counts the entries as sent, including those skipped above for not being objects.
    // The same number is returned for the summary and the empty text.
    c.relatedUsersCaption->setText(QStringLiteral("相关用户 · %1").arg(users.size()));
    c.relatedUsersBox->setVisible(!users.isEmpty());
    return int(users.size());
}

// The posts of a feed answer, up to the bound.
QList<CommunityPost> feedPostsOf(const QJsonObject &reply)
{
    const QJsonArray array = reply.value(QStringLiteral("posts")).toArray();
    QList<CommunityPost> posts;
    for (qsizetype i = 0; i < array.size() && posts.size() < kFeedPostBound; ++i) {
        const QJsonValue value = array.at(i);
        if (value.isObject())
            posts.append(CommunityClient::postFromJson(value.toObject()));
    }
    return posts;
}

// Scrolls back in two attempts, because the scroll range may still grow while the new cards are
// laid out. With a saved value of 1200 and a range that first ends at 800, the first attempt stops
// at 800 and the one 50 ms later reaches 1200 if the range has grown by then. A value of 0 or -1
// schedules nothing.
void restoreFeedScroll(MainWindow &w, int generation, int value)
{
    const QPointer<QScrollArea> scroll(w.m_feedPage.feedScroll);
    if (!scroll || value <= 0)
        return;
    for (int delay : {0, 50}) {
        QTimer::singleShot(delay, &w, [&w, scroll, generation, value] {
            // A refresh started in the meantime raises the generation, so a pending attempt does
            // not move the feed under it.
            if (!scroll || w.m_feedPage.feedGeneration != generation)
                return;
            QScrollBar *bar = scroll->verticalScrollBar();
            bar->setValue(qMin(value, bar->maximum()));
        });
    }
}

// Handles the answers of all three kinds of request. It works from the mode, query and name stored
// in the request, not from the current FeedState, so the texts describe what was asked for.
void applyFeedAnswer(MainWindow &w, const FeedRequest &request, bool ok, const QJsonObject &reply, const QString &error)
{
    CommunityPage &c = w.m_feedPage;
    // If refresh 4 is out and a tab click starts refresh 5, answer 4 ends here. It has to return
    // before feedLoading is touched, since that flag now belongs to refresh 5.
    if (request.generation != c.feedGeneration)
        return;
    c.feedLoading = false;
    if (!ok) {
        clearFeed(c);
        w.showCommunityUnavailable(error);
        return;
    }
    c.feedPosts = feedPostsOf(reply);
    // Recorded only for a successful answer. It lets a later refresh of the same feed keep its
    // cards while waiting.
    c.shownFeed = request.name;
    int related = 0;
    if (request.mode == FeedMode::Search) {
        related = showRelatedUsers(w, reply.value(QStringLiteral("users")).toArray());
    } else {
        c.relatedUsers.clear();
        c.relatedUsersBox->hide();
    }
    const int count = int(c.feedPosts.size());
    c.feedSummary->setText(feedSummaryText(request.mode, reply, count, related, request.query));

    if (c.feedPosts.isEmpty()) {
        // Also needed without posts: the cards of the previous answer may still be on show, and a
        // search can find users but no posts.
        w.addFeedCards();
        c.feedStatus->setText(feedEmptyText(request.mode, related, request.query));
        c.feedStatus->show();
        return;
    }
    c.feedStatus->hide();
    w.addFeedCards();
    // Comes after the cards are added, because the position is limited to the range they create.
    restoreFeedScroll(w, request.generation, request.scroll);
}

}  // namespace

void MainWindow::buildCommunityPage()
{
    m_communityPage = new QWidget;
    m_communityPage->setObjectName(QStringLiteral("communityPage"));
    const NavBar nav = buildNavBar(m_communityPage);
    m_communityNavStory = nav.story;
    m_communityNavMe = nav.me;
    m_communityNavCommunity = nav.community;
    m_communityNavMessages = nav.messages;
    CommunityPage &c = m_feedPage;
    // Fills the widget pointers in m_feedPage that the rest of this method uses, so it has to run
    // before the suggester, the rows and the connections.
    buildCommunityPageWidgets(c, m_communityPage, nav);
    c.suggester = new SearchSuggester(c.communitySearch, m_community);
    // The builder looks the post up when a row is made, not now. An index is valid only while
    // feedPosts and the rows agree, so whoever replaces the list must update the rows too.
    c.feedRows = new ui::LazyRows(c.feedScroll, c.feedLayout, [this](int index, QWidget *) {
        return buildCommunityCard(m_feedPage.feedPosts.at(index));
    });
    // Uses the same scroll area as the posts but a layout of its own, that of relatedUsersList.
    c.relatedRows = new ui::LazyRows(c.feedScroll, static_cast<QVBoxLayout *>(c.relatedUsersList->layout()),
                                     [this](int index, QWidget *) {
                                         return buildCommunityUserCard(m_feedPage.relatedUsers.at(index));
                                     });

    connect(c.communityThemeButton, &QPushButton::clicked, this, &MainWindow::openThemeDialog);
    connect(c.suggester, &SearchSuggester::suggestionChosen, this, &MainWindow::runSearch);
    connect(c.searchButton, &QPushButton::clicked, this, &MainWindow::runSearch);
    connect(c.communitySearch, &QLineEdit::returnPressed, this, &MainWindow::runSearch);
    // leaveSearch only resets the state and the widgets; the refresh is what loads the feed of the
    // kept filter.
    connect(c.searchBackButton, &QPushButton::clicked, this, [this] {
        leaveSearch();
        refreshCommunityFeed();
    });
    connect(c.newPostButton, &QPushButton::clicked, this, &MainWindow::openCommunityComposer);
    connect(c.shareStoryButton, &QPushButton::clicked, this, &MainWindow::openShareStoryDialog);
    connect(c.refreshButton, &QPushButton::clicked, this, &MainWindow::refreshCommunityFeed);
    connect(c.tabRecommended, &QPushButton::clicked, this, [this] { selectFeedTab(FeedTab::Recommended); });
    connect(c.tabNewest, &QPushButton::clicked, this, [this] { selectFeedTab(FeedTab::Newest); });
    connect(c.tabFavorites, &QPushButton::clicked, this, [this] { selectFeedTab(FeedTab::Favorites); });
    connect(m_communityNavStory, &QPushButton::clicked, this, [this] {
        hidePageTutorials();
        fadeToPage(m_startPage);
        syncNavCheckedToPage();
    });
    connect(m_communityNavCommunity, &QPushButton::clicked, this, &MainWindow::openCommunityPage);
    connect(m_communityNavMessages, &QPushButton::clicked, this, &MainWindow::openMessagesPage);
    connect(m_communityNavMe, &QPushButton::clicked, this, &MainWindow::openMePage);

    m_ui->stack->addWidget(m_communityPage);
    m_communityTutorial = new TutorialOverlay(m_communityPage);
}

// The feed is asked for before the fade starts, so the page comes up with its loading text or its
// kept cards.
void MainWindow::openCommunityPage()
{
    if (ensureCommunityLogin()) {
        hidePageTutorials();
        refreshCommunityFeed();
        refreshMessageBadge();
        fadeToPage(m_communityPage);
    }
    // Runs for a declined login as well: the page does not change then, and the navigation buttons
    // have to match the page still on show.
    syncNavCheckedToPage();
}

void MainWindow::openCommunityFavorites()
{
    if (!ensureCommunityLogin())
        return;
    // A search on show would hide the favourites: leave it first.
    leaveSearch();
    // leaveSearch keeps the filter, so both flags are set here. This has to happen before
    // openCommunityPage, whose refresh reads them to choose the request.
    m_feedPage.feed.sortNewest = false;
    m_feedPage.feed.favorites = true;
    openCommunityPage();
    if (m_feedPage.tabFavorites)
        m_feedPage.tabFavorites->setChecked(true);
}

void MainWindow::selectFeedTab(FeedTab tab)
{
    // selectTab drops the search from the state only; this call also empties the search box and
    // hides the back button and the suggestions.
    leaveSearch();
    m_feedPage.feed.selectTab(tab);
    refreshCommunityFeed();
}

void MainWindow::runSearch()
{
    CommunityPage &c = m_feedPage;
    if (!c.suggester)
        return;
    const QString text = c.suggester->takeSearch();
    // For blank text submitSearch has already left the search and returned false. The box and the
    // back button follow, and the refresh below loads the kept filter, for example the favourites.
    if (c.feed.submitSearch(text)) {
        c.searchBackButton->show();
    } else {
        c.communitySearch->clear();
        c.searchBackButton->hide();
    }
    refreshCommunityFeed();
}

void MainWindow::leaveSearch()
{
    CommunityPage &c = m_feedPage;
    // The state is reset even where the widgets do not exist yet; each of them is tested for that
    // reason.
    c.feed.leaveSearch();
    if (c.communitySearch)
        c.communitySearch->clear();
    if (c.searchBackButton)
        c.searchBackButton->hide();
    if (c.suggester)
        c.suggester->hidePopup();
}

void MainWindow::refreshCommunityFeed()
{
    CommunityPage &c = m_feedPage;
    if (!c.feedLayout)
        return;
    FeedRequest request;
    // Raised before the sign-in check, so that answers still on their way are also dropped when
    // the feed turns out to be unavailable.
    request.generation = ++c.feedGeneration;
    // The saved position serves one refresh. After a post is closed at 640, this refresh takes 640
    // and the next one gets -1, so it does not jump back.
    request.scroll = c.feedScrollRestore;
    c.feedScrollRestore = -1;

    if (!m_community || !m_community->hasToken() || m_offlineMode) {
        clearFeed(c);
        showCommunityUnavailable(feedSignedOutReason());
        return;
    }

    request.query = c.feed.query();
    request.mode = c.feed.mode();
    // The name covers mode, sort and query, so hot and new count as two feeds, and so do searches
    // for two different texts.
    request.name = feedName(request.mode, c.feed.sortNewest, request.query);
    // The cards of the same feed stay until the answer updates them in
    // place; those of another feed go now.
    if (request.name != c.shownFeed)
        clearFeed(c);
    const FeedTabChecks checks = feedTabChecks(request.mode, c.feed.sortNewest);
    c.tabRecommended->setChecked(checks.recommended);
    c.tabNewest->setChecked(checks.newest);
    c.tabFavorites->setChecked(checks.favorites);
    c.searchBackButton->setVisible(checks.backVisible);

    c.feedSummary->clear();
    c.feedLoading = true;
    c.feedStatus->setText(feedLoadingText());
    c.feedStatus->show();

    // The request is captured by value because the answer can arrive after this method has
    // returned, when the local variable is gone.
    auto answer = [this, request](bool ok, const QJsonObject &reply, const QString &error) {
        applyFeedAnswer(*this, request, ok, reply, error);
    };
    switch (request.mode) {
    case FeedMode::Search:
        m_community->searchCommunity(request.query, answer);
        break;
    case FeedMode::Favorites:
        m_community->fetchFavorites(answer);
        break;
    case FeedMode::Posts:
        m_community->fetchPosts(c.feed.sortNewest, false, answer);
        break;
    }
}

void MainWindow::addFeedCards()
{
    // A card kept from the last answer whose picture did not arrive is made
    // again, so its picture is asked for once more.
    if (m_feedPage.feedRows) {
        // Marking has to come before showCards below, so that the update finds these cards stale.
        // Taking the list of failures also belongs here, once per answer, not in the card builder.
        for (const int postId : m_postPictures.takeFailedDownloads())
            m_feedPage.feedRows->markStale(QString::number(postId));
    }
    m_feedPage.showCards(communityaction::viewerOf(*this));
}

// Sets the texts but leaves the cards alone; the callers in this file run clearFeed first. The
// reason is followed by a hint on how to load again.
void MainWindow::showCommunityUnavailable(const QString &reason)
{
    CommunityPage &c = m_feedPage;
    c.feedLoading = false;
    if (c.feedSummary)
        c.feedSummary->clear();
    if (c.feedStatus) {
        c.feedStatus->setText(feedUnavailableText(reason));
        c.feedStatus->show();
    }
}
