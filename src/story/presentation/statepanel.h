#pragma once

#include <QJsonObject>
#include <QString>

// The "此 刻" panel beside the transcript: where the story stands now, drawn
// afresh as one HTML text from the story state and a few story values.

struct StatePanelValues
{
    int day = 1;
    QString period;  // the name of the time of day
    QString clock;   // "HH:MM"
    int act = 1;     // shown when the state names no chapter and has no act of its own
    QString goal;    // the player's unresolved goal from the set-up
    bool finished = false;
    bool dead = false;
    bool stateInFlight = false;  // a story-state request runs
    bool stateFailed = false;    // the last story-state request failed for good
};

// The panel's HTML: the full view when the state has a scene, a main goal or a
// chapter, else the empty state that fits (ended, failed, just begun). Every
// text from the state is escaped.
QString statePanelHtml(const QJsonObject &state, const StatePanelValues &values);
