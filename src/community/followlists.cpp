/*
 * Turns a follow-list reply into user records, and makes the texts and cards that show them. The
 * reading step trims the strings and puts defaults in place of missing fields, so the card builder
 * works from settled values and shortens just the copies it displays. The functions with a
 * followers flag serve both lists: true is for the users who follow the signed-in user, false for
 * those they follow.
 */
#include "community/followlists.h"

#include "community/communitycards.h"
#include "community/communitywidgets.h"
#include "ui/displaytext.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QString FollowListUser::displayName() const
{
    return nickname.isEmpty() ? username : nickname;
}

FollowListAnswer readFollowList(const QJsonObject &reply)
{
    FollowListAnswer answer;
    const QJsonArray users = reply.value(QLatin1String("users")).toArray();
    // Taken before the entries are filtered: for three entries of which one is a plain string,
    // count is 3 while users holds two.
    answer.count = int(users.size());
    // The bound is tested against the accepted users, not the index, so a skipped entry does not
    // use up a place.
    for (qsizetype i = 0; i < users.size() && answer.users.size() < kFollowListBound; ++i) {
        const QJsonValue value = users.at(i);
        if (!value.isObject())
            continue;
        const QJsonObject o = value.toObject();
        FollowListUser user;
        user.id = o.value(QLatin1String("id")).toInt(0);
        user.nickname = o.value(QLatin1String("nickname")).toString().trimmed();
        user.username = o.value(QLatin1String("username")).toString().trimmed();
        // A missing or non-numeric level reads as 1, as in the struct's own default; a missing id
        // above reads as 0.
        user.level = o.value(QLatin1String("level")).toInt(1);
        user.levelTitle = o.value(QLatin1String("levelTitle")).toString().trimmed();
        user.levelColor = o.value(QLatin1String("levelColor")).toString().trimmed();
        user.hasAvatar = o.value(QLatin1String("hasAvatar")).toBool(false);
        user.avatarVersion = o.value(QLatin1String("avatarVersion")).toInt(0);
        user.isAdmin = o.value(QLatin1String("isAdmin")).toBool(false);
        answer.users.append(user);
    }
    return answer;
}

namespace followtext {

QString windowTitle(bool followers)
{
    return followers ? QStringLiteral("关注我的人") : QStringLiteral("我关注的人");
}

QString header(bool followers)
{
    return followers ? QStringLiteral("关注我的") : QStringLiteral("我关注的");
}

QString headerWithCount(bool followers, int count)
{
    return QStringLiteral("%1 · %2").arg(header(followers)).arg(count);
}

QString empty(bool followers)
{
    return followers ? QStringLiteral("还没有粉丝。") : QStringLiteral("还没有关注的人。");
}

QString failure(const QString &error)
{
    return error.isEmpty() ? QStringLiteral("没能读取，稍后再试。") : error;
}

QString meta(const QString &username)
{
    return username.isEmpty() ? QString() : QStringLiteral("@%1").arg(username);
}

}  // namespace followtext

FollowCardWidgets buildFollowCard(const FollowListUser &user, const QString &themeId, QWidget *parent)
{
    FollowCardWidgets w;
    w.card = ui::styledBox("communityCard", parent);
    auto *layout = new QHBoxLayout(w.card);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(10);
    // One shortened name serves both the avatar's initials and the label; the record itself keeps
    // the full name.
    const QString name = cutWithEllipsis(user.displayName(), ShownNameLength);
    w.avatar = ui::initialsAvatar(name, 34, themeId, w.card);
    layout->addWidget(w.avatar, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    w.name = ui::plainLabel(name, "commAuthor", w.card);
    column->addLayout(
        communitywidget::authorNameRow(w.name, user.level, cutWithEllipsis(user.levelTitle, ShownNameLength),
                                       user.levelColor, user.isAdmin, w.card));
    // Without an account name this label is still added, with empty text.
    column->addWidget(
        ui::plainLabel(followtext::meta(cutWithEllipsis(user.username, ShownNameLength)), "commMeta", w.card));
    // The stretch of 1 gives this column the spare width, which keeps the chat button at the far
    // edge.
    layout->addLayout(column, 1);

    w.chat = ui::pointerButton(QStringLiteral("私聊"), "ghostButton", w.card);
    layout->addWidget(w.chat, 0, Qt::AlignVCenter);
    return w;
}

void showFollowListMessage(QVBoxLayout *list, const QString &text)
{
    auto *label = ui::plainLabel(text, "meEmpty", list->parentWidget());
    label->setWordWrap(true);
    // Index 0 places the message ahead of whatever the layout already holds. The layout must
    // already belong to a widget, as the label takes that widget for its parent.
    list->insertWidget(0, label);
}
