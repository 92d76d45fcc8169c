/*
 * Draws a head-and-shoulders portrait on a 512-unit canvas from the choices held in a
 * PortraitLook. paintPortrait opens a painter on a square image, scales the canvas to it and hands
 * over to PortraitPainter, whose constructor fixes the proportions, colours and main outlines
 * before anything is painted. paint() then lays the picture down from back to front, so the order
 * of its calls decides what hides what. The methods share one painter, the geometry, the hair
 * tones and a few stored paths, and scattered details draw their numbers from Scatter objects
 * named after the look's id. Sizes are given in canvas units, with y growing downwards.
 */
#include "portraitpainter.h"

#include "paintkit.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

#include <cmath>

namespace pictures {
namespace {

// Side of the logical canvas, in the units used by every coordinate here. paintPortrait scales by
// size / kSide, so an image of 1024 pixels gives a factor of 2. Many positions are written as
// plain numbers such as 256, so changing this constant alone would not move them.
constexpr double kSide = 512.0;

// Where the parts of a face sit on the 512-unit canvas.
struct Geometry
{
    // Midline of the face. The backdrop, its glow and the vignette use a literal 256 for the same
    // line, so the figure and its lighting part company if this value is changed by itself.
    double cx = 256;
    QPointF head{256, 214};     // centre of the skull
    double headR = 112;
    // Eye positions are the anchor of the face: brows, nose and mouth are later placed from eyeY,
    // and eyeDx is worked out again from the eye width. These defaults for the eyes, brows, nose
    // and mouth are therefore replaced for each look.
    double eyeY = 266, eyeDx = 46, eyeW = 50, eyeH = 40;
    double browY = 220;
    double cheekW = 90, jawW = 50, jawY = 330, chinY = 358, chinRound = 10;
    double noseY = 304, mouthY = 328, mouthW = 20;
    double neckW = 27, shoulderY = 428, shoulderW = 172;
};

// Picks a row of base proportions by sex and age, scales it by the look's build and eye opening,
// then derives the rest. For a young woman with both factors at 1, the eyes sit at y 266 and the
// chin at 358, which puts the brows at 225.2, the nose at 305.56, the mouth at 331.32 and the
// shoulders at 430.
Geometry geometryFor(const PortraitLook &l)
{
    Geometry g;
    struct Row { double eyeY, eyeW, eyeH, cheekW, jawW, jawY, chinY; };
    // Starts at zero and is filled by one of the two switches below. They have no default case, so
    // a new Age value needs a row in both, or its face would collapse onto zero widths and
    // heights.
    Row r{};
    if (l.female) {
        g.headR = 112;
        g.neckW = 26;
        g.shoulderW = 172;
        g.mouthW = 20;
        g.chinRound = 9;
        switch (l.age) {
        case Age::Teen: r = {268, 52, 46, 90, 48, 326, 352}; break;
        case Age::Young: r = {266, 50, 40, 88, 50, 330, 358}; break;
        case Age::Middle: r = {264, 48, 33, 89, 56, 334, 362}; break;
        case Age::Old: r = {264, 46, 28, 90, 58, 336, 362}; break;
        }
    } else {
        g.headR = 116;
        g.neckW = 34;
        g.shoulderW = 204;
        g.mouthW = 25;
        g.chinRound = 20;
        switch (l.age) {
        case Age::Teen: r = {268, 50, 37, 91, 56, 334, 360}; break;
        case Age::Young: r = {266, 48, 31, 92, 63, 342, 370}; break;
        case Age::Middle: r = {264, 46, 28, 93, 70, 346, 374}; break;
        case Age::Old: r = {264, 44, 25, 94, 68, 346, 372}; break;
        }
    }
    g.eyeY = r.eyeY;
    g.eyeW = r.eyeW;
    // The opening factor narrows the eye itself, while the brow height further down uses the
    // unscaled r.eyeH. A squinting look thus keeps its brows in place instead of having them slide
    // down with the lids.
    g.eyeH = r.eyeH * l.eyeOpen;
    g.cheekW = r.cheekW * l.build;
    g.jawW = r.jawW * l.build;
    g.neckW *= l.build;
    // Build counts twice for the shoulders, so a heavier figure broadens faster in the body than
    // in the face. A build of 1.1 widens the cheeks, jaw and neck by a factor of 1.1 and the
    // shoulders by 1.21.
    g.shoulderW *= l.build * l.build;
    g.jawY = r.jawY;
    g.chinY = r.chinY;
    // Half the eye width plus 20 keeps the inner corner of the eye 20 units from the midline at
    // any eye width. With a width of 50 the eye's centre is 45 from the midline, and 45 - 25 gives
    // the 20 again.
    g.eyeDx = g.eyeW * 0.5 + 20;
    g.browY = g.eyeY - r.eyeH * 0.62 - 16;
    // Nose and mouth are fractions of the distance from eyes to chin, so they follow when a row of
    // the table makes the face longer or shorter.
    g.noseY = g.eyeY + (g.chinY - g.eyeY) * 0.43;
    g.mouthY = g.eyeY + (g.chinY - g.eyeY) * 0.71;
    // The shoulders hang a fixed 72 units under the chin. The clothes measure from shoulderY and a
    // few of them mix it with chinY, so the collars of longCoat() and others count on this
    // distance.
    g.shoulderY = g.chinY + 72;
    return g;
}

// Five tones of one hair colour, used together by fillHair(): light, base and dark make the
// gradient, line draws strands and outlines, and shine is kept for the highlights in fringe(). The
// brows and the beards draw on the same set.
struct HairTones
{
    QColor base, dark, light, line, shine;
};

// Chooses the recipe by HSL lightness, the mean of the largest and smallest channel. A hair colour
// of (40, 30, 30) has 35 / 255, about 0.14, and takes the dark branch. Values of exactly 0.22 or
// 0.75 fall into the last branch. fringe() tests the same two limits for the strength of its
// shine, so keep them in step.
HairTones tonesFor(const QColor &hair)
{
    HairTones t;
    t.base = hair;
    if (hair.lightnessF() < 0.22) {
        // Black hair reads better with a cool sheen than with grey.
        t.dark = mix(hair, QColor(8, 8, 16), 0.55);
        t.light = mix(hair, QColor(96, 104, 140), 0.42);
        t.line = mix(hair, QColor(0, 0, 6), 0.7);
        t.shine = mix(hair, QColor(170, 182, 220), 0.55);
    } else if (hair.lightnessF() > 0.75) {
        // White and silver: shadows turn blue-grey.
        t.dark = mix(hair, QColor(110, 120, 150), 0.55);
        t.light = tint(hair, 0.5);
        t.line = mix(hair, QColor(80, 88, 112), 0.62);
        t.shine = QColor(255, 255, 255);
    } else {
        t.dark = shade(hair, 0.42);
        t.light = tint(hair, 0.28);
        t.line = shade(hair, 0.58);
        t.shine = tint(hair, 0.62);
    }
    return t;
}

// How the front hair falls: the crown, the side locks and the fringe strands.
struct FringePlan
{
    // Thickness is added to the skull's radius in onCrown(), longBackPath() and backOfHead(). The
    // front and back hair therefore grow together when a fringe asks for more volume.
    double volume = 12;         // hair thickness over the skull
    // Number of peaks along the crown, each spikeAmp units tall at its fullest. A zero left by the
    // chosen fringe is a request for the gentle default that fringePlan() fills in near its end.
    int spikes = 0;             // jagged crown
    double spikeAmp = 0;
    double lockY = 330;         // lowest point of the side locks
    double lockOut = 10;        // how far the locks stand out beside the cheeks
    double lockIn = 14;         // how far they reach over the face
    bool flatLocks = false;     // locks cut straight
    int strands = 7;
    // Functions of u, which runs from 0 at the left end of the fringe to 1 at the right. tipY
    // gives the low point of a strand, rootY the notch between two strands, and tipDx pushes the
    // tip sideways. The fringes that set a hairline leave them empty, and calling an empty
    // std::function throws, so test the hairline first.
    std::function<double(double)> tipY;
    std::function<double(double)> rootY;
    std::function<double(double)> tipDx;
    // Listed from the right temple to the left one, because frontHairPath() builds the lower edge
    // of the hair in that direction. Points in the opposite order would make the edge cross
    // itself.
    QVector<QPointF> hairline;  // used instead of strands when not empty
};

// The control point is the middle argument. The path is left open, so it is meant for stroking,
// and callers switch the brush off first to avoid filling the area between curve and chord.
QPainterPath quadPath(QPointF a, QPointF c, QPointF b)
{
    QPainterPath p;
    p.moveTo(a);
    p.quadTo(c, b);
    return p;
}

// Builds a band of the given width centred on the line from a to b, by stepping half the width to
// both sides along the normal. From (0, 0) to (10, 0) with width 4, the normal step is (0, 2) and
// the corners are (0, 2), (10, 2), (10, -2) and (0, -2).
QPainterPath strip(QPointF a, QPointF b, double width)
{
    QPointF d = b - a;
    const double len = std::hypot(d.x(), d.y());
    // Points that practically coincide have no direction, and the division below would blow up. An
    // empty path comes back instead, which draws nothing.
    if (len < 1e-9)
        return QPainterPath();
    d /= len;
    const QPointF n(-d.y() * width * 0.5, d.x() * width * 0.5);
    QPainterPath p;
    p.moveTo(a + n);
    p.lineTo(b + n);
    p.lineTo(b - n);
    p.lineTo(a - n);
    p.closeSubpath();
    return p;
}

// A star with four points whose sides bend inwards because each curve uses the centre as its
// control point. With r = 12, the side from the top point to the right one passes through (3, -3)
// from the centre, where a straight side would pass through (6, -6).
QPainterPath sparkle(QPointF c, double r)
{
    QPainterPath p;
    p.moveTo(c.x(), c.y() - r);
    p.quadTo(c, QPointF(c.x() + r, c.y()));
    p.quadTo(c, QPointF(c.x(), c.y() + r));
    p.quadTo(c, QPointF(c.x() - r, c.y()));
    p.quadTo(c, QPointF(c.x(), c.y() - r));
    p.closeSubpath();
    return p;
}

// Paints one look once. It keeps references to the painter and the look, so both must outlive it,
// and paint() is called after the constructor has prepared the shared shapes. Pen and brush carry
// over from one method to the next, so a method sets both before drawing and wraps clips and
// transforms in save() and restore().
class PortraitPainter
{
public:
    // Members are initialised in the order of their declaration, so the geometry and the hair
    // tones exist before the body below uses them. The body has an order of its own:
    // frontHairPath() reads the plan, and the plan reads the geometry and takes numbers from
    // hairScatter.
    PortraitPainter(QPainter &painter, const PortraitLook &look)
        : p(painter), l(look), g(geometryFor(look)), hair(tonesFor(look.hair)), hairScatter(look.id + QStringLiteral("/hair"))
    {
        skinShade = mix(l.skin, QColor(150, 70, 70), 0.3);
        skinDeep = mix(l.skin, QColor(110, 40, 40), 0.45);
        // Starts from a dark brown and takes in some of the hair's line tone, so the lashes of
        // fair and dark looks differ a little while both stay dark.
        lash = mix(QColor(38, 24, 28), hair.line, 0.25);
        // Must come before frontHairPath(), which reads it directly and through onCrown(). The
        // functions stored in the plan capture this object's pointer, so a copy of the painter
        // object would carry functions that still refer to the first one.
        plan = fringePlan();
        faceShape = facePath();
        frontHair = frontHairPath();
        bodyShape = bodyPath();
    }

    // Works from the back of the picture to the front. The neck precedes the body so that clothing
    // covers its lower end, the ears precede the face so that the cheek covers their roots, and
    // the hair follows the features so that the fringe can fall over the brows. Moving a call
    // changes which part hides which.
    void paint()
    {
        backdrop();
        backHair();
        hoodBehind();
        collarBehind();
        neck();
        body();
        ears();
        face();
        features();
        // Long side locks go on before the fringe, which then hides their upper ends. Both come
        // after the body, so the locks lie over the clothes.
        frontLocks();
        fringe();
        accessories();
        finish();
    }

private:
    QPainter &p;
    // A reference rather than a copy: the look passed to the constructor has to stay alive until
    // paint() has returned.
    const PortraitLook &l;
    Geometry g;
    HairTones hair;
    // Feeds the wobble of the fringe. fringePlan() takes sixteen numbers from it, in the
    // constructor; other scattered details make Scatter objects of their own, under other suffixes
    // of the id.
    Scatter hairScatter;
    QColor skinShade, skinDeep, lash;
    FringePlan plan;
    // frontHair is the whole closed shape used for filling, clipping and the shadow on the face.
    // fringeEdge is its lower edge, which fringe() strokes again at the end; for receding hair
    // both are the same two tufts.
    QPainterPath faceShape, frontHair, fringeEdge, bodyShape;
    // Ends of the strands, filled as a side effect of building the front hair and read by fringe()
    // to aim its lines. For the ordinary fringes the last two entries are the side locks, a
    // position fringe() relies on.
    QVector<QPointF> strandTips;

    // Extras are bits in one number, so a look may carry several at once and each is tested by
    // itself.
    bool has(unsigned extra) const { return (l.extras & extra) != 0; }
    double cx() const { return g.cx; }
    double hy() const { return g.head.y(); }

    // ---------------------------------------------------------------- backdrop

    void backdrop()
    {
        // The radius of 420 reaches past the farthest corners: from (256, 200) to (0, 512) is
        // about 404. The gradient therefore runs on over the whole canvas and no flat rim appears.
        QRadialGradient bg(QPointF(256, 200), 420);
        bg.setColorAt(0, tint(l.backdropLight, 0.3));
        bg.setColorAt(0.45, l.backdropLight);
        bg.setColorAt(1, l.backdropDark);
        p.fillRect(QRectF(0, 0, kSide, kSide), bg);

        // One Scatter is handed on by reference, so a motif made of several parts, such as stars()
        // with its sparkles(), goes on drawing from the same source.
        Scatter sc(l.id + QStringLiteral("/motif"));
        switch (l.motif) {
        case Motif::Petals: petals(sc); break;
        case Motif::Snow: snow(sc); break;
        case Motif::Sparkles: sparkles(sc, 16); break;
        case Motif::Bokeh: bokeh(sc); break;
        case Motif::Confetti: confetti(sc); break;
        case Motif::Stars: stars(sc); break;
        case Motif::Leaves: leaves(sc); break;
        case Motif::Moon: moon(sc); break;
        case Motif::Clouds: clouds(sc); break;
        case Motif::Mountains: mountains(sc); break;
        case Motif::Embers: embers(sc); break;
        case Motif::Rain: rain(sc); break;
        }

        // Laid over the motif and under the figure. It fades out 250 units from a point near the
        // face, which softens whatever part of the motif comes close to the head and lets the
        // silhouette stand out.
        QRadialGradient glow(QPointF(256, 236), 250);
        glow.setColorAt(0, withAlpha(tint(l.backdropLight, 0.7), 0.6));
        glow.setColorAt(0.6, withAlpha(tint(l.backdropLight, 0.4), 0.2));
        glow.setColorAt(1, withAlpha(l.backdropLight, 0));
        p.fillRect(QRectF(0, 0, kSide, kSide), glow);
    }

    // A spot away from the face, where a motif stays visible.
    QPointF aside(Scatter &sc)
    {
        // Tries up to twelve spots and takes the first outside an ellipse 170 wide and 200 high to
        // each side of (256, 250). The spot (100, 250) gives 0.84 and is refused, while (60, 250)
        // gives 1.33 and is taken.
        for (int tries = 0; tries < 12; ++tries) {
            const QPointF pt(sc.range(10, 502), sc.range(10, 470));
            const double dx = (pt.x() - 256) / 170.0, dy = (pt.y() - 250) / 200.0;
            if (dx * dx + dy * dy > 1.0)
                return pt;
        }
        // Fallback after twelve refusals: a strip at the left margin. Even at x = 80 the
        // horizontal part alone is about 1.07, so the result still lies outside the ellipse
        // without another test. The limit on tries keeps the loop finite.
        return QPointF(sc.range(10, 80), sc.range(20, 480));
    }

    // Each petal is drawn around the origin, with s as half its length, after the painter has been
    // moved and turned. The save() and restore() pair keeps the turns from adding up from one
    // petal to the next.
    void petals(Scatter &sc)
    {
        for (int i = 0; i < 18; ++i) {
            const QPointF c = aside(sc);
            const double s = sc.range(8, 18);
            p.save();
            p.translate(c);
            p.rotate(sc.range(0, 360));
            QPainterPath petal;
            petal.setFillRule(Qt::WindingFill);
            petal.moveTo(0, -s);
            petal.cubicTo(s * 0.9, -s * 0.7, s * 0.7, s * 0.6, 0, s);
            petal.cubicTo(-s * 0.7, s * 0.6, -s * 0.9, -s * 0.7, 0, -s);
            // The little arrowhead runs against the direction of the petal's outline. Under the
            // winding rule the two cancel, which cuts a notch out of the tip; simplified() then
            // turns the result into one plain outline.
            petal.moveTo(0, -s);
            petal.lineTo(-s * 0.18, -s * 0.62);
            petal.lineTo(0, -s * 0.74);
            petal.lineTo(s * 0.18, -s * 0.62);
            petal.closeSubpath();
            QLinearGradient grad(0, -s, 0, s);
            grad.setColorAt(0, withAlpha(tint(l.motifColor, 0.5), 0.9));
            grad.setColorAt(1, withAlpha(l.motifColor, 0.8));
            p.setPen(Qt::NoPen);
            p.setBrush(grad);
            p.drawPath(petal.simplified());
            p.restore();
        }
    }

    // Two kinds of flakes: seven large blurred ones, kept off the face by aside(), and sixty small
    // sharp ones anywhere on the canvas. Those that land behind the head are covered when the
    // figure is painted.
    void snow(Scatter &sc)
    {
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 7; ++i) {
            const QPointF c = aside(sc);
            const double r = sc.range(18, 42);
            QRadialGradient b(c, r);
            b.setColorAt(0, withAlpha(l.motifColor, 0.22));
            b.setColorAt(1, withAlpha(l.motifColor, 0));
            p.setBrush(b);
            p.drawEllipse(c, r, r);
        }
        for (int i = 0; i < 60; ++i) {
            const QPointF c(sc.range(0, kSide), sc.range(0, kSide));
            const double r = sc.range(1.2, 4.2);
            p.setBrush(withAlpha(l.motifColor, sc.range(0.35, 0.9)));
            p.drawEllipse(c, r, r);
        }
    }

    // The count is a parameter because stars() borrows this method for nine extra sparkles, while
    // the motif of its own uses sixteen. The small companion dot may land up to 30 units away in x
    // and y, and it is not tested against the face as the sparkle is.
    void sparkles(Scatter &sc, int count)
    {
        p.setPen(Qt::NoPen);
        for (int i = 0; i < count; ++i) {
            const QPointF c = aside(sc);
            const double r = sc.range(5, 15);
            p.setBrush(withAlpha(l.motifColor, sc.range(0.5, 0.95)));
            p.drawPath(sparkle(c, r));
            p.setBrush(withAlpha(l.motifColor, 0.5));
            p.drawEllipse(QPointF(c.x() + sc.range(-30, 30), c.y() + sc.range(-30, 30)), 2.0, 2.0);
        }
    }

    // The gradient is a little stronger at 80 percent of the radius, 0.38, than at the centre,
    // 0.28, and then drops to nothing. This gives the discs the brighter rim of lights that are
    // out of focus.
    void bokeh(Scatter &sc)
    {
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 18; ++i) {
            const QPointF c = aside(sc);
            const double r = sc.range(12, 44);
            const QColor tone = mix(l.motifColor, l.backdropLight, sc.range(0, 0.5));
            QRadialGradient b(c, r);
            b.setColorAt(0, withAlpha(tone, 0.28));
            b.setColorAt(0.8, withAlpha(tone, 0.38));
            b.setColorAt(1, withAlpha(tone, 0.0));
            p.setBrush(b);
            p.drawEllipse(c, r, r);
        }
    }

    void confetti(Scatter &sc)
    {
        p.setPen(Qt::NoPen);
        int hue = 0, sat = 0, val = 0;
        // Keeps the saturation and value of the motif colour and turns the hue in steps of 72
        // degrees. A hue of 200 yields 200, 272, 344, 56 and 128. A grey motif colour has no
        // saturation, so the pieces then come out grey as well.
        l.motifColor.getHsv(&hue, &sat, &val);
        for (int i = 0; i < 30; ++i) {
            const QPointF c = aside(sc);
            p.save();
            p.translate(c);
            p.rotate(sc.range(0, 180));
            const QColor tone = QColor::fromHsv((hue + 72 * (i % 5)) % 360, sat, val);
            p.setBrush(withAlpha(tone, 0.75));
            if (i % 3 == 0)
                p.drawEllipse(QPointF(0, 0), 4.5, 4.5);
            else
                p.drawRoundedRect(QRectF(-3.5, -8, 7, 16), 2.5, 2.5);
            p.restore();
        }
    }

    void stars(Scatter &sc)
    {
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 80; ++i) {
            const QPointF c(sc.range(0, kSide), sc.range(0, kSide));
            const double r = sc.range(0.8, 2.4);
            p.setBrush(withAlpha(QColor(255, 255, 255), sc.range(0.3, 0.9)));
            p.drawEllipse(c, r, r);
        }
        sparkles(sc, 9);
        // a thin circle of glyph-like marks, as of a spell
        p.setBrush(Qt::NoBrush);
        // The brush has just been switched off, because sparkles() leaves one set and the circles
        // would otherwise be filled discs over the whole backdrop.
        p.setPen(QPen(withAlpha(l.motifColor, 0.28), 2.0));
        p.drawEllipse(QPointF(256, 250), 228, 228);
        p.setPen(QPen(withAlpha(l.motifColor, 0.18), 1.2));
        p.drawEllipse(QPointF(256, 250), 214, 214);
        // Twenty-four marks, 15 degrees apart, close the full circle. Their radius of 221 lies
        // midway between the two rings at 214 and 228.
        for (int i = 0; i < 24; ++i) {
            const double a = qDegreesToRadians(i * 15.0);
            const QPointF c(256 + 221 * std::cos(a), 250 + 221 * std::sin(a));
            p.drawPath(sparkle(c, 4));
        }
    }

    // A leaf lies along the x axis from -s to s and is turned as a whole. Its vein covers nine
    // tenths of that length, so the line stops short of the pointed ends.
    void leaves(Scatter &sc)
    {
        for (int i = 0; i < 16; ++i) {
            const QPointF c = aside(sc);
            const double s = sc.range(10, 22);
            p.save();
            p.translate(c);
            p.rotate(sc.range(0, 360));
            QPainterPath leaf;
            leaf.moveTo(-s, 0);
            leaf.quadTo(0, -s * 0.6, s, 0);
            leaf.quadTo(0, s * 0.6, -s, 0);
            const QColor tone = mix(l.motifColor, l.backdropDark, sc.range(0, 0.4));
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(tone, 0.75));
            p.drawPath(leaf);
            p.setPen(QPen(withAlpha(shade(tone, 0.3), 0.6), 1.0));
            p.drawLine(QPointF(-s * 0.9, 0), QPointF(s * 0.9, 0));
            p.restore();
        }
    }

    void moon(Scatter &sc)
    {
        const QPointF c(398, 104);
        QRadialGradient halo(c, 140);
        halo.setColorAt(0, withAlpha(l.motifColor, 0.55));
        halo.setColorAt(1, withAlpha(l.motifColor, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(c, 140, 140);
        // The gradient's centre sits 14 units up and to the left of the disc's centre, so the moon
        // is lit from the same side as the face.
        QRadialGradient disc(QPointF(c.x() - 14, c.y() - 14), 64);
        disc.setColorAt(0, tint(l.motifColor, 0.7));
        disc.setColorAt(1, l.motifColor);
        p.setBrush(disc);
        p.drawEllipse(c, 54, 54);
        p.setBrush(withAlpha(shade(l.motifColor, 0.15), 0.35));
        p.drawEllipse(QPointF(c.x() + 16, c.y() + 10), 12, 10);
        p.drawEllipse(QPointF(c.x() - 20, c.y() + 22), 7, 6);
        // drifting mist
        for (int i = 0; i < 6; ++i) {
            const QPointF m(sc.range(0, kSide), sc.range(250, 500));
            QRadialGradient mist(m, 160);
            mist.setColorAt(0, withAlpha(tint(l.backdropLight, 0.5), 0.3));
            mist.setColorAt(1, withAlpha(l.backdropLight, 0));
            p.setBrush(mist);
            p.drawEllipse(m, 200, 60);
        }
    }

    // Every cloud is a row of five flattened puffs, 22 units apart, with the second and fourth
    // raised by 10. Collecting them in one path means the 0.6 opacity is laid down once; separate
    // ellipses would show denser patches where they overlap.
    void clouds(Scatter &sc)
    {
        p.setPen(Qt::NoPen);
        const QPointF spots[] = {{60, 120}, {450, 90}, {470, 330}, {40, 380}, {140, 40}};
        for (const QPointF &spot : spots) {
            QPainterPath cloud;
            cloud.setFillRule(Qt::WindingFill);
            for (int k = 0; k < 5; ++k) {
                const double r = sc.range(18, 34);
                cloud.addEllipse(QPointF(spot.x() + (k - 2) * 22, spot.y() + sc.range(-8, 8) - (k % 2) * 10), r, r * 0.8);
            }
            p.setBrush(withAlpha(l.motifColor, 0.6));
            p.drawPath(cloud.simplified());
        }
    }

    void mountains(Scatter &sc)
    {
        p.setPen(Qt::NoPen);
        // red sun, like a seal on a scroll
        p.setBrush(withAlpha(QColor(196, 62, 48), 0.75));
        p.drawEllipse(QPointF(396, 112), 34, 34);
        // Ridges go from far to near, with base lines at 250, 310 and 370, and nearer ones cover
        // farther ones. The blend factor falls from 0.55 to 0.37 and 0.19, which sets the layers
        // apart in tone.
        for (int layer = 0; layer < 3; ++layer) {
            const double base = 250 + layer * 60;
            QVector<QPointF> ridge;
            ridge.append(QPointF(-20, kSide + 20));
            for (int i = 0; i <= 8; ++i) {
                const double x = -20 + i * 70;
                // Odd points rise by 40 to 110 and even ones by 0 to 30, so peaks and dips
                // alternate. The nine points run from x = -20 to 540, which keeps both ends of the
                // ridge off the canvas.
                const double peak = (i % 2) ? sc.range(40, 110) : sc.range(0, 30);
                ridge.append(QPointF(x, base - peak + layer * 10));
            }
            ridge.append(QPointF(kSide + 20, kSide + 20));
            QPainterPath hill;
            hill.moveTo(ridge.first());
            // The first and last points are the bottom corners below the canvas. They are left out
            // of the smoothing, so the curve follows the ridge alone and the corners are joined by
            // straight lines.
            smoothThrough(hill, ridge.mid(1, ridge.size() - 2), false);
            hill.lineTo(ridge.last());
            hill.closeSubpath();
            // Each ridge fades to nothing 140 units below its base line, so its foot dissolves
            // like mist instead of ending at a hard edge.
            QLinearGradient ink(0, base - 110, 0, base + 140);
            const QColor tone = mix(l.motifColor, l.backdropLight, 0.55 - layer * 0.18);
            ink.setColorAt(0, withAlpha(tone, 0.75));
            ink.setColorAt(1, withAlpha(tone, 0.0));
            p.setBrush(ink);
            p.drawPath(hill);
        }
    }

    // The glow spreads over four times the ember's own size: r = 3 gives a disc of radius 12, with
    // the stronger colour in its inner 30 percent. aside() keeps the embers clear of the face.
    void embers(Scatter &sc)
    {
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 34; ++i) {
            const QPointF c = aside(sc);
            const double r = sc.range(1.5, 4.5);
            QRadialGradient glow(c, r * 4);
            glow.setColorAt(0, withAlpha(tint(l.motifColor, 0.4), 0.9));
            glow.setColorAt(0.3, withAlpha(l.motifColor, 0.5));
            glow.setColorAt(1, withAlpha(l.motifColor, 0));
            p.setBrush(glow);
            p.drawEllipse(c, r * 4, r * 4);
        }
    }

    // A north window at night: rain on the glass, city lights beyond, and
    // the warm light of one lamp inside.
    void rain(Scatter &sc)
    {
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 16; ++i) {
            const QPointF c(sc.range(0, kSide), sc.range(60, 330));
            const double r = sc.range(8, 22);
            // Two lights in three are warm: with sixteen lights, the six whose index divides by 3
            // are bluish and the other ten yellowish.
            const QColor tone = i % 3 ? QColor(255, 214, 150) : QColor(170, 200, 255);
            QRadialGradient b(c, r);
            b.setColorAt(0, withAlpha(tone, 0.4));
            b.setColorAt(1, withAlpha(tone, 0));
            p.setBrush(b);
            p.drawEllipse(c, r, r);
        }
        p.setPen(QPen(withAlpha(QColor(200, 220, 245), 0.16), 1.4));
        for (int i = 0; i < 90; ++i) {
            // Streaks may begin 20 units above the canvas, so the rain also enters from the top
            // edge. All lean the same way: a streak of length 40 drifts 4.8 units to the left.
            const QPointF a(sc.range(0, kSide), sc.range(-20, kSide));
            const double len = sc.range(18, 46);
            p.drawLine(a, a + QPointF(-len * 0.12, len));
        }
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 40; ++i) {
            const QPointF c(sc.range(0, kSide), sc.range(0, kSide));
            const double r = sc.range(1.5, 4.0);
            p.setBrush(withAlpha(QColor(210, 228, 250), 0.35));
            p.drawEllipse(c, r, r * 1.2);
            p.setBrush(withAlpha(QColor(255, 255, 255), 0.7));
            p.drawEllipse(QPointF(c.x() - r * 0.3, c.y() - r * 0.4), r * 0.3, r * 0.3);
        }
        // window frame
        const QColor frame = shade(l.backdropDark, 0.35);
        // The bars come after the lights, streaks and drops, so the rain stays behind the frame. A
        // paler strip along the left or upper side of each bar gives it some depth.
        p.setBrush(withAlpha(frame, 0.85));
        p.drawRect(QRectF(372, 0, 16, kSide));
        p.drawRect(QRectF(0, 150, kSide, 14));
        p.setBrush(withAlpha(tint(frame, 0.25), 0.5));
        p.drawRect(QRectF(372, 0, 4, kSide));
        p.drawRect(QRectF(0, 150, kSide, 3));
        // the lamp
        QRadialGradient lamp(QPointF(40, 470), 300);
        lamp.setColorAt(0, withAlpha(QColor(255, 190, 110), 0.6));
        lamp.setColorAt(0.5, withAlpha(QColor(255, 170, 90), 0.18));
        lamp.setColorAt(1, withAlpha(QColor(255, 170, 90), 0));
        // Last of the scene and spread over the full canvas, so the warm light also falls on the
        // window frame. It dies away 300 units from the lower left.
        p.setBrush(lamp);
        p.drawRect(QRectF(0, 0, kSide, kSide));
    }

    // ---------------------------------------------------------------- shapes

    QPainterPath facePath() const
    {
        // Runs from the left temple down the cheek and jaw to the chin, up the other side, and
        // back over the skull. lowerFace() repeats the four curves between the cheekbones with the
        // same control points, so a change to the jaw or chin belongs in both places or the short
        // beard will leave the face.
        const double c = cx();
        const double k = g.chinRound;
        const QPointF tl(c - g.cheekW - 3, hy() + 8), tr(c + g.cheekW + 3, hy() + 8);
        const QPointF cl(c - g.cheekW, g.eyeY + 18), cr(c + g.cheekW, g.eyeY + 18);
        const QPointF jl(c - g.jawW, g.jawY), jr(c + g.jawW, g.jawY);
        // How far the curve bulges outside the corner of the jaw. The larger value makes a softer
        // line from cheek to jaw.
        const double jawBend = l.female ? 16 : 8;
        QPainterPath path;
        path.moveTo(tl);
        path.cubicTo(tl.x(), tl.y() + 30, cl.x() - 1, cl.y() - 26, cl.x(), cl.y());
        path.cubicTo(cl.x() + 1, cl.y() + 26, jl.x() - jawBend, jl.y() - 20, jl.x(), jl.y());
        path.cubicTo(jl.x() + k * 0.9, jl.y() + 12, c - k, g.chinY, c, g.chinY);
        path.cubicTo(c + k, g.chinY, jr.x() - k * 0.9, jr.y() + 12, jr.x(), jr.y());
        path.cubicTo(jr.x() + jawBend, jr.y() - 20, cr.x() + 1, cr.y() + 26, cr.x(), cr.y());
        path.cubicTo(cr.x() - 1, cr.y() - 26, tr.x(), tr.y() + 30, tr.x(), tr.y());
        // A single curve closes the skull. With headR = 112 it tops out 107.2 above the skull's
        // centre: a quarter of the offset 8 less three quarters of 145.6. That lies inside the
        // hair's radius, so the front hair covers it.
        path.cubicTo(tr.x(), hy() - g.headR * 1.3, tl.x(), hy() - g.headR * 1.3, tl.x(), tl.y());
        path.closeSubpath();
        return path;
    }

    QPainterPath earPath(int side) const
    {
        // side is -1 or 1 and multiplies the sideways offsets, so one description serves both
        // ears. The path starts 6 units inside the cheek, where the face painted afterwards hides
        // the root.
        const double x = cx() + side * (g.cheekW - 6);
        const double top = g.eyeY - 12, bottom = g.eyeY + 40;
        QPainterPath path;
        path.moveTo(x, top);
        path.cubicTo(x + side * 24, top - 10, x + side * 28, top + 22, x + side * 18, top + 36);
        path.cubicTo(x + side * 12, bottom - 2, x + side * 8, bottom + 4, x - side * 2, bottom);
        path.closeSubpath();
        return path;
    }

    QPainterPath neckPath() const
    {
        // The upper end reaches 24 units above the corner of the jaw, into the area the face will
        // cover. The neck widens by 10 units on each side at its foot, and neck() also uses the
        // shape to limit the chin's shadow.
        const double c = cx(), w = g.neckW, y = g.shoulderY;
        QPainterPath path;
        path.moveTo(c - w, g.jawY - 24);
        path.cubicTo(c - w, g.chinY + 12, c - w - 2, y - 44, c - w - 10, y - 18);
        path.lineTo(c + w + 10, y - 18);
        path.cubicTo(c + w + 2, y - 44, c + w, g.chinY + 12, c + w, g.jawY - 24);
        path.closeSubpath();
        return path;
    }

    QPainterPath bodyPath() const
    {
        // The outline shared by the clothes as fill area and clip. It runs 30 units past the lower
        // edge of the canvas, so the stroke along its bottom side is not seen.
        const double c = cx(), y = g.shoulderY, w = g.shoulderW, n = g.neckW;
        QPainterPath path;
        path.moveTo(c - n - 6, y - 32);
        path.cubicTo(c - n - 34, y - 12, c - w + 44, y - 10, c - w, y + 26);
        path.cubicTo(c - w - 14, y + 44, c - w - 24, y + 90, c - w - 30, kSide + 30);
        path.lineTo(c + w + 30, kSide + 30);
        path.cubicTo(c + w + 24, y + 90, c + w + 14, y + 44, c + w, y + 26);
        path.cubicTo(c + w - 44, y - 10, c + n + 34, y - 12, c + n + 6, y - 32);
        path.closeSubpath();
        return path;
    }

    // ---------------------------------------------------------------- hair plans

    FringePlan fringePlan()
    {
        // Chooses the fringe first and then corrects it for the hair style; the later rules may
        // replace what the switch has set. The result describes the hair in numbers and functions,
        // and frontHairPath() turns it into a shape.
        FringePlan f;
        const double brow = g.browY;
        const double eye = g.eyeY;
        Scatter &sc = hairScatter;
        const double sw = l.sweep;
        // Sixteen fixed offsets between -1 and 1, drawn once whatever the fringe. Because they are
        // stored, asking for the same u again gives the same wobble.
        QVector<double> jit(16);
        for (double &j : jit)
            j = sc.range(-1, 1);
        // Looks up the nearest stored offset: u = 0.5 gives index 8 and u = 0.35 gives 5. The
        // clamp matters because some fringes ask for u + 0.1, which may pass 1. The table is
        // captured by value, since the plan's functions outlive this method's variables.
        auto j = [jit](double u) { return jit[qBound(0, int(u * 15.0 + 0.5), 15)]; };
        const double top = hy();

        switch (l.fringe) {
        case Fringe::Blunt:
            f.strands = 11;
            // The cubed distance from the middle keeps the cut flat and drops it just at the ends:
            // the extra is 0 at u = 0.5, 0.75 at u = 0.75 and 6 at u = 1. Tips and notches are
            // about 11 units apart, so the eleven strands read as one straight edge.
            f.tipY = [=, this](double u) { return brow + 5 + j(u) * 1.5 + 6 * std::pow(std::abs(u - 0.5) * 2, 3); };
            f.rootY = [=, this](double u) { return brow - 6 + 6 * std::pow(std::abs(u - 0.5) * 2, 3); };
            f.tipDx = [](double) { return 0.0; };
            f.lockY = g.jawY + 10;
            f.lockOut = 16;
            f.lockIn = 8;
            f.flatLocks = true;
            f.volume = 13;
            break;
        case Fringe::Pointed:
            f.strands = 7;
            // The cosine is 1 in the middle and -1 at both ends, so the central strands hang 12
            // units lower and the outer ones 12 higher, forming a point between the eyes.
            f.tipY = [=, this](double u) { return eye - g.eyeH * 0.5 - 8 + 12 * std::cos(2 * M_PI * (u - 0.5)) + j(u) * 6; };
            f.rootY = [=, this](double u) { return top - 24 + 26 * std::abs(u - 0.5); };
            f.tipDx = [=, this](double u) { return sw * 12 + j(u + 0.03) * 5; };
            f.lockY = eye + 74;
            break;
        case Fringe::Swept:
            f.strands = 6;
            // Sets the fringe on a slant. With a sweep of 1 the left end is 28 units higher than
            // the middle and the right end 28 lower; a sweep of -1 mirrors it. The tips are pushed
            // the same way by tipDx.
            f.tipY = [=, this](double u) { return eye - g.eyeH * 0.5 - 14 + sw * (u - 0.5) * 56 + j(u) * 5; };
            f.rootY = [=, this](double u) { return top - 32 + 14 * std::abs(u - 0.5); };
            f.tipDx = [=, this](double u) { return sw * 34 + j(u) * 4; };
            f.lockY = eye + 80;
            break;
        case Fringe::Parted: {
            const double part = 0.5 + sw * 0.12;
            const double hairline = top - 52;
            f.strands = 8;
            f.tipY = [=, this](double u) {
                const double d = std::min(1.0, std::abs(u - part) * 2.4);
                return hairline + (eye - 12 - hairline) * std::pow(d, 0.7) + j(u) * 3;
            };
            f.rootY = [=, this](double u) {
                const double d = std::abs(u - part);
                return std::min(hairline + d * 40, hairline + 30.0);
            };
            f.tipDx = [=, this](double u) { return (u < part ? -1 : 1) * (10 + 26 * std::abs(u - part)); };
            f.lockY = eye + 86;
            f.lockIn = 18;
            break;
        }
        case Fringe::Spiky:
            f.strands = 6;
            f.tipY = [=, this](double u) { return brow + 2 + j(u) * 9 - 8 * std::abs(u - 0.5); };
            f.rootY = [=, this](double u) { return brow - 40 + j(u + 0.05) * 6; };
            f.tipDx = [=, this](double u) { return sw * 16 + j(u + 0.1) * 7; };
            f.lockY = eye + 8;
            f.lockOut = 2;
            f.lockIn = 8;
            f.spikes = 8;
            // The look's spikiness sets the height of the peaks. For a man with short hair a
            // result under 7 is replaced further down, so small values all end up at the same
            // modest spikes.
            f.spikeAmp = 22 * l.spikiness;
            f.volume = 14;
            break;
        case Fringe::SideParted:
            f.strands = 5;
            // The slanted term runs from 0 to 22 units across the forehead: with a sweep of 1 it
            // is 0 at the left and 22 at the right, with -1 the reverse, and with 0 it stays level
            // at 11.
            f.tipY = [=, this](double u) { return brow - 18 + (sw * (u - 0.5) + 0.5) * 22 + j(u) * 3; };
            f.rootY = [=, this](double u) { return brow - 44 + j(u) * 3; };
            f.tipDx = [=, this](double u) { return sw * 30 + j(u) * 3; };
            f.lockY = eye + 4;
            f.lockOut = 2;
            f.lockIn = 8;
            f.volume = 16;
            f.spikes = 5;
            f.spikeAmp = 5;
            break;
        case Fringe::Slicked:
            // The middle point sits 10 units lower than its neighbours, which makes a small peak
            // in the centre of the forehead. The end points depend on the cheek width so that the
            // line meets the temples of any build.
            f.hairline = {QPointF(cx() + g.cheekW - 8, top + 2), QPointF(cx() + 60, top - 40), QPointF(cx() + 30, top - 58),
                          QPointF(cx(), top - 48), QPointF(cx() - 30, top - 58), QPointF(cx() - 60, top - 40),
                          QPointF(cx() - g.cheekW + 8, top + 2)};
            f.spikes = 9;
            f.spikeAmp = 3;
            f.lockY = eye - 4;
            f.lockOut = -2;
            f.lockIn = 6;
            f.volume = 5;
            break;
        case Fringe::Receding:
            f.hairline = {QPointF(cx() + g.cheekW - 6, top + 8), QPointF(cx() + 64, top - 52),
                          QPointF(cx() + 30, top - 72), QPointF(cx(), top - 76), QPointF(cx() - 30, top - 72),
                          QPointF(cx() - 64, top - 52), QPointF(cx() - g.cheekW + 6, top + 8)};
            f.lockY = eye + 6;
            f.lockOut = 4;
            f.lockIn = 6;
            f.volume = 8;
            f.spikes = 7;
            f.spikeAmp = 4;
            break;
        case Fringe::Messy:
            f.strands = 9;
            // A full cosine period makes the sides hang 10 units lower and the middle 10 higher,
            // the opposite of the pointed fringe. The large wobble of up to 18 units then breaks
            // up the line.
            f.tipY = [=, this](double u) { return eye - 30 + j(u) * 18 + 10 * std::cos(2 * M_PI * u); };
            f.rootY = [=, this](double u) { return top - 30 + j(u + 0.04) * 10; };
            f.tipDx = [=, this](double u) { return sw * 12 + j(u + 0.08) * 14; };
            f.lockY = eye + 100;
            f.lockOut = 16;
            f.lockIn = 18;
            f.volume = 14;
            f.spikes = 11;
            f.spikeAmp = 6;
            break;
        }
        // Hair that is tied up leaves less at the sides. The minimum caps the locks at 62 units
        // under the eyes and does not lengthen a fringe that already ends higher.
        if (l.hairStyle == HairStyle::TwinTails || l.hairStyle == HairStyle::Ponytail)
            f.lockY = std::min(f.lockY, eye + 62);
        // Long hair gets its side locks from frontLocks(), so the ones belonging to the fringe are
        // shortened and narrowed to make room. The blunt fringe keeps its straight locks, and
        // frontLocks() leaves it alone for the same reason.
        if ((l.hairStyle == HairStyle::Long || l.hairStyle == HairStyle::Shaggy) && l.fringe != Fringe::Blunt) {
            f.lockY = std::min(f.lockY, eye + 44);
            f.lockIn = 6;
            f.lockOut = 12;
        }
        // Fringes that set neither spikes nor a hairline would have a perfectly round crown. They
        // get eleven low bumps instead.
        if (f.spikes == 0 && f.hairline.isEmpty()) {
            // strands bunch a little along the crown
            f.spikes = 11;
            f.spikeAmp = 4;
        }
        // Comes after the rule above and may overrule it: short hair with a pointed fringe on a
        // man first gets 11 bumps of 4 units here and then ends with 9 of 8. Plans with a hairline
        // are exempt.
        if (!l.female && l.hairStyle == HairStyle::Short && f.spikeAmp < 7 && f.hairline.isEmpty()) {
            f.spikes = 9;
            f.spikeAmp = 8;
        }
        // Replaces the lock values of whatever fringe was chosen. For a young woman the jaw is at
        // 330, so the locks end at 342 and stand 22 units outside the cheeks.
        if (l.female && l.hairStyle == HairStyle::Short) {
            // a bob: the sides fall to the jaw and curl inwards
            f.lockY = g.jawY + 12;
            f.lockOut = 22;
            f.lockIn = 16;
        }
        if (!l.female && l.hairStyle == HairStyle::Short) {
            // sideburns in front of the ears
            f.lockY = std::min(f.lockY, eye + 10);
            f.lockOut = std::min(f.lockOut, 4.0);
        }
        return f;
    }

    // Walks over the crown from the left temple at t = 0 to the right one at t = 1, with extra
    // added to the radius. The angle goes from 197 to -17 degrees, so both ends lie a little below
    // the skull's centre. With a radius of 124, t = 0.5 is 126.5 units above the centre, and t = 0
    // is 118.6 to the left and 37 below. The plan's volume must already be set.
    QPointF onCrown(double t, double extra) const
    {
        const double R = g.headR + plan.volume + extra;
        const double a = qDegreesToRadians(197.0 - 214.0 * t);
        return QPointF(cx() + R * std::cos(a), hy() - R * std::sin(a) * 1.02);
    }

    // Thinning hair: the crown is bare and only the sides keep their hair.
    QPainterPath recedingTufts()
    {
        // Stands in for the whole front hair of a receding look. It also fills strandTips and
        // fringeEdge, as frontHairPath() does for the other fringes, so fringe() can treat the
        // result in the same way.
        const double c = cx(), top = hy();
        Scatter sc(l.id + QStringLiteral("/tufts"));
        QPainterPath both;
        strandTips.clear();
        for (int s : {-1, 1}) {
            // Eight points around one tuft, from beside the eye up the outer side and back down
            // the inner one. Multiplying by s mirrors them to the other side of the head.
            QVector<QPointF> pts{QPointF(c + s * (g.cheekW - 4), g.eyeY + 8), QPointF(c + s * (g.cheekW + 16), g.eyeY - 22),
                                 QPointF(c + s * (g.cheekW + 30), top - 6), QPointF(c + s * (g.cheekW + 22), top - 44),
                                 QPointF(c + s * (g.cheekW - 6), top - 66), QPointF(c + s * (g.cheekW - 16), top - 44),
                                 QPointF(c + s * (g.cheekW - 8), top - 8), QPointF(c + s * (g.cheekW - 10), g.eyeY - 16)};
            QPainterPath tuft = smoothClosed(pts);
            // wisps standing out from the outer edge
            for (int k = 0; k < 5; ++k) {
                const double t = 0.15 + k * 0.16;
                // The five values of t, from 0.15 to 0.79, pick samples 1, 3, 4, 6 and 7 along the
                // outer edge, so the wisps are spread over it without reaching its ends.
                const QPointF base = sampleQuad(pts[1], pts[2], pts[3], 10)[qBound(0, int(t * 10), 10)];
                const QPointF tip = base + QPointF(s * sc.range(10, 18), sc.range(-14, -4));
                QPainterPath wisp;
                wisp.moveTo(base + QPointF(0, -8));
                wisp.quadTo(base + QPointF(s * 6, -6), tip);
                wisp.quadTo(base + QPointF(s * 4, 4), base + QPointF(0, 8));
                wisp.closeSubpath();
                // Merging the wisp into the tuft gives a single outline. Drawn on its own it would
                // show a line across its base.
                tuft = tuft.united(wisp);
                strandTips.append(tip);
            }
            // The lower end beside the ear counts as a strand tip too, so fringe() draws a line
            // running down into it.
            strandTips.append(pts[0]);
            both = both.united(tuft);
        }
        fringeEdge = both;
        return both;
    }

    QPainterPath frontHairPath()
    {
        // Builds the closed front hair: over the crown from left to right, then back along the
        // lower edge from right to left. It also stores that edge and the strand tips. Receding
        // hair has no joined crown and is handled apart.
        if (l.fringe == Fringe::Receding)
            return recedingTufts();
        const double c = cx(), top = hy();
        QPainterPath path;
        path.moveTo(onCrown(0, 0));
        if (plan.spikes > 0) {
            Scatter sc(l.id + QStringLiteral("/spikes"));
            const int n = plan.spikes;
            for (int k = 0; k < n; ++k) {
                const double t0 = double(k) / n, t1 = (k + 1.0) / n;
                // Flattens the peaks near the temples. With eleven spikes the first has t0 + t1 =
                // 1/11, so its height is about a fifth of the full amount, while those in the
                // middle reach the limit of 1.
                const double calm = std::min(1.0, std::min(t0 + t1, 2 - t0 - t1) * 2.2);  // small at the temples
                const double amp = plan.spikeAmp * calm * sc.range(0.75, 1.25);
                // A sweep of 1 moves the tip to the end of its segment and -1 to the start, so the
                // spikes lean the way the fringe falls.
                const double tm = (t0 + t1) / 2 + l.sweep * (t1 - t0) * 0.5;  // leaning with the sweep
                const QPointF tip = onCrown(tm, amp);
                // The control points lie close to the tip along the crown but at a fifth of its
                // height. Both flanks curve inwards, which makes a point rather than a hump. Each
                // spike ends on the crown where the next one starts.
                path.quadTo(onCrown(t0 + (tm - t0) * 0.75, amp * 0.2), tip);
                path.quadTo(onCrown(tm + (t1 - tm) * 0.25, amp * 0.2), onCrown(t1, 0));
            }
        } else {
            QVector<QPointF> crown;
            for (int i = 0; i <= 40; ++i)
                crown.append(onCrown(i / 40.0, 0));
            smoothThrough(path, crown, false);
        }
        const QPointF A = onCrown(0, 0), B = onCrown(1, 0);
        // innerL and innerR are where the side locks meet the fringe at the temples, and tipL and
        // tipR are the low ends of the locks. A larger lockIn brings the inner points closer to
        // the middle of the face, and a larger lockOut moves the tips away from it.
        const QPointF innerL(c - g.cheekW + plan.lockIn, top + 6), innerR(c + g.cheekW - plan.lockIn, top + 6);
        const QPointF tipL(c - g.cheekW - plan.lockOut, plan.lockY), tipR(c + g.cheekW + plan.lockOut, plan.lockY);

        // The lower edge: right lock, fringe from right to left, left lock.
        QPainterPath edge;
        edge.moveTo(B);
        if (plan.flatLocks) {
            // Straight locks go down the outside, across an almost level cut and up the inside in
            // straight lines. The left lock further down repeats the same steps in reverse.
            edge.quadTo(QPointF(B.x() + 2, (B.y() + tipR.y()) / 2), QPointF(tipR.x(), tipR.y()));
            edge.lineTo(innerR.x() - 2, tipR.y() - 2);
            edge.lineTo(innerR.x() - 2, (innerR.y() + tipR.y()) / 2);
            edge.lineTo(innerR);
        } else {
            edge.quadTo(QPointF(B.x() + 2, (B.y() + tipR.y()) * 0.5), tipR);
            edge.quadTo(QPointF(innerR.x() + 4, (tipR.y() + innerR.y()) * 0.5), innerR);
        }
        strandTips.clear();
        if (l.fringe == Fringe::Parted) {
            // curtains from a centre parting, framing the face
            const QPointF part(c + l.sweep * 14, top - 58);
            // The two curtains end near eye level, 30 units inside the cheeks. The sweep lowers
            // one and raises the other: with 1 the right tip is 6 units lower and the left 6
            // higher, a difference of 12.
            const QPointF tipR1(c + g.cheekW - 30, g.eyeY - 8 + l.sweep * 6), tipL1(c - g.cheekW + 30, g.eyeY - 8 - l.sweep * 6);
            const QPointF midR(c + 34 + l.sweep * 10, top - 6), midL(c - 34 + l.sweep * 10, top - 6);
            edge.quadTo(QPointF(innerR.x() + 2, tipR1.y() - 26), tipR1);
            edge.quadTo(QPointF(tipR1.x() - 12, tipR1.y() - 24), QPointF(c + 52 + l.sweep * 8, top + 8));
            edge.quadTo(QPointF(c + 44, top + 30), QPointF(c + 38 + l.sweep * 8, top + 30));
            edge.quadTo(midR, part);
            edge.quadTo(midL, QPointF(c - 38 + l.sweep * 8, top + 30));
            edge.quadTo(QPointF(c - 44, top + 30), QPointF(c - 52 + l.sweep * 8, top + 8));
            edge.quadTo(QPointF(tipL1.x() + 12, tipL1.y() - 24), tipL1);
            edge.quadTo(QPointF(innerL.x() - 2, tipL1.y() - 26), innerL);
            strandTips << tipR1 << QPointF(c + 38 + l.sweep * 8, top + 30) << QPointF(c - 38 + l.sweep * 8, top + 30) << tipL1
                       << QPointF(c + 62, top + 20) << QPointF(c - 62, top + 20);
        } else if (!plan.hairline.isEmpty()) {
            smoothThrough(edge, plan.hairline, false);
        } else {
            const int n = plan.strands;
            QPointF prev = innerR;
            // Strands are laid from right to left, since the right lock has just been finished.
            // Each goes down from the previous notch to its tip and up to the next notch. With
            // seven strands the first tip is at u = 0.93 and its notch at 0.86.
            for (int k = n - 1; k >= 0; --k) {
                const double u = (k + 0.5) / n;
                const double x = innerL.x() + (innerR.x() - innerL.x()) * u;
                const QPointF tip(x + plan.tipDx(u), plan.tipY(u));
                const double ur = double(k) / n;
                // The last notch is the temple itself and not a point from rootY, so the fringe
                // joins the left lock without a gap.
                const QPointF root = k == 0 ? innerL
                                            : QPointF(innerL.x() + (innerR.x() - innerL.x()) * ur, plan.rootY(ur));
                // The control point is a fifth of the way across and 78 percent of the way down,
                // so a strand falls steeply and turns towards its point at the end. From (300,
                // 200) to a tip at (290, 240) it lies at (298, 231.2).
                edge.quadTo(QPointF(prev.x() + (tip.x() - prev.x()) * 0.2, prev.y() + (tip.y() - prev.y()) * 0.78), tip);
                edge.quadTo(QPointF(root.x() + (tip.x() - root.x()) * 0.2, root.y() + (tip.y() - root.y()) * 0.78), root);
                strandTips.append(tip);
                prev = root;
            }
        }
        if (plan.flatLocks) {
            edge.lineTo(innerL.x() + 2, (innerL.y() + tipL.y()) / 2);
            edge.lineTo(innerL.x() + 2, tipL.y() - 2);
            edge.lineTo(tipL);
            edge.quadTo(QPointF(A.x() - 2, (A.y() + tipL.y()) / 2), A);
        } else {
            edge.quadTo(QPointF(innerL.x() - 4, (tipL.y() + innerL.y()) * 0.5), tipL);
            edge.quadTo(QPointF(A.x() - 2, (A.y() + tipL.y()) * 0.5), A);
        }
        // The two side locks are added last, after the fringe strands. fringe() leaves out the
        // final two entries when it draws lines between neighbours, so nothing may be appended
        // after them.
        strandTips.append(tipL);
        strandTips.append(tipR);
        fringeEdge = edge;
        // The edge begins where the crown ended, so connectPath() continues the same outline
        // instead of opening a second one. The edge in turn ends at the crown's starting point.
        path.connectPath(edge);
        path.closeSubpath();
        return path;
    }

    // Paints one piece of hair: gradient, optional strands running out of from, then an outline.
    // darker goes to shade() for the three gradient tones, which is how the hair behind the head
    // is set back from the front. With strands off, from is not read, so a caller may pass an
    // empty point. The painter is left with the outline pen and no brush.
    void fillHair(const QPainterPath &shape, double darker, bool strands, const QPointF &from)
    {
        // The gradient is measured from the piece's own bounding box, so a tail, a lock or a beard
        // each runs from light at the top to dark at the bottom whatever its size.
        const QRectF box = shape.boundingRect();
        QLinearGradient grad(box.topLeft(), QPointF(box.left() + box.width() * 0.3, box.bottom()));
        grad.setColorAt(0, shade(hair.light, darker));
        grad.setColorAt(0.45, shade(hair.base, darker));
        grad.setColorAt(1, shade(hair.dark, darker));
        p.setPen(Qt::NoPen);
        p.setBrush(grad);
        p.drawPath(shape);
        if (strands) {
            p.save();
            p.setClipPath(shape);
            Scatter sc(l.id + QStringLiteral("/strands"));
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(hair.line, 0.35));
            for (int i = 0; i < 14; ++i) {
                // Strands end at random spots within the lowest 40 units of the bounding box. Some
                // of these lie outside a curved piece, and the clip set above trims them.
                const QPointF end(box.left() + box.width() * sc.range(0, 1), box.bottom() - sc.range(0, 40));
                const QPointF mid((from.x() + end.x()) / 2 + sc.range(-20, 20), (from.y() + end.y()) / 2);
                p.drawPath(taperedStroke(sampleQuad(from, mid, end, 20), [](double t) { return 2.2 * std::sin(M_PI * (0.1 + 0.8 * t)); }));
            }
            p.restore();
        }
        // Drawn after the clip is gone. Under the clip the outer half of the 2-unit line would be
        // lost, and drawn earlier it would be crossed by the strands.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(withAlpha(hair.line, 0.9), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(shape);
    }

    // ---------------------------------------------------------------- back hair

    QPainterPath longBackPath(double len, double widen, double jag) const
    {
        // Outline of long hair behind the figure: down the left side, along nine ragged ends, and
        // up the right side. len is the canvas height of the ends, widen the spread at the bottom
        // and jag the unevenness of the ends.
        const double c = cx(), top = hy();
        // Four units more than the radius of the front crown, so a rim of back hair shows around
        // it.
        const double R = g.headR + plan.volume + 4;
        Scatter sc(l.id + QStringLiteral("/back"));
        const bool wavy = has(Wavy);
        auto side = [&](int s) {
            QVector<QPointF> pts;
            for (int i = 0; i <= 10; ++i) {
                const double t = i / 10.0;
                const double yy = top + t * (len - 30 - top);
                // The spread grows with the square of t, so the hair leaves the head almost
                // straight and flares lower down. With widen = 34 it is 8.5 halfway and 34 at the
                // end. The wave is multiplied by t for the same reason: it starts from nothing at
                // the head.
                double x = R + widen * t * t;
                if (wavy)
                    x += 12 * std::sin(t * M_PI * 3.2) * t;
                pts.append(QPointF(c + s * x, yy));
            }
            return pts;
        };
        QPainterPath path;
        path.moveTo(c, top - R - 2);
        path.cubicTo(c - R * 0.6, top - R - 2, c - R, top - R * 0.6, c - R, top);
        const QVector<QPointF> left = side(-1);
        smoothThrough(path, left, false);
        // ragged ends from left to right
        const int tips = 9;
        // The right end is the mirror image of the left one, which holds with waves too, because
        // both sides use the same offsets with the sign changed.
        const double xl = left.last().x(), xr = 2 * c - xl;
        for (int i = 0; i < tips; ++i) {
            const double t0 = double(i) / tips, t1 = (i + 1.0) / tips;
            const double tipX = xl + (xr - xl) * (t0 + t1) / 2 + sc.range(-4, 4);
            // The sine lifts the ends in the middle by 10 units, so the hem is gently arched. The
            // random part then makes the ends uneven by up to jag in either direction.
            const double tipY = len + sc.range(-jag, jag) - 10 * std::sin(M_PI * (t0 + t1) / 2);
            const double nextX = xl + (xr - xl) * t1;
            path.quadTo(QPointF(tipX - 6, tipY - 10), QPointF(tipX, tipY));
            path.quadTo(QPointF(tipX + 6, tipY - 10), QPointF(nextX, len - 24 - sc.range(0, jag)));
        }
        QVector<QPointF> right = side(1);
        // The points were made from top to bottom, but the outline now has to climb, so the order
        // is turned round before they are added.
        std::reverse(right.begin(), right.end());
        smoothThrough(path, right, false);
        path.cubicTo(c + R, top - R * 0.6, c + R * 0.6, top - R - 2, c, top - R - 2);
        path.closeSubpath();
        return path;
    }

    void backHair()
    {
        const double c = cx(), top = hy();
        const QPointF crownPt(c, top - g.headR);
        switch (l.hairStyle) {
        case HairStyle::Long:
            fillHair(longBackPath(l.hairLength, 34, 10), 0.22, true, crownPt);
            break;
        case HairStyle::Shaggy:
            fillHair(longBackPath(l.hairLength, 46, 26), 0.22, true, crownPt);
            break;
        case HairStyle::TwinTails:
            // Tails are painted first and the back of the head over them, so the places where they
            // spring from the skull are hidden. The ponytail follows the same order.
            twinTails();
            backOfHead(g.eyeY + 40);
            break;
        case HairStyle::Ponytail:
            ponytail();
            backOfHead(g.eyeY + 40);
            break;
        case HairStyle::LowTail:
        case HairStyle::Short:
            // Short hair ends at the jaw for a woman and near the ears for a man. A low tail
            // shares this shape for the head itself; the tail hangs in front of the shoulder and
            // is painted later by frontLocks().
            backOfHead(l.female ? g.jawY + 22 : g.eyeY + 46);
            break;
        }
    }

    // The back of the head behind short or tied hair.
    void backOfHead(double bottom)
    {
        const double c = cx(), top = hy();
        p.save();
        // With receding hair the top of this shape would show as a cap of hair over the bare
        // skull. The clip keeps just what lies below 64 units above the skull's centre, which is y
        // = 150 for a centre at 214.
        if (l.fringe == Fringe::Receding)
            p.setClipRect(QRectF(0, top - 64, kSide, kSide));
        const double R = g.headR + plan.volume + 2;
        QPainterPath path;
        path.moveTo(c, top - R);
        path.cubicTo(c - R * 0.6, top - R, c - R, top - R * 0.6, c - R, top);
        // The bob gets its own sides: they drop from the temples, turn in at the bottom and rise
        // again behind the cheeks, matching the wide side locks that fringePlan() gives this
        // style. Other styles close in towards the neck.
        if (l.female && l.hairStyle == HairStyle::Short) {
            path.cubicTo(c - R, top + 60, c - R + 4, bottom - 20, c - R + 28, bottom);
            path.quadTo(QPointF(c - g.cheekW + 10, bottom + 6), QPointF(c - g.cheekW + 6, bottom - 30));
            path.lineTo(c + g.cheekW - 6, bottom - 30);
            path.quadTo(QPointF(c + g.cheekW - 10, bottom + 6), QPointF(c + R - 28, bottom));
            path.cubicTo(c + R - 4, bottom - 20, c + R, top + 60, c + R, top);
        } else {
            path.cubicTo(c - R, top + 40, c - g.cheekW - 6, bottom - 30, c - g.cheekW + 10, bottom);
            path.lineTo(c + g.cheekW - 10, bottom);
            path.cubicTo(c + g.cheekW + 6, bottom - 30, c + R, top + 40, c + R, top);
        }
        path.cubicTo(c + R, top - R * 0.6, c + R * 0.6, top - R, c, top - R);
        path.closeSubpath();
        fillHair(path, l.female ? 0.12 : 0.25, l.female, QPointF(c, top - R));
        p.restore();
    }

    QPainterPath tailPath(const QVector<QPointF> &spine, double width) const
    {
        // Gives a tail its body: it swells from 0.7 of the width to the full width over the first
        // fifth, then tapers to a twentieth at the end. A width of 78 starts at 54.6 and finishes
        // at 3.9. The two parts of the formula agree at t = 0.2, so there is no step in the
        // outline. The result is then smoothed as a closed curve.
        return smoothClosed(taperedStroke(spine, [width](double t) {
                                return width * (t < 0.2 ? 0.7 + 1.5 * t : 1.0 - 0.95 * std::pow((t - 0.2) / 0.8, 1.6));
                            }).toFillPolygon());
    }

    QVector<QPointF> smoothSpine(const QVector<QPointF> &knots) const
    {
        // Turns a few knots into 41 points spaced along the length of a smooth curve. The even
        // spacing means an index tells how far along a point lies: index 5 is one eighth of the
        // way, which lowTail() uses to place its tie.
        QPainterPath path;
        smoothThrough(path, knots, true);
        QVector<QPointF> out;
        for (int i = 0; i <= 40; ++i)
            out.append(path.pointAtPercent(i / 40.0));
        return out;
    }

    void twinTails()
    {
        const double c = cx(), top = hy();
        for (int s : {-1, 1}) {
            // Each tail leaves the upper side of the skull, swings outwards and ends at the look's
            // hair length. The ribbons in accessories() sit close to the first knot, so move the
            // two together.
            const QVector<QPointF> spine = smoothSpine({QPointF(c + s * (g.headR * 0.7), top - g.headR * 0.55),
                                                        QPointF(c + s * (g.headR + 36), top - 40),
                                                        QPointF(c + s * (g.headR + 52), top + 80),
                                                        QPointF(c + s * (g.headR + 40), top + 190),
                                                        QPointF(c + s * (g.headR + 62), l.hairLength)});
            const QPainterPath tail = tailPath(spine, 78);
            fillHair(tail, 0.1, true, spine.first());
        }
    }

    void ponytail()
    {
        const double c = cx(), top = hy();
        // The tail hangs on the side the fringe sweeps to, and a sweep of 0 counts as the right.
        // The same test appears for the low tail and the flower, while the hairpin takes the other
        // side.
        const double s = l.sweep >= 0 ? 1 : -1;
        const QVector<QPointF> spine = smoothSpine({QPointF(c + s * 40, top - g.headR + 6), QPointF(c + s * (g.headR + 40), top - g.headR + 20),
                                                    QPointF(c + s * (g.headR + 72), top + 40), QPointF(c + s * (g.headR + 62), top + 150),
                                                    QPointF(c + s * (g.headR + 86), l.hairLength)});
        fillHair(tailPath(spine, 92), 0.12, true, spine.first());
    }

    // ---------------------------------------------------------------- hoods, collars

    void hoodBehind()
    {
        // Paints the part of a hood that rises behind the neck. The part lying in front of it
        // belongs to hoodie() and cloak(), which run after the neck, so the neck comes out of the
        // hood.
        if (l.clothing != Clothing::Cloak && l.clothing != Clothing::Hoodie)
            return;
        const double c = cx(), y = g.shoulderY, n = g.neckW;
        const double spread = l.clothing == Clothing::Cloak ? 86 : 70;
        QPainterPath hood;
        hood.moveTo(c - n - spread, y + 10);
        hood.cubicTo(c - n - spread - 10, y - 50, c - n - 20, g.jawY - 4, c, g.jawY - 10);
        hood.cubicTo(c + n + 20, g.jawY - 4, c + n + spread + 10, y - 50, c + n + spread, y + 10);
        hood.closeSubpath();
        const QColor tone = l.cloth;
        QLinearGradient grad(0, g.jawY, 0, y + 10);
        grad.setColorAt(0, shade(tone, 0.45));
        grad.setColorAt(1, shade(tone, 0.15));
        p.setPen(QPen(shade(tone, 0.6), 2));
        p.setBrush(grad);
        p.drawPath(hood);
        // the lining seen inside the hood's opening
        QPainterPath inner;
        inner.moveTo(c - n - spread + 26, y + 4);
        inner.cubicTo(c - n - spread + 20, y - 30, c - n, g.jawY + 14, c, g.jawY + 12);
        inner.cubicTo(c + n, g.jawY + 14, c + n + spread - 20, y - 30, c + n + spread - 26, y + 4);
        inner.closeSubpath();
        p.setPen(Qt::NoPen);
        // The cloak shows its trim colour as lining and the hoodie its accent colour. It is drawn
        // 26 units inside the hood, leaving a visible border of cloth.
        p.setBrush(shade(l.clothing == Clothing::Cloak ? l.clothTrim : l.clothAccent, 0.35));
        p.drawPath(inner);
    }

    // The robe's stand-up collar rises behind the neck.
    void collarBehind()
    {
        const double c = cx(), y = g.shoulderY, n = g.neckW;
        // Applies to the mage's robe and to no other garment. Being painted before the neck, the
        // collar frames it from behind, and the robe itself then covers the foot.
        if (l.clothing == Clothing::MageRobe) {
            QPainterPath collar;
            collar.moveTo(c - n - 46, y - 4);
            collar.cubicTo(c - n - 60, y - 60, c - n - 40, g.chinY - 40, c - n - 26, g.jawY - 30);
            collar.cubicTo(c - n - 8, g.chinY - 10, c + n + 8, g.chinY - 10, c + n + 26, g.jawY - 30);
            collar.cubicTo(c + n + 40, g.chinY - 40, c + n + 60, y - 60, c + n + 46, y - 4);
            collar.closeSubpath();
            QLinearGradient grad(0, g.jawY - 30, 0, y);
            grad.setColorAt(0, l.clothAccent);
            grad.setColorAt(1, shade(l.clothAccent, 0.4));
            p.setBrush(grad);
            p.setPen(QPen(l.clothTrim, 4));
            p.drawPath(collar);
        }
    }

    // ---------------------------------------------------------------- neck and body

    void neck()
    {
        const QPainterPath shape = neckPath();
        // Horizontal, with the lightest point right of the middle. Both sides take on more of the
        // shade tone, which rounds the neck.
        QLinearGradient grad(cx() - g.neckW, 0, cx() + g.neckW, 0);
        grad.setColorAt(0, mix(l.skin, skinShade, 0.25));
        grad.setColorAt(0.6, mix(l.skin, skinShade, 0.12));
        grad.setColorAt(1, mix(l.skin, skinShade, 0.45));
        p.setPen(Qt::NoPen);
        p.setBrush(grad);
        p.drawPath(shape);
        // the chin's shadow
        p.setBrush(withAlpha(skinShade, 0.75));
        // The shadow is the face's own outline moved down by 20 units and cut to the neck. The
        // face painted later covers most of it, leaving a band that follows the chin: with the
        // chin at 358 it ends at 378.
        p.drawPath(shape.intersected(faceShape.translated(0, 20)));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(withAlpha(skinDeep, 0.6), 1.6));
        p.drawPath(shape);
    }

    // Fills a garment with the shared cloth gradient, lighter at the upper left, and adds soft
    // shadows under both arms. gloss goes to tint() for the light end. No outline is drawn, so
    // callers finish with outline() once the details are on.
    void fabric(const QPainterPath &area, const QColor &c, double gloss = 0.18)
    {
        const double x = cx(), y = g.shoulderY, w = g.shoulderW;
        QLinearGradient grad(x - w, y - 40, x + w * 0.8, kSide);
        grad.setColorAt(0, tint(c, gloss));
        grad.setColorAt(0.45, c);
        grad.setColorAt(1, shade(c, 0.3));
        p.setPen(Qt::NoPen);
        p.setBrush(grad);
        p.drawPath(area);
        // folds under the arms
        p.save();
        // The shadow ellipses are wider than the arms, so they are clipped to the garment. Without
        // the clip they would darken the backdrop beside the figure.
        p.setClipPath(area);
        for (int s : {-1, 1}) {
            QRadialGradient fold(QPointF(x + s * (w - 10), y + 120), 90);
            fold.setColorAt(0, withAlpha(shade(c, 0.5), 0.45));
            fold.setColorAt(1, withAlpha(shade(c, 0.5), 0));
            p.setBrush(fold);
            p.drawEllipse(QPointF(x + s * (w - 10), y + 120), 90, 110);
        }
        p.restore();
    }

    // Strokes a shape without filling it. The brush is off afterwards, so whatever follows has to
    // set one again. The garments call it after their fabric and clipped details, which would
    // otherwise cover the inner half of the line.
    void outline(const QPainterPath &area, const QColor &c, double width = 2.0)
    {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(area);
    }

    // Shades bare skin in a neckline. The gradient hangs on shoulderY and not on the area passed
    // in, so openings of different shapes get the same light at the same height.
    void skinArea(const QPainterPath &area)
    {
        QLinearGradient grad(0, g.shoulderY - 40, 0, g.shoulderY + 80);
        grad.setColorAt(0, mix(l.skin, skinShade, 0.4));
        grad.setColorAt(0.4, mix(l.skin, skinShade, 0.1));
        grad.setColorAt(1, mix(l.skin, skinShade, 0.3));
        p.setPen(Qt::NoPen);
        p.setBrush(grad);
        p.drawPath(area);
    }

    void collarbones()
    {
        // Callers draw these before the cloth. The strokes reach 80 units from the middle, and the
        // fabric that follows hides whatever extends beyond the neckline.
        const double c = cx(), y = g.shoulderY;
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(skinDeep, 0.35));
        for (int s : {-1, 1})
            p.drawPath(taperedStroke(sampleQuad(QPointF(c + s * 10, y - 6), QPointF(c + s * 40, y - 16), QPointF(c + s * 80, y - 12), 16),
                                     [](double t) { return 3.0 * std::sin(M_PI * t); }));
    }

    void body()
    {
        switch (l.clothing) {
        case Clothing::Kimono: kimono(); break;
        case Clothing::CrossRobe: crossRobe(); break;
        case Clothing::FrillDress: frillDress(); break;
        case Clothing::SquareDress: squareDress(); break;
        case Clothing::Sailor: sailor(); break;
        case Clothing::Hoodie: hoodie(); break;
        case Clothing::MageRobe: mageRobe(); break;
        case Clothing::Duffle: duffle(); break;
        case Clothing::LongCoat: longCoat(); break;
        case Clothing::Trench: trench(); break;
        case Clothing::Armour: armour(); break;
        case Clothing::Cloak: cloak(); break;
        case Clothing::Cardigan: cardigan(); break;
        case Clothing::Blazer: blazer(); break;
        case Clothing::Sweater: sweater(); break;
        }
        // Scarf and necklace come after the clothes because they lie on top of them. They are
        // extras, so they can be combined with any garment in the switch.
        if (has(Scarf))
            scarf();
        if (has(Necklace))
            necklace();
    }

    // A crossed collar: the wearer's left panel over the right. under and over
    // are the collar bands, each laid as an inner strip and an outer strip.
    void crossedCollar(double depth, double innerW, double outerW, const QColor &inner, const QColor &outer)
    {
        // Called after the cloth is filled, so the skin in the opening is painted over the fabric.
        // The opening ends at 0.55 of depth: for 120 that is 66 units below the shoulder line. The
        // bands then cover its straight edges.
        const double c = cx(), y = g.shoulderY, n = g.neckW;
        const QPointF underA(c - n - 4, y - 44), underB(c + 40, y + depth);
        const QPointF overA(c + n + 4, y - 44), overB(c - 46, y + depth + 30);
        QPainterPath opening;
        opening.moveTo(c - n - 2, y - 40);
        opening.lineTo(c + n + 2, y - 40);
        opening.lineTo(c - 4, y + depth * 0.55);
        opening.closeSubpath();
        skinArea(opening.intersected(bodyShape));
        p.save();
        p.setClipPath(bodyShape);
        auto band = [&](QPointF a, QPointF b, int towardsCentre) {
            QPointF d = b - a;
            // Needs two different points, or the length would be zero. The calls below guarantee
            // it, since the far end of each band lies well below the shoulder line and its start
            // 44 units above it.
            d /= std::hypot(d.x(), d.y());
            const QPointF nrm(-d.y() * towardsCentre, d.x() * towardsCentre);
            const QPainterPath in = strip(a + nrm * (innerW * 0.5), b + nrm * (innerW * 0.5), innerW);
            const QPainterPath out = strip(a - nrm * (outerW * 0.5), b - nrm * (outerW * 0.5), outerW);
            QLinearGradient gi(a, b);
            gi.setColorAt(0, tint(inner, 0.2));
            gi.setColorAt(1, shade(inner, 0.12));
            p.setPen(Qt::NoPen);
            p.setBrush(gi);
            p.drawPath(in);
            QLinearGradient go(a, b);
            go.setColorAt(0, tint(outer, 0.15));
            go.setColorAt(1, shade(outer, 0.25));
            p.setBrush(go);
            p.drawPath(out);
            p.setPen(QPen(withAlpha(shade(outer, 0.5), 0.9), 1.6));
            p.setBrush(Qt::NoBrush);
            // The outline goes round both strips as one shape, so there is no dark line where the
            // inner strip meets the outer one.
            p.drawPath(in.united(out));
        };
        // the far band points towards the centre on its right side
        band(underA, underB, -1);
        band(overA, overB, -1);
        p.restore();
    }

    void scatterFlowers(const QPainterPath &area, const QColor &tone, int count)
    {
        Scatter sc(l.id + QStringLiteral("/flowers"));
        p.save();
        p.setClipPath(area);
        for (int i = 0; i < count; ++i) {
            // Flowers may begin up to 20 units outside the shoulders, and the clip cuts them at
            // the edge like a printed pattern that runs on.
            const QPointF c(cx() + sc.range(-g.shoulderW - 20, g.shoulderW + 20), g.shoulderY + sc.range(-10, 100));
            const double r = sc.range(6, 11);
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(tone, 0.85));
            for (int k = 0; k < 5; ++k) {
                // Five petals, 72 degrees apart, and 17 degrees of extra turn for each further
                // flower, so neighbours do not all point the same way.
                const double a = qDegreesToRadians(k * 72.0 + i * 17.0);
                p.drawEllipse(QPointF(c.x() + r * 0.6 * std::cos(a), c.y() + r * 0.6 * std::sin(a)), r * 0.5, r * 0.5);
            }
            p.setBrush(QColor(240, 200, 90));
            p.drawEllipse(c, r * 0.22, r * 0.22);
        }
        p.restore();
    }

    void kimono()
    {
        // The pattern goes on the plain cloth first and the collar afterwards, so no flower is
        // printed across the collar bands.
        fabric(bodyShape, l.cloth, 0.12);
        scatterFlowers(bodyShape, l.clothAccent, 16);
        crossedCollar(120, 12, 24, QColor(252, 246, 240), l.clothTrim);
        outline(bodyShape, shade(l.cloth, 0.5));
    }

    void crossRobe()
    {
        fabric(bodyShape, l.cloth, 0.15);
        const double c = cx(), y = g.shoulderY;
        // embroidered shoulder lines
        p.save();
        p.setClipPath(bodyShape);
        p.setPen(QPen(withAlpha(l.clothTrim, 0.55), 2.2));
        p.setBrush(Qt::NoBrush);
        for (int s : {-1, 1})
            p.drawPath(quadPath(QPointF(c + s * (g.shoulderW - 6), y + 40), QPointF(c + s * (g.shoulderW - 40), y - 4),
                                QPointF(c + s * (g.neckW + 50), y - 16)));
        p.restore();
        crossedCollar(140, 11, 32, l.clothAccent, l.clothTrim);
        outline(bodyShape, shade(l.cloth, 0.5));
    }

    void frillDress()
    {
        // Skin and collarbones are painted inside an ellipse around the neck, and the dress is the
        // body with the same ellipse taken out. Using one shape for both means there can be no gap
        // between skin and cloth.
        const double c = cx(), y = g.shoulderY;
        QPainterPath neckline;
        neckline.addEllipse(QPointF(c, y - 34), g.neckW + 20, 44);
        skinArea(bodyShape.intersected(neckline));
        collarbones();
        const QPainterPath dress = bodyShape.subtracted(neckline);
        fabric(dress, l.cloth, 0.3);
        // puffed shoulders
        p.save();
        p.setClipPath(dress);
        for (int s : {-1, 1}) {
            QRadialGradient puff(QPointF(c + s * (g.shoulderW - 30), y + 20), 60);
            puff.setColorAt(0, withAlpha(QColor(255, 255, 255), 0.45));
            puff.setColorAt(1, withAlpha(QColor(255, 255, 255), 0));
            p.setBrush(puff);
            p.drawEllipse(QPointF(c + s * (g.shoulderW - 30), y + 20), 60, 50);
        }
        p.restore();
        outline(dress, shade(l.cloth, 0.45));
        // scalloped lace along the neckline
        p.setPen(QPen(shade(l.clothAccent, 0.2), 1.2));
        p.setBrush(l.clothAccent);
        // Eleven scallops, 0.2 radians apart, follow the bottom of the neckline. Their curve is 2
        // units larger than the ellipse in both directions, so they straddle the edge and hide it.
        for (int i = -5; i <= 5; ++i) {
            const double a = M_PI / 2 + i * 0.2;
            const QPointF pt(c + (g.neckW + 22) * std::cos(a), y - 34 + 46 * std::sin(a));
            if (pt.y() > y - 26)
                p.drawEllipse(pt, 9, 8);
        }
        bow(QPointF(c, y + 14), 22, l.accessory);
    }

    // A bow around the point at, with s as its scale: the tails hang 1.5 times s below the centre,
    // which is 33 units for s = 22. Tails come first, then loops, then the knot, so each covers
    // the joins beneath it. The hair ribbons in accessories() use it as well.
    void bow(QPointF at, double s, const QColor &tone)
    {
        p.setPen(QPen(shade(tone, 0.45), 1.5));
        QLinearGradient grad(at.x(), at.y() - s, at.x(), at.y() + s);
        grad.setColorAt(0, tint(tone, 0.3));
        grad.setColorAt(1, shade(tone, 0.2));
        p.setBrush(grad);
        for (int side : {-1, 1}) {
            QPainterPath tail;
            tail.moveTo(at);
            tail.lineTo(at.x() + side * s * 0.5, at.y() + s * 1.5);
            tail.lineTo(at.x() + side * s * 0.15, at.y() + s * 1.3);
            tail.closeSubpath();
            p.drawPath(tail);
        }
        for (int side : {-1, 1}) {
            QPainterPath loop;
            loop.moveTo(at);
            loop.cubicTo(at.x() + side * s * 0.6, at.y() - s * 0.9, at.x() + side * s * 1.3, at.y() - s * 0.5, at.x() + side * s * 1.1, at.y());
            loop.cubicTo(at.x() + side * s * 1.3, at.y() + s * 0.5, at.x() + side * s * 0.6, at.y() + s * 0.8, at.x(), at.y());
            p.drawPath(loop);
        }
        p.drawEllipse(at, s * 0.25, s * 0.3);
    }

    void squareDress()
    {
        const double c = cx(), y = g.shoulderY;
        QPainterPath neckline;
        // The neckline runs 66 units to both sides and down to y + 50, with corners of 18. The
        // trim below is written out with the same numbers, so the two have to be changed together.
        neckline.addRoundedRect(QRectF(c - 66, y - 60, 132, 110), 18, 18);
        skinArea(bodyShape.intersected(neckline));
        collarbones();
        const QPainterPath dress = bodyShape.subtracted(neckline);
        fabric(dress, l.cloth, 0.2);
        outline(dress, shade(l.cloth, 0.45));
        // a ribbon trim along the neckline
        QPainterPath trim;
        trim.moveTo(c - 66, y - 30);
        trim.lineTo(c - 66, y + 32);
        trim.quadTo(c - 66, y + 50, c - 48, y + 50);
        trim.lineTo(c + 48, y + 50);
        trim.quadTo(c + 66, y + 50, c + 66, y + 32);
        trim.lineTo(c + 66, y - 30);
        p.save();
        p.setClipPath(bodyShape);
        p.setBrush(Qt::NoBrush);
        // The ribbon is a 6-unit line with a thin darker line down its middle. Flat ends keep it
        // from sticking out beyond the points where it stops.
        p.setPen(QPen(l.clothAccent, 6, Qt::SolidLine, Qt::FlatCap));
        p.drawPath(trim);
        p.setPen(QPen(shade(l.clothAccent, 0.3), 1.2));
        p.drawPath(trim);
        p.restore();
        for (int i = 0; i < 3; ++i) {
            p.setPen(QPen(shade(l.clothAccent, 0.4), 1));
            p.setBrush(l.clothAccent);
            p.drawEllipse(QPointF(c, y + 68 + i * 22), 4, 4);
        }
    }

    void sailor()
    {
        const double c = cx(), y = g.shoulderY, n = g.neckW, w = g.shoulderW;
        fabric(bodyShape, l.cloth, 0.1);
        QPainterPath opening;
        opening.moveTo(c - n - 4, y - 36);
        opening.lineTo(c + n + 4, y - 36);
        opening.lineTo(c, y + 40);
        opening.closeSubpath();
        skinArea(opening.intersected(bodyShape));
        p.save();
        p.setClipPath(bodyShape);
        for (int s : {-1, 1}) {
            QPainterPath flap;
            // One half of the collar, mirrored by s: from the neck over the shoulder, down to the
            // chest and back to the middle. It meets the other half 2 units below the point of the
            // skin opening, so it covers that tip.
            flap.moveTo(c + s * (n + 4), y - 38);
            flap.quadTo(QPointF(c + s * (w - 60), y - 20), QPointF(c + s * (w - 6), y + 20));
            flap.lineTo(c + s * (w - 30), y + 62);
            flap.lineTo(c + s * 8, y + 96);
            flap.lineTo(c, y + 42);
            flap.closeSubpath();
            QLinearGradient grad(c, y - 40, c + s * w, y + 80);
            grad.setColorAt(0, tint(l.clothAccent, 0.15));
            grad.setColorAt(1, shade(l.clothAccent, 0.25));
            p.setPen(QPen(shade(l.clothAccent, 0.5), 1.5));
            p.setBrush(grad);
            p.drawPath(flap);
            p.setPen(QPen(QColor(250, 250, 255), 3.2, Qt::SolidLine, Qt::FlatCap));
            p.setBrush(Qt::NoBrush);
            QPainterPath stripe;
            stripe.moveTo(c + s * (w - 34), y + 46);
            stripe.lineTo(c + s * 12, y + 80);
            p.drawPath(stripe);
            // Starts afresh, because adding to the old path would stroke the first stripe a second
            // time.
            stripe = QPainterPath();
            stripe.moveTo(c + s * (w - 28), y + 36);
            stripe.lineTo(c + s * 12, y + 70);
            p.drawPath(stripe);
        }
        p.restore();
        outline(bodyShape, shade(l.cloth, 0.4));
        // the scarf knot and its tails
        const QPointF knot(c, y + 78);
        p.setPen(QPen(shade(l.clothTrim, 0.4), 1.5));
        QLinearGradient sg(knot.x(), knot.y() - 20, knot.x(), knot.y() + 60);
        sg.setColorAt(0, tint(l.clothTrim, 0.2));
        sg.setColorAt(1, shade(l.clothTrim, 0.2));
        p.setBrush(sg);
        for (int s : {-1, 1}) {
            QPainterPath tail;
            tail.moveTo(knot);
            tail.quadTo(knot.x() + s * 40, knot.y() + 10, knot.x() + s * 36, knot.y() + 56);
            tail.lineTo(knot.x() + s * 14, knot.y() + 48);
            tail.closeSubpath();
            p.drawPath(tail);
            QPainterPath wing;
            wing.moveTo(knot);
            wing.quadTo(knot.x() + s * 24, knot.y() - 26, knot.x() + s * 40, knot.y() - 12);
            wing.quadTo(knot.x() + s * 34, knot.y() + 6, knot.x(), knot.y() + 4);
            p.drawPath(wing);
        }
        p.drawRoundedRect(QRectF(knot.x() - 10, knot.y() - 10, 20, 20), 6, 6);
    }

    void hoodie()
    {
        const double c = cx(), y = g.shoulderY, n = g.neckW;
        fabric(bodyShape, l.cloth, 0.2);
        QPainterPath neckline;
        neckline.addEllipse(QPointF(c, y - 30), n + 8, 22);
        skinArea(bodyShape.intersected(neckline));
        // the hood's rim lying around the neck
        QPainterPath rim;
        // This is the front half of the hood whose back half hoodBehind() painted before the neck.
        // The two together make the neck appear to stand inside the hood.
        rim.moveTo(c - n - 56, y - 26);
        rim.cubicTo(c - n - 40, y + 34, c + n + 40, y + 34, c + n + 56, y - 26);
        rim.cubicTo(c + n + 30, y - 8, c - n - 30, y - 8, c - n - 56, y - 26);
        rim.closeSubpath();
        p.save();
        p.setClipPath(bodyShape);
        QLinearGradient grad(0, y - 30, 0, y + 30);
        grad.setColorAt(0, tint(l.cloth, 0.2));
        grad.setColorAt(1, shade(l.cloth, 0.18));
        p.setPen(QPen(shade(l.cloth, 0.4), 1.6));
        p.setBrush(grad);
        p.drawPath(rim);
        p.restore();
        outline(bodyShape, shade(l.cloth, 0.45));
        // drawstrings
        for (int s : {-1, 1}) {
            const QPointF a(c + s * 18, y + 12), b(c + s * 24, y + 82);
            p.setPen(QPen(l.clothAccent, 4.5, Qt::SolidLine, Qt::RoundCap));
            p.drawPath(quadPath(a, QPointF(c + s * 14, y + 50), b));
            p.setPen(QPen(shade(l.clothAccent, 0.4), 1));
            p.setBrush(shade(l.clothAccent, 0.2));
            p.drawRoundedRect(QRectF(b.x() - 3.5, b.y() - 2, 7, 14), 2, 2);
        }
        // a small embroidered star on the chest
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(l.clothTrim, 0.9));
        p.drawPath(sparkle(QPointF(c + 88, y + 70), 12));
    }

    void mageRobe()
    {
        const double c = cx(), y = g.shoulderY, n = g.neckW;
        fabric(bodyShape, l.cloth, 0.2);
        QPainterPath opening;
        opening.moveTo(c - n - 6, y - 40);
        opening.lineTo(c + n + 6, y - 40);
        opening.lineTo(c, y + 64);
        opening.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(shade(l.clothAccent, 0.2));
        p.drawPath(opening.intersected(bodyShape));
        p.save();
        p.setClipPath(bodyShape);
        // gold trim along the opening and the shoulders
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(l.clothTrim, 7, Qt::SolidLine, Qt::FlatCap));
        // Both gold edges run to the point of the opening at y + 64. The gem added last has an
        // outer radius of 18 around y + 50, so it spans y + 32 to y + 68 and covers the place
        // where they meet.
        p.drawLine(QPointF(c - n - 6, y - 40), QPointF(c, y + 64));
        p.drawLine(QPointF(c + n + 6, y - 40), QPointF(c, y + 64));
        p.setPen(QPen(withAlpha(l.clothTrim, 0.7), 2.2));
        for (int s : {-1, 1}) {
            QPainterPath line;
            line.moveTo(c + s * (n + 30), y - 22);
            line.quadTo(c + s * (g.shoulderW - 40), y - 6, c + s * (g.shoulderW - 4), y + 50);
            p.drawPath(line);
            for (int k = 0; k < 3; ++k)
                p.drawPath(sparkle(QPointF(c + s * (60 + k * 34), y + 40 + k * 10), 5));
        }
        p.restore();
        outline(bodyShape, shade(l.cloth, 0.5));
        gem(QPointF(c, y + 50), 14, l.accessory);
    }

    // A round stone in a setting: r is the stone's radius and the ring reaches 4 units further in
    // the garment's trim colour. The stone's own colour is a parameter. The bright spot sits up
    // and to the left, in keeping with the light on the face.
    void gem(QPointF at, double r, const QColor &tone)
    {
        p.setPen(QPen(shade(l.clothTrim, 0.3), 2));
        p.setBrush(l.clothTrim);
        p.drawEllipse(at, r + 4, r + 4);
        QRadialGradient gg(QPointF(at.x() - r * 0.3, at.y() - r * 0.3), r * 1.2);
        gg.setColorAt(0, tint(tone, 0.6));
        gg.setColorAt(0.5, tone);
        gg.setColorAt(1, shade(tone, 0.4));
        p.setPen(Qt::NoPen);
        p.setBrush(gg);
        p.drawEllipse(at, r, r);
        p.setBrush(withAlpha(QColor(255, 255, 255), 0.8));
        p.drawEllipse(QPointF(at.x() - r * 0.35, at.y() - r * 0.35), r * 0.25, r * 0.2);
    }

    void duffle()
    {
        const double c = cx(), y = g.shoulderY;
        fabric(bodyShape, l.cloth, 0.2);
        p.save();
        p.setClipPath(bodyShape);
        p.setPen(QPen(shade(l.cloth, 0.25), 2));
        p.drawLine(QPointF(c + 10, y - 20), QPointF(c + 14, kSide));
        for (int i = 0; i < 2; ++i) {
            // Two toggles, at y + 74 and y + 124. The cord is drawn first, so the wooden peg lies
            // across it.
            const double ty = y + 74 + i * 50;
            p.setPen(QPen(shade(l.clothTrim, 0.3), 2.5));
            p.drawLine(QPointF(c - 20, ty), QPointF(c + 44, ty));
            QLinearGradient tg(0, ty - 7, 0, ty + 7);
            tg.setColorAt(0, tint(l.clothTrim, 0.25));
            tg.setColorAt(1, shade(l.clothTrim, 0.25));
            p.setPen(QPen(shade(l.clothTrim, 0.5), 1.2));
            p.setBrush(tg);
            p.drawRoundedRect(QRectF(c - 6, ty - 7, 34, 14), 7, 7);
        }
        p.restore();
        outline(bodyShape, shade(l.cloth, 0.45));
    }

    // Draws both lapels, mirrored by s, meeting near the middle at y + depth. Callers pass the
    // same depth here and to vOpening(), such as 150 for the long coat, so that the points end
    // where the opening does. Whatever is worn inside must already be painted, since the lapels
    // overlap it.
    void lapels(double depth, double width, const QColor &tone)
    {
        const double c = cx(), y = g.shoulderY, n = g.neckW;
        p.save();
        p.setClipPath(bodyShape);
        for (int s : {-1, 1}) {
            QPainterPath lapel;
            lapel.moveTo(c + s * (n + 2), y - 40);
            lapel.lineTo(c + s * (n + width), y - 26);
            lapel.lineTo(c + s * (n + width + 6), y + 30);
            lapel.lineTo(c + s * (n + width - 18), y + 44);
            lapel.lineTo(c + s * 4, y + depth);
            lapel.closeSubpath();
            QLinearGradient grad(c, y - 40, c + s * (n + width), y + depth);
            grad.setColorAt(0, tint(tone, 0.22));
            grad.setColorAt(1, shade(tone, 0.12));
            p.setPen(QPen(shade(tone, 0.55), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(grad);
            p.drawPath(lapel);
        }
        p.restore();
    }

    // Fills a V from the neck down to y + depth with the colour of the garment worn underneath.
    // topExtra widens the top beyond the neck. The part above the shoulders is cut off by the
    // body's outline.
    void vOpening(double depth, const QColor &tone, double topExtra = 4)
    {
        const double c = cx(), y = g.shoulderY, n = g.neckW;
        QPainterPath opening;
        opening.moveTo(c - n - topExtra, y - 40);
        opening.lineTo(c + n + topExtra, y - 40);
        opening.lineTo(c, y + depth);
        opening.closeSubpath();
        QLinearGradient grad(0, y - 40, 0, y + depth);
        grad.setColorAt(0, shade(tone, 0.1));
        grad.setColorAt(1, tone);
        p.setPen(Qt::NoPen);
        p.setBrush(grad);
        p.drawPath(opening.intersected(bodyShape));
    }

    void longCoat()
    {
        const double c = cx(), y = g.shoulderY, n = g.neckW;
        fabric(bodyShape, l.cloth, 0.25);
        vOpening(150, l.clothAccent, 2);
        // ribbed turtleneck
        QPainterPath neckRoll;
        // The collar begins 18 units under the chin. As the shoulders are 72 below the chin, its
        // height is 72 - 40 = 32, and it ends 22 units above the shoulder line.
        neckRoll.addRoundedRect(QRectF(c - n - 4, g.chinY + 18, 2 * n + 8, y - g.chinY - 40), 10, 10);
        p.setPen(QPen(shade(l.clothAccent, 0.4), 1.5));
        QLinearGradient rg(c - n, 0, c + n, 0);
        rg.setColorAt(0, tint(l.clothAccent, 0.15));
        rg.setColorAt(1, shade(l.clothAccent, 0.2));
        p.setBrush(rg);
        p.drawPath(neckRoll);
        p.setPen(QPen(withAlpha(shade(l.clothAccent, 0.4), 0.7), 1.2));
        for (int i = -3; i <= 3; ++i)
            p.drawLine(QPointF(c + i * 9, g.chinY + 24), QPointF(c + i * 9.5, y - 26));
        lapels(150, 48, l.cloth);
        outline(bodyShape, shade(l.cloth, 0.6));
    }

    void trench()
    {
        const double c = cx(), y = g.shoulderY;
        fabric(bodyShape, l.cloth, 0.2);
        vOpening(130, l.clothAccent);
        // shirt collar inside
        for (int s : {-1, 1}) {
            // The shirt collar is painted before the lapels, which then lie over its outer corners
            // as a coat would.
            QPainterPath collar;
            collar.moveTo(c + s * (g.neckW - 2), y - 42);
            collar.lineTo(c + s * (g.neckW + 12), y - 20);
            collar.lineTo(c + s * 4, y + 2);
            collar.closeSubpath();
            p.setPen(QPen(QColor(150, 150, 150), 1.2));
            p.setBrush(QColor(246, 244, 238));
            p.drawPath(collar);
        }
        lapels(130, 60, l.cloth);
        // epaulettes and buttons
        p.save();
        p.setClipPath(bodyShape);
        for (int s : {-1, 1}) {
            p.setPen(QPen(shade(l.cloth, 0.5), 1.5));
            p.setBrush(tint(l.cloth, 0.1));
            p.drawPath(strip(QPointF(c + s * (g.neckW + 40), y - 18), QPointF(c + s * (g.shoulderW - 14), y + 18), 18));
            p.setBrush(shade(l.clothTrim, 0.1));
            p.drawEllipse(QPointF(c + s * (g.neckW + 50), y - 14), 4.5, 4.5);
            for (int k = 0; k < 2; ++k)
                p.drawEllipse(QPointF(c + s * 46, y + 70 + k * 46), 6, 6);
        }
        p.restore();
        outline(bodyShape, shade(l.cloth, 0.55));
    }

    // Alternating light and dark stops along the line from a to b imitate the reflections of
    // polished metal. The direction is a parameter so that each plate can catch the light in its
    // own way. Unlike fabric(), it draws the outline as well.
    void metal(const QPainterPath &area, const QColor &tone, QPointF a, QPointF b)
    {
        QLinearGradient grad(a, b);
        grad.setColorAt(0, tint(tone, 0.55));
        grad.setColorAt(0.3, tone);
        grad.setColorAt(0.5, shade(tone, 0.3));
        grad.setColorAt(0.72, tint(tone, 0.2));
        grad.setColorAt(1, shade(tone, 0.45));
        p.setPen(QPen(shade(tone, 0.6), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(grad);
        p.drawPath(area);
    }

    void armour()
    {
        // Plates are stacked in the order they overlap: mail, breastplate, tabard, neck guard and
        // then the shoulder pieces.
        const double c = cx(), y = g.shoulderY, n = g.neckW, w = g.shoulderW;
        // mail under the plates
        fabric(bodyShape, shade(l.cloth, 0.35), 0.1);
        // breastplate
        QPainterPath chest;
        chest.moveTo(c - w + 40, y + 10);
        chest.cubicTo(c - w + 30, y - 20, c - n - 20, y - 24, c, y - 20);
        chest.cubicTo(c + n + 20, y - 24, c + w - 30, y - 20, c + w - 40, y + 10);
        chest.lineTo(c + w - 30, kSide + 10);
        chest.lineTo(c - w + 30, kSide + 10);
        chest.closeSubpath();
        metal(chest.intersected(bodyShape), l.cloth, QPointF(c - 90, y), QPointF(c + 120, kSide));
        p.save();
        p.setClipPath(chest);
        p.setPen(QPen(withAlpha(QColor(255, 255, 255), 0.55), 3));
        p.drawLine(QPointF(c, y - 10), QPointF(c, kSide));
        p.setPen(QPen(withAlpha(shade(l.cloth, 0.6), 0.6), 1.5));
        p.drawLine(QPointF(c + 3, y - 10), QPointF(c + 3, kSide));
        // An accent colour that is not valid means armour without a tabard. The accessory colour
        // is tested in the same way for the gem at the throat.
        if (l.clothAccent.isValid()) {
            // tabard
            QPainterPath tabard;
            // Made as tall as the canvas so that its lower edge falls outside the picture. The
            // clip set above keeps it within the breastplate.
            tabard.addRect(QRectF(c - 44, y + 44, 88, kSide));
            p.setPen(Qt::NoPen);
            QLinearGradient tg(c - 44, 0, c + 44, 0);
            tg.setColorAt(0, tint(l.clothAccent, 0.15));
            tg.setColorAt(1, shade(l.clothAccent, 0.25));
            p.setBrush(tg);
            p.drawPath(tabard);
            p.setPen(QPen(l.clothTrim, 4));
            p.setBrush(Qt::NoBrush);
            p.drawPath(tabard);
            QPainterPath emblem;
            emblem.moveTo(c, y + 60);
            emblem.lineTo(c + 18, y + 84);
            emblem.lineTo(c, y + 108);
            emblem.lineTo(c - 18, y + 84);
            emblem.closeSubpath();
            p.setPen(Qt::NoPen);
            p.setBrush(l.clothTrim);
            p.drawPath(emblem);
        }
        p.restore();
        // gorget
        QPainterPath gorget;
        gorget.moveTo(c - n - 14, y - 46);
        gorget.lineTo(c + n + 14, y - 46);
        gorget.cubicTo(c + n + 24, y - 20, c + n + 34, y - 4, c + n + 40, y + 4);
        gorget.quadTo(c, y + 34, c - n - 40, y + 4);
        gorget.cubicTo(c - n - 34, y - 4, c - n - 24, y - 20, c - n - 14, y - 46);
        gorget.closeSubpath();
        metal(gorget, l.cloth, QPointF(c - n - 30, y - 46), QPointF(c + n + 30, y + 30));
        p.setPen(QPen(l.clothTrim, 3.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(quadPath(QPointF(c - n - 36, y + 2), QPointF(c, y + 30), QPointF(c + n + 36, y + 2)));
        if (l.accessory.isValid())
            gem(QPointF(c, y + 6), 8, l.accessory);
        // pauldrons
        for (int s : {-1, 1}) {
            const QPointF pc(c + s * (w - 22), y + 30);
            // Counts down so that the lower plate is drawn first and the upper one overlaps it.
            // They sit 52 and 26 units below the dome's centre, and the dome covers both.
            for (int k = 2; k >= 1; --k) {
                QPainterPath lame;
                lame.addEllipse(QPointF(pc.x() + s * 8 * k, pc.y() + 26 * k), 62 - k * 4, 34);
                metal(lame, shade(l.cloth, 0.08 * k), QPointF(pc.x(), pc.y() + 26 * k - 34), QPointF(pc.x(), pc.y() + 26 * k + 34));
            }
            QPainterPath dome;
            dome.addEllipse(pc, 70, 48);
            metal(dome, l.cloth, QPointF(pc.x() - s * 50, pc.y() - 48), QPointF(pc.x() + s * 40, pc.y() + 48));
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(l.clothTrim, 4));
            p.drawEllipse(pc, 64, 42);
            p.setPen(Qt::NoPen);
            p.setBrush(tint(l.clothTrim, 0.3));
            for (int k = 0; k < 4; ++k) {
                // Four rivets at 200, 240, 280 and 320 degrees. The sine is negative at these
                // angles and y grows downwards, so they sit on the upper rim. Multiplying the
                // cosine by s mirrors them to the other shoulder.
                const double a = qDegreesToRadians(200.0 + k * 40.0);
                p.drawEllipse(QPointF(pc.x() + 64 * std::cos(a) * s, pc.y() + 42 * std::sin(a)), 3.5, 3.5);
            }
            QRadialGradient shine(QPointF(pc.x() - s * 20, pc.y() - 20), 34);
            shine.setColorAt(0, withAlpha(QColor(255, 255, 255), 0.7));
            shine.setColorAt(1, withAlpha(QColor(255, 255, 255), 0));
            p.setBrush(shine);
            p.drawEllipse(QPointF(pc.x() - s * 20, pc.y() - 20), 34, 20);
        }
    }

    void cloak()
    {
        const double c = cx(), y = g.shoulderY;
        fabric(bodyShape, l.cloth, 0.22);
        p.save();
        p.setClipPath(bodyShape);
        // heavy folds falling from the shoulders
        for (int s : {-1, 1}) {
            for (int k = 0; k < 3; ++k) {
                // Three folds a side, starting 60, 104 and 148 units from the middle. Their width
                // grows from nothing to 10 units, so they open towards the hem.
                const double x0 = c + s * (60 + k * 44);
                p.setPen(Qt::NoPen);
                p.setBrush(withAlpha(shade(l.cloth, 0.5), 0.4));
                p.drawPath(taperedStroke(sampleQuad(QPointF(x0, y + 10), QPointF(x0 + s * 14, y + 60), QPointF(x0 + s * 20, kSide), 16),
                                         [](double t) { return 10 * t; }));
            }
        }
        // the opening with its lining
        QPainterPath gap;
        // The gap widens from 10 units on each side to 34 at the bottom, and the two trim lines
        // run 2 to 3 units outside its edges. They cover the border between lining and cloth.
        gap.moveTo(c - 10, y - 8);
        gap.lineTo(c + 10, y - 8);
        gap.lineTo(c + 34, kSide);
        gap.lineTo(c - 34, kSide);
        gap.closeSubpath();
        p.setBrush(l.clothAccent);
        p.drawPath(gap);
        p.setPen(QPen(l.clothTrim, 5));
        p.drawLine(QPointF(c - 12, y - 8), QPointF(c - 37, kSide));
        p.drawLine(QPointF(c + 12, y - 8), QPointF(c + 37, kSide));
        p.restore();
        // the hood's fold around the neck
        QPainterPath fold;
        fold.moveTo(c - g.neckW - 60, y - 22);
        fold.cubicTo(c - g.neckW - 40, y + 26, c + g.neckW + 40, y + 26, c + g.neckW + 60, y - 22);
        fold.cubicTo(c + g.neckW + 30, y - 2, c - g.neckW - 30, y - 2, c - g.neckW - 60, y - 22);
        fold.closeSubpath();
        QLinearGradient fg(0, y - 24, 0, y + 24);
        fg.setColorAt(0, tint(l.cloth, 0.18));
        fg.setColorAt(1, shade(l.cloth, 0.3));
        p.setPen(QPen(shade(l.cloth, 0.55), 1.6));
        p.setBrush(fg);
        p.drawPath(fold.intersected(bodyShape));
        outline(bodyShape, shade(l.cloth, 0.6));
        // clasp
        p.setPen(QPen(shade(l.accessory, 0.5), 2));
        p.drawLine(QPointF(c - 30, y + 4), QPointF(c + 30, y + 4));
        QRadialGradient cg(QPointF(c - 4, y), 16);
        cg.setColorAt(0, tint(l.accessory, 0.6));
        cg.setColorAt(1, shade(l.accessory, 0.3));
        p.setBrush(cg);
        p.drawEllipse(QPointF(c, y + 6), 13, 13);
        p.setBrush(shade(l.accessory, 0.35));
        p.drawEllipse(QPointF(c, y + 6), 5, 5);
    }

    // Two pointed flaps, mirrored by s. spread sets how far the outer corner reaches from the
    // neck: the cardigan uses 20 and the blazer 18. The fill is opaque and covers the edges of the
    // opening beneath.
    void shirtCollar(const QColor &tone, double spread)
    {
        const double c = cx(), y = g.shoulderY, n = g.neckW;
        for (int s : {-1, 1}) {
            QPainterPath collar;
            collar.moveTo(c + s * (n + 2), y - 46);
            collar.lineTo(c + s * (n + spread), y - 22);
            collar.lineTo(c + s * 6, y + 8);
            collar.lineTo(c + s * 8, y - 24);
            collar.closeSubpath();
            QLinearGradient grad(c, y - 46, c + s * (n + spread), y + 6);
            grad.setColorAt(0, tint(tone, 0.3));
            grad.setColorAt(1, shade(tone, 0.1));
            p.setPen(QPen(shade(tone, 0.4), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(grad);
            p.drawPath(collar);
        }
    }

    void cardigan()
    {
        const double c = cx(), y = g.shoulderY;
        fabric(bodyShape, l.cloth, 0.2);
        vOpening(150, l.clothAccent, 6);
        QPainterPath throat;
        throat.moveTo(c - 14, y - 40);
        throat.lineTo(c + 14, y - 40);
        throat.lineTo(c, y + 10);
        throat.closeSubpath();
        // A small triangle of skin at the throat, painted over the shirt. The collar added next
        // covers its slanting sides, so it reads as an open top button.
        skinArea(throat);
        shirtCollar(l.clothAccent, 20);
        p.setPen(QPen(shade(l.clothAccent, 0.4), 1));
        p.setBrush(tint(l.clothAccent, 0.2));
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QPointF(c, y + 34 + i * 30), 3.5, 3.5);
        // ribbed edges of the cardigan
        p.save();
        p.setClipPath(bodyShape);
        p.setPen(QPen(shade(l.cloth, 0.2), 11, Qt::SolidLine, Qt::FlatCap));
        // The broad ribbed bands follow the edges of the V and run to y + 152, just past its point
        // at y + 150. They hide the bare edge of the opening and meet at the bottom.
        p.drawLine(QPointF(c - g.neckW - 8, y - 36), QPointF(c - 2, y + 152));
        p.drawLine(QPointF(c + g.neckW + 8, y - 36), QPointF(c + 2, y + 152));
        p.setPen(QPen(withAlpha(shade(l.cloth, 0.5), 0.6), 1));
        p.drawLine(QPointF(c - g.neckW - 3, y - 36), QPointF(c + 3, y + 152));
        p.drawLine(QPointF(c + g.neckW + 3, y - 36), QPointF(c - 3, y + 152));
        p.restore();
        p.setPen(QPen(shade(l.clothTrim, 0.4), 1));
        p.setBrush(l.clothTrim);
        p.drawEllipse(QPointF(c + 16, y + 120), 5, 5);
        outline(bodyShape, shade(l.cloth, 0.55));
    }

    void blazer()
    {
        const double c = cx(), y = g.shoulderY;
        fabric(bodyShape, l.cloth, 0.22);
        // The blazer builds from the inside out: shirt, tie, shirt collar, lapels. The tie's knot
        // is covered in part by the collar, and the lapels lie over the rest.
        vOpening(140, l.clothAccent, 6);
        // tie
        QPainterPath blade;
        blade.moveTo(c - 7, y - 22);
        blade.lineTo(c + 7, y - 22);
        blade.lineTo(c + 15, y + 120);
        blade.lineTo(c, y + 136);
        blade.lineTo(c - 15, y + 120);
        blade.closeSubpath();
        p.setPen(QPen(shade(l.clothTrim, 0.45), 1.2));
        p.setBrush(l.clothTrim);
        p.drawPath(blade);
        p.save();
        // Clipping to the blade turns eight long slanting lines into stripes of the tie. The clip
        // is lifted before the knot, which has a plain colour of its own.
        p.setClipPath(blade);
        p.setPen(QPen(withAlpha(tint(l.clothTrim, 0.55), 0.8), 4));
        for (int k = 0; k < 8; ++k)
            p.drawLine(QPointF(c - 30, y - 10 + k * 20), QPointF(c + 30, y + 14 + k * 20));
        p.restore();
        p.setPen(QPen(shade(l.clothTrim, 0.45), 1.2));
        p.setBrush(shade(l.clothTrim, 0.1));
        QPainterPath knot;
        knot.moveTo(c - 11, y - 38);
        knot.lineTo(c + 11, y - 38);
        knot.lineTo(c + 7, y - 20);
        knot.lineTo(c - 7, y - 20);
        knot.closeSubpath();
        p.drawPath(knot);
        shirtCollar(l.clothAccent, 18);
        lapels(140, 44, l.cloth);
        // school crest
        QPainterPath crest;
        const QPointF at(c + 100, y + 80);
        crest.moveTo(at.x() - 14, at.y() - 14);
        crest.lineTo(at.x() + 14, at.y() - 14);
        crest.lineTo(at.x() + 14, at.y() + 2);
        crest.quadTo(at.x() + 12, at.y() + 14, at.x(), at.y() + 20);
        crest.quadTo(at.x() - 12, at.y() + 14, at.x() - 14, at.y() + 2);
        crest.closeSubpath();
        p.setPen(QPen(QColor(200, 160, 60), 2));
        p.setBrush(shade(l.cloth, 0.2));
        p.drawPath(crest);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(222, 184, 80));
        p.drawPath(sparkle(QPointF(at.x(), at.y() + 1), 8));
        outline(bodyShape, shade(l.cloth, 0.55));
    }

    void sweater()
    {
        const double c = cx(), y = g.shoulderY;
        QPainterPath neckline;
        // The centre is 8 units right of the midline, so the wide neckline slips towards one
        // shoulder. The rolled edge below repeats the same ellipse, so both must be moved
        // together.
        neckline.addEllipse(QPointF(c + 8, y - 30), g.neckW + 58, 40);
        skinArea(bodyShape.intersected(neckline));
        collarbones();
        const QPainterPath knit = bodyShape.subtracted(neckline);
        fabric(knit, l.cloth, 0.15);
        p.save();
        p.setClipPath(knit);
        p.setPen(QPen(withAlpha(shade(l.cloth, 0.35), 0.45), 2));
        // Twenty-five ribs start 17 units apart and fan out: the outermost begin 204 units from
        // the middle and reach the bottom 240 units away.
        for (int i = -12; i <= 12; ++i) {
            const double x = c + i * 17;
            p.drawPath(quadPath(QPointF(x, y - 40), QPointF(x + i * 1.5, y + 60), QPointF(x + i * 3, kSide)));
        }
        p.restore();
        // rolled neckline
        QPainterPath roll;
        roll.addEllipse(QPointF(c + 8, y - 30), g.neckW + 58, 40);
        p.save();
        p.setClipPath(bodyShape);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(tint(l.cloth, 0.1), 12));
        p.drawPath(roll);
        p.setPen(QPen(withAlpha(shade(l.cloth, 0.45), 0.8), 1.4));
        p.drawPath(roll);
        p.restore();
        outline(knit, shade(l.cloth, 0.5));
    }

    void scarf()
    {
        const double c = cx(), y = g.shoulderY, n = g.neckW;
        QPainterPath wrap;
        wrap.moveTo(c - n - 34, y - 30);
        wrap.cubicTo(c - n - 30, y - 70, c + n + 30, y - 70, c + n + 34, y - 30);
        wrap.cubicTo(c + n + 34, y + 4, c - n - 34, y + 4, c - n - 34, y - 30);
        wrap.closeSubpath();
        QPainterPath end;
        end.moveTo(c + 8, y - 14);
        end.lineTo(c + 46, y - 14);
        end.lineTo(c + 56, y + 96);
        end.lineTo(c + 18, y + 100);
        end.closeSubpath();
        QLinearGradient grad(c - n, y - 60, c + n, y + 90);
        grad.setColorAt(0, tint(l.accessory, 0.2));
        grad.setColorAt(1, shade(l.accessory, 0.25));
        p.setPen(QPen(shade(l.accessory, 0.5), 1.6));
        p.setBrush(grad);
        // The hanging end goes down first and the loop around the neck is painted last, so the end
        // seems to come out from under the loop.
        p.drawPath(end);
        p.setPen(QPen(withAlpha(shade(l.accessory, 0.45), 0.6), 1.2));
        for (int k = 0; k < 4; ++k)
            p.drawLine(QPointF(c + 12 + k * 2.5, y - 6 + k * 28), QPointF(c + 48 + k * 2.5, y - 6 + k * 28));
        for (int k = 0; k < 6; ++k)
            p.drawLine(QPointF(c + 22 + k * 6.5, y + 98), QPointF(c + 22 + k * 6.5, y + 110));
        p.setPen(QPen(shade(l.accessory, 0.5), 1.6));
        p.setBrush(grad);
        p.drawPath(wrap);
        p.setPen(QPen(withAlpha(shade(l.accessory, 0.45), 0.6), 1.2));
        p.drawPath(quadPath(QPointF(c - n - 26, y - 36), QPointF(c, y - 12), QPointF(c + n + 26, y - 36)));
    }

    void necklace()
    {
        const double c = cx(), y = g.shoulderY;
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(shade(l.accessory, 0.15), 1.8));
        // The curve's lowest point is halfway between the ends at y - 40 and the control point at
        // y + 30, which is y - 5. The pendant is hung at y - 4 to meet it.
        p.drawPath(quadPath(QPointF(c - g.neckW - 4, y - 40), QPointF(c, y + 30), QPointF(c + g.neckW + 4, y - 40)));
        gemDrop(QPointF(c, y - 4), 6);
    }

    // A pear-shaped stone in the accessory colour, reaching 1.2 times r above the given point and
    // 1.3 times below. It takes no colour parameter, unlike gem(), and serves the necklace, the
    // circlet and the earrings.
    void gemDrop(QPointF at, double r)
    {
        QRadialGradient gg(QPointF(at.x() - r * 0.3, at.y() - r * 0.3), r * 1.4);
        gg.setColorAt(0, tint(l.accessory, 0.7));
        gg.setColorAt(1, shade(l.accessory, 0.3));
        p.setPen(QPen(shade(l.accessory, 0.5), 1));
        p.setBrush(gg);
        QPainterPath drop;
        drop.moveTo(at.x(), at.y() - r * 1.2);
        drop.quadTo(at.x() + r * 1.2, at.y() + r * 0.4, at.x(), at.y() + r * 1.3);
        drop.quadTo(at.x() - r * 1.2, at.y() + r * 0.4, at.x(), at.y() - r * 1.2);
        p.drawPath(drop);
    }

    // ---------------------------------------------------------------- face

    void ears()
    {
        // The gradient and the inner fold are mirrored by s like the outline. The tone is darker
        // near the cheek, where the face will overlap the ear.
        for (int s : {-1, 1}) {
            const QPainterPath ear = earPath(s);
            QLinearGradient grad(cx() + s * g.cheekW, 0, cx() + s * (g.cheekW + 24), 0);
            grad.setColorAt(0, mix(l.skin, skinShade, 0.45));
            grad.setColorAt(1, mix(l.skin, skinShade, 0.15));
            p.setPen(QPen(withAlpha(skinDeep, 0.7), 1.6));
            p.setBrush(grad);
            p.drawPath(ear);
            const double x = cx() + s * (g.cheekW + 4);
            p.setPen(QPen(withAlpha(skinDeep, 0.5), 1.6, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            p.drawPath(quadPath(QPointF(x, g.eyeY - 4), QPointF(x + s * 14, g.eyeY + 4), QPointF(x + s * 4, g.eyeY + 26)));
        }
    }

    void face()
    {
        // The brightest point lies up and to the left of the face's centre, and the strip added
        // next darkens the right side. The shadow of the fringe falls down and to the right to
        // match.
        QRadialGradient grad(QPointF(cx() - 22, g.eyeY - 10), 170);
        grad.setColorAt(0, tint(l.skin, 0.25));
        grad.setColorAt(0.55, l.skin);
        grad.setColorAt(1, mix(l.skin, skinShade, 0.55));
        p.setPen(Qt::NoPen);
        p.setBrush(grad);
        p.drawPath(faceShape);
        // light from the upper left: the far side of the face turns a little
        p.save();
        p.setClipPath(faceShape);
        QLinearGradient side(cx() + 30, 0, cx() + g.cheekW + 6, 0);
        side.setColorAt(0, withAlpha(skinShade, 0));
        side.setColorAt(1, withAlpha(skinShade, 0.35));
        p.setBrush(side);
        p.drawRect(QRectF(cx(), hy(), g.cheekW + 10, g.chinY));
        // the fringe's shadow
        p.setBrush(withAlpha(skinShade, 0.5));
        // The hair's own shape, moved by 5 and 11 units and clipped to the face, serves as its
        // shadow. The fringe will cover most of it and leave a thin band under the strands. Being
        // painted before the features, it does not darken the eyes.
        p.drawPath(frontHair.translated(5, 11));
        if (l.fringe == Fringe::Receding) {
            QRadialGradient shine(QPointF(cx() - 24, hy() - 70), 46);
            shine.setColorAt(0, withAlpha(QColor(255, 255, 255), 0.5));
            shine.setColorAt(1, withAlpha(QColor(255, 255, 255), 0));
            p.setBrush(shine);
            p.drawEllipse(QPointF(cx() - 24, hy() - 70), 46, 26);
        }
        p.restore();
        outline(faceShape, withAlpha(skinDeep, 0.75), 1.8);
    }

    void features()
    {
        // Blush lies underneath, so the eyes and their lines stay clear of it. Beards come last,
        // because they cover part of the jaw and the age lines.
        blush();
        for (int s : {-1, 1})
            eye(s);
        for (int s : {-1, 1})
            brow(s);
        nose();
        mouth();
        ageLines();
        if (has(Scar))
            scar();
        if (has(Plaster))
            plaster();
        if (has(Beard))
            beard();
        if (has(ShortBeard))
            shortBeard();
    }

    void blush()
    {
        // Works out the opacity in steps. A teenage girl gets 0.55 + 0.12 = 0.67, an old woman
        // 0.275, a teenage boy 0.25 and an old man 0.065. The look's own blush factor is applied
        // at the end, and 0 leaves the red out.
        double strength = l.female ? 0.55 : 0.13;
        if (l.age == Age::Teen)
            strength += 0.12;
        if (l.age == Age::Old || l.age == Age::Middle)
            strength *= 0.5;
        strength *= l.blush;
        for (int s : {-1, 1}) {
            const QPointF c(cx() + s * (g.eyeDx + 6), g.eyeY + g.eyeH * 0.5 + 24);
            QRadialGradient grad(c, 34);
            grad.setColorAt(0, withAlpha(QColor(255, 120, 130), strength));
            grad.setColorAt(1, withAlpha(QColor(255, 120, 130), 0));
            p.setPen(Qt::NoPen);
            p.setBrush(grad);
            p.drawEllipse(c, 34, 18);
            // Three short slanted strokes on the cheek, as in drawn comics, reserved for the
            // youngest female looks.
            if (l.female && l.age == Age::Teen) {
                p.setPen(QPen(withAlpha(QColor(230, 110, 120), 0.5), 1.4, Qt::SolidLine, Qt::RoundCap));
                for (int k = -1; k <= 1; ++k)
                    p.drawLine(QPointF(c.x() + k * 8 + 3, c.y() - 4), QPointF(c.x() + k * 8 - 3, c.y() + 4));
            }
        }
    }

    // Draws one eye, with s = -1 for the left and 1 for the right side of the picture. The shape
    // is mirrored by s. White, iris and highlights are clipped to the opening, and the lash line,
    // lower lid and crease then go over the edges without a clip.
    void eye(int s)
    {
        const double w = g.eyeW, h = g.eyeH;
        const QPointF c(cx() + s * g.eyeDx, g.eyeY);
        const QPointF inner(c.x() - s * w * 0.5, c.y() + h * 0.14);
        // Tilt raises the outer corner. With a height of 40 and a tilt of 1 it ends 13.6 units
        // above the eye's centre, while the inner corner stays 5.6 below. A negative tilt lets it
        // droop.
        const QPointF outer(c.x() + s * w * 0.5, c.y() - h * 0.06 - l.eyeTilt * h * 0.28);
        const QPointF u1(inner.x() + s * w * 0.1, c.y() - h * 0.6), u2(outer.x() - s * w * 0.3, c.y() - h * 0.68);
        const QPointF d1(outer.x() - s * w * 0.04, c.y() + h * 0.52), d2(inner.x() + s * w * 0.2, c.y() + h * 0.62);
        QPainterPath white;
        white.moveTo(inner);
        white.cubicTo(u1, u2, outer);
        white.cubicTo(d1, d2, inner);
        white.closeSubpath();

        QLinearGradient wg(0, c.y() - h * 0.6, 0, c.y() + h * 0.6);
        wg.setColorAt(0, QColor(214, 212, 226));
        wg.setColorAt(0.45, QColor(252, 252, 255));
        wg.setColorAt(1, QColor(240, 240, 248));
        p.setPen(Qt::NoPen);
        p.setBrush(wg);
        p.drawPath(white);

        p.save();
        // The iris is nearly as tall as the opening or taller than the visible part, so the lids
        // must cut it off. The clip does that, and it also holds the lid's shadow, which is drawn
        // as a plain rectangle.
        p.setClipPath(white);
        const double rx = w * (l.female ? 0.3 : 0.26), ry = h * (l.female ? 0.5 : 0.54);
        // The gaze is not multiplied by s, so both eyes look the same way: a gaze of 1 with a
        // width of 50 moves both irises 6 units to the right. The second term does use s and moves
        // each iris 1 unit outwards.
        const QPointF ic(c.x() + l.gaze * w * 0.12 + s * w * 0.02, c.y() + h * 0.06);
        QLinearGradient ig(0, ic.y() - ry, 0, ic.y() + ry);
        ig.setColorAt(0, shade(l.eyes, 0.62));
        ig.setColorAt(0.45, l.eyes);
        ig.setColorAt(1, tint(l.eyes, 0.5));
        p.setBrush(ig);
        p.setPen(QPen(shade(l.eyes, 0.65), 1.6));
        p.drawEllipse(ic, rx, ry);
        p.setPen(Qt::NoPen);
        p.setBrush(shade(l.eyes, 0.78));
        p.drawEllipse(QPointF(ic.x(), ic.y() - ry * 0.06), rx * 0.42, ry * 0.46);
        // glow in the lower iris
        QRadialGradient low(QPointF(ic.x(), ic.y() + ry * 0.6), rx * 0.9);
        low.setColorAt(0, withAlpha(tint(l.eyes, 0.7), 0.75));
        low.setColorAt(1, withAlpha(tint(l.eyes, 0.7), 0));
        p.setBrush(low);
        p.drawEllipse(QPointF(ic.x(), ic.y() + ry * 0.6), rx * 0.9, ry * 0.45);
        // shadow of the upper lid
        QLinearGradient lid(0, c.y() - h * 0.7, 0, c.y());
        lid.setColorAt(0, withAlpha(shade(l.eyes, 0.7), 0.55));
        lid.setColorAt(1, withAlpha(shade(l.eyes, 0.7), 0));
        p.setBrush(lid);
        p.drawRect(QRectF(c.x() - w, c.y() - h, 2 * w, h));
        // highlights
        p.setBrush(QColor(255, 255, 255, 240));
        // The highlights take no sign from s either. Both eyes catch the light at the upper left
        // with a small reflection at the lower right; mirrored ones would suggest two lamps.
        p.drawEllipse(QPointF(ic.x() - rx * 0.36, ic.y() - ry * 0.36), rx * 0.3, ry * 0.2);
        p.setBrush(QColor(255, 255, 255, 200));
        p.drawEllipse(QPointF(ic.x() + rx * 0.38, ic.y() + ry * 0.34), rx * 0.12, rx * 0.12);
        p.restore();

        // lash line, heavier towards the outer corner
        const QVector<QPointF> upper = sampleCubic(inner, u1, u2, outer, 28);
        const double lw = l.female ? 6.0 : 3.8;
        p.setPen(Qt::NoPen);
        p.setBrush(lash);
        p.drawPath(taperedStroke(upper, [lw](double t) { return 1.2 + (lw - 1.2) * std::sin(M_PI * std::min(1.0, 0.15 + t * 0.75)); }));
        if (l.female) {
            // the flick and two lashes at the outer corner
            QVector<QPointF> flick = sampleQuad(upper[upper.size() - 6], outer, QPointF(outer.x() + s * 9, outer.y() - 5 - l.eyeTilt * 3), 10);
            p.drawPath(taperedStroke(flick, [lw](double t) { return lw * (1 - t); }));
            for (int k = 0; k < 2; ++k) {
                const QPointF base = upper[upper.size() - 4 - k * 4];
                p.drawPath(taperedStroke(sampleQuad(base, base + QPointF(s * 4, -5), base + QPointF(s * 9, -8 + k * 2), 8),
                                         [](double t) { return 2.2 * (1 - t); }));
            }
        }
        // lower lid
        const QVector<QPointF> lower = sampleCubic(outer, d1, d2, inner, 24);
        // The samples run from the outer corner inwards, and twelve of them cover about half the
        // lid. The line is faint and stops near the middle, which keeps the eye open.
        p.setBrush(withAlpha(lash, 0.55));
        p.drawPath(taperedStroke(lower.mid(2, 12), [](double t) { return 1.8 * std::sin(M_PI * t); }));
        // eyelid crease
        QVector<QPointF> crease;
        // Leaves out the first eight points at the inner corner and the last two. The rest are
        // lifted by a fifth of the eye's height plus 2, which is 10 units for a height of 40.
        for (int i = 8; i < upper.size() - 2; ++i)
            crease.append(upper[i] + QPointF(0, -h * 0.2 - 2));
        p.setBrush(withAlpha(skinDeep, 0.45));
        p.drawPath(taperedStroke(crease, [](double t) { return 1.6 * std::sin(M_PI * t); }));
    }

    // A positive browTilt raises the inner end by 8 units per step and lowers the outer by 3, for
    // a worried look; a negative one draws the inner ends down. The eye's tilt lifts the whole
    // brow slightly.
    void brow(int s)
    {
        const double w = g.eyeW;
        const double by = g.browY - l.eyeTilt * 2;
        const QPointF c(cx() + s * g.eyeDx, by);
        const QPointF inner(c.x() - s * w * 0.42, by + 4 - l.browTilt * 8);
        const QPointF outer(c.x() + s * w * 0.6, by + 6 + l.browTilt * 3);
        const QPointF mid(c.x() + s * w * 0.12, by - 7 - l.browTilt * 2);
        // The stroke narrows outwards: a woman's brow of 3.6 is 4.2 units thick at the inner end
        // and 1.5 at the outer. Old men get the heaviest brows.
        const double thick = l.female ? 3.6 : (l.age == Age::Old ? 7.5 : 6.0);
        QColor tone = hair.line;
        // Very light hair would give brows of a flat grey line tone, so they are blended from the
        // dark and the line tone of the same hair.
        if (l.hair.lightnessF() > 0.7)
            tone = mix(hair.dark, hair.line, 0.4);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(tone, 0.92));
        p.drawPath(taperedStroke(sampleQuad(inner, mid, outer, 18), [thick](double t) { return thick * (1.0 - 0.75 * t) + 0.6; }));
    }

    void nose()
    {
        const double c = cx(), y = g.noseY;
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(skinDeep, 0.55));
        p.drawPath(taperedStroke(sampleQuad(QPointF(c + 5, y - 12), QPointF(c + 6, y - 2), QPointF(c - 1, y + 3), 10),
                                 [](double t) { return 2.4 * std::sin(M_PI * (0.2 + 0.8 * t)); }));
        // The comparison relies on the Age values being declared from youngest to oldest. Men, and
        // women from middle age on, get a second faint line along the bridge of the nose.
        if (!l.female || l.age >= Age::Middle) {
            p.setBrush(withAlpha(skinDeep, 0.3));
            p.drawPath(taperedStroke(sampleQuad(QPointF(c + 10, g.eyeY + 4), QPointF(c + 9, y - 20), QPointF(c + 6, y - 10), 12),
                                     [](double t) { return 2.0 * std::sin(M_PI * t); }));
        }
        p.setBrush(withAlpha(QColor(255, 255, 255), 0.55));
        p.drawEllipse(QPointF(c - 3, y - 6), 2.2, 1.6);
    }

    void mouth()
    {
        const double c = cx(), y = g.mouthY, half = g.mouthW * 0.5;
        const double sm = l.smile;
        const QColor line = mix(skinDeep, QColor(150, 50, 60), 0.45);
        // Smiles above 0.6 are drawn open and return early, so neither the closed line nor the lip
        // tint is added. The opening reaches 16 units down for a smile of 1 and the tongue is
        // clipped to it.
        if (sm > 0.6) {
            // open, cheerful
            QPainterPath open;
            open.moveTo(c - half - 2, y - 3);
            open.quadTo(c, y + 1, c + half + 2, y - 3);
            open.quadTo(c + half * 0.6, y + 16 * sm, c, y + 16 * sm);
            open.quadTo(c - half * 0.6, y + 16 * sm, c - half - 2, y - 3);
            open.closeSubpath();
            p.setPen(QPen(line, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(QColor(150, 50, 62));
            p.drawPath(open);
            p.save();
            p.setClipPath(open);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(240, 130, 140));
            p.drawEllipse(QPointF(c, y + 16 * sm), half * 0.8, 8);
            p.restore();
            return;
        }
        // For a closed mouth the corners rise and the middle sinks with the smile. At 0.5 the
        // corners go up by 2 units and the curve's middle down by 0.75. A negative value reverses
        // both and turns the mouth down.
        const QPointF left(c - half, y - sm * 4), right(c + half, y - sm * 4);
        const QPointF ctrl(c, y + sm * 7);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(line, 0.9));
        p.drawPath(taperedStroke(sampleQuad(left, ctrl, right, 16), [](double t) { return 0.6 + 2.0 * std::sin(M_PI * t); }));
        if (l.female) {
            p.setBrush(withAlpha(QColor(235, 120, 130), 0.32));
            p.drawEllipse(QPointF(c, y + 7), half * 0.55, 3.2);
        } else {
            p.setBrush(withAlpha(skinDeep, 0.22));
            p.drawEllipse(QPointF(c, y + 9), half * 0.5, 2.6);
        }
    }

    // Lines appear from middle age on, faint at first and at more than twice the opacity in old
    // age. The wrinkles at the eye corners and the fold at the jaw are reserved for the old.
    void ageLines()
    {
        if (l.age != Age::Middle && l.age != Age::Old)
            return;
        const double c = cx();
        const double a = l.age == Age::Old ? 0.5 : 0.22;
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(skinDeep, a));
        // One tapering wrinkle from p0 to p2, bent by p1. It uses the brush set just before, so
        // the lines share one colour and opacity.
        auto line = [&](QPointF p0, QPointF p1, QPointF p2, double w) {
            p.drawPath(taperedStroke(sampleQuad(p0, p1, p2, 14), [w](double t) { return w * std::sin(M_PI * t); }));
        };
        for (int s : {-1, 1}) {
            // from the nose wing down past the mouth
            line(QPointF(c + s * 18, g.noseY - 2), QPointF(c + s * 34, g.mouthY - 6), QPointF(c + s * (g.mouthW * 0.5 + 12), g.mouthY + 12), 2.4);
            // under the eye
            const double ex = c + s * g.eyeDx;
            line(QPointF(ex - s * g.eyeW * 0.3, g.eyeY + g.eyeH * 0.62 + 5), QPointF(ex, g.eyeY + g.eyeH * 0.62 + 10),
                 QPointF(ex + s * g.eyeW * 0.38, g.eyeY + g.eyeH * 0.42 + 6), 1.8);
            if (l.age == Age::Old) {
                const QPointF corner(ex + s * g.eyeW * 0.56, g.eyeY);
                for (int k = -1; k <= 1; ++k)
                    line(corner, corner + QPointF(s * 8, k * 5), corner + QPointF(s * 16, k * 10 + 2), 1.6);
                line(QPointF(c + s * (g.jawW + 2), g.jawY - 24), QPointF(c + s * (g.jawW - 4), g.jawY - 6), QPointF(c + s * (g.jawW - 14), g.jawY + 4), 2.0);
            }
        }
        // Forehead lines need a bare forehead, so they are tied to receding hair. The three lines
        // lie 11 units apart, and their half widths shrink from 44 to 38 and 32 going down.
        if (l.age == Age::Old && l.fringe == Fringe::Receding) {
            for (int k = 0; k < 3; ++k) {
                const double y = hy() - 30 + k * 11;
                line(QPointF(c - 44 + k * 6, y + 4), QPointF(c, y - 4), QPointF(c + 44 - k * 6, y + 4), 1.8);
            }
        }
    }

    void scar()
    {
        // A wide dark line with a narrower pale one on top leaves a dark rim of about 1 unit along
        // both sides, which makes the scar look raised. It sits on the left cheek of the picture,
        // and the plaster goes on the right, so a look can have both.
        const QPointF a(cx() - g.eyeDx - 20, g.eyeY + 14), b(cx() - g.eyeDx + 14, g.eyeY + 44);
        p.setPen(QPen(withAlpha(skinDeep, 0.55), 4.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(a, b);
        p.setPen(QPen(withAlpha(tint(l.skin, 0.4), 0.9), 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(a, b);
    }

    void plaster()
    {
        const QPointF c(cx() + g.eyeDx + 10, g.eyeY + g.eyeH * 0.5 + 30);
        p.save();
        // Moving and turning the painter lets the plaster be drawn as upright rectangles around
        // the origin. The pad in the middle is as high as the strip.
        p.translate(c);
        p.rotate(-24);
        p.setPen(QPen(QColor(200, 160, 130), 1.2));
        p.setBrush(QColor(246, 218, 190));
        p.drawRoundedRect(QRectF(-18, -6, 36, 12), 6, 6);
        p.setBrush(QColor(236, 200, 170));
        p.drawRect(QRectF(-6, -6, 12, 12));
        p.restore();
    }

    void beard()
    {
        const double c = cx();
        QPainterPath b;
        // The long beard hangs to 116 units below the chin, over the clothes, which are already
        // painted. Its upper edge dips to 14 units below the mouth, so the mouth line stays
        // visible.
        b.moveTo(c - g.cheekW + 4, g.eyeY + 20);
        b.cubicTo(c - g.cheekW + 2, g.jawY - 10, c - g.jawW - 20, g.chinY + 10, c - 36, g.chinY + 60);
        b.quadTo(c - 10, g.chinY + 110, c, g.chinY + 116);
        b.quadTo(c + 10, g.chinY + 110, c + 36, g.chinY + 60);
        b.cubicTo(c + g.jawW + 20, g.chinY + 10, c + g.cheekW - 2, g.jawY - 10, c + g.cheekW - 4, g.eyeY + 20);
        b.lineTo(c + g.cheekW - 12, g.eyeY + 26);
        b.cubicTo(c + 50, g.mouthY - 16, c + 30, g.mouthY + 14, c, g.mouthY + 14);
        b.cubicTo(c - 30, g.mouthY + 14, c - 50, g.mouthY - 16, c - g.cheekW + 12, g.eyeY + 26);
        b.closeSubpath();
        // Reuses the hair filling, so the beard has the same tones, strands and outline as the
        // hair on the head. The strands start from the mouth.
        fillHair(b, 0.0, true, QPointF(c, g.mouthY));
        // moustache
        for (int s : {-1, 1}) {
            QPainterPath m;
            m.moveTo(c, g.noseY + 10);
            m.cubicTo(c + s * 20, g.noseY + 6, c + s * 40, g.mouthY - 6, c + s * 46, g.mouthY + 26);
            m.cubicTo(c + s * 30, g.mouthY + 6, c + s * 16, g.mouthY + 2, c, g.mouthY - 2);
            m.closeSubpath();
            fillHair(m, 0.0, false, QPointF(c, g.noseY));
        }
    }

    // The lower outline of the face from one cheekbone round the chin to the other.
    QVector<QPointF> lowerFace() const
    {
        // Same curves and control points as the lower part of facePath(), returned as points so
        // that the short beard can follow the face exactly.
        const double c = cx(), k = g.chinRound, jawBend = l.female ? 16 : 8;
        const QPointF cl(c - g.cheekW, g.eyeY + 18), cr(c + g.cheekW, g.eyeY + 18);
        const QPointF jl(c - g.jawW, g.jawY), jr(c + g.jawW, g.jawY), chin(c, g.chinY);
        QVector<QPointF> pts = sampleCubic(cl, QPointF(cl.x() + 1, cl.y() + 26), QPointF(jl.x() - jawBend, jl.y() - 20), jl, 12);
        // The first point of each further curve repeats the last of the one before, so mid(1)
        // drops it and no point occurs twice.
        pts += sampleCubic(jl, QPointF(jl.x() + k * 0.9, jl.y() + 12), QPointF(c - k, g.chinY), chin, 10).mid(1);
        pts += sampleCubic(chin, QPointF(c + k, g.chinY), QPointF(jr.x() - k * 0.9, jr.y() + 12), jr, 10).mid(1);
        pts += sampleCubic(jr, QPointF(jr.x() + jawBend, jr.y() - 20), QPointF(cr.x() + 1, cr.y() + 26), cr, 12).mid(1);
        return pts;
    }

    void shortBeard()
    {
        const double c = cx();
        const QVector<QPointF> outer = lowerFace();
        const double half = g.mouthW * 0.5;
        // the upper edge runs from the ears under the cheekbones to the mouth
        QPainterPath beard;
        beard.moveTo(outer.first());
        // Pushes each point 2 percent further from a point between the eyes, which makes the beard
        // cover the face's outline. At a chin 92 units below the eyes that is about 1.8 units.
        for (const QPointF &pt : outer)
            beard.lineTo(pt + (pt - QPointF(c, g.eyeY)) * 0.02);
        beard.cubicTo(QPointF(c + g.cheekW - 16, g.noseY + 4), QPointF(c + half + 18, g.noseY + 10), QPointF(c + half + 6, g.mouthY + 2));
        beard.quadTo(QPointF(c + half * 0.6, g.mouthY + 13), QPointF(c, g.mouthY + 12));
        beard.quadTo(QPointF(c - half * 0.6, g.mouthY + 13), QPointF(c - half - 6, g.mouthY + 2));
        beard.cubicTo(QPointF(c - half - 18, g.noseY + 10), QPointF(c - g.cheekW + 16, g.noseY + 4), outer.first());
        beard.closeSubpath();
        // The colour begins fully transparent beside the ears and thickens towards the chin, so
        // the beard blends into the sideburns instead of starting at a hard edge.
        QLinearGradient grad(0, g.eyeY + 18, 0, g.chinY + 4);
        grad.setColorAt(0, withAlpha(hair.base, 0.0));
        grad.setColorAt(0.3, withAlpha(hair.base, 0.55));
        grad.setColorAt(0.6, withAlpha(hair.base, 0.92));
        grad.setColorAt(1, hair.dark);
        p.setPen(Qt::NoPen);
        p.setBrush(grad);
        p.drawPath(beard);
        p.save();
        p.setClipPath(beard);
        Scatter sc(l.id + QStringLiteral("/beard"));
        p.setBrush(withAlpha(hair.light, 0.35));
        // Forty tiny hairs in the lighter tone are thrown over a box that is larger than the
        // beard. The clip keeps those that fall inside it.
        for (int i = 0; i < 40; ++i) {
            const QPointF a(c + sc.range(-g.cheekW, g.cheekW), sc.range(g.noseY, g.chinY));
            p.drawPath(taperedStroke(sampleQuad(a, a + QPointF(1, 4), a + QPointF(0.5, 8), 4), [](double t) { return 1.4 * std::sin(M_PI * t); }));
        }
        p.restore();
        // moustache
        QPainterPath m;
        const double mh = half + 8;
        m.moveTo(c - mh, g.mouthY + 4);
        m.quadTo(c - mh * 0.6, g.mouthY - 12, c, g.mouthY - 10);
        m.quadTo(c + mh * 0.6, g.mouthY - 12, c + mh, g.mouthY + 4);
        m.quadTo(c + mh * 0.5, g.mouthY - 3, c, g.mouthY - 3);
        m.quadTo(c - mh * 0.5, g.mouthY - 3, c - mh, g.mouthY + 4);
        m.closeSubpath();
        p.setBrush(withAlpha(hair.base, 0.95));
        p.drawPath(m);
    }

    // ---------------------------------------------------------------- front hair

    void frontLocks()
    {
        // The low tail lies over the shoulder, so it is painted here in front of the clothes,
        // although the rest of that hair style was done by backHair().
        if (l.hairStyle == HairStyle::LowTail) {
            lowTail();
            return;
        }
        if (l.hairStyle != HairStyle::Long && l.hairStyle != HairStyle::Shaggy)
            return;
        if (l.fringe == Fringe::Blunt)
            return;  // the straight side locks are part of the fringe
        const double c = cx(), top = hy();
        Scatter sc(l.id + QStringLiteral("/locks"));
        for (int s : {-1, 1}) {
            QVector<QPointF> knots;
            // The locks end 30 units above the length of the back hair but not below 496, so their
            // tips stay on the canvas: a hair length of 560 gives 496.
            const double end = std::min(l.hairLength - 30, 496.0);
            // Wavy hair is made by moving the third knot outwards and the fourth inwards by the
            // same 12 units, which bends the lock into a gentle S.
            const double wave = has(Wavy) ? 12 : 0;
            knots << QPointF(c + s * (g.cheekW - 4), top - 20) << QPointF(c + s * (g.cheekW + 12), g.eyeY + 30)
                  << QPointF(c + s * (g.cheekW + 24 + wave), g.chinY + 10) << QPointF(c + s * (g.cheekW + 28 - wave), (g.chinY + end) / 2 + 20)
                  << QPointF(c + s * (g.cheekW + 40 + sc.range(0, 10)), end);
            const QVector<QPointF> spine = smoothSpine(knots);
            const double width = l.hairStyle == HairStyle::Shaggy ? 52 : 46;
            // A lock swells a little near the top and then thins to a tenth of its width, so one
            // of 46 ends at 4.6. The upper end is hidden when the fringe is painted over it.
            const QPainterPath lock = smoothClosed(taperedStroke(spine, [width](double t) {
                                                       return width * (t < 0.15 ? 0.8 + t : 1.0 - 0.9 * std::pow((t - 0.15) / 0.85, 1.8));
                                                   }).toFillPolygon());
            fillHair(lock, 0.05, true, spine.first());
        }
    }

    void lowTail()
    {
        const double c = cx();
        const double s = l.sweep >= 0 ? 1 : -1;
        const QVector<QPointF> spine = smoothSpine({QPointF(c + s * (g.cheekW - 6), g.jawY - 6), QPointF(c + s * (g.cheekW + 16), g.chinY + 30),
                                                    QPointF(c + s * (g.cheekW + 6), g.shoulderY + 10), QPointF(c + s * (g.cheekW + 20), 500)});
        const QPainterPath tail = tailPath(spine, 50);
        fillHair(tail, 0.04, true, spine.first());
        // the tie
        const QPointF at = spine[5];
        p.setPen(QPen(shade(l.accessory, 0.4), 1.4));
        p.setBrush(l.accessory);
        p.save();
        p.translate(at);
        p.rotate(20 * s);
        p.drawRoundedRect(QRectF(-20, -5, 40, 10), 4, 4);
        p.restore();
    }

    // Fills the front hair without the usual strands, then adds its own, aimed at the tips that
    // frontHairPath() recorded. Shine, combed lines and grey temples follow, all under one clip,
    // and the edge is stroked again at the end.
    void fringe()
    {
        fillHair(frontHair, 0.0, false, QPointF());
        p.save();
        p.setClipPath(frontHair);
        const double crownY = hy() - g.headR * 0.8;
        p.setPen(Qt::NoPen);
        // One strand from the crown to a tip. It starts at three tenths of the tip's distance from
        // the midline and bows outwards: for a tip 100 units to the right and no sweep, it starts
        // at 30 and its control point is at 87. It thickens on the way down and closes to a point
        // over the last 8 percent.
        auto strand = [&](QPointF tip, double width, double alpha) {
            const QPointF from(cx() + (tip.x() - cx()) * 0.3 + l.sweep * 18, crownY);
            const QPointF mid((from.x() + tip.x()) / 2 + (tip.x() - cx()) * 0.22, (from.y() + tip.y()) / 2);
            p.setBrush(withAlpha(hair.line, alpha));
            p.drawPath(taperedStroke(sampleQuad(from, mid, tip, 20), [width](double t) { return width * std::pow(t, 0.8) * (t > 0.92 ? (1 - t) / 0.08 : 1); }));
        };
        for (const QPointF &tip : strandTips)
            strand(tip, 3.0, 0.45);
        // Adds a fainter strand between neighbouring tips, ending 26 units higher. The bound
        // leaves out the last two entries, the side locks: with seven strands there are nine tips
        // and six strands in between. A plan without strands has just the two locks, and the loop
        // does not run.
        for (int i = 0; i + 1 < strandTips.size() - 2; ++i) {
            const QPointF between = (strandTips[i] + strandTips[i + 1]) / 2 - QPointF(0, 26);
            strand(between, 2.0, 0.3);
        }
        // shine: a broken band of highlights around the crown, each one laid
        // along the strands
        {
            Scatter sc(l.id + QStringLiteral("/shine"));
            // The ring is centred 34 units below the skull's centre and smaller than the skull, so
            // with headR = 112 the band of shine crosses about 56 units above that centre. Its
            // angles run from 40 to 140 degrees, over the top of the head.
            const QPointF ringC(cx() + l.sweep * 6, hy() + 34);
            const double rr = g.headR * 0.8;
            // Uses the limits from tonesFor(): very light hair shines strongest, and dark hair
            // gets the weakest glints because its shine tone already stands out.
            const double strength = l.hair.lightnessF() > 0.75 ? 0.85 : (l.hair.lightnessF() < 0.22 ? 0.42 : 0.55);
            // a faint band first, then the brighter glints on it
            QVector<QPointF> arc;
            for (int i = 0; i <= 30; ++i) {
                const double a = qDegreesToRadians(40.0 + i * 100.0 / 30);
                arc.append(ringC + QPointF(std::cos(a), -std::sin(a)) * rr);
            }
            p.setBrush(withAlpha(hair.shine, strength * 0.3));
            p.drawPath(taperedStroke(arc, [](double t) { return 16 * std::sin(M_PI * t); }));
            p.setBrush(withAlpha(hair.shine, strength));
            double a = 40.0;
            // Steps from one glint to the next by a random 5 to 11 degrees, which gives between 9
            // and 20 of them. The step must stay above zero or the loop would not end. Glints are
            // longest and widest near 90 degrees and shrink towards both ends.
            while (a < 138.0) {
                const double fade = std::sin(M_PI * (a - 40.0) / 100.0);
                const double len = (14 + 22 * fade) * sc.range(0.6, 1.2);
                const double wid = (2.5 + 4.5 * fade) * sc.range(0.6, 1.2);
                const double rad = qDegreesToRadians(a);
                const QPointF dir(std::cos(rad), -std::sin(rad));
                const QPointF mid = ringC + dir * (rr + sc.range(-3, 3));
                // Laid along the radius and not along the ring, so each glint follows the fall of
                // the hair. Three tenths of it lie above the ring and seven tenths below.
                const QPointF a0 = mid + dir * (len * 0.3), a1 = mid - dir * (len * 0.7);
                const QPointF bend(dir.y() * 3, -dir.x() * 3);
                p.drawPath(taperedStroke(sampleQuad(a0, (a0 + a1) / 2 + bend, a1, 10), [wid](double t) { return wid * std::sin(M_PI * t); }));
                a += sc.range(5.0, 11.0);
            }
        }
        if (l.fringe == Fringe::Slicked) {
            // combed back
            p.setBrush(withAlpha(hair.shine, 0.35));
            // Lines run from between the hairline's points back to just above the skull, drawn
            // together to about half their distance from the midline. Light ones come first and
            // thinner dark ones over them, which gives the combed look.
            for (int i = 0; i + 1 < plan.hairline.size(); ++i) {
                for (double t : {0.25, 0.75}) {
                    const QPointF from = plan.hairline[i] * (1 - t) + plan.hairline[i + 1] * t;
                    const QPointF to(cx() + (from.x() - cx()) * 0.55, hy() - g.headR - 6);
                    p.drawPath(taperedStroke(sampleQuad(from, QPointF(from.x() + (from.x() - cx()) * 0.2, (from.y() + to.y()) / 2), to, 16),
                                             [](double t) { return 3.2 * std::sin(M_PI * t); }));
                }
            }
            p.setBrush(withAlpha(hair.line, 0.5));
            for (int i = 0; i < plan.hairline.size(); ++i) {
                for (double t : {0.0, 0.5}) {
                    const QPointF from = i + 1 < plan.hairline.size() ? plan.hairline[i] * (1 - t) + plan.hairline[i + 1] * t : plan.hairline[i];
                    const QPointF to(cx() + (from.x() - cx()) * 0.5, hy() - g.headR - 10);
                    p.drawPath(taperedStroke(sampleQuad(from, QPointF(from.x() + (from.x() - cx()) * 0.15, (from.y() + to.y()) / 2), to, 16),
                                             [](double t) { return 2.4 * std::sin(M_PI * t); }));
                }
            }
        }
        if (has(GreyTemples)) {
            p.setBrush(withAlpha(QColor(196, 198, 206), 0.55));
            for (int side : {-1, 1}) {
                // Nine fine grey strokes on each side climb from beside the eye to the temple,
                // each a little further out and up than the last. They are still under the hair's
                // clip, so none falls on the skin.
                for (int k = 0; k < 9; ++k) {
                    const QPointF a(cx() + side * (g.cheekW + 2 + k * 2.5), g.eyeY - 2 - k * 4);
                    const QPointF b(cx() + side * (g.cheekW - 4 + k * 1.5), hy() - 30 - k * 3);
                    p.drawPath(taperedStroke(sampleQuad(a, QPointF(a.x() + side * 5, (a.y() + b.y()) / 2), b, 12),
                                             [](double t) { return 1.3 * std::sin(M_PI * t); }));
                }
            }
        }
        p.restore();
        // The clip is gone now, and the edge is drawn once more because strands and shine have
        // been painted over the inner half of the first outline.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(withAlpha(hair.line, 0.95), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(fringeEdge);
        if (l.hairStyle == HairStyle::Short && !(l.female))
            p.drawPath(frontHair);  // short hair is its own outline on top
    }

    // ---------------------------------------------------------------- accessories

    void accessories()
    {
        const double c = cx(), top = hy();
        if (has(Flower)) {
            const QPointF at(c + 100 * (l.sweep >= 0 ? 1 : -1), top - 70);
            // Three blossoms of falling size: radii 17, 14 and 11. The extra lift of 30 for the
            // third puts them at heights 0, 22 and 14, so they form a cluster and not a straight
            // row.
            for (int k = 0; k < 3; ++k)
                flower(at + QPointF(k * 18 * (l.sweep >= 0 ? 1 : -1), k * 22 - (k == 2 ? 30 : 0)), 17 - k * 3);
            // hanging strings of beads
            p.setPen(QPen(withAlpha(shade(l.accessory, 0.3), 0.9), 1.4));
            for (int k = 0; k < 3; ++k) {
                const QPointF a = at + QPointF(6 + k * 8, 14);
                p.drawLine(a, a + QPointF(2, 40 + k * 10));
                p.setBrush(tint(l.accessory, 0.4));
                p.drawEllipse(a + QPointF(2, 44 + k * 10), 3.5, 3.5);
            }
        }
        if (has(Ribbon)) {
            // With twin tails a bow covers the root of each tail, near the start of the spines in
            // twinTails(). Other styles wear a single bow at the upper left.
            if (l.hairStyle == HairStyle::TwinTails) {
                for (int s : {-1, 1})
                    bow(QPointF(c + s * (g.headR * 0.78), top - g.headR * 0.5), 20, l.accessory);
            } else {
                bow(QPointF(c - 84, top - 80), 18, l.accessory);
            }
        }
        if (has(Hairpin)) {
            // Opposite to the side the fringe sweeps to, and so opposite to the flower, which lets
            // a look wear both without overlap.
            const double s = l.sweep >= 0 ? -1 : 1;
            p.setPen(QPen(shade(l.accessory, 0.4), 1.2));
            p.setBrush(l.accessory);
            for (int k = 0; k < 2; ++k)
                p.drawPath(strip(QPointF(c + s * (60 + k * 6), top - 36 + k * 12), QPointF(c + s * (90 + k * 6), top - 52 + k * 12), 5));
        }
        if (has(Circlet)) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(QColor(222, 184, 90), 3.5));
            // The middle of the curve lies halfway between the ends at hy() - 30 and the control
            // point at hy() - 74, which is hy() - 52. The stone hangs at hy() - 50, on the band.
            p.drawPath(quadPath(QPointF(c - g.cheekW - 6, hy() - 30), QPointF(c, hy() - 74), QPointF(c + g.cheekW + 6, hy() - 30)));
            gemDrop(QPointF(c, hy() - 50), 7);
        }
        if (has(Earrings)) {
            for (int s : {-1, 1}) {
                const QPointF at(c + s * (g.cheekW + 2), g.eyeY + 44);
                // Skips an earring whose hook would lie under the front hair. Accessories are
                // painted after the hair, so it would otherwise appear on top of a lock. The two
                // sides are tested separately.
                if (frontHair.contains(at))
                    continue;
                p.setPen(QPen(shade(l.accessory, 0.4), 1.2));
                p.drawLine(at, at + QPointF(0, 10));
                gemDrop(at + QPointF(0, 16), 5);
            }
        }
    }

    void flower(QPointF at, double r)
    {
        p.setPen(QPen(shade(l.accessory, 0.35), 1.2));
        QRadialGradient grad(at, r);
        grad.setColorAt(0, tint(l.accessory, 0.7));
        grad.setColorAt(1, l.accessory);
        p.setBrush(grad);
        for (int k = 0; k < 5; ++k) {
            const double a = qDegreesToRadians(k * 72.0 - 90.0);
            p.drawEllipse(QPointF(at.x() + r * 0.55 * std::cos(a), at.y() + r * 0.55 * std::sin(a)), r * 0.5, r * 0.5);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(250, 214, 110));
        p.drawEllipse(at, r * 0.25, r * 0.25);
    }

    void finish()
    {
        // The darkening starts at 0.62 of 380, about 236 units from the centre, and before that
        // the first stop's zero opacity holds. The lower corners are some 374 units away and get
        // nearly the full tone. It comes last, so it also falls on the shoulders.
        QRadialGradient vignette(QPointF(256, 240), 380);
        vignette.setColorAt(0.62, withAlpha(l.backdropDark, 0));
        vignette.setColorAt(1, withAlpha(shade(l.backdropDark, 0.4), 0.45));
        p.setPen(Qt::NoPen);
        p.setBrush(vignette);
        p.drawRect(QRectF(0, 0, kSide, kSide));
    }
};

}  // namespace

// Entry point: returns a square picture with size pixels to a side. The size must be positive,
// because a QImage without pixels is null and no painter can be opened on it.
QImage paintPortrait(const PortraitLook &look, int size)
{
    // Premultiplied alpha suits the many translucent layers blended here. The white fill gives the
    // new image's undefined memory a known content before painting starts.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // From here on the painter works in canvas units, so the same drawing code serves any size:
    // 256 pixels gives a scale of 0.5.
    painter.scale(size / kSide, size / kSide);
    PortraitPainter(painter, look).paint();
    // Closes the painter before the image is converted and before it goes out of scope, since a
    // QPainter must not outlive the image it paints on. The RGB32 result has no alpha channel.
    painter.end();
    return image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace pictures
