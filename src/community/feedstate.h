#pragma once

#include <QJsonObject>
#include <QString>

// What the community feed shows, and how the page's controls move between
// its modes. Pure values: the page keeps one FeedState and asks it.

enum class FeedMode {
    Posts,      // the post list, "hot" (推荐) or "new" (最新)
    Favorites,  // the signed-in user's favourites
    Search,     // posts and users that a search found
};

enum class FeedTab { Recommended, Newest, Favorites };

struct FeedState
{
    bool sortNewest = false;
    bool favorites = false;
    bool searchActive = false;
    QString searchText;  // trimmed

    // An active search with a text wins, then the favourites, then the posts.
    FeedMode mode() const;
    // The search text a refresh uses (trimmed).
    QString query() const;

    // A filter tab was clicked: the search is left and the tab's filter set.
    void selectTab(FeedTab tab);
    // The search box was submitted with this text. A text that is blank
    // after trimming leaves the search and keeps the filter; any other enters
    // search mode and resets the filter, so leaving it returns to 推荐.
    // Returns whether search mode was entered.
    bool submitSearch(const QString &text);
    // The back button and the tabs: forget the search, keep the filter.
    void leaveSearch();
};

// The most posts read from one feed answer; the rest is ignored.
constexpr int kFeedPostBound = 500;

// Names the feed a refresh asks for (mode, sort and search text): two
// refreshes with the same name show the same list, newer or not.
QString feedName(FeedMode mode, bool sortNewest, const QString &query);

// Check states of the three tabs and whether "返回社区" shows, for a mode.
struct FeedTabChecks
{
    bool recommended = false;
    bool newest = false;
    bool favorites = false;
    bool backVisible = false;

    bool operator==(const FeedTabChecks &) const = default;
};
FeedTabChecks feedTabChecks(FeedMode mode, bool sortNewest);

// The count line of an answered feed. Posts mode reads "total" and
// "followingCount" of the reply; search mode takes the related users' count.
QString feedSummaryText(FeedMode mode, const QJsonObject &reply, int postCount, int relatedCount, const QString &query);
// The status line of a feed that answered without posts.
QString feedEmptyText(FeedMode mode, int relatedCount, const QString &query);
// The status line of a feed that could not be loaded.
QString feedUnavailableText(const QString &reason);
// The reason shown while nobody is signed in.
QString feedSignedOutReason();
// The status line while a feed request is out.
QString feedLoadingText();
