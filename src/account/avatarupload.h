#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// A cropped avatar is sent as PNG while that stays within this many bytes,
// otherwise as JPEG.
inline constexpr int kAvatarPngMaxBytes = 524288;

struct AvatarUpload
{
    QByteArray bytes;  // what to send; empty on failure
    QString error;     // "图片处理失败。" or "图片压缩失败。" on failure
};

// The bytes to upload for a cropped avatar: PNG at default quality, or, when
// the PNG is larger than pngMaxBytes, JPEG at quality 86 whatever its size.
AvatarUpload avatarUploadBytes(const QImage &crop, int pngMaxBytes = kAvatarPngMaxBytes);
