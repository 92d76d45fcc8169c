#pragma once

#include "story/turn/storysetup.h"

class MainWindow;

// The open story of the window as the turn engine's builders take it: the
// set-up copy and where the story stands, read from the window's members at
// the moment of the call.
StorySetup storySetupOf(const MainWindow &window);
StoryProgress storyProgressOf(const MainWindow &window);
