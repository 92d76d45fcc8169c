#pragma once

#include <QString>
#include <QStringList>

// The themes ask for their font by name ("Microsoft YaHei"), which a Linux
// desktop rarely has. Left alone, fontconfig answers with a Latin font and
// leaves Chinese and emoji to per-character fallback, which takes the Latin
// font's monochrome emoji glyphs. When the family is missing, this puts the
// CJK and colour-emoji fonts the install script brings in its place, so text
// and emoji look as intended in labels, chats and posts alike.
namespace platform {

// The fonts that stand in for a missing family, in order.
QStringList fontFallbackFamilies();

// Registers the installed stand-ins as substitutes of `family` unless the
// family itself is installed. Call after the application object exists.
void installFontFallbacks(const QString &family);

}  // namespace platform
