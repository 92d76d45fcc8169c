#pragma once

#include "services/communityrecords.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QNetworkReply;
class QNetworkRequest;

// Result of a JSON request or a file upload: (ok, reply object, error text).
using JsonCallback = std::function<void(bool, const QJsonObject &, const QString &)>;
// Result of a media download: (ok, bytes, error text).
using MediaCallback = std::function<void(bool, const QByteArray &, const QString &)>;

// The one client of the community service. Every operation returns at once
// and answers later, exactly once, through its callback on the thread that
// owns the client (an empty callback is allowed: the request still goes out).
// Without a network manager every operation calls back inside the call with
// "网络还没准备好".
//
// Callbacks come in the order the answers finished arriving. A long JSON
// answer is parsed on a worker thread meanwhile, so the user-interface thread
// keeps turning; answers that finish after it wait for it. A request still
// on its way, or an answer waiting, when the client is destroyed is never
// called back: its callback is let go unused.
//
// The base address comes from QUILLHOLLOW_COMMUNITY_URL, then the setting
// "community/baseUrl", then the build's default; it is fixed at construction.
// The session token lives in memory and in the platform credential store
// under "community/token", never in the settings.
class CommunityClient : public QObject
{
public:
    explicit CommunityClient(QNetworkAccessManager *manager, QObject *parent = nullptr);
    ~CommunityClient() override;

    void setToken(const QString &token);
    void clearToken();
    bool hasToken() const;

    // Accounts and the own profile
    void registerUser(const QString &username, const QString &password, const QString &nickname,
                      JsonCallback callback);
    void login(const QString &username, const QString &password, JsonCallback callback);
    void logout(JsonCallback callback);
    void setPresenceOffline(JsonCallback callback);
    void fetchMe(JsonCallback callback);
    void updateNickname(const QString &nickname, JsonCallback callback);
    void uploadAvatar(const QByteArray &picture, JsonCallback callback);
    void reportStats(int stories, int turns, JsonCallback callback);
    void uploadBackground(const QString &preset, const QByteArray &picture, JsonCallback callback);
    void fetchFavorites(JsonCallback callback);
    void fetchFollowing(JsonCallback callback);
    void fetchFollowers(JsonCallback callback);

    // Feed, search, posts and comments
    void searchCommunity(const QString &query, JsonCallback callback);
    void fetchSearchSuggestions(const QString &query, JsonCallback callback);
    void fetchPosts(bool newest, bool followingOnly, JsonCallback callback);
    void createPost(const QString &title, const QString &body, const QString &kind, const QString &tag,
                    JsonCallback callback, const QByteArray &picture = QByteArray());
    void deletePost(int postId, JsonCallback callback);
    void toggleLike(int postId, JsonCallback callback);
    void toggleFavorite(int postId, JsonCallback callback);
    void fetchComments(int postId, JsonCallback callback);
    void addComment(int postId, const QString &body, JsonCallback callback, int parentId = 0,
                    int replyToUserId = 0);
    void deleteComment(int postId, int commentId, JsonCallback callback);

    // Moderation and user profiles
    void fetchAdminPending(JsonCallback callback);
    void reviewItem(const QString &kind, int id, bool approve, JsonCallback callback);
    void fetchUserProfile(int userId, JsonCallback callback);
    void fetchUserPosts(int userId, JsonCallback callback);
    void toggleFollow(int userId, JsonCallback callback);

    // Pictures of the community side
    void fetchPostImage(int postId, MediaCallback callback);
    void fetchAvatar(int userId, int version, MediaCallback callback);
    void fetchBackground(int userId, int version, MediaCallback callback);
    void fetchMyPendingAvatar(MediaCallback callback);

    // Private conversations
    void fetchConversations(JsonCallback callback);
    void fetchMessages(int peerId, int sinceId, JsonCallback callback);
    void searchChatHistory(const QString &query, JsonCallback callback);
    void sendMessage(int peerId, const QString &text, JsonCallback callback);
    void sendMessageMedia(int peerId, const QByteArray &media, const QString &kind, int durationMs,
                          JsonCallback callback);
    void sendMessageFile(int peerId, const QString &fileName, const QString &mime, const QByteArray &data,
                         JsonCallback callback);
    void recallMessage(int peerId, int messageId, JsonCallback callback);
    void markMessagesRead(int peerId, JsonCallback callback);
    void fetchUnreadMessages(JsonCallback callback);
    void fetchChatState(int peerId, JsonCallback callback);
    void createForwardMedia(int peerId, int messageId, JsonCallback callback);

    // Groups
    void fetchGroups(JsonCallback callback);
    void createGroup(const QString &name, const QList<int> &members, JsonCallback callback);
    void fetchGroupMessages(int groupId, int sinceId, JsonCallback callback);
    void sendGroupMessage(int groupId, const QString &text, JsonCallback callback);
    void sendGroupMedia(int groupId, const QByteArray &media, const QString &kind, int durationMs,
                        JsonCallback callback);
    void sendGroupFile(int groupId, const QString &fileName, const QString &mime, const QByteArray &data,
                       JsonCallback callback);
    void recallGroupMessage(int groupId, int messageId, JsonCallback callback);
    void markGroupRead(int groupId, JsonCallback callback);
    void fetchGroupMembers(int groupId, JsonCallback callback);
    void renameGroup(int groupId, const QString &name, JsonCallback callback);
    void kickGroupMember(int groupId, int userId, JsonCallback callback);
    void leaveGroup(int groupId, JsonCallback callback);
    void disbandGroup(int groupId, JsonCallback callback);

    // Stickers and notifications
    void fetchStickers(JsonCallback callback);
    void addSticker(const QByteArray &picture, JsonCallback callback);
    void deleteSticker(int stickerId, JsonCallback callback);
    void fetchNotifications(JsonCallback callback);
    void markNotificationsRead(JsonCallback callback);

    // Media of the messaging side
    void fetchMessageMedia(int peerId, int messageId, MediaCallback callback);
    void fetchGroupMessageImage(int groupId, int messageId, MediaCallback callback);
    void fetchForwardMedia(const QString &token, MediaCallback callback);
    void fetchStickerImage(int stickerId, MediaCallback callback);

    // Record readers; they never fail and need no client.
    static CommunityPost postFromJson(const QJsonObject &object);
    static CommunityComment commentFromJson(const QJsonObject &object);
    static CommunityUser userFromJson(const QJsonObject &object);

    // Every JSON call fails as unanswered when it has not finished this long
    // after its request went out, however steadily its answer trickles; the
    // transfer time limits below count only silence. 0 or less restores the
    // default. Downloads and file uploads have no such deadline.
    static constexpr int JsonDeadlineMs = 60000;
    void setJsonDeadline(int ms);

    // Multiplies every transfer time limit (1.0 by default), so tests can let
    // a stalled request run into its limit quickly.
    static void setTimeoutScaleForTesting(double scale);

    // The largest answers taken; a longer one is cut off and fails, so a
    // service that sends without end cannot fill the memory. Chat media hold
    // files of up to 100 MiB.
    static constexpr qint64 JsonAnswerMaxBytes = 64LL * 1024 * 1024;
    static constexpr qint64 PictureAnswerMaxBytes = 40LL * 1024 * 1024;
    static constexpr qint64 MediaAnswerMaxBytes = 128LL * 1024 * 1024;
    // JSON answers at least this long are parsed on a worker thread; a
    // shorter one takes a few milliseconds at most where it arrives.
    static constexpr qint64 JsonParseAsideBytes = 256 * 1024;

private:
    struct Answer;
    // Queues the finished reply's answer behind those that finished before
    // it; `deliver` then gets the body's JSON object (parsed aside when the
    // body is long; not parsed at all without `parse`) and calls the caller
    // back. The reply is released once it has.
    void takeAnswer(QNetworkReply *reply, const QByteArray &body, bool parse,
                    std::function<void(const QJsonObject &)> deliver);
    // Delivers the first waiting answer when it is ready, and the next ones
    // in turns of their own.
    void deliverFirst();

    // Adds the session token as a bearer credential when one is held.
    void authorize(QNetworkRequest &request) const;
    void send(const QByteArray &verb, const QString &path, const QJsonObject &body, JsonCallback callback,
              bool withToken);
    void postFile(const QString &url, const QString &fileName, const QString &mime, const QByteArray &data,
                  JsonCallback callback);
    void download(const QString &path, int timeoutMs, qint64 maxBytes, bool withToken, const QString &failureText,
                  MediaCallback callback);

    QPointer<QNetworkAccessManager> m_manager;
    QString m_baseUrl;
    QString m_token;
    int m_jsonDeadlineMs = JsonDeadlineMs;
    QList<std::shared_ptr<Answer>> m_answers;  // finished, not yet called back; oldest first
    bool m_deliveryQueued = false;
};
