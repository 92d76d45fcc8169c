#pragma once

#include <QString>

// The game page's header line: the story's title (for the glass preset with the
// player's name), the day and the clock, and the end mark of a finished story.
struct GameHeaderValues
{
    QString title;
    QString preset;
    QString playerName;
    int day = 1;
    QString period;  // the name of the time of day
    QString clock;   // "HH:MM"
    bool finished = false;
    bool dead = false;
};

QString gameHeaderText(const GameHeaderValues &values);
