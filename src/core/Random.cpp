/*
 * Hands all callers the same generator, constructed with 0 on first call.
 */
#include "core/Random.h"

TRandomGenerator& GameRandom() {
    static TRandomGenerator generator(0);
    return generator;
}
