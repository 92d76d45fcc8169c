// The administrators' moderation queue: the waiting posts, comments and
// avatars, each approved or rejected on its own.
#include "app/mainwindow.h"

#include "app/modal.h"
#include "community/moderationdialog.h"

#include <QDialog>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

namespace {

// The buttons are guarded pointers that turn null when their dialog is destroyed, so each one is
// tested before use.
void setDecisionEnabled(const ModerationDecision &decision, bool enabled)
{
    if (decision.approve)
        decision.approve->setEnabled(enabled);
    if (decision.reject)
        decision.reject->setEnabled(enabled);
}

// Sends one decision; its answer touches only this item's widgets, and
// nothing once the dialog is gone.
void decide(CommunityClient *client, const QPointer<QDialog> &dialog, const ModerationDecision &decision,
            bool approve)
{
    // Both buttons are locked before the request goes out, so a second click cannot send another
    // or a contrary decision while the first is pending. Only a failure unlocks them.
    setDecisionEnabled(decision, false);
    client->reviewItem(reviewKindName(decision.kind), decision.id, approve,
                       [dialog, decision, approve](bool ok, const QJsonObject &, const QString &error) {
                           if (!dialog)
                               return;
                           if (!ok) {
                               setDecisionEnabled(decision, true);
                               modal::warning(nullptr, QStringLiteral("审核"), error);
                               return;
                           }
                           // On success the result text takes the place of the two buttons. The
                           // item stays in the list, and the other rows are unaffected.
                           if (decision.result)
                               decision.result->setText(moderationtext::decided(approve));
                           if (decision.approve)
                               decision.approve->hide();
                           if (decision.reject)
                               decision.reject->hide();
                       });
}

}  // namespace

// Shows the queue dialog at once with its loading text and fills it when the pending items arrive
// during the modal loop. Each decision is sent on its own while the dialog stays open.
void MainWindow::openModerationDialog()
{
    if (!m_community || !m_currentUser.isAdmin) {
        modal::information(this, QStringLiteral("审核"), QStringLiteral("只有管理员可以审核。"));
        return;
    }
    // The feed position is read before the dialog opens, for the refresh that follows it. -1
    // stands for having no feed scroll area.
    const int scroll = m_feedPage.feedScroll ? m_feedPage.feedScroll->verticalScrollBar()->value() : -1;

    const ModerationView view = buildModerationView(this);
    const QPointer<QDialog> dialog = view.dialog;
    CommunityClient *client = m_community;
    // The view is captured by value, but its summary and list are plain pointers. They may be used
    // only after the check that the dialog still exists.
    m_community->fetchAdminPending([view, dialog, client](bool ok, const QJsonObject &reply, const QString &error) {
        if (!dialog)
            return;
        if (!ok) {
            view.summary->setText(error);
            return;
        }
        const ModerationQueue queue = readModerationQueue(reply);
        view.summary->setText(moderationtext::summary(queue));
        // Each handler keeps its own copy of the decision, since the returned list is gone after
        // this loop. The dialog as context drops the connections when it is destroyed.
        for (const ModerationDecision &decision : fillModerationList(view, queue)) {
            QObject::connect(decision.approve, &QPushButton::clicked, dialog,
                             [client, dialog, decision] { decide(client, dialog, decision, true); });
            QObject::connect(decision.reject, &QPushButton::clicked, dialog,
                             [client, dialog, decision] { decide(client, dialog, decision, false); });
        }
    });
    modal::exec(dialog);
    delete dialog.data();

    // The feed is reloaded only if the community page is in front. The saved position has to be
    // stored before the refresh that is to use it.
    if (m_communityPage && m_ui->stack->currentWidget() == m_communityPage) {
        m_feedPage.feedScrollRestore = scroll;
        refreshCommunityFeed();
    }
}
