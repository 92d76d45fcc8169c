/*
 * Copies values between the window's members and the plain records the turn code works with. The
 * other functions only read the window; keepRollback alone writes to it. A snapshot copies the
 * members as they stand, so it has to be taken before the new turn changes them.
 */
#include "story/turn/windowturnstate.h"

#include "app/mainwindow.h"

#include <QTextBrowser>
#include <QTextDocument>

StorySetup storySetupOf(const MainWindow &window)
{
    StorySetup setup;
    setup.playerName = window.m_playerName;
    setup.gender = window.m_gender;
    setup.persona = window.m_persona;
    setup.world = window.m_world;
    setup.goal = window.m_goal;
    setup.preset = window.m_preset;
    setup.storyLength = window.m_storyLength;
    return setup;
}

StoryProgress storyProgressOf(const MainWindow &window)
{
    StoryProgress progress;
    progress.act = window.m_act;
    progress.stalledTurns = window.m_stalledTurns;
    progress.finished = window.m_storyFinished;
    progress.dead = window.m_storyDead;
    progress.day = window.m_day;
    progress.clock = window.m_clock;
    // The player lines still in the store count as well as those read.
    progress.playerLines = window.m_unreadHistory.playerLines() + turn::countPlayerLines(window.m_history);
    return progress;
}

int transcriptEndOf(const MainWindow &window)
{
    // An empty document already counts one character, its closing paragraph separator, so the
    // subtraction gives 0 there and the last cursor position otherwise.
    return window.m_chatView ? window.m_chatView->document()->characterCount() - 1 : -1;
}

RollbackSnapshot rollbackSnapshotOf(const MainWindow &window, const QString &line)
{
    RollbackSnapshot snapshot;
    snapshot.state = window.m_storyState;
    snapshot.act = window.m_act;
    snapshot.day = window.m_day;
    snapshot.clock = window.m_clock;
    snapshot.stalled = window.m_stalledTurns;
    snapshot.finished = window.m_storyFinished;
    snapshot.dead = window.m_storyDead;
    snapshot.user = line;
    // The index counts from the start of the story: 40 unread entries and 20 in the list give 60.
    // Reading 10 older ones makes that 30 and 30, so the index holds.
    snapshot.turn = window.m_unreadHistory.entries() + window.m_history.size();
    return snapshot;
}

// Overwrites the previous undo record. Of the fields rollbackSnapshotOf fills, only turn is not
// copied to the window.
void keepRollback(MainWindow &window, const RollbackSnapshot &snapshot)
{
    window.m_rollbackState = snapshot.state;
    window.m_rollbackAct = snapshot.act;
    window.m_rollbackDay = snapshot.day;
    window.m_rollbackClock = snapshot.clock;
    window.m_rollbackStalled = snapshot.stalled;
    window.m_rollbackFinished = snapshot.finished;
    window.m_rollbackDead = snapshot.dead;
    window.m_rollbackPlayerText = snapshot.user;
}
