#pragma once
// A 32-bit linear congruential generator: state := state * 134775813 + 1 (mod 2^32).
// The game's process-wide generator (core/Random.h) and the scene engine's own
// frame-driven generator are both of this kind.

#include <cstdint>

class TRandomGenerator {
public:
    explicit TRandomGenerator(uint32_t seed = 0) : Seed(seed) {}

    uint32_t Seed;

    // A uniform real in [0, 1): the new state divided by 2^32.
    double Random() {
        Next();
        return Seed * (1.0 / 4294967296.0);
    }
    // A uniform integer in [0, n): the high 32 bits of the new state times n.
    // n <= 0 gives 0 after advancing the state.
    int32_t RandomInt(int32_t n) {
        Next();
        if (n <= 0) return 0;
        return static_cast<int32_t>((static_cast<uint64_t>(Seed) * static_cast<uint32_t>(n)) >> 32);
    }

private:
    void Next() { Seed = Seed * 134775813u + 1u; }
};

// The scene engine's generator: particle dispersion, debris bounces and other
// frame-driven randomness draw from it, never from the game's.
TRandomGenerator& SceneRandom();
