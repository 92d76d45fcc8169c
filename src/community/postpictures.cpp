/*
 * Draws post pictures to fit their place and keeps the results in a cost-bounded cache. A picture
 * is stored under post, fit function and pixel ratio, so the same post in two places has two
 * entries. A caller tries find first, and on a miss draws with drawPostPicture and hands the
 * result to keep, null or not.
 */
#include "community/postpictures.h"

#include "ui/pictures.h"

#include <QImage>

#include <algorithm>
#include <cmath>

PostPictures::Key PostPictures::keyOf(int postId, Fit fit, qreal devicePixelRatio)
{
    const qreal ratio = std::max<qreal>(1.0, devicePixelRatio);
    // The fit function's address serves as its identity. Hundredths avoid comparing floats: 1.25
    // becomes 125, and anything below 1 shares the entry of 1.
    return {postId, reinterpret_cast<quintptr>(fit), int(std::lround(ratio * 100))};
}

bool PostPictures::find(int postId, Fit fit, qreal devicePixelRatio, QPixmap *picture)
{
    const QPixmap *kept = m_kept.object(keyOf(postId, fit, devicePixelRatio));
    if (!kept)
        return false;
    // The cache owns the kept pixmap and may delete it at a later insert, so the caller gets a
    // copy.
    if (picture)
        *picture = *kept;
    return true;
}

void PostPictures::keep(int postId, Fit fit, qreal devicePixelRatio, const QPixmap &picture)
{
    // 220 × 150 at 32 bits is 132000 bytes, a cost of 128. The product is taken in 64 bits, and a
    // null picture still costs 1.
    const qint64 bytes = qint64(picture.width()) * picture.height() * std::max(1, picture.depth() / 8);
    const int cost = int(std::max<qint64>(1, bytes / 1024));
    m_kept.insert(keyOf(postId, fit, devicePixelRatio), new QPixmap(picture), cost);
}

QPixmap drawPostPicture(const QByteArray &bytes, PostPictures::Fit fit, qreal devicePixelRatio)
{
    const QImage image = decodeServicePicture(bytes);
    if (image.isNull() || !fit)
        return QPixmap();
    const qreal ratio = std::max<qreal>(1.0, devicePixelRatio);
    const QSize shown = fit(image.size());
    if (shown.isEmpty())
        return QPixmap();
    QPixmap picture;
    if (shown != image.size() || ratio > 1.0) {
        // Scaled in device pixels, then marked with the ratio so it still shows at logical size:
        // 220 × 150 at ratio 2 holds up to 440 × 300 pixels.
        picture = QPixmap::fromImage(image.scaled(shown * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        picture.setDevicePixelRatio(ratio);
    } else {
        picture = QPixmap::fromImage(image);
    }
    return picture;
}
