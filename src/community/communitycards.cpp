/*
 * Turns a post or user record into a card's widget tree, and into the stamp by which
 * CommunityPage::showCards tells a changed card from an unchanged one. The builders return a
 * struct of pointers into that tree; the widgets belong to the card, and a pointer left null means
 * the card lacks that part, so callers test it before use. Builders and stamps are kept in step by
 * hand: a field newly drawn on a card must also enter its stamp, or a card already built would
 * keep showing the old value.
 */
#include "community/communitycards.h"

#include "community/communitytexts.h"
#include "community/communitywidgets.h"
#include "ui/displaytext.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using ui::plainLabel;
using ui::pointerButton;

namespace {

QString shownName(const QString &text)
{
    return cutWithEllipsis(text, ShownNameLength);
}

}  // namespace

bool mayDelete(const CardViewer &viewer, int authorId)
{
    return authorId == viewer.id || viewer.isAdmin;
}

// The hash is chained: the viewer's part seeds the author's part, which seeds the post's own. A
// new theme or a change of administrator rights therefore changes the stamp of a post that itself
// stayed the same.
size_t postCardStamp(const CommunityPost &p, const CardViewer &viewer)
{
    const size_t who = qHashMulti(0, viewer.id, viewer.isAdmin, viewer.themeId);
    // The avatar flag and version count although the builder draws initials alone, so a new avatar
    // also gives a new stamp.
    const size_t author = qHashMulti(who, p.authorId, p.author, p.authorHasAvatar, p.authorAvatarVersion,
                                     p.authorLevel, p.authorLevelTitle, p.authorLevelColor, p.authorIsAdmin,
                                     p.following);
    return qHashMulti(author, p.id, p.title, p.body, p.kind, p.tag, p.hasImage, p.favorited, p.likes, p.liked,
                      p.comments, p.createdAt);
}

// Uses the same viewer seed as the post stamp, since the theme colours the initials and the
// viewer's id decides the follow button.
size_t userCardStamp(const CommunityUser &u, const CardViewer &viewer)
{
    const size_t who = qHashMulti(0, viewer.id, viewer.isAdmin, viewer.themeId);
    return qHashMulti(who, u.id, u.username, u.nickname, u.joinedAt, u.hasAvatar, u.avatarVersion, u.isAdmin,
                      u.level, u.levelTitle, u.levelColor, u.following);
}

PostCardWidgets buildPostCardWidgets(QWidget *parent, const CommunityPost &post, const CardViewer &viewer)
{
    PostCardWidgets w;
    w.card = ui::styledBox("communityCard", parent);
    auto *layout = new QVBoxLayout(w.card);
    layout->setContentsMargins(18, 14, 18, 12);
    layout->setSpacing(7);

    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    // Cut once and used for both the initials and the name label, so the two agree.
    const QString author = shownName(post.author);
    w.avatar = ui::initialsAvatar(author, 34, viewer.themeId, w.card);
    top->addWidget(w.avatar, 0, Qt::AlignVCenter);
    auto *names = new QVBoxLayout;
    names->setSpacing(1);
    w.author = plainLabel(author, "commAuthor", w.card);
    names->addLayout(communitywidget::authorNameRow(w.author, post.authorLevel, shownName(post.authorLevelTitle),
                                                    post.authorLevelColor, post.authorIsAdmin, w.card));
    names->addWidget(plainLabel(communitytext::postMetaText(post.kind, post.createdAt), "commMeta", w.card));
    top->addLayout(names);
    top->addStretch(1);
    // An administrator sees both follow and delete on someone else's post; an author sees delete
    // but no follow on their own.
    if (post.authorId != viewer.id) {
        w.follow = pointerButton(communitytext::followText(post.following), "ghostButton", w.card);
        top->addWidget(w.follow, 0, Qt::AlignVCenter);
    }
    layout->addLayout(top);

    // Trimming serves the test alone: a title of blanks gets no label, any other is shown with its
    // spaces.
    if (!post.title.trimmed().isEmpty()) {
        QLabel *title = plainLabel(shownName(post.title), "commTitle", w.card);
        title->setWordWrap(true);
        layout->addWidget(title);
    }

    QWidget *box = ui::styledBox("commContentBox", w.card);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(14, 12, 14, 12);
    boxLayout->setSpacing(8);
    // Two cuts: the first bounds how much text the excerpt has to work through, the second sets
    // what is read on the card. A body of 70000 units goes in as about 60000 and comes out as
    // about 150.
    QLabel *body = plainLabel(communityExcerpt(cutWithEllipsis(post.body, CardBodyLength), 150), "commBody", box);
    body->setWordWrap(true);
    boxLayout->addWidget(body);
    // The fixed size reserves the room at once, so the card keeps its height when the picture
    // replaces the loading text.
    if (post.hasImage) {
        w.picture = plainLabel(QStringLiteral("图片加载中…"), "commPostImage", box);
        w.picture->setFixedSize(CardPictureWidth, CardPictureHeight);
        w.picture->setAlignment(Qt::AlignCenter);
        boxLayout->addWidget(w.picture, 0, Qt::AlignLeft);
    }
    if (!post.tag.trimmed().isEmpty())
        boxLayout->addWidget(communitywidget::tagLabel(shownName(post.tag), box));

    auto *actions = new QHBoxLayout;
    actions->setSpacing(4);
    // The same flag sets the text and the check mark: a liked post with 3 likes starts checked as
    // "♥ 3".
    w.like =
        ui::toggleButton(communitytext::likeText(post.liked, post.likes), "commLike", post.liked, box);
    w.comments = pointerButton(communitytext::commentsText(post.comments), "commAction", box);
    w.favorite =
        ui::toggleButton(communitytext::favoriteText(post.favorited), "commFav", post.favorited, box);
    actions->addWidget(w.like);
    actions->addWidget(w.comments);
    actions->addWidget(w.favorite);
    actions->addStretch(1);
    if (mayDelete(viewer, post.authorId)) {
        w.remove = pointerButton(QStringLiteral("删除"), "dangerAction", box);
        w.remove->setToolTip(QStringLiteral("删除这篇帖子"));
        actions->addWidget(w.remove);
    }
    w.read = pointerButton(QStringLiteral("阅读全文"), "ghostButton", box);
    actions->addWidget(w.read);
    boxLayout->addLayout(actions);
    layout->addWidget(box);
    return w;
}

UserCardWidgets buildUserCardWidgets(QWidget *parent, const CommunityUser &user, const CardViewer &viewer)
{
    UserCardWidgets w;
    w.card = ui::styledBox("communityCard", parent);
    auto *layout = new QHBoxLayout(w.card);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(10);

    // The nickname may be blank, so the fallback to the account name comes before the cut.
    const QString name = shownName(communitytext::userDisplayName(user.nickname, user.username));
    w.avatar = ui::initialsAvatar(name, 36, viewer.themeId, w.card);
    layout->addWidget(w.avatar, 0, Qt::AlignVCenter);

    auto *info = new QVBoxLayout;
    info->setSpacing(2);
    w.name = plainLabel(name, "commAuthor", w.card);
    info->addLayout(
        communitywidget::authorNameRow(w.name, user.level, shownName(user.levelTitle), user.levelColor, user.isAdmin,
                                       w.card));
    info->addWidget(
        plainLabel(communitytext::userMetaText(shownName(user.username), user.joinedAt), "commMeta", w.card));
    // Stretch 1 gives the text column the spare width and pushes the follow button to the right
    // edge.
    layout->addLayout(info, 1);

    if (user.id != viewer.id) {
        w.follow = pointerButton(communitytext::followText(user.following), "ghostButton", w.card);
        layout->addWidget(w.follow, 0, Qt::AlignVCenter);
    }
    return w;
}
