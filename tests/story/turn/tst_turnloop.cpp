/*
 * Tests the small functions a turn is built from, without a window or a relay. They take plain
 * values, such as a message list or a set of flags, and return what the window should send, show
 * or remove. The cases sit mostly at the edges: the cut of a long history, a title that would
 * split a character, a rewind that has to be refused, and turn flags that are set at the same
 * time. The two message helpers below build the histories.
 */
#include "support/testenv.h"

#include "story/turn/opening.h"
#include "story/turn/playerlines.h"
#include "story/turn/sendcontrols.h"
#include "story/turn/turnhistory.h"
#include "story/turn/turntexts.h"

using namespace turn;

// The pieces of a turn that the window puts together: the history copy sent
// with a request, the session title from a first line, what a rewind takes
// back, the input row per turn state and the opening's retries.
class TurnLoopTest : public QObject
{
    Q_OBJECT

private slots:
    void historyCopyKeepsTheLast24();
    void retryHistoryLeavesOutTheLineItReasks();
    void sessionTitleFromAFirstLine_data();
    void sessionTitleFromAFirstLine();
    void rewindTarget_data();
    void rewindTarget();
    void inputRow_data();
    void inputRow();
    void openingTaskAndRetries();
};

namespace {

// These two helpers fix the roles: "user" marks a player's line and "assistant" a narrator's
// reply. The functions under test tell the speakers apart by them.
ChatMessage user(const QString &text)
{
    return ChatMessage{QStringLiteral("user"), text};
}

ChatMessage narrator(const QString &text)
{
    return ChatMessage{QStringLiteral("assistant"), text};
}

}  // namespace

void TurnLoopTest::historyCopyKeepsTheLast24()
{
    QList<ChatMessage> history;
    for (int i = 0; i < 15; ++i) {
        history.append(narrator(QStringLiteral("（旁白%1）").arg(i)));
        history.append(user(QStringLiteral("第%1句（点头）").arg(i)));
    }
    const QList<ChatMessage> copy = historyForModel(history, true);
    QCOMPARE(copy.size(), 24);
    QCOMPARE(copy.first().content, QStringLiteral("（旁白3）"));  // narrator replies stay as they are
    QCOMPARE(copy.at(1).content, formatPlayerForModel(QStringLiteral("第3句（点头）")));
    QCOMPARE(copy.last().content, formatPlayerForModel(QStringLiteral("第14句（点头）")));

    // With false the player's lines stay as typed. The limit of 24 holds in both modes.
    const QList<ChatMessage> raw = historyForModel(history, false);
    QCOMPARE(raw.size(), 24);
    QCOMPARE(raw.last().content, QStringLiteral("第14句（点头）"));
    QCOMPARE(historyForModel(history.mid(0, 3), true).size(), 3);
}

void TurnLoopTest::retryHistoryLeavesOutTheLineItReasks()
{
    const QList<ChatMessage> history{narrator(QStringLiteral("开场")), user(QStringLiteral("你好（挥手）")),
                                     narrator(QStringLiteral("嗯")), user(QStringLiteral("再见"))};
    // The line to be asked again goes out separately, so it must not be in the history as well, or
    // the model would read it twice. Here the four messages become three, ending with the last
    // reply, and the earlier player line is formatted for the model.
    const QList<ChatMessage> copy = historyForRetry(history);
    QCOMPARE(copy.size(), 3);
    QCOMPARE(copy.at(1).content, formatPlayerForModel(QStringLiteral("你好（挥手）")));
    QCOMPARE(copy.last().content, QStringLiteral("嗯"));
    QCOMPARE(lastPlayerLine(history), QStringLiteral("再见"));
    QCOMPARE(lastPlayerLine({narrator(QStringLiteral("开场"))}), QString());

    // A history that already ends with a reply loses nothing.
    QCOMPARE(historyForRetry(history.mid(0, 3)).size(), 3);
}

void TurnLoopTest::sessionTitleFromAFirstLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("title");
    QTest::newRow("line break becomes a space")
        << QStringLiteral("我回来了\n你还在吗") << QStringLiteral("我回来了 你还在吗");
    // Eighteen characters go in and sixteen come out, with no mark added at the cut.
    QTest::newRow("cut to 16 units")
        << QStringLiteral("一二三四五六七八九十一二三四五六七八") << QStringLiteral("一二三四五六七八九十一二三四五六");
    QTest::newRow("CR LF is one space") << QStringLiteral("a\r\nb") << QStringLiteral("a b");
    // The emoji takes two UTF-16 units, so this line is 17 units long. A cut after 16 would leave
    // half of the pair; the title stops at 15 instead.
    QTest::newRow("no half emoji at the cut")
        << QString(15, u'x') + QStringLiteral("😀") << QString(15, u'x');
}

void TurnLoopTest::sessionTitleFromAFirstLine()
{
    QFETCH(QString, line);
    QFETCH(QString, title);
    QCOMPARE(sessionTitleFromLine(line), title);
}

void TurnLoopTest::rewindTarget_data()
{
    // Entries as "u:" (player) or "a:" (narrator) followed by the content.
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<int>("firstRemoved");  // -1: refused
    QTest::addColumn<QString>("text");

    // The first three rows are refused because there is no finished exchange to take back: a
    // player line with a reply after it is needed.
    QTest::newRow("only the opening") << QStringList{"a:开场"} << QString() << -1 << QString();
    QTest::newRow("two replies, no player line") << QStringList{"a:开场", "a:又一段"} << QString() << -1 << QString();
    QTest::newRow("last entry is the player's") << QStringList{"a:开场", "u:你好"} << QString() << -1 << QString();
    QTest::newRow("one exchange, snapshot line")
        << QStringList{"a:开场", "u:你好", "a:嗯"} << QStringLiteral("你好") << 1 << QStringLiteral("你好");
    // A blank snapshot line counts as missing, so the text is taken from the player's line in the
    // history. When that is blank too, as in the next row, the rewind is refused.
    QTest::newRow("no snapshot line: the history's")
        << QStringList{"a:开场", "u:你好", "a:嗯"} << QStringLiteral("  ") << 1 << QStringLiteral("你好");
    QTest::newRow("nothing to give back") << QStringList{"a:开场", "u: ", "a:嗯"} << QString() << -1 << QString();
    // Just the last exchange goes: removal starts at index 3, the second player line, and the
    // three entries before it stay.
    QTest::newRow("last of several exchanges")
        << QStringList{"a:开场", "u:一", "a:a", "u:二", "a:b"} << QStringLiteral("二") << 3 << QStringLiteral("二");
}

void TurnLoopTest::rewindTarget()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, kept);
    QFETCH(int, firstRemoved);
    QFETCH(QString, text);

    QList<ChatMessage> history;
    // The first letter picks the speaker and mid(2) cuts off the two-character prefix.
    for (const QString &entry : entries)
        history.append(entry.startsWith(u'u') ? user(entry.mid(2)) : narrator(entry.mid(2)));
    // Written with its namespace, since the test slot of the same name hides the function inside
    // the class.
    const std::optional<RewindTarget> target = turn::rewindTarget(history, kept);
    QCOMPARE(target.has_value(), firstRemoved >= 0);
    if (target) {
        QCOMPARE(target->firstRemoved, firstRemoved);
        QCOMPARE(target->text, text);
    }
}

void TurnLoopTest::inputRow_data()
{
    // The first six columns are the flags in the order SendState takes them; the other six are the
    // expected input row. Several rows set more flags than their name says, to show which state
    // wins: the gate, then dead, finished, writing and filing, with idle left when none is set.
    QTest::addColumn<bool>("gate");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<bool>("dead");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("inFlight");
    QTest::addColumn<bool>("rewindable");
    QTest::addColumn<bool>("input");
    QTest::addColumn<bool>("send");
    QTest::addColumn<QString>("sendText");
    QTest::addColumn<bool>("rewind");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("hint");

    QTest::newRow("gate wins over everything") << true << true << true << true << true << true
                                               << false << false << text::gateSendText() << false << QString() << text::gateHint();
    // Busy is set as well, but the finished state wins, and the rewind stays on offer so the
    // player can step back from an ending.
    QTest::newRow("finished") << false << true << false << true << false << true
                              << false << false << text::finishedSendText() << true << text::rewindToolTip() << text::finishedHint();
    QTest::newRow("dead, nothing to rewind") << false << true << true << false << false << false
                                             << false << false << text::deadSendText() << false << text::noRewindToolTip()
                                             << text::deadHint();
    QTest::newRow("writing") << false << false << false << true << true << true
                             << false << false << text::writingSendText() << false << QString() << text::writingHint();
    // While the state is being recorded the player may already type the next line, but cannot send
    // it or rewind.
    QTest::newRow("filing keeps the input open") << false << false << false << false << true << true
                                                 << true << false << text::filingSendText() << false << QString() << text::filingHint();
    QTest::newRow("idle") << false << false << false << false << false << true
                          << true << true << text::idleSendText() << true << text::rewindToolTip() << text::idleHint();
    QTest::newRow("idle before the first exchange") << false << false << false << false << false << false
                                                    << true << true << text::idleSendText() << false << text::noRewindToolTip()
                                                    << text::idleHint();
}

void TurnLoopTest::inputRow()
{
    QFETCH(bool, gate);
    QFETCH(bool, finished);
    QFETCH(bool, dead);
    QFETCH(bool, busy);
    QFETCH(bool, inFlight);
    QFETCH(bool, rewindable);

    // Filled by position with six bools, so a changed member order in SendState would still
    // compile and mix up the flags without a word.
    const SendControls controls = sendControls(SendState{gate, finished, dead, busy, inFlight, rewindable});
    // QTEST compares the value with the named column of the current row, so the expected columns
    // need no QFETCH of their own.
    QTEST(controls.inputEnabled, "input");
    QTEST(controls.sendEnabled, "send");
    QTEST(controls.sendText, "sendText");
    QTEST(controls.rewindEnabled, "rewind");
    QTEST(controls.rewindToolTip, "toolTip");
    QTEST(controls.hint, "hint");

    // The rewind is offered only after a completed exchange with a place to go back to.
    const QList<ChatMessage> exchange{narrator(QStringLiteral("开场")), user(QStringLiteral("你好")), narrator(QStringLiteral("嗯"))};
    // The second argument is the place to go back to, with -1 for none. The history must also end
    // with a reply to a player line: without the reply, or with just the opening, there is nothing
    // to take back.
    QVERIFY(canRewind(exchange, 10));
    QVERIFY(!canRewind(exchange, -1));
    QVERIFY(!canRewind(exchange.mid(0, 2), 10));
    QVERIFY(!canRewind(exchange.mid(0, 1), 10));
}

void TurnLoopTest::openingTaskAndRetries()
{
    QCOMPARE(openingTask(QStringLiteral("custom")), text::openingTaskText());
    // The preset adds its text to the common task and does not replace it.
    QCOMPARE(openingTask(QStringLiteral("glass")), text::openingTaskText() + text::glassOpeningAddition());
    // The index counts from 0 and covers three retries with growing pauses. At index 3 the -1 says
    // that there is no further try, so a caller has to check for it before using the value as a
    // delay.
    QCOMPARE(openingRetryDelayMs(0), 800);
    QCOMPARE(openingRetryDelayMs(1), 1800);
    QCOMPARE(openingRetryDelayMs(2), 3500);
    QCOMPARE(openingRetryDelayMs(3), -1);
    QCOMPARE(openingRetryTitle(2), QStringLiteral("正在生成世界 · 重试 2/3"));
}

// The test class with its Q_OBJECT is declared in this .cpp file and not in a header, which is why
// the moc file has to be included at the end.
LOOMERY_TEST_MAIN(TurnLoopTest)
#include "tst_turnloop.moc"
