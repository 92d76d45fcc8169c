#pragma once

#include "ui/imagecropgeometry.h"

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

// The canvas of the crop dialog: the picture under a fixed frame, dragged
// with the left button and zoomed with the wheel. It only shows and feeds
// its CropGeometry.
class ImageCropCanvas : public QWidget
{
public:
    ImageCropCanvas(const QImage &image, double aspect, QWidget *parent = nullptr);
    ~ImageCropCanvas() override;

    const CropGeometry &geometry() const { return m_geometry; }
    void zoomIn();
    void zoomOut();
    void reset();

    // The part of the picture under the frame, at most outputMax pixels on
    // its longer side (0 or less: no limit); null when there is none.
    QImage croppedImage(int outputMax) const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QImage m_image;
    CropGeometry m_geometry;
    bool m_dragging = false;
    QPoint m_lastPos;
};

// The modal dialog in which the player picks the part of a picture to keep.
class ImageCropDialog : public QDialog
{
    Q_OBJECT

public:
    ImageCropDialog(const QImage &image, double aspect, int outputMax, QWidget *parent = nullptr);
    ~ImageCropDialog() override;

    // Shows the dialog (titled `title`) for the picture under a frame of the
    // given aspect (width ÷ height; 0.05 or less gives a square) and returns
    // the framed part, at most outputMax pixels on its longer side; a null
    // image when the picture is null or the player cancels. The dialog is run
    // through the program's modal seam and gone when this returns.
    static QImage crop(QWidget *parent, const QImage &image, double aspect, const QString &title, int outputMax);

    ImageCropCanvas *canvas() const { return m_canvas; }

private:
    ImageCropCanvas *m_canvas = nullptr;
    int m_outputMax = 0;
};
