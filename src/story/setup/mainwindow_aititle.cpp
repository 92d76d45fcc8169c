// "AI 起名": the title model reads the set-up and proposes a title for the
// start page's title field; without a usable answer a title derived from the
// set-up stands in.
#include "app/mainwindow.h"

#include "story/setup/modeltitle.h"
#include "story/setup/storybackdrop.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

QString trimmedText(const QPlainTextEdit *edit)
{
    return edit ? edit->toPlainText().trimmed() : QString();
}

// The title request ended one way or another: the button is ready again.
// True when the answer still belongs to the form it was asked for; a story
// started or opened since then has written its own title into the field.
bool settleTitleRequest(MainWindow *window)
{
    window->m_aiTitlePending = false;
    if (window->m_aiTitleButton) {
        window->m_aiTitleButton->setEnabled(true);
        window->m_aiTitleButton->setText(TitleTexts::buttonIdle());
    }
    if (window->m_aiTitleStoryGeneration == window->m_storyGeneration)
        return true;
    if (window->m_titleHint)
        window->m_titleHint->setText(TitleTexts::hintIdle());
    return false;
}

// The field may take the answer: the player has not typed another title meanwhile.
bool titleFieldUntouched(const MainWindow *window)
{
    const QString now = window->m_titleInput->text().trimmed();
    return now.isEmpty() || now == window->m_aiTitlePrevious.trimmed();
}

QString derivedTitle(const MainWindow *window)
{
    return storyTitleFor(trimmedText(window->m_personaEdit), trimmedText(window->m_worldEdit));
}

}  // namespace

void MainWindow::requestAiTitle()
{
    if (!m_aiTitleButton || m_aiTitlePending || m_titleLlm.isRunning())
        return;
    const QString userText =
        titleRequestUserText(trimmedText(m_personaEdit), trimmedText(m_worldEdit), trimmedText(m_goalEdit));
    if (userText.isEmpty()) {
        if (m_titleHint)
            m_titleHint->setText(TitleTexts::hintNothingToRead());
        if (m_personaEdit)
            m_personaEdit->setFocus();
        return;
    }
    m_aiTitlePending = true;
    m_aiTitleStoryGeneration = m_storyGeneration;
    m_aiTitlePrevious = m_titleInput ? m_titleInput->text() : QString();
    if (m_titleLlm.endpoint().isEmpty()) {
        // No relay to ask: the client would only play its local stand-in
        // reply, which is no title. The set-up gives one instead.
        onAiTitleFailed(TitleTexts::noRelayReason());
        return;
    }
    m_aiTitleButton->setEnabled(false);
    m_aiTitleButton->setText(TitleTexts::buttonWaiting());
    if (m_titleHint)
        m_titleHint->setText(TitleTexts::hintWaiting());
    m_titleLlm.setSystemPrompt(titleRequestSystemPrompt());
    m_titleLlm.ask({}, userText);
}

void MainWindow::onAiTitleFinished(const QString &full)
{
    const bool wasPending = m_aiTitlePending;
    if (!settleTitleRequest(this) || !wasPending || !m_titleInput)
        return;
    QString title = cleanModelTitle(full);
    if (!title.isEmpty()) {
        if (m_titleHint)
            m_titleHint->setText(TitleTexts::hintDone());
    } else {
        title = derivedTitle(this);
        if (m_titleHint)
            m_titleHint->setText(TitleTexts::hintEmptyAnswer());
    }
    if (titleFieldUntouched(this))
        m_titleInput->setText(title);
    updateStoryPreview();
}

void MainWindow::onAiTitleFailed(const QString &reason)
{
    const bool wasPending = m_aiTitlePending;
    if (!settleTitleRequest(this) || !wasPending || !m_titleInput)
        return;
    if (titleFieldUntouched(this)) {
        m_titleInput->setText(derivedTitle(this));
        updateStoryPreview();
    }
    if (m_titleHint)
        m_titleHint->setText(TitleTexts::hintFailed(reason));
}
