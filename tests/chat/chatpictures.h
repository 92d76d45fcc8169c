#pragma once

// Pictures made in memory for the chat tests.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QtEndian>

inline QByteArray encodedPicture(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

inline QByteArray pngBytes(const QSize &size, const QColor &colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return encodedPicture(image, "PNG");
}

// A small PNG whose header claims another size, its checksum right: what a
// hostile service sends as a picture far beyond any screen in a few hundred
// bytes.
inline QByteArray pngClaiming(const QSize &size)
{
    QByteArray bytes = pngBytes(QSize(16, 16), Qt::red);
    // Signature (8), length (4), "IHDR" (4), width (4), height (4), ..., CRC.
    qToBigEndian<quint32>(quint32(size.width()), bytes.data() + 16);
    qToBigEndian<quint32>(quint32(size.height()), bytes.data() + 20);
    quint32 crc = 0xffffffffu;
    for (const char c : bytes.mid(12, 4 + 13)) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    qToBigEndian<quint32>(~crc, bytes.data() + 12 + 4 + 13);
    return bytes;
}
