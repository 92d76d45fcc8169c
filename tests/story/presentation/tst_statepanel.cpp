/*
 * Checks the HTML that statePanelHtml builds from two inputs: the story state as JSON and the
 * window's own values, such as the day, the act and the request flags. The table-driven slot
 * renders the HTML in a text browser and looks for texts that must or must not appear, covering
 * both the short view of an empty state and the full view. The last slot works on the raw HTML
 * instead and fixes the order of the sections.
 */
#include "support/testenv.h"

#include "story/presentation/statepanel.h"

#include <QJsonDocument>
#include <QTextBrowser>

// Lets the struct be stored as a column of the test table and fetched again. The macro has to
// stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(StatePanelValues)

namespace {

// Text that does not parse yields an empty object without an error, so a typo in a row would be
// tested as a brand new story.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// The flags are positional: finished, dead, in flight, failed. The fixed act 3 differs from the
// act 5 used in one row, so the tests can tell which source was shown.
StatePanelValues values(bool finished = false, bool dead = false, bool inFlight = false, bool failed = false)
{
    StatePanelValues v;
    v.day = 2;
    v.period = QStringLiteral("晚上");
    v.clock = QStringLiteral("21:05");
    v.act = 3;
    v.finished = finished;
    v.dead = dead;
    v.stateInFlight = inFlight;
    v.stateFailed = failed;
    return v;
}

// Plain string literals become QString through UTF-8, so this source has to stay saved in that
// encoding.
const char *kNew = "故事刚刚开始。";
const char *kFailed = "旁白这一轮没接上。";
const char *kFinished = "这一局已经完卷。";
const char *kDead = "故事在这里终止。";
const char *kPending = "旁白正在把这一轮收进故事里……";

}  // namespace

class TestStatePanel : public QObject
{
    Q_OBJECT

private slots:
    void panel_data();
    void panel();
    void fullViewOrder();
};

void TestStatePanel::panel_data()
{
    QTest::addColumn<QJsonObject>("state");
    QTest::addColumn<StatePanelValues>("values");
    QTest::addColumn<QStringList>("shows");
    QTest::addColumn<QStringList>("hides");

    QTest::newRow("new story") << QJsonObject() << values() << QStringList{kNew} << QStringList{"第 2 天", "好感"};
    // A list of people does not count as a started story: the opening line stays and the people
    // are not listed.
    QTest::newRow("characters alone are not enough")
        << json(R"({"characters":[{"name":"李雷","detail":"邻居"}]})") << values() << QStringList{kNew}
        << QStringList{"李雷", "邻居"};
    QTest::newRow("failed request") << QJsonObject() << values(false, false, false, true) << QStringList{kFailed}
                                    << QStringList{kNew};
    // The failed flag is set as well, so this row shows that the finished line takes precedence
    // over the failure line.
    QTest::newRow("finished without a state") << QJsonObject() << values(true, false, false, true)
                                              << QStringList{kFinished, "想看旧档，到「我」里翻存档。"}
                                              << QStringList{kFailed, kDead};
    // Finished and dead are both set, and the dead line wins.
    QTest::newRow("dead without a state") << QJsonObject() << values(true, true)
                                          << QStringList{kDead, "这一局不能再继续"} << QStringList{kFinished};
    // The pending line is added above the usual content and does not replace it.
    QTest::newRow("in flight heads the empty state")
        << QJsonObject() << values(false, false, true) << QStringList{kPending, kNew} << QStringList{};
    QTest::newRow("in flight heads the full view")
        << json(R"({"scene":"码头"})") << values(false, false, true) << QStringList{kPending, "码头"} << QStringList{};
    // The line break inside the scene has to survive as a visible break, and a missing affinity
    // shows as 0.
    QTest::newRow("scene without chapter or progress: no act block")
        << json(R"({"scene":"码头\n起雾了","mood":"冷"})") << values()
        << QStringList{"第 2 天 · 晚上 21:05", "此刻", "码头\n起雾了", "冷", "好感", "0 / 100"}
        << QStringList{"本幕进度", "第 3 幕"};
    QTest::newRow("progress without chapter names the act of the window")
        << json(R"({"scene":"码头","progress":35})") << values()
        << QStringList{"第 3 幕", "本幕进度 35 / 100"} << QStringList{};
    // The state's act 5 takes precedence over act 3 of the window values.
    QTest::newRow("progress without chapter names the state's act")
        << json(R"({"scene":"码头","progress":35,"act":5})") << values() << QStringList{"第 5 幕"}
        << QStringList{"第 3 幕"};
    QTest::newRow("progress beyond 100 stays as it is")
        << json(R"({"chapter":"雨季","progress":120,"chapterGoal":"找到信"})") << values()
        << QStringList{"雨季", "本幕进度 120 / 100", "找到信"} << QStringList{"第 3 幕"};
    QTest::newRow("goals, stakes, task, affinity")
        << json(R"({"main":"回家","side":"旧信","stakes":"失去她","dailyTask":"买药","dailyTaskDone":true,
                    "affinity":64})")
        << values()
        << QStringList{"长期目标", "回家", "正在长出来的支线", "旧信", "这一幕的代价 / 风险", "失去她", "今天的小事",
                       "✓ 买药", "64 / 100"}
        << QStringList{"此刻"};
    // The text "yes" is not the boolean true, so the task does not count as done.
    QTest::newRow("task not done has no mark")
        << json(R"({"main":"回家","dailyTask":"买药","dailyTaskDone":"yes"})") << values() << QStringList{"买药"}
        << QStringList{"✓"};
    // The entry without a name is dropped along with its detail, and the number among the events
    // is skipped. Both hints are blank, yet their heading stays, directly followed by the next
    // one.
    QTest::newRow("present people, hints and events")
        << json(R"({"main":"回家","characters":[{"detail":"无名"},{"name":"李雷","detail":"邻居\n话少"},{"name":"韩梅梅"}],
                    "hints":[" ", ""],"events":["吵了架", 3, " 和好 "]})")
        << values() << QStringList{"在场", "李雷", "邻居\n话少", "韩梅梅", "可以先做\n刚刚发生", "· 吵了架\n· 和好"}
        << QStringList{"无名"};
    // The goal comes from the window values and not from the JSON. The helper has no parameter for
    // it, hence the lambda.
    QTest::newRow("the player's goal") << json(R"({"main":"回家"})") << [] {
        StatePanelValues v = values();
        v.goal = QStringLiteral("  找回姐姐  ");
        return v;
    }() << QStringList{"你放不下的事", "找回姐姐"} << QStringList{};
    QTest::newRow("finished full view ends with its line")
        << json(R"({"main":"回家"})") << values(true) << QStringList{"故事已经完卷"} << QStringList{"故事在此终止"};
    QTest::newRow("dead full view ends with its line")
        << json(R"({"main":"回家"})") << values(true, true) << QStringList{"故事在此终止"} << QStringList{"故事已经完卷"};
}

void TestStatePanel::panel()
{
    QFETCH(QJsonObject, state);
    QFETCH(StatePanelValues, values);
    QFETCH(QStringList, shows);
    QFETCH(QStringList, hides);

    // Shown the way the game page shows it.
    QTextBrowser view;
    view.setHtml(statePanelHtml(state, values));
    // Plain text drops the tags and turns paragraph ends into line breaks, so a row containing
    // "\n" can check that two pieces are neighbours.
    const QString text = view.toPlainText();
    for (const QString &expected : shows)
        QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" missing in: ") + text));
    for (const QString &unexpected : hides)
        QVERIFY2(!text.contains(unexpected), qPrintable(unexpected + QStringLiteral(" found in: ") + text));
    // Finding the pending line somewhere is not enough; it has to come first.
    if (values.stateInFlight)
        QVERIFY(text.startsWith(QString::fromUtf8(kPending)));
}

void TestStatePanel::fullViewOrder()
{
    const QJsonObject state = json(R"({"scene":"码头","chapter":"雨季","progress":10,"main":"回家","side":"旧信",
        "stakes":"失去她","dailyTask":"买药","characters":[{"name":"李雷"}],"hints":["问路"],"events":["下雨"]})");
    // Finished is set so that the closing line is present and can be checked as the last piece.
    StatePanelValues v = values(true);
    v.goal = QStringLiteral("找回姐姐");
    const QString html = statePanelHtml(state, v);
    const QStringList order = {"第 2 天", "雨季", "本幕进度", "此刻", "长期目标", "正在长出来的支线", "这一幕的代价",
                               "今天的小事", "好感", "在场", "可以先做", "刚刚发生", "你放不下的事", "故事已经完卷"};
    qsizetype at = -1;
    for (const QString &piece : order) {
        // A missing piece gives -1, which is not greater than the previous position, so absence
        // fails the same check as a wrong order. Starting from -1 lets the first piece sit
        // anywhere.
        const qsizetype next = html.indexOf(piece);
        QVERIFY2(next > at, qPrintable(piece));
        at = next;
    }
    // Fixes the exact opening markup: the time line, then the chapter title with no act number
    // before it.
    QVERIFY(html.startsWith(QStringLiteral("<p class=\"sec\">第 2 天 · 晚上 21:05</p><p class=\"val\">雨季</p>")));
}

LOOMERY_TEST_MAIN(TestStatePanel)
#include "tst_statepanel.moc"
