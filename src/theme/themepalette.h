#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <array>

// One entry of the theme catalogue.
struct ThemeOption
{
    QString key;          // stored in "ui/theme" and in MainWindow::m_theme
    QString name;         // display name
    QString description;  // one line for the theme picker
};

// The 27 colour values of one theme, in style-sheet colour syntax (a #rrggbb
// colour, an rgba() value or a qlineargradient() expression). Slots are
// addressed by position: themePalette(id)[ThemePalette::ACCENT].
// NAV_BG, NAV_HOVER, NAV_CHECKED_BG and AUTH_BG hold gradients or rgba values;
// every other slot is a plain #rrggbb colour in all four themes.
struct ThemePalette
{
    enum Slot : int {
        BG,
        CARD,
        INPUT,
        CARD_ALT,
        TEXT,
        SUB,
        MUTED,
        BORDER,
        BORDER_STRONG,
        ACCENT,
        ACCENT2,
        ACCENT_DEEP,
        ON_ACCENT,
        ACCENT_SOFT,
        HOVER,
        PRESSED,
        NAV_BG,
        NAV_TEXT,
        NAV_HOVER,
        NAV_CHECKED_BG,
        NAV_CHECKED_TEXT,
        AUTH_BG,
        SCROLL,
        DANGER,
        SUCCESS,
        GOLD,
        NAV_BASE,
    };
    static constexpr int SlotCount = 27;
    // Slots 0..25 have a template token; NAV_BASE is read only by the texture layer.
    static constexpr int TokenSlotCount = 26;

    std::array<QString, SlotCount> values;

    const QString &operator[](int slot) const { return values.at(slot); }
    // The slot parsed with QColor::fromString (invalid for gradients and rgba()).
    QColor color(int slot) const { return QColor::fromString(values.at(slot)); }

    // "BG", "CARD", ... in slot order.
    static QString slotName(int slot);
    // The template token of a slot: its name between at-signs ("@BG@").
    static QString token(int slot);
};

// The four themes in catalogue order: mist, bookcase, starry, arcane.
QList<ThemeOption> themeOptions();

// The catalogue key equal to id (exact, case-sensitive, no trimming), else "mist".
QString normalizeThemeId(const QString &id);

// The palette of the bookcase, starry or arcane theme when id is exactly that
// key, otherwise the mist palette. The reference stays valid for the whole run.
const ThemePalette &themePalette(const QString &id);
