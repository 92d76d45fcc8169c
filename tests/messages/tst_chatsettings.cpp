// The per-conversation settings: their keys, their defaults, and that the
// values of different conversations, kinds and accounts never mix.

#include "messages/chatsettings.h"
#include "support/testenv.h"

#include <QSettings>

namespace {

// Names the kind of setting under test, so that one table and one test body can cover all four
// through store and read.
enum class Value { Pin, Mute, Draft, Wallpaper };

// Stores a recognisable value of that kind for the conversation.
void store(Value value, int ownId, int peerId, bool group, const QString &mark)
{
    switch (value) {
    case Value::Pin:
        // Pins are written straight to the settings under their key, while the other kinds go
        // through their setters. The two flags ignore the mark and are simply switched on.
        QSettings().setValue(chatLocalKey(group ? QStringLiteral("pinGroup") : QStringLiteral("pin"), ownId, peerId),
                             true);
        break;
    case Value::Mute:
        setChatMuted(ownId, peerId, group, true);
        break;
    case Value::Draft:
        setChatDraft(ownId, peerId, group, mark);
        break;
    case Value::Wallpaper:
        setChatWallpaperFile(ownId, peerId, group, mark);
        break;
    }
}

// The value as read back, as text ("true"/"false" for the flags).
QString read(Value value, int ownId, int peerId, bool group)
{
    switch (value) {
    case Value::Pin: return chatPinned(ownId, peerId, group) ? QStringLiteral("true") : QStringLiteral("false");
    case Value::Mute: return chatMuted(ownId, peerId, group) ? QStringLiteral("true") : QStringLiteral("false");
    case Value::Draft: return chatDraft(ownId, peerId, group);
    case Value::Wallpaper: return chatWallpaperFile(ownId, peerId, group);
    }
    // No enumerator leads here, but an enum may hold other values as far as the compiler knows, so
    // the function still needs a return.
    return QString();
}

// The null string for drafts and wallpapers compares equal to an empty one, so either counts as
// the default.
QString defaultOf(Value value)
{
    return value == Value::Pin || value == Value::Mute ? QStringLiteral("false") : QString();
}

}  // namespace

// Lets the enum travel through addColumn and QFETCH, which store their values as meta types. It
// stands at global scope because the macro specialises a Qt template.
Q_DECLARE_METATYPE(Value)

class TestChatSettings : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each data row as well, so checks on the complete list of keys see only what that
    // row has stored.
    void init() { testenv::clearSettings(); }

    void keys_data();
    void keys();
    void noSignedInUserStoresNothing_data();
    void noSignedInUserStoresNothing();
    void draftsAreStoredAsTypedAndBlankOnesRemoved_data();
    void draftsAreStoredAsTypedAndBlankOnesRemoved();
    void unmutingKeepsTheKey();
    void emptyWallpaperRemovesTheKey();
    void conversationsKeepTheirOwnValues_data();
    void conversationsKeepTheirOwnValues();
};

void TestChatSettings::keys_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<bool>("group");
    QTest::addColumn<QString>("key");
    // The ids 12 and 34 differ so that a key with account and peer swapped would fail. A group
    // changes the middle part, as in "muteGroup", and leaves the ids as they are.
    QTest::newRow("private mute") << Value::Mute << false << "chat/mute/12_34";
    QTest::newRow("group mute") << Value::Mute << true << "chat/muteGroup/12_34";
    QTest::newRow("private pin") << Value::Pin << false << "chat/pin/12_34";
    QTest::newRow("group pin") << Value::Pin << true << "chat/pinGroup/12_34";
    QTest::newRow("private draft") << Value::Draft << false << "chat/draft/12_34";
    QTest::newRow("group draft") << Value::Draft << true << "chat/draftGroup/12_34";
    QTest::newRow("private wallpaper") << Value::Wallpaper << false << "chat/wallpaper/12_34";
    QTest::newRow("group wallpaper") << Value::Wallpaper << true << "chat/wallpaperGroup/12_34";
}

void TestChatSettings::keys()
{
    QFETCH(Value, value);
    QFETCH(bool, group);
    QFETCH(QString, key);
    QCOMPARE(read(value, 12, 34, group), defaultOf(value));
    store(value, 12, 34, group, QStringLiteral("/home/me/wall.png"));
    // Comparing the whole list also catches a setter that writes a second key besides the right
    // one.
    QCOMPARE(QSettings().allKeys(), QStringList{key});
    QVERIFY(read(value, 12, 34, group) != defaultOf(value));
}

void TestChatSettings::noSignedInUserStoresNothing_data()
{
    QTest::addColumn<int>("ownId");
    QTest::addColumn<int>("peerId");
    // An account id of 0 or below means nobody is signed in; a peer id of 0 is refused as well,
    // even with a valid account.
    QTest::newRow("own id 0") << 0 << 34;
    QTest::newRow("negative own id") << -3 << 34;
    QTest::newRow("peer id 0") << 12 << 0;
}

void TestChatSettings::noSignedInUserStoresNothing()
{
    QFETCH(int, ownId);
    QFETCH(int, peerId);
    // One setter is called for a private chat and the other for a group, so both forms are covered
    // by the same empty list of keys.
    setChatMuted(ownId, peerId, false, true);
    setChatDraft(ownId, peerId, true, QStringLiteral("还没发"));
    QVERIFY(QSettings().allKeys().isEmpty());

    // Whatever lies under such a key is never read.
    QSettings().setValue(chatLocalKey(QStringLiteral("mute"), ownId, peerId), true);
    QSettings().setValue(chatLocalKey(QStringLiteral("pin"), ownId, peerId), true);
    QSettings().setValue(chatLocalKey(QStringLiteral("draft"), ownId, peerId), QStringLiteral("旧稿"));
    QVERIFY(!chatMuted(ownId, peerId, false));
    QVERIFY(!chatPinned(ownId, peerId, false));
    QCOMPARE(chatDraft(ownId, peerId, false), QString());
}

void TestChatSettings::draftsAreStoredAsTypedAndBlankOnesRemoved_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("readBack");
    // Blankness is judged without the white space, but a draft with words in it is stored with its
    // spaces and line break untouched.
    QTest::newRow("spaces around words kept") << "  明天见 \n" << "  明天见 \n";
    QTest::newRow("only spaces") << "   " << "";
    QTest::newRow("only line breaks and tabs") << "\n\t\n" << "";
    QTest::newRow("empty") << "" << "";
}

void TestChatSettings::draftsAreStoredAsTypedAndBlankOnesRemoved()
{
    QFETCH(QString, text);
    QFETCH(QString, readBack);
    // An earlier draft is stored first, so a blank text has to remove an existing value and not
    // merely skip the write.
    setChatDraft(12, 34, false, QStringLiteral("先前的草稿"));
    setChatDraft(12, 34, false, text);
    QCOMPARE(chatDraft(12, 34, false), readBack);
    // The text alone cannot tell a removed key from a stored empty string, since both read back as
    // empty. Looking for the key itself does.
    QCOMPARE(QSettings().contains(QStringLiteral("chat/draft/12_34")), !readBack.isEmpty());
}

void TestChatSettings::unmutingKeepsTheKey()
{
    setChatMuted(12, 34, false, true);
    QVERIFY(chatMuted(12, 34, false));
    // Unlike a blank draft or an empty wallpaper, switching mute off writes false under the key
    // instead of removing it.
    setChatMuted(12, 34, false, false);
    QVERIFY(!chatMuted(12, 34, false));
    QSettings settings;
    QVERIFY(settings.contains(QStringLiteral("chat/mute/12_34")));
    QCOMPARE(settings.value(QStringLiteral("chat/mute/12_34")).toBool(), false);
}

void TestChatSettings::emptyWallpaperRemovesTheKey()
{
    // The test creates no such file: the setting is handled as text, and the path comes back
    // unchanged.
    setChatWallpaperFile(12, 34, true, QStringLiteral("/data/chat_wallpapers/g.png"));
    QCOMPARE(chatWallpaperFile(12, 34, true), QStringLiteral("/data/chat_wallpapers/g.png"));
    setChatWallpaperFile(12, 34, true, QString());
    QCOMPARE(chatWallpaperFile(12, 34, true), QString());
    QVERIFY(QSettings().allKeys().isEmpty());
}

void TestChatSettings::conversationsKeepTheirOwnValues_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<int>("ownA");
    QTest::addColumn<int>("peerA");
    QTest::addColumn<bool>("groupA");
    QTest::addColumn<int>("ownB");
    QTest::addColumn<int>("peerB");
    QTest::addColumn<bool>("groupB");
    const QList<QPair<const char *, Value>> values = {{"pin", Value::Pin},
                                                      {"mute", Value::Mute},
                                                      {"draft", Value::Draft},
                                                      {"wallpaper", Value::Wallpaper}};
    // Four kinds with three pairs each make twelve rows. In a pair just one part differs: the
    // group flag, the account or the peer, so a key that drops this part makes its row fail.
    for (const auto &[name, value] : values) {
        QTest::addRow("%s: private 5 and group 5", name) << value << 12 << 5 << false << 12 << 5 << true;
        QTest::addRow("%s: accounts 12 and 13", name) << value << 12 << 34 << false << 13 << 34 << false;
        QTest::addRow("%s: peers 34 and 35", name) << value << 12 << 34 << true << 12 << 35 << true;
    }
}

void TestChatSettings::conversationsKeepTheirOwnValues()
{
    QFETCH(Value, value);
    QFETCH(int, ownA);
    QFETCH(int, peerA);
    QFETCH(bool, groupA);
    QFETCH(int, ownB);
    QFETCH(int, peerB);
    QFETCH(bool, groupB);
    store(value, ownA, peerA, groupA, QStringLiteral("/a/first.png"));
    QVERIFY(read(value, ownA, peerA, groupA) != defaultOf(value));
    // Checked before the second value is stored, so a value that leaks from the first conversation
    // shows up here.
    QCOMPARE(read(value, ownB, peerB, groupB), defaultOf(value));

    store(value, ownB, peerB, groupB, QStringLiteral("/b/second.png"));
    // Flags read "true" for both conversations and cannot show which value came from where. For
    // them the count of two keys below proves that they are kept apart.
    if (value == Value::Draft || value == Value::Wallpaper) {
        QCOMPARE(read(value, ownA, peerA, groupA), QStringLiteral("/a/first.png"));
        QCOMPARE(read(value, ownB, peerB, groupB), QStringLiteral("/b/second.png"));
    }
    QCOMPARE(QSettings().allKeys().size(), 2);
}

LOOMERY_TEST_MAIN(TestChatSettings)
#include "tst_chatsettings.moc"
