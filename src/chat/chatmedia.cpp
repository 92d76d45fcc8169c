/*
 * Draws the two attach icons in code and opens received media in the system's default program.
 * Media bytes are first written to a private temporary folder, since the desktop opens files, not
 * memory.
 */
#include "chat/chatmedia.h"

#include "platform/privatetemp.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QUrl>

QIcon makeAttachIcon(bool file)
{
    return makeAttachIcon(file, QColor(85, 103, 125));
}

QIcon makeAttachIcon(bool file, const QColor &ink)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    if (file) {
        painter.drawRoundedRect(QRectF(5, 11, 22, 14), 2.5, 2.5);
        painter.drawRect(QRectF(6, 8, 9, 4));
    } else {
        painter.drawRoundedRect(QRectF(6, 7, 20, 18), 2.5, 2.5);
        painter.setBrush(ink);
        painter.drawEllipse(QRectF(10.2, 11.2, 3.6, 3.6));
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(QPointF(8.5, 22.5), QPointF(14.5, 16.5));
        painter.drawLine(QPointF(14.5, 16.5), QPointF(18.5, 20.5));
        painter.drawLine(QPointF(18.5, 20.5), QPointF(22, 17.5));
        painter.drawLine(QPointF(22, 17.5), QPointF(25.5, 21.5));
    }
    // Painting must end before the icon takes the pixmap.
    painter.end();
    return QIcon(pixmap);
}

QString chatMediaFolder()
{
    return platform::privateTempSubdir(QStringLiteral("liwan_media"));
}

QString openMediaBytes(const QByteArray &bytes, const QString &name)
{
    if (bytes.isEmpty())
        return QString();
    const QString folder = chatMediaFolder();
    if (folder.isEmpty())
        return QString();
    // The name is reduced to a safe base name before it joins the folder path. Opening the same
    // name again overwrites the earlier file.
    const QString path = QDir(folder).filePath(platform::safeBaseName(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    const bool written = file.write(bytes) == bytes.size();
    // Closed before the launch, so the buffered bytes are on disk when the other program reads
    // them.
    file.close();
    if (!written)
        return QString();
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    // A path means the file was written, not that a program opened it.
    return path;
}
