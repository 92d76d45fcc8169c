#pragma once

#include <QImage>
#include <QPixmap>

// The sign-in card's emblem: the source drawn over a square of 64 logical
// pixels with rounded corners (radius 0.22 of the side). Above a device pixel
// ratio of 1 the square has round(64 × ratio) device pixels and carries that
// ratio. A null source gives a null picture.
QPixmap roundedAuthIcon(const QImage &source, qreal devicePixelRatio);

// The emblem from the compiled-in picture at the primary screen's ratio; a
// null picture when the picture is not in the program.
QPixmap authIconPixmap();

inline constexpr int kAuthIconSide = 64;
