#pragma once

#include <QImage>
#include <QList>
#include <QString>

class QJsonObject;

// The administrators' queue of posts, comments and avatars that wait for a
// decision, as the service lists it, and the texts the queue dialog shows.

// What a decision is about; the service's "kind".
enum class ReviewKind { Post, Comment, Avatar };

// "post", "comment" or "avatar".
QString reviewKindName(ReviewKind kind);

// One waiting post or comment, with the texts its row shows.
struct ReviewEntry
{
    ReviewKind kind = ReviewKind::Post;
    int id = 0;
    QString title;  // the post's title, or the commented post's; with its fallback
    QString meta;   // "author · time"
    QString body;   // an excerpt of the text
};

// One waiting avatar.
struct ReviewAvatar
{
    int userId = 0;
    QString nickname;
    QString caption;     // "用户 #%1 · 待审核"
    QString avatarData;  // the picture's bytes in Base64, as sent
};

struct ModerationQueue
{
    // The sizes of the three arrays as sent, entries that are no objects
    // included: the summary describes the answer, not what could be read.
    int postCount = 0;
    int commentCount = 0;
    int avatarCount = 0;
    QList<ReviewEntry> posts;
    QList<ReviewEntry> comments;
    QList<ReviewAvatar> avatars;

    bool isEmpty() const { return postCount == 0 && commentCount == 0 && avatarCount == 0; }
};

// Reads the answer of the pending request; entries that are not objects are
// skipped, missing keys read as empty text or 0.
ModerationQueue readModerationQueue(const QJsonObject &reply);

namespace moderationtext {

QString summary(const ModerationQueue &queue);  // "待审核：帖子 %1 · 评论 %2 · 头像 %3"
QString emptyQueue();                           // "没有待审核的内容，社区很干净。"
QString sectionCaption(ReviewKind kind);        // "帖子", "评论", "头像"
QString decided(bool approved);                 // "已通过" / "已拒绝"

}  // namespace moderationtext

// The Base64 text of a waiting avatar may hold at most this many bytes once
// decoded; anything larger is no avatar the program would have sent.
inline constexpr qsizetype kReviewAvatarMaxBytes = 4 * 1024 * 1024;

// The waiting avatar's picture, or a null image when the text is too long,
// is not Base64, or does not decode to a picture within the limits of
// pictures from the service.
QImage reviewAvatarPicture(const QString &avatarData);
