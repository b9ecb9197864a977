// Replay files (--replay): any text is read or refused with an error naming the file; a replay
// that reads has its options given to a world (or refused naming the file) and its keys played
// for two seconds on a small match over the game's data, the player's airplane flown by them.
// What reads is written back whole and reads again the same.

#include "FuzzWorld.h"
#include "frontend/Replay.h"
#include "pilots/InputScript.h"
#include "pilots/KeyBoard.h"
#include "world/DravexEngine.h"

#include <cstdint>

namespace {

const char* const Match = "team:Name=Player\nteam:Name=Red\n"
                          "airplane:Type=Kestrel.type,Name=Player,Team=0,Controler=UI,\"Position=0,0,1500\","
                          "\"Velocity=250,0,0\"\n"
                          "airplane:Type=Vulture.type,Name=Red 1,Team=1,\"Position=3000,0,1500\","
                          "\"Velocity=-250,0,0\"\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryFiles().clear();
    MemoryFiles()["main.mis"] = Match;
    const std::vector<std::string> lines = SplitLines(std::string(reinterpret_cast<const char*>(data), size));
    TReplay replay;
    try {
        replay = ParseReplay(lines, "fuzz.replay");
    } catch (const EConvertError& e) {
        Check(std::string(e.what()).rfind("fuzz.replay: ", 0) == 0);
        return 0;
    }
    // Written back whole, it reads the same.
    const TReplay again = ParseReplay(SplitLines(ReplayText(replay, 0)), "again.replay");
    Check(again.Mission == replay.Mission && again.Options.Lines == replay.Options.Lines && again.Complete);

    TInputScript keys;
    TDravexEngine world;
    SetUpFuzzWorld(world);
    try {
        keys.Parse(replay.Input, "fuzz.replay");
        ApplyReplayOptions(world, replay, "fuzz.replay");
    } catch (const EConvertError& e) {
        Check(std::string(e.what()).rfind("fuzz.replay:", 0) == 0);
        return 0;
    }
    SetKeyboardState(&keys);
    try {
        world.StartMission("main.mis", {}, [&] { keys.ApplyUntil(world.Tick + 1); });
        for (int step = 0; step < 200 && world.State() == TGameState::Running; ++step) {
            keys.ApplyUntil(world.Tick + 1);
            world.Progress(0.01);
            keys.StepDone();
        }
    } catch (const EDravexError&) {
        // A voice set or model the game's data does not hold.
    }
    SetKeyboardState(nullptr);
    ReportWheelDelta(0);
    for (TMobile* mobile : world.Mobiles)
        Check(std::isfinite(mobile->Position.x) && std::isfinite(mobile->Position.y) &&
              std::isfinite(mobile->Position.z));
    world.Clear();
    return 0;
}
