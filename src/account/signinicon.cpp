/*
 * Draws the sign-in emblem through a rounded clip; authIconPixmap() only supplies the compiled-in
 * picture and the screen's ratio.
 */
#include "account/signinicon.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <cmath>

QPixmap roundedAuthIcon(const QImage &source, qreal devicePixelRatio)
{
    if (source.isNull())
        return QPixmap();
    const qreal ratio = devicePixelRatio > 1.0 ? devicePixelRatio : 1.0;
    // A ratio of 1.5 gives 96 device pixels and a corner radius of 21.12.
    const int side = ratio > 1.0 ? int(std::lround(kAuthIconSide * ratio)) : kAuthIconSide;

    QPixmap result(side, side);
    result.fill(Qt::transparent);
    {
        QPainter painter(&result);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        QPainterPath clip;
        const qreal radius = 0.22 * side;
        clip.addRoundedRect(QRectF(0, 0, side, side), radius, radius);
        painter.setClipPath(clip);
        // The source is stretched to the square, so one that is not square loses its proportions.
        painter.drawImage(QRectF(0, 0, side, side), source);
    }
    // Set after drawing, because the coordinates above are device pixels.
    result.setDevicePixelRatio(ratio);
    return result;
}

QPixmap authIconPixmap()
{
    const QImage source(QStringLiteral(":/assets/icons/auth-icon-256.png"));
    const QScreen *screen = QGuiApplication::primaryScreen();
    return roundedAuthIcon(source, screen ? screen->devicePixelRatio() : 1.0);
}
