#pragma once

#include "services/storyrecords.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTextDocumentFragment>
#include <QTextFormat>

#include <functional>

class QTextBrowser;
class QTextCursor;
class QTextDocument;

// The story transcript: HTML blocks appended to the end of a read-only text
// browser, a stream area at the end that a reply's preview replaces again and
// again, and a rebuild from the model history.
//
// Cards (system notes, day-end, chapter and completion cards) are not part of
// the history. Each is kept with its place in it, the number of history entries
// before it, so a rebuild draws it again where it stood.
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

    // What a rebuild draws besides the kept cards.
    struct RebuildParts
    {
        QString styleSheet;   // the document's default style sheet
        QString preludeHtml;  // the opening card
        std::function<QString(const QString &line)> playerLine;
        std::function<QString(const QString &reply)> assistantReply;
        QString completionHtml;  // drawn at the end when no completion card is kept; empty: none
    };

    // Puts the image resources in place (own avatar, portraits) before HTML is
    // inserted; called before every insertion.
    using ResourceRegistrar = std::function<void(QTextDocument *document)>;

    TranscriptDocument() = default;
    explicit TranscriptDocument(QTextBrowser *view);

    void setView(QTextBrowser *view);
    QTextBrowser *view() const;
    void setResourceRegistrar(ResourceRegistrar registrar) { m_registrar = std::move(registrar); }

    // Appends one block at the end (no empty paragraph before the first) and
    // scrolls to it. Empty HTML or no view: nothing happens.
    void append(const QString &html);

    // Appends a card and keeps it for rebuilds.
    void appendCard(CardKind kind, int historyIndex, const QString &html);
    const QList<Card> &cards() const { return m_cards; }
    bool hasCard(CardKind kind) const;
    // Forgets the kept cards, leaving the view as it is (another story is
    // being drawn into it).
    void forgetCards() { m_cards.clear(); }
    // Forgets the cards that stood after the first `historySize` history
    // entries (their turns were taken back).
    void dropCardsAfter(int historySize);

    // Opens the stream area of a reply at the end of the document.
    StreamAnchor openStream();

    // Replaces everything from `blockPos` to the end with the HTML (nothing is
    // inserted for empty HTML) and scrolls there. A position beyond the end is
    // clamped to it; the position used is returned. A negative position appends.
    int replaceFrom(int blockPos, const QString &html);

    // Takes back the end of the transcript from `position` on, and the cards
    // that stood after the first `historySize` history entries.
    void rewindTo(int position, int historySize);

    // Empties the view and forgets the cards (another story is shown).
    void clear();

    // Draws the transcript again from the history: the prelude, each entry in
    // order with the kept cards at their places, then the completion card.
    // Cards whose place lies beyond the history's end are dropped. Nothing
    // happens without a view or with an empty history.
    //
    // Returns, per history entry, the document's last position just before
    // the entry's block went in (where taking the entry back would cut), or -1
    // for an entry that drew nothing; empty when nothing happened.
    QList<int> rebuild(const QList<ChatMessage> &history, const RebuildParts &parts);

private:
    // A block's HTML, parsed, with the format of its first paragraph.
    struct Parsed
    {
        QTextDocumentFragment fragment;
        QTextBlockFormat leadingFormat;
    };

    static Parsed parse(const QString &html, QTextDocument *document);
    // Inserts a parsed block as a block of its own at the end of the document
    // (no empty paragraph before the first one); cards are centred.
    static void insertAtEnd(QTextCursor &cursor, const Parsed &parsed, bool centred);
    void registerResources();
    void scrollToEnd();

    QPointer<QTextBrowser> m_view;
    ResourceRegistrar m_registrar;
    QList<Card> m_cards;
    // The blocks of the last rebuild, parsed under m_fragmentStyleSheet: a
    // rebuild that follows a portrait change parses only the blocks it changed.
    QHash<QString, Parsed> m_fragments;
    QString m_fragmentStyleSheet;
};
