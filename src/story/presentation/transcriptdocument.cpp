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

void TranscriptDocument::insertBlockAtEnd(QTextCursor &cursor, const QString &html)
{
    cursor.movePosition(QTextCursor::End);
    if (!cursor.document()->isEmpty())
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
    QTextCursor cursor(m_view->document());
    insertBlockAtEnd(cursor, html);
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
    m_fragments.clear();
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
    // The scroll bar keeps its room while the document is refilled, so the
    // layout is done once at the final width, not again when the bar returns.
    const Qt::ScrollBarPolicy scrollPolicy = m_view->verticalScrollBarPolicy();
    if (scrollPolicy == Qt::ScrollBarAsNeeded)
        m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_view->document()->setDefaultStyleSheet(parts.styleSheet);
    registerResources();

    // Parsing is most of the cost of a block; the blocks that did not change
    // since the last rebuild are taken ready-parsed.
    if (m_fragmentStyleSheet != parts.styleSheet) {
        m_fragments.clear();
        m_fragmentStyleSheet = parts.styleSheet;
    }
    QHash<QString, QTextDocumentFragment> used;
    used.reserve(m_fragments.size());

    // One edit block: the layout hears of the new content once, at the end,
    // instead of after every block.
    QTextDocument *document = m_view->document();
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    const auto insert = [&](const QString &html) {
        if (html.isEmpty())
            return;
        auto found = used.constFind(html);
        if (found == used.constEnd()) {
            auto cached = m_fragments.constFind(html);
            const QTextDocumentFragment fragment = cached != m_fragments.constEnd()
                                                       ? cached.value()
                                                       : QTextDocumentFragment::fromHtml(html, document);
            found = used.insert(html, fragment);
        }
        cursor.movePosition(QTextCursor::End);
        if (!document->isEmpty())
            cursor.insertBlock();
        cursor.insertFragment(found.value());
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
    cursor.endEditBlock();
    m_fragments = std::move(used);
    scrollToEnd();
    if (scrollPolicy == Qt::ScrollBarAsNeeded)
        m_view->setVerticalScrollBarPolicy(scrollPolicy);
}
