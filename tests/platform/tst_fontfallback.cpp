// Standing in for a font family the machine lacks: text and emoji are drawn
// with the CJK and colour-emoji fonts, also where a style sheet names the
// family, and an installed family is left alone.

#include "platform/fontfallback.h"
#include "support/testenv.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QLabel>

namespace {

// Pixels whose channels differ widely: a monochrome glyph on white has none.
int colouredPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int high = std::max({c.red(), c.green(), c.blue()});
            const int low = std::min({c.red(), c.green(), c.blue()});
            count += high - low > 60;
        }
    }
    return count;
}

QImage render(QLabel &label)
{
    label.resize(240, 40);
    QImage image(label.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    label.render(&image);
    return image;
}

}  // namespace

class TestFontFallback : public QObject
{
    Q_OBJECT

private slots:
    void missingFamilyGetsTheStandIns();
    void installedFamilyIsLeftAlone();
};

void TestFontFallback::missingFamilyGetsTheStandIns()
{
    for (const QString &family : platform::fontFallbackFamilies()) {
        if (!QFontDatabase::hasFamily(family))
            QSKIP("the stand-in fonts are not installed");
    }
    const QString missing = QStringLiteral("Microsoft YaHei");
    QVERIFY(!QFontDatabase::hasFamily(missing));
    QFont::removeSubstitutions(missing);  // the test set-up installs them too

    QLabel before(QStringLiteral("😀 👍"));
    before.setStyleSheet(QStringLiteral("QLabel { font-family: \"%1\"; font-size: 20px; color: black; }").arg(missing));
    const int monochrome = colouredPixels(render(before));

    platform::installFontFallbacks(missing);
    // Qt keeps substitutes in lower case.
    QCOMPARE(QFont::substitutes(missing).join(u'|'), platform::fontFallbackFamilies().join(u'|').toLower());

    QLabel after(QStringLiteral("😀 👍"));
    after.setStyleSheet(before.styleSheet());
    QVERIFY2(colouredPixels(render(after)) > monochrome + 100,
             qPrintable(QStringLiteral("%1 coloured pixels before").arg(monochrome)));
    QCOMPARE(QFontInfo(after.font()).family(), QStringLiteral("Noto Sans CJK SC"));
}

void TestFontFallback::installedFamilyIsLeftAlone()
{
    const QString installed = QFontDatabase::families().value(0);
    QVERIFY(!installed.isEmpty());
    platform::installFontFallbacks(installed);
    QVERIFY(QFont::substitutes(installed).isEmpty());
}

LOOMERY_TEST_MAIN(TestFontFallback)
#include "tst_fontfallback.moc"
