// The group chat window against the fake community service with three
// accounts: opening and refusing, the header from the member list, loading in
// id order, polling, recalls, rows that name their senders, sends (a message
// stored just before an own send still shows), stickers asked for at opening,
// media through the group's endpoints, drafts, answers of the wrong shape or
// of thousands of messages and members, the microphone readable in every
// theme, opening from the messages page, and answers that arrive after the
// window has closed.

#include "chat/chatpictures.h"
#include "chat/groupchatfixture.h"
#include "chat/groupmembers.h"
#include "messages/chatsettings.h"
#include "support/colourcontrast.h"
#include "theme/themepalette.h"

#include <QAccessible>
#include <QAction>
#include <QGridLayout>
#include <QInputDialog>
#include <QJsonArray>
#include <QTextDocumentFragment>
#include <QLineEdit>
#include <QScrollArea>
#include <QTabWidget>
#include <QTemporaryDir>

// Drives a real main window and its group chat window against a local fake service, both held by
// the fixture `f`. A test usually stores or scripts what the service will answer, opens the chat,
// acts on its widgets, and then checks rows, labels, recorded requests and message boxes. Scripted
// replies must be in place before the request that is meant to consume them. Checks that something
// did not happen first wait for a counted reply or a short pause, because a check made too early
// would pass without proving anything.
class TestGroupChat : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around each test function and around each row of its data
    // table. Scripted replies, recorded requests and menu choices set by one row therefore have to
    // be set up again in the next.
    void init() { f.start(); }
    void cleanup() { f.stop(); }

    void refusedGroupIds_data();
    void refusedGroupIds();
    void refusedWithoutSession_data();
    void refusedWithoutSession();
    void opensFromTheMessagesPage();
    void windowLooksAsNamed_data();
    void windowLooksAsNamed();
    void voiceIconShowsInEveryTheme_data();
    void voiceIconShowsInEveryTheme();
    void subtitle_data();
    void subtitle();
    void headerFromTheMemberList();
    void failedMemberListKeepsTheHeaderWaiting();
    void emptyGroupKeepsTheHint();
    void loadsPollsAndMarksRead();
    void onlyIdsAboveTheLastOneAreShown();
    void recallsShowTheirNotice();
    void ownRecallFromTheRowMenu();
    void messageStoredJustBeforeAnOwnSendIsShown();
    void doubleDeliveryGivesOneRow();
    void rowsNameTheirSenders();
    void markupShowsLiterally();
    void failedSendsAreTitledGroupChat();
    void stickerSendHoldsTheSendButton();
    void stickersAreAskedForAtOpening();
    void mediaGoThroughTheGroup();
    void draftRoundTrip();
    void oddAnswersShowNothingWrong_data();
    void oddAnswersShowNothingWrong();
    void thousandsOfMessagesAndMembers();
    void closingWhileAnswersArePendingDoesNothingLater_data();
    void closingWhileAnswersArePendingDoesNothingLater();

private:
    // One fixture object serves the whole run; start() and stop() renew its state between tests.
    // Lambdas that a test hands to it and that capture locals by reference are only valid while
    // that test's body is running.
    GroupChatFixture f;
};

namespace {

// Builds a text message in the shape the service lists it. The id is free to choose, which lets
// tests deliver ids out of order, repeated or zero, something that messages stored through the
// service do not offer.
QJsonObject groupMessage(int id, int senderId, const QString &senderName, const QString &body, bool fromMe = false)
{
    return QJsonObject{{"id", id},      {"senderId", senderId}, {"senderName", senderName},
                       {"kind", "text"}, {"body", body},        {"fromMe", fromMe}};
}

// Finds a label by its exact text, so a label that shows the text elided or with additions is not
// a match. With several matches the first in child order is returned, and nullptr if there is
// none, so callers that use the result directly rely on the row being there already.
QLabel *labelWithText(QWidget *root, const QString &text)
{
    for (QLabel *label : root->findChildren<QLabel *>())
        if (label->text() == text)
            return label;
    return nullptr;
}

}  // namespace

void TestGroupChat::refusedGroupIds_data()
{
    QTest::addColumn<int>("groupId");
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -3;
}

// An id of zero or below is turned away silently: no window and no message box either. The call
// goes straight to the main window, because the fixture's own openGroup() takes 0 as an ordinary
// argument and still opens a chat.
void TestGroupChat::refusedGroupIds()
{
    QFETCH(int, groupId);
    f.window->openGroupChat(groupId, QStringLiteral("读书会"));
    QVERIFY(!f.chat());
    QCOMPARE(f.messageBoxes(), 0);
}

void TestGroupChat::refusedWithoutSession_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("offline");
    QTest::addColumn<QString>("refusal");
    // Crosses the two ways of having no session with the two entry points, which gives four rows.
    // The refusal text depends on the entry point alone, so both reasons must lead to the same
    // wording.
    for (const bool offline : {true, false}) {
        const char *how = offline ? "offline writing" : "no token";
        QTest::addRow("group chat, %s", how) << "chat" << offline << "登录社区之后才能群聊。";
        QTest::addRow("create group, %s", how) << "create" << offline << "登录社区之后才能创建群聊。";
    }
}

// Whichever way the session is missing, the user gets one information box and nothing else, and
// the refusal comes before any request that belongs to the feature.
void TestGroupChat::refusedWithoutSession()
{
    QFETCH(QString, entry);
    QFETCH(bool, offline);
    QFETCH(QString, refusal);
    // Offline mode is a flag on the window while the missing token is a state of the community
    // client. Only one of them is changed per row, so each condition has to be enough to refuse by
    // itself.
    if (offline)
        f.window->m_offlineMode = true;
    else
        f.window->m_community->clearToken();
    if (entry == QLatin1String("chat"))
        f.window->openGroupChat(f.group, QStringLiteral("读书会"));
    else
        f.window->openCreateGroupDialog();
    QVERIFY(!f.chat());
    QCOMPARE(f.boxes(modal::Kind::Information, QStringLiteral("社区未连接"), refusal), 1);
    // The line above counts boxes with the right title and text; this one counts message boxes of
    // whatever wording. Together they rule out a second box beside the expected one.
    QCOMPARE(f.messageBoxes(), 1);
    QCOMPARE(f.boxes(modal::Kind::Dialog, QStringLiteral("创建群聊")), 0);
    // The paths are matched as prefixes, so "/api/me/follow" also catches "/api/me/following", the
    // list used for choosing people. Other requests of the main window are left out of the check.
    for (const auto &request : f.service->requests())
        QVERIFY2(!request.path.startsWith(QLatin1String("/api/groups")) && !request.path.startsWith(QLatin1String("/api/me/follow")),
                 qPrintable(request.path));
}

void TestGroupChat::opensFromTheMessagesPage()
{
    // The group row's "进入" opens the real window; closing it rebuilds the
    // page's lists.
    f.service->sendGroupMessage(f.group, f.bob, QStringLiteral("有人吗"));
    f.window->openMessagesPage();
    QPushButton *enter = nullptr;
    // The lambda is called inside the macro, so the search runs again on each retry until the
    // page's rows have been built from the service's answer. A search done once before the macro
    // would look at a page that may still be empty.
    QTRY_VERIFY([&] {
        for (QPushButton *button : f.window->m_messagesPage->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("进入"))
                enter = button;
        return enter != nullptr;
    }());
    enter->click();
    ChatWindow *chat = ChatFixture::settled(f.chat());
    QVERIFY(chat);
    QCOMPARE(chat->objectName(), QStringLiteral("groupChatDialog"));
    QCOMPARE(chat->windowTitle(), QStringLiteral("读书会"));
    QCOMPARE(chat->conversation().targetId(), f.group);
    QCOMPARE(bubbleTexts(chat), QStringList{QStringLiteral("有人吗")});
    QTRY_COMPARE(f.requestsTo("POST", f.groupPath("read")), 1);
    // The counter has to exist before close(), since the request for the group list is caused by
    // the closing. Created afterwards, it could miss the reply and the wait below would fail.
    ReplyCounter groupLists(f.window->m_network, QStringLiteral("/api/groups"));
    chat->close();
    QTRY_VERIFY(!f.chat());
    QVERIFY(groupLists.waitFor(1));
    QCOMPARE(f.messageBoxes(), 0);
}

void TestGroupChat::windowLooksAsNamed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("header");  // the header card's title, whole or elided to fit
    QTest::addColumn<QString>("initial");
    QTest::newRow("named") << "读书会" << "读书会" << "读书会" << "读";
    QTest::newRow("empty name") << "" << "群聊" << "群聊" << "群";
    // 300 characters against a limit of 200: the expected text is the first 200 plus an ellipsis,
    // 201 characters in all. The initial still comes from the first character of the name.
    const QString longName = QString(300, QChar(u'长'));
    QTest::newRow("long name cut in the title and header")
        << longName << longName.left(200) + "…" << longName.left(200) + "…" << "长";
    // The party emoji takes two UTF-16 units. Taking one QChar as the initial would leave half a
    // surrogate pair, so the expected initial is the full two-unit string.
    QTest::newRow("first character outside the basic plane")
        << QString::fromUtf16(u"🎉派对") << QString::fromUtf16(u"🎉派对")
        << QString::fromUtf16(u"🎉派对") << QString::fromUtf16(u"🎉");
}

void TestGroupChat::windowLooksAsNamed()
{
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(QString, header);
    QFETCH(QString, initial);
    // The 0 is not a group id here: the window refuses that id, as refusedGroupIds() shows, yet
    // this call opens the fixture's group. Only the name varies between the rows.
    ChatWindow *chat = f.openGroup(0, name);
    QVERIFY(chat);
    GroupConversation &group = f.conversation(chat);
    QCOMPARE(chat->windowTitle(), title);
    // Whether the title fits depends on the font of the machine, so both outcomes are accepted. If
    // it was elided, the text without its final ellipsis must be a prefix of the expected header,
    // and the full header must still be reachable in two other places.
    if (group.titleLabel->text() != header) {
        // Elided to fit the card; the tool tip and a screen reader have it all.
        const QString shown = group.titleLabel->text();
        QVERIFY2(shown.endsWith(QStringLiteral("…")) && header.startsWith(shown.chopped(1)), qPrintable(shown));
        // The tool tip is read as rich text and turned back into plain text before comparing, so
        // escaped characters or wrapping tags in it do not count as a difference.
        QCOMPARE(QTextDocumentFragment::fromHtml(group.titleLabel->toolTip()).toPlainText(), header);
        QCOMPARE(QAccessible::queryAccessibleInterface(group.titleLabel)->text(QAccessible::Name), header);
    }
    QVERIFY(showsInitials(group.headAvatar, initial, 40, f.window->m_theme));
    // The counter-check uses an initial that is certain to differ: \"读\" when \"群\" is expected,
    // otherwise \"群\". Without it, a helper that accepted any picture would let the line above
    // pass.
    QVERIFY(!showsInitials(group.headAvatar, initial == QStringLiteral("群") ? QStringLiteral("读") : QStringLiteral("群"), 40, f.window->m_theme));
    QCOMPARE(chat->objectName(), QStringLiteral("groupChatDialog"));
    QCOMPARE(chat->size(), QSize(520, 680));
    QCOMPARE(chat->maxBubbleWidth, 322);
    QVERIFY(chat->isModal());
    QVERIFY(chat->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(chat->input->hasFocus());
    QCOMPARE(chat->stickerTabs->height(), 190);
    QVERIFY(chat->stickerPanel->isHidden());
    QVERIFY(chat->voice.bar->isHidden());
    QVERIFY(group.muteMark->isHidden());
    QCOMPARE(chat->moreButton->size(), QSize(30, 30));
    QCOMPARE(chat->moreButton->toolTip(), QStringLiteral("群成员 / 免打扰 / 聊天壁纸 / 退群"));
    QVERIFY(chat->moreButton->parentWidget()->objectName() == QStringLiteral("chatHeadCard"));
    // Inside a QDialog, push buttons are auto-default unless told otherwise, and Return in a line
    // edit would then also click one of them. Return has to send the typed message here, so a
    // newly added button must switch this off as well.
    for (QPushButton *button : chat->findChildren<QPushButton *>())
        QVERIFY2(!button->autoDefault(), qPrintable(button->text()));
}

void TestGroupChat::voiceIconShowsInEveryTheme_data()
{
    QTest::addColumn<QString>("theme");
    // The rows come from the theme list itself, so a theme added there is tested without a change
    // here.
    for (const ThemeOption &option : themeOptions())
        QTest::newRow(qPrintable(option.key)) << option.key;
}

void TestGroupChat::voiceIconShowsInEveryTheme()
{
    // The microphone sits on the composer card; its dot is solid ink.
    QFETCH(QString, theme);
    // The theme is set before the chat is opened, so that the icon is painted with the colours of
    // the theme under test.
    f.window->m_theme = theme;
    ChatWindow *chat = f.openGroup();
    QVERIFY(chat);
    // The pixel at (14, 18) of the 36 by 36 picture has to lie inside the solid dot. If the
    // drawing of the icon moves, this point must move with it, or the test measures a blended edge
    // or a transparent spot.
    const QColor ink = chat->voiceAction->icon().pixmap(36, 36).toImage().pixelColor(14, 18);
    const QColor card = themePalette(theme).color(ThemePalette::CARD);
    // A contrast ratio of at least 3.0 between icon and card is demanded. On failure the two
    // colour names are printed, so the theme's values can be corrected without a debugger.
    QVERIFY2(contrast(ink, card) >= 3.0, qPrintable(ink.name() + " on " + card.name()));
}

void TestGroupChat::subtitle_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("expected");
    const QJsonObject owner{{"id", 1}, {"nickname", "阿丽"}};
    const QJsonObject bob{{"id", 2}, {"nickname", "阿博"}};
    const QJsonObject carol{{"id", 3}, {"nickname", "小卡"}};
    // The owner stands second in the list, so the name must be found by id and not by position.
    QTest::newRow("owner among them") << QJsonObject{{"ownerId", 1}, {"members", QJsonArray{bob, owner, carol}}}
                                      << "3 人 · 群主：阿丽";
    // Owner id 9 matches none of the ids 1, 2 and 3, so the count stands alone without the
    // separator or an empty owner's name after it.
    QTest::newRow("owner not among them") << QJsonObject{{"ownerId", 9}, {"members", QJsonArray{owner, bob, carol}}}
                                          << "3 人";
    QTest::newRow("empty list") << QJsonObject{{"ownerId", 1}, {"members", QJsonArray{}}} << "0 人";
    // The owner is found by id 1 but carries only a username. The username is not used as a
    // replacement, so the whole owner part is dropped.
    QTest::newRow("owner without nickname")
        << QJsonObject{{"ownerId", 1}, {"members", QJsonArray{QJsonObject{{"id", 1}, {"username", "alice"}}, bob}}}
        << "2 人";
    // The reply has no ownerId and the first member has no id. Both read as 0, so they match each
    // other and that member is named as the owner.
    QTest::newRow("no owner id matches id 0")
        << QJsonObject{{"members", QJsonArray{QJsonObject{{"nickname", "无名"}}, bob}}} << "2 人 · 群主：无名";
    // Guards the way the text is put together. If arg() ran once more over a string that already
    // held the name, the \"%1\" and \"%2\" in it would be filled in and the name would come out
    // changed.
    QTest::newRow("placeholders in the owner's name stay text")
        << QJsonObject{{"ownerId", 1}, {"members", QJsonArray{QJsonObject{{"id", 1}, {"nickname", "%2 %1"}}}}}
        << "1 人 · 群主：%2 %1";
    // Two members share id 2; the search must stop at the first, so \"阿博\" is named while both are
    // still counted.
    QTest::newRow("first match wins")
        << QJsonObject{{"ownerId", 2}, {"members", QJsonArray{bob, QJsonObject{{"id", 2}, {"nickname", "又一个"}}}}}
        << "2 人 · 群主：阿博";
}

void TestGroupChat::subtitle()
{
    QFETCH(QJsonObject, reply);
    QFETCH(QString, expected);
    QCOMPARE(groupSubtitle(reply), expected);
}

// The group belongs to alice, so bob's view shows that the owner's name and id come from the
// answer and not from the account that is signed in.
void TestGroupChat::headerFromTheMemberList()
{
    // Bob opens alice's group: the owner's name and every member count.
    f.signIn(f.bob);
    ChatWindow *chat = f.openGroup();
    QVERIFY(chat);
    GroupConversation &group = f.conversation(chat);
    QCOMPARE(group.subtitleLabel->text(), QStringLiteral("3 人 · 群主：阿丽"));
    QCOMPARE(group.ownerId, f.alice);
    QCOMPARE(f.requestsTo("GET", f.groupPath("members")), 1);
}

void TestGroupChat::failedMemberListKeepsTheHeaderWaiting()
{
    // The first member request gets the scripted 500. The script is used up by that, so a repeated
    // request would get the service's normal answer and fill the header, which the checks below
    // would notice.
    f.service->scriptOnce("GET", f.groupPath("members"),
                          FakeHttpServer::jsonReply(500, {{"ok", false}, {"error", "服务忙"}}));
    ChatWindow *chat = f.openGroup(0, QStringLiteral("读书会"), false);
    QVERIFY(chat);
    QTRY_COMPARE(f.requestsTo("GET", f.groupPath("members")), 1);
    // A complete poll is waited for after the failure. It shows that polling goes on without the
    // member list and that a poll does not ask for it again; the owner id stays at -1, its value
    // for \"not known\".
    ReplyCounter loads(f.window->m_network, f.messagesPath());
    chat->pollTick();
    QVERIFY(loads.waitFor(1));
    GroupConversation &group = f.conversation(chat);
    QCOMPARE(group.subtitleLabel->text(), QStringLiteral("正在读取成员…"));
    QCOMPARE(group.ownerId, -1);
    QCOMPARE(f.requestsTo("GET", f.groupPath("members")), 1);  // never asked again
    QCOMPARE(f.messageBoxes(), 0);
}

// With nothing stored there is no message to mark, so the hint stays visible and no read request
// goes out. The status line must be hidden too, as loading has finished without an error.
void TestGroupChat::emptyGroupKeepsTheHint()
{
    ChatWindow *chat = f.openGroup();
    QVERIFY(chat);
    QVERIFY(!chat->emptyHint->isHidden());
    QCOMPARE(chat->emptyHint->text(), QStringLiteral("群里还没有消息。说点什么吧。"));
    QVERIFY(chat->statusLabel->isHidden());
    QCOMPARE(f.requestsTo("POST", f.groupPath("read")), 0);
}

void TestGroupChat::loadsPollsAndMarksRead()
{
    f.service->sendGroupMessage(f.group, f.bob, QStringLiteral("大家好"));
    f.service->sendGroupMessage(f.group, f.carol, QStringLiteral("你好呀"));
    // The last stored message is alice's own, and its id becomes the lastId that later polls start
    // from. Own messages therefore advance the id just as other people's do when they arrive in a
    // load.
    const int own = f.service->sendGroupMessage(f.group, f.alice, QStringLiteral("欢迎"));
    ChatWindow *chat = f.openGroup();
    QVERIFY(chat);
    QCOMPARE(bubbleTexts(chat), (QStringList{"大家好", "你好呀", "欢迎"}));
    QCOMPARE(chat->lastId, own);
    QVERIFY(chat->readMarks.isEmpty());
    QTRY_COMPARE(f.requestsTo("POST", f.groupPath("read")), 1);

    // One tick shows the next message and marks it read.
    const int later = f.service->sendGroupMessage(f.group, f.carol, QStringLiteral("在吗"));
    // Clearing the record makes the counts below start from zero, so the read request caused by
    // opening is not mistaken for the one this tick must cause.
    f.service->clearRequests();
    chat->pollTick();
    QTRY_COMPARE(bubbleTexts(chat).size(), 4);
    QCOMPARE(bubbleTexts(chat).last(), QStringLiteral("在吗"));
    QCOMPARE(chat->lastId, later);
    QTRY_COMPARE(f.requestsTo("POST", f.groupPath("read")), 1);
    // The poll has to ask for messages since the last id shown before the tick, which is `own`,
    // not `later`. The flag collects over all recorded requests because others may stand before or
    // after it.
    bool askedSince = false;
    for (const auto &request : f.service->requests())
        askedSince |= request.path == f.messagesPath()
                      && request.queryItems().queryItemValue(QStringLiteral("since")) == QString::number(own);
    QVERIFY(askedSince);

    // A quiet tick: nothing new, nothing marked, nothing else asked of the
    // group (the badge refresh of the last mark may still be on its way).
    f.service->clearRequests();
    ReplyCounter loads(f.window->m_network, f.messagesPath());
    chat->pollTick();
    QVERIFY(loads.waitFor(1));
    QTest::qWait(50);
    QCOMPARE(bubbleTexts(chat).size(), 4);
    // Only paths below this group are collected, so the badge refresh cannot disturb the
    // comparison. The list must then hold the single message request: no read mark, no member
    // list, no media.
    QStringList asked;
    for (const auto &request : f.service->requests())
        if (request.path.startsWith(f.groupPath(QString())))
            asked.append(QString::fromLatin1(request.verb) + QLatin1Char(' ') + request.path);
    QCOMPARE(asked, QStringList{QStringLiteral("GET ") + f.messagesPath()});
}

void TestGroupChat::onlyIdsAboveTheLastOneAreShown()
{
    // The ids 3 and 4 are scripted so that the second answer can lie on both sides of the last
    // shown id.
    f.scriptMessages({groupMessage(3, f.bob, "阿博", "三"), groupMessage(4, f.carol, "小卡", "四")});
    ChatWindow *chat = f.openGroup();
    QVERIFY(chat);
    QCOMPARE(chat->lastId, 4);
    // The label is remembered as a pointer. Finding the same object after the poll proves that the
    // row was left alone, where equal text could also come from a row that was removed and built
    // again.
    QLabel *four = labelWithText(chat->column, QStringLiteral("四"));
    QVERIFY(four);

    // 7 then 5: only 7; a shown id comes back changed and stays as it was;
    // ids of 0 or none never lower the last id.
    f.scriptMessages({groupMessage(7, f.bob, "阿博", "七"), groupMessage(5, f.bob, "阿博", "五"),
                      groupMessage(4, f.carol, "小卡", "改过的四"), groupMessage(0, f.bob, "阿博", "零"),
                      QJsonObject{{"body", "没有编号"}}});
    ReplyCounter loads(f.window->m_network, f.messagesPath());
    chat->pollTick();
    QVERIFY(loads.waitFor(1));
    // Traced with lastId 4: id 7 is shown and raises it to 7, then 5 is no longer above it, 4 is
    // known already, and 0 and the missing id are not above it either. An answer is thus taken in
    // the order it is listed, without sorting it first.
    QCOMPARE(bubbleTexts(chat), (QStringList{"三", "四", "七"}));
    QCOMPARE(labelWithText(chat->column, QStringLiteral("四")), four);
    QCOMPARE(chat->lastId, 7);
}

void TestGroupChat::recallsShowTheirNotice()
{
    const int bobs = f.service->sendGroupMessage(f.group, f.bob, QStringLiteral("说错了"));
    const int own = f.service->sendGroupMessage(f.group, f.alice, QStringLiteral("我的"));
    const int early = f.service->sendGroupMessage(f.group, f.carol, QStringLiteral("早撤回的"));
    const int ownEarly = f.service->sendGroupMessage(f.group, f.alice, QStringLiteral("我早撤回的"));
    // Both are recalled before the window opens, while `bobs` and `own` are still normal messages
    // at that time. That gives one pair which arrives recalled and one which is recalled while on
    // screen.
    f.service->recallMessage(early);
    f.service->recallMessage(ownEarly);

    // Arrived recalled in the first list: the builder names the sender.
    // The same answer lists both ids among the recalled ones, so the
    // window's notice follows at once.
    f.service->scriptOnce("GET", f.messagesPath(),
                          FakeHttpServer::jsonReply(200, {{"ok", true},
                                                          {"messages", QJsonArray{f.service->messageJson(bobs, f.alice),
                                                                                  f.service->messageJson(own, f.alice),
                                                                                  f.service->messageJson(early, f.alice),
                                                                                  f.service->messageJson(ownEarly, f.alice)}},
                                                          {"recalledIds", QJsonArray{}}}));
    ChatWindow *chat = f.openGroup();
    QVERIFY(chat);
    // The scripted answer has an empty recalledIds, so these two notices come from the messages
    // themselves, where the sender is known: a name for carol and \"你\" for alice's own.
    QCOMPARE(recallTipOf(chat, early), QStringLiteral("小卡 撤回了一条消息"));
    QCOMPARE(recallTipOf(chat, ownEarly), QStringLiteral("你撤回了一条消息"));
    QVERIFY(!chat->rows->value(early)->findChild<QLabel *>(QStringLiteral("commAvatar")));

    // A poll's recalled ids: one notice for everyone's.
    f.service->recallMessage(bobs);
    f.service->recallMessage(own);
    // The poll goes to the service itself, as the scripted answer is used up. Even the row of
    // `early`, which already had a notice with a name, is expected to change to the common
    // wording.
    chat->pollTick();
    QTRY_COMPARE(recallTipOf(chat, bobs), QStringLiteral("有一条消息被撤回"));
    QTRY_COMPARE(recallTipOf(chat, own), QStringLiteral("有一条消息被撤回"));
    QTRY_COMPARE(recallTipOf(chat, early), QStringLiteral("有一条消息被撤回"));
    QVERIFY(bubbleTexts(chat).isEmpty());

    // Every later answer that lists them leaves one notice per row.
    ReplyCounter loads(f.window->m_network, f.messagesPath());
    chat->pollTick();
    QVERIFY(loads.waitFor(1));
    // One label in the row means that the repeated notice replaced the earlier one or was skipped.
    // Counting labels catches a second notice stacked under the first, which a look at the text
    // alone could miss.
    QTRY_COMPARE(chat->rows->value(bobs)->findChildren<QLabel *>().size(), 1);
    QCOMPARE(recallTipOf(chat, bobs), QStringLiteral("有一条消息被撤回"));
}

void TestGroupChat::ownRecallFromTheRowMenu()
{
    const int own = f.service->sendGroupMessage(f.group, f.alice, QStringLiteral("发错群了"));
    const int other = f.service->sendGroupMessage(f.group, f.bob, QStringLiteral("阿博的"));
    ChatWindow *chat = f.openGroup();
    QVERIFY(chat);
    QStringList offered;
    // The hook notes the entries of each menu before a choice is made from it. `offered` is
    // overwritten each time, so it describes the latest menu only.
    f.onRequest = [&](const modal::Request &request) {
        if (request.kind == modal::Kind::Menu)
            offered = GroupChatFixture::visibleEntries(request.menu);
    };

    // Someone else's message offers no recall.
    emit labelWithText(chat->column, QStringLiteral("阿博的"))->customContextMenuRequested(QPoint(4, 4));
    QVERIFY(!offered.contains(QStringLiteral("撤回")));

    // A refusal leaves the row and says why.
    f.service->scriptOnce("POST", f.groupPath(QStringLiteral("messages/%1/recall").arg(own)),
                          FakeHttpServer::jsonReply(403, {{"ok", false}, {"error", "超过可撤回的时间"}}));
    f.menuChoices = {QStringLiteral("撤回")};
    emit labelWithText(chat->column, QStringLiteral("发错群了"))->customContextMenuRequested(QPoint(4, 4));
    QVERIFY(offered.contains(QStringLiteral("撤回")));
    QTRY_COMPARE(f.boxes(modal::Kind::Warning, QStringLiteral("撤回"), QStringLiteral("超过可撤回的时间")), 1);
    QVERIFY(recallTipOf(chat, own).isEmpty());
    QVERIFY(!f.service->isRecalled(own));

    // Recalled: the own notice first, the window's common one after a poll.
    f.menuChoices = {QStringLiteral("撤回")};
    emit labelWithText(chat->column, QStringLiteral("发错群了"))->customContextMenuRequested(QPoint(4, 4));
    QTRY_COMPARE(recallTipOf(chat, own), QStringLiteral("你撤回了一条消息"));
    QVERIFY(f.service->isRecalled(own));
    chat->pollTick();
    QTRY_COMPARE(recallTipOf(chat, own), QStringLiteral("有一条消息被撤回"));
    // The neighbouring message must survive the recall and the poll after it.
    QVERIFY(chat->rows->contains(other));
}

void TestGroupChat::messageStoredJustBeforeAnOwnSendIsShown()
{
    // Carol writes the message in between.
    chatscenario::messageStoredJustBeforeAnOwnSend(f, [this] { return f.openGroup(); }, [this](const QString &text) {
        return f.service->sendGroupMessage(f.group, f.carol, text);
    });
}

// The same message reaches the window twice, first as the answer to the send and then in the list
// of the next poll. It must be recognised by its id.
void TestGroupChat::doubleDeliveryGivesOneRow()
{
    ChatWindow *chat = f.openGroup();
    QVERIFY(chat);
    chat->input->setText(QStringLiteral("只出现一次"));
    QTest::keyClick(chat->input, Qt::Key_Return);
    QTRY_COMPARE(bubbleTexts(chat), QStringList{QStringLiteral("只出现一次")});
    QWidget *row = chat->rows->value(f.service->lastMessageId());
    QVERIFY(row);

    ReplyCounter loads(f.window->m_network, f.messagesPath());
    chat->pollTick();
    QVERIFY(loads.waitFor(1));
    QCOMPARE(bubbleTexts(chat), QStringList{QStringLiteral("只出现一次")});
    QCOMPARE(columnRows(chat).size(), 2);  // divider and message
    // Comparing the row pointer shows that the second delivery neither added a row nor rebuilt the
    // existing one.
    QCOMPARE(chat->rows->value(f.service->lastMessageId()), row);
}

void TestGroupChat::rowsNameTheirSenders()
{
    f.service->setUserAvatar(f.bob, pngBytes(QSize(40, 40), Qt::blue));
    const QJsonObject withAvatar{{"id", 11}, {"senderId", f.bob}, {"senderName", "阿博"}, {"senderHasAvatar", true},
                                 {"senderAvatarVersion", 1}, {"kind", "text"}, {"body", "有头像"}};
    const QJsonObject nameless{{"id", 12}, {"senderId", 0}, {"kind", "text"}, {"body", "没名字"}};
    const QJsonObject withoutAvatar{{"id", 13}, {"senderId", f.carol}, {"senderName", "小卡"},
                                    {"senderHasAvatar", false}, {"kind", "text"}, {"body", "没头像"}};
    const QJsonObject own{{"id", 14}, {"senderId", f.alice}, {"senderName", "阿丽"}, {"fromMe", true},
                          {"kind", "text"}, {"body", "我说的"}};
    // The body has the form of a merged forward. In a group it has to stay an ordinary text
    // bubble, which is checked below by the missing card and by the body being found in full.
    const QJsonObject merged{{"id", 15}, {"senderId", f.carol}, {"senderName", "小卡"}, {"kind", "text"},
                             {"body", "【合并转发】和阿博的聊天记录\n阿博：在吗"}};
    // A very long name is cut where it shows, above the bubble and in a
    // recall notice.
    const QString longName = QStringLiteral("%1") + QString(300, QChar(u'长'));
    const QString shownName = longName.left(200) + QStringLiteral("…");
    const QJsonObject longNamed{{"id", 16}, {"senderId", 77}, {"senderName", longName}, {"kind", "text"}, {"body", "长名"}};
    const QJsonObject recalled{{"id", 17}, {"senderId", 77}, {"senderName", longName}, {"recalled", true}};
    f.scriptMessages({withAvatar, nameless, withoutAvatar, own, merged, longNamed, recalled});
    ChatWindow *chat = f.openGroup();
    QVERIFY(chat);

    // Collects the name labels of one row by object name. An empty list, as for alice's own row
    // and the nameless one, means that there is no such label at all, not that it is blank.
    auto nameLabels = [chat](int id) {
        QStringList names;
        for (QLabel *label : chat->rows->value(id)->findChildren<QLabel *>(QStringLiteral("commMeta")))
            names.append(label->text());
        return names;
    };
    auto avatar = [chat](int id) { return chat->rows->value(id)->findChild<QLabel *>(QStringLiteral("commAvatar")); };

    QCOMPARE(nameLabels(11), QStringList{QStringLiteral("阿博")});
    QCOMPARE(avatar(11)->size(), QSize(30, 30));
    QCOMPARE(avatar(11)->property("profileUserId").toInt(), f.bob);
    // Avatar pictures are fetched after the row is there, hence the retry. Exactly one request is
    // expected for bob, whose message says that he has one.
    QTRY_COMPARE(f.requestsTo("GET", QStringLiteral("/api/users/%1/avatar").arg(f.bob)), 1);

    QCOMPARE(nameLabels(12), QStringList());
    QVERIFY(showsInitials(avatar(12), QStringLiteral("友"), 30, f.window->m_theme));
    QVERIFY(!avatar(12)->property("profileUserId").isValid());

    QCOMPARE(nameLabels(13), QStringList{QStringLiteral("小卡")});
    QCOMPARE(avatar(14)->property("profileUserId").toInt(), f.alice);
    QCOMPARE(nameLabels(14), QStringList());
    QCOMPARE(nameLabels(16), QStringList{shownName});
    QCOMPARE(recallTipOf(chat, 17), shownName + QStringLiteral(" 撤回了一条消息"));

    // No merged-forward card and no read marks in a group.
    QVERIFY(!chat->column->findChild<QPushButton *>(QStringLiteral("mergedForwardCard")));
    QVERIFY(labelWithText(chat->column, merged.value("body").toString()));
    QVERIFY(chat->readMarks.isEmpty());
    QVERIFY(!labelWithText(chat->column, QStringLiteral("未读")));
    // The pause gives a wrongly sent request time to be recorded before the zero is checked.
    // Carol's messages do not claim an avatar, so her initials must do without asking the service.
    QTest::qWait(50);
    QCOMPARE(f.requestsTo("GET", QStringLiteral("/api/users/%1/avatar").arg(f.carol)), 0);
}

void TestGroupChat::markupShowsLiterally()
{
    // The same markup is used as sender name and body, and another as group name. A label left on
    // Qt's automatic text format would render these tags, so the plain format is checked along
    // with the text.
    const QString markup = QStringLiteral("<b>x</b>");
    f.scriptMessages({groupMessage(5, f.bob, markup, markup)});
    ChatWindow *chat = f.openGroup(0, QStringLiteral("<i>群</i>"));
    QVERIFY(chat);
    GroupConversation &group = f.conversation(chat);
    QCOMPARE(group.titleLabel->text(), QStringLiteral("<i>群</i>"));
    QCOMPARE(group.titleLabel->textFormat(), Qt::PlainText);
    QCOMPARE(group.headAvatar->textFormat(), Qt::PlainText);
    QCOMPARE(group.subtitleLabel->textFormat(), Qt::PlainText);
    int shown = 0;
    for (QLabel *label : chat->column->findChildren<QLabel *>()) {
        if (label->text() == markup) {
            QCOMPARE(label->textFormat(), Qt::PlainText);
            ++shown;
        }
    }
    QCOMPARE(shown, 2);  // the sender's name and the bubble
}

void TestGroupChat::failedSendsAreTitledGroupChat()
{
    ChatWindow *chat = f.openGroup();
    QVERIFY(chat);
    // Scripting 429 makes the service refuse just this send. The typed text has to stay in the
    // input so that the user can send it again, and the button must be usable for that.
    f.service->scriptOnce("POST", f.messagesPath(), FakeHttpServer::jsonReply(429, {{"ok", false}, {"error", "说得太快了"}}));
    chat->input->setText(QStringLiteral("留着"));
    chat->sendText();
    QTRY_COMPARE(f.boxes(modal::Kind::Warning, QStringLiteral("群聊"), QStringLiteral("说得太快了")), 1);
    QCOMPARE(chat->input->text(), QStringLiteral("留着"));
    QVERIFY(chat->sendButton->isEnabled());

    f.service->scriptOnce("POST", f.messagesPath(), FakeHttpServer::jsonReply(413, {{"ok", false}, {"error", "太大了"}}));
    // Media take a different way into the window than text but must fail alike: the same box
    // title, the button released, and no row left behind for a picture that was not accepted.
    chat->sendMedia(pngBytes(QSize(8, 8), Qt::red), QStringLiteral("image"), 0);
    QTRY_COMPARE(f.boxes(modal::Kind::Warning, QStringLiteral("群聊"), QStringLiteral("太大了")), 1);
    QVERIFY(chat->sendButton->isEnabled());
    QVERIFY(bubbleTexts(chat).isEmpty());
}

void TestGroupChat::stickerSendHoldsTheSendButton()
{
    const QByteArray picture = pngBytes(QSize(64, 64), Qt::green);
    const int sticker = f.service->addSticker(f.alice, picture);
    ChatWindow *chat = f.openGroup();
    QVERIFY(chat);
    // The picture must be in the cache before the click, since the test expects the sent sticker
    // to be shown from the bytes at hand.
    QTRY_VERIFY(chat->stickerCache.contains(sticker));
    QCOMPARE(stickerButtons(chat).size(), 1);

    auto slow = FakeHttpServer::jsonReply(200, {{"ok", true}, {"message", QJsonObject{{"id", 900}, {"fromMe", true}, {"kind", "image"}}}});
    // The delay of 300 ms keeps the answer out long enough to see the button disabled right after
    // the click. With an immediate reply the locked state could be over before it is checked.
    slow.delayMs = 300;
    f.service->scriptOnce("POST", f.messagesPath(), slow);
    QTest::mouseClick(chat->emojiButton, Qt::LeftButton);
    chat->stickerTabs->setCurrentIndex(1);
    QTest::mouseClick(stickerButtons(chat).first(), Qt::LeftButton);
    QVERIFY(!chat->sendButton->isEnabled());
    QTRY_VERIFY(chat->sendButton->isEnabled());

    // The row shows the sent bytes at once; nothing is downloaded and the
    // last id stays for the next load to raise.
    QTRY_VERIFY(chat->rows->contains(900));
    auto *bubble = chat->rows->value(900)->findChild<QPushButton *>(QStringLiteral("chatPictureBubble"));
    QVERIFY(bubble);
    // Decoded on a worker thread: it shows once the decode is back.
    QTRY_VERIFY(!bubble->icon().isNull());
    // The group was empty, so lastId is still 0 although row 900 exists. Raising it to 900 here
    // would make the next poll skip messages that others stored just before this send.
    QCOMPARE(chat->lastId, 0);
    QCOMPARE(f.requestsTo("GET", f.groupPath("messages/900/image")), 0);
    // Adds 1 for each recorded POST of kind image, so a sticker sent twice by one click would give
    // 2.
    int sentImages = 0;
    for (const auto &request : f.service->requests())
        sentImages += request.verb == "POST" && request.path == f.messagesPath()
                      && request.json().value(QStringLiteral("kind")).toString() == QLatin1String("image");
    QCOMPARE(sentImages, 1);
}

// The stickers are requested while their panel is still hidden, so they are ready when it is first
// opened. The single request is then kept for the life of the window.
void TestGroupChat::stickersAreAskedForAtOpening()
{
    f.service->addSticker(f.alice, pngBytes(QSize(64, 64), Qt::red));
    f.service->addSticker(f.alice, pngBytes(QSize(64, 64), Qt::blue));
    ChatWindow *chat = f.openGroup();
    QVERIFY(chat);
    QVERIFY(chat->stickerPanel->isHidden());
    QTRY_COMPARE(stickerButtons(chat).size(), 2);
    QCOMPARE(f.requestsTo("GET", QStringLiteral("/api/stickers")), 1);

    // Switching tabs never asks again.
    QTest::mouseClick(chat->emojiButton, Qt::LeftButton);
    chat->stickerTabs->setCurrentIndex(1);
    chat->stickerTabs->setCurrentIndex(0);
    chat->stickerTabs->setCurrentIndex(1);
    QTest::qWait(50);
    QCOMPARE(f.requestsTo("GET", QStringLiteral("/api/stickers")), 1);
}

void TestGroupChat::mediaGoThroughTheGroup()
{
    const QByteArray picture = pngBytes(QSize(120, 80), Qt::yellow);
    const int bobsPicture = f.service->sendGroupMedia(f.group, f.bob, QStringLiteral("image"), picture);
    ChatWindow *chat = f.openGroup();
    QVERIFY(chat);
    // A received picture is fetched through the group's own message path, once. The icon is waited
    // for separately because it appears only after the download and the decoding.
    QTRY_COMPARE(f.requestsTo("GET", f.groupPath(QStringLiteral("messages/%1/image").arg(bobsPicture))), 1);
    auto *bubble = chat->rows->value(bobsPicture)->findChild<QPushButton *>(QStringLiteral("chatPictureBubble"));
    QTRY_VERIFY(!bubble->icon().isNull());

    // A file goes up through the group's upload and shows at once.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("笔记.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("读书笔记");
    file.close();
    // These two stand in for the user: the path the file picker will return, and the entry chosen
    // from the attach menu. Both must be set before the click that asks for them.
    f.files = {path};
    f.menuChoices = {QStringLiteral("文件")};
    QTest::mouseClick(chat->attachButton, Qt::LeftButton);
    QTRY_COMPARE(chat->statusLabel->text(), QStringLiteral("文件已发送"));
    QCOMPARE(f.requestsTo("POST", f.groupPath("files")), 1);
    // The id is read only after the status line reports success. Before that, the last stored
    // message would still be bob's picture.
    const int fileId = f.service->lastMessageId();
    QTRY_VERIFY(chat->rows->contains(fileId));
    QVERIFY(chat->rows->value(fileId)->findChild<QPushButton *>(QStringLiteral("chatFileCard")));
    // The file name has characters outside ASCII, so this also checks that it survives the upload
    // unchanged.
    QCOMPARE(f.service->messageJson(fileId, f.bob).value("fileName").toString(), QStringLiteral("笔记.txt"));
}

void TestGroupChat::draftRoundTrip()
{
    chatscenario::draftRoundTrip(f, [this] { return f.openGroup(); }, f.group, true);
}

void TestGroupChat::oddAnswersShowNothingWrong_data()
{
    QTest::addColumn<QByteArray>("messages");  // the body of the first message list
    QTest::addColumn<QByteArray>("members");   // the body of the member list
    QTest::addColumn<QStringList>("bubbles");
    QTest::addColumn<QString>("subtitle");
    // Each field has a type that the window does not expect: text for the messages, an object for
    // the recalled ids, text for the owner id and a number for the members. The result has to
    // equal an empty answer.
    QTest::newRow("wrong types")
        << QByteArray(R"({"ok":true,"messages":"新消息","recalledIds":{"id":3}})")
        << QByteArray(R"({"ok":true,"ownerId":"阿丽","members":7})") << QStringList{} << "0 人";
    // Of the five message elements only the last has a numeric id, so only \"好的\" is shown; \"8\"
    // as text does not count. The text \"9\" among the recalled ids must not recall message 9. The
    // members count as 3, since the list's length is used, with the owner found in its one real
    // object.
    QTest::newRow("odd elements")
        << QByteArray(R"({"ok":true,"messages":[5,"x",null,{"id":"8","body":"字符串编号"},{"id":9,"body":"好的"}],"recalledIds":["9",null]})")
        << QByteArray(R"({"ok":true,"ownerId":1,"members":[3,"x",{"id":1,"nickname":"阿丽"}]})")
        << QStringList{"好的"} << "3 人 · 群主：阿丽";
    // A success status with a body that is no JSON object counts as an
    // empty answer.
    QTest::newRow("not JSON") << QByteArray("<html>502</html>") << QByteArray("{\"ok\":tru") << QStringList{}
                              << "0 人";
}

void TestGroupChat::oddAnswersShowNothingWrong()
{
    // Messages without a usable id are not shown, ids that are not numbers
    // recall nothing, and the header counts what the list holds.
    QFETCH(QByteArray, messages);
    QFETCH(QByteArray, members);
    QFETCH(QStringList, bubbles);
    QFETCH(QString, subtitle);
    // Sends the given bytes as they are. jsonReply() takes an object, so it could not produce the
    // broken or non-JSON bodies of the last row; the header still announces JSON.
    auto reply = [](const QByteArray &body) {
        FakeHttpServer::ScriptedReply answer;
        answer.body = body;
        answer.headers = {{"Content-Type", "application/json"}};
        return answer;
    };
    f.service->scriptOnce("GET", f.messagesPath(), reply(messages));
    f.service->scriptOnce("GET", f.groupPath("members"), reply(members));
    // The counter is created before opening because the member request goes out on its own during
    // that time. Waiting for its reply ensures that the subtitle read below is the result of the
    // odd answer and not the waiting text.
    ReplyCounter memberList(f.window->m_network, f.groupPath("members"));
    ChatWindow *chat = f.openGroup(0, QStringLiteral("读书会"), false);
    QVERIFY(chat);
    QVERIFY(memberList.waitFor(1));
    QCOMPARE(f.conversation(chat).subtitleLabel->text(), subtitle);
    QCOMPARE(bubbleTexts(chat), bubbles);
    QVERIFY(!chat->rows->contains(0));
    QCOMPARE(recallTipOf(chat, 9), QString());
    QCOMPARE(f.messageBoxes(), 0);
    // The window goes on as usual (the service's ids run past the odd ones).
    for (int i = 0; i < 10; ++i)
        f.service->sendMessage(f.bob, f.carol, QStringLiteral("别处"));
    f.service->sendGroupMessage(f.group, f.bob, QStringLiteral("正常了"));
    chat->pollTick();
    QTRY_VERIFY(bubbleTexts(chat).contains(QStringLiteral("正常了")));
}

void TestGroupChat::thousandsOfMessagesAndMembers()
{
    // One answer with 3000 messages and a member list of 2000: the window
    // makes rows for the newest ones first and the member dialog lists all.
    QJsonArray messages;
    for (int id = 1; id <= 3000; ++id)
        messages.append(groupMessage(id, 2, QStringLiteral("阿博"), QStringLiteral("第 %1 条").arg(id)));
    f.scriptMessages(messages);
    QJsonArray members;
    for (int id = 1; id <= 2000; ++id)
        members.append(QJsonObject{{"id", id}, {"nickname", QStringLiteral("成员%1").arg(id)}});
    const QJsonObject memberReply{{"ok", true}, {"ownerId", 1}, {"members", members}};
    // The member list is requested twice, once for the header and once by the dialog. Each
    // scripted reply serves one request, so the same answer is queued two times.
    f.service->scriptOnce("GET", f.groupPath("members"), FakeHttpServer::jsonReply(200, memberReply));
    f.service->scriptOnce("GET", f.groupPath("members"), FakeHttpServer::jsonReply(200, memberReply));
    ChatWindow *chat = f.openGroup();
    QVERIFY(chat);
    QCOMPARE(chat->lastId, 3000);
    // shownMessages() counts what the conversation holds, while `rows` has only the widgets built
    // so far. The last id must already be 3000 although older rows are still missing.
    QCOMPARE(chat->shownMessages(), 3000);
    QVERIFY(chat->rows->size() < 3000);  // older rows wait for the view to reach them
    QVERIFY(chat->rows->contains(3000));
    QCOMPARE(f.conversation(chat).subtitleLabel->text(), QStringLiteral("2000 人 · 群主：成员1"));

    int rowsListed = 0;
    // The first function opens the dialog from the menu and waits for it, the second looks at it
    // while it is open. The limit of 20 seconds leaves a slow machine time to build 2000 member
    // rows.
    const bool shown = f.inDialog<GroupMembersDialog>(
        QStringLiteral("群成员"),
        [&] {
            f.menuChoices = {QStringLiteral("群成员")};
            QTest::mouseClick(chat->moreButton, Qt::LeftButton);
            (void)QTest::qWaitFor([&] { return f.boxes(modal::Kind::Dialog, QStringLiteral("群成员")) > 0; }, 20000);
        },
        [&](GroupMembersDialog *dialog) { rowsListed = int(dialog->rows.size()); });
    QVERIFY(shown);
    QCOMPARE(rowsListed, 2000);
}

void TestGroupChat::closingWhileAnswersArePendingDoesNothingLater_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("first load") << "load";
    QTest::newRow("member header") << "header";
    QTest::newRow("sticker list") << "stickers";
    QTest::newRow("poll") << "poll";
    QTest::newRow("text send") << "text";
    QTest::newRow("media send") << "media";
    QTest::newRow("member dialog") << "members";
    QTest::newRow("rename") << "rename";
    QTest::newRow("leave") << "leave";
    QTest::newRow("forward targets") << "forward";
    QTest::newRow("other groups for the forward") << "forward groups";
}

// Each row leaves one request unanswered, closes the window, and lets the reply arrive afterwards.
// The window deletes itself on close, so a reply handler that still used it would touch freed
// memory, and one tied to the main window might open a box for a chat that is gone.
void TestGroupChat::closingWhileAnswersArePendingDoesNothingLater()
{
    QFETCH(QString, what);
    // This message also serves the forward rows, which open the context menu on its label.
    f.service->sendGroupMessage(f.group, f.bob, QStringLiteral("旧的"));
    const QJsonArray late{groupMessage(777, f.bob, "阿博", "迟到的")};
    // 600 ms has to be longer than the way from sending the request to the closed window. If the
    // reply came earlier, it would be handled by an open window and the test would check the wrong
    // case.
    auto delayed = [](int status, const QJsonObject &object) {
        auto reply = FakeHttpServer::jsonReply(status, object);
        reply.delayMs = 600;
        return reply;
    };
    const QJsonObject failure{{"ok", false}, {"error", "失败也不该弹窗"}};
    QByteArray verb = "GET";
    QString path = f.messagesPath();
    ChatWindow *chat = nullptr;
    if (what == QLatin1String("load") || what == QLatin1String("header") || what == QLatin1String("stickers")) {
        // These three requests are sent by the opening itself, so the reply is scripted first.
        // `path` is assigned within the call, which lets the counter further down watch the same
        // endpoint that was delayed.
        if (what == QLatin1String("load"))
            f.service->scriptOnce(verb, path, delayed(200, {{"ok", true}, {"messages", late}}));
        else if (what == QLatin1String("header"))
            f.service->scriptOnce(verb, path = f.groupPath("members"), delayed(500, failure));
        else
            f.service->scriptOnce(verb, path = QStringLiteral("/api/stickers"), delayed(200, {{"ok", true}, {"stickers", QJsonArray{}}}));
        f.window->openGroupChat(f.group, QStringLiteral("读书会"));
        chat = f.chat();
    } else {
        // Alice owns the group, so the leave row signs in as bob, an ordinary member. This must
        // happen before the window is opened.
        if (what == QLatin1String("leave"))
            f.signIn(f.bob);
        chat = f.openGroup();
        QVERIFY(chat);
        if (what == QLatin1String("poll")) {
            f.service->scriptOnce(verb, path, delayed(200, {{"ok", true}, {"messages", late}}));
            chat->pollTick();
        } else if (what == QLatin1String("text") || what == QLatin1String("media")) {
            f.service->scriptOnce(verb = "POST", path, delayed(500, failure));
            if (what == QLatin1String("text")) {
                chat->input->setText(QStringLiteral("发出去"));
                chat->sendText();
            } else {
                chat->sendMedia(pngBytes(QSize(8, 8), Qt::red), QStringLiteral("image"), 0);
            }
        } else if (what == QLatin1String("members")) {
            f.service->scriptOnce(verb, path = f.groupPath("members"), delayed(500, failure));
            f.menuChoices = {QStringLiteral("群成员")};
            QTest::mouseClick(chat->moreButton, Qt::LeftButton);
        } else if (what == QLatin1String("rename")) {
            f.service->scriptOnce(verb = "POST", path = f.groupPath("rename"), delayed(500, failure));
            // Fills in the name prompt when it is requested, so that the dialog is accepted with a
            // new name and the rename request goes out.
            f.onRequest = [](const modal::Request &request) {
                if (auto *ask = qobject_cast<QInputDialog *>(request.dialog))
                    ask->setTextValue(QStringLiteral("新名字"));
            };
            f.menuChoices = {QStringLiteral("改群名")};
            QTest::mouseClick(chat->moreButton, Qt::LeftButton);
        } else if (what.startsWith(QLatin1String("forward"))) {
            // Alice follows bob, so there is somebody to forward to. The two forward rows then
            // delay different lists, the followed people or the groups.
            f.service->setFollow(f.alice, f.bob, true);
            if (what == QLatin1String("forward"))
                f.service->scriptOnce(verb, path = QStringLiteral("/api/me/following"), delayed(500, failure));
            else
                f.service->scriptOnce(verb, path = QStringLiteral("/api/groups"), delayed(500, failure));
            f.menuChoices = {QStringLiteral("转发…")};
            emit labelWithText(chat->column, QStringLiteral("旧的"))->customContextMenuRequested(QPoint(4, 4));
        } else {
            f.service->scriptOnce(verb = "POST", path = f.groupPath("leave"), delayed(500, failure));
            f.questionAnswer = QMessageBox::Yes;
            f.menuChoices = {QStringLiteral("退出群聊")};
            QTest::mouseClick(chat->moreButton, Qt::LeftButton);
        }
    }
    QVERIFY(chat);
    // Both baselines are taken after the action, because menus, the name prompt and the leave
    // question are already recorded by then. Only what appears after the closing counts.
    const int boxesBefore = f.messageBoxes();
    const qsizetype seenBefore = f.seen.size();
    // The counter listens on the main window's network object, which outlives the chat, so the
    // late reply is still seen after the window has been deleted.
    ReplyCounter replies(f.window->m_network, path);
    chat->close();
    QTRY_VERIFY(!f.chat());
    QVERIFY(replies.waitFor(1));
    // A further 50 ms of event loop lets handlers and queued calls triggered by the reply run
    // before the checks.
    QTest::qWait(50);
    QCOMPARE(f.messageBoxes(), boxesBefore);
    // Message boxes are covered by the count above; this looks for other dialogs, such as a member
    // list or a forward picker opening late. Entries recorded before the closing are skipped by
    // starting at `seenBefore`.
    for (qsizetype i = seenBefore; i < f.seen.size(); ++i)
        QVERIFY2(f.seen.at(i).kind != modal::Kind::Dialog, qPrintable(f.seen.at(i).title));
}

LOOMERY_TEST_MAIN(TestGroupChat)

#include "tst_groupchat.moc"
