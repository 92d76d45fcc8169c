#include "ui/pictures.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace {

// Kept-file limit: the own avatar is 184 pixels square and the local
// background at most 1280 pixels wide, both well under a few megabytes.
constexpr qint64 kKeptPictureMaxBytes = 8LL * 1024 * 1024;

static_assert(kPickedPictureMaxPixels * 4 <= qint64(kPictureAllocationLimitMb) * 1024 * 1024,
              "the allocation limit must let the largest accepted picture through");

struct Limits
{
    int maxSide = kServicePictureMaxSide;
    qint64 maxPixels = qint64(kServicePictureMaxSide) * kServicePictureMaxSide;
    bool autoTransform = false;
    bool requireEnd = true;  // a JPEG must end with its end-of-image marker
};

bool withinLimits(const QSize &size, const Limits &limits)
{
    return size.width() > 0 && size.height() > 0 && size.width() <= limits.maxSide
        && size.height() <= limits.maxSide && qint64(size.width()) * size.height() <= limits.maxPixels;
}

// Qt decodes a JPEG that was cut off and greys out what is missing; such a
// picture lacks the end-of-image marker (trailing zero padding allowed).
bool jpegEnds(const QByteArray &bytes)
{
    qsizetype end = bytes.size();
    while (end > 0 && bytes.at(end - 1) == '\0')
        --end;
    return end >= 2 && uchar(bytes.at(end - 2)) == 0xFF && uchar(bytes.at(end - 1)) == 0xD9;
}

QImage decode(const QByteArray &bytes, const Limits &limits)
{
    if (bytes.isEmpty())
        return QImage();
    QByteArray data = bytes;  // shared, not copied
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return QImage();
    QImageReader reader(&buffer);
    reader.setAutoTransform(limits.autoTransform);
    if (!reader.canRead())
        return QImage();
    // The dimensions come from the header; a format that cannot tell them
    // before decoding is still held by the allocation limit and checked after.
    const QSize declared = reader.size();
    if (declared.isValid() && !withinLimits(declared, limits))
        return QImage();
    const QByteArray format = reader.format().toLower();

    QImage image;
    // read() reports a picture that stopped early (a cut-off PNG) as a
    // failure even though part of it was filled in.
    if (!reader.read(&image) || image.isNull() || !withinLimits(image.size(), limits))
        return QImage();
    if (limits.requireEnd && (format == "jpeg" || format == "jpg") && !jpegEnds(bytes))
        return QImage();
    return image;
}

// The file's bytes when it is a plain file of at most maxBytes; its size is
// looked at before anything is read.
bool readSmallFile(const QString &path, qint64 maxBytes, QByteArray *bytes)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || info.size() <= 0 || info.size() > maxBytes)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The file may have grown since it was looked at: read one byte more
    // than allowed to notice.
    *bytes = file.read(maxBytes + 1);
    return !bytes->isEmpty() && bytes->size() <= maxBytes;
}

}  // namespace

void installPictureAllocationLimit()
{
    QImageReader::setAllocationLimit(kPictureAllocationLimitMb);
}

QImage decodeServicePicture(const QByteArray &bytes)
{
    return decode(bytes, Limits());
}

QImage readPickedPicture(const QString &path)
{
    QByteArray bytes;
    if (!readSmallFile(path, kPickedPictureMaxBytes, &bytes))
        return QImage();
    return decodePickedPicture(bytes);
}

QImage decodePickedPicture(const QByteArray &bytes)
{
    Limits limits;
    limits.maxSide = kPickedPictureMaxSide;
    limits.maxPixels = kPickedPictureMaxPixels;
    limits.autoTransform = true;
    // A picture from the player's own disk is shown before it is used; some
    // cameras store more data after the end of the JPEG.
    limits.requireEnd = false;
    return decode(bytes, limits);
}

QImage readKeptPicture(const QString &path)
{
    QByteArray bytes;
    if (!readSmallFile(path, kKeptPictureMaxBytes, &bytes))
        return QImage();
    return decode(bytes, Limits());
}

QByteArray encodePicture(const QImage &image, const char *format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, format, quality))
        return QByteArray();
    return bytes;
}
