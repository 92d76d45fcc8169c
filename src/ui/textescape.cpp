/*
 * Turns outside text into HTML or widget text by plain replacement on a copy, so the caller's
 * string stays unchanged.
 */
#include "ui/textescape.h"

QString escapeHtml(const QString &text)
{
    QString out = text;
    // The ampersand goes first; later it would escape the entities added by the other
    // replacements.
    out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    out.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    out.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    return out;
}

QString htmlText(const QString &text)
{
    QString out = escapeHtml(text);
    // Done after escaping, or the break's own brackets would be escaped.
    out.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return out;
}

QString escapeMnemonic(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return out;
}

QString plainToolTip(const QString &text)
{
    return QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(text.toHtmlEscaped());
}
