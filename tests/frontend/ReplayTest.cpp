// Replay files: what the recorder writes from the keys it sees, reading them back, refusing other
// versions and broken files, and keeping only the newest replays.
#include "frontend/Replay.h"

#include "engine/base/Errors.h"
#include "engine/base/FileService.h"
#include "engine/base/KeyboardState.h"
#include "pilots/KeyBoard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

struct TFakeKeys : TKeyboardState {
    bool Down[256] = {};
    bool KeyDown(int code) const override { return code > 0 && code < 256 && Down[code]; }
};

TEST(ReplayRecorder, RecordsKeyChangesAndWheelByTickAndReadsBack) {
    TFakeKeys keys;
    SetKeyboardState(&keys);
    TReplayRecorder recorder;
    recorder.Start("1vs1.mis", TStringList{"Speed=3", "KeyboardLayout=My Keys"});
    recorder.Step(1);
    keys.Down[37] = true;
    recorder.Step(2);
    recorder.Step(3);
    keys.Down[37] = false;
    keys.Down[32] = true;
    ReportWheelDelta(120);
    recorder.Step(4);
    ReportWheelDelta(0);
    SetKeyboardState(nullptr);
    EXPECT_EQ(recorder.Replay().Input,
              (std::vector<std::string>{"2 down 37", "4 down 32", "4 up 37", "4 wheel 120"}));

    const std::string text = ReplayText(recorder.Replay());
    TReplay back = ParseReplay(SplitLines(text), "x.replay");
    EXPECT_EQ(back.Mission, "1vs1.mis");
    EXPECT_EQ(back.Options.Lines, (std::vector<std::string>{"Speed=3", "KeyboardLayout=My Keys"}));
    EXPECT_EQ(back.Input, recorder.Replay().Input);
    EXPECT_EQ(back.Version, GameVersion());
}

TEST(ReplayFile, OtherVersionsAndBrokenFilesAreRefusedWithTheirReason) {
    const struct {
        std::vector<std::string> lines;
        const char* problem;
    } cases[] = {
        {{"Dravex replay", "Version=0.0-old", "Mission=a.mis", "Options=", "Input:"},
         "recorded by Dravex 0.0-old"},
        {{"Dravex replay", "Mission=a.mis", "Input:"}, "recorded by Dravex of no version"},
        {{"something else"}, "not a Dravex replay"},
        {{}, "not a Dravex replay"},
        {{"Dravex replay", "Version=" + GameVersion(), "Mission=a.mis"}, "no \"Input:\" line"},
        {{"Dravex replay", "Version=" + GameVersion(), "Input:"}, "no mission"},
    };
    for (const auto& c : cases) {
        try {
            ParseReplay(c.lines, "m.replay");
            ADD_FAILURE() << "no error for " << c.problem;
        } catch (const EConvertError& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("m.replay: ") + c.problem), std::string::npos)
                << e.what();
        }
    }
}

TEST(ReplayRecorder, KeepsTheNewestReplays) {
    const fs::path folder = fs::temp_directory_path() / "dravex-replays-test";
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const char* old : {"2020-01-01 10-00-00 a.replay", "2020-01-02 10-00-00 b.replay",
                            "2020-01-03 10-00-00 c.replay", "notes.txt"})
        std::ofstream(folder / old) << "x";
    TReplayRecorder recorder;
    recorder.Start("Missions/Dive.mis", TStringList());
    recorder.Step(1);
    const std::string file = recorder.Save(folder.string(), 2);
    EXPECT_FALSE(recorder.Recording());
    EXPECT_TRUE(fs::exists(file));
    EXPECT_NE(file.find(" Dive.replay"), std::string::npos) << file;
    EXPECT_TRUE(fs::exists(folder / "2020-01-03 10-00-00 c.replay"));
    EXPECT_FALSE(fs::exists(folder / "2020-01-02 10-00-00 b.replay"));
    EXPECT_FALSE(fs::exists(folder / "2020-01-01 10-00-00 a.replay"));
    EXPECT_TRUE(fs::exists(folder / "notes.txt"));
    fs::remove_all(folder);
}

} // namespace
