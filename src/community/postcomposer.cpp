/*
 * Builds the form for a free post and prepares what it sends. buildPostComposer takes the dialog
 * frame from makeSubmissionDialog, fills its layout from top to bottom and closes it with
 * addSubmitRow, returning the widgets for the caller to connect. composedPost cleans the typed
 * texts, and postPictureBytes encodes the cropped picture within the size limit; neither touches
 * the dialog.
 */
#include "community/postcomposer.h"

#include "community/postsubmission.h"
#include "ui/pictures.h"
#include "ui/widgets.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using ui::plainLabel;
using ui::pointerButton;

namespace {

QByteArray encodePostPicture(const QImage &image, int jpegQuality)
{
    // JPEG cannot store transparency, so an image with an alpha channel goes out as PNG, and
    // jpegQuality has no effect on it.
    return image.hasAlphaChannel() ? encodePicture(image, "PNG") : encodePicture(image, "JPEG", jpegQuality);
}

QLineEdit *inputLine(const QString &accessibleName, const QString &placeholder, int maxLength, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("commInput"));
    edit->setAccessibleName(accessibleName);
    edit->setPlaceholderText(placeholder);
    edit->setMaxLength(maxLength);
    return edit;
}

}  // namespace

QByteArray postPictureBytes(const QImage &crop)
{
    if (crop.isNull())
        return QByteArray();
    QByteArray bytes = encodePostPicture(crop, 82);
    // The second pass starts again from the crop, not from the first JPEG, so losses do not add
    // up.
    if (bytes.size() > kPostPictureMaxBytes) {
        QImage smaller = crop;
        // Tested per side, as scaled() would also enlarge: 2400 × 1600 becomes 1200 × 800, while
        // 900 × 700 keeps its size and gains only from the lower JPEG quality.
        if (crop.width() > kPostPictureSecondPassSide || crop.height() > kPostPictureSecondPassSide)
            smaller = crop.scaled(kPostPictureSecondPassSide, kPostPictureSecondPassSide, Qt::KeepAspectRatio,
                                  Qt::SmoothTransformation);
        bytes = encodePostPicture(smaller, 72);
    }
    // An empty result covers a null crop, a failed encoding and a picture still too large alike;
    // the caller cannot tell them apart.
    if (bytes.isEmpty() || bytes.size() > kPostPictureMaxBytes)
        return QByteArray();
    return bytes;
}

ComposedPost composedPost(const QString &title, const QString &body, const QString &tag)
{
    // Title and tag get a default when blank, but the body has none: a body of white space comes
    // back empty, and refusing it is up to the caller.
    ComposedPost post;
    post.body = body.trimmed();
    post.title = title.trimmed();
    if (post.title.isEmpty())
        post.title = QStringLiteral("随手写的一段");
    post.tag = tag.trimmed();
    if (post.tag.isEmpty())
        post.tag = QStringLiteral("随笔");
    return post;
}

PostComposer buildPostComposer(QWidget *parent)
{
    PostComposer c;
    const SubmissionDialog frame = makeSubmissionDialog(
        parent, QStringLiteral("发帖子"), QSize(660, 540), QStringLiteral("发个帖子"),
        QStringLiteral("写点想说的，或者贴一段设定、一个片段，看看别人怎么接。\n"
                       "可以配一张图片；带图片的内容会转人工审核。"));
    c.dialog = frame.dialog;
    QVBoxLayout *layout = frame.layout;
    layout->addSpacing(4);

    // The placeholders go once something is typed: the names stay.
    c.title = inputLine(QStringLiteral("标题"), QStringLiteral("标题（可留空）"), 40, c.dialog);
    layout->addWidget(c.title);
    c.body = new QPlainTextEdit(c.dialog);
    c.body->setObjectName(QStringLiteral("commInput"));
    c.body->setAccessibleName(QStringLiteral("正文"));
    c.body->setPlaceholderText(QStringLiteral("正文……"));
    c.body->setMinimumHeight(230);
    // The stretch of 1 gives the body the spare height when the dialog grows; the other rows keep
    // theirs.
    layout->addWidget(c.body, 1);
    c.tag = inputLine(QStringLiteral("标签"), QStringLiteral("标签（可选，例如：悬疑 · 雨夜）"), 30, c.dialog);
    layout->addWidget(c.tag);

    auto *pictureRow = new QHBoxLayout;
    pictureRow->setSpacing(8);
    c.addPicture = pointerButton(QStringLiteral("添加图片（可选）"), "dialogGhost", c.dialog);
    c.emoji = pointerButton(QStringLiteral("☺ 插入表情"), "dialogGhost", c.dialog);
    c.removePicture = pointerButton(QStringLiteral("移除图片"), "dangerAction", c.dialog);
    // Removal and preview start hidden, as no picture is chosen yet; whoever sets or clears the
    // picture has to show or hide both.
    c.removePicture->hide();
    pictureRow->addWidget(c.addPicture);
    pictureRow->addWidget(c.emoji);
    pictureRow->addWidget(c.removePicture);
    pictureRow->addStretch(1);
    layout->addLayout(pictureRow);

    c.preview = plainLabel(QString(), "commPostImage", c.dialog);
    // The fixed size keeps the form from shifting with the shape of the chosen picture.
    c.preview->setFixedSize(ComposerPreviewWidth, ComposerPreviewHeight);
    c.preview->setAlignment(Qt::AlignCenter);
    c.preview->hide();
    layout->addWidget(c.preview, 0, Qt::AlignLeft);

    // This stays last: addSubmitRow turns auto-default off on the buttons that exist when it runs,
    // so one created later would keep it and could react to Enter.
    const SubmitRow end = addSubmitRow(layout, c.dialog);
    c.error = end.error;
    c.cancel = end.cancel;
    c.submit = end.submit;
    return c;
}
