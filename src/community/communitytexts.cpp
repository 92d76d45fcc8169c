/*
 * Composes the short texts and the picture size that cards and post view show, from plain values
 * and without keeping state, so the same input reads the same in both places.
 */
#include "community/communitytexts.h"

#include "ui/displaytext.h"

namespace communitytext {

QString levelBadgeText(int level, const QString &title)
{
    const QString shown = title.trimmed().isEmpty() ? QStringLiteral("初入栎湾") : title;
    // Both values go in with one arg call, so a title that itself contains "%1" is left as it is.
    // Level 0 with a blank title gives "Lv.1 初入栎湾".
    return QStringLiteral("Lv.%1 %2").arg(QString::number(qMax(level, 1)), shown);
}

QString adminBadgeText()
{
    return QStringLiteral("管理员");
}

QString adminBadgeColor()
{
    return QStringLiteral("#C0392B");
}

QString postMetaText(const QString &kind, const QString &createdAt)
{
    const QString what = kind == QLatin1String("work") ? QStringLiteral("故事全文") : QStringLiteral("帖子");
    return what + QStringLiteral(" · ") + communityTimeText(createdAt);
}

QString userMetaText(const QString &username, const QString &joinedAt)
{
    QString text = QStringLiteral("用户名 @%1").arg(username);
    // The first ten characters of "yyyy-MM-dd HH:mm" are the date. An unreadable time comes back
    // as text and is cut the same way.
    const QString date = communityTimeText(joinedAt).left(10);
    if (!date.isEmpty())
        text += QStringLiteral(" · 加入于 ") + date;
    return text;
}

QString userDisplayName(const QString &nickname, const QString &username)
{
    return nickname.trimmed().isEmpty() ? username : nickname;
}

QString likeText(bool liked, int likes)
{
    return (liked ? QStringLiteral("♥ ") : QStringLiteral("♡ ")) + QString::number(likes);
}

QString favoriteText(bool favorited)
{
    return favorited ? QStringLiteral("★ 已收藏") : QStringLiteral("☆ 收藏");
}

QString followText(bool following)
{
    return following ? QStringLiteral("已关注") : QStringLiteral("关注");
}

QString commentsText(int comments)
{
    return QStringLiteral("评论 ") + QString::number(comments);
}

QSize postViewPictureSize(const QSize &picture)
{
    // 1200 × 800 becomes 600 × 400, and 500 × 1040 becomes 250 × 520; smaller pictures are not
    // enlarged.
    if (picture.width() > 600 || picture.height() > 520)
        return picture.scaled(600, 520, Qt::KeepAspectRatio);
    return picture;
}

}  // namespace communitytext
