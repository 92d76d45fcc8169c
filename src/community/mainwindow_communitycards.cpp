// The feed's post cards and the search's user cards, and the widgets that
// open a user's profile when clicked.
#include "app/mainwindow.h"

#include "community/communityactions.h"
#include "community/communitycards.h"
#include "ui/lazyrows.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

QSize cardPictureSize(const QSize &picture)
{
    return picture.scaled(CardPictureWidth, CardPictureHeight, Qt::KeepAspectRatio);
}

}  // namespace

QWidget *MainWindow::buildCommunityCard(const CommunityPost &post)
{
    const PostCardWidgets w = buildPostCardWidgets(m_feedPage.communityFeed, post, communityaction::viewerOf(*this));
    if (post.authorHasAvatar)
        refreshAvatar(post.authorId, true, post.authorAvatarVersion, w.avatar, 34);
    makeProfileClickable(w.avatar, post.authorId);
    makeProfileClickable(w.author, post.authorId);

    const int id = post.id;
    const int authorId = post.authorId;
    // A card whose button was used shows more than its post said: the next
    // refresh builds it again from the answer.
    const QString key = QString::number(id);
    auto used = [this, key] {
        if (m_feedPage.feedRows)
            m_feedPage.feedRows->markStale(key);
    };
    if (w.follow) {
        connect(w.follow, &QPushButton::clicked, this, [this, button = w.follow, authorId, used] {
            used();
            communityaction::toggleFollow(*this, button, authorId, this, true);
        });
    }
    connect(w.like, &QPushButton::clicked, this, [this, button = w.like, id, used] {
        used();
        communityaction::toggleLike(*this, button, id, this);
    });
    connect(w.favorite, &QPushButton::clicked, this, [this, button = w.favorite, id, used] {
        used();
        communityaction::toggleFavorite(*this, button, id, this);
    });
    // The post view and the delete question run modal loops of their own:
    // they start from the event loop, not inside the card's click.
    auto openPost = [this, id] { QTimer::singleShot(0, this, [this, id] { openCommunityPost(id); }); };
    connect(w.comments, &QPushButton::clicked, this, openPost);
    connect(w.read, &QPushButton::clicked, this, openPost);
    if (w.remove) {
        connect(w.remove, &QPushButton::clicked, this,
                [this, id] { QTimer::singleShot(0, this, [this, id] { deleteCommunityPost(id, nullptr); }); });
    }
    if (w.picture)
        communityaction::loadPostPicture(*this, w.picture, id, &cardPictureSize);
    return w.card;
}

QWidget *MainWindow::buildCommunityUserCard(const CommunityUser &user)
{
    QWidget *parent = m_feedPage.relatedUsersList ? m_feedPage.relatedUsersList : m_feedPage.communityFeed;
    const UserCardWidgets w = buildUserCardWidgets(parent, user, communityaction::viewerOf(*this));
    if (user.hasAvatar)
        refreshAvatar(user.id, true, user.avatarVersion, w.avatar, 36);
    makeProfileClickable(w.avatar, user.id);
    makeProfileClickable(w.name, user.id);
    if (w.follow) {
        const int userId = user.id;
        connect(w.follow, &QPushButton::clicked, this, [this, button = w.follow, userId] {
            if (m_feedPage.relatedRows)
                m_feedPage.relatedRows->markStale(QString::number(userId));
            communityaction::toggleFollow(*this, button, userId, this, true);
        });
    }
    return w.card;
}

void MainWindow::makeProfileClickable(QWidget *widget, int userId)
{
    if (!widget || userId <= 0)
        return;
    widget->setCursor(Qt::PointingHandCursor);
    widget->setProperty("profileUserId", userId);
    if (widget->toolTip().isEmpty())
        widget->setToolTip(QStringLiteral("点击查看主页"));
    widget->installEventFilter(this);
}
