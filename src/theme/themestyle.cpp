#include "theme/themestyle.h"

#include "theme/themetexturepreload.h"
#include "theme/themetextures.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QStyle>

namespace {

const QString &overrideTemplate()
{
    static const QString text = themeStyleFile("override.qss");
    return text;
}

const QString &textureTemplateA()
{
    static const QString text = themeStyleFile("texture-a.qss");
    return text;
}

const QString &textureTemplateB()
{
    static const QString text = themeStyleFile("texture-b.qss");
    return text;
}

const QString &chatTemplate()
{
    static const QString text = themeStyleFile("chat-template.css");
    return text;
}

const QString &stateTemplate()
{
    static const QString text = themeStyleFile("state-template.css");
    return text;
}

QString fillTokens(QString text, const ThemePalette &palette, std::initializer_list<int> slotList)
{
    for (int slot : slotList)
        text.replace(ThemePalette::token(slot), palette[slot]);
    return text;
}

}  // namespace

QString themeStyleFile(const char *name)
{
    QFile file(QStringLiteral(":/theme/styles/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

const QString &kAppStyle()
{
    static const QString text = themeStyleFile("appstyle.qss");
    return text;
}

// The transcript and state-panel sheets give their margins in px: Qt's
// rich-text layout ignores margins written in pt (font sizes in pt are fine).
const QString &kChatStyle()
{
    static const QString text = themeStyleFile("chat-mist.css");
    return text;
}

const QString &kStateStyle()
{
    static const QString text = themeStyleFile("state-mist.css");
    return text;
}

QString themeFontFamily()
{
    return QStringLiteral("Microsoft YaHei");
}

QString themeOverride(const QString &id)
{
    const ThemePalette &palette = themePalette(id);
    QString text = overrideTemplate();
    for (int slot = 0; slot < ThemePalette::TokenSlotCount; ++slot)
        text.replace(ThemePalette::token(slot), palette[slot]);
    return text;
}

QString themeTextureQss(const QString &id)
{
    const QString key = normalizeThemeId(id);
    const ThemePalette &palette = themePalette(key);
    const bool mist = key == QLatin1String("mist");
    const QString button = themeTexturePath(key, QStringLiteral("btn"));
    const QString buttonHover = themeTexturePath(key, QStringLiteral("btnHover"));
    QString card;
    QString background;
    QString text = textureTemplateA();
    if (!mist) {
        card = themeTexturePath(key, QStringLiteral("card"));
        text += textureTemplateB();
        background = themeTexturePath(key, QStringLiteral("bg"));
    }

    // Palette colours first and the file paths last, so a folder name that
    // happens to contain an at-sign token is never rewritten.
    text.replace(QStringLiteral("@NAV_BASE@"), palette[ThemePalette::NAV_BASE]);
    text = fillTokens(text, palette,
                      {ThemePalette::ACCENT_DEEP, ThemePalette::ACCENT, ThemePalette::ON_ACCENT, ThemePalette::CARD,
                       ThemePalette::CARD_ALT, ThemePalette::MUTED, ThemePalette::BORDER, ThemePalette::BG});
    text.replace(QStringLiteral("@BTN_TEX@"), escapeStyleSheetString(button));
    text.replace(QStringLiteral("@BTN_HOVER_TEX@"), escapeStyleSheetString(buttonHover));
    if (!mist) {
        text.replace(QStringLiteral("@CARD_TEX@"), escapeStyleSheetString(card));
        text.replace(QStringLiteral("@BG_TEX@"), escapeStyleSheetString(background));
    }
    return text;
}

QString chatStyleForTheme(const QString &id)
{
    const QString key = normalizeThemeId(id);
    if (key == QLatin1String("mist"))
        return kChatStyle();
    return fillTokens(chatTemplate(), themePalette(key),
                      {ThemePalette::TEXT, ThemePalette::SUB, ThemePalette::MUTED, ThemePalette::ACCENT,
                       ThemePalette::CARD_ALT, ThemePalette::ACCENT_SOFT, ThemePalette::DANGER});
}

QString stateStyleForTheme(const QString &id)
{
    const QString key = normalizeThemeId(id);
    if (key == QLatin1String("mist"))
        return kStateStyle();
    return fillTokens(stateTemplate(), themePalette(key),
                      {ThemePalette::TEXT, ThemePalette::SUB, ThemePalette::MUTED, ThemePalette::ACCENT,
                       ThemePalette::ACCENT2});
}

QString composeAppStyleSheet(const QString &themeId)
{
    const QString key = normalizeThemeId(themeId);
    QString sheet = kAppStyle();
    sheet.replace(QStringLiteral("%FONT%"), themeFontFamily());
    if (key != QLatin1String("mist"))
        sheet += themeOverride(key);
    sheet += themeTextureQss(key);
    return sheet;
}

QString installThemeStyle(QApplication *app, const QString &themeId, const std::function<void()> &beforeSheet)
{
    const QString sheet = composeAppStyleSheet(themeId);
    if (!app)
        app = qobject_cast<QApplication *>(QCoreApplication::instance());
    // The sheet in place already: polishing every widget again would change
    // nothing.
    if (app && app->styleSheet() != sheet) {
        keepThemeTexturesDecoded(themeId);
        // A sheet set over another has Qt polish every widget again once
        // for each of its ancestors that the old sheet styled (up to a
        // dozen times deep in a page). Taken off first and then set, the
        // sheet is polished into every widget once, with the same result
        // as at start-up, where the widgets are made under the sheet.
        if (!app->styleSheet().isEmpty())
            app->setStyleSheet(QString());
        if (beforeSheet)
            beforeSheet();
        app->setStyleSheet(sheet);
    }
    return sheet;
}

QString applyAppTheme(const QString &themeId)
{
    const QString key = normalizeThemeId(themeId);
    {
        QSettings settings;
        settings.setValue(QStringLiteral("ui/theme"), key);
    }
    const auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (app && app->styleSheet() == composeAppStyleSheet(key))
        return key;
    // Re-polishing the widgets for a new sheet decodes each texture it names
    // in turn on this thread; decoded side by side beforehand and handed to
    // the pixmap cache, they are found there.
    ThemeTexturePreload textures(themeTextureQss(key));
    installThemeStyle(nullptr, key, [&textures] { textures.finish(); });
    return key;
}

QString storedThemeId()
{
    QSettings settings;
    return normalizeThemeId(settings.value(QStringLiteral("ui/theme")).toString());
}

void repolishTopLevelDialogs()
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        if (!qobject_cast<QDialog *>(widget))
            continue;
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
        widget->update();
    }
}

bool isStyleSheetHexColor(const QString &value)
{
    static const QRegularExpression hex(QRegularExpression::anchoredPattern(QStringLiteral("#[0-9A-Fa-f]{6}")));
    return hex.match(value).hasMatch();
}

QString escapeStyleSheetString(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar ch : text) {
        if (ch == QLatin1Char('\\') || ch == QLatin1Char('"'))
            escaped += QLatin1Char('\\');
        escaped += ch;
    }
    return escaped;
}

QString styleSheetUrl(const QString &path)
{
    return QStringLiteral("url(\"") + escapeStyleSheetString(path) + QStringLiteral("\")");
}
