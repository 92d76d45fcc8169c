// The per-conversation settings: keys per kind, own id and peer or group,
// drafts kept as typed, blank drafts and empty wallpaper paths removed, and
// nothing stored without a signed-in user.

#include "messages/chatsettings.h"
#include "support/testenv.h"

class TestChatSettings : public QObject
{
    Q_OBJECT

private slots:
    void init() { testenv::clearSettings(); }
    void keysNameKindOwnerAndPeer();
    void nothingWithoutAnOwnId_data();
    void nothingWithoutAnOwnId();
    void draftKeptAsTyped_data();
    void draftKeptAsTyped();
    void unmutingKeepsTheKey();
    void privateAndGroupAndAccountsStayApart();
    void emptyWallpaperPathRemovesTheKey();
};

void TestChatSettings::keysNameKindOwnerAndPeer()
{
    QCOMPARE(chatLocalKey(QStringLiteral("mute"), 12, 34), QStringLiteral("chat/mute/12_34"));
    setChatMuted(12, 34, true, true);
    setChatDraft(12, 34, false, QStringLiteral("hi"));
    setChatWallpaperFile(12, 34, true, QStringLiteral("/w/chat_g_12_34_1.png"));
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("chat/muteGroup/12_34")).toBool(), true);
    QCOMPARE(settings.value(QStringLiteral("chat/draft/12_34")).toString(), QStringLiteral("hi"));
    QCOMPARE(settings.value(QStringLiteral("chat/wallpaperGroup/12_34")).toString(),
             QStringLiteral("/w/chat_g_12_34_1.png"));
}

void TestChatSettings::nothingWithoutAnOwnId_data()
{
    QTest::addColumn<int>("own");
    QTest::addColumn<int>("peer");
    QTest::newRow("no user") << 0 << 34;
    QTest::newRow("negative user") << -1 << 34;
    QTest::newRow("no peer") << 12 << 0;
}

void TestChatSettings::nothingWithoutAnOwnId()
{
    QFETCH(int, own);
    QFETCH(int, peer);
    QSettings().setValue(chatLocalKey(QStringLiteral("mute"), own, peer), true);
    QSettings().setValue(chatLocalKey(QStringLiteral("draft"), own, peer), QStringLiteral("stale"));
    QVERIFY(!chatMuted(own, peer, false));
    QVERIFY(!chatPinned(own, peer, false));
    QVERIFY(chatDraft(own, peer, false).isEmpty());
    testenv::clearSettings();
    setChatMuted(own, peer, false, true);
    setChatDraft(own, peer, false, QStringLiteral("text"));
    QVERIFY(QSettings().allKeys().isEmpty());
}

void TestChatSettings::draftKeptAsTyped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("stored");
    QTest::newRow("words with spaces around") << "  明天见 " << true;
    QTest::newRow("one space after") << "在吗 " << true;
    QTest::newRow("spaces only") << "   " << false;
    QTest::newRow("line breaks and tabs") << "\n\t \n" << false;
    QTest::newRow("empty") << "" << false;
}

void TestChatSettings::draftKeptAsTyped()
{
    QFETCH(QString, text);
    QFETCH(bool, stored);
    setChatDraft(12, 34, false, QStringLiteral("older draft"));
    setChatDraft(12, 34, false, text);
    QCOMPARE(QSettings().contains(QStringLiteral("chat/draft/12_34")), stored);
    QCOMPARE(chatDraft(12, 34, false), stored ? text : QString());
}

void TestChatSettings::unmutingKeepsTheKey()
{
    setChatMuted(12, 34, false, true);
    QVERIFY(chatMuted(12, 34, false));
    setChatMuted(12, 34, false, false);
    QVERIFY(!chatMuted(12, 34, false));
    QVERIFY(QSettings().contains(QStringLiteral("chat/mute/12_34")));
    QCOMPARE(QSettings().value(QStringLiteral("chat/mute/12_34")).toBool(), false);
}

void TestChatSettings::privateAndGroupAndAccountsStayApart()
{
    setChatMuted(12, 5, false, true);
    setChatDraft(12, 5, true, QStringLiteral("群草稿"));
    setChatWallpaperFile(12, 5, false, QStringLiteral("/w/u.png"));
    QSettings().setValue(chatLocalKey(QStringLiteral("pinGroup"), 12, 5), true);
    setChatDraft(99, 5, false, QStringLiteral("另一个账号"));

    QVERIFY(chatMuted(12, 5, false));
    QVERIFY(!chatMuted(12, 5, true));
    QVERIFY(chatPinned(12, 5, true));
    QVERIFY(!chatPinned(12, 5, false));
    QCOMPARE(chatDraft(12, 5, true), QStringLiteral("群草稿"));
    QVERIFY(chatDraft(12, 5, false).isEmpty());
    QCOMPARE(chatDraft(99, 5, false), QStringLiteral("另一个账号"));
    QCOMPARE(chatWallpaperFile(12, 5, false), QStringLiteral("/w/u.png"));
    QVERIFY(chatWallpaperFile(12, 5, true).isEmpty());
    QVERIFY(chatWallpaperFile(99, 5, false).isEmpty());
}

void TestChatSettings::emptyWallpaperPathRemovesTheKey()
{
    setChatWallpaperFile(12, 34, false, QStringLiteral("/w/a.png"));
    setChatWallpaperFile(12, 34, false, QString());
    QVERIFY(!QSettings().contains(QStringLiteral("chat/wallpaper/12_34")));
    QVERIFY(chatWallpaperFile(12, 34, false).isEmpty());
}

LOOMERY_TEST_MAIN(TestChatSettings)

#include "tst_chatsettings.moc"
