// Airplane type files with equipment: "a.type" and a missile type "m.type" served from memory
// (other names from the game's data: models, the shipped missile types), loaded as an airplane
// of a world with everything the game registers, written back and read again, then flown for two
// seconds against an enemy with every weapon group fired, flares dropped and the extinguisher
// used. No input may crash, hang, overflow or turn the flight into NaNs; bad input ends in one of
// the game's errors.

#include "FuzzWorld.h"
#include "world/DVAirplane.h"
#include "world/DravexEngine.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SplitMemoryFiles(std::string_view(reinterpret_cast<const char*>(data), size), {"a.type", "m.type"});
    TDravexEngine world;
    SetUpFuzzWorld(world);
    world.Settings().SetOptions(TStringList{"Difficulty=2", "Speed=0"});
    world.ApplyOptions();
    TDVAirplane* me = nullptr;
    TDVAirplane* enemy = nullptr;
    try {
        me = world.LoadAirplane(
            TStringList{"Type=a.type", "Name=Player", "Team=0", "Position=0,0,1500", "Velocity=250,0,0"});
        enemy =
            world.LoadAirplane(TStringList{"Type=a.type", "Name=Red 1", "Team=1", "Position=1500,0,1500",
                                           "Velocity=-250,0,0", "Order=EngageTarget", "OrderParam=Player"});
        // What the airplane writes reads back.
        TStringList written;
        me->SaveToStrings(written);
        TDVAirplane* copy =
            world.LoadAirplane(TStringList{"Type=a.type", "Name=Copy", "Team=0", "Position=0,500,1500"});
        copy->LoadFromStrings(written);
    } catch (const EDravexError&) {
        world.Clear();
        return 0;
    }
    me->Target = enemy;
    enemy->Target = me;
    world.Start();
    try {
        for (int step = 0; step < 200 && world.State() == TGameState::Running; ++step) {
            if (world.FindMobile("Player") == me) {
                if (step % 50 == 0) me->CycleWeapons(true);
                me->Fire(step % 2 == 0);
                if (step % 10 == 0) me->DropDecoy();
                if (step % 30 == 0) me->FireControl();
            }
            world.Progress(0.01);
        }
    } catch (const EDravexError&) {
        // A voice set or model the input names and the game's data does not hold.
    }
    CheckFlightFinite(world);
    world.Clear();
    return 0;
}
