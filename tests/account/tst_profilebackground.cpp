// The profile banner without a window: the painted presets (sizes, colours,
// the same picture every time), the order in which a banner takes its
// sources, and the JPEG prepared for an upload.

#include "account/profilebackground.h"
#include "support/testenv.h"
#include "theme/themepalette.h"
#include "ui/pictures.h"

#include <QImageReader>
#include <QRandomGenerator>

namespace {

// A colour channel-wise within tolerance.
bool near(const QColor &a, const QColor &b, int tolerance)
{
    // The limit is inclusive and alpha is ignored: with tolerance 12, a red of 18 matches 30 but
    // not 31.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// A picture that JPEG cannot squeeze much: seeded noise.
QImage noise(int w, int h, quint32 seed)
{
    QImage image(w, h, QImage::Format_RGB32);
    // A fixed seed gives the same pixels on every run, so the encoded sizes do not vary between
    // runs.
    QRandomGenerator random(seed);
    for (int y = 0; y < h; ++y) {
        // RGB32 stores a pixel in 32 bits, so a scan line can be written as QRgb values; the mask
        // below sets the top byte, which this format expects to be 0xFF.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = random.generate() | 0xFF000000u;
    }
    return image;
}

}  // namespace

// Calls the banner functions directly and inspects what comes back: pixels of painted presets,
// fields of a banner plan, and sizes of encoded JPEGs. The painting tests turn the pixmap into a
// QImage so that single pixels and whole pictures can be compared. The precedence table drives
// planBanner() with one row per mix of sources, and the upload test uses noise() to get pictures
// that stay large when encoded. The class holds no state, so the tests do not depend on their
// order.
class TestProfileBackground : public QObject
{
    Q_OBJECT

private slots:
    void presetSizes_data();
    void presetSizes();
    void presetColours_data();
    void presetColours();
    void paintingIsDeterministic();
    void themeGradientFollowsTheTheme();
    void bannerSize_data();
    void bannerSize();
    void precedence_data();
    void precedence();
    void uploadBytes();
};

void TestProfileBackground::presetSizes_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<double>("usedRatio");
    // Sizes are given in logical pixels and painted in device pixels: 900 × 2 = 1800 and 225 × 2 =
    // 450.
    QTest::newRow("dusk at ratio 2") << QStringLiteral("dusk") << QSize(900, 225) << 2.0 << QSize(1800, 450) << 2.0;
    QTest::newRow("empty size falls back") << QStringLiteral("x") << QSize(0, 0) << 1.0 << QSize(560, 158) << 1.0;
    // One empty side replaces the whole size; the width of 300 is not kept.
    QTest::newRow("one side empty falls back") << QStringLiteral("rose") << QSize(300, 0) << 1.0 << QSize(560, 158)
                                               << 1.0;
    // The ratio is raised to 1 before it is used, so the result is 320 by 80 and not 160 by 40.
    QTest::newRow("ratio below 1 counts as 1") << QStringLiteral("forest") << QSize(320, 80) << 0.5 << QSize(320, 80)
                                               << 1.0;
    // Halves round up: 301 × 1.5 = 451.5 gives 452, and 75 × 1.5 = 112.5 gives 113.
    QTest::newRow("fractional ratio rounds") << QStringLiteral("ember") << QSize(301, 75) << 1.5 << QSize(452, 113)
                                             << 1.5;
}

void TestProfileBackground::presetSizes()
{
    QFETCH(QString, key);
    QFETCH(QSize, size);
    QFETCH(double, ratio);
    QFETCH(QSize, pixels);
    QFETCH(double, usedRatio);
    const QPixmap painted = paintBackgroundPreset(key, size, ratio, QStringLiteral("mist"));
    // QPixmap::size() counts device pixels, so it is compared with the scaled size and not with
    // the one asked for.
    QCOMPARE(painted.size(), pixels);
    QCOMPARE(painted.devicePixelRatio(), usedRatio);

    // Corners of 16 logical pixels are cut away; the edges' middles are not.
    const QImage image = painted.toImage();
    // The corner radius grows with the ratio: 32 device pixels at ratio 2, 24 at 1.5.
    const int radius = int(16 * usedRatio);
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(pixels.width() - 1, 0)), 0);
    // A point just inside the corner but outside the arc. With radius 16 it is (2, 2), about 19.8
    // from the arc's centre at (16, 16). The limit of 40 leaves room for smoothed edges.
    QVERIFY(qAlpha(image.pixel(int(radius * 0.15), int(radius * 0.15))) < 40);
    // This is the centre of the corner's arc, so it must be fully opaque.
    QCOMPARE(qAlpha(image.pixel(radius, radius)), 255);
    QCOMPARE(qAlpha(image.pixel(pixels.width() / 2, 0)), 255);
}

void TestProfileBackground::presetColours_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QColor>("first");
    QTest::addColumn<QColor>("second");
    QTest::newRow("midnight") << QStringLiteral("midnight") << QColor("#121a2b") << QColor("#2c3f66");
    QTest::newRow("dusk") << QStringLiteral("dusk") << QColor("#241c33") << QColor("#5b4670");
    QTest::newRow("forest") << QStringLiteral("forest") << QColor("#12251f") << QColor("#3f6b58");
    QTest::newRow("ember") << QStringLiteral("ember") << QColor("#2e1b18") << QColor("#74473a");
    QTest::newRow("aurora") << QStringLiteral("aurora") << QColor("#16283a") << QColor("#4a3d78");
    QTest::newRow("rose") << QStringLiteral("rose") << QColor("#331b2a") << QColor("#7a4560");
    // An unknown key is not an error: it gives the same pair as midnight, and so does an empty one
    // below.
    QTest::newRow("unknown paints midnight") << QStringLiteral("neon") << QColor("#121a2b") << QColor("#2c3f66");
    QTest::newRow("empty paints midnight") << QString() << QColor("#121a2b") << QColor("#2c3f66");
}

void TestProfileBackground::presetColours()
{
    QFETCH(QString, key);
    QFETCH(QColor, first);
    QFETCH(QColor, second);
    const auto colours = backgroundColors(key, QStringLiteral("mist"));
    QCOMPARE(colours.first, first);
    QCOMPARE(colours.second, second);

    // The diagonal gradient runs from the first colour at the top left to the
    // second at the bottom right; the glows lie elsewhere and only lighten.
    const QImage image = paintBackgroundPreset(key, QSize(900, 225), 1.0, QStringLiteral("mist")).toImage();
    // Both samples lie 30 pixels in from their corners, clear of the rounding. The gradient has
    // moved about 4 percent along the diagonal by then, which the tolerance of 12 allows for.
    QVERIFY(near(image.pixelColor(30, 30), first, 12));
    QVERIFY(near(image.pixelColor(870, 195), second, 12));
}

void TestProfileBackground::paintingIsDeterministic()
{
    for (const BackgroundPreset &preset : backgroundPresets()) {
        const QImage once = paintBackgroundPreset(preset.key, QSize(640, 160), 2.0, QStringLiteral("arcane")).toImage();
        const QImage again =
            paintBackgroundPreset(preset.key, QSize(640, 160), 2.0, QStringLiteral("arcane")).toImage();
        // Compares all pixels of two separate paintings, so a preset that used unseeded randomness
        // or the clock would fail.
        QCOMPARE(once, again);
    }
    QCOMPARE(backgroundPresets().size(), 6);
    QStringList names;
    for (const BackgroundPreset &preset : backgroundPresets())
        names << preset.name;
    // The order of the names counts as well. The extra parentheses keep the commas inside the
    // braces from splitting the macro's arguments.
    QCOMPARE(names, (QStringList{QStringLiteral("星夜"), QStringLiteral("暮色"), QStringLiteral("森林"),
                                 QStringLiteral("余烬"), QStringLiteral("极光"), QStringLiteral("玫影")}));
}

void TestProfileBackground::themeGradientFollowsTheTheme()
{
    // Kept in the order of themeOptions(). The last check takes the first entry as mist, so mist
    // must stay at the head of that list.
    QList<QImage> paintings;
    for (const ThemeOption &theme : themeOptions()) {
        const QColor deep = themePalette(theme.key).color(ThemePalette::ACCENT_DEEP);
        const auto colours = backgroundColors(QStringLiteral("theme"), theme.key);
        // The expected colours are derived from the palette, so a changed accent needs no edit
        // here. darker(235) divides the brightness by 2.35 and darker(125) by 1.25, so the
        // gradient starts at its darker end.
        QCOMPARE(colours.first, deep.darker(235));
        QCOMPARE(colours.second, deep.darker(125));
        paintings.append(paintBackgroundPreset(QStringLiteral("theme"), QSize(400, 100), 1.0, theme.key).toImage());
    }
    // Starts at 1 because the later themes are compared with the first; equal pictures would mean
    // the theme key had no effect.
    for (int i = 1; i < paintings.size(); ++i)
        QVERIFY(paintings.at(i) != paintings.at(0));
    // An unknown theme is mist.
    QCOMPARE(paintBackgroundPreset(QStringLiteral("theme"), QSize(400, 100), 1.0, QStringLiteral("neon")).toImage(),
             paintings.first());
}

void TestProfileBackground::bannerSize_data()
{
    QTest::addColumn<QSize>("label");
    QTest::addColumn<QSize>("painted");
    QTest::newRow("a laid-out banner") << QSize(1036, 259) << QSize(1036, 259);
    // Both limits are inclusive. One pixel less on either side, 199 wide or 19 high, gives the
    // full 900 by 225 instead of widening only the short side.
    QTest::newRow("just wide and high enough") << QSize(200, 20) << QSize(200, 20);
    QTest::newRow("too narrow") << QSize(199, 300) << QSize(900, 225);
    QTest::newRow("too low") << QSize(800, 19) << QSize(900, 225);
    // 100 by 30 is the size Qt gives a child widget before any layout. It is high enough, so the
    // width alone has to rule it out.
    QTest::newRow("not laid out yet") << QSize(100, 30) << QSize(900, 225);
}

void TestProfileBackground::bannerSize()
{
    QFETCH(QSize, label);
    QFETCH(QSize, painted);
    QCOMPARE(bannerPaintSize(label), painted);
}

void TestProfileBackground::precedence_data()
{
    QTest::addColumn<int>("userId");
    QTest::addColumn<int>("ownId");
    QTest::addColumn<bool>("hasBackground");
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("paintKey");
    QTest::addColumn<bool>("tryLocalImage");
    QTest::addColumn<QString>("localPreset");  // null: none
    QTest::addColumn<bool>("fetch");

    // A null string, used below for an empty preset and for no local choice.
    const QString none;
    QTest::newRow("nobody signed in: the theme") << 0 << 0 << false << QStringLiteral("theme") << none
                                                 << QStringLiteral("theme") << false << QString() << false;
    QTest::newRow("nothing at all: the theme") << 7 << 0 << false << none << none << QStringLiteral("theme") << false
                                               << QString() << false;
    QTest::newRow("a preset only") << 7 << 0 << false << QStringLiteral("forest") << none << QStringLiteral("forest")
                                   << false << QString() << false;
    // A picture without a preset still needs something to paint during the fetch, and that is
    // midnight, not the theme.
    QTest::newRow("a picture: midnight until it comes") << 7 << 0 << true << none << none
                                                        << QStringLiteral("midnight") << false << QString() << true;
    QTest::newRow("picture and preset: the preset until it comes")
        << 7 << 0 << true << QStringLiteral("forest") << none << QStringLiteral("forest") << false << QString() << true;
    // The ids 7 and 3 differ, so the local rose is ignored and the plan is that of a picture
    // alone.
    QTest::newRow("another user ignores this machine's choice")
        << 7 << 3 << true << none << QStringLiteral("preset:rose") << QStringLiteral("midnight") << false << QString()
        << true;
    // The plan names both: paintKey stays on the service's forest while the local preset carries
    // rose. A local preset also stops the fetch.
    QTest::newRow("own local preset wins over the service's picture")
        << 3 << 3 << true << QStringLiteral("forest") << QStringLiteral("preset:rose") << QStringLiteral("forest")
        << false << QStringLiteral("rose") << false;
    // Nothing follows the prefix, which is still a local choice. QStringLiteral("") is empty but
    // not null, so the row expects a local preset whose key is empty.
    QTest::newRow("own local preset with an empty key") << 3 << 3 << false << none << QStringLiteral("preset:")
                                                        << QStringLiteral("theme") << false << QStringLiteral("")
                                                        << false;
    // Trying the local picture does not cancel the fetch, so the service's picture remains
    // available.
    QTest::newRow("own local picture first, the service's after")
        << 3 << 3 << true << none << QStringLiteral("image") << QStringLiteral("midnight") << true << QString()
        << true;
    QTest::newRow("own local picture, nothing on the service")
        << 3 << 3 << false << none << QStringLiteral("image") << QStringLiteral("theme") << true << QString() << false;
    // The capital P matches neither known form, so the row ends like one without a local choice.
    QTest::newRow("prefix is case-sensitive") << 3 << 3 << true << none << QStringLiteral("Preset:rose")
                                              << QStringLiteral("midnight") << false << QString() << true;
}

void TestProfileBackground::precedence()
{
    QFETCH(int, userId);
    QFETCH(int, ownId);
    QFETCH(bool, hasBackground);
    QFETCH(QString, preset);
    QFETCH(QString, local);
    QFETCH(QString, paintKey);
    QFETCH(bool, tryLocalImage);
    QFETCH(QString, localPreset);
    QFETCH(bool, fetch);

    BannerInput input;
    input.userId = userId;
    input.ownId = ownId;
    input.hasBackground = hasBackground;
    input.preset = preset;
    input.localChoice = local;
    // hasClient is not set before this call, so the rows that expect a fetch rely on its default
    // being true.
    const BannerPlan plan = planBanner(input);
    QCOMPARE(plan.paintKey, paintKey);
    QCOMPARE(plan.tryLocalImage, tryLocalImage);
    // Null and empty differ here: the null column means no local preset, the empty one a preset
    // with an empty key.
    QCOMPARE(plan.localPreset, !localPreset.isNull());
    if (!localPreset.isNull())
        QCOMPARE(plan.localPresetKey, localPreset);
    QCOMPARE(plan.fetch, fetch);

    // Without a community client nothing is fetched.
    input.hasClient = false;
    // Only hasClient has changed since the first plan, so in rows that fetched before, the missing
    // client alone must stop it.
    QVERIFY(!planBanner(input).fetch);
}

void TestProfileBackground::uploadBytes()
{
    // A large crop is scaled to 1280 on its longer side and fits the limit.
    const QByteArray large = backgroundUploadBytes(noise(2560, 640, 7));
    // Checked first because an empty result would pass the size limit below.
    QVERIFY(!large.isEmpty());
    QVERIFY(large.size() <= kBackgroundUploadMaxBytes);
    // 2560 by 640 is halved, so the proportions are kept.
    QCOMPARE(decodeServicePicture(large).size(), QSize(1280, 320));

    // A small one keeps its size.
    QCOMPARE(decodeServicePicture(backgroundUploadBytes(noise(400, 100, 8))).size(), QSize(400, 100));

    // Quality 86 too large, 76 small enough: the second try is sent.
    const QImage crop = noise(800, 200, 9);
    // Encoding the crop here gives the exact byte counts, so the limits below can sit right on the
    // boundary. The crop is 800 wide, under 1280, so it is not scaled and the counts stay
    // comparable.
    const int at86 = int(encodePicture(crop, "JPEG", 86).size());
    const int at76 = int(encodePicture(crop, "JPEG", 76).size());
    // The steps below need two different sizes; if they were equal, the result could not show
    // which quality was used.
    QVERIFY(at76 < at86);
    // The limit is inclusive: a first try of exactly that size is taken.
    QCOMPARE(backgroundUploadBytes(crop, at86).size(), at86);
    // One byte less rules out quality 86, and since 76 is smaller it still fits.
    QCOMPARE(backgroundUploadBytes(crop, at86 - 1).size(), at76);
    // The same boundary for the second try, which may also fill the limit exactly.
    QCOMPARE(backgroundUploadBytes(crop, at76).size(), at76);
    // Both too large, or nothing to encode: nothing to send.
    QVERIFY(backgroundUploadBytes(crop, at76 - 1).isEmpty());
    // A null image gives an empty result, the same answer as a picture that cannot be made small
    // enough, so callers have one case to check.
    QVERIFY(backgroundUploadBytes(QImage()).isEmpty());
}

LOOMERY_TEST_MAIN(TestProfileBackground)
#include "tst_profilebackground.moc"
