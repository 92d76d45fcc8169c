/*
 * Reads service times into UTC first; local time and display text are derived from that one
 * instant.
 */
#include "community/communitytime.h"

QDateTime parseServiceTimeUtc(const QString &serviceTime)
{
    const QString text = serviceTime.trimmed();
    if (text.isEmpty())
        return QDateTime();
    QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    if (!time.isValid())
        time = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!time.isValid())
        return QDateTime();
    // A text without a zone parses as local time. setTimeSpec relabels it without moving the
    // clock: 08:00 stays 08:00 UTC, while 08:00+08:00 skips this and becomes 00:00 UTC.
    if (time.timeSpec() == Qt::LocalTime)
        time.setTimeSpec(Qt::UTC);
    return time.toUTC();
}

QDateTime parseServiceTime(const QString &serviceTime)
{
    const QDateTime time = parseServiceTimeUtc(serviceTime);
    return time.isValid() ? time.toLocalTime() : QDateTime();
}

QString communityTimeText(const QString &serviceTime)
{
    const QDateTime time = parseServiceTime(serviceTime);
    if (!time.isValid())
        return serviceTime.trimmed();
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}
