/*
 * Paints the theme textures in layers, a background gradient first and the finer marks over it.
 * The intensity c goes only into opacities, mostly with a floor or a cap. Each painter makes one
 * generator and takes its draws from it in a fixed order, so adding, removing or swapping a draw
 * shifts the later marks. Neither the colours nor c enter the seed: they change how marks look,
 * not where they fall.
 */
#include "theme/themepainters.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586;
// The rune triangles point up with this offset (not exactly half of pi).
constexpr double kQuarterTurn = 1.5707963;

// A generator seeded from one 32-bit word, so every painter's draws are fixed.
QRandomGenerator seededGenerator(quint32 seed)
{
    // The constructor takes a begin and an end pointer, hence the array of one word.
    const quint32 words[1] = {seed};
    return QRandomGenerator(words, words + 1);
}

// Gives 0 to n - 1. The result is unsigned, so a caller that negates it has to convert it to int
// first.
quint32 bounded(QRandomGenerator &gen, int n)
{
    return gen.bounded(quint32(n));
}

// Halves go away from zero: 13.5 becomes 14.
int roundAway(double v)
{
    return int(std::lround(v));
}

QColor withAlpha(QColor colour, int alpha)
{
    colour.setAlpha(alpha);
    return colour;
}

QPen roundPen(const QColor &colour, double width)
{
    return QPen(QBrush(colour), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QRectF wholeRect(int w, int h)
{
    return QRectF(0, 0, w, h);
}

// A vertical gradient: lighter at the top, the base colour at m, darker at the bottom.
void fillVertical(QPainter &p, int w, int h, const QColor &base, int lighter, double m, int darker)
{
    // Both ends have the same x, so the colour changes only from top to bottom. The factors are
    // percentages: lighter(104) is 4 percent brighter, and a larger darker() value gives a deeper
    // bottom edge.
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, base.lighter(lighter));
    g.setColorAt(m, base);
    g.setColorAt(1, base.darker(darker));
    p.fillRect(wholeRect(w, h), QBrush(g));
}

QPointF onCircle(const QPointF &centre, double r, double angle)
{
    // The y axis points down, so growing angles run clockwise on the screen.
    return centre + QPointF(r * std::cos(angle), r * std::sin(angle));
}

void drawRuneTriangle(QPainter &p, const QPointF &centre, double r)
{
    QPointF vertices[3];
    // The first corner lies a quarter turn back from the x axis, straight above the centre; the
    // others follow at 120 degree steps.
    for (int j = 0; j < 3; ++j)
        vertices[j] = onCircle(centre, r, j * kTwoPi / 3 - kQuarterTurn);
    p.drawPolygon(vertices, 3, Qt::OddEvenFill);
}

}  // namespace

void themePaintPaper(QPainter &p, int w, int h, const QColor &base, int c)
{
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, base.lighter(103));
    g.setColorAt(0.5, base);
    g.setColorAt(1, base.darker(103));
    p.fillRect(wholeRect(w, h), QBrush(g));

    QRandomGenerator gen = seededGenerator(quint32(11 * w + h) ^ 0x9E37u);

    // The floor keeps the blobs faintly visible at low intensity: c = 10 gives 4, c = 40 gives 10.
    const int blobAlpha = c < 20 ? 4 : c / 4;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 5; ++i) {
        const QColor colour = (i % 2) ? base.lighter(106) : base.darker(104);
        p.setBrush(withAlpha(colour, blobAlpha));
        const double y0 = bounded(gen, h);
        const double x0 = bounded(gen, w);
        // The half width cycles through 0.12, 0.17 and 0.22 of the picture. The drawn point is the
        // blob's centre, so a blob may run over the edge.
        const double rx = (0.12 + 0.05 * (i % 3)) * w;
        const double ry = 0.1 * h;
        p.drawEllipse(QRectF(x0 - rx, y0 - ry, 2 * rx, 2 * ry));
    }

    if (w * h < 60)
        return;
    // One fibre for every 60 pixels: a 600 x 400 picture gets 4000. Each is 3 to 6 pixels long and
    // falls by 1.5.
    const int fibres = w * h / 60;
    const int fibreAlpha = c < 12 ? 1 : c / 6;
    for (int i = 0; i < fibres; ++i) {
        const QColor colour = (i % 2) ? base.lighter(112) : base.darker(108);
        p.setPen(roundPen(withAlpha(colour, fibreAlpha), 0.7));
        const double x = bounded(gen, w);
        const double y = bounded(gen, h);
        p.drawLine(QPointF(x, y), QPointF(x + 3 + (i % 4), y + 1.5));
    }
}

void themePaintWood(QPainter &p, int w, int h, const QColor &base, int c)
{
    p.fillRect(wholeRect(w, h), base);
    fillVertical(p, w, h, base, 104, 0.55, 105);

    // Decides which way the marks contrast: on a light base the strongest ones are darker than the
    // wood, on a dark base they are lighter.
    const bool light = base.lightness() > 127;
    QRandomGenerator gen = seededGenerator(quint32(7 * w + 13 * h) ^ 0x57A1u);

    // Plank bands 24 to 119 pixels wide with gaps of 6 to 25 pixels.
    const int bandAlpha = std::clamp(roundAway(1.5 * c), 8, 150);
    // Starting up to 47 pixels left of the picture cuts the first plank at a varying place.
    int x = -int(bounded(gen, 48));
    while (x < w) {
        const int a = int(bounded(gen, 96));
        // One value in four picks the strongest tone and one in four the opposite one; the other
        // two share the mild tone.
        const int s = int(bounded(gen, 4));
        QColor colour;
        if (light)
            colour = s == 0 ? base.darker(112) : s == 1 ? base.lighter(104) : base.darker(104);
        else
            colour = s == 0 ? base.lighter(124) : s == 1 ? base.darker(118) : base.lighter(109);
        p.fillRect(QRectF(x, 0, a + 24, h), withAlpha(colour, bandAlpha));
        // Adds the band's width (a + 24) and a gap of at least 6, so x grows by 30 or more on
        // every pass and the loop ends.
        x += a + 30 + int(bounded(gen, 20));
    }

    // Grain lines: gently waving vertical strokes.
    const int grains = w > 323 ? w / 4 : 80;
    const double k = light ? 1.4 : 2.0;
    p.setBrush(Qt::NoBrush);
    // One stroke for every 4 pixels of width but never fewer than 80: a width of 400 gives 100,
    // one of 200 still gives 80.
    for (int i = 0; i < grains; ++i) {
        const double x0 = bounded(gen, w);
        const double amp = 1 + 2.6 * gen.generateDouble();
        const double phase = kTwoPi * gen.generateDouble();
        // In every twelve strokes two take the strong tone (0 and 6), two the opposite tone (4 and
        // 8) and eight the middle one.
        QColor colour;
        if (light)
            colour = i % 6 == 0 ? base.darker(130) : (i % 4 != 0 ? base.darker(113) : base.lighter(112));
        else
            colour = i % 6 == 0 ? base.lighter(162) : (i % 4 != 0 ? base.lighter(128) : base.darker(132));
        // A random 0 to 25 on top of the intensity makes the strokes uneven. With c = 40 on a
        // light base the alpha runs from 56 to 81.
        const int alpha = std::min(roundAway(k * c) + int(bounded(gen, 26)), 215);
        p.setPen(roundPen(withAlpha(colour, alpha), i % 9 == 0 ? 1.6 : 0.9));
        // Gives one, two or three full waves over the height. Below 120 pixels the wave is not
        // squeezed further: at h = 60 the slowest stroke shows half a wave.
        const double frequency = (i % 3 + 1) * kTwoPi / std::max(h, 120);
        QPainterPath path;
        path.moveTo(x0, 0);
        for (int y = 10; y <= h; y += 12)
            path.lineTo(x0 + amp * std::sin(frequency * y + phase), y);
        p.drawPath(path);
    }

    // Knots: three nested rings around two points.
    const QColor knot = withAlpha(light ? base.darker(124) : base.darker(122),
                                  std::min(roundAway(1.8 * c) + 10, 230));
    p.setPen(roundPen(knot, 1.1));
    for (const QPointF centre : {QPointF(0.25 * w, 0.3 * h), QPointF(0.72 * w, 0.62 * h)}) {
        // The rings have a fixed pixel size, the outer one 25.6 x 64, while their centres move
        // with the picture. They are taller than wide to follow the vertical grain.
        for (int r : {2, 5, 8})
            p.drawEllipse(QRectF(centre.x() - 1.6 * r, centre.y() - 4 * r, 3.2 * r, 8 * r));
    }

    // Specks of dust and pores.
    const int area = w * h;
    // One speck for every 260 pixels, held between 260 and 12000 so that small pictures keep some
    // texture and large ones stay affordable: 400 x 400 gives 615.
    const int specks = area <= 67859 ? 260 : area <= 3120259 ? area / 260 : 12000;
    const int speckAlpha = c <= 8 ? 2 : c / 3;
    for (int j = 0; j < specks; ++j) {
        QColor colour;
        if (light)
            colour = (j % 2) ? base.lighter(112) : base.darker(118);
        else
            colour = (j % 2) ? base.lighter(128) : base.lighter(108);
        const double y = bounded(gen, h);
        const double x = bounded(gen, w);
        p.fillRect(QRectF(x, y, 1.1, 2.6), withAlpha(colour, speckAlpha));
    }
}

void themePaintStars(QPainter &p, int w, int h, const QColor &base, int c, int mode)
{
    fillVertical(p, w, h, base, 118, 0.55, 114);

    QRandomGenerator gen = seededGenerator(quint32(17 * w + h) ^ 0x51A2Fu);
    const QColor white(255, 255, 255);
    const QColor blueWhite(185, 205, 255);
    const int area = w * h;

    // The sparse sky does not use c. It has one star for every 26000 pixels, at least 6, with
    // alphas cycling through 20, 36, 45, 45, 45.
    if (mode != 2) {
        const int count = area > 181999 ? area / 26000 : 6;
        for (int i = 0; i < count; ++i) {
            const double x = bounded(gen, w);
            const double y = bounded(gen, h);
            const double size = i % 7 == 0 ? 2.6 : 1.3;
            const QColor colour = i % 6 == 0 ? blueWhite : white;
            p.fillRect(QRectF(x, y, size, size), withAlpha(colour, std::min(20 + 16 * (i % 5), 45)));
        }
        return;
    }

    // Nebulae, with radii of 0.22, 0.30 and 0.38 of the shorter side.
    for (int i = 0; i < 3; ++i) {
        const double y = bounded(gen, h);
        const double x = bounded(gen, w);
        const double radius = (0.22 + 0.08 * i) * std::min(w, h);
        const QColor colour = (i % 2) ? QColor(120, 140, 255) : QColor(160, 110, 230);
        QRadialGradient g(QPointF(x, y), radius);
        g.setColorAt(0, withAlpha(colour, std::clamp(c, 14, 120)));
        // Fades to the same colour at alpha 0. Past the radius the gradient repeats this last
        // stop, so filling the whole picture leaves the rest unchanged.
        g.setColorAt(1, withAlpha(colour, 0));
        p.fillRect(wholeRect(w, h), QBrush(g));
    }

    QLinearGradient haze(0, 0, w, h);
    haze.setColorAt(0, QColor(0, 0, 0, 0));
    // The haze is strongest just before the middle of the diagonal: alpha 30 at c = 60, and never
    // below 10.
    haze.setColorAt(0.45, QColor(150, 175, 255, c <= 21 ? 10 : c / 2));
    haze.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(wholeRect(w, h), QBrush(haze));

    // One star for every 520 pixels, at least 40: 800 x 600 gives 923, where the sparse sky would
    // have 18.
    const int count = area <= 21319 ? 40 : area / 520;
    const QPen sparklePen = roundPen(QColor(170, 195, 255, std::min(c + 30, 180)), 1.0);
    const QColor glow(200, 220, 255, std::min(c, 150));
    for (int i = 0; i < count; ++i) {
        const double x = bounded(gen, w);
        const double y = bounded(gen, h);
        const double size = i % 7 == 0 ? 2.6 : 1.3;
        const QColor colour = i % 6 == 0 ? blueWhite : white;
        // Brightness cycles in five steps; at c = 60 the alphas are 140, 156, 172, 188 and 204.
        p.fillRect(QRectF(x, y, size, size), withAlpha(colour, std::min(c + 80 + 16 * (i % 5), 245)));
        if (i % 9 == 0) {
            p.setPen(sparklePen);
            p.drawLine(QPointF(x - 4.5, y + 0.5), QPointF(x + 5, y + 0.5));
            p.drawLine(QPointF(x + 0.5, y - 4.5), QPointF(x + 0.5, y + 5));
            // The glow must have no outline, so the pen is cleared here and set again for the next
            // sparkle. The star squares use fillRect, which needs neither pen nor brush.
            p.setPen(Qt::NoPen);
            p.setBrush(glow);
            p.drawEllipse(QRectF(x + 0.5 - 2.2, y + 0.5 - 2.2, 4.4, 4.4));
        }
    }
}

void themePaintRuneEdge(QPainter &p, int w, int h, const QColor &base, const QColor &accent, int c)
{
    fillVertical(p, w, h, base, 110, 0.55, 106);
    p.fillRect(QRectF(0, 0.82 * h, w, 1.4), withAlpha(accent, std::min(c + 12, 80)));

    QRandomGenerator gen = seededGenerator(quint32(19 * w + h) ^ 0xC0DEu);
    p.setPen(roundPen(withAlpha(accent, std::min(c + 14, 100)), 0.9));
    for (int i = 0; i < 14; ++i) {
        const double x = bounded(gen, w);
        const double y = 0.9 * bounded(gen, h);
        // Strokes are 10 to 36 pixels high and lean right by half of that. Starting in the upper
        // nine tenths, they may still run off the bottom.
        const double len = 10 + 26 * gen.generateDouble();
        p.drawLine(QPointF(x, y), QPointF(x + 0.5 * len, y + len));
    }
}

void themePaintRuneCorner(QPainter &p, int w, int h, const QColor &base, const QColor &accent, int c)
{
    fillVertical(p, w, h, base, 103, 0.55, 104);

    const QPointF centre(0.5 * w, 0.5 * h);
    const double r = 0.17 * std::min(w, h);
    // The painter may arrive with a brush set; without this the rings would be filled discs.
    p.setBrush(Qt::NoBrush);
    p.setPen(roundPen(withAlpha(accent, std::min(c + 22, 120)), 1.2));
    p.drawEllipse(centre, r, r);
    p.drawEllipse(centre, 0.62 * r, 0.62 * r);
    for (int i = 0; i < 8; ++i) {
        const double a = i * kTwoPi / 8;
        // Ticks start just outside the outer ring: with r = 34 they run from about 35 to 40 pixels
        // from the centre.
        p.drawLine(onCircle(centre, 1.03 * r, a), onCircle(centre, 1.18 * r, a));
    }

    p.setPen(roundPen(withAlpha(accent, std::min(c + 10, 90)), 1.0));
    // Uses the inner ring's radius, so the corners touch that ring.
    drawRuneTriangle(p, centre, 0.62 * r);

    QRandomGenerator gen = seededGenerator(quint32(29 * w + h) ^ 0xB24Eu);
    const QColor mote = withAlpha(accent.lighter(120), std::min(c + 30, 150));
    for (int i = 0; i < 8; ++i) {
        const double y = bounded(gen, h);
        const double x = bounded(gen, w);
        p.fillRect(QRectF(x, y, 2, 2), mote);
    }
}

void themePaintRuneCircle(QPainter &p, int w, int h, const QColor &base, const QColor &accent, int c)
{
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, base.lighter(112));
    g.setColorAt(0.6, base);
    g.setColorAt(1, base.darker(110));
    p.fillRect(wholeRect(w, h), QBrush(g));

    const double s = std::min(w, h);
    for (const QPointF glowCentre : {QPointF(0.82 * w, 0.22 * h), QPointF(0.18 * w, 0.74 * h)}) {
        QRadialGradient glow(glowCentre, 0.55 * s);
        glow.setColorAt(0, withAlpha(accent, std::min(c + 40, 150)));
        glow.setColorAt(1, withAlpha(accent, 0));
        p.fillRect(wholeRect(w, h), QBrush(glow));
    }

    // Tall pictures (page backgrounds) get the circle in the upper right, low
    // strips (the picker's preview) a larger one centred on the right.
    QPointF centre;
    // r1 to r3 are the rings from the outside in; rt is where the ticks that start on r1 end.
    double r1, r2, r3, rt;
    if (h >= 300) {
        // At 400 x 800 the centre is 128 pixels down and the outer ring's radius is 136, so the
        // top edge cuts the circle.
        centre = QPointF(0.68 * w, 0.16 * h);
        r1 = 0.34 * s;
        r2 = 0.26 * s;
        r3 = 0.15 * s;
        rt = 0.40 * s;
    } else {
        centre = QPointF(0.78 * w, 0.5 * h);
        r1 = 0.44 * s;
        r2 = 0.33 * s;
        r3 = 0.19 * s;
        // In a strip wider than high the ticks reach exactly the top and bottom edges: at 400 x 60
        // they end 30 pixels from the centre.
        rt = 0.5 * s;
    }

    p.setBrush(Qt::NoBrush);
    p.setPen(roundPen(withAlpha(accent, std::min(c + 38, 130)), 1.4));
    for (double r : {r1, r2, r3})
        p.drawEllipse(centre, r, r);
    for (int i = 0; i < 24; ++i) {
        const double a = i * kTwoPi / 24;
        p.drawLine(onCircle(centre, r1, a), onCircle(centre, rt, a));
    }

    p.setPen(roundPen(withAlpha(accent, std::min(c + 14, 100)), 1.1));
    // The corners lie on the middle ring, so the triangle has to use the same r2.
    drawRuneTriangle(p, centre, r2);

    QRandomGenerator gen = seededGenerator(quint32(13 * w + h) ^ 0xA5C3u);
    // Motes are drawn last, over the circle, in a lighter accent whose alpha stops at 200.
    const QColor mote = withAlpha(accent.lighter(120), std::min(c + 70, 200));
    for (int i = 0; i < 10; ++i) {
        const double y = bounded(gen, h);
        const double x = bounded(gen, w);
        p.fillRect(QRectF(x, y, 2.4, 2.4), mote);
    }
}
