/*
 * Builds the widget tree of a profile dialog and fills it in later steps. buildProfileView creates
 * the fixed widgets up front, with placeholder texts and hidden action buttons, and hands out
 * pointers to them in a ProfileView. showProfileRecord writes a user record into those same
 * widgets, while showProfilePostsNote and buildProfilePostRow serve the scrolling posts list. The
 * functions keep no state of their own: the ProfileView ties them together. The widgets die with
 * the dialog, and of the view's pointers only the QPointer turns null then, so code that resumes
 * after a wait has to test view.dialog before touching the others.
 */
#include "community/profiledialog.h"

#include "community/communitycards.h"
#include "community/communitytexts.h"
#include "community/userprofile.h"
#include "ui/avatars.h"
#include "ui/badges.h"
#include "ui/displaytext.h"
#include "ui/widgets.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using ui::plainLabel;
using ui::pointerButton;

namespace {

const QString kChatStyle = QStringLiteral(
    "QPushButton#profileChatButton { color:#2f4d70; background:rgba(255,255,255,0.92); border:none; "
    "border-radius:16px; padding:7px 18px; font-size:13px; font-weight:600; }"
    "QPushButton#profileChatButton:hover { background:#ffffff; }");

const QString kFollowStyle = QStringLiteral(
    "QPushButton#profileFollowButton { color:#2f4d70; background:#ffffff; border:none; border-radius:16px; "
    "padding:7px 20px; font-size:13px; font-weight:600; }"
    "QPushButton#profileFollowButton:hover { background:#eaf1f9; }"
    "QPushButton#profileFollowButton:disabled { color:#6a7a8c; background:rgba(255,255,255,0.65); }");

const QString kBackgroundStyle = QStringLiteral(
    "QPushButton#heroAction { color:#ffffff; background:rgba(255,255,255,0.16); border:1px solid "
    "rgba(255,255,255,0.40); border-radius:9px; padding:7px 12px; font-size:12px; font-weight:600; }"
    "QPushButton#heroAction:hover { background:rgba(255,255,255,0.26); border-color:rgba(255,255,255,0.65); "
    "color:#ffffff; }");

const QString kAvatarStyle = QStringLiteral(
    "QLabel#profileAvatar { color:#ffffff; background:rgba(255,255,255,0.18); border:2px solid "
    "rgba(255,255,255,0.92); border-radius:38px; font-size:25px; font-weight:600; }");

// The name and the meta line sit on the banner, which every theme paints
// dark: they are white in all four, as on the Me page's banner.
const QString kNameStyle = QStringLiteral("QLabel#profileName { color:#ffffff; }");
const QString kMetaStyle = QStringLiteral("QLabel#profileMeta { color:rgba(255,255,255,0.78); }");

// Fills a statistic until showProfileRecord writes a number, so that a record still loading is not
// mistaken for a count of 0.
const QString kNoValue = QStringLiteral("—");

// Makes a banner button that starts hidden, because which buttons apply depends on whose record
// arrives; showProfileRecord decides that. objectName has to match the #name selector inside
// style, or the style rules do not reach the button.
QPushButton *heroButton(const QString &text, const char *objectName, const QString &style, QWidget *parent)
{
    QPushButton *button = pointerButton(text, objectName, parent);
    button->setStyleSheet(style);
    // Push buttons inside a QDialog are auto-default, so Enter could press one of them. Turning
    // this off keeps Enter from starting a chat or a follow by accident.
    button->setAutoDefault(false);
    button->hide();
    return button;
}

// A statistic: the value over its caption.
QLabel *addStatBox(QHBoxLayout *row, const QString &caption, QWidget *parent)
{
    QWidget *box = ui::styledBox("profileStatBox", parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(10, 10, 10, 8);
    layout->setSpacing(2);
    QLabel *value = plainLabel(kNoValue, "profileStatValue", box);
    value->setAlignment(Qt::AlignCenter);
    QLabel *cap = plainLabel(caption, "profileStatCap", box);
    cap->setAlignment(Qt::AlignCenter);
    layout->addWidget(value);
    layout->addWidget(cap);
    // The same stretch for each box shares the row's width evenly, however long the numbers get.
    row->addWidget(box, 1);
    // Only the value label is handed back, since the caption is not written again.
    return value;
}

}  // namespace

// Lays out the dialog from top to bottom: banner, status line, statistics, posts list, close
// button. The view comes back with loading texts in place, so it can be shown before any request
// has been answered.
ProfileView buildProfileView(QWidget *parent)
{
    ProfileView v;
    QDialog *dialog = ui::modalDialog(parent, "profileDialog", QStringLiteral("主页"), QSize(560, 700));
    v.dialog = dialog;
    // The close button's accept() leads to this deletion as well, because QDialog deletes itself
    // when it finishes with this attribute set.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFixedWidth(560);

    auto *root = new QVBoxLayout(dialog);
    root->setContentsMargins(20, 18, 20, 16);
    root->setSpacing(12);

    // The banner and what sits on it.
    v.hero = new QLabel(dialog);
    v.hero->setObjectName(QStringLiteral("profileHero"));
    v.hero->setFixedHeight(130);
    v.hero->setAlignment(Qt::AlignCenter);
    // The picture is stretched to the label's size without keeping its proportions, so a pixmap of
    // another shape than the banner appears distorted.
    v.hero->setScaledContents(true);
    auto *heroLayout = new QVBoxLayout(v.hero);
    heroLayout->setContentsMargins(0, 0, 0, 0);
    // The overlay is a child of the banner label, so the buttons and texts are painted over the
    // picture. Its style is bound to its object name to keep the transparent background from
    // spreading to the widgets inside it.
    auto *overlay = new QWidget(v.hero);
    overlay->setObjectName(QStringLiteral("profileHeroOverlay"));
    overlay->setStyleSheet(QStringLiteral("QWidget#profileHeroOverlay { background: transparent; }"));
    heroLayout->addWidget(overlay);
    auto *overlayLayout = new QVBoxLayout(overlay);
    overlayLayout->setContentsMargins(18, 8, 18, 8);
    overlayLayout->setSpacing(0);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(8);
    // The leading stretch pushes the buttons to the right edge. Hidden widgets take no room in a
    // layout, so the row closes up around those that are visible.
    buttonRow->addStretch(1);
    v.chat = heroButton(QStringLiteral("聊天"), "profileChatButton", kChatStyle, overlay);
    v.chat->setToolTip(QStringLiteral("进入私聊"));
    v.follow = heroButton(QStringLiteral("关注"), "profileFollowButton", kFollowStyle, overlay);
    v.background = heroButton(QStringLiteral("更换主页背景"), "heroAction", kBackgroundStyle, overlay);
    buttonRow->addWidget(v.chat, 0, Qt::AlignTop);
    buttonRow->addWidget(v.follow, 0, Qt::AlignTop);
    buttonRow->addWidget(v.background, 0, Qt::AlignTop);
    overlayLayout->addLayout(buttonRow);
    // Takes the spare height of the banner, which holds the buttons at the top and the identity
    // row at the bottom.
    overlayLayout->addStretch(1);

    auto *identity = new QHBoxLayout;
    identity->setSpacing(14);
    v.avatar = plainLabel(QString(), "profileAvatar", overlay);
    v.avatar->setStyleSheet(kAvatarStyle);
    // 76 is twice the border radius of 38px in kAvatarStyle, which makes the label's background
    // and border a circle. Change both together.
    v.avatar->setFixedSize(76, 76);
    v.avatar->setAlignment(Qt::AlignCenter);
    identity->addWidget(v.avatar, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(7);
    v.name = plainLabel(QString(), "profileName", overlay);
    v.name->setStyleSheet(kNameStyle);
    // A level 1 badge in the default colour holds the place until showProfileRecord supplies the
    // user's level, title and colour.
    v.levelBadge = makeBadge(communitytext::levelBadgeText(1, QString()), QString::fromLatin1(kDefaultBadgeColor),
                             overlay);
    v.adminBadge = makeBadge(communitytext::adminBadgeText(), communitytext::adminBadgeColor(), overlay);
    v.adminBadge->hide();
    nameRow->addWidget(v.name, 0, Qt::AlignVCenter);
    nameRow->addWidget(v.levelBadge, 0, Qt::AlignVCenter);
    nameRow->addWidget(v.adminBadge, 0, Qt::AlignVCenter);
    nameRow->addStretch(1);
    texts->addLayout(nameRow);
    v.meta = plainLabel(QString(), "profileMeta", overlay);
    v.meta->setStyleSheet(kMetaStyle);
    v.meta->setWordWrap(true);
    texts->addWidget(v.meta);
    identity->addLayout(texts, 1);
    overlayLayout->addLayout(identity);
    root->addWidget(v.hero);

    // Status line.
    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(8);
    v.status = plainLabel(QStringLiteral("正在加载主页…"), "cardMeta", dialog);
    v.status->setWordWrap(true);
    v.retry = pointerButton(QStringLiteral("重试"), "subtleButton", dialog);
    v.retry->setAutoDefault(false);
    v.retry->hide();
    statusRow->addWidget(v.status, 1);
    statusRow->addWidget(v.retry, 0, Qt::AlignVCenter);
    root->addLayout(statusRow);

    auto *stats = new QHBoxLayout;
    stats->setSpacing(10);
    v.posts = addStatBox(stats, QStringLiteral("作品"), dialog);
    v.following = addStatBox(stats, QStringLiteral("关注"), dialog);
    v.followers = addStatBox(stats, QStringLiteral("粉丝"), dialog);
    v.stories = addStatBox(stats, QStringLiteral("故事"), dialog);
    root->addLayout(stats);

    root->addWidget(plainLabel(QStringLiteral("最近发布"), "cardCap", dialog));

    QScrollArea *scroll = ui::columnScrollArea(dialog);
    v.postsScroll = scroll;
    scroll->setObjectName(QStringLiteral("profilePostsScroll"));
    scroll->setMinimumHeight(170);
    // Has no parent at first: the scroll area takes ownership in setWidget below.
    v.postsHost = new QWidget;
    v.postsHost->setObjectName(QStringLiteral("profilePostsHost"));
    v.postsLayout = new QVBoxLayout(v.postsHost);
    v.postsLayout->setContentsMargins(0, 0, 4, 0);
    v.postsLayout->setSpacing(8);
    // This first note is a QLabel placed directly in the list's layout, which is how
    // showProfilePostsNote finds and removes it later.
    v.postsLayout->addWidget(plainLabel(QStringLiteral("正在加载…"), "cardMeta", v.postsHost));
    // The stretch at the end keeps the rows packed at the top. Rows have to be inserted before it;
    // one added after it would sink to the bottom.
    v.postsLayout->addStretch(1);
    // The host's layout has to exist before this call, as QScrollArea does not show a widget that
    // gets its layout afterwards.
    scroll->setWidget(v.postsHost);
    // Only the posts list has a stretch factor here, so it takes the height that the other parts
    // leave over.
    root->addWidget(scroll, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    v.close = pointerButton(QStringLiteral("关闭"), "subtleButton", dialog);
    v.close->setAutoDefault(false);
    bottom->addWidget(v.close);
    root->addLayout(bottom);
    QObject::connect(v.close, &QPushButton::clicked, dialog, &QDialog::accept);
    return v;
}

// Replaces the current note, if there is one. A note is recognised by being a QLabel directly in
// the layout, so post rows and the stretch stay where they are. This works only as long as no row
// is itself a QLabel.
void showProfilePostsNote(const ProfileView &view, const QString &text)
{
    QVBoxLayout *layout = view.postsLayout;
    // Runs backwards because takeAt(i) moves the later items down by one; the indexes still to be
    // visited stay valid.
    for (int i = layout->count() - 1; i >= 0; --i) {
        QWidget *widget = layout->itemAt(i)->widget();
        // The stretch item has no widget. qobject_cast turns that null pointer into null, so the
        // stretch is passed over.
        if (qobject_cast<QLabel *>(widget)) {
            // takeAt gives up the layout item but not its widget, so the two are freed separately.
            // The label is hidden at once because deleteLater waits for the event loop, and until
            // then the old note would show together with the new one.
            delete layout->takeAt(i);
            widget->hide();
            widget->deleteLater();
        }
    }
    if (text.isEmpty())
        return;
    auto *label = plainLabel(text, "meEmpty", view.postsHost);
    label->setWordWrap(true);
    layout->insertWidget(0, label);
    // A child created after its parent became visible starts out hidden, so the note is shown
    // explicitly.
    label->show();
}

// Can be called again on the same view when a newer record arrives. It leaves the status line, the
// banner picture and the posts list alone.
void showProfileRecord(const ProfileView &view, const CommunityUser &user, bool own)
{
    // The display name is chosen from the full nickname and username and cut only afterwards.
    view.name->setText(cutWithEllipsis(communitytext::userDisplayName(user.nickname, user.username), ShownNameLength));
    styleBadge(view.levelBadge,
               communitytext::levelBadgeText(user.level, cutWithEllipsis(user.levelTitle, ShownNameLength)),
               user.levelColor);
    view.adminBadge->setVisible(user.isAdmin);
    view.meta->setText(profiletext::metaText(cutWithEllipsis(user.username, ShownNameLength), user.joinedAt));
    // Setting a pixmap, even a null one, discards the label's text, so this has to come before the
    // initials. A picture set later replaces them in the same way.
    view.avatar->setPixmap(QPixmap());
    view.avatar->setText(avatarInitials(cutText(user.nickname, ShownNameLength)));
    view.posts->setText(QString::number(user.postsCount));
    view.following->setText(QString::number(user.followingCount));
    view.followers->setText(QString::number(user.followers));
    view.stories->setText(QString::number(user.playedStories));
    view.chat->setVisible(!own);
    view.follow->setVisible(!own);
    view.background->setVisible(own);
    // A fresh record ends any disabled state of the follow button and sets its caption from
    // isFollowing. For the viewer's own record the button is hidden, so its state does not matter.
    if (!own) {
        view.follow->setEnabled(true);
        view.follow->setText(communitytext::followText(user.isFollowing));
    }
}

// Nothing here connects a click or stores the post's id on the row, so the caller has to tie the
// row to its post and put it into the list.
QWidget *buildProfilePostRow(const CommunityPost &post, QWidget *parent)
{
    QWidget *row = ui::styledBox("profilePostRow", parent);
    row->setCursor(Qt::PointingHandCursor);
    row->setToolTip(QStringLiteral("点击查看帖子"));
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(12, 9, 12, 9);
    layout->setSpacing(3);
    // A title taken from the body has already been shortened by postRowTitle, so this cut matters
    // for long real titles.
    QLabel *title = plainLabel(cutWithEllipsis(profiletext::postRowTitle(post.title, post.body), ShownNameLength),
                               "profilePostTitle", row);
    QLabel *meta = plainLabel(profiletext::postRowMeta(post.createdAt, post.likes, post.comments), "commMeta", row);
    for (QLabel *label : {title, meta}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(label);
    }
    return row;
}
