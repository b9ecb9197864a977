// Missions that tell a story, played headless: events speaking at their tick, an airplane's
// destroy actions ending the match, a hoop course flown by an input file, a bonus that repairs
// and rearms the player.

#include "MiniJson.h"
#include "headless/HeadlessRunner.h"
#include "world/DVEquipment.h"
#include "world/WorldTestSupport.h"

#include <gtest/gtest.h>

namespace {

TJson RunScenario(std::vector<std::string> args, const std::string& tag) {
    const auto report = TestFolder(tag) / "report.json";
    args.insert(args.begin(), "--headless");
    for (const char* extra : {"--data", GameDir.c_str(), "--report", report.c_str()}) args.push_back(extra);
    const int status = RunHeadless(args, GameDir);
    EXPECT_EQ(status, 0);
    return status == 0 ? TJsonReader::Parse(ReadFile(report)) : TJson();
}

std::vector<std::pair<int, std::string>> Messages(const TJson& report) {
    std::vector<std::pair<int, std::string>> messages;
    for (const TJson& m : report["messages"].A)
        messages.emplace_back(static_cast<int>(m["tick"].N), m["text"].S);
    return messages;
}

TEST(MissionScenario, EventsSpeakAtTheirTickAndADestroyedAirplaneEndsTheMatch) {
    const TJson report = RunScenario({"--mission", MissionPath("events.mis"), "--seconds", "30"}, "events");
    ASSERT_EQ(report["state"].S, "Over");
    const int end = static_cast<int>(report["tick"].N);
    EXPECT_LT(end, 3000);
    ASSERT_EQ(report["said"].Size(), 2u);
    EXPECT_EQ(report["said"][0]["tick"].N, 300);
    EXPECT_EQ(report["said"][0]["phrase"].S, "1 minute remaining");
    // The kill is scored before the destroy actions decide the match: the crash costs the
    // enemies their point and the player wins.
    EXPECT_EQ(report["said"][1]["phrase"].S, "You have won the match");
    EXPECT_EQ(report["match_result"].N, 1);
    ASSERT_EQ(report["kills"].Size(), 1u);
    EXPECT_EQ(report["kills"][0]["tick"].N, end);
    // The leading quote of the action line went to the argument; %Nobody% is empty.
    EXPECT_EQ(Messages(report), (std::vector<std::pair<int, std::string>>{{300, "\"One minute, 100% sure"},
                                                                          {end, "The diver is down."}}));
}

TEST(MissionScenario, AHoopCourseFlownInOrderByAnInputFile) {
    const TJson report =
        RunScenario({"--mission", MissionPath("hoops3.mis"), "--input",
                     std::string(DRAVEX_TEST_DATA) + "/input/hoops3.input", "--seconds", "40"},
                    "hoops");
    ASSERT_EQ(report["state"].S, "Over");
    const auto messages = Messages(report);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].second, "Player passed One");
    EXPECT_EQ(messages[1].second, "Player passed Two");
    EXPECT_EQ(messages[2].second, "Player passed Three");
    EXPECT_LT(messages[0].first, messages[1].first);
    EXPECT_LT(messages[1].first, messages[2].first);
    EXPECT_EQ(report["tick"].N, messages[2].first); // the last hoop's gameover
    EXPECT_EQ(report["match_result"].N, 1);
}

TEST(MissionScenario, ABonusRepairsAndRearmsThePlayer) {
    const auto folder = TestFolder("bonus-data");
    // At the easiest difficulty the hull resistance is tripled, and the airplane starts with all of it.
    WriteFile(folder / "easy.options", "Difficulty=0\nSpeed=0\n");
    WriteFile(folder / "bonus.mis", R"(team:Name=Player
airplane:begin
  Type=Kestrel.type
  Name=Player
  Position=0,0,300
  Velocity=250,0,0
end
event:Name=Empty,"Actions=""deplete Player"",completed"
bonus:begin
  Name=Crate
  Position=1000,0,0
  RespawnDelay=1
  RespawnDispersion=0
  Collision=begin
    Size=40,40,40
    Type=Static
  end
  BumpActions=begin
    repair %CurrentAirplane%
    replenish %CurrentAirplane%
    logmessage %CurrentAirplane% picked up the crate
  end
end
)");
    const auto run = [&](const char* seconds) {
        return RunScenario({"--mission", (folder / "bonus.mis").string(), "--options",
                            (folder / "easy.options").string(), "--seconds", seconds},
                           "bonus");
    };
    const TJson before = run("2");
    ASSERT_EQ(before["mobiles"].Size(), 2u);
    const TJson& player = before["mobiles"][0];
    EXPECT_EQ(player["hull_resistance"].N, 300);
    EXPECT_EQ(player["hull"].N, 300);
    // The Kestrel's gun (800 rounds) and its four missiles are emptied.
    ASSERT_GE(player["equipment"].Size(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(player["equipment"][i]["ammo"].N, 0) << i;
    EXPECT_TRUE(before["messages"].A.empty());

    const TJson after = run("6");
    ASSERT_EQ(after["messages"].Size(), 1u);
    EXPECT_EQ(after["messages"][0]["text"].S, "Player picked up the crate");
    EXPECT_EQ(after["mobiles"][0]["hull"].N, 300);
    const TJson& equipment = after["mobiles"][0]["equipment"];
    EXPECT_EQ(equipment[0]["ammo"].N, 800);
    for (size_t i = 1; i < 5; ++i) EXPECT_EQ(equipment[i]["ammo"].N, 1) << i;
}

} // namespace

namespace {

TEST(MissionScenario, CheckReportsTheScriptsProblemsWithoutRunningIt) {
    const auto folder = TestFolder("check");
    WriteFile(folder / "typo.mis", "team:Name=Player\n"
                                   "event:begin\n  Name=Intro\n  Actions=begin\n    logmesage Hello\n"
                                   "    enable Wave 2\n  end\nend\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunCheck({"--check", (folder / "typo.mis").string(), "--data", GameDir}, GameDir), 2);
    const std::string errors = testing::internal::GetCapturedStderr();
    const std::string where = "error: " + (folder / "typo.mis").string() + ": section 2 (event \"Intro\"): ";
    EXPECT_EQ(errors, where + "unknown action command \"logmesage\" in \"logmesage Hello\"\n" + where +
                          "unknown object \"Wave 2\" in \"enable Wave 2\"\n");
    // The shipped missions pass.
    for (const char* mission : {"Hoops.mis", "Demo.mis", "FreeFlight.mis"}) {
        SCOPED_TRACE(mission);
        EXPECT_EQ(RunCheck({"--check", GameDir + "/Missions/" + mission, "--data", GameDir}, GameDir), 0);
    }
}

} // namespace
