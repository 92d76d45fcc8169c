#pragma once

class QColor;
class QPainter;

// Procedural texture painters. Each fills the whole w x h picture behind the
// painter from a base colour and an intensity c; the random generator of every
// painter is seeded from the picture size, so the same arguments always give
// the same pixels. The painter is expected to be open with antialiasing on;
// each painter leaves it with whatever pen and brush its last step set.

// Paper grain (mist): a diagonal gradient, five soft blobs and short fibres.
void themePaintPaper(QPainter &painter, int w, int h, const QColor &base, int c);

// Planks and wood grain (bookcase).
void themePaintWood(QPainter &painter, int w, int h, const QColor &base, int c);

// Night sky (starry). Mode 2 draws the full sky with nebulae, haze and
// sparkles; any other mode (0 is used) a sparse field of small stars.
void themePaintStars(QPainter &painter, int w, int h, const QColor &base, int c, int mode);

// Arcane runes: strokes along a button, a rune ring in the middle of a card,
// and a large rune circle with glows for page backgrounds and previews.
void themePaintRuneEdge(QPainter &painter, int w, int h, const QColor &base, const QColor &accent, int c);
void themePaintRuneCorner(QPainter &painter, int w, int h, const QColor &base, const QColor &accent, int c);
void themePaintRuneCircle(QPainter &painter, int w, int h, const QColor &base, const QColor &accent, int c);
