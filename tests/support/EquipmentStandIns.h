#pragma once
// Tests of the layers below the equipment (the world, the pilots) link without the game's
// equipment classes. The classes the shipped type files name then stand in as plain equipment
// (no weapons), so that the shipped airplanes load there too.

#include "world/DVEquipment.h"

#include <memory>

// Registers the stand-ins for the names not registered yet (real classes are kept).
inline void RegisterEquipmentStandIns() {
    for (const char* name : {"TDVEqptGun", "TDVEqptMissile", "TDVEqptGuidedMissile", "TDVEqptDecoyLauncher",
                             "TDVEqptDamageControl", "TDVEqptInstruments"})
        if (!FindEquipmentClass(name))
            RegisterEquipmentClass(name, typeid(TDVEquipment),
                                   [] { return std::make_unique<TDVEquipment>(); });
}
