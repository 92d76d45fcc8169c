#pragma once

#include <QString>

// Preset keys of the set-up form.
inline constexpr const char *kPresetGlass = "glass";
inline constexpr const char *kPresetBlank = "blank";
inline constexpr const char *kPresetCustom = "custom";

// Story length keys; "medium" is the default.
inline constexpr const char *kLengthShort = "short";
inline constexpr const char *kLengthMedium = "medium";
inline constexpr const char *kLengthLong = "long";

// The length key for any text: trimmed and lower-cased, and "medium" unless it
// is then exactly "short", "medium" or "long".
QString normalizeStoryLength(const QString &key);

namespace Content {

// The three set-up texts of a preset.
struct PresetTexts
{
    QString persona;
    QString world;
    QString goal;
};

// The built-in "glass" story: a young clerk and the girl 玻璃 in a rented room.
PresetTexts glassPreset();

// The glass story's counterpart, the title a glass story is played under and
// the title its cover shows on the start page.
QString glassSpeaker();
QString glassStoryTitle();
QString glassCoverTitle();

}  // namespace Content
