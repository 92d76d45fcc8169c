/*
 * Paints profile banners, decides which sources a banner uses, and prepares a cropped picture for
 * upload. planBanner() only decides: it turns the user's record and this machine's local choice
 * into a key to paint at once and flags for what follows. paintBackgroundPreset() turns such a key
 * into a pixmap, taking its two colours from backgroundColors(). The functions share no changing
 * state, and the local choice strings are built and parsed with the same prefix.
 */
#include "account/profilebackground.h"

#include "account/keptfiles.h"
#include "theme/themepalette.h"
#include "ui/pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace {

const QString kLocalPresetPrefix = QStringLiteral("preset:");

constexpr int kBackgroundOutputMax = 1280;

}  // namespace

const QList<BackgroundPreset> &backgroundPresets()
{
    static const QList<BackgroundPreset> presets = {
        {QStringLiteral("midnight"), QStringLiteral("星夜"), QColor(0x12, 0x1a, 0x2b), QColor(0x2c, 0x3f, 0x66)},
        {QStringLiteral("dusk"), QStringLiteral("暮色"), QColor(0x24, 0x1c, 0x33), QColor(0x5b, 0x46, 0x70)},
        {QStringLiteral("forest"), QStringLiteral("森林"), QColor(0x12, 0x25, 0x1f), QColor(0x3f, 0x6b, 0x58)},
        {QStringLiteral("ember"), QStringLiteral("余烬"), QColor(0x2e, 0x1b, 0x18), QColor(0x74, 0x47, 0x3a)},
        {QStringLiteral("aurora"), QStringLiteral("极光"), QColor(0x16, 0x28, 0x3a), QColor(0x4a, 0x3d, 0x78)},
        {QStringLiteral("rose"), QStringLiteral("玫影"), QColor(0x33, 0x1b, 0x2a), QColor(0x7a, 0x45, 0x60)},
    };
    return presets;
}

QPair<QColor, QColor> backgroundColors(const QString &key, const QString &themeId)
{
    if (key == QLatin1String(kThemeBackgroundKey)) {
        // A larger factor gives a darker colour: an accent of brightness 200 becomes about 85 for
        // the first stop and 160 for the second.
        const QColor deep = themePalette(normalizeThemeId(themeId)).color(ThemePalette::ACCENT_DEEP);
        return {deep.darker(235), deep.darker(125)};
    }
    const QList<BackgroundPreset> &presets = backgroundPresets();
    for (const BackgroundPreset &preset : presets) {
        if (preset.key == key)
            return {preset.first, preset.second};
    }
    // Midnight has to stay first in the list, because unknown keys fall back to the first entry.
    return {presets.first().first, presets.first().second};
}

QPixmap paintBackgroundPreset(const QString &key, const QSize &size, double devicePixelRatio,
                              const QString &themeId)
{
    QSize logical = size;
    if (logical.width() < 1 || logical.height() < 1)
        logical = QSize(560, 158);
    const double ratio = devicePixelRatio > 1.0 ? devicePixelRatio : 1.0;
    // The pixmap is sized in device pixels: 560 × 158 at a ratio of 1.5 becomes 840 × 237.
    const int w = std::max(1, int(std::lround(logical.width() * ratio)));
    const int h = std::max(1, int(std::lround(logical.height() * ratio)));
    const auto [first, second] = backgroundColors(key, themeId);

    QPixmap result(w, h);
    result.fill(Qt::transparent);
    {
        QPainter painter(&result);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        QPainterPath shape;
        // The painter works in device pixels here, so the corner radius is multiplied by the ratio
        // as well.
        shape.addRoundedRect(QRectF(0, 0, w, h), 16 * ratio, 16 * ratio);

        QLinearGradient base(0, 0, w, h);
        base.setColorAt(0, first);
        base.setColorAt(1, second);
        painter.setBrush(base);
        painter.drawPath(shape);

        QRadialGradient glow(QPointF(0.72 * w, 0.18 * h), 0.52 * w);
        glow.setColorAt(0, QColor(255, 255, 255, 34));
        glow.setColorAt(1, QColor(255, 255, 255, 0));
        painter.setBrush(glow);
        // Filling the same rounded path keeps the glow out of the transparent corners.
        painter.drawPath(shape);

        // The centre lies just below the bottom edge, so only the upper part of this glow shows.
        QRadialGradient low(QPointF(0.12 * w, 1.05 * h), 0.42 * w);
        low.setColorAt(0, QColor(255, 255, 255, 20));
        low.setColorAt(1, QColor(255, 255, 255, 0));
        painter.setBrush(low);
        painter.drawPath(shape);
    }
    // Set only after painting; set earlier, it would make the painter scale the device-pixel
    // coordinates a second time.
    result.setDevicePixelRatio(ratio);
    return result;
}

QSize bannerPaintSize(const QSize &labelSize, const QSize &fallback)
{
    if (labelSize.width() >= 200 && labelSize.height() >= 20)
        return labelSize;
    return fallback;
}

BannerPlan planBanner(const BannerInput &input)
{
    BannerPlan plan;
    if (!input.preset.isEmpty())
        plan.paintKey = input.preset;
    else
        plan.paintKey = QLatin1String(input.hasBackground ? kDefaultBackgroundKey : kThemeBackgroundKey);
    if (input.userId <= 0)
        return plan;

    // The id is positive here, so an ownId of 0 for nobody signed in cannot match.
    if (input.userId == input.ownId) {
        if (input.localChoice == localBackgroundImageChoice()) {
            // There is no return here, so the service's picture can still be fetched if the local
            // one cannot be read.
            plan.tryLocalImage = true;
        } else if (input.localChoice.startsWith(kLocalPresetPrefix)) {
            plan.localPreset = true;
            // "preset:dusk" leaves "dusk". Returning before the fetch flag is set keeps a service
            // picture from replacing the local preset.
            plan.localPresetKey = input.localChoice.mid(kLocalPresetPrefix.size());
            return plan;
        }
    }
    plan.fetch = input.hasBackground && input.hasClient;
    return plan;
}

QString localBackgroundImageChoice()
{
    return QStringLiteral("image");
}

QString localBackgroundPresetChoice(const QString &key)
{
    return kLocalPresetPrefix + key;
}

QString localBackgroundFile()
{
    return keptFilePath(QStringLiteral("user-background.jpg"));
}

QByteArray backgroundUploadBytes(const QImage &crop, int maxBytes)
{
    if (crop.isNull())
        return QByteArray();
    QImage picture = crop;
    // Only larger pictures are scaled, keeping their proportions: 2560 × 720 becomes 1280 × 360.
    if (std::max(picture.width(), picture.height()) > kBackgroundOutputMax)
        picture = picture.scaled(kBackgroundOutputMax, kBackgroundOutputMax, Qt::KeepAspectRatio,
                                 Qt::SmoothTransformation);
    QByteArray bytes = encodePicture(picture, "JPEG", 86);
    // The second try encodes the scaled picture again, not the first JPEG, so the losses do not
    // add up.
    if (bytes.size() > maxBytes)
        bytes = encodePicture(picture, "JPEG", 76);
    if (bytes.isEmpty() || bytes.size() > maxBytes)
        return QByteArray();
    return bytes;
}
