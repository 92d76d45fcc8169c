/*
 * Checks the functions that turn a name or a picture into an avatar or a rounded banner: it calls
 * them directly and probes single pixels of what comes out. Small helpers make the source
 * pictures, plain or striped, and the byte arrays for the cost test. That test sends the bytes
 * through decoding and one drawing function, then compares the time with that of an ordinary
 * picture at the same target. Test functions with a _data partner run once per table row, and no
 * state passes between them except one encoded picture kept for the timing rows.
 */
#include "support/testenv.h"

#include "ui/avatars.h"
#include "ui/pictures.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>

#include <functional>
#include <limits>

namespace {

// Three stripes across the long side: red, green, blue.
QImage striped(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    const bool wide = width >= height;
    // Whole-number division: a 300 × 100 picture gets stripes of 100 pixels, so green covers x 100
    // to 199. Each band is filled one pixel wider than that, and the next band paints over the
    // extra pixel.
    const int third = (wide ? width : height) / 3;
    const QColor colors[] = {Qt::red, Qt::green, Qt::blue};
    for (int i = 0; i < 3; ++i) {
        const QRect band = wide ? QRect(i * third, 0, third + 1, height) : QRect(0, i * third, width, third + 1);
        painter.fillRect(band, colors[i]);
    }
    return image;
}

bool isGreen(const QColor &c)
{
    // The thresholds leave room for colours blended slightly by smooth scaling, while pure red or
    // blue fails at once.
    return c.green() > 200 && c.red() < 60 && c.blue() < 60;
}

QByteArray solidPng(int width, int height, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, format);
    // A one-bit image stores colour table indexes, so it is filled with index 1 rather than with
    // an RGB colour.
    if (format == QImage::Format_Mono)
        image.fill(1);
    else
        image.fill(QColor(0x3e, 0x8e, 0x7e));
    return encodePicture(image, "PNG");
}

// A photo-like picture: every pixel differs from its neighbours.
QByteArray photoPng(int width, int height)
{
    // Red moves by 7 for each step in x and green by 5 for each step in y, both modulo 256, so
    // neighbours differ in either direction. A flat picture would be an unrepresentative yardstick
    // for decoding time.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, (x ^ y) % 256));
    return encodePicture(image, "PNG");
}

// A picture from the service drawn into one of the shapes the pages use;
// the size of what comes out (empty when nothing does).
QSize drawInto(const QByteArray &bytes, const QString &shape, const QSize &size, qreal ratio)
{
    // Decoding is repeated on each call, so the measured time includes it. A refused picture
    // arrives here as a null image and goes through the same drawing call as the others.
    const QImage picture = decodeServicePicture(bytes);
    if (shape == QLatin1String("banner"))
        return roundedCoverPixmap(QPixmap::fromImage(picture), size, 16, ratio).size();
    // This branch and the label branch take no ratio. The table therefore gives their rows a ratio
    // of 1, where the expected pixel size equals the requested size.
    if (shape == QLatin1String("circle"))
        return circularImage(picture, size.width()).size();
    // The label is local, so its pixmap size has to be read before the function returns. If no
    // pixmap was set, that size is 0 × 0.
    if (shape == QLatin1String("label")) {
        QLabel label;
        setAvatarPixmap(&label, QPixmap::fromImage(picture), size.width());
        return label.pixmap().size();
    }
    // A radius of half the width makes a full circle. Shape names not matched above end up here,
    // including "rounded" from the table.
    return roundedPixmap(QPixmap::fromImage(picture), size.width(), size.width() / 2.0, ratio).size();
}

// The fastest of a few runs, in nanoseconds.
qint64 fastest(const std::function<void()> &run)
{
    // Starting from the largest value lets the first run replace it. The minimum is kept because
    // other load on the machine can only make a run slower, so the fastest run is the least
    // disturbed.
    qint64 best = std::numeric_limits<qint64>::max();
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer clock;
        clock.start();
        run();
        best = std::min(best, clock.nsecsElapsed());
    }
    return best;
}

}  // namespace

class TestAvatars : public QObject
{
    Q_OBJECT

private slots:
    void initials_data();
    void initials();
    void roundedPixmapShape();
    void coverCropKeepsTheCentre_data();
    void coverCropKeepsTheCentre();
    void circularImageShape();
    void initialAvatar();
    void avatarPixmap();
    void roundedCover_data();
    void roundedCover();
    void coverSourceRects_data();
    void coverSourceRects();
    void extremeShapesCostWhatTheTargetCosts_data();
    void extremeShapesCostWhatTheTargetCosts();
};

void TestAvatars::initials_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initials");
    QTest::newRow("empty") << "" << "?";
    QTest::newRow("spaces") << "   " << "?";
    QTest::newRow("alice") << "alice" << "AL";
    QTest::newRow("bob with spaces") << "  bob " << "BO";
    QTest::newRow("one letter") << "a" << "A";
    // The result is the first two characters, not the first letter of each word: the space counts
    // as the second character.
    QTest::newRow("two words: the characters as they stand") << "a b" << "A ";
    // A leading Chinese character stands alone, although a second one follows. In the next row the
    // Latin letter comes first, so two characters are taken.
    QTest::newRow("Chinese name") << "李雷" << "李";
    QTest::newRow("ASCII then Chinese") << "x李" << "X李";
    // The emoji takes two UTF-16 units. Cutting by units could split it, and counting those units
    // as two letters would be right only by accident.
    QTest::newRow("emoji stays whole") << "\U0001F600x" << "\U0001F600";
}

void TestAvatars::initials()
{
    QFETCH(QString, name);
    QFETCH(QString, initials);
    QCOMPARE(avatarInitials(name), initials);
}

void TestAvatars::roundedPixmapShape()
{
    const QPixmap source = QPixmap::fromImage(striped(90, 90));
    // A null source or a zero size gives a null pixmap, which callers can test for.
    QVERIFY(roundedPixmap(QPixmap(), 40, 20, 1).isNull());
    QVERIFY(roundedPixmap(source, 0, 20, 1).isNull());

    // A ratio below 1 counts as 1.
    const QPixmap low = roundedPixmap(source, 40, 20, 0.5);
    QCOMPARE(low.size(), QSize(40, 40));
    QCOMPARE(low.devicePixelRatio(), 1.0);

    // The size is in logical pixels: 40 at ratio 2 becomes 80 device pixels, and the pixmap
    // carries the ratio so that it still lays out as 40.
    const QPixmap sharp = roundedPixmap(source, 40, 20, 2);
    QCOMPARE(sharp.size(), QSize(80, 80));
    QCOMPARE(sharp.devicePixelRatio(), 2.0);
    const QImage image = sharp.toImage();
    // Radius 20 on a side of 40 is a circle. In device pixels its centre is (40, 40) and its
    // radius 40, so (1, 1), about 54 away, must be clear.
    QCOMPARE(qAlpha(image.pixel(1, 1)), 0);
    QCOMPARE(qAlpha(image.pixel(78, 78)), 0);
    QCOMPARE(qAlpha(image.pixel(40, 40)), 255);

    // A small radius keeps the corners nearly square.
    const QImage square = roundedPixmap(source, 40, 2, 1).toImage();
    // With radius 2 the rounding ends before pixel (3, 3), which must be fully opaque. The circle
    // above would leave the same place clear.
    QCOMPARE(qAlpha(square.pixel(3, 3)), 255);
}

void TestAvatars::coverCropKeepsTheCentre_data()
{
    QTest::addColumn<QSize>("sourceSize");
    QTest::newRow("wide") << QSize(300, 100);
    QTest::newRow("tall") << QSize(100, 300);
}

void TestAvatars::coverCropKeepsTheCentre()
{
    QFETCH(QSize, sourceSize);
    // The stripes run along the long side, so in both rows the centred 100 × 100 square is exactly
    // the green stripe.
    const QImage source = striped(sourceSize.width(), sourceSize.height());

    // The middle stripe fills the square: both ends are cut away.
    const QImage rounded = roundedPixmap(QPixmap::fromImage(source), 60, 4, 1).toImage();
    // The probes lie near all four edges as well as in the middle. If the whole picture were
    // squeezed into 60 pixels, each stripe would be 20 wide and (8, 30) would be red; a crop from
    // one end would show red or blue throughout.
    for (const QPoint &p : {QPoint(8, 30), QPoint(52, 30), QPoint(30, 8), QPoint(30, 52), QPoint(30, 30)})
        QVERIFY2(isGreen(rounded.pixelColor(p)), qPrintable(rounded.pixelColor(p).name()));

    // The circle has its own function, so the crop is checked again. These probes are 6 pixels
    // from the edge, at the middle of each side, where the circle is still solid.
    const QImage circle = circularImage(source, 60);
    for (const QPoint &p : {QPoint(6, 30), QPoint(54, 30), QPoint(30, 6), QPoint(30, 54), QPoint(30, 30)})
        QVERIFY2(isGreen(circle.pixelColor(p)), qPrintable(circle.pixelColor(p).name()));
}

void TestAvatars::circularImageShape()
{
    QVERIFY(circularImage(QImage(), 92).isNull());
    const QImage circle = circularImage(striped(120, 120), 92);
    QCOMPARE(circle.size(), QSize(92, 92));
    QCOMPARE(qAlpha(circle.pixel(2, 2)), 0);
    QCOMPARE(qAlpha(circle.pixel(89, 2)), 0);
    QCOMPARE(qAlpha(circle.pixel(2, 89)), 0);
    QCOMPARE(qAlpha(circle.pixel(89, 89)), 0);
    QCOMPARE(qAlpha(circle.pixel(46, 46)), 255);
    // Pixel (46, 2) is about 43.5 from the centre, inside the radius of 46. A circle drawn with a
    // margin of a few pixels would leave it clear.
    QCOMPARE(qAlpha(circle.pixel(46, 2)), 255);  // the circle touches the edges
}

void TestAvatars::initialAvatar()
{
    // Blank text, no label or no size: nothing happens.
    QLabel blank;
    blank.setText(QStringLiteral("  "));
    drawInitialAvatar(&blank, 48, QStringLiteral("mist"));
    QCOMPARE(blank.text(), QStringLiteral("  "));
    QVERIFY(blank.pixmap().isNull());
    // There is nothing to compare for a null label; the check is that the call returns.
    drawInitialAvatar(nullptr, 48, QStringLiteral("mist"));
    QLabel sizeless;
    sizeless.setText(QStringLiteral("AL"));
    drawInitialAvatar(&sizeless, 0, QStringLiteral("mist"));
    QCOMPARE(sizeless.text(), QStringLiteral("AL"));

    // The disc in the theme's soft accent, the letters in its accent.
    struct Theme
    {
        const char *id;
        QColor disc;
        QColor letters;
    };
    // An unknown theme id gets the same colours as "mist", so the last row pins the fallback.
    const Theme themes[] = {{"mist", QColor("#e8f0f9"), QColor("#4a6d92")},
                            {"starry", QColor("#1d2a55"), QColor("#6f8cff")},
                            {"nonsense", QColor("#e8f0f9"), QColor("#4a6d92")}};
    for (const Theme &theme : themes) {
        QLabel label;
        label.setText(avatarInitials(QStringLiteral("wm")));
        drawInitialAvatar(&label, 48, QString::fromLatin1(theme.id));
        // A label shows either text or a pixmap, so the letters move from the text into the
        // drawing.
        QVERIFY(label.text().isEmpty());
        QCOMPARE(label.styleSheet(), QStringLiteral("background: transparent; border: none;"));
        const QImage image = label.pixmap().toImage();
        // The image is in device pixels, hence the label's own ratio in the expected width: 48 at
        // ratio 1.
        QCOMPARE(image.width(), qRound(48 * std::max<qreal>(1.0, label.devicePixelRatioF())));
        QCOMPARE(qAlpha(image.pixel(1, 1)), 0);
        // This point lies near the top of the disc, above the letters, so it shows the bare disc
        // colour.
        QCOMPARE(image.pixelColor(24, 3), theme.disc);
        bool letterInk = false;
        // Glyph shapes depend on the font, so no single pixel can be fixed. The scan covers the
        // middle of the disc and needs just one pixel of the exact letter colour; blended glyph
        // edges do not match.
        for (int y = 14; y < 34 && !letterInk; ++y) {
            for (int x = 8; x < 40 && !letterInk; ++x)
                letterInk = image.pixelColor(x, y) == theme.letters;
        }
        QVERIFY2(letterInk, theme.id);
    }
}

void TestAvatars::avatarPixmap()
{
    QLabel label;
    label.setText(QStringLiteral("李"));
    setAvatarPixmap(&label, QPixmap(), 48);
    QCOMPARE(label.text(), QStringLiteral("李"));
    QVERIFY(label.pixmap().isNull());
    setAvatarPixmap(nullptr, QPixmap::fromImage(striped(50, 50)), 48);

    // The source is not square, so this also passes through the crop to a centred square before
    // the circle is cut.
    setAvatarPixmap(&label, QPixmap::fromImage(striped(90, 60)), 48);
    QVERIFY(label.text().isEmpty());
    const QImage circle = label.pixmap().toImage();
    QCOMPARE(qAlpha(circle.pixel(1, 1)), 0);
    QCOMPARE(qAlpha(circle.pixel(24, 24)), 255);

    // Another call with a null pixmap keeps the picture.
    setAvatarPixmap(&label, QPixmap(), 48);
    QVERIFY(!label.pixmap().isNull());
}

void TestAvatars::roundedCover_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<double>("usedRatio");
    QTest::newRow("1600×400 into 1280×320 at 2") << QSize(1600, 400) << QSize(1280, 320) << 2.0 << QSize(2560, 640)
                                                << 2.0;
    QTest::newRow("ratio 0.5 counts as 1") << QSize(400, 400) << QSize(300, 100) << 0.5 << QSize(300, 100) << 1.0;
    QTest::newRow("tall source covers a wide banner") << QSize(100, 900) << QSize(400, 100) << 1.0 << QSize(400, 100)
                                                      << 1.0;
    // Halves round up: 101 × 1.5 = 151.5 gives 152, and 41 × 1.5 = 61.5 gives 62. Truncating would
    // lose a pixel on each side.
    QTest::newRow("fractional ratio rounds") << QSize(50, 50) << QSize(101, 41) << 1.5 << QSize(152, 62) << 1.5;
}

void TestAvatars::roundedCover()
{
    QFETCH(QSize, source);
    QFETCH(QSize, size);
    QFETCH(double, ratio);
    QFETCH(QSize, pixels);
    QFETCH(double, usedRatio);

    QImage picture(source, QImage::Format_ARGB32);
    picture.fill(QColor(0x20, 0x80, 0x40));
    const QPixmap cover = roundedCoverPixmap(QPixmap::fromImage(picture), size, 16, ratio);
    QCOMPARE(cover.size(), pixels);
    QCOMPARE(cover.devicePixelRatio(), usedRatio);

    // Covered everywhere but the rounded corners, which are clear for about
    // the radius (16 × ratio device pixels).
    const QImage drawn = cover.toImage();
    const int radius = int(16 * usedRatio);
    QCOMPARE(drawn.pixelColor(pixels.width() / 2, pixels.height() / 2), QColor(0x20, 0x80, 0x40));
    // The middles of the top and left edges must be opaque, which fails if the scaled picture
    // falls short of the target by even one pixel.
    QCOMPARE(qAlpha(drawn.pixel(pixels.width() / 2, 0)), 255);
    QCOMPARE(qAlpha(drawn.pixel(0, pixels.height() / 2)), 255);
    QCOMPARE(qAlpha(drawn.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(drawn.pixel(pixels.width() - 1, pixels.height() - 1)), 0);
    // On the diagonal the arc begins at about 0.29 of the radius, so a point at 0.15 lies outside
    // it. For radius 32 that is pixel (4, 4). The limit of 40 allows for soft edges.
    QVERIFY(qAlpha(drawn.pixel(int(radius * 0.15), int(radius * 0.15))) < 40);
    // The point (radius, radius) is the centre of the corner arc, where the cover has to be solid
    // again.
    QCOMPARE(qAlpha(drawn.pixel(radius, radius)), 255);

    QVERIFY(roundedCoverPixmap(QPixmap(), size, 16, ratio).isNull());
    QVERIFY(roundedCoverPixmap(QPixmap::fromImage(picture), QSize(0, 10), 16, ratio).isNull());
}

void TestAvatars::coverSourceRects_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("target");
    QTest::addColumn<QRect>("cut");
    QTest::newRow("same aspect: all of it") << QSize(400, 100) << QSize(200, 50) << QRect(0, 0, 400, 100);
    // A square from a height of 100 needs a width of 100, and (300 - 100) / 2 puts it at x = 100.
    QTest::newRow("wider: the middle") << QSize(300, 100) << QSize(60, 60) << QRect(100, 0, 100, 100);
    QTest::newRow("taller: the middle") << QSize(100, 300) << QSize(60, 60) << QRect(0, 100, 100, 100);
    // The target is 4:1, so a width of 4 allows a height of 1. The start is (4096 - 1) / 2 = 2047
    // in whole numbers.
    QTest::newRow("a 4 × 4096 strip into a banner") << QSize(4, 4096) << QSize(900, 225) << QRect(0, 2047, 4, 1);
    QTest::newRow("a 4096 × 1 line into a square") << QSize(4096, 1) << QSize(34, 34) << QRect(2047, 0, 1, 1);
    // The exact height would be 2 / 1800 of a pixel. It is raised to 1, since an empty cut would
    // leave nothing to scale.
    QTest::newRow("never less than a pixel") << QSize(1, 1) << QSize(1800, 2) << QRect(0, 0, 1, 1);
    QTest::newRow("empty source") << QSize(0, 10) << QSize(10, 10) << QRect();
    QTest::newRow("empty target") << QSize(10, 10) << QSize(10, 0) << QRect();
}

void TestAvatars::coverSourceRects()
{
    QFETCH(QSize, source);
    QFETCH(QSize, target);
    QFETCH(QRect, cut);
    QCOMPARE(coverSourceRect(source, target), cut);
}

void TestAvatars::extremeShapesCostWhatTheTargetCosts_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QSize>("pixels");  // empty: the picture is refused, nothing drawn

    // A background of a few hundred bytes that is 4 × 4096 pixels, an
    // avatar that is one line of 4096, and a 6800² PNG (beyond what the
    // decoder takes), each at the sizes the pages draw them.
    const QByteArray strip = solidPng(4, 4096);
    const QByteArray line = solidPng(4096, 1);
    // One bit per pixel keeps this to about 6 MB before encoding, against some 185 MB at 32 bits.
    const QByteArray huge = solidPng(6800, 6800, QImage::Format_Mono);
    const struct
    {
        const char *name;
        QByteArray bytes;
        bool drawn;
    } pictures[] = {{"4×4096", strip, true}, {"4096×1", line, true}, {"6800² PNG", huge, false}};
    const struct
    {
        const char *name;
        const char *shape;
        QSize size;
        double ratio;
        QSize pixels;
    } targets[] = {{"banner", "banner", QSize(900, 225), 1.0, QSize(900, 225)},
                   {"banner at ratio 2", "banner", QSize(900, 225), 2.0, QSize(1800, 450)},
                   {"own avatar", "rounded", QSize(92, 92), 2.0, QSize(184, 184)},
                   {"avatar label", "label", QSize(48, 48), 1.0, QSize(48, 48)},
                   {"portrait circle", "circle", QSize(92, 92), 1.0, QSize(92, 92)},
                   {"feed card", "rounded", QSize(34, 34), 1.0, QSize(34, 34)}};
    for (const auto &picture : pictures) {
        for (const auto &target : targets) {
            // Each picture is paired with each target, giving 18 rows named like "4×4096 as feed
            // card".
            QTest::addRow("%s as %s", picture.name, target.name)
                << picture.bytes << QString::fromLatin1(target.shape) << target.size << target.ratio
                << (picture.drawn ? target.pixels : QSize());
        }
    }
}

void TestAvatars::extremeShapesCostWhatTheTargetCosts()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shape);
    QFETCH(QSize, size);
    QFETCH(double, ratio);
    QFETCH(QSize, pixels);

    QSize drawn;
    const qint64 extreme = fastest([&] { drawn = drawInto(bytes, shape, size, ratio); });
    // A null pixmap or image has size 0 × 0, while the default QSize in the table is -1 × -1, so
    // the refused case is spelled out.
    QCOMPARE(drawn, pixels.isEmpty() ? QSize(0, 0) : pixels);

    // A picture of ordinary shape at the same target, in the same run: the
    // extreme one may cost no more than a small multiple of it, however far
    // its shape is from the target's.
    static const QByteArray normal = photoPng(640, 480);
    QSize normalDrawn;
    const qint64 ordinary = fastest([&] { normalDrawn = drawInto(normal, shape, size, ratio); });
    // Rows with a refused picture have no expected size in the table, so it is worked out from the
    // target: 900 × 225 at ratio 2 gives 1800 × 450. This also proves that the yardstick was
    // really drawn.
    QCOMPARE(normalDrawn, pixels.isEmpty() ? QSize(size * ratio) : pixels);
    // Comparing two times from the same run keeps the limit independent of the machine's speed. A
    // refusal has to stay within the same limit.
    QVERIFY2(extreme <= 20 * ordinary,
             qPrintable(QStringLiteral("%1 µs against %2 µs")
                            .arg(QString::number(extreme / 1000), QString::number(ordinary / 1000))));
}

LOOMERY_TEST_MAIN(TestAvatars)
#include "tst_avatars.moc"
