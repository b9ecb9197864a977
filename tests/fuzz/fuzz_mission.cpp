// Whole missions: the mission "main.mis" and the type files "a.type" and "b.type" served from
// memory, loaded into a world and flown for a second. No input may crash, hang, overflow or
// turn the flight into NaNs; bad input ends in one of the game's errors.

#include "MemoryFiles.h"
#include "core/GameEngine.h"
#include "core/ScriptReader.h"
#include "pilots/DVControler.h"
#include "world/DVAirplane.h"
#include "world/DravexEngine.h"
#include "world/SectionKeysCheck.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

bool Setup() {
    InstallMemoryFileHooks();
    RegisterDravexControlers();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = Setup();
    (void)ready;
    SplitMemoryFiles(std::string_view(reinterpret_cast<const char*>(data), size),
                     {"main.mis", "a.type", "b.type"});
    TDravexEngine world;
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
        for (int step = 0; step < 100 && world.State() == TGameState::Running; ++step) world.Progress(0.01);
    } catch (const EDravexError&) {
        // A voice set or model the input does not serve.
    }
    for (TMobile* mobile : world.Mobiles) {
        Check(std::isfinite(mobile->Position.x) && std::isfinite(mobile->Position.y) &&
              std::isfinite(mobile->Position.z));
        Check(std::isfinite(mobile->Speed()));
    }
    world.Clear();
    return 0;
}
