/*
 * Turns JSON objects of the community service into post, comment and user records. Each conversion
 * starts from a record with its default values and passes one field after another to three small
 * readers, which overwrite a field only when the JSON value has the right type. Bad or missing
 * input therefore never stops a conversion: it costs one field, and the others are still read. No
 * errors are reported, so a caller that must tell a real object from an empty one has to look at
 * the result, for example at an id that is still 0.
 */
#include "services/communityclient.h"

#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace {

// A JSON number with a whole value inside the 32-bit range; anything else
// (strings of digits, fractions, null, huge values) keeps the default.
void readInt(const QJsonObject &object, QLatin1String key, int &field)
{
    // A missing key gives an undefined value, which fails the type test below just as a wrong type
    // does.
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return;
    const double number = value.toDouble();
    // JSON does not tell 3 from 3.0, so both are accepted as 3, while 3.5 is refused instead of
    // being cut to 3.
    if (!std::isfinite(number) || std::trunc(number) != number)
        return;
    // Must come before the cast, because converting a double outside the int range is undefined in
    // C++. A double holds both limits exactly: 2147483647 is kept and 2147483648 leaves the
    // default.
    if (number < double(std::numeric_limits<int>::min()) || number > double(std::numeric_limits<int>::max()))
        return;
    field = int(number);
}

// Accepts true and false alone; 0, 1 or the text "true" leave the field as it was.
void readBool(const QJsonObject &object, QLatin1String key, bool &field)
{
    const QJsonValue value = object.value(key);
    if (value.isBool())
        field = value.toBool();
}

// An empty JSON string is still a string and replaces the default, whereas null or a missing key
// does not. userFromJson has to allow for that difference.
void readText(const QJsonObject &object, QLatin1String key, QString &field)
{
    const QJsonValue value = object.value(key);
    if (value.isString())
        field = value.toString();
}

}  // namespace

// An empty object gives a post with id 0 and authorLevel 1, the defaults of the record. A new
// field needs a line here as well as a member in CommunityPost.
CommunityPost CommunityClient::postFromJson(const QJsonObject &object)
{
    CommunityPost post;
    readInt(object, QLatin1String("id"), post.id);
    readInt(object, QLatin1String("authorId"), post.authorId);
    readText(object, QLatin1String("author"), post.author);
    readText(object, QLatin1String("title"), post.title);
    readText(object, QLatin1String("body"), post.body);
    readText(object, QLatin1String("kind"), post.kind);
    readText(object, QLatin1String("tag"), post.tag);
    readBool(object, QLatin1String("hasImage"), post.hasImage);
    readBool(object, QLatin1String("favorited"), post.favorited);
    readInt(object, QLatin1String("likes"), post.likes);
    readBool(object, QLatin1String("liked"), post.liked);
    readInt(object, QLatin1String("comments"), post.comments);
    readBool(object, QLatin1String("following"), post.following);
    readBool(object, QLatin1String("authorHasAvatar"), post.authorHasAvatar);
    readInt(object, QLatin1String("authorAvatarVersion"), post.authorAvatarVersion);
    readInt(object, QLatin1String("authorLevel"), post.authorLevel);
    readText(object, QLatin1String("authorLevelTitle"), post.authorLevelTitle);
    readText(object, QLatin1String("authorLevelColor"), post.authorLevelColor);
    readBool(object, QLatin1String("authorIsAdmin"), post.authorIsAdmin);
    readText(object, QLatin1String("createdAt"), post.createdAt);
    return post;
}

// Without a "parentId" the comment stays at 0 and so counts as top-level.
CommunityComment CommunityClient::commentFromJson(const QJsonObject &object)
{
    CommunityComment comment;
    readInt(object, QLatin1String("id"), comment.id);
    readInt(object, QLatin1String("parentId"), comment.parentId);
    readInt(object, QLatin1String("authorId"), comment.authorId);
    readText(object, QLatin1String("author"), comment.author);
    readText(object, QLatin1String("body"), comment.body);
    readText(object, QLatin1String("replyToAuthor"), comment.replyToAuthor);
    readBool(object, QLatin1String("authorHasAvatar"), comment.authorHasAvatar);
    readInt(object, QLatin1String("authorAvatarVersion"), comment.authorAvatarVersion);
    readInt(object, QLatin1String("authorLevel"), comment.authorLevel);
    readText(object, QLatin1String("authorLevelTitle"), comment.authorLevelTitle);
    readText(object, QLatin1String("authorLevelColor"), comment.authorLevelColor);
    readBool(object, QLatin1String("authorIsAdmin"), comment.authorIsAdmin);
    readText(object, QLatin1String("createdAt"), comment.createdAt);
    return comment;
}

// Serves lists, search hits and profiles alike. Keys that one of these forms lacks just keep their
// defaults.
CommunityUser CommunityClient::userFromJson(const QJsonObject &object)
{
    CommunityUser user;
    readInt(object, QLatin1String("id"), user.id);
    readText(object, QLatin1String("username"), user.username);
    readText(object, QLatin1String("nickname"), user.nickname);
    readText(object, QLatin1String("joinedAt"), user.joinedAt);
    readBool(object, QLatin1String("hasAvatar"), user.hasAvatar);
    readInt(object, QLatin1String("avatarVersion"), user.avatarVersion);
    readText(object, QLatin1String("avatarStatus"), user.avatarStatus);
    // A missing status already keeps the default "approved", but an empty string sent by the
    // service has overwritten it by now. This puts it back, so the status is never empty.
    if (user.avatarStatus.isEmpty())
        user.avatarStatus = QStringLiteral("approved");
    readBool(object, QLatin1String("isAdmin"), user.isAdmin);
    readInt(object, QLatin1String("level"), user.level);
    readText(object, QLatin1String("levelTitle"), user.levelTitle);
    readText(object, QLatin1String("levelColor"), user.levelColor);
    readInt(object, QLatin1String("levelExp"), user.levelExp);
    readInt(object, QLatin1String("levelNextExp"), user.levelNextExp);
    readInt(object, QLatin1String("playedStories"), user.playedStories);
    readInt(object, QLatin1String("postsCount"), user.postsCount);
    // "following" is a flag in lists and search hits (the viewer follows this
    // user) and a count in a profile (how many users this user follows).
    const QJsonValue following = object.value(QLatin1String("following"));
    // The JSON type decides the target: true sets the flag and leaves followingCount at 0, while
    // 12 sets the count to 12 and leaves the flag false. A number still passes through readInt, so
    // 12.5 changes neither.
    if (following.isBool())
        user.following = following.toBool();
    else if (following.isDouble())
        readInt(object, QLatin1String("following"), user.followingCount);
    readBool(object, QLatin1String("hasBackground"), user.hasBackground);
    readInt(object, QLatin1String("backgroundVersion"), user.backgroundVersion);
    readText(object, QLatin1String("backgroundPreset"), user.backgroundPreset);
    readInt(object, QLatin1String("followers"), user.followers);
    // A key of its own, read independently: it does not alter the "following" flag set above, nor
    // the other way round.
    readBool(object, QLatin1String("isFollowing"), user.isFollowing);
    readBool(object, QLatin1String("isSelf"), user.isSelf);
    return user;
}
