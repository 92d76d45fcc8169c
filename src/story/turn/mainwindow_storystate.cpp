// The story-state request of the main window: after every stored narrator
// reply the relay is asked, without streaming, what the story state is now;
// the answer is merged into the live state, stored and shown. Attempts are
// retried, and whatever belongs to a superseded request is dropped by its
// generation.
#include "app/mainwindow.h"

#include "services/relayconfig.h"
#include "story/setup/setupbuttons.h"
#include "story/turn/stateapply.h"
#include "story/turn/staterequest.h"
#include "story/turn/windowturnstate.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTimer>

void MainWindow::requestStoryState()
{
    if (!m_network)
        return;
    abortStateRequest();
    ++m_stateGeneration;
    // Without a relay the request cannot succeed: nothing is sent, the panel
    // keeps its waiting text and the world gate does not wait for an answer.
    if (!relayConfig().isConfigured()) {
        renderStatePanel();
        updateSendState();
        endWorldGate();
        return;
    }
    const QByteArray body = turn::buildStateRequestBody(storySetupOf(*this), storyProgressOf(*this), m_storyState,
                                                        m_history, relayConfig().model);
    postStoryState(body, m_stateGeneration, 0);
}

void MainWindow::postStoryState(const QByteArray &body, int generation, int attempt)
{
    if (!m_network || generation != m_stateGeneration)
        return;
    const RelayConfig relay = relayConfig();
    QNetworkReply *reply = m_network->post(turn::stateRequest(relay.endpoint, relay.token), body);
    m_stateReply = reply;
    m_stateInFlight = true;
    m_stateFailed = false;
    renderStatePanel();
    updateSendState();

    connect(reply, &QNetworkReply::finished, this, [this, reply, body, generation, attempt] {
        if (reply == m_stateReply)
            m_stateReply = nullptr;
        reply->deleteLater();
        if (generation != m_stateGeneration)
            return;  // a superseded request

        const QString text =
            reply->error() == QNetworkReply::NoError ? turn::stateAnswerText(reply->readAll()) : QString();
        if (turn::isStateAnswer(text)) {
            m_stateInFlight = false;
            m_stateFailed = false;
            applyStoryState(text, true);
            return;
        }

        const int pause = turn::stateRetryDelayMs(attempt);
        if (pause >= 0) {
            // Still in flight through the pause; a newer request makes the
            // pending retry post nothing.
            QTimer::singleShot(pause * m_retryDelayPercent / 100, this, [this, body, generation, attempt] {
                postStoryState(body, generation, attempt + 1);
            });
            renderStatePanel();
            updateSendState();
            return;
        }
        m_stateInFlight = false;
        m_stateFailed = true;
        renderStatePanel();
        updateSendState();
        endWorldGate();
    });
}

void MainWindow::abortStateRequest()
{
    if (m_stateReply) {
        QNetworkReply *reply = m_stateReply;
        m_stateReply = nullptr;
        // Disconnected first, so its answer handler never runs.
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
    ++m_stateGeneration;
    m_stateInFlight = false;
    m_stateFailed = false;
}

void MainWindow::clearStoryState()
{
    m_storyState = QJsonObject();
    m_stateInFlight = false;
    m_storyFinished = false;
    m_storyDead = false;
    m_stalledTurns = 0;
    m_act = 1;
    m_awaitingFirstState = false;
    m_speakerPortraits.clear();
    renderStatePanel();
    updateSendState();
}

void MainWindow::applyStoryState(const QString &text, bool persist)
{
    turn::StateApplyContext context;
    context.previous = m_storyState;
    context.act = m_act;
    context.stalledTurns = m_stalledTurns;
    context.storyFinished = m_storyFinished;
    context.storyDead = m_storyDead;
    context.storyLength = m_storyLength;
    context.setupGender = m_gender;
    context.persist = persist;
    const turn::StateApplication applied = turn::applyStateText(text, context);
    if (!applied.ok) {
        m_stateInFlight = false;
        renderStatePanel();
        updateSendState();
        endWorldGate();
        return;
    }

    if (!persist && !applied.restoredGender.isEmpty()) {
        m_gender = applied.restoredGender;
        checkGenderButton(*this);
    }

    m_act = applied.act;
    m_storyState = applied.state;

    if (persist) {
        // The clock, the state and an ending cost one commit.
        StoreTransaction writes(m_db);
        m_stalledTurns = applied.stalledTurns;
        const int dayBefore = m_day;
        applyStoryTime(m_storyState, true);
        turn::noteNewDay(m_storyState, dayBefore, m_day);
        if (m_sessionId >= 0)
            m_db.saveState(m_sessionId, compactJson(m_storyState));
        if (applied.actAdvanced)
            appendChapterCard(applied.cardAct, applied.cardChapter, applied.cardGoal, applied.cardEvents);
        if (applied.endMark == turn::EndMark::Dead)
            markStoryDead();
        else if (applied.endMark == turn::EndMark::Finished && !m_storyFinished)
            markStoryFinished();
        writes.commit();
    } else {
        // A restored state keeps the clock and day of the session row.
        m_storyFinished = applied.ended;
        m_storyDead = !applied.alive;
    }

    m_stateInFlight = false;
    updateSpeakerFromState();

    if (m_awaitingFirstState) {
        m_awaitingFirstState = false;
        m_portraitJobsQueued = 0;
        m_portraitJobsDone = 0;
        renderStatePanel();
        if (!m_storyState.value(QLatin1String("dossiers")).toArray().isEmpty() && m_portraitJobsQueued > 0)
            beginAvatarGate();
    } else {
        renderStatePanel();
    }
    updateHeader();
    updateSendState();
    endWorldGate();
}

void MainWindow::updateSpeakerFromState()
{
    m_speaker = turn::speakerFromState(m_storyState, m_preset, m_speaker);
}
