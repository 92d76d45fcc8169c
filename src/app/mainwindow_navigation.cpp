/*
 * Switches the pages of one stacked widget and keeps the navigation tabs in step with them. Going
 * home first stops running requests and clears the reply state, then refills the story form,
 * refreshes the session list and send state, and finally fades to the start page. The home and
 * new-chat handlers both take this path, while the login page appears without a fade.
 */
#include "app/mainwindow.h"
#include "app/pagefadeveil.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>

// Asking for the page already shown does nothing, so the fade is not replayed.
void MainWindow::fadeToPage(QWidget *page)
{
    if (!m_ui || !m_ui->stack || !page || m_ui->stack->currentWidget() == page)
        return;
    m_ui->stack->setCurrentWidget(page);
    // The page fades in over the stack's background in 260 ms.
    PageFadeVeil::fadeIn(page, m_ui->stack, 260);
}

void MainWindow::syncNavCheckedToPage()
{
    if (!m_ui || !m_ui->stack)
        return;
    QWidget *current = m_ui->stack->currentWidget();
    // Each page has its own copy of the navigation bar, so a row pairs one page with the tabs that
    // lead to it from all four bars.
    const struct
    {
        QWidget *page;
        QPushButton *tabs[4];
    } kinds[] = {
        {m_startPage, {m_startNavStory, m_meNavStory, m_communityNavStory, m_messagesNavStory}},
        {m_mePage, {m_startNavMe, m_meNavMe, m_communityNavMe, m_messagesNavMe}},
        {m_communityPage, {m_startNavCommunity, m_meNavCommunity, m_communityNavCommunity, m_messagesNavCommunity}},
        {m_messagesPage, {m_startNavMessages, m_meNavMessages, m_communityNavMessages, m_messagesNavMessages}},
    };
    for (const auto &kind : kinds) {
        // When a page outside the table is showing, this is false for every row. The null test
        // keeps an empty stack from matching a page pointer that is still null.
        const bool checked = current && current == kind.page;
        for (QPushButton *tab : kind.tabs) {
            if (tab)
                tab->setChecked(checked);
        }
    }
}

void MainWindow::goHome()
{
    // The request is aborted before m_busy is cleared below, because that flag is what tells
    // whether one is running.
    if (m_busy)
        m_storyLlm.abort();
    // Drops a running story-state request and raises the generation, so a
    // late answer is ignored.
    abortStateRequest();
    m_busy = false;
    m_replyBlockPos = -1;
    m_streamText.clear();

    if (m_inputEdit)
        m_inputEdit->clear();
    hidePageTutorials();

    if (m_startNavStory)
        m_startNavStory->setChecked(true);
    for (QPushButton *tab : {m_startNavMe, m_meNavStory, m_meNavMe}) {
        if (tab)
            tab->setChecked(false);
    }

    // Session id 0 counts as open; only a negative id leaves the form as it is.
    if (m_sessionId >= 0 && m_nameInput && m_personaEdit && m_worldEdit && m_goalEdit) {
        // The setters emit change signals, so the flag stays up until all fields are filled. The
        // preview is then updated once, from the complete form.
        m_fillingForm = true;
        m_nameInput->setText(m_playerName);
        m_personaEdit->setPlainText(m_persona);
        m_worldEdit->setPlainText(m_world);
        m_goalEdit->setPlainText(m_goal);
        if (m_glassPresetButton)
            m_glassPresetButton->setChecked(m_preset == QLatin1String("glass"));
        if (m_blankPresetButton)
            m_blankPresetButton->setChecked(m_preset == QLatin1String("blank"));
        setStoryLength(m_storyLength);
        m_fillingForm = false;
        updateStoryPreview();
    }

    refreshSessionList();
    updateSendState();

    for (QPushButton *tab : {m_startNavMessages, m_meNavMessages, m_communityNavMessages, m_messagesNavStory,
                             m_messagesNavMessages}) {
        if (tab)
            tab->setChecked(false);
    }
    fadeToPage(m_startPage);
    // Focus is set after the switch, when the start page is the current one.
    if (m_nameInput)
        m_nameInput->setFocus();
}

void MainWindow::showAuthPage()
{
    if (!m_authPage || !m_ui || !m_ui->stack)
        return;
    m_ui->stack->setCurrentWidget(m_authPage);
    if (m_loginAccountEdit)
        m_loginAccountEdit->setFocus();
}

void MainWindow::onHomeClicked()
{
    goHome();
}

void MainWindow::onNewChatClicked()
{
    goHome();
}
