#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The rules that turn one story-state answer of the model into clean values
// and merge it with the previous state: dossiers and world terms accumulate,
// the player record keeps the set-up gender, lists and numbers are read
// tolerantly whatever type the model used.

// One dossier entry of an answer with every text field trimmed, cut to its
// limit and trimmed again after the cut (the fallback keys of the model's
// Chinese field names included); an empty object when the entry has no name.
QJsonObject normalizeDossier(const QJsonObject &entry);

// An answer's "events" or "hints" as a list of non-blank trimmed strings.
QJsonArray normalizeTextList(const QJsonValue &value);

// Replaces a blank answer value of key by the previous state's value (the
// key disappears when the previous state has none).
void keepIfBlank(QJsonObject &answer, const QJsonObject &previous, const QString &key);

namespace turn {

constexpr int kMaxDossiers = 12;
constexpr int kMaxWorldTerms = 40;

// The present characters of an answer as {name, detail} entries.
QJsonArray readCharacters(const QJsonValue &characters);

// The answer's dossiers merged into the previous ones: everyone met stays,
// one entry per name, at most kMaxDossiers, earlier people first.
QJsonArray mergeDossiers(const QJsonValue &answerDossiers, const QJsonValue &previousDossiers);

// The answer's player record merged into the previous one; the set-up
// gender wins when it is not blank. A non-object answer value is returned
// as it came.
QJsonValue mergePlayer(const QJsonValue &answerPlayer, const QJsonValue &previousPlayer, const QString &setupGender);

// The answer's world terms merged into the previous ones, one entry per
// term, at most kMaxWorldTerms. A missing, empty or non-array answer value
// is returned as it came.
QJsonValue mergeWorldTerms(const QJsonValue &answerTerms, const QJsonValue &previousTerms);

// "progress" given as text becomes the number of its ASCII digits (0 when
// there are none or they overflow); any other value is returned as it came.
QJsonValue readProgressText(const QJsonValue &progress);

// "side" given as a list becomes its non-blank entries joined by "；".
QJsonValue readSide(const QJsonValue &side);

// The act an answer names: a number read as a whole number (a fraction as
// 0), a text read as a Chinese or ASCII number, either kept within
// 0 .. kMaxAct; nothing for other types.
std::optional<int> readAct(const QJsonValue &act);

// The answer's claim that the player lives, from "alive" and "status".
bool readAlive(const QJsonValue &alive, const QJsonValue &status);

}  // namespace turn
