// The post view, in which one post of the feed is read in full, and the
// deletion of a post that the view and the feed cards share.
#include "app/mainwindow.h"

#include "app/modal.h"
#include "community/communityactions.h"
#include "community/communitytexts.h"
#include "community/postview.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// Returns -1 without a scroll area, which restoreFeedScroll ignores.
int feedScrollValue(const CommunityPage &page)
{
    return page.feedScroll ? page.feedScroll->verticalScrollBar()->value() : -1;
}

}  // namespace

void MainWindow::openCommunityPost(int postId)
{
    const CommunityPost *listed = m_feedPage.findPost(postId);
    if (!listed) {
        modal::information(this, QStringLiteral("帖子"), postNotListedText());
        return;
    }
    // The listed post is used only up to here. The modal loop below lets feed answers in, and
    // those replace the feed's posts.
    PostView view = buildPostView(this, *listed, communityaction::viewerOf(*this));
    const CommunityPost &post = view.post;
    // The handlers capture the plain ids, not the post, so they do not depend on its lifetime.
    const int id = post.id;
    if (post.authorHasAvatar)
        refreshAvatar(post.authorId, true, post.authorAvatarVersion, view.avatar, 40);
    makeProfileClickable(view.avatar, post.authorId);
    makeProfileClickable(view.author, post.authorId);

    if (view.follow) {
        const int authorId = post.authorId;
        connect(view.follow, &QPushButton::clicked, this, [this, button = view.follow, authorId] {
            communityaction::toggleFollow(*this, button, authorId, nullptr, false);
        });
    }
    connect(view.like, &QPushButton::clicked, this,
            [this, button = view.like, id] { communityaction::toggleLike(*this, button, id, nullptr); });
    connect(view.favorite, &QPushButton::clicked, this,
            [this, button = view.favorite, id] { communityaction::toggleFavorite(*this, button, id, nullptr); });
    if (view.remove) {
        // The delete answer can arrive after the view was closed; the guarded pointer is null by
        // then.
        const QPointer<QDialog> dialog = view.dialog;
        connect(view.remove, &QPushButton::clicked, this, [this, id, dialog] { deleteCommunityPost(id, dialog); });
    }
    if (view.picture)
        communityaction::loadPostPicture(*this, view.picture, id, &communitytext::postViewPictureSize);

    startCommentThread(view);

    // Read before the dialog opens, while the feed is still where the reader left it.
    const int scroll = feedScrollValue(m_feedPage);
    const QPointer<QDialog> dialog = view.dialog;
    modal::exec(dialog);
    // The dialog may already be gone when the loop ends; the guarded pointer is null then, and
    // deleting null does nothing.
    delete dialog.data();
    // Must be set before the refresh, which takes the value and resets it.
    m_feedPage.feedScrollRestore = scroll;
    refreshCommunityFeed();
}

// The feed cards pass null for the dialog, the post view passes itself. On failure the view stays
// open and the feed is not refreshed.
void MainWindow::deleteCommunityPost(int postId, QDialog *dialog)
{
    if (!m_community || postId <= 0)
        return;
    // No is the default button, so pressing Enter does not delete the post.
    if (modal::question(this, QStringLiteral("删除帖子"), QStringLiteral("删除后点赞和评论也会一起消失，确定删除吗？"),
                        QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    const int scroll = feedScrollValue(m_feedPage);
    const QPointer<QDialog> view(dialog);
    m_community->deletePost(postId, [this, view, scroll](bool ok, const QJsonObject &, const QString &error) {
        if (!ok) {
            modal::warning(this, QStringLiteral("删除帖子"), error);
            return;
        }
        // Closing the view ends the modal loop in openCommunityPost, which then refreshes as well.
        // Its request has the higher generation, so the answer to the one started below is dropped
        // if it is still out.
        if (view)
            view->accept();
        m_feedPage.feedScrollRestore = scroll;
        refreshCommunityFeed();
    });
}
