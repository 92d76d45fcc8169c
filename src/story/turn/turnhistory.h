#pragma once

#include "services/storyrecords.h"

#include <QList>
#include <QString>

#include <optional>

// What of the story's history travels with a narrator request, and what a
// player line or a rewind takes from it.

namespace turn {

// Most history entries sent with a narrator request.
constexpr int kModelHistoryEntries = 24;

// The last kModelHistoryEntries entries; with formatPlayerLines every "user"
// entry is rewritten by formatPlayerForModel, narrator replies stay as they are.
QList<ChatMessage> historyForModel(const QList<ChatMessage> &history, bool formatPlayerLines);

// The history copy of a continuity re-ask: the history without its trailing
// player line (which travels as the user text), formatted for the model.
QList<ChatMessage> historyForRetry(const QList<ChatMessage> &history);

// The content of the last "user" entry; empty when there is none.
QString lastPlayerLine(const QList<ChatMessage> &history);

// A session title taken from a player's first line: line breaks become
// spaces and the result is cut to 16 UTF-16 units.
QString sessionTitleFromLine(const QString &line);

// True when the rewind button may be offered: more than one entry, the last
// one a narrator reply, and a transcript position to go back to.
bool canRewind(const QList<ChatMessage> &history, int rewindPos);

// What a rewind takes back: the history from firstRemoved on is dropped and
// text goes back into the input.
struct RewindTarget
{
    int firstRemoved = -1;  // index of the player line taken back
    QString text;
};

// The player line to take back, or nothing when the rewind is refused by the
// history alone (fewer than two entries, last entry not a narrator reply, no
// player line before it, or nothing to give back). rollbackPlayerText is the
// line kept with the snapshot; the history's own line stands in when it is blank.
std::optional<RewindTarget> rewindTarget(const QList<ChatMessage> &history, const QString &rollbackPlayerText);

}  // namespace turn
