/*
 * Builds the moderation dialog's widgets and turns a queue that has been read into rows. The frame
 * comes first, with a loading text and an empty list; once the queue is known, the list is filled
 * section by section with posts, comments and avatars. Every item row is followed by a decision
 * row, whose buttons and result label are returned together with the item's kind and id. The
 * caller connects those buttons, so no request is sent from here.
 */
#include "community/moderationdialog.h"

#include "ui/avatars.h"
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

// Word wrap lets a long text grow in height instead of forcing the column wider.
QLabel *wrapped(const QString &text, const char *objectName, QWidget *parent)
{
    QLabel *label = plainLabel(text, objectName, parent);
    label->setWordWrap(true);
    return label;
}

// An item's "commentRow" box with its layout of the given kind and spacing.
template<typename Layout>
QWidget *itemBox(QWidget *parent, int spacing, Layout **layout)
{
    // The layout's type is deduced from the caller's pointer: a QVBoxLayout stacks the contents, a
    // QHBoxLayout puts them side by side. It is created on the box, which owns it, and handed back
    // through the pointer.
    QWidget *row = ui::styledBox("commentRow", parent);
    *layout = new Layout(row);
    (*layout)->setContentsMargins(12, 8, 12, 8);
    (*layout)->setSpacing(spacing);
    return row;
}

// Shows a post or a comment alike, since the texts were already prepared with their fallbacks and
// excerpt when the queue was read.
QWidget *entryRow(const ReviewEntry &entry, QWidget *parent)
{
    QVBoxLayout *layout = nullptr;
    QWidget *row = itemBox(parent, 3, &layout);
    layout->addWidget(wrapped(entry.title, "commTitle", row));
    layout->addWidget(wrapped(entry.meta, "commMeta", row));
    layout->addWidget(wrapped(entry.body, "commentBody", row));
    return row;
}

// Puts the picture on the left and the nickname above the caption on the right, where the column
// takes the remaining width.
QWidget *avatarRow(const ReviewAvatar &avatar, QWidget *parent)
{
    QHBoxLayout *layout = nullptr;
    QWidget *row = itemBox(parent, 10, &layout);
    auto *picture = new QLabel(row);
    picture->setObjectName(QStringLiteral("commAvatar"));
    // The fixed size keeps the square in place when the picture cannot be decoded, so the names of
    // all avatar rows still line up.
    picture->setFixedSize(kReviewAvatarSide, kReviewAvatarSide);
    picture->setAlignment(Qt::AlignCenter);
    // The label's own pixel ratio is passed on so that the picture is scaled for the screen's real
    // pixels.
    const QPixmap shown = reviewAvatarPixmap(reviewAvatarPicture(avatar.avatarData), picture->devicePixelRatioF());
    if (!shown.isNull())
        picture->setPixmap(shown);
    layout->addWidget(picture, 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->addWidget(plainLabel(avatar.nickname, "commentAuthor", row));
    column->addWidget(plainLabel(avatar.caption, "savesHint", row));
    layout->addLayout(column, 1);
    return row;
}

// The decision row under an item row.
ModerationDecision addDecisionRow(QVBoxLayout *list, QWidget *parent, ReviewKind kind, int id)
{
    // The kind and the id travel with the buttons, because together they name the item when the
    // decision is sent.
    ModerationDecision decision;
    decision.kind = kind;
    decision.id = id;
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    // The widgets get the list's content as parent, since a layout cannot be the parent of a
    // widget. They are destroyed with the content, which clears the guarded pointers.
    decision.approve = pointerButton(QStringLiteral("通过"), "ghostButton", parent);
    decision.reject = pointerButton(QStringLiteral("拒绝"), "dangerAction", parent);
    decision.result = plainLabel(QString(), "savesHint", parent);
    row->addWidget(decision.approve);
    row->addWidget(decision.reject);
    row->addWidget(decision.result);
    row->addStretch(1);
    list->addLayout(row);
    return decision;
}

}  // namespace

// Returns the frame before any data is there. The summary starts with the loading text, and the
// list stays empty until fillModerationList is called with the queue.
ModerationView buildModerationView(QWidget *parent)
{
    ModerationView view;
    QDialog *dialog = ui::modalDialog(parent, "communityDialog", QStringLiteral("审核"), QSize(720, 640));
    view.dialog = dialog;

    auto *outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 12);
    outer->setSpacing(8);

    auto *header = new QWidget(dialog);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(26, 22, 26, 0);
    headerLayout->setSpacing(4);
    headerLayout->addWidget(plainLabel(QStringLiteral("待审核内容"), "communityDialogTitle", header));
    view.summary = wrapped(QStringLiteral("正在加载……"), "savesHint", header);
    headerLayout->addWidget(view.summary);
    outer->addWidget(header);

    QScrollArea *scroll = ui::columnScrollArea(dialog);
    // Created without a parent because the scroll area takes ownership of it in setWidget.
    QWidget *content = ui::styledBox("communityDialogContent", nullptr);
    view.list = new QVBoxLayout(content);
    view.list->setContentsMargins(26, 8, 26, 12);
    view.list->setSpacing(10);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(26, 0, 26, 0);
    buttons->addStretch(1);
    view.close = pointerButton(QStringLiteral("关闭"), "ghostButton", dialog);
    buttons->addWidget(view.close);
    outer->addLayout(buttons);
    // Closing works from the start, even while the queue is still loading or after loading has
    // failed.
    QObject::connect(view.close, &QPushButton::clicked, dialog, &QDialog::accept);
    return view;
}

// Appends to the list and clears nothing, so it is meant for a freshly built view. The decisions
// are collected in the order in which their rows are added.
QList<ModerationDecision> fillModerationList(const ModerationView &view, const ModerationQueue &queue)
{
    QList<ModerationDecision> decisions;
    QVBoxLayout *list = view.list;
    if (!list)
        return decisions;
    QWidget *content = list->parentWidget();
    // Emptiness goes by the counts as sent. If the posts array holds one entry that is not an
    // object, postCount is 1 and posts is empty: the caption appears without a row, and the empty
    // text does not.
    if (queue.isEmpty()) {
        list->addWidget(wrapped(moderationtext::emptyQueue(), "meEmpty", content));
        return decisions;
    }
    auto caption = [&](int count, ReviewKind kind) {
        if (count > 0)
            list->addWidget(plainLabel(moderationtext::sectionCaption(kind), "cardCap", content));
    };
    caption(queue.postCount, ReviewKind::Post);
    for (const ReviewEntry &entry : queue.posts) {
        list->addWidget(entryRow(entry, content));
        decisions.append(addDecisionRow(list, content, entry.kind, entry.id));
    }
    caption(queue.commentCount, ReviewKind::Comment);
    for (const ReviewEntry &entry : queue.comments) {
        list->addWidget(entryRow(entry, content));
        decisions.append(addDecisionRow(list, content, entry.kind, entry.id));
    }
    caption(queue.avatarCount, ReviewKind::Avatar);
    for (const ReviewAvatar &avatar : queue.avatars) {
        list->addWidget(avatarRow(avatar, content));
        decisions.append(addDecisionRow(list, content, ReviewKind::Avatar, avatar.userId));
    }
    // The stretch takes up the spare height, so a short queue stays together at the top.
    list->addStretch(1);
    return decisions;
}

// Scales for the screen while keeping the size in the layout. With a ratio of 1.5 the side is 72 ×
// 1.5 = 108 pixels, shown as 72 units; a ratio below 1 is raised to 1 and gives 72 pixels.
QPixmap reviewAvatarPixmap(const QImage &picture, qreal devicePixelRatio)
{
    if (picture.isNull())
        return QPixmap();
    const qreal ratio = qMax<qreal>(1.0, devicePixelRatio);
    const int side = qRound(kReviewAvatarSide * ratio);
    QPixmap scaled = QPixmap::fromImage(coverImage(picture, QSize(side, side)));
    // Without the ratio on the pixmap, those 108 pixels would count as 108 units and not fit the
    // 72-unit label.
    scaled.setDevicePixelRatio(ratio);
    return scaled;
}
