// The message actions of the group chat against the fake community service
// with three accounts: the entries the row menu offers (never "多选"),
// translate and transcribe through the group's media, the forward targets
// (followed users, then the other groups), the plain picker, forwarding every
// kind to a friend and to another group, and its failures.

#include "chat/chatforward.h"
#include "chat/chatpictures.h"
#include "chat/groupchatfixture.h"
#include "chat/rowmenuhelpers.h"

#include <QJsonArray>
#include <QListWidget>
#include <QPlainTextEdit>

namespace {

const QString NobodyText = QStringLiteral("还没有可以转发的对象，先去关注对方或加入群聊。");

// A 400 answer in the service's usual failure form. When a send is refused its text is expected in
// the warning; for a failed list or download no box may repeat it.
FakeHttpServer::ScriptedReply refusal(const QString &error)
{
    return FakeHttpServer::jsonReply(400, {{"ok", false}, {"error", error}});
}

// Writes each target as one string, such as "u2:阿博" for a user or "g11:诗社" for a group, so a
// mix-up of kind, id, name or order shows in one comparison. The name is filled in last, so a "%1"
// inside a name stays as it is.
QStringList targetNames(const QList<ForwardTarget> &targets)
{
    QStringList names;
    for (const ForwardTarget &target : targets)
        names.append(QStringLiteral("%1%2:%3").arg(target.isGroup ? "g" : "u").arg(target.id).arg(target.name));
    return names;
}

}  // namespace

// The tests with a window choose an entry in a row's menu and answer what comes up through the
// fixture's onRequest callback, which therefore has to be set before the entry is chosen. Scripted
// answers are set after the group has opened, so that opening it can't use them up.
// forwardTargets() works on plain JSON instead.
class TestGroupActions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void menuEntries_data();
    void menuEntries();
    void translateAndTranscribe();
    void forwardTargets_data();
    void forwardTargets();
    void pickerSourcesAndLook_data();
    void pickerSourcesAndLook();
    void forwardToFriendsAndGroups_data();
    void forwardToFriendsAndGroups();
    void forwardFailures_data();
    void forwardFailures();

private:
    // Started for every data row in init() and stopped in cleanup(), so follows, groups and
    // messages are made anew for each row.
    GroupChatFixture f;
    int poets = 0;    // "诗社": alice and bob
    int nameless = 0;  // a group without a name: alice and carol
    // What the forward picker listed, noted while it was open, because the test looks at it after
    // the picker has closed. init() empties it so that one row can't see another's items.
    QStringList pickerItems;
};

void TestGroupActions::init()
{
    f.start();
    // Alice follows both of the others, so both are offered as friends in the picker.
    f.service->setFollow(f.alice, f.bob, true);
    f.service->setFollow(f.alice, f.carol, true);
    // Bob is in this group and is also a followed friend, which lets forwardToFriendsAndGroups()
    // read the result as bob in either case.
    poets = f.service->createGroup(f.alice, QStringLiteral("诗社"), {f.bob});
    // Carol owns this one and alice is a plain member, so a group is offered whoever made it. The
    // picker shows it as "[群] 临时".
    nameless = f.service->createGroup(f.carol, QStringLiteral("临时"), {f.alice});
    pickerItems.clear();
    // A value set in the environment the test is run from must not reach the code under test.
    qunsetenv("QUILLHOLLOW_RELAY_URL");
}

void TestGroupActions::cleanup()
{
    f.stop();
}

void TestGroupActions::menuEntries_data()
{
    QTest::addColumn<QJsonObject>("message");
    QTest::addColumn<QStringList>("entries");  // empty: no menu at all
    // Copying and translating need a body, while forwarding needs an id above 0. The rows below
    // take these conditions apart.
    const QStringList textEntries{"复制", "翻译", "转发…"};
    QTest::newRow("member's text") << QJsonObject{{"id", 5}, {"senderName", "阿博"}, {"kind", "text"}, {"body", "你好"}}
                                   << textEntries;
    // Recalling is added for an own message that has an id, after a "—" entry that sets it apart.
    QTest::newRow("own text") << QJsonObject{{"id", 5}, {"fromMe", true}, {"kind", "text"}, {"body", "你好"}}
                              << textEntries + QStringList{"—", "撤回"};
    QTest::newRow("no kind counts as text") << QJsonObject{{"id", 5}, {"body", "嗯"}} << textEntries;
    // Nothing to copy or translate, but the message exists on the service, so it can be forwarded.
    QTest::newRow("empty text with an id") << QJsonObject{{"id", 7}, {"kind", "text"}, {"body", ""}}
                                           << QStringList{"转发…"};
    QTest::newRow("empty text without an id") << QJsonObject{{"id", 0}, {"kind", "text"}, {"body", ""}} << QStringList{};
    // The reverse case: there is a body, but without an id the message can't be forwarded or
    // recalled, even by its sender.
    QTest::newRow("own text without an id") << QJsonObject{{"id", 0}, {"fromMe", true}, {"kind", "text"}, {"body", "稿"}}
                                            << QStringList{"复制", "翻译"};
    QTest::newRow("member's voice") << QJsonObject{{"id", 5}, {"kind", "voice"}, {"durationMs", 2000}}
                                    << QStringList{"语音转文字", "转发…"};
    // Transcribing needs the id as well, so nothing is left and no menu is expected.
    QTest::newRow("own voice without an id") << QJsonObject{{"id", 0}, {"fromMe", true}, {"kind", "voice"}}
                                             << QStringList{};
    QTest::newRow("own file") << QJsonObject{{"id", 8}, {"fromMe", true}, {"kind", "file"}, {"fileName", "a.pdf"}}
                              << QStringList{"转发…", "—", "撤回"};
    // The merged-forward heading gives the message no entries of its own; it is handled like any
    // other text.
    QTest::newRow("merged-forward text") << QJsonObject{{"id", 9}, {"kind", "text"}, {"body", "【合并转发】与 x 的聊天记录\n我：hi"}}
                                         << textEntries;
}

void TestGroupActions::menuEntries()
{
    // Several messages in the window: a group still offers no "多选".
    QFETCH(QJsonObject, message);
    QFETCH(QStringList, entries);
    f.service->sendGroupMessage(f.group, f.bob, QStringLiteral("一"));
    f.service->sendGroupMessage(f.group, f.carol, QStringLiteral("二"));
    ChatWindow *chat = f.openGroup();
    QVERIFY(chat);
    // The message is handed over as JSON and not sent through the service, so a row can have
    // states such as id 0 that a stored message wouldn't have.
    QCOMPARE(entriesOfNewRow(f, chat, message), entries);
    QCOMPARE(f.messageBoxes(), 0);
}

void TestGroupActions::translateAndTranscribe()
{
    const int text = f.service->sendGroupMessage(f.group, f.bob, QStringLiteral("早上好"));
    const int voice = f.service->sendGroupMedia(f.group, f.carol, QStringLiteral("voice"), QByteArray("RIFF-voice"), 1500);
    ChatWindow *chat = f.openGroup();
    QVERIFY(chat);

    // In a group a voice message, too, is fetched from the path ending in "image". The helper is
    // told this path because direct messages use another one.
    checkTranslateAndTranscribe(f, chat, text, voice, f.groupPath(QStringLiteral("messages/%1/image").arg(voice)));
    // The direct-message path must stay unused, since this voice message belongs to a group.
    QCOMPARE(f.requestsTo("GET", QStringLiteral("/api/messages/%1/media").arg(voice)), 0);
}

void TestGroupActions::forwardTargets_data()
{
    QTest::addColumn<QJsonObject>("following");
    QTest::addColumn<QJsonObject>("groups");
    QTest::addColumn<QStringList>("targets");
    const QJsonObject noGroups{{"groups", QJsonArray{}}};
    const QJsonObject noUsers{{"users", QJsonArray{}}};
    // The order of the answer is kept, 3 before 2, unlike the create-group candidates, which are
    // sorted by id. Own id 1 and id 0 drop out.
    QTest::newRow("users in order, not oneself, not id 0")
        << QJsonObject{{"users", QJsonArray{QJsonObject{{"id", 3}, {"nickname", "小卡"}},
                                            QJsonObject{{"id", 1}, {"nickname", "自己"}},
                                            QJsonObject{{"id", 0}, {"nickname", "无编号"}},
                                            QJsonObject{{"id", 2}, {"nickname", "阿博"}}}}}
        << noGroups << QStringList{"u3:小卡", "u2:阿博"};
    // Nicknames aren't trimmed here: two spaces are kept as the name, and just an empty nickname
    // gives way to the username. groupCandidateName() treats the same input differently.
    QTest::newRow("a nickname of spaces is a name")
        << QJsonObject{{"users", QJsonArray{QJsonObject{{"id", 2}, {"nickname", "  "}, {"username", "bob"}},
                                            QJsonObject{{"id", 3}, {"nickname", ""}, {"username", "carol"}}}}}
        << noGroups << QStringList{"u2:  ", "u3:carol"};
    // Group 10 is the current one in forwardTargets() and is left out, and so is id 0. An empty
    // name becomes "群聊".
    QTest::newRow("groups but the current one, unnamed as 群聊")
        << noUsers
        << QJsonObject{{"groups", QJsonArray{QJsonObject{{"id", 10}, {"name", "读书会"}},
                                             QJsonObject{{"id", 11}, {"name", "诗社"}},
                                             QJsonObject{{"id", 12}, {"name", ""}},
                                             QJsonObject{{"id", 0}, {"name", "坏的"}}}}}
        << QStringList{"g11:诗社", "g12:群聊"};
    // 300 characters, cut to 200 plus the ellipsis for users and groups alike.
    const QString longName(300, QChar(u'长'));
    QTest::newRow("long names cut for display")
        << QJsonObject{{"users", QJsonArray{QJsonObject{{"id", 2}, {"nickname", longName}}}}}
        << QJsonObject{{"groups", QJsonArray{QJsonObject{{"id", 11}, {"name", longName}}}}}
        << QStringList{"u2:" + longName.left(200) + "…", "g11:" + longName.left(200) + "…"};
    // The first 2,000 users and 1,000 groups of lists of 10,000 each.
    QJsonArray users, manyGroups;
    QStringList taken;
    for (int i = 0; i < 10000; ++i) {
        // Users get the ids 100 to 10099, clear of own id 1, so the limit alone decides who is
        // left out. The last one expected is "u2099:1999".
        users.append(QJsonObject{{"id", 100 + i}, {"nickname", QString::number(i)}});
        if (i < 2000)
            taken.append(QStringLiteral("u%1:%2").arg(100 + i).arg(i));
    }
    // A loop of its own, because the expected groups have to stand after all the users. The last
    // one is "g100999:999".
    for (int i = 0; i < 10000; ++i) {
        manyGroups.append(QJsonObject{{"id", 100000 + i}, {"name", QString::number(i)}});
        if (i < 1000)
            taken.append(QStringLiteral("g%1:%2").arg(100000 + i).arg(i));
    }
    QTest::newRow("lists of 10,000 bounded") << QJsonObject{{"users", users}} << QJsonObject{{"groups", manyGroups}}
                                             << taken;
}

void TestGroupActions::forwardTargets()
{
    QFETCH(QJsonObject, following);
    QFETCH(QJsonObject, groups);
    QFETCH(QStringList, targets);
    // The rows count on these two numbers: user 1 and group 10 are the entries they expect to be
    // missing.
    const int ownId = 1;
    const int currentGroup = 10;
    // Joined in the order users, then groups, and compared without sorting, so this is the test
    // that fixes the order.
    QCOMPARE(targetNames(groupForwardUsers(following, ownId) + groupForwardGroups(groups, currentGroup)), targets);
}

void TestGroupActions::pickerSourcesAndLook_data()
{
    QTest::addColumn<QString>("failing");  // the list that fails: "following", "groups", "both" or none
    QTest::addColumn<bool>("alone");       // alice follows nobody and is in no other group
    QTest::addColumn<QStringList>("items");  // empty: the nobody notice
    // The prefix tells friends and groups apart, as both stand in one list.
    const QStringList users{"[好友] 阿博", "[好友] 小卡"};
    QTest::newRow("followed users, then the other groups")
        << "" << false << users + QStringList{"[群] 临时", "[群] 诗社"};
    // A list that fails is left out quietly and the other is still offered. When both fail, the
    // outcome is the same notice as when there is nobody to offer.
    QTest::newRow("following fails") << "following" << false << QStringList{"[群] 临时", "[群] 诗社"};
    QTest::newRow("groups fail") << "groups" << false << users;
    QTest::newRow("both fail") << "both" << false << QStringList{};
    QTest::newRow("nobody to offer") << "" << true << QStringList{};
}

void TestGroupActions::pickerSourcesAndLook()
{
    QFETCH(QString, failing);
    QFETCH(bool, alone);
    QFETCH(QStringList, items);
    const int id = f.service->sendGroupMessage(f.group, f.bob, QStringLiteral("转我"));
    ChatWindow *chat = f.openGroup();
    QVERIFY(chat);
    if (alone) {
        // Following nobody, and in the current group only.
        f.service->setFollow(f.alice, f.bob, false);
        f.service->setFollow(f.alice, f.carol, false);
        f.service->removeGroupMember(nameless, f.alice);
        // The answer holds just the current group, which isn't a target, so no group remains
        // either.
        f.service->scriptOnce("GET", QStringLiteral("/api/groups"),
                              FakeHttpServer::jsonReply(200, {{"ok", true},
                                                              {"groups", QJsonArray{QJsonObject{{"id", f.group}, {"name", "读书会"}}}}}));
    }
    // Scripted after the window has opened, so the refusal is kept for the request that forwarding
    // makes.
    if (failing == QLatin1String("following") || failing == QLatin1String("both"))
        f.service->scriptOnce("GET", QStringLiteral("/api/me/following"), refusal(QStringLiteral("服务忙")));
    if (failing == QLatin1String("groups") || failing == QLatin1String("both"))
        f.service->scriptOnce("GET", QStringLiteral("/api/groups"), refusal(QStringLiteral("服务忙")));

    QSize size;
    bool plain = false;
    // The picker is to be cancelled, so its contents can be looked at without anything being sent.
    f.dialogResult = QDialog::Rejected;
    // Called for every modal request, message boxes included. The kind is tested first, and just a
    // dialog is asked for its name.
    f.onRequest = [&](const modal::Request &request) {
        if (request.kind != modal::Kind::Dialog || request.dialog->objectName() != QLatin1String("forwardPicker"))
            return;
        auto *list = request.dialog->findChild<QListWidget *>();
        pickerItems = itemTexts(list);
        size = request.dialog->size();
        // Item 0 exists whenever the picker opens, since without targets the notice comes instead.
        // Plain means no style sheet of its own, no icon on the first entry, and the first row
        // already selected.
        plain = list->styleSheet().isEmpty() && list->item(0)->icon().isNull() && list->currentRow() == 0;
    };
    chooseEntry(f, bubbleOf(chat, id), QStringLiteral("转发…"));
    // Without targets no picker may open at all, so the checks on its contents don't apply.
    if (items.isEmpty()) {
        QTRY_COMPARE(f.boxes(modal::Kind::Information, QStringLiteral("转发"), NobodyText), 1);
        QCOMPARE(dialogsTitled(f, QStringLiteral("选择转发对象")), 0);
        return;
    }
    QTRY_COMPARE(dialogsTitled(f, QStringLiteral("选择转发对象")), 1);
    // Both sides are sorted, so this compares the contents and not the order, which
    // forwardTargets() covers.
    pickerItems.sort();
    items.sort();
    QCOMPARE(pickerItems, items);
    QCOMPARE(size, QSize(340, 420));
    QVERIFY(plain);
    QCOMPARE(f.messageBoxes(), 0);  // cancelled: nothing sent, nothing said
    // A direct message to a friend would go out on this path, so none was sent.
    QCOMPARE(f.requestsTo("POST", QStringLiteral("/api/messages")), 0);
}

void TestGroupActions::forwardToFriendsAndGroups_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("bytes");  // the body for a text
    QTest::addColumn<int>("durationMs");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("toGroup");
    // Markup in the body has to arrive as the same characters, neither interpreted nor removed.
    QTest::newRow("text to a friend") << "text" << QByteArray("原话 <b>照旧</b>") << 0 << QString() << false;
    // A text that is a merged forward already is sent on unchanged, without a second heading.
    QTest::newRow("text to a group") << "text" << QByteArray("【合并转发】原样转发") << 0 << QString() << true;
    QTest::newRow("voice to a group") << "voice" << QByteArray("RIFF....WAVE voice") << 2300 << QString() << true;
    QTest::newRow("voice to a friend") << "voice" << QByteArray("RIFF....WAVE voice") << 1800 << QString() << false;
    QTest::newRow("picture to a group") << "image" << pngBytes(QSize(24, 16), Qt::red) << 0 << QString() << true;
    QTest::newRow("file to a friend") << "file" << QByteArray("%PDF-1.4 notes") << 0 << QStringLiteral("笔记 1.pdf")
                                      << false;
    QTest::newRow("file to a group") << "file" << QByteArray("%PDF-1.4 notes") << 0 << QStringLiteral("笔记 2.pdf")
                                     << true;
}

void TestGroupActions::forwardToFriendsAndGroups()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(int, durationMs);
    QFETCH(QString, fileName);
    QFETCH(bool, toGroup);
    const bool text = kind == QLatin1String("text");
    // Carol is the sender, so the check for alice's id below shows that the forwarded message
    // belongs to the one who forwards it.
    const int id = text ? f.service->sendGroupMessage(f.group, f.carol, QString::fromUtf8(bytes))
                        : f.service->sendGroupMedia(f.group, f.carol, kind, bytes, durationMs, fileName);
    QVERIFY(id > 0);
    ChatWindow *chat = f.openGroup();
    QVERIFY(chat);
    // Set up before the entry is chosen, because the picker is answered from within the callback
    // while it is open.
    answerForwardPicker(f, pickerItems, toGroup ? QStringLiteral("[群] 诗社") : QStringLiteral("[好友] 阿博"));
    chooseEntry(f, bubbleOf(chat, id), QStringLiteral("转发…"));
    const QString done = toGroup ? QStringLiteral("已转发给 诗社") : QStringLiteral("已转发给 阿博");
    // Ten seconds instead of five, since media has to be downloaded and then uploaded again before
    // the notice comes.
    QTRY_COMPARE_WITH_TIMEOUT(f.boxes(modal::Kind::Information, QStringLiteral("转发"), done), 1, 10000);
    // The notice is the last thing shown, and it belongs to the chat window the forwarding began
    // in.
    QCOMPARE(f.seen.last().parent, chat);

    // Arrived where it was sent, from alice, as it was.
    const int forwarded = f.service->lastMessageId();
    // A higher id shows that a new message was stored and the original isn't being looked at.
    QVERIFY(forwarded > id);
    const QJsonObject received = f.service->messageJson(forwarded, f.bob);
    QCOMPARE(received.value("senderId").toInt(), f.alice);
    QCOMPARE(received.value("kind").toString(), kind);
    // A direct message has no group, so its groupId reads as 0.
    QCOMPARE(received.value("groupId").toInt(), toGroup ? poets : 0);
    // A text has no media, and its body has been compared, so the rest is for the other kinds.
    if (text) {
        QCOMPARE(received.value("body").toString(), QString::fromUtf8(bytes));
        return;
    }
    // The same bytes are stored under different paths: in a group below that group, for a friend
    // below the direct messages.
    const QString stored = toGroup ? QStringLiteral("/api/groups/%1/messages/%2/image").arg(poets).arg(forwarded)
                                   : QStringLiteral("/api/messages/%1/media").arg(forwarded);
    QCOMPARE(f.service->mediaBytes(stored), bytes);
    QCOMPARE(received.value("durationMs").toInt(), durationMs);
    if (kind == QLatin1String("file")) {
        QCOMPARE(received.value("fileName").toString(), fileName);
        // Files have upload paths of their own, apart from those of the other kinds, and exactly
        // one upload may happen.
        QCOMPARE(f.requestsTo("POST", toGroup ? QStringLiteral("/api/groups/%1/files").arg(poets)
                                              : QStringLiteral("/api/messages/file")),
                 1);
    }
    // The media came down through this group (a picture's row fetched it too).
    QCOMPARE(f.requestsTo("GET", f.groupPath(QStringLiteral("messages/%1/image").arg(id))), kind == "image" ? 2 : 1);
}

void TestGroupActions::forwardFailures_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("warning");  // empty: no box at all
    QTest::newRow("send refused") << "send refused" << QStringLiteral("对方不收转发");
    // The empty text means that no box is expected: a failed download ends the forwarding without
    // a word.
    QTest::newRow("media download fails") << "download fails" << QString();
    QTest::newRow("recalled while picking") << "recalled" << recalledForwardText();
}

void TestGroupActions::forwardFailures()
{
    QFETCH(QString, what);
    QFETCH(QString, warning);
    const int id = f.service->sendGroupMedia(f.group, f.bob, QStringLiteral("image"), pngBytes(QSize(8, 8), Qt::blue));
    ChatWindow *chat = f.openGroup();
    QVERIFY(chat);
    // The row's own download is done before anything is scripted.
    QTRY_VERIFY(!chat->rows->value(id)->findChild<QPushButton *>(QStringLiteral("chatPictureBubble"))->icon().isNull());
    const QString media = f.groupPath(QStringLiteral("messages/%1/image").arg(id));
    // The path a picture forwarded to this group is posted to, used both to script the refusal and
    // to count the sends.
    const QString target = QStringLiteral("/api/groups/%1/messages").arg(poets);
    if (what == QLatin1String("send refused"))
        f.service->scriptOnce("POST", target, refusal(warning));
    // The row and the forwarding fetch the same path. A refusal scripted while the row was still
    // loading would be used up by the row, and the forwarding would then succeed.
    if (what == QLatin1String("download fails"))
        f.service->scriptOnce("GET", media, refusal(QStringLiteral("没有媒体")));
    answerForwardPicker(f, pickerItems, QStringLiteral("[群] 诗社"));
    if (what == QLatin1String("recalled")) {
        // Keeps the callback that picks the target, so the one set next can run it first. It is
        // captured by value because this variable ends with the block, while the callback is
        // called later.
        auto answer = f.onRequest;
        f.onRequest = [&, answer](const modal::Request &request) {
            answer(request);
            // The warning comes through this callback too, and the recall must happen once, for
            // the picker.
            if (request.kind != modal::Kind::Dialog)
                return;
            f.service->recallMessage(id);
            // Polls by hand and waits until the chat has dropped the message, so that it is gone
            // from the window before the forwarding goes on with the chosen target.
            chat->pollTick();
            QVERIFY(QTest::qWaitFor([&] { return !chat->messages.contains(id); }, 10000));
        };
    }
    // Made after the row's own download, so the first reply it counts is the one for the
    // forwarding.
    ReplyCounter downloads(f.window->m_network, media);
    chooseEntry(f, bubbleOf(chat, id), QStringLiteral("转发…"));
    QTRY_COMPARE_WITH_TIMEOUT(dialogsTitled(f, QStringLiteral("选择转发对象")), 1, 10000);
    if (what == QLatin1String("send refused")) {
        QTRY_COMPARE(f.boxes(modal::Kind::Warning, QStringLiteral("转发"), warning), 1);
    } else if (what == QLatin1String("download fails")) {
        // Since no box will appear, the failed reply itself is awaited, then a little longer, to
        // give a wrong warning time to show.
        QVERIFY(downloads.waitFor(1));
        QTest::qWait(50);
        QCOMPARE(f.messageBoxes(), 0);
    } else {
        QTRY_COMPARE(f.boxes(modal::Kind::Warning, QStringLiteral("转发"), warning), 1);
    }
    // A refused send did reach the service once. In the other two cases the forwarding stops
    // before anything is posted.
    QCOMPARE(f.requestsTo("POST", target), what == QLatin1String("send refused") ? 1 : 0);
}

LOOMERY_TEST_MAIN(TestGroupActions)

#include "tst_groupactions.moc"
