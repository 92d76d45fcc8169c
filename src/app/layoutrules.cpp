/*
 * Computes positions and key decisions from the arguments alone.
 */
#include "app/layoutrules.h"

#include <algorithm>
#include <cmath>

int heroBannerHeight(int width)
{
    // std::lround rounds halves away from zero: 630 -> 157.5 -> 158.
    return std::max(158, int(std::lround(width * 0.25)));
}

QPoint navDotPosition(int tabWidth)
{
    // A tab 80 wide puts the dot at x = 68; below 12 it stays at 0.
    return QPoint(std::max(0, tabWidth - 12), 5);
}

QPoint chatBannerPosition(const QRect &hostGlobal, const QSize &banner, bool visible)
{
    const int x = hostGlobal.left() + (hostGlobal.width() - banner.width()) / 2;
    // With the host's top at 100 and a banner 60 high, y is 112 visible and 28 hidden.
    const int y = visible ? hostGlobal.top() + 12 : hostGlobal.top() - banner.height() - 12;
    return QPoint(x, y);
}

bool isSendKey(int key, Qt::KeyboardModifiers modifiers)
{
    return (key == Qt::Key_Return || key == Qt::Key_Enter) && !(modifiers & Qt::ShiftModifier);
}
