/*
 * Checks how a typed line is split at its parentheses and rewritten for the model.
 * parsePlayerParens() separates the speech outside from the action and thought inside, and
 * formatPlayerForModel() turns such parts into a labelled block. A line whose parentheses yield
 * neither action nor thought is passed on untouched, so the block appears just where there is
 * something to label.
 */
#include "support/testenv.h"

#include "story/turn/playerlines.h"

// A player's line reaches the model as an explicit block: what was said,
// what was done, what was only thought.
class PlayerLinesTest : public QObject
{
    Q_OBJECT

private slots:
    void formatsForTheModel_data();
    void formatsForTheModel();
    void splitsParentheses_data();
    void splitsParentheses();
};

namespace {

const QString kClosing = QStringLiteral("以上动作与心理都只属于玩家本人，不是台词；别人不可能听见心理内容。");

// Puts the header and closing sentence around the expected middle lines, joined by single newlines
// with none at the end. Three middle lines therefore give five in all.
QString block(const QStringList &middle)
{
    return (QStringList{QStringLiteral("【玩家这一轮】")} + middle + QStringList{kClosing}).join(u'\n');
}

}  // namespace

void PlayerLinesTest::formatsForTheModel_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");

    QTest::newRow("hint example: five lines")
        << QStringLiteral("我回来了（放下伞/不想让她看见手在抖）")
        << block({QStringLiteral("说出口的话：「我回来了」"), QStringLiteral("动作：放下伞"),
                  QStringLiteral("心理（没说出口，人物听不见）：不想让她看见手在抖")});
    // The outer spaces survive, so a line without parentheses is not even trimmed.
    QTest::newRow("no parentheses: unchanged") << QStringLiteral("  外面下雨了吗？ ") << QStringLiteral("  外面下雨了吗？ ");
    // Empty parentheses give neither action nor thought; the line then keeps them as typed.
    QTest::newRow("only empty parentheses: unchanged") << QStringLiteral("好（）吧( )") << QStringLiteral("好（）吧( )");
    QTest::newRow("parentheses only: no speech")
        << QStringLiteral("（推门进来）")
        << block({QStringLiteral("说出口的话：（没有说话，只有动作）"), QStringLiteral("动作：推门进来")});
    // The slash with nothing after it produces no thought line. Actions from separate parentheses
    // are joined with ；in the order typed.
    QTest::newRow("two actions joined in order")
        << QStringLiteral("（坐下）嗯（倒了杯水/）")
        << block({QStringLiteral("说出口的话：「嗯」"), QStringLiteral("动作：坐下；倒了杯水")});
    QTest::newRow("thought only, no action line")
        << QStringLiteral("好的（/她在说谎）")
        << block({QStringLiteral("说出口的话：「好的」"), QStringLiteral("心理（没说出口，人物听不见）：她在说谎")});
    // Removing the parentheses leaves no gap: 我 and 回来了 become one quoted speech.
    QTest::newRow("speech on both sides runs together")
        << QStringLiteral("我（停顿）回来了")
        << block({QStringLiteral("说出口的话：「我回来了」"), QStringLiteral("动作：停顿")});
    QTest::newRow("unclosed parenthesis is speech")
        << QStringLiteral("等等（我还没说完") << QStringLiteral("等等（我还没说完");
}

void PlayerLinesTest::formatsForTheModel()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    QCOMPARE(formatPlayerForModel(line), expected);
}

// The expected lists run in parallel: entry i of actions and entry i of thoughts describe the same
// parentheses. Both must have the same length, with an empty string where a part is missing.
void PlayerLinesTest::splitsParentheses_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("speech");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("thoughts");

    // Opening and closing signs need not be of the same width.
    QTest::newRow("ascii open, full-width close")
        << QStringLiteral("喂(挥手）") << QStringLiteral("喂") << QStringList{QStringLiteral("挥手")} << QStringList{QString()};
    QTest::newRow("full-width open, ascii close")
        << QStringLiteral("（挥手)喂") << QStringLiteral("喂") << QStringList{QStringLiteral("挥手")} << QStringList{QString()};
    // The text is split once, at the first slash; later slashes stay in the thought, so a/b／c
    // gives a and b／c.
    QTest::newRow("first slash of either kind splits")
        << QStringLiteral("（a/b／c）") << QString() << QStringList{QStringLiteral("a")} << QStringList{QStringLiteral("b／c")};
    QTest::newRow("full-width slash first")
        << QStringLiteral("（a／b/c）") << QString() << QStringList{QStringLiteral("a")} << QStringList{QStringLiteral("b/c")};
    // The empty pair leaves no entry, so one is expected. Speech, action and thought all lose
    // their outer spaces.
    QTest::newRow("parts trimmed, empty ones dropped")
        << QStringLiteral("  嗯 （ 抬头 / 怎么是他 ）（）  ") << QStringLiteral("嗯") << QStringList{QStringLiteral("抬头")}
        << QStringList{QStringLiteral("怎么是他")};
}

void PlayerLinesTest::splitsParentheses()
{
    QFETCH(QString, line);
    QFETCH(QString, speech);
    QFETCH(QStringList, actions);
    QFETCH(QStringList, thoughts);

    // The starting text shows whether the function writes the speech at all, which matters in the
    // rows that expect it empty.
    QString outside = QStringLiteral("untouched");
    const QList<PlayerParen> parens = parsePlayerParens(line, &outside);
    QCOMPARE(outside, speech);
    // QCOMPARE leaves the function on failure, so the loop below does not index past the end of
    // actions.
    QCOMPARE(parens.size(), actions.size());
    for (int i = 0; i < parens.size(); ++i) {
        QCOMPARE(parens.at(i).action, actions.at(i));
        QCOMPARE(parens.at(i).thought, thoughts.at(i));
    }
}

LOOMERY_TEST_MAIN(PlayerLinesTest)
#include "tst_playerlines.moc"
