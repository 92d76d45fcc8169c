/*
 * Stores stories written as strings of u and a in a database file, reads them back from the newest
 * end and compares the message texts and the counts of what is still unread. Each message text
 * carries its own index, so a correct list is a run of consecutive numbers. In the successful
 * reads, entries() equals the index of the first message in the list. The database is created
 * before and deleted after each test and each data row, so no story carries over.
 */
#include "services/databasemanager.h"
#include "story/turn/unreadhistory.h"
#include "support/testenv.h"

#include <QTemporaryDir>
#include <QtTest/QtTest>

namespace {

// "u" for a player line, "a" for a reply; each message says which one it is.
int storeStory(DatabaseManager &store, const QString &shape)
{
    const int id = store.createSession(SessionInfo());
    for (int i = 0; i < shape.size(); ++i)
        store.appendMessage(id, shape.at(i) == u'u' ? QStringLiteral("user") : QStringLiteral("assistant"),
                            QStringLiteral("m%1").arg(i));
    return id;
}

QStringList contents(const QList<ChatMessage> &history)
{
    QStringList out;
    for (const ChatMessage &m : history)
        out << m.content;
    return out;
}

// The upper bound is left out: numbered(5, 11) gives m5 to m10, and equal bounds give an empty
// list.
QStringList numbered(int from, int to)
{
    QStringList out;
    for (int i = from; i < to; ++i)
        out << QStringLiteral("m%1").arg(i);
    return out;
}

}  // namespace

// Opening a long story reads its newest part; the rest is counted in the
// store and read, a part at a time, when it is needed.
class UnreadHistoryTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void readNewest_data();
    void readNewest();
    void readOlderBackToTheStart();
    void unreadableStore();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<DatabaseManager> m_store;
};

void UnreadHistoryTest::init()
{
    m_store = std::make_unique<DatabaseManager>();
    QVERIFY(m_store->open(m_dir.filePath(QStringLiteral("loomery.db"))));
    QVERIFY(m_store->initSchema());
}

void UnreadHistoryTest::cleanup()
{
    // The store goes first, since some platforms refuse to delete a file that is still open. The
    // directory lasts as long as the test object, so the file has to be removed by hand.
    m_store.reset();
    QFile::remove(m_dir.filePath(QStringLiteral("loomery.db")));
}

void UnreadHistoryTest::readNewest_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("reach");
    QTest::addColumn<int>("firstRead");  // the first message in the list
    QTest::addColumn<int>("unreadLines");

    QTest::newRow("the newest part") << "uauauauaua" << 4 << 40 << 6 << 3;
    QTest::newRow("a short story whole") << "uaua" << 10 << 40 << 0 << 0;
    // The newest five are all replies, so reading goes on back to m2, the last player line. That
    // leaves m0 and m1 unread, one of them a player line.
    QTest::newRow("back to the last player line") << "uauaaaaaaaaa" << 5 << 40 << 2 << 1;
    // The last player line is m2 again, but the smaller reach ends the search first. The list
    // starts at m8 without a player line, and both player lines stay unread.
    QTest::newRow("no further than the reach") << "uauaaaaaaaaaaaaa" << 4 << 6 << 8 << 2;
    QTest::newRow("a story with no player line") << "aaaaaaa" << 3 << 40 << 0 << 0;
    // Reading nothing still succeeds, and the list must come back empty.
    QTest::newRow("an empty story") << "" << 4 << 40 << 0 << 0;
}

void UnreadHistoryTest::readNewest()
{
    QFETCH(QString, shape);
    QFETCH(int, count);
    QFETCH(int, reach);
    QFETCH(int, firstRead);
    QFETCH(int, unreadLines);

    const int id = storeStory(*m_store, shape);
    UnreadHistory unread(*m_store);
    // The list starts with a message of another story, which readNewest must replace rather than
    // add to.
    QList<ChatMessage> history = {ChatMessage{QStringLiteral("user"), QStringLiteral("another story")}};
    QVERIFY(unread.readNewest(id, count, reach, history));
    QCOMPARE(contents(history), numbered(firstRead, int(shape.size())));
    QCOMPARE(unread.entries(), firstRead);
    QCOMPARE(unread.playerLines(), unreadLines);
    for (int i = 0; i < history.size(); ++i)
        QCOMPARE(history.at(i).role, shape.at(firstRead + i) == u'u' ? QStringLiteral("user") : QStringLiteral("assistant"));
}

void UnreadHistoryTest::readOlderBackToTheStart()
{
    // Two player lines in a row, m2 and m3, keep the player count from being simply half of the
    // entries. Of the unread m0 to m7, five are player lines: 0, 2, 3, 5 and 7.
    const int id = storeStory(*m_store, QStringLiteral("uauuauauaua"));
    storeStory(*m_store, QStringLiteral("uauaua"));  // another story's messages after it
    UnreadHistory unread(*m_store);
    QList<ChatMessage> history;
    QVERIFY(unread.readNewest(id, 3, 40, history));
    QCOMPARE(unread.entries(), 8);
    QCOMPARE(unread.playerLines(), 5);

    // Older messages go in front of those already read: m5 to m7 join m8 to m10, leaving m0 to m4
    // with three player lines.
    QCOMPARE(unread.readOlder(3, history), 3);
    QCOMPARE(contents(history), numbered(5, 11));
    QCOMPARE(unread.entries(), 5);
    QCOMPARE(unread.playerLines(), 3);
    QCOMPARE(unread.readOlder(0, history), 0);
    // Asking for more than is left reads what is left.
    QCOMPARE(unread.readOlder(50, history), 5);
    QCOMPARE(contents(history), numbered(0, 11));
    QCOMPARE(unread.entries(), 0);
    QCOMPARE(unread.playerLines(), 0);
    QCOMPARE(unread.readOlder(3, history), 0);
    QCOMPARE(history.size(), 11);

    // Reading the newest part again leaves older messages unread, so the zeros below come from
    // forget() and not from a story already read to its start.
    QVERIFY(unread.readNewest(id, 3, 40, history));
    unread.forget();
    QCOMPARE(unread.entries(), 0);
    QCOMPARE(unread.readOlder(3, history), 0);
}

void UnreadHistoryTest::unreadableStore()
{
    const int id = storeStory(*m_store, QStringLiteral("uaua"));
    // Closing the store after the story is written makes the read itself fail. The old list must
    // be emptied even then, and nothing counted as unread.
    m_store->close();
    UnreadHistory unread(*m_store);
    QList<ChatMessage> history = {ChatMessage{QStringLiteral("user"), QStringLiteral("x")}};
    QVERIFY(!unread.readNewest(id, 3, 40, history));
    QVERIFY(history.isEmpty());
    QCOMPARE(unread.entries(), 0);
}

LOOMERY_TEST_MAIN(UnreadHistoryTest)
#include "tst_unreadhistory.moc"
