/*
 * Keeps a list of piece lengths in step with the text of a QTextDocument, so that positions are
 * found by adding lengths instead of by searching. HTML is first parsed into a fragment with its
 * leading formats, then insert places it and measures how far the document grew. Removing and
 * cutting change the text and the list together, then repair the formats at the seam. Edits made
 * elsewhere must be reported through lastChanged or adoptForeign, or later positions will be off.
 */
#include "story/presentation/transcriptpieces.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <algorithm>

// HTML inserted into a block that already exists merges its first paragraph
// into that block, which keeps its own format: a centred paragraph would come
// out left-aligned. So the block takes the paragraph's format first, read
// where nothing is merged: at the start of an empty document.
TranscriptPieces::Parsed TranscriptPieces::parse(const QString &html, QTextDocument *document)
{
    Parsed parsed;
    parsed.fragment = QTextDocumentFragment::fromHtml(html, document);
    QTextDocument scratch;
    // The scratch document is empty, so the fragment's first block keeps its own formats and they
    // can be read back.
    QTextCursor(&scratch).insertFragment(parsed.fragment);
    parsed.leadingBlock = scratch.begin().blockFormat();
    parsed.leadingChar = scratch.begin().charFormat();
    const QTextBlock first = scratch.begin();
    // A block's length includes its separator, so 1 means an empty block. Qt puts such a block
    // before a table that opens a document.
    parsed.opensWithTable = first.length() <= 1 && first.next().isValid()
                            && QTextCursor(first.next()).currentTable() != nullptr;
    return parsed;
}

void TranscriptPieces::setDocument(QTextDocument *document)
{
    m_document = document;
    // Lengths measured in the old document mean nothing in the new one. Text already there stays
    // unlisted until adoptForeign is called.
    m_pieces.clear();
}

int TranscriptPieces::start(int i) const
{
    // Lengths 5, 4 and 7 give starts 0, 5 and 9, and 16 for the count or anything above it. From
    // the second piece on, the content begins one after its start.
    int position = 0;
    for (int k = 0; k < i && k < count(); ++k)
        position += m_pieces.at(k).length;
    return position;
}

int TranscriptPieces::end() const
{
    // An empty document still counts one character, its final separator, so its end is 0.
    return m_document ? m_document->characterCount() - 1 : 0;
}

int TranscriptPieces::accounted() const
{
    return start(count());
}

void TranscriptPieces::centre(int from, int to)
{
    // Only the alignment is set, and merging leaves the blocks' other properties alone. Equal
    // positions still centre the block they lie in.
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    QTextCursor cursor(m_document);
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    cursor.mergeBlockFormat(centred);
}

void TranscriptPieces::refreshSeparator(int i)
{
    if (i < 1 || i >= count())
        return;
    const int position = start(i);
    QTextCursor cursor(m_document);
    cursor.setPosition(position);
    // A cursor reports the format of the character before it, here the last one of the previous
    // piece. The separator is the single character after it.
    const QTextCharFormat format = cursor.charFormat();
    cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
    cursor.setCharFormat(format);
}

void TranscriptPieces::refreshFirstBlock()
{
    if (m_pieces.isEmpty())
        return;
    const Piece &first = m_pieces.first();
    QTextCursor cursor(m_document);
    // The formats stored at insertion replace whatever the removal left on the block. Centring
    // comes last because setBlockFormat overwrites the alignment too.
    cursor.setBlockFormat(first.leadingBlock);
    cursor.setBlockCharFormat(first.leadingChar);
    if (first.centred)
        centre(0, 0);
}

void TranscriptPieces::insert(int i, const Piece &piece, const Parsed &parsed)
{
    if (!m_document)
        return;
    i = std::clamp(i, 0, count());
    Piece placed = piece;
    placed.leadingBlock = parsed.leadingBlock;
    placed.leadingChar = parsed.leadingChar;

    const int before = end();
    QTextCursor cursor(m_document);
    // Groups the steps into one undo operation. The helpers use cursors of their own, but edit
    // blocks belong to the document, so their changes are included.
    cursor.beginEditBlock();
    if (m_pieces.isEmpty()) {
        cursor.setBlockFormat(parsed.leadingBlock);
        cursor.insertFragment(parsed.fragment);
        if (placed.centred)
            centre(0, cursor.position());
        placed.length = end();
        m_pieces.append(placed);
    } else if (i == 0) {
        // In front of the first piece: a block of its own is made for the new
        // piece, and the old first piece now begins with a separator.
        cursor.insertBlock();
        cursor.setPosition(0);
        cursor.setBlockFormat(parsed.leadingBlock);
        cursor.insertFragment(parsed.fragment);
        if (placed.centred)
            centre(0, cursor.position());
        // The growth includes the separator now owned by the old first piece. With 10 characters
        // before and 4 inserted, the end is 15: the new piece gets 4 and the old one 11.
        placed.length = end() - before - 1;
        m_pieces[0].length += 1;
        m_pieces.insert(0, placed);
        refreshSeparator(1);
    } else {
        // This point lies before piece i's separator, which therefore stays with piece i and
        // leaves its length unchanged. The new block brings its own separator, counted in the
        // growth below.
        cursor.setPosition(i < count() ? start(i) : before);
        cursor.insertBlock(parsed.leadingBlock);
        const int contentStart = cursor.position();
        cursor.insertFragment(parsed.fragment);
        if (placed.centred)
            centre(contentStart, cursor.position());
        placed.length = end() - before;
        m_pieces.insert(i, placed);
        // The next separator now follows the new content and must take its format. After an append
        // there is no such piece and the call does nothing.
        refreshSeparator(i + 1);
    }
    cursor.endEditBlock();
}

void TranscriptPieces::appendEmptyBlock(const Piece &piece)
{
    if (!m_document)
        return;
    Piece placed = piece;
    // The block every empty document has is used as it is, without a separator, hence length 0;
    // otherwise the new separator is the whole length.
    if (m_pieces.isEmpty() && end() == 0) {
        placed.length = 0;
    } else {
        QTextCursor cursor(m_document);
        cursor.movePosition(QTextCursor::End);
        cursor.insertBlock();
        placed.length = 1;
    }
    m_pieces.append(placed);
}

void TranscriptPieces::remove(int first, int last)
{
    if (!m_document)
        return;
    first = std::clamp(first, 0, count());
    // A last below first becomes an empty range.
    last = std::clamp(last, first, count());
    if (first == last)
        return;

    QTextCursor cursor(m_document);
    cursor.beginEditBlock();
    if (first == 0 && last == count()) {
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
        // Deleting the text leaves one block with its old formats, which are cleared so that they
        // do not carry over to later content.
        cursor.setBlockFormat(QTextBlockFormat());
        cursor.setBlockCharFormat(QTextCharFormat());
        m_pieces.clear();
    } else if (first == 0) {
        // The new first piece loses its separator and takes the place of the
        // document's first block.
        cursor.setPosition(0);
        // The extra character is the separator of the piece that becomes first. With lengths 5 and
        // 4, removing the first deletes 0 to 6 and leaves length 3.
        cursor.setPosition(start(last) + 1, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        // Done before the erase, while last still indexes the surviving piece.
        m_pieces[last].length -= 1;
        m_pieces.erase(m_pieces.begin(), m_pieces.begin() + last);
        refreshFirstBlock();
    } else {
        cursor.setPosition(start(first));
        cursor.setPosition(start(last), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        m_pieces.erase(m_pieces.begin() + first, m_pieces.begin() + last);
        refreshSeparator(first);
    }
    cursor.endEditBlock();
}

void TranscriptPieces::cutFrom(int position)
{
    if (!m_document)
        return;
    position = std::clamp(position, 0, end());
    int k = 0;
    // Stops at the first piece that starts at or after the cut. With lengths 5, 4 and 7, a cut at
    // 7 gives k = 2 and leaves piece 1 with 7 - 5 = 2 characters; a cut at 9 removes piece 2
    // whole.
    while (k < count() && start(k) < position)
        ++k;
    if (k < count() && start(k) == position) {
        remove(k, count());
        return;
    }
    // The cut goes through piece k - 1 (or there is nothing after it).
    if (position < end()) {
        QTextCursor cursor(m_document);
        cursor.setPosition(position);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    m_pieces.erase(m_pieces.begin() + k, m_pieces.end());
    if (!m_pieces.isEmpty()) {
        Piece &cut = m_pieces.last();
        const int newLength = position - start(count() - 1);
        // A cut exactly at the piece's end changes nothing in it, so its HTML stays valid.
        if (newLength != cut.length)
            cut.html.clear();
        cut.length = newLength;
    }
}

void TranscriptPieces::lastChanged(const QString &html)
{
    if (m_pieces.isEmpty())
        return;
    Piece &last = m_pieces.last();
    // The start depends only on the earlier pieces, so the outdated length does no harm. The
    // document must already hold the new content.
    last.length = end() - start(count() - 1);
    last.html = html;
}

void TranscriptPieces::adoptForeign()
{
    m_pieces.clear();
    // An empty document gets no piece, so the next insert takes the path for a first piece.
    if (end() > 0) {
        Piece foreign;
        foreign.length = end();
        m_pieces.append(foreign);
    }
}
