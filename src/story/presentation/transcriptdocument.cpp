#include "story/presentation/transcriptdocument.h"

#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

void TranscriptDocument::registerResources()
{
    if (m_view && m_registrar)
        m_registrar(m_view->document());
}

void TranscriptDocument::insertBlockAtEnd(const QString &html)
{
    QTextDocument *document = m_view->document();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    if (!document->isEmpty())
        cursor.insertBlock();
    cursor.insertHtml(html);
}

void TranscriptDocument::scrollToEnd()
{
    QTextCursor cursor(m_view->document());
    cursor.movePosition(QTextCursor::End);
    m_view->setTextCursor(cursor);
    m_view->ensureCursorVisible();
}

void TranscriptDocument::append(const QString &html)
{
    if (!m_view || html.isEmpty())
        return;
    registerResources();
    insertBlockAtEnd(html);
    scrollToEnd();
}

void TranscriptDocument::appendCard(CardKind kind, int historyIndex, const QString &html)
{
    if (!m_view || html.isEmpty())
        return;
    m_cards.append(Card{kind, std::max(0, historyIndex), html});
    append(html);
}

bool TranscriptDocument::hasCard(CardKind kind) const
{
    return std::any_of(m_cards.cbegin(), m_cards.cend(), [kind](const Card &card) { return card.kind == kind; });
}

TranscriptDocument::StreamAnchor TranscriptDocument::openStream()
{
    StreamAnchor anchor;
    if (!m_view)
        return anchor;
    QTextDocument *document = m_view->document();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    anchor.insertPos = cursor.position();
    if (!document->isEmpty())
        cursor.insertBlock();
    anchor.blockPos = cursor.position();
    m_view->setTextCursor(cursor);
    m_view->ensureCursorVisible();
    return anchor;
}

int TranscriptDocument::replaceFrom(int blockPos, const QString &html)
{
    if (!m_view)
        return blockPos;
    if (blockPos < 0) {
        append(html);
        return blockPos;
    }
    registerResources();
    QTextDocument *document = m_view->document();
    blockPos = std::min(blockPos, document->characterCount() - 1);

    QTextCursor cursor(document);
    cursor.setPosition(blockPos);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    if (!html.isEmpty())
        cursor.insertHtml(html);
    m_view->setTextCursor(cursor);
    m_view->ensureCursorVisible();
    return blockPos;
}

void TranscriptDocument::rewindTo(int position, int historySize)
{
    m_cards.removeIf([historySize](const Card &card) { return card.historyIndex > historySize; });
    if (!m_view)
        return;
    QTextDocument *document = m_view->document();
    position = std::clamp(position, 0, std::max(0, document->characterCount() - 1));
    QTextCursor cursor(document);
    cursor.setPosition(position);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    m_view->setTextCursor(cursor);
}

void TranscriptDocument::clear()
{
    m_cards.clear();
    if (m_view)
        m_view->clear();
}

void TranscriptDocument::rebuild(const QList<ChatMessage> &history, const RebuildParts &parts)
{
    if (!m_view || history.isEmpty())
        return;
    const int size = int(history.size());
    m_cards.removeIf([size](const Card &card) { return card.historyIndex > size; });

    // Clearing the view also drops the document's resources, so they are put
    // back afterwards; nothing changes them while the blocks go in.
    m_view->clear();
    m_view->document()->setDefaultStyleSheet(parts.styleSheet);
    registerResources();

    const auto insert = [this](const QString &html) {
        if (!html.isEmpty())
            insertBlockAtEnd(html);
    };
    insert(parts.preludeHtml);

    qsizetype nextCard = 0;
    QList<const Card *> ordered;
    ordered.reserve(m_cards.size());
    for (const Card &card : m_cards)
        ordered.append(&card);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Card *a, const Card *b) { return a->historyIndex < b->historyIndex; });

    const auto insertCardsUpTo = [&](int index) {
        while (nextCard < ordered.size() && ordered.at(nextCard)->historyIndex <= index)
            insert(ordered.at(nextCard++)->html);
    };

    for (int i = 0; i < size; ++i) {
        insertCardsUpTo(i);
        const ChatMessage &entry = history.at(i);
        if (entry.role == QStringLiteral("user")) {
            if (parts.playerLine)
                insert(parts.playerLine(entry.content));
        } else if (parts.assistantReply) {
            insert(parts.assistantReply(entry.content));
        }
    }
    insertCardsUpTo(size);

    if (!parts.completionHtml.isEmpty() && !hasCard(CardKind::Completion))
        insert(parts.completionHtml);
    scrollToEnd();
}
