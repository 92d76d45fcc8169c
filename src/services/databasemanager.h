#pragma once

#include "services/storyrecords.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

// The local story store: one SQLite file holding every saved story (its set-up,
// story state, clock, day, pin flag, timestamps and owning account) and each
// story's transcript. Every call runs synchronously on the user-interface
// thread; a failing call leaves a readable text in lastError(). The file keeps
// a write-ahead journal: calls grouped in one transaction cost one commit, and
// what was committed survives a killed program.
//
// Stories are scoped per community account by the owner id: the story list and
// the statistics cover only the current owner's rows, while calls that address
// one story by its id reach any row. Rows written while nobody is signed in
// carry owner 0 and pass to the next account that signs in.
//
// The store uses the one connection named "loomery_main"; keep a single
// instance per process.
class DatabaseManager
{
public:
    DatabaseManager() = default;
    ~DatabaseManager();
    DatabaseManager(const DatabaseManager &) = delete;
    DatabaseManager &operator=(const DatabaseManager &) = delete;

    // Opens (creating when missing) the database file at path. Creates the
    // folder that holds it first. False with the driver's text in lastError().
    bool open(const QString &path);
    // Closes the connection and drops it from Qt's connection registry.
    void close();
    bool isOpen() const;

    // Creates the tables and brings an older file's story table up to date.
    // False when the connection is not open, a table cannot be created or a
    // needed column is missing after the upgrade; lastError() says why.
    bool initSchema();

    // Sets the account whose stories are listed and counted and who owns new
    // rows. A new id above 0 adopts every story written while nobody was signed
    // in (owner 0).
    void setOwnerId(int id);
    int ownerId() const { return m_ownerId; }

    // Inserts a new story with the record's set-up texts (null texts become
    // empty), an empty state, clock 1170, day 1, not pinned, the current owner.
    // Returns the new id, or -1. Clears lastError() on success.
    int createSession(const SessionInfo &info);
    // Fills info from the row with that id (of any owner); info.pin is left as
    // the caller had it. False when the row is missing (lastError() is then
    // empty) or the query fails.
    bool loadSession(int id, SessionInfo &info);
    bool renameSession(int id, const QString &title);
    // Marks the story as played now (updated_at = current UTC time).
    bool touchSession(int id);
    // Removes the story and its messages. True also when no such story exists.
    bool deleteSession(int id);
    bool saveClock(int id, int clock, int day);
    bool saveState(int id, const QString &stateJson);
    bool appendMessage(int sessionId, const QString &role, const QString &content);
    // Removes the newest message of that role; succeeds when there is none.
    bool removeLastMessage(int sessionId, const QString &role);

    // One transaction around several calls: nothing of it is visible to
    // other connections, or kept after a rollback, until it is committed.
    // Each reports failure with the reason in lastError(): the store is
    // closed, a transaction is already open (begin), none is open (commit,
    // rollback), or the driver refused. A failed commit rolls back.
    bool beginTransaction();
    bool commitTransaction();
    bool rollbackTransaction();
    bool inTransaction() const { return m_inTransaction; }

    // The current owner's counters; zeros and an empty date when the store is
    // not open or a query fails. lastPlayed is the local date of the most
    // recent play.
    PlayerStats playerStats();
    // The current owner's stories, pinned first, then most recently touched
    // (never touched last), then newest. Only id, title, profile and pin are
    // filled; the rest keep their defaults.
    QList<SessionInfo> listSessions();
    // The story's transcript in insertion order.
    QList<Message> loadMessages(int sessionId);
    // The newest `limit` messages of the story, in insertion order, each with
    // its id. Empty with lastError() set when the query fails.
    QList<Message> loadLatestMessages(int sessionId, int limit);
    // The `limit` messages of the story that came just before the message
    // with id beforeId, in insertion order, each with its id. Both read the
    // story's messages through its index, so their cost does not grow with
    // the length of the story.
    QList<Message> loadMessagesBefore(int sessionId, qint64 beforeId, int limit);
    // The number of stored messages of the story; -1 when the query fails.
    int countMessages(int sessionId);

    struct MessageCount
    {
        int messages = -1;  // -1: the query failed
        int playerLines = 0;
    };
    // How many messages of the story, and how many of them player lines
    // (role "user"), came before the message with id beforeId.
    MessageCount countMessagesBefore(int sessionId, qint64 beforeId);

    QString lastError() const { return m_lastError; }

private:
    // False with the store's own text when no connection is open, so callers
    // get a reason instead of an empty error.
    bool requireOpen();
    // Runs one statement with its values bound in order; false with the
    // driver's text in lastError() when the store is closed or it fails.
    bool execute(const QString &sql, const QVariantList &values = {});
    // Commits or rolls back the open transaction.
    bool endTransaction(bool commit);

    QSqlDatabase m_db;
    QString m_lastError;
    int m_ownerId = 0;
    bool m_inTransaction = false;
};

// Groups the store calls of one step in a transaction. When the store already
// runs one, the group joins it and leaves committing to its owner. A group
// that is neither committed nor joined is rolled back when it goes out of
// scope. When the transaction cannot begin, the calls still run, each
// committed by itself.
class StoreTransaction
{
public:
    explicit StoreTransaction(DatabaseManager &db);
    ~StoreTransaction();
    StoreTransaction(const StoreTransaction &) = delete;
    StoreTransaction &operator=(const StoreTransaction &) = delete;

    // False when the transaction could not begin (joining one counts as begun).
    bool begun() const { return m_owned || m_joined; }
    // Commits the group's own transaction; true when joined. False with the
    // reason in the store's lastError() when the commit failed (it is rolled
    // back then).
    bool commit();

private:
    DatabaseManager &m_db;
    bool m_owned = false;
    bool m_joined = false;
};

// The file name of the story database.
inline constexpr const char *kStoreFileName = "loomery.db";

// Where the story database lives: loomery.db in dataDir, the per-user
// application-data folder. A store that an earlier run left in legacyDir
// (beside the executable) is moved there once, together with its -wal and
// -shm files, when dataDir holds none yet. When that move fails the old file
// stays where it is and is used in place, so no story is lost.
QString prepareStorePath(const QString &dataDir, const QString &legacyDir);

// Store timestamps are SQLite CURRENT_TIMESTAMP texts ("yyyy-MM-dd HH:mm:ss",
// UTC). Returns the moment in local time; invalid when the text does not parse.
QDateTime storeTimeToLocal(const QString &storeTime);
// The same moment as local "yyyy-MM-dd HH:mm:ss" text, so callers can show a
// prefix of it. A text that does not parse comes back unchanged.
QString storeTimeToLocalText(const QString &storeTime);
