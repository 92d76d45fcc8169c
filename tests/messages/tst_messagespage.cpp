// The messages page against the fake community service: opening it, the
// requests of a refresh and what late answers may still change, the stored
// searches, the conversation and group lists with the row menu, the friends
// strip, the moderation card, both searches, plain text for outside texts,
// long lists whose rows exist only around the view and are updated in place,
// answers of hostile sizes, and the rows through a theme switch.

#include "inboxwindow.h"
#include "messages/chatsettings.h"
#include "support/turnwatch.h"
#include "theme/themepalette.h"
#include "ui/lazyrows.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStackedWidget>
#include <QTextDocument>
#include <QTimer>

#include <functional>

using namespace inbox;

namespace {

// The values are positions in the list that cards(window) returns, so their order has to follow
// the order of the cards on the page. A card added or moved there shifts each value after it, and
// the tests would then look for their lists in the wrong card.
enum Card { PeopleCard, HistoryCard, ModerationCard, FriendsCard, ConversationsCard, GroupsCard };

// The window shown on the messages page: rows exist only where they can be seen.
void showPage(MainWindow &window)
{
    // The height decides how many rows get made around the view. The tests that bound the row
    // count, such as fewer than 60 of 1,500, depend on a fixed window size.
    window.resize(1000, 900);
    window.show();
    // The stack is switched directly and not through openMessagesPage(), so the callers start the
    // refresh themselves once their service answers are prepared.
    window.m_ui->stack->setCurrentWidget(window.m_messagesPage);
}

QScrollArea *pageScroll(MainWindow &window)
{
    return window.m_messagesState.pageScroll;
}

// A fixed clock for the service: minutes counted from 08:00 UTC on one day, so a larger number is
// a newer message. at(3) is 08:03, and at(1499) is 08:59 on the next day.
QDateTime at(int minutes)
{
    return QDateTime(QDate(2024, 5, 1), QTime(8, 0), QTimeZone::utc()).addSecs(minutes * 60);
}

// Takes its own copy and sorts that, so two request lists can be compared where the order of
// arrival is not fixed, while the caller's list keeps its order.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Tries the conversation list first and falls back to the group list, which lets the row helpers
// below serve both cards without being told which one they were given.
QWidget *rowsContainer(QWidget *card)
{
    QWidget *list = child(card, "convList");
    return list ? list : child(card, "groupList");
}

// Picks the rows out by object name, which drops notes and other items of the layout. The result
// holds the rows that exist at this moment, in layout order; for a long list that is the part
// around the view and not the whole list.
QList<QWidget *> listRows(QWidget *card)
{
    QList<QWidget *> rows;
    for (QWidget *widget : itemsOf(rowsContainer(card)))
        if (widget->objectName() == QLatin1String("chatListItem"))
            rows.append(widget);
    return rows;
}

QString rowName(QWidget *row)
{
    // An unset dynamic property gives an invalid QVariant, so validity tells a group row from a
    // conversation row. A group with an empty name still counts as a group.
    const QVariant group = row->property("groupName");
    return group.isValid() ? group.toString() : row->property("chatNickname").toString();
}

QStringList rowNames(QWidget *card)
{
    QStringList names;
    for (QWidget *row : listRows(card))
        names.append(rowName(row));
    return names;
}

// The notes ("meEmpty") of a container, in order.
QStringList notesOf(QWidget *container)
{
    QStringList notes;
    for (QWidget *widget : itemsOf(container))
        if (widget->objectName() == QLatin1String("meEmpty"))
            notes.append(static_cast<QLabel *>(widget)->text());
    return notes;
}

QWidget *resultsOf(QWidget *searchCard)
{
    // The results box is the card's last child widget with a vertical layout.
    QWidget *found = nullptr;
    // A later match overwrites an earlier one, so the last direct child with a vertical layout
    // wins, and the result stays null when there is none. Searching direct children only keeps
    // nested boxes, such as those inside a result row, from being taken for the results box.
    for (QWidget *widget : searchCard->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (qobject_cast<QVBoxLayout *>(widget->layout()))
            found = widget;
    return found;
}

QLineEdit *editOf(QWidget *searchCard)
{
    // Returns the first line edit found at any depth, so it relies on a search card having a
    // single one.
    return searchCard->findChild<QLineEdit *>();
}

// Whatever is not a note counts as a result. An empty list therefore has two meanings, a box with
// only a hint and a box with nothing in it; tests that care also look at notesOf().
QList<QWidget *> resultRows(QWidget *searchCard)
{
    QList<QWidget *> rows;
    for (QWidget *widget : itemsOf(resultsOf(searchCard)))
        if (widget->objectName() != QLatin1String("meEmpty"))
            rows.append(widget);
    return rows;
}

}  // namespace

// Qt Test calls init() and cleanup() around each test function and each of its data rows, so a row
// starts with a newly started service. Modal requests end up in answer(), which replaces the user:
// a test sets m_menuChoice, sends a context menu event, and reads in m_menuTexts what was offered.
class TestMessagesPage : public InboxTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void signedOutOpenShowsNoticeAndKeepsThePage_data();
    void signedOutOpenShowsNoticeAndKeepsThePage();
    void openRefreshesMarksReadAndRefreshesAgain();
    void secondRefreshLeavesTheFirstsAnswersUnused();
    void storedQueryComesBackAfterARefresh_data();
    void storedQueryComesBackAfterARefresh();
    void listsSortAndMarkTheirRows();
    void rowMenuPinsAndMutes_data();
    void rowMenuPinsAndMutes();
    void rowMenuOutlivesARefreshOfThePage_data();
    void rowMenuOutlivesARefreshOfThePage();
    void emptyAndFailedAnswers();
    void friendsStripShowsFollowedUsers();
    void moderationPillShowsTheUnreadCount_data();
    void moderationPillShowsTheUnreadCount();
    void peopleSearchSkipsTheOwnAccount();
    void followFailureOffersRetry();
    void followAnswerRefreshesAfterTheRowIsGone();
    void historySearchListsPrivateThenGroupHits();
    void onlyTheLatestSearchAnswerShows();
    void serviceTextsShowAsPlainText();
    void thousandsOfConversations();
    void screenshotsHalfWayDown();
    void oneChangedConversationRemakesOneRow();
    void hostileListSizesAreBounded();
    void rowsFollowTheThemeAndLeaveWithThePage();

private:
    // Opens the page signed in as `me` and waits for every answer.
    void openPage(MainWindow &window, int me);

    // Called while the code that asked is still waiting for its result, so what happens in here
    // happens with the menu open.
    modal::Answer answer(const modal::Request &request) override;

    // Text of the entry to choose, compared exactly. Without a matching entry the answer carries
    // no action, as if the menu had been dismissed.
    QString m_menuChoice;
    // Entries of the latest menu in order, a checked one with " ✓" appended. It is refilled for
    // each menu, so it has to be read before the next one opens.
    QStringList m_menuTexts;
    // Runs first when a menu is asked for, while it is open.
    std::function<void(const modal::Request &)> m_whileMenuOpen;
    // Service id of a further user, assigned in init(); it belongs to that test's service only.
    int m_dave = 0;
};

void TestMessagesPage::init()
{
    m_menuChoice.clear();
    m_menuTexts.clear();
    // The hook set by rowMenuOutlivesARefreshOfThePage() captures local variables by reference.
    // Left in place, it would touch a finished test's stack as soon as the next menu opened.
    m_whileMenuOpen = nullptr;
    startInbox();
    m_dave = m_service->addUser(QStringLiteral("dave"), QStringLiteral("secret1"), QStringLiteral("大卫"));
}

void TestMessagesPage::cleanup()
{
    stopInbox();
}

// Chooses the menu entry named m_menuChoice and notes what the menu offered.
modal::Answer TestMessagesPage::answer(const modal::Request &request)
{
    modal::Answer chosen;
    // The hook comes before the entries are read, so the loop below also shows that the menu and
    // its actions are still usable after whatever the hook did to the page.
    if (request.kind == modal::Kind::Menu && m_whileMenuOpen)
        m_whileMenuOpen(request);
    if (request.kind == modal::Kind::Menu && request.menu) {
        m_menuTexts.clear();
        for (QAction *action : request.menu->actions()) {
            m_menuTexts.append(action->text() + (action->isChecked() ? QStringLiteral(" ✓") : QString()));
            if (action->text() == m_menuChoice)
                chosen.action = action;
        }
    }
    return chosen;
}

// Returns with the page settled: the refresh on opening, the mark-read request and the refresh
// that follows it are all answered. Tests can then count requests or made rows from a quiet state.
void TestMessagesPage::openPage(MainWindow &window, int me)
{
    signIn(window, *m_service, me);
    window.resize(1000, 900);
    window.show();
    window.openMessagesPage();
    // A failing check in here leaves openPage() only; the calling test goes on and may report
    // further failures that follow from this one.
    QCOMPARE(window.m_ui->stack->currentWidget(), window.m_messagesPage);
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(window), 15000);
    // Widgets given up with deleteLater() remain children until their delete event is delivered,
    // and child searches would still find them. Delivering those events now leaves only what the
    // page really shows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(cards(window).size(), 6);
}

void TestMessagesPage::signedOutOpenShowsNoticeAndKeepsThePage_data()
{
    addSignedOutRows();
}

void TestMessagesPage::signedOutOpenShowsNoticeAndKeepsThePage()
{
    MainWindow window;
    applySignedOutRow(window);
    window.m_ui->stack->setCurrentWidget(window.m_startPage);
    // Drops what the setup may have sent, so the empty list at the end speaks for the click alone.
    m_service->clearRequests();

    window.m_startNavMessages->click();
    QCOMPARE(m_seen.size(), 1);
    QCOMPARE(m_seen.at(0).kind, modal::Kind::Information);
    QCOMPARE(m_seen.at(0).title, QStringLiteral("社区未连接"));
    QCOMPARE(m_seen.at(0).text, QStringLiteral("登录社区之后才能看消息。"));
    QCOMPARE(window.m_ui->stack->currentWidget(), window.m_startPage);
    // Clicking a checkable button checks it by itself. The refusal has to undo that, or the
    // navigation would mark a page that was not opened.
    QVERIFY(!window.m_startNavMessages->isChecked());
    QVERIFY(window.m_startNavStory->isChecked());
    QVERIFY(cards(window).isEmpty());
    // Absence can only be checked after a wait: a request wrongly sent by the click needs the
    // event loop to reach the service.
    QTest::qWait(50);
    QVERIFY(pageRequests(*m_service).isEmpty());
}

void TestMessagesPage::openRefreshesMarksReadAndRefreshesAgain()
{
    for (int i = 0; i < 3; ++i)
        m_service->addNotification(m_alice, QStringLiteral("审核结果"), QStringLiteral("通过了"));
    MainWindow window;
    signIn(window, *m_service, m_alice);
    // Puts the window in the state after three results have been announced: counters at 3 and a
    // toast with a running timer. Opening the page has to clear all of it at once, without waiting
    // for the service.
    window.m_moderationUnread = 3;
    window.m_moderationSeen = 3;
    auto *toast = new QLabel(QStringLiteral("有 3 条审核结果，点这里查看"), &window);
    toast->show();
    window.m_notifyToast = toast;
    window.m_notifyToastTimer = new QTimer(&window);
    window.m_notifyToastTimer->start(6000);
    m_service->clearRequests();

    // Starts from unchecked, so that the check after the click proves the button was set by
    // opening the page.
    window.m_messagesNavMessages->setChecked(false);
    window.m_messagesNavMessages->click();
    QCOMPARE(window.m_ui->stack->currentWidget(), window.m_messagesPage);
    QVERIFY(window.m_messagesNavMessages->isChecked());
    QCOMPARE(window.m_moderationUnread, 0);
    QCOMPARE(window.m_moderationSeen, 0);
    QVERIFY(toast->isHidden());
    QVERIFY(!window.m_notifyToastTimer->isActive());

    // Before any answer: six fresh cards with their placeholders.
    const QList<QWidget *> first = cards(window);
    QCOMPARE(first.size(), 6);
    for (QWidget *card : first)
        QCOMPARE(card->objectName(), QStringLiteral("communityCard"));
    QCOMPARE(notesOf(child(first[FriendsCard], "friendsStrip")), QStringList{"关注一些人，这里就会出现好友"});
    QCOMPARE(notesOf(child(first[ConversationsCard], "convList")),
             QStringList{"还没有私聊。点好友头像看主页，再从主页点「聊天」开始。"});
    QCOMPARE(notesOf(child(first[GroupsCard], "groupList")), QStringList{"还没有群聊。从关注和粉丝里拉人，一起聊。"});
    QVERIFY(child(first[ModerationCard], "notifyUnread")->isHidden());
    QVERIFY(resultsOf(first[PeopleCard])->isHidden());
    QVERIFY(resultsOf(first[HistoryCard])->isHidden());

    // One refresh asks for the four cards' data; the page then marks the
    // notifications read, and that answer refreshes once more. The badge is
    // refreshed along the way: each time once the unread counts and once
    // the groups, which the groups card asks for too.
    const QStringList cardRequests{"GET /api/notifications", "GET /api/me/following",
                                   "GET /api/messages/conversations"};
    // Nine is only a floor that makes sure the exchange is well under way before allAnswered() is
    // asked. The checks below imply at least 17 requests: 7 of the page, 4 for unread counts and 6
    // for groups.
    QVERIFY(m_service->waitForRequests(9, 10000));
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(window), 15000);
    QStringList requests = pageRequests(*m_service);
    // removeAll() returns how many entries it removed, so these two lines count the badge traffic
    // and take it out of the list. What remains is the page's own sequence, whose order can be
    // checked.
    const int badgeRefreshes = requests.removeAll(QStringLiteral("GET /api/messages/unread"));
    const int groupLists = requests.removeAll(QStringLiteral("GET /api/groups"));
    QVERIFY(badgeRefreshes >= 4);
    // Each badge refresh asks for the groups once, and the groups card once in each of the two
    // page refreshes. With four badge refreshes that makes 4 + 2 = 6 group requests.
    QCOMPARE(groupLists, badgeRefreshes + 2);
    QCOMPARE(requests.size(), 7);
    // The first four may arrive in any order among themselves, hence the sorting. The split at 4
    // carries the rule: the mark-read request belongs to the first round, and the second round has
    // the three card requests and no further mark-read, so the refreshes do not go on forever.
    QCOMPARE(sorted(requests.mid(0, 4)), sorted(cardRequests + QStringList{"POST /api/notifications/read"}));
    QCOMPARE(sorted(requests.mid(4)), sorted(cardRequests));
    QCOMPARE(m_service->unreadNotifications(m_alice), 0);

    // The cards stay through the refreshes; their contents follow the answers.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<QWidget *> second = cards(window);
    // Compares pointers: the same six widgets are still there, so a refresh fills the cards and
    // does not replace them.
    QCOMPARE(second, first);
    QVERIFY(child(second[ModerationCard], "notifyUnread")->isHidden());
    QCOMPARE(window.m_moderationUnread, 0);
}

void TestMessagesPage::secondRefreshLeavesTheFirstsAnswersUnused()
{
    m_service->setFollow(m_alice, m_bob, true);
    m_service->sendMessage(m_bob, m_alice, QStringLiteral("新的"));
    MainWindow window;
    signIn(window, *m_service, m_alice);
    showPage(window);

    // The first refresh's answers are slow and say something else.
    auto slow = [&](const QString &path, const QJsonObject &body) {
        FakeHttpServer::ScriptedReply reply = FakeHttpServer::jsonReply(200, body);
        // Long enough for the second refresh to be answered first. The old answers then arrive
        // last, which is the order in which they could overwrite newer data.
        reply.delayMs = 600;
        m_service->scriptOnce("GET", path, reply);
    };
    const QJsonObject ghost{{"id", m_dave}, {"nickname", "旧答复"}, {"username", "old"}};
    slow(QStringLiteral("/api/notifications"), {{"ok", true}, {"notifications", QJsonArray{}}, {"unread", 99}});
    slow(QStringLiteral("/api/me/following"), {{"ok", true}, {"users", QJsonArray{ghost}}});
    slow(QStringLiteral("/api/messages/conversations"),
         {{"ok", true}, {"conversations", QJsonArray{QJsonObject{{"user", ghost}, {"lastBody", "旧的"}}}}});
    m_service->clearRequests();

    window.refreshMessagesPage();
    // The scripted replies serve one request each. Waiting until the first refresh's four requests
    // have reached the service makes sure that they take the slow replies and the second refresh
    // gets the real data.
    QVERIFY(m_service->waitForRequests(4, 10000));
    window.refreshMessagesPage();
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(window), 15000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const QList<QWidget *> now = cards(window);
    QCOMPARE(now.size(), 6);
    // Counts the cards among the content's direct children as well, so a second set left beside
    // the first would be noticed.
    QCOMPARE(window.m_messagesContent->findChildren<QWidget *>(QStringLiteral("communityCard"),
                                                               Qt::FindDirectChildrenOnly).size(),
             6);
    // A late answer let through would put 99 here, and the old name into the conversation list and
    // the friends strip below.
    QCOMPARE(window.m_moderationUnread, 0);
    QVERIFY(child(now[ModerationCard], "notifyUnread")->isHidden());
    QCOMPARE(rowNames(now[ConversationsCard]), QStringList{"阿博"});
    const QStringList friends = labelTexts(child(now[FriendsCard], "friendsStrip"));
    QVERIFY(friends.contains(QStringLiteral("阿博")));
    QVERIFY(!friends.contains(QStringLiteral("旧答复")));
}

void TestMessagesPage::storedQueryComesBackAfterARefresh_data()
{
    // Both search cards go through the same steps; a row only names the card and the path whose
    // requests are counted.
    QTest::addColumn<int>("card");
    QTest::addColumn<QString>("path");
    QTest::newRow("people") << int(PeopleCard) << "/api/search";
    QTest::newRow("chat history") << int(HistoryCard) << "/api/messages/search";
}

void TestMessagesPage::storedQueryComesBackAfterARefresh()
{
    QFETCH(int, card);
    QFETCH(QString, path);
    m_service->sendMessage(m_alice, m_bob, QStringLiteral("阿博你好"));
    MainWindow window;
    openPage(window, m_alice);
    // Counts the searches since the last clearRequests(). filter() matches substrings, and with
    // "GET " in front "/api/search" does not also match "/api/messages/search".
    auto searches = [&] { return pageRequests(*m_service).filter(QStringLiteral("GET ") + path).size(); };
    m_service->clearRequests();

    // An empty stored query leaves the results hidden after a refresh.
    window.refreshMessagesPage();
    QTRY_VERIFY(allAnswered(window));
    QVERIFY(resultsOf(cards(window)[card])->isHidden());
    QCOMPARE(searches(), 0);

    QWidget *searchCard = cards(window)[card];
    // The blanks around the name show that the query is trimmed before it is stored: "  阿博 " is
    // kept as "阿博", and later refreshes search for that.
    editOf(searchCard)->setText(QStringLiteral("  阿博 "));
    QTest::keyClick(editOf(searchCard), Qt::Key_Return);
    QTRY_VERIFY(!resultRows(searchCard).isEmpty());
    QCOMPARE(card == PeopleCard ? window.m_messagesState.peopleSearchText : window.m_messagesState.historySearchText,
             QStringLiteral("阿博"));
    QCOMPARE(searches(), 1);

    // Text typed but not searched stays in the box; the results are those of
    // the stored query again. Two refreshes in a row re-run the search once.
    editOf(searchCard)->setText(QStringLiteral("没搜过"));
    window.refreshMessagesPage();
    window.refreshMessagesPage();
    QWidget *latest = cards(window)[card];
    QCOMPARE(latest, searchCard);
    QCOMPARE(editOf(latest)->text(), QStringLiteral("没搜过"));
    QCOMPARE(card == PeopleCard ? window.m_messagesState.peopleSearchEdit.data()
                                : window.m_messagesState.historySearchEdit.data(),
             editOf(latest));
    QTRY_VERIFY(allAnswered(window));
    QTRY_VERIFY(!resultRows(latest).isEmpty());
    // One search from the Return key and one for both refreshes together. A search for each
    // refresh would make this 3.
    QCOMPARE(searches(), 2);
    QString lastQuery;
    // The loop runs through all requests and keeps the last match, which is the search that the
    // refreshes started.
    for (const auto &request : m_service->requests())
        if (request.path == path)
            lastQuery = request.queryItems().queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
    QCOMPARE(lastQuery, QStringLiteral("阿博"));
    QVERIFY(!resultsOf(latest)->isHidden());
}

void TestMessagesPage::listsSortAndMarkTheirRows()
{
    // The messages are sent out of time order on purpose: minute 1 for bob, 3 for carol, 2 for
    // dave. The expected order carol, dave, bob thus comes from sorting by the last message and
    // not from the order of sending.
    m_service->setNow(at(1));
    m_service->sendMessage(m_bob, m_alice, QStringLiteral("第一条"));
    m_service->setNow(at(3));
    // Blanks at the ends and a line break in the middle: the preview has to be one line, "我说的 话",
    // with "我：" in front because the own account wrote it.
    m_service->sendMessage(m_alice, m_carol, QStringLiteral("  我说的\n话 "));
    m_service->setNow(at(2));
    m_service->sendMessage(m_dave, m_alice, QStringLiteral("未读一"));
    m_service->sendMessage(m_dave, m_alice, QStringLiteral("未读二"));
    const int quiet = m_service->createGroup(m_bob, QStringLiteral("安静群"), {m_alice});
    m_service->setNow(at(5));
    const int busy = m_service->createGroup(m_bob, QStringLiteral("热闹群"), {m_alice});
    m_service->sendGroupMessage(busy, m_bob, QStringLiteral("大家好"));
    // Each draft goes to a chat that the tests below expect to show it in place of the last
    // message. The drafts are stored before the window exists, so the first fill of the lists
    // already has to read them.
    setChatDraft(m_alice, m_bob, false, QStringLiteral("还没 发出去"));
    setChatDraft(m_alice, quiet, true, QStringLiteral("群草稿"));
    m_service->setOnline(m_dave, true);
    m_service->setOnline(m_bob, false);

    MainWindow window;
    openPage(window, m_alice);
    const QList<QWidget *> now = cards(window);

    const QList<QWidget *> conversations = listRows(now[ConversationsCard]);
    QCOMPARE(rowNames(now[ConversationsCard]), (QStringList{"卡萝", "大卫", "阿博"}));
    QCOMPARE(conversations[0]->property("chatUserId").toInt(), m_carol);
    QCOMPARE(conversations[0]->toolTip(), QStringLiteral("双击进入私聊"));
    QVERIFY(labelTexts(conversations[0]).contains(QStringLiteral("我：我说的 话")));
    QVERIFY(labelTexts(conversations[2]).contains(QStringLiteral("[草稿] 还没 发出去")));
    QVERIFY(labelTexts(conversations[1]).contains(QStringLiteral("2")));  // the unread pill
    QVERIFY(labelTexts(conversations[1]).contains(QStringLiteral("在线")));
    QVERIFY(labelTexts(conversations[2]).contains(QStringLiteral("离线")));
    QVERIFY(buttonNamed(conversations[0], QStringLiteral("聊天")));
    QCOMPARE(conversations[0]->findChildren<QLabel *>(QStringLiteral("onlineDot")).size(), 1);

    const QList<QWidget *> groups = listRows(now[GroupsCard]);
    // The busy group was made at minute 5 and the quiet one at minute 2, so the later one comes
    // first although it was created second.
    QCOMPARE(rowNames(now[GroupsCard]), (QStringList{"热闹群", "安静群"}));
    QCOMPARE(groups[0]->property("groupId").toInt(), busy);
    QCOMPARE(groups[0]->toolTip(), QStringLiteral("双击进入群聊"));
    QVERIFY(labelTexts(groups[0]).contains(QStringLiteral("大家好")));
    QVERIFY(labelTexts(groups[1]).contains(QStringLiteral("[草稿] 群草稿")));
    QVERIFY(buttonNamed(groups[0], QStringLiteral("进入")));
    // Online state belongs to one person, so a group row has neither the dot nor the text.
    QVERIFY(groups[0]->findChildren<QLabel *>(QStringLiteral("onlineDot")).isEmpty());
    QVERIFY(!labelTexts(groups[0]).contains(QStringLiteral("在线")));
}

void TestMessagesPage::rowMenuPinsAndMutes_data()
{
    QTest::addColumn<bool>("group");
    QTest::newRow("private conversations") << false;
    QTest::newRow("groups") << true;
}

void TestMessagesPage::rowMenuPinsAndMutes()
{
    QFETCH(bool, group);
    QList<int> ids;
    const QStringList names = group ? QStringList{"一群", "二群", "三群"} : QStringList{"阿博", "卡萝", "大卫"};
    const QList<int> peers{m_bob, m_carol, m_dave};
    // Counts the clock down from 10, so index 0 is at minute 10 and index 2 at minute 8. The order
    // of names is then the expected order of the unpinned list.
    for (int i = 0; i < 3; ++i) {
        m_service->setNow(at(10 - i));  // newest first: 0, 1, 2
        if (group) {
            const int id = m_service->createGroup(m_bob, names[i], {m_alice});
            m_service->sendGroupMessage(id, m_bob, QStringLiteral("消息"));
            ids.append(id);
        } else {
            m_service->sendMessage(peers[i], m_alice, QStringLiteral("消息"));
            ids.append(peers[i]);
        }
    }
    MainWindow window;
    openPage(window, m_alice);
    const Card listCard = group ? GroupsCard : ConversationsCard;
    QCOMPARE(rowNames(cards(window)[listCard]), names);

    // Opens the menu of the row at this position, chooses an entry and waits for the page to
    // settle. sendEvent() returns after the menu has been answered, so m_menuTexts is filled by
    // then. The position counts in the order shown now, which changes with a pin.
    auto openMenu = [&](int row, const QString &choice) {
        m_menuChoice = choice;
        QWidget *target = listRows(cards(window)[listCard]).at(row);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(8, 8), target->mapToGlobal(QPoint(8, 8)));
        QCoreApplication::sendEvent(target, &event);
        QTRY_VERIFY_WITH_TIMEOUT(allAnswered(window), 15000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_COMPARE(listRows(cards(window)[listCard]).size(), 3);
    };
    const QString open = group ? QStringLiteral("打开群聊") : QStringLiteral("打开聊天");

    // Pins the last row, which moves to the front while the others keep their order: 0, 1, 2
    // becomes 2, 0, 1.
    openMenu(2, QStringLiteral("置顶会话"));
    QCOMPARE(m_menuTexts, (QStringList{open, "置顶会话", "消息免打扰"}));
    QVERIFY(chatPinned(m_alice, ids[2], group));
    QCOMPARE(rowNames(cards(window)[listCard]), (QStringList{names[2], names[0], names[1]}));
    QWidget *top = listRows(cards(window)[listCard]).at(0);
    QVERIFY(labelTexts(top).contains(QStringLiteral("置顶")));
    QVERIFY(!labelTexts(listRows(cards(window)[listCard]).at(1)).contains(QStringLiteral("置顶")));

    // With the pinned row on top, position 1 is now the chat with index 0, which is why the checks
    // use ids[0].
    openMenu(1, QStringLiteral("消息免打扰"));
    QVERIFY(chatMuted(m_alice, ids[0], group));
    QVERIFY(labelTexts(listRows(cards(window)[listCard]).at(1)).contains(QStringLiteral("🔕")));
    QVERIFY(!labelTexts(listRows(cards(window)[listCard]).at(0)).contains(QStringLiteral("🔕")));

    openMenu(1, QStringLiteral("消息免打扰"));
    QCOMPARE(m_menuTexts, (QStringList{open, "置顶会话", "消息免打扰 ✓"}));
    QVERIFY(!chatMuted(m_alice, ids[0], group));
    // Unmuting leaves the key in the settings with the value off, whereas unpinning below removes
    // its key. Code that only asked whether the mute key exists would take this chat for muted.
    QVERIFY(QSettings().contains(chatLocalKey(group ? "muteGroup" : "mute", m_alice, ids[0])));

    openMenu(0, QStringLiteral("取消置顶"));
    QCOMPARE(m_menuTexts, (QStringList{open, "取消置顶", "消息免打扰"}));
    QVERIFY(!QSettings().contains(chatLocalKey(group ? "pinGroup" : "pin", m_alice, ids[2])));
    QCOMPARE(rowNames(cards(window)[listCard]), names);
}

void TestMessagesPage::rowMenuOutlivesARefreshOfThePage_data()
{
    // The answers that refresh the page while it is in front, each held by
    // the service until the row's menu is open.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("group");
    QTest::addColumn<QString>("choice");
    QTest::newRow("the page's mark-read") << "page" << false << "置顶会话";
    QTest::newRow("the notifications dialog's mark-read") << "dialog" << true << "消息免打扰";
    QTest::newRow("a follow from the people search") << "follow" << false << "消息免打扰";
}

void TestMessagesPage::rowMenuOutlivesARefreshOfThePage()
{
    QFETCH(QString, answer);
    QFETCH(bool, group);
    QFETCH(QString, choice);
    m_service->addNotification(m_alice, QStringLiteral("审核结果"), QStringLiteral("通过了"));
    const int id = group ? m_service->createGroup(m_bob, QStringLiteral("读书会"), {m_alice}) : m_bob;
    if (group)
        m_service->sendGroupMessage(id, m_bob, QStringLiteral("在吗"));
    else
        m_service->sendMessage(m_bob, m_alice, QStringLiteral("在吗"));
    const Card listCard = group ? GroupsCard : ConversationsCard;
    // Path of the POST whose answer is kept back: the follow of carol, or the mark-read request
    // that the page and the notifications dialog share.
    const QString held = answer == QLatin1String("follow") ? QStringLiteral("/api/users/%1/follow").arg(m_carol)
                                                            : QStringLiteral("/api/notifications/read");

    MainWindow window;
    if (answer == QLatin1String("page")) {
        // Opening the page sends the mark-read request itself, so it has to be held beforehand.
        // openPage() cannot be used here, because it waits for every answer and this one is kept
        // back; waiting for the row is enough.
        m_service->holdAnswers("POST", held);
        signIn(window, *m_service, m_alice);
        window.openMessagesPage();
        QTRY_COMPARE_WITH_TIMEOUT(listRows(cards(window)[listCard]).size(), 1, 15000);
    } else {
        openPage(window, m_alice);
        // Here the page's own mark-read is already answered, so the one request held is that of
        // the dialog or the follow button.
        m_service->holdAnswers("POST", held);
        if (answer == QLatin1String("dialog")) {
            window.openNotificationsDialog();
        } else {
            QWidget *people = cards(window)[PeopleCard];
            editOf(people)->setText(QStringLiteral("carol"));
            QTest::keyClick(editOf(people), Qt::Key_Return);
            QTRY_COMPARE(resultRows(people).size(), 1);
            buttonNamed(resultRows(people).at(0), QStringLiteral("关注"))->click();
        }
    }
    // The request has to be waiting at the service before the menu opens; otherwise releasing it
    // in the hook would have nothing to let go.
    QTRY_COMPARE_WITH_TIMEOUT(m_service->heldCount(held), 1, 15000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // While the menu is open a new message changes the conversation and the
    // answer arrives: the refresh makes the row again and deletes the old
    // one; the menu is still answered afterwards.
    const QPointer<QWidget> row = listRows(cards(window)[listCard]).at(0);
    bool goneWhileOpen = false;
    m_whileMenuOpen = [&](const modal::Request &request) {
        const QPointer<QMenu> menu = request.menu;
        if (group)
            m_service->sendGroupMessage(id, m_bob, QStringLiteral("还在吗"));
        else
            m_service->sendMessage(m_bob, m_alice, QStringLiteral("还在吗"));
        m_service->releaseHeld(held);
        // qWaitFor() runs the event loop inside the menu call, so the answer, the refresh and the
        // deferred delete all take place before the menu has a result.
        goneWhileOpen = QTest::qWaitFor([&] { return !row; }, 15000);
        QVERIFY(menu);
    };
    m_menuChoice = choice;
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(8, 8), row->mapToGlobal(QPoint(8, 8)));
    QCoreApplication::sendEvent(row, &event);
    // Without this the test could pass although the row had survived, and the case it is for would
    // not have occurred.
    QVERIFY(goneWhileOpen);
    QCOMPARE(m_menuTexts.size(), 3);

    // The choice still has to reach the right chat although its row is gone, so what the menu acts
    // on must not be read from the row after the menu closes. Each data row chooses either the pin
    // or the mute, hence the opposite expectations.
    const bool pinned = choice == QStringLiteral("置顶会话");
    QCOMPARE(chatPinned(m_alice, id, group), pinned);
    QCOMPARE(chatMuted(m_alice, id, group), !pinned);
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(window), 15000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_COMPARE(listRows(cards(window)[listCard]).size(), 1);
    QVERIFY(labelTexts(listRows(cards(window)[listCard]).at(0)).contains(pinned ? QStringLiteral("置顶")
                                                                                : QStringLiteral("🔕")));
    if (answer == QLatin1String("follow"))
        QVERIFY(m_service->isFollowing(m_alice, m_carol));
    else
        QCOMPARE(m_service->unreadNotifications(m_alice), 0);
}

void TestMessagesPage::emptyAndFailedAnswers()
{
    MainWindow window;
    signIn(window, *m_service, m_alice);
    // Each failure is scripted for one request and is used up by the first refresh. The refresh
    // after mark-read gets good, empty answers, so the empty notes below also show that an error
    // text goes away again.
    m_service->scriptOnce("GET", QStringLiteral("/api/messages/conversations"),
                          FakeHttpServer::jsonReply(500, {{"ok", false}, {"error", "私聊列表坏了"}}));
    m_service->scriptOnce("GET", QStringLiteral("/api/me/following"), FakeHttpServer::jsonReply(503, {}));
    window.openMessagesPage();
    QTRY_VERIFY_WITH_TIMEOUT(m_service->requestCount() >= 5 && allAnswered(window), 15000);
    // The mark-read answer has refreshed the page once more, with good answers now.
    QTRY_VERIFY_WITH_TIMEOUT(pageRequests(*m_service).filter("conversations").size() == 2 && allAnswered(window),
                             15000);
    QList<QWidget *> now = cards(window);
    // This differs from the text before any answer, "关注一些人，这里就会出现好友", so it proves that an empty
    // answer was taken in.
    QCOMPARE(notesOf(child(now[FriendsCard], "friendsStrip")), QStringList{"还没有关注的人"});
    QCOMPARE(notesOf(child(now[ConversationsCard], "convList")),
             QStringList{"还没有私聊。点好友头像看主页，再从主页点「聊天」开始。"});
    QCOMPARE(notesOf(child(now[GroupsCard], "groupList")), QStringList{"还没有群聊。从关注和粉丝里拉人，一起聊。"});

    // Failures: the service's text in the list; the strip keeps what it showed.
    m_service->scriptOnce("GET", QStringLiteral("/api/messages/conversations"),
                          FakeHttpServer::jsonReply(500, {{"ok", false}, {"error", "私聊列表坏了"}}));
    m_service->scriptOnce("GET", QStringLiteral("/api/me/following"), FakeHttpServer::jsonReply(503, {}));
    // The badge asks for the groups as well, in either order with the card.
    m_service->scriptOnce("GET", QStringLiteral("/api/groups"), FakeHttpServer::jsonReply(502, {}));
    m_service->scriptOnce("GET", QStringLiteral("/api/groups"), FakeHttpServer::jsonReply(502, {}));
    // Called directly, the refresh is not followed by mark-read and a second round, so the
    // failures stay on show for the checks.
    window.refreshMessagesPage();
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(window), 15000);
    now = cards(window);
    QCOMPARE(notesOf(child(now[ConversationsCard], "convList")), QStringList{"私聊列表坏了"});
    QCOMPARE(notesOf(child(now[FriendsCard], "friendsStrip")), QStringList{"还没有关注的人"});
    // The scripted body has no error text, so the note falls back to a sentence with the status
    // code, while the conversation list above shows the text that the service sent.
    QCOMPARE(notesOf(child(now[GroupsCard], "groupList")), QStringList{"社区服务返回了 502"});
}

void TestMessagesPage::friendsStripShowsFollowedUsers()
{
    // Without a nickname the user name is shown instead, which is what the second button checks.
    const int nameless = m_service->addUser(QStringLiteral("quiet"), QStringLiteral("secret1"), QString());
    const int longName = m_service->addUser(QStringLiteral("longname"), QStringLiteral("secret1"),
                                            QStringLiteral("名字特别特别特别长的人"));
    m_service->setFollow(m_alice, m_bob, true);
    m_service->setFollow(m_alice, nameless, true);
    m_service->setFollow(m_alice, longName, true);
    m_service->setOnline(m_bob, true);
    m_service->setOnline(nameless, false);
    m_service->setOnline(longName, false);
    MainWindow window;
    openPage(window, m_alice);

    QList<QPushButton *> buttons;
    // The container's items are filtered by type, so only the friends' buttons count.
    for (QWidget *widget : itemsOf(child(cards(window)[FriendsCard], "friendsStrip")))
        if (auto *button = qobject_cast<QPushButton *>(widget))
            buttons.append(button);
    QCOMPARE(buttons.size(), 3);
    QCOMPARE(buttons[0]->size(), QSize(58, 92));
    auto nameOf = [](QPushButton *button) { return button->findChild<QLabel *>(QStringLiteral("commMeta"))->text(); };
    QCOMPARE(nameOf(buttons[0]), QStringLiteral("阿博"));
    QCOMPARE(nameOf(buttons[1]), QStringLiteral("quiet"));
    // The exact cut depends on the font, so only the ellipsis and a length below that of the full
    // name are required.
    QVERIFY(nameOf(buttons[2]).endsWith(QStringLiteral("…")));
    QVERIFY(nameOf(buttons[2]).size() < QStringLiteral("名字特别特别特别长的人").size());
    auto dotOf = [](QPushButton *button) { return button->findChild<QLabel *>(QStringLiteral("onlineDot")); };
    // The dot's state shows only in its style sheet, so the colour is compared: one for online,
    // another for offline.
    QVERIFY(dotOf(buttons[0])->styleSheet().contains(QStringLiteral("#3ECF8E")));
    QVERIFY(dotOf(buttons[1])->styleSheet().contains(QStringLiteral("#B3AEA4")));
    QCOMPARE(dotOf(buttons[0])->pos(), QPoint(28, 28));
}

void TestMessagesPage::moderationPillShowsTheUnreadCount_data()
{
    QTest::addColumn<int>("unread");
    QTest::newRow("none") << 0;
    QTest::newRow("150, no cap") << 150;
}

void TestMessagesPage::moderationPillShowsTheUnreadCount()
{
    QFETCH(int, unread);
    for (int i = 0; i < unread; ++i)
        m_service->addNotification(m_alice, QStringLiteral("审核结果"), QStringLiteral("通过了"));
    MainWindow window;
    signIn(window, *m_service, m_alice);
    // The page is brought to the front without openMessagesPage(), which would mark the
    // notifications read and bring the count to 0 before it could be checked.
    window.m_ui->stack->setCurrentWidget(window.m_messagesPage);
    window.refreshMessagesPage();
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(window), 15000);
    auto *pill = static_cast<QLabel *>(child(cards(window)[ModerationCard], "notifyUnread"));
    // At 0 the pill is hidden and its text does not matter; above that it shows the full number,
    // 150 and not a shortened form.
    QCOMPARE(pill->isHidden(), unread == 0);
    if (unread > 0)
        QCOMPARE(pill->text(), QString::number(unread));
    QCOMPARE(window.m_moderationUnread, unread);
}

void TestMessagesPage::peopleSearchSkipsTheOwnAccount()
{
    const int alina = m_service->addUser(QStringLiteral("alina"), QStringLiteral("secret1"), QString());
    m_service->setFollow(m_alice, alina, true);
    MainWindow window;
    openPage(window, m_alice);
    QWidget *people = cards(window)[PeopleCard];
    m_service->clearRequests();

    // An empty query only shows the hint.
    QTest::keyClick(editOf(people), Qt::Key_Return);
    // The hint is there right after the key press, with no answer to wait for. That no request
    // went out shows further down, where only the two real searches are counted.
    QCOMPARE(notesOf(resultsOf(people)), QStringList{"输入昵称或用户名再搜索。"});
    QVERIFY(!resultsOf(people)->isHidden());

    editOf(people)->setText(QStringLiteral("ali"));
    buttonNamed(people, QStringLiteral("搜索"))->click();
    QTRY_COMPARE(resultRows(people).size(), 1);
    QWidget *row = resultRows(people).at(0);
    // alina has no nickname, so her user name appears twice, once as the name and once as the
    // handle.
    QCOMPARE(labelTexts(row), (QStringList{"alina", "@alina"}));
    QVERIFY(buttonNamed(row, QStringLiteral("已关注")));
    QVERIFY(buttonNamed(row, QStringLiteral("私聊")));
    QCOMPARE(row->findChild<QLabel *>(QStringLiteral("commAuthor"))->property("profileUserId").toInt(), alina);

    // Only the own account matches: an empty box, without any note.
    editOf(people)->setText(QStringLiteral("阿丽"));
    buttonNamed(people, QStringLiteral("搜索"))->click();
    // There is no row or note to wait for in this case, so the test waits for the second search
    // request and its answer instead.
    QTRY_VERIFY(allAnswered(window) && pageRequests(*m_service).filter("/api/search").size() == 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(itemsOf(resultsOf(people)).isEmpty());
    QVERIFY(!resultsOf(people)->isHidden());

    editOf(people)->setText(QStringLiteral("没有这个人"));
    buttonNamed(people, QStringLiteral("搜索"))->click();
    // Here the service itself found nobody. That is a different case from the one above, where the
    // answer held only the own account and the box stayed without a note.
    QTRY_COMPARE(notesOf(resultsOf(people)), QStringList{"没有找到这个人，换个昵称或用户名试试。"});
}

void TestMessagesPage::followFailureOffersRetry()
{
    MainWindow window;
    openPage(window, m_alice);
    QWidget *people = cards(window)[PeopleCard];
    editOf(people)->setText(QStringLiteral("bob"));
    QTest::keyClick(editOf(people), Qt::Key_Return);
    QTRY_COMPARE(resultRows(people).size(), 1);
    QPushButton *follow = buttonNamed(resultRows(people).at(0), QStringLiteral("关注"));
    QVERIFY(follow);

    // The failure is good for one request, so the retry reaches the service's normal handling. The
    // error text contains tags, to see whether they are shown or interpreted.
    m_service->scriptOnce("POST", QStringLiteral("/api/users/%1/follow").arg(m_bob),
                          FakeHttpServer::jsonReply(500, {{"ok", false}, {"error", "<b>关注失败</b>"}}));
    follow->click();
    // Disabled as soon as it is clicked, so one follow cannot be sent twice while its answer is
    // due.
    QVERIFY(!follow->isEnabled());
    QTRY_COMPARE(follow->text(), QStringLiteral("重试"));
    QVERIFY(follow->isEnabled());
    // Reads the tooltip as rich text, the way a tooltip with tags would be shown. If the text was
    // escaped, the tags come back as visible characters; unescaped, only "关注失败" would be left.
    QTextDocument tip;
    tip.setHtml(follow->toolTip());
    QCOMPARE(tip.toPlainText(), QStringLiteral("<b>关注失败</b>"));
    QVERIFY(!m_service->isFollowing(m_alice, m_bob));

    // Retrying follows; the page is refreshed and the search runs again.
    const QPointer<QWidget> oldRow = resultRows(people).at(0);
    follow->click();
    QTRY_VERIFY(m_service->isFollowing(m_alice, m_bob));
    // allAnswered() may hold before the follow-up refresh has run; that the old row is gone shows
    // the search results were really made again.
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(window) && !oldRow, 15000);
    QWidget *fresh = cards(window)[PeopleCard];
    QCOMPARE(fresh, people);
    QTRY_COMPARE(resultRows(fresh).size(), 1);
    QVERIFY(buttonNamed(resultRows(fresh).at(0), QStringLiteral("已关注")));
    QTRY_VERIFY(labelTexts(child(cards(window)[FriendsCard], "friendsStrip")).contains(QStringLiteral("阿博")));
}

void TestMessagesPage::followAnswerRefreshesAfterTheRowIsGone()
{
    MainWindow window;
    openPage(window, m_alice);
    QWidget *people = cards(window)[PeopleCard];
    editOf(people)->setText(QStringLiteral("bob"));
    QTest::keyClick(editOf(people), Qt::Key_Return);
    QTRY_COMPARE(resultRows(people).size(), 1);
    m_service->clearRequests();

    buttonNamed(resultRows(people).at(0), QStringLiteral("关注"))->click();
    // Refreshes while the follow request is still under way and then delivers pending deletes, so
    // the answer may find the row that sent it gone. Following must not depend on that row.
    window.refreshMessagesPage();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(m_service->isFollowing(m_alice, m_bob));
    // Two requests are expected: one from the refresh above and one from the refresh that the
    // follow answer starts. Only the second is certain to include bob.
    QTRY_VERIFY_WITH_TIMEOUT(pageRequests(*m_service).filter("GET /api/me/following").size() == 2
                                 && allAnswered(window),
                             15000);
    QVERIFY(labelTexts(child(cards(window)[FriendsCard], "friendsStrip")).contains(QStringLiteral("阿博")));
}

void TestMessagesPage::historySearchListsPrivateThenGroupHits()
{
    m_service->setNow(at(1));
    // The blanks around the name are there to be trimmed: the titles below show "读书会".
    const int room = m_service->createGroup(m_bob, QStringLiteral("  读书会 "), {m_alice, m_carol});
    m_service->sendGroupMessage(room, m_carol, QStringLiteral("周末读书"));
    m_service->sendGroupMessage(room, m_alice, QStringLiteral("我也读书"));
    m_service->setNow(at(2));
    m_service->sendMessage(m_bob, m_alice, QStringLiteral("读书会几点"));
    // The search word occurs in the file name only, so the hit shows that file names are searched.
    // Its snippet is the placeholder "[文件]".
    m_service->sendMedia(m_alice, m_carol, QStringLiteral("file"), QByteArray("pdf"), 0, QStringLiteral("读书笔记.pdf"),
                         QStringLiteral("application/pdf"));
    MainWindow window;
    openPage(window, m_alice);
    QWidget *history = cards(window)[HistoryCard];

    QTest::keyClick(editOf(history), Qt::Key_Return);
    QCOMPARE(notesOf(resultsOf(history)), QStringList{"输入关键字，搜私聊和群聊里说过的话。"});

    editOf(history)->setText(QStringLiteral("读书"));
    QTest::keyClick(editOf(history), Qt::Key_Return);
    QTRY_COMPARE(resultRows(history).size(), 4);
    const QList<QWidget *> rows = resultRows(history);
    // The two private hits come before the two group hits, and within each pair the later message
    // comes first. mid(0, 2) takes the title and the snippet; the time follows as the third label.
    QCOMPARE(labelTexts(rows[0]).mid(0, 2), (QStringList{"我 · 与 卡萝 的私聊", "[文件]"}));
    QCOMPARE(labelTexts(rows[1]).mid(0, 2), (QStringList{"阿博 · 私聊", "读书会几点"}));
    QCOMPARE(labelTexts(rows[2]).mid(0, 2), (QStringList{"读书会 · 我", "我也读书"}));
    QCOMPARE(labelTexts(rows[3]).mid(0, 2), (QStringList{"读书会 · 卡萝", "周末读书"}));
    // The expected text is converted to local time as well, so the check holds in whatever time
    // zone the test runs.
    QCOMPARE(labelTexts(rows[1]).at(2), at(2).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    QVERIFY(buttonNamed(rows[1], QStringLiteral("打开")));
    QVERIFY(buttonNamed(rows[3], QStringLiteral("进入")));

    // "打开" goes to the private chat, "进入" to the group chat (signed out,
    // each says which one it refused).
    window.m_community->clearToken();
    m_seen.clear();
    buttonNamed(rows[1], QStringLiteral("打开"))->click();
    buttonNamed(rows[3], QStringLiteral("进入"))->click();
    QCOMPARE(m_seen.size(), 2);
    QCOMPARE(m_seen[0].text, QStringLiteral("登录社区之后才能私聊。"));
    QCOMPARE(m_seen[1].text, QStringLiteral("登录社区之后才能群聊。"));

    // The token was cleared for the refusals above; the next search needs a signed-in account
    // again.
    signIn(window, *m_service, m_alice);
    editOf(history)->setText(QStringLiteral("没人说过"));
    QTest::keyClick(editOf(history), Qt::Key_Return);
    QTRY_COMPARE(notesOf(resultsOf(history)), QStringList{"没有找到包含这些字的聊天记录。"});
}

void TestMessagesPage::onlyTheLatestSearchAnswerShows()
{
    MainWindow window;
    openPage(window, m_alice);
    QWidget *people = cards(window)[PeopleCard];
    FakeHttpServer::ScriptedReply late = FakeHttpServer::jsonReply(
        200, {{"ok", true}, {"users", QJsonArray{QJsonObject{{"id", m_dave}, {"nickname", "迟到的"}}}}});
    late.delayMs = 500;
    m_service->scriptOnce("GET", QStringLiteral("/api/search"), late);

    editOf(people)->setText(QStringLiteral("慢"));
    QTest::keyClick(editOf(people), Qt::Key_Return);
    // The slow reply goes to the next search request that arrives. Waiting for the first one makes
    // sure that it takes this reply and the search for carol does not.
    QVERIFY(m_service->waitForRequests(m_service->requestCount() + 1, 10000));
    editOf(people)->setText(QStringLiteral("carol"));
    QTest::keyClick(editOf(people), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(window), 15000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Both answers are in by now, the slow one last. One row with carol's name means that it was
    // dropped and neither replaced nor extended the newer result.
    QCOMPARE(resultRows(people).size(), 1);
    QCOMPARE(labelTexts(resultRows(people).at(0)).at(0), QStringLiteral("卡萝"));
}

void TestMessagesPage::serviceTextsShowAsPlainText()
{
    const int mark = m_service->addUser(QStringLiteral("marker"), QStringLiteral("secret1"), QStringLiteral("<b>x</b>"));
    m_service->setFollow(m_alice, mark, true);
    m_service->sendMessage(mark, m_alice, QStringLiteral("<i>斜</i>"));
    const int room = m_service->createGroup(mark, QStringLiteral("<b>群</b>"), {m_alice});
    m_service->sendGroupMessage(room, mark, QStringLiteral("<i>斜</i>"));
    MainWindow window;
    openPage(window, m_alice);
    // Fills both result boxes first, so that their labels are among those examined below.
    for (const int card : {int(PeopleCard), int(HistoryCard)}) {
        QWidget *search = cards(window)[card];
        editOf(search)->setText(card == PeopleCard ? QStringLiteral("marker") : QStringLiteral("斜"));
        QTest::keyClick(editOf(search), Qt::Key_Return);
        QTRY_VERIFY(!resultRows(search).isEmpty());
    }

    int marked = 0;
    // Goes through every label of the page instead of named ones, so a new label that shows a
    // service text is covered too. A format left to automatic detection also fails, since only
    // PlainText is accepted.
    for (QLabel *label : window.m_messagesContent->findChildren<QLabel *>()) {
        if (!label->text().contains(u'<'))
            continue;
        // The count keeps the test from passing on nothing: if the texts did not appear at all,
        // the loop would have no label to check.
        ++marked;
        QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->text()));
    }
    // Friend, conversation name and preview, group name and preview, people
    // row, two history titles and snippets.
    QVERIFY(marked >= 9);
}

void TestMessagesPage::thousandsOfConversations()
{
    QList<int> peers;
    for (int i = 0; i < 1500; ++i) {
        const int id = m_service->addUser(QStringLiteral("user%1").arg(i), QStringLiteral("secret1"),
                                          QStringLiteral("用户%1").arg(i));
        // Each user is a minute newer than the one before, so the sorted list runs from 用户1499
        // down. 用户0 is the oldest and would be last without its pin.
        m_service->setNow(at(i));
        m_service->sendMessage(id, m_alice, QStringLiteral("第 %1 条").arg(i));
        peers.append(id);
    }
    // Written straight to the settings before the window exists, so the first sorting already has
    // to take the pin into account.
    QSettings().setValue(chatLocalKey(QStringLiteral("pin"), m_alice, peers.first()), true);
    MainWindow window;
    signIn(window, *m_service, m_alice);
    showPage(window);
    window.refreshMessagesPage();
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(window), 60000);
    const MessagesPageState &s = window.m_messagesState;
    QCOMPARE(s.conversationEntries.size(), 1500);
    QCOMPARE(s.conversationEntries.at(0).entry.displayName(), QStringLiteral("用户0"));     // pinned
    QCOMPARE(s.conversationEntries.at(1).entry.displayName(), QStringLiteral("用户1499"));  // then the newest
    QCOMPARE(s.conversationEntries.last().entry.displayName(), QStringLiteral("用户1"));

    // Only the rows around the view exist, in the list's order.
    QStringList names = rowNames(cards(window)[ConversationsCard]);
    QVERIFY(names.size() > 3);
    // The bound leaves room for rows above and below the view and is still far from 1,500; the
    // text prints the actual number if it fails.
    QVERIFY2(names.size() < 60, qPrintable(QString::number(names.size())));
    QCOMPARE(names.mid(0, 2), (QStringList{"用户0", "用户1499"}));
    QVERIFY(window.m_messagesContent->findChildren<QWidget *>().size() < 1000);

    // Half way down the list: its rows are there at once, the column as long as before.
    QScrollBar *bar = pageScroll(window)->verticalScrollBar();
    const int length = bar->maximum();
    // At 60 pixels a row, 1,500 rows take 90,000. The scroll range has to cover the whole list
    // although only a few rows exist.
    QVERIFY(length > 1500 * 60);
    ui::LazyRows *rows = s.conversationRows;
    const int middle = 750;
    // offsetOf() counts from the top of the list, while the scroll bar counts from the top of the
    // page. Adding the list's own position in the content gives the value that puts row 750 at the
    // upper edge.
    bar->setValue(rows->offsetOf(middle) + s.conversationsCard->findChild<QWidget *>(QStringLiteral("convList"))
                                               ->mapTo(window.m_messagesContent, QPoint(0, 0))
                                               .y());
    // No event is processed after setValue(), so the rows have to be made within that call.
    // Otherwise fast scrolling would show a gap until the next turn of the event loop.
    QVERIFY(rows->firstMade() <= middle && rows->lastMade() > middle);
    QCOMPARE(rows->rowAt(middle)->property("chatNickname").toString(),
             s.conversationEntries.at(middle).entry.displayName());
    QCOMPARE(rows->rowAt(middle)->mapTo(pageScroll(window)->viewport(), QPoint(0, 0)).y(), 0);
    // Rows may turn out a little higher or lower than was reckoned before they were made, so the
    // length may change by up to ten rows, 600 pixels, but no more.
    QVERIFY(std::abs(bar->maximum() - length) < 60 * 10);
    names = rowNames(cards(window)[ConversationsCard]);
    QVERIFY(names.size() < 60);
}

// With LOOMERY_COMMUNITY_SHOTS naming a folder: the page with 1,500
// conversations scrolled half way down and then on by half a screen at a time,
// in a light and a dark theme, to look at the rows made around the view.
void TestMessagesPage::screenshotsHalfWayDown()
{
    const QString folder = QString::fromLocal8Bit(qgetenv("LOOMERY_COMMUNITY_SHOTS"));
    // Skips before the 1,500 users are made, so an ordinary run does not pay for them.
    if (folder.isEmpty())
        QSKIP("LOOMERY_COMMUNITY_SHOTS is not set");
    for (int i = 0; i < 1500; ++i) {
        const int id = m_service->addUser(QStringLiteral("user%1").arg(i), QStringLiteral("secret1"),
                                          QStringLiteral("用户%1").arg(i));
        m_service->setNow(at(i));
        m_service->sendMessage(id, m_alice, QStringLiteral("第 %1 条：明天见").arg(i));
    }
    MainWindow window;
    window.resize(1100, 800);
    signIn(window, *m_service, m_alice);
    showPage(window);
    window.refreshMessagesPage();
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(window), 60000);
    QVERIFY(QDir().mkpath(folder));
    QScrollBar *bar = pageScroll(window)->verticalScrollBar();
    for (const QString &theme : {QStringLiteral("mist"), QStringLiteral("starry")}) {
        window.applyTheme(theme);
        // The switch may rebuild the rows, so the half-way position is taken only once the column
        // has its full length again.
        QTRY_VERIFY(bar->maximum() > 1500 * 60);
        bar->setValue(bar->maximum() / 2);
        for (int step = 0; step < 3; ++step) {
            // Gives the new rows time to be laid out and painted before the window is grabbed.
            QTest::qWait(100);
            QVERIFY(window.grab().save(QStringLiteral("%1/messages-middle-%2-%3.png").arg(folder, theme).arg(step)));
            bar->setValue(bar->value() + pageScroll(window)->viewport()->height() / 2);
        }
    }
}

void TestMessagesPage::oneChangedConversationRemakesOneRow()
{
    QList<int> peers;
    for (int i = 0; i < 300; ++i) {
        const int id = m_service->addUser(QStringLiteral("user%1").arg(i), QStringLiteral("secret1"),
                                          QStringLiteral("用户%1").arg(i));
        m_service->setNow(at(i));
        m_service->sendMessage(id, m_alice, QStringLiteral("第 %1 条").arg(i));
        peers.append(id);
    }
    MainWindow window;
    openPage(window, m_alice);
    ui::LazyRows *rows = window.m_messagesState.conversationRows;
    // Kept as pointers, so later comparisons show whether the very same row widgets are still in
    // use.
    const QList<QWidget *> before = listRows(cards(window)[ConversationsCard]);
    QCOMPARE(before.first()->property("chatNickname").toString(), QStringLiteral("用户299"));
    // madeCount() is a running total, so the tests compare it with the value from before each
    // step.
    int made = rows->madeCount();

    // Nothing changed: no row is made.
    window.refreshMessagesPage();
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(window), 15000);
    QCOMPARE(rows->madeCount(), made);
    QCOMPARE(listRows(cards(window)[ConversationsCard]), before);

    // One conversation gets a message and moves to the top: its row alone is made.
    m_service->setNow(at(1000));
    m_service->sendMessage(peers.at(100), m_alice, QStringLiteral("新消息"));
    window.refreshMessagesPage();
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(window), 15000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // One row more in total: the rows that only moved down by a place were not made again.
    QCOMPARE(rows->madeCount(), made + 1);
    const QList<QWidget *> after = listRows(cards(window)[ConversationsCard]);
    QCOMPARE(after.first()->property("chatNickname").toString(), QStringLiteral("用户100"));
    QVERIFY(labelTexts(after.first()).contains(QStringLiteral("新消息")));
    // The former first row is now second, and it is the same widget.
    QCOMPARE(after.at(1), before.at(0));

    // A pin from the row menu makes that row again, at the top.
    made = rows->madeCount();
    m_menuChoice = QStringLiteral("置顶会话");
    QWidget *target = after.at(3);
    // Copied before the menu event, because the pin replaces the row and the old widget may be
    // gone afterwards.
    const QString pinned = target->property("chatNickname").toString();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(8, 8), target->mapToGlobal(QPoint(8, 8)));
    QCoreApplication::sendEvent(target, &event);
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(window), 15000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(rows->madeCount(), made + 1);
    QCOMPARE(listRows(cards(window)[ConversationsCard]).first()->property("chatNickname").toString(), pinned);
}

void TestMessagesPage::hostileListSizesAreBounded()
{
    // 100,000 of each, as a hostile service may send.
    QJsonArray people;
    QJsonArray rooms;
    for (int i = 0; i < 100000; ++i) {
        // The times fall as i grows, so entry 0 is the newest and sorting keeps the order of i.
        // With 2,000 entries kept, the last is then 人1999.
        people.append(QJsonObject{{"user", QJsonObject{{"id", 1000 + i}, {"nickname", QStringLiteral("人%1").arg(i)}}},
                                  {"lastBody", "在吗"},
                                  {"lastAt", at(100000 - i).toString(Qt::ISODate)}});
        rooms.append(QJsonObject{{"id", 1000 + i}, {"name", QStringLiteral("群%1").arg(i)}});
    }
    QJsonArray following;
    for (int i = 0; i < 5000; ++i)
        following.append(QJsonObject{{"id", 1000 + i}, {"nickname", QString(300, QChar(u'长'))}});
    MainWindow window;
    signIn(window, *m_service, m_alice);
    showPage(window);
    window.refreshMessagesPage();
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(window), 15000);
    // Counted with the lists empty, as the base for the widget bound below.
    const int idle = int(window.findChildren<QWidget *>().size());

    m_service->scriptOnce("GET", QStringLiteral("/api/messages/conversations"),
                          FakeHttpServer::jsonReply(200, {{"ok", true}, {"conversations", people}}));
    for (int i = 0; i < 2; ++i)  // the card's and the badge's
        m_service->scriptOnce("GET", QStringLiteral("/api/groups"),
                              FakeHttpServer::jsonReply(200, {{"ok", true}, {"groups", rooms}}));
    m_service->scriptOnce("GET", QStringLiteral("/api/me/following"),
                          FakeHttpServer::jsonReply(200, {{"ok", true}, {"users", following}}));
    // Started after the answers have been built and the first refresh is over, so only the
    // handling of the large answers is measured.
    TurnWatch watch;
    window.refreshMessagesPage();
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(window), 30000);
    // Work that the last answers put off until later turns is still measured this way.
    QTest::qWait(50);
    // Loose: before the bounds this froze the window for over a minute.
    QVERIFY2(watch.longestMs() < 3000, qPrintable(QString::number(watch.longestMs())));

    const MessagesPageState &s = window.m_messagesState;
    // The lists are cut to 2,000 conversations, 1,000 groups and 2,000 friends, whatever the
    // service sends.
    QCOMPARE(s.conversationEntries.size(), 2000);
    QCOMPARE(s.conversationEntries.last().entry.displayName(), QStringLiteral("人1999"));
    QCOMPARE(s.groupEntries.size(), 1000);
    QCOMPARE(s.friendEntries.size(), 2000);
    QVERIFY(!rowNames(cards(window)[ConversationsCard]).isEmpty());
    const int widgets = int(window.findChildren<QWidget *>().size());
    // The entries kept come to 5,000, so 1,500 further widgets would not even allow one for each.
    // This fails if the rows or the friends' buttons are made for the whole list.
    QVERIFY2(widgets < idle + 1500, qPrintable(QStringLiteral("%1 at rest, %2 now").arg(idle).arg(widgets)));
    // A long name is cut where it shows, and kept whole for the chat.
    QPushButton *first = nullptr;
    for (QWidget *widget : itemsOf(child(cards(window)[FriendsCard], "friendsStrip")))
        if (auto *button = qobject_cast<QPushButton *>(widget); button && !first)
            first = button;
    QVERIFY(first);
    QVERIFY(first->findChild<QLabel *>(QStringLiteral("commMeta"))->text().endsWith(QStringLiteral("…")));
}

void TestMessagesPage::rowsFollowTheThemeAndLeaveWithThePage()
{
    m_service->sendMessage(m_bob, m_alice, QStringLiteral("你好"));
    m_service->createGroup(m_bob, QStringLiteral("读书会"), {m_alice});
    MainWindow window;
    openPage(window, m_alice);
    // Gives an empty string when there is no row, so a missing row fails the colour check instead
    // of reading past an empty list.
    const auto rowColour = [&](Card card) {
        const QList<QWidget *> rows = listRows(cards(window)[card]);
        return rows.isEmpty() ? QString() : rows.first()->styleSheet();
    };
    // The two palettes are asked for the same entry, so the row's style sheet can be searched for
    // one colour and for the absence of the other.
    const QString mist = themePalette(QStringLiteral("mist"))[ThemePalette::INPUT];
    const QString starry = themePalette(QStringLiteral("starry"))[ThemePalette::INPUT];
    QVERIFY(rowColour(ConversationsCard).contains(mist));

    // A theme switch makes the rows again in the new colours.
    window.applyTheme(QStringLiteral("starry"));
    // The rows in the old colours are only marked for deletion by the switch. Without this they
    // could still be found first and would show the old colour.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (Card card : {ConversationsCard, GroupsCard}) {
        QVERIFY(rowColour(card).contains(starry));
        QVERIFY(!rowColour(card).contains(mist));
    }

    // The page left: its rows go, and come back with it.
    window.fadeToPage(window.m_startPage);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Searches the whole content by name, so a row that was taken out of its list but not deleted
    // would count as well.
    QVERIFY(window.m_messagesContent->findChildren<QWidget *>(QStringLiteral("chatListItem")).isEmpty());
    window.fadeToPage(window.m_messagesPage);
    // The row comes back without a refresh from the test, and perhaps only after the change of
    // page, hence the waiting check. It has to be in the theme now in force, not in the one it was
    // first made with.
    QTRY_COMPARE(listRows(cards(window)[ConversationsCard]).size(), 1);
    QVERIFY(rowColour(ConversationsCard).contains(starry));
    // The first colour check of this test expects "mist" to be in force, so the test ends with the
    // theme it started from.
    window.applyTheme(QStringLiteral("mist"));
}

// The class with Q_OBJECT is defined in this .cpp, so the generated moc code has to be included
// below it; without it the test class would not link.
LOOMERY_TEST_MAIN(TestMessagesPage)
#include "tst_messagespage.moc"
