#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the main window opens: 90 % of the screen's available area, at most
// 1180 x 820, centred. The position is computed from that size even when the
// window's minimum size then makes the window larger.
struct WindowPlacement
{
    QSize size;
    QPoint topLeft;
};

WindowPlacement initialWindowPlacement(const QRect &available);
