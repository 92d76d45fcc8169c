/*
 * Keeps the feed's records and the cards on screen in step, and builds the page's widgets. Data
 * flows one way: methods change feedPosts or relatedUsers, then showCards turns each record into a
 * key and a stamp and hands the lists to the lazy rows, which compare them with what they hold.
 * The widget builder fills in the pointers of CommunityPage but not feedRows and relatedRows;
 * those have to be set separately before showCards has any effect.
 */
#include "community/communitypage.h"

#include "app/navbar.h"
#include "ui/lazyrows.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

using ui::plainLabel;
using ui::pointerButton;

QPushButton *makeFilter(const QString &text, QWidget *parent)
{
    QPushButton *tab = pointerButton(text, "commFilter", parent);
    tab->setCheckable(true);
    return tab;
}

}  // namespace

// The pointer leads into feedPosts itself, so writes through it change the feed. It is good until
// the list is next replaced, grown or shrunk; after a request, look the post up again by its id.
CommunityPost *CommunityPage::findPost(int postId)
{
    for (CommunityPost &post : feedPosts) {
        if (post.id == postId)
            return &post;
    }
    return nullptr;
}

void CommunityPage::showCards(const CardViewer &viewer)
{
    // Both row lists are needed, since a refresh updates posts and users together; before they are
    // set the call does nothing.
    if (!feedRows || !relatedRows)
        return;
    QList<ui::LazyRows::Item> posts;
    posts.reserve(feedPosts.size());
    // The id is the row's identity and the stamp its content: post 42 keeps the key "42" when its
    // likes change, but gets a new stamp. Reading through as_const keeps the list from detaching.
    for (const CommunityPost &post : std::as_const(feedPosts))
        posts.append({QString::number(post.id), postCardStamp(post, viewer)});
    feedRows->setItems(posts);
    // Users go into a row list of their own, so user 7 and post 7 can share the key "7" without
    // clashing. An empty list is handed over too, which clears the cards of an earlier search.
    QList<ui::LazyRows::Item> users;
    users.reserve(relatedUsers.size());
    for (const CommunityUser &user : std::as_const(relatedUsers))
        users.append({QString::number(user.id), userCardStamp(user, viewer)});
    relatedRows->setItems(users);
}

// The records stay untouched, which is what lets showCards bring the cards back. Unlike there,
// each row list is checked by itself.
void CommunityPage::releaseCards(bool now)
{
    if (feedRows)
        feedRows->release(now);
    if (relatedRows)
        relatedRows->release(now);
}

// Changes the records only. The cards follow at the next showCards, because the following flag is
// part of postCardStamp.
void CommunityPage::setFollowingAuthor(int authorId, bool following)
{
    for (CommunityPost &post : feedPosts) {
        if (post.authorId == authorId)
            post.following = following;
    }
}

// Expects a page without a layout, since a widget takes just one, and a nav whose community tab
// and bar exist.
void buildCommunityPageWidgets(CommunityPage &c, QWidget *page, const NavBar &nav)
{
    auto *root = new QVBoxLayout(page);
    root->setContentsMargins(0, 16, 0, 0);
    root->setSpacing(10);

    // Header.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(24, 0, 24, 0);
    header->setSpacing(12);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(plainLabel(QStringLiteral("社区"), "meTitle", page));
    titles->addWidget(plainLabel(QStringLiteral("看看别人怎么写，也把你的故事拿出来"), "appSub", page));
    header->addLayout(titles);
    header->addStretch(1);
    c.communityThemeButton = pointerButton(QStringLiteral("主题"), "ghostButton", page);
    header->addWidget(c.communityThemeButton, 0, Qt::AlignVCenter);
    root->addLayout(header);

    // Search row.
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(24, 0, 24, 0);
    searchRow->setSpacing(8);
    c.communitySearch = new QLineEdit(page);
    c.communitySearch->setObjectName(QStringLiteral("commInput"));
    c.communitySearch->setAccessibleName(QStringLiteral("搜索小说、帖子或用户"));
    c.communitySearch->setPlaceholderText(QStringLiteral("搜索小说、帖子或用户…"));
    c.communitySearch->setClearButtonEnabled(true);
    c.communitySearch->setMinimumHeight(38);
    searchRow->addWidget(c.communitySearch, 1);
    c.searchButton = pointerButton(QStringLiteral("搜索"), "commPrimary", page);
    searchRow->addWidget(c.searchButton);
    c.searchBackButton = pointerButton(QStringLiteral("返回社区"), "ghostButton", page);
    // Starts hidden because the page opens outside search mode.
    c.searchBackButton->hide();
    searchRow->addWidget(c.searchBackButton);
    root->addLayout(searchRow);

    // The scrolling column.
    c.feedScroll = ui::columnScrollArea(page);
    // With the bar permanently there, the column keeps its width as cards come and go, and wrapped
    // texts do not reflow.
    c.feedScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Made without a parent; setWidget below hands it to the scroll area, which then owns it.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("startContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 0, 24, 8);
    column->setSpacing(10);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    c.newPostButton = pointerButton(QStringLiteral("发帖子"), "commPrimary", content);
    c.shareStoryButton = pointerButton(QStringLiteral("分享我的故事"), "ghostButton", content);
    c.feedSummary = plainLabel(QString(), "meEmpty", content);
    c.feedSummary->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    actions->addWidget(c.newPostButton);
    actions->addWidget(c.shareStoryButton);
    actions->addStretch(1);
    actions->addWidget(c.feedSummary);
    column->addLayout(actions);

    auto *filters = new QHBoxLayout;
    filters->setSpacing(6);
    c.tabRecommended = makeFilter(QStringLiteral("推荐"), content);
    c.tabNewest = makeFilter(QStringLiteral("最新"), content);
    c.tabFavorites = makeFilter(QStringLiteral("收藏"), content);
    // The other two tabs stay unchecked, as a checkable button starts off.
    c.tabRecommended->setChecked(true);
    c.refreshButton = pointerButton(QStringLiteral("↻ 刷新"), "ghostButton", content);
    c.refreshButton->setToolTip(QStringLiteral("重新加载社区内容，看看有没有人发了新东西"));
    filters->addWidget(c.tabRecommended);
    filters->addWidget(c.tabNewest);
    filters->addWidget(c.tabFavorites);
    filters->addStretch(1);
    filters->addWidget(c.refreshButton);
    column->addLayout(filters);

    c.relatedUsersBox = new QWidget(content);
    c.relatedUsersLayout = ui::listLayout(c.relatedUsersBox, 8);
    c.relatedUsersCaption = plainLabel(QString(), "cardCap", c.relatedUsersBox);
    c.relatedUsersLayout->addWidget(c.relatedUsersCaption);
    c.relatedUsersList = new QWidget(c.relatedUsersBox);
    // The cards get a layout of their own, apart from the caption's, so the rows can be changed
    // without touching the caption. The layout belongs to the list widget, so its pointer need not
    // be kept.
    ui::listLayout(c.relatedUsersList, 8);
    c.relatedUsersLayout->addWidget(c.relatedUsersList);
    c.relatedUsersBox->hide();
    column->addWidget(c.relatedUsersBox);

    c.communityFeed = new QWidget(content);
    c.communityFeed->setObjectName(QStringLiteral("communityFeed"));
    c.feedLayout = ui::listLayout(c.communityFeed, 10);
    column->addWidget(c.communityFeed);

    c.feedStatus = plainLabel(QString(), "meEmpty", content);
    c.feedStatus->setWordWrap(true);
    c.feedStatus->setAlignment(Qt::AlignCenter);
    c.feedStatus->hide();
    column->addWidget(c.feedStatus);
    // Takes the leftover height, so a short feed stays at the top instead of spreading out.
    column->addStretch(1);

    c.feedScroll->setWidget(content);
    root->addWidget(c.feedScroll, 1);

    nav.community->setChecked(true);
    // Added to the root layout and not to the scrolled column, so the bar stays in place while the
    // feed scrolls.
    root->addWidget(nav.bar);
}
