// Starting a new story from the start page's set-up, and opening a saved one
// again: both first drop everything of the story that was open, then fill the
// open-story members, show the game page and get the narrator going.
#include "app/mainwindow.h"

#include "app/modal.h"
#include "story/setup/storybackdrop.h"
#include "story/setup/storypresets.h"
#include "story/setup/storystart.h"
#include "story/turn/rollback.h"
#include "story/turn/turnhistory.h"
#include "story/turn/turntexts.h"
#include "story/turn/windowturnstate.h"
#include "theme/themestyle.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBrowser>
#include <QTextDocument>

namespace {

QString trimmedText(const QPlainTextEdit *edit)
{
    return edit ? edit->toPlainText().trimmed() : QString();
}

// The game page comes up with an empty transcript in the theme's look and an
// empty input.
void showEmptyGamePage(MainWindow &w)
{
    w.fadeToPage(w.m_gamePage);
    if (w.m_chatView) {
        w.m_transcript.clear();
        w.m_chatView->document()->setDefaultStyleSheet(chatStyleForTheme(w.m_theme));
    }
    if (w.m_inputEdit)
        w.m_inputEdit->clear();
}

void focusInput(MainWindow &w)
{
    if (w.m_inputEdit)
        w.m_inputEdit->setFocus(Qt::OtherFocusReason);
}

}  // namespace

// Everything that belongs to the open story goes, so that nothing of it leaks
// into the next one: the running reply and story-state request are dropped
// and their late answers made stale, the turn flags, the history and the
// rewind record are cleared, the loading gates closed and the portrait maps
// emptied. The set-up copy, clock, day and story state are the caller's.
void MainWindow::resetOpenStory()
{
    beginNewStoryGeneration();
    m_replyInsertPos = -1;
    m_act = 1;
    m_stalledTurns = 0;
    m_storyFinished = false;
    m_storyDead = false;
    m_continuityRetries = 0;
    m_openingRetries = 0;

    m_history.clear();
    m_unreadHistory.forget();
    m_rewindPos = -1;
    m_rollbackPlayerText.clear();
    m_rollbackState = QJsonObject();

    m_avatarPending = false;
    m_awaitingFirstState = true;
    m_gateShown = false;
    m_worldPending = false;
    if (m_gateTimerId > 0)
        killTimer(m_gateTimerId);
    m_gateTimerId = 0;
    if (m_loadOverlay)
        m_loadOverlay->hide();

    m_speakerPortraits.clear();
    m_storyPortraits.clear();
    g_playerPortrait.clear();
}

void MainWindow::onStartClicked()
{
    if (!m_nameInput || !m_personaEdit || !m_worldEdit || !m_goalEdit)
        return;
    QString name = m_nameInput->text().trimmed();
    if (name.isEmpty()) {
        name = randomName();
        m_nameInput->setText(name);
    }
    startNewSession(name);
}

void MainWindow::startNewSession(const QString &name)
{
    resetOpenStory();

    m_playerName = name.trimmed();
    if (m_playerName.isEmpty())
        m_playerName = randomName();
    if (m_preset.isEmpty())
        m_preset = QString::fromLatin1(kPresetCustom);
    const bool glass = m_preset == QLatin1String(kPresetGlass);
    m_persona = trimmedText(m_personaEdit);
    m_world = trimmedText(m_worldEdit);
    m_goal = trimmedText(m_goalEdit);

    // The age: as typed, else the one the persona already names, else drawn
    // and shown in the field. The persona carries it on exactly one line.
    const QString typedAge = m_ageInput ? m_ageInput->text().trimmed() : QString();
    const QString age = startAgeFor(typedAge, m_persona);
    if (m_ageInput && typedAge.isEmpty()) {
        const bool filling = m_fillingForm;
        m_fillingForm = true;
        m_ageInput->setText(age);
        m_fillingForm = filling;
    }
    m_persona = personaWithAge(m_persona, age);

    m_speaker = glass ? Content::glassSpeaker() : QString();
    const QString typedTitle = m_titleInput ? m_titleInput->text().trimmed() : QString();
    if (!typedTitle.isEmpty())
        m_storyTitle = typedTitle;
    else
        m_storyTitle = glass ? Content::glassStoryTitle() : storyTitleFor(m_persona, m_world);
    if (m_titleInput && typedTitle.isEmpty())
        m_titleInput->setText(m_storyTitle);

    m_clock = glass ? kDefaultStoryClock : initialClockFor(m_playerName, m_persona, m_world);
    m_day = 1;
    m_storyState = initialStoryState(m_gender);
    m_sessionTitled = true;

    SessionInfo row;
    row.title = m_storyTitle;
    row.profile = m_playerName;
    row.preset = m_preset;
    row.speaker = m_speaker;
    row.persona = m_persona;
    row.world = m_world;
    row.goal = m_goal;
    m_sessionId = m_db.createSession(row);
    if (m_sessionId < 0) {
        modal::warning(this, QStringLiteral("没有存下来"),
                       QStringLiteral("这一局没能写进存档，可以照常继续玩，但重启后就找不到它了。\n\n%1")
                           .arg(m_db.lastError()));
    } else {
        m_db.saveClock(m_sessionId, m_clock, m_day);
        m_db.touchSession(m_sessionId);
    }
    saveDraft();

    showEmptyGamePage(*this);
    preparePlayerPortrait();
    appendPrelude();
    updateHeader();
    renderStatePanel();
    refreshSessionList();
    updateSendState();
    focusInput(*this);

    maybeShowTutorial();
    generateOpening();
}

void MainWindow::openSession(int sessionId)
{
    SessionInfo stored;
    if (!m_db.loadSession(sessionId, stored))
        return;

    resetOpenStory();
    m_sessionId = sessionId;

    const SessionInfo setup = reopenedSetup(stored);
    m_playerName = setup.profile.isEmpty() ? randomName() : setup.profile;
    m_preset = setup.preset;
    m_speaker = setup.speaker;
    m_persona = setup.persona;
    m_world = setup.world;
    m_goal = setup.goal;
    m_storyTitle = setup.title;
    if (m_titleInput)
        m_titleInput->setText(m_storyTitle);

    m_clock = reopenedClock(stored.clock);
    m_day = reopenedDay(stored.day);
    m_storyState = QJsonObject();

    showEmptyGamePage(*this);

    // The stored state brings back the act, the ends and the gender; its
    // length decides the pacing before it is applied.
    const QString stateText = stored.stateJson.trimmed();
    if (!stateText.isEmpty()) {
        const QJsonObject state = QJsonDocument::fromJson(stateText.toUtf8()).object();
        const QString length = state.value(QStringLiteral("length")).toString().trimmed();
        if (!length.isEmpty())
            setStoryLength(length);
        applyStoryState(stored.stateJson, false);
    } else {
        clearStoryState();
    }

    preparePlayerPortrait();

    // Only the newest part of a long story is read: what the transcript draws
    // first and the turn engine sends, back to the last player line. The rest
    // stays in the store until the reader scrolls back to it.
    const TranscriptDocument::Window window = m_transcript.window();
    m_unreadHistory.readNewest(sessionId, std::max(window.entries + window.page, 2 * turn::kModelHistoryEntries),
                               m_transcript.rewindReach(), m_history);
    m_sessionTitled = m_unreadHistory.playerLines() > 0;
    for (const ChatMessage &m : std::as_const(m_history)) {
        if (m.role == QLatin1String("user")) {
            m_rollbackPlayerText = m.content;
            m_sessionTitled = true;
        }
    }

    // The undo record of the last player line, when it was written for
    // exactly this line; any other record stays where it is, unused.
    if (const std::optional<RollbackSnapshot> snapshot = RollbackSnapshot::load(sessionId);
        snapshot && snapshot->matches(m_history, m_unreadHistory.entries()))
        keepRollback(*this, *snapshot);

    // The transcript in one go: the most recent part of the story (the
    // completion card of a finished one with it), the rewind mark on the last
    // player line.
    drawTranscriptFromHistory();

    updateHeader();
    refreshSessionList();
    updateSendState();
    renderStatePanel();
    maybeShowTutorial();

    if (m_history.isEmpty()) {
        if (!m_storyFinished)
            generateOpening();
        return;
    }
    if (m_storyFinished)
        return;
    if (m_history.last().role != QLatin1String("user")) {
        focusInput(*this);
        return;
    }

    // A player line that never got its answer is asked again as it stands.
    const QString line = m_history.last().content;
    const QList<ChatMessage> historyCopy = turn::historyForModel(m_history.mid(0, m_history.size() - 1), false);
    m_busy = true;
    updateSendState();
    beginAssistantStream();
    QString userText = line + turn::text::commonSenseDirectorNote();
    if (mustCloseThisTurn())
        userText += turn::text::closingDirectorNote();
    m_storyLlm.setSystemPrompt(buildSystemPrompt(QString()));
    m_storyLlm.ask(historyCopy, userText);
}
