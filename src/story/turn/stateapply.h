#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// Turning the text of a story state (a live answer of the model, or a stored
// state being restored) into the new state, with the decisions that depend on
// the open story: the act, the progress, the ending and the player's death.
// The window then commits the result and runs the effects it names.

namespace turn {

struct StateApplyContext
{
    QJsonObject previous;     // the state before this application
    int act = 1;              // the current act
    int stalledTurns = 0;
    bool storyFinished = false;
    bool storyDead = false;
    QString storyLength;
    QString setupGender;      // the set-up gender of the story
    bool persist = true;      // true: a live answer; false: a stored state restored
};

enum class EndMark { None, Finished, Dead };

struct StateApplication
{
    bool ok = false;          // false: blank text, not JSON, or not an object; nothing changes
    QJsonObject state;        // the new state (before the clock runs)
    int act = 1;              // the new act
    bool actAdvanced = false;
    bool actClosed = false;   // advanced, or the story ended
    bool ended = false;
    bool alive = true;
    int progress = 0;
    int previousProgress = 0;
    int stalledTurns = 0;     // the new stalled counter (live answers only; else unchanged)
    QString restoredGender;   // restoring: the stored player gender, empty when none
    EndMark endMark = EndMark::None;  // live answers: the end mark to run

    // The chapter card closing the act that just ended (when actAdvanced).
    int cardAct = 0;
    QString cardChapter;
    QString cardGoal;
    QStringList cardEvents;
};

StateApplication applyStateText(const QString &text, const StateApplyContext &context);

// A stored state (the one kept with the rewind record) read back the way
// reopening a story reads its state: the same readings, merges and ranges,
// without a previous state. An empty state, or one holding nothing but the
// player, comes back as it is.
QJsonObject normalizedStoredState(const QJsonObject &state);

// After the clock ran on a live answer: a new day clears the daily task's done flag.
void noteNewDay(QJsonObject &state, int oldDay, int newDay);

// The counterpart's name: "玻璃" in the glass story, else the first named
// present character, else the current name.
QString speakerFromState(const QJsonObject &state, const QString &preset, const QString &current);

// The state of a story that has just ended (dead: by the player's death).
QJsonObject markedFinishedState(QJsonObject state, bool dead);
// The state of a finished story whose player has died after all.
QJsonObject markedDeadState(QJsonObject state);
// The state after a rewind without a snapshot: no longer finished, alive, active.
QJsonObject reopenedState(QJsonObject state);

// True when the state says "finished" with the JSON value true.
bool stateSaysFinished(const QJsonObject &state);

}  // namespace turn
