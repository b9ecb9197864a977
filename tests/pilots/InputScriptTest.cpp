// The headless runner's input files: keys down and up at ticks, wheel movements.

#include "pilots/InputScript.h"
#include "PilotsTestSupport.h"
#include "engine/base/Errors.h"

#include <gtest/gtest.h>

// Exercises TInputScript from text to key state. Parse turns lines of tick, action and value into
// events, ApplyUntil applies those due up to and including the given tick, and KeyDown reports the
// held keys by code. Wheel events go to the global WheelDelta instead. Malformed lines must raise
// errors that name file and line.
TEST(InputScript, KeysGoDownAndUpAtTheirTicks) {
    TInputScript script;
    // Eight strings give six events, as the comment and the blank line are skipped. The line for
    // tick 200 comes first, yet must not act before that tick.
    script.Parse({"# climb, then burn", "", "200 up Down", "0 down DOWN", "  10 down 9  ", "10 wheel -120",
                  "20 down page up", "30 up 33"},
                 "climb.input");
    ASSERT_EQ(script.Events().size(), 6u);
    script.ApplyUntil(0);
    EXPECT_TRUE(script.KeyDown(40));
    EXPECT_FALSE(script.KeyDown(9));
    script.ApplyUntil(10);
    EXPECT_TRUE(script.KeyDown(9));
    EXPECT_EQ(WheelDelta, -120);
    ReportWheelDelta(0);
    script.ApplyUntil(25);
    EXPECT_TRUE(script.KeyDown(33));
    script.StepDone();
    script.ApplyUntil(199);
    EXPECT_TRUE(script.KeyDown(40));
    EXPECT_FALSE(script.KeyDown(33));
    script.ApplyUntil(200);
    EXPECT_FALSE(script.KeyDown(40));
    EXPECT_FALSE(script.KeyDown(0));
    EXPECT_FALSE(script.KeyDown(300));
}

TEST(InputScript, BadLinesNameTheFileAndLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"x down Down", "climb.input:2: the tick must be"},
        {"-5 down Down", "climb.input:2: the tick must be"},
        {"10 press Down", "climb.input:2: unknown input \"press\""},
        {"10 down Nokey", "climb.input:2: unknown key \"Nokey\""},
        {"10 down 0", "climb.input:2: unknown key \"0\""},
        {"10 wheel up", "climb.input:2: the wheel delta"},
        {"10 down", "climb.input:2: expected TICK"},
    };
    for (const auto& [line, message] : cases) {
        TInputScript script;
        try {
            // The valid first line puts the bad one second, hence the 2 in each message.
            script.Parse({"0 down Up", line}, "climb.input");
            ADD_FAILURE() << line;
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(message, 0), 0u) << e.what();
        }
    }
    TInputScript script;
    EXPECT_THROW(script.LoadFromFile(TestFolder("input").string() + "/missing.input"), EFileError);
}
