/*
 * Tests the rules for the stored tutorial flags directly on QSettings, without a window. Each data
 * row gives the keys stored beforehand and the result expected from reading a flag, marking one
 * seen or recording the first-run answer. The writing tests compare the whole store, so an extra
 * or leftover key fails as well as a wrong value. That works only because init() clears the
 * settings before each row.
 */
#include "support/testenv.h"
#include "tutorial/tutorialflags.h"

using namespace tutorialflags;

namespace {

using Values = QMap<QString, QVariant>;

// Only adds or overwrites keys; a row that expects a key to be absent depends on the clearing in
// init().
void store(const Values &values)
{
    QSettings settings;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        settings.setValue(it.key(), it.value());
}

Values allKeys()
{
    // Reads everything that is stored, not only the tutorial keys. The map sorts its keys, so two
    // key lists can be compared directly whatever order they were written in.
    const QSettings settings;
    Values values;
    for (const QString &key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
}

}  // namespace

class TestTutorialFlags : public QObject
{
    Q_OBJECT

private slots:
    void init() { testenv::clearSettings(); }

    void isSeen_data();
    void isSeen();
    void markSeen_data();
    void markSeen();
    void firstRunAnswer_data();
    void firstRunAnswer();
};

// A flag is read in three stages. The stored version must be at least 5, otherwise nothing counts.
// Then the flag's own value decides if it is present. Only for kGameSeen, and only when that key
// is absent, does the older flag stand in.
void TestTutorialFlags::isSeen_data()
{
    QTest::addColumn<Values>("stored");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("seen");

    QTest::newRow("nothing stored") << Values{} << kGameSeen << false;
    QTest::newRow("version 4: old flags do not count")
        << Values{{kVersionKey, 4}, {kGameSeen, true}, {kStartSeen, true}} << kGameSeen << false;
    QTest::newRow("version 4: old start flag does not count")
        << Values{{kVersionKey, 4}, {kStartSeen, true}} << kStartSeen << false;
    // A missing version is treated like an old one.
    QTest::newRow("flag without a version") << Values{{kGameSeen, true}} << kGameSeen << false;
    QTest::newRow("version 5, flag set") << Values{{kVersionKey, 5}, {kGameSeen, true}} << kGameSeen << true;
    QTest::newRow("a later version counts too") << Values{{kVersionKey, 6}, {kMeSeen, true}} << kMeSeen << true;
    QTest::newRow("version 5, flag cleared") << Values{{kVersionKey, 5}, {kStartSeen, false}} << kStartSeen << false;
    QTest::newRow("version 5, only the older game flag: seen")
        << Values{{kVersionKey, 5}, {kLegacyGameSeen, true}} << kGameSeen << true;
    // A stored false is an answer in its own right, so the older flag is not consulted. This is
    // what lets a tour be offered again after it was seen.
    QTest::newRow("the stored game flag wins over the older one")
        << Values{{kVersionKey, 5}, {kGameSeen, false}, {kLegacyGameSeen, true}} << kGameSeen << false;
    QTest::newRow("the older flag is only the game tour's")
        << Values{{kVersionKey, 5}, {kLegacyGameSeen, true}} << kCommunitySeen << false;
    QTest::newRow("version 4 hides the older flag too")
        << Values{{kVersionKey, 4}, {kLegacyGameSeen, true}} << kGameSeen << false;
    // The version and the flag have to be converted from text, so a check on the QVariant's type
    // would not do.
    QTest::newRow("values as text, as an ini file reads them back")
        << Values{{kVersionKey, QStringLiteral("5")}, {kStartSeen, QStringLiteral("true")}} << kStartSeen << true;
}

void TestTutorialFlags::isSeen()
{
    QFETCH(Values, stored);
    QFETCH(QString, key);
    QFETCH(bool, seen);
    store(stored);
    const QSettings settings;
    // Qualified because the test slot has the same name and would hide the function.
    QCOMPARE(tutorialflags::isSeen(settings, key), seen);
}

void TestTutorialFlags::markSeen_data()
{
    QTest::addColumn<Values>("stored");
    QTest::addColumn<QString>("key");
    QTest::addColumn<Values>("after");

    // Marking the game tour writes both flags, while any other tour writes only its own, as the
    // last row shows.
    QTest::newRow("game flag also writes the older one")
        << Values{} << kGameSeen << Values{{kVersionKey, 5}, {kGameSeen, true}, {kLegacyGameSeen, true}};
    QTest::newRow("version 4 is lifted to 5")
        << Values{{kVersionKey, 4}, {kGameSeen, true}} << kGameSeen
        << Values{{kVersionKey, 5}, {kGameSeen, true}, {kLegacyGameSeen, true}};
    QTest::newRow("other flags stand alone") << Values{} << kMeSeen << Values{{kVersionKey, 5}, {kMeSeen, true}};
}

void TestTutorialFlags::markSeen()
{
    QFETCH(Values, stored);
    QFETCH(QString, key);
    QFETCH(Values, after);
    store(stored);
    {
        // The block ends the life of this QSettings, so the change is written out before allKeys()
        // reads it with a new object.
        QSettings settings;
        tutorialflags::markSeen(settings, key);
    }
    const Values now = allKeys();
    // Comparing the keys first means that every lookup in the loop finds an entry. The values are
    // compared as text because the stored type may differ from the expected one.
    QCOMPARE(now.keys(), after.keys());
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        QCOMPARE(now.value(it.key()).toString(), it.value().toString());
    const QSettings settings;
    // Checks the round trip: what markSeen() writes has to satisfy isSeen(), version included.
    QVERIFY(tutorialflags::isSeen(settings, key));
}

void TestTutorialFlags::firstRunAnswer_data()
{
    // The choice travels as an int and is cast back in the test, so the enum need not be known to
    // the meta-type system.
    QTest::addColumn<int>("choice");
    QTest::addColumn<bool>("dontAsk");
    QTest::addColumn<Values>("after");

    const Values before{{kVersionKey, 4}, {kStartSeen, true}, {kLegacyGameSeen, true}};
    // Every tour is set to not seen under version 5 and the older game flag is removed. Without
    // the explicit false values the start tour would keep the true from the starting state.
    QTest::newRow("teach me") << int(FirstRunChoice::TeachMe) << false
                              << Values{{kVersionKey, 5}, {kStartSeen, false}, {kGameSeen, false},
                                        {kMeSeen, false}, {kCommunitySeen, false}};
    QTest::newRow("played before, don't ask again")
        << int(FirstRunChoice::PlayedBefore) << true
        << Values{{kVersionKey, 5}, {kStartSeen, true}, {kGameSeen, true}, {kMeSeen, true},
                  {kCommunitySeen, true}, {kLegacyGameSeen, true}, {kFirstRunAsked, true}};
    // Closing the dialog is not an answer about the tours, so the version stays 4 and the old
    // flags remain. The tick is still remembered.
    QTest::newRow("closed, don't ask again: only that")
        << int(FirstRunChoice::None) << true
        << Values{{kVersionKey, 4}, {kStartSeen, true}, {kLegacyGameSeen, true}, {kFirstRunAsked, true}};
    QTest::newRow("closed: nothing changes") << int(FirstRunChoice::None) << false << before;
}

void TestTutorialFlags::firstRunAnswer()
{
    QFETCH(int, choice);
    QFETCH(bool, dontAsk);
    QFETCH(Values, after);
    // The same starting state as the data function's before map; the row that expects no change
    // relies on the two being equal.
    store({{kVersionKey, 4}, {kStartSeen, true}, {kLegacyGameSeen, true}});
    {
        QSettings settings;
        recordFirstRunAnswer(settings, FirstRunChoice(choice), dontAsk);
    }
    const Values now = allKeys();
    QCOMPARE(now.keys(), after.keys());
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        QCOMPARE(now.value(it.key()).toString(), it.value().toString());
}

LOOMERY_TEST_MAIN(TestTutorialFlags)
#include "tst_tutorialflags.moc"
