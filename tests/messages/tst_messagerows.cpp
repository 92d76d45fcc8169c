// What the messages page's rows are made from: the lists read up to their
// bounds, each entry with the account's pin, mute and draft in the lists'
// order, and the stamps that decide which rows a refresh makes again.

#include "messages/chatsettings.h"
#include "messages/messagerows.h"
#include "support/testenv.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QtTest/QtTest>

namespace {

QJsonObject conversation(int id, const QString &lastAt)
{
    return QJsonObject{{"user", QJsonObject{{"id", id}, {"nickname", QStringLiteral("人%1").arg(id)}}},
                       {"lastBody", "在吗"},
                       {"lastAt", lastAt}};
}

ConversationRow row()
{
    ConversationRow r;
    r.entry.userId = 4;
    r.entry.nickname = QStringLiteral("阿博");
    r.entry.unread = 2;
    r.entry.lastBody = QStringLiteral("在吗");
    r.entry.lastAt = QStringLiteral("2024-05-01 10:00:00");
    return r;
}

}  // namespace

class TestMessageRows : public QObject
{
    Q_OBJECT

private slots:
    void init() { testenv::clearSettings(); }
    void listsAreReadUpToTheirBounds();
    void rowsCarryTheAccountsFlagsInListOrder();
    void stampChangesWithWhatTheRowShows_data();
    void stampChangesWithWhatTheRowShows();
};

void TestMessageRows::listsAreReadUpToTheirBounds()
{
    QJsonArray people;
    QJsonArray rooms;
    QJsonArray follows;
    for (int i = 0; i < 5000; ++i) {
        people.append(conversation(i + 1, QString()));
        rooms.append(QJsonObject{{"id", i + 1}});
        follows.append(QJsonObject{{"id", i % 7 == 3 ? 0 : i + 1}, {"nickname", QStringLiteral(" 友%1 ").arg(i)}});
    }
    const QList<ConversationSummary> conversations = conversationsFromReply({{"conversations", people}});
    QCOMPARE(conversations.size(), kConversationListBound);
    QCOMPARE(conversations.last().userId, kConversationListBound);  // the first ones: the newest
    const QList<GroupSummary> groups = groupsFromReply({{"groups", rooms}});
    QCOMPARE(groups.size(), kGroupListBound);
    QCOMPARE(groups.last().id, kGroupListBound);

    const FriendList friends = friendsFromReply({{"users", follows}});
    QCOMPARE(friends.sent, 5000);
    // Of the first 2,000 sent, those with an id.
    QCOMPARE(friends.users.size(), 2000 - 2000 / 7 - (2000 % 7 > 3 ? 1 : 0));
    QCOMPARE(friends.users.first().name, QStringLiteral("友0"));
    QCOMPARE(friends.users.last().id, 2000);
}

void TestMessageRows::rowsCarryTheAccountsFlagsInListOrder()
{
    const QList<ConversationSummary> entries =
        conversationsFromReply({{"conversations", QJsonArray{conversation(5, "2024-05-03"), conversation(0, "2024-05-04"),
                                                             conversation(6, "2024-05-02"), conversation(7, "2024-05-01")}}});
    QSettings().setValue(chatLocalKey(QStringLiteral("pin"), 12, 7), true);
    setChatMuted(12, 6, false, true);
    setChatDraft(12, 5, false, QStringLiteral("没写完"));
    setChatMuted(13, 5, false, true);  // another account's

    const QList<ConversationRow> rows = conversationRows(entries, 12);
    QCOMPARE(rows.size(), 3);  // the entry without an id is left out
    QCOMPARE(rows.at(0).entry.userId, 7);
    QVERIFY(rows.at(0).flags.pinned);
    QCOMPARE(rows.at(1).entry.userId, 5);
    QCOMPARE(rows.at(1).flags.draft, QStringLiteral("没写完"));
    QVERIFY(!rows.at(1).flags.muted);
    QCOMPARE(rows.at(2).entry.userId, 6);
    QVERIFY(rows.at(2).flags.muted && !rows.at(2).flags.pinned);

    // Nobody signed in: no flags, the service's order by time.
    const QList<ConversationRow> nobody = conversationRows(entries, 0);
    QCOMPARE(nobody.at(0).entry.userId, 5);
    QVERIFY(!nobody.at(0).flags.pinned && nobody.at(0).flags.draft.isEmpty());
}

void TestMessageRows::stampChangesWithWhatTheRowShows_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<bool>("differs");
    QTest::newRow("nothing") << 0 << false;
    QTest::newRow("one more unread") << 1 << true;
    QTest::newRow("a new last message") << 2 << true;
    QTest::newRow("pinned") << 3 << true;
    QTest::newRow("muted") << 4 << true;
    QTest::newRow("a draft") << 5 << true;
    QTest::newRow("online") << 6 << true;
    QTest::newRow("a new avatar") << 7 << true;
    QTest::newRow("another theme") << 8 << true;
}

void TestMessageRows::stampChangesWithWhatTheRowShows()
{
    QFETCH(int, change);
    QFETCH(bool, differs);
    ConversationRow changed = row();
    QString theme = QStringLiteral("mist");
    switch (change) {
    case 1: ++changed.entry.unread; break;
    case 2: changed.entry.lastBody = QStringLiteral("新的"); break;
    case 3: changed.flags.pinned = true; break;
    case 4: changed.flags.muted = true; break;
    case 5: changed.flags.draft = QStringLiteral("草稿"); break;
    case 6: changed.entry.online = true; break;
    case 7: changed.entry.avatarVersion = 3; break;
    case 8: theme = QStringLiteral("starry"); break;
    default: break;
    }
    QCOMPARE(rowStamp(changed, theme) != rowStamp(row(), QStringLiteral("mist")), differs);
}

LOOMERY_TEST_MAIN(TestMessageRows)
#include "tst_messagerows.moc"
