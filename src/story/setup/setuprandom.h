#pragma once

#include <functional>

// A source of uniform draws: given n > 0 it returns one of 0 .. n-1, each with
// the same chance. The set-up draws (seeds, names, ages) take one, so tests can
// replay a fixed sequence while the program uses the system-seeded generator.
using RandomBelow = std::function<int(int)>;

// The process-wide, system-seeded generator as a RandomBelow.
RandomBelow globalRandomBelow();
