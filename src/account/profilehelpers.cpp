#include "account/profilehelpers.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

QPixmap roundedCoverPixmap(const QPixmap &source, const QSize &size, qreal radius, qreal devicePixelRatio)
{
    if (source.isNull() || size.width() <= 0 || size.height() <= 0)
        return QPixmap();
    const qreal ratio = std::max<qreal>(1.0, devicePixelRatio);
    const int w = std::max(1, int(std::lround(size.width() * ratio)));
    const int h = std::max(1, int(std::lround(size.height() * ratio)));

    QPixmap scaled = source.scaled(w, h, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(1.0);
    const int x = (w - scaled.width()) / 2;
    const int y = (h - scaled.height()) / 2;

    QPixmap result(w, h);
    result.fill(Qt::transparent);
    {
        QPainter painter(&result);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(0, 0, w, h), radius * ratio, radius * ratio);
        // Filling the rounded shape with the picture gives smooth corners,
        // which a clip path on the raster engine would not.
        QBrush brush(scaled);
        brush.setTransform(QTransform::fromTranslate(x, y));
        painter.setPen(Qt::NoPen);
        painter.setBrush(brush);
        painter.drawPath(shape);
    }
    result.setDevicePixelRatio(ratio);
    return result;
}

QString badgeColor(const QString &color)
{
    static const QRegularExpression plainColor(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    const QString trimmed = color.trimmed();
    return plainColor.match(trimmed).hasMatch() ? trimmed : QString::fromLatin1(kDefaultBadgeColor);
}

void styleBadge(QLabel *label, const QString &text, const QString &color)
{
    if (!label)
        return;
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setStyleSheet(QStringLiteral("QLabel { background:%1; color:#FFFFFF; border-radius:4px; padding:1px 6px; "
                                        "font-size:11px; font-weight:600; }")
                             .arg(badgeColor(color)));
}
