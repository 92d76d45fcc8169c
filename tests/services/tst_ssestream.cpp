/*
 * Drives SseStreamParser with hand-written server-sent-event bytes and checks the text pieces and
 * end mark it reports. Bytes go in through feed(), which answers with the pieces completed by that
 * call, and finish() flushes a last line that has no line feed. Tests that feed in several parts
 * gather the outputs in Collected, whose totals must not depend on where the bytes were cut. The
 * rest cover single-line parsing, the state after the end mark, the line length limit and reset().
 * Each test function builds its own parser, so no parser state passes between them.
 */
#include "services/ssestream.h"
#include "support/testenv.h"

namespace {

// A stream as a relay sends it: comments, event names and ids between the
// data lines, a role-only first delta, CJK text and an emoji (multi-byte
// UTF-8 that a split can cut in half), escaped characters, a finish marker
// with empty content, and the end mark.
const QByteArray RecordedStream =
    ": keep-alive\n"
    "event: message\n"
    "id: 1\n"
    "data: {\"id\":\"c1\",\"choices\":[{\"index\":0,\"delta\":{\"role\":\"assistant\"}}]}\n"
    "\n"
    "data: {\"id\":\"c1\",\"choices\":[{\"index\":0,\"delta\":{\"content\":\"【旁白】\"}}]}\n"
    "\n"
    "data:{\"choices\":[{\"delta\":{\"content\":\"夜色很静，\"}}]}\n"
    "data: {\"choices\":[{\"delta\":{\"content\":\"窗外🌙一弯。\\n\"}}]}\n"
    "data: {\"choices\":[{\"delta\":{\"content\":\"她说：\\\"\\u6765\\u4e86\\\"\"}}]}\n"
    "data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"stop\"}]}\n"
    "data: [DONE]\n";

const QStringList RecordedPieces{
    QStringLiteral("【旁白】"),
    QStringLiteral("夜色很静，"),
    QStringLiteral("窗外🌙一弯。\n"),
    QStringLiteral("她说：\"来了\""),
};

// Builds one complete data line, line feed included: 45 bytes of framing plus the escaped UTF-8 of
// the content. Only backslash and double quote are escaped, so content with a raw line feed would
// break the line in two.
QByteArray dataLine(const QString &content)
{
    QByteArray escaped = content.toUtf8();
    // Backslashes must go first. A quote becomes \" in the second step; with the steps swapped,
    // the backslash just added would be doubled to \\" and the quote would end the JSON string
    // early.
    escaped.replace('\\', "\\\\").replace('"', "\\\"");
    return "data: {\"choices\":[{\"delta\":{\"content\":\"" + escaped + "\"}}]}\n";
}

// Sums the outputs of successive feed() and finish() calls on one stream.
struct Collected
{
    QStringList pieces;
    int doneCount = 0;

    void add(const SseStreamParser::Output &out)
    {
        pieces += out.pieces;
        // Counts instead of setting a flag, so an end mark reported by two calls shows up as 2 and
        // fails the tests that expect 1.
        doneCount += out.done ? 1 : 0;
    }
};

}  // namespace

// Qt Test runs the private slots as tests and calls a slot with the _data suffix to supply the
// rows for the slot of the same name, so each pair must be renamed together. Because the Q_OBJECT
// class lives in a .cpp file, the .moc include at the end is required.
class TestSseStream : public QObject
{
    Q_OBJECT

private slots:
    void sameTextAtEverySplit();
    void sameTextByteByByte();
    void crlfLinesReadLikeLf();
    void singleLine_data();
    void singleLine();
    void doneEndsTheStream();
    void dataLinesStandAlone();
    void finishHandlesLastLineWithoutLineFeed_data();
    void finishHandlesLastLineWithoutLineFeed();
    void giganticLineWithinLimitIsKept();
    void overlongLineIsDroppedAndStreamGoesOn();
    void resetStartsAFreshStream();
};

void TestSseStream::sameTextAtEverySplit()
{
    // The bound is inclusive, so the first round feeds an empty view and then everything, and the
    // last round the reverse. The cuts between them fall inside field names, escapes and
    // multi-byte characters.
    for (qsizetype cut = 0; cut <= RecordedStream.size(); ++cut) {
        // A new parser for each cut, since one that has met the end mark yields nothing more.
        SseStreamParser parser;
        Collected got;
        got.add(parser.feed(QByteArrayView(RecordedStream).first(cut)));
        got.add(parser.feed(QByteArrayView(RecordedStream).sliced(cut)));
        got.add(parser.finish());
        QVERIFY2(got.pieces == RecordedPieces, qPrintable(QStringLiteral("cut at %1").arg(cut)));
        QVERIFY2(got.doneCount == 1, qPrintable(QStringLiteral("cut at %1").arg(cut)));
    }
}

void TestSseStream::sameTextByteByByte()
{
    SseStreamParser parser;
    Collected got;
    // Each view points at the loop variable, which lives for one round only, so the parser has to
    // keep its own copy of an unfinished line.
    for (char byte : RecordedStream)
        got.add(parser.feed(QByteArrayView(&byte, 1)));
    got.add(parser.finish());
    QCOMPARE(got.pieces, RecordedPieces);
    QCOMPARE(got.doneCount, 1);
    QCOMPARE(parser.bufferedBytes(), 0);
}

void TestSseStream::crlfLinesReadLikeLf()
{
    QByteArray crlf = RecordedStream;
    crlf.replace("\n", "\r\n");
    // The escaped "\n" inside the JSON text is two characters, not a line feed.
    QVERIFY(crlf.contains("\\n"));

    // One of these cuts falls between each \r and its \n, where the carriage return ends one feed
    // and the line feed opens the next.
    for (qsizetype cut = 0; cut <= crlf.size(); ++cut) {
        SseStreamParser parser;
        Collected got;
        got.add(parser.feed(QByteArrayView(crlf).first(cut)));
        got.add(parser.feed(QByteArrayView(crlf).sliced(cut)));
        got.add(parser.finish());
        QVERIFY2(got.pieces == RecordedPieces, qPrintable(QStringLiteral("cut at %1").arg(cut)));
        QCOMPARE(got.doneCount, 1);
    }
}

void TestSseStream::singleLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<bool>("done");

    const QByteArray obj = "{\"choices\":[{\"delta\":{\"content\":\"甲\"}}]}";
    const QStringList one{QStringLiteral("甲")};

    QTest::newRow("space after colon") << "data: " + obj << one << false;
    QTest::newRow("no space after colon") << "data:" + obj << one << false;
    // Blanks and tabs are ignored before the field name, between colon and payload, and at the end
    // of the line.
    QTest::newRow("blanks around line and payload") << "  data: \t" + obj + "   " << one << false;
    QTest::newRow("inner line feed kept")
        << QByteArray("data: {\"choices\":[{\"delta\":{\"content\":\"a\\nb\"}}]}")
        << QStringList{QStringLiteral("a\nb")} << false;
    QTest::newRow("only first choice counts")
        << QByteArray("data: {\"choices\":[{\"delta\":{\"content\":\"x\"}},{\"delta\":{\"content\":\"y\"}}]}")
        << QStringList{QStringLiteral("x")} << false;

    QTest::newRow("done") << QByteArray("data: [DONE]") << QStringList() << true;
    QTest::newRow("done without space") << QByteArray("data:[DONE]") << QStringList() << true;
    QTest::newRow("done with trailing blanks") << QByteArray("data: [DONE]  \t") << QStringList() << true;
    // The end mark is matched exactly. This payload and the one in the next row are then treated
    // as ordinary data, and as neither is valid JSON they give no piece.
    QTest::newRow("done lower case is not the end") << QByteArray("data: [done]") << QStringList() << false;
    QTest::newRow("done with tail is not the end") << QByteArray("data: [DONE]x") << QStringList() << false;

    // From here on no row yields a piece or an end mark: other fields, payloads that are not JSON
    // objects, and objects where choices[0].delta.content is absent or not a non-empty string.
    const QStringList none;
    QTest::newRow("field name case matters") << "Data: " + obj << none << false;
    QTest::newRow("event line") << QByteArray("event: delta") << none << false;
    QTest::newRow("id line") << QByteArray("id: 7") << none << false;
    QTest::newRow("comment") << ": " + obj << none << false;
    QTest::newRow("data inside another field") << "event: data: " + obj << none << false;
    QTest::newRow("empty payload") << QByteArray("data:") << none << false;
    QTest::newRow("not json") << QByteArray("data: hello there") << none << false;
    QTest::newRow("broken json") << QByteArray("data: {\"choices\":[{\"delta\":{\"content\":\"a\"") << none << false;
    QTest::newRow("json array") << QByteArray("data: [{\"delta\":{\"content\":\"a\"}}]") << none << false;
    QTest::newRow("json string") << QByteArray("data: \"a\"") << none << false;
    QTest::newRow("json number") << QByteArray("data: 42") << none << false;
    QTest::newRow("no choices") << QByteArray("data: {\"delta\":{\"content\":\"a\"}}") << none << false;
    QTest::newRow("empty choices") << QByteArray("data: {\"choices\":[]}") << none << false;
    QTest::newRow("choices not an array") << QByteArray("data: {\"choices\":{\"delta\":{\"content\":\"a\"}}}") << none << false;
    QTest::newRow("choice not an object") << QByteArray("data: {\"choices\":[\"a\"]}") << none << false;
    QTest::newRow("no delta") << QByteArray("data: {\"choices\":[{\"message\":{\"content\":\"a\"}}]}") << none << false;
    QTest::newRow("role only") << QByteArray("data: {\"choices\":[{\"delta\":{\"role\":\"assistant\"}}]}") << none << false;
    // Expects no piece at all, not an empty one; a list holding one empty string would fail the
    // comparison.
    QTest::newRow("empty content") << QByteArray("data: {\"choices\":[{\"delta\":{\"content\":\"\"}}]}") << none << false;
    QTest::newRow("null content") << QByteArray("data: {\"choices\":[{\"delta\":{\"content\":null}}]}") << none << false;
    QTest::newRow("numeric content") << QByteArray("data: {\"choices\":[{\"delta\":{\"content\":5}}]}") << none << false;
    // QByteArrayLiteral takes the length from the literal and so keeps the zero byte. The
    // QByteArray constructor used in the other rows would stop there and leave just "data: ".
    QTest::newRow("binary garbage") << QByteArrayLiteral("data: \x00\xff\xfe{\x01") << none << false;
    QTest::newRow("invalid utf-8 in json")
        << QByteArray("data: {\"choices\":[{\"delta\":{\"content\":\"\xff\xfe\"}}]}") << none << false;
}

void TestSseStream::singleLine()
{
    QFETCH(QByteArray, line);
    QFETCH(QStringList, pieces);
    QFETCH(bool, done);

    SseStreamParser parser;
    const SseStreamParser::Output out = parser.feed(line + "\n");
    QCOMPARE(out.pieces, pieces);
    QCOMPARE(out.done, done);
    QCOMPARE(parser.isDone(), done);
    // Whatever the line was, the stream keeps working afterwards.
    if (!done)
        QCOMPARE(parser.feed(dataLine(QStringLiteral("后"))).pieces, QStringList{QStringLiteral("后")});
}

void TestSseStream::doneEndsTheStream()
{
    SseStreamParser parser;
    const SseStreamParser::Output out = parser.feed(dataLine(QStringLiteral("前")) + "data: [DONE]\n"
                                                    + dataLine(QStringLiteral("后")) + "data: [DONE]\n");
    QCOMPARE(out.pieces, QStringList{QStringLiteral("前")});
    QVERIFY(out.done);

    // Nothing after the end mark counts, a second end mark included.
    const SseStreamParser::Output later = parser.feed(dataLine(QStringLiteral("再")) + "data: [DONE]\n");
    QVERIFY(later.pieces.isEmpty());
    // Output::done tells whether this very call met the end mark, while isDone() stays true from
    // then on. That is why done is false here and isDone() still holds below.
    QVERIFY(!later.done);
    const SseStreamParser::Output last = parser.finish();
    QVERIFY(last.pieces.isEmpty());
    QVERIFY(!last.done);
    QVERIFY(parser.isDone());
}

void TestSseStream::dataLinesStandAlone()
{
    // An event spread over two data lines is not joined: neither half parses.
    SseStreamParser parser;
    Collected got;
    // The first payload stops after "delta": and the second has closing brackets with no opening
    // ones, so each fails to parse by itself. The y line that follows must still come through.
    got.add(parser.feed("data: {\"choices\":[{\"delta\":\n"
                        "data: {\"content\":\"x\"}}]}\n"
                        "\n"));
    got.add(parser.feed(dataLine(QStringLiteral("y"))));
    QCOMPARE(got.pieces, QStringList{QStringLiteral("y")});
}

void TestSseStream::finishHandlesLastLineWithoutLineFeed_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QStringList>("piecesFromFinish");
    QTest::addColumn<bool>("doneFromFinish");

    const QByteArray first = dataLine(QStringLiteral("一"));
    // chopped(1) removes the closing line feed, so feed() returns 一 and holds the 二 line back
    // until finish().
    QTest::newRow("data line") << first + dataLine(QStringLiteral("二")).chopped(1)
                               << QStringList{QStringLiteral("二")} << false;
    QTest::newRow("data line with cr") << first + dataLine(QStringLiteral("二")).chopped(1) + "\r"
                                       << QStringList{QStringLiteral("二")} << false;
    QTest::newRow("done") << first + "data: [DONE]" << QStringList() << true;
    // The first 20 bytes are data: {"choices":[{" and so the leftover is a data line with
    // incomplete JSON, which finish() drops.
    QTest::newRow("cut json") << first + dataLine(QStringLiteral("二")).first(20) << QStringList() << false;
    QTest::newRow("comment") << first + ": bye" << QStringList() << false;
    QTest::newRow("nothing left") << first << QStringList() << false;
    // The end mark was already reported by feed(), so finish() must neither report it again nor
    // return the line after it.
    QTest::newRow("after done") << first + "data: [DONE]\n" + dataLine(QStringLiteral("二")).chopped(1)
                                << QStringList() << false;
}

void TestSseStream::finishHandlesLastLineWithoutLineFeed()
{
    QFETCH(QByteArray, stream);
    QFETCH(QStringList, piecesFromFinish);
    QFETCH(bool, doneFromFinish);

    SseStreamParser parser;
    // The output is ignored on purpose: it holds what the complete lines gave, and the rows
    // describe only what finish() adds.
    parser.feed(stream);
    const SseStreamParser::Output out = parser.finish();
    QCOMPARE(out.pieces, piecesFromFinish);
    QCOMPARE(out.done, doneFromFinish);
    QCOMPARE(parser.bufferedBytes(), 0);

    // The leftover is handled once only.
    const SseStreamParser::Output again = parser.finish();
    QVERIFY(again.pieces.isEmpty());
    QVERIFY(!again.done);
}

void TestSseStream::giganticLineWithinLimitIsKept()
{
    const QString big(2 * 1024 * 1024, QChar(u'字'));  // 6 MiB of UTF-8
    const QByteArray stream = dataLine(big) + dataLine(QStringLiteral("尾")) + "data: [DONE]\n";
    // Keeps the test meaningful: should the default limit drop below this size, the failure
    // appears here and not as a missing piece further down.
    QVERIFY(stream.size() < SseStreamParser::DefaultMaxLineBytes);

    SseStreamParser parser;
    Collected got;
    for (qsizetype pos = 0; pos < stream.size(); pos += 1500)
        got.add(parser.feed(QByteArrayView(stream).sliced(pos, qMin<qsizetype>(1500, stream.size() - pos))));
    // Checked before the at() calls, because a failed QCOMPARE leaves the function and at() needs
    // a valid index.
    QCOMPARE(got.pieces.size(), 2);
    QVERIFY(got.pieces.at(0) == big);
    QCOMPARE(got.pieces.at(1), QStringLiteral("尾"));
    QCOMPARE(got.doneCount, 1);
}

void TestSseStream::overlongLineIsDroppedAndStreamGoesOn()
{
    SseStreamParser parser;
    parser.setMaxLineBytes(1024);
    Collected got;

    // 3045 bytes, about three times the limit, so at 100 bytes a feed the limit is passed long
    // before the line feed arrives.
    const QByteArray longLine = dataLine(QString(3000, QLatin1Char('x')));
    const QByteArray stream = dataLine(QStringLiteral("前")) + longLine + dataLine(QStringLiteral("后"));
    for (qsizetype pos = 0; pos < stream.size(); pos += 100) {
        got.add(parser.feed(QByteArrayView(stream).sliced(pos, qMin<qsizetype>(100, stream.size() - pos))));
        // Checked after each feed, not just at the end, so the over-long line may not pile up in
        // memory while its line feed is awaited.
        QVERIFY(parser.bufferedBytes() <= 1024);
    }
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    QCOMPARE(got.pieces, (QStringList{QStringLiteral("前"), QStringLiteral("后")}));

    // An over-long line that arrives in one piece goes the same way.
    got = {};
    // The same parser goes on, so the 1024-byte limit still applies.
    got.add(parser.feed(longLine + dataLine(QStringLiteral("再"))));
    QCOMPARE(got.pieces, QStringList{QStringLiteral("再")});

    // So does one the stream ends in, without its line feed.
    got = {};
    got.add(parser.feed(longLine.chopped(1)));
    got.add(parser.finish());
    QVERIFY(got.pieces.isEmpty());
    QCOMPARE(parser.bufferedBytes(), 0);
}

void TestSseStream::resetStartsAFreshStream()
{
    SseStreamParser parser;
    // Leaves two things for reset() to clear: the end state and a half line that came after the
    // end mark.
    parser.feed(dataLine(QStringLiteral("旧")) + "data: [DONE]\n" + "data: {\"choi");
    QVERIFY(parser.isDone());
    parser.reset();
    QVERIFY(!parser.isDone());
    QCOMPARE(parser.bufferedBytes(), 0);

    // A half line of the old stream does not leak into the new one.
    parser.feed("data: {\"choi");
    // This time the half line arrives on a parser that is not done. If it survived, the next feed
    // would complete it as data: {"choidata: {"choices"... which is not valid JSON, and 新 would be
    // lost.
    parser.reset();
    Collected got;
    got.add(parser.feed(dataLine(QStringLiteral("新")) + "data: [DONE]\n"));
    QCOMPARE(got.pieces, QStringList{QStringLiteral("新")});
    QCOMPARE(got.doneCount, 1);
}

LOOMERY_TEST_MAIN(TestSseStream)
#include "tst_ssestream.moc"
