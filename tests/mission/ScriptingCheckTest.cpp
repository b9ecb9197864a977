// The mission check: problems of the scripting found without running the mission.

#include "mission/ScriptingCheck.h"
#include "MissionTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Runs the mission check on text held in the tests and compares the complete list of problems, so
// both wording and order are fixed. Check splits the text into lines, preprocesses them in place
// and hands them to CheckMissionLines with the label "test.mis", which then heads each message. An
// empty list means the mission passed. One test covers a mission that must pass, one a mission
// with many mistakes, and one the target of an "EngageTarget" order.
std::vector<std::string> Check(const std::string& text) {
    TStringList lines(SplitLines(text));
    Preprocess(lines);
    return CheckMissionLines(lines, "test.mis");
}

// The names used here come from several places: B is declared after the hoop that refers to it,
// Bandit only inside the spawn point's Data, and "player" differs from "Player" in case.
TEST(ScriptingCheck, AGoodMissionHasNoProblems) {
    TMissionWorld w; // the data folders
    const auto folder = TestFolder("good");
    // Written before the check runs, because the event disables Loaded and enables Extra, and both
    // names exist only in this file, reached through the "load" action.
    WriteFile(folder / "more.mis", "event:Name=Loaded,Actions=completed\nhoop:Name=Extra,HoopSize=30\n");
    EXPECT_EQ(Check(R"(airplane:Type=Kestrel.type,Name=Player
spawnpoint:begin
  Name=Wave
  SpawnEntity0=begin
    Type=Airplane
    Data=begin
      Type=Vulture.type
      Name=Bandit
    end
  end
end
hoop:Name=A,HoopSize=30,NextHoop=B,Active=Y,"BumpActions=""repair %CurrentAirplane%"""
hoop:Name=B,HoopSize=30
event:begin
  Name=Start
  Conditions=begin
    SpawnPointExhausted Wave
    AirplaneDamage Bandit 30
    MobileAtWaypoint "Mobile=player","Position=1,2,3",BumpRadius=100
  end
  Actions=begin
    ENABLE Wave
    remove Bandit-Agonizing
    camera 0,"Mode=Chase Camera","ChaseOffset=0,5,-40"
    delaycountdown 30
    playvoice GameMenu 1 minute remaining
    load )" + (folder / "more.mis").string() +
                    R"(
    disable Loaded
    enable Extra
    completed
  end
end)"),
              std::vector<std::string>{});
}

// Sections count from 1 in the order of the text, and within the event the conditions are reported
// before the actions. The lines "logmessage Hello" and "repair %CurrentAirplane%" are correct and
// must add nothing to the list.
TEST(ScriptingCheck, ReportsUnknownCommandsConditionsAndNamesWithTheSection) {
    TMissionWorld w;
    const std::vector<std::string> problems =
        Check(R"(airplane:Type=Kestrel.type,Name=Player,"DestroyActions=""explode now"""
hoop:Name=A,HoopSize=30,NextHoop=Nowhere
event:begin
  Name=Intro
  Conditions=begin
    SpawnPointExhausted Wave
    Sometime soon
    MobileAtWaypoint Mobile=Player,Position=1,BumpRadius=5
  end
  Actions=begin
    logmessage Hello
    enabel Wave
    enable Wave
    remove
    camera x
    camera 0,Mode=Sideways
    delaycountdown soon
    load NoSuchFile.mis
    playvoice Hello
    repair %CurrentAirplane%
  end
end)");
    // No spawn point Wave exists here, so the name is reported twice: as a spawn point in the
    // condition and as an object in "enable Wave". A wrong command such as "enabel" gives a single
    // message, without a second one about its argument.
    const std::vector<std::string> expected{
        R"(test.mis: section 1 (airplane "Player"): unknown action command "explode" in "explode now")",
        R"(test.mis: section 2 (hoop "A"): "NextHoop" names no hoop: "Nowhere")",
        R"(test.mis: section 3 (event "Intro"): unknown spawn point "Wave" in "SpawnPointExhausted Wave")",
        R"(test.mis: section 3 (event "Intro"): unknown condition "Sometime" in "Sometime soon")",
        R"(test.mis: section 3 (event "Intro"): "Position": '1' is not a valid vector (x,y,z) in "MobileAtWaypoint Mobile=Player,Position=1,BumpRadius=5")",
        R"(test.mis: section 3 (event "Intro"): unknown action command "enabel" in "enabel Wave")",
        R"(test.mis: section 3 (event "Intro"): unknown object "Wave" in "enable Wave")",
        R"(test.mis: section 3 (event "Intro"): "remove" needs an object name in "remove")",
        R"(test.mis: section 3 (event "Intro"): a camera number from 0 is needed in "camera x")",
        R"(test.mis: section 3 (event "Intro"): unknown camera mode "Sideways" in "camera 0,Mode=Sideways")",
        R"(test.mis: section 3 (event "Intro"): a number of seconds is needed: "delaycountdown": 'soon' is not a valid floating point value in "delaycountdown soon")",
        R"(test.mis: section 3 (event "Intro"): file not found "NoSuchFile.mis" in "load NoSuchFile.mis")",
        R"(test.mis: section 3 (event "Intro"): a voice set, a blank and a phrase are needed in "playvoice Hello")",
    };
    EXPECT_EQ(problems, expected);
}

// An "EngageTarget" order must name an airplane (one of the mission's or of its spawn points):
// the match would treat any other name as EngageEnemies, so --check reports it.
TEST(ScriptingCheck, AnEngageTargetOrderMustNameAnAirplane) {
    // The first %s is the order of Bandit inside the spawn point, section 3; the second is that of
    // Red 1, section 4.
    const std::string world = R"(airplane:Type=Kestrel.type,Name=Player
hoop:Name=Gate,HoopSize=30
spawnpoint:begin
  Name=Wave
  SpawnEntity0=begin
    Type=Airplane
    Data=begin
      Type=Vulture.type
      Name=Bandit
      ControlerParams=begin
        Order=EngageTarget
        OrderParam=%s
      end
    end
  end
end
airplane:begin
  Type=Vulture.type
  Name=Red 1
  ControlerParams=begin
    Order=EngageTarget
    OrderParam=%s
  end
end
)";
    // Each replace fills the first %s still left, so a goes to Bandit and b to Red 1. This works
    // as long as a contains no %s itself.
    const auto mission = [&](const std::string& a, const std::string& b) {
        std::string text = world;
        text.replace(text.find("%s"), 2, a);
        text.replace(text.find("%s"), 2, b);
        return text;
    };
    // Names match regardless of case, and an airplane that only a spawn point creates is a valid
    // target.
    EXPECT_EQ(Check(mission("player", "Bandit")), std::vector<std::string>{});
    // Gate exists but is a hoop, while Nobody names nothing at all; the two cases have different
    // messages. The first also carries the path "SpawnEntity0 Data", since the order is nested in
    // the spawn point.
    EXPECT_EQ(
        Check(mission("Gate", "Nobody")),
        (std::vector<std::string>{
            "test.mis: section 3 (spawnpoint \"Wave\"): SpawnEntity0 Data: \"EngageTarget\" names \"Gate\", "
            "which is not an airplane (the pilot would engage the enemies instead)",
            "test.mis: section 4 (airplane \"Red 1\"): \"EngageTarget\" names no airplane: \"Nobody\" "
            "(the pilot would engage the enemies instead)"}));
}

} // namespace
