#pragma once

// The program's emblem: an open book whose red thread runs off the page like a
// brush stroke, on a rounded ink-blue tile.

#include <QImage>
#include <QList>

namespace pictures {

// The window icon sizes the program loads, smallest first.
const QList<int> &appIconSizes();

// The window icon at size x size pixels: the tile with transparent corners,
// drawn for that size (small sizes drop the fine detail).
QImage paintAppIcon(int size);

// The sign-in page's emblem: the same picture filling the whole square, since
// the page rounds its corners itself.
QImage paintAuthIcon(int size);

}  // namespace pictures
