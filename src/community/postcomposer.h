#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

class QDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// The composer of a free post: its widgets, the picture it carries and what
// it sends.

// The largest picture a post carries, in encoded bytes.
inline constexpr int kPostPictureMaxBytes = 921600;
// A picture that is larger after the first encoding is shrunk to fit this
// square and encoded once more.
inline constexpr int kPostPictureSecondPassSide = 1200;

// The bytes a cropped picture is sent as: PNG when the image has an alpha
// channel (opaque or not), else JPEG at quality 82; above
// kPostPictureMaxBytes, the picture shrunk to fit 1200 × 1200 (never
// enlarged) as PNG, or JPEG at quality 72. Empty when that is still too
// large or encoding fails.
QByteArray postPictureBytes(const QImage &crop);

// What a post is sent with: the body trimmed (inner line breaks kept), the
// title and the tag trimmed, "随手写的一段" and "随笔" when blank.
struct ComposedPost
{
    QString title;
    QString body;
    QString tag;
};
ComposedPost composedPost(const QString &title, const QString &body, const QString &tag);

// The composer dialog's widgets, children of one dialog. Nothing is connected.
struct PostComposer
{
    QDialog *dialog = nullptr;  // "communityDialog", "发帖子"
    QLineEdit *title = nullptr;       // at most 40 characters
    QPlainTextEdit *body = nullptr;
    QLineEdit *tag = nullptr;         // at most 30 characters
    QPushButton *addPicture = nullptr;     // "添加图片（可选）"
    QPushButton *emoji = nullptr;          // "☺ 插入表情"
    QPushButton *removePicture = nullptr;  // "移除图片", hidden
    QLabel *preview = nullptr;             // "commPostImage", 220 × 150, hidden
    QLabel *error = nullptr;               // "commError", hidden
    QPushButton *cancel = nullptr;         // "取消"
    QPushButton *submit = nullptr;         // "提交审核"
};

PostComposer buildPostComposer(QWidget *parent);

// The preview label's size.
constexpr int ComposerPreviewWidth = 220;
constexpr int ComposerPreviewHeight = 150;
