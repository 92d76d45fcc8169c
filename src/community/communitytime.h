#pragma once

#include <QDateTime>
#include <QString>

// A service time (ISO 8601, or "yyyy-MM-dd HH:mm:ss"; UTC when it names no
// zone) in local time; invalid when the text is blank or unreadable.
QDateTime parseServiceTime(const QString &serviceTime);
// The same instant in UTC (cheaper: no local-zone lookup).
QDateTime parseServiceTimeUtc(const QString &serviceTime);

// The same as local time "yyyy-MM-dd HH:mm". An unreadable text comes back
// trimmed, an empty one empty.
QString communityTimeText(const QString &serviceTime);
