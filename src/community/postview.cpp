/*
 * Builds the dialog that shows one post in full. A scrolling column holds the header, the post's
 * box and an empty comment list, while the reply bar, the input row and the notice sit below it
 * and stay in view. The post and the viewer decide which optional widgets exist; those left out
 * stay null in the returned PostView. The caller connects the buttons, loads the picture and fills
 * the comments.
 */
#include "community/postview.h"

#include "community/communitytexts.h"
#include "community/communitywidgets.h"
#include "ui/widgets.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using ui::plainLabel;
using ui::pointerButton;

QString postViewTitle(const CommunityPost &post)
{
    // Only the test is trimmed; a title with text is returned as stored.
    return post.title.trimmed().isEmpty() ? QStringLiteral("帖子") : post.title;
}

QString postNotListedText()
{
    return QStringLiteral("这篇内容已不在当前列表，刷新后再试。");
}

PostView buildPostView(QWidget *parent, const CommunityPost &post, const CardViewer &viewer)
{
    PostView v;
    // A copy, so the view keeps its own data even if the caller's post changes or goes away.
    v.post = post;
    auto *dialog = new QDialog(parent);
    // The dialog member is a QPointer and turns null once the dialog is destroyed, while the plain
    // pointers beside it do not. Code that runs later should check it before using any other
    // widget.
    v.dialog = dialog;
    dialog->setObjectName(QStringLiteral("communityDialog"));
    dialog->setModal(true);
    dialog->setWindowTitle(postViewTitle(post));
    dialog->resize(700, 680);

    auto *outer = new QVBoxLayout(dialog);
    // No side margins here, so the scroll area reaches the dialog's edges; each row below brings
    // its own 24 pixels.
    outer->setContentsMargins(0, 0, 0, 12);
    outer->setSpacing(0);

    v.scroll = ui::columnScrollArea(dialog);
    // Made without a parent, as setWidget further down takes ownership. Until then it and its
    // children do not belong to the dialog.
    QWidget *content = ui::styledBox("communityDialogContent", nullptr);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(26, 22, 26, 14);
    column->setSpacing(10);

    // Header: avatar, author with badges and meta, follow.
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    v.avatar = ui::initialsAvatar(post.author, 40, viewer.themeId, content);
    header->addWidget(v.avatar, 0, Qt::AlignVCenter);
    auto *authorColumn = new QVBoxLayout;
    authorColumn->setSpacing(1);
    v.author = plainLabel(post.author, "commAuthor", content);
    authorColumn->addLayout(communitywidget::authorNameRow(v.author, post.authorLevel, post.authorLevelTitle,
                                                           post.authorLevelColor, post.authorIsAdmin, content));
    authorColumn->addWidget(plainLabel(communitytext::postMetaText(post.kind, post.createdAt), "commMeta", content));
    header->addLayout(authorColumn);
    header->addStretch(1);
    // Nobody follows themselves, so the author's own view has no button and users of v.follow must
    // expect null.
    if (viewer.id != post.authorId) {
        v.follow = pointerButton(communitytext::followText(post.following), "ghostButton", content);
        header->addWidget(v.follow, 0, Qt::AlignVCenter);
    }
    column->addLayout(header);

    // The window title falls back to a general word when the title is blank, but the heading is
    // simply left out.
    if (!post.title.trimmed().isEmpty()) {
        QLabel *title = plainLabel(post.title, "communityDialogTitle", content);
        title->setWordWrap(true);
        column->addWidget(title);
    }

    QWidget *box = ui::styledBox("commContentBox", content);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(14, 12, 14, 10);
    boxLayout->setSpacing(8);
    if (!post.tag.trimmed().isEmpty())
        boxLayout->addWidget(communitywidget::tagLabel(post.tag, box));
    QLabel *body = plainLabel(post.body, "communityDialogBody", box);
    body->setWordWrap(true);
    // Lets the reader mark and copy text from the body with the mouse.
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    boxLayout->addWidget(body);
    // The label starts as a loading text, with a minimum height that reserves some room until the
    // caller puts in the picture or another message. Without an image v.picture stays null.
    if (post.hasImage) {
        v.picture = plainLabel(QStringLiteral("图片加载中…"), "commPostImage", box);
        v.picture->setMinimumHeight(100);
        v.picture->setAlignment(Qt::AlignCenter);
        boxLayout->addWidget(v.picture);
    }
    auto *divider = new QFrame(box);
    divider->setObjectName(QStringLiteral("meDivider"));
    divider->setFrameShape(QFrame::NoFrame);
    divider->setFixedHeight(1);
    boxLayout->addWidget(divider);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    // Text and checked state both come from the copied post, so a later change has to update the
    // two together.
    v.like =
        ui::toggleButton(communitytext::likeText(post.liked, post.likes), "commLike", post.liked, box);
    v.favorite =
        ui::toggleButton(communitytext::favoriteText(post.favorited), "commFav", post.favorited, box);
    actions->addWidget(v.like);
    actions->addWidget(v.favorite);
    actions->addStretch(1);
    // mayDelete decides from the viewer and the author's id; v.remove is null when it says no.
    if (mayDelete(viewer, post.authorId)) {
        v.remove = pointerButton(QStringLiteral("删除"), "dangerAction", box);
        actions->addWidget(v.remove);
    }
    boxLayout->addLayout(actions);
    column->addWidget(box);

    // Empty for now; whoever loads the thread sets the caption and adds its rows to commentLayout.
    v.commentCaption = plainLabel(QString(), "cardCap", content);
    column->addWidget(v.commentCaption);
    v.commentList = new QWidget(content);
    v.commentList->setObjectName(QStringLiteral("communityComments"));
    v.commentLayout = ui::listLayout(v.commentList, 8);
    column->addWidget(v.commentList);
    // Takes up the spare height, so a short post stays at the top instead of being spread over the
    // dialog.
    column->addStretch(1);
    // From here on the content is part of the dialog's tree, which the button search at the end
    // depends on.
    v.scroll->setWidget(content);
    outer->addWidget(v.scroll, 1);

    // A child of the dialog rather than of the scrolled content, so the hint stays beside the
    // input however far the thread is scrolled.
    v.replyBar = new QWidget(dialog);
    v.replyBar->setObjectName(QStringLiteral("commentReplyBar"));
    auto *replyLayout = new QHBoxLayout(v.replyBar);
    replyLayout->setContentsMargins(24, 2, 24, 0);
    replyLayout->setSpacing(8);
    v.replyHint = plainLabel(QString(), "commentReplyHint", v.replyBar);
    v.cancelReply = pointerButton(QStringLiteral("取消"), "commentReply", v.replyBar);
    replyLayout->addWidget(v.replyHint);
    replyLayout->addWidget(v.cancelReply);
    replyLayout->addStretch(1);
    // Shown only while a comment is being answered; the hint has no text yet, so it must be set
    // before the bar appears.
    v.replyBar->hide();
    outer->addWidget(v.replyBar);

    QWidget *inputRow = ui::styledBox("communityInputRow", dialog);
    auto *inputLayout = new QHBoxLayout(inputRow);
    inputLayout->setContentsMargins(24, 4, 24, 0);
    inputLayout->setSpacing(8);
    v.commentInput = new QLineEdit(inputRow);
    v.commentInput->setObjectName(QStringLiteral("commInput"));
    v.commentInput->setAccessibleName(QStringLiteral("评论输入"));
    v.commentInput->setPlaceholderText(QStringLiteral("写一句评论……（提交后会先审核）"));
    // The line edit itself stops at 300 characters, so the sender needs no length check of its own
    // for typed text.
    v.commentInput->setMaxLength(300);
    inputLayout->addWidget(v.commentInput, 1);
    v.emojiButton = pointerButton(QStringLiteral("☺"), "emojiButton", inputRow);
    v.emojiButton->setAccessibleName(QStringLiteral("表情"));
    v.emojiButton->setToolTip(QStringLiteral("表情"));
    v.emojiButton->setFixedSize(34, 34);
    inputLayout->addWidget(v.emojiButton);
    v.sendButton = pointerButton(QStringLiteral("发送"), "commSend", inputRow);
    v.sendButton->setAccessibleName(QStringLiteral("发送评论"));
    v.sendButton->setMinimumHeight(40);
    inputLayout->addWidget(v.sendButton);
    outer->addWidget(inputRow);

    QLabel *notice = plainLabel(QStringLiteral("评论会先进入审核，通过后才会公开显示。"), "savesHint", dialog);
    notice->setContentsMargins(24, 0, 24, 10);
    outer->addWidget(notice);

    // Push buttons in a dialog are auto-default from the start, and Enter in the comment input
    // would press one of them. The loop must run after setWidget and after the last button is
    // made: run earlier, it would miss follow, like, favorite and delete, or those of the input
    // row.
    for (QPushButton *button : dialog->findChildren<QPushButton *>())
        button->setAutoDefault(false);
    return v;
}
