#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

class QLabel;

// Drawing helpers of the profile views that other pages share (the Me page,
// the feed's cards, the profile dialog, the inbox and the chats). The avatar
// cache (MainWindow::refreshAvatar) and the profile banner
// (MainWindow::applyProfileBackground, MainWindow::backgroundPixmap) are
// window methods, declared in app/mainwindow.h.

// The grey every badge falls back to.
inline constexpr const char *kDefaultBadgeColor = "#8B97A6";

// The colour a badge is painted in: the given colour trimmed when it is a
// plain "#RRGGBB" value, otherwise kDefaultBadgeColor. Colours come from the
// service, so nothing else may reach a style sheet.
QString badgeColor(const QString &color);

// Turns the label into a small coloured badge showing `text` (as plain text)
// on badgeColor(color). A null label is left alone.
void styleBadge(QLabel *label, const QString &text, const QString &color);
