#pragma once

#include "community/feedstate.h"
#include "services/communityrecords.h"

#include <QList>

class QLabel;
class QLineEdit;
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
    // The users a search found, above the feed.
    QWidget *relatedUsersBox = nullptr;
    QVBoxLayout *relatedUsersLayout = nullptr;
    // The post cards in order, then one stretch.
    QWidget *communityFeed = nullptr;  // "communityFeed"
    QVBoxLayout *feedLayout = nullptr;
    QLabel *feedStatus = nullptr;  // loading, empty and failure texts

    // Feed state.
    FeedState feed;
    int feedGeneration = 0;      // raised by every refresh; older answers are dropped
    bool feedLoading = false;    // a feed request is out
    int feedScrollRestore = -1;  // scroll value the next refresh restores; -1 for none
    // The posts of the last refresh in the service's order: the one list a
    // post is opened from. Cards and the post view write their toggles back.
    QList<CommunityPost> feedPosts;

    // The first entry with this id, or null.
    CommunityPost *findPost(int postId);
    // Sets `following` on every post of this author.
    void setFollowingAuthor(int authorId, bool following);
};

// The page's widget tree inside `page` (which gets the root layout), in the
// order top to bottom: header, search row, the scrolling feed column, and the
// navigation bar given. Nothing is connected.
void buildCommunityPageWidgets(CommunityPage &community, QWidget *page, const NavBar &nav);
