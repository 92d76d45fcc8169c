// The window driven the way a screen reader drives it: every checkable
// control switched through the accessible Toggle, buttons and menu entries
// pressed through the accessible Press, and the navigation tabs reached
// with Tab and pressed with Space. No pointer events.

#include "account/backgrounddialog.h"
#include "account/profilebackground.h"
#include "community/communityfixture.h"
#include "community/communitypage.h"
#include "messages/chatsettings.h"
#include "support/accessiblewalker.h"
#include "theme/themedialog.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QStackedWidget>

namespace {

// Works the main window's controls through their accessible actions, then checks what changed in
// the window, the settings or the community service. The helpers look up an object's accessible
// interface, run an action by name and return whether it was offered, so a control lacking the
// action fails its test. Tests that need an account sign alice in through the fixture, which is
// started before and stopped after each run; the others build a bare window. The enum's order
// matters: its values index the lists from barOf() and bound the loops over pages.
enum Nav { NavStory, NavMe, NavCommunity, NavMessages };

// The default branch stands for NavMessages, so a value outside the enum would also give the
// messages page.
QWidget *pageWidget(MainWindow &w, int page)
{
    switch (page) {
    case NavStory: return w.m_startPage;
    case NavMe: return w.m_mePage;
    case NavCommunity: return w.m_communityPage;
    default: return w.m_messagesPage;
    }
}

// The four tabs of one page's bar, indexed by the page each opens.
QList<QPushButton *> barOf(MainWindow &w, int page)
{
    switch (page) {
    case NavStory: return {w.m_startNavStory, w.m_startNavMe, w.m_startNavCommunity, w.m_startNavMessages};
    case NavMe: return {w.m_meNavStory, w.m_meNavMe, w.m_meNavCommunity, w.m_meNavMessages};
    case NavCommunity:
        return {w.m_communityNavStory, w.m_communityNavMe, w.m_communityNavCommunity, w.m_communityNavMessages};
    default: return {w.m_messagesNavStory, w.m_messagesNavMe, w.m_messagesNavCommunity, w.m_messagesNavMessages};
    }
}

// Runs an action the interface offers; false when it offers none of that name.
bool act(QAccessibleInterface *iface, const QString &action)
{
    // A null object, an object without an accessible interface and an interface without actions
    // all end in the same false.
    QAccessibleActionInterface *actions = iface ? iface->actionInterface() : nullptr;
    if (!actions || !actions->actionNames().contains(action))
        return false;
    // doAction() reports no result, so true means only that the action was offered and asked for.
    // Callers have to check the effect themselves.
    actions->doAction(action);
    return true;
}

bool act(QObject *object, const QString &action)
{
    return act(object ? QAccessible::queryAccessibleInterface(object) : nullptr, action);
}

// Qt's own button interface offers Toggle for a checkable button and Press for a plain one. Its
// Toggle changes the checked state without emitting clicked, so a handler connected to clicked
// alone would not run here.
bool toggle(QObject *object)
{
    return act(object, QAccessibleActionInterface::toggleAction());
}

bool press(QObject *object)
{
    return act(object, QAccessibleActionInterface::pressAction());
}

// Reads the state a screen reader is given instead of asking the button. The object must have an
// accessible interface.
bool checked(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object)->state().checked;
}

// A row of the messages page as the window's event filter knows it.
class RowWidget : public QWidget
{
protected:
    // QWidget's own handler ignores this event; accepting it ends it at the row if the window's
    // filter lets it through.
    void contextMenuEvent(QContextMenuEvent *event) override { event->accept(); }
};

}  // namespace

// A test with a _data partner runs once per row, with init() and cleanup() around each row, so
// both accounts are added anew each time.
class TestAccessibleActions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void navigationTabsOpenTheirPages_data();
    void navigationTabsOpenTheirPages();
    void meTabLeadsToLogout();
    void tabAndSpaceReachTheNavigationTabs();
    void signInTabsSwitch();
    void postTogglesReachTheService_data();
    void postTogglesReachTheService();
    void filterTabsSwitchTheFeed_data();
    void filterTabsSwitchTheFeed();
    void dialogCardsSwitch_data();
    void dialogCardsSwitch();
    void rowMenuEntriesPressed_data();
    void rowMenuEntriesPressed();

private:
    CommunityFixture f;
    // Ids of the accounts init() adds: alice is the one who signs in, bob writes the post she
    // reacts to.
    int m_alice = 0;
    int m_bob = 0;
};

void TestAccessibleActions::init()
{
    f.start();
    m_alice = f.service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    m_bob = f.service->addUser(QStringLiteral("bob"), QStringLiteral("secret1"), QStringLiteral("阿博"));
}

// Qt Test calls this after a failed check too, so a test that returns early still gets its fixture
// stopped.
void TestAccessibleActions::cleanup()
{
    f.stop();
}

void TestAccessibleActions::navigationTabsOpenTheirPages_data()
{
    QTest::addColumn<int>("from");
    QTest::newRow("the start page's bar") << int(NavStory);
    QTest::newRow("the Me page's bar") << int(NavMe);
    QTest::newRow("the community page's bar") << int(NavCommunity);
    QTest::newRow("the messages page's bar") << int(NavMessages);
}

// Goes from one page to each target by the page's own bar and back by the target's bar. With from
// = NavStory and target = NavMessages that is m_startNavMessages, then m_messagesNavStory. Where
// target equals from, the tab already checked is toggled twice, and both the page and the check
// mark must stay.
void TestAccessibleActions::navigationTabsOpenTheirPages()
{
    QFETCH(int, from);
    MainWindow &w = f.signIn(m_alice);
    AccessibleWalker walker;
    // Every tab of every bar reads checked exactly when its page is in front.
    auto onlyCurrentChecked = [&]() -> QString {
        // Reads all sixteen tabs, four on each of four bars, including those on pages out of
        // sight. The first mismatch comes back as text so that the failed comparison names it; an
        // empty string means none.
        for (int bar = NavStory; bar <= NavMessages; ++bar) {
            const QList<QPushButton *> tabs = barOf(w, bar);
            for (int page = NavStory; page <= NavMessages; ++page) {
                const bool front = w.m_ui->stack->currentWidget() == pageWidget(w, page);
                if (checked(tabs[page]) != front)
                    return QStringLiteral("bar %1, tab %2").arg(bar).arg(tabs[page]->text());
            }
        }
        return QString();
    };

    QVERIFY(toggle(barOf(w, NavCommunity)[from]));
    QCOMPARE(w.m_ui->stack->currentWidget(), pageWidget(w, from));
    for (int target = NavStory; target <= NavMessages; ++target) {
        QPushButton *tab = barOf(w, from)[target];
        // Qt gives this role to a checkable button that is not auto-exclusive; an auto-exclusive
        // one would read as a radio button.
        QCOMPARE(QAccessible::queryAccessibleInterface(tab)->role(), QAccessible::CheckBox);
        QVERIFY2(toggle(tab), qPrintable(tab->text()));
        QCOMPARE(w.m_ui->stack->currentWidget(), pageWidget(w, target));
        QCOMPARE(onlyCurrentChecked(), QString());
        // Back through the bar of the page now in front.
        QVERIFY(toggle(barOf(w, target)[from]));
        QCOMPARE(w.m_ui->stack->currentWidget(), pageWidget(w, from));
        QCOMPARE(onlyCurrentChecked(), QString());
    }
    // Walked last, when each of the four pages has been in front at least once.
    const QStringList faults = walker.walk();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

void TestAccessibleActions::meTabLeadsToLogout()
{
    MainWindow &w = f.signIn(m_alice);
    QVERIFY(toggle(w.m_communityNavMe));
    QCOMPARE(w.m_ui->stack->currentWidget(), w.m_mePage);
    QVERIFY(w.m_logoutButton->isVisibleTo(&w));
    QCOMPARE(QAccessible::queryAccessibleInterface(w.m_logoutButton)->text(QAccessible::Name),
             QStringLiteral("退出登录"));

    // Set before the press, because the press is what raises the question.
    f.questionAnswer = QMessageBox::Yes;
    QVERIFY(press(w.m_logoutButton));
    QTRY_COMPARE(f.boxes(QStringLiteral("退出登录")), 1);
    QTRY_VERIFY(!w.m_community->hasToken());
    // Compared without waiting, so the sign-in page must already be in front once the token is
    // seen to be gone.
    QCOMPARE(w.m_ui->stack->currentWidget(), w.m_authPage);
}

void TestAccessibleActions::tabAndSpaceReachTheNavigationTabs()
{
    MainWindow &w = f.signIn(m_alice);
    w.activateWindow();
    // Keyboard focus belongs to the active window; until this one is active, focusWidget() would
    // not return its tabs.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    const QList<QPushButton *> bar = barOf(w, NavCommunity);

    // Tab goes through the tabs in the order they show, Space presses one.
    bar[NavStory]->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), bar[NavStory]);
    // The order on screen is Story, Community, Messages, Me, which differs from the enum's order,
    // so the pages are listed by hand.
    for (int page : {NavCommunity, NavMessages, NavMe}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), bar[page]);
    }
    // Focus has ended on the Me tab by now, so Space is sent to the Messages tab directly.
    QTest::keyClick(bar[NavMessages], Qt::Key_Space);
    QCOMPARE(w.m_ui->stack->currentWidget(), w.m_messagesPage);
}

void TestAccessibleActions::signInTabsSwitch()
{
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // True when the form and both tabs agree: form 0 with only the login tab checked, or form 1
    // with only the register tab checked.
    const auto mode = [&w](bool login) {
        return w.m_authForms->currentIndex() == (login ? 0 : 1) && w.m_loginTab->isChecked() == login
               && w.m_registerTab->isChecked() == !login;
    };
    QVERIFY(toggle(w.m_registerTab));
    QVERIFY(mode(false));
    // A second toggle on the checked tab would by itself uncheck it and leave neither tab on; the
    // register form and its check mark must hold.
    QVERIFY(toggle(w.m_registerTab));
    QVERIFY(mode(false));
    QVERIFY(toggle(w.m_loginTab));
    QVERIFY(mode(true));
}

void TestAccessibleActions::postTogglesReachTheService_data()
{
    // The path's %1 is filled in by the test once the post has an id. The like texts include the
    // count, which runs from 0 to 1 and back because alice is the only one to like the new post.
    QTest::addColumn<QByteArray>("objectName");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("on");
    QTest::addColumn<QString>("off");
    QTest::newRow("like") << QByteArray("commLike") << "/api/posts/%1/like" << "♥ 1"
                          << "♡ 0";
    QTest::newRow("favourite") << QByteArray("commFav") << "/api/posts/%1/favorite" << "★ 已收藏"
                               << "☆ 收藏";
}

void TestAccessibleActions::postTogglesReachTheService()
{
    QFETCH(QByteArray, objectName);
    QFETCH(QString, path);
    QFETCH(QString, on);
    QFETCH(QString, off);
    // Added before the sign-in, so that the feed loaded for alice can already hold its card.
    const int post = f.service->addPost(m_bob, QStringLiteral("雨夜"), QStringLiteral("灯塔在雾里。"));
    path = path.arg(post);
    f.signIn(m_alice);
    QPushButton *button = CommunityFixture::named(f.card(QStringLiteral("雨夜")), objectName.constData());
    QVERIFY(button);
    QCOMPARE(button->text(), off);

    QVERIFY(toggle(button));
    // The request travels through the event loop, hence the retrying checks for the count and the
    // text.
    QTRY_COMPARE(f.requestsTo("POST", path), 1);
    QTRY_COMPARE(button->text(), on);
    QVERIFY(checked(button));
    if (objectName == "commLike")
        QCOMPARE(f.service->likeCount(post), 1);

    QVERIFY(toggle(button));
    // Switching off posts to the same path as switching on, and the count is a running total, so
    // it goes from 1 to 2.
    QTRY_COMPARE(f.requestsTo("POST", path), 2);
    QTRY_COMPARE(button->text(), off);
    QVERIFY(!checked(button));
    if (objectName == "commLike")
        QCOMPARE(f.service->likeCount(post), 0);
}

void TestAccessibleActions::filterTabsSwitchTheFeed_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("request");
    QTest::addColumn<bool>("newest");
    QTest::addColumn<bool>("favorites");
    QTest::newRow("最新") << "最新"
                        << "/api/posts" << true << false;
    QTest::newRow("收藏") << "收藏"
                        << "/api/me/favorites" << false << true;
    QTest::newRow("推荐 after 最新") << "推荐"
                                  << "/api/posts" << false << false;
}

void TestAccessibleActions::filterTabsSwitchTheFeed()
{
    QFETCH(QString, tab);
    QFETCH(QString, request);
    QFETCH(bool, newest);
    QFETCH(bool, favorites);
    MainWindow &w = f.signIn(m_alice);
    CommunityPage &c = w.m_feedPage;
    // This row first moves to the newest feed, so that the recommended tab has something to switch
    // back from.
    if (tab == QStringLiteral("推荐")) {
        QVERIFY(toggle(c.tabNewest));
        f.waitForFeed();
    }
    QPushButton *target = tab == QStringLiteral("最新")   ? c.tabNewest
                          : tab == QStringLiteral("收藏") ? c.tabFavorites
                                                          : c.tabRecommended;
    // Counted after the detour, which asks the same /api/posts. If two such requests were made by
    // now, exactly three are expected below; a second load set off by the old tab losing its check
    // would make four.
    const int asked = f.requestsTo("GET", request);

    QVERIFY(toggle(target));
    f.waitForFeed();
    QCOMPARE(c.feed.sortNewest, newest);
    QCOMPARE(c.feed.favorites, favorites);
    QCOMPARE(f.requestsTo("GET", request), asked + 1);
    for (QPushButton *other : {c.tabRecommended, c.tabNewest, c.tabFavorites})
        QCOMPARE(checked(other), other == target);
}

void TestAccessibleActions::dialogCardsSwitch_data()
{
    QTest::addColumn<bool>("theme");
    QTest::newRow("background presets") << false;
    QTest::newRow("theme cards") << true;
}

void TestAccessibleActions::dialogCardsSwitch()
{
    QFETCH(bool, theme);
    MainWindow &w = f.signIn(m_alice);
    QStringList expected;  // the key of each card switched on
    QStringList effects;   // what the dialog or the window holds after it
    QList<QStringList> checkedCards;
    // Runs while the opening call below is still in progress. It must return an int, so the
    // QVERIFY macros, which return nothing, cannot be used inside; results are gathered here and
    // compared afterwards.
    f.onDialog = [&](QDialog *dialog) {
        auto *background = dynamic_cast<BackgroundDialog *>(dialog);
        QList<QPushButton *> cards;
        QStringList keys;
        if (background) {
            // Buttons and presets are paired by index, so both lists must have the same order. A
            // theme card carries its own key as a property.
            cards = background->presetButtons();
            for (const BackgroundPreset &preset : backgroundPresets())
                keys.append(preset.key);
        } else {
            cards = dialog->findChildren<QPushButton *>(QStringLiteral("themeCard"));
            for (QPushButton *card : cards)
                keys.append(card->property("themeId").toString());
        }
        // Neither of these is the one checked at the start.
        for (int i : {2, 1}) {
            // value() gives null when there are too few cards, toggle() then returns false, and
            // the short list fails the size check below.
            if (!toggle(cards.value(i)))
                break;
            expected.append(keys.value(i));
            // Read while the dialog is still open: the background choice from the dialog's own
            // edit, the theme from the window itself.
            effects.append(background ? background->edit().preset : w.m_theme);
            QStringList on;
            for (int k = 0; k < cards.size(); ++k) {
                if (checked(cards[k]))
                    on.append(keys.value(k));
            }
            checkedCards.append(on);
        }
        return int(QDialog::Rejected);
    };
    if (theme)
        w.openThemeDialog();
    else
        w.changeProfileBackground();

    // Checked first because expected[0] and expected[1] are read below. Each entry of checkedCards
    // must then hold one key, which shows that switching a card on switched the previous one off.
    QCOMPARE(expected.size(), 2);
    QCOMPARE(effects, expected);
    QCOMPARE(checkedCards, (QList<QStringList>{{expected[0]}, {expected[1]}}));
}

void TestAccessibleActions::rowMenuEntriesPressed_data()
{
    // The key ends in the two ids set in the test: 7 for the current user and 5 for the row's chat
    // partner.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("key");
    QTest::newRow("mute") << "消息免打扰"
                          << "chat/mute/7_5";
    QTest::newRow("pin") << "置顶会话"
                         << "chat/pin/7_5";
}

void TestAccessibleActions::rowMenuEntriesPressed()
{
    QFETCH(QString, entry);
    QFETCH(QString, key);
    MainWindow w;
    w.m_currentUser.id = 7;
    RowWidget row;
    row.setProperty("chatUserId", 5);
    row.setProperty("chatNickname", QStringLiteral("甲"));
    // Events sent to the row now reach the window's event filter before the row itself.
    row.installEventFilter(&w);
    // The entry is pressed through the menu's accessible children, and the
    // menu is left without an answer of its own.
    int pressed = 0;
    modal::setResponder([&](const modal::Request &request) {
        if (request.kind != modal::Kind::Menu)
            return modal::Answer();
        QAccessibleInterface *menu = QAccessible::queryAccessibleInterface(request.menu);
        for (int i = 0; menu && i < menu->childCount(); ++i) {
            QAccessibleInterface *item = menu->child(i);
            if (item->text(QAccessible::Name) == entry && act(item, QAccessibleActionInterface::pressAction()))
                ++pressed;
        }
        // The menu's caller gets no chosen entry, so the setting can change only through the
        // pressed action.
        return modal::Answer();
    });
    auto rightClick = [&] {
        // The keyboard is given as the reason, so the menu opens without a pointer event.
        // sendEvent() delivers at once, which lets the checks follow without waiting.
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(1, 1), row.mapToGlobal(QPoint(1, 1)));
        QCoreApplication::sendEvent(&row, &event);
    };

    rightClick();
    QCOMPARE(pressed, 1);
    QCOMPARE(QSettings().value(key).toBool(), true);
    // Only the mute entry is pressed again: the second press brings the counter to 2 and turns the
    // stored value from true back to false.
    if (entry == QStringLiteral("消息免打扰")) {
        rightClick();
        QCOMPARE(pressed, 2);
        QCOMPARE(QSettings().value(key).toBool(), false);
    }
}

LOOMERY_TEST_MAIN(TestAccessibleActions)
#include "tst_accessibleactions.moc"
