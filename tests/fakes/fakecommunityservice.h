#pragma once

#include "fakes/fakehttpserver.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// An in-memory community service that answers every endpoint the community
// client calls, over real HTTP on loopback. It behaves as a careful service:
//   - a Bearer token is checked where a session is needed: a missing or
//     unknown token gets 401 {"ok":false,"error":"登录已失效，请重新登录"};
//     public reads (feed, comments, profiles, pictures, version) work without
//     one, but an unknown token sent to them is refused the same way;
//   - rights are enforced (403 with an "error" text): post and comment
//     authors and administrators delete, group owners rename, kick and
//     disband, only members read and write a group, only administrators
//     moderate, only the sender recalls;
//   - wrong input gets 400 with an "error" text, unknown things 404, unknown
//     endpoints 404 "没有这个接口", request bodies above the size limit 413;
//   - every success answer carries "ok": true.
// Times are written "yyyy-MM-dd HH:mm:ss" in UTC.
//
// Answer objects (keys):
//   user, full form (login, register, /api/me, PATCH /api/me, avatar and
//     background uploads, /api/users/ID): id, username, nickname, joinedAt,
//     hasAvatar, avatarVersion, avatarStatus ("approved"/"pending", pending
//     only shown to the user themself), isAdmin, level, levelTitle,
//     levelColor, levelExp, levelNextExp, playedStories, postsCount,
//     following (number: users they follow), followers, isFollowing (the
//     viewer follows them), isSelf, hasBackground, backgroundVersion,
//     backgroundPreset, online
//   user, list form (follow lists, search, conversations, group members,
//     fetchMessages "user"): id, username, nickname, hasAvatar, avatarVersion,
//     level, levelTitle, levelColor, isAdmin, online, following (bool: the
//     viewer follows them), joinedAt
//   post: id, authorId, author, title, body, kind, tag, hasImage, favorited,
//     likes, liked, comments, following, authorHasAvatar, authorAvatarVersion,
//     authorLevel, authorLevelTitle, authorLevelColor, authorIsAdmin,
//     createdAt, status
//   comment: id, postId, parentId, authorId, author, body, replyToUserId,
//     replyToAuthor, authorHasAvatar, authorAvatarVersion, authorLevel,
//     authorLevelTitle, authorLevelColor, authorIsAdmin, createdAt, status
//   private message: id, fromMe, senderId, kind, body, createdAt, recalled,
//     readAt, durationMs, fileName, fileSize, mime (a recalled message keeps
//     id, kind and times; its body, file name and media are gone)
//   group message: the same without readAt, plus groupId, senderName,
//     senderHasAvatar, senderAvatarVersion
//   conversation: user (list form), unread, lastBody, lastAt, fromMe
//   group summary: id, name, ownerId, memberCount, unread, lastBody, lastAt
//   notification: id, title, body, createdAt, read
//   lastBody of a media message is "[图片]", "[视频]", "[语音]" or
//   "[文件] NAME"; of a recalled one "撤回了一条消息".
//
// Model API for tests: every method is synchronous and acts on the model
// directly (no HTTP). Ids start at 1 and are never reused; ids of private
// and group messages come from one counter.
class FakeCommunityService : public FakeHttpServer
{
    Q_OBJECT
public:
    static constexpr const char *ExpiredText = "登录已失效，请重新登录";

    enum class Moderation {
        AutoApprove,  // new posts and comments are approved at once ("moderation": "approved")
        ManualReview  // they wait for an administrator ("status": "pending", "moderation": "manual")
    };

    explicit FakeCommunityService(QObject *parent = nullptr);
    ~FakeCommunityService() override;

    // --- Users and sessions -------------------------------------------------
    // Returns the new user's id, or 0 when the account name is taken.
    int addUser(const QString &account, const QString &password, const QString &nickname,
                bool admin = false);
    int userIdOf(const QString &account) const;  // 0 when unknown
    bool hasUser(int userId) const;
    // Issues and returns a valid token, as a login would (also sets online).
    QString loginToken(int userId);
    void revokeTokens(int userId);  // every token of the user stops working
    bool isTokenValid(const QString &token) const;
    void setOnline(int userId, bool online);
    bool isOnline(int userId) const;
    void setAdmin(int userId, bool admin);
    // Fixes the level the service reports (otherwise it is computed from
    // activity: stories, turns, posts and comments).
    void setUserLevel(int userId, int level, const QString &title, const QString &color,
                      int exp = 0, int nextExp = 0);
    void setUserAvatar(int userId, const QByteArray &picture);     // approved; version + 1
    void setPendingAvatar(int userId, const QByteArray &picture);  // awaits review
    QByteArray userAvatar(int userId) const;
    QByteArray pendingAvatar(int userId) const;
    void setUserBackground(int userId, const QByteArray &picture, const QString &preset = {});
    QString nickname(int userId) const;
    int playedStories(int userId) const;
    int reportedTurns(int userId) const;
    // The user object as the viewer (0: nobody) would get it, full form.
    QJsonObject userJson(int userId, int viewerId = 0) const;
    // Uploaded avatars of users who are not administrators wait for review
    // (default true).
    void setAvatarReview(bool review);

    // --- App version --------------------------------------------------------
    // Answer of GET /api/app/version. Until this is called the answer is the
    // program's own version with empty notes and an empty url.
    void setLatestVersion(const QString &latest, const QString &notes, const QString &url);

    // --- Media --------------------------------------------------------------
    // Bytes served by a plain GET of exactly this path (no login), e.g.
    // putMedia("/downloads/loomery-2.0.0", bytes).
    void putMedia(const QString &path, const QByteArray &bytes);
    // The bytes a GET of this download path would return, without any
    // rights check: put media, and the model's own media at
    // /api/posts/ID/image, /api/users/ID/avatar, /api/users/ID/background,
    // /api/messages/ID/media, /api/groups/G/messages/ID/image,
    // /api/stickers/ID/image, /api/forward-media/TOKEN. Empty when none.
    QByteArray mediaBytes(const QString &path) const;

    // --- Posts, comments, social -------------------------------------------
    int addPost(int authorId, const QString &title, const QString &body,
                const QString &kind = QStringLiteral("post"), const QString &tag = {},
                const QByteArray &image = {}, bool approved = true);
    bool hasPost(int postId) const;
    QString postStatus(int postId) const;  // "approved", "pending", "rejected"; empty when gone
    int addComment(int postId, int authorId, const QString &body, int parentId = 0,
                   int replyToUserId = 0, bool approved = true);
    bool hasComment(int commentId) const;
    QString commentStatus(int commentId) const;
    void setModeration(Moderation mode);
    // Posts and comments holding one of these words are rejected at once
    // ("status": "rejected") and the author gets a notification.
    void setBlockedWords(const QStringList &words);
    void setLike(int userId, int postId, bool liked);
    void setFavorite(int userId, int postId, bool favorited);
    void setFollow(int followerId, int followeeId, bool following);
    bool isFollowing(int followerId, int followeeId) const;
    int likeCount(int postId) const;

    // --- Private messages ---------------------------------------------------
    // Each returns the new message id (0 on a wrong argument).
    int sendMessage(int fromId, int toId, const QString &text);
    // kind: "image", "video", "voice" or "file".
    int sendMedia(int fromId, int toId, const QString &kind, const QByteArray &bytes,
                  int durationMs = 0, const QString &fileName = {}, const QString &mime = {});
    void recallMessage(int messageId);
    bool isRecalled(int messageId) const;
    void markRead(int readerId, int peerId);  // what the reader got from the peer
    bool isRead(int messageId) const;
    int unreadCount(int userId) const;  // unread private messages of the user
    int lastMessageId() const;
    // The message as the viewer would get it (private or group form).
    QJsonObject messageJson(int messageId, int viewerId) const;
    // Recalls are refused after this many seconds; 0 allows any age (default 120).
    void setRecallLimitSeconds(int seconds);
    // Most messages one private or group message list returns, the newest
    // ones (default 200; 0 or less restores it).
    void setMessageListLimit(int count);

    // --- Groups -------------------------------------------------------------
    int createGroup(int ownerId, const QString &name, const QList<int> &memberIds);
    bool groupExists(int groupId) const;
    QString groupName(int groupId) const;
    int groupOwner(int groupId) const;
    QList<int> groupMembers(int groupId) const;  // owner first, then in joining order
    void addGroupMember(int groupId, int userId);
    void removeGroupMember(int groupId, int userId);
    int sendGroupMessage(int groupId, int senderId, const QString &text);
    int sendGroupMedia(int groupId, int senderId, const QString &kind, const QByteArray &bytes,
                       int durationMs = 0, const QString &fileName = {}, const QString &mime = {});

    // --- Stickers and notifications -----------------------------------------
    int addSticker(int ownerId, const QByteArray &picture);
    QList<int> stickersOf(int ownerId) const;
    int addNotification(int userId, const QString &title, const QString &body);
    int unreadNotifications(int userId) const;

    // --- Clock ----------------------------------------------------------------
    // Freezes the service's clock (UTC); an invalid value returns to the real one.
    void setNow(const QDateTime &utc);

protected:
    ScriptedReply handle(const RecordedRequest &request) override;

private:
    struct Model;
    Model *d;
};
