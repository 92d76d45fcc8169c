#pragma once

#include "services/communityrecords.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// The logic of a post's comment thread: two levels of comments from the
// service's flat list, the target of the next comment, and the thread's texts.

// A top-level comment with the replies shown under it.
struct CommentGroup
{
    CommunityComment comment;
    QList<CommunityComment> replies;  // in the service's order
};

// The most comments one thread takes from an answer; the rest are ignored.
inline constexpr int kMaxThreadComments = 2000;

// The comments of the answer of a thread's load ("comments"), in its order:
// elements that are no objects are skipped, a comment whose id (above 0) came
// before is dropped, and at most kMaxThreadComments are taken.
QList<CommunityComment> commentsFromReply(const QJsonObject &reply);

// Groups the comments of one load. A comment whose parent is in the list is
// a reply of that parent; every other one (no parent, or a parent that is
// not in the list) is top-level. Only the replies of top-level comments are
// returned: one whose parent is itself a reply is shown nowhere (it still
// counts in the caption). Every list keeps the service's order. A repeated id
// (above 0) counts once, where it first comes.
QList<CommentGroup> groupComments(const QList<CommunityComment> &comments);

// What the next comment answers. All zero and empty: a top-level comment.
struct ReplyTargetState
{
    int parentId = 0;       // the top-level comment answered
    int replyToUserId = 0;  // the author answered
    QString replyToName;    // that author's shown name

    bool operator==(const ReplyTargetState &other) const = default;
};

// Answering a top-level comment: its own id and author.
ReplyTargetState replyTargetForComment(const CommunityComment &comment);
// Answering a reply: the top-level comment's id (the thread stays two levels
// deep) and the reply's author.
ReplyTargetState replyTargetForReply(const CommunityComment &topLevel, const CommunityComment &reply);

// A reply's line under its top-level comment: "author：body", or
// "author 回复 answered：body" when it answers someone other than the
// top-level comment's author.
QString replyLineText(const CommunityComment &reply, const QString &topLevelAuthor);

namespace commenttext {

QString loadingCaption();                       // "评论 · 加载中…"
QString countCaption(int count);                // "评论 · %1"
QString failedCaption(const QString &error);   // "评论 · %1"
QString emptyThread();                          // "还没有评论，来说第一句。"
QString inputPlaceholder();                     // "写一句评论……（提交后会先审核）"
QString rejectedPlaceholder();                  // "未通过审核，详情见「消息」"
QString replyHint(const QString &name);         // "正在回复 @%1"
QString replyPlaceholder(const QString &name);  // "回复 @%1："
QString submittedText();                        // the default outcome text of a comment

}  // namespace commenttext
