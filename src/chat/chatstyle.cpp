/*
 * Turns a theme id into a set of colour strings, and those colours into the Qt style sheets of a
 * chat window. ChatColours::forTheme comes first, and the sheet builders read nothing but the
 * struct it returns. The window's sheet is one numbered template, while the message column's sheet
 * is put together rule by rule from small helpers. Column rules select by object name and by the
 * "own" property, so they take effect on a widget only after setRowStyle has given it both. The
 * time pill's declarations are shared by the column's sheet and the separate pill style.
 */
#include "chat/chatstyle.h"

#include "theme/themepalette.h"

#include <QStringList>
#include <QWidget>

ChatColours ChatColours::forTheme(const QString &themeId)
{
    // The palette is looked up by the normalised id, while the dark flag below compares the id
    // exactly as it was passed in.
    const ThemePalette &p = themePalette(normalizeThemeId(themeId));
    ChatColours c;
    c.card = p[ThemePalette::CARD];
    c.border = p[ThemePalette::BORDER];
    c.text = p[ThemePalette::TEXT];
    c.sub = p[ThemePalette::SUB];
    c.muted = p[ThemePalette::MUTED];
    c.hover = p[ThemePalette::HOVER];
    c.cardAlt = p[ThemePalette::CARD_ALT];
    c.accent = p[ThemePalette::ACCENT];
    c.accentDeep = p[ThemePalette::ACCENT_DEEP];
    c.onAccent = p[ThemePalette::ON_ACCENT];
    // An id other than these two, spelled exactly like this, counts as light, whatever palette was
    // found for it.
    c.dark = themeId == QLatin1String("starry") || themeId == QLatin1String("arcane");
    return c;
}

QString chatWindowStyleSheet(const ChatColours &c)
{
    // The template is built once and kept, since arg() returns a new string and leaves it
    // unchanged. Markers may repeat: %4 colours the subtitle and the tool buttons alike. A new
    // colour needs the next free number and its place in the arg() calls at the end.
    static const QString rules = QStringLiteral(
        "QPushButton#ghostButton { padding: 5px 10px; }"
        "QFrame#chatHeadCard { background:%1; border:1px solid %2; border-radius:16px; }"
        "QLabel#chatTitle { font-size:15px; font-weight:600; color:%3; background:transparent; }"
        "QLabel#chatSub { font-size:11px; color:%4; background:transparent; }"
        "QPushButton#chatMoreButton { background:transparent; border:none; border-radius:9px; color:%4; "
        "font-size:20px; padding:0; }"
        "QPushButton#chatMoreButton:hover { background:transparent; color:%6; }"
        "QPushButton#chatMoreButton:pressed { background:transparent; color:%6; }"
        "QMenu { background:%1; border:1px solid %2; border-radius:10px; padding:6px; color:%3; }"
        "QMenu::item { background:transparent; padding:6px 20px 6px 12px; border-radius:6px; }"
        "QMenu::item:selected { background:%5; color:%6; }"
        "QMenu::separator { height:1px; background:%2; margin:5px 8px; }"
        "QFrame#chatComposerCard { background:%1; border:1px solid %2; border-radius:18px; }"
        "QLineEdit#chatInput { background:transparent; border:none; padding:7px 8px; color:%3; font-size:13px; }"
        "QPushButton#chatToolButton { background:transparent; border:none; border-radius:9px; color:%4; "
        "font-size:16px; padding:0; }"
        "QPushButton#chatToolButton:hover { background:%5; }"
        "QPushButton#chatSendButton { background:qlineargradient(x1:0,y1:0, x2:1,y2:0, stop:0 %7, stop:1 %8); "
        "color:%9; border:none; border-radius:12px; padding:7px 16px; font-size:13px; font-weight:600; }"
        "QPushButton#chatSendButton:hover { background:%8; }"
        "QScrollBar:vertical { background:transparent; width:8px; margin:2px; }"
        "QScrollBar::handle:vertical { background:%10; border-radius:3px; min-height:24px; }"
        "QScrollBar::handle:vertical:hover { background:%11; }"
        "QScrollBar::add-line, QScrollBar::sub-line { height:0; }");
    // The scroll handle's resting colour is not in the palette: translucent white on dark themes,
    // translucent blue-grey on light ones.
    const QString handle = c.dark ? QStringLiteral("rgba(255,255,255,0.26)") : QStringLiteral("rgba(40,60,90,0.22)");
    // The first call fills %1 to %9 in one pass, so the second finds %10 and %11 as the lowest
    // markers left and gives them the handle and its hover colour. The accent is passed twice
    // because %6 is the highlighted text and %7 the start of the send button's gradient.
    return rules.arg(c.card, c.border, c.text, c.sub, c.hover, c.accent, c.accent, c.accentDeep, c.onAccent)
        .arg(handle, c.accent);
}

namespace {

// Returns bare declarations without a selector, so that each caller can wrap them in its own:
// chatPillStyle in a QLabel rule, the column's sheet in its TimePill rule.
QString pillDeclarations(const ChatColours &c)
{
    return QStringLiteral("color:%1; font-size:10px; background:%2; border-radius:8px; padding:2px 8px;")
        .arg(c.sub, c.dark ? QStringLiteral("rgba(0,0,0,0.32)") : QStringLiteral("rgba(255,255,255,0.78)"));
}

}  // namespace

QString chatPillStyle(const ChatColours &c)
{
    return QStringLiteral("QLabel { ") + pillDeclarations(c) + QStringLiteral(" }");
}

namespace {

// Builds one rule for an object name. For example, name "chatFileCard", side "false" and state
// ":hover" give #chatFileCard[own="false"]:hover { body }. An empty side leaves the property test
// out, so the rule matches widgets of both sides. Side and state must not be null, as the side is
// dereferenced.
QString rule(const char *name, const char *side, const QString &body, const char *state = "")
{
    QString selector = QStringLiteral("#") + QLatin1String(name);
    if (*side)
        selector += QStringLiteral("[own=\"%1\"]").arg(QLatin1String(side));
    return selector + QLatin1String(state) + QStringLiteral(" { ") + body + QStringLiteral(" }");
}

}  // namespace

QString chatColumnStyleSheet(const ChatColours &c)
{
    using namespace chatrowstyle;
    // The own side: the accent gradient with its ink; the other side: the
    // alternate card with a border.
    const QString ownGround =
        QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %1, stop:1 %2);").arg(c.accent, c.accentDeep);
    // The extra declarations come after the shared ground and ink, so on a conflict the caller's
    // value wins.
    const auto own = [&](const char *name, const QString &rest) {
        return rule(name, "true", ownGround + QStringLiteral(" color:%1; ").arg(c.onAccent) + rest);
    };
    // The border belongs to this side's shared part, which is why the callers below add only
    // corners, padding and font.
    const auto other = [&](const char *name, const QString &rest) {
        return rule(name, "false",
                    QStringLiteral("background:%1; color:%2; border:1px solid %3; ").arg(c.cardAlt, c.text, c.border) + rest);
    };
    const auto label = [](const char *name, const char *side, const QString &colour, int size) {
        return rule(name, side, QStringLiteral("color:%1; font-size:%2px; background:transparent;").arg(colour).arg(size));
    };
    QStringList rules;
    // The universal selector is the least specific one, so every rule with an object name below
    // overrides it.
    rules << QStringLiteral("* { background: transparent; }");
    rules << own(TextBubble, QStringLiteral("border-radius:16px; border-top-right-radius:5px; padding:10px 14px; "
                                            "font-size:13px;"));
    rules << other(TextBubble, QStringLiteral("border-radius:16px; border-top-left-radius:5px; padding:10px 14px; "
                                              "font-size:13px;"));
    rules << own(MergedCard, QStringLiteral("border:none; border-radius:14px; border-top-right-radius:5px; "
                                            "padding:10px 14px; text-align:left; font-size:13px;"));
    rules << other(MergedCard, QStringLiteral("border-radius:14px; border-top-left-radius:5px; padding:10px 14px; "
                                              "text-align:left; font-size:13px;"));
    // The state makes this selector more specific than the plain card rule, so hovering replaces
    // the background and keeps the border, corners and padding.
    rules << rule(MergedCard, "false", QStringLiteral("background:%1;").arg(c.hover), ":hover");
    rules << rule(Picture, "",
                  QStringLiteral("border:none; border-radius:12px; background:transparent; color:#7d8fa6; "
                                 "font-size:12px;"));
    rules << own(Video, QStringLiteral("border:none; border-radius:14px; padding:10px 16px; font-size:13px;"));
    rules << other(Video, QStringLiteral("border-radius:14px; padding:10px 16px; font-size:13px;"));
    // Written without the own() helper because the card itself sets no text colour; the name and
    // size labels inside it bring theirs.
    rules << rule(FileCard, "true", ownGround + QStringLiteral(" border:none; border-radius:14px; padding:0px;"));
    rules << rule(FileCard, "true", QStringLiteral("background:%1;").arg(c.accentDeep), ":hover");
    rules << rule(FileCard, "false",
                  QStringLiteral("background:%1; border:1px solid %2; border-radius:14px; padding:0px;")
                      .arg(c.cardAlt, c.border));
    rules << rule(FileCard, "false", QStringLiteral("background:%1;").arg(c.hover), ":hover");
    rules << rule(FileIcon, "", QStringLiteral("background:transparent;"));
    // On the accent gradient the name and the size share one ink and differ only in pixels, 13
    // against 11; on the other side the size is also muted.
    rules << label(FileName, "true", c.onAccent, 13) << label(FileName, "false", c.text, 13);
    rules << label(FileSize, "true", c.onAccent, 11) << label(FileSize, "false", c.muted, 11);
    rules << label(ReadMark, "", c.muted, 10);
    rules << rule(TimePill, "", pillDeclarations(c));
    return rules.join(QLatin1Char('\n'));
}

// Qt tests property selectors when it polishes a widget, so call this before the widget is first
// shown. Changing the side later needs the style to be polished again. The bool matches the texts
// "true" and "false" used in the selectors.
void setRowStyle(QWidget *widget, const char *name, bool own)
{
    widget->setObjectName(QLatin1String(name));
    widget->setProperty("own", own);
}
