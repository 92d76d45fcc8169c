/*
 * Answers the HTTP requests of a story community from data held in memory: accounts, posts,
 * comments, messages, groups, stickers and notifications. The data lives in one Model behind d,
 * and both the methods that tests call directly and the request handler handle() work on it, so a
 * change made by one side shows in the other's next answer. handle() runs in a fixed order: media
 * overrides, path, session token, JSON body, then the routes from top to bottom. A route typically
 * checks the session, then the input, then changes the model and builds its reply from the changed
 * state. Records sit in maps sorted by rising id, so walking forward gives oldest first and
 * walking backward newest first, and several lists depend on that.
 */
#include "fakes/fakecommunityservice.h"

#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <functional>
#include <optional>

namespace {

using Reply = FakeHttpServer::ScriptedReply;

// The text limits are compared with QString::size(), which counts UTF-16 units, so a character
// outside the basic plane, such as most emoji, counts as two.
constexpr qsizetype MaxNickname = 24;
constexpr qsizetype MaxGroupName = 30;
constexpr qsizetype MaxTitle = 80;
constexpr qsizetype MaxPostBody = 20000;
constexpr qsizetype MaxTag = 20;
constexpr qsizetype MaxComment = 2000;
constexpr qsizetype MaxMessage = 5000;
// The byte limits apply to the decoded picture, not to the Base64 text that carries it. A picture
// of exactly 5 MiB, 5242880 bytes, is accepted although it travels as about 7 million characters.
constexpr qsizetype MaxAvatarBytes = 5 * 1024 * 1024;
constexpr qsizetype MaxPictureBytes = 8 * 1024 * 1024;
constexpr qsizetype MaxStickerBytes = 2 * 1024 * 1024;
// Counted per owner, and checked by the upload route but not by addSticker().
constexpr int MaxStickers = 200;
// Caps the post list and is also the default for messageListLimit, which tests can change
// separately.
constexpr int MaxListed = 200;

// One row of the level table. levelOf() walks the rows upward and stops at the first threshold not
// reached, so they must stay in ascending order and begin at 0.
struct LevelStep
{
    // The experience at which this level begins, inclusive: exactly 50 already gives the second
    // level.
    int exp;
    const char *title;
    const char *color;
};

// Level table of the service: experience needed, title, badge colour.
const LevelStep Levels[] = {
    {0, "见习旅人", "#8C9AA8"}, {50, "初执笔者", "#5B9BD5"}, {150, "说书人", "#4CAF82"},
    {400, "织梦人", "#C9963F"}, {1000, "故事大师", "#D9534F"}, {2500, "传说", "#8E5BD5"},
};

// Takes the object by value so that the success flag can be added to the caller's fields. A field
// of the same name passed in would be overwritten.
Reply ok(QJsonObject object = {})
{
    object.insert(QStringLiteral("ok"), true);
    return FakeHttpServer::jsonReply(200, object);
}

// The counterpart of ok(): the same flag set to false plus a text for the user, with the reason's
// category carried by the HTTP status.
Reply fail(int status, const QString &text)
{
    return FakeHttpServer::jsonReply(status, QJsonObject{{QStringLiteral("ok"), false},
                                                        {QStringLiteral("error"), text}});
}

// Used both for a missing token and for an unknown one, so a client sees the same 401 in either
// case. A wrong password also gives 401 but with a different text.
Reply expired()
{
    return fail(401, QString::fromUtf8(FakeCommunityService::ExpiredText));
}

// For picture and media downloads, which send the bytes themselves with no JSON around them. Their
// errors still go out as JSON through fail().
Reply bytesReply(const QByteArray &bytes, const QString &mime)
{
    Reply r;
    r.status = 200;
    r.body = bytes;
    r.headers.append(qMakePair(QByteArray("Content-Type"), mime.toUtf8()));
    return r;
}

// Tells the type from the leading bytes. Input too short for a signature fails that comparison and
// falls through to the fallback, or to application/octet-stream when no fallback is given.
QString sniffMime(const QByteArray &b, const QString &fallback = {})
{
    if (b.startsWith("\x89PNG\r\n\x1a\n"))
        return QStringLiteral("image/png");
    if (b.startsWith("\xff\xd8\xff"))
        return QStringLiteral("image/jpeg");
    if (b.startsWith("GIF87a") || b.startsWith("GIF89a"))
        return QStringLiteral("image/gif");
    // WebP and WAV share the RIFF container, so the first four bytes are not enough; the actual
    // type stands at offset 8, after the four-byte length.
    if (b.startsWith("RIFF") && b.mid(8, 4) == "WEBP")
        return QStringLiteral("image/webp");
    if (b.startsWith("RIFF") && b.mid(8, 4) == "WAVE")
        return QStringLiteral("audio/wav");
    // In MP4 the first four bytes hold the size of the first box, so the marker is looked for at
    // offset 4.
    if (b.mid(4, 4) == "ftyp")
        return QStringLiteral("video/mp4");
    if (b.startsWith("BM"))
        return QStringLiteral("image/bmp");
    return fallback.isEmpty() ? QStringLiteral("application/octet-stream") : fallback;
}

// A whole JSON number that fits an int.
std::optional<int> jsonInt(const QJsonValue &v)
{
    // JSON text such as "5" is refused; a number has to be sent as a number. A missing key arrives
    // as an undefined value and is refused here too.
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // The range is checked before the cast because converting an out-of-range double to int is
    // undefined in C++. 3.0 passes and becomes 3, while 3.5 fails the floor comparison.
    if (!std::isfinite(d) || std::floor(d) != d || d < -2147483648.0 || d > 2147483647.0)
        return std::nullopt;
    return int(d);
}

// A positive decimal id from a path segment or query value.
int pathId(const QString &text)
{
    // Nine digits give at most 999999999, which fits an int, so the conversion below cannot
    // overflow.
    if (text.isEmpty() || text.size() > 9)
        return -1;
    // Digits are checked one by one so that signs and spaces, which toInt() could accept, are
    // refused.
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return -1;
    // Zero is turned into -1 because 0 means "none" throughout the model. "007" gives 7 and "0"
    // gives -1.
    const int id = text.toInt();
    return id > 0 ? id : -1;
}

// Empty decoded data counts as a failure, so callers that get a value know it holds at least one
// byte. A key that is absent or not a string also yields no value.
std::optional<QByteArray> decodeBase64(const QJsonValue &v)
{
    if (!v.isString())
        return std::nullopt;
    // Without this option stray characters would be skipped, and damaged input would decode to
    // something shorter instead of being reported.
    const auto result = QByteArray::fromBase64Encoding(v.toString().toLatin1(),
                                                       QByteArray::AbortOnBase64DecodingErrors);
    if (!result || result.decoded.isEmpty())
        return std::nullopt;
    return result.decoded;
}

// Decodes the whole picture rather than trusting its signature. Which formats pass depends on the
// image plugins available to Qt at run time.
bool isPicture(const QByteArray &bytes)
{
    return !QImage::fromData(bytes).isNull();
}

// Each byte becomes two lower-case hex digits: 24 bytes make a 48-character session token and 16
// bytes the 32-character handle that the forward-media route expects.
QString randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i)
        raw[i] = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

// The one-line text shown for a message in conversation and group lists. Kinds not named here,
// text among them, show their body.
QString mediaPreview(const QString &kind, const QString &body, const QString &fileName)
{
    if (kind == QLatin1String("image"))
        return QStringLiteral("[图片]");
    if (kind == QLatin1String("video"))
        return QStringLiteral("[视频]");
    if (kind == QLatin1String("voice"))
        return QStringLiteral("[语音]");
    if (kind == QLatin1String("file"))
        return QStringLiteral("[文件] ") + fileName;
    return body;
}

}  // namespace

// Ids start at 1 and 0 stands for "none": no parent comment, no group, an anonymous viewer. The
// lookups rely on it, because a default-constructed record has id 0 and so cannot be mistaken for
// a stored one.
struct FakeCommunityService::Model
{
    // Stored accounts hold both the profile and the reported play totals. The level is not stored
    // unless a test pins it; see levelOf().
    struct User
    {
        int id = 0;
        QString username, password, nickname;
        bool admin = false;
        QDateTime joined;
        QByteArray avatar;
        // Goes up by one each time the visible avatar is replaced, and not when a picture is
        // merely submitted for review.
        int avatarVersion = 0;
        // A submitted picture that waits for review. The visible avatar stays in place until then,
        // so the two can exist together.
        QByteArray pendingAvatar;
        QByteArray background;
        // Counts picture changes only; switching to a preset or back to the default leaves it as
        // it is.
        int backgroundVersion = 0;
        QString backgroundPreset;
        // When set, the five fields below are reported as they stand and the computed level is
        // ignored.
        bool levelFixed = false;
        int level = 1;
        QString levelTitle, levelColor;
        int levelExp = 0, levelNextExp = 0;
        // Totals as the client last reported them. Each report overwrites the previous one instead
        // of adding to it.
        int stories = 0, turns = 0;
        bool online = false;
    };
    // The status is "approved", "pending" or "rejected". Lists show approved posts; the other two
    // remain stored and visible to their author and to administrators.
    struct Post
    {
        int id = 0, authorId = 0;
        QString title, body, kind, tag, status;
        QByteArray image;
        QDateTime created;
        // Holds user ids, so one user counts once however often the like is set.
        QSet<int> likes;
    };
    // A parentId of 0 marks a comment made directly on the post. replyToUserId can name someone
    // other than the parent's author, for example when answering a third person in the same
    // thread.
    struct Comment
    {
        int id = 0, postId = 0, parentId = 0, authorId = 0, replyToUserId = 0;
        QString body, status;
        QDateTime created;
    };
    // Serves both kinds of chat. A private message has groupId 0 and a recipient in "to"; a group
    // message has a groupId above 0 and leaves "to" at 0. Code that looks at private messages must
    // test groupId.
    struct Message
    {
        int id = 0, groupId = 0, from = 0, to = 0;
        QString kind, body, fileName, mime;
        QByteArray data;
        int durationMs = 0;
        qint64 fileSize = 0;
        // An invalid readAt means unread. It is kept for private messages; groups record reading
        // per member in Group::lastRead.
        QDateTime created, readAt;
        // Recalling only sets this flag. The contents stay in the record, and it is messageJson(),
        // lastBody() and the media routes that withhold them.
        bool recalled = false;
    };
    // The owner is also a member and is placed first by createGroup(). removeGroupMember() refuses
    // to take the owner out, so this stays true for the life of the group.
    struct Group
    {
        int id = 0, ownerId = 0;
        QString name;
        QList<int> members;
        QHash<int, int> lastRead;  // member -> newest message id read
        QDateTime created;
    };
    struct Sticker
    {
        int id = 0, ownerId = 0;
        QByteArray bytes;
        QDateTime created;
    };
    struct Notification
    {
        int id = 0, userId = 0;
        QString title, body;
        QDateTime created;
        bool read = false;
    };
    // A copy of a message's media under a handle of its own, so it can still be fetched after the
    // message is recalled or erased.
    struct Forwarded
    {
        QByteArray bytes;
        QString mime;
    };

    // Sorted by id, which here is also the order of registration.
    QMap<int, User> users;
    // Several tokens may point to the same user, one for each login; ending one session leaves the
    // others working.
    QHash<QString, int> tokens;
    QMap<int, Post> posts;
    QMap<int, Comment> comments;
    QHash<int, QList<int>> favorites;  // user -> post ids, oldest first
    QSet<QPair<int, int>> follows;     // (follower, followee)
    QMap<int, Message> messages;
    QMap<int, Group> groups;
    QMap<int, Sticker> stickers;
    QMap<int, Notification> notifications;
    QHash<QString, Forwarded> forwarded;
    // Keyed by the exact path. An entry here takes precedence over what the model would serve for
    // the same path.
    QHash<QString, QByteArray> media;

    // Starts as the version the tests are built with, so the version endpoint names that one as
    // latest until a test sets another.
    QString latest = QStringLiteral(LOOMERY_VERSION), notes, url;
    Moderation moderation = Moderation::AutoApprove;
    QStringList blockedWords;
    bool avatarReview = true;
    // Zero means that a message can be recalled at any age.
    int recallLimitSeconds = 120;
    int messageListLimit = MaxListed;
    // While invalid, the model uses the real clock.
    QDateTime frozenNow;

    // The counters only go up, so the id of a deleted record is not given out again and a higher
    // id always means a later record.
    int nextUser = 1, nextPost = 1, nextComment = 1, nextMessage = 1, nextGroup = 1, nextSticker = 1,
        nextNotification = 1;

    // New records take their time from here, which lets setNow() control both timestamps and the
    // age used by the recall limit.
    QDateTime now() const { return frozenNow.isValid() ? frozenNow : QDateTime::currentDateTimeUtc(); }
    // Writes UTC without a zone mark and drops fractions of a second. An invalid time becomes an
    // empty string, which is how an unread message shows in the JSON.
    static QString stamp(const QDateTime &t)
    {
        return t.isValid() ? t.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
    }

    // Returns null for an unknown id and adds nothing to the map, unlike operator[]. The pointer
    // refers to the stored record, so it should not be kept across changes to the map.
    const User *user(int id) const
    {
        auto it = users.constFind(id);
        return it == users.cend() ? nullptr : &it.value();
    }
    bool isAdmin(int id) const
    {
        const User *u = user(id);
        return u && u->admin;
    }
    // Falls back to the account name when the nickname is blank, and to an empty string when the
    // user does not exist.
    QString displayName(int id) const
    {
        const User *u = user(id);
        if (!u)
            return QString();
        return u->nickname.trimmed().isEmpty() ? u->username : u->nickname;
    }

    // The comparison yields 0 or 1 and is added up directly. The count is taken afresh on each
    // call, so it follows moderation and deletion without any bookkeeping.
    int approvedPostsOf(int id) const
    {
        int n = 0;
        for (const Post &p : posts)
            n += p.authorId == id && p.status == QLatin1String("approved");
        return n;
    }
    int approvedCommentsOf(int id) const
    {
        int n = 0;
        for (const Comment &c : comments)
            n += c.authorId == id && c.status == QLatin1String("approved");
        return n;
    }
    // In a follow pair the first id follows the second, so followers are the pairs that end in
    // this user.
    int followersOf(int id) const
    {
        int n = 0;
        for (const auto &f : follows)
            n += f.second == id;
        return n;
    }
    int followingOf(int id) const
    {
        int n = 0;
        for (const auto &f : follows)
            n += f.first == id;
        return n;
    }

    struct LevelInfo
    {
        int level;
        QString title, color;
        int exp, next;
    };
    // Experience is 20 per story, 2 per turn, 10 per approved post and 3 per approved comment.
    // With 3 stories, 10 turns, 1 post and 2 comments that is 60 + 20 + 10 + 6 = 96: past 50 but
    // short of 150, so level 2 with 150 as the next goal.
    LevelInfo levelOf(const User &u) const
    {
        if (u.levelFixed)
            return {u.level, u.levelTitle, u.levelColor, u.levelExp, u.levelNextExp};
        const int exp = u.stories * 20 + u.turns * 2 + approvedPostsOf(u.id) * 10 + approvedCommentsOf(u.id) * 3;
        int index = 0;
        const int steps = int(sizeof(Levels) / sizeof(Levels[0]));
        // Stops one row before the end, since the condition looks at the row after the current
        // one.
        while (index + 1 < steps && exp >= Levels[index + 1].exp)
            ++index;
        // At the highest level there is no next row, so its own threshold is reported and
        // experience can exceed the "next" value.
        const int next = index + 1 < steps ? Levels[index + 1].exp : Levels[index].exp;
        return {index + 1, QString::fromUtf8(Levels[index].title), QString::fromLatin1(Levels[index].color), exp, next};
    }

    // The short form used in lists. Note that "following" is a yes or no here: whether the viewer
    // follows this user. In fullUser() the same key is a number.
    QJsonObject listUser(int id, int viewer) const
    {
        const User *u = user(id);
        if (!u)
            return {};
        const LevelInfo level = levelOf(*u);
        return QJsonObject{
            {QStringLiteral("id"), u->id},
            {QStringLiteral("username"), u->username},
            {QStringLiteral("nickname"), u->nickname},
            {QStringLiteral("hasAvatar"), !u->avatar.isEmpty()},
            {QStringLiteral("avatarVersion"), u->avatarVersion},
            {QStringLiteral("level"), level.level},
            {QStringLiteral("levelTitle"), level.title},
            {QStringLiteral("levelColor"), level.color},
            {QStringLiteral("isAdmin"), u->admin},
            {QStringLiteral("online"), u->online},
            {QStringLiteral("following"), viewer > 0 && follows.contains({viewer, id})},
            {QStringLiteral("joinedAt"), stamp(u->joined)},
        };
    }

    // The profile form. "following" and "followers" are counts, and the viewer's own relation is
    // in "isFollowing". An unknown id gives an empty object.
    QJsonObject fullUser(int id, int viewer) const
    {
        const User *u = user(id);
        if (!u)
            return {};
        const LevelInfo level = levelOf(*u);
        // A waiting avatar is reported to its owner alone; other viewers see "approved" whatever
        // is pending.
        const bool self = viewer == id;
        return QJsonObject{
            {QStringLiteral("id"), u->id},
            {QStringLiteral("username"), u->username},
            {QStringLiteral("nickname"), u->nickname},
            {QStringLiteral("joinedAt"), stamp(u->joined)},
            {QStringLiteral("hasAvatar"), !u->avatar.isEmpty()},
            {QStringLiteral("avatarVersion"), u->avatarVersion},
            {QStringLiteral("avatarStatus"),
             self && !u->pendingAvatar.isEmpty() ? QStringLiteral("pending") : QStringLiteral("approved")},
            {QStringLiteral("isAdmin"), u->admin},
            {QStringLiteral("level"), level.level},
            {QStringLiteral("levelTitle"), level.title},
            {QStringLiteral("levelColor"), level.color},
            {QStringLiteral("levelExp"), level.exp},
            {QStringLiteral("levelNextExp"), level.next},
            {QStringLiteral("playedStories"), u->stories},
            {QStringLiteral("postsCount"), approvedPostsOf(id)},
            {QStringLiteral("following"), followingOf(id)},
            {QStringLiteral("followers"), followersOf(id)},
            {QStringLiteral("isFollowing"), viewer > 0 && follows.contains({viewer, id})},
            {QStringLiteral("isSelf"), self},
            {QStringLiteral("hasBackground"), !u->background.isEmpty()},
            {QStringLiteral("backgroundVersion"), u->backgroundVersion},
            {QStringLiteral("backgroundPreset"), u->backgroundPreset},
            {QStringLiteral("online"), u->online},
        };
    }

    // The one rule for who may see a post. A pending or rejected post is open to its author and to
    // administrators; the anonymous viewer, id 0, is ruled out before the ids are compared.
    bool canSee(const Post &p, int viewer) const
    {
        return p.status == QLatin1String("approved") || (viewer > 0 && (viewer == p.authorId || isAdmin(viewer)));
    }

    int approvedCommentCount(int postId) const
    {
        int n = 0;
        for (const Comment &c : comments)
            n += c.postId == postId && c.status == QLatin1String("approved");
        return n;
    }

    // Describes a post as one viewer sees it: liked, favorited and following depend on who asks
    // and are false for an anonymous viewer.
    QJsonObject postJson(const Post &p, int viewer) const
    {
        const User *a = user(p.authorId);
        // With no author record a plain level 1 is used, so the reply keeps all its keys.
        const LevelInfo level = a ? levelOf(*a) : LevelInfo{1, {}, {}, 0, 0};
        return QJsonObject{
            {QStringLiteral("id"), p.id},
            {QStringLiteral("authorId"), p.authorId},
            {QStringLiteral("author"), displayName(p.authorId)},
            {QStringLiteral("title"), p.title},
            {QStringLiteral("body"), p.body},
            {QStringLiteral("kind"), p.kind},
            {QStringLiteral("tag"), p.tag},
            {QStringLiteral("hasImage"), !p.image.isEmpty()},
            {QStringLiteral("favorited"), viewer > 0 && favorites.value(viewer).contains(p.id)},
            {QStringLiteral("likes"), int(p.likes.size())},
            {QStringLiteral("liked"), viewer > 0 && p.likes.contains(viewer)},
            {QStringLiteral("comments"), approvedCommentCount(p.id)},
            {QStringLiteral("following"), viewer > 0 && follows.contains({viewer, p.authorId})},
            {QStringLiteral("authorHasAvatar"), a && !a->avatar.isEmpty()},
            {QStringLiteral("authorAvatarVersion"), a ? a->avatarVersion : 0},
            {QStringLiteral("authorLevel"), level.level},
            {QStringLiteral("authorLevelTitle"), level.title},
            {QStringLiteral("authorLevelColor"), level.color},
            {QStringLiteral("authorIsAdmin"), a && a->admin},
            {QStringLiteral("createdAt"), stamp(p.created)},
            {QStringLiteral("status"), p.status},
        };
    }

    // Takes no viewer, because nothing in a comment's JSON depends on who is reading.
    QJsonObject commentJson(const Comment &c) const
    {
        const User *a = user(c.authorId);
        const LevelInfo level = a ? levelOf(*a) : LevelInfo{1, {}, {}, 0, 0};
        return QJsonObject{
            {QStringLiteral("id"), c.id},
            {QStringLiteral("postId"), c.postId},
            {QStringLiteral("parentId"), c.parentId},
            {QStringLiteral("authorId"), c.authorId},
            {QStringLiteral("author"), displayName(c.authorId)},
            {QStringLiteral("body"), c.body},
            {QStringLiteral("replyToUserId"), c.replyToUserId},
            {QStringLiteral("replyToAuthor"), c.replyToUserId > 0 ? displayName(c.replyToUserId) : QString()},
            {QStringLiteral("authorHasAvatar"), a && !a->avatar.isEmpty()},
            {QStringLiteral("authorAvatarVersion"), a ? a->avatarVersion : 0},
            {QStringLiteral("authorLevel"), level.level},
            {QStringLiteral("authorLevelTitle"), level.title},
            {QStringLiteral("authorLevelColor"), level.color},
            {QStringLiteral("authorIsAdmin"), a && a->admin},
            {QStringLiteral("createdAt"), stamp(c.created)},
            {QStringLiteral("status"), c.status},
        };
    }

    // A recalled message keeps its id, kind, sender, time and duration, but its text, file name,
    // size and type are blanked. The client can thus show that something was recalled without
    // learning what.
    QJsonObject messageJson(const Message &m, int viewer) const
    {
        QJsonObject o{
            {QStringLiteral("id"), m.id},
            {QStringLiteral("fromMe"), m.from == viewer},
            {QStringLiteral("senderId"), m.from},
            {QStringLiteral("kind"), m.kind},
            {QStringLiteral("body"), m.recalled ? QString() : m.body},
            {QStringLiteral("createdAt"), stamp(m.created)},
            {QStringLiteral("recalled"), m.recalled},
            {QStringLiteral("durationMs"), m.durationMs},
            {QStringLiteral("fileName"), m.recalled ? QString() : m.fileName},
            {QStringLiteral("fileSize"), m.recalled ? 0.0 : double(m.fileSize)},
            {QStringLiteral("mime"), m.recalled ? QString() : m.mime},
        };
        // Group messages name their sender, since there may be many; private ones carry the read
        // time instead. The presence of groupId tells the two forms apart.
        if (m.groupId > 0) {
            const User *s = user(m.from);
            o.insert(QStringLiteral("groupId"), m.groupId);
            o.insert(QStringLiteral("senderName"), displayName(m.from));
            o.insert(QStringLiteral("senderHasAvatar"), s && !s->avatar.isEmpty());
            o.insert(QStringLiteral("senderAvatarVersion"), s ? s->avatarVersion : 0);
        } else {
            o.insert(QStringLiteral("readAt"), stamp(m.readAt));
        }
        return o;
    }

    // Checks recall first, so that a recalled message does not reveal its text or file name in a
    // list.
    QString lastBody(const Message &m) const
    {
        if (m.recalled)
            return QStringLiteral("撤回了一条消息");
        return mediaPreview(m.kind, m.body, m.fileName);
    }

    // Holds for either direction between the two users. The groupId test keeps group messages out.
    bool inConversation(const Message &m, int a, int b) const
    {
        return m.groupId == 0 && ((m.from == a && m.to == b) || (m.from == b && m.to == a));
    }

    // Counts over all senders. Recalled messages are left out even if they were not read before
    // the recall.
    int privateUnread(int userId) const
    {
        int n = 0;
        for (const Message &m : messages)
            n += m.groupId == 0 && m.to == userId && !m.readAt.isValid() && !m.recalled;
        return n;
    }

    int groupUnread(const Group &g, int userId) const
    {
        // A member who has not read anything has no entry and gets 0, so every message of the
        // group counts.
        const int last = g.lastRead.value(userId, 0);
        int n = 0;
        // Starts at the first id above the last one read: with 7 read, the walk begins at 8 or the
        // next id that exists. The user's own messages do not count as unread.
        for (auto it = messages.upperBound(last); it != messages.cend(); ++it)
            n += it->groupId == g.id && it->from != userId && !it->recalled;
        return n;
    }

    // Returns 0 without storing anything when the user does not exist, otherwise the new
    // notification's id.
    int notify(int userId, const QString &title, const QString &body)
    {
        if (!user(userId))
            return 0;
        Notification n;
        n.id = nextNotification++;
        n.userId = userId;
        n.title = title;
        n.body = body;
        n.created = now();
        notifications.insert(n.id, n);
        return n.id;
    }

    // Empty entries are skipped because any text contains the empty string, and one such entry
    // would block everything. Returns the first match in list order; callers only test whether
    // there is one.
    QString blockedWordIn(const QString &text) const
    {
        for (const QString &w : blockedWords)
            if (!w.isEmpty() && text.contains(w, Qt::CaseInsensitive))
                return w;
        return QString();
    }

    // Removes a comment with the whole thread below it by calling itself for each reply.
    void removeComment(int id)
    {
        // The replies are collected before anything is removed, because the recursion changes the
        // map that the loop walks.
        QList<int> children;
        for (const Comment &c : comments)
            if (c.parentId == id)
                children.append(c.id);
        comments.remove(id);
        for (int child : children)
            removeComment(child);
    }

    // Takes along what refers to the post: its comments at any depth and its place in each user's
    // favorites. Likes are stored in the post and go with it.
    void removePost(int id)
    {
        QList<int> ids;
        for (const Comment &c : comments)
            if (c.postId == id)
                ids.append(c.id);
        for (int c : ids)
            comments.remove(c);
        for (auto &list : favorites)
            list.removeAll(id);
        posts.remove(id);
    }

    // The single way in for messages, private or group. It works on its own copy and assigns id
    // and time there, so callers must use the returned id to see the finished record.
    int storeMessage(Message m)
    {
        m.id = nextMessage++;
        m.created = now();
        // Fills in the size for file messages added by tests; the upload route has already set it.
        // Other kinds keep 0.
        if (m.kind == QLatin1String("file") && m.fileSize == 0)
            m.fileSize = m.data.size();
        // A type given by the caller is kept; otherwise it is guessed from the data. Text messages
        // have no data and stay without a type.
        if (m.mime.isEmpty() && !m.data.isEmpty())
            m.mime = sniffMime(m.data);
        messages.insert(m.id, m);
        // Sending counts as activity, also when a test sends on the user's behalf without a
        // request.
        if (User *u = users.contains(m.from) ? &users[m.from] : nullptr)
            u->online = true;
        return m.id;
    }

    // The user must exist: operator[] would otherwise create an empty account under that id. Both
    // callers check this first.
    QString issueToken(int userId)
    {
        const QString token = randomHex(24);
        tokens.insert(token, userId);
        users[userId].online = true;
        return token;
    }

    QByteArray resolveMedia(const QString &path) const;
};

// Finds the bytes behind a media path directly in the model, without a session and without asking
// who may see them. An unknown path, a wrong id and a recalled message all give an empty array.
QByteArray FakeCommunityService::Model::resolveMedia(const QString &path) const
{
    if (media.contains(path))
        return media.value(path);
    // The leading slash produces an empty first part: "/api/posts/3/image" splits into "", "api",
    // "posts", "3" and "image", five in all.
    const QStringList s = path.split(u'/');
    // "", "api", ...
    if (s.size() < 4 || !s[0].isEmpty() || s[1] != QLatin1String("api"))
        return {};
    // A malformed number becomes -1, which matches no record, so value() returns an empty post and
    // an empty image.
    if (s.size() == 5 && s[2] == QLatin1String("posts") && s[4] == QLatin1String("image"))
        return posts.value(pathId(s[3])).image;
    if (s.size() == 5 && s[2] == QLatin1String("users")) {
        const User *u = user(pathId(s[3]));
        if (!u)
            return {};
        if (s[4] == QLatin1String("avatar"))
            return u->avatar;
        if (s[4] == QLatin1String("background"))
            return u->background;
        return {};
    }
    if (s.size() == 5 && s[2] == QLatin1String("messages") && s[4] == QLatin1String("media")) {
        const Message m = messages.value(pathId(s[3]));
        return m.recalled ? QByteArray() : m.data;
    }
    if (s.size() == 7 && s[2] == QLatin1String("groups") && s[4] == QLatin1String("messages")
        && s[6] == QLatin1String("image")) {
        const Message m = messages.value(pathId(s[5]));
        // The group in the path must be the one the message belongs to; a message id alone is not
        // enough.
        return m.groupId == pathId(s[3]) && !m.recalled ? m.data : QByteArray();
    }
    if (s.size() == 5 && s[2] == QLatin1String("stickers") && s[4] == QLatin1String("image"))
        return stickers.value(pathId(s[3])).bytes;
    if (s.size() == 4 && s[2] == QLatin1String("forward-media"))
        return forwarded.value(s[3]).bytes;
    return {};
}

// ---------------------------------------------------------------------------
// Model API

FakeCommunityService::FakeCommunityService(QObject *parent) : FakeHttpServer(parent), d(new Model) {}

FakeCommunityService::~FakeCommunityService()
{
    // The destructor is defined here because Model is a complete type only in this file, which
    // delete needs.
    delete d;
}

// Skips the rules that the register route applies to the account name and password, so tests can
// create accounts the route would refuse. Returns 0 when the name is blank or taken.
int FakeCommunityService::addUser(const QString &account, const QString &password, const QString &nickname,
                                  bool admin)
{
    const QString name = account.trimmed();
    if (name.isEmpty() || userIdOf(name) > 0)
        return 0;
    Model::User u;
    u.id = d->nextUser++;
    u.username = name;
    u.password = password;
    // A blank nickname is replaced by the account name at this point, and stays that way even
    // though displayName() has a fallback of its own.
    u.nickname = nickname.trimmed().isEmpty() ? name : nickname.trimmed();
    u.admin = admin;
    u.joined = d->now();
    d->users.insert(u.id, u);
    return u.id;
}

// Compares exactly and with case, and does not trim; addUser() stores trimmed names, so the caller
// has to pass one. Returns 0 when nobody matches.
int FakeCommunityService::userIdOf(const QString &account) const
{
    for (const Model::User &u : d->users)
        if (u.username == account)
            return u.id;
    return 0;
}

bool FakeCommunityService::hasUser(int userId) const
{
    return d->users.contains(userId);
}

// Logs in without a password and without a request. Each call makes a further token, and earlier
// ones stay valid.
QString FakeCommunityService::loginToken(int userId)
{
    if (!d->users.contains(userId))
        return QString();
    return d->issueToken(userId);
}

// Ends all sessions of the user, so the next request with an old token is answered as expired. The
// online flag is not touched.
void FakeCommunityService::revokeTokens(int userId)
{
    for (auto it = d->tokens.begin(); it != d->tokens.end();) {
        // erase() returns the element after the removed one, so the loop advances by itself only
        // when nothing was erased.
        if (it.value() == userId)
            it = d->tokens.erase(it);
        else
            ++it;
    }
}

bool FakeCommunityService::isTokenValid(const QString &token) const
{
    return d->tokens.contains(token);
}

void FakeCommunityService::setOnline(int userId, bool online)
{
    // The check comes first because operator[] would create an account for an unknown id. The
    // other setters guard in the same way.
    if (d->users.contains(userId))
        d->users[userId].online = online;
}

bool FakeCommunityService::isOnline(int userId) const
{
    const Model::User *u = d->user(userId);
    return u && u->online;
}

void FakeCommunityService::setAdmin(int userId, bool admin)
{
    if (d->users.contains(userId))
        d->users[userId].admin = admin;
}

// Pins the level to these values; later stories, posts or comments no longer change what is
// reported.
void FakeCommunityService::setUserLevel(int userId, int level, const QString &title, const QString &color,
                                        int exp, int nextExp)
{
    if (!d->users.contains(userId))
        return;
    Model::User &u = d->users[userId];
    u.levelFixed = true;
    u.level = level;
    u.levelTitle = title;
    u.levelColor = color;
    u.levelExp = exp;
    u.levelNextExp = nextExp;
}

// Replaces the visible picture without review. An empty picture takes the avatar away, and that
// counts as a change of version too.
void FakeCommunityService::setUserAvatar(int userId, const QByteArray &picture)
{
    if (!d->users.contains(userId))
        return;
    Model::User &u = d->users[userId];
    u.avatar = picture;
    ++u.avatarVersion;
}

// The version stays the same, since the visible avatar has not changed yet.
void FakeCommunityService::setPendingAvatar(int userId, const QByteArray &picture)
{
    if (d->users.contains(userId))
        d->users[userId].pendingAvatar = picture;
}

QByteArray FakeCommunityService::userAvatar(int userId) const
{
    const Model::User *u = d->user(userId);
    return u ? u->avatar : QByteArray();
}

QByteArray FakeCommunityService::pendingAvatar(int userId) const
{
    const Model::User *u = d->user(userId);
    return u ? u->pendingAvatar : QByteArray();
}

// Sets the picture and the preset independently, so both can be present. The HTTP route instead
// clears one when the other is set.
void FakeCommunityService::setUserBackground(int userId, const QByteArray &picture, const QString &preset)
{
    if (!d->users.contains(userId))
        return;
    Model::User &u = d->users[userId];
    if (!picture.isEmpty()) {
        u.background = picture;
        ++u.backgroundVersion;
    } else {
        // An empty picture removes the background without raising its version.
        u.background.clear();
    }
    u.backgroundPreset = preset;
}

QString FakeCommunityService::nickname(int userId) const
{
    const Model::User *u = d->user(userId);
    return u ? u->nickname : QString();
}

int FakeCommunityService::playedStories(int userId) const
{
    const Model::User *u = d->user(userId);
    return u ? u->stories : 0;
}

int FakeCommunityService::reportedTurns(int userId) const
{
    const Model::User *u = d->user(userId);
    return u ? u->turns : 0;
}

QJsonObject FakeCommunityService::userJson(int userId, int viewerId) const
{
    return d->fullUser(userId, viewerId);
}

void FakeCommunityService::setAvatarReview(bool review)
{
    d->avatarReview = review;
}

void FakeCommunityService::setLatestVersion(const QString &latest, const QString &notes, const QString &url)
{
    d->latest = latest;
    d->notes = notes;
    d->url = url;
}

// Empty bytes remove the entry, after which the path is again answered from the model. Register
// the path without a query, because mediaBytes() cuts the query off before it looks.
void FakeCommunityService::putMedia(const QString &path, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        d->media.remove(path);
    else
        d->media.insert(path, bytes);
}

QByteArray FakeCommunityService::mediaBytes(const QString &path) const
{
    // For "/api/users/2/avatar?v=3" the lookup is done with "/api/users/2/avatar".
    QString p = path;
    const qsizetype q = p.indexOf(u'?');
    if (q >= 0)
        p.truncate(q);
    return d->resolveMedia(p);
}

// Stores the post as given, with no length limits, blocked words or notices. The posting route
// builds on it after making its own checks. Returns 0 for an unknown author.
int FakeCommunityService::addPost(int authorId, const QString &title, const QString &body, const QString &kind,
                                  const QString &tag, const QByteArray &image, bool approved)
{
    if (!d->users.contains(authorId))
        return 0;
    Model::Post p;
    p.id = d->nextPost++;
    p.authorId = authorId;
    p.title = title;
    p.body = body;
    p.kind = kind;
    p.tag = tag;
    p.image = image;
    p.status = approved ? QStringLiteral("approved") : QStringLiteral("pending");
    p.created = d->now();
    d->posts.insert(p.id, p);
    return p.id;
}

bool FakeCommunityService::hasPost(int postId) const
{
    return d->posts.contains(postId);
}

// An unknown id gives an empty string, which is distinct from the three real states.
QString FakeCommunityService::postStatus(int postId) const
{
    return d->posts.value(postId).status;
}

// Returns 0 if the post or the author is missing, or if the parent is not a comment on the same
// post.
int FakeCommunityService::addComment(int postId, int authorId, const QString &body, int parentId,
                                     int replyToUserId, bool approved)
{
    if (!d->posts.contains(postId) || !d->users.contains(authorId))
        return 0;
    // An unknown parent yields a default comment with postId 0, which differs from any existing
    // post, so one comparison covers both the missing and the misplaced parent.
    if (parentId > 0 && d->comments.value(parentId).postId != postId)
        return 0;
    Model::Comment c;
    c.id = d->nextComment++;
    c.postId = postId;
    c.parentId = qMax(0, parentId);
    c.authorId = authorId;
    // A reply target is kept only below a parent; on a top-level comment it is dropped.
    c.replyToUserId = parentId > 0 ? qMax(0, replyToUserId) : 0;
    c.body = body;
    c.status = approved ? QStringLiteral("approved") : QStringLiteral("pending");
    c.created = d->now();
    d->comments.insert(c.id, c);
    return c.id;
}

bool FakeCommunityService::hasComment(int commentId) const
{
    return d->comments.contains(commentId);
}

QString FakeCommunityService::commentStatus(int commentId) const
{
    return d->comments.value(commentId).status;
}

// Affects posts and comments submitted over HTTP from now on. Those already stored keep their
// status.
void FakeCommunityService::setModeration(Moderation mode)
{
    d->moderation = mode;
}

void FakeCommunityService::setBlockedWords(const QStringList &words)
{
    d->blockedWords = words;
}

// Sets the wanted state, so repeating the call changes nothing, whereas the HTTP route flips the
// state each time.
void FakeCommunityService::setLike(int userId, int postId, bool liked)
{
    if (!d->posts.contains(postId) || !d->users.contains(userId))
        return;
    if (liked)
        d->posts[postId].likes.insert(userId);
    else
        d->posts[postId].likes.remove(userId);
}

void FakeCommunityService::setFavorite(int userId, int postId, bool favorited)
{
    if (!d->posts.contains(postId) || !d->users.contains(userId))
        return;
    QList<int> &list = d->favorites[userId];
    // Removing first prevents duplicates and also moves a post that is favorited again to the end,
    // which the favorites list shows first.
    list.removeAll(postId);
    if (favorited)
        list.append(postId);
}

void FakeCommunityService::setFollow(int followerId, int followeeId, bool following)
{
    // Following oneself is ignored here, just as the route refuses it.
    if (followerId == followeeId || !d->users.contains(followerId) || !d->users.contains(followeeId))
        return;
    if (following)
        d->follows.insert({followerId, followeeId});
    else
        d->follows.remove({followerId, followeeId});
}

bool FakeCommunityService::isFollowing(int followerId, int followeeId) const
{
    return d->follows.contains({followerId, followeeId});
}

int FakeCommunityService::likeCount(int postId) const
{
    return int(d->posts.value(postId).likes.size());
}

// Sends without a request and without the length limit. Returns the message id, or 0 when the two
// users are the same or one does not exist.
int FakeCommunityService::sendMessage(int fromId, int toId, const QString &text)
{
    if (fromId == toId || !d->users.contains(fromId) || !d->users.contains(toId))
        return 0;
    Model::Message m;
    m.from = fromId;
    m.to = toId;
    m.kind = QStringLiteral("text");
    m.body = text;
    return d->storeMessage(m);
}

// Takes the bytes unchecked, so a test can store an "image" that does not decode. It also accepts
// the kind "file", which over HTTP has its own upload route.
int FakeCommunityService::sendMedia(int fromId, int toId, const QString &kind, const QByteArray &bytes,
                                    int durationMs, const QString &fileName, const QString &mime)
{
    static const QStringList kinds{QStringLiteral("image"), QStringLiteral("video"), QStringLiteral("voice"),
                                   QStringLiteral("file")};
    if (fromId == toId || !d->users.contains(fromId) || !d->users.contains(toId) || !kinds.contains(kind))
        return 0;
    Model::Message m;
    m.from = fromId;
    m.to = toId;
    m.kind = kind;
    m.data = bytes;
    m.durationMs = qMax(0, durationMs);
    m.fileName = fileName;
    m.mime = mime;
    return d->storeMessage(m);
}

// Recalls whatever the age of the message, and without asking who sent it.
void FakeCommunityService::recallMessage(int messageId)
{
    if (d->messages.contains(messageId))
        d->messages[messageId].recalled = true;
}

bool FakeCommunityService::isRecalled(int messageId) const
{
    return d->messages.value(messageId).recalled;
}

// Marks what the peer sent to the reader, not the other direction. Messages already read keep
// their first read time, and those marked in one call share the same moment.
void FakeCommunityService::markRead(int readerId, int peerId)
{
    const QDateTime t = d->now();
    for (Model::Message &m : d->messages)
        if (m.groupId == 0 && m.from == peerId && m.to == readerId && !m.readAt.isValid())
            m.readAt = t;
}

bool FakeCommunityService::isRead(int messageId) const
{
    return d->messages.value(messageId).readAt.isValid();
}

int FakeCommunityService::unreadCount(int userId) const
{
    return d->privateUnread(userId);
}

// Derived from the counter, so it is 0 before the first message and still names the latest id if
// that message was erased with its group.
int FakeCommunityService::lastMessageId() const
{
    return d->nextMessage - 1;
}

QJsonObject FakeCommunityService::messageJson(int messageId, int viewerId) const
{
    if (!d->messages.contains(messageId))
        return {};
    return d->messageJson(d->messages.value(messageId), viewerId);
}

void FakeCommunityService::setRecallLimitSeconds(int seconds)
{
    // Negative values become 0, which switches the limit off.
    d->recallLimitSeconds = qMax(0, seconds);
}

void FakeCommunityService::setMessageListLimit(int count)
{
    // Zero or a negative count restores the default of 200.
    d->messageListLimit = count > 0 ? count : MaxListed;
}

int FakeCommunityService::createGroup(int ownerId, const QString &name, const QList<int> &memberIds)
{
    if (!d->users.contains(ownerId))
        return 0;
    Model::Group g;
    g.id = d->nextGroup++;
    g.ownerId = ownerId;
    g.name = name;
    g.members.append(ownerId);
    // Unknown users and repeats are skipped silently. For owner 1 and the ids 2, 2, 1 and 99, with
    // no user 99, the members are 1 and 2.
    for (int id : memberIds)
        if (d->users.contains(id) && !g.members.contains(id))
            g.members.append(id);
    g.created = d->now();
    d->groups.insert(g.id, g);
    return g.id;
}

bool FakeCommunityService::groupExists(int groupId) const
{
    return d->groups.contains(groupId);
}

QString FakeCommunityService::groupName(int groupId) const
{
    return d->groups.value(groupId).name;
}

int FakeCommunityService::groupOwner(int groupId) const
{
    return d->groups.value(groupId).ownerId;
}

QList<int> FakeCommunityService::groupMembers(int groupId) const
{
    return d->groups.value(groupId).members;
}

// Someone who joins has no read mark, so the messages sent before joining count as unread for
// them.
void FakeCommunityService::addGroupMember(int groupId, int userId)
{
    if (d->groups.contains(groupId) && d->users.contains(userId) && !d->groups[groupId].members.contains(userId))
        d->groups[groupId].members.append(userId);
}

void FakeCommunityService::removeGroupMember(int groupId, int userId)
{
    // The owner stays, which keeps each group with an owner who is a member.
    if (!d->groups.contains(groupId) || d->groups[groupId].ownerId == userId)
        return;
    d->groups[groupId].members.removeAll(userId);
    // Dropping the read mark means that someone who is added again starts from zero.
    d->groups[groupId].lastRead.remove(userId);
}

// The sender must be a member at the time of sending. The recipient field is left at 0, which
// keeps the message out of private conversations.
int FakeCommunityService::sendGroupMessage(int groupId, int senderId, const QString &text)
{
    if (!d->groups.contains(groupId) || !d->groups[groupId].members.contains(senderId))
        return 0;
    Model::Message m;
    m.groupId = groupId;
    m.from = senderId;
    m.kind = QStringLiteral("text");
    m.body = text;
    return d->storeMessage(m);
}

// The group version of sendMedia(), with the same four kinds and the same unchecked bytes.
int FakeCommunityService::sendGroupMedia(int groupId, int senderId, const QString &kind, const QByteArray &bytes,
                                         int durationMs, const QString &fileName, const QString &mime)
{
    static const QStringList kinds{QStringLiteral("image"), QStringLiteral("video"), QStringLiteral("voice"),
                                   QStringLiteral("file")};
    if (!d->groups.contains(groupId) || !d->groups[groupId].members.contains(senderId) || !kinds.contains(kind))
        return 0;
    Model::Message m;
    m.groupId = groupId;
    m.from = senderId;
    m.kind = kind;
    m.data = bytes;
    m.durationMs = qMax(0, durationMs);
    m.fileName = fileName;
    m.mime = mime;
    return d->storeMessage(m);
}

// Refuses empty data but does not apply the route's limits on size and number, nor check that it
// is a picture.
int FakeCommunityService::addSticker(int ownerId, const QByteArray &picture)
{
    if (!d->users.contains(ownerId) || picture.isEmpty())
        return 0;
    Model::Sticker s;
    s.id = d->nextSticker++;
    s.ownerId = ownerId;
    s.bytes = picture;
    s.created = d->now();
    d->stickers.insert(s.id, s);
    return s.id;
}

QList<int> FakeCommunityService::stickersOf(int ownerId) const
{
    QList<int> out;
    for (const Model::Sticker &s : d->stickers)
        if (s.ownerId == ownerId)
            out.append(s.id);
    return out;
}

int FakeCommunityService::addNotification(int userId, const QString &title, const QString &body)
{
    return d->notify(userId, title, body);
}

int FakeCommunityService::unreadNotifications(int userId) const
{
    int n = 0;
    for (const Model::Notification &x : d->notifications)
        n += x.userId == userId && !x.read;
    return n;
}

// Freezes the model's clock at this moment until it is set again; it does not run on from there.
// An invalid time returns to the real clock.
void FakeCommunityService::setNow(const QDateTime &utc)
{
    d->frozenNow = utc.isValid() ? utc.toUTC() : QDateTime();
}

// ---------------------------------------------------------------------------
// HTTP

FakeHttpServer::ScriptedReply FakeCommunityService::handle(const RecordedRequest &request)
{
    Model &m = *d;
    const QByteArray verb = request.verb;
    const QString path = request.path;

    // Comes before the session check and the "/api/" test, so such a path is served to anyone and
    // may lie outside the API.
    if (verb == "GET" && m.media.contains(path)) {
        const QByteArray bytes = m.media.value(path);
        return bytesReply(bytes, sniffMime(bytes));
    }
    if (!path.startsWith(QLatin1String("/api/")))
        return fail(404, QStringLiteral("没有这个接口"));
    // Cuts off the five characters of "/api/": "/api/posts/3" becomes "posts" and "3". A doubled
    // or trailing slash leaves an empty segment and is answered with 404 below.
    const QStringList seg = path.mid(5).split(u'/');
    for (const QString &s : seg)
        if (s.isEmpty())
            return fail(404, QStringLiteral("没有这个接口"));

    // Session: a token that is sent must be valid; whether one is needed
    // depends on the endpoint.
    const QByteArray authHeader = request.headers.value("authorization");
    const QString token = request.bearerToken();
    // Judged by the header rather than by the extracted token, so a header that yields no usable
    // token counts as a bad session and not as an anonymous visit.
    const bool tokenSent = !authHeader.isEmpty();
    // 0 stands for an anonymous viewer or an unknown token; badToken tells the two apart.
    const int viewer = token.isEmpty() ? 0 : m.tokens.value(token, 0);
    const bool badToken = tokenSent && viewer == 0;
    // Any request with a valid token marks the user online, even if it fails later. The logout and
    // offline routes run after this and so have the last word.
    if (viewer > 0)
        m.users[viewer].online = true;

    const QUrlQuery query = request.queryItems();
    auto queryText = [&](const QString &key) {
        return query.queryItemValue(key, QUrl::FullyDecoded);
    };

    // JSON body (file uploads excepted).
    QJsonObject body;
    // In these uploads the body is the file itself and must not be parsed, even if its content
    // happens to be JSON.
    const bool rawUpload = path.endsWith(QLatin1String("/files")) || path == QLatin1String("/api/messages/file");
    // An empty body is allowed and leaves an empty object, so the route reports which field is
    // missing, and routes without fields need no body.
    if (!rawUpload && (verb == "POST" || verb == "PATCH" || verb == "PUT") && !request.body.trimmed().isEmpty()) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            return fail(400, QStringLiteral("请求内容不是 JSON 对象"));
        body = doc.object();
    }

    QList<int> ids;  // the ids of the last matched pattern, in order
    // Compares the path segment by segment: "#" takes a positive id, "*" any text, and the rest
    // must be equal. For "/api/groups/4/messages/17/recall" the two ids are 4 and 17.
    auto match = [&](std::initializer_list<const char *> pattern) {
        if (qsizetype(pattern.size()) != seg.size())
            return false;
        // Collected separately and handed over only on a full match, so a failed attempt leaves
        // the ids of the previous match alone.
        QList<int> found;
        qsizetype i = 0;
        for (const char *p : pattern) {
            if (qstrcmp(p, "#") == 0) {
                const int id = pathId(seg[i]);
                if (id < 0)
                    return false;
                found.append(id);
            } else if (qstrcmp(p, "*") == 0) {
                // A text segment adds a 0 to the ids; the route reads the text from seg instead.
                found.append(0);
            } else if (seg[i] != QLatin1String(p)) {
                return false;
            }
            ++i;
        }
        ids = found;
        return true;
    };

    // Remembers that some route knew the path, so that the end of the function can tell a wrong
    // method from an unknown address.
    bool pathKnown = false;
    // route(verb, pattern): the path matches the pattern; true when the verb does too.
    auto route = [&](const char *v, std::initializer_list<const char *> pattern) {
        if (!match(pattern))
            return false;
        pathKnown = true;
        return verb == v;
    };
    // For endpoints that need a session.
    auto needLogin = [&]() -> std::optional<Reply> {
        // A viewer of 0 covers both the missing and the invalid token. The returned reply, if
        // there is one, is what the route must answer with.
        if (viewer == 0)
            return expired();
        return std::nullopt;
    };
    // For public reads: anonymous is fine, a bad token is not.
    auto publicRead = [&]() -> std::optional<Reply> {
        if (badToken)
            return expired();
        return std::nullopt;
    };
    auto needAdmin = [&]() -> std::optional<Reply> {
        // Without a session the answer is 401; with one that lacks the right it is 403.
        if (viewer == 0)
            return expired();
        if (!m.isAdmin(viewer))
            return fail(403, QStringLiteral("需要管理员权限"));
        return std::nullopt;
    };
    // A missing field and one of another type both read as an empty string. Routes that must tell
    // these apart check isString() themselves.
    auto textField = [&](const char *key) { return body.value(QLatin1String(key)).toString(); };

    // ----- App version --------------------------------------------------------
    if (route("GET", {"app", "version"}))
        return ok({{QStringLiteral("latest"), m.latest}, {QStringLiteral("notes"), m.notes}, {QStringLiteral("url"), m.url}});

    // ----- Accounts -----------------------------------------------------------
    if (route("POST", {"register"})) {
        // The account name and nickname are trimmed, the password is not: spaces in it count.
        const QString username = textField("username").trimmed();
        const QString password = textField("password");
        const QString nickname = textField("nickname").trimmed();
        static const QRegularExpression accountRule(QStringLiteral("^[A-Za-z0-9_.@-]{3,32}$"));
        if (!accountRule.match(username).hasMatch())
            return fail(400, QStringLiteral("账号只能用 3～32 位字母、数字或 _ . @ -"));
        if (password.size() < 6 || password.size() > 64)
            return fail(400, QStringLiteral("密码需要 6～64 位"));
        if (nickname.size() > MaxNickname)
            return fail(400, QStringLiteral("昵称最多 %1 个字").arg(MaxNickname));
        // Checked here although addUser() checks as well, because addUser() only returns 0 and the
        // client should get a 409 of its own.
        if (userIdOf(username) > 0)
            return fail(409, QStringLiteral("这个账号已经被注册了"));
        // Registration does not log in: the reply carries the user but no token, so the client has
        // to log in next.
        const int id = addUser(username, password, nickname);
        return ok({{QStringLiteral("user"), m.fullUser(id, id)}, {QStringLiteral("message"), QStringLiteral("注册成功")}});
    }
    if (route("POST", {"login"})) {
        const QString username = textField("username").trimmed();
        const QString password = textField("password");
        if (username.isEmpty() || password.isEmpty())
            return fail(400, QStringLiteral("请输入账号和密码"));
        const int id = userIdOf(username);
        // An unknown account and a wrong password get the same answer, so the reply does not tell
        // whether the account exists.
        if (id == 0 || m.users.value(id).password != password)
            return fail(401, QStringLiteral("账号或密码错误"));
        // Issued before the user is described, so the profile in the reply already says online.
        const QString issued = m.issueToken(id);
        return ok({{QStringLiteral("token"), issued}, {QStringLiteral("user"), m.fullUser(id, id)}});
    }
    if (route("POST", {"logout"})) {
        if (auto r = needLogin())
            return *r;
        // Ends this session only. The user's other tokens remain valid, and the next request with
        // one of them marks the user online again.
        m.tokens.remove(token);
        m.users[viewer].online = false;
        return ok();
    }
    if (route("POST", {"presence", "offline"})) {
        if (auto r = needLogin())
            return *r;
        // The token stays valid; only the flag is cleared, until the next request.
        m.users[viewer].online = false;
        return ok();
    }

    // ----- Me -----------------------------------------------------------------
    if (match({"me"})) {
        // match() does not set the flag as route() does, so blocks that handle several methods set
        // it themselves. A method not handled in the block falls through to the 405 at the end.
        pathKnown = true;
        // The session is asked for only with the methods handled here, so that another method gets
        // 405 and not 401.
        if (verb == "GET" || verb == "PATCH") {
            if (auto r = needLogin())
                return *r;
        }
        if (verb == "GET")
            return ok({{QStringLiteral("user"), m.fullUser(viewer, viewer)},
                       {QStringLiteral("stats"), QJsonObject{{QStringLiteral("following"), m.followingOf(viewer)},
                                                             {QStringLiteral("followers"), m.followersOf(viewer)}}}});
        if (verb == "PATCH") {
            // Separates a missing nickname from an empty one, which has its own message below.
            if (!body.value(QStringLiteral("nickname")).isString())
                return fail(400, QStringLiteral("缺少昵称"));
            const QString nick = textField("nickname").trimmed();
            if (nick.isEmpty())
                return fail(400, QStringLiteral("昵称不能为空"));
            if (nick.size() > MaxNickname)
                return fail(400, QStringLiteral("昵称最多 %1 个字").arg(MaxNickname));
            m.users[viewer].nickname = nick;
            return ok({{QStringLiteral("user"), m.fullUser(viewer, viewer)}});
        }
    }
    if (route("POST", {"me", "avatar"})) {
        if (auto r = needLogin())
            return *r;
        const auto data = decodeBase64(body.value(QStringLiteral("data")));
        if (!data)
            return fail(400, QStringLiteral("图片数据不对"));
        // The size is tested before decoding, so an oversized upload gets 413 whether or not it is
        // a picture.
        if (data->size() > MaxAvatarBytes)
            return fail(413, QStringLiteral("图片太大了"));
        if (!isPicture(*data))
            return fail(400, QStringLiteral("这不是一张能识别的图片"));
        Model::User &u = m.users[viewer];
        QString message;
        // With review on, the picture waits and the old avatar stays visible. An administrator's
        // picture takes effect at once.
        if (m.avatarReview && !u.admin) {
            // A second upload before the review replaces the first; there is no queue.
            u.pendingAvatar = *data;
            message = QStringLiteral("头像已提交审核，通过后大家就能看到");
        } else {
            u.avatar = *data;
            ++u.avatarVersion;
            // Clears a picture still waiting from earlier, which a later approval would otherwise
            // put over the newer one.
            u.pendingAvatar.clear();
            message = QStringLiteral("头像已更新");
        }
        return ok({{QStringLiteral("user"), m.fullUser(viewer, viewer)}, {QStringLiteral("message"), message}});
    }
    if (route("GET", {"me", "avatar-pending"})) {
        if (auto r = needLogin())
            return *r;
        // Reads the viewer's own record, so nobody else's waiting picture can be fetched here.
        const QByteArray bytes = m.users.value(viewer).pendingAvatar;
        if (bytes.isEmpty())
            return fail(404, QStringLiteral("没有待审核的头像"));
        return bytesReply(bytes, sniffMime(bytes));
    }
    if (route("POST", {"me", "stats"})) {
        if (auto r = needLogin())
            return *r;
        const auto stories = jsonInt(body.value(QStringLiteral("stories")));
        const auto turns = jsonInt(body.value(QStringLiteral("turns")));
        // Both numbers must be present, whole and not negative, otherwise neither is stored.
        if (!stories || !turns || *stories < 0 || *turns < 0)
            return fail(400, QStringLiteral("统计数字不对"));
        m.users[viewer].stories = *stories;
        m.users[viewer].turns = *turns;
        return ok();
    }
    if (route("POST", {"me", "background"})) {
        if (auto r = needLogin())
            return *r;
        Model::User &u = m.users[viewer];
        // A picture takes precedence: if "data" is present, any "preset" in the same request is
        // ignored.
        if (body.contains(QStringLiteral("data"))) {
            const auto data = decodeBase64(body.value(QStringLiteral("data")));
            if (!data)
                return fail(400, QStringLiteral("图片数据不对"));
            if (data->size() > MaxPictureBytes)
                return fail(413, QStringLiteral("图片太大了"));
            if (!isPicture(*data))
                return fail(400, QStringLiteral("这不是一张能识别的图片"));
            u.background = *data;
            ++u.backgroundVersion;
            // Picture and preset exclude each other on this route, so setting one clears the
            // other.
            u.backgroundPreset.clear();
            return ok({{QStringLiteral("user"), m.fullUser(viewer, viewer)},
                       {QStringLiteral("message"), QStringLiteral("主页背景已更新")}});
        }
        if (!body.value(QStringLiteral("preset")).isString())
            return fail(400, QStringLiteral("缺少背景图片或预设"));
        const QString preset = textField("preset").trimmed();
        // Zero characters are allowed: an empty preset is the way back to the default background.
        static const QRegularExpression presetRule(QStringLiteral("^[A-Za-z0-9_-]{0,32}$"));
        if (!presetRule.match(preset).hasMatch())
            return fail(400, QStringLiteral("没有这个背景预设"));
        u.background.clear();
        u.backgroundPreset = preset;
        return ok({{QStringLiteral("user"), m.fullUser(viewer, viewer)},
                   {QStringLiteral("message"),
                    preset.isEmpty() ? QStringLiteral("已恢复默认背景") : QStringLiteral("主页背景已更新")}});
    }
    if (route("GET", {"me", "favorites"})) {
        if (auto r = needLogin())
            return *r;
        QJsonArray out;
        const QList<int> list = m.favorites.value(viewer);
        // Favorites are stored oldest first, so the walk goes backward. The iterator is stepped
        // before it is read, since cend() points past the last element.
        for (auto it = list.cend(); it != list.cbegin();) {
            --it;
            // A favorite may have become invisible to the viewer since it was set; such posts are
            // left out but stay in the list.
            if (m.posts.contains(*it) && m.canSee(m.posts.value(*it), viewer))
                out.append(m.postJson(m.posts.value(*it), viewer));
        }
        return ok({{QStringLiteral("posts"), out}});
    }
    if (route("GET", {"me", "following"}) || route("GET", {"me", "followers"})) {
        if (auto r = needLogin())
            return *r;
        // The two routes share this block, and the last path segment decides which direction is
        // wanted.
        const bool following = seg[1] == QLatin1String("following");
        QJsonArray out;
        for (const Model::User &u : m.users) {
            // The pair is (follower, followee), so the viewer stands first for "following" and
            // second for "followers".
            const bool include = following ? m.follows.contains({viewer, u.id}) : m.follows.contains({u.id, viewer});
            if (include)
                out.append(m.listUser(u.id, viewer));
        }
        return ok({{QStringLiteral("users"), out}});
    }

    // ----- Search ---------------------------------------------------------------
    if (route("GET", {"search"})) {
        if (auto r = publicRead())
            return *r;
        // A blank search gives two empty lists and not an error. Without this check it would match
        // everything.
        const QString q = queryText(QStringLiteral("q")).trimmed();
        QJsonArray posts, users;
        if (!q.isEmpty()) {
            // Walks from the newest post and stops at 50 hits.
            for (auto it = m.posts.cend(); it != m.posts.cbegin() && posts.size() < 50;) {
                --it;
                const Model::Post &p = it.value();
                // Search covers approved posts only, even for an author looking for their own
                // waiting post.
                if (p.status != QLatin1String("approved"))
                    continue;
                if (p.title.contains(q, Qt::CaseInsensitive) || p.body.contains(q, Qt::CaseInsensitive)
                    || p.tag.contains(q, Qt::CaseInsensitive) || m.displayName(p.authorId).contains(q, Qt::CaseInsensitive))
                    posts.append(m.postJson(p, viewer));
            }
            // Users come in order of registration, with a limit of 50 of their own.
            for (const Model::User &u : m.users) {
                if (users.size() >= 50)
                    break;
                if (u.username.contains(q, Qt::CaseInsensitive) || u.nickname.contains(q, Qt::CaseInsensitive))
                    users.append(m.listUser(u.id, viewer));
            }
        }
        return ok({{QStringLiteral("posts"), posts}, {QStringLiteral("users"), users}});
    }
    if (route("GET", {"search", "suggest"})) {
        if (auto r = publicRead())
            return *r;
        const QString q = queryText(QStringLiteral("q")).trimmed();
        // Texts that begin with the query go into the first list and those that contain it
        // elsewhere into the second. For "dra", "Dragon" comes before "Red dragon", whatever their
        // order in the model.
        QStringList first, rest;
        auto consider = [&](const QString &text) {
            const QString t = text.trimmed();
            // Checks both lists, so a tag used by many posts is suggested once. The comparison of
            // duplicates is case-sensitive, while the search is not.
            if (t.isEmpty() || first.contains(t) || rest.contains(t) || !t.contains(q, Qt::CaseInsensitive))
                return;
            (t.startsWith(q, Qt::CaseInsensitive) ? first : rest).append(t);
        };
        if (!q.isEmpty()) {
            for (const Model::Post &p : m.posts) {
                if (p.status != QLatin1String("approved"))
                    continue;
                consider(p.title);
                consider(p.tag);
            }
            for (const Model::User &u : m.users)
                consider(u.nickname);
        }
        QJsonArray out;
        // The limit of eight is applied after joining, so texts starting with the query use up the
        // places first.
        for (const QString &s : first + rest) {
            if (out.size() >= 8)
                break;
            out.append(s);
        }
        return ok({{QStringLiteral("suggestions"), out}});
    }

    // ----- Posts ------------------------------------------------------------------
    if (match({"posts"})) {
        pathKnown = true;
        if (verb == "GET") {
            if (auto r = publicRead())
                return *r;
            const QString sort = queryText(QStringLiteral("sort"));
            const QString followingOnly = queryText(QStringLiteral("following"));
            // An empty sort means "new". Unknown values are refused instead of ignored.
            if (!sort.isEmpty() && sort != QLatin1String("new") && sort != QLatin1String("hot"))
                return fail(400, QStringLiteral("排序方式不对"));
            if (!followingOnly.isEmpty() && followingOnly != QLatin1String("0") && followingOnly != QLatin1String("1"))
                return fail(400, QStringLiteral("筛选条件不对"));
            // The list is public, but filtering by followed authors makes no sense without a user,
            // so this one option needs a session.
            if (followingOnly == QLatin1String("1") && viewer == 0)
                return expired();
            // Holds pointers into the post map, which is valid because nothing changes that map
            // before the reply is built.
            QList<const Model::Post *> list;
            for (const Model::Post &p : m.posts) {
                if (p.status != QLatin1String("approved"))
                    continue;
                if (followingOnly == QLatin1String("1") && !m.follows.contains({viewer, p.authorId}))
                    continue;
                list.append(&p);
            }
            // The id decides between posts of the same moment, which is the normal case while the
            // clock is frozen.
            auto newer = [](const Model::Post *a, const Model::Post *b) {
                return a->created != b->created ? a->created > b->created : a->id > b->id;
            };
            if (sort == QLatin1String("hot")) {
                // Three points per like, two per approved comment and one per favorite: 2 likes, 1
                // comment and 3 favorites give 6 + 2 + 3 = 11. Equal scores are ordered by age,
                // newest first.
                auto score = [&](const Model::Post *p) {
                    int favs = 0;
                    for (const auto &l : m.favorites)
                        favs += l.contains(p->id);
                    return int(p->likes.size()) * 3 + m.approvedCommentCount(p->id) * 2 + favs;
                };
                std::stable_sort(list.begin(), list.end(), [&](const Model::Post *a, const Model::Post *b) {
                    const int sa = score(a), sb = score(b);
                    return sa != sb ? sa > sb : newer(a, b);
                });
            } else {
                std::stable_sort(list.begin(), list.end(), newer);
            }
            QJsonArray out;
            for (const Model::Post *p : list) {
                if (out.size() >= MaxListed)
                    break;
                out.append(m.postJson(*p, viewer));
            }
            // The total counts all matching posts, so it can be larger than the number of posts
            // actually returned.
            return ok({{QStringLiteral("posts"), out},
                       {QStringLiteral("total"), int(list.size())},
                       {QStringLiteral("followingCount"), viewer > 0 ? m.followingOf(viewer) : 0}});
        }
        if (verb == "POST") {
            if (auto r = needLogin())
                return *r;
            // Lengths are checked after trimming, so surrounding spaces neither count nor get
            // stored. The title may be empty, the text may not.
            const QString title = textField("title").trimmed();
            const QString text = textField("body").trimmed();
            const QString kind = textField("kind").trimmed();
            const QString tag = textField("tag").trimmed();
            if (text.isEmpty())
                return fail(400, QStringLiteral("内容不能为空"));
            if (title.size() > MaxTitle)
                return fail(400, QStringLiteral("标题最多 %1 个字").arg(MaxTitle));
            if (text.size() > MaxPostBody)
                return fail(400, QStringLiteral("内容太长了"));
            if (tag.size() > MaxTag)
                return fail(400, QStringLiteral("标签太长了"));
            if (kind != QLatin1String("post") && kind != QLatin1String("work"))
                return fail(400, QStringLiteral("帖子类型不对"));
            QByteArray image;
            // The picture is optional, but once the key is present it has to be valid; a bad one
            // refuses the whole post.
            if (body.contains(QStringLiteral("image"))) {
                const auto data = decodeBase64(body.value(QStringLiteral("image")));
                if (!data)
                    return fail(400, QStringLiteral("图片数据不对"));
                if (data->size() > MaxPictureBytes)
                    return fail(413, QStringLiteral("图片太大了"));
                if (!isPicture(*data))
                    return fail(400, QStringLiteral("这不是一张能识别的图片"));
                image = *data;
            }
            // The post is stored as approved first and lowered below if moderation says so. A
            // rejected post therefore exists, has an id and stays visible to its author.
            const int id = addPost(viewer, title, text, kind, tag, image, true);
            Model::Post &p = m.posts[id];
            const QString label = title.isEmpty() ? QStringLiteral("（没有标题）") : title;
            // The parts are joined with line breaks so that the end of one and the start of the
            // next cannot form a blocked word together. This test comes before manual review, so
            // such a post does not reach the administrators' queue.
            if (!m.blockedWordIn(title + u'\n' + text + u'\n' + tag).isEmpty()) {
                p.status = QStringLiteral("rejected");
                m.notify(viewer, QStringLiteral("帖子未通过审核"),
                         QStringLiteral("你的帖子《%1》含有不适合发布的内容，没有通过审核。").arg(label));
                // Rejection is still an HTTP 200 with ok set to true: the request worked, and the
                // outcome is in "status" and "moderation".
                return ok({{QStringLiteral("id"), id}, {QStringLiteral("status"), p.status},
                           {QStringLiteral("moderation"), QStringLiteral("rejected")},
                           {QStringLiteral("message"), QStringLiteral("内容没有通过审核")}});
            }
            if (m.moderation == Moderation::ManualReview) {
                p.status = QStringLiteral("pending");
                return ok({{QStringLiteral("id"), id}, {QStringLiteral("status"), p.status},
                           {QStringLiteral("moderation"), QStringLiteral("manual")},
                           {QStringLiteral("message"), QStringLiteral("已提交，等待管理员审核")}});
            }
            // Only this outcome includes the finished post, which is ready to be shown at once.
            return ok({{QStringLiteral("id"), id}, {QStringLiteral("status"), p.status},
                       {QStringLiteral("moderation"), QStringLiteral("approved")},
                       {QStringLiteral("message"), QStringLiteral("发布成功，已经出现在社区里了")},
                       {QStringLiteral("post"), m.postJson(p, viewer)}});
        }
    }
    if (match({"posts", "#"})) {
        pathKnown = true;
        if (verb == "DELETE") {
            if (auto r = needLogin())
                return *r;
            const int id = ids[0];
            // A post the viewer may not see is reported as missing, so its existence is not given
            // away. The 403 below is for posts that are visible but belong to someone else.
            if (!m.posts.contains(id) || !m.canSee(m.posts.value(id), viewer))
                return fail(404, QStringLiteral("帖子不存在"));
            if (m.posts.value(id).authorId != viewer && !m.isAdmin(viewer))
                return fail(403, QStringLiteral("只能删除自己的帖子"));
            m.removePost(id);
            return ok();
        }
        if (verb == "GET") {
            if (auto r = publicRead())
                return *r;
            if (!m.posts.contains(ids[0]) || !m.canSee(m.posts.value(ids[0]), viewer))
                return fail(404, QStringLiteral("帖子不存在"));
            return ok({{QStringLiteral("post"), m.postJson(m.posts.value(ids[0]), viewer)}});
        }
    }
    // Gives the same 404 for a post that does not exist and one that is hidden from the viewer.
    auto visiblePost = [&](int id) -> std::optional<Reply> {
        if (!m.posts.contains(id) || !m.canSee(m.posts.value(id), viewer))
            return fail(404, QStringLiteral("帖子不存在"));
        return std::nullopt;
    };
    // For actions that need a published post. An author acting on their own waiting post can see
    // it, and so gets a 400 with the reason instead of a 404.
    auto approvedPost = [&](int id) -> std::optional<Reply> {
        if (auto r = visiblePost(id))
            return r;
        if (m.posts.value(id).status != QLatin1String("approved"))
            return fail(400, QStringLiteral("帖子还没有通过审核"));
        return std::nullopt;
    };
    if (route("POST", {"posts", "#", "like"})) {
        if (auto r = needLogin())
            return *r;
        if (auto r = approvedPost(ids[0]))
            return *r;
        Model::Post &p = m.posts[ids[0]];
        // The route flips the state, so sending the same request twice ends where it began. The
        // reply states the new state and count.
        const bool liked = !p.likes.contains(viewer);
        if (liked)
            p.likes.insert(viewer);
        else
            p.likes.remove(viewer);
        return ok({{QStringLiteral("liked"), liked}, {QStringLiteral("likes"), int(p.likes.size())}});
    }
    if (route("POST", {"posts", "#", "favorite"})) {
        if (auto r = needLogin())
            return *r;
        if (auto r = approvedPost(ids[0]))
            return *r;
        // operator[] is wanted here: it creates the empty list for a first favorite.
        QList<int> &list = m.favorites[viewer];
        const bool favorited = !list.contains(ids[0]);
        if (favorited)
            list.append(ids[0]);
        else
            list.removeAll(ids[0]);
        return ok({{QStringLiteral("favorited"), favorited}});
    }
    if (route("GET", {"posts", "#", "image"})) {
        if (auto r = publicRead())
            return *r;
        // The picture follows the visibility of its post, and a post without a picture gives the
        // same 404.
        if (!m.posts.contains(ids[0]) || !m.canSee(m.posts.value(ids[0]), viewer) || m.posts.value(ids[0]).image.isEmpty())
            return fail(404, QStringLiteral("没有图片"));
        const QByteArray bytes = m.posts.value(ids[0]).image;
        return bytesReply(bytes, sniffMime(bytes));
    }
    if (match({"posts", "#", "comments"})) {
        pathKnown = true;
        const int postId = ids[0];
        if (verb == "GET") {
            if (auto r = publicRead())
                return *r;
            if (auto r = visiblePost(postId))
                return *r;
            // Comments come oldest first as a flat list; the client builds threads from parentId.
            // Waiting and rejected ones are left out for everybody, their author included.
            QJsonArray out;
            for (const Model::Comment &c : m.comments)
                if (c.postId == postId && c.status == QLatin1String("approved"))
                    out.append(m.commentJson(c));
            return ok({{QStringLiteral("comments"), out}});
        }
        if (verb == "POST") {
            if (auto r = needLogin())
                return *r;
            if (auto r = approvedPost(postId))
                return *r;
            const QString text = textField("body").trimmed();
            if (text.isEmpty())
                return fail(400, QStringLiteral("评论不能为空"));
            if (text.size() > MaxComment)
                return fail(400, QStringLiteral("评论太长了"));
            int parentId = 0, replyTo = 0;
            // An absent parentId and an explicit 0 mean the same: a comment directly on the post.
            if (body.contains(QStringLiteral("parentId"))) {
                const auto v = jsonInt(body.value(QStringLiteral("parentId")));
                if (!v || *v < 0)
                    return fail(400, QStringLiteral("回复的评论不对"));
                parentId = *v;
            }
            if (parentId > 0) {
                // The parent must be on this post and approved, so a reply cannot hang below
                // something readers do not see.
                const auto parent = m.comments.constFind(parentId);
                if (parent == m.comments.cend() || parent->postId != postId
                    || parent->status != QLatin1String("approved"))
                    return fail(400, QStringLiteral("回复的评论不存在"));
                // By default the reply addresses the parent's author; a positive replyToUserId
                // replaces that, and 0 keeps it. The named user has to exist but need not have
                // taken part in the thread.
                replyTo = parent->authorId;
                if (body.contains(QStringLiteral("replyToUserId"))) {
                    const auto v = jsonInt(body.value(QStringLiteral("replyToUserId")));
                    if (!v || *v < 0 || (*v > 0 && !m.users.contains(*v)))
                        return fail(400, QStringLiteral("回复的用户不存在"));
                    if (*v > 0)
                        replyTo = *v;
                }
            }
            // As with posts, stored as approved and then lowered if needed. A comment lowered to
            // pending or rejected drops out of the comment list and the counts.
            const int id = addComment(postId, viewer, text, parentId, replyTo, true);
            Model::Comment &c = m.comments[id];
            if (!m.blockedWordIn(text).isEmpty()) {
                c.status = QStringLiteral("rejected");
                m.notify(viewer, QStringLiteral("评论未通过审核"),
                         QStringLiteral("你的评论含有不适合发布的内容，没有通过审核。"));
                return ok({{QStringLiteral("id"), id}, {QStringLiteral("status"), c.status},
                           {QStringLiteral("moderation"), QStringLiteral("rejected")},
                           {QStringLiteral("message"), QStringLiteral("评论没有通过审核")}});
            }
            // Reached only when no blocked word was found. The comment then waits for the review
            // route, which sends the notice.
            if (m.moderation == Moderation::ManualReview) {
                c.status = QStringLiteral("pending");
                return ok({{QStringLiteral("id"), id}, {QStringLiteral("status"), c.status},
                           {QStringLiteral("moderation"), QStringLiteral("manual")},
                           {QStringLiteral("message"), QStringLiteral("评论已提交，等待管理员审核")}});
            }
            return ok({{QStringLiteral("id"), id}, {QStringLiteral("status"), c.status},
                       {QStringLiteral("moderation"), QStringLiteral("approved")},
                       {QStringLiteral("message"), QString()},
                       {QStringLiteral("comment"), m.commentJson(c)}});
        }
    }
    if (route("DELETE", {"posts", "#", "comments", "#"})) {
        if (auto r = needLogin())
            return *r;
        // The first id is the post and the second the comment; a comment that belongs to another
        // post is treated as missing.
        const auto c = m.comments.constFind(ids[1]);
        if (c == m.comments.cend() || c->postId != ids[0] || !m.posts.contains(ids[0]))
            return fail(404, QStringLiteral("评论不存在"));
        // Three people may delete: the comment's author, the author of the post it stands under,
        // and an administrator.
        if (c->authorId != viewer && m.posts.value(ids[0]).authorId != viewer && !m.isAdmin(viewer))
            return fail(403, QStringLiteral("只能删除自己的评论"));
        // Replies below the comment are removed as well, whoever wrote them.
        m.removeComment(ids[1]);
        return ok();
    }

    // ----- Moderation ---------------------------------------------------------------
    if (route("GET", {"admin", "pending"})) {
        if (auto r = needAdmin())
            return *r;
        QJsonArray posts, comments, avatars;
        // Each list runs in id order, so what was submitted first comes first.
        for (const Model::Post &p : m.posts)
            if (p.status == QLatin1String("pending"))
                posts.append(QJsonObject{{QStringLiteral("id"), p.id}, {QStringLiteral("title"), p.title},
                                         {QStringLiteral("body"), p.body}, {QStringLiteral("author"), m.displayName(p.authorId)},
                                         {QStringLiteral("authorId"), p.authorId}, {QStringLiteral("kind"), p.kind},
                                         {QStringLiteral("tag"), p.tag}, {QStringLiteral("hasImage"), !p.image.isEmpty()},
                                         {QStringLiteral("createdAt"), Model::stamp(p.created)}});
        for (const Model::Comment &c : m.comments)
            if (c.status == QLatin1String("pending"))
                comments.append(QJsonObject{{QStringLiteral("id"), c.id}, {QStringLiteral("postId"), c.postId},
                                            {QStringLiteral("postTitle"), m.posts.value(c.postId).title},
                                            {QStringLiteral("body"), c.body}, {QStringLiteral("author"), m.displayName(c.authorId)},
                                            {QStringLiteral("authorId"), c.authorId},
                                            {QStringLiteral("createdAt"), Model::stamp(c.created)}});
        // An avatar has no id of its own; the user's id stands for it, and the picture is sent
        // along as Base64 so that no further request is needed to see it.
        for (const Model::User &u : m.users)
            if (!u.pendingAvatar.isEmpty())
                avatars.append(QJsonObject{{QStringLiteral("userId"), u.id}, {QStringLiteral("nickname"), m.displayName(u.id)},
                                           {QStringLiteral("avatarData"), QString::fromLatin1(u.pendingAvatar.toBase64())}});
        return ok({{QStringLiteral("posts"), posts}, {QStringLiteral("comments"), comments}, {QStringLiteral("avatars"), avatars}});
    }
    if (route("POST", {"admin", "review"})) {
        if (auto r = needAdmin())
            return *r;
        const QString kind = textField("kind");
        const QString action = textField("action");
        // Its meaning depends on the kind: a post id, a comment id, or for an avatar the id of the
        // user who submitted it.
        const auto id = jsonInt(body.value(QStringLiteral("id")));
        if (kind != QLatin1String("post") && kind != QLatin1String("comment") && kind != QLatin1String("avatar"))
            return fail(400, QStringLiteral("审核类型不对"));
        if (action != QLatin1String("approve") && action != QLatin1String("reject"))
            return fail(400, QStringLiteral("审核动作不对"));
        if (!id || *id <= 0)
            return fail(400, QStringLiteral("缺少编号"));
        const bool approve = action == QLatin1String("approve");
        if (kind == QLatin1String("post")) {
            // Only a waiting post can be decided, so a second review of the same post gives 404
            // and does not notify the author again.
            if (!m.posts.contains(*id) || m.posts.value(*id).status != QLatin1String("pending"))
                return fail(404, QStringLiteral("没有找到待审核的帖子"));
            Model::Post &p = m.posts[*id];
            p.status = approve ? QStringLiteral("approved") : QStringLiteral("rejected");
            const QString label = p.title.isEmpty() ? QStringLiteral("（没有标题）") : p.title;
            m.notify(p.authorId, approve ? QStringLiteral("帖子已通过审核") : QStringLiteral("帖子未通过审核"),
                     approve ? QStringLiteral("你的帖子《%1》已通过审核，大家都能看到了。").arg(label)
                             : QStringLiteral("你的帖子《%1》没有通过审核。").arg(label));
        } else if (kind == QLatin1String("comment")) {
            // The same rule as for posts: once decided, a comment cannot be reviewed again through
            // this route.
            if (!m.comments.contains(*id) || m.comments.value(*id).status != QLatin1String("pending"))
                return fail(404, QStringLiteral("没有找到待审核的评论"));
            Model::Comment &c = m.comments[*id];
            c.status = approve ? QStringLiteral("approved") : QStringLiteral("rejected");
            m.notify(c.authorId, approve ? QStringLiteral("评论已通过审核") : QStringLiteral("评论未通过审核"),
                     approve ? QStringLiteral("你的评论已通过审核。") : QStringLiteral("你的评论没有通过审核。"));
        } else {
            if (!m.users.contains(*id) || m.users.value(*id).pendingAvatar.isEmpty())
                return fail(404, QStringLiteral("没有找到待审核的头像"));
            Model::User &u = m.users[*id];
            // Approval moves the waiting picture into place and raises the version; rejection
            // leaves the present avatar and its version unchanged.
            if (approve) {
                u.avatar = u.pendingAvatar;
                ++u.avatarVersion;
            }
            // Done after the copy above and in both cases, which is what takes the entry off the
            // waiting list.
            u.pendingAvatar.clear();
            m.notify(u.id, approve ? QStringLiteral("头像已通过审核") : QStringLiteral("头像未通过审核"),
                     approve ? QStringLiteral("你的新头像已通过审核。") : QStringLiteral("你的新头像没有通过审核。"));
        }
        return ok();
    }

    // ----- Users ------------------------------------------------------------------------
    if (route("GET", {"users", "#"})) {
        if (auto r = publicRead())
            return *r;
        if (!m.users.contains(ids[0]))
            return fail(404, QStringLiteral("用户不存在"));
        // An anonymous viewer has id 0, which makes isSelf and isFollowing false.
        return ok({{QStringLiteral("user"), m.fullUser(ids[0], viewer)}});
    }
    if (route("GET", {"users", "#", "posts"})) {
        if (auto r = publicRead())
            return *r;
        if (!m.users.contains(ids[0]))
            return fail(404, QStringLiteral("用户不存在"));
        QJsonArray out;
        // Newest first and without a limit. The list shows approved posts even to the author, who
        // finds the others only by id.
        for (auto it = m.posts.cend(); it != m.posts.cbegin();) {
            --it;
            if (it->authorId == ids[0] && it->status == QLatin1String("approved"))
                out.append(m.postJson(it.value(), viewer));
        }
        return ok({{QStringLiteral("posts"), out}});
    }
    if (route("POST", {"users", "#", "follow"})) {
        if (auto r = needLogin())
            return *r;
        if (!m.users.contains(ids[0]))
            return fail(404, QStringLiteral("用户不存在"));
        if (ids[0] == viewer)
            return fail(400, QStringLiteral("不能关注自己"));
        // Flips the present state, like the like route, and hands the wanted state to setFollow().
        const bool following = !m.follows.contains({viewer, ids[0]});
        setFollow(viewer, ids[0], following);
        return ok({{QStringLiteral("following"), following}, {QStringLiteral("followers"), m.followersOf(ids[0])}});
    }
    if (route("GET", {"users", "#", "avatar"}) || route("GET", {"users", "#", "background"})) {
        if (auto r = publicRead())
            return *r;
        const Model::User *u = m.user(ids[0]);
        // One block serves both pictures, chosen by the last segment. An unknown user and a user
        // without a picture give the same 404.
        const QByteArray bytes = !u ? QByteArray() : seg[2] == QLatin1String("avatar") ? u->avatar : u->background;
        if (bytes.isEmpty())
            return fail(404, QStringLiteral("没有图片"));
        return bytesReply(bytes, sniffMime(bytes));
    }

    // ----- Private messages -----------------------------------------------------------------
    // The peer named by "user" (query or body) or "to".
    auto peerFrom = [&](const std::optional<int> &value, int &peer) -> std::optional<Reply> {
        // Checks in order: a usable number, not the viewer, an existing user. The peer is written
        // only when all three hold, so the caller's variable is valid when no reply comes back.
        if (!value || *value <= 0)
            return fail(400, QStringLiteral("缺少对方的编号"));
        if (*value == viewer)
            return fail(400, QStringLiteral("不能和自己聊天"));
        if (!m.users.contains(*value))
            return fail(404, QStringLiteral("用户不存在"));
        peer = *value;
        return std::nullopt;
    };
    auto queryPeer = [&](int &peer) {
        // Query values arrive as text; an unusable one becomes an empty optional, so the error
        // texts are the same as for ids from a JSON body.
        const int id = pathId(queryText(QStringLiteral("user")));
        return peerFrom(id > 0 ? std::optional<int>(id) : std::nullopt, peer);
    };
    // Checks a media message's parts and stores it.
    auto storeMediaMessage = [&](Model::Message msg) -> Reply {
        // "file" is missing on purpose of the interface: files arrive as a raw body through their
        // own routes, not as Base64 in JSON.
        static const QStringList kinds{QStringLiteral("image"), QStringLiteral("video"), QStringLiteral("voice")};
        const QString kind = textField("kind");
        if (!kinds.contains(kind))
            return fail(400, QStringLiteral("消息类型不对"));
        const auto data = decodeBase64(body.value(QStringLiteral("data")));
        if (!data)
            return fail(400, QStringLiteral("媒体数据不对"));
        int duration = 0;
        // A duration is validated for any kind when it is present, but stored for voice messages
        // only; further down it becomes 0 for images and videos.
        if (body.contains(QStringLiteral("durationMs"))) {
            const auto v = jsonInt(body.value(QStringLiteral("durationMs")));
            if (!v || *v < 0)
                return fail(400, QStringLiteral("时长不对"));
            duration = *v;
        }
        // Only images are decoded as a check. Videos and voice recordings are accepted as whatever
        // bytes they contain.
        if (kind == QLatin1String("image") && !isPicture(*data))
            return fail(400, QStringLiteral("这不是一张能识别的图片"));
        msg.kind = kind;
        msg.data = *data;
        msg.durationMs = kind == QLatin1String("voice") ? duration : 0;
        // The message is read back from the model for the reply, because id, time and detected
        // type were set on the stored copy and not on msg.
        const int id = m.storeMessage(msg);
        return ok({{QStringLiteral("message"), m.messageJson(m.messages.value(id), viewer)}});
    };
    auto storeTextMessage = [&](Model::Message msg) -> Reply {
        if (!body.value(QStringLiteral("body")).isString())
            return fail(400, QStringLiteral("消息不能为空"));
        const QString text = textField("body");
        // Trimmed only to see whether anything is there; the text is stored with its spaces, and
        // the length limit counts them.
        if (text.trimmed().isEmpty())
            return fail(400, QStringLiteral("消息不能为空"));
        if (text.size() > MaxMessage)
            return fail(400, QStringLiteral("消息太长了"));
        msg.kind = QStringLiteral("text");
        msg.body = text;
        const int id = m.storeMessage(msg);
        return ok({{QStringLiteral("message"), m.messageJson(m.messages.value(id), viewer)}});
    };
    auto storeFileMessage = [&](Model::Message msg) -> Reply {
        // The name comes percent-encoded, since a header cannot carry every character as it is.
        const QString name = QUrl::fromPercentEncoding(request.headers.value("x-file-name")).trimmed();
        // Keeps the part after the last slash of either kind: "C:\docs\a.txt" becomes "a.txt". A
        // name that ends in a slash leaves nothing and is refused below.
        QString base = name.section(u'/', -1).section(u'\\', -1).trimmed();
        // The two directory names are not file names, so they are treated like a missing name.
        if (base == QLatin1String(".") || base == QLatin1String(".."))
            base.clear();
        if (base.isEmpty())
            return fail(400, QStringLiteral("缺少文件名"));
        if (base.size() > 200)
            return fail(400, QStringLiteral("文件名太长了"));
        if (request.body.isEmpty())
            return fail(400, QStringLiteral("文件是空的"));
        msg.kind = QStringLiteral("file");
        msg.fileName = base;
        msg.fileSize = request.body.size();
        msg.data = request.body;
        msg.mime = QString::fromUtf8(request.headers.value("x-file-mime")).trimmed();
        // Set here so that storeMessage() finds a type and does not guess one from the content: an
        // upload without a stated type stays generic.
        if (msg.mime.isEmpty())
            msg.mime = QStringLiteral("application/octet-stream");
        const int id = m.storeMessage(msg);
        return ok({{QStringLiteral("message"), m.messageJson(m.messages.value(id), viewer)}});
    };
    auto recallAllowed = [&](const Model::Message &msg) -> std::optional<Reply> {
        if (msg.from != viewer)
            return fail(403, QStringLiteral("只能撤回自己发的消息"));
        // The limit itself is still allowed: with 120 seconds, an age of 120 passes and 121 is
        // refused. The text rounds up to whole minutes, so limits of 120 and of 90 seconds both
        // read as 2.
        if (m.recallLimitSeconds > 0 && msg.created.secsTo(m.now()) > m.recallLimitSeconds)
            return fail(400, QStringLiteral("超过 %1 分钟的消息不能撤回").arg((m.recallLimitSeconds + 59) / 60));
        return std::nullopt;
    };

    if (route("GET", {"messages", "conversations"})) {
        if (auto r = needLogin())
            return *r;
        // One entry per person the viewer has exchanged messages with, found by going through the
        // private messages once.
        QHash<int, int> lastByPeer;  // peer -> newest message id
        for (const Model::Message &msg : m.messages) {
            if (msg.groupId != 0 || (msg.from != viewer && msg.to != viewer))
                continue;
            // The peer is the other end of the message, whichever way it went.
            const int peer = msg.from == viewer ? msg.to : msg.from;
            lastByPeer[peer] = qMax(lastByPeer.value(peer), msg.id);
        }
        // A hash has no useful order, so the entries are copied out and sorted by newest message
        // id, latest conversation first.
        QList<QPair<int, int>> order;  // (last id, peer)
        for (auto it = lastByPeer.cbegin(); it != lastByPeer.cend(); ++it)
            order.append({it.value(), it.key()});
        std::sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        QJsonArray out;
        for (const auto &[lastId, peer] : order) {
            const Model::Message &last = m.messages[lastId];
            int unread = 0;
            // Counts for this peer only, by the same rules as privateUnread(), so the counts of
            // all conversations add up to that total.
            for (const Model::Message &msg : m.messages)
                unread += msg.groupId == 0 && msg.from == peer && msg.to == viewer && !msg.readAt.isValid() && !msg.recalled;
            out.append(QJsonObject{{QStringLiteral("user"), m.listUser(peer, viewer)},
                                   {QStringLiteral("unread"), unread},
                                   {QStringLiteral("lastBody"), m.lastBody(last)},
                                   {QStringLiteral("lastAt"), Model::stamp(last.created)},
                                   {QStringLiteral("fromMe"), last.from == viewer}});
        }
        return ok({{QStringLiteral("conversations"), out}});
    }
    if (match({"messages"})) {
        pathKnown = true;
        if (verb == "GET") {
            if (auto r = needLogin())
                return *r;
            int peer = 0;
            if (auto r = queryPeer(peer))
                return *r;
            const QString sinceText = queryText(QStringLiteral("since"));
            // The default of 0 lies below every id, so a request without "since" starts from the
            // first message.
            int since = 0;
            if (!sinceText.isEmpty()) {
                bool okNumber = false;
                since = sinceText.toInt(&okNumber);
                if (!okNumber || since < 0)
                    return fail(400, QStringLiteral("since 不对"));
            }
            QList<const Model::Message *> found;
            // "since" is exclusive: the client passes the last id it has and gets what came after
            // it.
            for (auto it = m.messages.upperBound(since); it != m.messages.cend(); ++it)
                if (m.inConversation(it.value(), viewer, peer))
                    found.append(&it.value());
            // When there are too many, the newest are kept and stay in ascending order: 250 found
            // with a limit of 200 drops the first 50.
            if (found.size() > m.messageListLimit)
                found = found.mid(found.size() - m.messageListLimit);
            QJsonArray out;
            for (const Model::Message *msg : found)
                out.append(m.messageJson(*msg, viewer));
            return ok({{QStringLiteral("user"), m.listUser(peer, viewer)}, {QStringLiteral("messages"), out}});
        }
        if (verb == "POST") {
            if (auto r = needLogin())
                return *r;
            int peer = 0;
            if (auto r = peerFrom(jsonInt(body.value(QStringLiteral("to"))), peer))
                return *r;
            Model::Message msg;
            msg.from = viewer;
            msg.to = peer;
            // The presence of "data" decides between media and text; both go through the same
            // checks for group messages.
            return body.contains(QStringLiteral("data")) ? storeMediaMessage(msg) : storeTextMessage(msg);
        }
    }
    if (route("POST", {"messages", "file"})) {
        if (auto r = needLogin())
            return *r;
        int peer = 0;
        // The peer is named in the query here, because the body is taken up by the file.
        if (auto r = queryPeer(peer))
            return *r;
        Model::Message msg;
        msg.from = viewer;
        msg.to = peer;
        return storeFileMessage(msg);
    }
    if (route("GET", {"messages", "search"})) {
        if (auto r = needLogin())
            return *r;
        const QString q = queryText(QStringLiteral("q")).trimmed();
        QJsonArray privateHits, groupHits;
        if (!q.isEmpty()) {
            for (auto it = m.messages.cend(); it != m.messages.cbegin();) {
                --it;
                const Model::Message &msg = it.value();
                // Recalled messages are skipped so that a search cannot find their hidden text.
                if (msg.recalled)
                    continue;
                // Files are searched by name. Images, videos and voice messages have no text of
                // their own and so do not turn up.
                const QString text = msg.kind == QLatin1String("file") ? msg.fileName : msg.body;
                if (!text.contains(q, Qt::CaseInsensitive))
                    continue;
                // Private and group hits are limited to 100 each, and the walk goes on after one
                // list is full so that the other can still fill. Both run newest first.
                if (msg.groupId == 0 && (msg.from == viewer || msg.to == viewer) && privateHits.size() < 100) {
                    const int peer = msg.from == viewer ? msg.to : msg.from;
                    const Model::User *p = m.user(peer);
                    privateHits.append(QJsonObject{
                        {QStringLiteral("id"), msg.id}, {QStringLiteral("peerId"), peer},
                        {QStringLiteral("peerName"), m.displayName(peer)},
                        {QStringLiteral("peerUsername"), p ? p->username : QString()},
                        {QStringLiteral("peerHasAvatar"), p && !p->avatar.isEmpty()},
                        {QStringLiteral("peerAvatarVersion"), p ? p->avatarVersion : 0},
                        {QStringLiteral("body"), msg.body}, {QStringLiteral("kind"), msg.kind},
                        {QStringLiteral("fileName"), msg.fileName},
                        {QStringLiteral("fromMe"), msg.from == viewer},
                        {QStringLiteral("createdAt"), Model::stamp(msg.created)}});
                } else if (msg.groupId > 0 && m.groups.contains(msg.groupId)
                           && m.groups.value(msg.groupId).members.contains(viewer) && groupHits.size() < 100) {
                    groupHits.append(QJsonObject{
                        {QStringLiteral("id"), msg.id}, {QStringLiteral("groupId"), msg.groupId},
                        {QStringLiteral("groupName"), m.groups.value(msg.groupId).name},
                        {QStringLiteral("senderId"), msg.from}, {QStringLiteral("senderName"), m.displayName(msg.from)},
                        {QStringLiteral("body"), msg.body}, {QStringLiteral("kind"), msg.kind},
                        {QStringLiteral("fileName"), msg.fileName},
                        {QStringLiteral("fromMe"), msg.from == viewer},
                        {QStringLiteral("createdAt"), Model::stamp(msg.created)}});
                }
            }
        }
        return ok({{QStringLiteral("private"), privateHits}, {QStringLiteral("groups"), groupHits}});
    }
    if (route("POST", {"messages", "read"})) {
        if (auto r = needLogin())
            return *r;
        int peer = 0;
        if (auto r = peerFrom(jsonInt(body.value(QStringLiteral("user"))), peer))
            return *r;
        // The reply counts what this request changed, as the difference before and after marking.
        // Recalled messages are not part of the unread count and so do not appear in it.
        const int before = m.privateUnread(viewer);
        markRead(viewer, peer);
        return ok({{QStringLiteral("count"), before - m.privateUnread(viewer)}});
    }
    if (route("GET", {"messages", "unread"})) {
        if (auto r = needLogin())
            return *r;
        // Private messages and notifications are counted; unread group messages are reported with
        // the group list instead.
        return ok({{QStringLiteral("count"), m.privateUnread(viewer)}, {QStringLiteral("notify"), unreadNotifications(viewer)}});
    }
    if (route("GET", {"messages", "state"})) {
        if (auto r = needLogin())
            return *r;
        int peer = 0;
        if (auto r = queryPeer(peer))
            return *r;
        // Lets the client update messages it already has. Recalled ones are listed for both sides,
        // but read ones only if the viewer sent them, since that is where a read mark is shown.
        QJsonArray readIds, recalledIds;
        for (const Model::Message &msg : m.messages) {
            if (!m.inConversation(msg, viewer, peer))
                continue;
            // A recalled message goes into the recalled list alone, even if it had been read.
            if (msg.recalled)
                recalledIds.append(msg.id);
            else if (msg.from == viewer && msg.readAt.isValid())
                readIds.append(msg.id);
        }
        return ok({{QStringLiteral("readIds"), readIds}, {QStringLiteral("recalledIds"), recalledIds}});
    }
    // A private message of the viewer's conversation with "user".
    auto privateMessage = [&](int messageId, int peer, const Model::Message *&out) -> std::optional<Reply> {
        // A message outside the viewer's conversation with this peer is reported as missing. On
        // success "out" points into the message map and holds until that map changes.
        const auto it = m.messages.constFind(messageId);
        if (it == m.messages.cend() || !m.inConversation(it.value(), viewer, peer))
            return fail(404, QStringLiteral("消息不存在"));
        out = &it.value();
        return std::nullopt;
    };
    if (route("POST", {"messages", "#", "recall"})) {
        if (auto r = needLogin())
            return *r;
        int peer = 0;
        if (auto r = peerFrom(jsonInt(body.value(QStringLiteral("user"))), peer))
            return *r;
        const Model::Message *msg = nullptr;
        if (auto r = privateMessage(ids[0], peer, msg))
            return *r;
        // Repeating a recall succeeds without testing the time limit again, so a client may safely
        // retry after a lost reply.
        if (msg->recalled)
            return ok();
        if (auto r = recallAllowed(*msg))
            return *r;
        // Written through the map, since msg gives read access only.
        m.messages[ids[0]].recalled = true;
        return ok();
    }
    if (route("POST", {"messages", "#", "forward-media"})) {
        if (auto r = needLogin())
            return *r;
        int peer = 0;
        if (auto r = peerFrom(jsonInt(body.value(QStringLiteral("user"))), peer))
            return *r;
        const Model::Message *msg = nullptr;
        if (auto r = privateMessage(ids[0], peer, msg))
            return *r;
        // Text messages have no data and are refused here together with recalled ones.
        if (msg->recalled || msg->data.isEmpty())
            return fail(400, QStringLiteral("这条消息没有可以转发的媒体"));
        const QString handle = randomHex(16);
        // The bytes and type are copied under a new handle. The receiver's client can fetch them
        // by that handle without access to the original conversation.
        m.forwarded.insert(handle, Model::Forwarded{msg->data, msg->mime});
        return ok({{QStringLiteral("token"), handle}});
    }
    if (route("GET", {"messages", "#", "media"})) {
        if (auto r = needLogin())
            return *r;
        int peer = 0;
        if (auto r = queryPeer(peer))
            return *r;
        const Model::Message *msg = nullptr;
        if (auto r = privateMessage(ids[0], peer, msg))
            return *r;
        if (msg->recalled || msg->data.isEmpty())
            return fail(404, QStringLiteral("没有媒体"));
        // The stored type is preferred; sniffing is for records that were saved without one.
        return bytesReply(msg->data, msg->mime.isEmpty() ? sniffMime(msg->data) : msg->mime);
    }
    if (route("GET", {"forward-media", "*"})) {
        if (auto r = needLogin())
            return *r;
        // The route's "*" accepts any text, so the shape of a handle is checked here: 32
        // lower-case hex digits, as randomHex(16) produces them.
        static const QRegularExpression handleRule(QStringLiteral("^[0-9a-f]{32}$"));
        const QString handle = seg[1];
        if (!handleRule.match(handle).hasMatch() || !m.forwarded.contains(handle))
            return fail(404, QStringLiteral("没有找到转发的媒体"));
        const Model::Forwarded f = m.forwarded.value(handle);
        return bytesReply(f.bytes, f.mime.isEmpty() ? sniffMime(f.bytes) : f.mime);
    }

    // ----- Groups -------------------------------------------------------------------------
    auto memberGroup = [&](int groupId) -> std::optional<Reply> {
        // An unknown group gives 404, and one the viewer does not belong to gives 403.
        if (!m.groups.contains(groupId))
            return fail(404, QStringLiteral("群聊不存在"));
        if (!m.groups.value(groupId).members.contains(viewer))
            return fail(403, QStringLiteral("你不在这个群里"));
        return std::nullopt;
    };
    auto ownerGroup = [&](int groupId, const QString &refusal) -> std::optional<Reply> {
        // Membership is tested first, so an outsider gets the membership message and "refusal" is
        // seen only by members who are not the owner.
        if (auto r = memberGroup(groupId))
            return r;
        if (m.groups.value(groupId).ownerId != viewer)
            return fail(403, refusal);
        return std::nullopt;
    };
    auto groupNameFrom = [&](QString &name) -> std::optional<Reply> {
        if (!body.value(QStringLiteral("name")).isString())
            return fail(400, QStringLiteral("群名不能为空"));
        // The trimmed name is what gets stored, and the limit applies to it. It is shared by
        // creating and renaming, so both follow the same rules.
        name = textField("name").trimmed();
        if (name.isEmpty())
            return fail(400, QStringLiteral("群名不能为空"));
        if (name.size() > MaxGroupName)
            return fail(400, QStringLiteral("群名最多 %1 个字").arg(MaxGroupName));
        return std::nullopt;
    };

    if (match({"groups"})) {
        pathKnown = true;
        if (verb == "GET") {
            if (auto r = needLogin())
                return *r;
            // Pairs the finished JSON with the id of the newest message, which is needed for
            // sorting but is not sent.
            struct Entry
            {
                QJsonObject json;
                int order;
            };
            QList<Entry> entries;
            for (const Model::Group &g : m.groups) {
                if (!g.members.contains(viewer))
                    continue;
                const Model::Message *last = nullptr;
                // Goes backward from the newest message overall and stops at the first that
                // belongs to this group.
                for (auto it = m.messages.cend(); it != m.messages.cbegin();) {
                    --it;
                    if (it->groupId == g.id) {
                        last = &it.value();
                        break;
                    }
                }
                // A group without messages shows an empty text and its creation time, so a new
                // group still sorts to a sensible place.
                entries.append({QJsonObject{{QStringLiteral("id"), g.id},
                                            {QStringLiteral("name"), g.name},
                                            {QStringLiteral("ownerId"), g.ownerId},
                                            {QStringLiteral("memberCount"), int(g.members.size())},
                                            {QStringLiteral("unread"), m.groupUnread(g, viewer)},
                                            {QStringLiteral("lastBody"), last ? m.lastBody(*last) : QString()},
                                            {QStringLiteral("lastAt"), Model::stamp(last ? last->created : g.created)}},
                                last ? last->id : 0});
            }
            // The times are compared as text, which works because stamp() writes year first with
            // fixed widths. They are exact only to the second, so the message id settles the rest.
            std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
                const QString ta = a.json.value(QStringLiteral("lastAt")).toString();
                const QString tb = b.json.value(QStringLiteral("lastAt")).toString();
                return ta != tb ? ta > tb : a.order > b.order;
            });
            QJsonArray out;
            for (const Entry &e : entries)
                out.append(e.json);
            return ok({{QStringLiteral("groups"), out}});
        }
        if (verb == "POST") {
            if (auto r = needLogin())
                return *r;
            QString name;
            if (auto r = groupNameFrom(name))
                return *r;
            const QJsonValue membersValue = body.value(QStringLiteral("members"));
            // The list may be left out, which makes a group of the owner alone, but a value of
            // another type is an error.
            if (!membersValue.isArray() && !membersValue.isUndefined())
                return fail(400, QStringLiteral("成员列表不对"));
            QList<int> members;
            for (const QJsonValue &v : membersValue.toArray()) {
                const auto id = jsonInt(v);
                if (!id || *id <= 0)
                    return fail(400, QStringLiteral("成员列表不对"));
                // Stricter than createGroup(), which would skip an unknown user silently.
                if (!m.users.contains(*id))
                    return fail(400, QStringLiteral("成员 %1 不存在").arg(*id));
                // Counts the ids as sent, before duplicates are dropped: the 501st entry is
                // refused even if it repeats an earlier one.
                if (members.size() >= 500)
                    return fail(400, QStringLiteral("群成员太多了"));
                members.append(*id);
            }
            const int id = createGroup(viewer, name, members);
            return ok({{QStringLiteral("group"), QJsonObject{{QStringLiteral("id"), id},
                                                             {QStringLiteral("name"), name},
                                                             {QStringLiteral("ownerId"), viewer}}}});
        }
    }
    if (match({"groups", "#", "messages"})) {
        pathKnown = true;
        // Copied because it is used under both methods below.
        const int groupId = ids[0];
        if (verb == "GET") {
            if (auto r = needLogin())
                return *r;
            if (auto r = memberGroup(groupId))
                return *r;
            const QString sinceText = queryText(QStringLiteral("since"));
            int since = 0;
            if (!sinceText.isEmpty()) {
                bool okNumber = false;
                since = sinceText.toInt(&okNumber);
                if (!okNumber || since < 0)
                    return fail(400, QStringLiteral("since 不对"));
            }
            QList<const Model::Message *> found;
            // Lists every recalled message of the group, whatever "since" says: a recall can
            // concern a message the client fetched long ago and would not ask for again.
            QJsonArray recalledIds;
            for (auto it = m.messages.cbegin(); it != m.messages.cend(); ++it) {
                if (it->groupId != groupId)
                    continue;
                if (it->recalled)
                    recalledIds.append(it->id);
                // A recalled message that is newer than "since" also appears in the normal list,
                // with its contents blanked.
                if (it->id > since)
                    found.append(&it.value());
            }
            // Keeps the newest, as for private messages. The list of recalled ids is not
            // shortened.
            if (found.size() > m.messageListLimit)
                found = found.mid(found.size() - m.messageListLimit);
            QJsonArray out;
            for (const Model::Message *msg : found)
                out.append(m.messageJson(*msg, viewer));
            return ok({{QStringLiteral("messages"), out}, {QStringLiteral("recalledIds"), recalledIds}});
        }
        if (verb == "POST") {
            if (auto r = needLogin())
                return *r;
            if (auto r = memberGroup(groupId))
                return *r;
            Model::Message msg;
            msg.groupId = groupId;
            msg.from = viewer;
            return body.contains(QStringLiteral("data")) ? storeMediaMessage(msg) : storeTextMessage(msg);
        }
    }
    if (route("POST", {"groups", "#", "files"})) {
        if (auto r = needLogin())
            return *r;
        if (auto r = memberGroup(ids[0]))
            return *r;
        // The path ends in "/files", which is what kept the body from being parsed as JSON
        // earlier.
        Model::Message msg;
        msg.groupId = ids[0];
        msg.from = viewer;
        return storeFileMessage(msg);
    }
    auto groupMessage = [&](int groupId, int messageId, const Model::Message *&out) -> std::optional<Reply> {
        // The message has to belong to the group in the path; otherwise membership in one group
        // would open the messages of another.
        const auto it = m.messages.constFind(messageId);
        if (it == m.messages.cend() || it->groupId != groupId)
            return fail(404, QStringLiteral("消息不存在"));
        out = &it.value();
        return std::nullopt;
    };
    if (route("POST", {"groups", "#", "messages", "#", "recall"})) {
        if (auto r = needLogin())
            return *r;
        if (auto r = memberGroup(ids[0]))
            return *r;
        const Model::Message *msg = nullptr;
        if (auto r = groupMessage(ids[0], ids[1], msg))
            return *r;
        // As with private messages, a repeated recall is simply confirmed.
        if (msg->recalled)
            return ok();
        // The sender alone may recall; the group's owner has no special right here.
        if (auto r = recallAllowed(*msg))
            return *r;
        m.messages[ids[1]].recalled = true;
        return ok();
    }
    if (route("GET", {"groups", "#", "messages", "#", "image"})) {
        if (auto r = needLogin())
            return *r;
        if (auto r = memberGroup(ids[0]))
            return *r;
        const Model::Message *msg = nullptr;
        if (auto r = groupMessage(ids[0], ids[1], msg))
            return *r;
        if (msg->recalled || msg->data.isEmpty())
            return fail(404, QStringLiteral("没有媒体"));
        // Despite the path's last word, this serves the data of any kind of group message, files
        // and voice included, with the stored type.
        return bytesReply(msg->data, msg->mime.isEmpty() ? sniffMime(msg->data) : msg->mime);
    }
    if (route("POST", {"groups", "#", "read"})) {
        if (auto r = needLogin())
            return *r;
        if (auto r = memberGroup(ids[0]))
            return *r;
        // Stays 0 for a group without messages, which is the same as having no read mark.
        int newest = 0;
        for (const Model::Message &msg : m.messages)
            if (msg.groupId == ids[0])
                newest = qMax(newest, msg.id);
        // Moves the viewer's mark to the newest message present now, so later ones count as unread
        // again.
        m.groups[ids[0]].lastRead[viewer] = newest;
        return ok();
    }
    if (route("GET", {"groups", "#", "members"})) {
        if (auto r = needLogin())
            return *r;
        if (auto r = memberGroup(ids[0]))
            return *r;
        const Model::Group &g = m.groups[ids[0]];
        QJsonArray out;
        // Keeps the stored order, with the owner first and then the others as they joined.
        for (int id : g.members) {
            QJsonObject u = m.listUser(id, viewer);
            u.insert(QStringLiteral("isOwner"), id == g.ownerId);
            out.append(u);
        }
        return ok({{QStringLiteral("ownerId"), g.ownerId}, {QStringLiteral("name"), g.name}, {QStringLiteral("members"), out}});
    }
    if (route("POST", {"groups", "#", "rename"})) {
        if (auto r = needLogin())
            return *r;
        // The right is checked before the name, so a member who is not the owner gets 403 even for
        // an invalid name.
        if (auto r = ownerGroup(ids[0], QStringLiteral("只有群主可以改群名")))
            return *r;
        QString name;
        if (auto r = groupNameFrom(name))
            return *r;
        m.groups[ids[0]].name = name;
        return ok({{QStringLiteral("name"), name}});
    }
    if (route("POST", {"groups", "#", "kick"})) {
        if (auto r = needLogin())
            return *r;
        if (auto r = ownerGroup(ids[0], QStringLiteral("只有群主可以移出成员")))
            return *r;
        const auto target = jsonInt(body.value(QStringLiteral("user")));
        if (!target || *target <= 0)
            return fail(400, QStringLiteral("缺少要移出的成员"));
        // The owner cannot be removed; removeGroupMember() would ignore the request, and here it
        // gets a clear answer.
        if (*target == viewer)
            return fail(400, QStringLiteral("不能把自己移出群聊"));
        // Checked because removing someone who is not there would otherwise look like success.
        if (!m.groups.value(ids[0]).members.contains(*target))
            return fail(404, QStringLiteral("对方不在群里"));
        removeGroupMember(ids[0], *target);
        return ok();
    }
    if (route("POST", {"groups", "#", "leave"})) {
        if (auto r = needLogin())
            return *r;
        if (auto r = memberGroup(ids[0]))
            return *r;
        // A group must keep its owner, so the owner can only disband it.
        if (m.groups.value(ids[0]).ownerId == viewer)
            return fail(400, QStringLiteral("群主不能退群，可以解散群聊"));
        removeGroupMember(ids[0], viewer);
        return ok();
    }
    if (route("POST", {"groups", "#", "disband"})) {
        if (auto r = needLogin())
            return *r;
        if (auto r = ownerGroup(ids[0], QStringLiteral("只有群主可以解散群聊")))
            return *r;
        // The messages go together with the group, so that none is left pointing to a group that
        // no longer exists. Media already copied for forwarding is not affected.
        for (auto it = m.messages.begin(); it != m.messages.end();) {
            if (it->groupId == ids[0])
                it = m.messages.erase(it);
            else
                ++it;
        }
        m.groups.remove(ids[0]);
        return ok();
    }

    // ----- Stickers --------------------------------------------------------------------
    if (match({"stickers"})) {
        pathKnown = true;
        if (verb == "GET") {
            if (auto r = needLogin())
                return *r;
            // Lists ids and times only; each picture is fetched through its own route.
            QJsonArray out;
            for (const Model::Sticker &s : m.stickers)
                if (s.ownerId == viewer)
                    out.append(QJsonObject{{QStringLiteral("id"), s.id}, {QStringLiteral("createdAt"), Model::stamp(s.created)}});
            return ok({{QStringLiteral("stickers"), out}});
        }
        if (verb == "POST") {
            if (auto r = needLogin())
                return *r;
            const auto data = decodeBase64(body.value(QStringLiteral("data")));
            if (!data)
                return fail(400, QStringLiteral("图片数据不对"));
            // Size, decoding and number are checked in this order, so a bad picture is reported as
            // such even when the collection is full.
            if (data->size() > MaxStickerBytes)
                return fail(413, QStringLiteral("表情图片太大了"));
            if (!isPicture(*data))
                return fail(400, QStringLiteral("这不是一张能识别的图片"));
            // With 200 stored the next one is refused; deleting one makes room again.
            if (stickersOf(viewer).size() >= MaxStickers)
                return fail(400, QStringLiteral("表情最多存 %1 个").arg(MaxStickers));
            const int id = addSticker(viewer, *data);
            return ok({{QStringLiteral("sticker"), QJsonObject{{QStringLiteral("id"), id}}}});
        }
    }
    if (route("DELETE", {"stickers", "#"})) {
        if (auto r = needLogin())
            return *r;
        if (!m.stickers.contains(ids[0]))
            return fail(404, QStringLiteral("表情不存在"));
        // Deleting someone else's sticker gives 403, while fetching its picture below gives 404 as
        // if it did not exist.
        if (m.stickers.value(ids[0]).ownerId != viewer)
            return fail(403, QStringLiteral("只能删除自己的表情"));
        m.stickers.remove(ids[0]);
        return ok();
    }
    if (route("GET", {"stickers", "#", "image"})) {
        if (auto r = needLogin())
            return *r;
        if (!m.stickers.contains(ids[0]) || m.stickers.value(ids[0]).ownerId != viewer)
            return fail(404, QStringLiteral("表情不存在"));
        const QByteArray bytes = m.stickers.value(ids[0]).bytes;
        return bytesReply(bytes, sniffMime(bytes));
    }

    // ----- Notifications -------------------------------------------------------------------
    if (route("GET", {"notifications"})) {
        if (auto r = needLogin())
            return *r;
        QJsonArray out;
        // Newest first. Looking at the list does not mark anything as read; that takes the
        // separate request below.
        for (auto it = m.notifications.cend(); it != m.notifications.cbegin();) {
            --it;
            if (it->userId == viewer)
                out.append(QJsonObject{{QStringLiteral("id"), it->id}, {QStringLiteral("title"), it->title},
                                       {QStringLiteral("body"), it->body},
                                       {QStringLiteral("createdAt"), Model::stamp(it->created)},
                                       {QStringLiteral("read"), it->read}});
        }
        return ok({{QStringLiteral("notifications"), out}, {QStringLiteral("unread"), unreadNotifications(viewer)}});
    }
    if (route("POST", {"notifications", "read"})) {
        if (auto r = needLogin())
            return *r;
        // Marks all of the viewer's notifications at once; there is no way here to mark a single
        // one. The loop variable is a reference, so the stored records change.
        for (Model::Notification &n : m.notifications)
            if (n.userId == viewer)
                n.read = true;
        return ok();
    }

    // Reached when no route answered. If the path was known, the method was the wrong one and the
    // answer is 405; otherwise the address does not exist.
    if (pathKnown)
        return fail(405, QStringLiteral("不支持这个请求方式"));
    return fail(404, QStringLiteral("没有这个接口"));
}
