#pragma once

#include "community/communitycards.h"
#include "services/communityrecords.h"

#include <QPointer>

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// The post view: the modal dialog in which one post is read in full, with
// the place of its comment thread (caption, list, reply bar, input row).
struct PostView
{
    CommunityPost post;        // the copy the dialog shows, taken at opening
    QPointer<QDialog> dialog;  // "communityDialog"
    QScrollArea *scroll = nullptr;
    QLabel *avatar = nullptr;  // 40 × 40 initials
    QLabel *author = nullptr;
    QPushButton *follow = nullptr;  // null on the viewer's own post
    QLabel *picture = nullptr;      // null without a picture
    QPushButton *like = nullptr;
    QPushButton *favorite = nullptr;
    QPushButton *remove = nullptr;  // null unless the viewer may delete
    // The comment thread's widgets.
    QLabel *commentCaption = nullptr;  // "cardCap", empty
    QWidget *commentList = nullptr;    // "communityComments"
    QVBoxLayout *commentLayout = nullptr;
    QWidget *replyBar = nullptr;         // "commentReplyBar", hidden
    QLabel *replyHint = nullptr;         // "commentReplyHint"
    QPushButton *cancelReply = nullptr;  // "取消"
    QLineEdit *commentInput = nullptr;   // "commInput", at most 300 characters
    QPushButton *emojiButton = nullptr;  // "☺"
    QPushButton *sendButton = nullptr;   // "发送"
};

// Builds the dialog and its tree for the post, child of parent. Every push
// button it holds has auto-default off, so Enter in the comment input
// presses none. Nothing is connected and no picture is fetched.
PostView buildPostView(QWidget *parent, const CommunityPost &post, const CardViewer &viewer);

// The dialog's title: the post's title, or "帖子" when it is blank.
QString postViewTitle(const CommunityPost &post);

// The help text for a post id that is not in the feed's list.
QString postNotListedText();
