/*
 * Cross-casts a controller to its pilot side; null gives null.
 */
#include "world/DVPilot.h"

#include "core/Controler.h"

TDVPilot* PilotOf(TControler* controler) {
    return dynamic_cast<TDVPilot*>(controler);
}
