#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// Readings of the story-state object shared by the transcript cards and the side
// panels: a missing key or a value of another type reads as empty.

// The key's text, trimmed; empty unless the value is a string.
QString stateText(const QJsonObject &object, const QString &key);

// The key's array elements that are strings, each trimmed, blank ones skipped.
QStringList stateTextList(const QJsonObject &object, const QString &key);
