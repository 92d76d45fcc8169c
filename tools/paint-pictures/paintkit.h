#pragma once

// Small drawing aids shared by the portrait and icon painters: colour mixing,
// a seeded scatter source, sampled curves and tapered strokes.

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <QVector>

#include <functional>

namespace pictures {

// Linear blend of two colours (alpha included); t = 0 gives a, t = 1 gives b.
QColor mix(const QColor &a, const QColor &b, double t);
QColor shade(const QColor &c, double t);   // towards black
QColor tint(const QColor &c, double t);    // towards white
QColor withAlpha(const QColor &c, double alpha);

// A reproducible stream of numbers seeded by a text (FNV-1a into splitmix64),
// the same on every machine and in every run.
class Scatter
{
public:
    explicit Scatter(const QString &seed);
    double unit();                          // [0, 1)
    double range(double low, double high);  // [low, high)

private:
    quint64 m_state;
};

// Points along a cubic Bézier curve, both ends included.
QVector<QPointF> sampleCubic(QPointF p0, QPointF p1, QPointF p2, QPointF p3, int segments = 24);
QVector<QPointF> sampleQuad(QPointF p0, QPointF p1, QPointF p2, int segments = 24);

// A filled outline around a polyline whose width follows width(t), t running
// from 0 at the first point to 1 at the last: lashes, brows, strands.
QPainterPath taperedStroke(const QVector<QPointF> &points, const std::function<double(double)> &width);

// A smooth closed outline through the given points (Catmull-Rom).
QPainterPath smoothClosed(const QVector<QPointF> &points);
// A smooth open curve through the given points, appended to path.
void smoothThrough(QPainterPath &path, const QVector<QPointF> &points, bool moveToFirst);

}  // namespace pictures
