#pragma once

#include "story/turn/rollback.h"
#include "story/turn/storysetup.h"

class MainWindow;

// The open story of the window as the turn engine's builders take it: the
// set-up copy and where the story stands, read from the window's members at
// the moment of the call.
StorySetup storySetupOf(const MainWindow &window);
StoryProgress storyProgressOf(const MainWindow &window);

// The undo record for a player line about to be sent: the story as it
// stands now, the line and its history index.
RollbackSnapshot rollbackSnapshotOf(const MainWindow &window, const QString &line);

// Makes snapshot the window's undo record of its last player line.
void keepRollback(MainWindow &window, const RollbackSnapshot &snapshot);

// The transcript position where the next block will begin; -1 while the game
// page has no transcript view.
int transcriptEndOf(const MainWindow &window);
