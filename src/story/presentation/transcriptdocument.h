#pragma once

#include "services/storyrecords.h"
#include "story/presentation/transcriptsegments.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QObject;
class QTextBrowser;
class QTextDocument;

// The story transcript: HTML blocks appended to the end of a read-only text
// browser, a stream area at the end that a reply's preview fills while it
// arrives, and the drawing of the story from its history.
//
// A long story is not drawn whole. The document holds a window of the history:
// a fill draws the most recent entries, a few at once and the rest of the
// window a page per turn of the event loop. When the reader scrolls near the
// top, the next older page is put in front with the view kept where it was;
// near the bottom of a window that no longer reaches the story's end, the next
// newer page goes after it. Either way, once the document holds more than the
// window and a page, as many entries leave at the other end, so every step
// costs the same however far the reader goes. Each of these is a turn of the
// event loop of its own, and with nothing else to do the next page is parsed
// ahead; when the text formats the passing pages leave behind pile up, the
// part the reader sees is drawn afresh. While a session grows the document
// far past the window, the oldest part leaves again. Positions outside (the
// turn engine's anchors) follow through a position listener.
//
// The history list may hold only the most recent part of the history; the
// entries before it are read (from the store) through the earlier-entries
// reader when the document reaches them. History indices count from the
// story's first entry either way.
//
// Cards (system notes, day-end, chapter and completion cards) are not part of
// the history. Each is kept with its place in it, the number of history entries
// before it, so every drawing puts it where it stood.
class TranscriptDocument
{
public:
    enum class CardKind { SystemNote, DayEnd, Chapter, Completion };

    struct Card
    {
        CardKind kind = CardKind::SystemNote;
        int historyIndex = 0;  // history entries that came before the card
        QString html;
    };

    // Where a reply's stream area begins: the document's end before the area
    // was opened and the first position inside it.
    struct StreamAnchor
    {
        int insertPos = -1;
        int blockPos = -1;
    };

    // How the story is drawn; asked whenever the document draws entries of
    // the history (a fill, a rebuild, older entries put in front).
    struct Drawing
    {
        std::function<QString()> styleSheet;  // the document's default style sheet
        std::function<QString()> prelude;     // the opening card
        std::function<QString(const QString &line)> playerLine;
        std::function<QString(const QString &reply)> assistantReply;
        // The card that ends a finished story, drawn last when no completion
        // card is kept; empty: the story is not finished.
        std::function<QString()> completion;
    };

    // How much of a long story the document holds.
    struct Window
    {
        int entries = 100;  // the entries the document holds once it is drawn
        int page = 8;       // entries put in at a time, one part per turn
        int atOnce = 20;    // the most recent entries a fill draws in one go
        // The text formats the document may pile up since it was last drawn
        // afresh before the part the reader sees is drawn afresh.
        int formats = 3000;
    };

    // The history entries before the list: how many there are, and a call
    // that puts up to `count` of them (the newest first) in front of the list
    // and returns how many came. Without it the list is the whole history.
    struct Earlier
    {
        std::function<int()> entries;
        std::function<int(int count)> read;
    };

    // Puts the image resources in place (own avatar, portraits) before HTML is
    // inserted; called before every insertion.
    using ResourceRegistrar = std::function<void(QTextDocument *document)>;
    // Where a position of the document went after blocks came or went in front
    // of it; -1 when the blocks around it left the document.
    using PositionMap = std::function<int(int position)>;
    using PositionListener = std::function<void(const PositionMap &map)>;

    TranscriptDocument();
    explicit TranscriptDocument(QTextBrowser *view);
    ~TranscriptDocument();
    TranscriptDocument(const TranscriptDocument &) = delete;
    TranscriptDocument &operator=(const TranscriptDocument &) = delete;

    void setView(QTextBrowser *view);
    QTextBrowser *view() const;
    void setResourceRegistrar(ResourceRegistrar registrar) { m_registrar = std::move(registrar); }
    // The story's history (it must outlive the document, or be replaced) and
    // how to draw it.
    void setStory(const QList<ChatMessage> *history, Drawing drawing);
    void setEarlier(Earlier earlier) { m_earlier = std::move(earlier); }
    void setWindow(Window window) { m_window = window; }
    Window window() const { return m_window; }
    void setPositionListener(PositionListener listener) { m_positionListener = std::move(listener); }
    // Called when the story's end was drawn afresh (a fill, whoever asked for
    // it) or came back after the document had let it go (the reader scrolled
    // down to it): positions at the end are to be found again.
    void setEndListener(std::function<void()> listener) { m_endListener = std::move(listener); }

    // The entries of the whole story: the earlier ones and the list's.
    int historySize() const;
    // The first history entry the document holds; -1 when it is not known
    // (nothing drawn yet, or something else wrote the document).
    int firstEntry() const { return m_first; }
    // One past the last history entry the document holds.
    int endEntry() const;
    // Whether the document reaches the story's end (its last entries and the
    // cards after them). Appending, streaming and taking back work there; each
    // of them first draws the end again when the reader had scrolled far back.
    bool holdsEnd() const { return m_endEntry < 0; }
    // Where history entry i begins in the document (where taking it back
    // would cut); -1 when the document does not hold it.
    int entryPosition(int historyIndex) const;
    // The history index of the story's last player line; -1 when none.
    int lastPlayerLine() const;
    // How far back from the story's end the last player line is still drawn
    // with the end, so a rewind can take it back.
    int rewindReach() const;

    // Appends the opening card.
    void appendPrelude(const QString &html);
    // Appends history entry historyIndex (no empty paragraph before the first
    // block) and scrolls to it. Empty HTML or no view: nothing happens.
    void append(int historyIndex, const QString &html);

    // Appends a card and keeps it for later drawings.
    void appendCard(CardKind kind, int historyIndex, const QString &html);
    // Keeps a card without drawing it now; the next fill draws it.
    void keepCard(CardKind kind, int historyIndex, const QString &html);
    const QList<Card> &cards() const { return m_cards; }
    bool hasCard(CardKind kind) const;
    // Forgets the kept cards, leaving the view as it is (another story is
    // being drawn into it).
    void forgetCards() { m_cards.clear(); }
    // Forgets the cards that stood after the first `historySize` history
    // entries (their turns were taken back).
    void dropCardsAfter(int historySize);

    // Opens the stream area of history entry historyIndex at the end of the
    // document.
    StreamAnchor openStream(int historyIndex);
    // The reply in the stream area is complete: it stays as the story's last
    // entry, and the area is closed.
    void closeStream() { m_stream = Stream(); }

    // Replaces everything from `blockPos` to the end with the HTML (nothing is
    // inserted for empty HTML) and scrolls there. A position beyond the end is
    // clamped to it; the position used is returned. A negative position appends.
    int replaceFrom(int blockPos, const QString &html);
    // The same for a stream preview given as its rows: only the rows that
    // changed since the last preview are drawn again.
    int updateStream(int blockPos, const QStringList &rows);

    // Takes back the end of the transcript from `position` on, and the cards
    // that stood after the first `historySize` history entries. When the end
    // was not held, it is drawn again first and the cut goes where entry
    // `historySize` begins.
    void rewindTo(int position, int historySize);

    // Empties the view and forgets the cards (another story is shown).
    void clear();
    // Empties the view for a moment, keeping the cards: a fill or rebuild
    // draws the story again right after.
    void setAside();

    // Draws the most recent part of the story afresh in one edit: the prelude
    // when it reaches the story's start, the last `atOnce` entries (and back
    // to the last player line) with the kept cards at their places, then the
    // completion card; and scrolls to the end. The rest of the window follows
    // a page per turn of the event loop. Cards whose place lies beyond the
    // history's end are dropped.
    void fill();
    // Draws whatever of the window has not been drawn yet, now.
    void completeWindow();
    // When the document does not reach the story's end: draws it afresh (a
    // fill). Otherwise nothing happens.
    void showEnd();
    // Draws the story again. Under the style sheet the document was drawn with,
    // only the blocks whose HTML changed are replaced (none: nothing happens)
    // and the reader keeps their place; otherwise this is a fill. Nothing
    // happens without a view or with an empty history.
    void rebuild();
    // Puts the next older page of the story in front, the view staying where
    // it is, and lets as many of the newest go when the document then holds
    // more than the window and a page. Returns whether anything came.
    bool showOlder();
    // The same the other way: the next newer page after the end of a window
    // that does not reach the story's end, the oldest letting go.
    bool showNewer();

private:
    using Segment = TranscriptSegments::Segment;
    using Kind = TranscriptSegments::Kind;

    // A page parsed ahead of the step that puts it in.
    struct Prepared
    {
        Kind kind = Kind::Unknown;
        int historyIndex = -1;
        QString html;
        QString styleSheet;  // the document's default style sheet it was parsed under
        TranscriptSegments::Parsed parsed;

        // Whether this is the segment's page, parsed under that style sheet.
        bool fits(const Segment &segment, const QString &sheet) const
        {
            return kind == segment.kind && historyIndex == segment.historyIndex && html == segment.html
                   && styleSheet == sheet;
        }
    };
    enum class Step { None, Older, Newer };

    struct Stream
    {
        int blockOffset = 0;      // where the area's content starts, from the segment's start
        QStringList rows;         // the rows of the last preview
        QList<int> rowOffsets;    // where each began, from the content start
        bool open = false;
    };

    // Where the viewport's top is, so it can be put back after blocks came
    // or went in front of it.
    struct ViewPlace
    {
        bool atEnd = true;
        int position = -1;  // a document position on the top line
        int top = 0;        // its line's top in the viewport
    };

    // Catches up when something else wrote the document (cleared it, most
    // often): the segments start again from what is there.
    void sync();
    void registerResources();
    void scrollToEnd();
    int nextIndex() const;
    // The history entries before the list, and entry i of the whole story.
    int earlierEntries() const;
    const ChatMessage &entryAt(int historyIndex) const;
    // Makes the entries from `first` on readable (reading earlier ones into
    // the list) as far as they can be; returns the first one that is.
    int reach(int first);
    // The first entry of a window that ends at `end`: `entries` back, and never
    // after the last player line when it is within reach of a rewind.
    int windowStart(int end, int entries) const;
    int heldEntries() const { return m_first < 0 ? 0 : endEntry() - m_first; }
    // The segments that draw history entries [from, to), with the prelude when
    // from is 0 and, when `withEnd`, the cards after the last entry and the
    // completion card.
    QList<Segment> wanted(int from, int to, bool withEnd) const;
    void insertSegment(int i, const Segment &segment);
    // Put up to `count` older entries in front, or the next newer page after
    // the end (see showOlder, showNewer); the other end lets go now when
    // `trimNow`, else in a turn of its own.
    bool putOlder(int count, bool trimNow);
    bool putNewer(bool trimNow);
    // Lets the side go that the reader moves away from, when the document
    // holds more than the window and a page; false when nothing went.
    bool trimFarSide();
    // Parses the page the next step will need ahead of it.
    void prepareAhead();
    // Draws history entries [from, to) afresh (with the cards among them,
    // the prelude when from is 0, the end when to is the story's end). With
    // `freshDocument` the view gets a new document and the old one is let go
    // in a turn of its own, so the drawing does not wait for it to empty.
    void drawRange(int from, int to, bool freshDocument = false);
    // Gives the view a new, empty document with the old one's settings; the
    // old one is deleted in a later turn.
    void swapInFreshDocument();
    // Draws the part around the reader afresh once the document's formats
    // piled up; false when there was no need.
    bool redrawAroundReader();
    // Appends a block at the end and scrolls to it.
    void appendSegment(Kind kind, int historyIndex, const QString &html);
    // Lets the oldest part go once the document holds more than `limit` entries.
    void trim(int limit);
    // Lets the segments go that draw entries before `first` (and the cards
    // before it), with `onlyOutOfSight` only when the reader could not see
    // the cut; returns where the first one kept had begun, -1 when nothing went.
    int dropFront(int first, bool onlyOutOfSight);
    // Lets the segments go that draw entry `end` and after (and the cards
    // from its place on): the document then ends before that entry. Nothing
    // goes while a reply streams or when the reader could see the cut;
    // returns whether anything went.
    bool dropEnd(int end);
    // Whether a document position lies far enough outside the view, below
    // it or above it, that nothing the reader sees changes when it goes; a
    // hidden view sees nothing.
    bool outOfSight(int position, bool below) const;
    void notify(const PositionMap &map);
    int streamSegment() const;
    int streamBlockPos() const;
    ViewPlace viewPlace() const;
    void restoreViewPlace(const ViewPlace &place, const PositionMap &map);
    void connectView();
    void scheduleEdgeCheck();
    void checkEdges();
    void endShownAgain();

    QPointer<QTextBrowser> m_view;
    // Documents the view let go of, deleted in a turn of their own.
    std::vector<std::unique_ptr<QTextDocument>> m_retired;
    std::unique_ptr<QObject> m_viewContext;  // owns the connections to the view
    ResourceRegistrar m_registrar;
    PositionListener m_positionListener;
    std::function<void()> m_endListener;
    const QList<ChatMessage> *m_history = nullptr;
    Earlier m_earlier;
    Drawing m_drawing;
    Window m_window;
    TranscriptSegments m_segments;
    QList<Card> m_cards;
    QList<Prepared> m_prepared;
    Step m_lastStep = Step::None;
    Stream m_stream;
    int m_first = -1;
    int m_endEntry = -1;   // one past the last entry held; -1: the story's end is held
    qsizetype m_formatsDrawn = 0;  // the document's formats when it was last drawn afresh
    QString m_styleSheet;  // the sheet the held blocks were drawn under
    bool m_mixedStyles = false;
    bool m_edgeCheckPending = false;
    bool m_editing = false;
};
