#pragma once

#include "story/setup/setuprandom.h"

#include <QList>
#include <QString>

namespace Content {

// One built-in story opening. A seed is known by its position in
// randomSeeds(): the set-up draft stores that position, so the order of the
// rows must never change.
struct StorySeed
{
    QString persona;  // who the player is
    QString world;    // the world, with one thing wrong in it
    QString goal;     // what the player cannot let go of
    QString title;    // the cover title while the form still holds the seed
    QString tags;     // three tags joined by " · "
    QString blurb;    // the backdrop text, in the second person
};

// The 26 built-in seeds, always in the same order.
QList<StorySeed> randomSeeds();

}  // namespace Content

// Draws a seed position below count. When count > 1 the result never equals
// lastIndex, and every other position is equally likely. -1 when count < 1.
int drawSeedIndex(int count, int lastIndex, const RandomBelow &below = globalRandomBelow());
