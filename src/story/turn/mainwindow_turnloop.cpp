// The turn loop of the main window: a player line goes out with the
// narrator's prompt, the reply streams into a preview, and the completed
// reply passes the ending and continuity rules before it is shown, stored
// and followed by the story-state request. Also the opening scene, the
// fallback of a failed request, the input row and the two ends of a story.
#include "app/mainwindow.h"

#include "story/setup/playername.h"
#include "story/turn/opening.h"
#include "story/turn/pacing.h"
#include "story/turn/playerlines.h"
#include "story/turn/rollback.h"
#include "story/turn/sendcontrols.h"
#include "story/turn/stateapply.h"
#include "story/turn/staterequest.h"
#include "story/turn/statevalues.h"
#include "story/turn/systemprompt.h"
#include "story/turn/turnhistory.h"
#include "story/turn/turntexts.h"
#include "story/turn/windowturnstate.h"

#include <QLabel>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

// ---- Prompt and pacing wrappers ----

int MainWindow::minActsForEnding() const
{
    return turn::minActsForEnding(m_storyLength);
}

bool MainWindow::mustCloseThisTurn() const
{
    return turn::mustCloseThisTurn(m_storyLength, storyProgressOf(*this));
}

QString MainWindow::buildSystemPrompt(const QString &extra) const
{
    // The name is sanitized on each build, and m_playerName itself is left as it is.
    return turn::buildSystemPrompt(storySetupOf(*this), sanitizeName(m_playerName), storyProgressOf(*this),
                                   m_storyState, extra);
}

QString MainWindow::statePromptBlock() const
{
    return turn::statePromptBlock(m_storyState, storyProgressOf(*this));
}

QString MainWindow::pacingBlock() const
{
    return turn::pacingBlock(m_storyState, m_storyLength, storyProgressOf(*this));
}

// ---- Story generation ----

void MainWindow::beginNewStoryGeneration()
{
    // An opening retry still waiting on its timer compares this number and gives up once it has
    // changed.
    ++m_storyGeneration;
    if (m_busy)
        m_storyLlm.abort();
    // With the flag down, onLlmChunk and onLlmFinished ignore whatever still arrives for the old
    // story.
    m_busy = false;
    m_openingPending = false;
    m_replyBlockPos = -1;
    m_streamText.clear();
    abortStateRequest();
}

// ---- One player turn ----

void MainWindow::saveMessage(const QString &role, const QString &content)
{
    if (m_sessionId >= 0 && !content.trimmed().isEmpty())
        m_db.appendMessage(m_sessionId, role, content);
}

// Sends one player line. The order matters: the history copy and the rollback snapshot are taken
// first, then the line is shown, recorded and stored, and only then does the request go out. The
// reply comes back through onLlmChunk, onLlmFinished or onLlmFailed, which act only while m_busy
// is set.
void MainWindow::onSendClicked()
{
    if (m_gateShown || m_worldPending || m_busy || m_storyFinished || m_stateInFlight || !m_inputEdit
        || turn::stateSaysFinished(m_storyState))
        return;
    const QString line = m_inputEdit->toPlainText().trimmed();
    if (line.isEmpty())
        return;

    // The line itself travels as the user text, never inside the history copy.
    const QList<ChatMessage> historyCopy = turn::historyForModel(m_history, true);

    // Taken before the turn changes anything, so that a rewind can restore the act, clock, day and
    // state as they stood before this line.
    const RollbackSnapshot snapshot = rollbackSnapshotOf(*this, line);
    keepRollback(*this, snapshot);
    snapshot.store(m_sessionId);  // kept across runs only for a stored story
    m_continuityRetries = 0;

    // The line goes at the story's end, wherever the reader was.
    m_transcript.showEnd();
    // Recorded before the line is appended, so a rewind to this position removes the line as well
    // as the reply.
    m_rewindPos = transcriptEndOf(*this);
    m_inputEdit->clear();
    appendPlayerLine(line);
    m_history.append(ChatMessage{QStringLiteral("user"), line});
    // The line, the story's time and a first title cost one commit.
    StoreTransaction writes(m_db);
    saveMessage(QStringLiteral("user"), line);

    if (m_sessionId >= 0) {
        m_db.touchSession(m_sessionId);
        // Only a story without a title is named after a line. A line that yields no title leaves
        // m_sessionTitled unset, and the next line gets its turn.
        if (!m_sessionTitled && m_storyTitle.trimmed().isEmpty()) {
            const QString title = turn::sessionTitleFromLine(line);
            if (!title.isEmpty()) {
                m_db.renameSession(m_sessionId, title);
                m_sessionTitled = true;
                refreshSessionList();
            }
        }
    }
    writes.commit();

    m_busy = true;
    updateSendState();
    beginAssistantStream();

    // The director notes are added to this text alone. The history and the store keep the bare
    // line, so the notes do not show up in later turns or after reopening.
    QString userText = formatPlayerForModel(line);
    if (mustCloseThisTurn())
        userText += turn::text::closingDirectorNote();
    m_storyLlm.setSystemPrompt(buildSystemPrompt(QString()));
    userText += turn::text::commonSenseDirectorNote();
    m_storyLlm.ask(historyCopy, userText);
}

// Collects streamed text and redraws the preview at most once per 60 ms, however small the pieces
// are.
void MainWindow::onLlmChunk(const QString &delta)
{
    if (!m_busy || delta.isEmpty())
        return;
    m_streamText += delta;
    if (m_previewScheduled)
        return;
    // Pieces arriving while a redraw is scheduled only extend the text.
    m_previewScheduled = true;
    QTimer::singleShot(60, this, [this] {
        m_previewScheduled = false;
        // Checked again because the reply may have finished or been given up during the 60 ms; a
        // late redraw must not put a preview over the settled text.
        if (m_busy && !m_streamText.isEmpty())
            renderStreamPreview();
    });
}

// Settles a completed reply: the text is adjusted, checked once for continuity, shown, recorded
// and stored, then any ending is marked and the state request follows. A reply sent back for
// continuity leaves before the recording steps, so it reaches neither the history nor the store.
void MainWindow::onLlmFinished(const QString &full)
{
    if (!m_busy)
        return;
    // An empty final text falls back to the streamed pieces. If those are blank too, the turn is
    // handled as a failure.
    const QString reply = full.trimmed().isEmpty() ? m_streamText.trimmed() : full;
    if (reply.trimmed().isEmpty()) {
        onLlmFailed(turn::text::emptyReplyReason());
        return;
    }

    // Read before the flag is cleared, because the continuity test below still needs to know
    // whether this was the opening.
    const bool opening = m_openingPending;
    m_openingPending = false;
    const bool closing = mustCloseThisTurn();
    const turn::SettledReply settled = turn::settleReply(reply, closing, m_act, m_storyLength);

    // One re-ask per player turn; openings and closing turns are never checked.
    if (!closing && !opening && m_continuityRetries == 0) {
        const QString issue = continuityIssue(settled.text);
        // When the retry starts, m_busy stays set and the re-asked reply comes back through this
        // method. If there is no player line to repeat, the retry returns false and the reply is
        // accepted as it is.
        if (!issue.isEmpty() && retryTurnForContinuity(issue))
            return;
    }

    m_streamText = settled.text;
    const QString html = renderAssistantHtml(settled.text);
    if (m_replyBlockPos >= 0) {
        replaceStreamPreview(html);
        m_replyBlockPos = -1;
        m_transcript.closeStream();
    } else {
        appendHtml(html);
    }

    m_history.append(ChatMessage{QStringLiteral("assistant"), settled.text});
    // The reply, the story's time and an ending it brings cost one commit.
    StoreTransaction writes(m_db);
    if (m_sessionId >= 0) {
        saveMessage(QStringLiteral("assistant"), settled.text);
        m_db.touchSession(m_sessionId);
    }
    // Cleared before the ending is marked, since markStoryFinished and markStoryDead refresh the
    // input row from this flag.
    m_busy = false;

    switch (settled.end) {
    case turn::ReplyEnd::Dead:
        markStoryDead();
        break;
    case turn::ReplyEnd::Finished:
        markStoryFinished();
        break;
    case turn::ReplyEnd::None:
        break;
    }
    writes.commit();

    updateSendState();
    updateHeader();
    if (!m_storyFinished && m_inputEdit)
        m_inputEdit->setFocus();
    // Comes after the reply has joined m_history, because the request body is built from that
    // list.
    requestStoryState();
}

// Handles a request that brought no usable reply. An opening that has streamed nothing is asked
// again after a pause, up to the retry limit; in other cases a fallback text takes the reply's
// place, so the history still gets an assistant entry for the turn.
void MainWindow::onLlmFailed(const QString &reason)
{
    Q_UNUSED(reason);  // never shown or stored
    if (!m_busy)
        return;
    const bool closing = mustCloseThisTurn();

    if (m_openingPending && !closing && m_streamText.trimmed().isEmpty()
        && m_openingRetries < turn::kOpeningRetries) {
        // The delay uses the count before it is raised and the title the count after: the first
        // failure takes delay 0 and shows title 1. A percentage of 50 halves the pause.
        const int delay = turn::openingRetryDelayMs(m_openingRetries) * m_retryDelayPercent / 100;
        ++m_openingRetries;
        if (m_loadTitle)
            m_loadTitle->setText(turn::openingRetryTitle(m_openingRetries));
        const int generation = m_storyGeneration;
        QTimer::singleShot(delay, this, [this, generation] {
            // The story was left or replaced meanwhile, or the request given up.
            if (generation != m_storyGeneration || !m_busy || !m_openingPending)
                return;
            m_storyLlm.ask(turn::historyForModel(m_history, false), turn::text::openingUserText());
        });
        // m_busy and m_openingPending stay set through the pause. The input remains blocked, and
        // the timer above takes them as the sign that the opening is still wanted.
        return;
    }

    m_openingPending = false;
    endWorldGate();
    m_busy = false;

    const QString text = turn::fallbackReply(closing);
    m_streamText = text;
    const QString html = renderAssistantHtml(text);
    if (m_replyBlockPos >= 0) {
        replaceStreamPreview(html);
        m_replyBlockPos = -1;
        m_transcript.closeStream();
    } else {
        appendHtml(html);
    }
    m_history.append(ChatMessage{QStringLiteral("assistant"), text});
    StoreTransaction writes(m_db);
    saveMessage(QStringLiteral("assistant"), text);

    appendSystemNote(closing ? turn::text::closingFailureNote() : turn::text::failureNote());

    // The fallback is already in the history, so a size below 2 means it is the only entry, as
    // after a failed opening. A failed player turn holds at least the line and the fallback.
    if (turn::isStoryStateEmpty(m_storyState) && m_history.size() < 2 && !m_storyFinished && !m_storyDead)
        requestStoryState();
    // Marked after the fallback is shown and recorded, so that the completion note stands below
    // it.
    if (closing)
        markStoryFinished();
    writes.commit();

    updateSendState();
    if (!m_storyFinished && m_inputEdit)
        m_inputEdit->setFocus();
}

// Asks for the first scene. The prompt carries the preset's opening task, and the fixed user text
// goes straight to the model without entering m_history, so the history begins with the narrator's
// reply.
void MainWindow::generateOpening()
{
    m_busy = true;
    m_openingPending = true;
    m_openingRetries = 0;
    updateSendState();
    beginWorldGate();
    beginAssistantStream();

    const QList<ChatMessage> historyCopy = turn::historyForModel(m_history, false);
    m_storyLlm.setSystemPrompt(buildSystemPrompt(turn::openingTask(m_preset)));
    m_storyLlm.ask(historyCopy, turn::text::openingUserText());
}

// ---- The input row ----

void MainWindow::updateSendState()
{
    if (!m_sendButton || !m_inputEdit)
        return;
    turn::SendState state;
    state.gate = m_gateShown || m_worldPending;
    // Either source is enough: the window's own flag or a state that says the story is over.
    // onSendClicked tests the same two.
    state.finished = m_storyFinished || turn::stateSaysFinished(m_storyState);
    state.dead = m_storyDead;
    state.busy = m_busy;
    state.stateInFlight = m_stateInFlight;
    state.rewindPossible = turn::canRewind(m_history, m_rewindPos);
    const turn::SendControls controls = turn::sendControls(state);

    m_inputEdit->setEnabled(controls.inputEnabled);
    m_sendButton->setEnabled(controls.sendEnabled);
    m_sendButton->setText(controls.sendText);
    if (m_rewindButton) {
        m_rewindButton->setEnabled(controls.rewindEnabled);
        // An empty tool tip means no change, and the button keeps the one it has.
        if (!controls.rewindToolTip.isEmpty())
            m_rewindButton->setToolTip(controls.rewindToolTip);
    }
    if (m_inputHint) {
        m_inputHint->setTextFormat(Qt::PlainText);
        m_inputHint->setText(controls.hint);
    }
}

// ---- The two ends of a story ----

void MainWindow::markStoryFinished()
{
    // A second call only refreshes the input row, so the completion note is not added twice.
    if (m_storyFinished) {
        updateSendState();
        return;
    }
    m_storyFinished = true;
    m_stalledTurns = 0;
    // Reads m_storyDead, which is why markStoryDead sets that flag before calling here.
    m_storyState = turn::markedFinishedState(m_storyState, m_storyDead);
    if (m_sessionId >= 0)
        m_db.saveState(m_sessionId, compactJson(m_storyState));
    appendCompletionNote();
    renderStatePanel();
    updateHeader();
    updateSendState();  // which also disables the input
    if (m_inputEdit)
        m_inputEdit->clear();
}

// Marks a death, which is also an ending. A story still running goes through markStoryFinished for
// the note and the locked input. One already finished, for example when a later state answer
// reports the death, only has its state changed, stored and shown.
void MainWindow::markStoryDead()
{
    m_storyDead = true;
    if (!m_storyFinished) {
        markStoryFinished();
        return;
    }
    m_storyState = turn::markedDeadState(m_storyState);
    if (m_sessionId >= 0)
        m_db.saveState(m_sessionId, compactJson(m_storyState));
    renderStatePanel();
    updateHeader();
    updateSendState();
}
