#pragma once

#include <QList>
#include <QString>

class QJsonObject;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The two follow lists of the signed-in user: the users they follow and the
// users who follow them.

// One user of a list, read from the service's list form.
struct FollowListUser
{
    int id = 0;
    QString nickname;  // trimmed
    QString username;  // trimmed
    int level = 1;
    QString levelTitle;
    QString levelColor;
    bool hasAvatar = false;
    int avatarVersion = 0;
    bool isAdmin = false;

    // The nickname, or the account name when there is none.
    QString displayName() const;
};

// The answer of a list request: the number of entries of "users" as sent,
// and those that are objects, in the service's order, up to the bound (the
// rest is ignored).
constexpr int kFollowListBound = 2000;
struct FollowListAnswer
{
    int count = 0;
    QList<FollowListUser> users;
};

FollowListAnswer readFollowList(const QJsonObject &reply);

namespace followtext {

QString windowTitle(bool followers);           // "关注我的人" / "我关注的人"
QString header(bool followers);                // "关注我的" / "我关注的"
QString headerWithCount(bool followers, int count);  // "关注我的 · 3"
QString empty(bool followers);                 // "还没有粉丝。" / "还没有关注的人。"
QString failure(const QString &error);         // the error, or "没能读取，稍后再试。"
QString meta(const QString &username);         // "@name", or empty

}  // namespace followtext

// The widgets of one user's card; the window adds the avatar picture, the
// profile clicks and the chat button's action.
struct FollowCardWidgets
{
    QWidget *card = nullptr;   // "communityCard"
    QLabel *avatar = nullptr;  // 34 × 34 initials
    QLabel *name = nullptr;    // "commAuthor"
    QPushButton *chat = nullptr;  // "私聊"
};

// The card; the name and the account name are cut to 200 units where they
// show, with "…".
FollowCardWidgets buildFollowCard(const FollowListUser &user, const QString &themeId, QWidget *parent);

// Puts a message at the top of the list: the failure or the empty text.
void showFollowListMessage(QVBoxLayout *list, const QString &text);
