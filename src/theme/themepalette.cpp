/*
 * Supplies each theme's colours and the names through which style-sheet templates ask for them.
 * Callers pass a theme id to themePalette, which picks one of four tables, each built on its first
 * request and then shared by later calls. The colour strings, the slot names and the Slot enum are
 * tied together by position alone, so a change to the order of one must be made in all of them.
 */
#include "theme/themepalette.h"

namespace {

// slotName indexes this table by slot number. Two swapped names would still compile, but templates
// would then receive each other's colours.
const char *const kSlotNames[ThemePalette::SlotCount] = {
    "BG",          "CARD",           "INPUT",          "CARD_ALT", "TEXT",   "SUB",     "MUTED",
    "BORDER",      "BORDER_STRONG",  "ACCENT",         "ACCENT2",  "ACCENT_DEEP",       "ON_ACCENT",
    "ACCENT_SOFT", "HOVER",          "PRESSED",        "NAV_BG",   "NAV_TEXT",          "NAV_HOVER",
    "NAV_CHECKED_BG", "NAV_CHECKED_TEXT", "AUTH_BG",   "SCROLL",   "DANGER", "SUCCESS", "GOLD",
    "NAV_BASE",
};

ThemePalette makePalette(std::initializer_list<const char *> values)
{
    // Checked in debug builds only. In a release build a short list leaves the last slots empty,
    // and a long one writes past the array, because operator[] on std::array has no bounds check.
    Q_ASSERT(values.size() == ThemePalette::SlotCount);
    ThemePalette palette;
    int i = 0;
    for (const char *value : values)
        palette.values[i++] = QString::fromLatin1(value);
    return palette;
}

const ThemePalette &mistPalette()
{
    // A gradient is one string despite its commas, so it fills one slot: the first gradient here
    // is index 19, NAV_CHECKED_BG. Its stops repeat ACCENT and ACCENT_DEEP as literals and do not
    // follow a change to those slots.
    static const ThemePalette p = makePalette({
        "#f2f5f9", "#ffffff", "#ffffff", "#f7f9fc", "#17202b", "#6a7a8c", "#7c8896", "#e6ecf4",
        "#d6e0ec", "#4a6d92", "#6f8fb0", "#33506e", "#ffffff", "#e8f0f9", "#f4f8fd", "#e6eef7",
        "#ffffff", "#6c7a8a", "rgba(255,255,255,0.14)",
        "qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #4a6d92, stop:1 #33506e)", "#ffffff",
        "qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #e8eefb, stop:0.52 #f8fafd, stop:1 #e6ecf6)",
        "#c5d1df", "#a04a4a", "#3f7259", "#b0822f", "#fbfcfe",
    });
    return p;
}

const ThemePalette &bookcasePalette()
{
    static const ThemePalette p = makePalette({
        "#f3e9da", "#fbf4e6", "#fffaf0", "#f0e3cf", "#3a2718", "#7a6350", "#8a7259", "#dfcfb8",
        "#cbb69a", "#8a5a34", "#b07a4c", "#5b3d26", "#fff8ee", "#efe0ca", "#f7ecd9", "#e8d8bf",
        "qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #5b3d26, stop:0.5 #7b5536, stop:1 #5b3d26)",
        "#f6ead8", "rgba(255,255,255,0.14)",
        "qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #f4e8d5, stop:1 #e9d6bb)", "#5b3d26",
        "qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #efe2cf, stop:0.52 #fbf5e9, stop:1 #eadcc6)",
        "#c2a887", "#a44b3f", "#3f7259", "#b0822f", "#5b3d26",
    });
    return p;
}

const ThemePalette &starryPalette()
{
    // NAV_BASE, the last value, repeats the first stop of the NAV_BG gradient as a plain colour.
    static const ThemePalette p = makePalette({
        "#0b1024", "#141b38", "#10162e", "#1a2244", "#e3e9ff", "#9aa8cf", "#8492bd", "#263256",
        "#354573", "#6f8cff", "#9db2ff", "#3f55b5", "#ffffff", "#1d2a55", "#202a52", "#273463",
        "qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #101736, stop:1 #1b2750)",
        "#c8d4ff", "rgba(255,255,255,0.08)",
        "qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #5f79e6, stop:1 #3f55b5)", "#ffffff",
        "qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #070b1c, stop:0.52 #101a3a, stop:1 #070b1c)",
        "#3a4a80", "#ef7c7c", "#7fd3a4", "#e0b45c", "#101736",
    });
    return p;
}

const ThemePalette &arcanePalette()
{
    static const ThemePalette p = makePalette({
        "#140d24", "#1e1533", "#170f2a", "#271b41", "#f0e8ff", "#b8a6da", "#a691cf", "#38285c",
        "#4b3678", "#a678f2", "#c9a2ff", "#6f45c4", "#ffffff", "#2c2050", "#2a1e48", "#34255a",
        "qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #1b1130, stop:1 #2b1b4b)",
        "#decfff", "rgba(255,255,255,0.08)",
        "qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #8a5fdc, stop:1 #6f45c4)", "#ffffff",
        "qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #0f091c, stop:0.52 #1e1336, stop:1 #0f091c)",
        "#4a3675", "#ef8080", "#80d6b0", "#e2b45e", "#1b1130",
    });
    return p;
}

}  // namespace

QString ThemePalette::slotName(int slot)
{
    // Slot is a plain int here, so -1 or 27 can arrive; both give a null string, which token turns
    // into "@@".
    if (slot < 0 || slot >= SlotCount)
        return QString();
    return QString::fromLatin1(kSlotNames[slot]);
}

QString ThemePalette::token(int slot)
{
    // The closing at-sign keeps "@ACCENT@" from matching inside "@ACCENT2@", so tokens can be
    // replaced in any order.
    return QLatin1Char('@') + slotName(slot) + QLatin1Char('@');
}

QList<ThemeOption> themeOptions()
{
    return {
        {QStringLiteral("mist"), QStringLiteral("雾蓝"), QStringLiteral("清透的蓝灰，默认外观")},
        {QStringLiteral("bookcase"), QStringLiteral("书柜"), QStringLiteral("褐色木质 · 旧书页的暖光")},
        {QStringLiteral("starry"), QStringLiteral("星空"), QStringLiteral("深蓝夜色 · 适合科幻与悬疑")},
        {QStringLiteral("arcane"), QStringLiteral("魔幻"), QStringLiteral("深紫微光 · 适合奇幻与冒险")},
    };
}

QString normalizeThemeId(const QString &id)
{
    for (const ThemeOption &option : themeOptions()) {
        if (option.key == id)
            return option.key;
    }
    // An empty id or "Mist" ends here too.
    return QStringLiteral("mist");
}

const ThemePalette &themePalette(const QString &id)
{
    if (id == QLatin1String("bookcase"))
        return bookcasePalette();
    if (id == QLatin1String("starry"))
        return starryPalette();
    if (id == QLatin1String("arcane"))
        return arcanePalette();
    // A key added to themeOptions but not tested above passes normalizeThemeId and still gets the
    // mist colours.
    return mistPalette();
}
