#pragma once

#include <QString>

class QLabel;
class QWidget;

// The small coloured badges (level, administrator) of the Me page, the feed's
// cards, the profile dialog and the lists.

// The grey every badge falls back to.
inline constexpr const char *kDefaultBadgeColor = "#8B97A6";

// The colour a badge is painted in: the given colour trimmed when it is a
// plain "#RRGGBB" value, otherwise kDefaultBadgeColor. Colours come from the
// service, so nothing else may reach a style sheet.
QString badgeColor(const QString &color);

// Turns the label into a small coloured badge showing `text` (as plain text)
// on badgeColor(color). A null label is left alone.
void styleBadge(QLabel *label, const QString &text, const QString &color);

// A coloured badge label (level, administrator) with horizontal size policy
// Maximum and vertical Fixed, child of parent. The colour is used only when it
// is written #RRGGBB; anything else gets the neutral grey.
QLabel *makeBadge(const QString &text, const QString &color, QWidget *parent);
