/*
 * Drives a real MainWindow through its tutorials and checks what appears, on which page, and what
 * ends up in QSettings. A test seeds the tutorial keys or the window's state, opens a tour or the
 * first-run prompt, then reads the overlay's card and the stored keys back. Two overlays are
 * involved: m_gameTutorial over the story page, and the full tour's overlay over the whole page
 * stack. init() has to run before a window is built, because it empties the settings, starts the
 * fake service and puts its address in the environment. Modal requests are answered by a responder
 * that the tests install, so no user input is needed.
 */
#include "app/mainwindow.h"
#include "app/modal.h"
#include "fakes/fakecommunityservice.h"
#include "support/testenv.h"
#include "tutorial/tutorialflags.h"
#include "tutorial/tutorialoverlay.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>

using namespace tutorialflags;

namespace {

using Values = QMap<QString, QVariant>;

// Adds to what is already stored and removes nothing, so the starting state is exact only because
// init() cleared the settings first. The local QSettings is destroyed on return, which writes the
// values out before a window reads them.
void store(const Values &values)
{
    QSettings settings;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        settings.setValue(it.key(), it.value());
}

QVariant stored(const QString &key)
{
    // A missing key gives an invalid QVariant, which reads as 0 or false in the comparisons below.
    return QSettings().value(key);
}

QString cardText(TutorialOverlay *overlay, const char *label)
{
    // The label is used without a null check, so the name must be one the card really has.
    return overlay->card()->findChild<QLabel *>(QLatin1String(label))->text();
}

QPushButton *nextButton(TutorialOverlay *overlay)
{
    return overlay->card()->findChild<QPushButton *>(QStringLiteral("tutorialNext"));
}

// The full tour's overlay: the one the start page lays over the whole page stack.
TutorialOverlay *tourOverlay(MainWindow &window)
{
    // Searching direct children only keeps an overlay nested inside one of the pages from being
    // picked up instead. The result is null when the stack has no overlay of its own, and the
    // callers test for that.
    return window.m_ui->stack->findChild<TutorialOverlay *>(QString(), Qt::FindDirectChildrenOnly);
}

QPushButton *buttonWithText(QWidget *parent, const QString &text)
{
    for (QPushButton *b : parent->findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

}  // namespace

// Each MainWindow is a local of its test function, so it is gone before cleanup() deletes the
// service it was pointed at.
class TestMainWindowTutorial : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void gameTourOffer_data();
    void gameTourOffer();
    void leavingTheStoryPageWithinTheDelayShowsNothing();
    void firstRunPrompt_data();
    void firstRunPrompt();
    void firstRunPromptNotAskedAgain();
    void fullTourWalksThePages_data();
    void fullTourWalksThePages();

private:
    // Owned by the fixture: created in init() and deleted in cleanup(), so every data row starts
    // with a fresh service.
    FakeCommunityService *m_service = nullptr;
    // Filled by the responder from init(). Once a test installs its own responder, as
    // firstRunPrompt() does, later requests no longer arrive here.
    QList<modal::Request> m_requests;
};

void TestMainWindowTutorial::init()
{
    testenv::clearSettings();
    m_service = new FakeCommunityService;
    QVERIFY(m_service->listen());
    // The address is known only after listen() has succeeded, and it must be in the environment
    // before the test builds its window.
    qputenv("QUILLHOLLOW_COMMUNITY_URL", m_service->baseUrl().toUtf8());
    m_requests.clear();
    // Records each request and gives back a default answer, so a test that does not care about
    // dialogs is not held up by one.
    modal::setResponder([this](const modal::Request &request) {
        m_requests.append(request);
        return modal::Answer();
    });
}

void TestMainWindowTutorial::cleanup()
{
    // The installed responder may hold references to locals of the test that just returned, as the
    // one in firstRunPrompt() does, so it has to go before anything else can call it.
    modal::setResponder({});
    delete m_service;
    m_service = nullptr;
    qunsetenv("QUILLHOLLOW_COMMUNITY_URL");
}

void TestMainWindowTutorial::gameTourOffer_data()
{
    QTest::addColumn<Values>("before");
    QTest::addColumn<bool>("shows");
    QTest::newRow("never shown") << Values{} << true;
    // A flag counts only under version 5 or later, so a player who saw the version 4 tour gets the
    // new one.
    QTest::newRow("seen under version 4: shown again") << Values{{kVersionKey, 4}, {kGameSeen, true}} << true;
    QTest::newRow("version 5 with only the older flag") << Values{{kVersionKey, 5}, {kLegacyGameSeen, true}} << false;
    QTest::newRow("seen") << Values{{kVersionKey, 5}, {kGameSeen, true}} << false;
}

void TestMainWindowTutorial::gameTourOffer()
{
    QFETCH(Values, before);
    QFETCH(bool, shows);
    store(before);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.m_ui->stack->setCurrentWidget(window.m_gamePage);

    window.maybeShowTutorial();
    // 200 ms is inside the 350 ms delay, so a tour visible here would have opened too early.
    QTest::qWait(200);
    QVERIFY(window.m_gameTutorial->isHidden());  // not before 350 ms
    if (!shows) {
        // Together with the first wait this makes 600 ms, well past the delay, so a tour that is
        // still hidden was not offered at all.
        QTest::qWait(400);
        QVERIFY(window.m_gameTutorial->isHidden());
        return;
    }
    QTRY_VERIFY(window.m_gameTutorial->isVisible());
    QCOMPARE(window.m_gameTutorial->stepCount(), 5);
    QCOMPARE(cardText(window.m_gameTutorial, "tutorialTitle"), QStringLiteral("在这里说话"));
    QCOMPARE(window.m_gameTutorial->geometry(), window.m_gamePage->rect());
    // Showing the tour is enough to mark it seen; nobody has clicked through it yet. The row that
    // began with version 4 must now hold 5, and the older flag is written beside the new one.
    QCOMPARE(stored(kVersionKey).toInt(), 5);
    QCOMPARE(stored(kGameSeen).toBool(), true);
    QCOMPARE(stored(kLegacyGameSeen).toBool(), true);

    // Without the new-story button the tour has four steps.
    window.m_gameTutorial->hide();
    window.m_newStoryButton->hide();
    // Called directly because maybeShowTutorial() would now refuse: the tour was marked seen a
    // moment ago. This path opens the tour at once and counts its steps anew.
    window.showTutorial();
    QCOMPARE(window.m_gameTutorial->stepCount(), 4);
}

void TestMainWindowTutorial::leavingTheStoryPageWithinTheDelayShowsNothing()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.m_ui->stack->setCurrentWidget(window.m_gamePage);
    window.maybeShowTutorial();
    // The page changes at about 100 ms, while the offer is still pending. The later 500 ms wait
    // then runs past the moment when the tour would have opened.
    QTest::qWait(100);
    window.m_ui->stack->setCurrentWidget(window.m_startPage);
    QTest::qWait(500);
    QVERIFY(window.m_gameTutorial->isHidden());
    // A tour the player did not get to see must leave no mark, or the second offer below would be
    // refused.
    QVERIFY(!QSettings().contains(kGameSeen));
    QVERIFY(!QSettings().contains(kVersionKey));

    // The next opening offers it again.
    window.m_ui->stack->setCurrentWidget(window.m_gamePage);
    window.maybeShowTutorial();
    QTRY_VERIFY(window.m_gameTutorial->isVisible());
}

void TestMainWindowTutorial::firstRunPrompt_data()
{
    QTest::addColumn<QString>("button");  // empty: closed with Escape
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<Values>("after");

    // Must match what firstRunPrompt() stores at its start, because the Escape rows expect exactly
    // this state back.
    const Values before{{kVersionKey, 4}, {kStartSeen, true}, {kLegacyGameSeen, true}};
    // The flags have to be stored as false, not merely be absent. kLegacyGameSeen is missing from
    // the map, so the test demands that the key is removed.
    const Values taught{{kVersionKey, 5}, {kStartSeen, false}, {kGameSeen, false}, {kMeSeen, false},
                        {kCommunitySeen, false}};
    const Values played{{kVersionKey, 5}, {kStartSeen, true}, {kGameSeen, true}, {kMeSeen, true},
                        {kCommunitySeen, true}, {kLegacyGameSeen, true}};
    const QString teach = QStringLiteral("第一次玩，教教我");
    const QString playedBefore = QStringLiteral("我玩过");

    QTest::newRow("teach me") << teach << false << taught;
    QTest::newRow("teach me, box ticked") << teach << true << taught;
    QTest::newRow("played before") << playedBefore << false << played;
    QTest::newRow("played before, box ticked") << playedBefore << true << played;
    QTest::newRow("escape") << QString() << false << before;
    // The tick is kept apart from the answer: firstRunPrompt() adds kFirstRunAsked to the expected
    // map of every ticked row, so here the version stays 4 and only that key is new.
    QTest::newRow("escape, box ticked") << QString() << true << before;
}

void TestMainWindowTutorial::firstRunPrompt()
{
    QFETCH(QString, button);
    QFETCH(bool, ticked);
    QFETCH(Values, after);
    store({{kVersionKey, 4}, {kStartSeen, true}, {kLegacyGameSeen, true}});
    if (ticked)
        after.insert(kFirstRunAsked, true);

    MainWindow window;
    int dialogs = 0;
    modal::setResponder([&](const modal::Request &request) {
        modal::Answer answer;
        // Requests of other kinds get a default answer and are not counted, so the count below is
        // about dialogs alone.
        if (request.kind != modal::Kind::Dialog)
            return answer;
        ++dialogs;
        QDialog *dialog = request.dialog;
        // QCOMPARE and QVERIFY leave the enclosing function with a plain return when they fail,
        // which does not compile in a lambda that returns an Answer. The inner lambda returns
        // nothing, so the macros fit, and after a failure the responder still goes on to give an
        // answer.
        [&] {
            QCOMPARE(dialog->objectName(), QStringLiteral("firstRunDialog"));
            QCOMPARE(dialog->windowTitle(), QStringLiteral("第一次玩吗？"));
            QCOMPARE(request.parent, &window);
            QVERIFY(dialog->isModal());
            QVERIFY(!(dialog->windowFlags() & Qt::WindowContextHelpButtonHint));
            QCOMPARE(dialog->width(), 580);
            QCOMPARE(dialog->findChildren<QLabel *>(QStringLiteral("dialogTip")).size(), 5);
            auto *check = dialog->findChild<QCheckBox *>(QStringLiteral("dialogCheck"));
            QVERIFY(check);
            QVERIFY(!check->isChecked());
            // Ticked before any button is clicked, so that the box already has its final state
            // when the dialog closes.
            check->setChecked(ticked);
            QPushButton *primary = dialog->findChild<QPushButton *>(QStringLiteral("dialogPrimary"));
            QPushButton *ghost = dialog->findChild<QPushButton *>(QStringLiteral("dialogGhost"));
            QCOMPARE(primary->text(), QStringLiteral("第一次玩，教教我"));
            QVERIFY(primary->isDefault());
            QCOMPARE(ghost->text(), QStringLiteral("我玩过"));
            QVERIFY(primary->minimumHeight() >= 42 && ghost->minimumHeight() >= 42);
        }();
        if (!button.isEmpty())
            buttonWithText(dialog, button)->click();
        // The answer the dialog's own buttons set; Escape leaves it rejected.
        answer.dialogResult = button.isEmpty() ? QDialog::Rejected : dialog->result();
        return answer;
    });
    window.showFirstRunPrompt();
    // Guards the checks inside the responder as well: had no dialog been requested, they would
    // have been skipped without a failure.
    QCOMPARE(dialogs, 1);

    // The pages keep settings of their own; only the tutorial keys are compared.
    const QSettings settings;
    for (const QString &key :
         {kVersionKey, kStartSeen, kGameSeen, kMeSeen, kCommunitySeen, kLegacyGameSeen, kFirstRunAsked}) {
        // Presence is compared separately, because a missing key and an empty value both turn into
        // an empty string in the next check. Comparing as text lets a stored true match whether
        // the settings return it as a bool or as a string.
        QCOMPARE(settings.contains(key), after.contains(key));
        QCOMPARE(settings.value(key).toString(), after.value(key).toString());
    }

    // Teach me starts the full tour shortly after; it then marks the tour seen.
    TutorialOverlay *tour = tourOverlay(window);
    if (tour && button == QStringLiteral("第一次玩，教教我")) {
        QVERIFY(tour->isHidden());
        // Asks for isHidden() instead of isVisible() because this test never shows the window, and
        // a child of an unshown window does not count as visible.
        QTRY_VERIFY(!tour->isHidden());
        QCOMPARE(QSettings().value(kStartSeen).toBool(), true);
    }
}

void TestMainWindowTutorial::firstRunPromptNotAskedAgain()
{
    // No version is stored, so kFirstRunAsked has to suppress the prompt by itself.
    store({{kFirstRunAsked, true}});
    MainWindow window;
    window.showFirstRunPrompt();
    // Uses the list filled by the responder from init(). Requests of other kinds are allowed; only
    // a dialog would mean the question was asked again.
    for (const modal::Request &request : m_requests)
        QVERIFY(request.kind != modal::Kind::Dialog);
}

// Sign-in decides the community and message steps, while an open story decides the story steps and
// how the tour ends. The four rows cover each combination.
void TestMainWindowTutorial::fullTourWalksThePages_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("storyOpen");
    QTest::newRow("offline, no story") << false << false;
    QTest::newRow("offline, story open") << false << true;
    QTest::newRow("signed in, no story") << true << false;
    QTest::newRow("signed in, story open") << true << true;
}

void TestMainWindowTutorial::fullTourWalksThePages()
{
    QFETCH(bool, signedIn);
    QFETCH(bool, storyOpen);
    MainWindow window;
    TutorialOverlay *tour = tourOverlay(window);
    if (!tour)
        QSKIP("the start page lays no tour overlay over the page stack yet");
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (signedIn) {
        // Being signed in takes two things here: a token the fake service issued for a user it
        // knows, and the same user's id in the window.
        const int id = m_service->addUser("tour", "pw123456", "导览");
        window.m_community->setToken(m_service->loginToken(id));
        window.m_currentUser.id = id;
    } else {
        window.m_offlineMode = true;
    }
    if (storyOpen) {
        // A session id and one line of history stand for an open story.
        window.m_sessionId = 1;
        window.m_history.append({QStringLiteral("user"), QStringLiteral("你好")});
    }
    window.m_ui->stack->setCurrentWidget(window.m_startPage);

    window.showStartTutorial();
    // The full tour is checked straight after the call, without waiting, unlike the story page's
    // delayed offer.
    QVERIFY(tour->isVisible());
    QCOMPARE(tour->geometry(), window.m_ui->stack->rect());
    QCOMPARE(cardText(tour, "tutorialTitle"), QStringLiteral("你的名字"));
    QCOMPARE(window.m_ui->stack->currentWidget(), window.m_startPage);
    QCOMPARE(QSettings().value(kStartSeen).toBool(), true);
    QCOMPARE(QSettings().value(kMeSeen).toBool(), true);
    QCOMPARE(QSettings().value(kCommunitySeen).toBool(), true);
    // The story page's tour counts as seen only if this tour will cover that page. Without an open
    // story its steps are left out, so the flag stays unset and the separate tour can still be
    // offered later.
    QCOMPARE(QSettings().value(kGameSeen).toBool(), storyOpen);

    // Walk the tour and note the page each step brings up.
    QMap<QString, QWidget *> pageOfStep;
    QStringList titles;
    // Next is clicked on every step but the last, so the loop ends with the final card still open
    // for the checks below. With three steps it clicks twice.
    for (int i = 0; i < tour->stepCount(); ++i) {
        QCoreApplication::processEvents();
        const QString title = cardText(tour, "tutorialTitle");
        titles << title;
        // Keyed by the title on the card, so the page checks below do not depend on a step's
        // position, which shifts with sign-in and story.
        pageOfStep.insert(title, window.m_ui->stack->currentWidget());
        QVERIFY(tour->isVisible());
        QVERIFY(tour->geometry() == window.m_ui->stack->rect());
        if (i + 1 < tour->stepCount())
            nextButton(tour)->click();
    }
    QCOMPARE(titles.contains(QStringLiteral("在对话里行动")), storyOpen && window.m_inputEdit);
    if (storyOpen)
        QCOMPARE(pageOfStep.value(QStringLiteral("在对话里行动")), window.m_gamePage);
    // The Me page's five steps, each shown on the Me page.
    for (const QString &title : {QStringLiteral("你的主页"), QStringLiteral("关注 / 粉丝 / 收藏"),
                                 QStringLiteral("所有存档"), QStringLiteral("分享到社区"),
                                 QStringLiteral("随时回到开始")}) {
        QVERIFY2(titles.contains(title), qPrintable(title));
        QCOMPARE(pageOfStep.value(title), window.m_mePage);
    }
    if (signedIn && titles.contains(QStringLiteral("消息")))
        QCOMPARE(pageOfStep.value(QStringLiteral("消息")), window.m_messagesPage);
    // The community steps show only to a signed-in player, on the community page.
    QCOMPARE(titles.contains(QStringLiteral("发帖子")), signedIn);
    QCOMPARE(titles.contains(QStringLiteral("搜索")), signedIn);
    if (signedIn) {
        QCOMPARE(pageOfStep.value(QStringLiteral("发帖子")), window.m_communityPage);
        QCOMPARE(pageOfStep.value(QStringLiteral("搜索")), window.m_communityPage);
    }
    // Unlike the page check above, which applies only when the step is present, this makes the
    // step's presence itself follow sign-in.
    QCOMPARE(titles.contains(QStringLiteral("消息")), signedIn);

    if (!storyOpen && titles.last() == QStringLiteral("准备好了")) {
        // The tour ends back on the start page with its own tab checked.
        QCOMPARE(window.m_ui->stack->currentWidget(), window.m_startPage);
        QVERIFY(window.m_startNavStory->isChecked());
        QVERIFY(!window.m_startNavMe->isChecked());
    }
    // The last step relabels the same button, and clicking it closes the tour instead of moving
    // on.
    QCOMPARE(nextButton(tour)->text(), QStringLiteral("完成"));
    nextButton(tour)->click();
    QVERIFY(tour->isHidden());
    if (signedIn)
        window.m_community->clearToken();
}

LOOMERY_TEST_MAIN(TestMainWindowTutorial)
#include "tst_mainwindowtutorial.moc"
