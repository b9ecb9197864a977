// The window options every windowed mode reads the same way.
#include "engine/platform/WindowOptions.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(WindowOptions, ReadsItsOwnOptionsAndLeavesTheOthers) {
    const std::vector<std::string> args = {"--windowed",   "--mission", "A.mis",    "--size", "640X480",
                                           "--screenshot", "shot.png",  "--frames", "30"};
    TWindowOptions options;
    std::vector<std::string> others;
    // The reader moves i past a value it takes, so "640X480" never reaches others. When it returns
    // false, i must still point at the refused argument: "--mission" is pushed, then "A.mis" is
    // offered and refused in turn.
    for (size_t i = 0; i < args.size(); ++i)
        if (!ReadWindowOption(args, i, options)) others.push_back(args[i]);
    EXPECT_TRUE(options.Windowed);
    // The capital X in "640X480" separates width from height just as the small x does.
    EXPECT_EQ(options.Width, 640);
    EXPECT_EQ(options.Height, 480);
    EXPECT_EQ(options.Screenshot, "shot.png");
    EXPECT_EQ(options.Frames, 30);
    EXPECT_EQ(others, (std::vector<std::string>{"--mission", "A.mis"}));
}

TEST(WindowOptions, BadValuesNameTheOption) {
    // Each message quotes only the part that failed: "800x600x" splits at its first x, 800 passes
    // as the width, and "600x" is reported.
    const struct {
        std::vector<std::string> Args;
        const char* Message;
    } cases[] = {
        {{"--size"}, "--size needs a value"},
        {{"--size", "800"}, "--size needs WxH, not \"800\""},
        {{"--size", "0x600"}, "--size needs a number from 1 to 16384, not \"0\""},
        {{"--size", "800x600x"}, "--size needs a number from 1 to 16384, not \"600x\""},
        {{"--size", "99999x600"}, "--size needs a number from 1 to 16384, not \"99999\""},
        {{"--frames", "-3"}, "--frames needs a number from 1 to 1000000, not \"-3\""},
        {{"--frames", "ten"}, "--frames needs a number from 1 to 1000000, not \"ten\""},
        {{"--screenshot", ""}, "--screenshot needs a value"},
    };
    for (const auto& c : cases) {
        TWindowOptions options;
        size_t i = 0;
        try {
            ReadWindowOption(c.Args, i, options);
            // Reached only when nothing was thrown; the failure is recorded and the remaining
            // cases still run.
            ADD_FAILURE() << "no error for " << c.Args[0];
        } catch (const std::invalid_argument& e) {
            // The std::string makes this compare text; two char pointers would compare addresses.
            EXPECT_EQ(std::string(e.what()), c.Message);
        }
    }
}
