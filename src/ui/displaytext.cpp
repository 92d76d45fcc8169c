/*
 * Prepares outside texts and timestamps for display: cutText makes the cuts for cutWithEllipsis
 * and communityExcerpt, and serviceTimeUtc does the reading for communityTimeText.
 */
#include "ui/displaytext.h"

#include <QDateTime>

QString cutText(const QString &text, int maxUnits)
{
    if (text.size() <= maxUnits)
        return text;
    qsizetype cut = qMax(0, maxUnits);
    // Index cut exists because the text is longer than the limit. Cutting "a😀" to 2 units steps
    // back to 1 and gives "a".
    if (cut > 0 && text.at(cut - 1).isHighSurrogate() && text.at(cut).isLowSurrogate())
        --cut;
    return text.left(cut);
}

QString cutWithEllipsis(const QString &text, int units)
{
    if (text.size() <= units)
        return text;
    return cutText(text, units) + QStringLiteral("…");
}

QDateTime serviceTimeUtc(const QString &stamp)
{
    const QString t = stamp.trimmed();
    if (t.isEmpty())
        return QDateTime();
    QDateTime when = QDateTime::fromString(t, Qt::ISODate);
    if (!when.isValid())
        when = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!when.isValid())
        return QDateTime();
    // A stamp without a zone is parsed as local time. This relabels the same clock reading as UTC
    // without shifting it; stamps with a zone keep their instant.
    if (when.timeSpec() == Qt::LocalTime)
        when.setTimeSpec(Qt::UTC);
    return when.toUTC();
}

QString communityTimeText(const QString &stamp)
{
    const QDateTime when = serviceTimeUtc(stamp);
    if (!when.isValid())
        return stamp.trimmed();
    return when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString communityExcerpt(const QString &text, int limit)
{
    QString s = text.trimmed();
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // One pass only halves a run: four spaces become two, then one.
    while (s.contains(QLatin1String("  ")))
        s.replace(QLatin1String("  "), QLatin1String(" "));
    if (s.size() > limit)
        return cutText(s, qMax(0, limit)).trimmed() + QStringLiteral("…");
    return s;
}
