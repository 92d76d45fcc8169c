// The composer of a free post: text, tag, one picture and emoji, sent for
// moderation.
#include "app/mainwindow.h"

#include "app/modal.h"
#include "community/emojimenu.h"
#include "community/postcomposer.h"
#include "community/postsubmission.h"
#include "theme/thememenu.h"
#include "ui/imagecropdialog.h"
#include "ui/pictures.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <memory>

namespace {

// Asks for a picture, crops it and encodes it; the composer's picture and
// preview change only when all of that worked.
void attachPicture(const PostComposer &c, QByteArray &picture)
{
    const QString path = modal::openFileName(c.dialog, QStringLiteral("选择图片"), QString(),
                                             QStringLiteral("图片 (*.png *.jpg *.jpeg *.webp *.bmp)"));
    // A cancelled file choice, like a cancelled crop below, leaves an earlier picture and its
    // preview as they were.
    if (path.isEmpty())
        return;
    const QImage image = readPickedPicture(path);
    if (image.isNull()) {
        showSubmissionError(c.error, QStringLiteral("这张图片打不开，换一张试试。"));
        return;
    }
    const QImage crop = ImageCropDialog::crop(c.dialog, image, 1.5, QStringLiteral("裁切配图"), 1600);
    if (crop.isNull())
        return;
    // Encoded into a local first: an empty result means a refusal, and the picture attached before
    // must survive it.
    const QByteArray bytes = postPictureBytes(crop);
    if (bytes.isEmpty()) {
        showSubmissionError(c.error, QStringLiteral("图片太大了，换一张小一点的（不超过 900 KB）。"));
        return;
    }
    picture = bytes;
    QPixmap shown;
    // The preview is decoded from the encoded bytes, so it shows the picture as it will be sent.
    shown.loadFromData(bytes);
    // Scales to physical pixels to stay sharp on dense screens. For a 150 × 100 label at ratio 2
    // the picture is fitted into 300 × 200 pixels, and setting the ratio on it makes it draw
    // within 150 × 100 again.
    const qreal ratio = qMax<qreal>(1.0, c.preview->devicePixelRatioF());
    shown = shown.scaled(c.preview->size() * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    shown.setDevicePixelRatio(ratio);
    c.preview->setPixmap(shown);
    c.preview->show();
    c.removePicture->show();
    // Removes the message an earlier failed attempt may have left.
    c.error->hide();
}

}  // namespace

void MainWindow::openCommunityComposer()
{
    if (!ensureCommunityLogin())
        return;
    const PostComposer c = buildPostComposer(this);
    const QPointer<QDialog> dialog(c.dialog);
    // The picture lives as long as the dialog's handlers, which share it.
    auto picture = std::make_shared<QByteArray>();

    // The emoji handler checks this guarded pointer, so it does nothing once the text field is
    // destroyed.
    const QPointer<QPlainTextEdit> body = c.body;
    QMenu *emoji = makeEmojiMenu(c.emoji, [body](const QString &text) {
        if (!body)
            return;
        body->insertPlainText(text);
        body->setFocus(Qt::OtherFocusReason);
    });
    applyMenuTheme(emoji, m_theme);
    connect(c.emoji, &QPushButton::clicked, emoji, [emoji, button = c.emoji] { popUpEmojiMenu(emoji, button); });

    connect(c.cancel, &QPushButton::clicked, c.dialog, &QDialog::reject);
    // The composer's pointers are captured by value, and the dialog is the context object: the
    // connection ends with the dialog, so the pointers are not used after it.
    connect(c.addPicture, &QPushButton::clicked, c.dialog, [c, picture] { attachPicture(c, *picture); });
    connect(c.removePicture, &QPushButton::clicked, c.dialog, [c, picture] {
        // Emptying the shared bytes is what takes the picture out of the post; the lines below
        // only bring the dialog in line.
        picture->clear();
        c.preview->clear();
        c.preview->hide();
        c.removePicture->hide();
    });
    connect(c.submit, &QPushButton::clicked, c.dialog, [this, c, picture] {
        const ComposedPost post = composedPost(c.title->text(), c.body->toPlainText(), c.tag->text());
        // The check looks at the body composedPost returns, which is the one submitted, not at the
        // raw text of the field.
        if (post.body.isEmpty()) {
            showSubmissionError(c.error, QStringLiteral("正文还没写。"));
            return;
        }
        // The picture is read at the moment of the click, so the post carries the last one
        // attached, or empty bytes if there is none or it was removed.
        submitModeratedPost(*this,
                            {post.title, post.body, QStringLiteral("post"), post.tag, *picture,
                             QStringLiteral("帖子已提交审核，通过后才会出现在社区。")},
                            c.dialog, c.submit, c.error);
    });

    modal::exec(c.dialog);
    // Deleted through the guarded pointer, which is null if the dialog was destroyed while its
    // loop ran.
    delete dialog;
}
