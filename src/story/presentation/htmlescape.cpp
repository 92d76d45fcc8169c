/*
 * Replaces characters on a copy, in an order that never escapes inserted markup again.
 */
#include "story/presentation/htmlescape.h"

QString escapeHtml(const QString &text)
{
    QString out = text;
    // Run last, this would turn "&lt;" into "&amp;lt;".
    out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return out;
}

QString htmlText(const QString &text)
{
    QString out = escapeHtml(text);
    out.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return out;
}
