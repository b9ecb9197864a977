// The player's controller in headless runs: keys from an input file fly the airplane.

#include "MiniJson.h"
#include "headless/HeadlessRunner.h"
#include "world/WorldTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

const std::string InputDir = std::string(DRAVEX_TEST_DATA) + "/input";

struct TPlayerRun {
    int Status = 0;
    TJson Report;
    TJson Player;
};

TPlayerRun RunPlayerControls(const std::string& tag, std::vector<std::string> extra) {
    const auto folder = TestFolder("player-controls-" + tag);
    const auto report = folder / "report.json";
    std::vector<std::string> args{"--headless",   "--mission", MissionPath("player_controls.mis"),
                                  "--data",       GameDir,     "--report",
                                  report.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    TPlayerRun run;
    run.Status = RunHeadless(args, GameDir);
    if (run.Status != 0) return run;
    run.Report = TJsonReader::Parse(ReadFile(report));
    for (const TJson& mobile : run.Report["mobiles"].A)
        if (mobile["name"].S == "Player") run.Player = mobile;
    return run;
}

} // namespace

TEST(PlayerControlsScenario, NoseUpAndAfterburnerClimbAndSpeedUp) {
    // Five seconds: "Down" held for the first two, the afterburner for all five.
    const TPlayerRun flown =
        RunPlayerControls("climb", {"--seconds", "5", "--input", InputDir + "/climb.input"});
    const TPlayerRun alone = RunPlayerControls("level", {"--seconds", "5"});
    ASSERT_EQ(flown.Status, 0);
    ASSERT_EQ(alone.Status, 0);
    ASSERT_EQ(flown.Player["controller"].S, "TDVControlerUI");
    EXPECT_EQ(flown.Report["tick"].N, 500);

    const double flownHeight = flown.Player["position"][2].N, aloneHeight = alone.Player["position"][2].N;
    const double flownSpeed = flown.Player["speed"].N, aloneSpeed = alone.Player["speed"].N;
    std::printf("after 5 s: climbing %.1f m at %.1f m/s (afterburner), untouched %.1f m at %.1f m/s\n",
                flownHeight, flownSpeed, aloneHeight, aloneSpeed);
    EXPECT_GT(flownHeight, 1500 + 100); // it climbed
    EXPECT_GT(flownHeight, aloneHeight + 100);
    EXPECT_GT(flownSpeed, aloneSpeed + 10); // and the afterburner pushed it faster
    // Tab goes up at tick 500, before the last step: the throttle is the set one again.
    EXPECT_EQ(flown.Player["throttle"].N, 0.5);
    EXPECT_EQ(alone.Player["throttle"].N, 0.5);

    // At the end of the pull (tick 200, "Down" goes up before the next step) the airplane
    // climbs steeply with the afterburner on.
    const TPlayerRun pulled =
        RunPlayerControls("pulled", {"--ticks", "200", "--input", InputDir + "/climb.input"});
    ASSERT_EQ(pulled.Status, 0);
    EXPECT_GT(pulled.Player["velocity"][2].N, 200);
    EXPECT_GT(pulled.Player["position"][2].N, 1500 + 400);
    EXPECT_EQ(pulled.Player["throttle"].N, 3);
}

TEST(PlayerControlsScenario, BadInputFilesStopTheRun) {
    testing::internal::CaptureStderr();
    const TPlayerRun badKey = RunPlayerControls("bad-key", {"--input", InputDir + "/bad_key.input"});
    const TPlayerRun missing = RunPlayerControls("missing", {"--input", InputDir + "/missing.input"});
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(badKey.Status, 2);
    EXPECT_EQ(missing.Status, 2);
    EXPECT_NE(errors.find("bad_key.input:2: unknown key \"Afterburner\""), std::string::npos) << errors;
    EXPECT_NE(errors.find("missing.input"), std::string::npos) << errors;
}
