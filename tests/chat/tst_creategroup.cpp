// The create-group dialog against the fake community service with three
// accounts: candidates from the following and followers lists (once each,
// never oneself), its refusals, failed lists, creating a group that opens at
// once and is used right away, a failed creation, and a dialog closed before
// its lists came.

#include "chat/creategroupdialog.h"
#include "chat/groupchatfixture.h"
#include "support/colourcontrast.h"
#include "theme/themepalette.h"

#include <QAccessible>
#include <QCheckBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QRegularExpression>

namespace {

// Takes every check box below the dialog except those a call has explicitly hidden. A fresh child
// widget reports isHidden() until its parent is shown, so the attribute test keeps boxes that
// nobody has shown or hidden yet. The texts come back sorted by code unit, which is the order the
// expected lists must use: 小 (U+5C0F), then 用 (U+7528), then 阿 (U+963F).
QStringList boxTexts(const CreateGroupDialog *dialog)
{
    QStringList texts;
    for (QCheckBox *box : dialog->findChildren<QCheckBox *>())
        if (!box->testAttribute(Qt::WA_WState_ExplicitShowHide) || !box->isHidden())
            texts.append(box->text());
    texts.sort();
    return texts;
}

// The loop returns on its first pass, so this is the text of the first matching label, hidden or
// not. With no such label the result is an empty string, which failedLists() expects when there
// are candidates.
QString emptyText(const CreateGroupDialog *dialog)
{
    for (QLabel *label : dialog->findChildren<QLabel *>(QStringLiteral("meEmpty")))
        return label->text();
    return QString();
}

}  // namespace

// QtTest runs init() and cleanup() around every test and every data row, so each one sets up its
// own follows and scripted answers. A check passed to inDialog() copies what it sees into locals,
// and the test compares them afterwards. A QVERIFY that fails inside such a check leaves just the
// lambda, so those locals start with values that would fail the later comparison. The class is
// declared in a .cpp file, which is why its moc output is included at the end.
class TestCreateGroup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    // QtTest calls this after a failed test as well, so the fixture is stopped either way.
    void cleanup() { f.stop(); }

    void candidateName_data();
    void candidateName();
    void candidatesOnceAndNeverOneself();
    void checkBoxesReadableInEveryTheme_data();
    void checkBoxesReadableInEveryTheme();
    void dialogListsFollowingAndFollowers();
    void outsideNamesShowAsTheyAre();
    void hostileListsAreBounded();
    void refusals_data();
    void refusals();
    void failedLists_data();
    void failedLists();
    void createdGroupOpensAndIsUsed();
    void openedUnderTheServicesName();
    void failedCreationKeepsTheDialog();
    void answerWithoutAGroupOpensNothing();
    void closedBeforeTheListsCame();

private:
    // Opens the dialog; the check runs while it is up.
    void inDialog(const std::function<void(CreateGroupDialog *)> &check);
    // Waits for the lists, names the group, ticks the members and presses "创建".
    void fillAndCreate(CreateGroupDialog *dialog, const QString &name, const QList<int> &members);

    // One object serves all the tests; init() starts it and cleanup() stops it again.
    GroupChatFixture f;
};

void TestCreateGroup::init()
{
    // Has to come first, because the follow calls below use the service and the account ids.
    f.start();
    // Alice follows bob; bob and carol follow her.
    f.service->setFollow(f.alice, f.bob, true);
    // Bob ends up in both lists. Following is {bob} and followers are {bob, carol}, so an
    // unscripted dialog offers two people, with bob once.
    f.service->setFollow(f.bob, f.alice, true);
    f.service->setFollow(f.carol, f.alice, true);
}

void TestCreateGroup::inDialog(const std::function<void(CreateGroupDialog *)> &check)
{
    // The lambda opens the dialog by the window's own method, and the fixture runs the check on
    // it. QVERIFY returns from this helper alone, so the calling test still reaches its own
    // comparisons.
    QVERIFY(f.inDialog<CreateGroupDialog>(QStringLiteral("创建群聊"), [this] { f.window->openCreateGroupDialog(); }, check));
}

void TestCreateGroup::fillAndCreate(CreateGroupDialog *dialog, const QString &name, const QList<int> &members)
{
    // The check boxes are made from the lists, so they can't be looked up before both have been
    // dealt with. If the wait fails, the helper returns without pressing anything.
    QTRY_VERIFY(dialog->listed());
    dialog->nameEdit->setText(name);
    // Each id has to be among the candidates: value() gives a null pointer for an unknown key, and
    // the call on it would crash.
    for (int id : members)
        dialog->boxes.value(id)->setChecked(true);
    // The service answers after the click has returned, so callers wait for createdId(), the
    // result or a warning themselves.
    QTest::mouseClick(dialog->createButton, Qt::LeftButton);
}

void TestCreateGroup::candidateName_data()
{
    QTest::addColumn<QJsonObject>("user");
    QTest::addColumn<QString>("name");
    // The nickname wins over the username, and the spaces around it are dropped.
    QTest::newRow("nickname trimmed") << QJsonObject{{"id", 7}, {"nickname", " 阿博 "}, {"username", "bob"}} << "阿博";
    // A nickname that is empty after trimming counts as missing, so the username is used, trimmed
    // in the same way.
    QTest::newRow("blank nickname") << QJsonObject{{"id", 7}, {"nickname", "  "}, {"username", " bob "}} << "bob";
    // Without a usable nickname or username the id makes the name, here 7 as "用户 7".
    QTest::newRow("neither") << QJsonObject{{"id", 7}, {"nickname", ""}} << "用户 7";
}

void TestCreateGroup::candidateName()
{
    QFETCH(QJsonObject, user);
    QFETCH(QString, name);
    QCOMPARE(groupCandidateName(user), name);
}

void TestCreateGroup::candidatesOnceAndNeverOneself()
{
    QMap<int, QString> people;
    // The last argument is the own id, so 1 is left out, as are 0 and -2, which aren't positive.
    // From this list 9 and 4 remain.
    addGroupCandidates(people,
                       {{"users", QJsonArray{QJsonObject{{"id", 9}, {"nickname", "先到的"}},
                                             QJsonObject{{"id", 1}, {"nickname", "我自己"}},
                                             QJsonObject{{"id", 0}, {"nickname", "无编号"}},
                                             QJsonObject{{"id", -2}, {"nickname", "负编号"}},
                                             QJsonObject{{"id", 4}, {"nickname", "四"}}}}},
                       1);
    // A second call adds to the same map. Id 9 is already there and keeps its first name, while 2
    // is new and is shown by its username.
    addGroupCandidates(people, {{"users", QJsonArray{QJsonObject{{"id", 9}, {"nickname", "后到的"}},
                                                     QJsonObject{{"id", 2}, {"username", "two"}}}}},
                       1);
    // QMap returns its keys in ascending order, so this holds whatever order the people were added
    // in.
    QCOMPARE(people.keys(), (QList<int>{2, 4, 9}));
    QCOMPARE(people.value(9), QStringLiteral("先到的"));
    QCOMPARE(people.value(2), QStringLiteral("two"));
}

void TestCreateGroup::checkBoxesReadableInEveryTheme_data()
{
    QTest::addColumn<QString>("theme");
    // The rows come from themeOptions(), so a theme added there is tested without a change here.
    // newRow() copies the tag, so the temporary text from qPrintable() may end with the statement.
    for (const ThemeOption &option : themeOptions())
        QTest::newRow(qPrintable(option.key)) << option.key;
}

void TestCreateGroup::checkBoxesReadableInEveryTheme()
{
    QFETCH(QString, theme);
    const QString style = groupCandidateStyle(theme);
    // The ink is read back out of the style sheet text, so it has to be written as six hex digits
    // right after "color:", without a space. A named colour or a three-digit one would fail the
    // next check.
    const QRegularExpressionMatch ink = QRegularExpression(QStringLiteral("color:(#[0-9A-Fa-f]{6})")).match(style);
    QVERIFY2(ink.hasMatch(), qPrintable(style));
    const QColor ground = themePalette(theme).color(ThemePalette::BG);
    // The text is measured against the palette's BG colour, and a ratio of exactly 4.5 passes. The
    // style and the ground are printed on failure, as the row name gives just the theme.
    QVERIFY2(contrast(QColor::fromString(ink.captured(1)), ground) >= 4.5, qPrintable(style + " on " + ground.name()));
    QVERIFY(style.contains(QStringLiteral("font-size:13px; padding:4px 2px;")));
    // For this theme the exact ink is fixed; the others are held to the contrast alone.
    if (theme == QLatin1String("mist"))
        QVERIFY(style.contains(QStringLiteral("color:#26313D")));
}

void TestCreateGroup::dialogListsFollowingAndFollowers()
{
    // The own account in a list, and someone without any name.
    f.service->scriptOnce("GET", QStringLiteral("/api/me/following"),
                          FakeHttpServer::jsonReply(200, {{"ok", true},
                                                          {"users", QJsonArray{QJsonObject{{"id", f.alice}, {"nickname", "阿丽"}},
                                                                               QJsonObject{{"id", f.bob}, {"nickname", "阿博"}},
                                                                               QJsonObject{{"id", 42}}}}}));
    // Just the following list is scripted; the followers come from the follows set in init(). Bob
    // is therefore in both lists here too, and carol comes from the second one.
    QStringList texts;
    QList<int> ids;
    QString placeholder;
    int maxLength = 0;
    bool createIsDefault = false;
    bool nameFocused = false;
    inDialog([&](CreateGroupDialog *dialog) {
        QTRY_VERIFY(dialog->listed());
        texts = boxTexts(dialog);
        ids = dialog->boxes.keys();
        // Sorted so that the comparison doesn't depend on the order in which the container hands
        // out its keys.
        std::sort(ids.begin(), ids.end());
        placeholder = dialog->nameEdit->placeholderText();
        maxLength = dialog->nameEdit->maxLength();
        createIsDefault = dialog->createButton->isDefault();
        // The dialog's focusWidget() is the child that last asked for the focus, even when the
        // window isn't active, so the check also works where no window gets activated.
        nameFocused = dialog->focusWidget() == dialog->nameEdit;
        QCOMPARE(dialog->size(), QSize(420, 560));
        for (QCheckBox *box : dialog->findChildren<QCheckBox *>())
            QVERIFY(!box->isChecked());
    });
    // Alice's own entry is gone, bob appears once, and 42, who has neither nickname nor username,
    // is named by the id.
    QCOMPARE(texts, (QStringList{"小卡", "用户 42", "阿博"}));
    // The keys were sorted, so this also relies on the fixture giving bob a lower id than carol,
    // and both ids below 42.
    QCOMPARE(ids, (QList<int>{f.bob, f.carol, 42}));
    QCOMPARE(placeholder, QStringLiteral("比如：周末开黑群"));
    QCOMPARE(maxLength, 24);
    QVERIFY(createIsDefault);
    QVERIFY(nameFocused);
}

// A name with "&" reads the same on the check box and to a screen reader
// (no shortcut is made of it); a very long one is cut for display, while
// the id is what creating sends.
void TestCreateGroup::outsideNamesShowAsTheyAre()
{
    const QString longName = QString(300, QChar(u'长'));
    f.service->scriptOnce("GET", QStringLiteral("/api/me/following"),
                          FakeHttpServer::jsonReply(200, {{"ok", true},
                                                          {"users", QJsonArray{QJsonObject{{"id", 41}, {"nickname", "A&B"}},
                                                                               QJsonObject{{"id", 42}, {"nickname", longName}}}}}));
    QString ampersand;
    QKeySequence shortcut;
    QString cut;
    inDialog([&](CreateGroupDialog *dialog) {
        QTRY_VERIFY(dialog->listed());
        // In button text a single "&" marks a shortcut letter: an unescaped "A&B" would be read
        // out as "AB" and get Alt+B. The accessible name is compared because text() would return
        // the escaped form.
        ampersand = QAccessible::queryAccessibleInterface(dialog->boxes.value(41))->text(QAccessible::Name);
        shortcut = dialog->boxes.value(41)->shortcut();
        cut = dialog->boxes.value(42)->text();
    });
    QCOMPARE(ampersand, QStringLiteral("A&B"));
    QVERIFY(shortcut.isEmpty());
    // 300 characters become the first 200 plus the ellipsis, 201 in all.
    QCOMPARE(cut, longName.left(200) + QStringLiteral("…"));
}

// Following and follower lists of 10,000 each: the first 2,000 of each
// become candidates.
void TestCreateGroup::hostileListsAreBounded()
{
    for (const QString &list : {QStringLiteral("following"), QStringLiteral("followers")}) {
        QJsonArray users;
        // The two ranges, 100000 to 109999 and 200000 to 209999, don't overlap, so no one is
        // merged and the box count is exactly 2,000 + 2,000.
        const int base = list == QLatin1String("following") ? 100000 : 200000;
        for (int i = 0; i < 10000; ++i)
            users.append(QJsonObject{{"id", base + i}, {"nickname", QStringLiteral("%1 %2").arg(list).arg(i)}});
        f.service->scriptOnce("GET", QStringLiteral("/api/me/") + list,
                              FakeHttpServer::jsonReply(200, {{"ok", true}, {"users", users}}));
    }
    // These start as the opposite of what is expected, so a check that ends early can't pass.
    qsizetype boxes = 0;
    bool lastTaken = false;
    bool firstLeft = true;
    inDialog([&](CreateGroupDialog *dialog) {
        // Longer than the default of five seconds, as two lists of 10,000 have to be parsed and
        // 4,000 boxes built.
        QTRY_VERIFY_WITH_TIMEOUT(dialog->listed(), 20000);
        boxes = dialog->findChildren<QCheckBox *>().size();
        lastTaken = dialog->boxes.contains(100000 + 1999) && dialog->boxes.contains(200000 + 1999);
        // Index 1999 is the last one taken and 2000 the first one left out. With "or" here, one
        // list running over its limit is enough to fail.
        firstLeft = dialog->boxes.contains(100000 + 2000) || dialog->boxes.contains(200000 + 2000);
    });
    QCOMPARE(boxes, 4000);
    QVERIFY(lastTaken);
    QVERIFY(!firstLeft);
}

void TestCreateGroup::refusals_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<bool>("listsLate");
    QTest::addColumn<QString>("refusal");
    // The first two rows tick people and the third has a name, so each lacks one thing and gets
    // the refusal for it.
    QTest::newRow("no name") << "" << true << false << "先给群聊起个名字。";
    QTest::newRow("blanks only") << "   " << true << false << "先给群聊起个名字。";
    QTest::newRow("nobody ticked") << "读书会" << false << false << "至少从关注或粉丝里选一个人。";
    // Before the lists there are no boxes to tick, so creating is refused just as when nobody is
    // ticked.
    QTest::newRow("before the lists came") << "读书会" << false << true << "至少从关注或粉丝里选一个人。";
}

void TestCreateGroup::refusals()
{
    QFETCH(QString, typed);
    QFETCH(bool, tick);
    QFETCH(bool, listsLate);
    QFETCH(QString, refusal);
    if (listsLate) {
        auto slow = FakeHttpServer::jsonReply(200, {{"ok", true}, {"users", QJsonArray{}}});
        // With one list held back for two seconds, listed() is still false at the click, though
        // the other list may have come.
        slow.delayMs = 2000;
        f.service->scriptOnce("GET", QStringLiteral("/api/me/following"), slow);
    }
    bool enabledAfter = false;
    inDialog([&](CreateGroupDialog *dialog) {
        if (!listsLate)
            QTRY_VERIFY(dialog->listed());
        else
            QVERIFY(!dialog->listed());
        dialog->nameEdit->setText(typed);
        if (tick)
            for (QCheckBox *box : dialog->boxes)
                box->setChecked(true);
        QTest::mouseClick(dialog->createButton, Qt::LeftButton);
        // A refusal must leave the button enabled so that the user can correct the input and press
        // again.
        enabledAfter = dialog->createButton->isEnabled();
    });
    // Compared without waiting: the refusal is made in the dialog itself, and no request goes out
    // for it.
    QCOMPARE(f.boxes(modal::Kind::Warning, QStringLiteral("创建群聊"), refusal), 1);
    QVERIFY(enabledAfter);
    QCOMPARE(f.requestsTo("POST", QStringLiteral("/api/groups")), 0);
    QVERIFY(!f.chat());
}

void TestCreateGroup::failedLists_data()
{
    QTest::addColumn<bool>("followingFails");
    QTest::addColumn<bool>("followersFail");
    QTest::addColumn<QStringList>("listed");
    // Each list counts by itself. The followers alone still give bob and carol, and the following
    // list alone gives bob.
    QTest::newRow("following fails") << true << false << QStringList{"小卡", "阿博"};
    QTest::newRow("followers fail") << false << true << QStringList{"阿博"};
    QTest::newRow("both fail") << true << true << QStringList{};
}

void TestCreateGroup::failedLists()
{
    QFETCH(bool, followingFails);
    QFETCH(bool, followersFail);
    QFETCH(QStringList, listed);
    const auto failure = FakeHttpServer::jsonReply(500, {{"ok", false}, {"error", "服务忙"}});
    if (followingFails)
        f.service->scriptOnce("GET", QStringLiteral("/api/me/following"), failure);
    if (followersFail)
        f.service->scriptOnce("GET", QStringLiteral("/api/me/followers"), failure);
    QStringList texts;
    QString empty;
    inDialog([&](CreateGroupDialog *dialog) {
        QTRY_VERIFY(dialog->listed());
        texts = boxTexts(dialog);
        empty = emptyText(dialog);
    });
    QCOMPARE(texts, listed);
    QCOMPARE(empty, listed.isEmpty() ? QStringLiteral("还没有关注或粉丝。先去关注几个人，再来建群。") : QString());
    // A failed list is not reported in a box; the dialog goes on with what it has, or shows the
    // notice when that is nothing.
    QCOMPARE(f.messageBoxes(), 0);
}

void TestCreateGroup::createdGroupOpensAndIsUsed()
{
    // Alice makes a group of the one she follows and the one who follows
    // her, with Enter in the name field.
    ReplyCounter groupLists(f.window->m_network, QStringLiteral("/api/groups"));
    f.dialogResult = QDialog::Accepted;
    inDialog([&](CreateGroupDialog *dialog) {
        QTRY_VERIFY(dialog->listed());
        // Typed key by key, as a user would: the 25th letter is refused because the field holds
        // 24.
        QTest::keyClicks(dialog->nameEdit, QStringLiteral("abcdefghijklmnopqrstuvwxy"));  // 25
        QCOMPARE(dialog->nameEdit->text().size(), 24);
        dialog->nameEdit->setText(QStringLiteral("周末读书"));
        dialog->boxes.value(f.bob)->setChecked(true);
        dialog->boxes.value(f.carol)->setChecked(true);
        QTest::keyClick(dialog->nameEdit, Qt::Key_Return);
        // The button is off while the request runs, so a second Enter can't create a second group.
        // The single POST checked below depends on this.
        QVERIFY(!dialog->createButton->isEnabled());
        QTRY_VERIFY(dialog->createdId() > 0);
    });
    QCOMPARE(f.requestsTo("POST", QStringLiteral("/api/groups")), 1);
    ChatWindow *chat = f.chat();
    QVERIFY(chat);
    const int id = chat->conversation().targetId();
    QCOMPARE(f.service->groupName(id), QStringLiteral("周末读书"));
    QCOMPARE(f.service->groupOwner(id), f.alice);
    // Alice didn't tick herself, yet she is a member as the creator.
    QCOMPARE(f.service->groupMembers(id), (QList<int>{f.alice, f.bob, f.carol}));
    QCOMPARE(chat->windowTitle(), QStringLiteral("周末读书"));
    QVERIFY(groupLists.waitFor(1));  // the messages page was rebuilt

    // The new group works at once: bob writes, alice answers.
    chat->pollTimer->stop();
    // Polling is now done by hand, and the first load has to be over before a poll is made.
    QTRY_VERIFY(!chat->loading);
    QTRY_COMPARE(f.conversation(chat).subtitleLabel->text(), QStringLiteral("3 人 · 群主：阿丽"));
    f.service->sendGroupMessage(id, f.bob, QStringLiteral("建群了"));
    chat->pollTick();
    QTRY_COMPARE(bubbleTexts(chat), QStringList{QStringLiteral("建群了")});
    chat->input->setText(QStringLiteral("欢迎"));
    chat->sendText();
    QTRY_COMPARE(bubbleTexts(chat), (QStringList{"建群了", "欢迎"}));
    // Read as carol, who has written nothing here, so the message is shown to have reached the
    // group and not just alice's window.
    QCOMPARE(f.service->messageJson(f.service->lastMessageId(), f.carol).value("body").toString(), QStringLiteral("欢迎"));
}

void TestCreateGroup::openedUnderTheServicesName()
{
    // The scripted answer names a group that exists already, so its chat can load. Its name
    // differs from the typed one, which shows where the window title comes from.
    f.service->scriptOnce("POST", QStringLiteral("/api/groups"),
                          FakeHttpServer::jsonReply(200, {{"ok", true},
                                                          {"group", QJsonObject{{"id", f.group}, {"name", "服务起的名"}}}}));
    inDialog([&](CreateGroupDialog *dialog) {
        fillAndCreate(dialog, QStringLiteral("我起的名"), {f.bob});
        QTRY_VERIFY(dialog->createdId() > 0);
    });
    ChatWindow *chat = f.chat();
    QVERIFY(chat);
    QCOMPARE(chat->windowTitle(), QStringLiteral("服务起的名"));
    QCOMPARE(chat->conversation().targetId(), f.group);
}

void TestCreateGroup::failedCreationKeepsTheDialog()
{
    // Scripted once, so the first POST is refused and the second try below reaches the service's
    // normal handling.
    f.service->scriptOnce("POST", QStringLiteral("/api/groups"),
                          FakeHttpServer::jsonReply(400, {{"ok", false}, {"error", "群太多了"}}));
    QString keptName;
    bool keptTick = false;
    bool enabledAgain = false;
    bool stillOpen = false;
    inDialog([&](CreateGroupDialog *dialog) {
        fillAndCreate(dialog, QStringLiteral("读书会二"), {f.carol});
        QTRY_COMPARE(f.boxes(modal::Kind::Warning, QStringLiteral("创建群聊"), QStringLiteral("群太多了")), 1);
        keptName = dialog->nameEdit->text();
        keptTick = dialog->boxes.value(f.carol)->isChecked();
        enabledAgain = dialog->createButton->isEnabled();
        // The result is 0 both before a dialog is finished and after it is rejected, so its
        // visibility is checked as well.
        stillOpen = dialog->isVisible() && dialog->result() == 0;
        // Another try goes through.
        QTest::mouseClick(dialog->createButton, Qt::LeftButton);
        QTRY_VERIFY(dialog->createdId() > 0);
    });
    QCOMPARE(keptName, QStringLiteral("读书会二"));
    QVERIFY(keptTick);
    QVERIFY(enabledAgain);
    QVERIFY(stillOpen);
    QVERIFY(f.chat());
    QCOMPARE(f.chat()->windowTitle(), QStringLiteral("读书会二"));
}

void TestCreateGroup::answerWithoutAGroupOpensNothing()
{
    f.service->scriptOnce("POST", QStringLiteral("/api/groups"), FakeHttpServer::jsonReply(200, {{"ok", true}}));
    // Set as the last step of the check, so it stays false when an earlier wait fails.
    bool accepted = false;
    inDialog([&](CreateGroupDialog *dialog) {
        fillAndCreate(dialog, QStringLiteral("读书会二"), {f.bob});
        QTRY_VERIFY(dialog->result() == QDialog::Accepted);
        accepted = true;
    });
    QVERIFY(accepted);
    // Counts from after the dialog has closed. Where a group was created the list is fetched
    // again; here the short wait gives such a request time to show up, and none may.
    ReplyCounter groupLists(f.window->m_network, QStringLiteral("/api/groups"));
    QTest::qWait(100);
    QVERIFY(!f.chat());
    QCOMPARE(groupLists.count(), 0);
}

void TestCreateGroup::closedBeforeTheListsCame()
{
    // This error text must not reach the user, since the dialog that asked for the lists is gone
    // when it arrives.
    auto slow = FakeHttpServer::jsonReply(500, {{"ok", false}, {"error", "不该出现"}});
    slow.delayMs = 500;
    f.service->scriptOnce("GET", QStringLiteral("/api/me/following"), slow);
    f.service->scriptOnce("GET", QStringLiteral("/api/me/followers"), slow);
    f.dialogResult = QDialog::Rejected;
    inDialog([](CreateGroupDialog *dialog) { QVERIFY(!dialog->listed()); });
    // The counter can be made this late because the answers take half a second. Waiting for a real
    // reply, and then a little longer for its handlers, shows that the late failure is ignored and
    // not merely still on its way.
    ReplyCounter followers(f.window->m_network, QStringLiteral("/api/me/followers"));
    QVERIFY(followers.waitFor(1));
    QTest::qWait(50);
    QCOMPARE(f.messageBoxes(), 0);
    QVERIFY(!f.chat());
    QCOMPARE(f.requestsTo("POST", QStringLiteral("/api/groups")), 0);
}

LOOMERY_TEST_MAIN(TestCreateGroup)

#include "tst_creategroup.moc"
