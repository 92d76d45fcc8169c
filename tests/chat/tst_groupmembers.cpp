// The group menu, the member dialog and the owner's actions against the fake
// community service with three accounts: the entries each role sees, mute
// and wallpaper, renaming, removing members, leaving and disbanding, and the
// service refusing what only the owner may do. With LOOMERY_CHAT_SHOTS naming
// a folder: pictures of a group chat, its menu and its member list in a light
// and two dark themes.

#include "chat/chatpictures.h"
#include "chat/groupchatfixture.h"
#include "chat/groupmembers.h"
#include "messages/chatsettings.h"
#include "theme/themestyle.h"

#include <QAccessible>
#include <QApplication>
#include <QInputDialog>
#include <QPainter>
#include <QJsonArray>
#include <QLineEdit>
#include <QSettings>

// Drives the group chat window the way a user would: a test opens a ChatWindow through the shared
// fixture, clicks its "⋯" button and then checks what was asked, what was sent and what the
// service holds. Menus, questions and dialogs are answered by the fixture from values the test
// puts there first (menuChoices, dialogResult, questionAnswer), while the onRequest hook looks at
// each one as it comes up or fills it in. Those values and any scripted reply must therefore be in
// place before the click. The checks read the fixture's record of boxes and the fake service's
// requests and groups.
class TestGroupMembers : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs init() and cleanup() around each data row, not just around each test function.
    // The rows count on that: they compare requests and boxes with exact numbers such as 1, which
    // hold only if counting begins again for each row.
    void init() { f.start(); }
    void cleanup() { f.stop(); }

    void menuEntriesByRole_data();
    void menuEntriesByRole();
    void muteAndWallpaper();
    void rename_data();
    void rename();
    void memberNames_data();
    void memberNames();
    void memberDialogOfTheOwner();
    void memberDialogOfAMember();
    void hostileMemberListIsBounded();
    void removingAMember();
    void failedMemberListIsReported();
    void leavingAndDisbanding_data();
    void leavingAndDisbanding();
    void serviceEnforcesOwnerRights_data();
    void serviceEnforcesOwnerRights();
    void screenshots();

private:
    // Opens the "⋯" menu, chooses the entry (none: dismissed) and returns
    // the visible entries it offered.
    QStringList chooseFromMenu(ChatWindow *chat, const QString &entry = QString());
    // Shows the member dialog and runs the check inside it.
    void inMemberDialog(ChatWindow *chat, const std::function<void(GroupMembersDialog *)> &check);

    GroupChatFixture f;
};

// Replaces the fixture's hook for the length of one click and puts the old one back. The list is
// complete on return because the menu is handled inside the click itself. The previous hook is not
// called meanwhile.
QStringList TestGroupMembers::chooseFromMenu(ChatWindow *chat, const QString &entry)
{
    QStringList offered;
    auto previous = f.onRequest;
    f.onRequest = [&offered, chat](const modal::Request &request) {
        // The parent check keeps any other menu from overwriting the list with its own entries.
        if (request.kind == modal::Kind::Menu && request.menu->parentWidget() == chat->moreButton)
            offered = GroupChatFixture::visibleEntries(request.menu);
    };
    if (!entry.isEmpty())
        f.menuChoices = {entry};
    QTest::mouseClick(chat->moreButton, Qt::LeftButton);
    // The hook writes to a local variable by reference, so it must be taken out before this
    // function returns.
    f.onRequest = previous;
    return offered;
}

// Hands the fixture the dialog's title, a step that makes it appear and the check to run while it
// is open. The dialog is not to be used afterwards, which is why callers copy what they need into
// their own variables.
void TestGroupMembers::inMemberDialog(ChatWindow *chat, const std::function<void(GroupMembersDialog *)> &check)
{
    const bool shown = f.inDialog<GroupMembersDialog>(
        QStringLiteral("群成员"),
        [&] {
            // The dialog comes only after the member list has been fetched again, hence the wait
            // of up to 10 seconds. The wait ends at any recorded dialog with this title, an older
            // one included, so a test that opens it repeatedly has to clear the record in between.
            f.menuChoices = {QStringLiteral("群成员")};
            QTest::mouseClick(chat->moreButton, Qt::LeftButton);
            (void)QTest::qWaitFor([&] { return f.boxes(modal::Kind::Dialog, QStringLiteral("群成员")) > 0; }, 10000);
        },
        check);
    // A failing QVERIFY leaves only the function or lambda it stands in. The calling test runs on,
    // so it has to check its copied values itself.
    QVERIFY(shown);
}

// The rows differ only in what follows the shared settings. Without a member list the owner is
// unknown, so neither renaming and disbanding nor leaving may be offered.
void TestGroupMembers::menuEntriesByRole_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QStringList>("entries");
    const QStringList settings{"消息免打扰", "设置聊天壁纸…", "恢复默认壁纸", "-", "群成员"};
    QTest::newRow("owner") << "owner" << settings + QStringList{"改群名", "解散群聊"};
    QTest::newRow("member") << "member" << settings + QStringList{"退出群聊"};
    QTest::newRow("member list not come yet") << "waiting" << settings;
    QTest::newRow("member list failed") << "failed" << settings;
}

void TestGroupMembers::menuEntriesByRole()
{
    QFETCH(QString, role);
    QFETCH(QStringList, entries);
    // The other rows stay signed in as alice, who owns the group.
    if (role == QLatin1String("member"))
        f.signIn(f.bob);
    if (role == QLatin1String("waiting")) {
        // Held back for 3 seconds so that the menu is opened while the list is still on its way.
        // The reply would name alice the owner, yet the row expects none of the owner's entries.
        auto slow = FakeHttpServer::jsonReply(200, {{"ok", true}, {"ownerId", f.alice}, {"members", QJsonArray{}}});
        slow.delayMs = 3000;
        f.service->scriptOnce("GET", f.groupPath("members"), slow);
    } else if (role == QLatin1String("failed")) {
        f.service->scriptOnce("GET", f.groupPath("members"),
                              FakeHttpServer::jsonReply(500, {{"ok", false}, {"error", "服务忙"}}));
    }
    // Only these two rows receive a member list on opening, so only they tell openGroup() to
    // expect one.
    const bool settles = role == QLatin1String("owner") || role == QLatin1String("member");
    ChatWindow *chat = f.openGroup(0, QStringLiteral("读书会"), settles);
    QVERIFY(chat);
    // Makes sure the failing request has really reached the service before the menu is opened.
    if (role == QLatin1String("failed"))
        QTRY_COMPARE(f.requestsTo("GET", f.groupPath("members")), 1);
    QCOMPARE(chooseFromMenu(chat), entries);
    // A list that fails while the window opens is passed over silently. Only choosing the member
    // entry reports it, see failedMemberListIsReported().
    QCOMPARE(f.messageBoxes(), 0);
}

void TestGroupMembers::muteAndWallpaper()
{
    ChatWindow *chat = f.openGroup();
    QVERIFY(chat);
    GroupConversation &group = f.conversation(chat);
    // Both start as the opposite of what the first menu should show, so the checks fail if the
    // hook never saw the entries.
    bool muteChecked = true;
    bool resetEnabled = true;
    f.onRequest = [&](const modal::Request &request) {
        if (request.kind != modal::Kind::Menu)
            return;
        // Reads the entries as the menu comes up, before the choice takes effect: the first menu
        // shows mute unchecked although choosing it then mutes the group.
        for (QAction *action : request.menu->actions()) {
            if (action->text() == QStringLiteral("消息免打扰"))
                muteChecked = action->isChecked();
            if (action->text() == QStringLiteral("恢复默认壁纸"))
                resetEnabled = action->isEnabled();
        }
    };
    f.menuChoices = {QStringLiteral("消息免打扰")};
    QTest::mouseClick(chat->moreButton, Qt::LeftButton);
    QVERIFY(!muteChecked);
    QVERIFY(!resetEnabled);
    QVERIFY(chatMuted(f.alice, f.group, true));
    // The last argument tells a group from another kind of chat. Muting the group must not mute a
    // chat that happens to have the same number.
    QVERIFY(!chatMuted(f.alice, f.group, false));
    QVERIFY(!group.muteMark->isHidden());

    // The same entry again: this menu shows it checked, and choosing it takes the mute and its
    // mark away.
    f.menuChoices = {QStringLiteral("消息免打扰")};
    QTest::mouseClick(chat->moreButton, Qt::LeftButton);
    QVERIFY(muteChecked);
    QVERIFY(!chatMuted(f.alice, f.group, true));
    QVERIFY(group.muteMark->isHidden());

    // A stored wallpaper enables the reset, which forgets it.
    setChatWallpaperFile(f.alice, f.group, true, QStringLiteral("/nowhere/gone.png"));
    // The picture does not exist, so the entry is enabled by the stored path alone and not by a
    // file that can be loaded.
    f.menuChoices = {QStringLiteral("恢复默认壁纸")};
    QTest::mouseClick(chat->moreButton, Qt::LeftButton);
    QVERIFY(resetEnabled);
    QVERIFY(chatWallpaperFile(f.alice, f.group, true).isEmpty());

    // A muted group opens with its mark.
    setChatMuted(f.alice, f.group, true, true);
    chat->close();
    // The old window has to be gone first, so that the mark checked below belongs to a newly
    // opened one.
    QTRY_VERIFY(!f.chat());
    chat = f.openGroup();
    QVERIFY(chat);
    QVERIFY(!f.conversation(chat).muteMark->isHidden());
}

// The header follows the service and not the typed text. When refused, "新名字" is sent but the title
// stays "读书会"; when accepted, "  周末读书会 " is sent and shown without its blanks.
void TestGroupMembers::rename_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("refusal");  // the service's answer; empty: it renames
    QTest::addColumn<QString>("sent");     // empty: nothing is sent
    QTest::addColumn<QString>("title");    // of the header afterwards
    QTest::newRow("trimmed") << "  周末读书会 " << int(QDialog::Accepted) << "" << "周末读书会" << "周末读书会";
    QTest::newRow("blanks only") << "   " << int(QDialog::Accepted) << "" << "" << "读书会";
    QTest::newRow("cancelled") << "新名字" << int(QDialog::Rejected) << "" << "" << "读书会";
    QTest::newRow("refused") << "新名字" << int(QDialog::Accepted) << "名字不合适" << "新名字" << "读书会";
}

void TestGroupMembers::rename()
{
    QFETCH(QString, typed);
    QFETCH(int, answer);
    QFETCH(QString, refusal);
    QFETCH(QString, sent);
    QFETCH(QString, title);
    ChatWindow *chat = f.openGroup();
    QVERIFY(chat);
    QString preset;
    QString label;
    f.onRequest = [&](const modal::Request &request) {
        // Reads what the dialog offers before typing over it. The cancelled row types a name too,
        // which shows that the answer decides and not the text.
        if (auto *ask = qobject_cast<QInputDialog *>(request.dialog)) {
            preset = ask->textValue();
            label = ask->labelText();
            ask->setTextValue(typed);
        }
    };
    if (!refusal.isEmpty())
        f.service->scriptOnce("POST", f.groupPath("rename"),
                              FakeHttpServer::jsonReply(400, {{"ok", false}, {"error", refusal}}));
    f.dialogResult = answer;
    f.menuChoices = {QStringLiteral("改群名")};
    QTest::mouseClick(chat->moreButton, Qt::LeftButton);
    QCOMPARE(preset, QStringLiteral("读书会"));
    QCOMPARE(label, QStringLiteral("新的群名"));
    QCOMPARE(f.boxes(modal::Kind::Dialog, QStringLiteral("改群名")), 1);
    if (sent.isEmpty()) {
        // There is no event to wait for when nothing should happen. The pause gives a request sent
        // by mistake time to arrive before the count is compared with 0.
        QTest::qWait(50);
        QCOMPARE(f.requestsTo("POST", f.groupPath("rename")), 0);
    } else {
        QTRY_COMPARE(f.requestsTo("POST", f.groupPath("rename")), 1);
        QCOMPARE(f.service->requests().last().json().value("name").toString(), sent);
    }
    if (!refusal.isEmpty())
        QTRY_COMPARE(f.boxes(modal::Kind::Warning, QStringLiteral("改群名"), refusal), 1);
    // Waited for, because the title changes only once the reply has come.
    QTRY_COMPARE(f.conversation(chat).titleLabel->text(), title);
    // Only the header changes; the title bar keeps the opening name.
    QCOMPARE(chat->windowTitle(), QStringLiteral("读书会"));
}

void TestGroupMembers::memberNames_data()
{
    QTest::addColumn<QJsonObject>("member");
    QTest::addColumn<QString>("name");  // empty: no row
    QTest::newRow("nickname trimmed") << QJsonObject{{"id", 5}, {"nickname", " 阿戴 "}, {"username", "dave"}} << "阿戴";
    // A nickname of blanks counts as missing after trimming, and the username taken in its place
    // is trimmed as well.
    QTest::newRow("blank nickname: username") << QJsonObject{{"id", 5}, {"nickname", "  "}, {"username", " dave "}}
                                              << "dave";
    QTest::newRow("neither") << QJsonObject{{"id", 5}, {"nickname", ""}, {"username", " "}} << "";
    // 10,000 characters go in and 201 come out: the first 200 and the ellipsis.
    QTest::newRow("long nickname cut for display")
        << QJsonObject{{"id", 5}, {"nickname", QString(10000, QChar(u'长'))}} << QString(200, QChar(u'长')) + "…";
}

// Calls groupMembersFrom() directly on a reply with a single member, without a window or a
// request.
void TestGroupMembers::memberNames()
{
    QFETCH(QJsonObject, member);
    QFETCH(QString, name);
    const QList<GroupMember> members = groupMembersFrom({{"ownerId", 1}, {"members", QJsonArray{member}}});
    // A member without a usable name is left out of the list altogether, not kept with an empty
    // name.
    if (name.isEmpty()) {
        QVERIFY(members.isEmpty());
        return;
    }
    QCOMPARE(members.size(), 1);
    QCOMPARE(members.first().name, name);
    QCOMPARE(members.first().id, 5);
}

void TestGroupMembers::memberDialogOfTheOwner()
{
    // Only carol has a picture, so below exactly one avatar may be fetched for her and none for
    // bob.
    f.service->setUserAvatar(f.carol, QByteArray("picture"));
    ChatWindow *chat = f.openGroup();
    QVERIFY(chat);
    QStringList names;
    QList<int> removable;
    QHash<int, int> profiles;
    inMemberDialog(chat, [&](GroupMembersDialog *dialog) {
        QVERIFY(dialog);
        QCOMPARE(dialog->parentWidget(), chat);
        QCOMPARE(dialog->size(), QSize(380, 460));
        // Goes through the ids in the service's order. The names compared below thus prove what
        // each row shows, not the order in which the dialog places the rows.
        for (int id : f.service->groupMembers(f.group)) {
            QWidget *row = dialog->rows.value(id);
            QVERIFY(row);
            names.append(row->findChild<QLabel *>(QStringLiteral("commAuthor"))->text());
            profiles.insert(id, row->findChild<QLabel *>(QStringLiteral("commAvatar"))->property("profileUserId").toInt());
        }
        removable = dialog->removeButtons.keys();
        // Sorted so that the comparison does not depend on the order in which the container yields
        // its keys.
        std::sort(removable.begin(), removable.end());
    });
    QCOMPARE(names, (QStringList{"阿丽  · 群主", "阿博", "小卡"}));
    QCOMPARE(removable, (QList<int>{f.bob, f.carol}));
    QCOMPARE(profiles.value(f.bob), f.bob);
    QCOMPARE(profiles.value(f.alice), f.alice);
    QTRY_COMPARE(f.requestsTo("GET", QStringLiteral("/api/users/%1/avatar").arg(f.carol)), 1);
    QCOMPARE(f.requestsTo("GET", QStringLiteral("/api/users/%1/avatar").arg(f.bob)), 0);
    // Every choice asks for the list again.
    QCOMPARE(f.requestsTo("GET", f.groupPath("members")), 2);
}

void TestGroupMembers::memberDialogOfAMember()
{
    f.signIn(f.bob);
    ChatWindow *chat = f.openGroup();
    QVERIFY(chat);
    int rows = 0;
    // Starts at -1, so the expected 0 proves that the check ran and found no buttons.
    int removable = -1;
    inMemberDialog(chat, [&](GroupMembersDialog *dialog) {
        rows = int(dialog->rows.size());
        removable = int(dialog->removeButtons.size());
    });
    QCOMPARE(rows, 3);
    QCOMPARE(removable, 0);
}

// A member list of 10,000 from the service: the header counts them all, the
// dialog lists the first 2,000 (one avatar download each at most) and the
// owner's name in the header is cut for display.
void TestGroupMembers::hostileMemberListIsBounded()
{
    // The name is 504 characters long, so it is cut. It starts with a literal "%1" to show that a
    // name is inserted as plain text: were it run through another QString::arg(), the marker would
    // be replaced.
    const QString longName = QStringLiteral("%1群主") + QString(500, QChar(u'名'));
    QJsonArray members{QJsonObject{{"id", f.alice}, {"nickname", longName}, {"hasAvatar", true}}};
    // Adds ids 50001 to 59999, which makes 10,000 with alice. The first of them also gets the long
    // name, so that there is a long row with a remove button; the owner's own row has none.
    for (int i = 1; i < 10000; ++i)
        members.append(QJsonObject{{"id", 50000 + i},
                                   {"nickname", i == 1 ? longName : QStringLiteral("成员 %1").arg(i)},
                                   {"hasAvatar", true}});
    const QJsonObject reply{{"ok", true}, {"ownerId", f.alice}, {"members", members}};
    // Two replies, because the list is fetched once by the opening window and once more for the
    // dialog.
    for (int i = 0; i < 2; ++i)
        f.service->scriptOnce("GET", f.groupPath("members"), FakeHttpServer::jsonReply(200, reply));
    int avatars = 0;
    // Counted by signal, since the avatar paths differ by user id and are to be counted together.
    connect(f.service, &FakeHttpServer::requestReceived, this, [&avatars](const FakeHttpServer::RecordedRequest &r) {
        avatars += r.path.startsWith(QLatin1String("/api/users/")) && r.path.endsWith(QLatin1String("/avatar"));
    });
    ChatWindow *chat = f.openGroup();
    QVERIFY(chat);
    // Elided to fit the header; a screen reader has it whole.
    QCOMPARE(QAccessible::queryAccessibleInterface(f.conversation(chat).subtitleLabel)->text(QAccessible::Name),
             QStringLiteral("10000 人 · 群主：") + longName.left(200) + QStringLiteral("…"));
    QCOMPARE(chat->width(), 520);
    // The visible text depends on the font and the width, so only its beginning is compared,
    // including the untouched "%1".
    QVERIFY(f.conversation(chat).subtitleLabel->text().startsWith(QStringLiteral("10000 人 · 群主：%1群主")));
    // Avatars already fetched for the window itself do not count against the dialog's limit.
    const int before = avatars;
    int rows = 0;
    int removable = 0;
    int widgets = 0;
    QString ownerRow;
    inMemberDialog(chat, [&](GroupMembersDialog *dialog) {
        rows = int(dialog->rows.size());
        removable = int(dialog->removeButtons.size());
        widgets = int(dialog->findChildren<QWidget *>().size());
        QLabel *owner = dialog->rows.value(f.alice)->findChild<QLabel *>(QStringLiteral("commAuthor"));
        ownerRow = QAccessible::queryAccessibleInterface(owner)->text(QAccessible::Name);
        // Elided to the row: the dialog keeps its width, and "移出" beside
        // a long name stays in view.
        QPushButton *remove = dialog->removeButtons.value(50001);
        QTRY_VERIFY(remove->isVisible());
        QCOMPARE(dialog->width(), 380);
        const int right = remove->mapTo(dialog, QPoint(remove->width(), 0)).x();
        QVERIFY2(right <= dialog->width(), qPrintable(QString::number(right)));
        // The 2,000 rows are alice and the ids 50001 to 51999, so 52000 is the first one left out.
        // With no button for the owner, 1,999 can be removed.
        QVERIFY(!dialog->rows.contains(50000 + 2000));
    });
    QCOMPARE(rows, 2000);
    QCOMPARE(removable, 1999);
    // Allows five widgets a row and 50 for the dialog around them, 10,050 in all. A heavier row
    // makes a list of this length costly.
    QVERIFY2(widgets < 2000 * 5 + 50, qPrintable(QString::number(widgets)));
    // The owner mark is added after the cut, so a long name cannot push it out.
    QCOMPARE(ownerRow, longName.left(200) + QStringLiteral("…  · 群主"));
    // Gives the downloads time to start, since an upper limit would hold trivially before any were
    // sent.
    QTest::qWait(300);
    QVERIFY2(avatars - before <= 2000, qPrintable(QString::number(avatars - before)));
}

void TestGroupMembers::removingAMember()
{
    ChatWindow *chat = f.openGroup();
    QVERIFY(chat);
    const QString subtitle = f.conversation(chat).subtitleLabel->text();
    // Becomes null when the dialog is destroyed, which is how the end of the test sees that it was
    // not merely hidden.
    QPointer<GroupMembersDialog> shown;
    bool carolHidden = false;
    bool bobShown = false;
    bool boxesOverTheDialog = true;
    inMemberDialog(chat, [&](GroupMembersDialog *dialog) {
        shown = dialog;
        // "No" sends nothing.
        QTest::mouseClick(dialog->removeButtons.value(f.bob), Qt::LeftButton);
        // A refusal leaves the row.
        f.service->scriptOnce("POST", f.groupPath("kick"),
                              FakeHttpServer::jsonReply(500, {{"ok", false}, {"error", "服务忙"}}));
        // Set only now, so the first click above is still answered with the fixture's default,
        // which does not confirm.
        f.questionAnswer = QMessageBox::Yes;
        QTest::mouseClick(dialog->removeButtons.value(f.bob), Qt::LeftButton);
        // Waiting for the warning makes sure the single scripted failure is used up by bob's
        // request and cannot hit carol's.
        QTRY_COMPARE(f.boxes(modal::Kind::Warning, QStringLiteral("移出成员"), QStringLiteral("服务忙")), 1);
        // "Yes": the row goes.
        QTest::mouseClick(dialog->removeButtons.value(f.carol), Qt::LeftButton);
        // The row is hidden and stays in the dialog's table, so it can still be looked up here.
        QTRY_VERIFY(dialog->rows.value(f.carol)->isHidden());
        carolHidden = true;
        bobShown = !dialog->rows.value(f.bob)->isHidden();
        // Covers the questions as well as the warning. The flag starts true and would stay so
        // without any box; the counts after the dialog prove that there were some.
        for (const modal::Request &request : f.seen)
            if (request.title == QStringLiteral("移出成员"))
                boxesOverTheDialog &= request.parent == dialog;
    });
    QVERIFY(carolHidden);
    QVERIFY(bobShown);
    // Bob is asked about twice, once for "No" and once for the refused "Yes", and carol once. Only
    // the two confirmed questions lead to a request.
    QCOMPARE(f.boxes(modal::Kind::Question, QStringLiteral("移出成员"), QStringLiteral("把「阿博」移出群聊？")), 2);
    QCOMPARE(f.boxes(modal::Kind::Question, QStringLiteral("移出成员"), QStringLiteral("把「小卡」移出群聊？")), 1);
    QVERIFY(boxesOverTheDialog);
    QCOMPARE(f.service->groupMembers(f.group), (QList<int>{f.alice, f.bob}));
    QCOMPARE(f.requestsTo("POST", f.groupPath("kick")), 2);
    // The dialog is gone once closed; the header keeps its count until the
    // window is opened again.
    QTRY_VERIFY(!shown);
    QCOMPARE(f.conversation(chat).subtitleLabel->text(), subtitle);
}

void TestGroupMembers::failedMemberListIsReported()
{
    ChatWindow *chat = f.openGroup();
    QVERIFY(chat);
    // Scripted after the window has opened, so the header gets its list as usual and the failure
    // meets the request made by the menu.
    f.service->scriptOnce("GET", f.groupPath("members"), FakeHttpServer::jsonReply(500, {{"ok", false}, {"error", "服务忙"}}));
    f.menuChoices = {QStringLiteral("群成员")};
    QTest::mouseClick(chat->moreButton, Qt::LeftButton);
    QTRY_COMPARE(f.boxes(modal::Kind::Warning, QStringLiteral("群成员"), QStringLiteral("服务忙")), 1);
    QCOMPARE(f.boxes(modal::Kind::Dialog, QStringLiteral("群成员")), 0);
}

void TestGroupMembers::leavingAndDisbanding_data()
{
    QTest::addColumn<bool>("disband");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("fails");
    QTest::newRow("leave") << false << int(QMessageBox::Yes) << false;
    QTest::newRow("leave, not confirmed") << false << int(QMessageBox::No) << false;
    QTest::newRow("leave fails") << false << int(QMessageBox::Yes) << true;
    QTest::newRow("disband") << true << int(QMessageBox::Yes) << false;
    QTest::newRow("disband, not confirmed") << true << int(QMessageBox::No) << false;
    QTest::newRow("disband fails") << true << int(QMessageBox::Yes) << true;
}

void TestGroupMembers::leavingAndDisbanding()
{
    QFETCH(bool, disband);
    QFETCH(int, answer);
    QFETCH(bool, fails);
    const QString title = disband ? QStringLiteral("解散群聊") : QStringLiteral("退出群聊");
    const QString path = f.groupPath(disband ? "disband" : "leave");
    // Each role has one way out: alice as the owner can only disband, bob as a member can only
    // leave.
    const int me = disband ? f.alice : f.bob;
    f.signIn(me);
    f.service->sendGroupMessage(f.group, f.carol, QStringLiteral("大家好"));
    ChatWindow *chat = f.openGroup();
    QVERIFY(chat);
    // Left unsent on purpose, to be found again as the draft once the window has closed.
    chat->input->setText(QStringLiteral("还没发的话"));
    if (fails)
        f.service->scriptOnce("POST", path, FakeHttpServer::jsonReply(500, {{"ok", false}, {"error", "服务忙"}}));
    f.questionAnswer = QMessageBox::StandardButton(answer);
    // Must exist before the action, or the reply that reloads the group list could come before
    // anyone counts it.
    ReplyCounter groupLists(f.window->m_network, QStringLiteral("/api/groups"));
    chooseFromMenu(chat, title);
    QCOMPARE(f.boxes(modal::Kind::Question, title,
                     disband ? QStringLiteral("解散后所有消息都会删除，确定吗？")
                             : QStringLiteral("退出后就看不到这个群的消息了，确定吗？")),
             1);
    // Without confirmation nothing is sent and the window stays open. The pause serves the same
    // purpose as in rename().
    if (answer != QMessageBox::Yes) {
        QTest::qWait(50);
        QCOMPARE(f.requestsTo("POST", path), 0);
        QVERIFY(f.chat());
        return;
    }
    QTRY_COMPARE(f.requestsTo("POST", path), 1);
    // After a failure the window stays and the group keeps its three members, so the user can try
    // again.
    if (fails) {
        QTRY_COMPARE(f.boxes(modal::Kind::Warning, title, QStringLiteral("服务忙")), 1);
        QVERIFY(f.chat());
        QVERIFY(f.service->groupExists(f.group));
        QCOMPARE(f.service->groupMembers(f.group).size(), 3);
        return;
    }
    // Closed as any close: the draft is kept and the messages page rebuilt.
    QTRY_VERIFY(!f.chat());
    QCOMPARE(chatDraft(me, f.group, true), QStringLiteral("还没发的话"));
    QVERIFY(groupLists.waitFor(1));
    if (disband)
        QVERIFY(!f.service->groupExists(f.group));
    else
        QVERIFY(!f.service->groupMembers(f.group).contains(f.bob));
}

void TestGroupMembers::serviceEnforcesOwnerRights_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("member renames") << "rename" << "改群名" << "只有群主可以改群名";
    QTest::newRow("member disbands") << "disband" << "解散群聊" << "只有群主可以解散群聊";
    QTest::newRow("member removes") << "kick" << "移出成员" << "只有群主可以移出成员";
    QTest::newRow("owner leaves") << "leave" << "退出群聊" << "群主不能退群，可以解散群聊";
}

void TestGroupMembers::serviceEnforcesOwnerRights()
{
    // What the menu hides is refused by the service all the same.
    QFETCH(QString, action);
    QFETCH(QString, title);
    QFETCH(QString, refusal);
    // Leaving is the one action refused to the owner, so that row stays with alice; the others
    // need an ordinary member.
    if (action != QLatin1String("leave"))
        f.signIn(f.bob);
    ChatWindow *chat = f.openGroup();
    QVERIFY(chat);
    GroupConversation &group = f.conversation(chat);
    // Each question is confirmed, so that it is the service that refuses and not the user.
    f.questionAnswer = QMessageBox::Yes;
    if (action == QLatin1String("rename")) {
        f.onRequest = [](const modal::Request &request) {
            if (auto *ask = qobject_cast<QInputDialog *>(request.dialog))
                ask->setTextValue(QStringLiteral("抢来的名字"));
        };
        // Called directly, since the menu does not offer this to a member. The same goes for
        // endMembership() below, where true disbands and false leaves.
        group.rename(*chat);
    } else if (action == QLatin1String("disband")) {
        group.endMembership(*chat, true);
    } else if (action == QLatin1String("leave")) {
        group.endMembership(*chat, false);
    } else {
        // A member list that wrongly names bob the owner offers "移出".
        f.service->scriptOnce("GET", f.groupPath("members"),
                              FakeHttpServer::jsonReply(200, {{"ok", true},
                                                              {"ownerId", f.bob},
                                                              {"members", QJsonArray{QJsonObject{{"id", f.bob}, {"nickname", "阿博"}},
                                                                                     QJsonObject{{"id", f.carol}, {"nickname", "小卡"}}}}}));
        // Waits for the refusal inside the dialog, so that the dialog is still open when the reply
        // arrives.
        inMemberDialog(chat, [&](GroupMembersDialog *dialog) {
            QTest::mouseClick(dialog->removeButtons.value(f.carol), Qt::LeftButton);
            QTRY_COMPARE(f.boxes(modal::Kind::Warning, title, refusal), 1);
        });
    }
    // A refused action must leave no trace: the window, its title, the group, its name and its
    // three members are all as before.
    QTRY_COMPARE(f.boxes(modal::Kind::Warning, title, refusal), 1);
    QVERIFY(f.chat());
    QCOMPARE(group.titleLabel->text(), QStringLiteral("读书会"));
    QVERIFY(f.service->groupExists(f.group));
    QCOMPARE(f.service->groupName(f.group), QStringLiteral("读书会"));
    QCOMPARE(f.service->groupMembers(f.group).size(), 3);
}

void TestGroupMembers::screenshots()
{
    const QString folder = chatShotsFolder();
    // Skipped in an ordinary run, as this test only produces pictures and compares nothing with
    // them.
    if (folder.isEmpty())
        QSKIP("set LOOMERY_CHAT_SHOTS to a folder for the pictures");
    f.service->sendGroupMessage(f.group, f.bob, QStringLiteral("这周读到第几章了？"));
    f.service->sendGroupMessage(f.group, f.carol, QStringLiteral("第七章，结尾那段写得真好，我读了两遍。"));
    f.service->sendGroupMessage(f.group, f.alice, QStringLiteral("我也刚读完，周六见面聊吧"));
    f.service->sendGroupMedia(f.group, f.bob, QStringLiteral("image"), pngBytes(QSize(300, 200), QColor("#6a8caf")));
    f.service->sendGroupMedia(f.group, f.carol, QStringLiteral("voice"), "voice", 4200);
    // Recalled straight away, so the pictures also show how a withdrawn message looks.
    const int recalled = f.service->sendGroupMessage(f.group, f.bob, QStringLiteral("发错了"));
    f.service->recallMessage(recalled);
    f.service->sendGroupMedia(f.group, f.alice, QStringLiteral("file"), "data", 0, QStringLiteral("读书笔记.pdf"));
    for (const QString &theme : {QStringLiteral("mist"), QStringLiteral("starry"), QStringLiteral("arcane")}) {
        // Set before the window is opened, so that it is built in the theme being photographed.
        f.window->m_theme = theme;
        installThemeStyle(qApp, theme);
        f.seen.clear();  // the member dialog is waited for by its count
        ChatWindow *chat = f.openGroup();
        QVERIFY(chat);
        QTest::qWait(600);
        chat->grab().save(folder + QStringLiteral("/group-%1.png").arg(theme));

        f.onRequest = [&](const modal::Request &request) {
            if (request.kind == modal::Kind::Menu) {
                // The hook shows the menu itself, just below the button, and gives it a moment to
                // be drawn.
                request.menu->popup(chat->moreButton->mapToGlobal(QPoint(0, chat->moreButton->height())));
                QTest::qWait(200);
                // A menu is a window of its own and is missing from a grab of the chat. It is
                // therefore painted on top, with its screen position converted to the chat's
                // coordinates.
                QPixmap shot = chat->grab();
                QPainter painter(&shot);
                painter.drawPixmap(chat->mapFromGlobal(request.menu->pos()), request.menu->grab());
                painter.end();
                shot.save(folder + QStringLiteral("/group-menu-%1.png").arg(theme));
                request.menu->hide();
            }
        };
        QTest::mouseClick(chat->moreButton, Qt::LeftButton);
        // Must be cleared before the member dialog is opened: that uses the same menu, and the
        // hook would photograph it again. It also refers to this round's window.
        f.onRequest = nullptr;
        inMemberDialog(chat, [&](GroupMembersDialog *dialog) {
            QTest::qWait(300);
            dialog->grab().save(folder + QStringLiteral("/group-members-%1.png").arg(theme));
        });
        chat->close();
        // The next theme needs a new window, so the old one has to be gone before the loop goes
        // on.
        QTRY_VERIFY(!f.chat());
    }
}

// The .moc file is included below because a Q_OBJECT class declared in a .cpp file needs its
// generated code in the same translation unit.
LOOMERY_TEST_MAIN(TestGroupMembers)

#include "tst_groupmembers.moc"
