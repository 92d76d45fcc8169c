#pragma once

#include <QString>

// The game page's input row for the current turn state: whether the input
// and the send button take input, the send button's text, the rewind button
// and the hint line.

namespace turn {

struct SendState
{
    bool gate = false;           // the loading gate is shown or the world is pending
    bool finished = false;       // the story ended, or its state says "finished"
    bool dead = false;           // the player died
    bool busy = false;           // a narrator request runs
    bool stateInFlight = false;  // the story-state request of the last turn runs
    bool rewindPossible = false; // canRewind() of the history and the rewind position
};

struct SendControls
{
    bool inputEnabled = false;
    bool sendEnabled = false;
    QString sendText;
    bool rewindEnabled = false;
    QString rewindToolTip;       // empty: leave the tooltip as it is
    QString hint;
};

SendControls sendControls(const SendState &state);

}  // namespace turn
