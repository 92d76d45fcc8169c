/*
 * Checks that a transcript edited piece by piece ends up the same as one written straight through.
 * A fixed list of HTML samples supplies the content, and a sample's position in that list is its
 * number throughout. The table-driven test appends some samples, runs insert and remove steps,
 * then builds a second document by appending the expected samples in order and compares positions,
 * HTML and drawn output. A separate test cuts a transcript first inside a segment and then at a
 * segment's start.
 */
#include "support/testenv.h"

#include "standinpictures.h"
#include "transcriptrender.h"

#include "story/presentation/storyportraits.h"
#include "story/presentation/transcriptcards.h"
#include "story/presentation/transcripthtml.h"
#include "story/presentation/transcriptsegments.h"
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
    // Entries that give just the HTML keep false. Samples 3, 6 and 8, which are the day end, the
    // system note and the completion card, set it to true.
    bool centred = false;
};

// The order of this list is part of the test data: steps and expected results name samples by
// index, so moving or inserting an entry changes what each row means. The list is built on the
// first call and shared by later ones.
const QList<Sample> &samples()
{
    // Static, so the lambda below can use it without capturing anything.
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

// A document and its segments, under the transcript style of a painted theme.
struct Segments
{
    // The style sheet has to be set before the first insert, because Qt applies a default style
    // sheet to HTML parsed afterwards and leaves existing content as it is.
    Segments()
    {
        document.setDefaultStyleSheet(chatStyleForTheme(QStringLiteral("bookcase")));
        segments.setDocument(&document);
    }

    // Inserts the sample before segment `at`; passing the current count appends it. The sample
    // number is stored as historyIndex, which lets the test read back which sample stands where.
    void insert(int at, int sample)
    {
        const Sample &s = samples().at(sample);
        TranscriptSegments::Segment segment;
        segment.kind = TranscriptSegments::Kind::Entry;
        segment.historyIndex = sample;
        segment.html = s.html;
        segment.centred = s.centred;
        segments.insert(at, segment, TranscriptSegments::parse(s.html, &document));
    }

    // Declared before the segments that hold its address, so it is destroyed after them.
    QTextDocument document;
    TranscriptSegments segments;
};

}  // namespace

class TestTranscriptSegments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { standin::ensurePictures(); }
    void readsAsAppendedInOrder_data();
    void readsAsAppendedInOrder();
    void cutFromKeepsWhatStandsBefore();
};

void TestTranscriptSegments::readsAsAppendedInOrder_data()
{
    // Steps: {0, at, sample} puts a sample in before segment `at`; {1, first, last}
    // takes segments [first, last) out.
    QTest::addColumn<QList<int>>("appended");
    QTest::addColumn<QList<QList<int>>>("steps");
    QTest::addColumn<QList<int>>("expected");
    const QList<int> all = {0, 1, 2, 3, 4, 5, 6, 7, 8};

    // Each step inserts at 0 and pushes the earlier ones back, so the samples go in from 8 down to
    // 0 to read 0 to 8.
    QTest::newRow("all put in front, one by one")
        << QList<int>{} << QList<QList<int>>{{0, 0, 8}, {0, 0, 7}, {0, 0, 6}, {0, 0, 5}, {0, 0, 4},
                                             {0, 0, 3}, {0, 0, 2}, {0, 0, 1}, {0, 0, 0}}
        << all;
    QTest::newRow("older part in front of a card") << QList<int>{3, 4, 5, 6, 7, 8}
                                                   << QList<QList<int>>{{0, 0, 2}, {0, 0, 1}, {0, 0, 0}} << all;
    QTest::newRow("older part in front of a player line")
        << QList<int>{5, 6, 7, 8} << QList<QList<int>>{{0, 0, 4}, {0, 0, 3}, {0, 0, 2}, {0, 0, 1}, {0, 0, 0}} << all;
    // Sample 3 is left out at first, so segment 3 is sample 4; inserting before it restores the
    // order 2, 3, 4.
    QTest::newRow("a card put back in the middle") << QList<int>{0, 1, 2, 4, 5, 6, 7, 8}
                                                   << QList<QList<int>>{{0, 3, 3}} << all;
    QTest::newRow("a reply put back after a card") << QList<int>{0, 1, 2, 3, 5, 6, 7, 8}
                                                   << QList<QList<int>>{{0, 4, 4}} << all;
    // A redraw is a removal followed by an insert at the same index: [2, 3) takes out sample 2,
    // and the new one goes in before sample 3.
    QTest::newRow("a reply redrawn in place") << all << QList<QList<int>>{{1, 2, 3}, {0, 2, 2}} << all;
    QTest::newRow("the first segment redrawn") << all << QList<QList<int>>{{1, 0, 1}, {0, 0, 0}} << all;
    QTest::newRow("the oldest segment leaves") << all << QList<QList<int>>{{1, 0, 1}} << QList<int>{1, 2, 3, 4, 5, 6, 7, 8};
    QTest::newRow("the oldest part leaves, a card first after it")
        << all << QList<QList<int>>{{1, 0, 3}} << QList<int>{3, 4, 5, 6, 7, 8};
    QTest::newRow("the oldest part leaves, a player line first after it")
        << all << QList<QList<int>>{{1, 0, 5}} << QList<int>{5, 6, 7, 8};
    QTest::newRow("a card taken out") << all << QList<QList<int>>{{1, 3, 4}} << QList<int>{0, 1, 2, 4, 5, 6, 7, 8};
    // The range is half open: [2, 6) takes samples 2 to 5 and joins sample 1 to sample 6.
    QTest::newRow("a run taken out of the middle") << all << QList<QList<int>>{{1, 2, 6}}
                                                   << QList<int>{0, 1, 6, 7, 8};
    QTest::newRow("the end taken off") << all << QList<QList<int>>{{1, 5, 9}} << QList<int>{0, 1, 2, 3, 4};
    // Passes through an empty document: after [0, 9) nothing is left, sample 4 goes in alone, and
    // sample 3 then goes in front of it.
    QTest::newRow("everything taken out, then drawn again")
        << all << QList<QList<int>>{{1, 0, 9}, {0, 0, 4}, {0, 0, 3}} << QList<int>{3, 4};
}

void TestTranscriptSegments::readsAsAppendedInOrder()
{
    QFETCH(QList<int>, appended);
    QFETCH(QList<QList<int>>, steps);
    QFETCH(QList<int>, expected);

    Segments edited;
    for (int sample : appended)
        edited.insert(edited.segments.count(), sample);
    for (const QList<int> &step : steps) {
        if (step.at(0) == 0)
            edited.insert(step.at(1), step.at(2));
        else
            edited.segments.remove(step.at(1), step.at(2));
    }
    // The reference is built by appending alone, so any trace an insert or removal leaves in the
    // edited document shows up as a difference.
    Segments reference;
    for (int sample : expected)
        reference.insert(reference.segments.count(), sample);

    QCOMPARE(edited.segments.count(), int(expected.size()));
    // After whole-segment edits, the accounted position must reach the end of the last segment.
    QCOMPARE(edited.segments.accounted(), edited.segments.end());
    for (int i = 0; i < edited.segments.count(); ++i) {
        QCOMPARE(edited.segments.at(i).historyIndex, expected.at(i));
        // Equal start positions show that the bookkeeping moved along with the text; the
        // comparison of the documents below would not notice stale offsets.
        QCOMPARE(edited.segments.start(i), reference.segments.start(i));
    }
    QCOMPARE(edited.document.toHtml(), reference.document.toHtml());
    QCOMPARE(render::draw(&edited.document), render::draw(&reference.document));
}

void TestTranscriptSegments::cutFromKeepsWhatStandsBefore()
{
    Segments p;
    for (int sample = 0; sample < 4; ++sample)
        p.insert(sample, sample);
    // Built in a separate document that never held samples 2 and 3, to compare with what remains
    // after the second cut.
    const QString firstTwo = [] {
        Segments reference;
        reference.insert(0, 0);
        reference.insert(1, 1);
        return reference.document.toHtml();
    }();

    // A cut through a segment keeps its first part and forgets its HTML.
    const int inside = p.segments.start(2) + 3;
    // The position lies three characters into segment 2, so segment 3 goes completely while
    // segment 2 stays, shortened. The count drops from 4 to 3, and the end moves to the cut.
    p.segments.cutFrom(inside);
    QCOMPARE(p.segments.count(), 3);
    QCOMPARE(p.segments.end(), inside);
    QCOMPARE(p.segments.accounted(), inside);
    // The stored HTML described the whole segment and no longer matches the shortened text.
    // Segment 1 lies before the cut and keeps its own.
    QVERIFY(p.segments.at(2).html.isEmpty());
    QVERIFY(!p.segments.at(1).html.isEmpty());

    // A cut at a segment's start takes it and everything after it.
    p.segments.cutFrom(p.segments.start(2));
    QCOMPARE(p.segments.count(), 2);
    QCOMPARE(p.document.toHtml(), firstTwo);
}

LOOMERY_TEST_MAIN(TestTranscriptSegments)
#include "tst_transcriptsegments.moc"
