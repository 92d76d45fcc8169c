#pragma once

#include <QList>
#include <QString>
#include <QTextDocumentFragment>
#include <QTextFormat>

class QTextCursor;
class QTextDocument;

// The blocks of the transcript document as a list of segments: the opening card,
// one segment per history entry, one per card. Each segment is one HTML text put
// in as a block of its own, and the list knows how many characters each one
// takes. A segment can be put in or taken out anywhere (in front for older
// entries, in the middle for a redrawn entry), and the document then reads,
// character for character and format for format, as if every segment had been
// appended in order.
//
// A segment begins with the paragraph separator that splits it from the segment
// before it; the first segment of the document has none.
class TranscriptSegments
{
public:
    enum class Kind { Prelude, Entry, Card, Unknown };

    // A segment's HTML parsed for a document, with the formats of its first block.
    struct Parsed
    {
        QTextDocumentFragment fragment;
        QTextBlockFormat leadingBlock;
        QTextCharFormat leadingChar;
        bool opensWithTable = false;  // its first block is the empty one before a table
    };

    struct Segment
    {
        Kind kind = Kind::Unknown;
        int historyIndex = -1;  // entry: its index; card: history entries before it
        QString html;           // as drawn; empty when unknown (cut or foreign)
        bool centred = false;
        int length = 0;         // characters, its leading separator included
        QTextBlockFormat leadingBlock;
        QTextCharFormat leadingChar;
    };

    // Parses HTML under the document's default style sheet.
    static Parsed parse(const QString &html, QTextDocument *document);

    void setDocument(QTextDocument *document);
    QTextDocument *document() const { return m_document; }

    int count() const { return int(m_segments.size()); }
    bool isEmpty() const { return m_segments.isEmpty(); }
    const Segment &at(int i) const { return m_segments.at(i); }
    const QList<Segment> &segments() const { return m_segments; }

    // Where segment i begins (its separator), or the document's end for count().
    int start(int i) const;
    // The document's last position (its character count less one).
    int end() const;
    // The characters the segments account for; equal to end() unless something
    // else edited the document.
    int accounted() const;

    // Puts a segment in before segment i (i == count() appends). Cards and
    // narration-like segments may be centred.
    void insert(int i, const Segment &segment, const Parsed &parsed);
    // Appends a segment that is one empty block (a stream area still to be
    // filled); in an empty document it is the document's only block.
    void appendEmptyBlock(const Segment &segment);
    // Takes segments [first, last) out of the document.
    void remove(int first, int last);
    // Cuts the document from position on; a segment the cut goes through keeps
    // its first part and loses its HTML.
    void cutFrom(int position);
    // The last segment's content changed from outside (the stream area): it now
    // reaches the document's end and reads as html.
    void lastChanged(const QString &html);
    // Forgets the segments; the document is left as it is.
    void forget() { m_segments.clear(); }
    // The whole document as one segment of unknown HTML (something else wrote it).
    void adoptForeign();

private:
    // A segment separator takes the character format that appending would have
    // given it: the format at the end of the segment before.
    void refreshSeparator(int i);
    // The first block of the document reads as the first segment's first block.
    void refreshFirstBlock();
    void centre(int from, int to);

    QTextDocument *m_document = nullptr;
    QList<Segment> m_segments;
};
