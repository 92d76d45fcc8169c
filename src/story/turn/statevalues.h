#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// Tolerant readers for the values of a story state. The model's answers mix
// types freely (numbers as text, lists as single values), so every reading
// says what it makes of an unexpected type instead of failing.

namespace turn {

// The ranges a story's numbers are kept in wherever they are read from stored
// or outside data (a reopened state, the rewind record, a save file), so no
// later step can carry them past what the story can show or count.
inline constexpr int kMinAct = 1;
inline constexpr int kMaxAct = 99;
inline constexpr int kMinDay = 1;
inline constexpr int kMaxDay = 100000;
inline constexpr int kLastMinuteOfDay = 1439;
inline constexpr int kMaxStalledTurns = 99;
inline constexpr int kMaxAffinity = 100;

// A string value trimmed; any other type reads as an empty text.
QString readText(const QJsonValue &value);

// True when readText(value) is empty.
bool isBlank(const QJsonValue &value);

// A JSON number that is a whole number within the int range; nothing for
// fractions, other types and numbers out of range.
std::optional<int> wholeNumber(const QJsonValue &value);

// The value as a whole number, or fallback.
int readInt(const QJsonValue &value, int fallback);

// A JSON number that is a whole number, however large, kept within
// [low, high]; nothing for fractions and other types.
std::optional<int> wholeNumberWithin(const QJsonValue &value, int low, int high);

// A stored number kept within [low, high]: a JSON number (a fraction is cut
// down to the whole number below it), or a text that reads as a number.
// Anything else, and a text that is not a number, gives fallback.
int storedNumber(const QJsonValue &value, int low, int high, int fallback);

// True only for the JSON value true.
bool isTrue(const QJsonValue &value);

// At most maxUnits UTF-16 code units of text (cutText), trimmed again after
// the cut, so a value that is read back (and trimmed then) stays what was
// stored.
QString cutTrimmed(const QString &text, int maxUnits);

// A state without any key, or with nothing but "player" (the form a freshly
// started story holds before its first answer), counts as empty.
bool isStoryStateEmpty(const QJsonObject &state);

}  // namespace turn
