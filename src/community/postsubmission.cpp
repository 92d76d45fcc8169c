/*
 * Holds the parts that submission dialogs share and the sending itself. A dialog is made with
 * makeSubmissionDialog, filled by its builder and closed with addSubmitRow; submitModeratedPost
 * then locks the button, starts the request and returns. The reply handler restores the button and
 * picks one of three ends: error, refusal or accepted.
 */
#include "community/postsubmission.h"

#include "app/mainwindow.h"
#include "app/modal.h"
#include "community/moderationtitles.h"
#include "ui/widgets.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

void showSubmissionError(QLabel *error, const QString &text)
{
    if (!error)
        return;
    error->setText(text);
    error->show();
}

SubmissionDialog makeSubmissionDialog(QWidget *parent, const QString &windowTitle, const QSize &size,
                                      const QString &heading, const QString &intro)
{
    SubmissionDialog d;
    d.dialog = new QDialog(parent);
    d.dialog->setObjectName(QStringLiteral("communityDialog"));
    d.dialog->setWindowTitle(windowTitle);
    d.dialog->setModal(true);
    d.dialog->resize(size);
    d.layout = new QVBoxLayout(d.dialog);
    d.layout->setContentsMargins(24, 20, 24, 20);
    d.layout->setSpacing(10);
    // Heading and introduction go in first, so whatever the caller adds to the returned layout
    // lands below them.
    d.layout->addWidget(ui::plainLabel(heading, "communityDialogTitle", d.dialog));
    QLabel *introLabel = ui::plainLabel(intro, "dialogBody", d.dialog);
    introLabel->setWordWrap(true);
    d.layout->addWidget(introLabel);
    return d;
}

SubmitRow addSubmitRow(QVBoxLayout *layout, QWidget *dialog)
{
    SubmitRow r;
    r.error = ui::plainLabel(QString(), "commError", dialog);
    r.error->setWordWrap(true);
    r.error->hide();
    layout->addWidget(r.error);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    r.cancel = new QPushButton(QStringLiteral("取消"), dialog);
    r.cancel->setObjectName(QStringLiteral("dialogGhost"));
    r.cancel->setMinimumHeight(40);
    r.submit = new QPushButton(QStringLiteral("提交审核"), dialog);
    r.submit->setObjectName(QStringLiteral("dialogPrimary"));
    r.submit->setMinimumHeight(40);
    row->addWidget(r.cancel);
    row->addWidget(r.submit);
    layout->addLayout(row);
    // The search covers the whole tree below the dialog, including the two buttons just made, but
    // only what is already parented there.
    for (QPushButton *button : dialog->findChildren<QPushButton *>())
        button->setAutoDefault(false);
    return r;
}

void submitModeratedPost(MainWindow &window, const ModeratedPost &post, QDialog *dialog, QPushButton *submit,
                         QLabel *error)
{
    // Leaving before the button is touched matters: with no request there would be no answer to
    // enable it again.
    if (!window.m_community)
        return;
    // The user may close the dialog while the request runs. These guards turn null when their
    // widget is destroyed, where plain pointers would dangle in the handler.
    const QPointer<QDialog> dialogGuard(dialog);
    const QPointer<QPushButton> submitGuard(submit);
    const QPointer<QLabel> errorGuard(error);
    QString submitText;
    if (submit) {
        submit->setEnabled(false);
        // The label is read before it is overwritten, so the handler can put back whatever the
        // button said.
        submitText = submit->text();
        submit->setText(moderationWaitingText());
    }
    if (error)
        error->hide();

    MainWindow *w = &window;
    // Copied because post is only a reference, which may be gone by the time the answer arrives.
    const QString acceptedText = post.acceptedText;
    window.m_community->createPost(
        post.title, post.body, post.kind, post.tag,
        [w, dialogGuard, submitGuard, errorGuard, submitText, acceptedText](bool ok, const QJsonObject &reply,
                                                                            const QString &errorText) {
            // Done before the outcome is looked at, so after an error or a refusal the user can
            // change the text and send again.
            if (submitGuard) {
                submitGuard->setEnabled(true);
                submitGuard->setText(submitText);
            }
            if (!ok) {
                showSubmissionError(errorGuard, errorText);
                return;
            }
            // A refusal arrives as a successful request, so ok alone does not mean accepted. It
            // must be caught before the box below, whose title has no wording for it.
            if (moderationRejected(reply)) {
                showSubmissionError(errorGuard, QStringLiteral("未通过审核，原因已发送到「消息」。"));
                w->refreshMessageBadge();
                return;
            }
            // The guard is read after the box rather than before, so a dialog destroyed in the
            // meantime is not accepted.
            modal::information(w, moderationDialogTitle(reply), moderationMessage(reply, acceptedText));
            if (dialogGuard)
                dialogGuard->accept();
        },
        post.picture);
}
