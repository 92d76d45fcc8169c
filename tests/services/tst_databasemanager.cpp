/*
 * Drives the SQLite store of stories and messages through its public calls and checks the result,
 * often on a second connection that bypasses the store. Each test works in a new temporary folder
 * that init() makes and cleanup() removes. Tests that need tables call open() and then
 * initSchema() before they create stories, since the later calls depend on both. One test starts
 * this same executable again as a writer process and kills it, so main() looks for a special
 * argument before it runs any tests.
 */
#include "services/databasemanager.h"
#include "support/testenv.h"

#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

// Runs statements on a connection of its own, so fixtures can be written and
// rows inspected without going through the store.
class RawDb
{
public:
    // The connection name is fixed, and adding a connection under a name in use removes the
    // earlier one. Only one RawDb may therefore exist at a time, which is why the tests put it in
    // small blocks.
    explicit RawDb(const QString &path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name());
        db.setDatabaseName(path);
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
    }
    ~RawDb()
    {
        {
            // This handle has to be gone before removeDatabase() runs, or Qt warns that the
            // connection is still in use; the inner braces see to that. The false keeps the lookup
            // from opening the connection again.
            QSqlDatabase db = QSqlDatabase::database(name(), false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name());
    }

    // A failed statement is printed together with SQLite's own message, so the QVERIFY in the
    // calling test needs no text of its own.
    bool exec(const QString &sql)
    {
        QSqlQuery query(QSqlDatabase::database(name()));
        if (!query.exec(sql)) {
            qWarning("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
            return false;
        }
        return true;
    }

    // Every row of the result, each as a list of its column values.
    QList<QVariantList> rows(const QString &sql)
    {
        // A statement that fails gives an empty list, the same as one that finds nothing; the
        // warning is what tells the two apart in the log.
        QList<QVariantList> result;
        QSqlQuery query(QSqlDatabase::database(name()));
        if (!query.exec(sql)) {
            qWarning("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
            return result;
        }
        while (query.next()) {
            QVariantList row;
            for (int i = 0; i < query.record().count(); ++i)
                row << query.value(i);
            result << row;
        }
        return result;
    }

    // The first column of the first row. With no row the QVariant is invalid, which toInt() reads
    // as 0.
    QVariant value(const QString &sql)
    {
        const QList<QVariantList> all = rows(sql);
        return all.isEmpty() || all.first().isEmpty() ? QVariant() : all.first().first();
    }

    // The first column of every row as text, so numbers compare as strings too: an owner_id of 5
    // becomes "5".
    QStringList column(const QString &sql)
    {
        QStringList out;
        for (const QVariantList &row : rows(sql))
            out << row.value(0).toString();
        return out;
    }

private:
    static QString name() { return QStringLiteral("test_raw"); }
};

// The order counts. A new file is compared with this whole list, while an upgraded file is only
// searched for each name, since columns added later stand at the end of the table.
const QStringList kSessionColumns = {
    QStringLiteral("id"),         QStringLiteral("scene_id"), QStringLiteral("profile"),
    QStringLiteral("title"),      QStringLiteral("preset"),   QStringLiteral("speaker"),
    QStringLiteral("persona"),    QStringLiteral("world"),    QStringLiteral("goal"),
    QStringLiteral("state_json"), QStringLiteral("clock"),    QStringLiteral("day"),
    QStringLiteral("pin"),        QStringLiteral("created_at"), QStringLiteral("updated_at"),
    QStringLiteral("owner_id"),
};

// The story table of an early release: no set-up columns, no clock, pin,
// updated_at or owner. The other tables already existed.
const char *const kOldSchema[] = {
    "CREATE TABLE sessions (id INTEGER PRIMARY KEY AUTOINCREMENT, scene_id INTEGER NOT NULL DEFAULT 0,"
    " profile TEXT NOT NULL DEFAULT '', created_at TEXT DEFAULT CURRENT_TIMESTAMP)",
    "CREATE TABLE messages (id INTEGER PRIMARY KEY AUTOINCREMENT, session_id INTEGER NOT NULL,"
    " role TEXT NOT NULL, content TEXT NOT NULL, created_at TEXT DEFAULT CURRENT_TIMESTAMP)",
    "CREATE TABLE memories (id INTEGER PRIMARY KEY AUTOINCREMENT, content TEXT NOT NULL,"
    " created_at TEXT DEFAULT CURRENT_TIMESTAMP)",
    "CREATE TABLE community_posts (id INTEGER PRIMARY KEY AUTOINCREMENT, author TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE community_comments (id INTEGER PRIMARY KEY AUTOINCREMENT, post_id INTEGER NOT NULL)",
    "CREATE TABLE community_follows (author TEXT PRIMARY KEY)",
    "INSERT INTO sessions (profile, created_at) VALUES ('阿青', '2023-05-01 10:00:00')",
    "INSERT INTO sessions (profile, created_at) VALUES ('林舟', '2023-06-02 11:00:00')",
    "INSERT INTO messages (session_id, role, content) VALUES (1, 'user', '你好')",
    "INSERT INTO messages (session_id, role, content) VALUES (1, 'assistant', '雨停了。')",
    "INSERT INTO messages (session_id, role, content) VALUES (2, 'user', '出发')",
};

// Leaves two stories and three messages, two of them in story 1. The connection closes on return,
// so a store opened afterwards starts from a finished file.
void writeOldSchema(const QString &path)
{
    RawDb raw(path);
    for (const char *sql : kOldSchema)
        QVERIFY(raw.exec(QString::fromUtf8(sql)));
}

// The plan SQLite picks for a statement.
QString queryPlan(RawDb &raw, const QString &sql)
{
    // EXPLAIN QUERY PLAN returns four columns, and the readable description is the last, at index
    // 3. A plan of several steps is joined into one line so that it can be searched with
    // contains().
    QStringList details;
    for (const QVariantList &row : raw.rows(QStringLiteral("EXPLAIN QUERY PLAN ") + sql))
        details << row.value(3).toString();
    return details.join(u'|');
}

// The plan SQLite picks for loading one story's transcript.
QString storyLoadPlan(RawDb &raw)
{
    // Filters by story and orders by id. An index on the story hands out its rows in id order, so
    // a good plan has no sorting step.
    return queryPlan(raw, QStringLiteral("SELECT role, content FROM messages WHERE session_id = 1 ORDER BY id"));
}

// The store's reads of part of a story: the newest messages, the ones
// before a message, and the counts of those and of the player lines among them.
const char *const kPartReads[] = {
    "SELECT id, role, content FROM messages WHERE session_id = 1 ORDER BY id DESC LIMIT 100",
    "SELECT id, role, content FROM messages WHERE session_id = 1 AND id < 5000 ORDER BY id DESC LIMIT 50",
    "SELECT COUNT(*) FROM messages WHERE session_id = 1 AND id < 5000",
    "SELECT COUNT(*) FROM messages WHERE session_id = 1 AND role = 'user' AND id < 5000",
};

// The child half of the killed-writer test: writes one turn per transaction
// for ever, printing the number of every committed turn, until it is killed.
int writeTurnsUntilKilled(const char *path)
{
    // The exit codes tell the parent what went wrong: 2 for a store that could not be set up, 3
    // for a commit that failed. The parent prints the code if too few turns arrive.
    DatabaseManager store;
    if (!store.open(QString::fromLocal8Bit(path)) || !store.initSchema())
        return 2;
    // The parent starts this on a file that does not exist yet, so the story gets id 1, and that
    // is the id the parent reads back.
    const int id = store.createSession(SessionInfo());
    for (int turn = 1;; ++turn) {
        // Made anew in each pass, so one turn, which is two messages and the touch, stands or
        // falls as a single transaction.
        StoreTransaction writes(store);
        store.appendMessage(id, QStringLiteral("user"), QStringLiteral("第 %1 句").arg(turn));
        store.appendMessage(id, QStringLiteral("assistant"), QStringLiteral("第 %1 段回答").arg(turn));
        store.touchSession(id);
        if (!writes.commit())
            return 3;
        // Printed only after the commit has succeeded. Each number the parent sees is therefore a
        // promise that the turn is in the file.
        std::printf("%d\n", turn);
        // Output to a pipe is held back in a buffer. Without the flush the parent would see
        // nothing for a long time, and the kill would lose the buffered numbers.
        std::fflush(stdout);
    }
}

QList<int> ids(const QList<SessionInfo> &sessions)
{
    QList<int> out;
    for (const SessionInfo &s : sessions)
        out << s.id;
    return out;
}

// Joins role and text as in "user:你好", so one list comparison covers the order, the roles and the
// contents of a transcript.
QStringList roles(const QList<Message> &messages)
{
    QStringList out;
    for (const Message &m : messages)
        out << m.role + QLatin1Char(':') + m.content;
    return out;
}

// Fills the texts a player chooses and leaves the id, clock, day, pin and times at the struct's
// own defaults. Tests that care about those set them on the returned value.
SessionInfo setup(const QString &title, const QString &profile = QStringLiteral("旅人"))
{
    SessionInfo info;
    info.title = title;
    info.profile = profile;
    info.preset = QStringLiteral("custom");
    info.speaker = QStringLiteral("沈砚");
    info.persona = QStringLiteral("落魄画师");
    info.world = QStringLiteral("江南小城");
    info.goal = QStringLiteral("找回那幅画");
    return info;
}

}  // namespace

// Each test opens its own store on its own file and may rely on ids counting from 1; several raw
// statements name rows by those numbers.
class TestDatabaseManager : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before any test, while init() and cleanup() run around every test and around
    // every data row of one.
    void initTestCase();
    void init();
    void cleanup();

    void newFileGetsFullSchema();
    void oldFileIsMigratedAndKeepsRows();
    void failedMigrationIsReported();
    void ownerAdoption();
    void listOrder();
    void createSessionSetsItsOwnDefaults();
    void nullTextsAreStoredEmpty();
    void missingRows();
    void removeLastMessageTakesNewestOfRole();
    void playerStatsCoverCurrentOwner();
    void unwritableFolder_data();
    void unwritableFolder();
    void corruptFile_data();
    void corruptFile();
    void storeMovesIntoDataFolder_data();
    void storeMovesIntoDataFolder();
    void storyLoadUsesIndex_data();
    void storyLoadUsesIndex();
    void partsOfAStory_data();
    void partsOfAStory();
    void transactions();
    void groupedWritesJoinAndRollBack();
    void killedWriterKeepsCommittedTurns();
    void oddStoredNumbers_data();
    void oddStoredNumbers();
    void storeTimeToLocal_data();
    void storeTimeToLocal();

private:
    // Where the tests put their store by default. The file does not exist until a store or a RawDb
    // creates it.
    QString dbPath() const { return m_dir->filePath(QStringLiteral("loomery.db")); }
    // Held by pointer so that each test can have a new folder. Destroying the object deletes the
    // folder with all that is in it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDatabaseManager::initTestCase()
{
    // A fixed zone eight hours east of UTC with no daylight saving, so local
    // times are predictable.
    qputenv("TZ", "CST-8");
    // The sign in a POSIX zone is turned round: CST-8 means UTC plus eight hours. tzset() makes
    // the C library take up the changed variable, which would otherwise depend on what had read it
    // before.
    tzset();
}

void TestDatabaseManager::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestDatabaseManager::cleanup()
{
    m_dir.reset();
}

void TestDatabaseManager::newFileGetsFullSchema()
{
    // The folder does not exist yet: open creates it.
    const QString path = m_dir->filePath(QStringLiteral("a/b/loomery.db"));
    {
        // The block closes the store before the raw connection looks at the file, so what is
        // checked below is what a later start would find.
        DatabaseManager store;
        QVERIFY2(store.open(path), qPrintable(store.lastError()));
        QVERIFY(store.isOpen());
        QVERIFY2(store.initSchema(), qPrintable(store.lastError()));
        // The expected duplicate-column failures of the upgrade leave no text.
        QCOMPARE(store.lastError(), QString());
        QCOMPARE(store.createSession(setup(QStringLiteral("第一局"))), 1);
    }
    {
        RawDb raw(path);
        QCOMPARE(raw.column(QStringLiteral("SELECT name FROM pragma_table_info('sessions')")), kSessionColumns);
        // Names starting with sqlite_ are left out because SQLite adds tables of its own, such as
        // sqlite_sequence for AUTOINCREMENT.
        QCOMPARE(raw.column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT "
                                           "LIKE 'sqlite_%' ORDER BY name")),
                 (QStringList{"community_comments", "community_follows", "community_posts", "memories",
                              "messages", "sessions"}));
    }
    // Opening the same file again is harmless and keeps the row.
    DatabaseManager again;
    // initSchema() runs on every start, so running it on a complete file has to succeed and must
    // leave the row and the id counter alone: the next story gets 2.
    QVERIFY(again.open(path));
    QVERIFY(again.initSchema());
    QCOMPARE(ids(again.listSessions()), QList<int>{1});
    QCOMPARE(again.createSession(setup(QStringLiteral("第二局"))), 2);
}

void TestDatabaseManager::oldFileIsMigratedAndKeepsRows()
{
    // The old table lacks most of the columns in kSessionColumns, so the upgrade has to add them
    // around the two existing rows.
    writeOldSchema(dbPath());

    DatabaseManager store;
    QVERIFY(store.open(dbPath()));
    QVERIFY2(store.initSchema(), qPrintable(store.lastError()));

    {
        RawDb raw(dbPath());
        const QStringList columns = raw.column(QStringLiteral("SELECT name FROM pragma_table_info('sessions')"));
        for (const QString &c : kSessionColumns)
            QVERIFY2(columns.contains(c), qPrintable(c));
        // The upgrade adds the column but does not fill it: both old rows keep NULL. The reads
        // below depend on the fallback to created_at instead.
        QCOMPARE(raw.value(QStringLiteral("SELECT COUNT(*) FROM sessions WHERE updated_at IS NULL")).toInt(), 2);
    }

    SessionInfo info;
    QVERIFY(store.loadSession(1, info));
    QCOMPARE(info.id, 1);
    QCOMPARE(info.profile, QStringLiteral("阿青"));
    QCOMPARE(info.title, QString(""));
    QCOMPARE(info.stateJson, QString(""));
    // The old rows had neither clock nor day. They get 1170 and 1, the same values a newly created
    // story starts with.
    QCOMPARE(info.clock, 1170);
    QCOMPARE(info.day, 1);
    QCOMPARE(info.createdAt, QStringLiteral("2023-05-01 10:00:00"));
    QCOMPARE(info.updatedAt, QStringLiteral("2023-05-01 10:00:00"));  // NULL read through created_at

    QCOMPARE(roles(store.loadMessages(1)), (QStringList{"user:你好", "assistant:雨停了。"}));

    // Both rows were written before owners existed: they belong to owner 0.
    const QList<SessionInfo> listed = store.listSessions();
    // Neither story was ever touched, so the later one, story 2, comes first.
    QCOMPARE(ids(listed), (QList<int>{2, 1}));
    QVERIFY(!listed.at(0).pin);

    const PlayerStats stats = store.playerStats();
    QCOMPARE(stats.stories, 2);
    // A turn is a message of the player. Three messages exist, but only "你好" and "出发" have the
    // role "user", so the count is 2.
    QCOMPARE(stats.turns, 2);
    // Taken from created_at, since no story has an update time. 11:00 UTC is 19:00 in the test
    // zone, still the same day.
    QCOMPARE(stats.lastPlayed, QStringLiteral("2023-06-02"));

    // Touching a story gives it a time, which puts it ahead of untouched ones.
    QVERIFY(store.touchSession(1));
    // Story 1 now has an update time and story 2 has none, so the order turns round even though
    // story 2 was created later.
    QCOMPARE(ids(store.listSessions()), (QList<int>{1, 2}));
    QVERIFY(store.loadSession(1, info));
    // The touch writes the present time, which cannot equal the creation time from 2023.
    QVERIFY(info.updatedAt != info.createdAt);

    // A story created in the upgraded table has no update time until touched.
    const int fresh = store.createSession(setup(QStringLiteral("新的一局")));
    QCOMPARE(fresh, 3);
    QVERIFY(store.loadSession(fresh, info));
    QCOMPARE(info.updatedAt, info.createdAt);
    // Only story 1 was touched. Stories 3 and 2 follow it with the newer one first.
    QCOMPARE(ids(store.listSessions()), (QList<int>{1, 3, 2}));
}

void TestDatabaseManager::failedMigrationIsReported()
{
    // An old file that cannot be written to (here: a query-only connection,
    // as on read-only media) cannot get its new columns. The store would fail
    // every later statement, so set-up must say so instead of succeeding.
    writeOldSchema(dbPath());

    DatabaseManager store;
    QVERIFY(store.open(dbPath()));
    QSqlQuery pragma(QSqlDatabase::database(QStringLiteral("loomery_main")));
    QVERIFY(pragma.exec(QStringLiteral("PRAGMA query_only = 1")));

    QVERIFY(!store.initSchema());
    // The store must pass on SQLite's reason for the refused write. Reading the old file still
    // works, so nothing else would hint at the trouble.
    QVERIFY2(store.lastError().contains(QStringLiteral("readonly")), qPrintable(store.lastError()));
}

void TestDatabaseManager::ownerAdoption()
{
    DatabaseManager store;
    QVERIFY(store.open(dbPath()));
    QVERIFY(store.initSchema());

    // Written while nobody was signed in.
    const int a = store.createSession(setup(QStringLiteral("甲")));
    const int b = store.createSession(setup(QStringLiteral("乙")));

    // Signing in hands every story of owner 0 to the new owner, so both stories move to account 5
    // and stay listed.
    store.setOwnerId(5);
    QCOMPARE(store.ownerId(), 5);
    QCOMPARE(ids(store.listSessions()), (QList<int>{b, a}));

    // Logout: the list shows only owner-0 rows, and logging out adopts nothing.
    store.setOwnerId(0);
    // Both stories belong to account 5 by now, so owner 0 has none left. Had the logout adopted
    // rows, they would still be listed here.
    QVERIFY(store.listSessions().isEmpty());
    const int c = store.createSession(setup(QStringLiteral("丙")));
    QCOMPARE(ids(store.listSessions()), QList<int>{c});

    // Another account signs in: it adopts the owner-0 story, never account 5's.
    store.setOwnerId(7);
    // Stories a and b keep owner 5. Only c was still at owner 0 when account 7 signed in.
    QCOMPARE(ids(store.listSessions()), QList<int>{c});
    {
        RawDb raw(dbPath());
        // Reads the owners from the table itself, because the store's list could hide a row that
        // had been given to the wrong owner.
        QCOMPARE(raw.column(QStringLiteral("SELECT owner_id FROM sessions ORDER BY id")),
                 (QStringList{"5", "5", "7"}));
        QVERIFY(raw.exec(QStringLiteral("INSERT INTO sessions (title, owner_id) VALUES ('外来', 0)")));
    }

    // The same id again runs nothing: the owner-0 row written meanwhile stays.
    store.setOwnerId(7);
    {
        RawDb raw(dbPath());
        QCOMPARE(raw.value(QStringLiteral("SELECT owner_id FROM sessions WHERE title = '外来'")).toInt(), 0);
    }
    QCOMPARE(ids(store.listSessions()), QList<int>{c});

    // Calls that address one story work on any owner's row.
    SessionInfo info;
    // Story a belongs to account 5 while account 7 is signed in. The load by id succeeds all the
    // same, so only the lists are filtered by owner.
    QVERIFY(store.loadSession(a, info));
    QCOMPARE(info.title, QStringLiteral("甲"));
}

void TestDatabaseManager::listOrder()
{
    DatabaseManager store;
    QVERIFY(store.open(dbPath()));
    QVERIFY(store.initSchema());
    // Ids 1 to 7 in order of creation; the statements below address the rows by these numbers.
    for (int i = 1; i <= 7; ++i)
        QCOMPARE(store.createSession(setup(QString::number(i))), i);

    {
        RawDb raw(dbPath());
        const char *const fixture[] = {
            "UPDATE sessions SET pin = 0, updated_at = '2024-01-01 10:00:00' WHERE id = 1",
            "UPDATE sessions SET pin = 1, updated_at = '2023-01-01 00:00:00' WHERE id = 2",
            "UPDATE sessions SET pin = 0, updated_at = NULL WHERE id = 3",
            "UPDATE sessions SET pin = 0, updated_at = '2024-01-01 10:00:00' WHERE id = 4",
            "UPDATE sessions SET pin = 0, updated_at = '2024-02-01 00:00:00' WHERE id = 5",
            "UPDATE sessions SET pin = 1, updated_at = NULL WHERE id = 6",
            "UPDATE sessions SET owner_id = 9, updated_at = '2030-01-01 00:00:00' WHERE id = 7",
        };
        // The times are written directly because touchSession() knows only the present. Fixed
        // times allow equal seconds and untouched rows side by side.
        for (const char *sql : fixture)
            QVERIFY(raw.exec(QString::fromLatin1(sql)));
    }

    // Pinned first; then newest touch; never touched after every touched row;
    // equal seconds by higher id; other owners' rows not at all.
    const QList<SessionInfo> listed = store.listSessions();
    // Story 2 leads because a pin outranks any time, and 6 follows it as pinned but untouched.
    // Then comes 5 from February, 4 before 1 because their times are equal and 4 has the higher
    // id, and last 3 with no time. Story 7 is missing despite its date in 2030, as it belongs to
    // owner 9.
    QCOMPARE(ids(listed), (QList<int>{2, 6, 5, 4, 1, 3}));
    QList<bool> pins;
    for (const SessionInfo &s : listed)
        pins << s.pin;
    QCOMPARE(pins, (QList<bool>{true, true, false, false, false, false}));
    QCOMPARE(listed.at(0).title, QStringLiteral("2"));
    QCOMPARE(listed.at(0).profile, QStringLiteral("旅人"));
}

void TestDatabaseManager::createSessionSetsItsOwnDefaults()
{
    DatabaseManager store;
    // Before open every call fails with a text, and nothing crashes.
    QCOMPARE(store.createSession(setup(QStringLiteral("x"))), -1);
    QVERIFY(!store.lastError().isEmpty());

    QVERIFY(store.open(dbPath()));
    QVERIFY(store.initSchema());
    store.setOwnerId(3);

    // The fields set from here on, id to updatedAt, are ones createSession() must ignore. Each
    // gets a value the store would never choose, so one that slipped through would be seen below.
    SessionInfo info = setup(QStringLiteral("夜航"));
    info.id = 42;
    info.stateJson = QStringLiteral("{\"act\":3}");
    info.clock = 5;
    info.day = 9;
    info.pin = true;
    info.createdAt = QStringLiteral("1999-01-01 00:00:00");
    info.updatedAt = QStringLiteral("1999-01-02 00:00:00");

    // Stored times have whole seconds only, so a time taken now can look almost a second older
    // than the clock. Two seconds on either side allow for that.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-2);
    const int id = store.createSession(info);
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(2);
    QCOMPARE(id, 1);
    QCOMPARE(store.lastError(), QString());  // success clears the earlier failure

    SessionInfo loaded;
    loaded.pin = true;  // loadSession leaves the caller's pin alone
    QVERIFY(store.loadSession(id, loaded));
    QCOMPARE(loaded.id, 1);
    QCOMPARE(loaded.title, QStringLiteral("夜航"));
    QCOMPARE(loaded.profile, QStringLiteral("旅人"));
    QCOMPARE(loaded.preset, QStringLiteral("custom"));
    QCOMPARE(loaded.speaker, QStringLiteral("沈砚"));
    QCOMPARE(loaded.persona, QStringLiteral("落魄画师"));
    QCOMPARE(loaded.world, QStringLiteral("江南小城"));
    QCOMPARE(loaded.goal, QStringLiteral("找回那幅画"));
    QCOMPARE(loaded.stateJson, QString(""));
    QCOMPARE(loaded.clock, 1170);
    QCOMPARE(loaded.day, 1);
    QVERIFY(loaded.pin);

    // Both times are the current UTC time, in SQLite's text form.
    for (const QString &stamp : {loaded.createdAt, loaded.updatedAt}) {
        const QDateTime t = QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QVERIFY2(t.isValid(), qPrintable(stamp));
        // fromString() takes the text as local time, which would be eight hours off here. The same
        // date and time are therefore put together again as UTC before the comparison.
        const QDateTime utc(t.date(), t.time(), Qt::UTC);
        QVERIFY2(utc >= before && utc <= after, qPrintable(stamp));
    }

    RawDb raw(dbPath());
    // pin is 0 although the caller passed true, and owner_id is 3 because it comes from
    // setOwnerId(), not from the record.
    QCOMPARE(raw.rows(QStringLiteral("SELECT pin, owner_id, scene_id FROM sessions WHERE id = 1")).value(0),
             (QVariantList{0, 3, 0}));
}

void TestDatabaseManager::nullTextsAreStoredEmpty()
{
    DatabaseManager store;
    QVERIFY(store.open(dbPath()));
    QVERIFY(store.initSchema());

    SessionInfo info;  // every text null
    const int id = store.createSession(info);
    QVERIFY2(id > 0, qPrintable(store.lastError()));

    // A null text is the empty text; it must not trip the NOT NULL columns
    // and lose the write.
    QVERIFY2(store.renameSession(id, QString()), qPrintable(store.lastError()));
    QVERIFY2(store.saveState(id, QString()), qPrintable(store.lastError()));
    QVERIFY2(store.appendMessage(id, QStringLiteral("assistant"), QString()), qPrintable(store.lastError()));

    RawDb raw(dbPath());
    // typeof() tells an empty text from NULL, which a QString would not. Joining with || gives
    // NULL as soon as one part is NULL, so the empty result also vouches for all four joined
    // columns.
    QCOMPARE(raw.rows(QStringLiteral("SELECT typeof(profile), typeof(title), typeof(persona), typeof(goal), "
                                     "typeof(state_json), profile || title || persona || state_json "
                                     "FROM sessions"))
                 .value(0),
             (QVariantList{"text", "text", "text", "text", "text", ""}));
    QCOMPARE(raw.rows(QStringLiteral("SELECT typeof(content), content FROM messages")).value(0),
             (QVariantList{"text", ""}));
}

void TestDatabaseManager::missingRows()
{
    DatabaseManager store;
    QVERIFY(store.open(dbPath()));
    QVERIFY(store.initSchema());

    SessionInfo info;
    info.title = QStringLiteral("调用方的");
    // The caller's record must survive a failed load. The title set above serves as a marker that
    // would vanish if the load cleared the record first.
    QVERIFY(!store.loadSession(999, info));
    QCOMPARE(store.lastError(), QString());  // not an error, just no such story
    QCOMPARE(info.title, QStringLiteral("调用方的"));

    // Deleting a story that does not exist counts as done, since afterwards it is not there, which
    // is all the caller asked for.
    QVERIFY(store.deleteSession(999));
    QVERIFY(store.loadMessages(999).isEmpty());

    // Deleting a story takes its messages along and leaves the others.
    const int keep = store.createSession(setup(QStringLiteral("留")));
    const int drop = store.createSession(setup(QStringLiteral("删")));
    QVERIFY(store.appendMessage(keep, QStringLiteral("user"), QStringLiteral("一")));
    QVERIFY(store.appendMessage(drop, QStringLiteral("user"), QStringLiteral("二")));
    QVERIFY(store.deleteSession(drop));
    QVERIFY(!store.loadSession(drop, info));
    QCOMPARE(ids(store.listSessions()), QList<int>{keep});
    QCOMPARE(roles(store.loadMessages(keep)), QStringList{"user:一"});
    RawDb raw(dbPath());
    // Counts all messages in the file, not those of one story. A message left behind by the
    // deleted story would make this 2, and no call of the store would ever show it.
    QCOMPARE(raw.value(QStringLiteral("SELECT COUNT(*) FROM messages")).toInt(), 1);
}

void TestDatabaseManager::removeLastMessageTakesNewestOfRole()
{
    DatabaseManager store;
    QVERIFY(store.open(dbPath()));
    QVERIFY(store.initSchema());
    const int s = store.createSession(setup(QStringLiteral("甲")));
    const int other = store.createSession(setup(QStringLiteral("乙")));

    // Nothing of that role yet: succeeds and deletes nothing.
    QVERIFY(store.appendMessage(s, QStringLiteral("user"), QStringLiteral("u1")));
    // The story has just a player line so far. The call must not fall back on removing that one
    // because it is the newest.
    QVERIFY(store.removeLastMessage(s, QStringLiteral("assistant")));
    QCOMPARE(roles(store.loadMessages(s)), QStringList{"user:u1"});

    // The first pair fixes the element type, so the others can be plain braces. Together with u1
    // the story now reads u1, a1, u2, a2.
    for (const auto &[role, text] : {std::pair{"assistant", "a1"}, {"user", "u2"}, {"assistant", "a2"}})
        QVERIFY(store.appendMessage(s, QString::fromLatin1(role), QString::fromLatin1(text)));
    QVERIFY(store.appendMessage(other, QStringLiteral("assistant"), QStringLiteral("x")));
    QVERIFY(store.appendMessage(s, QStringLiteral("user"), QStringLiteral("u3")));

    // The newest assistant line of this story, even though a user line came after it.
    QVERIFY(store.removeLastMessage(s, QStringLiteral("assistant")));
    QCOMPARE(roles(store.loadMessages(s)), (QStringList{"user:u1", "assistant:a1", "user:u2", "user:u3"}));
    // The same call for the other role: u3 is the newest player line and goes, while u2 stays.
    QVERIFY(store.removeLastMessage(s, QStringLiteral("user")));
    QCOMPARE(roles(store.loadMessages(s)), (QStringList{"user:u1", "assistant:a1", "user:u2"}));
    // The other story's assistant line was written after a2. It would have been the one removed if
    // the search had not been limited to one story.
    QCOMPARE(roles(store.loadMessages(other)), QStringList{"assistant:x"});
}

void TestDatabaseManager::playerStatsCoverCurrentOwner()
{
    DatabaseManager closed;
    // Statistics from a store that was never opened are zeros and an empty date, so a caller can
    // show them without checking first.
    const PlayerStats none = closed.playerStats();
    QCOMPARE(none.stories, 0);
    QCOMPARE(none.turns, 0);
    QCOMPARE(none.lastPlayed, QString());

    DatabaseManager store;
    QVERIFY(store.open(dbPath()));
    QVERIFY(store.initSchema());
    store.setOwnerId(3);
    const PlayerStats empty = store.playerStats();
    QCOMPARE(empty.stories, 0);
    QCOMPARE(empty.turns, 0);
    QCOMPARE(empty.lastPlayed, QString());

    const int a = store.createSession(setup(QStringLiteral("甲")));
    const int b = store.createSession(setup(QStringLiteral("乙")));
    store.setOwnerId(4);
    const int foreign = store.createSession(setup(QStringLiteral("丙")));
    // Story a gets two player lines and b gets one, which makes 3 turns for owner 3. The two lines
    // of the foreign story belong to owner 4 and would raise the total to 5 if owners were
    // ignored.
    for (const auto &[id, role] : {std::pair{a, "user"}, {a, "assistant"}, {a, "user"}, {b, "user"},
                                   {b, "assistant"}, {foreign, "user"}, {foreign, "user"}})
        QVERIFY(store.appendMessage(id, QString::fromLatin1(role), QStringLiteral("…")));
    {
        RawDb raw(dbPath());
        QVERIFY(raw.exec(QStringLiteral("UPDATE sessions SET updated_at = '2024-02-10 09:00:00' WHERE id = 1")));
        // 20:30 UTC is already the next morning here (UTC+8).
        QVERIFY(raw.exec(QStringLiteral("UPDATE sessions SET updated_at = '2024-03-01 20:30:00' WHERE id = 2")));
        // The foreign story has the latest time of all, so the last-played date shows whether the
        // owner filter covers it too.
        QVERIFY(raw.exec(QStringLiteral("UPDATE sessions SET updated_at = '2025-01-01 00:00:00' WHERE id = 3")));
    }

    store.setOwnerId(3);
    const PlayerStats stats = store.playerStats();
    QCOMPARE(stats.stories, 2);
    QCOMPARE(stats.turns, 3);
    // 20:30 UTC on 1 March plus eight hours is 04:30 on 2 March. Cutting the date from the stored
    // text would give the first.
    QCOMPARE(stats.lastPlayed, QStringLiteral("2024-03-02"));
}

void TestDatabaseManager::unwritableFolder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder cannot be created") << "under-file";
    QTest::newRow("read-only folder") << "read-only";
}

void TestDatabaseManager::unwritableFolder()
{
    QFETCH(QString, kind);
    QString path;
    // This case works for every user, root included, because no permission is involved: a path
    // cannot lead through a plain file.
    if (kind == QLatin1String("under-file")) {
        // A plain file where the folder should be: no one can create it.
        QFile blocker(m_dir->filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.write("x");
        blocker.close();
        path = m_dir->filePath(QStringLiteral("blocker/data/loomery.db"));
    } else {
        // Root may write to a folder whatever its mode says, so the read-only case would prove
        // nothing there.
        if (::geteuid() == 0)
            QSKIP("file permissions do not bind root");
        const QString folder = m_dir->filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(folder));
        // Read and enter, but no write: the folder can be looked into, yet no file can be created
        // in it.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        path = QDir(folder).filePath(QStringLiteral("loomery.db"));
    }

    DatabaseManager store;
    // Either step may be the one that fails. If open() already did, initSchema() has to report
    // that the store is not open; if open() passed, set-up must give the reason.
    if (store.open(path)) {
        QVERIFY(!store.initSchema());
        QVERIFY(!store.lastError().isEmpty());
    } else {
        QVERIFY(!store.lastError().isEmpty());
        QVERIFY(!store.initSchema());
        QCOMPARE(store.lastError(), QStringLiteral("数据库还没打开"));
    }

    // Every later call fails cleanly.
    QCOMPARE(store.createSession(setup(QStringLiteral("甲"))), -1);
    QVERIFY(!store.lastError().isEmpty());
    QVERIFY(store.listSessions().isEmpty());
    SessionInfo info;
    QVERIFY(!store.loadSession(1, info));
    QCOMPARE(store.playerStats().stories, 0);
    // A failed start must not leave an empty store file behind, which a later start would take for
    // a real one.
    QVERIFY(!QFile::exists(path));

    // Gives the folder its write permission back, so the temporary tree is in its usual state when
    // cleanup() removes it.
    if (kind == QLatin1String("read-only"))
        QFile::setPermissions(QFileInfo(path).absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestDatabaseManager::corruptFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QByteArray text;
    for (int i = 0; i < 200; ++i)
        text += "这不是数据库，只是一段文字。\n";
    QTest::newRow("text file") << text;
    QByteArray header("SQLite format 3", 16);  // the magic with its terminating zero
    // 16 bytes of header and 4080 of filler make 4096, the size of one default SQLite page. The
    // file passes a look at its first bytes and fails only when more of the page is read.
    header += QByteArray(4080, '\xA5');
    QTest::newRow("header then garbage") << header;
}

void TestDatabaseManager::corruptFile()
{
    QFETCH(QByteArray, content);
    {
        // The block closes the file, and with that writes it out, before the store opens it.
        QFile f(dbPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    DatabaseManager store;
    // SQLite looks at the content of a file only when it first needs it, so the damage may show in
    // open() or not until initSchema(). Both are accepted, each with a text.
    if (store.open(dbPath())) {
        QVERIFY(!store.initSchema());
        QVERIFY2(store.lastError().contains(QStringLiteral("not a database"))
                     || store.lastError().contains(QStringLiteral("malformed")),
                 qPrintable(store.lastError()));
    } else {
        QVERIFY(!store.lastError().isEmpty());
    }

    // A store whose set-up failed has to stay harmless: writes report failure, and reads come back
    // empty instead of crashing.
    QCOMPARE(store.createSession(setup(QStringLiteral("甲"))), -1);
    QVERIFY(!store.lastError().isEmpty());
    QVERIFY(store.listSessions().isEmpty());
    QVERIFY(store.loadMessages(1).isEmpty());
    QCOMPARE(store.playerStats().stories, 0);
    // Closed before the comparison, so anything the store might still write at closing would be
    // caught as well.
    store.close();

    // The player's file is left as it was, for a repair or a backup.
    QFile f(dbPath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), content);
}

void TestDatabaseManager::storeMovesIntoDataFolder_data()
{
    QTest::addColumn<QString>("kind");
    // True where the store beside the program is expected to end up in the data folder and be gone
    // from its old place.
    QTest::addColumn<bool>("moved");
    QTest::newRow("nothing beside the program") << "none" << false;
    QTest::newRow("store beside the program") << "plain" << true;
    QTest::newRow("store with its journal") << "journal" << true;
    QTest::newRow("data folder already has one") << "both" << false;
    QTest::newRow("data folder cannot be made") << "blocked" << false;
    QTest::newRow("one folder for both") << "same" << false;
}

void TestDatabaseManager::storeMovesIntoDataFolder()
{
    QFETCH(QString, kind);
    QFETCH(bool, moved);

    const QString legacyDir = m_dir->filePath(QStringLiteral("bin"));
    // In the "same" case both folders are one, so the file found beside the program is already the
    // target and must not be moved onto itself or removed.
    QString dataDir = kind == QLatin1String("same") ? legacyDir : m_dir->filePath(QStringLiteral("data/Loomery"));
    QVERIFY(QDir().mkpath(legacyDir));
    const QString legacy = QDir(legacyDir).filePath(QStringLiteral("loomery.db"));

    if (kind != QLatin1String("none")) {
        // A store an earlier run left beside the program. With "journal" its
        // second story lives only in the write-ahead journal, as after a
        // killed program: moving the file alone would lose it.
        const QString writeDir = m_dir->filePath(QStringLiteral("writer"));
        // Written in a third folder and copied from there while this store is still open. A clean
        // close would fold the journal into the main file and delete it, and the "journal" case
        // would have nothing to test.
        DatabaseManager writer;
        QVERIFY(writer.open(QDir(writeDir).filePath(QStringLiteral("loomery.db"))));
        QVERIFY(writer.initSchema());
        QVERIFY(writer.createSession(setup(QStringLiteral("旧的一局"))) > 0);
        QSqlQuery noCheckpoint(QSqlDatabase::database(QStringLiteral("loomery_main")));
        // Moves everything written so far into the main file and empties the journal. The first
        // story is thus complete in loomery.db alone.
        QVERIFY(noCheckpoint.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
        // Switches the automatic transfer off, so whatever is written next stays in the journal.
        QVERIFY(noCheckpoint.exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0")));
        if (kind == QLatin1String("journal"))
            QVERIFY(writer.createSession(setup(QStringLiteral("只在日志里"))) > 0);
        for (const char *suffix : {"", "-wal", "-shm"}) {
            const QString from = QDir(writeDir).filePath(QStringLiteral("loomery.db") + QLatin1String(suffix));
            // The main file, with the empty suffix, is copied in each case that reaches this loop.
            // Its two companions are copied only for "journal", so "plain" looks like a store that
            // was closed properly.
            if (QFile::exists(from) && (kind == QLatin1String("journal") || !*suffix))
                QVERIFY(QFile::copy(from, legacy + QLatin1String(suffix)));
        }
    }
    if (kind == QLatin1String("both")) {
        DatabaseManager current;
        // Opening creates the data folder too. The story in it has a title of its own, so the
        // check at the end can tell which of the two stores was used.
        QVERIFY(current.open(QDir(dataDir).filePath(QStringLiteral("loomery.db"))));
        QVERIFY(current.initSchema());
        QVERIFY(current.createSession(setup(QStringLiteral("现在的一局"))) > 0);
    }
    if (kind == QLatin1String("blocked")) {
        // A plain file takes the name "data", so the folder data/Loomery cannot be made beneath
        // it.
        QFile blocker(m_dir->filePath(QStringLiteral("data")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }

    const QString target = QDir(dataDir).filePath(QStringLiteral("loomery.db"));
    const QString chosen = prepareStorePath(dataDir, legacyDir);
    // If the data folder cannot be made, the old store goes on being used where it is, so the
    // player's stories stay in reach. In every other case the path lies in the data folder, even
    // when no store exists yet.
    QCOMPARE(chosen, kind == QLatin1String("blocked") ? legacy : target);
    if (moved) {
        QVERIFY(!QFile::exists(legacy));
        // A journal left beside the program would belong to no store and could be applied to a new
        // file of that name.
        for (const char *suffix : {"-wal", "-shm"})
            QVERIFY(!QFile::exists(legacy + QLatin1String(suffix)));
    } else if (kind != QLatin1String("none") && kind != QLatin1String("same")) {
        QVERIFY(QFile::exists(legacy));  // left as it was
    }
    // Once is enough: a second start finds the store where it now lies.
    QCOMPARE(prepareStorePath(dataDir, legacyDir), chosen);

    QStringList titles;
    {
        DatabaseManager store;
        QVERIFY2(store.open(chosen), qPrintable(store.lastError()));
        QVERIFY2(store.initSchema(), qPrintable(store.lastError()));
        // The list is newest first, so the story that lived only in the journal comes before the
        // old one.
        for (const SessionInfo &info : store.listSessions())
            titles << info.title;
    }
    // Both titles must be there: the second proves that the journal moved along with the file and
    // was read at the new place.
    if (kind == QLatin1String("journal"))
        QCOMPARE(titles, (QStringList{"只在日志里", "旧的一局"}));
    else if (kind == QLatin1String("both"))
        QCOMPARE(titles, QStringList{"现在的一局"});
    else if (kind == QLatin1String("none"))
        QVERIFY(titles.isEmpty());
    else
        QCOMPARE(titles, QStringList{"旧的一局"});
}

void TestDatabaseManager::storyLoadUsesIndex_data()
{
    QTest::addColumn<bool>("oldFile");
    QTest::newRow("new file") << false;
    QTest::newRow("upgraded old file") << true;
}

void TestDatabaseManager::storyLoadUsesIndex()
{
    QFETCH(bool, oldFile);
    if (oldFile)
        writeOldSchema(dbPath());
    {
        RawDb raw(dbPath());
        // Before the upgrade the old file has no fitting index and SQLite reads the whole table.
        // This shows that the index found below was added by initSchema().
        if (oldFile)
            QVERIFY2(storyLoadPlan(raw).contains(QStringLiteral("SCAN")), qPrintable(storyLoadPlan(raw)));
    }

    DatabaseManager store;
    QVERIFY(store.open(dbPath()));
    QVERIFY2(store.initSchema(), qPrintable(store.lastError()));
    RawDb raw(dbPath());
    const QString plan = storyLoadPlan(raw);
    // Checks the index by name, so renaming it in the schema has to be followed here and in the
    // part reads below.
    QVERIFY2(plan.contains(QStringLiteral("USING INDEX messages_by_session")), qPrintable(plan));
    // A temporary B-tree in the plan means that SQLite sorts the rows itself. The index already
    // delivers them in id order.
    QVERIFY2(!plan.contains(QStringLiteral("TEMP B-TREE")), qPrintable(plan));
    // Reading part of a long story searches an index (newest first, no
    // sorting of its own) rather than going through the story's messages;
    // the counts read the index alone.
    for (const char *sql : kPartReads) {
        const QString partPlan = queryPlan(raw, QString::fromLatin1(sql));
        // The counts need no message text, so their plan must name a covering index. Only the
        // start of its name is checked, since a count by role may use another index than a count
        // of all messages.
        const bool count = QLatin1String(sql).startsWith(QLatin1String("SELECT COUNT"));
        QVERIFY2(partPlan.startsWith(count ? QStringLiteral("SEARCH messages USING COVERING INDEX messages_by_")
                                           : QStringLiteral("SEARCH messages USING INDEX messages_by_session")),
                 qPrintable(partPlan));
        QVERIFY2(!partPlan.contains(QStringLiteral("TEMP B-TREE")), qPrintable(partPlan));
    }
    if (oldFile)
        QCOMPARE(roles(store.loadMessages(1)), (QStringList{"user:你好", "assistant:雨停了。"}));
    // The old file came with two messages in story 1, the new one has no story at all. An unknown
    // story counts as 0, not as an error.
    QCOMPARE(store.countMessages(1), oldFile ? 2 : 0);
    QCOMPARE(store.countMessages(99), 0);

    // The file keeps a write-ahead journal, and the store's connection syncs normally.
    QCOMPARE(raw.value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    // The journal mode is kept in the file, so any connection can read it. The sync level belongs
    // to a single connection and has to be asked of the store's own.
    QSqlQuery sync(QSqlDatabase::database(QStringLiteral("loomery_main")));
    QVERIFY(sync.exec(QStringLiteral("PRAGMA synchronous")) && sync.next());
    QCOMPARE(sync.value(0).toInt(), 1);  // NORMAL
}

void TestDatabaseManager::partsOfAStory_data()
{
    // The story's messages are m0..m6, their ids not contiguous: another
    // story's messages come between them. "before" is the index of the
    // message whose id bounds the read (-1: no message, an id past them all).
    QTest::addColumn<QString>("read");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("expected");

    // The newest messages are chosen, but they are returned oldest first, ready to be shown. The
    // same holds for the reads before a message.
    QTest::newRow("the newest three") << "latest" << -1 << 3 << QStringList{"assistant:m4", "user:m5", "assistant:m6"};
    QTest::newRow("fewer than asked") << "latest" << -1 << 100
                                      << QStringList{"user:m0", "user:m1", "assistant:m2", "user:m3", "assistant:m4",
                                                     "user:m5", "assistant:m6"};
    // A limit of 0 must return nothing; it must not be taken for "no limit".
    QTest::newRow("none asked") << "latest" << -1 << 0 << QStringList{};
    QTest::newRow("two before m4") << "before" << 4 << 2 << QStringList{"assistant:m2", "user:m3"};
    QTest::newRow("all before m3") << "before" << 3 << 10 << QStringList{"user:m0", "user:m1", "assistant:m2"};
    QTest::newRow("nothing before m0") << "before" << 0 << 5 << QStringList{};
    QTest::newRow("before an id past them all") << "before" << -1 << 2 << QStringList{"user:m5", "assistant:m6"};
}

void TestDatabaseManager::partsOfAStory()
{
    QFETCH(QString, read);
    QFETCH(int, before);
    QFETCH(int, limit);
    QFETCH(QStringList, expected);

    DatabaseManager store;
    QVERIFY(store.open(dbPath()));
    QVERIFY(store.initSchema());
    const int story = store.createSession(setup(QStringLiteral("长篇")));
    const int other = store.createSession(setup(QStringLiteral("别的")));
    const QStringList stored = {"user", "user", "assistant", "user", "assistant", "user", "assistant"};
    // Writing to both stories in turn gives this story every other id: in a new file m0 is 1, m1
    // is 3 and m4 is 9. Reads that treated ids as a gapless count would return too few messages.
    for (int i = 0; i < stored.size(); ++i) {
        QVERIFY(store.appendMessage(story, stored.at(i), QStringLiteral("m%1").arg(i)));
        QVERIFY(store.appendMessage(other, QStringLiteral("user"), QStringLiteral("x%1").arg(i)));
    }
    const QList<Message> all = store.loadLatestMessages(story, 100);
    QCOMPARE(all.size(), stored.size());
    // The ids must rise strictly, because the index in this list is used below to find the id of a
    // message.
    for (int i = 1; i < all.size(); ++i)
        QVERIFY(all.at(i - 1).id < all.at(i).id);
    // For m4 the bound is id 9, and the bound itself is left out: two messages before it are ids 5
    // and 7, m2 and m3. With -1 it lies 1000 past the last id, so everything comes before it.
    const qint64 bound = before < 0 ? all.last().id + 1000 : all.at(before).id;

    const QList<Message> got =
        read == QLatin1String("latest") ? store.loadLatestMessages(story, limit) : store.loadMessagesBefore(story, bound, limit);
    QCOMPARE(roles(got), expected);
    // Each message carries its id, so the part before it can be read next.
    for (const Message &m : got)
        QCOMPARE(m.id, all.at(m.content.mid(1).toInt()).id);

    // What came before the bound, counted: messages and player lines.
    const int firstShown = before < 0 ? int(all.size()) : before;
    const DatabaseManager::MessageCount count = store.countMessagesBefore(story, bound);
    QCOMPARE(count.messages, firstShown);
    QCOMPARE(count.playerLines, int(stored.mid(0, firstShown).count(QStringLiteral("user"))));

    store.close();
    QVERIFY(store.loadLatestMessages(story, 3).isEmpty());
    QVERIFY(store.loadMessagesBefore(story, bound, 3).isEmpty());
    // A count that could not be made is -1, so a caller can tell it from a story that has no
    // messages.
    QCOMPARE(store.countMessagesBefore(story, bound).messages, -1);
    QCOMPARE(store.lastError(), QStringLiteral("数据库还没打开"));
}

void TestDatabaseManager::transactions()
{
    DatabaseManager store;
    // Beginning on a store that is not open fails with a text instead of reaching for a connection
    // that does not exist.
    QVERIFY(!store.beginTransaction());
    QCOMPARE(store.lastError(), QStringLiteral("数据库还没打开"));
    QVERIFY(store.open(dbPath()));
    QVERIFY(store.initSchema());
    const int id = store.createSession(setup(QStringLiteral("甲")));
    // A second connection sees committed data only, which makes it the witness for when the
    // store's writes become visible.
    RawDb other(dbPath());

    // Ending a transaction that was never begun is refused both ways, so a caller whose begin
    // failed cannot take a later commit for a success.
    QVERIFY(!store.commitTransaction());
    QVERIFY(!store.lastError().isEmpty());
    QVERIFY(!store.rollbackTransaction());

    // Committed: seen by everyone, and only then.
    QVERIFY(store.beginTransaction());
    QVERIFY(store.inTransaction());
    // Transactions do not nest. The refused second begin leaves the first one running, as the
    // writes and the commit below show.
    QVERIFY(!store.beginTransaction());
    QVERIFY(!store.lastError().isEmpty());
    QVERIFY(store.appendMessage(id, QStringLiteral("user"), QStringLiteral("一")));
    QVERIFY(store.appendMessage(id, QStringLiteral("assistant"), QStringLiteral("二")));
    QCOMPARE(store.countMessages(id), 2);  // the transaction sees its own writes
    // The write-ahead journal lets this read go on while the other connection is in the middle of
    // writing. It sees the state before the transaction, which is 0 messages.
    QCOMPARE(other.value(QStringLiteral("SELECT COUNT(*) FROM messages")).toInt(), 0);
    QVERIFY2(store.commitTransaction(), qPrintable(store.lastError()));
    QVERIFY(!store.inTransaction());
    QCOMPARE(other.value(QStringLiteral("SELECT COUNT(*) FROM messages")).toInt(), 2);

    // Rolled back: nothing of it stays.
    QVERIFY(store.beginTransaction());
    QVERIFY(store.appendMessage(id, QStringLiteral("user"), QStringLiteral("三")));
    // Changes a row of another table inside the same transaction. The day must read 1 again
    // afterwards and not 9, so the rollback covers more than the messages.
    QVERIFY(store.saveClock(id, 60, 9));
    QVERIFY(store.rollbackTransaction());
    QCOMPARE(roles(store.loadMessages(id)), (QStringList{"user:一", "assistant:二"}));
    SessionInfo info;
    QVERIFY(store.loadSession(id, info));
    QCOMPARE(info.day, 1);

    // A commit that cannot go through (here a deferred constraint broken in
    // the same transaction) reports it, takes the transaction back and
    // leaves the store usable.
    QVERIFY(other.exec(QStringLiteral("CREATE TABLE parent (id INTEGER PRIMARY KEY)")));
    QVERIFY(other.exec(
        QStringLiteral("CREATE TABLE child (p INTEGER REFERENCES parent (id) DEFERRABLE INITIALLY DEFERRED)")));
    // Runs on the store's own connection, so its insert below becomes part of the transaction the
    // store has begun.
    QSqlQuery own(QSqlDatabase::database(QStringLiteral("loomery_main")));
    // SQLite leaves foreign keys unchecked unless a connection asks for it, and it ignores the
    // request inside a transaction. It therefore comes before the begin.
    QVERIFY(own.exec(QStringLiteral("PRAGMA foreign_keys = ON")));
    QVERIFY(store.beginTransaction());
    QVERIFY(store.appendMessage(id, QStringLiteral("user"), QStringLiteral("四")));
    // No parent 42 exists, but the constraint is deferred, so the insert itself passes and the
    // failure comes at the commit.
    QVERIFY(own.exec(QStringLiteral("INSERT INTO child VALUES (42)")));
    QVERIFY(!store.commitTransaction());
    QVERIFY2(store.lastError().contains(QStringLiteral("FOREIGN KEY")), qPrintable(store.lastError()));
    QVERIFY(!store.inTransaction());
    // The message written along with the broken row is gone too, so the count is back at the two
    // committed earlier.
    QCOMPARE(store.countMessages(id), 2);
    // Had the failed transaction been left open, this write would have joined it. It counts on its
    // own and brings the total to 3.
    QVERIFY(store.appendMessage(id, QStringLiteral("user"), QStringLiteral("五")));
    QCOMPARE(store.countMessages(id), 3);
}

void TestDatabaseManager::groupedWritesJoinAndRollBack()
{
    DatabaseManager store;
    QVERIFY(store.open(dbPath()));
    QVERIFY(store.initSchema());
    const int id = store.createSession(setup(QStringLiteral("甲")));

    {
        // The group begins its transaction in the constructor and takes it back in the destructor
        // unless commit() was called, so an early return cannot leave half a group behind.
        StoreTransaction group(store);
        QVERIFY(group.begun());
        QVERIFY(store.inTransaction());
        store.appendMessage(id, QStringLiteral("user"), QStringLiteral("不提交"));
    }  // left without a commit: rolled back
    QVERIFY(!store.inTransaction());
    QCOMPARE(store.countMessages(id), 0);

    // A group inside a running transaction joins it: its commit commits
    // nothing, the owner's rollback takes its writes back too.
    QVERIFY(store.beginTransaction());
    {
        StoreTransaction inner(store);
        QVERIFY(inner.begun());
        store.appendMessage(id, QStringLiteral("user"), QStringLiteral("里面"));
        // Returns true although nothing has reached the file: for a joined group it only means
        // that its own part is done. The outer transaction decides.
        QVERIFY(inner.commit());
        QVERIFY(store.inTransaction());
    }
    QVERIFY(store.inTransaction());
    // The inner group had committed and its message still disappears, because only the outer
    // transaction was real.
    QVERIFY(store.rollbackTransaction());
    QCOMPARE(store.countMessages(id), 0);

    {
        StoreTransaction group(store);
        store.appendMessage(id, QStringLiteral("user"), QStringLiteral("一"));
        store.appendMessage(id, QStringLiteral("assistant"), QStringLiteral("二"));
        QVERIFY(group.commit());
    }
    QCOMPARE(store.countMessages(id), 2);

    // On a closed store the group cannot begin, and says so.
    store.close();
    StoreTransaction closed(store);
    QVERIFY(!closed.begun());
    // A commit without a begun transaction must return false, so a caller that looks only at
    // commit() still learns that nothing was grouped.
    QVERIFY(!closed.commit());
}

void TestDatabaseManager::killedWriterKeepsCommittedTurns()
{
    QProcess writer;
    // Starts this very program again with the argument main() looks for, followed by the path of
    // the store to write.
    writer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--write-turns"), dbPath()});
    QVERIFY(writer.waitForStarted());
    int reported = 0;
    QByteArray pending;
    // Output arrives in pieces that may end in the middle of a number. Only text up to a line feed
    // is read, and the rest waits in "pending"; otherwise "12" and "3" could be taken for two
    // turns instead of 123.
    const auto readReports = [&] {
        pending += writer.readAllStandardOutput();
        while (pending.contains('\n')) {
            const qsizetype lf = pending.indexOf('\n');
            reported = std::max(reported, pending.left(lf).toInt());
            pending.remove(0, lf + 1);
        }
    };
    QElapsedTimer timer;
    timer.start();
    // Ends at 300 turns, after a minute, or when the child stops by itself. The wait of at most a
    // second in each pass keeps a silent child from blocking the test.
    while (reported < 300 && timer.elapsed() < 60000 && writer.state() == QProcess::Running) {
        writer.waitForReadyRead(1000);
        readReports();
    }
    QVERIFY2(reported >= 300, qPrintable(QStringLiteral("%1 turns, exit %2").arg(reported).arg(writer.exitCode())));
    writer.kill();  // SIGKILL: no close, no checkpoint
    QVERIFY(writer.waitForFinished());
    // Confirms that the child was killed by the signal. Had it ended by itself, the store would
    // have been closed properly and the test would show nothing.
    QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
    // The child may have reported more turns between the last read and the kill. They count as
    // promised too, so "reported" has to include them.
    readReports();
    // A proper close would have removed the journal. Its presence shows that the next open really
    // has to recover from it.
    QVERIFY(QFile::exists(dbPath() + QStringLiteral("-wal")));

    DatabaseManager store;
    QVERIFY(store.open(dbPath()));
    QVERIFY2(store.initSchema(), qPrintable(store.lastError()));
    const QList<Message> messages = store.loadMessages(1);
    // Every turn reported as committed is there, whole; the killed one is
    // there whole or not at all.
    QVERIFY2(messages.size() >= 2 * reported, qPrintable(QString::number(messages.size())));
    // Each turn writes two messages in one transaction, so an odd number would mean that half a
    // turn had survived.
    QCOMPARE(messages.size() % 2, 0);
    for (int turn = 1; turn <= reported; ++turn) {
        // Turn numbers start at 1 and the list at 0: turn 1 is at 0 and 1, turn 3 at 4 and 5,
        // first the player's line and then the answer.
        QCOMPARE(messages.at(2 * turn - 2).content, QStringLiteral("第 %1 句").arg(turn));
        QCOMPARE(messages.at(2 * turn - 1).content, QStringLiteral("第 %1 段回答").arg(turn));
    }
}

void TestDatabaseManager::oddStoredNumbers_data()
{
    // Written by another program: the columns hold whatever it put there.
    QTest::addColumn<QString>("clock");
    QTest::addColumn<QString>("day");
    QTest::addColumn<int>("readClock");
    QTest::addColumn<int>("readDay");
    QTest::newRow("plain") << "65" << "3" << 65 << 3;
    // Values outside the int range are held at its ends. Wrapping would turn a huge clock into an
    // arbitrary number, possibly a negative one.
    QTest::newRow("beyond the int range") << "9999999999999" << "-9999999999999" << INT_MAX << INT_MIN;
    QTest::newRow("huge reals") << "1e38" << "-1e300" << INT_MAX << INT_MIN;
    // Fractions are cut, not rounded: 600.9 becomes 600.
    QTest::newRow("fraction") << "600.9" << "2.5" << 600 << 2;
    // Text that is no number gives the defaults of a new story, 1170 and 1, and not 0.
    QTest::newRow("texts") << "'abc'" << "'第三天'" << 1170 << 1;
    // A number written as text still counts, with or without spaces around it.
    QTest::newRow("numbers as text") << "'2147483647'" << "' 12 '" << INT_MAX << 12;
}

void TestDatabaseManager::oddStoredNumbers()
{
    QFETCH(QString, clock);
    QFETCH(QString, day);
    QFETCH(int, readClock);
    QFETCH(int, readDay);
    DatabaseManager store;
    QVERIFY(store.open(dbPath()));
    QVERIFY(store.initSchema());
    const int id = store.createSession(setup(QStringLiteral("甲")));
    {
        RawDb raw(dbPath());
        // The values are pasted in as SQL, not bound, so a row can choose the stored type: 65 is a
        // number, while a value in quotes is a text.
        QVERIFY(raw.exec(QStringLiteral("UPDATE sessions SET clock = %1, day = %2").arg(clock, day)));
    }
    SessionInfo info;
    QVERIFY(store.loadSession(id, info));
    QCOMPARE(info.clock, readClock);
    QCOMPARE(info.day, readDay);
}

void TestDatabaseManager::storeTimeToLocal_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("localText");
    QTest::addColumn<bool>("valid");
    QTest::newRow("same day") << "2024-03-01 12:00:00" << "2024-03-01 20:00:00" << true;
    // 20:30 plus eight hours passes midnight, so the date has to move along with the time.
    QTest::newRow("crosses midnight") << "2024-03-01 20:30:00" << "2024-03-02 04:30:00" << true;
    // The T between date and time is accepted as well as the space, while the output has the space
    // in both cases.
    QTest::newRow("crosses the year") << "2024-12-31T23:59:59" << "2025-01-01 07:59:59" << true;
    QTest::newRow("empty") << "" << "" << false;
    // Text that cannot be read as a time is handed back unchanged, so the player sees what was
    // stored and not an empty field.
    QTest::newRow("not a time") << "昨天" << "昨天" << false;
    QTest::newRow("impossible month") << "2024-13-01 00:00:00" << "2024-13-01 00:00:00" << false;
    // A date without a time is not converted, because without an hour there is no telling which
    // local day it falls on.
    QTest::newRow("date only") << "2024-03-01" << "2024-03-01" << false;
}

void TestDatabaseManager::storeTimeToLocal()
{
    QFETCH(QString, stored);
    QFETCH(QString, localText);
    QFETCH(bool, valid);

    // The leading :: is needed because this test has the same name as the function it checks, and
    // inside the class the member would be found first.
    const QDateTime local = ::storeTimeToLocal(stored);
    QCOMPARE(local.isValid(), valid);
    if (valid) {
        // The result must be marked as local time, not merely shifted by eight hours, or later
        // conversions would move it again.
        QCOMPARE(local.timeSpec(), Qt::LocalTime);
        QCOMPARE(local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), localText);
    }
    QCOMPARE(storeTimeToLocalText(stored), localText);
}

// Written out instead of using the shared macro because the program has two roles: the tests, and
// the writer that one of them starts and kills.
int main(int argc, char **argv)
{
    // Checked before anything else, so the child does not go through the test set-up and QTest
    // never sees an argument it does not know.
    if (argc == 3 && qstrcmp(argv[1], "--write-turns") == 0) {
        // The writer has no windows, so the core application is enough; Qt needs one to find its
        // SQLite driver plugin.
        QCoreApplication app(argc, argv);
        return writeTurnsUntilKilled(argv[2]);
    }
    testenv::prepareProcess();
    QApplication app(argc, argv);
    TestDatabaseManager tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_databasemanager.moc"
