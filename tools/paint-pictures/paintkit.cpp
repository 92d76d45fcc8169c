/*
 * Gives the painters their colour, number and curve helpers. The samplers turn a Bézier curve into
 * points, which taperedStroke widens into a filled outline, while the smooth functions run a curve
 * through points already chosen. Only Scatter keeps state, so its results depend on the order of
 * calls; the rest work from their arguments alone.
 */
#include "paintkit.h"

#include <QtMath>

namespace pictures {

QColor mix(const QColor &a, const QColor &b, double t)
{
    const double s = 1.0 - t;
    return QColor(qBound(0, qRound(a.red() * s + b.red() * t), 255),
                  qBound(0, qRound(a.green() * s + b.green() * t), 255),
                  qBound(0, qRound(a.blue() * s + b.blue() * t), 255),
                  qBound(0, qRound(a.alpha() * s + b.alpha() * t), 255));
}

QColor shade(const QColor &c, double t)
{
    // Black takes the colour's own alpha, so the blend darkens without changing transparency.
    return mix(c, QColor(0, 0, 0, c.alpha()), t);
}

QColor tint(const QColor &c, double t)
{
    return mix(c, QColor(255, 255, 255, c.alpha()), t);
}

QColor withAlpha(const QColor &c, double alpha)
{
    // Replaces the old alpha and does not multiply it: 0.45 gives 115 whatever c had.
    QColor out = c;
    out.setAlpha(qBound(0, qRound(alpha * 255), 255));
    return out;
}

Scatter::Scatter(const QString &seed)
{
    quint64 h = 1469598103934665603ull;
    const QByteArray bytes = seed.toUtf8();
    for (const char c : bytes) {
        // The cast matters for non-ASCII seeds: where char is signed, a byte above 127 would
        // extend its sign into the upper bits and change the stream.
        h ^= quint8(c);
        h *= 1099511628211ull;
    }
    m_state = h;
}

double Scatter::unit()
{
    quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // Keeps the top 53 bits, as many as a double holds exactly, so the result cannot round up to
    // 1.
    return double(z >> 11) / double(1ull << 53);
}

double Scatter::range(double low, double high)
{
    return low + (high - low) * unit();
}

QVector<QPointF> sampleCubic(QPointF p0, QPointF p1, QPointF p2, QPointF p3, int segments)
{
    QVector<QPointF> out;
    out.reserve(segments + 1);
    for (int i = 0; i <= segments; ++i) {
        // segments must be at least 1, as it divides here. Steps are even in t, not in distance
        // along the curve.
        const double t = double(i) / segments;
        const double u = 1.0 - t;
        out.append(p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t));
    }
    return out;
}

QVector<QPointF> sampleQuad(QPointF p0, QPointF p1, QPointF p2, int segments)
{
    QVector<QPointF> out;
    out.reserve(segments + 1);
    for (int i = 0; i <= segments; ++i) {
        const double t = double(i) / segments;
        const double u = 1.0 - t;
        out.append(p0 * (u * u) + p1 * (2 * u * t) + p2 * (t * t));
    }
    return out;
}

QPainterPath taperedStroke(const QVector<QPointF> &points, const std::function<double(double)> &width)
{
    QPainterPath path;
    const int n = int(points.size());
    if (n < 2)
        return path;
    QVector<QPointF> left, right;
    left.reserve(n);
    right.reserve(n);
    for (int i = 0; i < n; ++i) {
        // The direction comes from the neighbours on both sides, or from one side at the ends.
        // Where they coincide it stays near zero, and the outline pinches to the point itself.
        const QPointF a = points[qMax(0, i - 1)];
        const QPointF b = points[qMin(n - 1, i + 1)];
        QPointF d = b - a;
        const double len = qSqrt(d.x() * d.x() + d.y() * d.y());
        if (len > 1e-9)
            d /= len;
        const QPointF normal(-d.y(), d.x());
        const double half = 0.5 * width(double(i) / (n - 1));
        left.append(points[i] + normal * half);
        right.append(points[i] - normal * half);
    }
    path.moveTo(left.first());
    for (int i = 1; i < n; ++i)
        path.lineTo(left[i]);
    // Coming back along the other side keeps the outline from crossing itself.
    for (int i = n - 1; i >= 0; --i)
        path.lineTo(right[i]);
    path.closeSubpath();
    return path;
}

namespace {

void catmullSegment(QPainterPath &path, QPointF p0, QPointF p1, QPointF p2, QPointF p3)
{
    // The path must already stand at p1, since cubicTo starts from the current position.
    const QPointF c1 = p1 + (p2 - p0) / 6.0;
    const QPointF c2 = p2 - (p3 - p1) / 6.0;
    path.cubicTo(c1, c2, p2);
}

}  // namespace

QPainterPath smoothClosed(const QVector<QPointF> &points)
{
    QPainterPath path;
    const int n = int(points.size());
    if (n < 3)
        return path;
    path.moveTo(points[0]);
    // Adding n keeps the index from going negative: with 4 points, i = 0 takes point 3 as its
    // predecessor.
    for (int i = 0; i < n; ++i)
        catmullSegment(path, points[(i - 1 + n) % n], points[i], points[(i + 1) % n], points[(i + 2) % n]);
    path.closeSubpath();
    return path;
}

void smoothThrough(QPainterPath &path, const QVector<QPointF> &points, bool moveToFirst)
{
    const int n = int(points.size());
    if (n < 2)
        return;
    if (moveToFirst)
        path.moveTo(points[0]);
    else
        path.lineTo(points[0]);
    for (int i = 0; i + 1 < n; ++i)
        catmullSegment(path, points[qMax(0, i - 1)], points[i], points[i + 1], points[qMin(n - 1, i + 2)]);
}

}  // namespace pictures
