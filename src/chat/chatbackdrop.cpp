/*
 * Draws a chat's backdrop, keeps its overlay widgets in place and manages the wallpaper files on
 * disk. makeChatBackdrop builds the layer and its watcher on the viewport; the setter it returns
 * loads a picture and passes it to showChatWallpaper, which switches between picture and gradient.
 * Picking a wallpaper only saves the copy and its path and hands back the picture, so the caller
 * still has to show it. Pictures shown and pictures saved share one size limit through
 * chatWallpaperPicture.
 */
#include "chat/chatbackdrop.h"

#include "app/modal.h"
#include "messages/chatsettings.h"
#include "theme/themepalette.h"
#include "ui/pictures.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>

namespace {

constexpr int CornerRadius = 14;

bool isDarkTheme(const QString &theme)
{
    return theme == QLatin1String("starry") || theme == QLatin1String("arcane");
}

// Scales until both sides cover the area, so one side may stick out: 1200 x 800 for an area of 600
// x 600 becomes 900 x 600.
QPixmap coverScaled(const QPixmap &source, const QSize &size)
{
    if (source.isNull() || size.width() <= 0 || size.height() <= 0)
        return QPixmap();
    return source.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
}

}  // namespace

ChatWallpaperLayer::ChatWallpaperLayer(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

ChatWallpaperLayer::~ChatWallpaperLayer() = default;

void ChatWallpaperLayer::rescale()
{
    scaled = coverScaled(source, size());
}

void ChatWallpaperLayer::paintEvent(QPaintEvent *)
{
    if (scaled.isNull())
        return;
    QPainter painter(this);
    // The offsets are zero or negative when the picture overhangs, which centres it: 900 wide on
    // 600 starts at -150. The widget's edges cut off the rest.
    painter.drawPixmap((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled);
    painter.fillRect(rect(), dark ? QColor(10, 8, 20, 128) : QColor(255, 255, 255, 132));
}

void ChatWallpaperLayer::resizeEvent(QResizeEvent *)
{
    rescale();
    // The mask cuts the layer to the same 14 pixel corners the gradient style has. It is made of
    // fixed pixels, so it has to be rebuilt for each new size.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, width(), height()), CornerRadius, CornerRadius);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

ChatWallpaperWatcher::ChatWallpaperWatcher(QObject *parent, QWidget *viewport, ChatWallpaperLayer *layer,
                                           QWidget *jumpButton)
    : QObject(parent), m_viewport(viewport), m_layer(layer), m_jumpButton(jumpButton)
{
}

ChatWallpaperWatcher::~ChatWallpaperWatcher() = default;

void ChatWallpaperWatcher::place()
{
    if (!m_viewport)
        return;
    if (m_layer)
        m_layer->setGeometry(QRect(QPoint(0, 0), m_viewport->size()));
    // A viewport of 600 x 400 with a button of 120 x 30 puts it at (462, 356). In a very small
    // viewport the position stops at 8 instead of going negative.
    if (m_jumpButton)
        m_jumpButton->move(std::max(8, m_viewport->width() - m_jumpButton->width() - 18),
                           std::max(8, m_viewport->height() - m_jumpButton->height() - 14));
}

bool ChatWallpaperWatcher::eventFilter(QObject *watched, QEvent *event)
{
    // Returning false lets the viewport handle its resize as usual; the filter only listens.
    if (event->type() == QEvent::Resize && watched == m_viewport)
        place();
    return false;
}

ChatJumpButton::ChatJumpButton(QScrollArea *scrollArea)
    : QPushButton(QStringLiteral("↓ 回到最新"), scrollArea->viewport()), m_scrollArea(scrollArea)
{
    setObjectName(QStringLiteral("chatJumpLatest"));
    setCursor(Qt::PointingHandCursor);
    // Without this a click would take the keyboard focus away from the widget that has it.
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(QStringLiteral(
        "QPushButton#chatJumpLatest { border: 1px solid rgba(255,255,255,46); border-radius: 14px; "
        "padding: 6px 14px; background: rgba(22,20,34,200); color: #FFFFFF; font-size: 12px; }"
        "QPushButton#chatJumpLatest:hover { background: rgba(22,20,34,235); }"));
    // The size depends on the style's padding and font, so it is taken after the style is set; the
    // watcher places the button by this size.
    adjustSize();
    hide();
    QScrollBar *bar = scrollArea->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &ChatJumpButton::refresh);
    // New content can lengthen the range while the value stays put, so valueChanged alone would
    // miss it.
    connect(bar, &QScrollBar::rangeChanged, this, &ChatJumpButton::refresh);
    // showNewest is looked up at the click, so it may be set any time after construction.
    connect(this, &QPushButton::clicked, this, [this, bar] {
        if (showNewest)
            showNewest();
        else
            bar->setValue(bar->maximum());
    });
}

ChatJumpButton::~ChatJumpButton() = default;

void ChatJumpButton::refresh()
{
    if (!m_scrollArea)
        return;
    QScrollBar *bar = m_scrollArea->verticalScrollBar();
    // Calling an empty std::function throws, so it is tested first.
    const bool below = newerBelow && newerBelow();
    // With a maximum of 1000, a value of 905 is 95 away and shows the button; 910 is exactly 90
    // away and hides it.
    const bool away = below || (bar->maximum() > 0 && bar->maximum() - bar->value() > 90);
    setVisible(away);
    // Widgets added to the viewport later would otherwise lie over the button.
    if (away)
        raise();
}

ChatJumpButton *makeJumpToLatest(QScrollArea *scrollArea)
{
    return new ChatJumpButton(scrollArea);
}

QString chatBackdropGradient(const QString &theme)
{
    const ThemePalette &p = themePalette(normalizeThemeId(theme));
    return QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2); "
                          "border-radius:14px;")
        .arg(p[ThemePalette::CARD_ALT], p[ThemePalette::BG]);
}

WallpaperSetter makeChatBackdrop(QDialog *window, QScrollArea *scrollArea, const QString &theme, QWidget *jumpButton)
{
    QWidget *viewport = scrollArea->viewport();
    auto *layer = new ChatWallpaperLayer(viewport);
    layer->dark = isDarkTheme(theme);
    layer->gradient = chatBackdropGradient(theme);
    layer->setGeometry(viewport->rect());
    layer->hide();
    // The layer shares the viewport with the messages and the button, and must lie beneath them.
    layer->lower();
    auto *watcher = new ChatWallpaperWatcher(window, viewport, layer, jumpButton);
    viewport->installEventFilter(watcher);
    watcher->place();
    // No background is set until this setter is first called, also with an empty path for the
    // gradient. It holds the plain pointer, so it must not be called once the scroll area is gone.
    return [scrollArea](const QString &path) {
        showChatWallpaper(scrollArea, path.isEmpty() ? QImage() : chatWallpaperPicture(path));
    };
}

QImage chatWallpaperPicture(const QString &path)
{
    QImage image = readPickedPicture(path);
    // A picture of 4800 x 1200 is reduced to 2400 x 600; smaller ones are never enlarged.
    if (!image.isNull() && (image.width() > kChatWallpaperLargestSide || image.height() > kChatWallpaperLargestSide))
        image = image.scaled(kChatWallpaperLargestSide, kChatWallpaperLargestSide, Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    return image;
}

void showChatWallpaper(QScrollArea *scrollArea, const QImage &picture)
{
    QWidget *viewport = scrollArea->viewport();
    auto *layer = viewport->findChild<ChatWallpaperLayer *>(QString(), Qt::FindDirectChildrenOnly);
    if (!layer)
        return;
    layer->source = picture.isNull() ? QPixmap() : QPixmap::fromImage(picture);
    if (!layer->source.isNull()) {
        // Showing a layer whose size hasn't changed brings no resize event, so a new source has to
        // be scaled here.
        layer->rescale();
        layer->show();
        viewport->setStyleSheet(QStringLiteral("background: transparent;"));
        layer->update();
        return;
    }
    // With no scaled picture, paintEvent draws nothing, and the memory is released.
    layer->scaled = QPixmap();
    layer->hide();
    viewport->setStyleSheet(layer->gradient);
}

QString chatWallpaperFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty())
        base = QCoreApplication::applicationDirPath();
    return base + QStringLiteral("/chat_wallpapers");
}

namespace {

// Removes a wallpaper copy this program made. The path comes from the
// settings, so anything outside the wallpaper folder is left where it is.
void removeWallpaperCopy(const QString &path)
{
    if (path.isEmpty())
        return;
    const QFileInfo file(path);
    // Canonical paths resolve links and "..", so a path that merely looks as if it lay in the
    // folder doesn't match. The result is empty when the folder doesn't exist, hence the test
    // before comparing. Files in subfolders don't match either.
    const QString folder = QFileInfo(chatWallpaperFolder()).canonicalFilePath();
    if (!folder.isEmpty() && file.isFile() && !file.isSymLink() && file.canonicalPath() == folder)
        QFile::remove(file.absoluteFilePath());
}

}  // namespace

namespace {

// Writes the wallpaper copy in one go, so a killed program leaves no half
// file: the picked file's bytes when the picture is shown at its own size,
// else the picture as shown, in the format the name says where Qt writes it.
bool writeWallpaperCopy(const QString &picked, const QImage &shown, const QString &destination,
                        const QString &suffix)
{
    QByteArray bytes;
    // The size is read without decoding the whole picture. When the format doesn't tell it, the
    // picture is encoded anew below.
    const QSize own = QImageReader(picked).size();
    if (own.isValid() && own.width() <= kChatWallpaperLargestSide && own.height() <= kChatWallpaperLargestSide) {
        const QFileInfo info(picked);
        QFile file(picked);
        if (info.size() > kPickedPictureMaxBytes || !file.open(QIODevice::ReadOnly))
            return false;
        // Asking for one byte past the limit reveals a file that grew after its size was checked.
        bytes = file.read(kPickedPictureMaxBytes + 1);
        if (bytes.isEmpty() || bytes.size() > kPickedPictureMaxBytes)
            return false;
    } else {
        // Both spellings become "jpeg", so that the quality of 90 applies to either; -1 leaves
        // other formats at their default.
        const QByteArray format = suffix == QLatin1String("jpg") ? QByteArray("jpeg") : suffix.toLatin1();
        const bool writable = QImageWriter::supportedImageFormats().contains(format);
        bytes = encodePicture(shown, writable ? format.constData() : "png", format == "jpeg" ? 90 : -1);
        if (bytes.isEmpty())
            return false;
    }
    QSaveFile file(destination);
    // Leaving without commit() discards the temporary file and leaves the destination untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

}  // namespace

QString pickChatWallpaper(QWidget *parent, int myId, int otherId, bool isGroup, QString *error, QImage *picture)
{
    const QString picked = modal::openFileName(parent, QStringLiteral("选择聊天壁纸"), QString(),
                                               QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp *.webp)"));
    if (picked.isEmpty())
        return QString();
    auto fail = [error] {
        if (error)
            *error = QStringLiteral("壁纸没有保存成功，换一张图片试试。");
        return QString();
    };
    // Only a picture within the limits is kept: its size is looked at
    // before anything is read, and it must decode.
    const QImage shown = chatWallpaperPicture(picked);
    if (shown.isNull())
        return fail();
    QString suffix = QFileInfo(picked).suffix().toLower();
    if (suffix.isEmpty())
        suffix = QStringLiteral("png");
    const QString folder = chatWallpaperFolder();
    QDir().mkpath(folder);
    // "g" or "u" keeps a group and a user with the same number apart. The time gives a new pick
    // its own name, so the previous copy stays intact until the new one is written.
    const QString name =
        QStringLiteral("chat_%1_%2_%3_%4.%5")
            .arg(isGroup ? QStringLiteral("g") : QStringLiteral("u"), QString::number(myId), QString::number(otherId),
                 QString::number(QDateTime::currentMSecsSinceEpoch()), suffix);
    const QString destination = QDir(folder).absoluteFilePath(name);
    if (!writeWallpaperCopy(picked, shown, destination, suffix))
        return fail();
    // The previous copy goes only after the new one is safely on disk, so a failed pick leaves the
    // old wallpaper working. Two picks within one millisecond could share a name; the comparison
    // then keeps the new file from being deleted.
    const QString previous = chatWallpaperFile(myId, otherId, isGroup);
    if (previous != destination)
        removeWallpaperCopy(previous);
    setChatWallpaperFile(myId, otherId, isGroup, destination);
    if (picture)
        *picture = shown;
    return destination;
}

void clearChatWallpaper(int myId, int otherId, bool isGroup)
{
    // The stored path is needed to find the file, so it is read before it is cleared.
    removeWallpaperCopy(chatWallpaperFile(myId, otherId, isGroup));
    setChatWallpaperFile(myId, otherId, isGroup, QString());
}
