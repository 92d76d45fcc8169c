/*
 * Plants the same damaged value in three places, the session row, the saved state and the rewind
 * record, then takes one window through reopening, rewinding and a live turn. Each data row gives
 * that value twice, as a JSON literal and as an SQL literal, and verifyRanges inspects the window
 * after each of the three stages. A failed check inside verifyRanges leaves only that function, so
 * its caller asks currentTestFailed before going on. The second test plays a turn whose dossier
 * name and role are too long, then opens the session again and expects the shortened dossier to be
 * the same.
 */
#include "support/testenv.h"
#include "turnwindow.h"

#include "story/turn/rollback.h"
#include "story/turn/statevalues.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>

using namespace turnwindow;

// A story whose stored numbers (the session row, its state and the rewind
// record) were written by someone else and hold anything at all: reopened,
// rewound and played on for a turn, every number stays within what the story
// can count and show, and nothing shown or sent to the model has wrapped.
class StoredValuesWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around each data row as well as each test, so no row inherits
    // the window or session of the row before it.
    void init();
    void cleanup();

    void extremeStoredValues_data();
    void extremeStoredValues();
    void cutDossierFieldReopensUnchanged();

private:
    // step becomes the prefix of the failure messages. rowWritten is false right after reopening,
    // when the session row may still hold the value the test put there with its own UPDATE; the
    // later calls pass true and check the row too.
    void verifyRanges(const char *step, bool rowWritten);
    Fixture f;
};

namespace {

// A story state with every number of it set to value (a JSON literal).
QString hostileState(const QString &value)
{
    // %1 stands without quotes, so the argument also decides the JSON type: -5 gives a number,
    // "NaN" with its quotes gives a string. One arg call replaces every %1, and the time stays a
    // valid 21:00.
    return QStringLiteral(R"({"act":%1,"day":%1,"progress":%1,"affinity":%1,"time":"21:00","scene":"雨夜书店",)"
                          R"("length":"medium","player":{"gender":"男"},)"
                          R"("characters":[{"name":"林晚","detail":"在柜台后"}],)"
                          R"("dossiers":[{"name":"林晚","role":"店主","affinity":%1}]})")
        .arg(value);
}

// Whole numbers in a text, with a minus sign when one stands right before.
QList<qint64> numbersIn(const QString &text, const QString &before = QString(), const QString &after = QString())
{
    // With neither label given, each run of digits counts. With a label, the number has to follow
    // before, with blanks or a colon of either width allowed between, and stand ahead of after: 第
    // and 幕 read 2 from "第 2 幕". The labels are escaped, so they match literally.
    static const QRegularExpression any(QStringLiteral("-?\\d+"));
    const QRegularExpression pattern(before.isEmpty() && after.isEmpty()
                                         ? any.pattern()
                                         : QRegularExpression::escape(before) + QStringLiteral("[：:\\s]*(-?\\d+)\\s*")
                                               + QRegularExpression::escape(after));
    QList<qint64> out;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // The plain pattern has no group, so the last captured index is 0, the whole match; the
        // labelled pattern has one group, so it is 1, the number alone. Sixty-four bits keep a
        // value such as 2147483648 as it is shown instead of failing to fit an int.
        out << m.captured(m.lastCapturedIndex()).toLongLong();
    }
    return out;
}

// Both bounds are included. An empty list passes, so a labelled check also holds for a text in
// which that label does not occur.
bool allWithin(const QList<qint64> &numbers, qint64 low, qint64 high)
{
    for (qint64 n : numbers) {
        if (n < low || n > high)
            return false;
    }
    return true;
}

QString joined(const QList<qint64> &numbers)
{
    QStringList texts;
    for (qint64 n : numbers)
        texts << QString::number(n);
    return texts.join(u',');
}

}  // namespace

// A failed start ends init with a failure, and Qt Test then skips the test body, which would
// otherwise dereference f.window.
void StoredValuesWindowTest::init()
{
    QVERIFY(f.start());
}

void StoredValuesWindowTest::cleanup()
{
    f.stop();
}

void StoredValuesWindowTest::verifyRanges(const char *step, bool rowWritten)
{
    MainWindow &w = *f.window;
    const QString where = QString::fromLatin1(step);
    QVERIFY2(w.m_act >= turn::kMinAct && w.m_act <= turn::kMaxAct, qPrintable(where + QString::number(w.m_act)));
    QVERIFY2(w.m_day >= turn::kMinDay && w.m_day <= turn::kMaxDay, qPrintable(where + QString::number(w.m_day)));
    QVERIFY2(w.m_clock >= 0 && w.m_clock <= turn::kLastMinuteOfDay, qPrintable(where + QString::number(w.m_clock)));
    QVERIFY2(w.m_stalledTurns >= 0 && w.m_stalledTurns <= turn::kMaxStalledTurns, qPrintable(where));
    QVERIFY2(w.m_rollbackAct >= turn::kMinAct && w.m_rollbackAct <= turn::kMaxAct, qPrintable(where));
    QVERIFY2(w.m_rollbackDay >= turn::kMinDay && w.m_rollbackDay <= turn::kMaxDay, qPrintable(where));
    QVERIFY2(w.m_rollbackClock >= 0 && w.m_rollbackClock <= turn::kLastMinuteOfDay, qPrintable(where));
    QVERIFY2(w.m_rollbackStalled >= 0 && w.m_rollbackStalled <= turn::kMaxStalledTurns, qPrintable(where));

    const QJsonObject &state = w.m_storyState;
    // toInt returns its default for a missing value, a text or a number that is no whole int. The
    // default of -1 lies outside the ranges checked here, so such a value fails instead of passing
    // as a plausible 0.
    const int stateAct = state.value(QStringLiteral("act")).toInt(-1);
    QVERIFY2(stateAct >= turn::kMinAct && stateAct <= turn::kMaxAct, qPrintable(where));
    const int affinity = state.value(QStringLiteral("affinity")).toInt(-1);
    QVERIFY2(affinity >= 0 && affinity <= turn::kMaxAffinity, qPrintable(where));
    for (const QJsonValue &dossier : state.value(QStringLiteral("dossiers")).toArray()) {
        const QJsonValue value = dossier.toObject().value(QStringLiteral("affinity"));
        // A dossier may lack an affinity, but one that is present must be a whole number in range;
        // a leftover string such as "inf" turns into -1 and fails.
        QVERIFY2(value.isUndefined() || (value.toInt(-1) >= 0 && value.toInt(-1) <= turn::kMaxAffinity),
                 qPrintable(where));
    }

    // What the player reads: no number has wrapped below zero or past the day count.
    const QString header = w.m_chatHeader->text();
    QVERIFY2(allWithin(numbersIn(header), 0, turn::kMaxDay), qPrintable(where + header));
    const QString panel = w.m_stateView->toPlainText();
    QVERIFY2(allWithin(numbersIn(panel), 0, turn::kMaxDay), qPrintable(where + joined(numbersIn(panel))));
    // The act number gets its own check, since the unlabelled pass over the panel has to allow
    // anything up to the day limit and would let through act 0 or an act far too high.
    QVERIFY2(allWithin(numbersIn(panel, QStringLiteral("第"), QStringLiteral("幕")), 1, turn::kMaxAct),
             qPrintable(where));

    // And what is stored for the next start, once the story wrote its row.
    if (!rowWritten)
        return;
    const SessionInfo row = f.row();
    QVERIFY2(row.clock >= 0 && row.clock <= turn::kLastMinuteOfDay, qPrintable(where));
    QVERIFY2(row.day >= turn::kMinDay && row.day <= turn::kMaxDay, qPrintable(where));
}

void StoredValuesWindowTest::extremeStoredValues_data()
{
    // The two columns differ in quoting only where the value is text: double quotes make it a JSON
    // string, single quotes an SQL string.
    QTest::addColumn<QString>("json");  // every stored number as this JSON literal
    QTest::addColumn<QString>("sql");   // and as this value in the session row
    QTest::newRow("int max") << "2147483647" << "2147483647";
    QTest::newRow("int max as text") << R"("2147483647")" << "'2147483647'";
    QTest::newRow("1e38") << "1e38" << "1e38";
    // The signs differ on purpose of coverage: the JSON places get a huge positive number and the
    // row a huge negative one, so a single data row reaches past both ends.
    QTest::newRow("past 64 bits") << "1e300" << "-1e300";
    QTest::newRow("negative") << "-5" << "-5";
    QTest::newRow("negative as text") << R"("-2147483648")" << "'-2147483648'";
    // JSON has no literal for NaN or infinity, so these can reach the story only as strings.
    QTest::newRow("not a number") << R"("NaN")" << "'NaN'";
    QTest::newRow("infinite text") << R"("inf")" << "'inf'";
    QTest::newRow("words") << R"("第一百万")" << "'第一百万'";
}

void StoredValuesWindowTest::extremeStoredValues()
{
    QFETCH(QString, json);
    QFETCH(QString, sql);
    MainWindow &w = *f.window;

    SessionInfo info;
    info.title = QStringLiteral("雨夜书店");
    info.profile = QStringLiteral("阿澈");
    info.preset = QStringLiteral("custom");
    info.persona = QStringLiteral("旧书店的夜班店员");
    info.world = QStringLiteral("下雨的老城区");
    const int id = w.m_db.createSession(info);
    QVERIFY(id > 0);
    const QString line = QStringLiteral("我把伞靠在门边");
    QVERIFY(w.m_db.appendMessage(id, QStringLiteral("assistant"), QStringLiteral("【旁白】\n雨还在下。")));
    // This player line has to be the same text as "user" in the rewind record below, and the last
    // one in the history, since rewinding hands it back for editing.
    QVERIFY(w.m_db.appendMessage(id, QStringLiteral("user"), line));
    QVERIFY(w.m_db.appendMessage(id, QStringLiteral("assistant"), QStringLiteral("【林晚】\n这么晚了？")));
    QVERIFY(w.m_db.saveState(id, hostileState(json)));
    {
        // Raw SQL puts the literal into the columns as it stands, so text and 1e38 get there as
        // easily as an int. The inner block destroys the query before the window opens the
        // session.
        QSqlQuery raw(QSqlDatabase::database(QStringLiteral("loomery_main")));
        QVERIFY(raw.exec(QStringLiteral("UPDATE sessions SET clock = %1, day = %1 WHERE id = %2").arg(sql).arg(id)));
    }
    // The rewind record of that line, with the same numbers.
    QSettings().setValue(RollbackSnapshot::settingsKey(id),
                         QStringLiteral(R"({"act":%1,"day":%1,"clock":%1,"stalled":%1,"finished":false,)"
                                        R"("dead":false,"turn":1,"user":"%2","state":%3})")
                             .arg(json, line, hostileState(json)));

    // The rewind record must already be in the settings here, because opening the session picks it
    // up: m_rollbackPlayerText is compared straight afterwards.
    w.openSession(id);
    QCOMPARE(w.m_sessionId, id);
    QCOMPARE(w.m_rollbackPlayerText, line);  // the record matched and was taken
    QTRY_VERIFY(!w.m_gateShown && !w.m_worldPending);
    verifyRanges("reopened: ", false);
    if (QTest::currentTestFailed())
        return;

    // Take the last turn back: the record's numbers become the story's.
    w.rewriteLastTurn();
    // Seeing the line back in the input proves that the turn really was taken back, so the range
    // check that follows looks at the record's numbers and not at those from reopening.
    QCOMPARE(w.m_inputEdit->toPlainText(), line);
    verifyRanges("rewound: ", true);
    if (QTest::currentTestFailed())
        return;

    // One live turn on top, whose state answer is as hostile as the store was.
    f.relay->enqueue(streamed(QStringLiteral("【旁白】\n她把灯拨亮了些。\n【林晚】\n坐吧。")));
    // Both answers are queued before the click, so the relay has a scripted reply for the narrator
    // request and for the state request that follows it.
    f.relay->enqueue(stateAnswer(hostileState(json)));
    w.m_inputEdit->setPlainText(line);
    w.m_sendButton->click();
    // The state request is awaited first and idleness second, so the ranges are checked after the
    // hostile answer has been asked for and dealt with.
    QTRY_COMPARE_WITH_TIMEOUT(f.stateRequests().size(), 1, 8000);
    QVERIFY(f.waitIdle());
    verifyRanges("after a live turn: ", true);
    if (QTest::currentTestFailed())
        return;

    // The narrator was told numbers it can use.
    const QList<FakeHttpServer::RecordedRequest> narrator = f.narratorRequests();
    QVERIFY(!narrator.isEmpty());
    // The last narrator request is the live turn's. It went out before that turn's state answer
    // came back, so the numbers in its first message come from the rewound story.
    const QString prompt = contentOf(messagesOf(narrator.last()).first());
    QVERIFY2(allWithin(numbersIn(prompt, QStringLiteral("好感")), 0, turn::kMaxAffinity), qPrintable(prompt));
    QVERIFY2(allWithin(numbersIn(prompt, QStringLiteral("第"), QStringLiteral("幕")), 1, turn::kMaxAct),
             qPrintable(prompt));
    QVERIFY2(allWithin(numbersIn(prompt, QStringLiteral("第"), QStringLiteral("天")), 1, turn::kMaxDay),
             qPrintable(prompt));
}

void StoredValuesWindowTest::cutDossierFieldReopensUnchanged()
{
    MainWindow &w = *f.window;
    const int id = f.playedStory();
    // Names and roles past their limit whose cut ends in blanks.
    const QString name = QStringLiteral("店主") + QString(22, u' ') + QStringLiteral("长工");
    // The name is 2 + 22 + 2 = 26 characters and the role 4 + 21 + 4 = 29, so the text after the
    // blanks starts at characters 25 and 26. A cut before those points leaves trailing blanks,
    // which must go too for the short forms below to match.
    const QString role = QStringLiteral("卖旧书的") + QString(21, u' ') + QStringLiteral("也收旧信");
    QJsonObject answer = parse(FakeRelay::defaultStateContent());
    answer.insert(QStringLiteral("dossiers"),
                  QJsonArray{QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("role"), role}}});
    f.relay->enqueue(streamed(QStringLiteral("【旁白】\n柜台后的人抬起头。")));
    f.relay->enqueue(stateAnswer(text(answer)));
    f.send(QStringLiteral("老板在吗"));
    QTRY_COMPARE_WITH_TIMEOUT(f.stateRequests().size(), 1, 8000);
    QVERIFY(f.waitIdle());

    // Compares names exactly, so a name that kept trailing blanks is not found. The result is then
    // an empty object.
    const auto dossierNamed = [](const QJsonObject &state, const QString &wanted) {
        for (const QJsonValue &d : state.value(QStringLiteral("dossiers")).toArray()) {
            if (d.toObject().value(QStringLiteral("name")).toString() == wanted)
                return d.toObject();
        }
        return QJsonObject();
    };
    const QJsonObject live = dossierNamed(w.m_storyState, QStringLiteral("店主"));
    // This also proves that the dossier was found. Without it, two failed lookups would give two
    // empty objects, and the comparison after reopening would pass on nothing.
    QCOMPARE(live.value(QStringLiteral("role")).toString(), QStringLiteral("卖旧书的"));
    const int liveCount = int(w.m_storyState.value(QStringLiteral("dossiers")).toArray().size());

    w.openSession(id);
    // The equal count catches a dossier that reopening drops or adds, which looking up one name
    // would miss.
    QCOMPARE(w.m_storyState.value(QStringLiteral("dossiers")).toArray().size(), liveCount);
    QCOMPARE(dossierNamed(w.m_storyState, QStringLiteral("店主")), live);
}

LOOMERY_TEST_MAIN(StoredValuesWindowTest)
#include "tst_storedvalues_window.moc"
