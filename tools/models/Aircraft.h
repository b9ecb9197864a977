#pragma once
// The generated models. Axes are the airplane frame: nose along +z, top along +y,
// left wing along +x; one unit is about one metre.

#include "engine/scene/File3DS.h"

// The player's and friends' fighter ("Kestrel.3ds"), about 15 units long.
T3DSModel MakeKestrel(float detail = 1);
// The enemies' fighter ("Vulture.3ds"), about 15 units long.
T3DSModel MakeVulture(float detail = 1);
// The medium-range missile ("aaram.3ds"), 3.6 units long.
T3DSModel MakeAaram(float detail = 1);
// The short-range missile ("aim9.3ds"), 3 units long.
T3DSModel MakeAim9(float detail = 1);
// The hoop's gate ("gate.3ds"): a ring of radius 1 in the x-y plane, facing +z.
T3DSModel MakeGate();
