#pragma once

#include "story/turn/storysetup.h"

#include <QString>

// The story length decides how many acts must pass before the story may end
// and after how many player lines it is closed; a story that stalls for long
// is closed too. The narrator marks endings and deaths with bracket tags.

namespace turn {

// Acts needed before an ending: 2 for "short", 5 for "long", else 3.
int minActsForEnding(const QString &storyLength);

// Player lines after which the story must close: 50, 180, else 100.
int closingLineLimit(const QString &storyLength);

// True when the turn being played must close the story. Ask after the new
// player line is already counted.
bool mustCloseThisTurn(const QString &storyLength, const StoryProgress &progress);

// How a completed narrator reply ends the story.
enum class ReplyEnd { None, Finished, Dead };

struct SettledReply
{
    QString text;                  // the reply as it is shown and stored
    ReplyEnd end = ReplyEnd::None;
};

// Applies the ending rules to a completed reply: a closing turn without a
// marker gets the fixed ending appended; an ending before enough acts have
// passed is shown as narration; a death marker always kills the player.
SettledReply settleReply(const QString &reply, bool closing, int act, const QString &storyLength);

// What stands in for a failed reply.
QString fallbackReply(bool closing);

}  // namespace turn

// True when the text holds 【结局…】, 【终局…】 or 【尾声…】.
bool hasEndingMarker(const QString &text);
// True when the text holds 【死亡…】, 【身死…】, 【殒命…】 or 【陨命…】.
bool hasDeathMarker(const QString &text);
// Every ending marker replaced by 【旁白】.
QString demoteEndingMarkers(const QString &text);
