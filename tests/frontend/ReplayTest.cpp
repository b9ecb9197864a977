// Replay files: what the recorder writes from the keys it sees, reading them back, refusing other
// versions and broken files, and keeping only the newest replays.
#include "frontend/Replay.h"

#include "engine/base/Errors.h"
#include "engine/base/FileService.h"
#include "engine/base/KeyboardState.h"
#include "pilots/KeyBoard.h"
#include "support/TestFiles.h"
#include "world/DravexEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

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
    std::vector<std::string> input = recorder.Replay().Input;
    input.push_back("# end 0");
    EXPECT_EQ(back.Input, input);
    EXPECT_EQ(back.Version, GameVersion());
    EXPECT_TRUE(back.Complete);
}

// Reads what is on the disk now, as a game killed at this moment would leave it.
std::vector<std::string> DiskLines(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return SplitLines(text.str());
}

struct TReplayFolder {
    fs::path Path = fs::temp_directory_path() / ("dravex-replay-stream-" + std::to_string(::getpid()));
    TReplayFolder() {
        fs::remove_all(Path);
        fs::create_directories(Path);
    }
    ~TReplayFolder() { fs::remove_all(Path); }
};

// The replay goes to its file as the match goes: a game killed at any moment leaves a replay up
// to its last mark, which plays as far as it goes and says it is cut; a pause writes what is
// new; the end of the match marks it whole.
TEST(ReplayRecorder, WritesAsTheMatchGoesSoThatAKillLeavesAReplayUpToThatMoment) {
    TReplayFolder folder;
    TFakeKeys keys;
    SetKeyboardState(&keys);
    TReplayRecorder recorder;
    recorder.Start("1vs1.mis", TStringList{"Speed=0"}, folder.Path.string());
    const fs::path file = recorder.FileName();
    ASSERT_TRUE(fs::exists(file));
    // The key goes down and up every hundred ticks.
    const auto play = [&](int64_t from, int64_t to) {
        for (int64_t tick = from; tick <= to; ++tick) {
            keys.Down[38] = tick % 200 >= 100;
            recorder.Step(tick);
        }
    };
    struct TMoment {
        int64_t Until;  // the ticks played so far
        int64_t Marked; // the mark on the disk then
        size_t Events;  // key lines on the disk then
    };
    int64_t played = 0;
    for (const TMoment& moment :
         {TMoment{1, 0, 0}, TMoment{500, 0, 0}, TMoment{501, 500, 5}, TMoment{1234, 1000, 10}}) {
        play(played + 1, moment.Until);
        played = moment.Until;
        const TReplay cut = ParseReplay(DiskLines(file), "cut.replay");
        EXPECT_FALSE(cut.Complete) << moment.Until;
        EXPECT_EQ(cut.RecordedTicks, moment.Marked) << moment.Until;
        size_t events = 0;
        for (const std::string& line : cut.Input) events += line[0] != '#';
        EXPECT_EQ(events, moment.Events) << moment.Until;
        EXPECT_EQ(cut.Mission, "1vs1.mis");
    }
    // A pause: what is new goes to the disk at once.
    recorder.Flush();
    EXPECT_EQ(ParseReplay(DiskLines(file), "cut.replay").RecordedTicks, 1234);
    EXPECT_NE(ReplayCutMessage("cut.replay", 1234).find("cut.replay: the replay is cut short at 12.3 s"),
              std::string::npos);
    play(1235, 1300);
    SetKeyboardState(nullptr);
    EXPECT_EQ(recorder.Save(folder.Path.string()), file.string());
    const TReplay whole = ParseReplay(DiskLines(file), "whole.replay");
    EXPECT_TRUE(whole.Complete);
    EXPECT_EQ(whole.RecordedTicks, 1300);
    size_t events = 0;
    for (const std::string& line : whole.Input) events += line[0] != '#';
    EXPECT_EQ(events, 13u);
}

// Replays started within one second keep a file each; a mission that never started leaves none.
TEST(ReplayRecorder, ReplaysOfOneSecondNeverOverwriteEachOther) {
    TReplayFolder folder;
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
        TReplayRecorder recorder;
        recorder.Start("Hoops.mis", TStringList(), folder.Path.string());
        recorder.Step(1);
        files.push_back(recorder.Save(folder.Path.string()));
    }
    TReplayRecorder memory; // kept in memory until saved
    memory.Start("Hoops.mis", TStringList());
    memory.Step(1);
    files.push_back(memory.Save(folder.Path.string()));
    std::sort(files.begin(), files.end());
    EXPECT_EQ(std::unique(files.begin(), files.end()), files.end());
    size_t onDisk = 0;
    for (const auto& entry : fs::directory_iterator(folder.Path))
        onDisk += entry.path().extension() == ".replay";
    EXPECT_EQ(onDisk, 4u);
    TReplayRecorder unused;
    unused.Start("Hoops.mis", TStringList(), folder.Path.string());
    const std::string name = unused.FileName();
    unused.Discard();
    EXPECT_FALSE(fs::exists(name));
}

// The replay's options are the world's while it plays: one the world refuses names the replay.
TEST(ReplayFile, OptionsTheWorldRefusesNameTheReplay) {
    TDravexEngine world;
    for (const char* options : {"Speed=99", "Speed=fast", "Speed="}) {
        TReplay replay;
        replay.Options = TStringList{options};
        try {
            ApplyReplayOptions(world, replay, "/home/p/2026 a.replay");
            ADD_FAILURE() << options;
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("/home/p/2026 a.replay: Options: ", 0), 0u) << e.what();
            EXPECT_NE(std::string(e.what()).find("Speed"), std::string::npos) << e.what();
        }
    }
    TReplay good;
    good.Options = TStringList{"Speed=4"};
    ApplyReplayOptions(world, good, "a.replay");
    EXPECT_FLOAT_EQ(world.GameSpeed, 2);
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
    const fs::path folder = TestFolder("replays");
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
