/*
 * Checks the undo record of a player turn: its text form, how it is read back, and when it applies
 * to a history. Writing is exact, while reading is lenient about values but strict about what
 * makes a record usable: a numeric turn and a user line. Numbers are brought into range on
 * reading, both in the record and in the state inside it, so a damaged setting cannot put the
 * story outside its limits. The last tests follow the record through the settings, keyed by story
 * id.
 */
#include "support/testenv.h"

#include "story/turn/rollback.h"
#include "story/turn/stateapply.h"
#include "story/turn/statevalues.h"

#include <QJsonArray>
#include <QJsonDocument>

// The stored undo record of the last player turn.
class RollbackTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void storedAsOneCompactObject();
    void readsBackWhatWasStored();
    void storedValuesComeBackInRange_data();
    void storedValuesComeBackInRange();
    void refusesWhatIsNotASnapshot_data();
    void refusesWhatIsNotASnapshot();
    void matchesOnlyTheLastPlayerLine();
    void settingsRoundTrip();
};

namespace {

// Clock 0 is a valid time and must survive as 0; a reader that took it for a missing value would
// fall back to 1170, the value an unreadable clock gets below.
RollbackSnapshot sample()
{
    RollbackSnapshot snapshot;
    snapshot.state = QJsonObject{{"scene", "出租屋"}, {"act", 2}};
    snapshot.act = 2;
    snapshot.day = 3;
    snapshot.clock = 0;
    snapshot.stalled = 4;
    snapshot.finished = true;
    snapshot.dead = false;
    snapshot.user = QStringLiteral("我回来了（放下伞）");
    snapshot.turn = 5;
    return snapshot;
}

}  // namespace

void RollbackTest::init()
{
    // The settings outlive a single test function. The round trip ends by requiring that no key is
    // left at all, so leftovers would fail it.
    testenv::clearSettings();
}

void RollbackTest::storedAsOneCompactObject()
{
    QCOMPARE(RollbackSnapshot::settingsKey(42), QStringLiteral("game/rollback/42"));
    // The text is compared exactly: QJsonObject keeps its keys sorted, and the compact form has no
    // spaces between them.
    QCOMPARE(sample().toSettingsValue(),
             QStringLiteral(R"({"act":2,"clock":0,"day":3,"dead":false,"finished":true,"stalled":4,)"
                            R"("state":{"act":2,"scene":"出租屋"},"turn":5,"user":"我回来了（放下伞）"})"));
}

void RollbackTest::readsBackWhatWasStored()
{
    const std::optional<RollbackSnapshot> read = RollbackSnapshot::fromSettingsValue(sample().toSettingsValue());
    QVERIFY(read);
    // The state is read the way a reopened story's state is; reading it
    // again changes nothing more.
    QCOMPARE(read->state, turn::normalizedStoredState(sample().state));
    QCOMPARE(read->state.value("scene").toString(), QStringLiteral("出租屋"));
    QCOMPARE(read->state.value("act").toInt(), 2);
    QCOMPARE(turn::normalizedStoredState(read->state), read->state);
    QCOMPARE(read->act, 2);
    QCOMPARE(read->day, 3);
    QCOMPARE(read->clock, 0);
    QCOMPARE(read->stalled, 4);
    QVERIFY(read->finished && !read->dead);
    QCOMPARE(read->user, sample().user);
    QCOMPARE(read->turn, qint64(5));

    // A turn beyond 32 bits survives; a clock out of range is brought back into the day.
    const std::optional<RollbackSnapshot> wide =
        RollbackSnapshot::fromSettingsValue(QStringLiteral(R"({"turn":5000000000,"user":"a","clock":2000})"));
    QVERIFY(wide);
    // 5000000000 is beyond the range of a 32-bit int but is exact as a JSON double, so the turn
    // must not be read through int.
    QCOMPARE(wide->turn, qint64(5000000000));
    // 2000 is held at 1439, the last minute of a day of 24 × 60, and does not wrap round into the
    // next one.
    QCOMPARE(wide->clock, 1439);
    // A record without a state is still accepted and gives an empty one.
    QVERIFY(wide->state.isEmpty());
}

void RollbackTest::storedValuesComeBackInRange_data()
{
    QTest::addColumn<QString>("value");  // stands for every number of the record and its state
    QTest::addColumn<int>("act");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("clock");
    QTest::addColumn<int>("stalled");
    QTest::addColumn<int>("affinity");         // of the state
    QTest::addColumn<int>("dossierAffinity");  // -1: none
    const int maxAct = turn::kMaxAct;
    const int maxDay = turn::kMaxDay;
    const int maxStalled = turn::kMaxStalledTurns;
    QTest::newRow("int max") << "2147483647" << maxAct << maxDay << 1439 << maxStalled << 100 << 100;
    // The quotes are part of the value, so the JSON holds a string. The record's own numbers are
    // still read from it and capped, but the state's affinity becomes 0 and the dossier's is not
    // kept.
    QTest::newRow("int max as text") << R"("2147483647")" << maxAct << maxDay << 1439 << maxStalled << 0 << -1;
    QTest::newRow("1e38") << "1e38" << maxAct << maxDay << 1439 << maxStalled << 100 << 100;
    QTest::newRow("negative") << "-5" << 1 << 1 << 0 << 0 << 0 << -1;
    // Without a readable number, act and day fall to 1 and the stalled count to 0, while the clock
    // gets 1170 and not its lower limit of 0.
    QTest::newRow("not a number") << R"("NaN")" << 1 << 1 << 1170 << 0 << 0 << -1;
    QTest::newRow("words") << R"("很多")" << 1 << 1 << 1170 << 0 << 0 << -1;
}

void RollbackTest::storedValuesComeBackInRange()
{
    QFETCH(QString, value);
    QFETCH(int, act);
    QFETCH(int, day);
    QFETCH(int, clock);
    QFETCH(int, stalled);
    QFETCH(int, affinity);
    QFETCH(int, dossierAffinity);
    // QString::arg() replaces every %1 at once, so one value lands in all eight numeric places.
    // Turn and user are fixed, since a bad one would have the whole record refused.
    const QString stored =
        QStringLiteral(R"({"act":%1,"day":%1,"clock":%1,"stalled":%1,"turn":3,"user":"a",)"
                       R"("state":{"act":%1,"progress":%1,"affinity":%1,"scene":"店里",)"
                       R"("dossiers":[{"name":"林晚","affinity":%1}]}})")
            .arg(value);
    const std::optional<RollbackSnapshot> read = RollbackSnapshot::fromSettingsValue(stored);
    QVERIFY(read);
    QCOMPARE(read->act, act);
    QCOMPARE(read->day, day);
    QCOMPARE(read->clock, clock);
    QCOMPARE(read->stalled, stalled);

    // The state's act is held to its range here, not to the exact value expected of the record's
    // act.
    const int stateAct = read->state.value("act").toInt();
    QVERIFY2(stateAct >= 1 && stateAct <= turn::kMaxAct, qPrintable(QString::number(stateAct)));
    // The default of -1 lies outside the range, so a missing or non-numeric value fails instead of
    // passing as 0.
    const int progress = read->state.value("progress").toInt(-1);
    QVERIFY(progress >= 0 && progress <= 100);
    QCOMPARE(read->state.value("affinity").toInt(-1), affinity);
    const QJsonObject dossier = read->state.value("dossiers").toArray().first().toObject();
    QCOMPARE(dossier.value("name").toString(), QStringLiteral("林晚"));
    QCOMPARE(dossier.value("affinity").toInt(-1), dossierAffinity);
}

// Turn and user are the two required values. A turn given as text is refused, although the
// record's other numbers may be text.
void RollbackTest::refusesWhatIsNotASnapshot_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("empty") << QString();
    QTest::newRow("not JSON") << QStringLiteral("turn=3");
    QTest::newRow("an array") << QStringLiteral("[1]");
    QTest::newRow("no turn") << QStringLiteral(R"({"user":"a"})");
    QTest::newRow("turn as text") << QStringLiteral(R"({"turn":"3","user":"a"})");
    QTest::newRow("no user") << QStringLiteral(R"({"turn":3})");
}

void RollbackTest::refusesWhatIsNotASnapshot()
{
    QFETCH(QString, value);
    QVERIFY(!RollbackSnapshot::fromSettingsValue(value));
}

void RollbackTest::matchesOnlyTheLastPlayerLine()
{
    QList<ChatMessage> history{{"assistant", "开场"}, {"user", "你好"}, {"assistant", "嗯"},
                               {"user", "我回来了（放下伞）"}, {"assistant", "她抬头"}};
    RollbackSnapshot snapshot = sample();
    snapshot.turn = 3;
    QVERIFY(snapshot.matches(history));
    // The history ends with the player's line at index 3, so the snapshot still applies when no
    // reply follows it.
    QVERIFY(snapshot.matches(history.mid(0, 4)));  // the reply never arrived

    snapshot.turn = 1;  // an older line's index
    QVERIFY(!snapshot.matches(history));
    snapshot.turn = 3;
    // The index is right, but the words in parentheses are missing; the whole line has to agree.
    snapshot.user = QStringLiteral("我回来了");
    QVERIFY(!snapshot.matches(history));
    // The sample's turn of 5 lies past the end of this one-message history and must give no match,
    // not an access out of range.
    QVERIFY(!sample().matches({{"assistant", "开场"}}));
}

void RollbackTest::settingsRoundTrip()
{
    // Loading an id that was never stored gives no snapshot.
    QVERIFY(!RollbackSnapshot::load(7));
    sample().store(7);
    QCOMPARE(QSettings().value(QStringLiteral("game/rollback/7")).toString(), sample().toSettingsValue());
    const std::optional<RollbackSnapshot> loaded = RollbackSnapshot::load(7);
    QVERIFY(loaded);
    QCOMPARE(loaded->user, sample().user);

    RollbackSnapshot::remove(7);
    QVERIFY(!QSettings().contains(QStringLiteral("game/rollback/7")));

    // A story without a stored row writes nothing.
    sample().store(-1);
    // The list of keys is empty only if the id -1 wrote nothing and the removal above left nothing
    // behind.
    QVERIFY(QSettings().allKeys().isEmpty());
}

LOOMERY_TEST_MAIN(RollbackTest)
#include "tst_rollback.moc"
