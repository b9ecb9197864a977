// The options file and the key layout it names ("Custom.keys", served from memory): any text
// is applied or refused with a conversion error naming the key; the values applied stay in
// their ranges.

#include "FuzzCheck.h"
#include "MemoryFiles.h"
#include "frontend/VideoOptions.h"
#include "pilots/DVControlerUI.h"
#include "world/DravexEngine.h"

#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool installed = InstallMemoryFileHooks();
    (void)installed;
    SplitMemoryFiles(std::string_view(reinterpret_cast<const char*>(data), size),
                     {"Dravex.options", "Custom.keys"});
    TDravexEngine world;
    try {
        world.Settings().SetOptions(TStringList(LoadLinesFromFile("Dravex.options")));
    } catch (const EFileError&) {
        return 0;
    }
    try {
        world.ApplyOptions();
        Check(world.GameSpeed >= 0.25f && world.GameSpeed <= 4);
        Check(world.Sound().MasterVolume >= 0 && world.Sound().MasterVolume <= 1);
        Check(world.Sound().EnginesVolume >= 0 && world.Sound().EnginesVolume <= 1);
    } catch (const EConvertError&) {
    }
    (void)world.Settings().Difficulty;
    (void)AntiAliasingLevel(world.Settings().Options());
    try {
        (void)VideoModeIndex(world.Settings().Options(), [](int, int, int) { return 0; });
    } catch (const EConvertError&) {
    }
    TDVControlerUI ui;
    try {
        ui.ApplyControlOptions(world.Settings());
        Check(std::isfinite(ui.DeadZone));
    } catch (const EDravexError&) {
    }
    return 0;
}
