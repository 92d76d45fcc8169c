/*
 * Keeps stories and their messages in one SQLite file and reads them back for lists, paging and
 * statistics. A caller first settles the file's place with prepareStorePath, then opens it and
 * runs initSchema before other work, since that step creates tables and adds the columns later
 * statements name. Calls share one connection, the last error text, the current owner id and a
 * flag for an open transaction. Failures are returned as false, -1 or an empty result, in most
 * cases with the text in m_lastError. StoreTransaction groups several calls, and nested groups
 * join the outer one.
 */
#include "services/databasemanager.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Qt keeps connections in a registry by name for the whole process. As the name is fixed, no more
// than one DatabaseManager may be open at a time.
const QString kConnectionName = QStringLiteral("loomery_main");
// The shape SQLite gives CURRENT_TIMESTAMP, 19 characters long. It is used for writing local
// times, not for parsing.
const QString kStoreTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Run in this order on every initSchema. IF NOT EXISTS leaves an existing table in its old shape,
// so a column added only here would never reach older files; it needs an entry in kMigrations too.
// The owner_id column exists only there, and even a new file gets it that way.
const char *const kCreateStatements[] = {
    "CREATE TABLE IF NOT EXISTS sessions (  id INTEGER PRIMARY KEY AUTOINCREMENT,  scene_id INTEGER "
    "NOT NULL DEFAULT 0,  profile TEXT NOT NULL DEFAULT '',  title TEXT NOT NULL DEFAULT '',  preset "
    "TEXT NOT NULL DEFAULT '',  speaker TEXT NOT NULL DEFAULT '',  persona TEXT NOT NULL DEFAULT '',  "
    "world TEXT NOT NULL DEFAULT '',  goal TEXT NOT NULL DEFAULT '',  state_json TEXT NOT NULL DEFAULT "
    "'',  clock INTEGER NOT NULL DEFAULT 1170,  day INTEGER NOT NULL DEFAULT 1,  pin INTEGER NOT NULL "
    "DEFAULT 0,  created_at TEXT DEFAULT CURRENT_TIMESTAMP,  updated_at TEXT DEFAULT "
    "CURRENT_TIMESTAMP)",
    "CREATE TABLE IF NOT EXISTS messages (  id INTEGER PRIMARY KEY AUTOINCREMENT,  session_id "
    "INTEGER NOT NULL,  role TEXT NOT NULL,  content TEXT NOT NULL,  created_at TEXT DEFAULT "
    "CURRENT_TIMESTAMP)",
    "CREATE TABLE IF NOT EXISTS memories (  id INTEGER PRIMARY KEY AUTOINCREMENT,  content TEXT NOT "
    "NULL,  created_at TEXT DEFAULT CURRENT_TIMESTAMP)",
    "CREATE TABLE IF NOT EXISTS community_posts (  id INTEGER PRIMARY KEY AUTOINCREMENT,  author "
    "TEXT NOT NULL DEFAULT '',  title TEXT NOT NULL DEFAULT '',  body TEXT NOT NULL DEFAULT '',  kind "
    "TEXT NOT NULL DEFAULT 'post',  tag TEXT NOT NULL DEFAULT '',  likes INTEGER NOT NULL DEFAULT 0,  "
    "liked INTEGER NOT NULL DEFAULT 0,  created_at TEXT DEFAULT CURRENT_TIMESTAMP)",
    "CREATE TABLE IF NOT EXISTS community_comments (  id INTEGER PRIMARY KEY AUTOINCREMENT,  post_id "
    "INTEGER NOT NULL,  author TEXT NOT NULL DEFAULT '',  body TEXT NOT NULL DEFAULT '',  created_at "
    "TEXT DEFAULT CURRENT_TIMESTAMP)",
    "CREATE TABLE IF NOT EXISTS community_follows (  author TEXT PRIMARY KEY,  created_at TEXT "
    "DEFAULT CURRENT_TIMESTAMP)",
};

// Columns that older files lack, with the statement that adds each. On a file
// that already has a column its statement fails with "duplicate column", which
// is expected.
struct Migration
{
    // Must equal the column name in the statement, since initSchema looks for this name in the
    // finished table.
    const char *column;
    const char *statement;
};

// SQLite requires a constant default for an added NOT NULL column, so existing rows get that
// value. The added updated_at has no default, because CURRENT_TIMESTAMP is not allowed there; old
// rows hold NULL, and the queries that read it use COALESCE to fall back on created_at.
const Migration kMigrations[] = {
    {"title", "ALTER TABLE sessions ADD COLUMN title TEXT NOT NULL DEFAULT ''"},
    {"preset", "ALTER TABLE sessions ADD COLUMN preset TEXT NOT NULL DEFAULT ''"},
    {"speaker", "ALTER TABLE sessions ADD COLUMN speaker TEXT NOT NULL DEFAULT ''"},
    {"persona", "ALTER TABLE sessions ADD COLUMN persona TEXT NOT NULL DEFAULT ''"},
    {"world", "ALTER TABLE sessions ADD COLUMN world TEXT NOT NULL DEFAULT ''"},
    {"goal", "ALTER TABLE sessions ADD COLUMN goal TEXT NOT NULL DEFAULT ''"},
    {"state_json", "ALTER TABLE sessions ADD COLUMN state_json TEXT NOT NULL DEFAULT ''"},
    {"clock", "ALTER TABLE sessions ADD COLUMN clock INTEGER NOT NULL DEFAULT 1170"},
    {"day", "ALTER TABLE sessions ADD COLUMN day INTEGER NOT NULL DEFAULT 1"},
    {"pin", "ALTER TABLE sessions ADD COLUMN pin INTEGER NOT NULL DEFAULT 0"},
    {"updated_at", "ALTER TABLE sessions ADD COLUMN updated_at TEXT"},
    {"owner_id", "ALTER TABLE sessions ADD COLUMN owner_id INTEGER NOT NULL DEFAULT 0"},
};

// Older files lack these indexes; without the first every story's load scans
// all messages of every story, without the second counting a story's player
// lines reads every message of it.
const char *const kMessagesIndexes[] = {
    "CREATE INDEX IF NOT EXISTS messages_by_session ON messages (session_id, id)",
    "CREATE INDEX IF NOT EXISTS messages_by_role ON messages (session_id, role, id)",
};

// A null text binds as SQL NULL, which every text column refuses; a null text
// means the empty text here.
QString textValue(const QString &text)
{
    // The literal "" is empty but not null, which is the difference the database driver sees.
    return text.isNull() ? QStringLiteral("") : text;
}

// Prepares sql on the connection and binds values in order; false with the
// error in query when preparing or running fails.
bool run(QSqlQuery &query, const QString &sql, const QVariantList &values = {})
{
    // A failed prepare leaves its error in query just as a failed exec does, so callers read
    // errorText(query) without knowing which step failed.
    if (!query.prepare(sql))
        return false;
    for (const QVariant &value : values)
        query.addBindValue(value);
    return query.exec();
}

QString errorText(const QSqlQuery &query)
{
    return query.lastError().text();
}

// A stored integer read back. The columns are declared INTEGER, but a file
// written by anyone else may hold a real number or a text there: such a value
// is kept within the int range instead of wrapping, and one that is no number
// at all gives fallback.
int storedInt(const QVariant &value, int fallback)
{
    // Reading as a double first lets a stored 2.7 come back as 2 and 3000000000 as 2147483647,
    // while the text "abc" gives fallback.
    bool ok = false;
    const double number = value.toDouble(&ok);
    // NaN has to be caught here: clamp would let it through, and converting it to int is
    // undefined.
    if (!ok || std::isnan(number))
        return fallback;
    return int(std::clamp(number, double(INT_MIN), double(INT_MAX)));
}

// The write-ahead journal's files beside the store file.
const char *const kCompanionSuffixes[] = {"-wal", "-shm"};

}  // namespace

DatabaseManager::~DatabaseManager()
{
    // An open transaction is rolled back by close, so work that was not committed is lost when the
    // manager goes away.
    close();
}

// May be called again to switch files, since the previous connection is closed first. On false the
// reason is in m_lastError. The tables are not touched here; that is the job of initSchema.
bool DatabaseManager::open(const QString &path)
{
    close();

    const QString folder = QFileInfo(path).absolutePath();
    // SQLite creates a missing file but not its folders. If making the folder fails, the open
    // below fails and reports it.
    if (!folder.isEmpty())
        QDir().mkpath(folder);

    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnectionName);
    m_db.setDatabaseName(path);
    if (!m_db.open()) {
        m_lastError = m_db.lastError().text();
        return false;
    }
    // A write-ahead journal with normal synchronisation: a commit costs no
    // disk flush of its own, and a killed program still keeps every committed
    // transaction (only a power cut may take back the last ones). A file that
    // cannot switch (read-only media, not a database) keeps its journal; the
    // schema set-up reports what matters.
    QSqlQuery pragma(m_db);
    run(pragma, QStringLiteral("PRAGMA journal_mode = WAL"));
    run(pragma, QStringLiteral("PRAGMA synchronous = NORMAL"));
    return true;
}

// Can be called in any state, also twice or after a failed open.
void DatabaseManager::close()
{
    // Done while the connection still works, so the transaction ends by an explicit rollback.
    if (m_inTransaction && m_db.isOpen())
        m_db.rollback();
    m_inTransaction = false;
    if (m_db.isOpen())
        m_db.close();
    // The member must let go of the connection before removeDatabase: Qt warns when a name is
    // removed while a handle to it is still held. It also frees the name for the next open.
    m_db = QSqlDatabase();
    if (QSqlDatabase::contains(kConnectionName))
        QSqlDatabase::removeDatabase(kConnectionName);
}

bool DatabaseManager::isOpen() const
{
    return m_db.isOpen();
}

// The first step of the methods that report errors, so a call without an open file gives a message
// instead of a driver error.
bool DatabaseManager::requireOpen()
{
    if (m_db.isOpen())
        return true;
    m_lastError = QStringLiteral("数据库还没打开");
    return false;
}

// True means that the statement ran, not that it changed a row: an UPDATE for an unknown id also
// succeeds. A success leaves an older m_lastError in place, so the text counts only after a false
// result.
bool DatabaseManager::execute(const QString &sql, const QVariantList &values)
{
    if (!requireOpen())
        return false;
    QSqlQuery query(m_db);
    if (!run(query, sql, values)) {
        m_lastError = errorText(query);
        return false;
    }
    return true;
}

// Needs an open connection and can be run on every start: tables, columns and indexes that exist
// already are left alone. It works in the order tables, columns, check, indexes, because each step
// relies on the one before.
bool DatabaseManager::initSchema()
{
    if (!requireOpen())
        return false;

    for (const char *statement : kCreateStatements) {
        QSqlQuery query(m_db);
        if (!run(query, QString::fromLatin1(statement))) {
            m_lastError = errorText(query);
            return false;
        }
    }

    // Gets one entry for each migration, an empty one on success, so that entry i belongs to
    // kMigrations[i] in the check below.
    QStringList migrationErrors;
    for (const Migration &migration : kMigrations) {
        QSqlQuery query(m_db);
        migrationErrors << (run(query, QString::fromLatin1(migration.statement)) ? QString()
                                                                                 : errorText(query));
    }

    // A migration that failed for any reason but an existing column (a
    // read-only file, a full disk) leaves a table that every later statement
    // trips over: report it now rather than pretend the store is ready.
    QSqlQuery columns(m_db);
    if (!run(columns, QStringLiteral("PRAGMA table_info(sessions)"))) {
        m_lastError = errorText(columns);
        return false;
    }
    // Each row of table_info describes one column, with its name at position 1.
    QSet<QString> present;
    while (columns.next())
        present.insert(columns.value(1).toString());
    // The columns found decide, not the errors. On a new file the "title" statement fails as a
    // duplicate, but the column is present and the error is dropped; only a column that is really
    // missing stops the set-up.
    for (qsizetype i = 0; i < qsizetype(std::size(kMigrations)); ++i) {
        if (!present.contains(QString::fromLatin1(kMigrations[i].column))) {
            m_lastError = migrationErrors.at(i);
            // Covers a statement that reported no error although its column is missing, so that a
            // false result does not come with an empty message.
            if (m_lastError.isEmpty())
                m_lastError = QStringLiteral("sessions 表缺少 %1 列").arg(QLatin1String(kMigrations[i].column));
            return false;
        }
    }

    // Not needed for the store to work: a file that cannot take it (read-only
    // media) is only slower.
    for (const char *statement : kMessagesIndexes) {
        QSqlQuery index(m_db);
        run(index, QString::fromLatin1(statement));
    }
    return true;
}

// Does not nest: a second begin is refused and leaves the first running. Code that may be called
// inside a transaction uses StoreTransaction, which joins the running one.
bool DatabaseManager::beginTransaction()
{
    if (!requireOpen())
        return false;
    if (m_inTransaction) {
        m_lastError = QStringLiteral("已经有一个事务在进行");
        return false;
    }
    if (!m_db.transaction()) {
        m_lastError = m_db.lastError().text();
        return false;
    }
    m_inTransaction = true;
    return true;
}

bool DatabaseManager::commitTransaction()
{
    return endTransaction(true);
}

bool DatabaseManager::rollbackTransaction()
{
    return endTransaction(false);
}

// Shared end for commit and rollback. Without a running transaction it fails with a message and
// leaves the database alone.
bool DatabaseManager::endTransaction(bool commit)
{
    if (!requireOpen())
        return false;
    if (!m_inTransaction) {
        m_lastError = QStringLiteral("没有进行中的事务");
        return false;
    }
    // Cleared before the attempt, so the manager counts the transaction as over whatever the
    // outcome, and a new one can be started.
    m_inTransaction = false;
    if (commit ? m_db.commit() : m_db.rollback())
        return true;
    // Read before the rollback below, which could replace the commit's error with its own.
    m_lastError = m_db.lastError().text();
    // SQLite keeps a transaction open when its commit fails; take it back so
    // the connection is usable again.
    if (commit)
        m_db.rollback();
    return false;
}

// Sets whose stories createSession, listSessions and playerStats work with. A positive id also
// takes over the stories without an owner: with id 7, each row with owner_id 0 becomes 7, and a
// later switch to 9 finds none left. The file has to be open and its schema ready by then, because
// a repeated call with the same id returns at once.
void DatabaseManager::setOwnerId(int id)
{
    if (id == m_ownerId)
        return;
    m_ownerId = id;
    // With 0 or less there is no owner to hand the stories to; the id is stored all the same.
    if (id <= 0 || !m_db.isOpen())
        return;

    QSqlQuery adopt(m_db);
    run(adopt, QStringLiteral("UPDATE sessions SET owner_id = ? WHERE owner_id = 0"), {id});
}

// Returns the new row's id, or -1 on failure. The clock, day and state in info are not used: a
// story starts with the fixed values in the statement, and later values come through saveClock and
// saveState.
int DatabaseManager::createSession(const SessionInfo &info)
{
    if (!requireOpen())
        return -1;
    QSqlQuery query(m_db);
    // The eight question marks are filled in the order of the list, so a new column has to be
    // added at the same place in both.
    const bool ok = run(query,
                        QStringLiteral("INSERT INTO sessions (scene_id, profile, title, preset, speaker, "
                                       "persona, world, goal, state_json, clock, day, owner_id) VALUES "
                                       "(0, ?, ?, ?, ?, ?, ?, ?, '', 1170, 1, ?)"),
                        {textValue(info.profile), textValue(info.title), textValue(info.preset),
                         textValue(info.speaker), textValue(info.persona), textValue(info.world),
                         textValue(info.goal), m_ownerId});
    if (!ok) {
        m_lastError = errorText(query);
        return -1;
    }
    m_lastError.clear();
    return query.lastInsertId().toInt();
}

// Looks up by id alone, without regard to the owner. When it returns false, info is unchanged.
bool DatabaseManager::loadSession(int id, SessionInfo &info)
{
    if (!requireOpen())
        return false;
    QSqlQuery query(m_db);
    if (!run(query,
             QStringLiteral("SELECT id, title, profile, preset, speaker, persona, world, goal, state_json, "
                            "clock, day, created_at, COALESCE(updated_at, created_at) FROM sessions "
                            "WHERE id = ?"),
             {id})) {
        m_lastError = errorText(query);
        return false;
    }
    // As nothing went wrong in the statement, the error text is empty for an unknown id. That lets
    // a caller tell a missing story from a failed read.
    if (!query.next()) {
        // The statement ran; there is simply no such story.
        m_lastError = errorText(query);
        return false;
    }
    info.id = query.value(0).toInt();
    info.title = query.value(1).toString();
    info.profile = query.value(2).toString();
    info.preset = query.value(3).toString();
    info.speaker = query.value(4).toString();
    info.persona = query.value(5).toString();
    info.world = query.value(6).toString();
    info.goal = query.value(7).toString();
    info.stateJson = query.value(8).toString();
    // The value already in info serves as fallback, so an unreadable clock or day keeps what the
    // caller passed in.
    info.clock = storedInt(query.value(9), info.clock);
    info.day = storedInt(query.value(10), info.day);
    info.createdAt = query.value(11).toString();
    info.updatedAt = query.value(12).toString();
    return true;
}

// Does not change updated_at, so a renamed story keeps its place in listSessions.
bool DatabaseManager::renameSession(int id, const QString &title)
{
    return execute(QStringLiteral("UPDATE sessions SET title = ? WHERE id = ?"), {textValue(title), id});
}

// Moves a story up in listSessions. The other writing methods here, appendMessage included, leave
// updated_at alone, so the caller decides what counts as activity.
bool DatabaseManager::touchSession(int id)
{
    return execute(QStringLiteral("UPDATE sessions SET updated_at = CURRENT_TIMESTAMP WHERE id = ?"), {id});
}

// The messages need a statement of their own, because the tables have no foreign key that would
// delete them along with the story. No transaction is started here; a caller that needs both
// deletes as one unit puts a StoreTransaction around the call.
bool DatabaseManager::deleteSession(int id)
{
    if (!requireOpen())
        return false;
    QSqlQuery messages(m_db);
    run(messages, QStringLiteral("DELETE FROM messages WHERE session_id = ?"), {id});
    return execute(QStringLiteral("DELETE FROM sessions WHERE id = ?"), {id});
}

// Stores both numbers as given; limiting to the int range happens on reading, in storedInt.
bool DatabaseManager::saveClock(int id, int clock, int day)
{
    return execute(QStringLiteral("UPDATE sessions SET clock = ?, day = ? WHERE id = ?"), {clock, day, id});
}

bool DatabaseManager::saveState(int id, const QString &stateJson)
{
    return execute(QStringLiteral("UPDATE sessions SET state_json = ? WHERE id = ?"), {textValue(stateJson), id});
}

// The growing id of the new row is the order of the conversation; the loaders sort by it and not
// by created_at, which has a resolution of one second.
bool DatabaseManager::appendMessage(int sessionId, const QString &role, const QString &content)
{
    return execute(QStringLiteral("INSERT INTO messages (session_id, role, content) VALUES (?, ?, ?)"),
                   {sessionId, textValue(role), textValue(content)});
}

// Takes the newest message of that role, not the newest of the story: with message 10 from "user"
// and 11 from another role, "user" deletes 10. If none matches, the inner query gives NULL,
// nothing is deleted and the result is still true.
bool DatabaseManager::removeLastMessage(int sessionId, const QString &role)
{
    return execute(QStringLiteral("DELETE FROM messages WHERE id = (SELECT id FROM messages WHERE session_id = ? "
                                  "AND role = ? ORDER BY id DESC LIMIT 1)"),
                   {sessionId, textValue(role)});
}

// Errors are not reported: a query that fails leaves its part of the result at the default, and
// the other part is still filled.
PlayerStats DatabaseManager::playerStats()
{
    PlayerStats stats;
    if (!m_db.isOpen())
        return stats;

    QSqlQuery stories(m_db);
    // COUNT and MAX give one row even without stories. MAX is then NULL, which reads as an empty
    // text and leaves lastPlayed empty.
    if (run(stories,
            QStringLiteral("SELECT COUNT(*), MAX(COALESCE(updated_at, created_at)) FROM sessions "
                           "WHERE owner_id = ?"),
            {m_ownerId})
        && stories.next()) {
        stats.stories = stories.value(0).toInt();
        const QString latest = stories.value(1).toString();
        const QDateTime local = storeTimeToLocal(latest);
        // The day is that of the local zone: a story stored at 23:30 UTC counts for the next day
        // in a zone eight hours ahead. If the text cannot be read as a time, its first ten
        // characters are used.
        stats.lastPlayed = local.isValid() ? local.toString(QStringLiteral("yyyy-MM-dd")) : latest.left(10);
    }

    QSqlQuery turns(m_db);
    // Messages carry no owner, so the join finds it through their story. A turn is a message with
    // the role "user"; answers are not counted.
    if (run(turns,
            QStringLiteral("SELECT COUNT(*) FROM messages INNER JOIN sessions ON sessions.id = "
                           "messages.session_id WHERE sessions.owner_id = ? AND messages.role = ?"),
            {m_ownerId, QStringLiteral("user")})
        && turns.next()) {
        stats.turns = turns.value(0).toInt();
    }
    return stats;
}

// Fills only id, title, profile and pin; loadSession reads the rest. An empty list can mean no
// stories or a failed query.
QList<SessionInfo> DatabaseManager::listSessions()
{
    QList<SessionInfo> sessions;
    if (!requireOpen())
        return sessions;
    QSqlQuery query(m_db);
    // Pinned stories come first, then the most recently updated. The id settles ties, which happen
    // because the times have whole seconds.
    if (!run(query,
             QStringLiteral("SELECT id, title, profile, pin FROM sessions WHERE owner_id = ? "
                            "ORDER BY pin DESC, updated_at DESC, id DESC"),
             {m_ownerId})) {
        m_lastError = errorText(query);
        return sessions;
    }
    while (query.next()) {
        SessionInfo info;
        info.id = query.value(0).toInt();
        info.title = query.value(1).toString();
        info.profile = query.value(2).toString();
        info.pin = query.value(3).toInt() != 0;
        sessions.append(info);
    }
    return sessions;
}

// Reads the whole story, oldest first, without setting the message id. For paging use
// loadLatestMessages, which sets it.
QList<Message> DatabaseManager::loadMessages(int sessionId)
{
    QList<Message> messages;
    if (!requireOpen())
        return messages;
    QSqlQuery query(m_db);
    if (!run(query, QStringLiteral("SELECT role, content FROM messages WHERE session_id = ? ORDER BY id"),
             {sessionId})) {
        m_lastError = errorText(query);
        return messages;
    }
    while (query.next())
        messages.append(Message{query.value(0).toString(), query.value(1).toString()});
    return messages;
}

namespace {

// The rows of a query that reads messages newest first, in insertion order.
QList<Message> messagesNewestFirst(QSqlQuery &query)
{
    QList<Message> messages;
    // Expects the columns in the order id, role, content, so both callers must keep that order in
    // their SELECT.
    while (query.next())
        messages.append(Message{query.value(1).toString(), query.value(2).toString(), query.value(0).toLongLong()});
    // Rows read as 9, 8, 7 are returned as 7, 8, 9.
    std::reverse(messages.begin(), messages.end());
    return messages;
}

}  // namespace

// Sorting downwards with a limit picks the newest messages; sorting upwards would pick the oldest.
// messagesNewestFirst then restores reading order.
QList<Message> DatabaseManager::loadLatestMessages(int sessionId, int limit)
{
    if (!requireOpen())
        return {};
    QSqlQuery query(m_db);
    // The rows are read once from first to last, so Qt need not keep earlier ones for stepping
    // back. It has to be set before the query runs.
    query.setForwardOnly(true);
    // SQLite takes a negative LIMIT as no limit at all, so the value is raised to at least 0,
    // which gives an empty list.
    if (!run(query,
             QStringLiteral("SELECT id, role, content FROM messages WHERE session_id = ? ORDER BY id DESC LIMIT ?"),
             {sessionId, std::max(0, limit)})) {
        m_lastError = errorText(query);
        return {};
    }
    return messagesNewestFirst(query);
}

// Pages backwards: the caller passes the id of the oldest message it has. With ids 1 to 10 and a
// limit of 4, loadLatestMessages gives 7 to 10, and a call with 7 gives 3 to 6. The comparison is
// strict, so no message appears twice.
QList<Message> DatabaseManager::loadMessagesBefore(int sessionId, qint64 beforeId, int limit)
{
    if (!requireOpen())
        return {};
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!run(query,
             QStringLiteral("SELECT id, role, content FROM messages WHERE session_id = ? AND id < ? "
                            "ORDER BY id DESC LIMIT ?"),
             {sessionId, beforeId, std::max(0, limit)})) {
        m_lastError = errorText(query);
        return {};
    }
    return messagesNewestFirst(query);
}

// Counts what lies before a page, in total and for the role "user". The result is filled after
// both queries have succeeded, so a failure gives the default counts and never a mix.
DatabaseManager::MessageCount DatabaseManager::countMessagesBefore(int sessionId, qint64 beforeId)
{
    MessageCount count;
    if (!requireOpen())
        return count;
    // Each count reads an index alone, not the messages.
    QSqlQuery messages(m_db);
    QSqlQuery lines(m_db);
    if (!run(messages, QStringLiteral("SELECT COUNT(*) FROM messages WHERE session_id = ? AND id < ?"),
             {sessionId, beforeId})
        || !messages.next()) {
        m_lastError = errorText(messages);
        return count;
    }
    if (!run(lines,
             QStringLiteral("SELECT COUNT(*) FROM messages WHERE session_id = ? AND role = 'user' AND id < ?"),
             {sessionId, beforeId})
        || !lines.next()) {
        m_lastError = errorText(lines);
        return count;
    }
    count.messages = messages.value(0).toInt();
    count.playerLines = lines.value(0).toInt();
    return count;
}

// Returns -1 on failure, so that 0 always means a story without messages.
int DatabaseManager::countMessages(int sessionId)
{
    if (!requireOpen())
        return -1;
    QSqlQuery query(m_db);
    if (!run(query, QStringLiteral("SELECT COUNT(*) FROM messages WHERE session_id = ?"), {sessionId})
        || !query.next()) {
        m_lastError = errorText(query);
        return -1;
    }
    return query.value(0).toInt();
}

// Joins a running transaction or starts its own. If starting fails, neither flag is set and commit
// will return false.
StoreTransaction::StoreTransaction(DatabaseManager &db) : m_db(db)
{
    if (db.inTransaction())
        m_joined = true;
    else
        m_owned = db.beginTransaction();
}

// Leaving the scope without commit takes back everything, but only for the object that began the
// transaction; a joined one leaves the outcome to the outer.
StoreTransaction::~StoreTransaction()
{
    if (m_owned)
        m_db.rollbackTransaction();
}

// In a joined object nothing is written yet: true just means that the outer object goes on, and
// its commit decides. After a failed start the result is false.
bool StoreTransaction::commit()
{
    if (!m_owned)
        return m_joined;
    // Cleared first, so the destructor does not roll back a transaction that has already ended.
    m_owned = false;
    return m_db.commitTransaction();
}

// Returns the path to open and moves an older store into dataDir when needed. It has to run before
// DatabaseManager::open, as the files must not be in use during the move. Whatever fails, the
// returned path points to where the store is meant to be used, with the old place as fallback.
QString prepareStorePath(const QString &dataDir, const QString &legacyDir)
{
    const QString name = QString::fromLatin1(kStoreFileName);
    const QString legacy = legacyDir.isEmpty() ? QString() : QDir(legacyDir).filePath(name);
    // Without a data folder nothing is moved. If both folders are empty, the bare file name
    // remains, which is relative to the working directory.
    if (dataDir.isEmpty())
        return legacy.isEmpty() ? name : legacy;
    const QString target = QDir(dataDir).filePath(name);
    // Nothing to move: no old folder, a store already at the new place, which is never
    // overwritten, no old file, or both paths naming the same file.
    if (legacy.isEmpty() || QFileInfo::exists(target) || !QFileInfo(legacy).isFile()
        || QFileInfo(legacy).absoluteFilePath() == QFileInfo(target).absoluteFilePath())
        return target;

    if (!QDir().mkpath(dataDir))
        return legacy;
    // Journal files without their store belong to nothing; left in place they
    // would be read into the store that moves in.
    for (const char *suffix : kCompanionSuffixes)
        QFile::remove(target + QLatin1String(suffix));

    // The store and its journal move together or not at all: committed
    // stories may still sit in the journal.
    QStringList moved;
    bool ok = QFile::rename(legacy, target);
    // The empty entry stands for the store file itself, so the undo loop can treat it like the
    // files with a suffix.
    if (ok)
        moved << QString();
    for (const char *suffix : kCompanionSuffixes) {
        const QString from = legacy + QLatin1String(suffix);
        // After one failure the remaining files stay where they are. A missing journal file is
        // normal and no failure.
        if (!ok || !QFileInfo::exists(from))
            continue;
        ok = QFile::rename(from, target + QLatin1String(suffix));
        if (ok)
            moved << QLatin1String(suffix);
    }
    if (ok)
        return target;
    // Puts back just what was moved, so store and journal are together again in the old folder,
    // whose path is returned.
    for (const QString &suffix : moved)
        QFile::rename(target + suffix, legacy + suffix);
    return legacy;
}

// Gives an invalid QDateTime for text it cannot read, which callers test with isValid.
QDateTime storeTimeToLocal(const QString &storeTime)
{
    // Read the fields as UTC directly: parsing as local time first would lose
    // wall times that fall into a daylight-saving gap.
    const QString text = storeTime.trimmed();
    // Exactly 19 characters with a blank or "T" in the middle. A trailing "Z" makes 20 and is
    // refused, as are fractions of a second.
    if (text.size() != 19 || (text.at(10) != QLatin1Char(' ') && text.at(10) != QLatin1Char('T')))
        return {};
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC).toLocalTime();
}

// Text that is no store time is returned unchanged, so a display shows the original instead of
// nothing.
QString storeTimeToLocalText(const QString &storeTime)
{
    const QDateTime local = storeTimeToLocal(storeTime);
    return local.isValid() ? local.toString(kStoreTimeFormat) : storeTime;
}
