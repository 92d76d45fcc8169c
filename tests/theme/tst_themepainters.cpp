/*
 * Checks the theme painters by running them on a paint device whose engine stores drawing calls
 * instead of pixels. `record()` sets up device and painter, the engine keeps the current pen and
 * brush from `updateState()` and copies them into each `Primitive`, and the tests then pick
 * primitives by kind and size with `only()` and compare counts, geometry and colours. Many checks
 * index into the list, so the order in which a painter draws is part of what is tested. Random
 * placement is predicted by seeding a second generator and repeating the draws in the same order.
 * The last test works on real images instead and compares finished textures with a painting made
 * by hand.
 */
#include "support/testenv.h"
#include "theme/themepainters.h"
#include "theme/themepalette.h"
#include "theme/themetextures.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include <functional>

namespace {

// One primitive as the painter handed it to the engine, with the pen and
// brush in effect at that moment.
struct Primitive
{
    // The kind decides which geometry field counts: `rect` for Rect and Ellipse, and the field of
    // the same name for Line, Path and Polygon. The other geometry fields stay at their empty
    // defaults.
    enum Kind { Rect, Line, Ellipse, Path, Polygon };
    Kind kind = Rect;
    QRectF rect;
    QLineF line;
    QPainterPath path;
    QPolygonF polygon;
    QPen pen;
    QBrush brush;
};

// A paint engine that rasterises nothing and records every primitive, so the
// painters can be checked against their recipe without golden images.
class RecordingEngine : public QPaintEngine
{
public:
    // Claiming all features keeps QPainter from emulating missing ones. With emulation, a gradient
    // fill or an ellipse could reach the engine as different primitives, and the counts would no
    // longer match.
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    // Kept in paint order, one entry per shape. Tests rely on positions such as `all[0]` for the
    // first fill.
    QList<Primitive> primitives;

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    // QPainter reports only what changed since the last call, so pen and brush are cached here
    // until the next change. Qt documents `pen()` and `brush()` of the state as meaningful only
    // when their dirty flag is set, hence the two tests. Transform, clip and opacity are not
    // tracked; coordinates are recorded as they arrive.
    void updateState(const QPaintEngineState &state) override
    {
        if (state.state() & DirtyPen)
            m_pen = state.pen();
        if (state.state() & DirtyBrush)
            m_brush = state.brush();
    }

    // A batch is split into one primitive per rectangle, so a painter may draw rectangles singly
    // or in batches without changing the counts. `QPainter::fillRect` also ends up here on a plain
    // engine, with the fill as the brush.
    void drawRects(const QRectF *rects, int count) override
    {
        for (int i = 0; i < count; ++i) {
            Primitive p = current(Primitive::Rect);
            p.rect = rects[i];
            primitives.append(p);
        }
    }
    // Integer rectangles are converted and sent through the QRectF overload one by one. The
    // conversion keeps the width: QRect(0, 0, 256, 140) becomes QRectF(0, 0, 256, 140), which
    // `isWholeFill()` then matches.
    void drawRects(const QRect *rects, int count) override
    {
        for (int i = 0; i < count; ++i) {
            const QRectF r(rects[i]);
            drawRects(&r, 1);
        }
    }
    void drawLines(const QLineF *lines, int count) override
    {
        for (int i = 0; i < count; ++i) {
            Primitive p = current(Primitive::Line);
            p.line = lines[i];
            primitives.append(p);
        }
    }
    void drawLines(const QLine *lines, int count) override
    {
        for (int i = 0; i < count; ++i) {
            const QLineF l(lines[i]);
            drawLines(&l, 1);
        }
    }
    void drawEllipse(const QRectF &rect) override
    {
        Primitive p = current(Primitive::Ellipse);
        p.rect = rect;
        primitives.append(p);
    }
    void drawEllipse(const QRect &rect) override { drawEllipse(QRectF(rect)); }
    // The path is stored whole, so tests can look at its single elements afterwards.
    void drawPath(const QPainterPath &path) override
    {
        Primitive p = current(Primitive::Path);
        p.path = path;
        primitives.append(p);
    }
    // The points are copied because the array belongs to the caller and is only valid during the
    // call.
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override
    {
        Primitive p = current(Primitive::Polygon);
        for (int i = 0; i < count; ++i)
            p.polygon.append(points[i]);
        // A single slot, not one per polygon: a second polygon overwrites the mode of the first.
        m_lastPolygonMode = mode;
        primitives.append(p);
    }
    void drawPolygon(const QPoint *points, int count, PolygonDrawMode mode) override
    {
        QPolygonF polygon;
        for (int i = 0; i < count; ++i)
            polygon.append(QPointF(points[i]));
        // Forwarding to the QPointF overload records the polygon and its mode in one place.
        drawPolygon(polygon.constData(), count, mode);
    }
    // Points, pixmaps, text and images leave no trace in `primitives`. The empty bodies matter:
    // Qt's default `drawTextItem`, for one, turns text into a path, which would be recorded as a
    // Path.
    void drawPoints(const QPointF *, int) override {}
    void drawPoints(const QPoint *, int) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawTextItem(const QPointF &, const QTextItem &) override {}
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}

    // Still WindingMode when no polygon was drawn.
    PolygonDrawMode lastPolygonMode() const { return m_lastPolygonMode; }

private:
    // Stamps a new primitive with the cached pen and brush by value, so later state changes do not
    // alter it. The caller adds the geometry and appends it.
    Primitive current(Primitive::Kind kind) const
    {
        Primitive p;
        p.kind = kind;
        p.pen = m_pen;
        p.brush = m_brush;
        return p;
    }

    QPen m_pen;
    QBrush m_brush;
    PolygonDrawMode m_lastPolygonMode = WindingMode;
};

// Gives QPainter a surface of a chosen size without any pixels. The engine is a member, so the
// recorded primitives live as long as the device and can still be read after the painter has
// ended.
class RecordingDevice : public QPaintDevice
{
public:
    RecordingDevice(int w, int h) : m_w(w), m_h(h) {}

    QPaintEngine *paintEngine() const override { return &m_engine; }
    RecordingEngine &engine() { return m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_w;
        case PdmHeight: return m_h;
        // Millimetres at 96 dpi: pixels * 25.4 / 96, written with whole numbers. A width of 256
        // gives 65024 / 960 = 67.
        case PdmWidthMM: return m_w * 254 / 960;
        case PdmHeightMM: return m_h * 254 / 960;
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        // Qt divides this value by the same scale, so it stands for a ratio of exactly 1.0.
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    int m_w;
    int m_h;
    // Mutable because `paintEngine()` is const in QPaintDevice yet has to return a pointer through
    // which the engine is changed.
    mutable RecordingEngine m_engine;
};

using PaintCall = std::function<void(QPainter &, int, int)>;

// Runs one painter on a recording device of the given size.
QList<Primitive> record(int w, int h, const PaintCall &paint, RecordingEngine::PolygonDrawMode *mode = nullptr)
{
    // The device is declared before the painter, so it is destroyed after it.
    RecordingDevice device(w, h);
    QPainter painter(&device);
    // The same hint is set on the hand-painted image in `texturesFollowRecipeAndRepeat()`.
    painter.setRenderHint(QPainter::Antialiasing, true);
    paint(painter, w, h);
    // Painting is closed before the recording is read. The list is returned by value because the
    // device and its engine die with this call.
    painter.end();
    if (mode)
        *mode = device.engine().lastPolygonMode();
    return device.engine().primitives;
}

// Keeps the paint order, so index i of the result is the i-th shape of that kind. Without a `keep`
// function the kind alone decides.
QList<Primitive> only(const QList<Primitive> &all, Primitive::Kind kind,
                      const std::function<bool(const Primitive &)> &keep = {})
{
    QList<Primitive> out;
    for (const Primitive &p : all) {
        if (p.kind == kind && (!keep || keep(p)))
            out.append(p);
    }
    return out;
}

// The kind is tested too, since an ellipse also stores its bounds in `rect`.
bool isWholeFill(const Primitive &p, int w, int h)
{
    return p.kind == Primitive::Rect && p.rect == QRectF(0, 0, w, h);
}

// Size is how small marks are told from fills and planks, for example wood specks of 1.1 x 2.6.
// `qFuzzyCompare` works relative to the values, so it is not suited to an expected size of 0.
bool sizeIs(const Primitive &p, double w, double h)
{
    return qFuzzyCompare(p.rect.width(), w) && qFuzzyCompare(p.rect.height(), h);
}

// The same seed yields the same sequence on each run. A test that repeats a painter's calls of
// `bounded()`, with the same limits and in the same order, therefore gets the same numbers.
QRandomGenerator generatorFor(quint32 seed)
{
    const quint32 words[1] = {seed};
    return QRandomGenerator(words, words + 1);
}

// The two wood colours lie on either side of lightness 128, where `woodShadesFollowLightness()`
// expects the shading to change.
const QColor kDarkWood = QColor::fromString(QStringLiteral("#5b3d26"));   // lightness 64
const QColor kLightWood = QColor::fromString(QStringLiteral("#f3e9da"));  // lightness 230
const QColor kNight = QColor::fromString(QStringLiteral("#0b1024"));
const QColor kArcane = QColor::fromString(QStringLiteral("#140d24"));
const QColor kArcaneAccent = QColor::fromString(QStringLiteral("#c9a2ff"));

}  // namespace

// A slot ending in `_data` fills the table for the slot without that suffix, which then runs once
// per row.
class TestThemePainters : public QObject
{
    Q_OBJECT

private slots:
    void paperBlobsAndFibres_data();
    void paperBlobsAndFibres();
    void woodGrainSpecksAndKnots_data();
    void woodGrainSpecksAndKnots();
    void woodPlanksTileTheWidth();
    void woodShadesFollowLightness();
    void starsSparseField_data();
    void starsSparseField();
    void starsFullSky_data();
    void starsFullSky();
    void runeEdgeStrokes();
    void runeCornerRing();
    void runeCircleLayoutByHeight_data();
    void runeCircleLayoutByHeight();
    void firstPlacementFollowsSeed_data();
    void firstPlacementFollowsSeed();
    void texturesFollowRecipeAndRepeat_data();
    void texturesFollowRecipeAndRepeat();
};

void TestThemePainters::paperBlobsAndFibres_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("c");
    QTest::addColumn<int>("fibres");
    QTest::addColumn<int>("blobAlpha");
    QTest::addColumn<int>("fibreAlpha");

    // The expected fibre counts equal w * h / 60 in whole numbers: 7 * 8 = 56 gives 0, 12 * 5 = 60
    // gives 1, and 256 * 140 = 35840 gives 597. The fibre alpha of 0 in this row is never
    // compared, as there is no line to look at.
    QTest::newRow("below 60 pixels: no fibres") << 7 << 8 << 10 << 0 << 4 << 0;
    QTest::newRow("exactly 60 pixels: one fibre") << 12 << 5 << 30 << 1 << 7 << 5;
    // The alphas fit c / 4 for blobs, but not below 4, and c / 6 for fibres. Here 11 / 4 = 2 is
    // raised to 4 and 11 / 6 = 1; the row with 46 gives 11 and 7.
    QTest::newRow("faint intensity") << 30 << 20 << 11 << 10 << 4 << 1;
    QTest::newRow("mist button") << 256 << 140 << 46 << 597 << 11 << 7;
}

void TestThemePainters::paperBlobsAndFibres()
{
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(int, c);
    QFETCH(int, fibres);
    QFETCH(int, blobAlpha);
    QFETCH(int, fibreAlpha);

    const QColor base = QColor::fromString(QStringLiteral("#33506e"));
    const auto all = record(w, h, [&](QPainter &p, int pw, int ph) { themePaintPaper(p, pw, ph, base, c); });

    // A diagonal gradient first, then five filled blobs without outline, then the fibres.
    QVERIFY(isWholeFill(all.first(), w, h));
    QCOMPARE(all.first().brush.style(), Qt::LinearGradientPattern);
    const auto blobs = only(all, Primitive::Ellipse);
    QCOMPARE(blobs.size(), 5);
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(blobs[i].pen.style(), Qt::NoPen);
        QCOMPARE(blobs[i].brush.style(), Qt::SolidPattern);
        QCOMPARE(blobs[i].brush.color().alpha(), blobAlpha);
        // The width cycles through three sizes, 0.24, 0.34 and 0.44 of the picture width. At w =
        // 256 that is 61.44, 87.04, 112.64, and then 61.44 again for the fourth blob.
        QCOMPARE(blobs[i].rect.width(), 2 * (0.12 + 0.05 * (i % 3)) * w);
        // `rgb()` reports full opacity whatever the alpha is, so this compares the hue only; the
        // alpha has its own check above.
        QCOMPARE(blobs[i].brush.color().rgb(), ((i % 2) ? base.lighter(106) : base.darker(104)).rgb());
    }
    const auto lines = only(all, Primitive::Line);
    QCOMPARE(lines.size(), fibres);
    for (int i = 0; i < lines.size(); ++i) {
        QCOMPARE(lines[i].pen.widthF(), 0.7);
        QCOMPARE(lines[i].pen.color().alpha(), fibreAlpha);
        // Fibre lengths repeat 3, 4, 5, 6 across, with a constant drop of 1.5.
        QCOMPARE(lines[i].line.dx(), 3.0 + (i % 4));
        QCOMPARE(lines[i].line.dy(), 1.5);
    }
    // The total rules out further primitives of any recorded kind: 1 + 5 + 597 = 603 for the mist
    // button.
    QCOMPARE(all.size(), 1 + 5 + fibres);
}

void TestThemePainters::woodGrainSpecksAndKnots_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("grains");
    QTest::addColumn<int>("specks");

    // Grain counts fit w / 4 with a minimum of 80: 256 / 4 = 64 is raised to 80. Speck counts fit
    // w * h / 260 held between 260 and 12000: 35840 / 260 = 137 is raised to 260.
    QTest::newRow("button") << 256 << 140 << 80 << 260;
    QTest::newRow("card") << 1024 << 2048 << 256 << 8065;
    // Upper limit for specks: 2400 * 1760 / 260 would be 16246 but stops at 12000.
    QTest::newRow("page background") << 2400 << 1760 << 600 << 12000;
    // Neither lower limit shows here: 323 / 4 is 80 by itself, and 323000 / 260 = 1242.
    QTest::newRow("narrow but tall") << 323 << 1000 << 80 << 1242;
}

void TestThemePainters::woodGrainSpecksAndKnots()
{
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(int, grains);
    QFETCH(int, specks);

    const auto all = record(w, h, [&](QPainter &p, int pw, int ph) { themePaintWood(p, pw, ph, kDarkWood, 55); });

    const auto paths = only(all, Primitive::Path);
    QCOMPARE(paths.size(), grains);
    // Each grain line starts at the top and steps down every 12 pixels from y = 10.
    const int steps = (h - 10) / 12 + 1;
    for (int i = 0; i < paths.size(); ++i) {
        const QPainterPath &path = paths[i].path;
        // The opening move counts as one element and each straight step as one more. For h = 140
        // there are 130 / 12 + 1 = 11 steps, the last at y = 130, so 12 elements. A curve would
        // add three elements per step.
        QCOMPARE(path.elementCount(), 1 + steps);
        QCOMPARE(path.elementAt(0).y, 0.0);
        QCOMPARE(path.elementAt(1).y, 10.0);
        QCOMPARE(paths[i].pen.widthF(), i % 9 == 0 ? 1.6 : 0.9);
        QVERIFY(paths[i].pen.color().alpha() <= 215);
        // `drawPath` also fills with the current brush, so a leftover brush would fill the area
        // between a grain line's ends.
        QCOMPARE(paths[i].brush.style(), Qt::NoBrush);
    }

    const auto dust = only(all, Primitive::Rect, [](const Primitive &p) { return sizeIs(p, 1.1, 2.6); });
    QCOMPARE(dust.size(), specks);

    const auto knots = only(all, Primitive::Ellipse);
    QCOMPARE(knots.size(), 6);
    for (const Primitive &knot : knots) {
        QCOMPARE(knot.brush.style(), Qt::NoBrush);
        QCOMPARE(knot.pen.widthF(), 1.1);
        QCOMPARE(knot.rect.height(), knot.rect.width() * 2.5);
    }
    // Centres scale with the picture, while the width checked below stays 25.6 at each size. On
    // 256 x 140 the first centre is (64, 42) and the last (184.32, 86.8).
    QCOMPARE(knots[0].rect.center(), QPointF(0.25 * w, 0.3 * h));
    QCOMPARE(knots[5].rect.center(), QPointF(0.72 * w, 0.62 * h));
    QCOMPARE(knots[2].rect.width(), 3.2 * 8);
}

void TestThemePainters::woodPlanksTileTheWidth()
{
    const int w = 1024;
    const int h = 300;
    const auto all = record(w, h, [&](QPainter &p, int pw, int ph) { themePaintWood(p, pw, ph, kLightWood, 36); });

    // Two whole fills (base, gradient), then full-height bands.
    QVERIFY(isWholeFill(all[0], w, h));
    QVERIFY(isWholeFill(all[1], w, h));
    QList<QRectF> bands;
    // Collects planks until the first primitive that is not a full-height rectangle. The size test
    // comes first, so the list is never read past its end.
    for (int i = 2; i < all.size() && all[i].kind == Primitive::Rect && all[i].rect.height() == h; ++i)
        bands.append(all[i].rect);
    // The widest plank and gap together take 119 + 25 = 144 pixels. Starting at 0 or further left,
    // at least eight planks begin before x = 1024.
    QVERIFY(bands.size() > 5);
    // The first plank may begin up to 47 pixels left of the picture, so the left edge does not
    // always show a full plank.
    QVERIFY(bands.first().x() > -48 && bands.first().x() <= 0);
    QVERIFY(bands.last().x() < w);
    for (int i = 0; i < bands.size(); ++i) {
        QVERIFY2(bands[i].width() >= 24 && bands[i].width() <= 119, qPrintable(QString::number(bands[i].width())));
        if (i > 0) {
            // QRectF's `right()` is x + width, without the one-pixel offset of QRect, so the
            // difference is the true gap.
            const double gap = bands[i].x() - bands[i - 1].right();
            QVERIFY2(gap >= 6 && gap <= 25, qPrintable(QString::number(gap)));
        }
    }
    // The band after the last one would start at or beyond the right edge.
    QVERIFY(bands.last().right() + 25 >= w);
    QCOMPARE(all[2].brush.color().alpha(), 54);  // round(1.5 * 36)
}

void TestThemePainters::woodShadesFollowLightness()
{
    struct Case
    {
        QColor base;
        QColor evenSpeck;
        QColor oddSpeck;
        QColor firstGrain;
    };
    // A pair on both sides of the boundary: 128 has to be shaded as light wood and 127 as dark.
    // The two checks below make sure the test colours really have these values.
    const QColor light128 = QColor::fromHsl(30, 120, 128);
    const QColor dark127 = QColor::fromHsl(30, 120, 127);
    QCOMPARE(light128.lightness(), 128);
    QCOMPARE(dark127.lightness(), 127);
    // Light wood gets darker even specks, lighter odd ones and darker grain. On dark wood each of
    // the three is lighter than the base, by different amounts.
    const QList<Case> cases = {
        {kLightWood, kLightWood.darker(118), kLightWood.lighter(112), kLightWood.darker(130)},
        {light128, light128.darker(118), light128.lighter(112), light128.darker(130)},
        {dark127, dark127.lighter(108), dark127.lighter(128), dark127.lighter(162)},
        {kDarkWood, kDarkWood.lighter(108), kDarkWood.lighter(128), kDarkWood.lighter(162)},
    };
    for (const Case &c : cases) {
        const auto all = record(256, 140, [&](QPainter &p, int w, int h) { themePaintWood(p, w, h, c.base, 72); });
        const auto dust = only(all, Primitive::Rect, [](const Primitive &p) { return sizeIs(p, 1.1, 2.6); });
        QCOMPARE(dust[0].brush.color().rgb(), c.evenSpeck.rgb());
        QCOMPARE(dust[1].brush.color().rgb(), c.oddSpeck.rgb());
        QCOMPARE(dust[0].brush.color().alpha(), 24);  // 72 / 3
        const auto paths = only(all, Primitive::Path);
        QCOMPARE(paths[0].pen.color().rgb(), c.firstGrain.rgb());
    }
}

void TestThemePainters::starsSparseField_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("stars");

    QTest::newRow("button") << 256 << 140 << 6;
    // The counts fit w * h / 26000 with a minimum of 6. Here 181000 / 26000 is 6.96 and cut to 6;
    // 182 rows would give 7. The card gives 2097152 / 26000 = 80.
    QTest::newRow("just below the threshold") << 1000 << 181 << 6;
    QTest::newRow("card") << 1024 << 2048 << 80;
}

void TestThemePainters::starsSparseField()
{
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(int, stars);

    const auto all = record(w, h, [&](QPainter &p, int pw, int ph) { themePaintStars(p, pw, ph, kNight, 22, 0); });
    // With 0 as the last argument there is one gradient and the stars, and nothing else.
    QCOMPARE(all.size(), 1 + stars);
    QCOMPARE(all[0].brush.style(), Qt::LinearGradientPattern);
    for (int i = 0; i < stars; ++i) {
        const Primitive &star = all[1 + i];
        const double size = i % 7 == 0 ? 2.6 : 1.3;
        QVERIFY(sizeIs(star, size, size));
        // Alpha steps with i % 5 and is capped: 20, 36, then 45 three times, as 52, 68 and 84
        // exceed the cap. Size and tint follow cycles of seven and six, so the patterns drift
        // against each other.
        QCOMPARE(star.brush.color().alpha(), qMin(20 + 16 * (i % 5), 45));
        QCOMPARE(star.brush.color().rgb(), i % 6 == 0 ? qRgb(185, 205, 255) : qRgb(255, 255, 255));
    }
    QVERIFY(only(all, Primitive::Ellipse).isEmpty());
}

void TestThemePainters::starsFullSky_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("stars");
    QTest::addColumn<int>("sparkles");

    // Star counts fit w * h / 520 with a minimum of 40: 10000 / 520 = 19 is raised to 40, and
    // 108000 / 520 = 207. Sparkles are a ninth of that, rounded up: 40 gives 5, 207 gives 23.
    QTest::newRow("small picture") << 100 << 100 << 40 << 5;
    QTest::newRow("preview") << 900 << 120 << 207 << 23;
    QTest::newRow("page background") << 2400 << 1760 << 8123 << 903;
}

void TestThemePainters::starsFullSky()
{
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(int, stars);
    QFETCH(int, sparkles);

    const int c = 80;
    const auto all = record(w, h, [&](QPainter &p, int pw, int ph) { themePaintStars(p, pw, ph, kNight, c, 2); });

    const auto fills = only(all, Primitive::Rect, [&](const Primitive &p) { return isWholeFill(p, w, h); });
    QCOMPARE(fills.size(), 5);  // gradient, three nebulae, haze
    for (int i = 1; i <= 3; ++i)
        QCOMPARE(fills[i].brush.style(), Qt::RadialGradientPattern);
    QCOMPARE(fills[4].brush.style(), Qt::LinearGradientPattern);

    // Star sizes separate them from the whole fills, which are rectangles as well.
    const auto starRects = only(all, Primitive::Rect, [](const Primitive &p) {
        return sizeIs(p, 1.3, 1.3) || sizeIs(p, 2.6, 2.6);
    });
    QCOMPARE(starRects.size(), stars);
    // The second star has alpha 80 + 80 + 16 = 176, below the cap of 245.
    QCOMPARE(starRects[1].brush.color().alpha(), qMin(c + 80 + 16, 245));

    const auto glows = only(all, Primitive::Ellipse);
    QCOMPARE(glows.size(), sparkles);
    // Each sparkle adds one glow ellipse and two strokes.
    QCOMPARE(only(all, Primitive::Line).size(), 2 * sparkles);
    // The first star carries a sparkle centred half a pixel into it.
    QCOMPARE(glows[0].rect.center(), starRects[0].rect.topLeft() + QPointF(0.5, 0.5));
    QCOMPARE(glows[0].pen.style(), Qt::NoPen);
    QCOMPARE(glows[0].brush.color(), QColor(200, 220, 255, 80));
}

void TestThemePainters::runeEdgeStrokes()
{
    const int w = 256;
    const int h = 140;
    const auto all = record(w, h, [&](QPainter &p, int pw, int ph) {
        themePaintRuneEdge(p, pw, ph, kArcane, kArcaneAccent, 66);
    });
    // Ground, one thin band and 14 strokes, 16 primitives in total.
    QCOMPARE(all.size(), 2 + 14);
    QVERIFY(isWholeFill(all[0], w, h));
    // At h = 140 the band lies at y = 114.8 and is 1.4 high.
    QCOMPARE(all[1].rect, QRectF(0, 0.82 * h, w, 1.4));
    QCOMPARE(all[1].brush.color().alpha(), 78);
    const auto strokes = only(all, Primitive::Line);
    QCOMPARE(strokes.size(), 14);
    for (const Primitive &s : strokes) {
        QVERIFY(s.line.dy() >= 10 && s.line.dy() < 36);
        // The slant is constant: a stroke that drops 20 pixels moves 10 to the right.
        QCOMPARE(s.line.dx(), 0.5 * s.line.dy());
        QCOMPARE(s.pen.color().alpha(), 80);
        QCOMPARE(s.pen.widthF(), 0.9);
    }
}

void TestThemePainters::runeCornerRing()
{
    const int w = 1024;
    const int h = 2048;
    // Starts at a value other than the expected one, so the check further down passes only if a
    // polygon was recorded.
    RecordingEngine::PolygonDrawMode mode = RecordingEngine::WindingMode;
    const auto all = record(w, h, [&](QPainter &p, int pw, int ph) {
        themePaintRuneCorner(p, pw, ph, kArcane, kArcaneAccent, 40);
    }, &mode);

    const QPointF centre(512, 1024);
    // The radius comes from the shorter side, here the width: 0.17 * 1024 = 174.08. The inner
    // circle has 0.62 of that, about 107.93.
    const double r = 0.17 * 1024;
    const auto circles = only(all, Primitive::Ellipse);
    QCOMPARE(circles.size(), 2);
    QCOMPARE(circles[0].rect, QRectF(centre - QPointF(r, r), QSizeF(2 * r, 2 * r)));
    QCOMPARE(circles[1].rect.width(), 2 * 0.62 * r);
    QCOMPARE(circles[0].brush.style(), Qt::NoBrush);
    QCOMPARE(circles[0].pen.color().alpha(), 62);

    const auto ticks = only(all, Primitive::Line);
    QCOMPARE(ticks.size(), 8);
    // The first tick points to the right, from x = 691.30 to about x = 717.41, just outside the
    // outer circle.
    QCOMPARE(ticks[0].line, QLineF(centre + QPointF(1.03 * r, 0), centre + QPointF(1.18 * r, 0)));

    const auto triangles = only(all, Primitive::Polygon);
    QCOMPARE(triangles.size(), 1);
    QCOMPARE(triangles[0].polygon.size(), 3);
    // OddEvenMode is what `QPainter::drawPolygon` passes on by default; `drawConvexPolygon` would
    // report another mode.
    QCOMPARE(mode, RecordingEngine::OddEvenMode);
    QVERIFY(qAbs(triangles[0].polygon[0].y() - (centre.y() - 0.62 * r)) < 1e-3);  // first vertex points up

    const auto motes = only(all, Primitive::Rect, [](const Primitive &p) { return sizeIs(p, 2, 2); });
    QCOMPARE(motes.size(), 8);
    QCOMPARE(motes[0].brush.color().alpha(), 70);
}

void TestThemePainters::runeCircleLayoutByHeight_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<QPointF>("centre");
    QTest::addColumn<double>("r1");
    QTest::addColumn<double>("tickEnd");

    // Below 300 pixels of height the centre is at 0.78 w and 0.5 h, with radius 0.44 h and ticks
    // ending at 0.5 h: 702, 60, 52.8 and 60.
    QTest::newRow("preview strip: centred right") << 900 << 120 << QPointF(702, 60) << 52.8 << 60.0;
    QTest::newRow("just under 300 high") << 400 << 299 << QPointF(312, 149.5) << 0.44 * 299 << 0.5 * 299;
    // From 300 on it moves to 0.68 w and 0.16 h, with radius 0.34 h and ticks ending at 0.4 h:
    // 272, 48, 102 and 120. The row above stops one pixel short to pin the limit.
    QTest::newRow("300 high: upper right") << 400 << 300 << QPointF(272, 48) << 102.0 << 120.0;
    QTest::newRow("page background") << 2400 << 1760 << QPointF(1632, 281.6) << 598.4 << 704.0;
}

void TestThemePainters::runeCircleLayoutByHeight()
{
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(QPointF, centre);
    QFETCH(double, r1);
    QFETCH(double, tickEnd);

    const auto all = record(w, h, [&](QPainter &p, int pw, int ph) {
        themePaintRuneCircle(p, pw, ph, kArcane, kArcaneAccent, 92);
    });
    const auto fills = only(all, Primitive::Rect, [&](const Primitive &p) { return isWholeFill(p, w, h); });
    QCOMPARE(fills.size(), 3);  // gradient and two glows
    QCOMPARE(fills[1].brush.style(), Qt::RadialGradientPattern);

    const auto circles = only(all, Primitive::Ellipse);
    QCOMPARE(circles.size(), 3);
    for (const Primitive &circle : circles) {
        // The centre is computed back from the stored rectangle, so a small rounding error is
        // allowed.
        QVERIFY(qAbs(circle.rect.center().x() - centre.x()) < 1e-6);
        QVERIFY(qAbs(circle.rect.center().y() - centre.y()) < 1e-6);
    }
    QVERIFY(qAbs(circles[0].rect.width() / 2 - r1) < 1e-6);
    // The three rings share one centre and are drawn from the largest to the smallest.
    QVERIFY(circles[1].rect.width() < circles[0].rect.width());
    QVERIFY(circles[2].rect.width() < circles[1].rect.width());

    const auto ticks = only(all, Primitive::Line);
    QCOMPARE(ticks.size(), 24);
    // Ticks start on the outer ring, so their length is the difference of the two radii: 704 -
    // 598.4 = 105.6 for the page background.
    QVERIFY(qAbs(ticks[0].line.length() - (tickEnd - r1)) < 1e-6);
    QCOMPARE(only(all, Primitive::Polygon).size(), 1);

    const auto motes = only(all, Primitive::Rect, [](const Primitive &p) { return sizeIs(p, 2.4, 2.4); });
    QCOMPARE(motes.size(), 10);
    QCOMPARE(motes[0].brush.color().alpha(), 162);
}

void TestThemePainters::firstPlacementFollowsSeed_data()
{
    QTest::addColumn<QString>("painter");
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");

    // Two sizes per painter give two seeds, since width and height enter the seed, as well as two
    // sets of limits for the draws.
    for (const char *name : {"paper", "wood", "stars", "edge", "corner", "circle"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1 small").arg(QLatin1String(name)))) << QString::fromLatin1(name) << 256 << 140;
        QTest::newRow(qPrintable(QStringLiteral("%1 large").arg(QLatin1String(name)))) << QString::fromLatin1(name) << 1024 << 2048;
    }
}

void TestThemePainters::firstPlacementFollowsSeed()
{
    // The first randomly placed primitive of each painter, derived from its
    // seed and the documented order of the draws.
    QFETCH(QString, painter);
    QFETCH(int, w);
    QFETCH(int, h);

    const QColor base = QColor::fromString(QStringLiteral("#6f45c4"));
    QList<Primitive> all;
    QPointF expected;
    QPointF actual;
    if (painter == QLatin1String("paper")) {
        all = record(w, h, [&](QPainter &p, int pw, int ph) { themePaintPaper(p, pw, ph, base, 46); });
        // At 256 x 140 the seed is 2956 ^ 0x9E37 = 0x95BB.
        auto gen = generatorFor(quint32(11 * w + h) ^ 0x9E37u);
        // Each draw gets its own statement. Inside one QPointF(...) call C++ leaves the order of
        // the two calls open, and x and y could swap their random numbers. This painter draws y
        // before x.
        const double y0 = gen.bounded(quint32(h));
        const double x0 = gen.bounded(quint32(w));
        expected = QPointF(x0, y0);
        actual = only(all, Primitive::Ellipse).first().rect.center();
    } else if (painter == QLatin1String("wood")) {
        all = record(w, h, [&](QPainter &p, int pw, int ph) { themePaintWood(p, pw, ph, base, 72); });
        auto gen = generatorFor(quint32(7 * w + 13 * h) ^ 0x57A1u);
        // The first draw shifts the first plank left by 0 to 47 pixels. `all[2]` is that plank,
        // because two whole fills come before it.
        expected = QPointF(-double(gen.bounded(quint32(48))), 0);
        actual = all[2].rect.topLeft();
    } else if (painter == QLatin1String("stars")) {
        all = record(w, h, [&](QPainter &p, int pw, int ph) { themePaintStars(p, pw, ph, base, 22, 0); });
        auto gen = generatorFor(quint32(17 * w + h) ^ 0x51A2Fu);
        // Here x is drawn before y, the reverse of the paper painter. Changing the order in a
        // painter moves its whole pattern.
        const double x = gen.bounded(quint32(w));
        const double y = gen.bounded(quint32(h));
        expected = QPointF(x, y);
        actual = all[1].rect.topLeft();
    } else if (painter == QLatin1String("edge")) {
        all = record(w, h, [&](QPainter &p, int pw, int ph) { themePaintRuneEdge(p, pw, ph, base, kArcaneAccent, 66); });
        auto gen = generatorFor(quint32(19 * w + h) ^ 0xC0DEu);
        const double x = gen.bounded(quint32(w));
        // The factor 0.9 is applied after the draw, so strokes start in the upper nine tenths of
        // the picture.
        const double y = 0.9 * gen.bounded(quint32(h));
        expected = QPointF(x, y);
        actual = only(all, Primitive::Line).first().line.p1();
    } else {
        const bool corner = painter == QLatin1String("corner");
        all = record(w, h, [&](QPainter &p, int pw, int ph) {
            if (corner)
                themePaintRuneCorner(p, pw, ph, base, kArcaneAccent, 40);
            else
                themePaintRuneCircle(p, pw, ph, base, kArcaneAccent, 92);
        });
        // The conditional binds weaker than ^, so each branch is a complete seed with its own
        // constant.
        auto gen = generatorFor(corner ? quint32(29 * w + h) ^ 0xB24Eu : quint32(13 * w + h) ^ 0xA5C3u);
        const double y = gen.bounded(quint32(h));
        const double x = gen.bounded(quint32(w));
        expected = QPointF(x, y);
        // Motes are found by their size, which differs between the two painters.
        const double size = corner ? 2 : 2.4;
        actual = only(all, Primitive::Rect, [&](const Primitive &p) { return sizeIs(p, size, size); })
                     .first()
                     .rect.topLeft();
    }
    QCOMPARE(actual, expected);
}

void TestThemePainters::texturesFollowRecipeAndRepeat_data()
{
    // Picture size, base slot, painter and intensity of every theme and part.
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("part");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("baseSlot");
    QTest::addColumn<int>("intensity");

    const QSize button(256, 140);
    const QSize card(1024, 2048);
    const QSize page(2400, 1760);
    const QSize preview(900, 120);
    // One row per picture part, with the intensity for each theme. Crossed with the four themes
    // this gives 20 test rows.
    const struct
    {
        const char *part;
        QSize size;
        int slot;
        int mist, bookcase, starry, arcane;
    } rows[] = {
        {"btn", button, ThemePalette::ACCENT_DEEP, 46, 72, 22, 66},
        {"btnHover", button, ThemePalette::ACCENT, 40, 72, 22, 66},
        {"card", card, ThemePalette::CARD, 18, 36, 8, 40},
        {"bg", page, ThemePalette::BG, 26, 55, 80, 92},
        {"preview", preview, ThemePalette::BG, 44, 70, 56, 74},
    };
    for (const auto &row : rows) {
        // The order must match `themes` below, as both are read with the same index.
        const int c[4] = {row.mist, row.bookcase, row.starry, row.arcane};
        const char *themes[4] = {"mist", "bookcase", "starry", "arcane"};
        for (int t = 0; t < 4; ++t) {
            QTest::newRow(qPrintable(QStringLiteral("%1-%2").arg(QLatin1String(themes[t]), QLatin1String(row.part))))
                << QString::fromLatin1(themes[t]) << QString::fromLatin1(row.part) << row.size << row.slot << c[t];
        }
    }
}

void TestThemePainters::texturesFollowRecipeAndRepeat()
{
    QFETCH(QString, theme);
    QFETCH(QString, part);
    QFETCH(QSize, size);
    QFETCH(int, baseSlot);
    QFETCH(int, intensity);

    const QImage made = themeMakeTexture(theme, part);
    QCOMPARE(made.size(), size);
    // Two QImages of different formats never compare equal, so `expected` is created in this same
    // format.
    QCOMPARE(made.format(), QImage::Format_ARGB32_Premultiplied);

    // Painting the recipe again by hand gives the very same pixels.
    const ThemePalette &palette = themePalette(theme);
    const QColor base = palette.color(baseSlot);
    const QColor accent = palette.color(ThemePalette::ACCENT2);
    QImage expected(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined memory. Clearing it gives the painter a known ground.
    expected.fill(Qt::transparent);
    QPainter p(&expected);
    p.setRenderHint(QPainter::Antialiasing, true);
    const int w = size.width();
    const int h = size.height();
    // Wide parts get the full sky (last argument 2) and the rune circle; buttons get the sparse
    // sky and the edge strokes. The card has its own rune painter but shares the sparse sky.
    const bool wide = part == QLatin1String("bg") || part == QLatin1String("preview");
    if (theme == QLatin1String("mist"))
        themePaintPaper(p, w, h, base, intensity);
    else if (theme == QLatin1String("bookcase"))
        themePaintWood(p, w, h, base, intensity);
    else if (theme == QLatin1String("starry"))
        themePaintStars(p, w, h, base, intensity, wide ? 2 : 0);
    else if (part == QLatin1String("card"))
        themePaintRuneCorner(p, w, h, base, accent, intensity);
    else if (wide)
        themePaintRuneCircle(p, w, h, base, accent, intensity);
    else
        themePaintRuneEdge(p, w, h, base, accent, intensity);
    // The painter has to finish before the image is read.
    p.end();
    QVERIFY(made == expected);

    // Every texture covers its whole picture.
    QCOMPARE(qAlpha(made.pixel(0, 0)), 255);
    QCOMPARE(qAlpha(made.pixel(w - 1, h - 1)), 255);
}

// The class with Q_OBJECT is defined in a source file, so its moc output is included at the end,
// after the definition.
LOOMERY_TEST_MAIN(TestThemePainters)
#include "tst_themepainters.moc"
