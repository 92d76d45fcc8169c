// The story transcript on the game page: blocks appended at its end (the
// opening card, the player's lines, the narrator's replies, notes and cards),
// the stream area a reply's preview fills while it arrives, and the rebuild
// that draws everything again from the history.
#include "app/mainwindow.h"

#include "story/presentation/transcriptcards.h"
#include "story/presentation/transcripthtml.h"
#include "theme/themestyle.h"
#include "ui/textescape.h"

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

// The turn engine's marks are document positions: the start of the last
// player line (where a rewind cuts) and of the reply after it. After the
// document was drawn afresh they are found again by their history entries;
// a mark that is not set stays unset unless `setAll`. While the reader is far
// back and the document does not reach the story's end, the marks wait: they
// are found again when the end is drawn again.
void placeTurnMarks(MainWindow &w, bool setAll)
{
    if (!w.m_transcript.holdsEnd())
        return;
    const int lastLine = w.m_transcript.lastPlayerLine();
    const int last = w.m_transcript.historySize() - 1;
    if (setAll || w.m_rewindPos >= 0)
        w.m_rewindPos = lastLine >= 0 ? w.m_transcript.entryPosition(lastLine) : -1;
    if (setAll || w.m_replyInsertPos >= 0)
        w.m_replyInsertPos = last > lastLine ? w.m_transcript.entryPosition(last) : -1;
}

PortraitSource portraitSourceOf(const MainWindow &w)
{
    return [&w](const QString &speaker) { return w.portraitSrc(speaker); };
}

QString completionHtmlOf(const MainWindow &w)
{
    return completionCardHtml(w.m_storyState, w.m_playerName, w.m_day, w.m_storyDead);
}

// A card is kept with its place in the history, so a rebuild draws it again
// where it stood.
void appendCard(MainWindow &w, TranscriptDocument::CardKind kind, const QString &html)
{
    if (!w.m_chatView)
        return;
    forgetCardsOfEarlierStory(w);
    w.m_transcript.appendCard(kind, w.m_transcript.historySize(), html);
}

}  // namespace

QString MainWindow::htmlText(const QString &text)
{
    return ::htmlText(text);
}

void MainWindow::setUpTranscript()
{
    m_transcript.setView(m_chatView);
    m_transcript.setResourceRegistrar([this](QTextDocument *) {
        registerSelfAvatarResource();
        registerPortraitResources();
    });

    TranscriptDocument::Drawing drawing;
    drawing.styleSheet = [this] { return chatStyleForTheme(m_theme); };
    drawing.prelude = [this] { return preludeHtml(preludeValues(*this)); };
    drawing.playerLine = [this](const QString &line) {
        return playerLineHtml(playerNameOrYou(m_playerName), line, g_playerPortrait,
                              g_selfAvatarReady && !m_selfAvatar.isNull());
    };
    drawing.assistantReply = [this](const QString &reply) { return renderAssistantHtml(reply); };
    drawing.completion = [this] { return m_storyFinished ? completionHtmlOf(*this) : QString(); };
    m_transcript.setStory(&m_history, std::move(drawing));
    // A long story's older entries are read from the store as the reader
    // scrolls back to them.
    TranscriptDocument::Earlier earlier;
    earlier.entries = [this] { return m_unreadHistory.entries(); };
    earlier.read = [this](int count) { return m_unreadHistory.readOlder(count, m_history); };
    m_transcript.setEarlier(std::move(earlier));
    m_transcript.setEndListener([this] { placeTurnMarks(*this, false); });

    // Blocks coming or going in front of the turn engine's anchors (older
    // entries put in front, the oldest leaving) move them along.
    m_transcript.setPositionListener([this](const TranscriptDocument::PositionMap &map) {
        for (int *position : {&m_replyInsertPos, &m_replyBlockPos, &m_rewindPos}) {
            if (*position >= 0)
                *position = map(*position);
        }
    });
}

void MainWindow::drawTranscriptFromHistory()
{
    if (!m_chatView)
        return;
    forgetCardsOfEarlierStory(*this);
    if (!m_history.isEmpty() && m_storyFinished && !m_transcript.hasCard(TranscriptDocument::CardKind::Completion))
        m_transcript.keepCard(TranscriptDocument::CardKind::Completion, m_transcript.historySize(),
                              completionHtmlOf(*this));
    m_transcript.fill();
    placeTurnMarks(*this, true);
}

void MainWindow::appendHtml(const QString &html)
{
    if (!m_chatView || html.isEmpty())
        return;
    forgetCardsOfEarlierStory(*this);
    m_transcript.append(m_transcript.historySize(), html);
}

void MainWindow::appendPrelude()
{
    if (!m_chatView)
        return;
    forgetCardsOfEarlierStory(*this);
    m_transcript.appendPrelude(preludeHtml(preludeValues(*this)));
}

void MainWindow::appendPlayerLine(const QString &line)
{
    if (!m_chatView)
        return;
    forgetCardsOfEarlierStory(*this);
    // A new line after a rewind: the cards of the turns taken back are gone.
    m_transcript.dropCardsAfter(m_transcript.historySize());
    appendHtml(playerLineHtml(playerNameOrYou(m_playerName), line, g_playerPortrait,
                              g_selfAvatarReady && !m_selfAvatar.isNull()));
}

QString MainWindow::renderAssistantHtml(const QString &reply) const
{
    return assistantReplyHtml(reply, m_speaker, portraitSourceOf(*this));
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
    appendCard(*this, TranscriptDocument::CardKind::Completion, completionHtmlOf(*this));
}

void MainWindow::beginAssistantStream()
{
    if (!m_chatView)
        return;
    m_streamText.clear();
    const TranscriptDocument::StreamAnchor anchor = m_transcript.openStream(m_transcript.historySize());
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
    if (m_replyBlockPos < 0 || !m_chatView)
        return;
    // Row by row: a redraw touches only the rows of the reply that changed.
    const QStringList rows = assistantReplyRows(streamPreviewText(m_streamText), m_speaker, portraitSourceOf(*this));
    m_replyBlockPos = m_transcript.updateStream(m_replyBlockPos, rows);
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
    m_transcript.rebuild();
    placeTurnMarks(*this, false);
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
