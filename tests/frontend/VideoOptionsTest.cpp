// The display mode and anti-aliasing the window reads from the options when it opens.

#include "frontend/VideoOptions.h"
#include "engine/base/Errors.h"

#include <gtest/gtest.h>

namespace {

// Feeds one-line option lists to the readers: the mode text is split into width, height and depth
// for a chooser callback whose result comes back unchanged, and the anti-aliasing value becomes a
// level and then a sample count.
TEST(VideoOptions, VideoModeAndAntiAliasing) {
    int width = 0, height = 0, depth = 0;
    auto best = [&](int w, int h, int d) {
        width = w, height = h, depth = d;
        return 3;
    };
    EXPECT_EQ(VideoModeIndex(TStringList{"VideoMode=1024x768 32bit"}, best), 3);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    EXPECT_EQ(depth, 32);
    for (const char* bad : {"1024x768", "1024 768", "ax768 32", ""})
        EXPECT_THROW(VideoModeIndex(TStringList{std::string("VideoMode=") + bad}, best), EConvertError)
            << bad;
    // "3" and the non-number "x" both end at the default level with 0 samples; unlike a bad video
    // mode, neither raises an error.
    for (auto [option, level, samples] :
         {std::tuple{"1", TDVAntiAliasing::aa2x, 2}, std::tuple{"2", TDVAntiAliasing::aa4x, 4},
          std::tuple{"3", TDVAntiAliasing::aaDefault, 0}, std::tuple{"x", TDVAntiAliasing::aaDefault, 0}}) {
        const TDVAntiAliasing got = AntiAliasingLevel(TStringList{std::string("FSAA=") + option});
        EXPECT_EQ(got, level) << option;
        EXPECT_EQ(AntiAliasingSamples(got), samples) << option;
    }
}

} // namespace
