#pragma once

#include <QList>
#include <QString>

// A player writes a turn as one line: speech outside parentheses, action and
// thought inside them ("我回来了（放下伞/不想让她看见手在抖）"). The model gets
// an explicit block instead, so it cannot take an action or a thought for
// something said aloud. The transcript and the store keep the line as typed.

// One parenthesis of a player line.
struct PlayerParen
{
    QString action;   // before the first slash, trimmed; the whole content without one
    QString thought;  // after the first slash, trimmed; empty without one
};

// The parentheses of a line in their order (empty ones left out); outside,
// when given, receives the speech: everything outside them, run together and
// trimmed.
QList<PlayerParen> parsePlayerParens(const QString &line, QString *outside = nullptr);

// The text that goes to the model for a player line: the line unchanged when
// it holds no non-empty parenthesis, else the explicit block.
QString formatPlayerForModel(const QString &line);
