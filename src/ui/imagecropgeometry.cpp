/*
 * Does the arithmetic of cropping: where the frame lies on the canvas, where the picture lies
 * under it and which picture pixels the frame covers. The changing state is the canvas size, the
 * zoom and the offset of the picture's centre from the canvas centre, in canvas pixels; frame,
 * scale and pictureRect are worked out from it on each call. The methods that change this state
 * end in clamp, which pulls the offset back until the picture covers the frame.
 */
#include "ui/imagecropgeometry.h"

#include <algorithm>
#include <cmath>

namespace {

// One axis of the clamp: the centre c of a picture of the given on-screen
// length, kept so that the picture covers the frame span [start, start + span].
double clampAxis(double c, double start, double span, double length)
{
    // For a frame from 20 with span 600 and a picture 800 long, hi is 420 and lo is 220, so a
    // centre of 500 becomes 420.
    const double hi = start + length / 2.0;         // picture's near edge on the frame's near edge
    const double lo = start + span - length / 2.0;  // picture's far edge on the frame's far edge
    if (hi >= lo)
        return std::max(std::min(c, hi), lo);
    // The picture is shorter than the span and cannot cover it, so it is centred on the frame.
    return (lo + hi) / 2.0;
}

}  // namespace

double CropGeometry::frameAspect(double requested)
{
    // Zero, negative and NaN values fail the comparison too, which keeps the divisions by aspect
    // in frame() valid.
    return requested > 0.05 ? requested : 1.0;
}

CropGeometry::CropGeometry(const QSize &pictureSize, double requestedAspect)
    : picture(pictureSize), aspect(frameAspect(requestedAspect))
{
}

QRectF CropGeometry::frame() const
{
    const double aw = canvas.width() - 2 * kMargin;
    const double ah = canvas.height() - 2 * kMargin;
    double fw = aw;
    double fh = aw / aspect;
    // The full width is tried first. With 600×380 available and aspect 1, the height of 600 does
    // not fit, so the frame becomes 380×380.
    if (aw / aspect > ah) {
        fh = ah;
        fw = aspect * ah;
    }
    return QRectF(kMargin + (aw - fw) / 2.0, kMargin + (ah - fh) / 2.0, fw, fh);
}

double CropGeometry::coverScale() const
{
    if (picture.isEmpty())
        return 0.0;
    const QRectF f = frame();
    // The larger ratio covers both axes: a 1000×500 picture under a 400×400 frame gets max(0.4,
    // 0.8) = 0.8 and shows as 800×400.
    return std::max(f.width() / picture.width(), f.height() / picture.height());
}

double CropGeometry::scale() const
{
    return coverScale() * zoom;
}

QRectF CropGeometry::pictureRect() const
{
    const double s = scale();
    const double w = picture.width() * s;
    const double h = picture.height() * s;
    const double cx = canvas.width() / 2.0 + offsetX;
    const double cy = canvas.height() / 2.0 + offsetY;
    return QRectF(cx - w / 2.0, cy - h / 2.0, w, h);
}

void CropGeometry::setCanvasSize(const QSize &size)
{
    canvas = size;
    clamp();
}

void CropGeometry::wheel(double angleDeltaY)
{
    const double notches = angleDeltaY / 120.0;
    if (std::abs(notches) <= 1e-12)
        return;
    // A power makes the steps multiply, so a notch in and a notch out cancel between the limits,
    // and a delta of 30 counts as a quarter notch.
    setZoom(zoom * std::pow(kWheelStep, notches));
}

void CropGeometry::zoomIn()
{
    setZoom(zoom * kButtonStep);
}

void CropGeometry::zoomOut()
{
    setZoom(zoom * (1.0 / kButtonStep));
}

void CropGeometry::reset()
{
    offsetX = 0.0;
    offsetY = 0.0;
    zoom = 1.0;
    clamp();
}

void CropGeometry::pan(const QPoint &delta)
{
    offsetX += delta.x();
    offsetY += delta.y();
    clamp();
}

void CropGeometry::setZoom(double value)
{
    zoom = std::clamp(value, kMinZoom, kMaxZoom);
    // A smaller zoom can bare an edge of the frame, so the offset is checked again. The offset is
    // not scaled: the picture grows about its own centre, not about the mouse.
    clamp();
}

void CropGeometry::clamp()
{
    if (picture.isEmpty())
        return;
    const QRectF f = frame();
    const double s = scale();
    const double cx = clampAxis(canvas.width() / 2.0 + offsetX, f.x(), f.width(), picture.width() * s);
    const double cy = clampAxis(canvas.height() / 2.0 + offsetY, f.y(), f.height(), picture.height() * s);
    // Stores the limited centre as an offset again, so a drag past the edge leaves no hidden
    // surplus.
    offsetX = cx - canvas.width() / 2.0;
    offsetY = cy - canvas.height() / 2.0;
}

QRect CropGeometry::cropRect() const
{
    const double s = scale();
    if (picture.isEmpty() || s <= 0.0)
        return QRect();
    const QRectF f = frame();
    const QRectF onScreen = pictureRect();
    // The distance from the picture's edge to the frame's edge on screen, divided by the scale, is
    // a position in picture pixels.
    const double sx = (f.x() - onScreen.x()) / s;
    const double sy = (f.y() - onScreen.y()) / s;
    const long x = std::lround(sx);
    const long y = std::lround(sy);
    const long w = std::lround(f.width() / s + (sx - x) / 2.0);
    const long h = std::lround(f.height() / s + (sy - y) / 2.0);
    // Rounding can reach a pixel past the picture; the intersection trims it.
    return QRect(int(x), int(y), int(w), int(h)).intersected(QRect(QPoint(0, 0), picture));
}

QImage cropPicture(const QImage &image, const CropGeometry &geometry, int outputMax)
{
    if (image.isNull())
        return QImage();
    const QRect rect = geometry.cropRect();
    if (rect.isEmpty())
        return QImage();
    QImage part = image.copy(rect);
    // Only ever shrinks: a 3000×1500 part with a limit of 1000 becomes 1000×500, and a smaller
    // part keeps its size.
    if (outputMax > 0 && std::max(part.width(), part.height()) > outputMax)
        part = part.scaled(outputMax, outputMax, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return part;
}
