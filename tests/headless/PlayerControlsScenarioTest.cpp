// The player's controller in headless runs: keys from an input file fly the airplane.

#include "MiniJson.h"
#include "headless/HeadlessRunner.h"
#include "world/WorldTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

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

// The shipped fighter alone, level at 1000 (below the height where the nose is pushed down) at
// 250 units a second, flown by keys from the tick the input gives; the report at the end and
// the player's velocity at every step.
struct THandlingRun {
    TJson Player;
    std::vector<std::pair<int, TJson>> Velocities;
};

THandlingRun FlyFighter(const std::string& tag, const std::string& keys, int ticks,
                        const std::string& start = "Velocity=250,0,0") {
    const auto folder = TestFolder("handling-" + tag);
    WriteFile(folder / "handling.mis", "team:Name=Player\nairplane:Type=Kestrel.type,Name=Player,"
                                       "\"Position=0,0,1000\",\"" +
                                           start + "\",Throttle=0.7,Controler=UI\n");
    WriteFile(folder / "keys.input", keys);
    const auto report = folder / "report.json", trace = folder / "trace.jsonl";
    const int status =
        RunHeadless({"--headless", "--mission", (folder / "handling.mis").string(), "--data", GameDir,
                     "--input", (folder / "keys.input").string(), "--ticks", std::to_string(ticks),
                     "--report", report.string(), "--trace", trace.string(), "--trace-every", "1"},
                    GameDir);
    EXPECT_EQ(status, 0);
    THandlingRun run;
    if (status != 0) return run;
    const TJson all = TJsonReader::Parse(ReadFile(report));
    for (const TJson& mobile : all["mobiles"].A)
        if (mobile["name"].S == "Player") run.Player = mobile;
    std::istringstream lines(ReadFile(trace));
    for (std::string line; std::getline(lines, line);) {
        const TJson step = TJsonReader::Parse(line);
        run.Velocities.emplace_back(static_cast<int>(step["tick"].N), step["mobiles"][0]["velocity"]);
    }
    return run;
}

double Length(const TJson& v) {
    return std::sqrt(v[0].N * v[0].N + v[1].N * v[1].N + v[2].N * v[2].N);
}

// The bank in degrees, positive with the left wing down: the up vector about the direction,
// from the vertical plane through the direction.
double Bank(const TJson& airplane) {
    const TJson &d = airplane["direction"], &u = airplane["up"];
    // The right wing of a level airplane with this direction: direction x (0, 0, 1).
    double rx = d[1].N, ry = -d[0].N;
    const double r = std::sqrt(rx * rx + ry * ry);
    rx /= r;
    ry /= r;
    return std::atan2(-(u[0].N * rx + u[1].N * ry), u[2].N) * 180 / M_PI;
}

} // namespace

// What a player feels on the keyboard's full deflection: a roll of 90 to 120 degrees a second,
// a loop in 4 to 5 s, and a stall below 90 that the afterburner and the throttle end within
// a few seconds without a dive.
TEST(PlayerControlsScenario, TheFighterRollsLoopsAndStallsAtAPlayersPace) {
    // Left from 1 s: half a second into the roll, and half a second later.
    const double early = Bank(FlyFighter("roll-early", "100 down Left\n", 150).Player);
    const double late = Bank(FlyFighter("roll-late", "100 down Left\n", 200).Player);
    const double rollRate = (late - early) / 0.5;
    std::printf("roll: %.1f degrees a second\n", rollRate);
    EXPECT_GE(rollRate, 90);
    EXPECT_LE(rollRate, 120);

    // Down from 1 s: the flight path turns through a whole circle.
    const THandlingRun loop = FlyFighter("loop", "100 down Down\n", 700);
    double turned = 0, loopTime = 0;
    for (size_t i = 1; i < loop.Velocities.size() && loopTime == 0; ++i) {
        const TJson &a = loop.Velocities[i - 1].second, &b = loop.Velocities[i].second;
        const double c = (a[0].N * b[0].N + a[1].N * b[1].N + a[2].N * b[2].N) / (Length(a) * Length(b));
        turned += std::acos(std::min(1.0, c)) * 180 / M_PI;
        if (turned >= 360) loopTime = (loop.Velocities[i].first - 100) / 100.0;
    }
    std::printf("loop: %.2f s\n", loopTime);
    EXPECT_GE(loopTime, 4);
    EXPECT_LE(loopTime, 5);

    // A 45 degree climb, throttle cut at 1 s (seven presses of "Throttle Decrease" from 0.7),
    // the afterburner at 10 s.
    std::string keys;
    for (int i = 0; i < 7; ++i)
        keys += std::to_string(100 + 4 * i) + " down Num -\n" + std::to_string(102 + 4 * i) + " up Num -\n";
    keys += "1000 down Tab\n";
    const THandlingRun stall = FlyFighter("stall", keys, 1400, "Velocity=176.8,0,176.8");
    double slowest = 1e9, recovered = 0;
    for (const auto& [tick, velocity] : stall.Velocities) {
        if (tick <= 1000) slowest = std::min(slowest, Length(velocity));
        if (tick > 1000 && recovered == 0 && Length(velocity) > 150) recovered = (tick - 1000) / 100.0;
    }
    std::printf("stall: %.0f units a second at 10 s, back above 150 %.2f s after the afterburner\n", slowest,
                recovered);
    EXPECT_LT(slowest, 90); // stalled
    EXPECT_GT(recovered, 0);
    EXPECT_LT(recovered, 3);
    EXPECT_GT(stall.Player["position"][2].N, 1000); // no height lost on the way out
}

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
