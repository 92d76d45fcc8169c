// The two safety nets around a player turn: the continuity check, which
// sends a faulty narrator reply back once before the player sees it, and the
// rewind, which takes the last exchange back and restores the story as it
// stood before the player's line.
#include "app/mainwindow.h"

#include "story/turn/continuity.h"
#include "story/turn/playerlines.h"
#include "story/turn/rollback.h"
#include "story/turn/stateapply.h"
#include "story/turn/staterequest.h"
#include "story/turn/turnhistory.h"
#include "story/turn/turntexts.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTextCursor>

QString MainWindow::continuityIssue(const QString &reply) const
{
    return turn::continuityIssue(reply, m_storyState, m_playerName);
}

bool MainWindow::retryTurnForContinuity(const QString &issue)
{
    const QString line = turn::lastPlayerLine(m_history);
    if (line.trimmed().isEmpty())
        return false;
    ++m_continuityRetries;

    // The faulty reply never shows: its preview goes, and the re-asked reply
    // streams into the same place.
    if (m_replyBlockPos >= 0)
        replaceStreamPreview(QString());
    m_streamText.clear();
    m_previewScheduled = false;

    const QList<ChatMessage> historyCopy = turn::historyForRetry(m_history);
    const QString userText = turn::continuityRetryText(line, issue);
    m_busy = true;
    updateSendState();
    m_storyLlm.setSystemPrompt(buildSystemPrompt(QString()));
    m_storyLlm.ask(historyCopy, userText);
    return true;
}

void MainWindow::rewriteLastTurn()
{
    if (m_busy || m_stateInFlight || m_gateShown || m_worldPending || !m_chatView || m_rewindPos < 0)
        return;
    const std::optional<turn::RewindTarget> target = turn::rewindTarget(m_history, m_rollbackPlayerText);
    if (!target)
        return;

    // The transcript from the line on goes, with the cards of the turn taken back.
    m_transcript.rewindTo(m_rewindPos, m_unreadHistory.entries() + target->firstRemoved);
    m_replyInsertPos = -1;
    m_rewindPos = -1;

    m_history.erase(m_history.begin() + target->firstRemoved, m_history.end());
    // The rewind's store writes land together or not at all.
    StoreTransaction writes(m_db);
    if (m_sessionId >= 0) {
        m_db.removeLastMessage(m_sessionId, QStringLiteral("assistant"));
        m_db.removeLastMessage(m_sessionId, QStringLiteral("user"));
        m_db.touchSession(m_sessionId);
    }

    if (m_rollbackState.isEmpty()) {
        // No snapshot of the state: only the end of the story is taken back.
        m_storyFinished = false;
        m_storyDead = false;
        m_storyState = turn::reopenedState(m_storyState);
        if (m_sessionId >= 0)
            m_db.saveState(m_sessionId, compactJson(m_storyState));
    } else {
        m_storyState = m_rollbackState;
        m_act = m_rollbackAct;
        m_clock = m_rollbackClock;
        m_day = m_rollbackDay;
        m_stalledTurns = m_rollbackStalled;
        m_storyFinished = m_rollbackFinished;
        m_storyDead = m_rollbackDead;
        if (m_sessionId >= 0) {
            m_db.saveState(m_sessionId, compactJson(m_storyState));
            m_db.saveClock(m_sessionId, m_clock, m_day);
        }
    }
    writes.commit();
    updateSpeakerFromState();
    renderStatePanel();
    updateHeader();

    // The snapshot is used up.
    m_rollbackState = QJsonObject();
    m_rollbackPlayerText.clear();
    RollbackSnapshot::remove(m_sessionId);
    refreshSessionList();

    // The input row first, so that a finished story's disabled input is
    // enabled again before it takes the focus.
    updateSendState();
    if (m_inputEdit) {
        m_inputEdit->setPlainText(target->text);
        m_inputEdit->moveCursor(QTextCursor::End);
        m_inputEdit->setFocus();
    }
    if (m_inputHint)
        m_inputHint->setText(turn::text::rewindHint());
}
