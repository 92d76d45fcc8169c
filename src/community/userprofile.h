#pragma once

#include "services/communityrecords.h"

#include <QList>
#include <QString>

class QJsonArray;

// What a user's profile dialog shows, without the dialog: its texts, the
// posts it lists, and the status line that the profile and the posts
// requests share.

namespace profiletext {

// "@username", then " · 加入于 " and the date part of joinedAt when there is one.
QString metaText(const QString &username, const QString &joinedAt);
// A post row's title: the trimmed title; else the body on one line, cut to
// 36 characters and ended with "…" when longer; "无标题" when both are blank.
QString postRowTitle(const QString &title, const QString &body);
// "time · 赞 N · 评论 N".
QString postRowMeta(const QString &createdAt, int likes, int comments);
// The posts area when there are none: the viewer's own or another's.
QString noPosts(bool own);
// The posts area after a failed request.
QString postsFailed(const QString &error);

}  // namespace profiletext

// The posts a profile lists: at most this many, in the service's order.
inline constexpr int kProfilePostRows = 10;

// The posts of the answer's array that a profile lists: those with an id
// above 0, at most kProfilePostRows of them.
QList<CommunityPost> profilePosts(const QJsonArray &posts);

// Puts the post into the list the post view opens posts from: an entry with
// the same id takes every field of it, otherwise it is appended.
void mergeFeedPost(QList<CommunityPost> &list, const CommunityPost &post);

// Where each of the dialog's two requests stands.
enum class LoadState { Loading, Shown, Failed };

struct ProfileLoad
{
    LoadState profile = LoadState::Loading;
    bool own = false;        // the shown record is the viewer's own
    QString profileError;    // the failure text after "主页加载失败："
    LoadState posts = LoadState::Loading;
};

// The status line and the retry button for a load state. The status label's
// visibility is left as it is while both requests are loading; a failure of
// either request keeps its message and the retry button, whatever the other
// request brings afterwards.
struct ProfileStatus
{
    enum class Visibility { Keep, Show, Hide };
    QString text;
    Visibility visibility = Visibility::Keep;
    bool retry = false;
};

ProfileStatus profileStatus(const ProfileLoad &load);
