#include "messages/notificationrules.h"

#include <algorithm>

QString chatBannerTitle(const QString &name, bool isGroup)
{
    if (name.isEmpty())
        return isGroup ? QStringLiteral("群聊有新消息") : QStringLiteral("新消息");
    return name + (isGroup ? QStringLiteral(" 有新消息") : QStringLiteral(" 发来消息"));
}

QString chatBannerBody(const QString &lastBody, bool isGroup)
{
    if (!lastBody.isEmpty())
        return lastBody;
    return isGroup ? QStringLiteral("群里来新消息了") : QStringLiteral("发来一条新消息");
}

int chatBannerWidth(int referenceWidth)
{
    return std::max(240, std::min(430, referenceWidth - 48));
}

AnnounceWay announceWay(bool windowActive, bool modalActive, bool minimized)
{
    AnnounceWay way;
    way.banner = windowActive || modalActive;
    way.sound = !windowActive || minimized;
    return way;
}

MessageBadge messageBadge(int total)
{
    if (total > 0)
        return {QStringLiteral("消息 · %1").arg(total), QStringLiteral("%1 条未读（私聊、群聊 + 审核通知）").arg(total)};
    return {QStringLiteral("消息"), QStringLiteral("私聊、群聊和审核通知")};
}

QString notifyToastText(int count)
{
    return QStringLiteral("有 %1 条审核结果，点这里查看").arg(count);
}

int notifyToastMaxWidth(int windowWidth)
{
    return std::max(160, std::min(420, windowWidth - 80));
}

QPoint notifyToastPosition(const QSize &window, const QSize &toast)
{
    return QPoint(std::max(16, window.width() - toast.width() - 32), std::max(16, window.height() - toast.height() - 104));
}

bool raisesNotifyToast(int previousSeen, int notify, bool messagesPageInFront)
{
    return previousSeen != -1 && notify > previousSeen && !messagesPageInFront;
}
