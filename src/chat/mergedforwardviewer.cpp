#include "chat/mergedforwardviewer.h"

#include "chat/mergedforwardtext.h"
#include "services/communityclient.h"
#include "theme/themepalette.h"
#include "ui/pictures.h"

#include <QClipboard>
#include <QDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString labelStyle(const QString &rule, const QString &colour)
{
    return QStringLiteral("QLabel { %1color:%2; background:transparent; border:none; }").arg(rule, colour);
}

QString pictureNoteStyle(const ThemePalette &palette)
{
    return QStringLiteral("QLabel { font-size:12px; color:%1; background:transparent; border:none; padding:4px 0; }")
        .arg(palette[ThemePalette::MUTED]);
}

QLabel *plainLabel(const QString &text, const QString &style, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setStyleSheet(style);
    return label;
}

QSizeF logicalSize(const QPixmap &picture)
{
    return QSizeF(picture.size()) / std::max<qreal>(1.0, picture.devicePixelRatio());
}

// The picture scaled to a logical size at the widget's device pixel ratio.
QPixmap scaledFor(const QPixmap &picture, const QSizeF &logical, const QWidget *widget)
{
    const qreal ratio = widget->devicePixelRatioF();
    const QSize pixels(qRound(logical.width() * ratio), qRound(logical.height() * ratio));
    QPixmap scaled = picture.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    return scaled;
}

// The picture at its own size, reduced to fit 900 by 720 when larger.
void showEnlarged(QDialog *viewer, const QPixmap &picture)
{
    QSize logical = logicalSize(picture).toSize();
    if (logical.width() > 900 || logical.height() > 720)
        logical = logical.scaled(900, 720, Qt::KeepAspectRatio);
    auto *dialog = new QDialog(viewer);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("mergedPictureView"));
    dialog->setWindowTitle(QStringLiteral("查看图片"));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(8, 8, 8, 8);
    auto *label = new QLabel(dialog);
    label->setPixmap(scaledFor(picture, logical, dialog));
    layout->addWidget(label);
    dialog->show();
}

// The answer of a picture download, into a label that may be gone.
void showPicture(const QPointer<MergedImageLabel> &label, const QPointer<QDialog> &viewer, const QString &failedStyle,
                 bool ok, const QByteArray &bytes)
{
    if (!label)
        return;
    const QImage image = ok ? decodeServicePicture(bytes) : QImage();
    if (image.isNull()) {
        label->setText(QStringLiteral("图片仅原会话内可查看"));
        label->setStyleSheet(failedStyle);
        return;
    }
    const QPixmap picture = QPixmap::fromImage(image);
    label->setText(QString());
    label->setPixmap(scaledFor(picture, logicalSize(picture).scaled(360, 320, Qt::KeepAspectRatio), label));
    label->setCursor(Qt::PointingHandCursor);
    label->setToolTip(QStringLiteral("点击查看大图"));
    // The bytes, not the decoded picture, wait for a click: a long record of
    // large pictures keeps no more than it downloaded.
    label->onClick = [viewer, bytes] {
        const QImage again = decodeServicePicture(bytes);
        if (viewer && !again.isNull())
            showEnlarged(viewer, QPixmap::fromImage(again));
    };
}

}  // namespace

MergedImageLabel::~MergedImageLabel() = default;

void MergedImageLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && onClick)
        onClick();
    QLabel::mouseReleaseEvent(event);
}

void showMergedForwardViewer(QWidget *parent, const QString &text, CommunityClient *client, const QString &theme)
{
    if (!parent)
        return;
    const ThemePalette &palette = themePalette(normalizeThemeId(theme));
    const MergedForwardText::Record record = MergedForwardText::read(text);

    auto *dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("mergedForwardViewer"));
    dialog->setWindowTitle(QStringLiteral("合并转发的聊天记录"));
    const QScreen *screen = dialog->screen();
    dialog->resize(500, screen ? std::clamp(screen->availableGeometry().height() - 90, 420, 620) : 620);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(10);

    QLabel *title = plainLabel(record.title,
                               labelStyle(QStringLiteral("font-size:16px; font-weight:600; "), palette[ThemePalette::TEXT]),
                               dialog);
    title->setObjectName(QStringLiteral("mergedTitle"));
    title->setWordWrap(true);
    layout->addWidget(title);
    QLabel *count = plainLabel(QStringLiteral("共 %1 条消息").arg(record.count),
                               labelStyle(QStringLiteral("font-size:12px; "), palette[ThemePalette::MUTED]), dialog);
    count->setObjectName(QStringLiteral("mergedCount"));
    layout->addWidget(count);

    auto *scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("mergedEntries"));
    content->setAutoFillBackground(false);
    auto *entries = new QVBoxLayout(content);
    entries->setContentsMargins(0, 0, 2, 0);
    entries->setSpacing(8);
    entries->setAlignment(Qt::AlignTop);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    const QString nameStyle =
        labelStyle(QStringLiteral("font-size:12px; font-weight:600; "), palette[ThemePalette::ACCENT]);
    const QString textStyle = labelStyle(QStringLiteral("font-size:13px; "), palette[ThemePalette::TEXT]);
    const QString noteStyle = pictureNoteStyle(palette);
    const bool online = client && client->hasToken();
    const QPointer<QDialog> viewer(dialog);
    for (const MergedForwardText::Entry &entry : record.entries) {
        auto *frame = new QFrame(content);
        frame->setObjectName(QStringLiteral("mergedEntry"));
        frame->setStyleSheet(QStringLiteral("QFrame#mergedEntry { background:%1; border:1px solid %2; "
                                            "border-radius:10px; }")
                                 .arg(palette[ThemePalette::CARD_ALT], palette[ThemePalette::BORDER]));
        auto *frameLayout = new QVBoxLayout(frame);
        frameLayout->setContentsMargins(12, 9, 12, 10);
        frameLayout->setSpacing(5);
        frameLayout->addWidget(plainLabel(entry.name, nameStyle, frame));
        if (entry.picture) {
            auto *picture = new MergedImageLabel(frame);
            picture->setTextFormat(Qt::PlainText);
            picture->setText(QStringLiteral("图片加载中…"));
            picture->setStyleSheet(noteStyle);
            picture->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            frameLayout->addWidget(picture);
            const QPointer<MergedImageLabel> guard(picture);
            auto answer = [guard, viewer, noteStyle](bool ok, const QByteArray &bytes, const QString &) {
                showPicture(guard, viewer, noteStyle, ok, bytes);
            };
            if (online && !entry.token.isEmpty())
                client->fetchForwardMedia(entry.token, answer);
            else if (online && entry.messageId > 0)
                client->fetchMessageMedia(entry.peerId, entry.messageId, answer);
            else
                picture->setText(QStringLiteral("图片无法查看"));
        } else {
            QLabel *body = plainLabel(entry.content, textStyle, frame);
            body->setWordWrap(true);
            body->setTextInteractionFlags(Qt::TextSelectableByMouse);
            frameLayout->addWidget(body);
        }
        entries->addWidget(frame);
    }
    if (entries->isEmpty())
        entries->addWidget(plainLabel(QStringLiteral("这条合并转发没有内容"),
                                      labelStyle(QStringLiteral("font-size:13px; "), palette[ThemePalette::MUTED]),
                                      content));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *copyAll = new QPushButton(QStringLiteral("复制全部"), dialog);
    copyAll->setObjectName(QStringLiteral("ghostButton"));
    copyAll->setAutoDefault(false);
    auto *close = new QPushButton(QStringLiteral("关闭"), dialog);
    close->setObjectName(QStringLiteral("commPrimary"));
    buttons->addWidget(copyAll);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    const QString copyText = record.copyText;
    QObject::connect(copyAll, &QPushButton::clicked, dialog,
                     [copyText] { QGuiApplication::clipboard()->setText(copyText); });
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->show();
}
