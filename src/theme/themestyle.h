#pragma once

#include "theme/themepalette.h"

#include <QString>

#include <functional>

class QApplication;

// Style-sheet texts of the themes and how the application sheet is composed.
// The texts are compiled in (theme.qrc) and loaded once; every function below
// returns a freshly composed value and keeps no state of its own.

// The text of a compiled-in style file under :/theme/styles/ (empty when it
// is missing).
QString themeStyleFile(const char *name);

// The application style sheet: the complete mist look, with "%FONT%" as the
// root font family (its only placeholder).
const QString &kAppStyle();
// The transcript and state-panel document sheets of the mist theme.
const QString &kChatStyle();
const QString &kStateStyle();

// The font family that replaces "%FONT%" and that start-up sets at 14 px.
QString themeFontFamily();

// The colour override of the theme's palette (appended for themes other than mist).
QString themeOverride(const QString &id);
// The texture rules of the theme; paints missing texture files on first use.
QString themeTextureQss(const QString &id);

// Default style sheets for the transcript's and the state panel's documents.
QString chatStyleForTheme(const QString &id);
QString stateStyleForTheme(const QString &id);

// The application style sheet of a theme: kAppStyle, the override unless the
// theme is mist, the texture rules, and the font family filled in.
QString composeAppStyleSheet(const QString &themeId);

// Composes the sheet of the theme and installs it on the application (the
// running one when app is null; nothing is installed without one). Returns it.
// A sheet already in place is left as it is. Over another sheet, the old one
// is taken off first, so every widget is polished once for the new one.
// beforeSheet, when given, runs once the pixmap cache has room for the
// theme's textures and before the sheet that names them is set.
QString installThemeStyle(QApplication *app, const QString &themeId,
                          const std::function<void()> &beforeSheet = {});

// The part of a theme switch that needs no window: normalises the id, writes
// it to "ui/theme" and installs the application style sheet, its textures
// decoded on worker threads side by side and in the pixmap cache before the
// widgets are polished again (nothing is installed or decoded when the
// theme's sheet is in place already). Returns the key.
QString applyAppTheme(const QString &themeId);

// The theme stored in "ui/theme", normalised.
QString storedThemeId();

// Re-polishes every top-level dialog so open dialogs take a new sheet at once.
void repolishTopLevelDialogs();

// Guards for values that come from outside and go into a style sheet:
// true only for a colour written exactly as #RRGGBB.
bool isStyleSheetHexColor(const QString &value);
// url("...") naming a file; quotes and backslashes in the path are escaped so
// spaces, parentheses or quotes in a folder name cannot break the sheet.
QString styleSheetUrl(const QString &path);
// The text escaped for use inside a double-quoted style-sheet string.
QString escapeStyleSheetString(const QString &text);
