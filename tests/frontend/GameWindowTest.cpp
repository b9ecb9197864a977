// The game window's frame step and read-outs, without a window.

#include "frontend/GameWindow.h"

#include "engine/audio/SoundSystem.h"
#include "engine/sound/Sound.h"

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Frame time is added to what was carried and spent in steps of 0.01 s: 0.025 gives 2 steps and
// leaves 0.005, and 0.005 + 0.005 gives 1. The 0.5 case must yield all 50 steps although 0.01 has
// no exact binary form.
TEST(FrameAccumulator, RunsWholeTenMillisecondStepsAndCarriesTheRest) {
    const struct {
        double Carried, Frame;
        int Steps;
        double Left;
    } cases[] = {
        {0, 0.025, 2, 0.005}, {0, 0.004, 0, 0.004}, {0.005, 0.005, 1, 0},
        {0, 0.5, 50, 0},      {0.009, 0, 0, 0.009},
    };
    for (const auto& c : cases) {
        TFrameAccumulator accumulator;
        accumulator.Accumulated = c.Carried;
        int calls = 0;
        EXPECT_EQ(accumulator.Advance(c.Frame, [&] { ++calls; }), c.Steps) << c.Carried << " + " << c.Frame;
        EXPECT_EQ(calls, c.Steps);
        EXPECT_NEAR(accumulator.Accumulated, c.Left, 1e-9);
    }
}

// A match decided in the middle of a frame: the frame's later steps do not run, so nothing
// scores after the decision, and the next frame starts from nothing carried.
TEST(FrameAccumulator, NoStepAfterTheMatchIsOver) {
    TFrameAccumulator accumulator;
    int calls = 0;
    // 0.055 would hold five steps. The stop condition becomes true after the second, and the
    // remaining 0.035 is thrown away.
    EXPECT_EQ(accumulator.Advance(
                  0.055, [&] { ++calls; }, [&] { return calls == 2; }),
              2);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(accumulator.Accumulated, 0);
    // A condition that is true from the start allows no step, so it is asked before each one and
    // not only afterwards.
    EXPECT_EQ(accumulator.Advance(
                  0.03, [&] { ++calls; }, [] { return true; }),
              0);
    EXPECT_EQ(calls, 2);
}

TEST(CoverFade, HiddenOnTheHundredAndFirstFrame) {
    TCoverFade cover;
    for (int frame = 1; frame <= 100; ++frame) {
        cover.Frame();
        ASSERT_TRUE(cover.Visible) << frame;
    }
    // After 100 frames the cover is faint but still drawn; only the next call takes it away.
    EXPECT_GT(cover.Alpha, 0);
    cover.Frame();
    EXPECT_FALSE(cover.Visible);
    EXPECT_EQ(cover.Alpha, 0);
}

TEST(StatisticsLine, StartsWithThePlayerWhenThereIsOne) {
    // 1.25 is exact in binary and a tie, which rounds to the even digit, 1.2. The fourth component
    // is not printed.
    const TVector at{1.25f, -2, 900.06f, 1};
    EXPECT_EQ(StatisticsLine(&at, "59.9 FPS", 120000, 35, 0.42),
              "1.2, -2.0, 900.1 / 59.9 FPS at 100 % / 120000 tris / 35 particles (0.4 ms sort)");
    EXPECT_EQ(StatisticsLine(nullptr, "60.0 FPS", 0, 0, 0),
              "60.0 FPS at 100 % / 0 tris / 0 particles (0.0 ms sort)");
    EXPECT_EQ(StatisticsLine(nullptr, "44.0 FPS", 10, 2, 0, 75, true),
              "44.0 FPS at 75 % auto / 10 tris / 2 particles (0.0 ms sort)");
}

} // namespace

namespace {

TEST(RegisterSoundsFolder, NamesSamplesByFileAndReportsTheFilesThatAreNoSound) {
    CreateSoundManager(false); // installs the decoder, so that bad data is found at once
    const auto folder = TestFolder("sounds");
    // A folder whose name ends like a sound: it must be skipped without an error. It also serves
    // as the empty folder further down.
    std::filesystem::create_directories(folder / "Sub.wav");
    const std::string tone = std::string(DRAVEX_TEST_DATA) + "/sounds/tone.mp3";
    std::filesystem::copy_file(tone, folder / "Jet_Loop.mp3");
    // The extension is in capitals, so it has to be matched ignoring case too.
    std::filesystem::copy_file(tone, folder / "explosion.MP3");
    std::filesystem::copy_file(tone, folder / ".hidden.mp3");
    std::ofstream(folder / "Broken.wav") << "RIFF but nothing else";

    TGLSoundLibrary library;
    std::vector<std::string> errors;
    RegisterSoundsFolder(library, folder.string(), errors);
    ASSERT_EQ(library.Count(), 2);
    EXPECT_NE(library.Find("Jet_Loop"), nullptr);
    EXPECT_NE(library.Find("Explosion"), nullptr); // found ignoring case
    EXPECT_EQ(library.Find(".hidden"), nullptr);
    // Stops here unless there is exactly one error, because the next line reads the first entry.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Broken.wav"), std::string::npos) << errors[0];

    // No folder, or an empty one: nothing, and no error.
    TGLSoundLibrary empty;
    errors.clear();
    RegisterSoundsFolder(empty, (folder / "Sub.wav").string(), errors);
    RegisterSoundsFolder(empty, (folder / "None").string(), errors);
    EXPECT_EQ(empty.Count(), 0);
    EXPECT_TRUE(errors.empty());
    std::filesystem::remove_all(folder);
}

} // namespace
