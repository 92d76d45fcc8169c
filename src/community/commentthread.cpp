/*
 * Holds the rules of a comment thread apart from its widgets. Parsing turns the service's answer
 * into a flat list, grouping splits that list into two levels, and the target functions decide
 * which ids an answer to a comment carries. The functions share no state and work only on their
 * arguments.
 */
#include "community/commentthread.h"

#include "services/communityclient.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>

QList<CommunityComment> commentsFromReply(const QJsonObject &reply)
{
    const QJsonArray array = reply.value(QLatin1String("comments")).toArray();
    QList<CommunityComment> comments;
    QSet<int> seen;
    for (const QJsonValue &value : array) {
        // The limit counts comments taken, not elements read, so skipped elements and repeats do
        // not use it up.
        if (comments.size() >= kMaxThreadComments)
            break;
        if (!value.isObject())
            continue;
        const CommunityComment comment = CommunityClient::commentFromJson(value.toObject());
        // Ids of 0 or less cannot identify a comment, so such entries are kept without a check for
        // repeats.
        if (comment.id > 0) {
            if (seen.contains(comment.id))
                continue;  // a repeat would give the parent's replies twice
            seen.insert(comment.id);
        }
        comments.append(comment);
    }
    return comments;
}

QList<CommentGroup> groupComments(const QList<CommunityComment> &comments)
{
    // All ids are gathered first, so a reply is recognised even when it comes before its parent in
    // the list.
    QSet<int> ids;
    ids.reserve(comments.size());
    for (const CommunityComment &c : comments)
        ids.insert(c.id);

    QList<CommentGroup> topLevel;
    QHash<int, QList<CommunityComment>> replies;
    QSet<int> placed;
    for (const CommunityComment &c : comments) {
        if (c.id > 0 && placed.contains(c.id))
            continue;
        placed.insert(c.id);
        // Take ids 1, 2, 3 and 4 with parents 0, 1, 2 and 9. 1 and 4 become top-level, 2 is filed
        // under 1, and 3 is filed under 2, which no group picks up.
        if (c.parentId > 0 && ids.contains(c.parentId))
            replies[c.parentId].append(c);
        else
            topLevel.append(CommentGroup{c, {}});
    }
    // value() gives an empty list for a comment nobody answered, without adding a key to the hash.
    for (CommentGroup &group : topLevel)
        group.replies = replies.value(group.comment.id);
    return topLevel;
}

ReplyTargetState replyTargetForComment(const CommunityComment &comment)
{
    return {comment.id, comment.authorId, comment.author};
}

ReplyTargetState replyTargetForReply(const CommunityComment &topLevel, const CommunityComment &reply)
{
    return {topLevel.id, reply.authorId, reply.author};
}

QString replyLineText(const CommunityComment &reply, const QString &topLevelAuthor)
{
    // Names are compared, not ids. Under a comment by A, B answering A reads "B：…", and B
    // answering C reads "B 回复 C：…".
    if (reply.replyToAuthor.isEmpty() || reply.replyToAuthor == topLevelAuthor)
        return QStringLiteral("%1：%2").arg(reply.author, reply.body);
    // One arg() call fills all places in a single pass, so a "%1" typed in a name or body stays as
    // written.
    return QStringLiteral("%1 回复 %2：%3").arg(reply.author, reply.replyToAuthor, reply.body);
}

namespace commenttext {

QString loadingCaption()
{
    return QStringLiteral("评论 · 加载中…");
}

QString countCaption(int count)
{
    return QStringLiteral("评论 · %1").arg(count);
}

QString failedCaption(const QString &error)
{
    return QStringLiteral("评论 · %1").arg(error);
}

QString emptyThread()
{
    return QStringLiteral("还没有评论，来说第一句。");
}

QString inputPlaceholder()
{
    return QStringLiteral("写一句评论……（提交后会先审核）");
}

QString rejectedPlaceholder()
{
    return QStringLiteral("未通过审核，详情见「消息」");
}

QString replyHint(const QString &name)
{
    return QStringLiteral("正在回复 @%1").arg(name);
}

QString replyPlaceholder(const QString &name)
{
    return QStringLiteral("回复 @%1：").arg(name);
}

QString submittedText()
{
    return QStringLiteral("评论已提交审核，通过后才会显示在这里。");
}

}  // namespace commenttext
