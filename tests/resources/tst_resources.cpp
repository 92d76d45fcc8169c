#include "support/testenv.h"

// The pictures are painted by tools/paint-pictures; its painters are built in
// here so the test can hold the compiled-in files against what the tool makes.
#include "../../tools/paint-pictures/iconpainter.cpp"
#include "../../tools/paint-pictures/paintkit.cpp"
#include "../../tools/paint-pictures/portraitlooks.cpp"
#include "../../tools/paint-pictures/portraitpainter.cpp"

#include <QImageReader>

namespace {

QStringList portraitIds()
{
    QStringList ids;
    for (const char letter : {'f', 'm'}) {
        for (int i = 1; i <= 10; ++i)
            ids.append(QStringLiteral("%1%2").arg(QLatin1Char(letter)).arg(i, 2, 10, QLatin1Char('0')));
    }
    return ids;
}

QString portraitPath(const QString &id)
{
    return QStringLiteral(":/assets/portraits/%1.jpg").arg(id);
}

// Mean difference per channel (0..255) of two pictures as the transcript shows
// them: scaled to side x side and cut to the inscribed circle.
double circleDifference(const QImage &a, const QImage &b, int side)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32).scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32).scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double r = side / 2.0;
    double sum = 0;
    int count = 0;
    for (int j = 0; j < side; ++j) {
        for (int i = 0; i < side; ++i) {
            const double dx = i + 0.5 - r, dy = j + 0.5 - r;
            if (dx * dx + dy * dy > r * r)
                continue;
            const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q))
                   + std::abs(qAlpha(p) - qAlpha(q));
            count += 4;
        }
    }
    return sum / count;
}

double meanDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    if (x.size() != y.size())
        return 255;
    double sum = 0;
    for (int j = 0; j < x.height(); ++j) {
        const QRgb *p = reinterpret_cast<const QRgb *>(x.constScanLine(j));
        const QRgb *q = reinterpret_cast<const QRgb *>(y.constScanLine(j));
        for (int i = 0; i < x.width(); ++i) {
            sum += std::abs(qRed(p[i]) - qRed(q[i])) + std::abs(qGreen(p[i]) - qGreen(q[i])) + std::abs(qBlue(p[i]) - qBlue(q[i]))
                   + std::abs(qAlpha(p[i]) - qAlpha(q[i]));
        }
    }
    return sum / (4.0 * x.width() * x.height());
}

}  // namespace

class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void compiledPictures_data();
    void compiledPictures();
    void portraitsAreDifferentPeople();
    void paintingIsReproducible();
    void compiledPicturesMatchThePainter_data();
    void compiledPicturesMatchThePainter();
};

void TestResources::initTestCase()
{
    // Nothing else of the program library is called here; naming its
    // resources keeps the linker from dropping the library.
    Q_INIT_RESOURCE(resources);
}

// Every picture the program loads by resource path: it exists, is of the
// format its name says, decodes, and has the size its user relies on
// (portraits square and at least 256 pixels, icons exactly their size).
void TestResources::compiledPictures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<int>("side");
    QTest::addColumn<bool>("exact");
    for (const QString &id : portraitIds())
        QTest::newRow(qPrintable(id)) << portraitPath(id) << QByteArray("jpeg") << 256 << false;
    QTest::newRow("glass") << QStringLiteral(":/assets/glass.png") << QByteArray("png") << 256 << false;
    for (const int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
        QTest::newRow(qPrintable(QStringLiteral("app-icon-%1").arg(size)))
            << QStringLiteral(":/assets/icons/app-icon-%1.png").arg(size) << QByteArray("png") << size << true;
    }
    QTest::newRow("auth-icon") << QStringLiteral(":/assets/icons/auth-icon-256.png") << QByteArray("png") << 256 << true;
}

void TestResources::compiledPictures()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, format);
    QFETCH(int, side);
    QFETCH(bool, exact);
    QVERIFY2(QFile::exists(path), qPrintable(path));
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    QCOMPARE(reader.format(), format);
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.width(), image.height());
    if (exact)
        QCOMPARE(image.width(), side);
    else
        QVERIFY2(image.width() >= side, qPrintable(QString::number(image.width())));
}

// A player tells the people apart in the small circle of the transcript: every
// two of the twenty portraits and the glass girl differ clearly there, not in
// a few pixels only.
void TestResources::portraitsAreDifferentPeople()
{
    QStringList paths;
    for (const QString &id : portraitIds())
        paths.append(portraitPath(id));
    paths.append(QStringLiteral(":/assets/glass.png"));
    QList<QImage> images;
    for (const QString &path : paths) {
        images.append(QImage(path));
        QVERIFY2(!images.last().isNull(), qPrintable(path));
    }
    double closest = 255;
    QString closestPair;
    for (int i = 0; i < images.size(); ++i) {
        for (int j = i + 1; j < images.size(); ++j) {
            const double d = circleDifference(images[i], images[j], 92);
            if (d < closest) {
                closest = d;
                closestPair = paths[i] + QStringLiteral(" / ") + paths[j];
            }
        }
    }
    QVERIFY2(closest > 12.0, qPrintable(QStringLiteral("%1 differ by %2 only").arg(closestPair).arg(closest)));
}

// The tool keeps no state and draws no time-based randomness: painting the
// same picture again, with others painted in between, gives the same pixels.
void TestResources::paintingIsReproducible()
{
    const QList<pictures::PortraitLook> &looks = pictures::stockPortraits();
    QCOMPARE(looks.size(), 20);
    const QImage first = pictures::paintPortrait(looks.first(), 192);
    const QImage glass = pictures::paintPortrait(pictures::glassPortrait(), 192);
    pictures::paintPortrait(looks.at(14), 192);
    pictures::paintAppIcon(64);
    QCOMPARE(pictures::paintPortrait(looks.first(), 192), first);
    QCOMPARE(pictures::paintPortrait(pictures::glassPortrait(), 192), glass);
    QCOMPARE(pictures::paintAppIcon(48), pictures::paintAppIcon(48));
    QVERIFY(first != glass);
}

// The compiled-in files are what the painter makes now, each under its own
// path: a painter changed without writing the pictures again, or two pictures
// swapped, shows here. Portraits are compared after JPEG's small losses.
void TestResources::compiledPicturesMatchThePainter_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QImage>("painted");
    QTest::addColumn<double>("tolerance");
    const QList<pictures::PortraitLook> &looks = pictures::stockPortraits();
    const QStringList ids = portraitIds();
    for (int i = 0; i < looks.size() && i < ids.size(); ++i) {
        QCOMPARE(looks[i].id, ids[i]);
        QTest::newRow(qPrintable(ids[i])) << portraitPath(ids[i]) << pictures::paintPortrait(looks[i], 512) << 3.0;
    }
    QTest::newRow("glass") << QStringLiteral(":/assets/glass.png") << pictures::paintPortrait(pictures::glassPortrait(), 512) << 1.0;
    for (const int size : pictures::appIconSizes()) {
        QTest::newRow(qPrintable(QStringLiteral("app-icon-%1").arg(size)))
            << QStringLiteral(":/assets/icons/app-icon-%1.png").arg(size) << pictures::paintAppIcon(size) << 1.0;
    }
    QTest::newRow("auth-icon") << QStringLiteral(":/assets/icons/auth-icon-256.png") << pictures::paintAuthIcon(256) << 1.0;
}

void TestResources::compiledPicturesMatchThePainter()
{
    QFETCH(QString, path);
    QFETCH(QImage, painted);
    QFETCH(double, tolerance);
    const QImage compiled(path);
    QVERIFY2(!compiled.isNull(), qPrintable(path));
    QCOMPARE(compiled.size(), painted.size());
    const double d = meanDifference(compiled, painted);
    QVERIFY2(d <= tolerance, qPrintable(QStringLiteral("%1 is %2 away from the painter's picture").arg(path).arg(d)));
}

LOOMERY_TEST_MAIN(TestResources)
#include "tst_resources.moc"
