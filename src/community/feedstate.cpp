/*
 * Decides which feed the page shows, and makes the feed's name, tab checks and texts. The choice
 * lives in the flags and search text of FeedState, and mode() folds them into one FeedMode. The
 * free functions take that mode as a parameter instead of the state, so a caller can fix it when a
 * request goes out and word the answer for it even if the state has moved on since. Where a
 * function switches over the mode, the return after the switch gives an empty string for a value
 * outside the enum.
 */
#include "community/feedstate.h"

#include <QJsonValue>

FeedMode FeedState::mode() const
{
    // Both conditions count: a set flag with blank text falls through to the filter.
    if (searchActive && !query().isEmpty())
        return FeedMode::Search;
    return favorites ? FeedMode::Favorites : FeedMode::Posts;
}

QString FeedState::query() const
{
    return searchText.trimmed();
}

void FeedState::selectTab(FeedTab tab)
{
    leaveSearch();
    sortNewest = tab == FeedTab::Newest;
    favorites = tab == FeedTab::Favorites;
}

bool FeedState::submitSearch(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        leaveSearch();
        return false;
    }
    searchActive = true;
    searchText = t;
    // The filter is reset on entering the search, not on leaving it: after 最新, a search for "cat"
    // and the way back, the feed is named "posts:hot".
    sortNewest = false;
    favorites = false;
    return true;
}

void FeedState::leaveSearch()
{
    searchActive = false;
    searchText.clear();
}

QString feedName(FeedMode mode, bool sortNewest, const QString &query)
{
    switch (mode) {
    case FeedMode::Search:
        return QStringLiteral("search:") + query;
    case FeedMode::Favorites:
        return QStringLiteral("favorites");
    case FeedMode::Posts:
        return sortNewest ? QStringLiteral("posts:new") : QStringLiteral("posts:hot");
    }
    return QString();
}

FeedTabChecks feedTabChecks(FeedMode mode, bool sortNewest)
{
    FeedTabChecks checks;
    checks.recommended = mode == FeedMode::Posts && !sortNewest;
    checks.newest = mode == FeedMode::Posts && sortNewest;
    checks.favorites = mode == FeedMode::Favorites;
    checks.backVisible = mode == FeedMode::Search;
    return checks;
}

QString feedSummaryText(FeedMode mode, const QJsonObject &reply, int postCount, int relatedCount, const QString &query)
{
    switch (mode) {
    case FeedMode::Favorites:
        return QStringLiteral("收藏 · %1 篇").arg(postCount);
    case FeedMode::Posts:
        return QStringLiteral("%1 篇作品 · 关注 %2 人")
            .arg(reply.value(QStringLiteral("total")).toInt())
            .arg(reply.value(QStringLiteral("followingCount")).toInt());
    case FeedMode::Search:
        // The three values go in with one arg call, so a "%2" typed into the query is shown as
        // typed. Chained calls would take it for a place to fill.
        return QStringLiteral("搜索「%1」· %2 篇内容 · %3 位用户")
            .arg(query, QString::number(postCount), QString::number(relatedCount));
    }
    return QString();
}

QString feedEmptyText(FeedMode mode, int relatedCount, const QString &query)
{
    switch (mode) {
    case FeedMode::Search:
        if (relatedCount == 0)
            return QStringLiteral("没有找到和「%1」相关的小说、帖子或用户。").arg(query);
        return QStringLiteral("没有找到相关的作品，相关用户在上面。");
    case FeedMode::Favorites:
        return QStringLiteral("还没有收藏。看到喜欢的作品，点卡片上的「收藏」。");
    case FeedMode::Posts:
        return QStringLiteral("社区还没有内容。发第一条帖子，或者分享一段自己的故事。");
    }
    return QString();
}

QString feedUnavailableText(const QString &reason)
{
    return reason + QStringLiteral("\n\n可以稍后点上面的筛选重新加载。");
}

QString feedSignedOutReason()
{
    return QStringLiteral("登录后才能查看社区。");
}

QString feedLoadingText()
{
    return QStringLiteral("正在加载社区…");
}
