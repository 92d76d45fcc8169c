// Private and group messages, stickers, notifications, file uploads and the
// chat media downloads of the community client.

#include "services/communityclient.h"

#include <QJsonArray>
#include <QTimer>
#include <QUrl>

namespace {

// Turns typed text into a query value. The trim comes first, so " a&b " gives "a%26b"; left
// unencoded, the "&" would end the value and start another parameter. The encoded text is plain
// ASCII, which is why the Latin-1 conversion loses nothing.
QString queryText(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text.trimmed()));
}

// Base64 lets raw bytes travel inside a JSON string. Three bytes become four characters, so a
// 3,000-byte picture adds 4,000 characters to the body.
QString base64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// Body with the single key "user". It names the chat partner in the private message calls and the
// member to remove in kickGroupMember.
QJsonObject userBody(int userId)
{
    QJsonObject body;
    body.insert(QStringLiteral("user"), userId);
    return body;
}

// Holds no recipient: sendMessageMedia adds the key "to" afterwards, while sendGroupMedia names
// the group in the path and sends the object as it is.
QJsonObject mediaBody(const QByteArray &media, const QString &kind, int durationMs)
{
    QJsonObject body;
    body.insert(QStringLiteral("data"), base64(media));
    body.insert(QStringLiteral("kind"), kind);
    body.insert(QStringLiteral("durationMs"), durationMs);
    return body;
}

// Two minutes for the media of chats, groups and forwards; sticker pictures get ten seconds.
constexpr int ChatMediaTimeoutMs = 120000;
constexpr int StickerTimeoutMs = 10000;

}  // namespace

void CommunityClient::fetchConversations(JsonCallback callback)
{
    send("GET", QStringLiteral("/api/messages/conversations"), QJsonObject(), std::move(callback), true);
}

// A negative sinceId is raised to 0, so -1 asks with "since=0" instead of sending a negative id to
// the service.
void CommunityClient::fetchMessages(int peerId, int sinceId, JsonCallback callback)
{
    send("GET", QStringLiteral("/api/messages?user=%1&since=%2").arg(peerId).arg(qMax(0, sinceId)), QJsonObject(),
         std::move(callback), true);
}

void CommunityClient::searchChatHistory(const QString &query, JsonCallback callback)
{
    // The encoded text goes in through one arg() call. It can contain sequences such as "%26",
    // which a further chained arg() would take for a place marker and replace.
    send("GET", QStringLiteral("/api/messages/search?q=%1").arg(queryText(query)), QJsonObject(),
         std::move(callback), true);
}

// The text goes out as given, neither trimmed nor checked for being empty.
void CommunityClient::sendMessage(int peerId, const QString &text, JsonCallback callback)
{
    QJsonObject body;
    body.insert(QStringLiteral("to"), peerId);
    body.insert(QStringLiteral("body"), text);
    send("POST", QStringLiteral("/api/messages"), body, std::move(callback), true);
}

// Posts to the same path as sendMessage; the keys "data", "kind" and "durationMs" in place of
// "body" tell the two forms apart.
void CommunityClient::sendMessageMedia(int peerId, const QByteArray &media, const QString &kind, int durationMs,
                                       JsonCallback callback)
{
    QJsonObject body = mediaBody(media, kind, durationMs);
    body.insert(QStringLiteral("to"), peerId);
    send("POST", QStringLiteral("/api/messages"), body, std::move(callback), true);
}

void CommunityClient::sendMessageFile(int peerId, const QString &fileName, const QString &mime,
                                      const QByteArray &data, JsonCallback callback)
{
    // postFile is given the whole address, unlike send and download, which get a path. The peer id
    // stands in the query because this call builds no JSON body. arg() applies to the literal
    // alone, before the joining, so a percent sign in m_baseUrl is left as it is.
    postFile(m_baseUrl + QStringLiteral("/api/messages/file?user=%1").arg(peerId), fileName, mime, data,
             std::move(callback));
}

// The path names the message and the body names the chat partner, so both ids must belong to the
// same conversation.
void CommunityClient::recallMessage(int peerId, int messageId, JsonCallback callback)
{
    send("POST", QStringLiteral("/api/messages/%1/recall").arg(messageId), userBody(peerId), std::move(callback),
         true);
}

// Carries the peer but no message id, so a caller cannot mark just a part of the conversation.
void CommunityClient::markMessagesRead(int peerId, JsonCallback callback)
{
    send("POST", QStringLiteral("/api/messages/read"), userBody(peerId), std::move(callback), true);
}

void CommunityClient::fetchUnreadMessages(JsonCallback callback)
{
    send("GET", QStringLiteral("/api/messages/unread"), QJsonObject(), std::move(callback), true);
}

void CommunityClient::fetchChatState(int peerId, JsonCallback callback)
{
    send("GET", QStringLiteral("/api/messages/state?user=%1").arg(peerId), QJsonObject(), std::move(callback), true);
}

// Has the same shape as recallMessage: message id in the path, peer in the body. The reply goes to
// the callback without being read here.
void CommunityClient::createForwardMedia(int peerId, int messageId, JsonCallback callback)
{
    send("POST", QStringLiteral("/api/messages/%1/forward-media").arg(messageId), userBody(peerId),
         std::move(callback), true);
}

void CommunityClient::fetchGroups(JsonCallback callback)
{
    send("GET", QStringLiteral("/api/groups"), QJsonObject(), std::move(callback), true);
}

// The ids keep the order of the list, duplicates included. An empty list is still sent, as an
// empty "members" array.
void CommunityClient::createGroup(const QString &name, const QList<int> &members, JsonCallback callback)
{
    QJsonArray ids;
    for (int id : members)
        ids.append(id);
    QJsonObject body;
    body.insert(QStringLiteral("name"), name);
    body.insert(QStringLiteral("members"), ids);
    send("POST", QStringLiteral("/api/groups"), body, std::move(callback), true);
}

// Clamps sinceId in the same way as fetchMessages, so 0 is the lowest id ever asked for.
void CommunityClient::fetchGroupMessages(int groupId, int sinceId, JsonCallback callback)
{
    send("GET", QStringLiteral("/api/groups/%1/messages?since=%2").arg(groupId).arg(qMax(0, sinceId)),
         QJsonObject(), std::move(callback), true);
}

// The group id in the path is the address, so the body needs no "to" key as in sendMessage.
void CommunityClient::sendGroupMessage(int groupId, const QString &text, JsonCallback callback)
{
    QJsonObject body;
    body.insert(QStringLiteral("body"), text);
    send("POST", QStringLiteral("/api/groups/%1/messages").arg(groupId), body, std::move(callback), true);
}

void CommunityClient::sendGroupMedia(int groupId, const QByteArray &media, const QString &kind, int durationMs,
                                     JsonCallback callback)
{
    send("POST", QStringLiteral("/api/groups/%1/messages").arg(groupId), mediaBody(media, kind, durationMs),
         std::move(callback), true);
}

void CommunityClient::sendGroupFile(int groupId, const QString &fileName, const QString &mime,
                                    const QByteArray &data, JsonCallback callback)
{
    postFile(m_baseUrl + QStringLiteral("/api/groups/%1/files").arg(groupId), fileName, mime, data,
             std::move(callback));
}

void CommunityClient::recallGroupMessage(int groupId, int messageId, JsonCallback callback)
{
    // arg() fills the lowest marker first, so group 7 and message 42 give
    // "/api/groups/7/messages/42/recall". Swapping the two calls would address message 7 of group
    // 42. The path already says everything, hence the empty body.
    send("POST", QStringLiteral("/api/groups/%1/messages/%2/recall").arg(groupId).arg(messageId), QJsonObject(),
         std::move(callback), true);
}

// Like markMessagesRead, this names no message: the group as a whole is the unit.
void CommunityClient::markGroupRead(int groupId, JsonCallback callback)
{
    send("POST", QStringLiteral("/api/groups/%1/read").arg(groupId), QJsonObject(), std::move(callback), true);
}

void CommunityClient::fetchGroupMembers(int groupId, JsonCallback callback)
{
    send("GET", QStringLiteral("/api/groups/%1/members").arg(groupId), QJsonObject(), std::move(callback), true);
}

void CommunityClient::renameGroup(int groupId, const QString &name, JsonCallback callback)
{
    QJsonObject body;
    body.insert(QStringLiteral("name"), name);
    send("POST", QStringLiteral("/api/groups/%1/rename").arg(groupId), body, std::move(callback), true);
}

// Here "user" is the member to be removed, not a chat partner.
void CommunityClient::kickGroupMember(int groupId, int userId, JsonCallback callback)
{
    send("POST", QStringLiteral("/api/groups/%1/kick").arg(groupId), userBody(userId), std::move(callback), true);
}

void CommunityClient::leaveGroup(int groupId, JsonCallback callback)
{
    send("POST", QStringLiteral("/api/groups/%1/leave").arg(groupId), QJsonObject(), std::move(callback), true);
}

void CommunityClient::disbandGroup(int groupId, JsonCallback callback)
{
    send("POST", QStringLiteral("/api/groups/%1/disband").arg(groupId), QJsonObject(), std::move(callback), true);
}

void CommunityClient::fetchStickers(JsonCallback callback)
{
    send("GET", QStringLiteral("/api/stickers"), QJsonObject(), std::move(callback), true);
}

// Sends the picture alone under "data", without the kind and duration that chat media carry.
void CommunityClient::addSticker(const QByteArray &picture, JsonCallback callback)
{
    QJsonObject body;
    body.insert(QStringLiteral("data"), base64(picture));
    send("POST", QStringLiteral("/api/stickers"), body, std::move(callback), true);
}

void CommunityClient::deleteSticker(int stickerId, JsonCallback callback)
{
    send("DELETE", QStringLiteral("/api/stickers/%1").arg(stickerId), QJsonObject(), std::move(callback), true);
}

void CommunityClient::fetchNotifications(JsonCallback callback)
{
    send("GET", QStringLiteral("/api/notifications"), QJsonObject(), std::move(callback), true);
}

// Sends no ids, so single notifications cannot be picked out through this call.
void CommunityClient::markNotificationsRead(JsonCallback callback)
{
    send("POST", QStringLiteral("/api/notifications/read"), QJsonObject(), std::move(callback), true);
}

void CommunityClient::fetchMessageMedia(int peerId, int messageId, MediaCallback callback)
{
    // The message id fills the first marker and the peer the second, the reverse of the parameter
    // order: peer 7 and message 42 give "/api/messages/42/media?user=7".
    download(QStringLiteral("/api/messages/%1/media?user=%2").arg(messageId).arg(peerId), ChatMediaTimeoutMs, MediaAnswerMaxBytes, true,
             QStringLiteral("媒体加载失败"), std::move(callback));
}

// Although it fetches a picture, it uses the chat media timeout and size limit, not the smaller
// sticker timeout with PictureAnswerMaxBytes.
void CommunityClient::fetchGroupMessageImage(int groupId, int messageId, MediaCallback callback)
{
    download(QStringLiteral("/api/groups/%1/messages/%2/image").arg(groupId).arg(messageId), ChatMediaTimeoutMs, MediaAnswerMaxBytes,
             true, QStringLiteral("图片加载失败"), std::move(callback));
}

void CommunityClient::fetchForwardMedia(const QString &token, MediaCallback callback)
{
    const QString failureText = QStringLiteral("图片加载失败");
    // The handle comes from another user's message: it travels as one encoded
    // path segment. A bare "." or ".." cannot be encoded away (URLs treat
    // them as steps up the path), so it is refused without a request.
    const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(token));
    // The test runs on the encoded segment, where dots are left unchanged. It applies only while
    // m_manager is set; otherwise the token goes on to download like any other.
    if (m_manager && (segment == QLatin1String(".") || segment == QLatin1String(".."))) {
        // The zero timer delivers the refusal from the event loop, after this method has returned,
        // so a caller is not called back in the middle of its own call. With the client as
        // context, the timer is dropped if the client is destroyed first, and the callback then
        // does not run.
        QTimer::singleShot(0, this, [callback = std::move(callback), failureText] {
            if (callback)
                callback(false, QByteArray(), failureText);
        });
        // The callback has been moved into the timer, so going on to download would start a
        // request with nobody left to answer.
        return;
    }
    // A token "a/b" arrives here as "a%2Fb" and remains one path segment.
    download(QStringLiteral("/api/forward-media/") + segment, ChatMediaTimeoutMs, MediaAnswerMaxBytes, true, failureText,
             std::move(callback));
}

void CommunityClient::fetchStickerImage(int stickerId, MediaCallback callback)
{
    download(QStringLiteral("/api/stickers/%1/image").arg(stickerId), StickerTimeoutMs, PictureAnswerMaxBytes, true,
             QStringLiteral("表情加载失败"), std::move(callback));
}
