#pragma once

#include "community/communitycards.h"
#include "community/feedstate.h"
#include "services/communityrecords.h"

#include <QList>

class QLabel;
class QLineEdit;
namespace ui {
class LazyRows;
}
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;
class SearchSuggester;
struct NavBar;

// The community page: its widgets (null until the page is built) and the
// feed's state. The window keeps one of these; the page widget itself, its
// navigation tabs and its tour overlay are the window's own members, since
// the frame switches to them.
struct CommunityPage
{
    // Header, search row and action row.
    QPushButton *communityThemeButton = nullptr;  // "主题"
    QLineEdit *communitySearch = nullptr;         // "commInput"
    QPushButton *searchButton = nullptr;          // "搜索"
    QPushButton *searchBackButton = nullptr;      // "返回社区", shown only in search mode
    SearchSuggester *suggester = nullptr;         // the search box's completer, child of the box
    QScrollArea *feedScroll = nullptr;            // everything between the search row and the navigation bar
    QPushButton *newPostButton = nullptr;         // "发帖子"
    QPushButton *shareStoryButton = nullptr;      // "分享我的故事"
    QLabel *feedSummary = nullptr;                // count line at the end of the action row
    QPushButton *tabRecommended = nullptr;        // "推荐"
    QPushButton *tabNewest = nullptr;             // "最新"
    QPushButton *tabFavorites = nullptr;          // "收藏"
    QPushButton *refreshButton = nullptr;         // "↻ 刷新"
    // The users a search found, above the feed: a caption over their cards.
    QWidget *relatedUsersBox = nullptr;
    QVBoxLayout *relatedUsersLayout = nullptr;
    QLabel *relatedUsersCaption = nullptr;  // "相关用户 · N"
    QWidget *relatedUsersList = nullptr;    // the user cards
    // The post cards in order; only those around the view exist.
    QWidget *communityFeed = nullptr;  // "communityFeed"
    QVBoxLayout *feedLayout = nullptr;
    QLabel *feedStatus = nullptr;  // loading, empty and failure texts
    ui::LazyRows *feedRows = nullptr;     // the cards of feedPosts
    ui::LazyRows *relatedRows = nullptr;  // the cards of relatedUsers

    // Feed state.
    FeedState feed;
    int feedGeneration = 0;      // raised by every refresh; older answers are dropped
    bool feedLoading = false;    // a feed request is out
    int feedScrollRestore = -1;  // scroll value the next refresh restores; -1 for none
    // The posts of the last refresh in the service's order: the one list a
    // post is opened from. Cards and the post view write their toggles back.
    QList<CommunityPost> feedPosts;
    // The users the last search found, in its order.
    QList<CommunityUser> relatedUsers;
    // Which feed the cards show (its mode, sort and search text): a refresh
    // of the same feed keeps them until its answer updates them in place.
    QString shownFeed;

    // The first entry with this id, or null.
    CommunityPost *findPost(int postId);
    // Shows feedPosts and relatedUsers as cards for this viewer: cards whose
    // post or user is unchanged stay, the others are built again.
    void showCards(const CardViewer &viewer);
    // Lets every card go; they come back with showCards or as the feed is
    // looked at again. `now`: deleted at once (see ui::LazyRows::release).
    void releaseCards(bool now = false);
    // Sets `following` on every post of this author.
    void setFollowingAuthor(int authorId, bool following);
};

// The page's widget tree inside `page` (which gets the root layout), in the
// order top to bottom: header, search row, the scrolling feed column, and the
// navigation bar given. Nothing is connected.
void buildCommunityPageWidgets(CommunityPage &community, QWidget *page, const NavBar &nav);
