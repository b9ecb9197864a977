// Whole missions: the mission "main.mis", the type files "a.type" and "b.type" and a file "c.inc"
// for the "load" action served from memory (other names from the game's data: its airplane and
// missile types, models, voices), loaded into a world with everything the game registers (the
// pilots, the equipment, the mission script's events, conditions, actions, bonuses and hoops)
// and flown for three seconds. No input may crash, hang, overflow or turn the flight into NaNs;
// bad input ends in one of the game's errors.

#include "FuzzWorld.h"
#include "core/ScriptReader.h"
#include "world/DVAirplane.h"
#include "world/DravexEngine.h"
#include "world/SectionKeysCheck.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SplitMemoryFiles(std::string_view(reinterpret_cast<const char*>(data), size),
                     {"main.mis", "a.type", "b.type", "c.inc"});
    TDravexEngine world;
    SetUpFuzzWorld(world);
    world.Settings().SetOptions(TStringList{"Difficulty=0", "Speed=0"});
    world.ApplyOptions();
    try {
        world.LoadFromFile("main.mis");
    } catch (const EDravexError&) {
        world.Clear();
        return 0;
    }
    // The author's check reads the same lines without failing.
    try {
        TStringList lines(LoadLinesFromFile("main.mis"));
        Preprocess(lines, "main.mis");
        (void)CheckMissionSections(lines);
    } catch (const EDravexError&) {
    }
    world.Start();
    try {
        for (int step = 0; step < 300 && world.State() == TGameState::Running; ++step) world.Progress(0.01);
    } catch (const EDravexError&) {
        // A voice set or model the input does not serve.
    }
    CheckFlightFinite(world);
    world.Clear();
    return 0;
}
