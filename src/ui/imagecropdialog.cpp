/*
 * Runs the dialog in which a picture is dragged and zoomed under a fixed frame, and returns the
 * framed part. ImageCropDialog::crop creates the dialog, runs it through modal::exec and, once
 * accepted, reads the result from its canvas. The canvas turns mouse, wheel and button input into
 * calls on its CropGeometry, which holds position and zoom, and then asks for a repaint. Painting
 * and cropping read that same geometry, so the result follows what the frame shows.
 */
#include "ui/imagecropdialog.h"

#include "app/modal.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

ImageCropCanvas::ImageCropCanvas(const QImage &image, double aspect, QWidget *parent)
    : QWidget(parent), m_image(image), m_geometry(image.size(), aspect)
{
    setObjectName(QStringLiteral("imageCropCanvas"));
    setMinimumSize(640, 420);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setCursor(Qt::OpenHandCursor);
    // Gives the geometry a canvas from the start; resizeEvent replaces it with the laid-out size.
    m_geometry.setCanvasSize(size());
}

ImageCropCanvas::~ImageCropCanvas() = default;

void ImageCropCanvas::zoomIn()
{
    m_geometry.zoomIn();
    update();
}

void ImageCropCanvas::zoomOut()
{
    m_geometry.zoomOut();
    update();
}

void ImageCropCanvas::reset()
{
    m_geometry.reset();
    update();
}

QImage ImageCropCanvas::croppedImage(int outputMax) const
{
    // Cuts from the full-resolution picture, not from what is scaled on the screen, so the canvas
    // size does not limit the output's detail.
    return cropPicture(m_image, m_geometry, outputMax);
}

void ImageCropCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    m_lastPos = event->position().toPoint();
    setCursor(Qt::ClosedHandCursor);
}

void ImageCropCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_dragging = false;
    setCursor(Qt::OpenHandCursor);
}

void ImageCropCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    const QPoint position = event->position().toPoint();
    // Pans by the step since the last event. m_lastPos advances even when the geometry's clamp
    // holds the picture at an edge, so the picture moves back as soon as the mouse turns round.
    m_geometry.pan(position - m_lastPos);
    m_lastPos = position;
    update();
}

void ImageCropCanvas::wheelEvent(QWheelEvent *event)
{
    m_geometry.wheel(event->angleDelta().y());
    update();
    // Accepted so that the wheel does not also scroll a widget around the canvas.
    event->accept();
}

void ImageCropCanvas::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The frame depends on the canvas size, so the geometry must learn it before the repaint that
    // follows a resize.
    m_geometry.setCanvasSize(size());
}

void ImageCropCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(rect(), QColor(0x10, 0x17, 0x20));

    const QRectF frame = m_geometry.frame();
    // The scale is 0 for an empty picture and negative when the margins leave no room for a frame;
    // then only the background and the marks are drawn.
    if (!m_image.isNull() && m_geometry.scale() > 0.0) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(m_geometry.pictureRect(), m_image);
    }

    const QColor dim(10, 14, 20, 160);
    const double w = width();
    const double h = height();
    // Four strips dim what lies outside the frame. The upper and lower ones span the full width
    // and the side ones only the frame's height, so they do not overlap and darken a spot twice.
    painter.fillRect(QRectF(0, 0, w, frame.top()), dim);
    painter.fillRect(QRectF(0, frame.bottom(), w, h - frame.bottom()), dim);
    painter.fillRect(QRectF(0, frame.top(), frame.left(), frame.height()), dim);
    painter.fillRect(QRectF(frame.right(), frame.top(), w - frame.right(), frame.height()), dim);

    QPen grid(QColor(255, 255, 255, 45), 1);
    grid.setCapStyle(Qt::SquareCap);
    painter.setPen(grid);
    // Splits the frame into thirds: one 600 wide starting at x = 20 gets vertical lines at 220 and
    // 420.
    for (int i = 1; i <= 2; ++i) {
        const double x = frame.left() + i * frame.width() / 3.0;
        const double y = frame.top() + i * frame.height() / 3.0;
        painter.drawLine(QPointF(x, frame.top()), QPointF(x, frame.bottom()));
        painter.drawLine(QPointF(frame.left(), y), QPointF(frame.right(), y));
    }

    QPen outline(QColor(255, 255, 255, 235), 2);
    outline.setCapStyle(Qt::SquareCap);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);

    QPen corner(QColor(255, 255, 255), 4);
    corner.setCapStyle(Qt::RoundCap);
    painter.setPen(corner);
    const double mark = 18.0;
    const QPointF corners[] = {frame.topLeft(), frame.topRight(), frame.bottomLeft(), frame.bottomRight()};
    for (const QPointF &c : corners) {
        // The marks point inwards from each corner: right-hand corners get a negative dx, lower
        // ones a negative dy.
        const double dx = c.x() < frame.center().x() ? mark : -mark;
        const double dy = c.y() < frame.center().y() ? mark : -mark;
        painter.drawLine(c, c + QPointF(dx, 0));
        painter.drawLine(c, c + QPointF(0, dy));
    }

    painter.setPen(QColor(255, 255, 255, 165));
    QFont hintFont = font();
    hintFont.setPixelSize(12);
    painter.setFont(hintFont);
    // Drawn after the dimming, which would otherwise darken the text below the frame.
    painter.drawText(QRectF(frame.left(), frame.bottom() + 6, frame.width(), 20), Qt::AlignHCenter | Qt::AlignTop,
                     QStringLiteral("拖动图片选位置 · 滚轮缩放"));
}

ImageCropDialog::ImageCropDialog(const QImage &image, double aspect, int outputMax, QWidget *parent)
    : QDialog(parent), m_outputMax(outputMax)
{
    setObjectName(QStringLiteral("imageCropDialog"));
    setModal(true);
    setWindowTitle(QStringLiteral("裁切图片"));
    resize(760, 600);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(10);

    auto *hint = new QLabel(QStringLiteral("拖动图片选择要展示的部分，滚轮可以放大缩小。"), this);
    hint->setObjectName(QStringLiteral("dialogBody"));
    hint->setWordWrap(true);
    layout->addWidget(hint);

    m_canvas = new ImageCropCanvas(image, aspect, this);
    // The stretch gives the canvas the spare height when the dialog grows.
    layout->addWidget(m_canvas, 1);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    QPushButton *smaller = ui::pointerButton(QStringLiteral("缩小"), "dialogGhost", this);
    QPushButton *larger = ui::pointerButton(QStringLiteral("放大"), "dialogGhost", this);
    QPushButton *reset = ui::pointerButton(QStringLiteral("重置"), "dialogGhost", this);
    QPushButton *cancel = ui::pointerButton(QStringLiteral("取消"), "dialogGhost", this);
    QPushButton *confirm = ui::pointerButton(QStringLiteral("确定"), "dialogPrimary", this);
    confirm->setDefault(true);
    row->addWidget(smaller);
    row->addWidget(larger);
    row->addWidget(reset);
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(confirm);
    layout->addLayout(row);

    // The canvas is the context object of these three connections, so the lambdas cannot run once
    // it is destroyed.
    connect(smaller, &QPushButton::clicked, m_canvas, [this] { m_canvas->zoomOut(); });
    connect(larger, &QPushButton::clicked, m_canvas, [this] { m_canvas->zoomIn(); });
    connect(reset, &QPushButton::clicked, m_canvas, [this] { m_canvas->reset(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Accepting only ends the dialog with a result; the crop itself is made afterwards in crop().
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
}

ImageCropDialog::~ImageCropDialog() = default;

QImage ImageCropDialog::crop(QWidget *parent, const QImage &image, double aspect, const QString &title,
                             int outputMax)
{
    if (image.isNull())
        return QImage();
    QPointer<ImageCropDialog> dialog = new ImageCropDialog(image, aspect, outputMax, parent);
    // Replaces the default title set by the constructor.
    dialog->setWindowTitle(title);
    const int result = modal::exec(dialog);
    QImage cropped;
    // The parent may have gone while the dialog ran; the dialog with it.
    if (dialog && result == QDialog::Accepted)
        cropped = dialog->m_canvas->croppedImage(dialog->m_outputMax);
    // Closing the dialog only hides it, so it is deleted here after confirming and cancelling
    // alike. If it went with its parent, the QPointer is null and the delete does nothing.
    delete dialog;
    return cropped;
}
