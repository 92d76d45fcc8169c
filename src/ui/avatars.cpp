/*
 * Turns pictures and names into the covers and round avatars that labels show. coverSourceRect
 * picks the centred part of the source, coverImage cuts and scales it to device pixels, and the
 * rounded and circular variants fill a shape with that result as a brush. setAvatarPixmap goes
 * through the same chain, while drawInitialAvatar paints the label's own text on a disc. The
 * pixmap builders allocate the logical size times the device pixel ratio and record the ratio on
 * the pixmap, so it still lays out at its logical size.
 */
#include "ui/avatars.h"

#include "theme/themepalette.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

const QString kTransparentStyle = QStringLiteral("background: transparent; border: none;");

// The first character of a text, keeping a surrogate pair whole.
QString firstCharacter(const QString &text)
{
    if (text.isEmpty())
        return QString();
    // Characters outside the basic plane, such as many emoji, take two UTF-16 units; keeping one
    // of them would show a broken character.
    if (text.size() > 1 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate())
        return text.left(2);
    return text.left(1);
}

}  // namespace

QRect coverSourceRect(const QSize &source, const QSize &target)
{
    if (source.isEmpty() || target.isEmpty())
        return QRect();
    // The products below are taken in 64 bits because two image sides can overflow an int: 60000 ×
    // 60000 is 3.6 billion.
    const qint64 sw = source.width();
    const qint64 sh = source.height();
    const qint64 tw = target.width();
    const qint64 th = target.height();
    qint64 w = sw;
    qint64 h = sh;
    // Compares the aspects by cross-multiplying, without a division. A 400×300 source for a
    // 100×100 target gives 40000 > 30000, so w is (30000 + 50) / 100 = 300 and the result is
    // 300×300 at (50, 0). Adding half the divisor rounds to nearest, and the clamp keeps at least
    // one pixel of extreme shapes.
    if (sw * th > sh * tw)
        w = std::clamp<qint64>((sh * tw + th / 2) / th, 1, sw);  // wider than the target: cut the sides
    else
        h = std::clamp<qint64>((sw * th + tw / 2) / tw, 1, sh);  // taller: cut top and bottom
    return QRect(int((sw - w) / 2), int((sh - h) / 2), int(w), int(h));
}

QImage coverImage(const QImage &source, const QSize &pixels)
{
    if (source.isNull() || pixels.isEmpty())
        return QImage();
    const QRect cut = coverSourceRect(source.size(), pixels);
    // Only the part that shows is ever scaled, so a sliver of a picture
    // drawn into a wide banner costs the banner, not the sliver blown up to
    // cover it. A part far larger than the target is first sampled down to
    // a few times the target (nearest pixel, as cheap as the target is big)
    // and then scaled smoothly from there.
    constexpr int kSampling = 4;
    const QSize sampled = pixels * kSampling;
    QImage part;
    // Both sides must exceed the sampled size, or this step would enlarge one of them. For a
    // 100×100 target it starts beyond 400×400.
    if (cut.width() > sampled.width() && cut.height() > sampled.height()) {
        part = QImage(sampled, QImage::Format_ARGB32_Premultiplied);
        part.fill(Qt::transparent);
        QPainter painter(&part);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QRect(QPoint(0, 0), sampled), source, cut);
    } else {
        part = source.copy(cut);
    }
    // The cut already has the target's aspect up to rounding and the one-pixel minimum, so
    // ignoring the aspect hardly distorts and gives exactly the size asked for.
    QImage scaled = part.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // A ratio set on the source can survive the copy and the scaling; callers count this image in
    // plain device pixels.
    scaled.setDevicePixelRatio(1.0);
    return scaled;
}

QPixmap roundedCoverPixmap(const QPixmap &source, const QSize &size, qreal radius, qreal devicePixelRatio)
{
    if (source.isNull() || size.width() <= 0 || size.height() <= 0)
        return QPixmap();
    const qreal ratio = std::max<qreal>(1.0, devicePixelRatio);
    const int w = std::max(1, int(std::lround(size.width() * ratio)));
    const int h = std::max(1, int(std::lround(size.height() * ratio)));
    const QImage cover = coverImage(source.toImage(), QSize(w, h));

    QPixmap result(w, h);
    result.fill(Qt::transparent);
    {
        QPainter painter(&result);
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(0, 0, w, h), radius * ratio, radius * ratio);
        // Filling the rounded shape with the picture gives smooth corners,
        // which a clip path on the raster engine would not.
        painter.setPen(Qt::NoPen);
        // The cover is exactly w × h and the brush starts at the origin, so the picture fills the
        // shape once without repeating.
        painter.setBrush(QBrush(cover));
        painter.drawPath(shape);
    }
    // Set only after painting: the shape above is laid out in device pixels, which is why its
    // radius is multiplied by the ratio.
    result.setDevicePixelRatio(ratio);
    return result;
}

QPixmap roundedPixmap(const QPixmap &source, int size, qreal radius, qreal devicePixelRatio)
{
    return roundedCoverPixmap(source, QSize(size, size), radius, devicePixelRatio);
}

QImage circularImage(const QImage &source, int size)
{
    if (source.isNull())
        return source;
    if (size <= 0)
        return QImage();
    const QImage cover = coverImage(source, QSize(size, size));
    QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(cover));
    painter.drawEllipse(QRectF(0, 0, size, size));
    // Ends painting before the image is handed back, so no painter is still active on it.
    painter.end();
    return out;
}

QString avatarInitials(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    if (trimmed.at(0).unicode() > 127)
        return firstCharacter(trimmed);
    return trimmed.left(2).toUpper();
}

void drawInitialAvatar(QLabel *label, int size, const QColor &discColor, const QColor &letterColor)
{
    if (!label || size <= 0)
        return;
    // The letters come from the label and are cleared below, so painting again in other colours
    // needs the text set again first; otherwise the call returns here.
    const QString text = label->text().trimmed();
    if (text.isEmpty())
        return;

    const qreal ratio = std::max<qreal>(1.0, label->devicePixelRatioF());
    QPixmap pixmap(qRound(size * ratio), qRound(size * ratio));
    pixmap.fill(Qt::transparent);
    // Set before painting here, unlike in roundedCoverPixmap, so the painter takes logical
    // coordinates: a disc of size 40 at ratio 2 covers 80 pixels.
    pixmap.setDevicePixelRatio(ratio);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(discColor);
        painter.drawEllipse(QRectF(0, 0, size, size));

        QFont font = label->font();
        font.setWeight(QFont::Bold);
        // Size 40 gives 16.8, rounded to 17 pixels; size 20 would give 8 and is raised to 9.
        font.setPixelSize(std::max(9, qRound(size * 0.42)));
        painter.setFont(font);
        painter.setPen(letterColor);
        painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, text);
    }
    label->setText(QString());
    label->setStyleSheet(kTransparentStyle);
    label->setPixmap(pixmap);
}

void drawInitialAvatar(QLabel *label, int size, const QString &themeId)
{
    const ThemePalette &palette = themePalette(themeId);
    drawInitialAvatar(label, size, palette.color(ThemePalette::ACCENT_SOFT), palette.color(ThemePalette::ACCENT));
}

void setAvatarPixmap(QLabel *label, const QPixmap &pixmap, int size)
{
    if (!label || pixmap.isNull() || size <= 0)
        return;
    label->setText(QString());
    label->setStyleSheet(kTransparentStyle);
    // A radius of half the side turns the rounded square into a circle.
    label->setPixmap(roundedPixmap(pixmap, size, size / 2.0, label->devicePixelRatioF()));
}
