// The smallest working form of the pages and operations whose own features
// are not built yet: each page exists with its navigation bar and the widgets
// other parts of the window touch. Each feature replaces its entries here.
#include "app/mainwindow.h"

#include "app/modal.h"
#include "account/selfavatarfile.h"
#include "app/navbar.h"
#include "community/postview.h"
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

// ---- Community: comment thread and user profiles ----

void MainWindow::startCommentThread(PostView &view)
{
    // Nothing to caption until the thread loads.
    if (view.commentCaption)
        view.commentCaption->hide();
}

void MainWindow::openShareStoryDialog()
{
    ensureCommunityLogin();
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

