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
