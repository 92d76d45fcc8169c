// The merged-forward text as pure functions: the lines by kind, composing
// with the length cut (never between the halves of a surrogate pair), and
// reading a body back into title, count and entries with its two picture
// markers.

#include "chat/mergedforwardtext.h"
#include "support/testenv.h"

#include <QJsonObject>

namespace {

// Thirty-two hex digits with both lower and upper case letters, so the rows that accept it as a
// picture token cover both cases.
const QString Token = QStringLiteral("0123456789abcdef0123456789ABCDEF");

// Builds one chat message as JSON. An empty kind or fileName is left out of the object altogether,
// so a row can test a missing key; id, fromMe, body and durationMs are present even when they hold
// their defaults.
QJsonObject message(int id, bool fromMe, const QString &kind, const QString &body = QString(), int durationMs = 0,
                    const QString &fileName = QString())
{
    QJsonObject object{{"id", id}, {"fromMe", fromMe}, {"body", body}, {"durationMs", durationMs}};
    if (!kind.isEmpty())
        object.insert(QStringLiteral("kind"), kind);
    if (!fileName.isEmpty())
        object.insert(QStringLiteral("fileName"), fileName);
    return object;
}

}  // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data is not a test of its
// own: it fills the table for the slot it is named after, which then runs once per row.
class TestMergedForwardText : public QObject
{
    Q_OBJECT

private slots:
    void theTwoMessageExample();
    void lines_data();
    void lines();
    void cut_data();
    void cut();
    void read_data();
    void read();
    void readingAComposedText();
};

void TestMergedForwardText::theTwoMessageExample()
{
    const QString peer = QStringLiteral("小林");
    // Neither call passes a token, so the default applies. The speaker comes from fromMe alone:
    // true gives 我, false gives the peer name handed in.
    const QStringList lines{MergedForwardText::line(message(5, true, "text", "你好"), peer, 9),
                            MergedForwardText::line(message(6, false, "text", "在吗"), peer, 9)};
    QCOMPARE(MergedForwardText::compose(peer, lines),
             QStringLiteral("【合并转发】与 小林 的聊天记录\n我：你好\n小林：在吗"));
    // An empty peer name leaves its place empty.
    QCOMPARE(MergedForwardText::header(QString()), QStringLiteral("【合并转发】与  的聊天记录"));
}

// Each row gives a message, the token passed along with it and the expected line. The peer is 小林
// with id 9 throughout, which is where the 9 in the picture marker comes from.
void TestMergedForwardText::lines_data()
{
    QTest::addColumn<QJsonObject>("message");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("line");
    // With a token the marker carries #f: and the token, and the message id 41 does not appear in
    // it.
    QTest::newRow("picture with token") << message(41, false, "image") << Token
                                        << QStringLiteral("小林：[[图片#f:%1]]").arg(Token);
    // Without a token the marker falls back to peer id and message id, here 9:41.
    QTest::newRow("picture without token") << message(41, true, "image") << QString()
                                           << QStringLiteral("我：[[图片#9:41]]");
    // Id 0 gives the plain [图片] label even though a token is supplied, so the id is a precondition
    // for either marker.
    QTest::newRow("picture without id") << message(0, true, "image") << Token << QStringLiteral("我：[图片]");
    // Durations are shown in whole seconds, rounded to the nearest: 1400 ms gives 1 and 2500 ms
    // gives 3, which plain integer division would turn into 2.
    QTest::newRow("voice 1400 ms") << message(3, false, "voice", {}, 1400) << QString()
                                   << QStringLiteral("小林：[语音 1″]");
    // Rounding alone would give 0 here; the shown length has a floor of one second.
    QTest::newRow("voice 0 ms") << message(3, false, "voice", {}, 0) << QString() << QStringLiteral("小林：[语音 1″]");
    QTest::newRow("voice 2500 ms") << message(3, true, "voice", {}, 2500) << QString() << QStringLiteral("我：[语音 3″]");
    QTest::newRow("file") << message(4, false, "file", {}, 0, "a.pdf") << QString()
                          << QStringLiteral("小林：[文件] a.pdf");
    QTest::newRow("video") << message(4, true, "video") << QString() << QStringLiteral("我：[视频]");
    QTest::newRow("no kind is text") << message(4, true, QString(), "嗯") << QString() << QStringLiteral("我：嗯");
    // A kind that is not recognised is treated like text, so the body still reaches the reader
    // instead of an empty line.
    QTest::newRow("unknown kind shows its body") << message(4, false, "poll", "投票") << QString()
                                                 << QStringLiteral("小林：投票");
    QTest::newRow("text keeps its line feeds") << message(4, true, "text", "一\n二") << QString()
                                               << QStringLiteral("我：一\n二");
}

void TestMergedForwardText::lines()
{
    // The fetched variable hides the message() helper inside this function, so the helper cannot
    // be called here.
    QFETCH(QJsonObject, message);
    QFETCH(QString, token);
    QFETCH(QString, line);
    QCOMPARE(MergedForwardText::line(message, QStringLiteral("小林"), 9, token), line);
}

// Sizes are in UTF-16 units, as QString counts them. The fillers subtract the pieces before them,
// so a line feed or the end of the text lands on an exact index around the limit of 1900.
void TestMergedForwardText::cut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QString head = MergedForwardText::header(QStringLiteral("小林"));  // 16 units
    const QString mark = QStringLiteral("\n…（已截断）");
    auto filler = [](qsizetype n) { return QString(n, QLatin1Char('x')); };

    // 16 header units, 1 line feed and 1883 filler units make 1900, the longest text that comes
    // back without the mark.
    const QString exact = head + QLatin1Char('\n') + filler(1900 - head.size() - 1);
    QTest::newRow("exactly 1900 stays whole") << exact << exact;

    // A line feed at 1890 and the text one unit too long.
    const QString early = head + QLatin1Char('\n') + filler(1890 - head.size() - 1);
    // The line feed sits at index 1890 and 10 units follow it, 1901 in all. One unit too many
    // drops the whole last line, leaving 1890 units plus the mark.
    const QString over = early + QLatin1Char('\n') + filler(1901 - early.size() - 1);
    // Guards the arithmetic of the fixture: at 1900 units the text would not be cut and the next
    // row would test something else.
    QCOMPARE(over.size(), 1901);
    QTest::newRow("1901 cut at the last line feed") << over << early + mark;

    // A line feed exactly at 1900 is the cut position.
    const QString upTo1900 = head + QLatin1Char('\n') + filler(1900 - head.size() - 1);
    // The search for a line feed has to include index 1900 itself. If it stopped at 1899 it would
    // find the one after the header, at 16, and throw away the full 1900 units that fit.
    QTest::newRow("line feed at 1900") << upTo1900 + QLatin1Char('\n') + filler(20) << upTo1900 + mark;

    // The only line feed is at index 16, so the cut goes back that far and the long line is lost
    // entirely, not shortened.
    QTest::newRow("first line past 1900: the header alone")
        << head + QLatin1Char('\n') + filler(2500) << head + mark;

    QTest::newRow("no line feed: at 1900") << filler(2000) << filler(1900) + mark;
    // Cutting at index 0 would leave nothing but the mark, so a line feed there does not count and
    // the hard cut applies: the line feed and 1899 filler units are kept.
    QTest::newRow("only a line feed at 0: at 1900") << QLatin1Char('\n') + filler(2000)
                                                   << QLatin1Char('\n') + filler(1899) + mark;

    // U+1F600 as a surrogate pair on units 1899 and 1900: the pair goes whole.
    const QString smile = QString::fromUcs4(U"\U0001F600");
    const QString paired = filler(1899) + smile + filler(50);
    // A cut at 1900 would keep the high half at 1899 and lose the low half, so the cut moves back
    // one unit and 1899 units remain.
    QTest::newRow("surrogate pair across 1900") << paired << filler(1899) + mark;
    // The pair on units 1898 and 1899 stays.
    const QString before = filler(1898) + smile + filler(50);
    QTest::newRow("surrogate pair before 1900") << before << filler(1898) + smile + mark;
}

void TestMergedForwardText::cut()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QString result = MergedForwardText::cut(text);
    QCOMPARE(result, expected);
    // 1900 units of kept text plus the 7 units of the mark, counting its line feed, is the longest
    // possible result.
    QVERIFY(result.size() <= 1907);
    // The row of exactly 1900 units comes back unchanged and carries no mark, so the ending is
    // checked only when something was cut.
    if (result != text)
        QVERIFY(result.endsWith(QStringLiteral("\n…（已截断）")));
    // Whatever is cut, no lone half of a pair is left.
    QVERIFY(result.isValidUtf16());
}

// The names, contents and pictures columns run in parallel, one element per entry. Contents keep a
// picture marker as written, while copyText has [图片] in its place and joins title and entries with
// line feeds.
void TestMergedForwardText::read_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("contents");
    QTest::addColumn<QList<bool>>("pictures");
    QTest::addColumn<QString>("copyText");

    QTest::newRow("the example with an empty line")
        << QStringLiteral("【合并转发】与 小林 的聊天记录\n我：你好\n\n小林：在吗") << QStringLiteral("与 小林 的聊天记录") << 2
        << QStringList{"我", "小林"} << QStringList{"你好", "在吗"} << QList<bool>{false, false}
        << QStringLiteral("与 小林 的聊天记录\n我：你好\n小林：在吗");
    // Nothing follows the bracketed prefix, so a default title stands in for it, in copyText as
    // well.
    QTest::newRow("the header alone") << QStringLiteral("【合并转发】") << QStringLiteral("合并转发的聊天记录") << 0
                                      << QStringList{} << QStringList{} << QList<bool>{}
                                      << QStringLiteral("合并转发的聊天记录");
    // The title is trimmed, and lines holding only spaces or a tab are skipped like empty ones,
    // leaving one entry.
    QTest::newRow("blank lines do not count") << QStringLiteral("【合并转发】 标题 \n  \n\t\n我：在") << QStringLiteral("标题")
                                              << 1 << QStringList{"我"} << QStringList{"在"} << QList<bool>{false}
                                              << QStringLiteral("标题\n我：在");
    QTest::newRow("pictures by token and by id")
        << QStringLiteral("【合并转发】与 小林 的聊天记录\n小林：[[图片#f:%1]]\n我：[[图片#9:41]]").arg(Token)
        << QStringLiteral("与 小林 的聊天记录") << 2 << QStringList{"小林", "我"}
        << QStringList{QStringLiteral("[[图片#f:%1]]").arg(Token), "[[图片#9:41]]"} << QList<bool>{true, true}
        << QStringLiteral("与 小林 的聊天记录\n小林：[图片]\n我：[图片]");
    QTest::newRow("31-digit token is text") << QStringLiteral("【合并转发】\n小林：[[图片#f:%1]]").arg(Token.left(31))
                                            << QStringLiteral("合并转发的聊天记录") << 1 << QStringList{"小林"}
                                            << QStringList{QStringLiteral("[[图片#f:%1]]").arg(Token.left(31))}
                                            << QList<bool>{false}
                                            << QStringLiteral("合并转发的聊天记录\n小林：[[图片#f:%1]]").arg(Token.left(31));
    // The literal a after %1 makes 33 digits, and 32 times g has the right length but the wrong
    // characters. Length and alphabet are both checked.
    QTest::newRow("33-digit and non-hex tokens are text")
        << QStringLiteral("【合并转发】\n甲：[[图片#f:%1a]]\n乙：[[图片#f:%2]]").arg(Token, QString(32, QLatin1Char('g')))
        << QStringLiteral("合并转发的聊天记录") << 2 << QStringList{"甲", "乙"}
        << QStringList{QStringLiteral("[[图片#f:%1a]]").arg(Token), QStringLiteral("[[图片#f:%1]]").arg(QString(32, 'g'))}
        << QList<bool>{false, false}
        << QStringLiteral("合并转发的聊天记录\n甲：[[图片#f:%1a]]\n乙：[[图片#f:%2]]").arg(Token, QString(32, 'g'));
    // A marker has to be the entire content: text before it, a space after it or a minus sign in
    // an id makes the entry plain text. The trailing space survives, so contents are not trimmed
    // as the title is.
    QTest::newRow("markers count only whole")
        << QStringLiteral("【合并转发】\n甲：看[[图片#9:41]]\n乙：[[图片#9:41]] \n丙：[[图片#9:-1]]")
        << QStringLiteral("合并转发的聊天记录") << 3 << QStringList{"甲", "乙", "丙"}
        << QStringList{"看[[图片#9:41]]", "[[图片#9:41]] ", "[[图片#9:-1]]"} << QList<bool>{false, false, false}
        << QStringLiteral("合并转发的聊天记录\n甲：看[[图片#9:41]]\n乙：[[图片#9:41]] \n丙：[[图片#9:-1]]");
    // The first full-width colon splits name from content and later ones belong to the content.
    // With no colon, or one at index 0, the whole line becomes the name and the content is empty;
    // copyText still adds the separating colon after it.
    QTest::newRow("no colon, or the colon first")
        << QStringLiteral("【合并转发】\n只有一句\n：开头就是冒号\n名：内容：还有冒号")
        << QStringLiteral("合并转发的聊天记录") << 3 << QStringList{"只有一句", "：开头就是冒号", "名"}
        << QStringList{"", "", "内容：还有冒号"} << QList<bool>{false, false, false}
        << QStringLiteral("合并转发的聊天记录\n只有一句：\n：开头就是冒号：\n名：内容：还有冒号");
    // Tags are neither stripped nor escaped in title, name, content or copyText, so whoever
    // displays these strings must treat them as plain text.
    QTest::newRow("markup stays text") << QStringLiteral("【合并转发】<b>x</b>\n<i>甲</i>：<b>x</b>")
                                       << QStringLiteral("<b>x</b>") << 1 << QStringList{"<i>甲</i>"}
                                       << QStringList{"<b>x</b>"} << QList<bool>{false}
                                       << QStringLiteral("<b>x</b>\n<i>甲</i>：<b>x</b>");
}

void TestMergedForwardText::read()
{
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(int, count);
    QFETCH(QStringList, names);
    QFETCH(QStringList, contents);
    QFETCH(QList<bool>, pictures);
    QFETCH(QString, copyText);
    const MergedForwardText::Record record = MergedForwardText::read(text);
    QCOMPARE(record.title, title);
    QCOMPARE(record.count, count);
    // The entries are taken apart into three lists so that each field is compared with its own
    // column.
    QStringList readNames, readContents;
    QList<bool> readPictures;
    for (const MergedForwardText::Entry &entry : record.entries) {
        readNames << entry.name;
        readContents << entry.content;
        readPictures << entry.picture;
    }
    QCOMPARE(readNames, names);
    QCOMPARE(readContents, contents);
    QCOMPARE(readPictures, pictures);
    QCOMPARE(record.copyText, copyText);
}

// Feeds what compose() builds back into read(), so the two must agree on the marker format, and
// checks the token and id fields that the table of read() leaves out.
void TestMergedForwardText::readingAComposedText()
{
    const QString peer = QStringLiteral("小林");
    const QString text = MergedForwardText::compose(
        peer, {MergedForwardText::line(message(41, false, "image"), peer, 9, Token),
               MergedForwardText::line(message(42, true, "image"), peer, 9),
               MergedForwardText::line(message(43, false, "voice", {}, 4000), peer, 9)});
    const MergedForwardText::Record record = MergedForwardText::read(text);
    // QCOMPARE leaves the function on failure, so the at() calls below are not reached with the
    // wrong number of entries.
    QCOMPARE(record.count, 3);
    QCOMPARE(record.entries.at(0).token, Token);
    // The message had id 41, but a token marker does not carry it, so it reads back as 0.
    QCOMPARE(record.entries.at(0).messageId, 0);
    QCOMPARE(record.entries.at(1).token, QString());
    QCOMPARE(record.entries.at(1).peerId, 9);
    QCOMPARE(record.entries.at(1).messageId, 42);
    // A voice line has a label in brackets too, yet it is ordinary content and not a picture.
    QVERIFY(!record.entries.at(2).picture);
    QCOMPARE(record.entries.at(2).content, QStringLiteral("[语音 4″]"));

    // Ids that do not fit an int read as 0; the line is still a picture.
    const MergedForwardText::Record huge =
        MergedForwardText::read(QStringLiteral("【合并转发】\n甲：[[图片#99999999999:7]]\n乙：[[图片#3:99999999999]]"));
    // Each id is converted on its own: 99999999999 exceeds the int maximum of 2147483647 and
    // becomes 0, while the 7 beside it is kept.
    QCOMPARE(huge.entries.at(0).peerId, 0);
    QCOMPARE(huge.entries.at(0).messageId, 7);
    QCOMPARE(huge.entries.at(1).peerId, 3);
    QCOMPARE(huge.entries.at(1).messageId, 0);
    QVERIFY(huge.entries.at(0).picture && huge.entries.at(1).picture);

    QVERIFY(MergedForwardText::isToken(Token));
    QVERIFY(!MergedForwardText::isToken(Token.left(31)));
    // The whole string has to match, not just its first 32 characters. A prefix match would accept
    // this value, whose tail closes the marker and starts another line.
    QVERIFY(!MergedForwardText::isToken(Token + QStringLiteral("]]\n我：假的")));
    QVERIFY(!MergedForwardText::isToken(QString()));
}

// The class is declared in this source file and not in a header, so its moc output has to be
// included below; without it the Q_OBJECT class would not link.
LOOMERY_TEST_MAIN(TestMergedForwardText)

#include "tst_mergedforwardtext.moc"
