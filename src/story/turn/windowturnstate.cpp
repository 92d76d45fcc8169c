#include "story/turn/windowturnstate.h"

#include "app/mainwindow.h"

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
    progress.playerLines = turn::countPlayerLines(window.m_history);
    return progress;
}
