// The saved stories: the start page's continue-last button, the Me page
// list's context menu, a story's information dialog and its deletion.
#include "app/mainwindow.h"

#include "account/playerdisplayname.h"
#include "app/modal.h"
#include "story/setup/savedstories.h"
#include "theme/thememenu.h"
#include "ui/textescape.h"

#include <QAction>
#include <QDialog>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBrowser>

#include <algorithm>

void MainWindow::refreshSessionList()
{
    if (!m_continueButton)
        return;
    const QList<SessionInfo> sessions = m_db.listSessions();
    if (sessions.isEmpty()) {
        m_continueButton->hide();
        return;
    }
    // The title is the player's or an imported file's: an "&" in it is text.
    m_continueButton->setText(escapeMnemonic(continueButtonText(sessions.first().title)));
    m_continueButton->show();
}

void MainWindow::onMeSaveMenu(const QPoint &pos)
{
    if (!m_sessionList)
        return;
    QListWidgetItem *item = m_sessionList->itemAt(pos);
    const int id = item ? item->data(Qt::UserRole).toInt() : 0;
    if (id <= 0)
        return;

    // The list may be rebuilt while the menu is open (its items with it):
    // the menu belongs to the window, and the story is found again by id.
    const QPointer<QMenu> menu = new QMenu(this);
    applyMenuTheme(menu, m_theme);
    QAction *info = menu->addAction(QStringLiteral("查看信息"));
    QAction *open = menu->addAction(QStringLiteral("读取存档"));
    QAction *exportFile = menu->addAction(QStringLiteral("导出存档…"));
    menu->addSeparator();
    QAction *remove = menu->addAction(QStringLiteral("删除存档…"));

    QAction *chosen = modal::execMenu(menu, m_sessionList->viewport()->mapToGlobal(pos));
    if (!menu)
        return;
    menu->deleteLater();
    if (!chosen)
        return;
    if (chosen == info)
        showSessionInfo(id);
    else if (chosen == open)
        openSession(id);
    else if (chosen == exportFile)
        exportSessionToFile(id);
    else if (chosen == remove)
        deleteSessionWithConfirm(id);
}

void MainWindow::showSessionInfo(int sessionId)
{
    SessionInfo info;
    if (!m_db.loadSession(sessionId, info)) {
        modal::warning(this, sessionInfoBoxTitle(), vanishedSessionText());
        refreshMePage();
        return;
    }
    const int count = std::max(0, m_db.countMessages(sessionId));
    const QPointer<QDialog> dialog = createSessionInfoDialog(this, info, count, playerDisplayName());
    const int result = modal::exec(dialog);
    delete dialog.data();
    if (result == QDialog::Accepted)
        openSession(sessionId);
}

void MainWindow::deleteSessionWithConfirm(int sessionId)
{
    SessionInfo info;
    m_db.loadSession(sessionId, info);
    if (modal::question(this, deleteSessionBoxTitle(), deleteSessionQuestion(info.title)) != QMessageBox::Yes)
        return;
    m_db.deleteSession(sessionId);

    if (sessionId == m_sessionId && m_sessionId >= 0) {
        // Nothing of the deleted story may answer or be saved afterwards.
        resetOpenStory();
        m_sessionId = -1;
        clearStoryState();
        if (m_chatView)
            m_chatView->clear();
        if (m_ui && m_ui->stack && m_startPage)
            m_ui->stack->setCurrentWidget(m_startPage);
        syncNavCheckedToPage();
    }
    refreshSessionList();
    refreshMePage();
}
