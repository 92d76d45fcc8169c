// The story transcript on the game page: blocks appended at its end (the
// opening card, the player's lines, the narrator's replies, notes and cards),
// the stream area a reply's preview fills while it arrives, and the rebuild
// that draws everything again from the history.
#include "app/mainwindow.h"

#include "story/presentation/htmlescape.h"
#include "story/presentation/transcriptcards.h"
#include "story/presentation/transcripthtml.h"
#include "theme/themestyle.h"

#include <QStackedWidget>
#include <QTextBrowser>
#include <QTimer>

namespace {

constexpr int kRebuildRetryMs = 1200;

PreludeValues preludeValues(const MainWindow &w)
{
    PreludeValues values;
    values.title = w.storyTitle();
    values.persona = w.m_persona;
    values.playerName = w.m_playerName;
    values.world = w.m_world;
    values.finished = w.m_storyFinished;
    values.dead = w.m_storyDead;
    return values;
}

// Cards are kept per story: the first block drawn for another story forgets
// the cards of the one before.
void forgetCardsOfEarlierStory(MainWindow &w)
{
    if (w.m_transcriptGeneration == w.m_storyGeneration)
        return;
    w.m_transcript.forgetCards();
    w.m_transcriptGeneration = w.m_storyGeneration;
}

// A card is kept with its place in the history, so a rebuild draws it again
// where it stood.
void appendCard(MainWindow &w, TranscriptDocument::CardKind kind, const QString &html)
{
    if (!w.m_chatView)
        return;
    forgetCardsOfEarlierStory(w);
    w.m_transcript.appendCard(kind, int(w.m_history.size()), html);
}

}  // namespace

QString MainWindow::htmlText(const QString &text)
{
    return ::htmlText(text);
}

void MainWindow::appendHtml(const QString &html)
{
    if (!m_chatView || html.isEmpty())
        return;
    forgetCardsOfEarlierStory(*this);
    m_transcript.append(html);
}

void MainWindow::appendPrelude()
{
    appendHtml(preludeHtml(preludeValues(*this)));
}

void MainWindow::appendPlayerLine(const QString &line)
{
    if (!m_chatView)
        return;
    forgetCardsOfEarlierStory(*this);
    // A new line after a rewind: the cards of the turns taken back are gone.
    m_transcript.dropCardsAfter(int(m_history.size()));
    appendHtml(playerLineHtml(playerNameOrYou(m_playerName), line, g_playerPortrait,
                              g_selfAvatarReady && !m_selfAvatar.isNull()));
}

QString MainWindow::renderAssistantHtml(const QString &reply) const
{
    return assistantReplyHtml(reply, m_speaker, [this](const QString &speaker) { return portraitSrc(speaker); });
}

void MainWindow::appendSystemNote(const QString &text)
{
    appendCard(*this, TranscriptDocument::CardKind::SystemNote, systemNoteHtml(text));
}

void MainWindow::appendDayEndNote(int day)
{
    appendCard(*this, TranscriptDocument::CardKind::DayEnd, dayEndHtml(day, m_storyState));
}

void MainWindow::appendChapterCard(int act, const QString &chapter, const QString &chapterGoal,
                                   const QStringList &events)
{
    appendCard(*this, TranscriptDocument::CardKind::Chapter,
               chapterCardHtml(act, chapter, chapterGoal, events, m_storyState));
}

void MainWindow::appendCompletionNote()
{
    appendCard(*this, TranscriptDocument::CardKind::Completion,
               completionCardHtml(m_storyState, m_playerName, m_day, m_storyDead));
}

void MainWindow::beginAssistantStream()
{
    if (!m_chatView)
        return;
    m_streamText.clear();
    const TranscriptDocument::StreamAnchor anchor = m_transcript.openStream();
    m_replyInsertPos = anchor.insertPos;
    m_replyBlockPos = anchor.blockPos;
}

void MainWindow::replaceStreamPreview(const QString &html)
{
    if (!m_chatView)
        return;
    if (m_replyBlockPos < 0) {
        appendHtml(html);
        return;
    }
    m_replyBlockPos = m_transcript.replaceFrom(m_replyBlockPos, html);
}

void MainWindow::renderStreamPreview()
{
    if (m_replyBlockPos < 0)
        return;
    replaceStreamPreview(renderAssistantHtml(streamPreviewText(m_streamText)));
}

void MainWindow::rebuildChatWithPortraits()
{
    if (!m_chatView || m_history.isEmpty())
        return;
    if (m_busy) {
        // The stream anchor must stay valid: try again once the reply is in.
        // One retry waits at a time. It belongs to the story on the page: once
        // the player has left it (home, another story), showing a story again
        // draws it afresh, so the retry has nothing left to do.
        if (!m_chatRebuildWaiting) {
            m_chatRebuildWaiting = true;
            const int generation = m_storyGeneration;
            QTimer::singleShot(kRebuildRetryMs, this, [this, generation] {
                m_chatRebuildWaiting = false;
                if (generation != m_storyGeneration || !m_ui || m_ui->stack->currentWidget() != m_gamePage)
                    return;
                rebuildChatWithPortraits();
            });
        }
        return;
    }
    forgetCardsOfEarlierStory(*this);

    TranscriptDocument::RebuildParts parts;
    parts.styleSheet = chatStyleForTheme(m_theme);
    parts.preludeHtml = preludeHtml(preludeValues(*this));
    const QString playerName = playerNameOrYou(m_playerName);
    const bool ownAvatar = g_selfAvatarReady && !m_selfAvatar.isNull();
    parts.playerLine = [playerName, ownAvatar](const QString &line) {
        return playerLineHtml(playerName, line, g_playerPortrait, ownAvatar);
    };
    parts.assistantReply = [this](const QString &reply) { return renderAssistantHtml(reply); };
    if (m_storyFinished)
        parts.completionHtml = completionCardHtml(m_storyState, m_playerName, m_day, m_storyDead);

    const QList<ChatMessage> history = m_history;
    const QList<int> positions = m_transcript.rebuild(history, parts);

    // The blocks moved: the turn engine's marks follow them, so a rewind
    // still cuts at the last player line.
    if (m_rewindPos >= 0 || m_replyInsertPos >= 0) {
        int lastLine = -1;
        int lastReply = -1;
        for (int i = int(history.size()) - 1; i >= 0 && lastLine < 0; --i) {
            if (history.at(i).role == QStringLiteral("user"))
                lastLine = i;
            else if (lastReply < 0)
                lastReply = i;
        }
        if (m_rewindPos >= 0 && lastLine >= 0 && lastLine < positions.size() && positions.at(lastLine) >= 0)
            m_rewindPos = positions.at(lastLine);
        if (m_replyInsertPos >= 0 && lastReply >= 0 && lastReply < positions.size())
            m_replyInsertPos = positions.at(lastReply);
    }
}

void MainWindow::scheduleChatRebuild()
{
    if (m_chatRebuildPending)
        return;
    m_chatRebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        m_chatRebuildPending = false;
        rebuildChatWithPortraits();
    });
}
