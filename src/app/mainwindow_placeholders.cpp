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

// ---- Chats ----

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

