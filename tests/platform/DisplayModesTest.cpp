// Choosing a display mode for a requested size and depth.
#include "engine/platform/DisplayModes.h"
#include "engine/platform/PlatformWindow.h"

#include <gtest/gtest.h>

TEST(DisplayModes, BestDisplayModeTable) {
    // Index 0 is the desktop mode.
    const std::vector<TDisplayMode> modes = {
        {1920, 1080, 32, 60}, // 0
        {640, 480, 16, 75},   // 1
        {640, 480, 32, 75},   // 2
        {800, 600, 32, 85},   // 3
        {1024, 768, 16, 85},  // 4
        {1024, 768, 32, 85},  // 5
        {1024, 768, 32, 60},  // 6 same excesses as 5: the later wins
        {1280, 1024, 32, 75}, // 7
        {1280, 720, 32, 60},  // 8 not wider than 7 but shorter: neither dominates
    };
    struct Case {
        int w, h, d, expected;
    };
    const Case cases[] = {
        {1024, 768, 32, 6},                     // exact fit, tie with 5 goes to the later
        {1024, 768, 16, 4},                     // exact depth 16 beats the 32-bit modes of the same size
        {800, 600, 32, 3},   {640, 480, 24, 2}, // only 32-bit modes reach depth 24
        {1280, 800, 32, 7},                     // 720 is too short
        {1200, 700, 32, 8},                     // 8 (excess 80, 20) dominates 7 (80, 324)
        {2560, 1440, 32, 0},                    // nothing fits: the desktop
        {100, 100, 64, 0},   {1, 1, 1, 1},      // the first fitting mode is kept until one dominates it
    };
    for (const Case& c : cases)
        EXPECT_EQ(BestDisplayMode(modes, c.w, c.h, c.d), c.expected) << c.w << "x" << c.h << "x" << c.d;
}

TEST(DisplayModes, OneModeAndNone) {
    // Xvfb lists exactly its screen; the offscreen driver a 0 x 0 desktop or nothing.
    EXPECT_EQ(BestDisplayMode({{1280, 1024, 24, 0}}, 1024, 768, 24), 0);
    EXPECT_EQ(BestDisplayMode({{1280, 1024, 24, 0}}, 1600, 1200, 24), 0);
    EXPECT_EQ(BestDisplayMode({{0, 0, 32, 0}}, 1024, 768, 24), 0);
    EXPECT_EQ(BestDisplayMode({}, 1024, 768, 24), 0);
}

TEST(DisplayModes, RefreshIsCappedAtTheRequest) {
    EXPECT_EQ(CappedFrequency({1024, 768, 32, 120}, 100), 100);
    EXPECT_EQ(CappedFrequency({1024, 768, 32, 75}, 100), 75);
    EXPECT_EQ(CappedFrequency({1024, 768, 32, 0}, 100), 100);
    EXPECT_EQ(CappedFrequency({1024, 768, 32, 75}, 0), 75);
}

TEST(DisplayModes, OffscreenDriverWindowCopesWithItsModeList) {
    // The test environment runs SDL's offscreen driver: whatever it lists, a full-screen
    // request falls back to a window and switching to an unknown mode fails cleanly.
    TWindowSettings settings;
    settings.FullScreen = true;
    settings.DisplayModeIndex = 5;
    settings.Width = 320;
    settings.Height = 200;
    TPlatformWindow window(settings);
    EXPECT_GT(window.Width(), 0);
    EXPECT_GT(window.Height(), 0);
    EXPECT_FALSE(window.SetDisplayMode(999, 100));
    EXPECT_FALSE(window.SetDisplayMode(-1, 100));
    window.RestoreDisplayMode();
    TInputEvent event;
    while (window.PollEvent(event)) {
    }
}
