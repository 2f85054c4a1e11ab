#pragma once
// The game's one source of chance: the platform's random device, which a seeded run fixes and
// a normal run draws fresh. Nothing reseeds it, so two draws in the same second still differ.
#include "engine/base/Platform.h"

// A non-negative draw over the whole int range; take it modulo the number of choices.
inline int randomDraw() {
    return static_cast<int>(engine::platform().randomDevice() & 0x7fffffffu);
}
