#pragma once

#include <QMetaType>
#include <QString>

// Value records of the community service's post, comment and user objects.
// Each field carries the name of its JSON key (CommunityUser::followingCount
// is the one exception: it is the numeric form of the key "following").
// CommunityClient::postFromJson, commentFromJson and userFromJson fill them;
// a missing key or a value of another JSON type leaves the default below.

struct CommunityPost
{
    int id = 0;
    int authorId = 0;
    QString author;
    QString title;
    QString body;
    QString kind;  // "post" for a written post, "work" for a shared story excerpt
    QString tag;
    bool hasImage = false;
    bool favorited = false;
    int likes = 0;
    bool liked = false;
    int comments = 0;
    bool following = false;  // the signed-in user follows the author
    bool authorHasAvatar = false;
    int authorAvatarVersion = 0;
    int authorLevel = 1;
    QString authorLevelTitle;
    QString authorLevelColor;
    bool authorIsAdmin = false;
    QString createdAt;
};

struct CommunityComment
{
    int id = 0;
    int parentId = 0;  // 0 for a top-level comment
    int authorId = 0;
    QString author;
    QString body;
    QString replyToAuthor;
    bool authorHasAvatar = false;
    int authorAvatarVersion = 0;
    int authorLevel = 1;
    QString authorLevelTitle;
    QString authorLevelColor;
    bool authorIsAdmin = false;
    QString createdAt;
};

// A default-constructed user (id 0) stands for "no user".
struct CommunityUser
{
    int id = 0;
    QString username;
    QString nickname;
    QString joinedAt;
    bool hasAvatar = false;
    int avatarVersion = 0;
    QString avatarStatus = QStringLiteral("approved");  // or "pending" while under review
    bool isAdmin = false;
    int level = 1;
    QString levelTitle;
    QString levelColor;
    int levelExp = 0;
    int levelNextExp = 0;
    int playedStories = 0;
    int postsCount = 0;
    bool following = false;  // "following" when it is a boolean
    bool hasBackground = false;
    int backgroundVersion = 0;
    QString backgroundPreset;
    int followers = 0;
    int followingCount = 0;  // "following" when it is a number
    bool isFollowing = false;
    bool isSelf = false;
};

Q_DECLARE_METATYPE(CommunityPost)
Q_DECLARE_METATYPE(CommunityComment)
Q_DECLARE_METATYPE(CommunityUser)
