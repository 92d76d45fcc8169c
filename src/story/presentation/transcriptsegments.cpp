/*
 * Maps a QTextDocument to a list of consecutive segments by storing how many characters each one
 * takes. Every segment but the first counts the paragraph separator in front of it, and the edits
 * here move that ownership when the first place changes hands. Content passes through parse, which
 * reads its leading formats, and then insert, which derives the length from the document's growth.
 * Positions are sums of the lengths before them, so text and list have to change together.
 */
#include "story/presentation/transcriptsegments.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <algorithm>

// HTML inserted into a block that already exists merges its first paragraph
// into that block, which keeps its own format: a centred paragraph would come
// out left-aligned. So the block takes the paragraph's format first, read
// where nothing is merged: at the start of an empty document.
TranscriptSegments::Parsed TranscriptSegments::parse(const QString &html, QTextDocument *document)
{
    Parsed parsed;
    parsed.fragment = QTextDocumentFragment::fromHtml(html, document);
    QTextDocument scratch;
    // Inserting into an empty document merges with nothing, which lets the first block show the
    // formats the HTML gave it.
    QTextCursor(&scratch).insertFragment(parsed.fragment);
    parsed.leadingBlock = scratch.begin().blockFormat();
    parsed.leadingChar = scratch.begin().charFormat();
    const QTextBlock first = scratch.begin();
    // Length 1 is a block with nothing but its separator; the next block must also lie inside a
    // table for the flag to be set.
    parsed.opensWithTable = first.length() <= 1 && first.next().isValid()
                            && QTextCursor(first.next()).currentTable() != nullptr;
    return parsed;
}

void TranscriptSegments::setDocument(QTextDocument *document)
{
    // The pointer is only stored, never deleted here. A null one turns the inserting, removing and
    // cutting methods into no-ops.
    m_document = document;
    m_segments.clear();
}

int TranscriptSegments::start(int i) const
{
    // Lengths 6, 3 and 5 start at 0, 6 and 9, and an index past the last gives their total, 14.
    // The sum is redone on each call, so it follows every length change at once.
    int position = 0;
    for (int k = 0; k < i && k < count(); ++k)
        position += m_segments.at(k).length;
    return position;
}

int TranscriptSegments::end() const
{
    // The final separator that every document has is not content, so it is left out.
    return m_document ? m_document->characterCount() - 1 : 0;
}

int TranscriptSegments::accounted() const
{
    return start(count());
}

void TranscriptSegments::centre(int from, int to)
{
    // Holding only an alignment, this format can be merged over several blocks without touching
    // their margins or other settings. Callers make sure there is a document.
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    QTextCursor cursor(m_document);
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    cursor.mergeBlockFormat(centred);
}

void TranscriptSegments::refreshSeparator(int i)
{
    // The first segment has no separator, and an index at the count has no segment; insert and
    // remove rely on this when they work at the tail.
    if (i < 1 || i >= count())
        return;
    const int position = start(i);
    QTextCursor cursor(m_document);
    cursor.setPosition(position);
    // Read before anything is selected, so it is the format of the character in front of the
    // separator, which belongs to the previous segment.
    const QTextCharFormat format = cursor.charFormat();
    cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
    cursor.setCharFormat(format);
}

void TranscriptSegments::refreshFirstBlock()
{
    if (m_segments.isEmpty())
        return;
    const Segment &first = m_segments.first();
    QTextCursor cursor(m_document);
    // A default cursor stands at position 0, in the block to be restored. The stored alignment
    // goes in first, and centring then overrides it where wanted.
    cursor.setBlockFormat(first.leadingBlock);
    cursor.setBlockCharFormat(first.leadingChar);
    if (first.centred)
        centre(0, 0);
}

void TranscriptSegments::insert(int i, const Segment &segment, const Parsed &parsed)
{
    if (!m_document)
        return;
    i = std::clamp(i, 0, count());
    Segment placed = segment;
    // The formats come from the parse result, whatever the passed segment holds. They are kept
    // because refreshFirstBlock needs them if this segment later becomes the first.
    placed.leadingBlock = parsed.leadingBlock;
    placed.leadingChar = parsed.leadingChar;

    const int before = end();
    QTextCursor cursor(m_document);
    cursor.beginEditBlock();
    if (m_segments.isEmpty()) {
        // The existing block takes the format before the fragment merges into it, or the first
        // paragraph would lose its own.
        cursor.setBlockFormat(parsed.leadingBlock);
        cursor.insertFragment(parsed.fragment);
        if (placed.centred)
            centre(0, cursor.position());
        placed.length = end();
        m_segments.append(placed);
    } else if (i == 0) {
        // In front of the first segment: a block of its own is made for the new
        // segment, and the old first segment now begins with a separator.
        cursor.insertBlock();
        cursor.setPosition(0);
        cursor.setBlockFormat(parsed.leadingBlock);
        cursor.insertFragment(parsed.fragment);
        if (placed.centred)
            centre(0, cursor.position());
        // One added character is the separator handed to the old first segment. Going from 8 to 12
        // characters gives 12 - 8 - 1 = 3 for the new segment, and the old one grows to 9.
        placed.length = end() - before - 1;
        m_segments[0].length += 1;
        m_segments.insert(0, placed);
        refreshSeparator(1);
    } else {
        cursor.setPosition(i < count() ? start(i) : before);
        cursor.insertBlock(parsed.leadingBlock);
        // Taken after the block is inserted, so centring starts in the new block and leaves the
        // previous segment's last paragraph alone.
        const int contentStart = cursor.position();
        cursor.insertFragment(parsed.fragment);
        if (placed.centred)
            centre(contentStart, cursor.position());
        // Here the separator belongs to the new segment: growing from 8 to 12 gives length 4, one
        // separator and three characters.
        placed.length = end() - before;
        m_segments.insert(i, placed);
        refreshSeparator(i + 1);
    }
    cursor.endEditBlock();
}

void TranscriptSegments::appendEmptyBlock(const Segment &segment)
{
    if (!m_document)
        return;
    Segment placed = segment;
    // An empty document already has its one block, so nothing is inserted and the segment owns no
    // characters.
    if (m_segments.isEmpty() && end() == 0) {
        placed.length = 0;
    } else {
        QTextCursor cursor(m_document);
        cursor.movePosition(QTextCursor::End);
        cursor.insertBlock();
        // The new block's separator is its only character; text written into it later is counted
        // by lastChanged.
        placed.length = 1;
    }
    m_segments.append(placed);
}

void TranscriptSegments::remove(int first, int last)
{
    if (!m_document)
        return;
    first = std::clamp(first, 0, count());
    // Clamping against first makes a reversed range empty, and the check below then leaves the
    // document untouched.
    last = std::clamp(last, first, count());
    if (first == last)
        return;

    QTextCursor cursor(m_document);
    cursor.beginEditBlock();
    if (first == 0 && last == count()) {
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
        // The block that survives the deletion would otherwise pass its old formats on to whatever
        // is written next.
        cursor.setBlockFormat(QTextBlockFormat());
        cursor.setBlockCharFormat(QTextCharFormat());
        m_segments.clear();
    } else if (first == 0) {
        // The new first segment loses its separator and takes the place of the
        // document's first block.
        cursor.setPosition(0);
        // With lengths 6 and 3, removing the first selects 0 to 7, including the second's
        // separator, which leaves 2 characters.
        cursor.setPosition(start(last) + 1, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        m_segments[last].length -= 1;
        // Comes after the length change, since erasing shifts the indices, and before the refresh,
        // which reads the new first segment.
        m_segments.erase(m_segments.begin(), m_segments.begin() + last);
        refreshFirstBlock();
    } else {
        // Each segment here starts with its own separator, so this range takes out whole segments
        // and the lengths after it stay right.
        cursor.setPosition(start(first));
        cursor.setPosition(start(last), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        m_segments.erase(m_segments.begin() + first, m_segments.begin() + last);
        // The segment that moved up now follows another neighbour, so its separator takes that
        // neighbour's closing format.
        refreshSeparator(first);
    }
    cursor.endEditBlock();
}

void TranscriptSegments::cutFrom(int position)
{
    if (!m_document)
        return;
    position = std::clamp(position, 0, end());
    int k = 0;
    // Finds the first segment starting at or after the cut. For lengths 6, 3 and 5, a cut at 8
    // stops at k = 2; segment 1 is then the one divided and keeps 8 - 6 = 2 characters.
    while (k < count() && start(k) < position)
        ++k;
    if (k < count() && start(k) == position) {
        // A cut on a boundary is a plain removal, which also handles position 0 and the reset of
        // an emptied document.
        remove(k, count());
        return;
    }
    // The cut goes through segment k - 1 (or there is nothing after it).
    if (position < end()) {
        QTextCursor cursor(m_document);
        cursor.setPosition(position);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    m_segments.erase(m_segments.begin() + k, m_segments.end());
    if (!m_segments.isEmpty()) {
        Segment &cut = m_segments.last();
        const int newLength = position - start(count() - 1);
        // The stored HTML no longer describes a segment whose length changed; a cut at its exact
        // end leaves both as they were.
        if (newLength != cut.length)
            cut.html.clear();
        cut.length = newLength;
    }
}

void TranscriptSegments::lastChanged(const QString &html)
{
    if (m_segments.isEmpty())
        return;
    Segment &last = m_segments.last();
    // Everything after this segment's start is credited to it, so the call has to follow the edit
    // it reports.
    last.length = end() - start(count() - 1);
    last.html = html;
}

void TranscriptSegments::adoptForeign()
{
    m_segments.clear();
    // Zero characters leave the list empty, which insert and appendEmptyBlock treat as a fresh
    // document.
    if (end() > 0) {
        Segment foreign;
        foreign.length = end();
        m_segments.append(foreign);
    }
}
