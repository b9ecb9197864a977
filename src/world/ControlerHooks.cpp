/*
 * Keeps one hook set for all callers, built when first asked for.
 */
#include "world/ControlerHooks.h"

TDVControlerHooks& DVControlerHooks() {
    static TDVControlerHooks hooks;
    return hooks;
}
