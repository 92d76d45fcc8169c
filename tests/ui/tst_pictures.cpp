// Pictures from outside: what the service sends and what the player picks
// are decoded only when they are whole pictures of a sane size; a file is
// measured before it is read.

#include "support/testenv.h"
#include "ui/pictures.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>

namespace {

QImage sample(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, (x * y) % 256));
    return image;
}

quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char c : data) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A real small PNG whose header claims another size (with a valid checksum),
// as an answer would that announces a picture far beyond any screen.
QByteArray pngClaiming(int w, int h)
{
    QByteArray png = encodePicture(sample(8, 8), "PNG");
    // Signature (8), length (4), "IHDR" (4), width (4), height (4), ..., CRC.
    qToBigEndian<quint32>(quint32(w), png.data() + 16);
    qToBigEndian<quint32>(quint32(h), png.data() + 20);
    const quint32 crc = crc32(png.mid(12, 4 + 13));
    qToBigEndian<quint32>(crc, png.data() + 12 + 4 + 13);
    return png;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

}  // namespace

class TestPictures : public QObject
{
    Q_OBJECT

private slots:
    void serviceAnswers_data();
    void serviceAnswers();
    void pickedFiles();
    void pickedFileOrientationIsApplied();
    void keptFiles();
    void allocationLimitIsNoDecodesBusiness();
};

void TestPictures::serviceAnswers_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("expected");  // empty: no picture

    const QByteArray png = encodePicture(sample(300, 200), "PNG");
    const QByteArray jpeg = encodePicture(sample(300, 200), "JPEG", 90);
    QTest::newRow("PNG") << png << QSize(300, 200);
    QTest::newRow("JPEG") << jpeg << QSize(300, 200);
    QTest::newRow("JPEG with zero padding") << jpeg + QByteArray(16, '\0') << QSize(300, 200);
    QTest::newRow("empty") << QByteArray() << QSize();
    QTest::newRow("an error page") << QByteArray("<html><body>502 Bad Gateway</body></html>") << QSize();
    QTest::newRow("JSON") << QByteArray(R"({"ok":false,"error":"没有图片"})") << QSize();
    QTest::newRow("PNG cut off") << png.left(png.size() * 6 / 10) << QSize();
    QTest::newRow("PNG with only its header") << png.left(40) << QSize();
    QTest::newRow("JPEG cut off") << jpeg.left(jpeg.size() * 6 / 10) << QSize();
    QTest::newRow("claims 60000 × 60000") << pngClaiming(60000, 60000) << QSize();
    QTest::newRow("claims 5000 × 8") << pngClaiming(5000, 8) << QSize();
    QTest::newRow("real but wider than 4096") << encodePicture(sample(4097, 4), "PNG") << QSize();
    QTest::newRow("4096 wide is still taken") << encodePicture(sample(4096, 4), "PNG") << QSize(4096, 4);
    QByteArray garbage(1024 * 1024, '\0');
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 131 + 7) % 251);
    QTest::newRow("a megabyte of garbage") << garbage << QSize();
}

void TestPictures::serviceAnswers()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, expected);
    QElapsedTimer clock;
    clock.start();
    const QImage image = decodeServicePicture(bytes);
    QCOMPARE(image.isNull(), expected.isEmpty());
    if (!expected.isEmpty())
        QCOMPARE(image.size(), expected);
    QVERIFY2(clock.elapsed() < 5000, "a refused answer is refused without decoding it");
}

void TestPictures::pickedFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString ok = dir.filePath(QStringLiteral("ok.png"));
    writeFile(ok, encodePicture(sample(640, 480), "PNG"));
    QCOMPARE(readPickedPicture(ok).size(), QSize(640, 480));

    // Larger than a screen but a real photo size: taken.
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    writeFile(photo, encodePicture(sample(4800, 3200), "JPEG", 70));
    QCOMPARE(readPickedPicture(photo).size(), QSize(4800, 3200));

    // Too many bytes: refused by its size, before anything is read (the
    // file is sparse, so reading it would take a while).
    const QString huge = dir.filePath(QStringLiteral("huge.png"));
    {
        QFile file(huge);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(encodePicture(sample(8, 8), "PNG"));
        QVERIFY(file.resize(kPickedPictureMaxBytes + 1));
    }
    QVERIFY(readPickedPicture(huge).isNull());

    const QString claims = dir.filePath(QStringLiteral("claims.png"));
    writeFile(claims, pngClaiming(20000, 20000));
    QVERIFY(readPickedPicture(claims).isNull());

    const QString text = dir.filePath(QStringLiteral("notes.png"));
    writeFile(text, QByteArray("not a picture at all"));
    QVERIFY(readPickedPicture(text).isNull());
    const QString empty = dir.filePath(QStringLiteral("empty.png"));
    writeFile(empty, QByteArray());
    QVERIFY(readPickedPicture(empty).isNull());
    QVERIFY(readPickedPicture(dir.path()).isNull());
    QVERIFY(readPickedPicture(dir.filePath(QStringLiteral("missing.png"))).isNull());
    QVERIFY(readPickedPicture(QString()).isNull());
}

void TestPictures::pickedFileOrientationIsApplied()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("turned.jpg"));
    QImageWriter writer(path, "jpeg");
    if (!writer.supportsOption(QImageIOHandler::ImageTransformation))
        QSKIP("this Qt writes no orientation into JPEG files");
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    QVERIFY(writer.write(sample(300, 100)));
    QCOMPARE(readPickedPicture(path).size(), QSize(100, 300));
}

void TestPictures::keptFiles()
{
    QTemporaryDir dir;
    const QString kept = dir.filePath(QStringLiteral("self-avatar.png"));
    writeFile(kept, encodePicture(sample(184, 184), "PNG"));
    QCOMPARE(readKeptPicture(kept).size(), QSize(184, 184));

    // A kept file that a crash cut short, or that something else replaced.
    const QByteArray png = encodePicture(sample(184, 184), "PNG");
    writeFile(kept, png.left(png.size() / 2));
    QVERIFY(readKeptPicture(kept).isNull());
    {
        QFile file(kept);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(png);
        QVERIFY(file.resize(64LL * 1024 * 1024));
    }
    QVERIFY(readKeptPicture(kept).isNull());
}

void TestPictures::allocationLimitIsNoDecodesBusiness()
{
    // The process set-up, like the program's start, sets the limit once.
    QCOMPARE(QImageReader::allocationLimit(), kPictureAllocationLimitMb);

    // Whatever the limit is, no decode changes it: what a decode accepts
    // never depends on what was decoded before.
    QImageReader::setAllocationLimit(64);
    QTemporaryDir dir;
    const QString kept = dir.filePath(QStringLiteral("kept.png"));
    writeFile(kept, encodePicture(sample(64, 64), "PNG"));
    QVERIFY(!decodeServicePicture(encodePicture(sample(64, 64), "PNG")).isNull());
    QVERIFY(!readKeptPicture(kept).isNull());
    QVERIFY(!readPickedPicture(kept).isNull());
    QCOMPARE(QImageReader::allocationLimit(), 64);
    installPictureAllocationLimit();
    QCOMPARE(QImageReader::allocationLimit(), kPictureAllocationLimitMb);
}

LOOMERY_TEST_MAIN(TestPictures)
#include "tst_pictures.moc"
