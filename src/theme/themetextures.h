#pragma once

#include <QImage>
#include <QString>

// Painted theme textures, cached as PNG files in the per-user data folder.
//
// Parts: "btn" and "btnHover" (primary buttons), "card" (card backgrounds),
// "bg" (page backgrounds) and "preview" (the theme picker's strip). A file is
// named "<theme>-<part>.png" and is painted only when it does not exist yet;
// within one run every theme/part is looked up on disk at most once.

// The folder the texture files live in (forward slashes, no trailing slash):
// the application-data folder followed by "/theme-textures-v10".
QString themeTextureFolder();

// The absolute path of the texture file for the theme (a catalogue key; any
// other id counts as "mist") and the part, painting and storing the file first
// when it is missing. Never fails: the path is returned even when the file
// could not be written, and a style sheet naming it then shows its colour alone.
QString themeTexturePath(const QString &theme, const QString &part);

// The bytes the theme's textures take decoded: the parts its style sheet
// names ("btn" and "btnHover", for themes other than mist also "card" and
// "bg") and the theme picker's previews of all four themes.
qint64 themeTextureBytes(const QString &theme);

// Makes room in Qt's pixmap cache for the theme's decoded textures, so every
// widget's polish finds them there instead of decoding the files again, and
// lets go of the pictures of the theme before. Called before the theme's
// style sheet is installed. Also has the memory of large pictures handed back
// to the system as soon as they are freed.
void keepThemeTexturesDecoded(const QString &theme);

// Paints the texture of the theme and part (premultiplied ARGB32). A part that
// is not one of the five gives a null image.
QImage themeMakeTexture(const QString &theme, const QString &part);
