/*
 * Paints the emblem as shapes at the exact pixel size asked for, instead of scaling one picture
 * down. Both public painters go through paintSquare, which clears an image and gives paintEmblem a
 * painter on it; the tile flag picks the rounded or the full ground. The layers go down back to
 * front, from ground through page block, pages, spine and thread to the bead, so moving a step
 * changes what covers what. Coordinates are fractions of the side, and two size limits drop detail
 * that would blur.
 */
#include "iconpainter.h"

#include "paintkit.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace pictures {
namespace {

const QColor kInkLight(48, 96, 140);
const QColor kInkDeep(20, 42, 70);
const QColor kPaper(248, 241, 226);
const QColor kPaperShade(214, 200, 176);
const QColor kThread(214, 62, 52);
const QColor kGold(236, 190, 92);

// Draws the emblem into a square of side s at the origin. tile: the rounded
// tile with transparent corners (window icons) or a full square (sign-in).
void paintEmblem(QPainter &p, double s, bool tile)
{
    const bool small = s < 30;   // 16 and 24: shapes only
    const bool medium = s < 60;  // 32 and 48: no page lines
    p.setRenderHint(QPainter::Antialiasing, true);

    // tile
    QPainterPath ground;
    if (tile) {
        // At 256 the inset is 7.68 and the corner radius 56.32. A small tile has no inset, so it
        // keeps its few pixels for the picture.
        const double inset = small ? 0 : s * 0.03;
        ground.addRoundedRect(QRectF(inset, inset, s - 2 * inset, s - 2 * inset), s * 0.22, s * 0.22);
    } else {
        ground.addRect(QRectF(0, 0, s, s));
    }
    QLinearGradient ink(0, 0, s, s);
    ink.setColorAt(0, kInkLight);
    ink.setColorAt(1, kInkDeep);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(ground);
    if (!small) {
        p.save();
        // The glow is drawn as a full square, so without this clip it would tint the transparent
        // corners. The restore below lifts the clip again for the book and thread.
        p.setClipPath(ground);
        QRadialGradient glow(QPointF(s * 0.35, s * 0.2), s * 0.7);
        glow.setColorAt(0, withAlpha(QColor(255, 255, 255), 0.18));
        glow.setColorAt(1, withAlpha(QColor(255, 255, 255), 0));
        p.setBrush(glow);
        p.drawRect(QRectF(0, 0, s, s));
        p.restore();
    }

    auto at = [s](double x, double y) { return QPointF(x * s, y * s); };

    // the open book: two pages bowed up from the spine, the page block under them
    const double spineTop = 0.52, spineBottom = 0.80, outer = small ? 0.12 : 0.15;
    if (!small) {
        QPainterPath block;
        block.moveTo(at(0.5, spineBottom + 0.035));
        block.quadTo(at(0.33, spineBottom - 0.03), at(outer, spineBottom - 0.02));
        block.lineTo(at(outer, spineBottom - 0.06));
        block.lineTo(at(1 - outer, spineBottom - 0.06));
        block.lineTo(at(1 - outer, spineBottom - 0.02));
        block.quadTo(at(0.67, spineBottom - 0.03), at(0.5, spineBottom + 0.035));
        block.closeSubpath();
        p.setBrush(kPaperShade);
        p.drawPath(block);
    }
    for (int side : {-1, 1}) {
        // The right page is the left one mirrored about x = 0.5: above the small sizes the edges
        // are 0.15 and 0.85, the bend points 0.32 and 0.68.
        const double edge = side < 0 ? outer : 1 - outer;
        const double mid = 0.5 + side * 0.18;
        QPainterPath page;
        page.moveTo(at(0.5, spineBottom));
        page.lineTo(at(0.5, spineTop));
        page.quadTo(at(mid, spineTop - 0.08), at(edge, spineTop - 0.04));
        page.lineTo(at(edge, spineBottom - 0.05));
        page.quadTo(at(mid, spineBottom - 0.1), at(0.5, spineBottom));
        page.closeSubpath();
        QLinearGradient paper(at(0.5, 0), at(edge, 0));
        paper.setColorAt(0, side < 0 ? mix(kPaper, kPaperShade, 0.55) : mix(kPaper, kPaperShade, 0.3));
        paper.setColorAt(0.25, kPaper);
        paper.setColorAt(1, side < 0 ? kPaper : mix(kPaper, kPaperShade, 0.2));
        p.setBrush(paper);
        p.drawPath(page);
        if (!medium) {
            // lines of writing
            p.setPen(QPen(withAlpha(kInkLight, 0.45), s * 0.012, Qt::SolidLine, Qt::RoundCap));
            for (int k = 0; k < 4; ++k) {
                const double y0 = spineTop + 0.05 + k * 0.045;
                const double inner = 0.5 + side * 0.05, far = edge - side * 0.05;
                QPainterPath line;
                line.moveTo(at(inner, y0));
                line.quadTo(at((inner + far) / 2, y0 - 0.05), at(far, y0 + 0.01 - (k == 3 ? 0 : 0)));
                if (!(side > 0 && k == 3))
                    p.drawPath(line);
            }
            // The writing needs a pen, but the shapes after it are fills and would gain an outline
            // if it stayed set.
            p.setPen(Qt::NoPen);
        }
    }
    if (!small) {
        p.setPen(QPen(withAlpha(kPaperShade.darker(130), 0.9), std::max(1.0, s * 0.008)));
        p.drawLine(at(0.5, spineTop), at(0.5, spineBottom));
        p.setPen(Qt::NoPen);
    }

    // the thread: out of the spine and up like one stroke of a brush
    const QVector<QPointF> thread = sampleCubic(at(0.5, spineTop + 0.04), at(0.40, 0.30), at(0.78, 0.40), at(0.76, 0.12), 48);
    const double base = s * (small ? 0.07 : 0.055);
    p.setBrush(kThread);
    // The width starts at 0.75 of base, swells to 1.35 near t = 0.38 and is back at 0.75 by t =
    // 0.77. From 0.8 on the second factor falls from 1 to 0.2, so the tip ends at 0.15 of base,
    // under the bead.
    p.drawPath(taperedStroke(thread, [base](double t) { return base * (0.75 + 0.6 * std::sin(M_PI * std::min(1.0, t * 1.3))) * (t > 0.8 ? (1.0 - t) / 0.2 * 0.8 + 0.2 : 1.0); }));
    if (!medium) {
        // the dry edge of the brush
        p.setBrush(withAlpha(QColor(255, 190, 170), 0.35));
        QVector<QPointF> inner;
        for (const QPointF &pt : thread)
            inner.append(pt + QPointF(-s * 0.008, -s * 0.004));
        // Takes points 6 to 35 of the 49, so the streak stays clear of both ends; the sine brings
        // its width to zero at each end.
        p.drawPath(taperedStroke(inner.mid(6, 30), [s](double t) { return s * 0.012 * std::sin(M_PI * t); }));
    }
    // a bead of gold where the thread ends
    const QPointF end = thread.last();
    const double r = s * (small ? 0.06 : 0.045);
    p.setBrush(kGold);
    p.drawEllipse(end, r, r);
    if (!small) {
        p.setBrush(withAlpha(QColor(255, 255, 255), 0.7));
        p.drawEllipse(end + QPointF(-r * 0.35, -r * 0.35), r * 0.3, r * 0.3);
    }
}

QImage paintSquare(int size, bool tile)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the corners outside the tile are never painted.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintEmblem(painter, size, tile);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

const QList<int> &appIconSizes()
{
    static const QList<int> sizes{16, 24, 32, 48, 64, 128, 256, 512};
    return sizes;
}

QImage paintAppIcon(int size)
{
    return paintSquare(size, true);
}

QImage paintAuthIcon(int size)
{
    return paintSquare(size, false);
}

}  // namespace pictures
