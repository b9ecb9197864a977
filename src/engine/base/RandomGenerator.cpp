/*
 * Keeps one shared generator, built on first use from a fixed seed.
 */
#include "engine/base/RandomGenerator.h"

TRandomGenerator& SceneRandom() {
    static TRandomGenerator generator(0x2545F491u);
    return generator;
}
