// The world's match decision and its announcement, ratings read from a mission, mission
// sections and options (the scoreboard's own rules: ScoreboardTest.cpp).

#include "WorldTestSupport.h"
#include "engine/base/Errors.h"
#include "world/DVAirplane.h"
#include "world/DVSpawnPoint.h"
#include "world/DVViewerCam.h"

#include <gtest/gtest.h>

namespace {

using TScores = std::vector<std::pair<std::string, int>>;

// The player's team against the best of the others, whatever their number and order: equal
// scores at the top are a tie, announced by nobody.
TEST(WorldRules, GameOverDecidesThePlayersTeamAgainstTheBestOfTheOthers) {
    struct TCase {
        TScores Teams;
        int Result;
        const char* Phrase; // nullptr: nothing said
    };
    // Result is 1 for won, 2 for lost and 3 for a tie. The best score under the name "Player" is
    // set against the best of all other names: Player 2, Red 3, Player 3 compares 3 with 3 and
    // ties. With teams but none called "Player" the match is lost, even when the others are level.
    const TCase cases[] = {
        {{{"Player", 3}, {"Enemies", 3}}, 3, nullptr},
        {{{"Enemies", 5}, {"Player", 2}}, 2, "You have lost the match"},
        // A tie for the lead is a tie wherever the other leader stands in the list.
        {{{"Player", 5}, {"Enemies", 5}, {"Others", 1}}, 3, nullptr},
        {{{"Player", 5}, {"Others", 1}, {"Enemies", 5}}, 3, nullptr},
        {{{"Red", 1}, {"Player", 5}, {"Blue", 5}, {"Green", 2}}, 3, nullptr},
        {{{"Player", 5}, {"Red", 4}, {"Blue", 4}}, 1, "You have won the match"},
        {{{"Red", 6}, {"Player", 5}, {"Blue", 6}}, 2, "You have lost the match"},
        {{{"Player", 3}, {"Red", 3}, {"Blue", 4}}, 2, "You have lost the match"},
        {{{"Player", -1}, {"Red", -2}}, 1, "You have won the match"},
        // Two teams of the player's: the better one counts, and they do not tie each other.
        {{{"Player", 2}, {"Red", 3}, {"Player", 3}}, 3, nullptr},
        {{{"Player", 4}, {"Player", 4}, {"Red", 1}}, 1, "You have won the match"},
        {{{"Enemies", 1}, {"Player", 4}}, 1, "You have won the match"},
        {{{"Player", 4}}, 1, "You have won the match"},
        {{}, 3, nullptr},                                          // no team: a tie, no failure
        {{{"Red", 2}, {"Blue", 2}}, 2, "You have lost the match"}, // a tie without "Player"
    };
    for (const TCase& c : cases) {
        // The cases have no names, so a failure is traced by its list of teams and scores.
        std::string trace;
        for (auto& [name, score] : c.Teams) trace += name + " " + std::to_string(score) + ", ";
        SCOPED_TRACE(trace);
        TTestWorld t;
        for (auto& [name, score] : c.Teams) t.World.Scoreboard().AddTeam(name, score);
        t.World.Start();
        t.World.GameOver();
        EXPECT_EQ(t.World.State(), TGameState::Over);
        EXPECT_EQ(t.World.Scoreboard().MatchResult, c.Result);
        if (c.Phrase) {
            // Exactly one phrase: the decision must not be announced twice. A tie says nothing at
            // all, so the log stays empty.
            ASSERT_EQ(t.World.Sound().SaidLog.size(), 1u);
            EXPECT_EQ(t.World.Sound().SaidLog[0].Set, "GameMenu");
            EXPECT_EQ(t.World.Sound().SaidLog[0].Phrase, c.Phrase);
        } else {
            EXPECT_TRUE(t.World.Sound().SaidLog.empty());
        }
    }
}

TEST(WorldRules, RatingTextTakesTheFirstCoveringLine) {
    TTestWorld t;
    // Each entry is "low,high=text" with both bounds included, and is quoted because of its comma.
    // A total of 3 fits "1,1000000" and "1,5", and the earlier one wins, so "Never" is not
    // reached. An entry without a comma is passed over.
    t.Load("ratings:\"-1000000,0=Rookie\",\"1,1000000=Ace\",\"1,5=Never\",NoComma=Ignored\n");
    struct TCase {
        int Total;
        const char* Text;
    };
    // Totals outside all the lines fall back to built-in texts: the large positive one reads as a
    // victory, the large negative one as a defeat.
    for (const TCase& c : {TCase{0, "Rookie"}, TCase{500, "Ace"}, TCase{3, "Ace"},
                           TCase{2000000, "You were victorous!"}, TCase{-2000000, "You were defeated!"}})
        EXPECT_EQ(t.World.Scoreboard().RatingText(c.Total), c.Text) << c.Total;
    // Bounds that are no integers are found when the mission is read, with their section.
    try {
        // The bad section is the second one, to show that the error counts sections from 1 and
        // gives the keyword beside the number.
        t.Load("team:Name=Player\nratings:\"x,3=Bad\"\n");
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "section 2 \"ratings\": \"ratings x,3\": 'x' is not a valid integer value");
    }
}

TEST(WorldRules, SectionsAreDispatchedByTheirLoweredKeyword) {
    TTestWorld t;
    // Letter case does not matter in a keyword, but a blank in front of it does: " airplane" is no
    // known section. Such sections, and lines without a colon, are skipped without an error.
    t.Load("Airplane:Type=Kestrel.type,Name=Upper\n"
           " airplane:Type=Kestrel.type,Name=Blank\n"
           "no colon here\n"
           "whatever:Name=Ignored\n"
           "team:Name=Player,Score=4\n"
           "team:Name=Player\n"
           "countdown:300\n"
           "spawnpoint:Name=SP\n");
    ASSERT_EQ(t.World.MobileCount(), 1);
    EXPECT_EQ(t.World.MobileByIndex(0)->Name(), "Upper");
    // A repeated name makes a second team and does not overwrite the first, which keeps its score
    // of 4.
    ASSERT_EQ(t.World.Scoreboard().TeamCount(), 2);
    EXPECT_EQ(t.World.Scoreboard().Teams[0].Score, 4);
    EXPECT_EQ(t.World.Countdown, 300);
    EXPECT_EQ(t.World.FindObject("SP"), t.World.FindSpawnPoint("SP"));
    EXPECT_EQ(t.World.FindObject("Upper"), t.World.MobileByIndex(0));

    EXPECT_THROW(t.Load("countdown:soon\n"), EConvertError);
    try {
        // The pilot's name is looked up while the mission is read, so a wrong one fails the load,
        // with the section put in front of the message.
        t.Load("airplane:Type=Kestrel.type,Controler=TNoSuchPilot\n");
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_STREQ(e.what(), "section 1 \"airplane\": Unknown controler: TNoSuchPilot");
    }
    // The world keeps what it built before the error.
    EXPECT_EQ(t.World.MobileCount(), 1);
}

TEST(WorldRules, AirplaneSectionDefaults) {
    TTestWorld t;
    // A gives little more than a position, to show the defaults; B sets the other values, to show
    // that they are taken from the section.
    t.Load("airplane:Type=Kestrel.type,Name=A,\"Position=10,20,1000\"\n"
           "airplane:Type=Kestrel.type,Name=B,\"Velocity=0,200,0\",Throttle=0.25,Team=3,KillScore=4\n");
    auto* a = dynamic_cast<TDVAirplane*>(t.World.FindMobile("A"));
    auto* b = dynamic_cast<TDVAirplane*>(t.World.FindMobile("B"));
    ASSERT_TRUE(a && b);
    EXPECT_FLOAT_EQ(a->Throttle, 0.7f);
    EXPECT_EQ(a->Controler(), nullptr);
    EXPECT_EQ(a->KillScore, 1);
    EXPECT_EQ(a->Position, TVector(10, 20, 1000, 1));
    // No velocity: the type file's level attitude along +x stays.
    EXPECT_EQ(a->Direction, TVector(1, 0, 0, 0));
    EXPECT_EQ(a->Up, TVector(0, 0, 1, 0));
    EXPECT_FLOAT_EQ(b->Throttle, 0.25f);
    EXPECT_EQ(b->Team, 3);
    EXPECT_EQ(b->KillScore, 4);
    // The velocity alone turns the airplane: flying along +y puts its nose there, while up stays
    // +z.
    EXPECT_NEAR(b->Direction.y, 1, 1e-6);
    EXPECT_NEAR(b->Up.z, 1, 1e-6);
    // Every airplane has its visual, with the body model in the airplane's frame.
    ASSERT_NE(a->Visual(), nullptr);
    ASSERT_NE(a->ModelProxy(), nullptr);
    // The body model hangs under the visual, so placing the visual at the airplane's position
    // carries the model along.
    EXPECT_EQ(a->ModelProxy()->Parent(), a->Visual());
    EXPECT_EQ(a->Visual()->AbsolutePosition(), TVector(10, 20, 1000, 1));
    // Both proxies share one model.
    EXPECT_EQ(a->ModelProxy()->MasterObject(), b->ModelProxy()->MasterObject());
}

// The difficulty scales the hull, and every airplane starts with all of it: the mission's own,
// those a spawn point brings in and those a "load" adds, the player's and the enemies'.
TEST(WorldRules, DifficultyScalesEveryHullAndEveryAirplaneStartsWhole) {
    struct TCase {
        int Option;
        int Resistance;
    };
    // The hull's 100 is multiplied by 3, 1.5, 1, 0.75 or 0.5 for options 0 to 4. An option outside
    // these, such as 9, leaves it at 100, the same as option 2.
    for (const TCase& c :
         {TCase{0, 300}, TCase{1, 150}, TCase{2, 100}, TCase{3, 75}, TCase{4, 50}, TCase{9, 100}}) {
        SCOPED_TRACE(c.Option);
        TTestWorld t;
        // Set before the mission is loaded, so that the difficulty is already in force for every
        // airplane built below.
        t.World.Settings().SetValue("Difficulty", std::to_string(c.Option));
        // The quotes are nested: SpawnEntity0 is one quoted field, and the Data field inside it
        // doubles its quotes, since it holds commas of its own.
        t.Load("airplane:Type=Kestrel.type,Name=Player,\"Position=0,0,3000\"\n"
               "airplane:Type=Kestrel.type,Name=Bandit,Team=1,\"Position=0,500,3000\"\n"
               "spawnpoint:Name=Base,\"Position=0,-500,3000\",\"SpawnEntity0=Type=Airplane,"
               "InitialSpawnDelay=0,\"\"Data=Type=Kestrel.type,Name=Reserve\"\"\"\n");
        t.World.Start();
        // Reserve does not exist until the world steps. With no initial delay the first step
        // brings it in.
        t.World.Progress(0.01);
        for (const char* name : {"Player", "Bandit", "Reserve"}) {
            auto* airplane = dynamic_cast<TDVAirplane*>(t.World.FindMobile(name));
            ASSERT_NE(airplane, nullptr) << name;
            EXPECT_EQ(airplane->HullResistance, c.Resistance) << name;
            EXPECT_EQ(airplane->Hull, static_cast<float>(c.Resistance)) << name;
        }
    }
}

TEST(WorldRules, ApplyOptionsTable) {
    TTestWorld t;
    struct TCase {
        const char* Speed;
        float GameSpeed;
    };
    // Each speed step is worth a quarter: -2 gives 1 - 0.5 = 0.5 and 2 gives 1.5.
    for (const TCase& c : {TCase{"-2", 0.5f}, TCase{"2", 1.5f}, TCase{"0", 1.0f}}) {
        t.World.Settings().SetValue("Speed", c.Speed);
        t.World.ApplyOptions();
        EXPECT_FLOAT_EQ(t.World.GameSpeed, c.GameSpeed) << c.Speed;
    }
    t.World.Settings().SetValue("TerrainQuality", "0");
    // Applied before the bad value further down, so that there is a density of 1.25 for it to
    // leave in place.
    t.World.Settings().SetValue("Particles", "2");
    t.World.ApplyOptions();
    EXPECT_EQ(t.World.Effects().SceneQuality.TerrainMaxCLODTriangles, 80000);
    EXPECT_FLOAT_EQ(t.World.Effects().ParticleDensity, 1.25f);
    // The two options treat an unknown value differently. The terrain takes fixed values, 150000
    // triangles and precision 5, while the particle density keeps what was applied before.
    t.World.Settings().SetValue("TerrainQuality", "7");
    t.World.Settings().SetValue("Particles", "7");
    t.World.ApplyOptions();
    EXPECT_EQ(t.World.Effects().SceneQuality.TerrainMaxCLODTriangles, 150000);
    EXPECT_EQ(t.World.Effects().SceneQuality.TerrainCLODPrecision, 5);
    EXPECT_FLOAT_EQ(t.World.Effects().ParticleDensity, 1.25f); // left as it was
    EXPECT_EQ(t.World.Effects().SceneQuality.ParticleZSortAccuracy, 2);
    // An empty speed is no number, and ApplyOptions lets that error through to its caller.
    t.World.Settings().SetValue("Speed", "");
    EXPECT_THROW(t.World.ApplyOptions(), EConvertError);
}

TEST(WorldRules, RenderScaleOption) {
    TTestWorld t;
    // ApplyOptions throws on an unreadable speed, so a good one is set before the scale is tried.
    t.World.Settings().SetValue("Speed", "0");
    // Just the exact texts "100", "75" and "50" count. Anything else gives 0, as "Auto" does: 60
    // is not rounded to a neighbour, and "100 " with its blank is not trimmed.
    const std::pair<const char*, int> cases[] = {{"100", 100}, {"75", 75}, {"50", 50},  {"Auto", 0},
                                                 {"", 0},      {"60", 0},  {"auto", 0}, {"100 ", 0}};
    for (auto [text, percent] : cases) {
        t.World.Settings().SetValue("RenderScale", text);
        t.World.ApplyOptions();
        EXPECT_EQ(t.World.Effects().SceneQuality.RenderScalePercent, percent) << '"' << text << '"';
    }
}

TEST(WorldRules, ClearLeavesNothingPlayingAndNoTeams) {
    TTestWorld t;
    t.Load("team:Name=Player\nspawnpoint:Name=SP\nairplane:Type=Kestrel.type,Name=Player\n");
    t.World.AddViewerCam()->Mobile = "Player";
    t.World.Sound().Say("GameMenu", "Back");
    const auto folder = TestFolder("clear");
    // Twelve bytes of text are enough: the test needs a file that can be opened, not music that
    // can be heard.
    WriteFile(folder / "music.wav", "RIFF....WAVE");
    t.World.Sound().PlayMusic((folder / "music.wav").string(), true);
    t.World.Progress(0.01);
    // Voice and music have to be playing now, or the checks for -1 after Clear would pass without
    // Clear doing anything. The lower-case name shows that voices are found whatever the case.
    ASSERT_NE(t.World.Sound().FindVoice("gamemenu")->Channel(), -1);
    ASSERT_NE(t.World.Sound().MusicChannel, -1);
    t.World.Clear();
    EXPECT_EQ(t.World.Sound().FindVoice("GameMenu")->Channel(), -1);
    EXPECT_EQ(t.World.Sound().MusicChannel, -1);
    EXPECT_EQ(t.World.Sound().MusicSample, 0);
    EXPECT_EQ(t.World.Scoreboard().TeamCount(), 0);
    EXPECT_EQ(t.World.MobileCount(), 0);
    EXPECT_EQ(t.World.SpawnPointCount(), 0);
    EXPECT_EQ(t.World.ViewerCamCount(), 0);
    // The visuals of the airplanes and cameras hang under this root, so one left behind would show
    // up in the count.
    EXPECT_EQ(t.World.Scene().RootCube->Count(), 0);
}

TEST(WorldRules, RecordingWithoutSoundsKeepsTheKillsOnly) {
    for (bool sounds : {true, false}) {
        SCOPED_TRACE(sounds);
        TTestWorld t;
        // Set before the load, so nothing the mission does can be logged ahead of the switch.
        t.World.Sound().Recording = sounds;
        t.Load("team:Name=Player\nteam:Name=Red\n"
               "airplane:Type=Kestrel.type,Name=Player,\"Position=0,900,2000\",\"Velocity=200,0,0\"\n"
               "airplane:Type=Vulture.type,Name=Bandit,Team=1,\"Position=0,0,500\"\n");
        t.World.Start();
        t.World.Sound().Say("GameMenu", "Back");
        auto* bandit = static_cast<TDVAirplane*>(t.World.FindMobile("Bandit"));
        // Damage far beyond any hull brings Bandit down at once, so the kill does not depend on
        // aim or on how long the test runs.
        bandit->TakeDamage(bandit->Position, 0, 1e9f);
        // One second of steps lets the wreck and its explosion play out and reach the logs.
        for (int i = 0; i < 100; ++i) t.World.Progress(0.01);
        EXPECT_EQ(t.World.Sound().SaidLog.empty(), !sounds);
        EXPECT_EQ(t.World.Sound().SoundLog.empty(), !sounds); // the explosion
        // Checked in both runs: the kill log feeds the scoring side and must not depend on whether
        // sounds are recorded.
        ASSERT_FALSE(t.World.Scoreboard().KillLog.empty());
        EXPECT_EQ(t.World.Scoreboard().KillLog[0].Name, "Bandit");
    }
}

TEST(WorldRules, ViewerCamerasAreFoundByTheFollowedName) {
    TTestWorld t;
    TDVViewerCam* camera = t.World.AddViewerCam();
    camera->Mobile = "Player";
    EXPECT_EQ(t.World.FindViewerCam("Player"), camera);
    // The name is compared with its case, as for the player's team, so "player" finds no camera.
    EXPECT_EQ(t.World.FindViewerCam("player"), nullptr);
    camera->Mode = cmVanity;
    // The camera is picked by the name it follows, then its own cycle is used: from the vanity
    // camera the next mode is the cockpit.
    t.World.CycleViewerCam("Player");
    EXPECT_EQ(camera->Mode, cmCockpit);
}

TEST(WorldRules, SameMissionGivesTheSameRandomSequence) {
    TTestWorld t;
    double first[3], second[3];
    t.Load("team:Name=Player\n");
    // Drawing moves the generator on. The second three can match the first only if Load sets it
    // back to the same start.
    for (double& r : first) r = Random();
    t.Load("team:Name=Player\n");
    for (double& r : second) r = Random();
    EXPECT_EQ(std::vector<double>(first, first + 3), std::vector<double>(second, second + 3));
}

TEST(WorldRules, GroundContactUsesTheCollisionRadius) {
    TTestWorld t;
    // 6.5 and 5.5 lie on either side of the airplane's collision radius. Both centres are above
    // the ground, so a check of the centre alone would spare Lower too.
    t.Load("airplane:Type=Kestrel.type,Name=Low,\"Position=0,0,6.5\",\"Velocity=100,0,0\"\n"
           "airplane:Type=Kestrel.type,Name=Lower,\"Position=0,100,5.5\",\"Velocity=100,0,0\"\n");
    auto* low = t.World.FindMobile("Low");
    auto* lower = t.World.FindMobile("Lower");
    // Called directly, without a world step, so neither airplane has moved from the height it was
    // given.
    t.World.CheckGroundCollision(low);
    t.World.CheckGroundCollision(lower);
    EXPECT_FALSE(low->Terminated);
    EXPECT_TRUE(lower->Terminated);
}

} // namespace
