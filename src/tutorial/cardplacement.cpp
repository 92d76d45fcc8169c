/*
 * Tries the right, left, top and bottom of the target in that order and takes the first side where
 * the card and its gap fit. It works purely on the given sizes, with no state.
 */
#include "tutorial/cardplacement.h"

#include <algorithm>

namespace {

constexpr int kEdgeNear = 16;  // left and top
constexpr int kEdgeFar = 17;   // right and bottom
constexpr int kGap = 18;       // between the hole and the card

}  // namespace

QPoint placeCard(const QSize &overlay, const QSize &card, const QRect &target)
{
    const int W = overlay.width();
    const int H = overlay.height();
    const int w = card.width();
    const int h = card.height();
    // std::clamp needs an upper bound no lower than its lower one, hence the max for a card too
    // big for the overlay. With W = 1000 and w = 320, xmax is 663; with W = 300 it is 16.
    const int xmax = std::max(kEdgeNear, W - kEdgeFar - w);
    const int ymax = std::max(kEdgeNear, H - kEdgeFar - h);
    const auto clampX = [xmax](int x) { return std::clamp(x, kEdgeNear, xmax); };
    const auto clampY = [ymax](int y) { return std::clamp(y, kEdgeNear, ymax); };
    const int centredX = clampX((W - 1) / 2 - w / 2);

    if (target.isEmpty())
        return {centredX, clampY((H - 1) / 2 - h / 2)};

    // QRect's right() and bottom() are the inclusive edges.
    const int L = target.left();
    const int T = target.top();
    const int R = target.right();
    const int B = target.bottom();
    const int besideY = clampY((T + B) / 2 - h / 2);
    const int overX = clampX((L + R) / 2 - w / 2);

    if (R + kGap + w <= W - kEdgeFar)
        return {R + kGap, besideY};
    if (L - kGap - w >= kEdgeNear)
        return {L - kGap - w, besideY};
    // The test already keeps the top margin; the min pulls the card up when the target lies below
    // the overlay.
    if (T - kGap - h >= kEdgeNear)
        return {overX, std::min(T - kGap - h, ymax)};
    if (B + kGap + h <= H - kEdgeFar)
        return {overX, clampY(B + kGap)};
    // No side has room, so here the card may cover part of the target.
    return {centredX, kEdgeNear};
}
