// Every operation of the community client against the fake community service:
// what goes over the wire (verb, path, query, body, headers) and the transfer
// limit each request carries.

#include "fakes/fakecommunityservice.h"
#include "platform/credentialstore.h"
#include "services/communityclient.h"
#include "support/callbackoutcome.h"
#include "support/testenv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

#include <optional>

namespace {


// Picks the set of checks endpointTable applies to a row: Json expects JSON headers and either a
// compact object or no body, Upload expects raw bytes described by two file headers, and Download
// expects a bare request. Download rows also get a scripted empty reply, so they alone check the
// error handed back to the caller.
enum class Kind { Json, Upload, Download };

// One table entry: how to trigger an operation and what must then arrive at the service. Entries
// are filled by position, so a field added or moved in the middle shifts the values of all rows.
// The trailing fields have defaults, which lets Json rows stop after limitMs, while Download rows
// must write three {} to reach failureText.
struct Row
{
    // Becomes the test's data tag, so it should differ between rows. It is read as Latin-1 when
    // the second tag is built, so keep it to plain ASCII.
    const char *name;
    Kind kind;
    // Receives the client as an argument instead of capturing one, because the table is built once
    // while each run makes its own client.
    std::function<void(CommunityClient &, Outcome &)> call;
    QByteArray verb;
    QString rawPath;  // as sent, still percent-encoded
    // Compared without decoding, so the escaping itself is under test. "  a b \t" must go out as
    // q=a%20b: outer blanks trimmed, inner space as %20. A '+' in the text must become %2B, since
    // many servers read a bare '+' in a query as a space, while '~' stays as it is.
    QString query;    // as sent, without '?'
    // An empty object is not the same as nullopt: it must arrive as a JSON object without members,
    // while nullopt demands zero bytes. Upload and Download rows are not judged by this field.
    std::optional<QJsonObject> body;  // JSON rows: nullopt = no body at all
    // Whether the operation must send the bearer token when the client holds one. False means the
    // header must be absent even then, as for login or fetchAvatar.
    bool token;
    // Milliseconds, compared with the transferTimeout of the request that was really sent. The
    // table expects 8000 for Json rows, 300000 for uploads, and 10000 or 120000 for downloads.
    int limitMs;
    // Uploads: the raw body and the two file headers. Downloads: the failure text.
    QByteArray rawBody = {};
    // Percent-encoded UTF-8 of the bare file name, which keeps the header ASCII. The sendGroupFile
    // row passes "/home/me/报告 v2.pdf" and expects %E6%8A%A5%E5%91%8A%20v2.pdf, so the directory
    // part must not leave the machine.
    QByteArray fileNameHeader = {};
    QByteArray mimeHeader = {};
    // The error text the callback must deliver when the service answers 200 with nothing in it. It
    // differs between operations, so a shared generic message would fail the row.
    QString failureText = {};
};

// 0xfb 0xff 0xbf 0x00: standard base64 uses '+', '/' and '=' fill for it.
const QByteArray Picture("\xfb\xff\xbf\x00", 4);
// The first three bytes split into the six-bit values 62, 63, 62, 63, giving "+/+/"; the final
// zero byte gives "AA" plus two fill signs. The URL-safe alphabet would give "-_-_" instead, and
// omitted fill would drop the "==", so either mistake shows up in the body comparison.
const QString PictureBase64 = QStringLiteral("+/+/AA==");
// The length must be given because the first byte is zero: without it the constructor would stop
// there and yield an empty array. The CR LF pair and the 0xff byte would reveal text conversion or
// line-ending changes on the way.
const QByteArray FileBytes("\x00\x01\r\n%PDF\xff", 9);

// Builds the expected body from key and value pairs. The order of the pairs does not matter to the
// later comparison, but a key given twice keeps only its last value.
QJsonObject obj(std::initializer_list<QPair<QString, QJsonValue>> pairs)
{
    QJsonObject o;
    for (const auto &p : pairs)
        o.insert(p.first, p.second);
    return o;
}

// For requests that must carry no body bytes, such as GET and DELETE.
const std::optional<QJsonObject> NoBody = std::nullopt;
// For POST operations without arguments, which must still send an empty JSON object.
const QJsonObject Empty;

// The single source of expectations, read by both endpointTable_data and endpointTable. A new
// operation needs only a new entry here; its runs with and without a token follow from the loop
// over this list.
const QList<Row> &rows()
{
    // Some operations have several rows because their arguments change the request. A since of -1
    // must go out as 0. For addComment, parent 5 with user 7 sends both parentId and
    // replyToUserId, parent 5 with user 0 sends only parentId, and parent 0 or -1 sends neither,
    // even with user 7. uploadBackground sends the picture when there are bytes and the preset
    // name otherwise, even an empty one.
    static const QList<Row> table = {
        // Accounts and the own profile
        {"registerUser", Kind::Json, [](CommunityClient &c, Outcome &o) { c.registerUser("reader", "pw 1", "读者", jsonInto(o)); },
         "POST", "/api/register", "", obj({{"username", "reader"}, {"password", "pw 1"}, {"nickname", "读者"}}), false, 8000},
        {"login", Kind::Json, [](CommunityClient &c, Outcome &o) { c.login("reader", "pw 1", jsonInto(o)); },
         "POST", "/api/login", "", obj({{"username", "reader"}, {"password", "pw 1"}}), false, 8000},
        {"logout", Kind::Json, [](CommunityClient &c, Outcome &o) { c.logout(jsonInto(o)); },
         "POST", "/api/logout", "", Empty, true, 8000},
        {"setPresenceOffline", Kind::Json, [](CommunityClient &c, Outcome &o) { c.setPresenceOffline(jsonInto(o)); },
         "POST", "/api/presence/offline", "", Empty, true, 8000},
        {"fetchMe", Kind::Json, [](CommunityClient &c, Outcome &o) { c.fetchMe(jsonInto(o)); },
         "GET", "/api/me", "", NoBody, true, 8000},
        {"updateNickname", Kind::Json, [](CommunityClient &c, Outcome &o) { c.updateNickname("新名字", jsonInto(o)); },
         "PATCH", "/api/me", "", obj({{"nickname", "新名字"}}), true, 8000},
        {"uploadAvatar", Kind::Json, [](CommunityClient &c, Outcome &o) { c.uploadAvatar(Picture, jsonInto(o)); },
         "POST", "/api/me/avatar", "", obj({{"data", PictureBase64}}), true, 8000},
        {"reportStats", Kind::Json, [](CommunityClient &c, Outcome &o) { c.reportStats(3, 42, jsonInto(o)); },
         "POST", "/api/me/stats", "", obj({{"stories", 3}, {"turns", 42}}), true, 8000},
        {"uploadBackground picture", Kind::Json, [](CommunityClient &c, Outcome &o) { c.uploadBackground("forest", Picture, jsonInto(o)); },
         "POST", "/api/me/background", "", obj({{"data", PictureBase64}}), true, 8000},
        {"uploadBackground preset", Kind::Json, [](CommunityClient &c, Outcome &o) { c.uploadBackground("forest", {}, jsonInto(o)); },
         "POST", "/api/me/background", "", obj({{"preset", "forest"}}), true, 8000},
        {"uploadBackground empty preset", Kind::Json, [](CommunityClient &c, Outcome &o) { c.uploadBackground("", {}, jsonInto(o)); },
         "POST", "/api/me/background", "", obj({{"preset", ""}}), true, 8000},
        {"fetchFavorites", Kind::Json, [](CommunityClient &c, Outcome &o) { c.fetchFavorites(jsonInto(o)); },
         "GET", "/api/me/favorites", "", NoBody, true, 8000},
        {"fetchFollowing", Kind::Json, [](CommunityClient &c, Outcome &o) { c.fetchFollowing(jsonInto(o)); },
         "GET", "/api/me/following", "", NoBody, true, 8000},
        {"fetchFollowers", Kind::Json, [](CommunityClient &c, Outcome &o) { c.fetchFollowers(jsonInto(o)); },
         "GET", "/api/me/followers", "", NoBody, true, 8000},

        // Feed, search, posts and comments
        {"searchCommunity trimmed", Kind::Json, [](CommunityClient &c, Outcome &o) { c.searchCommunity("  a b \t", jsonInto(o)); },
         "GET", "/api/search", "q=a%20b", NoBody, true, 8000},
        {"searchCommunity utf-8", Kind::Json, [](CommunityClient &c, Outcome &o) { c.searchCommunity("猫", jsonInto(o)); },
         "GET", "/api/search", "q=%E7%8C%AB", NoBody, true, 8000},
        {"searchCommunity delimiters", Kind::Json, [](CommunityClient &c, Outcome &o) { c.searchCommunity("a&b=c#d+e/f?~", jsonInto(o)); },
         "GET", "/api/search", "q=a%26b%3Dc%23d%2Be%2Ff%3F~", NoBody, true, 8000},
        {"fetchSearchSuggestions", Kind::Json, [](CommunityClient &c, Outcome &o) { c.fetchSearchSuggestions(" 猫 咪 ", jsonInto(o)); },
         "GET", "/api/search/suggest", "q=%E7%8C%AB%20%E5%92%AA", NoBody, true, 8000},
        {"fetchPosts new", Kind::Json, [](CommunityClient &c, Outcome &o) { c.fetchPosts(true, false, jsonInto(o)); },
         "GET", "/api/posts", "sort=new&following=0", NoBody, true, 8000},
        {"fetchPosts hot following", Kind::Json, [](CommunityClient &c, Outcome &o) { c.fetchPosts(false, true, jsonInto(o)); },
         "GET", "/api/posts", "sort=hot&following=1", NoBody, true, 8000},
        {"createPost", Kind::Json, [](CommunityClient &c, Outcome &o) { c.createPost("标题", "正文", "post", "日常", jsonInto(o)); },
         "POST", "/api/posts", "", obj({{"title", "标题"}, {"body", "正文"}, {"kind", "post"}, {"tag", "日常"}}), true, 8000},
        {"createPost picture", Kind::Json, [](CommunityClient &c, Outcome &o) { c.createPost("标题", "正文", "work", "", jsonInto(o), Picture); },
         "POST", "/api/posts", "", obj({{"title", "标题"}, {"body", "正文"}, {"kind", "work"}, {"tag", ""}, {"image", PictureBase64}}), true, 8000},
        {"deletePost", Kind::Json, [](CommunityClient &c, Outcome &o) { c.deletePost(17, jsonInto(o)); },
         "DELETE", "/api/posts/17", "", NoBody, true, 8000},
        {"toggleLike", Kind::Json, [](CommunityClient &c, Outcome &o) { c.toggleLike(17, jsonInto(o)); },
         "POST", "/api/posts/17/like", "", Empty, true, 8000},
        {"toggleFavorite", Kind::Json, [](CommunityClient &c, Outcome &o) { c.toggleFavorite(17, jsonInto(o)); },
         "POST", "/api/posts/17/favorite", "", Empty, true, 8000},
        {"fetchComments", Kind::Json, [](CommunityClient &c, Outcome &o) { c.fetchComments(17, jsonInto(o)); },
         "GET", "/api/posts/17/comments", "", NoBody, true, 8000},
        {"addComment top level", Kind::Json, [](CommunityClient &c, Outcome &o) { c.addComment(17, "好", jsonInto(o), 0, 7); },
         "POST", "/api/posts/17/comments", "", obj({{"body", "好"}}), true, 8000},
        {"addComment negative parent", Kind::Json, [](CommunityClient &c, Outcome &o) { c.addComment(17, "好", jsonInto(o), -1, 7); },
         "POST", "/api/posts/17/comments", "", obj({{"body", "好"}}), true, 8000},
        {"addComment reply without user", Kind::Json, [](CommunityClient &c, Outcome &o) { c.addComment(17, "好", jsonInto(o), 5, 0); },
         "POST", "/api/posts/17/comments", "", obj({{"body", "好"}, {"parentId", 5}}), true, 8000},
        {"addComment reply to user", Kind::Json, [](CommunityClient &c, Outcome &o) { c.addComment(17, "好", jsonInto(o), 5, 7); },
         "POST", "/api/posts/17/comments", "", obj({{"body", "好"}, {"parentId", 5}, {"replyToUserId", 7}}), true, 8000},
        {"deleteComment", Kind::Json, [](CommunityClient &c, Outcome &o) { c.deleteComment(17, 23, jsonInto(o)); },
         "DELETE", "/api/posts/17/comments/23", "", NoBody, true, 8000},

        // Moderation and profiles
        {"fetchAdminPending", Kind::Json, [](CommunityClient &c, Outcome &o) { c.fetchAdminPending(jsonInto(o)); },
         "GET", "/api/admin/pending", "", NoBody, true, 8000},
        {"reviewItem reject", Kind::Json, [](CommunityClient &c, Outcome &o) { c.reviewItem("comment", 23, false, jsonInto(o)); },
         "POST", "/api/admin/review", "", obj({{"kind", "comment"}, {"id", 23}, {"action", "reject"}}), true, 8000},
        {"reviewItem approve", Kind::Json, [](CommunityClient &c, Outcome &o) { c.reviewItem("avatar", 4, true, jsonInto(o)); },
         "POST", "/api/admin/review", "", obj({{"kind", "avatar"}, {"id", 4}, {"action", "approve"}}), true, 8000},
        {"fetchUserProfile", Kind::Json, [](CommunityClient &c, Outcome &o) { c.fetchUserProfile(12, jsonInto(o)); },
         "GET", "/api/users/12", "", NoBody, true, 8000},
        {"fetchUserPosts", Kind::Json, [](CommunityClient &c, Outcome &o) { c.fetchUserPosts(12, jsonInto(o)); },
         "GET", "/api/users/12/posts", "", NoBody, true, 8000},
        {"toggleFollow", Kind::Json, [](CommunityClient &c, Outcome &o) { c.toggleFollow(12, jsonInto(o)); },
         "POST", "/api/users/12/follow", "", Empty, true, 8000},

        // Pictures of the community side
        {"fetchPostImage", Kind::Download, [](CommunityClient &c, Outcome &o) { c.fetchPostImage(17, mediaInto(o)); },
         "GET", "/api/posts/17/image", "", NoBody, false, 10000, {}, {}, {}, "图片加载失败"},
        {"fetchAvatar", Kind::Download, [](CommunityClient &c, Outcome &o) { c.fetchAvatar(12, 3, mediaInto(o)); },
         "GET", "/api/users/12/avatar", "v=3", NoBody, false, 10000, {}, {}, {}, "头像加载失败"},
        {"fetchBackground", Kind::Download, [](CommunityClient &c, Outcome &o) { c.fetchBackground(12, 4, mediaInto(o)); },
         "GET", "/api/users/12/background", "v=4", NoBody, false, 10000, {}, {}, {}, "背景加载失败"},
        {"fetchMyPendingAvatar", Kind::Download, [](CommunityClient &c, Outcome &o) { c.fetchMyPendingAvatar(mediaInto(o)); },
         "GET", "/api/me/avatar-pending", "", NoBody, true, 10000, {}, {}, {}, "没有待审核的头像"},

        // Private conversations
        {"fetchConversations", Kind::Json, [](CommunityClient &c, Outcome &o) { c.fetchConversations(jsonInto(o)); },
         "GET", "/api/messages/conversations", "", NoBody, true, 8000},
        {"fetchMessages since below zero", Kind::Json, [](CommunityClient &c, Outcome &o) { c.fetchMessages(9, -1, jsonInto(o)); },
         "GET", "/api/messages", "user=9&since=0", NoBody, true, 8000},
        {"fetchMessages", Kind::Json, [](CommunityClient &c, Outcome &o) { c.fetchMessages(9, 120, jsonInto(o)); },
         "GET", "/api/messages", "user=9&since=120", NoBody, true, 8000},
        {"searchChatHistory blanks", Kind::Json, [](CommunityClient &c, Outcome &o) { c.searchChatHistory("   ", jsonInto(o)); },
         "GET", "/api/messages/search", "q=", NoBody, true, 8000},
        {"searchChatHistory", Kind::Json, [](CommunityClient &c, Outcome &o) { c.searchChatHistory(" 你好 ", jsonInto(o)); },
         "GET", "/api/messages/search", "q=%E4%BD%A0%E5%A5%BD", NoBody, true, 8000},
        {"sendMessage", Kind::Json, [](CommunityClient &c, Outcome &o) { c.sendMessage(9, "<b>hi</b>", jsonInto(o)); },
         "POST", "/api/messages", "", obj({{"to", 9}, {"body", "<b>hi</b>"}}), true, 8000},
        {"sendMessageMedia voice", Kind::Json, [](CommunityClient &c, Outcome &o) { c.sendMessageMedia(9, Picture, "voice", 1500, jsonInto(o)); },
         "POST", "/api/messages", "", obj({{"to", 9}, {"data", PictureBase64}, {"kind", "voice"}, {"durationMs", 1500}}), true, 8000},
        {"sendMessageMedia image", Kind::Json, [](CommunityClient &c, Outcome &o) { c.sendMessageMedia(9, Picture, "image", 0, jsonInto(o)); },
         "POST", "/api/messages", "", obj({{"to", 9}, {"data", PictureBase64}, {"kind", "image"}, {"durationMs", 0}}), true, 8000},
        {"sendMessageFile", Kind::Upload, [](CommunityClient &c, Outcome &o) { c.sendMessageFile(9, "图 1.png", "image/png", FileBytes, jsonInto(o)); },
         "POST", "/api/messages/file", "user=9", NoBody, true, 300000, FileBytes, "%E5%9B%BE%201.png", "image/png"},
        {"recallMessage", Kind::Json, [](CommunityClient &c, Outcome &o) { c.recallMessage(9, 120, jsonInto(o)); },
         "POST", "/api/messages/120/recall", "", obj({{"user", 9}}), true, 8000},
        {"markMessagesRead", Kind::Json, [](CommunityClient &c, Outcome &o) { c.markMessagesRead(9, jsonInto(o)); },
         "POST", "/api/messages/read", "", obj({{"user", 9}}), true, 8000},
        {"fetchUnreadMessages", Kind::Json, [](CommunityClient &c, Outcome &o) { c.fetchUnreadMessages(jsonInto(o)); },
         "GET", "/api/messages/unread", "", NoBody, true, 8000},
        {"fetchChatState", Kind::Json, [](CommunityClient &c, Outcome &o) { c.fetchChatState(9, jsonInto(o)); },
         "GET", "/api/messages/state", "user=9", NoBody, true, 8000},
        {"createForwardMedia", Kind::Json, [](CommunityClient &c, Outcome &o) { c.createForwardMedia(9, 120, jsonInto(o)); },
         "POST", "/api/messages/120/forward-media", "", obj({{"user", 9}}), true, 8000},

        // Groups
        {"fetchGroups", Kind::Json, [](CommunityClient &c, Outcome &o) { c.fetchGroups(jsonInto(o)); },
         "GET", "/api/groups", "", NoBody, true, 8000},
        {"createGroup", Kind::Json, [](CommunityClient &c, Outcome &o) { c.createGroup("读书会", {4, 2, 9}, jsonInto(o)); },
         "POST", "/api/groups", "", obj({{"name", "读书会"}, {"members", QJsonArray{4, 2, 9}}}), true, 8000},
        {"createGroup no members", Kind::Json, [](CommunityClient &c, Outcome &o) { c.createGroup("空", {}, jsonInto(o)); },
         "POST", "/api/groups", "", obj({{"name", "空"}, {"members", QJsonArray()}}), true, 8000},
        {"fetchGroupMessages since below zero", Kind::Json, [](CommunityClient &c, Outcome &o) { c.fetchGroupMessages(3, -5, jsonInto(o)); },
         "GET", "/api/groups/3/messages", "since=0", NoBody, true, 8000},
        {"fetchGroupMessages", Kind::Json, [](CommunityClient &c, Outcome &o) { c.fetchGroupMessages(3, 77, jsonInto(o)); },
         "GET", "/api/groups/3/messages", "since=77", NoBody, true, 8000},
        {"sendGroupMessage", Kind::Json, [](CommunityClient &c, Outcome &o) { c.sendGroupMessage(3, "大家好", jsonInto(o)); },
         "POST", "/api/groups/3/messages", "", obj({{"body", "大家好"}}), true, 8000},
        {"sendGroupMedia", Kind::Json, [](CommunityClient &c, Outcome &o) { c.sendGroupMedia(3, Picture, "video", 2000, jsonInto(o)); },
         "POST", "/api/groups/3/messages", "", obj({{"data", PictureBase64}, {"kind", "video"}, {"durationMs", 2000}}), true, 8000},
        {"sendGroupFile", Kind::Upload, [](CommunityClient &c, Outcome &o) { c.sendGroupFile(3, "/home/me/报告 v2.pdf", "application/pdf", FileBytes, jsonInto(o)); },
         "POST", "/api/groups/3/files", "", NoBody, true, 300000, FileBytes, "%E6%8A%A5%E5%91%8A%20v2.pdf", "application/pdf"},
        {"recallGroupMessage", Kind::Json, [](CommunityClient &c, Outcome &o) { c.recallGroupMessage(3, 120, jsonInto(o)); },
         "POST", "/api/groups/3/messages/120/recall", "", Empty, true, 8000},
        {"markGroupRead", Kind::Json, [](CommunityClient &c, Outcome &o) { c.markGroupRead(3, jsonInto(o)); },
         "POST", "/api/groups/3/read", "", Empty, true, 8000},
        {"fetchGroupMembers", Kind::Json, [](CommunityClient &c, Outcome &o) { c.fetchGroupMembers(3, jsonInto(o)); },
         "GET", "/api/groups/3/members", "", NoBody, true, 8000},
        {"renameGroup", Kind::Json, [](CommunityClient &c, Outcome &o) { c.renameGroup(3, "新群名", jsonInto(o)); },
         "POST", "/api/groups/3/rename", "", obj({{"name", "新群名"}}), true, 8000},
        {"kickGroupMember", Kind::Json, [](CommunityClient &c, Outcome &o) { c.kickGroupMember(3, 9, jsonInto(o)); },
         "POST", "/api/groups/3/kick", "", obj({{"user", 9}}), true, 8000},
        {"leaveGroup", Kind::Json, [](CommunityClient &c, Outcome &o) { c.leaveGroup(3, jsonInto(o)); },
         "POST", "/api/groups/3/leave", "", Empty, true, 8000},
        {"disbandGroup", Kind::Json, [](CommunityClient &c, Outcome &o) { c.disbandGroup(3, jsonInto(o)); },
         "POST", "/api/groups/3/disband", "", Empty, true, 8000},

        // Stickers and notifications
        {"fetchStickers", Kind::Json, [](CommunityClient &c, Outcome &o) { c.fetchStickers(jsonInto(o)); },
         "GET", "/api/stickers", "", NoBody, true, 8000},
        {"addSticker", Kind::Json, [](CommunityClient &c, Outcome &o) { c.addSticker(Picture, jsonInto(o)); },
         "POST", "/api/stickers", "", obj({{"data", PictureBase64}}), true, 8000},
        {"deleteSticker", Kind::Json, [](CommunityClient &c, Outcome &o) { c.deleteSticker(8, jsonInto(o)); },
         "DELETE", "/api/stickers/8", "", NoBody, true, 8000},
        {"fetchNotifications", Kind::Json, [](CommunityClient &c, Outcome &o) { c.fetchNotifications(jsonInto(o)); },
         "GET", "/api/notifications", "", NoBody, true, 8000},
        {"markNotificationsRead", Kind::Json, [](CommunityClient &c, Outcome &o) { c.markNotificationsRead(jsonInto(o)); },
         "POST", "/api/notifications/read", "", Empty, true, 8000},

        // Media of the messaging side
        {"fetchMessageMedia", Kind::Download, [](CommunityClient &c, Outcome &o) { c.fetchMessageMedia(9, 120, mediaInto(o)); },
         "GET", "/api/messages/120/media", "user=9", NoBody, true, 120000, {}, {}, {}, "媒体加载失败"},
        {"fetchGroupMessageImage", Kind::Download, [](CommunityClient &c, Outcome &o) { c.fetchGroupMessageImage(3, 120, mediaInto(o)); },
         "GET", "/api/groups/3/messages/120/image", "", NoBody, true, 120000, {}, {}, {}, "图片加载失败"},
        {"fetchForwardMedia", Kind::Download, [](CommunityClient &c, Outcome &o) { c.fetchForwardMedia("0123456789abcdef0123456789ABCDEF", mediaInto(o)); },
         "GET", "/api/forward-media/0123456789abcdef0123456789ABCDEF", "", NoBody, true, 120000, {}, {}, {}, "图片加载失败"},
        {"fetchForwardMedia encoded token", Kind::Download, [](CommunityClient &c, Outcome &o) { c.fetchForwardMedia("../a/b?c#d 猫", mediaInto(o)); },
         "GET", "/api/forward-media/..%2Fa%2Fb%3Fc%23d%20%E7%8C%AB", "", NoBody, true, 120000, {}, {}, {}, "图片加载失败"},
        {"fetchStickerImage", Kind::Download, [](CommunityClient &c, Outcome &o) { c.fetchStickerImage(8, mediaInto(o)); },
         "GET", "/api/stickers/8/image", "", NoBody, true, 10000, {}, {}, {}, "表情加载失败"},
    };
    // The static list lives until the program ends, so references to its rows stay valid and an
    // index means the same row in both callers.
    return table;
}

}  // namespace

// Qt Test finds and runs the private slots by name: initTestCase once, then init, endpointTable
// and cleanup for each data row. The rows share only the credential store, the settings and the
// process environment, which is why init and cleanup reset them.
class TestCommunityEndpoints : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    // Tied to endpointTable by the _data suffix alone; renaming one without the other leaves the
    // test without its rows.
    void endpointTable_data();
    void endpointTable();

private:
    // Registered by address for the whole run, so it is a member rather than a local of
    // initTestCase, which would be gone before the first row.
    platform::MemoryCredentialStore m_store;
};

void TestCommunityEndpoints::initTestCase()
{
    // The secret store itself is covered by the transport test; here it only
    // has to hold the token.
    platform::CredentialStore::setInstanceForTesting(&m_store);
}

// Runs before each data row, so no row depends on what an earlier one left behind.
void TestCommunityEndpoints::init()
{
    testenv::clearSettings();
    // The store outlives the client of each row. Without this, a token kept by one row could still
    // be there for the "no token" row that follows it.
    m_store.remove(QStringLiteral("community/token"));
}

void TestCommunityEndpoints::cleanup()
{
    // Done here rather than at the end of the test because a failed check returns early from
    // endpointTable, while cleanup still runs. The address would otherwise point to a service that
    // no longer exists.
    qunsetenv("QUILLHOLLOW_COMMUNITY_URL");
}

// Turns each table entry into two runs, one with a token held and one without. The second proves
// that no authorization header is made up when there is nothing to send.
void TestCommunityEndpoints::endpointTable_data()
{
    // Only the index travels through the data table, since a Row holds a std::function and would
    // have to be registered as a metatype. The column names and types must match the QFETCH lines.
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("tokenHeld");
    for (int i = 0; i < rows().size(); ++i) {
        QTest::newRow(rows().at(i).name) << i << true;
        // The login entry thus gives the tags "login" and "login / no token". The temporary string
        // behind qPrintable is enough, because newRow copies the tag.
        QTest::newRow(qPrintable(QStringLiteral("%1 / no token").arg(QLatin1String(rows().at(i).name)))) << i << false;
    }
}

// Sends one operation through a real QNetworkAccessManager to a local service, waits for the
// answer, then compares the recorded request with the row. Each failed check leaves the function
// at once, so later checks can rely on earlier ones.
void TestCommunityEndpoints::endpointTable()
{
    QFETCH(int, index);
    QFETCH(bool, tokenHeld);
    const Row &row = rows().at(index);

    // A new service for each run, so requestCount covers this operation alone.
    FakeCommunityService service;
    QVERIFY(service.listen());
    // Set after listen, when the service is up, and before the client is created, so the client
    // finds the address whether it reads it on construction or on sending.
    qputenv("QUILLHOLLOW_COMMUNITY_URL", service.baseUrl().toUtf8());
    if (row.kind == Kind::Download) {
        // A 200 without a body is a failure too; the row's own text must come back.
        FakeHttpServer::ScriptedReply empty;
        // The reply is registered under the decoded path, while the row holds the encoded one:
        // "..%2Fa%2Fb%3Fc%23d%20%E7%8C%AB" is scripted as "../a/b?c#d 猫". This must happen before
        // the call, or the request would meet the default answer.
        service.scriptOnce(row.verb, QUrl::fromPercentEncoding(row.rawPath.toLatin1()), empty);
    }

    QNetworkAccessManager manager;
    // -1 means no reply has finished yet. Zero would not do as the start value, because a
    // transferTimeout of 0 is Qt's way of saying there is no limit.
    int limit = -1;
    // The limit never goes over the wire, so the service cannot record it; it is read from the
    // finished reply's own request instead. Connected before the call so that the signal cannot be
    // missed.
    connect(&manager, &QNetworkAccessManager::finished, this,
            [&limit](QNetworkReply *reply) { limit = reply->request().transferTimeout(); });

    // Declared after the manager it borrows, so it is destroyed first and never holds a dangling
    // pointer.
    CommunityClient client(&manager, nullptr);
    if (tokenHeld)
        client.setToken(QStringLiteral("tok-table"));

    Outcome out;
    row.call(client, out);
    // A callback run directly inside the call would already show as 1 here.
    QCOMPARE(out.calls, 0);  // answers come later, from the event loop
    QTRY_COMPARE(out.calls, 1);
    // The callback and the manager's finished signal are separate events, so the test waits for
    // both rather than relying on their order.
    QTRY_VERIFY(limit >= 0);
    // The waits above stop as soon as the first answer is in. Running the event loop a little
    // longer gives a repeated callback or a second request the chance to appear before both counts
    // are checked.
    QTest::qWait(20);
    QCOMPARE(out.calls, 1);
    QCOMPARE(service.requestCount(), 1);

    const FakeHttpServer::RecordedRequest request = service.lastRequest();
    QCOMPARE(request.verb, row.verb);
    // Checked in its encoded form: a decoded comparison could not tell a slash inside a forward
    // token from a path separator.
    QCOMPARE(request.rawPath, row.rawPath);
    QCOMPARE(request.query, row.query);
    QCOMPARE(limit, row.limitMs);

    const QByteArray bearer = request.header("authorization");
    // Of the four combinations, only a row that needs the token, run with one held, may show the
    // header. The other three must leave it out entirely, not send an empty "Bearer".
    if (row.token && tokenHeld)
        QCOMPARE(bearer, QByteArray("Bearer tok-table"));
    else
        QVERIFY2(bearer.isEmpty(), bearer.constData());

    switch (row.kind) {
    case Kind::Json:
        // Expected on all Json rows, including GET and DELETE without a body.
        QCOMPARE(request.header("content-type"), QByteArray("application/json"));
        QCOMPARE(request.header("accept"), QByteArray("application/json"));
        if (!row.body) {
            QVERIFY2(request.body.isEmpty(), request.body.constData());
        } else {
            // The parse result is checked before the comparison, so malformed JSON is reported as
            // such and not as a difference from an empty object.
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
            QCOMPARE(error.error, QJsonParseError::NoError);
            QVERIFY(document.isObject());
            // Compares whole objects, so an extra member fails as surely as a missing one. That is
            // how the addComment rows prove that parentId is left out and not sent as 0.
            QCOMPARE(document.object(), *row.body);
            // Requires the compact form, as indented JSON has line breaks and a space after each
            // colon. Line breaks inside strings are escaped and do no harm, but a row whose text
            // contains a colon followed by a space would fail here despite compact output.
            QVERIFY2(!request.body.contains('\n') && !request.body.contains(": "), request.body.constData());
        }
        break;
    case Kind::Upload:
        QCOMPARE(request.header("content-type"), QByteArray("application/octet-stream"));
        QCOMPARE(request.header("accept"), QByteArray("application/json"));
        QCOMPARE(request.header("x-file-name"), row.fileNameHeader);
        QCOMPARE(request.header("x-file-mime"), row.mimeHeader);
        // The file goes out as it is, without base64 or a JSON wrapper; all nine bytes must
        // arrive, the leading zero included.
        QCOMPARE(request.body, row.rawBody);
        break;
    case Kind::Download:
        // Downloads send neither of the JSON headers, unlike a GET from a Json row, which carries
        // both.
        QVERIFY(request.header("content-type").isEmpty());
        QVERIFY(request.header("accept").isEmpty());
        QVERIFY(request.body.isEmpty());
        // The status was 200, so this passes only if the client treats missing bytes as an error
        // of its own.
        QVERIFY(!out.ok);
        QCOMPARE(out.error, row.failureText);
        break;
    }
}

// A Q_OBJECT class defined in a .cpp file needs its moc output included in that same file, after
// the class definition, or its meta-object is missing at link time.
LOOMERY_TEST_MAIN(TestCommunityEndpoints)
#include "tst_communityendpoints.moc"
