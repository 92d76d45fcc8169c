// The Me page in the window against the fake community service: its three
// variants, logging out and signing in from it with clicks, the statistics
// and the saved stories, the refetch when it opens (and a late one after a
// logout), the favourites entry, the avatar under review, and texts from the
// service shown as text.

#include "accountwindow.h"
#include "account/profilebackground.h"

#include <QAccessible>
#include <QListWidget>
#include <QScrollArea>
#include <QSqlDatabase>
#include <QSqlQuery>

using namespace accountwindow;

namespace {

// Only the title and the player are set; every other field keeps its SessionInfo default. The id
// comes back from createSession(), so tests keep that return value to find the row again later.
SessionInfo story(const QString &title, const QString &player = QStringLiteral("阿澈"))
{
    SessionInfo info;
    info.title = title;
    info.profile = player;
    return info;
}

// The banner exactly as the painter makes it for that key and theme.
QImage paintedBanner(MainWindow &window, const QString &key)
{
    // Size, pixel ratio and theme are read from the live window, so the result matches only a
    // banner that was painted after the last resize or theme change. Call this once the layout has
    // settled.
    return paintBackgroundPreset(key, bannerPaintSize(window.m_meHero->size()), window.m_meHero->devicePixelRatioF(),
                                 window.m_theme)
        .toImage();
}

// Pins a story the way an older run of the program left it pinned.
bool pinStory(int id)
{
    bool done = false;
    {
        // A connection with its own name stays apart from the one the window is using on the same
        // store. The inner braces matter: both the database handle and the query must be destroyed
        // before removeDatabase() below, or Qt warns that the connection is still in use.
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("pin"));
        raw.setDatabaseName(setupwindow::storePath());
        if (raw.open()) {
            QSqlQuery query(raw);
            // True means that the statement ran, not that a row matched: an UPDATE for an unknown
            // id succeeds too. The caller therefore passes an id fresh from createSession() and
            // checks afterwards which story stands in row 0.
            done = query.exec(QStringLiteral("UPDATE sessions SET pin = 1 WHERE id = %1").arg(id));
            raw.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("pin"));
    return done;
}

QImage bannerShown(MainWindow &window)
{
    return window.m_meHero->pixmap().toImage();
}

}  // namespace

// QtTest calls init() and cleanup() around every test function and every data row, so no service
// state is carried from one to the next through m_fx. The windows are locals of the tests and are
// gone before cleanup() drops the fixture they talk to.
class TestMePage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void threeVariants_data();
    void threeVariants();
    void logoutWithItsConfirmation();
    void signInFromTheMePageWhenOffline();
    void statisticsAndSavedStories();
    void openingRefetchesTheProfile();
    void lateRefetchAfterLogoutChangesNothing();
    void favouritesLeaveTheSearch();
    void avatarUnderReviewShownToItsOwner();
    void serviceTextsShowAsText();
    void nicknameReadsThroughTheAccessibleInterface();
    void themeChangeRepaintsTheBanner();
    void resizingSettles_data();
    void resizingSettles();

private:
    void openMeByClick(MainWindow &window);
    // Holds the fake service and the responder that answers message boxes. It is null outside the
    // span between init() and cleanup().
    std::unique_ptr<Fixture> m_fx;
};

void TestMePage::init()
{
    m_fx = std::make_unique<Fixture>();
    // A failed check here makes QtTest skip the test function, so the tests can use m_fx without
    // checking it again.
    QVERIFY(m_fx->ok);
}

void TestMePage::cleanup()
{
    m_fx.reset();
}

// The window must already be past its sign-in page, by signing in or by choosing offline writing.
// The page switch is waited for, but the answers to requests sent on opening may still be
// outstanding when this returns.
void TestMePage::openMeByClick(MainWindow &window)
{
    QTest::mouseClick(window.m_startNavMe, Qt::LeftButton);
    QTRY_COMPARE(window.m_ui->stack->currentWidget(), window.m_mePage);
}

void TestMePage::threeVariants_data()
{
    // The test compares the column's value, not the row's tag: the row tagged "offline with a
    // token" carries "offline", and "no token" carries "local".
    QTest::addColumn<QString>("variant");
    QTest::newRow("signed in") << QStringLiteral("signed in");
    QTest::newRow("offline with a token") << QStringLiteral("offline");
    QTest::newRow("no token") << QStringLiteral("local");
}

void TestMePage::threeVariants()
{
    QFETCH(QString, variant);
    const bool signedIn = variant == QLatin1String("signed in");
    // The name and date kept on this machine. The two rows without a sign-in must show them; the
    // signed-in row must show the service's nickname and joining date instead, although these
    // settings are present there too.
    QSettings().setValue(QStringLiteral("player/joined"), QStringLiteral("2024-05-06"));
    QSettings().setValue(QStringLiteral("player/name"), QStringLiteral("林青"));
    const int alice = m_fx->service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"),
                                             true);
    const int bob = m_fx->service->addUser(QStringLiteral("bob"), QStringLiteral("secret1"), QStringLiteral("阿博"));
    m_fx->service->setUserLevel(alice, 4, QStringLiteral("说书人"), QStringLiteral("#3F8F6B"), 40, 100);
    // One follow in each direction and one favourite give alice a count of 1 in all three
    // statistics, so a single expected value covers them below.
    m_fx->service->setFollow(bob, alice, true);
    m_fx->service->setFollow(alice, bob, true);
    const int post = m_fx->service->addPost(bob, QStringLiteral("雨夜"), QStringLiteral("港口"));
    m_fx->service->setFavorite(alice, post, true);

    MainWindow window;
    window.resize(1100, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The two offline rows click the same button and differ only in the token. That alone must
    // change the line under the name from "not signed in" to "network not connected".
    if (variant == QLatin1String("offline")) {
        // A session still remembered, then offline writing.
        window.m_community->setToken(QStringLiteral("remembered"));
        QTest::mouseClick(window.m_offlineButton, Qt::LeftButton);
    } else if (signedIn) {
        QVERIFY(m_fx->signIn(window, QStringLiteral("alice"), QStringLiteral("secret1")));
    } else {
        QTest::mouseClick(window.m_offlineButton, Qt::LeftButton);
    }
    openMeByClick(window);
    if (signedIn) {
        // The counts come from separate requests: wait for each of them.
        QTRY_COMPARE(window.m_statFavorites->text(), QStringLiteral("1"));
        QTRY_COMPARE(window.m_statFollowing->text(), QStringLiteral("1"));
        QTRY_COMPARE(window.m_statFollowers->text(), QStringLiteral("1"));
    }
    QCoreApplication::processEvents();

    // The page now has its size; a refresh paints the banner at it.
    window.refreshMePage();
    const QString meta = window.m_heroMeta->text();
    if (signedIn)
        QCOMPARE(meta, QStringLiteral("@alice · 社区已登录 · 加入于 %1")
                           .arg(m_fx->service->userJson(alice, alice).value(QStringLiteral("joinedAt")).toString().left(10)));
    else if (variant == QLatin1String("offline"))
        QCOMPARE(meta, QStringLiteral("网络未连接 · 加入于 2024-05-06"));
    else
        QCOMPARE(meta, QStringLiteral("本地玩家 · 未登录社区 · 加入于 2024-05-06"));

    // Without a sign-in the badge falls back to level 1 in grey, even though the service holds
    // level 4 for alice. Signed in, both the title and the colour come from setUserLevel() above.
    QCOMPARE(window.m_levelBadge->text(), signedIn ? QStringLiteral("Lv.4 说书人") : QStringLiteral("Lv.1 初入栎湾"));
    QVERIFY(window.m_levelBadge->styleSheet().contains(signedIn ? QStringLiteral("background:#3F8F6B")
                                                                : QStringLiteral("background:#8B97A6")));
    // isVisible() is true only if every ancestor is shown as well, so these checks depend on the
    // Me page being the current one.
    QCOMPARE(window.m_adminBadge->isVisible(), signedIn);
    QCOMPARE(window.m_heroLevel->isVisible(), signedIn);
    if (signedIn)
        QCOMPARE(window.m_heroLevel->text(), QStringLiteral("Lv.4 说书人 · 经验 40 / 100"));
    QCOMPARE(window.m_heroName->text(), signedIn ? QStringLiteral("阿丽") : QStringLiteral("林青"));

    for (QWidget *w : std::initializer_list<QWidget *>{window.m_logoutButton, window.m_heroAction,
                                                       window.m_changeAvatarButton, window.m_followingViewButton,
                                                       window.m_followersViewButton, window.m_favoritesViewButton})
        QCOMPARE(w->isVisible(), signedIn);
    QCOMPARE(window.m_meLoginButton->isVisible(), !signedIn);
    QCOMPARE(window.m_meModerationButton->isVisible(), signedIn);  // alice moderates

    // The service has a 1 for each count in every row of the data. Seeing 0 without a sign-in
    // shows that the page does not use those numbers then, not even with a remembered token.
    const QString expectedCount = signedIn ? QStringLiteral("1") : QStringLiteral("0");
    QCOMPARE(window.m_statFollowing->text(), expectedCount);
    QCOMPARE(window.m_statFollowers->text(), expectedCount);
    QCOMPARE(window.m_statFavorites->text(), expectedCount);
    QCOMPARE(window.m_statLastPlayed->text(), QStringLiteral("—"));

    // Without a background of their own, every variant paints the theme's gradient.
    QVERIFY(!window.m_meHero->pixmap().isNull());
    // Compared pixel by pixel. Both sides use the size the banner has now, which is why
    // refreshMePage() had to run after the events were processed.
    QCOMPARE(bannerShown(window), paintedBanner(window, QStringLiteral("theme")));

    // The hero avatar keeps its own look: initials as text on its ring.
    QVERIFY(window.m_heroAvatar->pixmap().isNull());
    QCOMPARE(window.m_heroAvatar->text(), signedIn ? QStringLiteral("阿") : QStringLiteral("林"));
    QVERIFY(window.m_heroAvatar->styleSheet().startsWith(QStringLiteral("QLabel#heroAvatar {")));
    // Takes back the token this row planted by hand, since no logout happens here to remove it.
    if (variant == QLatin1String("offline"))
        window.m_community->clearToken();
}

void TestMePage::logoutWithItsConfirmation()
{
    m_fx->service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(m_fx->signIn(window, QStringLiteral("alice"), QStringLiteral("secret1")));
    // Kept in a variable because the store is empty after the logout, and the service must still
    // be asked about this very token.
    const QString token = tokenInSecretService();
    QVERIFY(m_fx->service->isTokenValid(token));
    openMeByClick(window);

    // Declined: nothing changes.
    m_fx->responder.questionAnswer = QMessageBox::No;
    // The answer has to be set before the click: the lines after it already expect the question to
    // have been asked and answered.
    QTest::mouseClick(window.m_logoutButton, Qt::LeftButton);
    QCOMPARE(m_fx->responder.seen.last().title, QStringLiteral("退出登录"));
    QCOMPARE(window.m_ui->stack->currentWidget(), window.m_mePage);
    QCOMPARE(tokenInSecretService(), token);

    m_fx->responder.questionAnswer = QMessageBox::Yes;
    QTest::mouseClick(window.m_logoutButton, Qt::LeftButton);
    QCOMPARE(window.m_ui->stack->currentWidget(), window.m_authPage);
    QCOMPARE(window.m_loginAccountEdit->text(), QStringLiteral("alice"));
    QTRY_VERIFY(window.m_loginAccountEdit->hasFocus());
    // The local token must be gone as soon as the click returns. The service learns of the logout
    // through a request, so its side is waited for.
    QVERIFY(tokenInSecretService().isEmpty());
    QTRY_VERIFY(!m_fx->service->isTokenValid(token));
    QCOMPARE(window.m_currentUser.id, 0);
    // The page behind shows the local player again.
    QVERIFY(window.m_logoutButton->isHidden());
    // isHidden() reads the button's own flag. isVisible() would be false for both buttons here,
    // because the sign-in page covers the Me page in the stack.
    QVERIFY(!window.m_meLoginButton->isHidden());
}

void TestMePage::signInFromTheMePageWhenOffline()
{
    m_fx->service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.m_offlineButton, Qt::LeftButton);
    openMeByClick(window);
    QVERIFY(window.m_meLoginButton->isVisible());
    QTest::mouseClick(window.m_meLoginButton, Qt::LeftButton);
    QCOMPARE(window.m_ui->stack->currentWidget(), window.m_authPage);
    // Keyboard focus arrives with later window events, so it is waited for, while the page switch
    // before it is checked at once.
    QTRY_VERIFY(window.m_loginAccountEdit->hasFocus());

    // Signing in from there ends offline writing and fills the page.
    QVERIFY(m_fx->signIn(window, QStringLiteral("alice"), QStringLiteral("secret1")));
    QVERIFY(!window.m_offlineMode);
    QVERIFY(window.m_heroMeta->text().startsWith(QStringLiteral("@alice · 社区已登录")));
    QVERIFY(!window.m_logoutButton->isHidden());
}

void TestMePage::statisticsAndSavedStories()
{
    MainWindow window;
    window.resize(1100, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.m_offlineButton, Qt::LeftButton);
    openMeByClick(window);
    // With no stories the list takes no height at all, not even its frame, and the empty notice
    // stands in its place.
    QCOMPARE(window.m_sessionList->height(), 0);
    QCOMPARE(window.m_savesTitle->text(), QStringLiteral("所有存档 · 0"));
    QVERIFY(window.m_savesEmpty->isVisible());
    QCOMPARE(window.m_statStories->text(), QStringLiteral("0"));

    QList<int> ids;
    for (int i = 0; i < 5; ++i)
        ids << window.m_db.createSession(story(QStringLiteral("故事%1").arg(i)));
    // Six messages make three turns: a player's message and the reply to it count once. Another
    // test stores two player messages without replies and expects two turns, so it is the "user"
    // messages that count.
    for (int turn = 0; turn < 3; ++turn) {
        window.m_db.appendMessage(ids[1], QStringLiteral("user"), QStringLiteral("我说"));
        window.m_db.appendMessage(ids[1], QStringLiteral("assistant"), QStringLiteral("旁白"));
    }
    // The stories were written straight to the database, so the page shows them only after a
    // refresh.
    window.refreshMePage();
    // The height is 40 for each row plus 6: 5 rows give 5 * 40 + 6 = 206 and 6 rows give 246. It
    // stops growing there, so 36 rows further down still measure 246 and the list scrolls inside
    // itself.
    QCOMPARE(window.m_sessionList->height(), 206);
    QCOMPARE(window.m_sessionList->count(), 5);
    QVERIFY(window.m_savesEmpty->isHidden());
    QCOMPARE(window.m_savesTitle->text(), QStringLiteral("所有存档 · 5"));
    QCOMPARE(window.m_statStories->text(), QStringLiteral("5"));
    QCOMPARE(window.m_statTurns->text(), QStringLiteral("3"));
    QCOMPARE(window.m_statLastPlayed->text(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    QCOMPARE(window.m_sessionList->item(0)->sizeHint().height(), 40);
    QVERIFY(window.m_sessionList->currentItem());

    // A pinned, untitled story comes first; the chosen row stays chosen.
    SessionInfo pinned = story(QString(), QStringLiteral("林"));
    const int pinnedId = window.m_db.createSession(pinned);
    QVERIFY(pinStory(pinnedId));
    window.m_sessionList->setCurrentRow(3);
    // The choice is remembered by story id, not by row. The pinned story enters at row 0 on the
    // next refresh and pushes the others down, so the same row number would then mean a different
    // story.
    const int chosen = window.m_sessionList->currentItem()->data(Qt::UserRole).toInt();
    window.refreshMePage();
    QCOMPARE(window.m_sessionList->count(), 6);
    QCOMPARE(window.m_sessionList->height(), 246);
    // An empty title is replaced by the text for an untitled story, with the pin in front and the
    // player's name behind it.
    QCOMPARE(window.m_sessionList->item(0)->text(), QStringLiteral("📌 未命名的故事 · 林"));
    QCOMPARE(window.m_sessionList->item(0)->data(Qt::UserRole).toInt(), pinnedId);
    QCOMPARE(window.m_sessionList->currentItem()->data(Qt::UserRole).toInt(), chosen);
    for (int i = 0; i < 30; ++i)
        window.m_db.createSession(story(QStringLiteral("更多%1").arg(i)));
    window.refreshMePage();
    QCOMPARE(window.m_sessionList->height(), 246);
    // Five stories, the pinned one and thirty more make 36; the title counts all of them, not just
    // the six rows that fit.
    QCOMPARE(window.m_savesTitle->text(), QStringLiteral("所有存档 · 36"));

    // A double click on a row opens its story.
    QListWidgetItem *row = nullptr;
    for (int i = 0; i < window.m_sessionList->count(); ++i) {
        if (window.m_sessionList->item(i)->data(Qt::UserRole).toInt() == ids[1])
            row = window.m_sessionList->item(i);
    }
    QVERIFY(row);
    QCoreApplication::processEvents();
    // Two scrolls are needed: the first brings the row into the list's own view, the second brings
    // the list into the view of the page around it. The row's position is read only after the
    // events that follow, when both have taken effect.
    window.m_sessionList->scrollToItem(row);
    window.m_mePage->findChild<QScrollArea *>()->ensureWidgetVisible(window.m_sessionList, 0, 0);
    QCoreApplication::processEvents();
    const QPoint at = window.m_sessionList->visualItemRect(row).center();
    // QTest hands the mouse event to the widget it is given, even if that widget is covered or
    // scrolled away. This check makes sure that a real pointer at the same spot would reach the
    // list.
    QCOMPARE(window.childAt(window.m_sessionList->viewport()->mapTo(&window, at)), window.m_sessionList->viewport());
    // A double click starts with a click, which the view needs to know the row.
    QTest::mouseClick(window.m_sessionList->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(window.m_sessionList->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTRY_COMPARE(window.m_sessionId, ids[1]);
}

void TestMePage::openingRefetchesTheProfile()
{
    const int alice = m_fx->service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    const int bob = m_fx->service->addUser(QStringLiteral("bob"), QStringLiteral("secret1"), QStringLiteral("阿博"));
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(m_fx->signIn(window, QStringLiteral("alice"), QStringLiteral("secret1")));
    const int storyId = window.m_db.createSession(story(QStringLiteral("雨夜港")));
    window.m_db.appendMessage(storyId, QStringLiteral("user"), QStringLiteral("我到了"));
    window.m_db.appendMessage(storyId, QStringLiteral("user"), QStringLiteral("我走了"));

    // Meanwhile on the service: a level, a follower and a new name.
    m_fx->service->setUserLevel(alice, 10, QStringLiteral("名家"), QStringLiteral("#C08A2B"), 5, 100);
    m_fx->service->setFollow(bob, alice, true);
    // Forgets the requests made while signing in, so that the single report counted below can only
    // come from opening the page.
    m_fx->service->clearRequests();
    openMeByClick(window);

    // At level 10 the text says that the top level is reached instead of showing 5 / 100. The
    // follower count is compared without waiting, so it must be up to date by the time the level
    // is.
    QTRY_COMPARE(window.m_heroLevel->text(), QStringLiteral("Lv.10 名家 · 已满级"));
    QCOMPARE(window.m_statFollowers->text(), QStringLiteral("1"));
    QCOMPARE(window.m_followersCount, 1);
    const auto reports = requestsOf(*m_fx->service, QStringLiteral("/api/me/stats"), "POST");
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.first().json().value(QStringLiteral("stories")).toInt(), 1);
    QCOMPARE(reports.first().json().value(QStringLiteral("turns")).toInt(), 2);
    QCOMPARE(m_fx->service->reportedTurns(alice), 2);

    // A failed report still refetches.
    m_fx->service->scriptOnce("POST", QStringLiteral("/api/me/stats"),
                              FakeHttpServer::jsonReply(500, {{QStringLiteral("error"), QStringLiteral("坏了")}}));
    // The unfollow gives the page something new to learn: 0 followers can only appear if the
    // profile is fetched again after the report got its 500. The empty list of boxes then shows
    // that the failure stayed silent.
    m_fx->service->setFollow(bob, alice, false);
    m_fx->service->clearRequests();
    window.openMePage();
    QTRY_COMPARE(window.m_statFollowers->text(), QStringLiteral("0"));
    QCOMPARE(m_fx->responder.boxes().size(), 0);
}

void TestMePage::lateRefetchAfterLogoutChangesNothing()
{
    const int alice = m_fx->service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(m_fx->signIn(window, QStringLiteral("alice"), QStringLiteral("secret1")));

    // The body is built now, while alice is signed in, so what arrives late is a complete and
    // successful answer. Only the logout in between gives the window a reason to ignore it.
    FakeHttpServer::ScriptedReply late = FakeHttpServer::jsonReply(
        200, {{QStringLiteral("ok"), true}, {QStringLiteral("user"), m_fx->service->userJson(alice, alice)}});
    late.delayMs = 700;
    // Scripted after signing in, because it is used up by the first matching request; earlier, the
    // sign-in itself could have taken it.
    m_fx->service->scriptOnce("GET", QStringLiteral("/api/me"), late);
    m_fx->service->clearRequests();
    openMeByClick(window);
    // The logout must come after the request has reached the service and before its answer.
    // Without this wait there might be no request under way to be late.
    QTRY_COMPARE(requestsTo(*m_fx->service, QStringLiteral("/api/me"), "GET"), 1);
    window.logoutCommunity();
    QCOMPARE(window.m_currentUser.id, 0);

    QTest::qWait(1100);  // the answer came 700 ms after it was asked for
    QCOMPARE(window.m_currentUser.id, 0);
    // The database's owner must stay 0 as well, or stories would be filed under an account that is
    // no longer signed in.
    QCOMPARE(window.m_db.ownerId(), 0);
    QCOMPARE(window.m_ui->stack->currentWidget(), window.m_authPage);
    QVERIFY(window.m_heroMeta->text().startsWith(QStringLiteral("本地玩家")));
    QVERIFY(window.m_logoutButton->isHidden());
}

void TestMePage::favouritesLeaveTheSearch()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    m_fx->signInNew(window, QStringLiteral("alice"), QStringLiteral("阿丽"));
    openMeByClick(window);
    // A search, the newest-first order and a text in the box are set up first, so that the
    // favourites button has each of them to clear.
    QVERIFY(window.m_feedPage.feed.submitSearch(QStringLiteral("雨")));
    window.m_feedPage.feed.sortNewest = true;
    // The search box is allowed to be null before the community page has been opened; after the
    // click it is used without a check.
    if (window.m_feedPage.communitySearch)
        window.m_feedPage.communitySearch->setText(QStringLiteral("雨"));
    QTest::mouseClick(window.m_favoritesViewButton, Qt::LeftButton);
    QTRY_COMPARE(window.m_ui->stack->currentWidget(), window.m_communityPage);
    QVERIFY(window.m_feedPage.feed.favorites);
    QVERIFY(!window.m_feedPage.feed.sortNewest);
    QVERIFY(!window.m_feedPage.feed.searchActive);
    QVERIFY(window.m_feedPage.feed.searchText.isEmpty());
    QVERIFY(window.m_feedPage.communitySearch->text().isEmpty());

    // Not signed in: the gate refuses and nothing of the feed changes.
    window.logoutCommunity();
    // The click above left this true. Set back to false, it shows whether the refused call touched
    // the feed.
    window.m_feedPage.feed.favorites = false;
    window.openCommunityFavorites();
    QCOMPARE(m_fx->responder.boxes().last().title, QStringLiteral("需要登录"));
    QVERIFY(!window.m_feedPage.feed.favorites);
}

void TestMePage::avatarUnderReviewShownToItsOwner()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const int alice = m_fx->signInNew(window, QStringLiteral("alice"), QStringLiteral("阿丽"));
    QVERIFY(alice > 0);
    // Set after signing in, so the window can learn of it only from the refetch that opening the
    // page starts.
    m_fx->service->setPendingAvatar(alice, pictureBytes(120, 120, QColor(0xC0, 0x30, 0x30)));
    openMeByClick(window);
    QTRY_VERIFY(window.m_heroMeta->text().endsWith(QStringLiteral(" · 头像审核中")));
    QTRY_VERIFY(!window.m_heroAvatar->pixmap().isNull());
    QVERIFY(window.m_heroAvatar->text().isEmpty());
    const QImage shown = window.m_heroAvatar->pixmap().toImage();
    // The picture has one colour throughout, so scaling does not change it and a single pixel away
    // from the edges is enough.
    QCOMPARE(shown.pixelColor(shown.width() / 2, shown.height() / 4), QColor(0xC0, 0x30, 0x30));
    // Only shown: neither cached nor made the own avatar.
    QVERIFY(window.m_avatarCache.isEmpty());
    QVERIFY(window.m_selfAvatar.isNull());
}

void TestMePage::serviceTextsShowAsText()
{
    const int alice = m_fx->service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"),
                                             QStringLiteral("<b>x</b>"));
    // Placed unchanged in a style sheet, this colour would close the badge's own rule and start
    // one for every widget. The badge is expected to drop it and use the grey #8B97A6, the same as
    // for a player without a sign-in.
    m_fx->service->setUserLevel(alice, 2, QStringLiteral("<i>新</i>"), QStringLiteral("red; } * { color: red"));
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(m_fx->signIn(window, QStringLiteral("alice"), QStringLiteral("secret1")));
    openMeByClick(window);
    for (QLabel *label : {window.m_heroName, window.m_heroMeta, window.m_heroLevel, window.m_levelBadge,
                          window.m_heroAvatar})
        QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(window.m_heroName->text(), QStringLiteral("<b>x</b>"));
    QCOMPARE(window.m_levelBadge->text(), QStringLiteral("Lv.2 <i>新</i>"));
    QVERIFY(window.m_levelBadge->styleSheet().contains(QStringLiteral("background:#8B97A6;")));
    QVERIFY(!window.m_levelBadge->styleSheet().contains(QStringLiteral("red")));
    // The initials are taken from the raw characters: the first two of the nickname, in upper
    // case. A Chinese nickname such as 阿丽 gives only its first character.
    QCOMPARE(window.m_heroAvatar->text(), QStringLiteral("<B"));
}

void TestMePage::nicknameReadsThroughTheAccessibleInterface()
{
    QSettings().setValue(QStringLiteral("player/name"), QStringLiteral("林青"));
    const int alice = m_fx->service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Qt keeps this interface and owns it; it is fetched once and asked again on each call of
    // heard(), so it stays valid only as long as the label exists.
    QAccessibleInterface *name = QAccessible::queryAccessibleInterface(window.m_heroName);
    // What a screen reader hears: the label's name, then the nickname.
    auto heard = [&] { return QStringList{name->text(QAccessible::Name), name->text(QAccessible::Description)}; };

    // Every way the name changes: the page's own refresh, a nickname kept
    // on this machine, signing in, and a nickname saved on the service.
    QTest::mouseClick(window.m_offlineButton, Qt::LeftButton);
    window.openMePage();
    QCOMPARE(heard(), (QStringList{"当前昵称", "林青"}));
    window.saveNickname(QStringLiteral("夜行人"));
    QCOMPARE(heard(), (QStringList{"当前昵称", "夜行人"}));
    QVERIFY(m_fx->signIn(window, QStringLiteral("alice"), QStringLiteral("secret1")));
    QCOMPARE(heard(), (QStringList{"当前昵称", "阿丽"}));
    // Offline the new name is there as soon as saveNickname() returns. Signed in it has to go
    // through the service first, so both the stored nickname and what is read out are waited for.
    window.saveNickname(QStringLiteral("阿丽丽"));
    QTRY_COMPARE(m_fx->service->nickname(alice), QStringLiteral("阿丽丽"));
    QTRY_COMPARE(heard(), (QStringList{"当前昵称", "阿丽丽"}));
    QCOMPARE(window.m_heroName->text(), QStringLiteral("阿丽丽"));
}

void TestMePage::themeChangeRepaintsTheBanner()
{
    MainWindow window;
    window.resize(1000, 760);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.m_offlineButton, Qt::LeftButton);
    openMeByClick(window);
    window.refreshMePage();
    const QImage mist = bannerShown(window);
    QCOMPARE(mist, paintedBanner(window, QStringLiteral("theme")));
    // No refreshMePage() follows on purpose: applyTheme() has to repaint the banner by itself. The
    // expected image is painted with the new theme, and the comparison with the earlier one rules
    // out two themes that look alike.
    window.applyTheme(QStringLiteral("starry"));
    QCOMPARE(bannerShown(window), paintedBanner(window, QStringLiteral("theme")));
    QVERIFY(bannerShown(window) != mist);
    window.applyTheme(QStringLiteral("mist"));
}

void TestMePage::resizingSettles_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("local player") << false;
    QTest::newRow("signed in") << true;
}

void TestMePage::resizingSettles()
{
    // The banner's height follows its width; inside the page's scroll area
    // that must never feed back (a scroll bar that comes and goes would
    // resize the banner, which would bring the bar back, without end).
    QFETCH(bool, signedIn);
    MainWindow window;
    QVERIFY(m_fx->showAs(window, signedIn));
    // One story gives the saves list a row, so the page has real content to lay out while it is
    // resized.
    window.m_db.createSession(story(QStringLiteral("雨夜港")));
    openMeByClick(window);
    // Five heights times 141 widths make 705 sizes. Steps of one pixel in width are meant to hit
    // the narrow range in which a scroll bar could appear and vanish again.
    for (int height = 700; height <= 780; height += 20) {
        for (int width = 960; width <= 1100; ++width) {
            window.resize(width, height);
            // Each size is laid out completely before the next one, so a resize that kept causing
            // another would show up here.
            QCoreApplication::processEvents();
        }
    }
    // A quarter of the width, but at least 158: a banner 800 wide is 200 high, and one 600 wide
    // would come to 150 and is held at 158. Equality also shows that the height belongs to the
    // final width, not to one from an earlier step.
    QCOMPARE(window.m_meHero->height(), std::max(158, int(std::lround(window.m_meHero->width() * 0.25))));
}

// The moc file is included below because a class with Q_OBJECT is defined in this .cpp; without it
// the class's meta-object code would be missing and the program would not link.
LOOMERY_TEST_MAIN(TestMePage)
#include "tst_mepage.moc"
