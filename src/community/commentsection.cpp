/*
 * Runs the comment thread inside an open post view. loadComments fetches the thread,
 * commentsFromReply and groupComments shape it, and renderComments rebuilds the rows from nothing.
 * Reply buttons only change m_target, which sendComment reads when it posts; a successful
 * submission or deletion loads the thread again instead of editing rows in place. Requests and
 * modal boxes can outlast the view, so their callbacks check a QPointer to the section before
 * touching it.
 */
#include "community/commentsection.h"

#include "app/mainwindow.h"
#include "app/modal.h"
#include "community/communityactions.h"
#include "community/communitycards.h"
#include "community/communitywidgets.h"
#include "community/moderationtitles.h"
#include "community/postview.h"
#include "ui/widgets.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using ui::plainLabel;
using ui::pointerButton;

// The dialog becomes the QObject parent, and the view's widgets are borrowed, not owned. Most are
// held as QPointer and turn null when destroyed, which is why the methods test them one by one.
CommentSection::CommentSection(MainWindow &window, const PostView &view)
    : QObject(view.dialog.data()),
      m_window(window),
      m_postId(view.post.id),
      m_scroll(view.scroll),
      m_caption(view.commentCaption),
      m_list(view.commentList),
      m_listLayout(view.commentLayout),
      m_replyBar(view.replyBar),
      m_replyHint(view.replyHint),
      m_input(view.commentInput),
      m_send(view.sendButton)
{
}

void CommentSection::loadComments()
{
    if (!m_window.m_community)
        return;
    if (m_caption)
        m_caption->setText(commenttext::loadingCaption());
    // Each load takes a new number and its answer must still match. If load 2 starts while load 1
    // is out, the answer to 1 finds 1 != 2 and is dropped, whether it succeeded or failed, so it
    // can overwrite neither the rows nor the caption.
    const int generation = ++m_loadGeneration;
    const QPointer<CommentSection> self(this);
    m_window.m_community->fetchComments(
        m_postId, [self, generation](bool ok, const QJsonObject &reply, const QString &error) {
            // A later load (after a send or a delete) has the newer thread.
            if (!self || generation != self->m_loadGeneration)
                return;
            if (!ok) {
                // A failed load changes only the caption; the rows from the previous load stay.
                if (self->m_caption)
                    self->m_caption->setText(commenttext::failedCaption(error));
                return;
            }
            self->renderComments(commentsFromReply(reply));
        });
}

void CommentSection::renderComments(const QList<CommunityComment> &comments)
{
    // m_listLayout is a plain pointer that does not turn null when the layout is destroyed, so the
    // guarded m_list is tested along with it.
    if (!m_list || !m_listLayout)
        return;
    ui::clearWidgets(m_listLayout);
    // The count is of the flat list, replies included: two top-level comments with three replies
    // between them show 5.
    if (m_caption)
        m_caption->setText(commenttext::countCaption(int(comments.size())));
    if (comments.isEmpty()) {
        m_listLayout->addWidget(plainLabel(commenttext::emptyThread(), "meEmpty", m_list));
        return;
    }
    for (const CommentGroup &group : groupComments(comments))
        m_listLayout->addWidget(buildRow(group));
}

QWidget *CommentSection::buildRow(const CommentGroup &group)
{
    const CommunityComment &c = group.comment;
    QWidget *row = ui::styledBox("commentRow", m_list);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(8);

    // The initials are in place from the start, so an author without a picture needs no further
    // step. refreshAvatar gets the same size, 28, as the label was made with.
    QLabel *avatar = ui::initialsAvatar(c.author, 28, m_window.m_theme, row);
    if (c.authorHasAvatar)
        m_window.refreshAvatar(c.authorId, true, c.authorAvatarVersion, avatar, 28);
    m_window.makeProfileClickable(avatar, c.authorId);
    layout->addWidget(avatar, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    QLabel *author = plainLabel(c.author, "commentAuthor", row);
    m_window.makeProfileClickable(author, c.authorId);
    column->addLayout(communitywidget::authorNameRow(author, c.authorLevel, c.authorLevelTitle, c.authorLevelColor,
                                                     c.authorIsAdmin, row));
    // Another user's words: shown as written, never as markup.
    QLabel *body = plainLabel(c.body, "commentBody", row);
    body->setWordWrap(true);
    column->addWidget(body);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(10);
    actions->addWidget(replyButton(row, replyTargetForComment(c)), 0, Qt::AlignVCenter);
    actions->addStretch(1);
    column->addLayout(actions);

    // The reply box is built only when there are replies, so a comment without any shows no empty
    // frame. Each line also receives the top-level comment c, whose id its reply button needs.
    if (!group.replies.isEmpty()) {
        QWidget *box = ui::styledBox("commentReplyBox", row);
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(10, 8, 10, 8);
        boxLayout->setSpacing(6);
        for (const CommunityComment &reply : group.replies)
            boxLayout->addWidget(buildReplyLine(c, reply, box));
        column->addWidget(box);
    }
    layout->addLayout(column, 1);

    // Ownership is judged per author, so a viewer may see the button on a reply and not on the
    // comment above it.
    if (mayDelete(c.authorId))
        layout->addWidget(makeCommentDeleteButton(c, row), 0, Qt::AlignTop);
    return row;
}

QWidget *CommentSection::buildReplyLine(const CommunityComment &topLevel, const CommunityComment &reply, QWidget *box)
{
    auto *line = new QWidget(box);
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    QLabel *text = plainLabel(replyLineText(reply, topLevel.author), "commentReplyText", line);
    text->setWordWrap(true);
    // This replaces the label's interaction flags as a whole, leaving selection by mouse as the
    // only one.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text, 1);
    layout->addWidget(replyButton(line, replyTargetForReply(topLevel, reply)), 0, Qt::AlignTop);
    if (mayDelete(reply.authorId))
        layout->addWidget(makeCommentDeleteButton(reply, line), 0, Qt::AlignTop);
    return line;
}

QPushButton *CommentSection::replyButton(QWidget *parent, const ReplyTargetState &target)
{
    QPushButton *button = pointerButton(QStringLiteral("回复"), "commentReply", parent);
    // Push buttons in a QDialog are auto-default, so Return in the comment input could otherwise
    // click one of them. The delete buttons turn it off for the same reason.
    button->setAutoDefault(false);
    // The target is copied into the lambda, so the button does not depend on the comment list it
    // was built from.
    connect(button, &QPushButton::clicked, this,
            [this, target] { setReplyTarget(target.parentId, target.replyToUserId, target.replyToName); });
    return button;
}

bool CommentSection::mayDelete(int authorId) const
{
    // The leading :: is needed: the member function hides the free function of the same name, and
    // without it the call would not reach that one.
    return ::mayDelete(communityaction::viewerOf(m_window), authorId);
}

void CommentSection::setReplyTarget(int parentId, int userId, const QString &name)
{
    // A new target replaces the old one whole. It is stored before the widgets are updated and
    // does not depend on them being there.
    m_target = {parentId, userId, name};
    if (m_replyHint)
        m_replyHint->setText(commenttext::replyHint(name));
    if (m_replyBar)
        m_replyBar->show();
    if (m_input) {
        m_input->setPlaceholderText(commenttext::replyPlaceholder(name));
        m_input->setFocus(Qt::OtherFocusReason);
    }
}

void CommentSection::clearReplyTarget()
{
    // An empty target has parentId 0, which makes the next comment a top-level one. The typed text
    // is left alone.
    m_target = {};
    if (m_replyBar)
        m_replyBar->hide();
    if (m_replyHint)
        m_replyHint->clear();
    if (m_input)
        m_input->setPlaceholderText(commenttext::inputPlaceholder());
}

QPushButton *CommentSection::makeCommentDeleteButton(const CommunityComment &comment, QWidget *holder)
{
    QPushButton *button = pointerButton(QStringLiteral("删除"), "commentDelete", holder);
    button->setAutoDefault(false);
    const int commentId = comment.id;
    const QPointer<CommentSection> self(this);
    // The id is copied and the button guarded, because a reload can destroy this row while the
    // question or the request is still open.
    connect(button, &QPushButton::clicked, this, [self, commentId, guard = QPointer<QPushButton>(button)] {
        if (modal::question(nullptr, QStringLiteral("删除评论"), QStringLiteral("删除后无法恢复，确定删除这条评论吗？"),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return;
        // The question box runs its own event loop, so the view may have closed before the answer;
        // everything is checked again after it.
        if (!self || !self->m_window.m_community)
            return;
        if (guard)
            guard->setEnabled(false);
        self->m_window.m_community->deleteComment(
            self->m_postId, commentId, [self, guard](bool ok, const QJsonObject &, const QString &error) {
                if (!self)
                    return;
                if (ok) {
                    // On failure the button is enabled again for another try; on success the
                    // thread is fetched and grouped anew.
                    self->loadComments();
                    return;
                }
                if (guard)
                    guard->setEnabled(true);
                modal::warning(nullptr, QStringLiteral("删除评论"), error);
            });
    });
    return button;
}

void CommentSection::sendComment()
{
    if (!m_input || !m_send || !m_window.m_community)
        return;
    // One comment at a time: Return in the input while one is out sends nothing.
    if (!m_send->isEnabled())
        return;
    // Input of blanks alone trims to empty and sends nothing.
    const QString text = m_input->text().trimmed();
    if (text.isEmpty())
        return;
    m_input->setEnabled(false);
    m_send->setEnabled(false);
    // The caption is kept to be put back by the answer. The disabled button doubles as the mark
    // that a comment is out, which the check above relies on.
    const QString sendText = m_send->text();
    m_send->setText(moderationWaitingText());

    const QPointer<CommentSection> self(this);
    m_window.m_community->addComment(
        m_postId, text,
        [self, sendText](bool ok, const QJsonObject &reply, const QString &error) {
            if (!self)
                return;
            // Input and button are restored before the outcome is examined, so every branch below
            // leaves them usable.
            if (self->m_input)
                self->m_input->setEnabled(true);
            if (self->m_send) {
                self->m_send->setEnabled(true);
                self->m_send->setText(sendText);
            }
            // The text and the reply target are both kept after a failure, so the same comment can
            // be sent again.
            if (!ok) {
                modal::warning(nullptr, QStringLiteral("评论"), error);
                return;
            }
            if (moderationRejected(reply)) {
                // The order matters: clearReplyTarget sets the ordinary placeholder, which would
                // overwrite the rejection notice if it ran second.
                self->clearReplyTarget();
                if (self->m_input)
                    self->m_input->setPlaceholderText(commenttext::rejectedPlaceholder());
                self->m_window.refreshMessageBadge();
                return;
            }
            modal::information(nullptr, moderationDialogTitle(reply),
                               moderationMessage(reply, commenttext::submittedText()));
            // The post view may have closed while the box was up.
            if (!self)
                return;
            if (self->m_input)
                self->m_input->clear();
            self->clearReplyTarget();
            self->loadComments();
            if (QScrollArea *scroll = self->m_scroll) {
                // The scroll runs on a later turn of the event loop, with the scroll area as
                // context, so it is dropped if the area is destroyed first.
                QTimer::singleShot(0, scroll, [scroll] {
                    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                });
            }
        },
        m_target.parentId, m_target.replyToUserId);
}
