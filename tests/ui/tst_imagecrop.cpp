// The crop dialog: its geometry as a table of pictures, frames and moves, and
// the dialog itself driven with the wheel, a drag and its buttons.

#include "app/modal.h"
#include "support/testenv.h"
#include "ui/imagecropdialog.h"

#include <QPushButton>
#include <QWheelEvent>

namespace {

// A picture whose every pixel tells where it came from.
QImage coordinates(int w, int h)
{
    // Red and green hold x and y modulo 256, and blue holds the two multiples of 256. Pixel (1300,
    // 300) becomes red 20, green 44, blue 5 × 16 + 1 = 81. The colours stay unique up to 4096
    // pixels a side.
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 16 + (y / 256)));
    return image;
}

// The picture covers the frame: no dark background shows inside it.
bool frameCovered(const CropGeometry &g)
{
    const QRectF picture = g.pictureRect();
    const QRectF frame = g.frame();
    // The edges are results of floating-point scaling, so edges that should coincide may differ by
    // a tiny amount.
    const double e = 1e-6;
    return picture.left() <= frame.left() + e && picture.top() <= frame.top() + e
        && picture.right() >= frame.right() - e && picture.bottom() >= frame.bottom() - e;
}

// Runs moves written as "in", "out", "reset", "wheel:DELTA", "pan:DX,DY" and
// "canvas:WxH" on the geometry; after each the frame must stay covered.
void runMoves(CropGeometry &g, const QStringList &moves)
{
    // QFAIL and QVERIFY2 return only from this helper. The row is then marked as failed, but the
    // calling test carries on with the geometry as it stands.
    for (const QString &move : moves) {
        // For words without a colon this is empty; only the moves with a prefix read it.
        const QString arg = move.section(QLatin1Char(':'), 1);
        if (move == QLatin1String("in"))
            g.zoomIn();
        else if (move == QLatin1String("out"))
            g.zoomOut();
        else if (move == QLatin1String("reset"))
            g.reset();
        else if (move.startsWith(QLatin1String("wheel:")))
            g.wheel(arg.toDouble());
        else if (move.startsWith(QLatin1String("pan:")))
            g.pan(QPoint(arg.section(QLatin1Char(','), 0, 0).toInt(), arg.section(QLatin1Char(','), 1, 1).toInt()));
        else if (move.startsWith(QLatin1String("canvas:")))
            g.setCanvasSize(QSize(arg.section(QLatin1Char('x'), 0, 0).toInt(), arg.section(QLatin1Char('x'), 1, 1).toInt()));
        else
            QFAIL(qPrintable(QStringLiteral("unknown move ") + move));
        // Checking after each move, not just at the end, catches a gap that a later move would
        // close again.
        if (g.scale() > 0)
            QVERIFY2(frameCovered(g), qPrintable(QStringLiteral("uncovered after ") + move));
    }
}

QPushButton *buttonNamed(QWidget *parent, const QString &text)
{
    // The search goes through all levels of child widgets and needs the exact text. The result is
    // null when no button has it.
    for (QPushButton *button : parent->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

void turnWheel(QWidget *widget, int delta)
{
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    // Qt counts 120 for one wheel notch, so 240 is two. The event carries the angle only and no
    // pixel distance.
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // sendEvent() delivers at once, so the caller can read the new geometry straight away, and the
    // event may live on the stack.
    QApplication::sendEvent(widget, &event);
}

}  // namespace

// The geometry is tested without a window first, which gives exact numbers. The dialog tests then
// show that wheel, mouse and buttons reach the same geometry and that the result comes back to the
// caller.
class TestImageCrop : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void geometry_data();
    void geometry();
    void zoomLimits();
    void dialogDrivenByWheelAndDrag();
    void dialogButtons_data();
    void dialogButtons();
    void nullPictureShowsNothing();
};

void TestImageCrop::cleanup()
{
    // Qt runs this after each test function and each row. The responders hold references to local
    // variables of a test, so one left in place would point at variables that no longer exist.
    modal::setResponder({});
}

void TestImageCrop::geometry_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<double>("aspect");
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<QStringList>("moves");
    QTest::addColumn<int>("outputMax");
    QTest::addColumn<QRect>("crop");  // in picture pixels; empty: nothing
    QTest::addColumn<QSize>("output");

    // A canvas of 688 × 468 leaves 640 × 420 inside the margins.
    const QSize canvas(688, 468);
    // The largest square in 2000 × 1000 has a side of 1000 and starts at (2000 - 1000) / 2 = 500.
    // Only the output is reduced to 512; the crop stays in picture pixels.
    QTest::newRow("2000×1000 at 1:1 to 512: the centred square")
        << QSize(2000, 1000) << 1.0 << canvas << QStringList() << 512 << QRect(500, 0, 1000, 1000) << QSize(512, 512);
    QTest::newRow("same aspect as the frame: the whole picture")
        << QSize(1600, 400) << 4.0 << canvas << QStringList() << 1280 << QRect(0, 0, 1600, 400) << QSize(1280, 320);
    // The limit only ever reduces: 300 × 200 stays as it is under 1600.
    QTest::newRow("smaller than the limit: not enlarged")
        << QSize(300, 200) << 1.5 << canvas << QStringList() << 1600 << QRect(0, 0, 300, 200) << QSize(300, 200);
    // A limit of 0 means that the crop comes out at its own size.
    QTest::newRow("no limit") << QSize(3000, 3000) << 1.0 << canvas << QStringList() << 0 << QRect(0, 0, 3000, 3000)
                              << QSize(3000, 3000);
    QTest::newRow("a sticker from a tall picture") << QSize(400, 1200) << 1.0 << canvas << QStringList() << 256
                                                    << QRect(0, 400, 400, 400) << QSize(256, 256);
    QTest::newRow("aspect 0 is square") << QSize(2000, 1000) << 0.0 << canvas << QStringList() << 0
                                        << QRect(500, 0, 1000, 1000) << QSize(1000, 1000);
    QTest::newRow("negative aspect is square") << QSize(2000, 1000) << -3.0 << canvas << QStringList() << 0
                                               << QRect(500, 0, 1000, 1000) << QSize(1000, 1000);
    // This row and the next pin the border: 0.05 is still replaced by a square, 0.06 is used.
    QTest::newRow("aspect 0.05 is square") << QSize(2000, 1000) << 0.05 << canvas << QStringList() << 0
                                           << QRect(500, 0, 1000, 1000) << QSize(1000, 1000);
    // The full width of 100 needs a height of 100 / 0.06 = 1666.7, rounded to 1667. It starts at
    // (2000 - 1666.7) / 2 = 166.7, rounded to 167.
    QTest::newRow("aspect 0.06 is kept") << QSize(100, 2000) << 0.06 << canvas << QStringList() << 0
                                         << QRect(0, 167, 100, 1667) << QSize(100, 1667);
    // The picture moves under a fixed frame, so dragging right and down brings its top left corner
    // into view. The move stops where the picture's edge meets the frame's.
    QTest::newRow("dragged far right and down: the top left corner")
        << QSize(2000, 1000) << 1.0 << canvas << QStringList{QStringLiteral("pan:10000,10000")} << 0
        << QRect(0, 0, 1000, 1000) << QSize(1000, 1000);
    QTest::newRow("dragged far left: the right end") << QSize(2000, 1000) << 1.0 << canvas
                                                     << QStringList{QStringLiteral("pan:-10000,0")} << 0
                                                     << QRect(1000, 0, 1000, 1000) << QSize(1000, 1000);
    // Two notches zoom by 1.12² = 1.2544. The side becomes 1000 / 1.2544 = 797.2, and the centred
    // start is (2000 - 797.2) / 2 = 601.4 across and 101.4 down.
    QTest::newRow("zoomed twice: the centre, smaller")
        << QSize(2000, 1000) << 1.0 << canvas << QStringList{QStringLiteral("wheel:240")} << 0
        << QRect(601, 101, 797, 797) << QSize(797, 797);
    // Each button step is 1.2, so two give 1.44 and a side of 694.4. At the far corner the start
    // is 2000 - 694.4 = 1305.6 and 1000 - 694.4 = 305.6.
    QTest::newRow("zoomed in and dragged to the corner")
        << QSize(2000, 1000) << 1.0 << canvas
        << QStringList{QStringLiteral("in"), QStringLiteral("in"), QStringLiteral("pan:-9999,-9999")} << 0
        << QRect(1306, 306, 694, 694) << QSize(694, 694);
    QTest::newRow("reset after zoom and drag: the starting view")
        << QSize(2000, 1000) << 1.0 << canvas
        << QStringList{QStringLiteral("in"), QStringLiteral("pan:300,-40"), QStringLiteral("reset")} << 512
        << QRect(500, 0, 1000, 1000) << QSize(512, 512);
    // The crop is in picture pixels, so a new canvas size must not change it: the right end stays
    // framed at 1306, and the height stays centred at (1000 - 694.4) / 2 = 152.8.
    QTest::newRow("a smaller canvas keeps the frame covered")
        << QSize(2000, 1000) << 1.0 << canvas
        << QStringList{QStringLiteral("in"), QStringLiteral("in"), QStringLiteral("pan:-9999,0"),
                       QStringLiteral("canvas:300x300")}
        << 0 << QRect(1306, 153, 694, 694) << QSize(694, 694);
    QTest::newRow("48 px canvas: nothing to crop") << QSize(2000, 1000) << 1.0 << QSize(48, 400) << QStringList() << 0
                                                   << QRect() << QSize();
    QTest::newRow("canvas of 40 × 40: nothing to crop") << QSize(800, 800) << 1.0 << QSize(40, 40) << QStringList()
                                                        << 0 << QRect() << QSize();
}

void TestImageCrop::geometry()
{
    QFETCH(QSize, picture);
    QFETCH(double, aspect);
    QFETCH(QSize, canvas);
    QFETCH(QStringList, moves);
    QFETCH(int, outputMax);
    QFETCH(QRect, crop);
    QFETCH(QSize, output);

    CropGeometry g(picture, aspect);
    // The canvas size comes before the moves, because the frame is fitted into it and drags are
    // measured in canvas pixels.
    g.setCanvasSize(canvas);
    runMoves(g, moves);
    QCOMPARE(g.cropRect(), crop);

    const QImage image = coordinates(picture.width(), picture.height());
    const QImage result = cropPicture(image, g, outputMax);
    QCOMPARE(result.isNull(), output.isEmpty());
    if (!output.isEmpty())
        QCOMPARE(result.size(), output);
    // The size alone would not reveal a crop shifted by a pixel. Since each pixel encodes its
    // position, comparing the contents does; scaled results blend pixels, so for them only the
    // size is checked.
    if (!crop.isEmpty() && output == crop.size()) {
        // Unscaled: exactly the framed pixels.
        QCOMPARE(result, image.copy(crop));
    }
}

void TestImageCrop::zoomLimits()
{
    CropGeometry g(QSize(2000, 1000), 1.0);
    g.setCanvasSize(QSize(688, 468));
    // The starting view is the smallest one that covers the frame, so zooming out from it, by
    // button or wheel, leaves the zoom at 1.
    g.zoomOut();
    QCOMPARE(g.zoom, 1.0);
    g.wheel(-120);
    QCOMPARE(g.zoom, 1.0);

    // Twenty steps are more than enough: 1.2 to the power of 12 is about 8.9, already past the
    // limit of 8.
    for (int i = 0; i < 20; ++i)
        g.zoomIn();
    QCOMPARE(g.zoom, 8.0);
    const QRect atMost = g.cropRect();
    g.zoomIn();
    g.wheel(360);
    QCOMPARE(g.zoom, 8.0);
    // At the limit the crop has to stand still as well, not only the zoom value.
    QCOMPARE(g.cropRect(), atMost);

    g.reset();
    // The zoom is 1.12 to the power of delta / 120, so 60 gives about 1.058. Devices that send
    // fractions of a notch therefore zoom smoothly.
    g.wheel(60);  // half a notch counts
    QCOMPARE(g.zoom, std::pow(1.12, 0.5));
    const double before = g.zoom;
    g.wheel(1e-10);  // below a 1e-12th of a notch: nothing
    QCOMPARE(g.zoom, before);
    g.reset();
    g.zoomIn();
    g.zoomOut();
    // One step in and one out may leave a rounding error, hence the tolerance.
    QVERIFY(std::abs(g.zoom - 1.0) < 1e-12);
}

void TestImageCrop::dialogDrivenByWheelAndDrag()
{
    const QImage picture = coordinates(2000, 1000);
    QString title;
    QRect framed;
    bool sawUncovered = false;
    // The responder stands in for the user while crop() is waiting: it gets the dialog, operates
    // it and hands back the result. It has to be set before crop() is called.
    modal::setResponder([&](const modal::Request &request) {
        modal::Answer answer;
        auto *dialog = qobject_cast<ImageCropDialog *>(request.dialog);
        if (!dialog)
            return answer;
        title = request.title;
        dialog->resize(760, 600);
        // QVERIFY returns without a value and cannot be used in this lambda. Leaving early keeps
        // "framed" at its default, and the later check that framed.y() is above 0 then fails.
        if (!QTest::qWaitForWindowExposed(dialog))
            return answer;
        ImageCropCanvas *canvas = dialog->canvas();
        const double startZoom = canvas->geometry().zoom;

        turnWheel(canvas, 240);
        if (!(canvas->geometry().zoom > startZoom))
            return answer;
        // Drag to the right, far past the picture's left edge.
        const QPoint middle = canvas->rect().center();
        QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, middle);
        // The drag goes in ten steps, as a real mouse would move, for 1500 pixels in all. That is
        // far more than the picture can travel, so the stop at its edge is reached.
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(canvas, middle + QPoint(step * 150, 0));
        QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, middle + QPoint(1500, 0));
        sawUncovered = !frameCovered(canvas->geometry());
        // Moves without the button pressed change nothing.
        const QRect afterDrag = canvas->geometry().cropRect();
        QTest::mouseMove(canvas, middle - QPoint(200, 0));
        if (canvas->geometry().cropRect() != afterDrag)
            sawUncovered = true;
        framed = afterDrag;
        buttonNamed(dialog, QStringLiteral("确定"))->click();
        // The click has already closed the dialog with its own result; passing that on makes
        // crop() see what a user's click would give.
        answer.dialogResult = dialog->result();
        return answer;
    });

    QWidget parent;
    const QImage result = ImageCropDialog::crop(&parent, picture, 1.0, QStringLiteral("裁切头像"), 512);
    QCOMPARE(title, QStringLiteral("裁切头像"));
    QVERIFY(!sawUncovered);
    // Zoomed in, then dragged until the picture's left edge met the frame's.
    QCOMPARE(framed.x(), 0);
    // At the start the side is 1000; two notches bring it down to about 797.
    QVERIFY(framed.width() < 1000);
    QCOMPARE(framed.width(), framed.height());
    // The wheel turned at the centre and the drag was purely sideways, so the crop still sits
    // about 101 pixels down.
    QVERIFY(framed.y() > 0);
    QCOMPARE(result.size(), framed.width() > 512 ? QSize(512, 512) : framed.size());
    // The top left pixel of the result comes from the framed corner.
    const QColor corner = result.pixelColor(0, 0);
    // Red holds x and the crop starts at 0. About 1.6 source pixels go into each result pixel, so
    // the colours may be off by a little.
    QVERIFY(corner.red() <= 3);
    QVERIFY(std::abs(corner.green() - framed.y() % 256) <= 3);
    // The parent outlives the call, so a dialog that was not deleted would show up among its
    // children.
    QVERIFY(parent.findChildren<ImageCropDialog *>().isEmpty());
}

void TestImageCrop::dialogButtons_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("key");  // pressed on the dialog at the end, if any
    QTest::addColumn<QSize>("expected");
    QTest::newRow("confirmed at once") << QStringList{QStringLiteral("确定")} << QString() << QSize(1000, 1000);
    QTest::newRow("zoomed in, then reset") << QStringList{QStringLiteral("放大"), QStringLiteral("放大"),
                                                          QStringLiteral("重置"), QStringLiteral("确定")}
                                           << QString() << QSize(1000, 1000);
    // One step leaves 1000 / 1.2 = 833.3 pixels a side, from 583.3 across and 83.3 down. Rounding
    // to a rectangle of whole pixels makes it 834, so this row also pins the rounding.
    QTest::newRow("zoomed in once") << QStringList{QStringLiteral("放大"), QStringLiteral("确定")} << QString()
                                    << QSize(834, 834);
    QTest::newRow("zooming out below the start changes nothing")
        << QStringList{QStringLiteral("缩小"), QStringLiteral("确定")} << QString() << QSize(1000, 1000);
    // The zoom before cancelling shows that earlier changes do not leak out: the result is a null
    // image.
    QTest::newRow("cancelled") << QStringList{QStringLiteral("放大"), QStringLiteral("取消")} << QString() << QSize();
    QTest::newRow("Escape") << QStringList() << QStringLiteral("escape") << QSize();
}

void TestImageCrop::dialogButtons()
{
    QFETCH(QStringList, clicks);
    QFETCH(QString, key);
    QFETCH(QSize, expected);
    modal::setResponder([&](const modal::Request &request) {
        modal::Answer answer;
        QDialog *dialog = request.dialog;
        for (const QString &text : clicks) {
            if (QPushButton *button = buttonNamed(dialog, text))
                button->click();
        }
        // The value of the key is not looked at; any non-empty text presses Escape.
        if (!key.isEmpty())
            QTest::keyClick(dialog, Qt::Key_Escape);
        answer.dialogResult = dialog->result();
        return answer;
    });
    // No parent is needed here, and the limit of 0 makes the result's size equal the crop's.
    const QImage result = ImageCropDialog::crop(nullptr, coordinates(2000, 1000), 1.0, QStringLiteral("裁切图片"), 0);
    QCOMPARE(result.isNull(), expected.isEmpty());
    if (!expected.isEmpty())
        QCOMPARE(result.size(), expected);
}

void TestImageCrop::nullPictureShowsNothing()
{
    int asked = 0;
    // Counts requests instead of answering them usefully: a null picture has to return before a
    // dialog is put to the user.
    modal::setResponder([&](const modal::Request &) {
        ++asked;
        return modal::Answer();
    });
    QVERIFY(ImageCropDialog::crop(nullptr, QImage(), 1.0, QStringLiteral("裁切头像"), 512).isNull());
    QCOMPARE(asked, 0);
}

LOOMERY_TEST_MAIN(TestImageCrop)
#include "tst_imagecrop.moc"
