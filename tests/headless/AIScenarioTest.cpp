// Computer pilots in headless matches: the player's radio order to a wingman and its answer.

#include "MiniJson.h"
#include "headless/HeadlessRunner.h"
#include "world/WorldTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Flies one mission with scripted input through the headless runner and judges it from the JSON
// report alone: the order spoken, the wingman's new target, then the spoken and shown answer.
const std::string InputDir = std::string(DRAVEX_TEST_DATA) + "/input";

// The status is only an EXPECT, so a failed run still goes on to read the report file.
TJson RunAI(const std::string& mission, const std::vector<std::string>& extra, const std::string& tag) {
    const auto folder = TestFolder("ai-" + tag);
    const auto report = folder / "report.json";
    std::vector<std::string> args{"--headless", "--mission", MissionPath(mission), "--data",
                                  GameDir,      "--report",  report.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_EQ(RunHeadless(args, GameDir), 0);
    return TJsonReader::Parse(ReadFile(report));
}

// The pointer leads into the report, which must outlive it. An unknown name gives null, and the
// first of two equal names wins.
const TJson* MobileNamed(const TJson& report, const std::string& name) {
    for (const TJson& mobile : report["mobiles"].A)
        if (mobile["name"].S == name) return &mobile;
    return nullptr;
}

TEST(AIHeadless, EngageMyTargetSendsTheWingmanAfterThePlayersTargetWithAVoicedAnswer) {
    const TJson report =
        RunAI("ai_wingman.mis", {"--seconds", "4", "--input", InputDir + "/engage.input"}, "engage");
    const TJson* player = MobileNamed(report, "Player");
    const TJson* wingman = MobileNamed(report, "Blue 2");
    ASSERT_NE(player, nullptr);
    ASSERT_NE(wingman, nullptr);
    EXPECT_EQ((*player)["target"].S, "Red 1");
    EXPECT_EQ((*wingman)["target"].S, "Red 1");
    EXPECT_EQ((*wingman)["controller"].S, "TDVControlerAI");
    // -1 means not heard. Each match overwrites the tick, so the last phrase of a set counts.
    int order = -1, answer = -1;
    std::string answered;
    for (const TJson& said : report["said"].A) {
        if (said["set"].S == "Orders_Oskel") order = static_cast<int>(said["tick"].N);
        if (said["set"].S == "Combat_Tavrin") {
            answer = static_cast<int>(said["tick"].N);
            answered = said["phrase"].S;
        }
    }
    // This also fails when no order was heard, the tick then still being -1.
    ASSERT_GE(order, 30);
    ASSERT_GT(answer, order);
    // The answer comes 1.1 to 1.35 s after the order, and is never "Affirmative" the first time.
    EXPECT_GE(answer - order, 110);
    // At 10 ms a tick 1.35 s is 135 ticks; the bound allows one more.
    EXPECT_LE(answer - order, 136);
    EXPECT_TRUE(answered == "Roger" || answered == "Copy That" || answered == "Copy" ||
                answered == "Engaging")
        << answered;
    bool shown = false;
    for (const TJson& message : report["messages"].A) shown |= message["text"].S == answered;
    EXPECT_TRUE(shown);
}

} // namespace
