// The story clock of the main window: the model's day and time of each
// story state, accepted within the clock's limits, and the clock as text.
#include "app/mainwindow.h"

#include "story/turn/stateapply.h"
#include "story/turn/storyclock.h"

void MainWindow::applyStoryTime(const QJsonObject &state, bool persist)
{
    const int oldDay = m_day;
    const turn::StoryTime next = turn::stepStoryClock(turn::StoryTime{m_day, m_clock}, state, m_streamText);
    m_day = next.day;
    m_clock = next.clock;
    updateHeader();
    if (!persist)
        return;
    if (m_sessionId >= 0)
        m_db.saveClock(m_sessionId, m_clock, m_day);
    if (m_day > oldDay && !m_storyFinished && !turn::stateSaysFinished(state))
        appendDayEndNote(oldDay);
}

QString MainWindow::clockText() const
{
    return turn::clockText(m_clock);
}

QString MainWindow::periodText() const
{
    return turn::periodText(m_clock);
}
