#pragma once

#include <QSize>
#include <QString>

// Texts and sizes that the feed cards, the user cards and the post view share.
namespace communitytext {

// "Lv.%1 %2": the level raised to 1, the title or "初入栎湾" when it is blank.
QString levelBadgeText(int level, const QString &title);
// The administrator badge and its colour.
QString adminBadgeText();
QString adminBadgeColor();

// "故事全文" for a shared story ("work"), else "帖子", then " · " and the time.
QString postMetaText(const QString &kind, const QString &createdAt);
// "用户名 @%1", then " · 加入于 " and the date when the join time gives one.
QString userMetaText(const QString &username, const QString &joinedAt);
// A user's shown name: the nickname unless it is blank, else the account name.
QString userDisplayName(const QString &nickname, const QString &username);

QString likeText(bool liked, int likes);  // "♥ 3" / "♡ 3"
QString favoriteText(bool favorited);     // "★ 已收藏" / "☆ 收藏"
QString followText(bool following);       // "已关注" / "关注"
QString commentsText(int comments);       // "评论 3"

// The size a post picture is shown at in the post view: fitted into
// 600 × 520 with its aspect kept when it is larger, else unchanged.
QSize postViewPictureSize(const QSize &picture);

}  // namespace communitytext
