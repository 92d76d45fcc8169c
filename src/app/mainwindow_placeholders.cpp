// The smallest working form of the pages and operations whose own features
// are not built yet: each page exists with its navigation bar and the widgets
// other parts of the window touch. Each feature replaces its entries here.
#include "app/mainwindow.h"

#include "app/modal.h"
#include "account/selfavatarfile.h"
#include "app/navbar.h"
#include "story/presentation/avatarhelpers.h"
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
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

// ---- Community: user profiles ----

void MainWindow::openUserProfileDialog(int userId)
{
    if (userId > 0 && userId == m_currentUser.id)
        openMePage();
}

void MainWindow::openFollowListDialog(bool followers)
{
    Q_UNUSED(followers);
}

void MainWindow::openModerationDialog()
{
    if (!m_community || !m_currentUser.isAdmin)
        modal::information(this, QStringLiteral("审核"), QStringLiteral("只有管理员可以审核。"));
}

// ---- Messages ----
// The messages page itself lives in messages/; what is left here belongs to
// the badge, the notification polling and the notifications dialog.

// Stand-in until the notification polling lands.
void MainWindow::startChatNotifications() {}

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

