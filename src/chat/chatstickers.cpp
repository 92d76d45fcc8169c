// The emoji tab and the "我的表情" stickers of a chat window. Sticker
// pictures are downloaded once per window and kept as bytes; a list answer
// is read up to its first 300 stickers.
#include "chat/chatwindow.h"

#include "app/mainwindow.h"
#include "app/modal.h"
#include "chat/chatlistbounds.h"
#include "theme/thememenu.h"
#include "ui/imagecropdialog.h"
#include "ui/pictures.h"

#include <QAction>
#include <QBuffer>
#include <QGridLayout>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QSet>

namespace {

constexpr int StickerColumns = 5;

// The crop step of a new sticker: a square of at most 256 pixels, or a null
// picture when the user cancels.
QImage cropChatSticker(QWidget *parent, const QImage &image)
{
    return ImageCropDialog::crop(parent, image, 1.0, QStringLiteral("把这张图裁成表情"), 256);
}

// The property of a sticker button that names its sticker.
const char *const StickerIdProperty = "stickerId";

void setStickerIcon(QPushButton *button, const QByteArray &bytes)
{
    const QImage picture = decodeServicePicture(bytes);
    if (!picture.isNull())
        button->setIcon(QIcon(QPixmap::fromImage(
            picture.scaled(50, 50, Qt::KeepAspectRatio, Qt::SmoothTransformation))));
}

// The buttons of the grid that show this sticker.
QList<QPushButton *> stickerButtonsOf(QWidget *grid, int id)
{
    QList<QPushButton *> found;
    for (QPushButton *button : grid->findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly))
        if (button->property(StickerIdProperty).toInt() == id)
            found.append(button);
    return found;
}

}  // namespace

void ChatWindow::insertEmoji(const QString &emoji)
{
    input->insert(emoji);
    input->setFocus();
}

void ChatWindow::reloadStickers()
{
    CommunityClient *community = client();
    if (!community)
        return;
    QPointer<ChatWindow> self(this);
    community->fetchStickers([self](bool ok, const QJsonObject &reply, const QString &) {
        if (!self)
            return;
        QGridLayout *grid = self->stickerGridLayout;
        while (QLayoutItem *item = grid->takeAt(0)) {
            if (QWidget *widget = item->widget())
                widget->deleteLater();
            delete item;
        }
        if (!ok)
            return;
        const QJsonArray list = reply.value(QLatin1String("stickers")).toArray();
        if (list.isEmpty()) {
            auto *hint = new QLabel(QStringLiteral("还没有自定义表情。点上面把喜欢的图片做成表情。"), self->stickerGrid);
            hint->setObjectName(QStringLiteral("meEmpty"));
            hint->setWordWrap(true);
            grid->addWidget(hint, 0, 0, 1, StickerColumns);
            return;
        }
        int placed = 0;
        QSet<int> seen;
        for (qsizetype i = 0; i < std::min<qsizetype>(list.size(), chatbounds::Stickers); ++i) {
            const int id = list.at(i).toObject().value(QLatin1String("id")).toInt(0);
            if (id <= 0 || seen.contains(id))
                continue;
            seen.insert(id);
            auto *button = new QPushButton(self->stickerGrid);
            button->setProperty(StickerIdProperty, id);
            button->setFlat(true);
            button->setAutoDefault(false);
            button->setFixedSize(56, 56);
            button->setCursor(Qt::PointingHandCursor);
            button->setIconSize(QSize(50, 50));
            button->setStyleSheet(QStringLiteral("QPushButton { border:none; background:rgba(0,0,0,0.04); "
                                                 "border-radius:8px; }"
                                                 "QPushButton:hover { background:rgba(0,0,0,0.10); }"));
            button->setContextMenuPolicy(Qt::CustomContextMenu);
            grid->addWidget(button, placed / StickerColumns, placed % StickerColumns);
            ++placed;
            if (self->stickerCache.contains(id)) {
                setStickerIcon(button, self->stickerCache.value(id));
            } else if (self->client()) {
                const QPointer<QPushButton> guard(button);
                self->client()->fetchStickerImage(id, [self, guard, id](bool fetched, const QByteArray &bytes,
                                                                        const QString &) {
                    if (!fetched || !self || !guard)
                        return;
                    self->stickerCache.insert(id, bytes);
                    setStickerIcon(guard, bytes);
                });
            }
            QObject::connect(button, &QPushButton::clicked, self, [self, id] {
                if (self)
                    self->sendSticker(id);
            });
            QObject::connect(button, &QWidget::customContextMenuRequested, self, [self, id, button](const QPoint &pos) {
                if (self)
                    self->removeSticker(id, button, pos);
            });
        }
    });
}

void ChatWindow::sendSticker(int id)
{
    // A sticker is a picture: it waits, with the grid disabled, for a
    // picture still being sent.
    if (stickerCache.contains(id) && !mediaSending.contains(QStringLiteral("image")))
        sendMedia(stickerCache.value(id), QStringLiteral("image"), 0);
}

void ChatWindow::removeSticker(int id, QPushButton *button, const QPoint &position)
{
    CommunityClient *community = client();
    if (!community || !button)
        return;
    // While the menu is open a list reload may replace the button, and the
    // window may close: the menu belongs to the window, the choice is
    // carried out by id, and only while the window is there.
    const QPointer<ChatWindow> self(this);
    const QPointer<QMenu> menu = new QMenu(this);
    applyMenuTheme(menu, main->m_theme);
    QAction *remove = menu->addAction(QStringLiteral("删除这个表情"));
    QAction *chosen = modal::execMenu(menu, button->mapToGlobal(position));
    if (!self || !menu)
        return;
    delete menu.data();
    if (chosen != remove || !client())
        return;
    client()->deleteSticker(id, [self, id](bool ok, const QJsonObject &, const QString &error) {
        if (!self)
            return;
        if (!ok) {
            modal::warning(self, QStringLiteral("删除表情"), error);
            return;
        }
        for (QPushButton *shown : stickerButtonsOf(self->stickerGrid, id))
            shown->deleteLater();
    });
}

void ChatWindow::addStickerFromImage()
{
    const QPointer<ChatWindow> self(this);
    const QString path = modal::openFileName(this, QStringLiteral("选择表情图片"), QString(),
                                             QStringLiteral("图片 (*.png *.jpg *.jpeg *.webp *.bmp)"));
    if (path.isEmpty() || !self)
        return;
    // Size and dimensions are checked before the picture is read.
    const QImage image = readPickedPicture(path);
    if (image.isNull()) {
        modal::warning(this, QStringLiteral("添加表情"), QStringLiteral("这张图片读不出来。"));
        return;
    }
    const QImage cropped = cropChatSticker(this, image);
    if (cropped.isNull() || !self)
        return;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!cropped.save(&buffer, "PNG")) {
        modal::warning(this, QStringLiteral("添加表情"), QStringLiteral("保存图片失败。"));
        return;
    }
    CommunityClient *community = client();
    if (!community)
        return;
    community->addSticker(png, [self](bool ok, const QJsonObject &, const QString &error) {
        if (!self)
            return;
        if (ok)
            self->reloadStickers();
        else
            modal::warning(self, QStringLiteral("添加表情"), error);
    });
}
