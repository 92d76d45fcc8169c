#pragma once

#include "story/setup/setuprandom.h"

#include <QList>
#include <QString>

// The longest player name the program keeps, in UTF-16 code units.
inline constexpr int kPlayerNameMaxLength = 16;

// Cleans a player name or nickname: drops control characters and the brackets
// 【】「」『』[]<>{}《》, trims, turns every inner run of white space into one
// space and keeps at most maxLength code units. May return an empty text.
QString sanitizeName(const QString &text, int maxLength = kPlayerNameMaxLength);

// The name that stands in for a missing player name in roughly 30 % of draws.
inline constexpr const char16_t *kFixedPlayerName = u"季术";

namespace Content {
// The 36 built-in two-character player names, always in the same order.
QList<QString> namePool();
}  // namespace Content

// A drawn player name, never empty: "季术" in 30 of 100 draws, otherwise one of
// the pool names with equal chance.
QString drawPlayerName(const RandomBelow &below = globalRandomBelow());
