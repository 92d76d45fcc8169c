/*
 * Checks that a transcript edited piece by piece ends up the same as one written in order from the
 * start. Fixed samples of transcript blocks are parsed and put into a QTextDocument through
 * TranscriptPieces, then pieces are inserted, removed or cut. A second document gets only the
 * expected samples, appended in order, and serves as the reference. The edit test compares piece
 * positions, the document's HTML and the drawn result; the cut test looks at the piece records and
 * the HTML that remains.
 */
#include "support/testenv.h"

#include "standinpictures.h"
#include "transcriptrender.h"

#include "story/presentation/storyportraits.h"
#include "story/presentation/transcriptcards.h"
#include "story/presentation/transcripthtml.h"
#include "story/presentation/transcriptpieces.h"
#include "theme/themestyle.h"

#include <QJsonObject>
#include <QTextDocument>

namespace {

// The kinds of block a transcript holds, each drawn the way the transcript
// draws it: cards are centred, tables and paragraphs follow each other in
// every order.
struct Sample
{
    QString html;
    // Handed on to the piece; samples 3, 6 and 8 set it, the others keep false.
    bool centred = false;
};

// The place in this list is the sample's identity: the rows below name samples by it and the
// pieces carry it as their history index. Putting a new sample anywhere but at the end changes the
// meaning of the existing rows. The list is built once, on the first call.
const QList<Sample> &samples()
{
    // Static, so the lambda can use it without a capture and it outlives the call.
    static const StoryPortraits portraits;
    const auto source = [](const QString &speaker) { return portraits.portraitSrc(speaker); };
    static const QList<Sample> list = {
        {preludeHtml({QStringLiteral("雨夜"), QStringLiteral("邮差"), QStringLiteral("阿青"), QStringLiteral("海边"), false, false})},
        {playerLineHtml(QStringLiteral("阿青"), QStringLiteral("你好（笑/紧张）"), QString(), false)},
        {assistantReplyHtml(QStringLiteral("雨停了。\n【李雷】你好\n【旁白】风起了。"), QString(), source)},
        {dayEndHtml(1, QJsonObject()), true},
        {assistantReplyHtml(QStringLiteral("【韩梅梅】走吧\n【无名】好"), QString(), source)},
        {playerLineHtml(QStringLiteral("阿青"), QStringLiteral("走"), QString(), false)},
        {systemNoteHtml(QStringLiteral("连接断了")), true},
        {assistantReplyHtml(QStringLiteral("只有旁白。"), QString(), source)},
        {completionCardHtml(QJsonObject(), QStringLiteral("阿青"), 2, false), true},
    };
    return list;
}

// A document and its pieces, under the transcript style of a painted theme.
struct Pieces
{
    // The style sheet comes first because Qt applies a document's default style sheet only to HTML
    // brought in afterwards; text inserted before it would stay unstyled.
    Pieces()
    {
        document.setDefaultStyleSheet(chatStyleForTheme(QStringLiteral("bookcase")));
        pieces.setDocument(&document);
    }

    // Here `at` counts pieces, not characters: 0 puts the sample in front and count() appends it.
    void insert(int at, int sample)
    {
        const Sample &s = samples().at(sample);
        TranscriptPieces::Piece piece;
        piece.kind = TranscriptPieces::Kind::Entry;
        // Lets the test see which sample a piece came from after the others have moved around it.
        piece.historyIndex = sample;
        piece.html = s.html;
        piece.centred = s.centred;
        pieces.insert(at, piece, TranscriptPieces::parse(s.html, &document));
    }

    // Declared before the pieces, so it is built first and destroyed last, and the pointer given
    // to them stays valid for as long as they exist.
    QTextDocument document;
    TranscriptPieces pieces;
};

}  // namespace

class TestTranscriptPieces : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before the other slots, so it comes ahead of the first samples() call and
    // the first drawing.
    void initTestCase() { standin::ensurePictures(); }
    void readsAsAppendedInOrder_data();
    void readsAsAppendedInOrder();
    void cutFromKeepsWhatStandsBefore();
};

void TestTranscriptPieces::readsAsAppendedInOrder_data()
{
    // Steps: {0, at, sample} puts a sample in before piece `at`; {1, first, last}
    // takes pieces [first, last) out.
    QTest::addColumn<QList<int>>("appended");
    QTest::addColumn<QList<QList<int>>>("steps");
    QTest::addColumn<QList<int>>("expected");
    // Nine samples, so the full range of pieces is [0, 9).
    const QList<int> all = {0, 1, 2, 3, 4, 5, 6, 7, 8};

    // Going from 8 down to 0 at the front leaves them in rising order. Each insertion has the
    // earlier ones behind it, so their start positions must move along.
    QTest::newRow("all put in front, one by one")
        << QList<int>{} << QList<QList<int>>{{0, 0, 8}, {0, 0, 7}, {0, 0, 6}, {0, 0, 5}, {0, 0, 4},
                                             {0, 0, 3}, {0, 0, 2}, {0, 0, 1}, {0, 0, 0}}
        << all;
    QTest::newRow("older part in front of a card") << QList<int>{3, 4, 5, 6, 7, 8}
                                                   << QList<QList<int>>{{0, 0, 2}, {0, 0, 1}, {0, 0, 0}} << all;
    QTest::newRow("older part in front of a player line")
        << QList<int>{5, 6, 7, 8} << QList<QList<int>>{{0, 0, 4}, {0, 0, 3}, {0, 0, 2}, {0, 0, 1}, {0, 0, 0}} << all;
    QTest::newRow("a card put back in the middle") << QList<int>{0, 1, 2, 4, 5, 6, 7, 8}
                                                   << QList<QList<int>>{{0, 3, 3}} << all;
    QTest::newRow("a reply put back after a card") << QList<int>{0, 1, 2, 3, 5, 6, 7, 8}
                                                   << QList<QList<int>>{{0, 4, 4}} << all;
    // Redrawing is a removal and an insertion at the same index: [2, 3) takes out sample 2, and
    // putting it back before piece 2 lands it between 1 and 3 again.
    QTest::newRow("a reply redrawn in place") << all << QList<QList<int>>{{1, 2, 3}, {0, 2, 2}} << all;
    QTest::newRow("the first piece redrawn") << all << QList<QList<int>>{{1, 0, 1}, {0, 0, 0}} << all;
    // The piece that becomes first must look as if it had been written into an empty document,
    // with nothing left over from the one that stood before it.
    QTest::newRow("the oldest piece leaves") << all << QList<QList<int>>{{1, 0, 1}} << QList<int>{1, 2, 3, 4, 5, 6, 7, 8};
    QTest::newRow("the oldest part leaves, a card first after it")
        << all << QList<QList<int>>{{1, 0, 3}} << QList<int>{3, 4, 5, 6, 7, 8};
    QTest::newRow("the oldest part leaves, a player line first after it")
        << all << QList<QList<int>>{{1, 0, 5}} << QList<int>{5, 6, 7, 8};
    QTest::newRow("a card taken out") << all << QList<QList<int>>{{1, 3, 4}} << QList<int>{0, 1, 2, 4, 5, 6, 7, 8};
    // The second number is exclusive: [2, 6) takes samples 2 to 5 and joins 1 directly to 6.
    QTest::newRow("a run taken out of the middle") << all << QList<QList<int>>{{1, 2, 6}}
                                                   << QList<int>{0, 1, 6, 7, 8};
    QTest::newRow("the end taken off") << all << QList<QList<int>>{{1, 5, 9}} << QList<int>{0, 1, 2, 3, 4};
    // Covers an emptied document being used again: 4 goes in first, then 3 in front of it, which
    // gives 3, 4.
    QTest::newRow("everything taken out, then drawn again")
        << all << QList<QList<int>>{{1, 0, 9}, {0, 0, 4}, {0, 0, 3}} << QList<int>{3, 4};
}

void TestTranscriptPieces::readsAsAppendedInOrder()
{
    QFETCH(QList<int>, appended);
    QFETCH(QList<QList<int>>, steps);
    QFETCH(QList<int>, expected);

    Pieces edited;
    for (int sample : appended)
        edited.insert(edited.pieces.count(), sample);
    // Steps run one after another, so an index refers to the pieces as the earlier steps left
    // them.
    for (const QList<int> &step : steps) {
        if (step.at(0) == 0)
            edited.insert(step.at(1), step.at(2));
        else
            edited.pieces.remove(step.at(1), step.at(2));
    }
    Pieces reference;
    for (int sample : expected)
        reference.insert(reference.pieces.count(), sample);

    // Comes before the loop because a failed QCOMPARE leaves the function, which keeps
    // expected.at(i) within range. The cast gives both sides the same type, as QCOMPARE requires.
    QCOMPARE(edited.pieces.count(), int(expected.size()));
    QCOMPARE(edited.pieces.accounted(), edited.pieces.end());
    for (int i = 0; i < edited.pieces.count(); ++i) {
        QCOMPARE(edited.pieces.at(i).historyIndex, expected.at(i));
        // Equal order is not enough: a wrong start would send a later insertion or cut to the
        // wrong place in the document.
        QCOMPARE(edited.pieces.start(i), reference.pieces.start(i));
    }
    QCOMPARE(edited.document.toHtml(), reference.document.toHtml());
    // Compares what is drawn as well, in case two documents write the same HTML and still look
    // different.
    QCOMPARE(render::draw(&edited.document), render::draw(&reference.document));
}

void TestTranscriptPieces::cutFromKeepsWhatStandsBefore()
{
    Pieces p;
    for (int sample = 0; sample < 4; ++sample)
        p.insert(sample, sample);
    // The reference holds only samples 0 and 1 and never had more. A cut that leaves an empty
    // block or a stray format behind would therefore show in the HTML.
    const QString firstTwo = [] {
        Pieces reference;
        reference.insert(0, 0);
        reference.insert(1, 1);
        return reference.document.toHtml();
    }();

    // A cut through a piece keeps its first part and forgets its HTML.
    const int inside = p.pieces.start(2) + 3;
    p.pieces.cutFrom(inside);
    // Four pieces went in. The cut falls three characters into piece 2, so piece 3 goes and piece
    // 2 stays, shortened, as the last one.
    QCOMPARE(p.pieces.count(), 3);
    QCOMPARE(p.pieces.end(), inside);
    QCOMPARE(p.pieces.accounted(), inside);
    QVERIFY(p.pieces.at(2).html.isEmpty());
    // Piece 1 lies wholly before the cut, so its HTML must still be there.
    QVERIFY(!p.pieces.at(1).html.isEmpty());

    // A cut at a piece's start takes it and everything after it.
    p.pieces.cutFrom(p.pieces.start(2));
    // Piece 2 was already shortened by the first cut, yet its start still holds, and cutting there
    // takes the rest of it.
    QCOMPARE(p.pieces.count(), 2);
    QCOMPARE(p.document.toHtml(), firstTwo);
}

LOOMERY_TEST_MAIN(TestTranscriptPieces)
#include "tst_transcriptpieces.moc"
