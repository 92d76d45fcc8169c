#pragma once

#include "community/moderationqueue.h"

#include <QList>
#include <QPixmap>
#include <QPointer>

class QDialog;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The queue dialog's widget tree: a header with the summary, the scrolling
// list of waiting items, each followed by its decision row, and "关闭".

struct ModerationView
{
    QPointer<QDialog> dialog;  // "communityDialog", modal, 720 × 640
    QLabel *summary = nullptr;  // "正在加载……", then the counts or the error
    QVBoxLayout *list = nullptr;  // the content list
    QPushButton *close = nullptr;  // "关闭", accepts the dialog
};

// The decision row of one item; the pointers go null with the dialog.
struct ModerationDecision
{
    ReviewKind kind = ReviewKind::Post;
    int id = 0;  // the post's or comment's id, the user's for an avatar
    QPointer<QPushButton> approve;  // "通过"
    QPointer<QPushButton> reject;   // "拒绝"
    QPointer<QLabel> result;        // empty until decided
};

// Builds the dialog, child of parent. Nothing is connected.
ModerationView buildModerationView(QWidget *parent);

// Fills the list from the queue: the empty text, or per non-empty array its
// caption and one item row with its decision row per entry, then a stretch.
// Returns the decision rows in list order.
QList<ModerationDecision> fillModerationList(const ModerationView &view, const ModerationQueue &queue);

// Side of the square a waiting avatar is shown in.
inline constexpr int kReviewAvatarSide = 72;

// The middle of the picture that fills the avatar square, scaled to it (aspect
// kept, the overflow of the longer side cut off before scaling) at the device
// pixel ratio; null for a null picture.
QPixmap reviewAvatarPixmap(const QImage &picture, qreal devicePixelRatio);
