#pragma once

#include <QString>

class QMenu;

// Gives one context menu the colours of the theme (palette and its own style
// sheet), so it follows the theme rather than the desktop's light or dark look.
// Call after filling the menu and before showing it. A null menu is ignored;
// an id that is no theme key counts as "mist".
void applyMenuTheme(QMenu *menu, const QString &themeId);
