#pragma once

#include "services/storyrecords.h"

#include <QList>
#include <QString>
#include <QStringList>

// A saved story as novel prose: narration as plain paragraphs, every spoken
// line as "name：“…”", the player's remarks in parentheses as their own
// paragraphs, ending and death markers before the closing narration.

// Line breaks of every kind as line feeds, white space trimmed at both ends;
// nothing else changes.
QString normalizedNovelText(const QString &text);

// The text spoken by name as paragraphs, one per non-empty line: runs of
// ASCII spaces shrunk to one, one pair of enclosing quotes (“”, 「」 or "")
// taken off, and the line put in “” unless it quotes something itself. A
// blank name speaks as "旁白".
QStringList novelSpeechBlocks(const QString &name, const QString &text);

// The paragraphs of one line the player wrote, spoken by player.
QStringList novelPlayerPieces(const QString &content, const QString &player);

// The paragraphs of one narrator reply.
QStringList novelNarratorPieces(const QString &content);

// The whole story: one block per message ("user" and "assistant" only, roles
// compared exactly), blocks and paragraphs separated by a blank line. A
// blank player name speaks as "你".
QString novelFullText(const QList<Message> &messages, const QString &playerName);
