#include "support/testenv.h"

#include "ui/avatars.h"

#include <QLabel>
#include <QPainter>

namespace {

// Three stripes across the long side: red, green, blue.
QImage striped(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    const bool wide = width >= height;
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
    return c.green() > 200 && c.red() < 60 && c.blue() < 60;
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
    QTest::newRow("two words: the characters as they stand") << "a b" << "A ";
    QTest::newRow("Chinese name") << "李雷" << "李";
    QTest::newRow("ASCII then Chinese") << "x李" << "X李";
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
    QVERIFY(roundedPixmap(QPixmap(), 40, 20, 1).isNull());
    QVERIFY(roundedPixmap(source, 0, 20, 1).isNull());

    // A ratio below 1 counts as 1.
    const QPixmap low = roundedPixmap(source, 40, 20, 0.5);
    QCOMPARE(low.size(), QSize(40, 40));
    QCOMPARE(low.devicePixelRatio(), 1.0);

    const QPixmap sharp = roundedPixmap(source, 40, 20, 2);
    QCOMPARE(sharp.size(), QSize(80, 80));
    QCOMPARE(sharp.devicePixelRatio(), 2.0);
    const QImage image = sharp.toImage();
    QCOMPARE(qAlpha(image.pixel(1, 1)), 0);
    QCOMPARE(qAlpha(image.pixel(78, 78)), 0);
    QCOMPARE(qAlpha(image.pixel(40, 40)), 255);

    // A small radius keeps the corners nearly square.
    const QImage square = roundedPixmap(source, 40, 2, 1).toImage();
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
    const QImage source = striped(sourceSize.width(), sourceSize.height());

    // The middle stripe fills the square: both ends are cut away.
    const QImage rounded = roundedPixmap(QPixmap::fromImage(source), 60, 4, 1).toImage();
    for (const QPoint &p : {QPoint(8, 30), QPoint(52, 30), QPoint(30, 8), QPoint(30, 52), QPoint(30, 30)})
        QVERIFY2(isGreen(rounded.pixelColor(p)), qPrintable(rounded.pixelColor(p).name()));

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
    const Theme themes[] = {{"mist", QColor("#e8f0f9"), QColor("#4a6d92")},
                            {"starry", QColor("#1d2a55"), QColor("#6f8cff")},
                            {"nonsense", QColor("#e8f0f9"), QColor("#4a6d92")}};
    for (const Theme &theme : themes) {
        QLabel label;
        label.setText(avatarInitials(QStringLiteral("wm")));
        drawInitialAvatar(&label, 48, QString::fromLatin1(theme.id));
        QVERIFY(label.text().isEmpty());
        QCOMPARE(label.styleSheet(), QStringLiteral("background: transparent; border: none;"));
        const QImage image = label.pixmap().toImage();
        QCOMPARE(image.width(), qRound(48 * std::max<qreal>(1.0, label.devicePixelRatioF())));
        QCOMPARE(qAlpha(image.pixel(1, 1)), 0);
        QCOMPARE(image.pixelColor(24, 3), theme.disc);
        bool letterInk = false;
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
    QCOMPARE(qAlpha(drawn.pixel(pixels.width() / 2, 0)), 255);
    QCOMPARE(qAlpha(drawn.pixel(0, pixels.height() / 2)), 255);
    QCOMPARE(qAlpha(drawn.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(drawn.pixel(pixels.width() - 1, pixels.height() - 1)), 0);
    QVERIFY(qAlpha(drawn.pixel(int(radius * 0.15), int(radius * 0.15))) < 40);
    QCOMPARE(qAlpha(drawn.pixel(radius, radius)), 255);

    QVERIFY(roundedCoverPixmap(QPixmap(), size, 16, ratio).isNull());
    QVERIFY(roundedCoverPixmap(QPixmap::fromImage(picture), QSize(0, 10), 16, ratio).isNull());
}

LOOMERY_TEST_MAIN(TestAvatars)
#include "tst_avatars.moc"
