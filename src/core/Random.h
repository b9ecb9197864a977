#pragma once
// The game's process-wide random generator. Everything that runs inside a world
// step draws from it; the world resets it to seed 0 at every mission load, so a
// mission's random sequence repeats.

#include "engine/base/RandomGenerator.h"

// The generator itself (state and draws).
TRandomGenerator& GameRandom();
// Sets the state (0 at every mission load).
inline void SetRandSeed(uint32_t seed) {
    GameRandom().Seed = seed;
}
// A uniform real in [0, 1).
inline double Random() {
    return GameRandom().Random();
}
// A uniform integer in [0, n).
inline int32_t RandomInt(int32_t n) {
    return GameRandom().RandomInt(n);
}
