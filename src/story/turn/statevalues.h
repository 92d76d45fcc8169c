#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// Tolerant readers for the values of a story state. The model's answers mix
// types freely (numbers as text, lists as single values), so every reading
// says what it makes of an unexpected type instead of failing.

namespace turn {

// A string value trimmed; any other type reads as an empty text.
QString readText(const QJsonValue &value);

// True when readText(value) is empty.
bool isBlank(const QJsonValue &value);

// A JSON number that is a whole number within the int range; nothing for
// fractions, other types and numbers out of range.
std::optional<int> wholeNumber(const QJsonValue &value);

// The value as a whole number, or fallback.
int readInt(const QJsonValue &value, int fallback);

// True only for the JSON value true.
bool isTrue(const QJsonValue &value);

// At most maxUnits UTF-16 code units of text, never splitting a surrogate pair.
QString cutText(const QString &text, int maxUnits);

// A state without any key, or with nothing but "player" (the form a freshly
// started story holds before its first answer), counts as empty.
bool isStoryStateEmpty(const QJsonObject &state);

}  // namespace turn
