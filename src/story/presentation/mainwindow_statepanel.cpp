// The two side panes of the game page, drawn from the story state: the
// dossiers on the left and the "此 刻" panel on the right.
#include "app/mainwindow.h"

#include "story/presentation/dossierpanel.h"
#include "story/presentation/statepanel.h"
#include "theme/themestyle.h"

#include <QTextBrowser>
#include <QTextDocument>

void MainWindow::renderStatePanel()
{
    renderGameDossiers();
    if (!m_stateView)
        return;
    m_stateView->document()->setDefaultStyleSheet(stateStyleForTheme(m_theme));

    StatePanelValues values;
    values.day = m_day;
    values.period = periodText();
    values.clock = clockText();
    values.act = m_act;
    values.goal = m_goal;
    values.finished = m_storyFinished;
    values.dead = m_storyDead;
    values.stateInFlight = m_stateInFlight;
    values.stateFailed = m_stateFailed;
    m_stateView->setHtml(statePanelHtml(m_storyState, values));
}

void MainWindow::renderGameDossiers()
{
    if (!m_dossierPane)
        return;
    DossierInputs inputs;
    inputs.state = m_storyState;
    inputs.playerName = m_playerName;
    inputs.persona = m_persona;
    inputs.gender = m_gender;
    inputs.sessionId = m_sessionId;
    inputs.stateFailed = m_stateFailed;
    inputs.themeId = m_theme;
    m_dossierPane->render(inputs);

    // Each card's portrait is a job of the portrait gate; the pictures are
    // compiled in, so every job is done by the time the render returns.
    m_portraitJobsQueued += m_dossierPane->portraitLoads();
    m_portraitJobsDone += m_dossierPane->portraitLoads();
}
