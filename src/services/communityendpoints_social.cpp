// Account, Me page, feed, posts, comments, follows, search, moderation and
// profile endpoints of the community client, with the pictures of that side.

#include "services/communityclient.h"

#include <QPointer>
#include <QUrl>

namespace {

// Search text for a query: trimmed, then every byte but the unreserved
// characters percent-encoded from UTF-8.
QString queryText(const QString &text)
{
    // The messages file has its own copy of this helper. A change to the trimming or encoding has
    // to be made in both, or chat search and community search will treat the same input
    // differently.
    return QString::fromLatin1(QUrl::toPercentEncoding(text.trimmed()));
}

// Used for avatars, backgrounds and post pictures, which all travel inside the JSON body and so
// grow by a third.
QString base64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// Ten seconds, shared by the four picture downloads at the end of the file.
constexpr int PictureTimeoutMs = 10000;

}  // namespace

// Passes false as the last argument of send, as login does; the other send calls of this file pass
// true. The three texts are sent untrimmed.
void CommunityClient::registerUser(const QString &username, const QString &password, const QString &nickname,
                                   JsonCallback callback)
{
    QJsonObject body;
    body.insert(QStringLiteral("username"), username);
    body.insert(QStringLiteral("password"), password);
    body.insert(QStringLiteral("nickname"), nickname);
    send("POST", QStringLiteral("/api/register"), body, std::move(callback), false);
}

// Stores nothing itself: the reply goes to the callback as send delivers it.
void CommunityClient::login(const QString &username, const QString &password, JsonCallback callback)
{
    QJsonObject body;
    body.insert(QStringLiteral("username"), username);
    body.insert(QStringLiteral("password"), password);
    send("POST", QStringLiteral("/api/login"), body, std::move(callback), false);
}

void CommunityClient::logout(JsonCallback callback)
{
    // The session that is logged out is the one held now. A success that
    // arrives after a newer login must not throw the newer token away.
    const QString loggedOut = m_token;
    // The pointer turns null when the client is destroyed, so a late reply can skip the token step
    // and still reach the callback.
    QPointer<CommunityClient> self(this);
    send("POST", QStringLiteral("/api/logout"), QJsonObject(),
         [self, loggedOut, callback = std::move(callback)](bool ok, const QJsonObject &reply, const QString &error) {
             // The self test must come before the token comparison, which reads through it.
             // Example: logout starts with token "A", a new login sets "B", then the logout reply
             // arrives; "B" differs from "A", so the new session stays. A failed logout also
             // leaves the token in place.
             if (ok && self && self->m_token == loggedOut)
                 self->setToken(QString());
             // Runs after the token is cleared, so a callback that looks at the client finds it
             // already signed out. Failures are passed on too.
             if (callback)
                 callback(ok, reply, error);
         },
         true);
}

void CommunityClient::setPresenceOffline(JsonCallback callback)
{
    send("POST", QStringLiteral("/api/presence/offline"), QJsonObject(), std::move(callback), true);
}

void CommunityClient::fetchMe(JsonCallback callback)
{
    send("GET", QStringLiteral("/api/me"), QJsonObject(), std::move(callback), true);
}

// Changes the same resource that fetchMe reads, with PATCH and just the one key.
void CommunityClient::updateNickname(const QString &nickname, JsonCallback callback)
{
    QJsonObject body;
    body.insert(QStringLiteral("nickname"), nickname);
    send("PATCH", QStringLiteral("/api/me"), body, std::move(callback), true);
}

void CommunityClient::uploadAvatar(const QByteArray &picture, JsonCallback callback)
{
    QJsonObject body;
    body.insert(QStringLiteral("data"), base64(picture));
    send("POST", QStringLiteral("/api/me/avatar"), body, std::move(callback), true);
}

// Both numbers go out as given, without a check for negative values.
void CommunityClient::reportStats(int stories, int turns, JsonCallback callback)
{
    QJsonObject body;
    body.insert(QStringLiteral("stories"), stories);
    body.insert(QStringLiteral("turns"), turns);
    send("POST", QStringLiteral("/api/me/stats"), body, std::move(callback), true);
}

// A picture wins over a preset: when bytes are given, preset is ignored and no "preset" key is
// sent. With an empty picture the preset is sent, even if it is empty too.
void CommunityClient::uploadBackground(const QString &preset, const QByteArray &picture, JsonCallback callback)
{
    QJsonObject body;
    if (!picture.isEmpty())
        body.insert(QStringLiteral("data"), base64(picture));
    else
        body.insert(QStringLiteral("preset"), preset);
    send("POST", QStringLiteral("/api/me/background"), body, std::move(callback), true);
}

// The path has no user id, here and in the two follow lists below, so these calls cannot ask for
// somebody else's list.
void CommunityClient::fetchFavorites(JsonCallback callback)
{
    send("GET", QStringLiteral("/api/me/favorites"), QJsonObject(), std::move(callback), true);
}

void CommunityClient::fetchFollowing(JsonCallback callback)
{
    send("GET", QStringLiteral("/api/me/following"), QJsonObject(), std::move(callback), true);
}

void CommunityClient::fetchFollowers(JsonCallback callback)
{
    send("GET", QStringLiteral("/api/me/followers"), QJsonObject(), std::move(callback), true);
}

void CommunityClient::searchCommunity(const QString &query, JsonCallback callback)
{
    // One arg() call with the encoded text, so percent sequences inside it are not taken for
    // markers.
    send("GET", QStringLiteral("/api/search?q=%1").arg(queryText(query)), QJsonObject(), std::move(callback), true);
}

// Encodes the input exactly as searchCommunity does, so a suggestion request and the search that
// follows it carry the same text.
void CommunityClient::fetchSearchSuggestions(const QString &query, JsonCallback callback)
{
    send("GET", QStringLiteral("/api/search/suggest?q=%1").arg(queryText(query)), QJsonObject(),
         std::move(callback), true);
}

void CommunityClient::fetchPosts(bool newest, bool followingOnly, JsonCallback callback)
{
    // Each flag picks one of two fixed words: newest true with followingOnly false gives
    // "/api/posts?sort=new&following=0". Both parameters are sent in every case.
    const QString path = QStringLiteral("/api/posts?sort=%1&following=%2")
                             .arg(newest ? QStringLiteral("new") : QStringLiteral("hot"),
                                  followingOnly ? QStringLiteral("1") : QStringLiteral("0"));
    send("GET", path, QJsonObject(), std::move(callback), true);
}

// The picture is optional. With no bytes the "image" key is left out altogether instead of being
// sent as an empty string.
void CommunityClient::createPost(const QString &title, const QString &body, const QString &kind, const QString &tag,
                                 JsonCallback callback, const QByteArray &picture)
{
    QJsonObject object;
    object.insert(QStringLiteral("title"), title);
    object.insert(QStringLiteral("body"), body);
    object.insert(QStringLiteral("kind"), kind);
    object.insert(QStringLiteral("tag"), tag);
    if (!picture.isEmpty())
        object.insert(QStringLiteral("image"), base64(picture));
    send("POST", QStringLiteral("/api/posts"), object, std::move(callback), true);
}

void CommunityClient::deletePost(int postId, JsonCallback callback)
{
    send("DELETE", QStringLiteral("/api/posts/%1").arg(postId), QJsonObject(), std::move(callback), true);
}

// The request does not say which state is wanted. A caller that repeats it after a lost reply may
// therefore undo the first call; toggleFavorite and toggleFollow work the same way.
void CommunityClient::toggleLike(int postId, JsonCallback callback)
{
    send("POST", QStringLiteral("/api/posts/%1/like").arg(postId), QJsonObject(), std::move(callback), true);
}

void CommunityClient::toggleFavorite(int postId, JsonCallback callback)
{
    send("POST", QStringLiteral("/api/posts/%1/favorite").arg(postId), QJsonObject(), std::move(callback), true);
}

void CommunityClient::fetchComments(int postId, JsonCallback callback)
{
    send("GET", QStringLiteral("/api/posts/%1/comments").arg(postId), QJsonObject(), std::move(callback), true);
}

// A parentId of 0 or less makes a top-level comment, which matches the 0 that CommunityComment
// uses for one.
void CommunityClient::addComment(int postId, const QString &body, JsonCallback callback, int parentId,
                                 int replyToUserId)
{
    QJsonObject object;
    object.insert(QStringLiteral("body"), body);
    if (parentId > 0) {
        object.insert(QStringLiteral("parentId"), parentId);
        // The addressed user counts only inside a thread: parentId 0 with replyToUserId 5 sends
        // the body alone, while parentId 9 with 5 sends both ids.
        if (replyToUserId > 0)
            object.insert(QStringLiteral("replyToUserId"), replyToUserId);
    }
    send("POST", QStringLiteral("/api/posts/%1/comments").arg(postId), object, std::move(callback), true);
}

void CommunityClient::deleteComment(int postId, int commentId, JsonCallback callback)
{
    send("DELETE", QStringLiteral("/api/posts/%1/comments/%2").arg(postId).arg(commentId), QJsonObject(),
         std::move(callback), true);
}

void CommunityClient::fetchAdminPending(JsonCallback callback)
{
    send("GET", QStringLiteral("/api/admin/pending"), QJsonObject(), std::move(callback), true);
}

// The kind goes along with the id to say what sort of item the number belongs to. There is no
// neutral choice: false sends "reject".
void CommunityClient::reviewItem(const QString &kind, int id, bool approve, JsonCallback callback)
{
    QJsonObject body;
    body.insert(QStringLiteral("kind"), kind);
    body.insert(QStringLiteral("id"), id);
    body.insert(QStringLiteral("action"), approve ? QStringLiteral("approve") : QStringLiteral("reject"));
    send("POST", QStringLiteral("/api/admin/review"), body, std::move(callback), true);
}

void CommunityClient::fetchUserProfile(int userId, JsonCallback callback)
{
    send("GET", QStringLiteral("/api/users/%1").arg(userId), QJsonObject(), std::move(callback), true);
}

void CommunityClient::fetchUserPosts(int userId, JsonCallback callback)
{
    send("GET", QStringLiteral("/api/users/%1/posts").arg(userId), QJsonObject(), std::move(callback), true);
}

void CommunityClient::toggleFollow(int userId, JsonCallback callback)
{
    send("POST", QStringLiteral("/api/users/%1/follow").arg(userId), QJsonObject(), std::move(callback), true);
}

// Passes false as the fourth argument of download, as do the avatar and background below, while
// fetchMyPendingAvatar and the chat media pass true.
void CommunityClient::fetchPostImage(int postId, MediaCallback callback)
{
    download(QStringLiteral("/api/posts/%1/image").arg(postId), PictureTimeoutMs, PictureAnswerMaxBytes, false,
             QStringLiteral("图片加载失败"), std::move(callback));
}

// The version is part of the address, so a changed avatar has a new one: user 5 goes from "?v=3"
// to "?v=4", and anything that stores answers by address will not serve the old picture.
void CommunityClient::fetchAvatar(int userId, int version, MediaCallback callback)
{
    download(QStringLiteral("/api/users/%1/avatar?v=%2").arg(userId).arg(version), PictureTimeoutMs, PictureAnswerMaxBytes, false,
             QStringLiteral("头像加载失败"), std::move(callback));
}

// Uses the version in the same way as fetchAvatar; it has to be the background's own version,
// which CommunityUser keeps apart from avatarVersion.
void CommunityClient::fetchBackground(int userId, int version, MediaCallback callback)
{
    download(QStringLiteral("/api/users/%1/background?v=%2").arg(userId).arg(version), PictureTimeoutMs, PictureAnswerMaxBytes, false,
             QStringLiteral("背景加载失败"), std::move(callback));
}

// The path names no user and no version. The failure text says that no avatar is waiting for
// review, not that loading failed.
void CommunityClient::fetchMyPendingAvatar(MediaCallback callback)
{
    download(QStringLiteral("/api/me/avatar-pending"), PictureTimeoutMs, PictureAnswerMaxBytes, true, QStringLiteral("没有待审核的头像"),
             std::move(callback));
}
