/*
 * Dresses labels as small coloured badges: makeBadge creates a label and passes it to styleBadge,
 * which also works on an existing label and has badgeColor check the colour before it enters the
 * style sheet.
 */
#include "ui/badges.h"

#include <QLabel>
#include <QRegularExpression>

QString badgeColor(const QString &color)
{
    // Built once and matched against the trimmed text, since `$` alone would also accept a final
    // line feed.
    static const QRegularExpression plainColor(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    const QString trimmed = color.trimmed();
    return plainColor.match(trimmed).hasMatch() ? trimmed : QString::fromLatin1(kDefaultBadgeColor);
}

void styleBadge(QLabel *label, const QString &text, const QString &color)
{
    if (!label)
        return;
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setStyleSheet(QStringLiteral("QLabel { background:%1; color:#FFFFFF; border-radius:4px; padding:1px 6px; "
                                        "font-size:11px; font-weight:600; }")
                             .arg(badgeColor(color)));
}

QLabel *makeBadge(const QString &text, const QString &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Level titles come from the service.
    label->setTextFormat(Qt::PlainText);
    label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    styleBadge(label, text, color);
    return label;
}
