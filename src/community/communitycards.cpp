#include "community/communitycards.h"

#include "community/communitydisplay.h"
#include "community/communitytexts.h"
#include "story/presentation/avatarhelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Every text on a card comes from the service or another user.
QLabel *plainLabel(const QString &text, const char *objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(objectName));
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QPushButton *cardButton(const QString &text, const char *objectName, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(objectName));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLabel *initialsAvatar(const QString &name, int size, const QString &themeId, QWidget *parent)
{
    QLabel *avatar = plainLabel(avatarInitials(name), "commAvatar", parent);
    avatar->setFixedSize(size, size);
    avatar->setAlignment(Qt::AlignCenter);
    drawInitialAvatar(avatar, size, themeId);
    return avatar;
}

// The name row: name, level badge, the administrator badge, a stretch.
QHBoxLayout *nameRow(QLabel *name, int level, const QString &levelTitle, const QString &levelColor, bool admin,
                     QWidget *card)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(name, 0, Qt::AlignVCenter);
    row->addWidget(makeBadge(communitytext::levelBadgeText(level, levelTitle), levelColor, card), 0, Qt::AlignVCenter);
    if (admin)
        row->addWidget(makeBadge(communitytext::adminBadgeText(), communitytext::adminBadgeColor(), card), 0,
                       Qt::AlignVCenter);
    row->addStretch(1);
    return row;
}

}  // namespace

bool mayDelete(const CardViewer &viewer, int authorId)
{
    return authorId == viewer.id || viewer.isAdmin;
}

PostCardWidgets buildPostCardWidgets(QWidget *parent, const CommunityPost &post, const CardViewer &viewer)
{
    PostCardWidgets w;
    w.card = new QWidget(parent);
    w.card->setObjectName(QStringLiteral("communityCard"));
    w.card->setAttribute(Qt::WA_StyledBackground, true);
    auto *layout = new QVBoxLayout(w.card);
    layout->setContentsMargins(18, 14, 18, 12);
    layout->setSpacing(7);

    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    w.avatar = initialsAvatar(post.author, 34, viewer.themeId, w.card);
    top->addWidget(w.avatar, 0, Qt::AlignVCenter);
    auto *names = new QVBoxLayout;
    names->setSpacing(1);
    w.author = plainLabel(post.author, "commAuthor", w.card);
    names->addLayout(nameRow(w.author, post.authorLevel, post.authorLevelTitle, post.authorLevelColor,
                             post.authorIsAdmin, w.card));
    names->addWidget(plainLabel(communitytext::postMetaText(post.kind, post.createdAt), "commMeta", w.card));
    top->addLayout(names);
    top->addStretch(1);
    if (post.authorId != viewer.id) {
        w.follow = cardButton(communitytext::followText(post.following), "ghostButton", w.card);
        top->addWidget(w.follow, 0, Qt::AlignVCenter);
    }
    layout->addLayout(top);

    if (!post.title.trimmed().isEmpty()) {
        QLabel *title = plainLabel(post.title, "commTitle", w.card);
        title->setWordWrap(true);
        layout->addWidget(title);
    }

    auto *box = new QWidget(w.card);
    box->setObjectName(QStringLiteral("commContentBox"));
    box->setAttribute(Qt::WA_StyledBackground, true);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(14, 12, 14, 12);
    boxLayout->setSpacing(8);
    QLabel *body = plainLabel(communityExcerpt(post.body, 150), "commBody", box);
    body->setWordWrap(true);
    boxLayout->addWidget(body);
    if (post.hasImage) {
        w.picture = plainLabel(QStringLiteral("图片加载中…"), "commPostImage", box);
        w.picture->setFixedSize(CardPictureWidth, CardPictureHeight);
        w.picture->setAlignment(Qt::AlignCenter);
        boxLayout->addWidget(w.picture, 0, Qt::AlignLeft);
    }
    if (!post.tag.trimmed().isEmpty()) {
        QLabel *tag = plainLabel(post.tag, "commTag", box);
        tag->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        boxLayout->addWidget(tag);
    }

    auto *actions = new QHBoxLayout;
    actions->setSpacing(4);
    w.like = cardButton(communitytext::likeText(post.liked, post.likes), "commLike", box);
    w.like->setCheckable(true);
    w.like->setChecked(post.liked);
    w.comments = cardButton(communitytext::commentsText(post.comments), "commAction", box);
    w.favorite = cardButton(communitytext::favoriteText(post.favorited), "commFav", box);
    w.favorite->setCheckable(true);
    w.favorite->setChecked(post.favorited);
    actions->addWidget(w.like);
    actions->addWidget(w.comments);
    actions->addWidget(w.favorite);
    actions->addStretch(1);
    if (mayDelete(viewer, post.authorId)) {
        w.remove = cardButton(QStringLiteral("删除"), "dangerAction", box);
        w.remove->setToolTip(QStringLiteral("删除这篇帖子"));
        actions->addWidget(w.remove);
    }
    w.read = cardButton(QStringLiteral("阅读全文"), "ghostButton", box);
    actions->addWidget(w.read);
    boxLayout->addLayout(actions);
    layout->addWidget(box);
    return w;
}

UserCardWidgets buildUserCardWidgets(QWidget *parent, const CommunityUser &user, const CardViewer &viewer)
{
    UserCardWidgets w;
    w.card = new QWidget(parent);
    w.card->setObjectName(QStringLiteral("communityCard"));
    w.card->setAttribute(Qt::WA_StyledBackground, true);
    auto *layout = new QHBoxLayout(w.card);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(10);

    const QString name = communitytext::userDisplayName(user.nickname, user.username);
    w.avatar = initialsAvatar(name, 36, viewer.themeId, w.card);
    layout->addWidget(w.avatar, 0, Qt::AlignVCenter);

    auto *info = new QVBoxLayout;
    info->setSpacing(2);
    w.name = plainLabel(name, "commAuthor", w.card);
    info->addLayout(nameRow(w.name, user.level, user.levelTitle, user.levelColor, user.isAdmin, w.card));
    info->addWidget(plainLabel(communitytext::userMetaText(user.username, user.joinedAt), "commMeta", w.card));
    layout->addLayout(info, 1);

    if (user.id != viewer.id) {
        w.follow = cardButton(communitytext::followText(user.following), "ghostButton", w.card);
        layout->addWidget(w.follow, 0, Qt::AlignVCenter);
    }
    return w;
}
