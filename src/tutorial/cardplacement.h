#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the tour card goes, in the overlay's coordinates: beside, above or
// below the spotlighted rectangle, whichever fits first, and never closer than
// 16 pixels to the overlay's left and top edges or 17 to its right and bottom
// edges while the overlay is large enough. An empty target centres the card.
QPoint placeCard(const QSize &overlay, const QSize &card, const QRect &target);
