/*
 * Shrinks a large picture before it is sent, by decoding it, flattening it and re-encoding it as
 * JPEG. Each way out that yields no smaller JPEG returns the input bytes.
 */
#include "chat/chatimage.h"

#include "ui/pictures.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

namespace {

QByteArray encodeJpeg(const QImage &image, int side, int quality)
{
    QImage sized = image;
    // Only ever scales down, keeping proportions: 3200x1200 with side 1600 becomes 1600x600.
    if (image.width() > side || image.height() > side)
        sized = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!sized.save(&buffer, "JPEG", quality))
        return QByteArray();
    return out;
}

}  // namespace

QByteArray prepareChatImage(const QByteArray &data, const QString &suffix)
{
    if (data.size() <= chatlimits::PictureKeptAsChosen)
        return data;
    if (suffix == QLatin1String("gif"))
        return data;
    QImage image = decodePickedPicture(data);
    if (image.isNull())
        return data;
    // JPEG stores no transparency, so the picture is painted onto white first.
    if (image.hasAlphaChannel()) {
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        image = flat;
    }
    struct Attempt { int side; int quality; };
    for (const Attempt attempt : {Attempt{1600, 85}, Attempt{1280, 75}}) {
        const QByteArray out = encodeJpeg(image, attempt.side, attempt.quality);
        // An empty result means the encoder failed; the next attempt then gets its turn.
        if (!out.isEmpty() && out.size() < data.size())
            return out;
    }
    return data;
}
