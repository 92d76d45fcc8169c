/*
 * Encodes a cropped picture for upload, trying PNG first and falling back to JPEG when the result
 * is too large.
 */
#include "account/avatarupload.h"

#include "ui/pictures.h"

AvatarUpload avatarUploadBytes(const QImage &crop, int pngMaxBytes)
{
    AvatarUpload upload;
    upload.bytes = encodePicture(crop, "PNG");
    if (upload.bytes.isEmpty()) {
        upload.error = QStringLiteral("图片处理失败。");
        return upload;
    }
    // The limit is inclusive: a PNG of exactly pngMaxBytes is kept.
    if (upload.bytes.size() <= pngMaxBytes)
        return upload;
    upload.bytes = encodePicture(crop, "JPEG", 86);
    if (upload.bytes.isEmpty())
        upload.error = QStringLiteral("图片压缩失败。");
    return upload;
}
