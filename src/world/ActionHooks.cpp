/*
 * Hands out one hook set, built empty on first use.
 */
#include "world/ActionHooks.h"

TDVActionHooks& DVActionHooks() {
    static TDVActionHooks hooks;
    return hooks;
}
