// What the inbox makes of the service's data: the order of the lists, the
// previews of the rows, the snippets and titles of the chat-history search.

#include "messages/chatsettings.h"
#include "messages/conversationsummary.h"
#include "messages/inboxtexts.h"
#include "support/testenv.h"

#include <QJsonArray>
#include <QSettings>

namespace {

const QString kEmoji = QStringLiteral("😀");  // one character, two UTF-16 units

// The piece is read as UTF-8, so the count is in characters and not bytes: repeat("字", 28) is 28
// units long, though it takes 84 bytes in the source.
QString repeat(const char *piece, int times)
{
    return QString::fromUtf8(piece).repeated(times);
}

QJsonObject conversation(int id, const QString &lastAt)
{
    return {{QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), id}}}, {QStringLiteral("lastAt"), lastAt}};
}

}  // namespace

class TestInboxTexts : public QObject
{
    Q_OBJECT

private slots:
    // The sorting test reads pins from the settings, so pins left by another run would change its
    // order.
    void init() { testenv::clearSettings(); }

    void listOrder_data();
    void listOrder();
    void listsSortByTheAccountsOwnPins();
    void summariesReadTolerantly();
    void conversationPreview_data();
    void conversationPreview();
    void groupPreview_data();
    void groupPreview();
    void historySnippet_data();
    void historySnippet();
    void hitTitles_data();
    void hitTitles();
    void groupInitial_data();
    void groupInitial();
};

// The expected order lists positions in the input, not ids: {1, 0} means that the second entry
// comes first.
void TestInboxTexts::listOrder_data()
{
    QTest::addColumn<QList<bool>>("pinned");
    QTest::addColumn<QStringList>("lastAt");
    QTest::addColumn<QList<int>>("order");

    // The pinned entries are 1 and 3, and 3 is newer, which gives 3, 1. The others follow by time:
    // 2 on the third of May, 4 on the second and 0 on the first.
    QTest::newRow("pinned first, each part newest first")
        << QList<bool>{false, true, false, true, false}
        << QStringList{"2024-05-01 10:00:00", "2024-05-01 08:00:00", "2024-05-03 09:00:00", "2024-05-02 12:00:00",
                       "2024-05-02 09:00:00"}
        << QList<int>{3, 1, 2, 4, 0};
    // Entries 1 and 3 share the later time and 0 and 2 the earlier one. Within each pair the input
    // order stays, so the sort has to be stable.
    QTest::newRow("equal times keep the service's order")
        << QList<bool>{false, false, false, false}
        << QStringList{"2024-05-01 10:00:00", "2024-05-02 10:00:00", "2024-05-01 10:00:00", "2024-05-02 10:00:00"}
        << QList<int>{1, 3, 0, 2};
    // An empty text compares lower than any other, so with the newest first it ends up behind the
    // dated entries.
    QTest::newRow("missing times tie and go last")
        << QList<bool>{false, false, false} << QStringList{"", "2024-05-01 10:00:00", ""} << QList<int>{1, 0, 2};
    QTest::newRow("a pin beats any time")
        << QList<bool>{false, true} << QStringList{"2030-01-01 00:00:00", ""} << QList<int>{1, 0};
    // Times are compared as text and not parsed. The two are equal up to the date, then "T" ranks
    // above a space, so 09:00 comes before 10:00 here.
    QTest::newRow("texts compare as they are written")
        << QList<bool>{false, false} << QStringList{"2024-05-01T09:00:00Z", "2024-05-01 10:00:00"}
        << QList<int>{0, 1};
    QTest::newRow("empty list") << QList<bool>{} << QStringList{} << QList<int>{};
}

void TestInboxTexts::listOrder()
{
    QFETCH(QList<bool>, pinned);
    QFETCH(QStringList, lastAt);
    QFETCH(QList<int>, order);
    QCOMPARE(pinnedFirstOrder(pinned, lastAt), order);
}

void TestInboxTexts::listsSortByTheAccountsOwnPins()
{
    // Both lists arrive with the newest first, and ids 5 and 7 occur in each. Any change of order
    // must therefore come from the pins stored below.
    const QJsonObject reply{{QStringLiteral("conversations"),
                             QJsonArray{conversation(5, "2024-05-03 10:00:00"), conversation(6, "2024-05-02 10:00:00"),
                                        conversation(7, "2024-05-01 10:00:00")}},
                            {QStringLiteral("groups"),
                             QJsonArray{QJsonObject{{QStringLiteral("id"), 5}, {QStringLiteral("lastAt"), "2024-05-03"}},
                                        QJsonObject{{QStringLiteral("id"), 7}, {QStringLiteral("lastAt"), "2024-05-01"}}}}};
    // Account 12 pinned the conversation with 7 and group 7; account 13 pinned
    // the conversation with 6.
    QSettings().setValue(chatLocalKey(QStringLiteral("pin"), 12, 7), true);
    QSettings().setValue(chatLocalKey(QStringLiteral("pinGroup"), 12, 7), true);
    QSettings().setValue(chatLocalKey(QStringLiteral("pin"), 13, 6), true);

    auto ids = [](const QList<ConversationSummary> &list) {
        QList<int> out;
        for (const ConversationSummary &entry : list)
            out.append(entry.userId);
        return out;
    };
    // Sorting works in place, so each account starts from a list read afresh from the reply
    // instead of one already rearranged.
    QList<ConversationSummary> mine = conversationsFromReply(reply);
    sortConversations(mine, 12);
    // 7 is the oldest but pinned by account 12, so it leads; 5 and 6 follow by time.
    QCOMPARE(ids(mine), (QList<int>{7, 5, 6}));
    QList<ConversationSummary> theirs = conversationsFromReply(reply);
    sortConversations(theirs, 13);
    QCOMPARE(ids(theirs), (QList<int>{6, 5, 7}));
    QList<ConversationSummary> nobody = conversationsFromReply(reply);
    // Account 0 stands for nobody signed in and has no pins, which leaves the plain order by time.
    sortConversations(nobody, 0);
    QCOMPARE(ids(nobody), (QList<int>{5, 6, 7}));

    QList<GroupSummary> groups = groupsFromReply(reply);
    sortGroups(groups, 12);
    QCOMPARE(groups.at(0).id, 7);
    QCOMPARE(groups.at(1).id, 5);
}

void TestInboxTexts::summariesReadTolerantly()
{
    const QJsonObject reply{
        {QStringLiteral("conversations"),
         QJsonArray{QJsonObject{{QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), 9},
                                                                      {QStringLiteral("nickname"), QStringLiteral("  ")},
                                                                      {QStringLiteral("username"), QStringLiteral(" lin ")},
                                                                      {QStringLiteral("online"), true}}},
                                {QStringLiteral("unread"), -4},
                                {QStringLiteral("fromMe"), true}},
                    QStringLiteral("not an object"), QJsonObject{{QStringLiteral("unread"), 3}}}}};
    const QList<ConversationSummary> list = conversationsFromReply(reply);
    // The text entry and the one without a user keep their places as summaries with user id 0;
    // they are not dropped.
    QCOMPARE(list.size(), 3);
    QCOMPARE(list.at(0).userId, 9);
    // The nickname holds only spaces, so the username is used instead, without its outer spaces.
    QCOMPARE(list.at(0).displayName(), QStringLiteral("lin"));
    QCOMPARE(list.at(0).unread, 0);
    QVERIFY(list.at(0).online);
    QVERIFY(list.at(0).fromMe);
    QCOMPARE(list.at(1).userId, 0);
    QCOMPARE(list.at(2).userId, 0);
    QCOMPARE(list.at(2).unread, 3);

    const GroupSummary group = GroupSummary::fromJson(
        {{QStringLiteral("id"), 4}, {QStringLiteral("name"), QStringLiteral(" 读书会 ")}, {QStringLiteral("unread"), -1}});
    // A group's name keeps its spaces when it is read. The title of a group hit trims them, as the
    // table for the hit titles shows.
    QCOMPARE(group.name, QStringLiteral(" 读书会 "));
    QCOMPARE(group.unread, 0);
}

// A preview holds at most 28 UTF-16 units, counting any prefix. The ellipsis comes on top of that
// and appears only when something was cut.
void TestInboxTexts::conversationPreview_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("draft");
    QTest::addColumn<bool>("fromMe");
    QTest::addColumn<QString>("preview");

    QTest::newRow("peer's message") << "晚上见" << "" << false << "晚上见";
    QTest::newRow("own message") << "晚上见" << "" << true << "我：晚上见";
    // A draft takes the place of the message together with its prefix for own messages, although
    // fromMe is true here.
    QTest::newRow("a draft replaces the message") << "晚上见" << "还没想好" << true << "[草稿] 还没想好";
    QTest::newRow("a blank draft does not count") << "晚上见" << " \n " << true << "我：晚上见";
    QTest::newRow("white space runs become one space") << "  第一行\n\n第二行\t 完 " << "" << false << "第一行 第二行 完";
    QTest::newRow("draft simplified too") << "" << "  改天\n再说 " << false << "[草稿] 改天 再说";
    QTest::newRow("empty message") << "" << "" << false << "";
    QTest::newRow("exactly 28 units") << repeat("字", 28) << "" << false << repeat("字", 28);
    QTest::newRow("40 units cut to 28") << repeat("字", 40) << "" << false << repeat("字", 28) + "…";
    // The prefix takes 2 units, so 27 characters make 29, one too many. 26 of them remain behind
    // the prefix.
    QTest::newRow("the prefix counts") << repeat("字", 27) << "" << true << "我：" + repeat("字", 26) + "…";
    // The mark with its space takes 5 units, which leaves room for 23 of the 30 letters.
    QTest::newRow("the draft mark counts") << "" << repeat("a", 30) << false << "[草稿] " + repeat("a", 23) + "…";
    // The emoji takes units 28 and 29, so a cut after 28 would leave half of it. The cut moves
    // back to 27.
    QTest::newRow("never inside a surrogate pair") << repeat("a", 27) + kEmoji + "b" << "" << false
                                                   << repeat("a", 27) + "…";
    // Here the emoji ends exactly at unit 28 and stays whole; only the "b" is cut.
    QTest::newRow("a whole pair at the end stays") << repeat("a", 26) + kEmoji + "b" << "" << false
                                                   << repeat("a", 26) + kEmoji + "…";
}

void TestInboxTexts::conversationPreview()
{
    QFETCH(QString, body);
    QFETCH(QString, draft);
    QFETCH(bool, fromMe);
    QFETCH(QString, preview);
    // The leading colons are needed: inside the class the plain name means the test method, which
    // hides the function under test.
    QCOMPARE(::conversationPreview(body, draft, fromMe), preview);
}

void TestInboxTexts::groupPreview_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("draft");
    QTest::addColumn<QString>("preview");
    QTest::newRow("last message, no own prefix") << "大家好" << "" << "大家好";
    QTest::newRow("draft") << "大家好" << "我也来" << "[草稿] 我也来";
    // A group without text gets a fixed note, while a private conversation in the same state shows
    // an empty preview.
    QTest::newRow("nothing yet") << "" << "" << "还没有消息";
    QTest::newRow("only spaces") << "   " << "  " << "还没有消息";
    QTest::newRow("long") << repeat("群", 29) << "" << repeat("群", 28) + "…";
}

void TestInboxTexts::groupPreview()
{
    QFETCH(QString, body);
    QFETCH(QString, draft);
    QFETCH(QString, preview);
    QCOMPARE(::groupPreview(body, draft), preview);
}

// Snippets follow the same cutting rule with a limit of 42 units. The kind matters only when the
// body is blank, and an unknown or missing kind gets a general label.
void TestInboxTexts::historySnippet_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("snippet");
    QTest::newRow("text") << "明天\n 几点" << "text" << "明天 几点";
    QTest::newRow("exactly 42") << repeat("话", 42) << "text" << repeat("话", 42);
    QTest::newRow("43 cut to 42") << repeat("话", 43) << "text" << repeat("话", 42) + "…";
    // 41 letters and an emoji make 43 units. Cutting at 42 would split the emoji, so it goes as a
    // whole.
    QTest::newRow("cut before a pair") << repeat("a", 41) + kEmoji << "text" << repeat("a", 41) + "…";
    QTest::newRow("picture") << "" << "image" << "[图片]";
    QTest::newRow("video") << "" << "video" << "[视频]";
    QTest::newRow("voice, body only spaces") << "  " << "voice" << "[语音]";
    QTest::newRow("file") << "" << "file" << "[文件]";
    QTest::newRow("unknown kind") << "" << "sticker" << "[消息]";
    QTest::newRow("no kind") << "" << "" << "[消息]";
    QTest::newRow("a body wins over the kind") << "看这张" << "image" << "看这张";
}

void TestInboxTexts::historySnippet()
{
    QFETCH(QString, body);
    QFETCH(QString, kind);
    QFETCH(QString, snippet);
    QCOMPARE(::historySnippet(body, kind), snippet);
}

// For a private hit the name is the peer's and the sender column is not used; for a group hit the
// name is the group's.
void TestInboxTexts::hitTitles_data()
{
    QTest::addColumn<bool>("group");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("fromMe");
    QTest::addColumn<QString>("title");
    QTest::newRow("private, peer's") << false << "阿林" << "" << false << "阿林 · 私聊";
    QTest::newRow("private, own") << false << "阿林" << "" << true << "我 · 与 阿林 的私聊";
    QTest::newRow("group, member") << true << " 读书会 " << " 阿林 " << false << "读书会 · 阿林";
    // An own message reads "我" even though a sender name is given.
    QTest::newRow("group, own") << true << "读书会" << "阿林" << true << "读书会 · 我";
    QTest::newRow("group, no sender name") << true << "读书会" << " " << false << "读书会 · 群成员";
    // Only a missing sender gets a replacement. An empty group name stays empty, so the title
    // starts with the separator.
    QTest::newRow("group without a name") << true << "" << "阿林" << false << " · 阿林";
}

void TestInboxTexts::hitTitles()
{
    QFETCH(bool, group);
    QFETCH(QString, name);
    QFETCH(QString, sender);
    QFETCH(bool, fromMe);
    QFETCH(QString, title);
    QCOMPARE(group ? groupHitTitle(name, sender, fromMe) : privateHitTitle(name, fromMe), title);
}

void TestInboxTexts::groupInitial_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initial");
    QTest::newRow("chinese") << "读书会" << "读";
    QTest::newRow("latin") << "books" << "b";
    QTest::newRow("empty") << "" << "群";
    // The initial is a whole character: the emoji's two units must both be taken, as one alone
    // would not be valid text.
    QTest::newRow("emoji first") << kEmoji + "派对" << kEmoji;
}

void TestInboxTexts::groupInitial()
{
    QFETCH(QString, name);
    QFETCH(QString, initial);
    QCOMPARE(::groupInitial(name), initial);
}

LOOMERY_TEST_MAIN(TestInboxTexts)
#include "tst_inboxtexts.moc"
