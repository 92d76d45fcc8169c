#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>

// Where a picture lies under the crop dialog's frame. The frame has a fixed
// aspect and keeps a margin of 24 pixels inside the canvas; the picture is
// scaled at least until it covers the frame (zoom 1) and at most eight times
// that, and it can never be moved so far that an edge shows inside the frame.
// Every change (zoom, pan, canvas size) ends with that clamp.
struct CropGeometry
{
    static constexpr double kMargin = 24.0;
    static constexpr double kMinZoom = 1.0;
    static constexpr double kMaxZoom = 8.0;
    static constexpr double kWheelStep = 1.12;  // per notch of 120
    static constexpr double kButtonStep = 1.2;  // "放大"; "缩小" divides

    // An aspect above 0.05 is kept; anything else makes a square frame.
    static double frameAspect(double requested);

    CropGeometry() = default;
    CropGeometry(const QSize &picture, double requestedAspect);

    QSize picture;        // the picture's size in pixels; empty for no picture
    double aspect = 1.0;  // width ÷ height of the frame
    double zoom = 1.0;    // on top of the cover scale
    double offsetX = 0.0; // the picture's centre relative to the canvas centre
    double offsetY = 0.0;
    QSize canvas;         // the canvas's size in pixels

    // The frame in canvas pixels.
    QRectF frame() const;
    // The smallest scale at which the picture covers the frame; 0 without a picture.
    double coverScale() const;
    // cover scale × zoom.
    double scale() const;
    // The picture's rectangle on the canvas.
    QRectF pictureRect() const;

    void setCanvasSize(const QSize &size);
    // A wheel turn of angleDeltaY eighths of a degree (120 a notch; fractions count).
    void wheel(double angleDeltaY);
    void zoomIn();
    void zoomOut();
    void reset();
    void pan(const QPoint &delta);
    // Pulls the picture back over the frame on both axes.
    void clamp();

    // The frame's part of the picture in whole picture pixels, inside the
    // picture; empty when there is nothing to crop.
    QRect cropRect() const;

private:
    void setZoom(double value);
};

// The part of the picture under the frame, scaled down (never up) to at most
// outputMax pixels on its longer side when outputMax is above 0; a null image
// when there is nothing to crop.
QImage cropPicture(const QImage &image, const CropGeometry &geometry, int outputMax);
