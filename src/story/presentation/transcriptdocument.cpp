#include "story/presentation/transcriptdocument.h"

#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

TranscriptDocument::TranscriptDocument(QTextBrowser *view)
    : m_view(view)
{
}

void TranscriptDocument::setView(QTextBrowser *view)
{
    m_view = view;
}

QTextBrowser *TranscriptDocument::view() const
{
    return m_view;
}

void TranscriptDocument::registerResources()
{
    if (m_view && m_registrar)
        m_registrar(m_view->document());
}

// HTML inserted into a block that already exists merges its first paragraph
// into that block, which keeps its own format: a centred paragraph would come
// out left-aligned. So the block takes the paragraph's format first, read
// where nothing is merged: at the start of an empty document.
TranscriptDocument::Parsed TranscriptDocument::parse(const QString &html, QTextDocument *document)
{
    Parsed parsed;
    parsed.fragment = QTextDocumentFragment::fromHtml(html, document);
    QTextDocument scratch;
    QTextCursor(&scratch).insertFragment(parsed.fragment);
    parsed.leadingFormat = scratch.begin().blockFormat();
    return parsed;
}

void TranscriptDocument::insertAtEnd(QTextCursor &cursor, const Parsed &parsed, bool centred)
{
    QTextDocument *document = cursor.document();
    cursor.movePosition(QTextCursor::End);
    if (document->isEmpty())
        cursor.setBlockFormat(parsed.leadingFormat);
    else
        cursor.insertBlock(parsed.leadingFormat);
    const int start = cursor.position();
    cursor.insertFragment(parsed.fragment);
    if (!centred)
        return;
    // The cards stand in the middle of the page, like the narration.
    QTextBlockFormat centre;
    centre.setAlignment(Qt::AlignHCenter);
    QTextCursor cards(document);
    cards.setPosition(start);
    cards.setPosition(cursor.position(), QTextCursor::KeepAnchor);
    cards.mergeBlockFormat(centre);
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
    insertAtEnd(cursor, parse(html, m_view->document()), false);
    scrollToEnd();
}

void TranscriptDocument::appendCard(CardKind kind, int historyIndex, const QString &html)
{
    if (!m_view || html.isEmpty())
        return;
    m_cards.append(Card{kind, std::max(0, historyIndex), html});
    registerResources();
    QTextCursor cursor(m_view->document());
    insertAtEnd(cursor, parse(html, m_view->document()), true);
    scrollToEnd();
}

bool TranscriptDocument::hasCard(CardKind kind) const
{
    return std::any_of(m_cards.cbegin(), m_cards.cend(), [kind](const Card &card) { return card.kind == kind; });
}

void TranscriptDocument::dropCardsAfter(int historySize)
{
    m_cards.removeIf([historySize](const Card &card) { return card.historyIndex > historySize; });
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
    if (!html.isEmpty()) {
        const Parsed parsed = parse(html, document);
        cursor.setBlockFormat(parsed.leadingFormat);
        cursor.insertFragment(parsed.fragment);
    }
    m_view->setTextCursor(cursor);
    m_view->ensureCursorVisible();
    return blockPos;
}

void TranscriptDocument::rewindTo(int position, int historySize)
{
    dropCardsAfter(historySize);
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

QList<int> TranscriptDocument::rebuild(const QList<ChatMessage> &history, const RebuildParts &parts)
{
    if (!m_view || history.isEmpty())
        return {};
    const int size = int(history.size());
    dropCardsAfter(size);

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
    QHash<QString, Parsed> used;
    used.reserve(m_fragments.size());

    // One edit block: the layout hears of the new content once, at the end,
    // instead of after every block.
    QTextDocument *document = m_view->document();
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    const auto insert = [&](const QString &html, bool centred) {
        if (html.isEmpty())
            return false;
        auto found = used.constFind(html);
        if (found == used.constEnd()) {
            auto cached = m_fragments.constFind(html);
            found = used.insert(html, cached != m_fragments.constEnd() ? cached.value() : parse(html, document));
        }
        insertAtEnd(cursor, found.value(), centred);
        return true;
    };
    insert(parts.preludeHtml, false);

    qsizetype nextCard = 0;
    QList<const Card *> ordered;
    ordered.reserve(m_cards.size());
    for (const Card &card : m_cards)
        ordered.append(&card);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Card *a, const Card *b) { return a->historyIndex < b->historyIndex; });

    const auto insertCardsUpTo = [&](int index) {
        while (nextCard < ordered.size() && ordered.at(nextCard)->historyIndex <= index)
            insert(ordered.at(nextCard++)->html, true);
    };

    QList<int> entryPositions;
    entryPositions.reserve(size);
    for (int i = 0; i < size; ++i) {
        insertCardsUpTo(i);
        const int before = document->characterCount() - 1;
        const ChatMessage &entry = history.at(i);
        bool drawn = false;
        if (entry.role == QStringLiteral("user")) {
            if (parts.playerLine)
                drawn = insert(parts.playerLine(entry.content), false);
        } else if (parts.assistantReply) {
            drawn = insert(parts.assistantReply(entry.content), false);
        }
        entryPositions.append(drawn ? before : -1);
    }
    insertCardsUpTo(size);

    if (!parts.completionHtml.isEmpty() && !hasCard(CardKind::Completion))
        insert(parts.completionHtml, true);
    cursor.endEditBlock();
    m_fragments = std::move(used);
    scrollToEnd();
    if (scrollPolicy == Qt::ScrollBarAsNeeded)
        m_view->setVerticalScrollBarPolicy(scrollPolicy);
    return entryPositions;
}
