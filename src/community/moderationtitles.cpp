/*
 * Turns the service's JSON reply to a submission into the words and the verdict a dialog shows.
 * The reply is read through textOf, so a missing or non-text value compares as empty and falls
 * through to the last case instead of failing.
 */
#include "community/moderationtitles.h"

#include <QJsonValue>

namespace {

QString textOf(const QJsonObject &reply, const char *key)
{
    return reply.value(QLatin1String(key)).toString();
}

}  // namespace

QString moderationDialogTitle(const QJsonObject &reply)
{
    const QString m = textOf(reply, "moderation");
    if (m == QLatin1String("approved"))
        return QStringLiteral("AI 审核通过");
    if (m == QLatin1String("uncertain"))
        return QStringLiteral("AI 审核中 · 已转人工");
    if (m == QLatin1String("unavailable"))
        return QStringLiteral("AI 审核不可用 · 已转人工");
    if (m == QLatin1String("manual"))
        return QStringLiteral("已转人工审核");
    // Reached when "moderation" is empty or none of the words above. A "rejected" status would get
    // the neutral title below, so the caller tests moderationRejected first.
    if (textOf(reply, "status") == QLatin1String("approved"))
        return QStringLiteral("AI 审核通过");
    return QStringLiteral("已提交审核");
}

bool moderationRejected(const QJsonObject &reply)
{
    return textOf(reply, "status") == QLatin1String("rejected");
}

QString moderationMessage(const QJsonObject &reply, const QString &fallback)
{
    const QString message = textOf(reply, "message").trimmed();
    return message.isEmpty() ? fallback : message;
}

QString moderationWaitingText()
{
    return QStringLiteral("AI 审核中…");
}
