#include "app/windowgeometry.h"

#include <algorithm>
#include <cmath>

WindowPlacement initialWindowPlacement(const QRect &available)
{
    const int width = std::min(int(std::floor(available.width() * 0.9)), 1180);
    const int height = std::min(int(std::floor(available.height() * 0.9)), 820);
    // QRect's right() and bottom() are inclusive, so this is the pixel centre.
    const int cx = (available.left() + available.right()) / 2;
    const int cy = (available.top() + available.bottom()) / 2;
    return {QSize(width, height), QPoint(cx - width / 2, cy - height / 2)};
}
