/*
 * Limits a badge's colour to one fixed form before it is written into the label's style sheet.
 */
#include "account/profilehelpers.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

QString badgeColor(const QString &color)
{
    static const QRegularExpression plainColor(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    // Trimming also removes a final newline, which "$" would let pass. "#FFF" and "red" both end
    // as the default grey.
    const QString trimmed = color.trimmed();
    return plainColor.match(trimmed).hasMatch() ? trimmed : QString::fromLatin1(kDefaultBadgeColor);
}

void styleBadge(QLabel *label, const QString &text, const QString &color)
{
    if (!label)
        return;
    // Markup in the text is then shown literally.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setStyleSheet(QStringLiteral("QLabel { background:%1; color:#FFFFFF; border-radius:4px; padding:1px 6px; "
                                        "font-size:11px; font-weight:600; }")
                             .arg(badgeColor(color)));
}
