#pragma once
// What the fuzzers that fly a match share: files served from memory over the game's data, a
// world readied as every program mode readies it, and the check that the flight stayed finite.

#include "FuzzCheck.h"
#include "MemoryFiles.h"
#include "core/GameEngine.h"
#include "game/GameSetUp.h"
#include "world/DravexEngine.h"

#include <cmath>

// Serves the memory files, and every other name read-only from the game's data folder
// (DRAVEX_GAME_DIR); the hooks are installed on the first call of the process.
inline void ServeMemoryFilesOverGameData() {
    static const bool installed = InstallMemoryFileHooks(DRAVEX_GAME_DIR);
    (void)installed;
}

// A fresh world readied for matches on its own headless scene, as the game readies one: the
// game's controllers and equipment registered, the mission script installed.
inline void SetUpFuzzWorld(TDravexEngine& world) {
    ServeMemoryFilesOverGameData();
    SetUpGameWorld(world, world.Scene());
}

// Whatever was flown, every mobile's position and speed are numbers.
inline void CheckFlightFinite(const TDravexEngine& world) {
    for (TMobile* mobile : world.Mobiles) {
        Check(std::isfinite(mobile->Position.x) && std::isfinite(mobile->Position.y) &&
              std::isfinite(mobile->Position.z));
        Check(std::isfinite(mobile->Speed()));
    }
}
