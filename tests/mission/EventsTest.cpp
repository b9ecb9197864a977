// Events and their conditions: parsing, firing every step until completed, the delay kept
// while disabled, the three conditions.

#include "MissionTestSupport.h"
#include "mission/DVConditions.h"
#include "world/DVAirplane.h"
#include "world/DVSpawnPoint.h"
#include "world/DVViewerCam.h"

#include <gtest/gtest.h>

namespace {

// Whichever separator comes first ends the name, and just that one is removed. A later one belongs
// to the parameter, as in "Boss,25".
TEST(Conditions, LinesSplitAtTheFirstBlankOrComma) {
    struct TCase {
        const char* Line;
        const char* Name;
        const char* Parameter;
    };
    for (const TCase& c : {
             // The last rows are the edges: a name alone or with a trailing blank has an empty
             // parameter, and a separator at the very start gives an empty name with the rest as
             // parameter.
             TCase{"SpawnPointExhausted Wave1", "SpawnPointExhausted", "Wave1"},
             TCase{"AirplaneDamage,Boss 25", "AirplaneDamage", "Boss 25"},
             TCase{"AirplaneDamage Boss,25", "AirplaneDamage", "Boss,25"},
             TCase{"MobileAtWaypoint", "MobileAtWaypoint", ""},
             TCase{"Name ", "Name", ""},
             TCase{" Leading", "", "Leading"},
             TCase{",Comma", "", "Comma"},
         }) {
        SCOPED_TRACE(c.Line);
        const TDVConditionLine line = SplitConditionLine(c.Line);
        EXPECT_EQ(line.Name, c.Name);
        EXPECT_EQ(line.Parameter, c.Parameter);
    }
}

TEST(Conditions, NamesAreFoundIgnoringCaseAndUnknownOnesStopTheLoad) {
    TMissionWorld w;
    w.Load(R"(event:begin
  Name=E
  Conditions="spawnpointexhausted Nothing",", leading separator: an empty name, skipped"
end)");
    auto* event = dynamic_cast<TDVEventActions*>(w.World.FindEvent("E"));
    ASSERT_NE(event, nullptr);
    // Two lines were given but one condition object was made: the line that starts with a comma
    // has an empty name and is skipped instead of being refused as unknown.
    EXPECT_EQ(event->ConditionObjects.size(), 1u);
    try {
        // The condition is made while the section loads, so a misspelt name stops the load and is
        // not left to be noticed in play. The error has to quote the whole condition line and name
        // the event.
        w.Load(R"(event:Name=Bad,"Conditions=""NoSuchThing 12""")");
        FAIL() << "loaded";
    } catch (const EAssertionFailed& e) {
        EXPECT_NE(std::string(e.what()).find("Unknown condition NoSuchThing 12"), std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("event \"Bad\""), std::string::npos) << e.what();
    }
}

TEST(Events, FireEveryStepUntilAnActionSaysCompleted) {
    TMissionWorld w;
    w.Load(R"(event:begin
  Name=Once
  Actions=begin
    logmessage once
    completed
  end
end
event:Name=Every,Time=0.05,"Actions=""logmessage every""")");
    w.Steps(1);
    EXPECT_EQ(w.World.FindEvent("Once"), nullptr); // done and freed in its first step
    w.Steps(9);
    // "Every" is due from tick 5 on and fires on each of ticks 5 to 10.
    std::vector<std::string> expected{"once"};
    // Time=0.05 is five steps of 0.01, and the event does not complete itself. Ten steps therefore
    // give it six firings, at ticks 5, 6, 7, 8, 9 and 10, and it is still in the world afterwards.
    for (int i = 5; i <= 10; ++i) expected.push_back("every");
    EXPECT_EQ(w.Messages(), expected);
    ASSERT_NE(w.World.FindEvent("Every"), nullptr);
}

TEST(Events, DisablingKeepsTheRestOfTheDelay) {
    TMissionWorld w;
    w.Load(R"(event:Name=Later,Time=5,"Actions=""logmessage fired"",completed")");
    // A delay of 5 seconds is 500 steps. 100 are used up here, the 300 while disabled do not
    // count, and so 400 are left: silence for 399 more steps and the message on the next.
    w.Steps(100);
    w.Run("disable Later");
    w.Steps(300);
    w.Run("enable Later");
    w.Run("enable Later"); // enabling an enabled event moves nothing
    w.Steps(399);
    EXPECT_TRUE(w.Messages().empty());
    w.Steps(1);
    EXPECT_EQ(w.Messages(), std::vector<std::string>{"fired"});
    // Toggling twice gives the delay back as well.
    w.Load(R"(event:Name=T,Time=2,"Actions=""logmessage t"",completed")");
    // The same sum for "toggle": 200 steps in all, 50 used, 1000 spent disabled, and 150 left
    // after the second toggle.
    w.Steps(50);
    w.Run("toggle T");
    w.Steps(1000);
    w.Run("TOGGLE T");
    w.Steps(149);
    EXPECT_TRUE(w.Messages().empty());
    w.Steps(1);
    EXPECT_EQ(w.Messages(), std::vector<std::string>{"t"});
}

TEST(Events, AllConditionsMustHoldTestedInOrder) {
    TMissionWorld w;
    w.Load(R"(airplane:Type=Kestrel.type,Name=Boss,"Position=0,0,3000"
spawnpoint:Name=Wave1,"Position=0,0,3000"
event:begin
  Name=E
  Conditions=begin
    SpawnPointExhausted Wave1
    AirplaneDamage Boss 25
  end
  Actions=begin
    logmessage both
    completed
  end
end)");
    auto* boss = dynamic_cast<TDVAirplane*>(w.World.FindMobile("Boss"));
    ASSERT_NE(boss, nullptr);
    // A spawn point without entries is exhausted at once; the boss is whole.
    w.Steps(2);
    EXPECT_TRUE(w.Messages().empty());
    // The condition asks for a hull below 25 percent of HullResistance, and 24 percent is just
    // under it.
    boss->Hull = static_cast<float>(boss->HullResistance) * 0.24f;
    w.Steps(1);
    EXPECT_EQ(w.Messages(), std::vector<std::string>{"both"});
}

TEST(Conditions, AirplaneDamageMobileAtWaypointAndSpawnPoints) {
    TMissionWorld w;
    w.Load(R"(airplane:Type=Kestrel.type,Name=Boss,"Position=100,0,3000"
spawnpoint:begin
  Name=Wave
  Position=0,0,3000
  SpawnEntity0=begin
    Type=Airplane
    Amount=1
    Data=Type=Kestrel.type
  end
end)");
    auto* boss = dynamic_cast<TDVAirplane*>(w.World.FindMobile("Boss"));
    boss->Hull = static_cast<float>(boss->HullResistance) * 0.4f;
    // With the hull at 40 percent, "Boss" without a number uses the default of one half and is
    // true, while "Boss 25" is false because 0.4 is above 0.25. An airplane that does not exist
    // gives false whatever the number.
    TDVECAirplaneDamage half(&w.World, "Boss"), quarter(&w.World, "Boss 25"), nobody(&w.World, "Nobody 90");
    EXPECT_EQ(half.AirplaneName, "Boss");
    EXPECT_FLOAT_EQ(half.HullFraction, 0.5f);
    EXPECT_TRUE(half.IsTrue());
    EXPECT_FALSE(quarter.IsTrue());
    EXPECT_FALSE(nobody.IsTrue());

    // The airplane is at height 3000 and the waypoint at 2990, so the distance is exactly the
    // radius of 10 and still counts. At 3000.5 it is 10.5 and no longer does.
    TDVECMobileAtWaypoint at(&w.World, "Mobile=boss,\"Position=100,0,2990\",BumpRadius=10");
    EXPECT_TRUE(at.IsTrue()); // exactly at the radius, the name in other letters
    boss->Position.z = 3000.5f;
    EXPECT_FALSE(at.IsTrue());
    // A position needs all three numbers, and BumpRadius has no default. Both mistakes are found
    // when the condition is made, before it is tested.
    EXPECT_THROW(TDVECMobileAtWaypoint(&w.World, "Mobile=Boss,Position=1,BumpRadius=10"), EConvertError);
    EXPECT_THROW(TDVECMobileAtWaypoint(&w.World, "Mobile=Boss,\"Position=1,2,3\""), EConvertError);

    // "wave" differs from "Wave" in letter case, so it names no spawn point, and a spawn point
    // that is not there counts as exhausted. A misspelt name therefore makes this condition true
    // at once.
    TDVECSpawnPointExhausted wave(&w.World, "Wave"), unknown(&w.World, "wave");
    EXPECT_FALSE(wave.IsTrue());
    EXPECT_TRUE(unknown.IsTrue()); // spawn points are named exactly
    // Remaining is set to 0 directly, which stands for an entry that has spawned everything it
    // had. "replenish" gives it its amount back, so the condition turns false again.
    w.World.FindSpawnPoint("Wave")->Entities[0]->Remaining = 0;
    EXPECT_TRUE(wave.IsTrue());
    w.Run("replenish Wave");
    EXPECT_FALSE(wave.IsTrue());
    w.Run("remove Wave");
    EXPECT_TRUE(wave.IsTrue()); // gone from the world: nothing left to spawn
    w.Steps(1);
}

TEST(Conditions, SpeedWeaponAndCameraModeForLessons) {
    TMissionWorld w;
    w.Load(R"(airplane:Type=Kestrel.type,"Name=Red 2","Position=0,0,3000","Velocity=250,0,0"
event:Name=Fast,"Conditions=""AirplaneSpeed Red 2 200""",Actions=completed
event:Name=View,"Conditions=""cameramode 0 Chase Camera""",Actions=completed)");
    auto* red = dynamic_cast<TDVAirplane*>(w.World.FindMobile("Red 2"));
    ASSERT_NE(red, nullptr);

    // The value is after the last blank, so names with blanks work.
    struct TSpeedCase {
        const char* Parameter;
        // The airplane flies at 250, so 249 is exceeded and 250.5 is not. In "Red 200" the name is
        // "Red", which no airplane has, and that gives false and no error.
        bool True;
    } speedCases[] = {{"Red 2 200", true}, {"red 2 249", true}, {"Red 2 250.5", false}, {"Red 200", false}};
    for (const TSpeedCase& c : speedCases)
        EXPECT_EQ(TDVECAirplaneSpeed(&w.World, c.Parameter).IsTrue(), c.True) << c.Parameter;
    // The text after the last blank has to be a number, and without a blank there is no value at
    // all. Both are refused when the condition is made.
    EXPECT_THROW(TDVECAirplaneSpeed(&w.World, "Red 2 fast"), EConvertError);
    EXPECT_THROW(TDVECAirplaneSpeed(&w.World, "Red2"), EConvertError);

    // The airplane's name may hold blanks here too, and the weapon is what follows the last one.
    // It is compared ignoring letter case: "!guns" matches "!Guns".
    TDVECWeaponSelected gun(&w.World, "Red 2 !guns"), missiles(&w.World, "Red 2 AIM-9");
    red->CurrentWeaponGroup = "!Guns";
    EXPECT_TRUE(gun.IsTrue());
    EXPECT_FALSE(missiles.IsTrue());
    red->CurrentWeaponGroup = "AIM-9";
    EXPECT_FALSE(gun.IsTrue());
    EXPECT_TRUE(missiles.IsTrue());

    // No camera yet when the mission loads: false, not an error.
    TDVECCameraMode chase(&w.World, "0 Chase Camera"), second(&w.World, "1 Cockpit");
    EXPECT_FALSE(chase.IsTrue());
    TDVViewerCam* camera = w.World.AddViewerCam();
    EXPECT_FALSE(chase.IsTrue());
    camera->SetModeByName("Chase Camera");
    EXPECT_TRUE(chase.IsTrue());
    EXPECT_FALSE(second.IsTrue());
    // The mode's name and the camera's number are checked at once, although a missing camera is
    // accepted, so a spelling mistake does not pass for a condition that is merely false.
    EXPECT_THROW(TDVECCameraMode(&w.World, "0 Sideways"), EAssertionFailed);
    EXPECT_THROW(TDVECCameraMode(&w.World, "first Cockpit"), EConvertError);

    // As event conditions: the two events fire once their conditions hold.
    w.World.Start();
    // By now the airplane is faster than 200 and camera 0 is in chase mode, so both events
    // complete in one step and are freed.
    w.Steps(1);
    EXPECT_EQ(w.World.EventCount(), 0);
    w.Run("remove Red 2");
    // The conditions were made while the airplane existed and no step has run since "remove". They
    // give false already, which shows that removal takes effect for lookups at once.
    EXPECT_FALSE(gun.IsTrue()); // a removed airplane is found no more
    EXPECT_FALSE(TDVECAirplaneSpeed(&w.World, "Red 2 0").IsTrue());
    w.Steps(1);
}

TEST(Events, KeysReadBackAsWritten) {
    TMissionWorld w;
    w.Load(R"(event:begin
  Name=E
  Time=2.5
  Disabled=Y
  Conditions="AirplaneDamage Boss 25"
  Actions=begin
    logmessage a, b
    completed
  end
end)");
    auto* event = dynamic_cast<TDVEventActions*>(w.World.FindEvent("E"));
    ASSERT_NE(event, nullptr);
    TStringList keys;
    // The saved form is a comma-separated list. An item with blanks or commas is quoted as a
    // whole, so the comma in "a, b" does not split it on reading, while "completed" needs no
    // quotes.
    event->SaveToStrings(keys);
    EXPECT_EQ(keys.Value("Conditions"), "\"AirplaneDamage Boss 25\"");
    // The block gives a leading empty line, which runs as nothing.
    EXPECT_EQ(keys.Value("Actions"), ",\"logmessage a, b\",completed");
    // The copy is filled from the saved keys alone, so equal lines prove that nothing is lost
    // between writing and reading, the empty first line included.
    TDVEventActions copy;
    copy.LoadFromStrings(keys);
    EXPECT_EQ(copy.Actions.Lines, event->Actions.Lines);
    EXPECT_EQ(copy.Conditions.Lines, event->Conditions.Lines);
}

} // namespace
