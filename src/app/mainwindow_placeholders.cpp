// The smallest working form of the pages and operations whose own features
// are not built yet: each page exists with its navigation bar and the widgets
// other parts of the window touch. Each feature replaces its entries here.
#include "app/mainwindow.h"

#include "app/modal.h"
#include "app/navbar.h"
#include "tutorial/tutorialoverlay.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QWidget *newPage(const QString &name)
{
    auto *page = new QWidget;
    page->setObjectName(name);
    return page;
}

}  // namespace

// ---- Community ----

void MainWindow::buildCommunityPage()
{
    m_communityPage = newPage(QStringLiteral("communityPage"));
    auto *layout = new QVBoxLayout(m_communityPage);
    layout->setContentsMargins(0, 0, 0, 0);
    NavBar nav = buildNavBar(m_communityPage);
    m_communityNavStory = nav.story;
    m_communityNavMe = nav.me;
    m_communityNavCommunity = nav.community;
    m_communityNavMessages = nav.messages;
    auto *theme = new QPushButton(QStringLiteral("主题"), nav.bar);
    theme->setObjectName(QStringLiteral("ghostButton"));
    nav.layout->addWidget(theme);
    layout->addWidget(nav.bar);
    layout->addStretch(1);
    connect(m_communityNavStory, &QPushButton::clicked, this, [this] {
        hidePageTutorials();
        fadeToPage(m_startPage);
        syncNavCheckedToPage();
    });
    connect(m_communityNavMe, &QPushButton::clicked, this, &MainWindow::openMePage);
    connect(m_communityNavCommunity, &QPushButton::clicked, this, [this] { syncNavCheckedToPage(); });
    connect(m_communityNavMessages, &QPushButton::clicked, this, &MainWindow::openMessagesPage);
    connect(theme, &QPushButton::clicked, this, &MainWindow::openThemeDialog);
    m_communityTutorial = new TutorialOverlay(m_communityPage);
    m_ui->stack->addWidget(m_communityPage);
}

void MainWindow::openCommunityPage()
{
    if (!ensureCommunityLogin())
        return;
    hidePageTutorials();
    refreshCommunityFeed();
    refreshMessageBadge();
    fadeToPage(m_communityPage);
    syncNavCheckedToPage();
}

void MainWindow::refreshCommunityFeed()
{
    ++m_feedGeneration;
}

void MainWindow::openCommunityPost(int postId)
{
    Q_UNUSED(postId);
}

void MainWindow::openUserProfileDialog(int userId)
{
    if (userId > 0 && userId == m_currentUser.id)
        openMePage();
}

void MainWindow::openFollowListDialog(bool followers)
{
    Q_UNUSED(followers);
}

void MainWindow::openShareStoryDialog()
{
    ensureCommunityLogin();
}

void MainWindow::openModerationDialog()
{
    if (!m_community || !m_currentUser.isAdmin)
        modal::information(this, QStringLiteral("审核"), QStringLiteral("只有管理员可以审核。"));
}

void MainWindow::makeProfileClickable(QWidget *widget, int userId)
{
    if (!widget || userId <= 0)
        return;
    widget->setCursor(Qt::PointingHandCursor);
    widget->setProperty("profileUserId", userId);
    if (widget->toolTip().isEmpty())
        widget->setToolTip(QStringLiteral("点击查看主页"));
    widget->installEventFilter(this);
}

// ---- Messages ----

void MainWindow::buildMessagesPage()
{
    m_messagesPage = newPage(QStringLiteral("messagesPage"));
    auto *layout = new QVBoxLayout(m_messagesPage);
    layout->setContentsMargins(0, 0, 0, 0);
    NavBar nav = buildNavBar(m_messagesPage);
    m_messagesNavStory = nav.story;
    m_messagesNavMe = nav.me;
    m_messagesNavCommunity = nav.community;
    m_messagesNavMessages = nav.messages;
    layout->addWidget(nav.bar);
    layout->addStretch(1);
    connect(m_messagesNavStory, &QPushButton::clicked, this, [this] {
        fadeToPage(m_startPage);
        syncNavCheckedToPage();
    });
    connect(m_messagesNavMe, &QPushButton::clicked, this, &MainWindow::openMePage);
    connect(m_messagesNavCommunity, &QPushButton::clicked, this, &MainWindow::openCommunityPage);
    connect(m_messagesNavMessages, &QPushButton::clicked, this, [this] { syncNavCheckedToPage(); });
    m_ui->stack->addWidget(m_messagesPage);
}

void MainWindow::openMessagesPage()
{
    if (!m_messagesPage)
        return;
    if (!m_community || !m_community->hasToken() || m_offlineMode) {
        modal::information(this, QStringLiteral("社区未连接"), QStringLiteral("登录社区之后才能看消息。"));
        syncNavCheckedToPage();
        return;
    }
    fadeToPage(m_messagesPage);
    syncNavCheckedToPage();
    refreshMessagesPage();
    if (m_notifyToast)
        m_notifyToast->hide();
    refreshMessageBadge();
}

void MainWindow::refreshMessagesPage() {}
void MainWindow::refreshMessageBadge() {}
void MainWindow::openNotificationsDialog() {}

void MainWindow::positionNotifyToast()
{
    if (!m_notifyToast)
        return;
    m_notifyToast->move(std::max(16, width() - m_notifyToast->width() - 32),
                        std::max(16, height() - m_notifyToast->height() - 104));
}

// ---- Chats ----

void MainWindow::openChatDialog(int peerId, const QString &nickname)
{
    Q_UNUSED(nickname);
    if (peerId <= 0 || peerId == m_currentUser.id)
        return;
    if (!m_community || !m_community->hasToken() || m_offlineMode) {
        modal::information(this, QStringLiteral("社区未连接"), QStringLiteral("登录社区之后才能私聊。"));
        return;
    }
}

void MainWindow::openGroupChat(int groupId, const QString &groupName)
{
    Q_UNUSED(groupName);
    if (groupId <= 0)
        return;
    if (!m_community || !m_community->hasToken() || m_offlineMode) {
        modal::information(this, QStringLiteral("社区未连接"), QStringLiteral("登录社区之后才能群聊。"));
        return;
    }
}

void MainWindow::openCreateGroupDialog() {}

