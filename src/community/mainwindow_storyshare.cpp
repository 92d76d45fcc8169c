// Sharing one of the player's saved stories with the community, whole or as
// an excerpt, as novel prose.
#include "app/mainwindow.h"

#include "app/modal.h"
#include "community/noveltext.h"
#include "community/postsubmission.h"
#include "community/storysharing.h"

#include <QButtonGroup>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>

#include <memory>

// Offers the saved stories in a modal dialog. The chosen story's prose is kept in one shared
// string that the handlers read, either as the whole post or as the starting text for an excerpt.
void MainWindow::openShareStoryDialog()
{
    if (!ensureCommunityLogin())
        return;
    const QList<SessionInfo> sessions = m_db.listSessions();
    if (sessions.isEmpty()) {
        modal::information(this, QStringLiteral("还没有故事"), QStringLiteral("先写完一段故事，再来分享。"));
        return;
    }

    const ShareStoryDialog s = buildShareStoryDialog(this);
    const QPointer<QDialog> dialog(s.dialog);
    // The story that is open in the window is preselected. If it is not among the sessions, row 0
    // stays selected; the list is not empty at this point.
    int selected = 0;
    for (int i = 0; i < sessions.size(); ++i) {
        addStoryShareRow(s.stories, storyShareRow(sessions.at(i)));
        if (sessions.at(i).id == m_sessionId)
            selected = i;
    }
    s.stories->setCurrentRow(selected);

    // The selected story as prose, rebuilt whenever the selection changes.
    auto fullText = std::make_shared<QString>();
    auto rebuild = [this, s, fullText] {
        // A row without a session id above 0 means that no story is selected, and the prose then
        // becomes empty instead of keeping the previous story's text.
        const StoryShareRow row = selectedStoryShareRow(s.stories);
        *fullText = row.sessionId > 0 ? novelFullText(m_db.loadMessages(row.sessionId), row.playerName) : QString();
    };
    // Counts what would be submitted: the trimmed editor text for an excerpt, the full prose
    // otherwise. An editor holding two spaces, "abc" and a newline counts as 3.
    auto updateStatus = [s, fullText] {
        const bool excerpt = s.excerpt->isChecked();
        const qsizetype length = excerpt ? s.editor->toPlainText().trimmed().size() : fullText->size();
        s.status->setText(shareStatusText(selectedStoryShareRow(s.stories).sessionId > 0, excerpt, int(length)));
    };
    // The first selection was made before the signal is connected below, so the prose and the
    // status are computed once by hand.
    rebuild();
    updateStatus();

    // The prose must be rebuilt before the editor and the status use it. In excerpt mode, picking
    // another story replaces whatever was typed in the editor.
    connect(s.stories, &QListWidget::itemSelectionChanged, s.dialog, [s, fullText, rebuild, updateStatus] {
        rebuild();
        if (s.excerpt->isChecked())
            s.editor->setPlainText(*fullText);
        updateStatus();
    });
    connect(s.modes, &QButtonGroup::buttonClicked, s.dialog, [s, fullText, updateStatus] {
        const bool excerpt = s.excerpt->isChecked();
        s.excerptHint->setVisible(excerpt);
        s.editor->setVisible(excerpt);
        s.keepSelection->setVisible(excerpt);
        // The editor is filled only when it is blank, so an excerpt already cut down survives a
        // switch to the whole story and back.
        if (excerpt && s.editor->toPlainText().trimmed().isEmpty() && !fullText->isEmpty())
            s.editor->setPlainText(*fullText);
        updateStatus();
    });
    // textChanged is also emitted when code sets the text, so the length follows both typing and
    // the replacements made by the other handlers.
    connect(s.editor, &QPlainTextEdit::textChanged, s.dialog, updateStatus);
    connect(s.keepSelection, &QPushButton::clicked, s.dialog, [s] {
        const QTextCursor cursor = s.editor->textCursor();
        if (!cursor.hasSelection()) {
            showSubmissionError(s.error, QStringLiteral("先在下面的文本里选中要分享的那一段。"));
            return;
        }
        QString kept = cursor.selectedText();
        // QTextCursor::selectedText separates paragraphs with U+2029 instead of a newline. The
        // replacement restores ordinary line breaks before the text goes back into the editor.
        kept.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        s.editor->setPlainText(kept.trimmed());
        // Removes the message that an earlier click without a selection may have left.
        s.error->hide();
    });
    connect(s.cancel, &QPushButton::clicked, s.dialog, &QDialog::reject);
    connect(s.submit, &QPushButton::clicked, s.dialog, [this, s, fullText] {
        const StoryShareRow row = selectedStoryShareRow(s.stories);
        if (row.sessionId <= 0) {
            showSubmissionError(s.error, QStringLiteral("先选一个故事。"));
            return;
        }
        const bool excerpt = s.excerpt->isChecked();
        // The excerpt is trimmed just as in the status count, so the text that is checked and sent
        // has the length that was displayed.
        const QString body = excerpt ? s.editor->toPlainText().trimmed() : *fullText;
        // An empty result means that the body is acceptable. Any other text is shown as the
        // reason, and nothing is sent.
        const QString problem = shareBodyProblem(body, excerpt);
        if (!problem.isEmpty()) {
            showSubmissionError(s.error, problem);
            return;
        }
        submitModeratedPost(*this,
                            {shareTitle(row.title, excerpt), body, QStringLiteral("work"), QStringLiteral("我的故事"),
                             QByteArray(), QStringLiteral("作品已提交审核，通过后才会出现在社区。")},
                            s.dialog, s.submit, s.error);
    });

    modal::exec(s.dialog);
    // The guarded pointer is null if the dialog has already been destroyed, which makes this
    // delete harmless.
    delete dialog;
}
