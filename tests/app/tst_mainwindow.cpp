/*
 * Drives a MainWindow against a fake community service, with a responder that answers modal
 * requests so that no test stops at a dialog. Before each test function or data row, init clears
 * the settings, starts a new service and puts its address in the environment, so a window must be
 * built after that. The tests then set the window's members directly, send events to it or to
 * widgets it filters, and read back the outcome from its state, the stored settings, the service's
 * request log and the recorded modal requests.
 */
#include "app/mainwindow.h"
#include "app/pagefadeveil.h"
#include "app/modal.h"
#include "fakes/fakecommunityservice.h"
#include "support/testenv.h"

#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QGraphicsEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>

namespace {

// A row widget that notes whether a context-menu event reached it.
class RowWidget : public QWidget
{
public:
    // An event filter runs before the widget's own handler, so this stays false when the window
    // consumes the event.
    bool sawContextMenu = false;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        sawContextMenu = true;
        event->accept();
    }
};

// Answers every modal request, records it and, for menus, picks the action
// whose text is `menuChoice`.
struct Responder
{
    // Requests in the order they came, kept until init puts a new Responder in place.
    QList<modal::Request> seen;
    QString menuChoice;
    QStringList menuTexts;

    void install()
    {
        // The lambda keeps a pointer to this object, so the Responder must stay at the same
        // address until the responder is replaced. The fixture's member does, and cleanup removes
        // the lambda again.
        modal::setResponder([this](const modal::Request &request) {
            seen.append(request);
            modal::Answer answer;
            if (request.kind == modal::Kind::Menu && request.menu) {
                // Texts are copied while the request is being answered, so a test can compare them
                // after the menu has closed. Only the latest menu is kept.
                menuTexts.clear();
                for (QAction *action : request.menu->actions()) {
                    menuTexts.append(action->text());
                    if (action->text() == menuChoice)
                        answer.action = action;
                }
            }
            // When no action has the wanted text, the answer goes back with no action picked, as
            // if the menu had been dismissed.
            return answer;
        });
    }
    int count(modal::Kind kind) const
    {
        int n = 0;
        for (const auto &r : seen)
            n += r.kind == kind;
        // Each comparison adds 1 or 0, so this is the number of requests of that kind.
        return n;
    }
};

// Delivers the event synchronously at (2, 2) inside the widget: event filters have already run
// when this returns, while work they post has not.
void sendMouse(QWidget *widget, QEvent::Type type)
{
    QMouseEvent event(type, QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

}  // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void buildsSixPagesAndOpensOnSignIn();
    void closeWithoutSessionSendsNothing_data();
    void closeWithoutSessionSendsNothing();
    void closeWaitsAtMost700msForTheService();
    void secondCloseDuringTheWaitIsIgnored();
    void sendKeys_data();
    void sendKeys();
    void contextMenuOnRowWithoutIdIsNotConsumed();
    void pinAndMuteWriteAndRemoveKeys_data();
    void pinAndMuteWriteAndRemoveKeys();
    void pinWithoutAccountStoresNothing();
    void opensArePosted();
    void groupBannerAvatarWithoutGroupFallsThroughToProfile();
    void resizeFixes();
    void navigation();

private:
    // Owned by the fixture: init creates it and cleanup deletes it, once for every data row.
    FakeCommunityService *m_service = nullptr;
    Responder m_responder;
};

void TestMainWindow::init()
{
    // Pins and mutes are stored in QSettings, so leftovers from another test would change the menu
    // labels and the keys checked here.
    testenv::clearSettings();
    m_service = new FakeCommunityService;
    QVERIFY(m_service->listen());
    // Set only after listen() has succeeded, because the address includes the port the service is
    // listening on.
    qputenv("QUILLHOLLOW_COMMUNITY_URL", m_service->baseUrl().toUtf8());
    // Assigning a new Responder drops the old requests and menu choice but keeps the member's
    // address, which the installed lambda relies on.
    m_responder = Responder();
    m_responder.install();
}

// Windows here are locals of the test bodies, so they are already destroyed when the service is
// deleted.
void TestMainWindow::cleanup()
{
    modal::setResponder({});
    delete m_service;
    m_service = nullptr;
    qunsetenv("QUILLHOLLOW_COMMUNITY_URL");
}

void TestMainWindow::buildsSixPagesAndOpensOnSignIn()
{
    MainWindow window;
    QStackedWidget *stack = window.m_ui->stack;
    // The order counts as well as the number: each page is pinned to its index, and the sign-in
    // page at index 0 must also be the current one.
    QCOMPARE(stack->count(), 6);
    QCOMPARE(stack->widget(0), window.m_authPage);
    QCOMPARE(stack->widget(1), window.m_startPage);
    QCOMPARE(stack->widget(2), window.m_gamePage);
    QCOMPARE(stack->widget(3), window.m_mePage);
    QCOMPARE(stack->widget(4), window.m_communityPage);
    QCOMPARE(stack->widget(5), window.m_messagesPage);
    QCOMPARE(stack->currentWidget(), window.m_authPage);
    QCOMPARE(window.m_fixedPortraits.value(QStringLiteral("玻璃")), QStringLiteral(":/assets/glass.png"));
    QCOMPARE(window.m_sessionId, -1);
    QCOMPARE(window.m_clock, 1170);
    QVERIFY(window.m_draftTimer->isSingleShot());
    // Single-shot with a 700 ms interval means one start gives one timeout, 700 ms after the last
    // start.
    QCOMPARE(window.m_draftTimer->interval(), 700);
    QCOMPARE(window.objectName(), QStringLiteral("MainWindow"));
}

void TestMainWindow::closeWithoutSessionSendsNothing_data()
{
    QTest::addColumn<bool>("withToken");
    QTest::addColumn<bool>("offline");
    // The rows cover two separate reasons to stay silent: there is no token at all, or there is
    // one but the window is offline.
    QTest::newRow("no token") << false << false;
    QTest::newRow("token but offline") << true << true;
}

void TestMainWindow::closeWithoutSessionSendsNothing()
{
    QFETCH(bool, withToken);
    QFETCH(bool, offline);
    MainWindow window;
    if (withToken)
        window.m_community->setToken(m_service->loginToken(m_service->addUser("a", "pw123456", "阿")));
    window.m_offlineMode = offline;
    window.show();
    // Requests made while the window was set up and shown do not count; the scan below covers what
    // closing sends.
    m_service->clearRequests();
    QElapsedTimer timer;
    timer.start();
    QVERIFY(window.close());
    // This bound tells an immediate close from one that sits out the 700 ms wait tested below.
    QVERIFY(timer.elapsed() < 300);
    // A request sent during the close may reach the server a little later, so the log is read only
    // after a pause.
    QTest::qWait(100);
    for (const auto &request : m_service->requests())
        QVERIFY2(!request.path.startsWith(QStringLiteral("/api/presence")), qPrintable(request.path));
    window.m_community->clearToken();
}

void TestMainWindow::closeWaitsAtMost700msForTheService()
{
    MainWindow window;
    const QString token = m_service->loginToken(m_service->addUser("b", "pw123456", "乙"));
    window.m_community->setToken(token);
    window.show();
    FakeHttpServer::ScriptedReply hang;
    // The service takes the request but does not answer, so only the window's own time limit can
    // end the wait.
    hang.hang = true;
    m_service->scriptOnce("POST", QStringLiteral("/api/presence/offline"), hang);

    QElapsedTimer timer;
    timer.start();
    QVERIFY(window.close());
    const qint64 elapsed = timer.elapsed();
    // The lower bound shows that the close really waited, with 100 ms of slack for the timer. The
    // upper bound shows that it gave up close to 700 ms instead of hanging.
    QVERIFY2(elapsed >= 600 && elapsed < 1000, qPrintable(QString::number(elapsed)));
    QVERIFY(!window.isVisible());
    bool sawPresence = false;
    for (const auto &request : m_service->requests()) {
        // The call must have arrived even though it got no answer, and it must carry the user's
        // token.
        if (request.path == QLatin1String("/api/presence/offline")) {
            sawPresence = true;
            QCOMPARE(request.bearerToken(), token);
        }
    }
    QVERIFY(sawPresence);
    window.m_community->clearToken();
}

void TestMainWindow::secondCloseDuringTheWaitIsIgnored()
{
    MainWindow window;
    window.m_community->setToken(m_service->loginToken(m_service->addUser("c", "pw123456", "丙")));
    window.show();
    FakeHttpServer::ScriptedReply hang;
    hang.hang = true;
    m_service->scriptOnce("POST", QStringLiteral("/api/presence/offline"), hang);

    bool secondRan = false;
    // This fires 200 ms into the first close, which is still waiting for the service. It can run
    // only because that wait keeps the event loop going.
    QTimer::singleShot(200, &window, [&] {
        window.close();
        secondRan = true;
    });
    QElapsedTimer timer;
    timer.start();
    QVERIFY(window.close());
    // The first close returns after the timer has fired; a wait that blocked the event loop would
    // leave this false.
    QVERIFY(secondRan);
    // The second request neither ended the wait early nor started another.
    QVERIFY2(timer.elapsed() >= 600 && timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    int presenceCalls = 0;
    for (const auto &request : m_service->requests())
        presenceCalls += request.path == QLatin1String("/api/presence/offline");
    // One request in total: the inner close must not send a second one.
    QCOMPARE(presenceCalls, 1);
    window.m_community->clearToken();
}

void TestMainWindow::sendKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("lineBreak");
    QTest::newRow("Return sends") << int(Qt::Key_Return) << int(Qt::NoModifier) << false;
    QTest::newRow("keypad Enter sends") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false;
    QTest::newRow("Ctrl+Return sends") << int(Qt::Key_Return) << int(Qt::ControlModifier) << false;
    QTest::newRow("Shift+Return breaks the line") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << true;
}

void TestMainWindow::sendKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, lineBreak);
    MainWindow window;
    window.m_inputEdit->setPlainText(QStringLiteral("走"));
    // setPlainText leaves the cursor at the start, so it is moved behind the character and the key
    // acts where a player would be typing.
    window.m_inputEdit->moveCursor(QTextCursor::End);
    QTest::keyClick(window.m_inputEdit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Only the line break is checked. A key that sends must not leave a newline in the box,
    // whatever happens to the text itself.
    QCOMPARE(window.m_inputEdit->toPlainText().contains(QLatin1Char('\n')), lineBreak);
}

void TestMainWindow::contextMenuOnRowWithoutIdIsNotConsumed()
{
    MainWindow window;
    RowWidget row;
    // Id 0 stands for a row without a user, so the filter has to let the event through to the row.
    row.setProperty("chatUserId", 0);
    row.setProperty("chatNickname", QStringLiteral("无"));
    // The window acts as an event filter on the row and sees its events first, which is how it
    // handles rows it does not own.
    row.installEventFilter(&window);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(1, 1), QPoint(1, 1));
    QCoreApplication::sendEvent(&row, &event);
    QVERIFY(row.sawContextMenu);
    QCOMPARE(m_responder.count(modal::Kind::Menu), 0);

    RowWidget withId;
    withId.setProperty("chatUserId", 3);
    withId.installEventFilter(&window);
    QContextMenuEvent second(QContextMenuEvent::Mouse, QPoint(1, 1), QPoint(1, 1));
    QCoreApplication::sendEvent(&withId, &second);
    // The mirror case: with a real id the window shows its menu and the row never sees the event.
    QVERIFY(!withId.sawContextMenu);
    QCOMPARE(m_responder.count(modal::Kind::Menu), 1);
    // With cleared settings the conversation is neither pinned nor muted, so the menu offers
    // pinning in its second entry and muting in its third.
    QCOMPARE(m_responder.menuTexts,
             QStringList({QStringLiteral("打开聊天"), QStringLiteral("置顶会话"), QStringLiteral("消息免打扰")}));
}

void TestMainWindow::pinAndMuteWriteAndRemoveKeys_data()
{
    QTest::addColumn<bool>("group");
    QTest::addColumn<QString>("pinKey");
    QTest::addColumn<QString>("muteKey");
    // The key ends in the account id and then the row's id, so account 7 and user 5 give 7_5 and
    // accounts on one machine keep separate pins.
    QTest::newRow("private") << false << "chat/pin/7_5" << "chat/mute/7_5";
    // Groups have their own prefixes; without them group 5 and user 5 would share one setting.
    QTest::newRow("group") << true << "chat/pinGroup/7_5" << "chat/muteGroup/7_5";
}

void TestMainWindow::pinAndMuteWriteAndRemoveKeys()
{
    QFETCH(bool, group);
    QFETCH(QString, pinKey);
    QFETCH(QString, muteKey);
    MainWindow window;
    window.m_currentUser.id = 7;
    RowWidget row;
    // The property name alone tells the window whether the row is a group or a private chat.
    row.setProperty(group ? "groupId" : "chatUserId", 5);
    row.setProperty(group ? "groupName" : "chatNickname", QStringLiteral("甲"));
    row.installEventFilter(&window);
    // The menu is answered inside sendEvent, so the stored setting can be checked as soon as this
    // returns.
    auto rightClick = [&] {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(1, 1), QPoint(1, 1));
        QCoreApplication::sendEvent(&row, &event);
    };

    m_responder.menuChoice = QStringLiteral("置顶会话");
    rightClick();
    QCOMPARE(QSettings().value(pinKey).toBool(), true);

    // The conversation is pinned now, so the entry must have changed to its "unpin" label for this
    // choice to find it.
    m_responder.menuChoice = QStringLiteral("取消置顶");
    rightClick();
    QCOMPARE(m_responder.menuTexts.value(1), QStringLiteral("取消置顶"));
    // Unpinning removes the key instead of storing false, so the settings do not fill up with dead
    // entries.
    QVERIFY(!QSettings().contains(pinKey));

    m_responder.menuChoice = QStringLiteral("消息免打扰");
    rightClick();
    QCOMPARE(QSettings().value(muteKey).toBool(), true);
    // The mute entry is found again under the same text, so choosing it twice switches the setting
    // on and off.
    rightClick();
    // A missing key also reads as false here, so this passes whether the key is removed or set to
    // false.
    QCOMPARE(QSettings().value(muteKey).toBool(), false);
}

void TestMainWindow::pinWithoutAccountStoresNothing()
{
    MainWindow window;
    RowWidget row;
    row.setProperty("chatUserId", 5);
    row.installEventFilter(&window);
    // The pin entry is chosen, but no account id was set on the window, so there is nobody to
    // store the pin for.
    m_responder.menuChoice = QStringLiteral("置顶会话");
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(1, 1), QPoint(1, 1));
    QCoreApplication::sendEvent(&row, &event);
    QVERIFY(!QSettings().contains(QStringLiteral("chat/pin/0_5")));
    // The wider check catches a pin stored under some other account id or prefix.
    QVERIFY(QSettings().allKeys().filter(QStringLiteral("chat/")).isEmpty());
}

void TestMainWindow::opensArePosted()
{
    MainWindow window;
    RowWidget row;
    row.setProperty("chatUserId", 5);
    row.setProperty("chatNickname", QStringLiteral("甲"));
    row.installEventFilter(&window);
    sendMouse(&row, QEvent::MouseButtonDblClick);
    // Nothing has opened inside the event; the open runs from the event loop.
    QCOMPARE(m_responder.seen.size(), 0);
    // The window has no token, so the posted open ends in a notice that the community is not
    // connected. QTRY_COMPARE runs the event loop that lets it happen.
    QTRY_COMPARE(m_responder.count(modal::Kind::Information), 1);
    QCOMPARE(m_responder.seen.first().title, QStringLiteral("社区未连接"));
    QCOMPARE(m_responder.seen.first().text, QStringLiteral("登录社区之后才能私聊。"));
}

void TestMainWindow::groupBannerAvatarWithoutGroupFallsThroughToProfile()
{
    MainWindow window;
    window.m_currentUser.id = 7;
    window.show();
    // Built by hand and without a parent, so the test owns it and deletes it at the end.
    auto *banner = new QWidget;
    banner->resize(300, 60);
    window.m_chatBanner = banner;
    auto *avatar = new QLabel(banner);
    window.m_chatBannerAvatar = avatar;
    // With group id 0 the click cannot open a group, so it has to go on to the profile handler
    // installed on the avatar.
    window.m_bannerGroupId = 0;
    window.m_bannerPeerId = 7;
    window.makeProfileClickable(avatar, 7);
    banner->installEventFilter(&window);
    banner->show();

    sendMouse(avatar, QEvent::MouseButtonRelease);
    // The own id opens the Me page.
    QTRY_COMPARE(window.m_ui->stack->currentWidget(), window.m_mePage);
    // Opening the profile from the avatar must not dismiss the banner.
    QVERIFY(banner->isVisible());
    // The window must let go of both widgets before they are deleted, or it would be left pointing
    // at freed memory.
    window.m_chatBanner = nullptr;
    window.m_chatBannerAvatar = nullptr;
    delete banner;
}

void TestMainWindow::resizeFixes()
{
    MainWindow window;
    window.resize(1000, 700);
    window.show();

    QPushButton tab(QStringLiteral("消息"));
    auto *dot = new QLabel(&tab);
    // The window is given no pointer to the dot; it is just a child of the tab with this object
    // name.
    dot->setObjectName(QStringLiteral("navRedDot"));
    tab.installEventFilter(&window);
    tab.resize(8, 30);
    tab.show();
    // The same rule as navDotPosition: 8 - 12 stops at 0, and the wider tab below gives 100 - 12 =
    // 88.
    QTRY_COMPARE(dot->pos(), QPoint(0, 5));
    tab.resize(100, 30);
    QTRY_COMPARE(dot->pos(), QPoint(88, 5));

    window.m_meHero->resize(640, 100);
    // The hero is on a page that is not current, and Qt holds back resize events for hidden
    // widgets, so the test sends one itself.
    QResizeEvent heroResize(window.m_meHero->size(), QSize(600, 100));
    QCoreApplication::sendEvent(window.m_meHero, &heroResize);
    // 640 / 4 = 160. Equal minimum and maximum fix the height, so the layout cannot stretch or
    // squeeze it.
    QCOMPARE(window.m_meHero->minimumHeight(), 160);
    QCOMPARE(window.m_meHero->maximumHeight(), 160);

    window.m_gamePage->resize(640, 480);
    QResizeEvent pageResize(QSize(640, 480), QSize(100, 100));
    QCoreApplication::sendEvent(window.m_gamePage, &pageResize);
    // The overlay is not laid out by the page, so the window has to resize it to cover all of the
    // new area.
    QCOMPARE(window.m_loadOverlay->geometry(), QRect(0, 0, 640, 480));
}

void TestMainWindow::navigation()
{
    MainWindow window;
    window.show();
    // The sign-in page is current: fading to it again installs nothing.
    window.fadeToPage(window.m_authPage);
    QVERIFY(!window.m_authPage->findChild<PageFadeVeil *>());

    window.fadeToPage(window.m_mePage);
    // The page changes at once; the veil only covers it while it fades and must be gone within two
    // seconds.
    QCOMPARE(window.m_ui->stack->currentWidget(), window.m_mePage);
    QVERIFY(window.m_mePage->findChild<PageFadeVeil *>());
    QTRY_VERIFY_WITH_TIMEOUT(!window.m_mePage->findChild<PageFadeVeil *>(), 2000);
    window.syncNavCheckedToPage();
    // Each page has its own row of tabs, so the "me" tab must be checked on the start and
    // community pages too, not only on the visible one.
    QVERIFY(window.m_startNavMe->isChecked());
    QVERIFY(window.m_communityNavMe->isChecked());
    QVERIFY(!window.m_startNavStory->isChecked());

    window.m_ui->stack->setCurrentWidget(window.m_gamePage);
    window.syncNavCheckedToPage();
    // The game page has no tab of its own, so no tab on any page may stay checked.
    for (QPushButton *tab : window.findChildren<QPushButton *>(QStringLiteral("navTab")))
        QVERIFY2(!tab->isChecked(), qPrintable(tab->text()));

    // Leaving for the sign-in page touches no tab.
    window.m_meNavMe->setChecked(true);
    window.showAuthPage();
    QCOMPARE(window.m_ui->stack->currentWidget(), window.m_authPage);
    QVERIFY(window.m_meNavMe->isChecked());

    // Going home with no story open keeps what the player typed.
    window.m_nameInput->setText(QStringLiteral("林"));
    window.goHome();
    QCOMPARE(window.m_ui->stack->currentWidget(), window.m_startPage);
    QCOMPARE(window.m_nameInput->text(), QStringLiteral("林"));
    QVERIFY(window.m_startNavStory->isChecked());
}

LOOMERY_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
