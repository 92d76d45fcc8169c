// A first start as a new player meets it, against the fake community
// service: sign-in page, "离线写作", "开 始", the first-run prompt, the
// one-time notice, the update prompt and the tours. One dialog is open at a
// time, and an assistive client walking the accessible tree all along finds
// nothing dangling.

#include "app/mainwindow.h"
#include "app/modal.h"
#include "fakes/fakecommunityservice.h"
#include "platform/updatesignature.h"
#include "support/accessiblewalker.h"
#include "support/testenv.h"
#include "tutorial/tutorialoverlay.h"

#include <QDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>

#include <memory>

namespace {

const QString PromptTitle = QStringLiteral("第一次玩吗？");
const QString NoticeTitle = QStringLiteral("本次优化");
const QString UpdateTitle = QStringLiteral("发现新版本");

QPushButton *buttonWithText(QWidget *parent, const QString &text)
{
    for (QPushButton *button : parent->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

bool anyTourVisible(const MainWindow &window)
{
    for (const TutorialOverlay *overlay : {window.m_gameTutorial, window.m_tourOverlay}) {
        if (overlay && overlay->isVisible())
            return true;
    }
    return false;
}

}  // namespace

class TestFirstStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void oneDialogAtATime();
    void assistiveClientWalksTheWholeStart();

private:
    std::unique_ptr<MainWindow> freshWindow();

    std::unique_ptr<FakeCommunityService> m_service;
};

void TestFirstStart::initTestCase()
{
    // A build that can check downloads, so the update is offered.
    platform::setPinnedUpdatePublicKeyForTesting(platform::ed25519PublicKeyOf(QByteArray(32, '\x17')));
}

void TestFirstStart::init()
{
    testenv::clearSettings();
    m_service = std::make_unique<FakeCommunityService>();
    QVERIFY(m_service->listen());
    qputenv("QUILLHOLLOW_COMMUNITY_URL", m_service->baseUrl().toUtf8());
    m_service->setLatestVersion(QStringLiteral("99.0"), QString(), QStringLiteral("http://127.0.0.1:1/x"));
}

void TestFirstStart::cleanup()
{
    modal::setResponder({});
    m_service.reset();
    qunsetenv("QUILLHOLLOW_COMMUNITY_URL");
}

std::unique_ptr<MainWindow> TestFirstStart::freshWindow()
{
    auto window = std::make_unique<MainWindow>();
    window->m_updateOptions.baseUrl = m_service->baseUrl();
    window->resize(1000, 640);
    window->show();
    return window;
}

// Everything a fresh start has to say comes while the player still reads
// the first-run prompt: the notice is due after 1.5 s, the update check
// answers after 2 s, and a story started meanwhile offers its tour. Each
// waits for the box in front; the tour starts only once all are closed.
void TestFirstStart::oneDialogAtATime()
{
    std::unique_ptr<MainWindow> window = freshWindow();
    int open = 0;
    int mostOpen = 0;
    bool tourUnderBox = false;
    QStringList shown;
    modal::setResponder([&](const modal::Request &request) {
        ++open;
        mostOpen = qMax(mostOpen, open);
        shown.append(request.title);
        tourUnderBox = tourUnderBox || anyTourVisible(*window);
        if (request.title == PromptTitle) {
            window->m_startButton->click();
            QTest::qWait(2600);
            tourUnderBox = tourUnderBox || anyTourVisible(*window);
        }
        --open;
        return modal::Answer();  // closed with Escape: no tutorial key changes
    });

    window->m_offlineButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 3, 15000);
    QCOMPARE(shown, QStringList({PromptTitle, NoticeTitle, UpdateTitle}));
    QCOMPARE(mostOpen, 1);
    QVERIFY(!tourUnderBox);
    QTRY_VERIFY(window->m_gameTutorial->isVisible());
    QCOMPARE(window->m_ui->stack->currentWidget(), window->m_gamePage);

    // Each was shown once.
    QTest::qWait(500);
    QCOMPARE(shown.size(), 3);
}

// The road that crashed a player's program with a screen reader running:
// the client keeps walking the tree while "开 始" swaps the start page for
// the game page and while the first-run prompt runs its loop.
void TestFirstStart::assistiveClientWalksTheWholeStart()
{
    AccessibleWalker client;
    std::unique_ptr<MainWindow> window = freshWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QStringList faults;
    const auto walk = [&](const QString &step) {
        for (const QString &fault : client.walk())
            faults.append(step + QStringLiteral(": ") + fault);
    };

    int prompts = 0;
    modal::setResponder([&](const modal::Request &request) {
        modal::Answer answer;
        walk(QStringLiteral("box ") + request.title);
        if (request.kind == modal::Kind::Dialog && request.dialog) {
            ++prompts;
            // The client walks on while the prompt's loop runs.
            for (int i = 0; i < 12; ++i) {
                QTest::qWait(40);
                walk(QStringLiteral("prompt open"));
            }
            QPushButton *teachMe = buttonWithText(request.dialog, QStringLiteral("第一次玩，教教我"));
            if (teachMe)
                teachMe->click();
            answer.dialogResult = QDialog::Accepted;
        }
        return answer;
    });

    walk(QStringLiteral("sign-in page"));
    window->m_offlineButton->click();
    walk(QStringLiteral("offline"));
    // The start page is long enough to scroll: its area counts a bar that
    // goes out of sight with the page.
    QCOMPARE(QAccessible::queryAccessibleInterface(window->m_startScroll)->childCount(), 2);

    window->m_startButton->click();
    walk(QStringLiteral("start"));
    for (int i = 0; i < 10; ++i) {
        QTest::qWait(60);
        walk(QStringLiteral("story opening"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(prompts, 1, 5000);

    // The full tour the prompt offered walks across the pages.
    QTRY_VERIFY_WITH_TIMEOUT(window->m_tourOverlay->isVisible(), 8000);
    auto *next = window->m_tourOverlay->card()->findChild<QPushButton *>(QStringLiteral("tutorialNext"));
    QVERIFY(next);
    for (int step = 0; step < 20 && window->m_tourOverlay->isVisible(); ++step) {
        next->click();
        QTest::qWait(30);
        walk(QStringLiteral("tour step %1").arg(step + 2));
    }
    QVERIFY(window->m_tourOverlay->isHidden());

    // Home and a second story: the game page is emptied and filled again.
    window->m_ui->stack->setCurrentWidget(window->m_gamePage);
    walk(QStringLiteral("game page"));
    window->m_homeButton->click();
    walk(QStringLiteral("home"));
    window->m_startButton->click();
    walk(QStringLiteral("second story"));
    QTest::qWait(400);
    walk(QStringLiteral("second story settled"));

    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    QVERIFY(client.visited() > 100);
    QVERIFY(client.staleIndexesAsked() > 0);

    // Gone with the window: nothing of it may stay registered.
    window.reset();
    const QStringList afterClose = client.walk();
    QVERIFY2(afterClose.isEmpty(), qPrintable(afterClose.join(QLatin1Char('\n'))));
}

LOOMERY_TEST_MAIN(TestFirstStart)
#include "tst_firststart.moc"
