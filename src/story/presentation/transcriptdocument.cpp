#include "story/presentation/transcriptdocument.h"

#include "story/presentation/transcripthtml.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QTimer>

#include <algorithm>

namespace {

// A player line that lies further back than this many windows is not kept
// in reach of a rewind: the window would have to hold all of it.
constexpr int kRewindReachWindows = 4;

// Where positions go when segments left the front of the document and the
// segment that had begun at `oldStart` begins it now, without its separator.
TranscriptDocument::PositionMap frontRemoved(int oldStart)
{
    return [oldStart](int p) {
        if (p < oldStart)
            return -1;
        return p == oldStart ? 0 : p - oldStart - 1;
    };
}

// Where positions go when segments came in front of the document, the old
// first segment now beginning (with a separator of its own) at `newStart`.
TranscriptDocument::PositionMap frontInserted(int newStart)
{
    return [newStart](int p) { return p <= 0 ? newStart : p + newStart + 1; };
}

// The cell of the last table that stands inside another table, among the
// blocks from `from` to `to`: a speech row's bubble.
QTextTableCell lastNestedCell(QTextDocument *document, int from, int to)
{
    QTextTableCell found;
    for (QTextBlock block = document->findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        QTextTable *table = QTextCursor(block).currentTable();
        if (table && qobject_cast<QTextTable *>(table->parentFrame()))
            found = table->cellAt(block.position());
    }
    return found;
}

// Puts the text of the bubble of `row` into the bubble cell of the speech row
// that begins at `rowStart`: the tables stay, so the document's frames do not
// change. False when either has no bubble.
bool replaceBubbleText(QTextDocument *document, int rowStart, const QString &row)
{
    const QTextTableCell live = lastNestedCell(document, rowStart, document->characterCount());
    if (!live.isValid())
        return false;
    QTextDocument scratch;
    QTextCursor(&scratch).insertFragment(QTextDocumentFragment::fromHtml(row, document));
    const QTextTableCell drawn = lastNestedCell(&scratch, 0, scratch.characterCount());
    if (!drawn.isValid())
        return false;
    QTextCursor source(&scratch);
    source.setPosition(drawn.firstPosition());
    source.setPosition(drawn.lastPosition(), QTextCursor::KeepAnchor);
    QTextCursor target(document);
    target.setPosition(live.firstPosition());
    target.setPosition(live.lastPosition(), QTextCursor::KeepAnchor);
    target.insertFragment(QTextDocumentFragment(source));
    return true;
}

}  // namespace

TranscriptDocument::TranscriptDocument() = default;

TranscriptDocument::TranscriptDocument(QTextBrowser *view)
{
    setView(view);
}

TranscriptDocument::~TranscriptDocument() = default;

void TranscriptDocument::setView(QTextBrowser *view)
{
    m_view = view;
    m_stream = Stream();
    m_first = -1;
    m_endEntry = -1;
    m_segments.setDocument(view ? view->document() : nullptr);
    m_segments.adoptForeign();
    connectView();
}

QTextBrowser *TranscriptDocument::view() const
{
    return m_view;
}

void TranscriptDocument::setStory(const QList<ChatMessage> *history, Drawing drawing)
{
    m_history = history;
    m_drawing = std::move(drawing);
}

void TranscriptDocument::connectView()
{
    m_viewContext = std::make_unique<QObject>();
    if (!m_view)
        return;
    QScrollBar *bar = m_view->verticalScrollBar();
    QObject::connect(bar, &QScrollBar::valueChanged, m_viewContext.get(), [this] { scheduleEdgeCheck(); });
    QObject::connect(bar, &QScrollBar::rangeChanged, m_viewContext.get(), [this] { scheduleEdgeCheck(); });
}

void TranscriptDocument::scheduleEdgeCheck()
{
    if (m_edgeCheckPending || m_editing || m_first < 0)
        return;
    m_edgeCheckPending = true;
    QTimer::singleShot(0, m_viewContext.get(), [this] {
        m_edgeCheckPending = false;
        checkEdges();
    });
}

// One piece of work per turn of the event loop, so none of them holds up the
// view for long: a document past its limit lets its far side go; a window
// not drawn whole yet grows by a page; near the top (within one viewport of
// it; a document shorter than the viewport is always near the top) the older
// page comes, near the bottom of a window that does not reach the story's
// end the newer one; and with nothing else to do, the page the next step
// will need is parsed ahead. A hidden view moves nothing.
void TranscriptDocument::checkEdges()
{
    if (!m_view || m_first < 0)
        return;
    if (trimFarSide()) {
        scheduleEdgeCheck();
        return;
    }
    if (heldEntries() < m_window.entries) {
        if (m_lastStep == Step::Newer && !holdsEnd()) {
            putNewer(false);
            return;
        }
        if (m_first > 0) {
            putOlder(std::min(m_window.page, m_window.entries - heldEntries()), false);
            return;
        }
    }
    if (m_view->isVisible()) {
        const QScrollBar *bar = m_view->verticalScrollBar();
        const int screen = m_view->viewport()->height();
        if (m_first > 0 && bar->value() <= screen) {
            putOlder(m_window.page, false);
            return;
        }
        if (!holdsEnd() && bar->maximum() - bar->value() <= screen) {
            putNewer(false);
            return;
        }
    }
    // A document the view let go of goes in a turn where nothing else waits.
    if (!m_retired.empty()) {
        m_retired.clear();
        scheduleEdgeCheck();
        return;
    }
    if (redrawAroundReader())
        return;
    prepareAhead();
}

bool TranscriptDocument::trimFarSide()
{
    const int limit = m_window.entries + std::max(1, m_window.page);
    if (heldEntries() <= limit)
        return false;
    if (m_lastStep == Step::Older)
        return !m_stream.open && dropEnd(m_first + limit);
    if (m_lastStep == Step::Newer) {
        // The reader stays where they are.
        const ViewPlace place = viewPlace();
        const int oldStart = dropFront(windowStart(endEntry(), limit), true);
        if (oldStart < 0)
            return false;
        const PositionMap map = frontRemoved(oldStart);
        notify(map);
        restoreViewPlace(place, map);
        return true;
    }
    return false;
}

void TranscriptDocument::prepareAhead()
{
    int from = -1;
    int to = -1;
    if (m_lastStep == Step::Newer && !holdsEnd()) {
        from = endEntry();
        to = std::min(historySize(), from + std::max(1, m_window.page));
    } else if (m_first > 0) {
        to = m_first;
        from = reach(m_first - std::max(1, m_window.page));
    }
    if (from < 0 || from >= to)
        return;
    const QString styleSheet = m_view->document()->defaultStyleSheet();
    const QList<Segment> segments = wanted(from, to, to >= historySize());
    const auto isPrepared = [&](const Segment &segment) {
        return std::any_of(m_prepared.cbegin(), m_prepared.cend(),
                           [&](const Prepared &p) { return p.fits(segment, styleSheet); });
    };
    if (std::all_of(segments.cbegin(), segments.cend(), isPrepared))
        return;
    m_prepared.clear();
    for (const Segment &segment : segments)
        m_prepared.append(Prepared{segment.kind, segment.historyIndex, segment.html, styleSheet,
                                   TranscriptSegments::parse(segment.html, m_view->document())});
}

void TranscriptDocument::sync()
{
    if (!m_view)
        return;
    QTextDocument *document = m_view->document();
    if (m_segments.document() != document) {
        m_segments.setDocument(document);
    } else if (m_segments.accounted() == m_segments.end()) {
        return;
    }
    // Something else wrote the document (cleared it, most often).
    m_stream = Stream();
    m_prepared.clear();
    m_lastStep = Step::None;
    m_first = -1;
    m_endEntry = -1;
    m_segments.adoptForeign();
}

void TranscriptDocument::registerResources()
{
    if (m_view && m_registrar)
        m_registrar(m_view->document());
}

void TranscriptDocument::scrollToEnd()
{
    QTextCursor cursor(m_view->document());
    cursor.movePosition(QTextCursor::End);
    m_view->setTextCursor(cursor);
    m_view->ensureCursorVisible();
}

void TranscriptDocument::notify(const PositionMap &map)
{
    if (m_positionListener)
        m_positionListener(map);
}

int TranscriptDocument::earlierEntries() const
{
    return m_history && m_earlier.entries ? std::max(0, m_earlier.entries()) : 0;
}

int TranscriptDocument::historySize() const
{
    return m_history ? earlierEntries() + int(m_history->size()) : 0;
}

const ChatMessage &TranscriptDocument::entryAt(int historyIndex) const
{
    return m_history->at(historyIndex - earlierEntries());
}

int TranscriptDocument::reach(int first)
{
    first = std::max(0, first);
    const int earlier = earlierEntries();
    if (first < earlier && m_earlier.read)
        m_earlier.read(earlier - first);
    return std::max(first, earlierEntries());
}

int TranscriptDocument::endEntry() const
{
    return holdsEnd() ? historySize() : m_endEntry;
}

int TranscriptDocument::nextIndex() const
{
    if (m_history)
        return historySize();
    int next = std::max(0, m_first);
    for (const Segment &segment : m_segments.segments()) {
        if (segment.kind == Kind::Entry)
            next = std::max(next, segment.historyIndex + 1);
    }
    return next;
}

int TranscriptDocument::lastPlayerLine() const
{
    if (!m_history)
        return -1;
    const int earlier = earlierEntries();
    for (int i = historySize() - 1; i >= earlier; --i) {
        if (entryAt(i).role == QLatin1String("user"))
            return i;
    }
    return -1;
}

int TranscriptDocument::rewindReach() const
{
    return kRewindReachWindows * std::max(1, m_window.entries);
}

int TranscriptDocument::windowStart(int end, int entries) const
{
    int start = std::max(0, end - std::max(1, entries));
    const int line = lastPlayerLine();
    if (line >= 0 && line < start && end - line <= rewindReach())
        start = line;
    return start;
}

QList<TranscriptSegments::Segment> TranscriptDocument::wanted(int from, int to, bool withEnd) const
{
    QList<Segment> out;
    to = std::min(to, historySize());
    from = std::max(from, earlierEntries());
    if (from == 0 && m_drawing.prelude) {
        Segment prelude;
        prelude.kind = Kind::Prelude;
        prelude.html = m_drawing.prelude();
        if (!prelude.html.isEmpty())
            out.append(prelude);
    }

    QList<const Card *> ordered;
    for (const Card &card : m_cards) {
        if (card.historyIndex >= from && card.historyIndex <= to)
            ordered.append(&card);
    }
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Card *a, const Card *b) { return a->historyIndex < b->historyIndex; });
    qsizetype next = 0;
    const auto cardsUpTo = [&](int index) {
        while (next < ordered.size() && ordered.at(next)->historyIndex <= index) {
            const Card *card = ordered.at(next++);
            Segment segment;
            segment.kind = Kind::Card;
            segment.historyIndex = card->historyIndex;
            segment.html = card->html;
            segment.centred = true;
            out.append(segment);
        }
    };

    for (int i = std::max(0, from); i < to; ++i) {
        cardsUpTo(i);
        const ChatMessage &entry = entryAt(i);
        Segment segment;
        segment.kind = Kind::Entry;
        segment.historyIndex = i;
        if (entry.role == QLatin1String("user")) {
            if (m_drawing.playerLine)
                segment.html = m_drawing.playerLine(entry.content);
        } else if (m_drawing.assistantReply) {
            segment.html = m_drawing.assistantReply(entry.content);
        }
        if (!segment.html.isEmpty())
            out.append(segment);
    }
    if (!withEnd)
        return out;
    cardsUpTo(to);
    if (m_drawing.completion && !hasCard(CardKind::Completion)) {
        Segment completion;
        completion.kind = Kind::Card;
        completion.historyIndex = to;
        completion.html = m_drawing.completion();
        completion.centred = true;
        if (!completion.html.isEmpty())
            out.append(completion);
    }
    return out;
}

void TranscriptDocument::insertSegment(int i, const Segment &segment)
{
    QTextDocument *document = m_view->document();
    if (m_segments.isEmpty()) {
        m_first = segment.kind == Kind::Prelude ? 0 : segment.historyIndex;
        m_styleSheet = document->defaultStyleSheet();
        m_mixedStyles = false;
    } else if (document->defaultStyleSheet() != m_styleSheet) {
        m_mixedStyles = true;
    }
    for (qsizetype k = 0; k < m_prepared.size(); ++k) {
        const Prepared &p = m_prepared.at(k);
        if (p.fits(segment, document->defaultStyleSheet())) {
            m_segments.insert(i, segment, p.parsed);
            m_prepared.removeAt(k);
            return;
        }
    }
    m_segments.insert(i, segment, TranscriptSegments::parse(segment.html, document));
}

void TranscriptDocument::appendSegment(Kind kind, int historyIndex, const QString &html)
{
    sync();
    showEnd();
    registerResources();
    // An entry or a card at the end: the document may have grown far past
    // the window by now.
    if (kind != Kind::Prelude)
        trim(m_window.entries + m_window.entries / 2);
    Segment segment;
    segment.kind = kind;
    segment.historyIndex = historyIndex;
    segment.html = html;
    segment.centred = kind == Kind::Card;
    m_stream = Stream();
    m_lastStep = Step::None;
    insertSegment(m_segments.count(), segment);
    scrollToEnd();
}

void TranscriptDocument::trim(int limit)
{
    if (m_first < 0 || !m_history || !holdsEnd())
        return;
    const int end = historySize();
    if (end - m_first <= limit)
        return;
    const int oldStart = dropFront(windowStart(end, m_window.entries), false);
    if (oldStart >= 0)
        notify(frontRemoved(oldStart));
}

int TranscriptDocument::dropFront(int first, bool onlyOutOfSight)
{
    if (first <= m_first)
        return -1;
    int k = 0;
    while (k < m_segments.count()) {
        const Segment &segment = m_segments.at(k);
        if ((segment.kind == Kind::Entry || segment.kind == Kind::Card) && segment.historyIndex >= first)
            break;
        ++k;
    }
    if (k == 0 || k == m_segments.count())
        return -1;
    const int oldStart = m_segments.start(k);
    if (onlyOutOfSight && !outOfSight(oldStart, false))
        return -1;
    m_editing = true;
    m_segments.remove(0, k);
    m_editing = false;
    m_first = first;
    return oldStart;
}

bool TranscriptDocument::outOfSight(int position, bool below) const
{
    if (!m_view->isVisible())
        return true;
    QTextCursor cursor(m_view->document());
    cursor.setPosition(std::clamp(position, 0, m_segments.end()));
    const int y = m_view->cursorRect(cursor).top();
    const int screen = m_view->viewport()->height();
    return below ? y > 2 * screen : y < -screen;
}

bool TranscriptDocument::dropEnd(int end)
{
    if (end <= m_first || end >= endEntry() || m_stream.open)
        return false;
    int k = 0;
    while (k < m_segments.count()) {
        const Segment &segment = m_segments.at(k);
        if ((segment.kind == Kind::Entry || segment.kind == Kind::Card) && segment.historyIndex >= end)
            break;
        ++k;
    }
    // Never what the reader may be looking at.
    if (k == 0 || k == m_segments.count() || !outOfSight(m_segments.start(k), true))
        return false;
    m_editing = true;
    m_segments.remove(k, m_segments.count());
    m_editing = false;
    m_endEntry = end;
    return true;
}

void TranscriptDocument::appendPrelude(const QString &html)
{
    if (m_view && !html.isEmpty())
        appendSegment(Kind::Prelude, -1, html);
}

void TranscriptDocument::append(int historyIndex, const QString &html)
{
    if (m_view && !html.isEmpty())
        appendSegment(Kind::Entry, historyIndex, html);
}

void TranscriptDocument::appendCard(CardKind kind, int historyIndex, const QString &html)
{
    if (!m_view || html.isEmpty())
        return;
    keepCard(kind, historyIndex, html);
    appendSegment(Kind::Card, m_cards.last().historyIndex, html);
}

void TranscriptDocument::keepCard(CardKind kind, int historyIndex, const QString &html)
{
    if (!m_view || html.isEmpty())
        return;
    m_cards.append(Card{kind, std::max(0, historyIndex), html});
}

bool TranscriptDocument::hasCard(CardKind kind) const
{
    return std::any_of(m_cards.cbegin(), m_cards.cend(), [kind](const Card &card) { return card.kind == kind; });
}

void TranscriptDocument::dropCardsAfter(int historySize)
{
    m_cards.removeIf([historySize](const Card &card) { return card.historyIndex > historySize; });
}

int TranscriptDocument::entryPosition(int historyIndex) const
{
    if (!m_view || m_first < 0 || historyIndex < m_first || historyIndex > nextIndex()
        || (!holdsEnd() && historyIndex >= m_endEntry))
        return -1;
    int position = 0;
    for (const Segment &segment : m_segments.segments()) {
        if ((segment.kind == Kind::Entry && segment.historyIndex >= historyIndex)
            || (segment.kind == Kind::Card && segment.historyIndex > historyIndex))
            return position;
        position += segment.length;
    }
    return position;
}

int TranscriptDocument::streamSegment() const
{
    return m_stream.open && !m_segments.isEmpty() ? m_segments.count() - 1 : -1;
}

int TranscriptDocument::streamBlockPos() const
{
    const int segment = streamSegment();
    return segment < 0 ? -1 : m_segments.start(segment) + m_stream.blockOffset;
}

TranscriptDocument::StreamAnchor TranscriptDocument::openStream(int historyIndex)
{
    StreamAnchor anchor;
    if (!m_view)
        return anchor;
    sync();
    showEnd();
    // A reply starts at the end, where the reader is taken: the document goes
    // back to the window, so the preview redraws cost the same at any length.
    trim(m_window.entries);

    Segment segment;
    segment.kind = Kind::Entry;
    segment.historyIndex = historyIndex;
    if (m_segments.isEmpty()) {
        m_first = historyIndex;
        m_styleSheet = m_view->document()->defaultStyleSheet();
        m_mixedStyles = false;
    }
    m_segments.appendEmptyBlock(segment);

    m_stream = Stream();
    m_stream.open = true;
    m_lastStep = Step::None;
    const int last = m_segments.count() - 1;
    m_stream.blockOffset = m_segments.at(last).length;
    anchor.insertPos = m_segments.start(last);
    anchor.blockPos = anchor.insertPos + m_stream.blockOffset;
    scrollToEnd();
    return anchor;
}

int TranscriptDocument::replaceFrom(int blockPos, const QString &html)
{
    if (!m_view)
        return blockPos;
    if (blockPos < 0) {
        append(nextIndex(), html);
        return blockPos;
    }
    sync();
    registerResources();
    bool exact = m_stream.open && blockPos == streamBlockPos();
    if (!exact) {
        // The anchor does not match the open area (the document was cleared
        // meanwhile): the area starts where the anchor points, clamped.
        blockPos = std::clamp(blockPos, 0, m_segments.end());
        m_segments.cutFrom(blockPos);
        if (m_segments.isEmpty()) {
            Segment segment;
            segment.kind = Kind::Entry;
            segment.historyIndex = nextIndex();
            m_first = segment.historyIndex;
            m_styleSheet = m_view->document()->defaultStyleSheet();
            m_mixedStyles = false;
            m_segments.appendEmptyBlock(segment);
            exact = true;
        }
        const int last = m_segments.count() - 1;
        m_stream = Stream();
        m_stream.open = true;
        m_stream.blockOffset = blockPos - m_segments.start(last);
    }

    QTextDocument *document = m_view->document();
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    cursor.setPosition(blockPos);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    if (!html.isEmpty()) {
        const TranscriptSegments::Parsed parsed = TranscriptSegments::parse(html, document);
        cursor.setBlockFormat(parsed.leadingBlock);
        cursor.insertFragment(parsed.fragment);
    }
    cursor.endEditBlock();
    m_segments.lastChanged(exact ? html : QString());
    m_stream.rows.clear();
    m_stream.rowOffsets.clear();
    m_view->setTextCursor(cursor);
    m_view->ensureCursorVisible();
    return blockPos;
}

int TranscriptDocument::updateStream(int blockPos, const QStringList &rows)
{
    if (!m_view)
        return blockPos;
    if (blockPos < 0) {
        append(nextIndex(), rows.join(QString()));
        return blockPos;
    }
    sync();
    if (!m_stream.open || blockPos != streamBlockPos() || m_stream.rows.size() != m_stream.rowOffsets.size())
        return replaceFrom(blockPos, rows.join(QString()));

    // Rows the preview already shows stay; the first one that changed and
    // every one after it are drawn again. Row by row, the area reads exactly
    // as the joined HTML would.
    qsizetype same = 0;
    while (same < rows.size() && same < m_stream.rows.size() && rows.at(same) == m_stream.rows.at(same))
        ++same;
    if (same == rows.size() && same == m_stream.rows.size())
        return blockPos;

    registerResources();
    QTextDocument *document = m_view->document();
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    const int end = m_segments.end();
    const int from = same < m_stream.rowOffsets.size() ? blockPos + m_stream.rowOffsets.at(same) : end;
    // A speech row still being written keeps its tables: only its text is
    // put in again.
    if (same + 1 == m_stream.rows.size() && same < rows.size()
        && onlyBubbleTextDiffers(m_stream.rows.at(same), rows.at(same))
        && replaceBubbleText(document, blockPos + m_stream.rowOffsets.at(same), rows.at(same))) {
        m_stream.rows[same] = rows.at(same);
        ++same;
    } else if (from < end) {
        cursor.setPosition(from);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    m_stream.rows.resize(same);
    m_stream.rowOffsets.resize(same);
    for (qsizetype i = same; i < rows.size(); ++i) {
        cursor.movePosition(QTextCursor::End);
        m_stream.rowOffsets.append(cursor.position() - blockPos);
        m_stream.rows.append(rows.at(i));
        const TranscriptSegments::Parsed parsed = TranscriptSegments::parse(rows.at(i), document);
        if (i == 0)
            cursor.setBlockFormat(parsed.leadingBlock);
        else if (!parsed.opensWithTable)
            cursor.insertBlock(parsed.leadingBlock);
        cursor.insertFragment(parsed.fragment);
    }
    cursor.endEditBlock();
    m_segments.lastChanged(rows.join(QString()));
    cursor.movePosition(QTextCursor::End);
    m_view->setTextCursor(cursor);
    m_view->ensureCursorVisible();
    return blockPos;
}

void TranscriptDocument::rewindTo(int position, int historySize)
{
    if (m_view) {
        sync();
        if (!holdsEnd()) {
            showEnd();
            position = entryPosition(historySize);
        }
    }
    dropCardsAfter(historySize);
    if (!m_view || position < 0)
        return;
    m_stream = Stream();
    m_segments.cutFrom(position);
    if (m_segments.isEmpty())
        m_first = -1;
    QTextCursor cursor(m_view->document());
    cursor.movePosition(QTextCursor::End);
    m_view->setTextCursor(cursor);
}

void TranscriptDocument::clear()
{
    m_cards.clear();
    setAside();
}

void TranscriptDocument::setAside()
{
    m_stream = Stream();
    m_prepared.clear();
    m_lastStep = Step::None;
    m_first = -1;
    m_endEntry = -1;
    m_segments.forget();
    if (m_view)
        m_view->clear();
}

void TranscriptDocument::swapInFreshDocument()
{
    QTextDocument *old = m_view->document();
    auto fresh = new QTextDocument(m_view.data());
    fresh->setDefaultFont(old->defaultFont());
    fresh->setDefaultStyleSheet(old->defaultStyleSheet());
    fresh->setDefaultTextOption(old->defaultTextOption());
    fresh->setDocumentMargin(old->documentMargin());
    fresh->setIndentWidth(old->indentWidth());
    fresh->setUseDesignMetrics(old->useDesignMetrics());
    fresh->setMaximumBlockCount(old->maximumBlockCount());
    fresh->setDefaultCursorMoveStyle(old->defaultCursorMoveStyle());
    fresh->setBaseUrl(old->baseUrl());
    fresh->setUndoRedoEnabled(old->isUndoRedoEnabled());
    // The view deletes a document of its own when it gets another: this one
    // goes later, in a turn where nothing else waits for it.
    old->setParent(nullptr);
    m_view->setDocument(fresh);
    m_segments.setDocument(fresh);
    m_retired.emplace_back(old);
}

void TranscriptDocument::drawRange(int from, int to, bool freshDocument)
{
    m_stream = Stream();
    // Clearing the view also drops the document's resources, so they are put
    // back afterwards; nothing changes them while the blocks go in.
    m_editing = true;
    if (freshDocument)
        swapInFreshDocument();
    else
        m_view->clear();
    m_segments.forget();
    m_prepared.clear();
    m_lastStep = Step::None;
    // The scroll bar keeps its room while the document is refilled, so the
    // layout is done once at the final width, not again when the bar returns.
    const Qt::ScrollBarPolicy scrollPolicy = m_view->verticalScrollBarPolicy();
    if (scrollPolicy == Qt::ScrollBarAsNeeded)
        m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QTextDocument *document = m_view->document();
    if (m_drawing.styleSheet)
        document->setDefaultStyleSheet(m_drawing.styleSheet());
    registerResources();

    const int size = historySize();
    // One edit: the layout hears of the new content once, at the end.
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    for (const Segment &segment : wanted(from, to, to >= size))
        insertSegment(m_segments.count(), segment);
    cursor.endEditBlock();
    m_first = from;
    m_endEntry = to >= size ? -1 : to;
    m_formatsDrawn = document->allFormats().size();
    m_styleSheet = document->defaultStyleSheet();
    m_mixedStyles = false;
    m_editing = false;

    if (scrollPolicy == Qt::ScrollBarAsNeeded)
        m_view->setVerticalScrollBarPolicy(scrollPolicy);
}

void TranscriptDocument::fill()
{
    if (!m_view)
        return;
    const int size = historySize();
    dropCardsAfter(size);
    drawRange(reach(windowStart(size, std::min(m_window.atOnce, m_window.entries))), size);
    scrollToEnd();
    endShownAgain();
    scheduleEdgeCheck();
}

// Qt keeps every text format a document ever used until it is cleared, and
// every table brings formats of its own: reading far through a long story,
// they pile up (a few kilobytes for each entry drawn). Once more piled up
// since the last drawing than the window allows, the part the reader sees is
// drawn afresh, the
// reader kept where they are; the rest of the window follows a page per turn.
// The fewer formats are let pile up, the quicker the clearing.
bool TranscriptDocument::redrawAroundReader()
{
    if (!m_view || m_first < 0 || m_stream.open || m_segments.isEmpty() || m_mixedStyles
        || m_view->document()->allFormats().size() - m_formatsDrawn <= m_window.formats)
        return false;
    const ViewPlace place = viewPlace();
    if (place.atEnd) {
        fill();
        return true;
    }
    // The entries at the view's top and bottom. Only what the reader sees
    // (and one more either side) is drawn at once.
    const auto entryUnder = [this](int position) {
        int k = 0;
        while (k + 1 < m_segments.count() && m_segments.start(k + 1) <= position)
            ++k;
        const Segment &segment = m_segments.at(k);
        return segment.kind == Kind::Prelude ? 0 : std::max(m_first, segment.historyIndex);
    };
    const int bottom = m_view->cursorForPosition(QPoint(0, m_view->viewport()->height())).position();
    const int from = std::max(m_first, entryUnder(place.position) - 1);
    const int to = std::min(endEntry(), std::max(from + 1, entryUnder(bottom) + 2));
    const Step direction = m_lastStep;
    int kept = 0;
    while (kept < m_segments.count() && m_segments.at(kept).kind != Kind::Prelude
           && m_segments.at(kept).historyIndex < from)
        ++kept;
    const int oldStart = m_segments.start(kept);
    const bool endWasHeld = holdsEnd();

    // Emptying a document that held the window and all those formats costs
    // as much as drawing what the reader sees: the drawing goes into a new
    // document, the old one is let go in a turn of its own.
    drawRange(from, to, true);
    // The rest of the window follows in the direction the reader was going.
    m_lastStep = direction;
    const PositionMap map = [oldStart](int p) {
        if (p < oldStart)
            return -1;
        return oldStart == 0 || p == oldStart ? p - oldStart : p - oldStart - 1;
    };
    notify(map);
    restoreViewPlace(place, map);
    if (endWasHeld && holdsEnd())
        endShownAgain();
    scheduleEdgeCheck();
    return true;
}

void TranscriptDocument::completeWindow()
{
    while (m_first > 0 && heldEntries() < m_window.entries
           && putOlder(std::min(m_window.page, m_window.entries - heldEntries()), true)) {
    }
}

void TranscriptDocument::showEnd()
{
    if (m_view && !holdsEnd())
        fill();
}

void TranscriptDocument::endShownAgain()
{
    if (m_endListener)
        m_endListener();
}

void TranscriptDocument::rebuild()
{
    if (!m_view || historySize() == 0)
        return;
    sync();
    const int size = historySize();
    dropCardsAfter(size);
    const QString styleSheet = m_drawing.styleSheet ? m_drawing.styleSheet() : m_view->document()->defaultStyleSheet();
    if (m_first < 0 || m_first > size || m_mixedStyles || styleSheet != m_styleSheet) {
        fill();
        return;
    }

    const QList<Segment> want = wanted(m_first, endEntry(), holdsEnd());
    const QList<Segment> &held = m_segments.segments();
    bool sameShape = want.size() == held.size();
    for (qsizetype i = 0; sameShape && i < want.size(); ++i)
        sameShape = want.at(i).kind == held.at(i).kind && want.at(i).historyIndex == held.at(i).historyIndex;
    if (!sameShape) {
        fill();
        return;
    }

    QList<int> changed;
    for (qsizetype i = 0; i < want.size(); ++i) {
        if (held.at(i).html.isEmpty() || want.at(i).html != held.at(i).html)
            changed.append(int(i));
    }
    registerResources();
    if (changed.isEmpty()) {
        // A picture may have changed under a name already shown.
        m_view->viewport()->update();
        return;
    }

    const ViewPlace place = viewPlace();
    struct Change
    {
        int start;
        int oldLength;
        int newLength;
    };
    QList<Change> changes;
    m_editing = true;
    QTextCursor cursor(m_view->document());
    cursor.beginEditBlock();
    for (int i : changed) {
        const int start = m_segments.start(i);
        const int oldLength = m_segments.at(i).length;
        m_segments.remove(i, i + 1);
        insertSegment(i, want.at(i));
        changes.append(Change{start, oldLength, m_segments.at(i).length});
    }
    cursor.endEditBlock();
    m_editing = false;
    m_stream = Stream();

    const PositionMap map = [changes](int p) {
        for (const Change &change : changes) {
            if (p < 0)
                return -1;
            if (p <= change.start)
                continue;
            // Inside a redrawn block: the same place when it kept its length,
            // else its start.
            if (p < change.start + change.oldLength) {
                if (change.newLength != change.oldLength)
                    p = change.start;
                continue;
            }
            p += change.newLength - change.oldLength;
        }
        return p;
    };
    notify(map);
    restoreViewPlace(place, map);
}

bool TranscriptDocument::showOlder()
{
    return putOlder(m_window.page, true);
}

bool TranscriptDocument::showNewer()
{
    return putNewer(true);
}

bool TranscriptDocument::putOlder(int count, bool trimNow)
{
    if (!m_view || !m_history || m_first <= 0)
        return false;
    sync();
    if (m_first <= 0 || m_first > historySize() || m_segments.isEmpty() || streamSegment() == 0)
        return false;

    const int first = reach(m_first - std::max(1, count));
    if (first >= m_first)
        return false;
    const QList<Segment> older = wanted(first, m_first, false);
    const ViewPlace place = viewPlace();
    registerResources();
    m_editing = true;
    QTextCursor cursor(m_view->document());
    cursor.beginEditBlock();
    for (qsizetype j = 0; j < older.size(); ++j)
        insertSegment(int(j), older.at(j));
    cursor.endEditBlock();
    m_editing = false;
    m_first = first;
    m_lastStep = Step::Older;
    // As many of the newest leave, in an edit of their own (the layout then
    // redoes nothing above them): now, or in a turn of their own.
    if (trimNow)
        trimFarSide();

    if (!older.isEmpty()) {
        const PositionMap map = frontInserted(m_segments.start(int(older.size())));
        notify(map);
        restoreViewPlace(place, map);
    }
    scheduleEdgeCheck();
    return true;
}

bool TranscriptDocument::putNewer(bool trimNow)
{
    if (!m_view || !m_history || holdsEnd())
        return false;
    sync();
    if (holdsEnd() || m_segments.isEmpty())
        return false;

    const int size = historySize();
    const int from = m_endEntry;
    const int to = std::min(size, from + std::max(1, m_window.page));
    const bool reachesEnd = to >= size;
    const QList<Segment> newer = wanted(from, to, reachesEnd);
    registerResources();
    m_editing = true;
    QTextCursor cursor(m_view->document());
    cursor.beginEditBlock();
    for (const Segment &segment : newer)
        insertSegment(m_segments.count(), segment);
    cursor.endEditBlock();
    m_editing = false;
    m_endEntry = reachesEnd ? -1 : to;
    m_lastStep = Step::Newer;
    // As many of the oldest leave, now or in a turn of their own.
    if (trimNow)
        trimFarSide();
    if (reachesEnd)
        endShownAgain();
    scheduleEdgeCheck();
    return true;
}

TranscriptDocument::ViewPlace TranscriptDocument::viewPlace() const
{
    ViewPlace place;
    // At the end: the document's last line is in view (the view scrolls to
    // the end by making it visible, which leaves the bottom margin below),
    // and it is the story's end.
    QTextCursor end(m_view->document());
    end.movePosition(QTextCursor::End);
    place.atEnd = holdsEnd() && m_view->verticalScrollBar()->maximum() > 0
                  && m_view->cursorRect(end).bottom() <= m_view->viewport()->height();
    const QTextCursor top = m_view->cursorForPosition(QPoint(0, 0));
    place.position = top.position();
    place.top = m_view->cursorRect(top).top();
    return place;
}

void TranscriptDocument::restoreViewPlace(const ViewPlace &place, const PositionMap &map)
{
    QScrollBar *bar = m_view->verticalScrollBar();
    m_view->document()->documentLayout()->documentSize();
    if (place.atEnd) {
        scrollToEnd();
        return;
    }
    const int mapped = place.position < 0 ? -1 : map(place.position);
    if (mapped < 0)
        return;
    QTextCursor cursor(m_view->document());
    cursor.setPosition(std::min(mapped, m_segments.end()));
    bar->setValue(bar->value() + m_view->cursorRect(cursor).top() - place.top);
}
