// The comment thread of the post view: its first load and the controls of
// its reply bar and input row.
#include "app/mainwindow.h"

#include "community/commentsection.h"
#include "community/emojimenu.h"
#include "community/postview.h"
#include "theme/thememenu.h"

#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

// Needs a view whose controls are already built. openCommunityPost calls it before the modal loop
// starts, so the handlers are in place when the dialog opens.
void MainWindow::startCommentThread(PostView &view)
{
    if (!view.dialog)
        return;
    auto *thread = new CommentSection(*this, view);
    connect(view.sendButton, &QPushButton::clicked, thread, &CommentSection::sendComment);
    connect(view.commentInput, &QLineEdit::returnPressed, thread, &CommentSection::sendComment);
    connect(view.cancelReply, &QPushButton::clicked, thread, &CommentSection::clearReplyTarget);

    // The menu's handler holds a guarded pointer: once the input is destroyed it reads as null and
    // a late choice does nothing.
    const QPointer<QLineEdit> input(view.commentInput);
    QMenu *emoji = makeEmojiMenu(view.emojiButton, [input](const QString &text) {
        if (!input)
            return;
        insertEmoji(input, text);
        // Choosing from the menu takes the focus away; giving it back lets typing go on.
        input->setFocus(Qt::OtherFocusReason);
    });
    applyMenuTheme(emoji, m_theme);
    connect(view.emojiButton, &QPushButton::clicked, emoji,
            [emoji, button = view.emojiButton] { popUpEmojiMenu(emoji, button); });

    thread->loadComments();
}
