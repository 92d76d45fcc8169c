/*
 * Builds the main window, ends its loading gate and handles its closing. The constructor works in
 * order of need: skeleton and theme, story store, model clients and network, then the pages, and
 * only then the draft, session list and sign-in that fill them. Story replies and title requests
 * use separate clients with their own slots. closeEvent() saves the draft and may hold the close
 * briefly while the service is told that the user is offline.
 */
#include "app/mainwindow.h"

#include "app/modal.h"
#include "services/relayconfig.h"
#include "theme/themepalette.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace {

// The story database lies in the per-user application-data folder; a store
// an earlier run kept beside the executable moves there once. Under the test
// mode of QStandardPaths nothing beside the binaries is touched.
QString storeFilePath()
{
    const QString legacyDir =
        QStandardPaths::isTestModeEnabled() ? QString() : QCoreApplication::applicationDirPath();
    return prepareStorePath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), legacyDir);
}

void setUpForm(MainWindow *window, MainWindowForm *form)
{
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("MainWindow"));
    window->resize(1120, 760);
    form->centralwidget = new QWidget(window);
    form->centralwidget->setObjectName(QStringLiteral("centralwidget"));
    form->rootLayout = new QVBoxLayout(form->centralwidget);
    form->rootLayout->setObjectName(QStringLiteral("rootLayout"));
    form->rootLayout->setSpacing(0);
    form->rootLayout->setContentsMargins(0, 0, 0, 0);
    form->stack = new QStackedWidget(form->centralwidget);
    form->stack->setObjectName(QStringLiteral("stack"));
    form->rootLayout->addWidget(form->stack);
    window->setCentralWidget(form->centralwidget);
    form->statusbar = new QStatusBar(window);
    form->statusbar->setObjectName(QStringLiteral("statusbar"));
    window->setStatusBar(form->statusbar);
    window->setWindowTitle(QCoreApplication::translate("MainWindow", "栎湾扮演者"));
}

// The story and title clients both go through here, so they are set up alike.
void configureModelClient(LLMManager &client)
{
    const RelayConfig relay = relayConfig();
    client.setEndpoint(relay.endpoint);
    client.setAppToken(relay.token);
    client.setModel(relay.model);
}

}  // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent), m_ui(new MainWindowForm)
{
    setUpForm(this, m_ui);

    {
        QSettings settings;
        m_theme = normalizeThemeId(settings.value(QStringLiteral("ui/theme")).toString());
    }

    // The schema is set up only if the store opened. A failure does not stop the constructor; it
    // is reported at its end.
    const bool storeOpened = m_db.open(storeFilePath()) && m_db.initSchema();

    configureModelClient(m_storyLlm);
    connect(&m_storyLlm, &LLMManager::chunk, this, &MainWindow::onLlmChunk);
    connect(&m_storyLlm, &LLMManager::finished, this, &MainWindow::onLlmFinished);
    connect(&m_storyLlm, &LLMManager::failed, this, &MainWindow::onLlmFailed);

    configureModelClient(m_titleLlm);
    // No chunk signal is connected here, as a title is used only once it is complete.
    connect(&m_titleLlm, &LLMManager::finished, this, &MainWindow::onAiTitleFinished);
    connect(&m_titleLlm, &LLMManager::failed, this, &MainWindow::onAiTitleFailed);

    m_network = new QNetworkAccessManager(this);
    m_community = new CommunityClient(m_network, this);

    m_fixedPortraits.insert(QStringLiteral("玻璃"), QStringLiteral(":/assets/glass.png"));

    m_draftTimer = new QTimer(this);
    // Starting a running timer restarts it, so repeated starts within 700 ms lead to a single
    // saveDraft().
    m_draftTimer->setSingleShot(true);
    m_draftTimer->setInterval(700);
    connect(m_draftTimer, &QTimer::timeout, this, &MainWindow::saveDraft);

    // Widget members are null until these builders have run, so the steps that fill the pages come
    // after them.
    buildAuthPage();
    buildStartPage();
    buildGamePage();
    buildMePage();
    buildCommunityPage();
    buildMessagesPage();

    // A random setup is made only when there is no draft to restore, so it cannot overwrite one.
    if (!restoreDraft())
        randomizeSetup();
    refreshSessionList();
    loadCachedSelfAvatar();
    restoreSession();

    // The window's own resizes reach the event filter too.
    installEventFilter(this);

    QTimer::singleShot(2000, this, &MainWindow::checkForUpdates);

    if (!storeOpened) {
        // Say it once, after the window is up; stories of this run are not kept.
        const QString reason = m_db.lastError();
        // The zero timer waits for the event loop, so the modal warning does not block the
        // constructor. Passing the window as context drops the call if the window is gone by then.
        QTimer::singleShot(0, this, [this, reason] {
            modal::warning(this, QStringLiteral("本地存档"),
                           QStringLiteral("存档数据库打不开，这次写的故事不会被保存。\n%1").arg(reason));
        });
    }
}

MainWindow::~MainWindow()
{
    // The form is a plain struct without a QObject parent, so it is deleted by hand; the widgets
    // it points to belong to the window.
    delete m_ui;
    m_ui = nullptr;
}

void MainWindow::timerEvent(QTimerEvent *event)
{
    // An id of 0 means that no gate timer is running; other timers go to the base class.
    if (m_gateTimerId != 0 && event->timerId() == m_gateTimerId) {
        // A timer of this kind repeats until it is killed.
        killTimer(m_gateTimerId);
        m_gateTimerId = 0;
        m_gateShown = false;
        // Both waits are dropped whether or not they were met, so the gate ends when the timer
        // fires.
        m_worldPending = false;
        m_avatarPending = false;
        if (m_loadOverlay)
            m_loadOverlay->hide();
        updateSendState();
        if (!m_storyFinished && m_inputEdit)
            m_inputEdit->setFocus();
        return;
    }
    QMainWindow::timerEvent(event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A second close while the first waits for the service changes nothing;
    // the first one finishes the close.
    if (m_closing) {
        event->ignore();
        return;
    }
    saveDraft();
    if (m_community && m_community->hasToken() && !m_offlineMode) {
        // Set before the nested loop starts, because that loop still delivers events, another
        // close among them.
        m_closing = true;
        auto *loop = new QEventLoop(this);
        // The answer may come after the loop is deleted, for example at 900 ms; the guard is null
        // by then and the callback does nothing.
        QPointer<QEventLoop> guard(loop);
        // Limits the wait to 700 ms. With the loop as context, the timer's call is dropped once an
        // earlier answer has ended and deleted the loop.
        QTimer::singleShot(700, loop, &QEventLoop::quit);
        m_community->setPresenceOffline([guard](bool, const QJsonObject &, const QString &) {
            if (guard)
                guard->quit();
        });
        loop->exec();
        delete loop;
        m_closing = false;
    }
    QMainWindow::closeEvent(event);
    event->accept();
}
