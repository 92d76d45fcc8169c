/*
 * Checks when a story must close and what becomes of a reply that ends it or fails to. Length
 * gives a minimum number of acts and a line limit; these, with the stalled turns, decide the
 * closing turn. The marker tests fix which bracketed tags count as an ending or a death, and
 * settleReply() combines them with the closing flag and the act to choose both the shown text and
 * the end state. The fallback reply is tested last, because its closing form must read as an
 * ending too.
 */
#include "support/testenv.h"

#include "story/turn/pacing.h"
#include "story/turn/turntexts.h"

using namespace turn;

// Data columns and QFETCH carry values in QVariant, so the enum is declared as a metatype. The
// macro has to stand outside any namespace and name the type in full.
Q_DECLARE_METATYPE(turn::ReplyEnd)

// Story length limits, the closing turn, and how a completed reply's ending
// and death markers decide the end of the story.
class PacingTest : public QObject
{
    Q_OBJECT

private slots:
    void limitsByLength_data();
    void limitsByLength();
    void closingTurn_data();
    void closingTurn();
    void countsOnlyPlayerLines();
    void markers_data();
    void markers();
    void settlesReplies_data();
    void settlesReplies();
    void fallbackReplyClosesOnlyAClosingTurn();
};

// The length is matched exactly. Long with a capital and the empty string both get the medium
// values, 3 acts and 100 lines.
void PacingTest::limitsByLength_data()
{
    QTest::addColumn<QString>("length");
    QTest::addColumn<int>("acts");
    QTest::addColumn<int>("lines");
    QTest::newRow("short") << QStringLiteral("short") << 2 << 50;
    QTest::newRow("medium") << QStringLiteral("medium") << 3 << 100;
    QTest::newRow("long") << QStringLiteral("long") << 5 << 180;
    QTest::newRow("capitalised counts as medium") << QStringLiteral("Long") << 3 << 100;
    QTest::newRow("empty counts as medium") << QString() << 3 << 100;
}

void PacingTest::limitsByLength()
{
    QFETCH(QString, length);
    QFETCH(int, acts);
    QFETCH(int, lines);
    QCOMPARE(minActsForEnding(length), acts);
    QCOMPARE(closingLineLimit(length), lines);
}

// A turn closes when the player's lines reach the limit, or when ten turns have stalled and the
// act has reached the minimum for an ending. A finished story does not close again.
void PacingTest::closingTurn_data()
{
    QTest::addColumn<QString>("length");
    QTest::addColumn<int>("act");
    QTest::addColumn<int>("stalled");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<bool>("closing");

    const QString medium = QStringLiteral("medium");
    // The limit is inclusive: 100 lines close and 99 do not. Act 1 with no stalled turn shows that
    // the line count alone is enough.
    QTest::newRow("100th line of a medium story") << medium << 1 << 0 << 100 << false << true;
    QTest::newRow("99 lines") << medium << 1 << 0 << 99 << false << false;
    QTest::newRow("50th line of a short story") << QStringLiteral("short") << 1 << 0 << 50 << false << true;
    QTest::newRow("179 lines of a long story") << QStringLiteral("long") << 1 << 0 << 179 << false << false;
    // Ten stalled turns are enough for the counter, but act 2 is below the 3 acts a medium story
    // needs.
    QTest::newRow("ten stalled in act 2 of 3") << medium << 2 << 10 << 5 << false << false;
    QTest::newRow("ten stalled in act 3") << medium << 3 << 10 << 5 << false << true;
    // Act 4 is past the minimum, so the missing tenth stalled turn is what keeps this story open.
    QTest::newRow("nine stalled never") << medium << 4 << 9 << 5 << false << false;
    // Both triggers hold, ten stalled turns in act 3 and 120 lines against a limit of 100, and the
    // finished flag still wins.
    QTest::newRow("finished never closes") << medium << 3 << 10 << 120 << true << false;
}

void PacingTest::closingTurn()
{
    QFETCH(QString, length);
    QFETCH(int, act);
    QFETCH(int, stalled);
    QFETCH(int, lines);
    QFETCH(bool, finished);
    QFETCH(bool, closing);

    StoryProgress progress;
    progress.act = act;
    progress.stalledTurns = stalled;
    progress.playerLines = lines;
    progress.finished = finished;
    QCOMPARE(mustCloseThisTurn(length, progress), closing);
}

void PacingTest::countsOnlyPlayerLines()
{
    // Roles are compared with case: User is not counted, which leaves two of the five messages.
    const QList<ChatMessage> history{{QStringLiteral("assistant"), QStringLiteral("开场")},
                                     {QStringLiteral("user"), QStringLiteral("你好")},
                                     {QStringLiteral("User"), QStringLiteral("不算")},
                                     {QStringLiteral("assistant"), QStringLiteral("嗯")},
                                     {QStringLiteral("user"), QStringLiteral("再见")}};
    QCOMPARE(countPlayerLines(history), 2);
}

// A marker must follow the opening bracket directly, while a title or further words may come after
// it. Ending and death are separate answers, so 【死亡】 is not an ending.
void PacingTest::markers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ending");
    QTest::addColumn<bool>("death");
    QTest::newRow("结局") << QStringLiteral("……\n【结局】\n雨停了。") << true << false;
    QTest::newRow("结局 with a title") << QStringLiteral("【结局：告别】") << true << false;
    QTest::newRow("尾声 with a title") << QStringLiteral("【尾声 · 雨夜】") << true << false;
    QTest::newRow("终局") << QStringLiteral("【终局】") << true << false;
    QTest::newRow("终章 is not an ending") << QStringLiteral("【终章】") << false << false;
    QTest::newRow("space after the bracket") << QStringLiteral("【 结局】") << false << false;
    QTest::newRow("死亡 is a death only") << QStringLiteral("【死亡】") << false << true;
    QTest::newRow("殒命于此") << QStringLiteral("【殒命于此】") << false << true;
    QTest::newRow("word in prose") << QStringLiteral("这不是结局，也不是死亡。") << false << false;
}

void PacingTest::markers()
{
    QFETCH(QString, text);
    QFETCH(bool, ending);
    QFETCH(bool, death);
    QCOMPARE(hasEndingMarker(text), ending);
    QCOMPARE(hasDeathMarker(text), death);
}

void PacingTest::settlesReplies_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("closing");
    QTest::addColumn<int>("act");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<turn::ReplyEnd>("end");

    const QString plain = QStringLiteral("【旁白】\n灯还亮着。");
    const QString epilogue = QStringLiteral("【旁白】\n她走了。\n【尾声 · 雨夜】\n门关上。");
    // Demoting replaces the whole ending tag, title included, with 【旁白】 and leaves the text below
    // it as it was.
    const QString demoted = QStringLiteral("【旁白】\n她走了。\n【旁白】\n门关上。");
    const QString death = QStringLiteral("【旁白】\n刀落下。\n【死亡】\n黑了。");

    QTest::newRow("plain turn") << plain << false << 1 << plain << ReplyEnd::None;
    QTest::newRow("early ending shown as narration") << epilogue << false << 1 << demoted << ReplyEnd::None;
    // Act 3 meets the minimum of a medium story, so the same reply that was demoted in act 1 is
    // now shown unchanged and finishes the story.
    QTest::newRow("ending after enough acts") << epilogue << false << 3 << epilogue << ReplyEnd::Finished;
    // A death is not held back by the minimum number of acts.
    QTest::newRow("death in act 1") << death << false << 1 << death << ReplyEnd::Dead;
    // The reply is trimmed at both ends before a blank line and the fixed ending are added.
    QTest::newRow("closing without marker gets the fixed ending")
        << QStringLiteral("  灯还亮着。\n") << true << 1
        << QStringLiteral("灯还亮着。\n\n") + text::fallbackEnding() << ReplyEnd::Finished;
    // On a closing turn the act minimum no longer applies: the epilogue stands in act 1, and no
    // second ending is appended.
    QTest::newRow("closing with its own ending") << epilogue << true << 1 << epilogue << ReplyEnd::Finished;
    QTest::newRow("closing with a death") << death << true << 1 << death << ReplyEnd::Dead;
}

void PacingTest::settlesReplies()
{
    QFETCH(QString, reply);
    QFETCH(bool, closing);
    QFETCH(int, act);
    QFETCH(QString, shown);
    QFETCH(turn::ReplyEnd, end);

    // The length is medium in every row, so the act column is measured against 3.
    const SettledReply settled = settleReply(reply, closing, act, QStringLiteral("medium"));
    QCOMPARE(settled.text, shown);
    QCOMPARE(settled.end, end);
}

void PacingTest::fallbackReplyClosesOnlyAClosingTurn()
{
    QCOMPARE(fallbackReply(false), text::fallbackNarration());
    const QString closing = fallbackReply(true);
    QCOMPARE(closing, text::fallbackNarration() + QStringLiteral("\n\n") + text::fallbackEnding());
    // The fixed ending has to carry a marker hasEndingMarker() recognises, or a story closed with
    // it would not read as ended.
    QVERIFY(hasEndingMarker(closing));
}

LOOMERY_TEST_MAIN(PacingTest)
#include "tst_pacing.moc"
