#include "app/mainwindow.h"

#include "theme/themedialog.h"
#include "theme/themestyle.h"

#include <QStackedWidget>
#include <QTextBrowser>

void MainWindow::applyTheme(const QString &themeId)
{
    const QString key = normalizeThemeId(themeId);
    const bool changed = key != m_theme;
    m_theme = key;
    // The transcript is drawn again below; emptied first, its old blocks are
    // not laid out again for the new sheet's fonts on the way.
    if (changed && m_chatView && !m_busy && (!m_history.isEmpty() || m_sessionId > 0))
        m_transcript.setAside();
    // The rows of the community lists carry colours of the theme: they go
    // (at once: none of them asked for this switch) before the new sheet
    // polishes every widget, and the rows in view come back in the new
    // colours after it.
    if (changed) {
        m_feedPage.releaseCards(true);
        m_messagesState.releaseRows(true);
    }
    applyAppTheme(key);
    if (changed) {
        addFeedCards();
        m_messagesState.showRows(m_theme);
    }

    if (m_chatView)
        m_chatView->document()->setDefaultStyleSheet(chatStyleForTheme(key));
    if (changed && m_chatView) {
        if (!m_history.isEmpty()) {
            rebuildChatWithPortraits();
        } else if (m_sessionId > 0) {
            m_transcript.clear();
            appendPrelude();
        }
    }
    if (m_storyCover)
        updateStoryPreview();
    // The Me page is built again in the new colours when it is opened.
    if (m_mePage && m_ui->stack->currentWidget() == m_mePage)
        refreshMePage();
    // Sets the state panel's sheet of the new theme as it redraws.
    renderStatePanel();
    repolishTopLevelDialogs();
}

void MainWindow::openThemeDialog()
{
    runThemeDialog(this, m_theme, [this](const QString &key) { applyTheme(key); });
}
