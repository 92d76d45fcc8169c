#pragma once

#include "services/storyrecords.h"

#include <QList>
#include <QString>

// The values the turn engine reads from the open story. The main window fills
// them from its members right before it asks for a prompt or a decision, so
// every builder here works on plain values.

// The player's set-up of the open story.
struct StorySetup
{
    QString playerName;   // as typed; the narrator prompt is given a cleaned copy
    QString gender;
    QString persona;
    QString world;
    QString goal;
    QString preset;       // "glass", "blank" or "custom"
    QString storyLength;  // "short", "medium" or "long"; anything else counts as medium
};

// Where the open story stands.
struct StoryProgress
{
    int act = 1;
    int stalledTurns = 0;
    bool finished = false;  // the story has ended
    bool dead = false;      // the player died
    int day = 1;
    int clock = 1170;       // minutes of the day, 0 to 1439
    int playerLines = 0;    // history entries whose role is "user"
};

namespace turn {

// Number of entries whose role is exactly "user".
int countPlayerLines(const QList<ChatMessage> &history);

}  // namespace turn
