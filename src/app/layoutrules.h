#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <Qt>

// Small placement and key rules the main window's event routing applies.

// Height the Me page's banner wants at a given width: a quarter of the width,
// never below 158.
int heroBannerHeight(int width);

// Where the unread dot sits inside a navigation tab of the given width.
QPoint navDotPosition(int tabWidth);

// Where the chat banner (a top-level window) goes over its host, in screen
// coordinates: centred, 12 px below the host's top while visible, just above
// the host's top edge while hidden.
QPoint chatBannerPosition(const QRect &hostGlobal, const QSize &banner, bool visible);

// Return or keypad Enter without Shift sends the player's line; Shift inserts a line break.
bool isSendKey(int key, Qt::KeyboardModifiers modifiers);
