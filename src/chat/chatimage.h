#pragma once

#include <QByteArray>
#include <QString>

// Limits of what a chat sends, in bytes.
namespace chatlimits {
constexpr qint64 PictureKeptAsChosen = 921600;      // pictures up to this go byte for byte
constexpr qint64 PictureAfterPreparation = 12582912;
constexpr qint64 Video = 8388608;
constexpr qint64 File = 104857600;
}  // namespace chatlimits

// The picture bytes a chat sends for a chosen picture: the bytes themselves
// when they are at most 900 KiB, a GIF (suffix "gif", already lower-cased by
// the caller) or undecodable; otherwise the first JPEG that comes out smaller
// than the input, trying 1600 px at quality 85 and then 1280 px at quality 75
// (the stored orientation applied, transparency flattened onto white). A
// picture beyond the picked-picture pixel limits is not decoded and goes as
// it is. When neither encoding is smaller the input comes back unchanged.
QByteArray prepareChatImage(const QByteArray &data, const QString &suffix);
