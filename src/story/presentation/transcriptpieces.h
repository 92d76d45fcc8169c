#pragma once

#include <QList>
#include <QString>
#include <QTextDocumentFragment>
#include <QTextFormat>

class QTextCursor;
class QTextDocument;

// The blocks of the transcript document as a list of pieces: the opening card,
// one piece per history entry, one per card. Each piece is one HTML text put
// in as a block of its own, and the list knows how many characters each one
// takes. A piece can be put in or taken out anywhere (in front for older
// entries, in the middle for a redrawn entry), and the document then reads,
// character for character and format for format, as if every piece had been
// appended in order.
//
// A piece begins with the paragraph separator that splits it from the piece
// before it; the first piece of the document has none.
class TranscriptPieces
{
public:
    enum class Kind { Prelude, Entry, Card, Unknown };

    // A piece's HTML parsed for a document, with the formats of its first block.
    struct Parsed
    {
        QTextDocumentFragment fragment;
        QTextBlockFormat leadingBlock;
        QTextCharFormat leadingChar;
        bool opensWithTable = false;  // its first block is the empty one before a table
    };

    struct Piece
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

    int count() const { return int(m_pieces.size()); }
    bool isEmpty() const { return m_pieces.isEmpty(); }
    const Piece &at(int i) const { return m_pieces.at(i); }
    const QList<Piece> &pieces() const { return m_pieces; }

    // Where piece i begins (its separator), or the document's end for count().
    int start(int i) const;
    // The document's last position (its character count less one).
    int end() const;
    // The characters the pieces account for; equal to end() unless something
    // else edited the document.
    int accounted() const;

    // Puts a piece in before piece i (i == count() appends). Cards and
    // narration-like pieces may be centred.
    void insert(int i, const Piece &piece, const Parsed &parsed);
    // Appends a piece that is one empty block (a stream area still to be
    // filled); in an empty document it is the document's only block.
    void appendEmptyBlock(const Piece &piece);
    // Takes pieces [first, last) out of the document.
    void remove(int first, int last);
    // Cuts the document from position on; a piece the cut goes through keeps
    // its first part and loses its HTML.
    void cutFrom(int position);
    // The last piece's content changed from outside (the stream area): it now
    // reaches the document's end and reads as html.
    void lastChanged(const QString &html);
    // Forgets the pieces; the document is left as it is.
    void forget() { m_pieces.clear(); }
    // The whole document as one piece of unknown HTML (something else wrote it).
    void adoptForeign();

private:
    // A piece separator takes the character format that appending would have
    // given it: the format at the end of the piece before.
    void refreshSeparator(int i);
    // The first block of the document reads as the first piece's first block.
    void refreshFirstBlock();
    void centre(int from, int to);

    QTextDocument *m_document = nullptr;
    QList<Piece> m_pieces;
};
