/*
 * Builds the Me page's texts and the saved-story list's height from plain values, with no widgets
 * and no state kept between calls. Values go into a text through a single arg() call, so a "%1"
 * inside a name or title is not replaced by a later one.
 */
#include "account/mepagetext.h"

#include "story/setup/savedstories.h"

#include <algorithm>

QString levelBadgeText(int level, const QString &title)
{
    // One arg() for all values: a "%1" inside the title stays text.
    return QStringLiteral("Lv.%1 %2").arg(QString::number(level), title);
}

QString signedOutBadgeText()
{
    return QStringLiteral("Lv.1 初入栎湾");
}

QString heroLevelText(int level, const QString &title, int exp, int nextExp)
{
    // Level 9 with nextExp 0 already reads as full, while level 9 with nextExp 500 still shows its
    // experience.
    if (level > 9 || nextExp < 1)
        return QStringLiteral("Lv.%1 %2 · 已满级").arg(QString::number(level), title);
    return QStringLiteral("Lv.%1 %2 · 经验 %3 / %4")
        .arg(QString::number(level), title, QString::number(exp), QString::number(nextExp));
}

QString heroMetaText(const HeroMetaInput &input)
{
    if (input.signedIn) {
        QString text = QStringLiteral("@%1 · 社区已登录 · 加入于 %2").arg(input.username, input.joined);
        if (input.avatarPending)
            text += QStringLiteral(" · 头像审核中");
        return text;
    }
    // Reached only when not signed in, so a held token never hides a signed-in account.
    if (input.tokenHeld)
        return QStringLiteral("网络未连接 · 加入于 %1").arg(input.joined);
    return QStringLiteral("本地玩家 · 未登录社区 · 加入于 %1").arg(input.joined);
}

QString lastPlayedText(const QString &lastPlayed)
{
    const QString date = lastPlayed.left(10);
    return date.isEmpty() ? QStringLiteral("—") : date;
}

QString savedStoryRowText(const SessionInfo &info)
{
    QString text = sessionDisplayTitle(info.title);
    if (info.pin)
        text.prepend(QStringLiteral("📌 "));
    const QString player = info.profile.trimmed();
    if (!player.isEmpty())
        text += QStringLiteral(" · ") + player;
    return text;
}

int savedStoryListHeight(int rows)
{
    if (rows <= 0)
        return 0;
    // Five rows give 206 and six give exactly 246; seven would need 286 and are held at 246.
    return std::min(rows * kSavedStoryRowHeight + 6, kSavedStoryListMaxHeight);
}

QString savedStoriesTitle(int rows)
{
    return QStringLiteral("所有存档 · %1").arg(rows);
}
