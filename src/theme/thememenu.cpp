/*
 * Colours a menu in two ways from one theme palette: through the QPalette roles and through a
 * filled style sheet template. Both take the same ground, text and highlight colours, so a change
 * to one needs the matching change in the other.
 */
#include "theme/thememenu.h"

#include "theme/themepalette.h"
#include "theme/themestyle.h"

#include <QMenu>
#include <QPalette>

namespace {

const QString &menuTemplate()
{
    static const QString text = themeStyleFile("menu.qss");
    return text;
}

}  // namespace

void applyMenuTheme(QMenu *menu, const QString &themeId)
{
    if (!menu)
        return;
    const ThemePalette &p = themePalette(normalizeThemeId(themeId));

    // Starting from the menu's own palette leaves the roles not set below as they were.
    QPalette palette = menu->palette();
    const QColor ground = p.color(ThemePalette::CARD_ALT);
    const QColor text = p.color(ThemePalette::TEXT);
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        palette.setColor(role, ground);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, text);
    palette.setColor(QPalette::Highlight, p.color(ThemePalette::ACCENT_SOFT));
    palette.setColor(QPalette::HighlightedText, p.color(ThemePalette::ACCENT_DEEP));
    menu->setPalette(palette);

    // The order of the values is the order of the template's markers, %1 to %6.
    menu->setStyleSheet(menuTemplate().arg(p[ThemePalette::CARD_ALT], p[ThemePalette::BORDER], p[ThemePalette::TEXT],
                                           p[ThemePalette::ACCENT_SOFT], p[ThemePalette::ACCENT],
                                           p[ThemePalette::MUTED]));
}
