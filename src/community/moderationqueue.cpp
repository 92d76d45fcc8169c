/*
 * Turns the service's JSON answer into the queue that the dialog shows, and supplies the dialog's
 * texts. Reading is tolerant: small helpers replace missing values, and entries that are not
 * objects are left out of the lists but still counted. Avatars stay as Base64 text in the queue
 * and are decoded separately, under a size limit, when a picture is asked for.
 */
#include "community/moderationqueue.h"

#include "ui/displaytext.h"
#include "ui/pictures.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

namespace {

constexpr int kBodyExcerpt = 220;

// A missing key and a value that is not a string both read as empty text.
QString text(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

// Gives 0 for a missing key and for anything that is not a whole number, a number sent as a string
// included.
int number(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toInt();
}

// The trimmed value is returned, not the original: "  Hi " becomes "Hi", and a text of spaces
// alone gives the fallback.
QString orFallback(const QString &value, const QString &fallback)
{
    const QString trimmed = value.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

// Posts and comments share one shape. A comment has no title of its own, so it is headed by the
// title of the post it belongs to.
ReviewEntry readEntry(const QJsonObject &object, ReviewKind kind)
{
    ReviewEntry entry;
    entry.kind = kind;
    entry.id = number(object, "id");
    entry.title = kind == ReviewKind::Post ? orFallback(text(object, "title"), QStringLiteral("（没有标题）"))
                                           : orFallback(text(object, "postTitle"), QStringLiteral("评论"));
    // Both texts go into a single arg call, which substitutes them in one pass. With chained
    // calls, a "%2" inside an author's name would be replaced as well.
    entry.meta = QStringLiteral("%1 · %2").arg(text(object, "author"), communityTimeText(text(object, "createdAt")));
    entry.body = communityExcerpt(text(object, "body"), kBodyExcerpt);
    return entry;
}

}  // namespace

// These names are sent with each decision, so they are part of the exchange with the service and
// not display texts. Avatar leaves the switch and takes the final return.
QString reviewKindName(ReviewKind kind)
{
    switch (kind) {
    case ReviewKind::Post:
        return QStringLiteral("post");
    case ReviewKind::Comment:
        return QStringLiteral("comment");
    case ReviewKind::Avatar:
        break;
    }
    return QStringLiteral("avatar");
}

ModerationQueue readModerationQueue(const QJsonObject &reply)
{
    ModerationQueue queue;
    const QJsonArray posts = reply.value(QLatin1String("posts")).toArray();
    const QJsonArray comments = reply.value(QLatin1String("comments")).toArray();
    const QJsonArray avatars = reply.value(QLatin1String("avatars")).toArray();
    // Counted before the loops below drop the unreadable entries, so a count can be larger than
    // its list.
    queue.postCount = int(posts.size());
    queue.commentCount = int(comments.size());
    queue.avatarCount = int(avatars.size());
    for (const QJsonValue &value : posts) {
        if (value.isObject())
            queue.posts.append(readEntry(value.toObject(), ReviewKind::Post));
    }
    for (const QJsonValue &value : comments) {
        if (value.isObject())
            queue.comments.append(readEntry(value.toObject(), ReviewKind::Comment));
    }
    for (const QJsonValue &value : avatars) {
        if (!value.isObject())
            continue;
        const QJsonObject object = value.toObject();
        ReviewAvatar avatar;
        // An avatar has no id of its own; the user's id identifies it, both in the caption and in
        // the decision.
        avatar.userId = number(object, "userId");
        avatar.nickname = text(object, "nickname");
        avatar.caption = QStringLiteral("用户 #%1 · 待审核").arg(avatar.userId);
        avatar.avatarData = text(object, "avatarData");
        queue.avatars.append(avatar);
    }
    return queue;
}

namespace moderationtext {

QString summary(const ModerationQueue &queue)
{
    return QStringLiteral("待审核：帖子 %1 · 评论 %2 · 头像 %3")
        .arg(QString::number(queue.postCount), QString::number(queue.commentCount),
             QString::number(queue.avatarCount));
}

QString emptyQueue()
{
    return QStringLiteral("没有待审核的内容，社区很干净。");
}

QString sectionCaption(ReviewKind kind)
{
    switch (kind) {
    case ReviewKind::Post:
        return QStringLiteral("帖子");
    case ReviewKind::Comment:
        return QStringLiteral("评论");
    case ReviewKind::Avatar:
        break;
    }
    return QStringLiteral("头像");
}

QString decided(bool approved)
{
    return approved ? QStringLiteral("已通过") : QStringLiteral("已拒绝");
}

}  // namespace moderationtext

QImage reviewAvatarPicture(const QString &avatarData)
{
    // Four characters of Base64 carry three bytes: the length alone tells
    // whether the picture can be within the limit before anything is decoded
    // (with room for line breaks, which decoding skips).
    const qsizetype maxText = (kReviewAvatarMaxBytes + 2) / 3 * 4;
    // For the limit of 4194304 bytes maxText is 5592408 characters, and the allowance of one
    // sixteenth adds 349525. Text longer than 5941933 characters is refused without being decoded.
    if (avatarData.isEmpty() || avatarData.size() > maxText + maxText / 16)
        return QImage();
    // By default fromBase64 skips characters outside its alphabet, so text that is not Base64 may
    // still yield some bytes. Whether they form a picture is decided by the decoding at the end.
    const QByteArray bytes = QByteArray::fromBase64(avatarData.toLatin1());
    // The exact limit is checked again here, because text without line breaks can use the
    // allowance for data: 5941933 characters could carry about 4456449 bytes, more than the limit.
    if (bytes.isEmpty() || bytes.size() > kReviewAvatarMaxBytes)
        return QImage();
    return decodeServicePicture(bytes);
}
