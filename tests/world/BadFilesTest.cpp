// Missions and type files as a careless or hostile author writes them: every number is bounded
// where it enters, nothing is lost silently, and every error names its file and its place.

#include "WorldTestSupport.h"
#include "world/DVAirplane.h"
#include "world/DVEquipment.h"
#include "world/DVSpawnPoint.h"
#include "world/MissionLimits.h"
#include "world/SectionKeysCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The message of the error that loading the mission text raises, or "" when it loads.
std::string LoadError(TTestWorld& t, const std::string& text) {
    try {
        t.Load(text);
    } catch (const EDravexError& e) {
        return e.what();
    }
    return {};
}

bool Finite(const TVector& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

// Numbers beyond what the arithmetic that uses them can hold are refused where they enter,
// with the section and the key in the message.
TEST(BadFiles, NumbersOutsideTheirBoundsAreRefusedNamingSectionAndKey) {
    struct TCase {
        const char* Mission;
        const char* Expected; // the whole message
    };
    const TCase cases[] = {
        {"countdown:2147483647\n",
         "section 1 \"countdown\": \"countdown\": '2147483647' is out of range (0 to 86400)"},
        {"countdown:-5\n", "section 1 \"countdown\": \"countdown\": '-5' is out of range (0 to 86400)"},
        {"team:Name=A,Score=3000000000\n",
         "section 1 \"team\" (Name=A): \"Score\": '3000000000' is out of range (-1000000 to 1000000)"},
        {"team:Name=A\nairplane:Type=Kestrel.type,Name=X,Team=2000000000\n",
         "section 2 \"airplane\" (Name=X): \"Team\": '2000000000' is out of range (0 to 255)"},
        {"airplane:Type=Kestrel.type,Name=X,Team=-1\n",
         "section 1 \"airplane\" (Name=X): \"Team\": '-1' is out of range (0 to 255)"},
        {"airplane:Type=Kestrel.type,Name=X,KillScore=-2147483648\n",
         "section 1 \"airplane\" (Name=X): \"KillScore\": '-2147483648' is out of range (-1000000 to "
         "1000000)"},
        {"airplane:Type=Kestrel.type,Name=X,KillScore=99999999999\n",
         "section 1 \"airplane\" (Name=X): \"KillScore\": '99999999999' is out of range (-1000000 to "
         "1000000)"},
        {"airplane:Type=Kestrel.type,Name=X,\"Position=1e39,0,0\"\n",
         "section 1 \"airplane\" (Name=X): \"Position\": '1e39' is out of range"},
        {"airplane:Type=Kestrel.type,Name=X,\"Position=0,2e6,0\"\n",
         "section 1 \"airplane\" (Name=X): \"Position\": '0,2e6,0' is out of range (-1000000 to 1000000)"},
        {"airplane:Type=Kestrel.type,Name=X,\"Velocity=1e20,0,0\"\n",
         "section 1 \"airplane\" (Name=X): \"Velocity\": '1e20,0,0' is out of range (-10000 to 10000)"},
        {"airplane:Type=Kestrel.type,Name=X,\"Velocity=8000,8000,0\"\n",
         "section 1 \"airplane\" (Name=X): \"Velocity\": '8000,8000,0' is faster than 10000 units per "
         "second"},
        {"airplane:Type=Kestrel.type,Name=X,Throttle=1e30\n",
         "section 1 \"airplane\" (Name=X): \"Throttle\": '1e30' is out of range (0 to 3)"},
        {"spawnpoint:Name=S,\"SpawnEntity0=Type=airplane,MaxSimultaneous=2000000000\"\n",
         "section 1 \"spawnpoint\" (Name=S): \"MaxSimultaneous\": '2000000000' is out of range (0 to 256)"},
        {"spawnpoint:Name=S,\"SpawnEntity0=Type=airplane,SpawnDelay=-1\"\n",
         "section 1 \"spawnpoint\" (Name=S): \"SpawnDelay\": '-1' is out of range (0 to 86400)"},
    };
    for (const TCase& c : cases) {
        TTestWorld t;
        EXPECT_EQ(LoadError(t, c.Mission), c.Expected) << c.Mission;
    }
    // At the bounds everything loads.
    TTestWorld t;
    EXPECT_EQ(LoadError(t, "countdown:86400\nairplane:Type=Kestrel.type,Name=X,Team=255,KillScore=-1000000,"
                           "\"Velocity=0,0,-10000\",Throttle=3\n"),
              "");
}

// Type files are bounded the same way, and their errors name the type file inside the section.
TEST(BadFiles, TypeFileNumbersAreBoundedAndNamed) {
    const auto folder = TestFolder("types");
    const std::string kestrel = ReadFile(std::filesystem::path(GameDir) / "Models" / "Kestrel.type");
    struct TCase {
        const char* Extra;
        const char* Expected; // part of the message
    };
    const TCase cases[] = {
        {"HullResistance=2147483647", "\"HullResistance\": '2147483647' is out of range (0 to 100000000)"},
        {"Mass=1e39", "\"Mass\": '1e39' is out of range"},
        {"Collision=\"Size=1e39,1,1\"", "\"Size\": '1e39' is out of range"},
    };
    for (const TCase& c : cases) {
        const auto type = folder / "Bad.type";
        // The first line of a key wins: the bad line goes first.
        WriteFile(type, std::string(c.Extra) + "\n" + kestrel);
        TTestWorld t;
        const std::string error = LoadError(t, "airplane:Type=" + type.string() + ",Name=X\n");
        EXPECT_EQ(error.rfind("section 1 \"airplane\" (Name=X): " + type.string() + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.Expected), std::string::npos) << error;
    }
}

// At the easiest difficulty the largest hull a type file may give is tripled exactly.
TEST(BadFiles, HullScalingOfTheLargestHullIsExact) {
    const auto folder = TestFolder("hull");
    const auto type = folder / "Tank.type";
    WriteFile(type, "HullResistance=100000000\n" +
                        ReadFile(std::filesystem::path(GameDir) / "Models" / "Kestrel.type"));
    TTestWorld t;
    t.World.Settings().SetOptions(TStringList{"Difficulty=0", "Speed=0"});
    t.Load("airplane:Type=" + type.string() + ",Name=X\n");
    EXPECT_EQ(static_cast<TDVAirplane*>(t.World.FindMobile("X"))->HullResistance, 300000000);
    // Difficulty texts far outside the dialog's range keep the hull as it is.
    for (const char* difficulty : {"Difficulty=-2147483648", "Difficulty=2147483647"}) {
        t.World.Settings().SetOptions(TStringList{difficulty, "Speed=0"});
        t.Load("airplane:Type=" + type.string() + ",Name=X\n");
        EXPECT_EQ(static_cast<TDVAirplane*>(t.World.FindMobile("X"))->HullResistance, 100000000)
            << difficulty;
    }
}

// Scores stop at the ends of their range; team numbers beyond the bound create nothing.
TEST(BadFiles, ScoresSaturateAndHugeTeamNumbersCreateNoTeams) {
    TTestWorld t;
    t.World.Scoreboard().AddTeam("Player", 0);
    t.World.Scoreboard().AddTeam("Red", 0);
    const int32_t max = std::numeric_limits<int32_t>::max(), min = std::numeric_limits<int32_t>::min();
    EXPECT_EQ(t.World.Scoreboard().AddScore(0, max), max);
    EXPECT_EQ(t.World.Scoreboard().AddScore(0, max), max);
    EXPECT_EQ(t.World.Scoreboard().AddScore(1, min), min);
    EXPECT_EQ(t.World.Scoreboard().AddScore(1, -1), min);
    t.World.Scoreboard().AddTeamStat(0, max, 0);
    t.World.Scoreboard().AddTeamStat(0, max, 0);
    EXPECT_EQ(t.World.Scoreboard().Teams[0].Rounds, max);
    // The end screen's total of a player far ahead stays at the top, not wrapped below zero.
    EXPECT_EQ(t.World.Scoreboard().TotalScore(), max);

    EXPECT_EQ(t.World.Scoreboard().AddScore(2000000000, 1), 0);
    t.World.Scoreboard().AddTeamStat(2000000000, 1, 0);
    EXPECT_EQ(t.World.Scoreboard().TeamCount(), 2);
    // Up to the bound the teams in between are created, as for any crash of a higher team.
    t.World.Scoreboard().AddScore(MaxTeam, 1);
    EXPECT_EQ(t.World.Scoreboard().TeamCount(), MaxTeam + 1);
}

// Straight up or down the airplane still has an Up at right angles to its nose, so it can be
// steered; at the highest start speed the flight stays finite.
TEST(BadFiles, VerticalAndFastestStartsFlyFinitely) {
    for (const char* velocity : {"0,0,250", "0,0,-250", "0,0,10000", "10000,0,0"}) {
        TTestWorld t;
        t.Load(std::string("airplane:Type=Kestrel.type,Name=X,\"Position=0,0,200000\",\"Velocity=") +
               velocity + "\"\n");
        TMobile* x = t.World.FindMobile("X");
        EXPECT_NEAR(VectorLength(x->Up), 1, 1e-5) << velocity;
        EXPECT_NEAR(VectorDotProduct(x->Up, x->Direction), 0, 1e-5) << velocity;
        auto* airplane = static_cast<TDVAirplane*>(x);
        airplane->RollInput = 1;
        airplane->PitchInput = 1;
        const TVector before = x->Direction;
        for (int i = 0; i < 200 && t.World.FindMobile("X"); ++i) t.World.Progress(0.01);
        if (!t.World.FindMobile("X")) continue; // flew into the ground: finite enough
        EXPECT_TRUE(Finite(x->Position) && Finite(x->Velocity()) && Finite(x->Up)) << velocity;
        EXPECT_GT(VectorLength(x->Direction - before), 0.01f)
            << velocity << ": the airplane answers the stick";
    }
}

// Many numbered keys are looked up through one index: a type file with thousands of equipment
// keys loads them all, in order.
// An airplane type carries up to MaxEquipments equipment, read in one pass whatever the order of
// the keys; one more is refused naming the file and the key (thousands of instruments took
// seconds per frame).
TEST(BadFiles, EquipmentKeysLoadUpToTheirBound) {
    const auto folder = TestFolder("equipment");
    std::string kestrel = ReadFile(std::filesystem::path(GameDir) / "Models" / "Kestrel.type");
    kestrel = kestrel.substr(0, kestrel.find("Equipment0")); // the airplane without its own stores
    for (const int count : {MaxEquipments, MaxEquipments + 1, 20000}) {
        SCOPED_TRACE(count);
        const auto type = folder / "Loaded.type";
        std::string text = kestrel;
        for (int i = count - 1; i >= 0; --i)
            text += "Equipment" + std::to_string(i) + "=Type=TDVEquipment,Group=" + std::to_string(i) + "\n";
        text += "equipment5=Type=TDVEquipment,Group=later\n"; // the first line of a key wins
        WriteFile(type, text);
        TTestWorld t;
        if (count > MaxEquipments) {
            const std::string error = LoadError(t, "airplane:Type=" + type.string() + ",Name=X\n");
            EXPECT_NE(error.find(type.string() + ": Equipment64: an airplane carries at most 64 equipment"),
                      std::string::npos)
                << error;
            continue;
        }
        t.Load("airplane:Type=" + type.string() + ",Name=X\n");
        const auto* x = static_cast<const TDVAirplane*>(t.World.FindMobile("X"));
        ASSERT_EQ(x->Equipments.size(), static_cast<size_t>(count));
        EXPECT_EQ(x->Equipments[5]->Group, "5");
        EXPECT_EQ(x->Equipments[count - 1]->Group, std::to_string(count - 1));
    }
}

// The world holds at most MaxAirplanes airplanes: an airplane section beyond them is an error
// naming it; spawn points wait for room and fill it as airplanes leave.
TEST(BadFiles, TheWorldHoldsAtMostMaxAirplanes) {
    const auto folder = TestFolder("crowd");
    // The Kestrel without its model and stores, so that a thousand load quickly.
    std::string kestrel = ReadFile(std::filesystem::path(GameDir) / "Models" / "Kestrel.type");
    kestrel = kestrel.substr(0, kestrel.find("Equipment0"));
    kestrel.erase(kestrel.find("Model="),
                  kestrel.find('\n', kestrel.find("Model=")) - kestrel.find("Model="));
    WriteFile(folder / "Dot.type", kestrel);
    const std::string type = (folder / "Dot.type").string();
    std::string crowd = "team:Name=Player\n";
    for (int i = 0; i <= MaxAirplanes; ++i)
        crowd += "airplane:Type=" + type + ",Name=X" + std::to_string(i) +
                 ",\"Position=" + std::to_string(i * 100) + ",0,100000\"\n";
    TTestWorld t;
    EXPECT_EQ(LoadError(t, crowd), "section 1002 \"airplane\" (Name=X1000): the world holds at most 1000 "
                                   "airplanes at once");

    std::string spawning = "team:Name=Player\nspawnpoint:Name=S,\"Position=0,0,100000\"";
    // Eight entries of 256 spawn eight airplanes a step, up to the bound and no further.
    for (int i = 0; i < 8; ++i)
        spawning += ",\"SpawnEntity" + std::to_string(i) +
                    "=Type=airplane,Amount=1000000,MaxSimultaneous=256,SpawnDelay=0,\"\"Data=Type=" + type +
                    ",Name=S" + std::to_string(i) + "\"\"\"";
    t.Load(spawning + "\n");
    t.World.Start();
    for (int step = 0; step < 130; ++step) {
        t.World.Progress(0.01);
        ASSERT_LE(t.World.AirplaneCount(), MaxAirplanes) << step;
    }
    EXPECT_EQ(t.World.AirplaneCount(), MaxAirplanes);
    // One leaves: an entry that was waiting fills its place at the next step.
    TMobile::Free(t.World.FindMobile("S0-1"));
    EXPECT_EQ(t.World.AirplaneCount(), MaxAirplanes - 1);
    t.World.Progress(0.01);
    EXPECT_EQ(t.World.AirplaneCount(), MaxAirplanes);
}

// Nothing is lost silently: a byte-order mark, a file that is no text, a text without sections.
TEST(BadFiles, MarkedNonTextAndEmptyMissions) {
    const auto folder = TestFolder("lost");
    WriteFile(folder / "bom.mis", "\xEF\xBB\xBFteam:Name=Player\r\nteam:Name=Red\r\n");
    WriteFile(folder / "binary.mis", std::string("team:Name=Player\n\x89PNG\r\n\x1A\n\0\0", 26));
    WriteFile(folder / "prose.mis", "This is not a mission.\nNeither is this\n");
    WriteFile(folder / "empty.mis", "; only a comment\n\n");
    TTestWorld t;
    t.World.LoadFromFile((folder / "bom.mis").string());
    ASSERT_EQ(t.World.Scoreboard().TeamCount(), 2);
    EXPECT_EQ(t.World.Scoreboard().Teams[0].Name, "Player");

    struct TCase {
        const char* File;
        const char* Expected; // part of the message
    };
    for (const TCase& c : {TCase{"binary.mis", "binary.mis\" is not a text file (byte 0x00 at offset"},
                           TCase{"prose.mis", "prose.mis: no mission section"},
                           TCase{"empty.mis", "empty.mis: no mission section"}}) {
        try {
            t.World.LoadFromFile((folder / c.File).string());
            ADD_FAILURE() << c.File;
        } catch (const EDravexError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Expected), std::string::npos) << e.what();
        }
    }
}

// Errors say where: the airplane without a type, a ratings table that is no table.
TEST(BadFiles, ErrorsNameTheirPlace) {
    struct TCase {
        const char* Mission;
        const char* Expected;
    };
    const TCase cases[] = {
        {"team:Name=P\nairplane:Name=Lost,Team=0\n", "section 2 \"airplane\" (Name=Lost): an airplane needs "
                                                     "its type file: the key \"Type\" is missing or "
                                                     "empty"},
        {"airplane:Type=Nowhere.type,Name=Lost\n",
         "section 1 \"airplane\" (Name=Lost): File not found: \"Nowhere.type\""},
        {"ratings:\"0,ten=Good\"\n",
         "section 1 \"ratings\": \"ratings 0,ten\": 'ten' is not a valid integer value"},
    };
    for (const TCase& c : cases) {
        TTestWorld t;
        EXPECT_EQ(LoadError(t, c.Mission), c.Expected) << c.Mission;
    }
    // The options without a usable "Speed" name the key.
    TTestWorld t;
    t.World.Settings().SetOptions(TStringList{"Speed=fast"});
    try {
        t.World.ApplyOptions();
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "\"Speed\": 'fast' is not a valid integer value");
    }
    t.World.Settings().SetOptions(TStringList{"Speed=2000000000"});
    EXPECT_THROW(t.World.ApplyOptions(), EConvertError);
    // Volumes beyond their range are held at its ends.
    t.World.Settings().SetOptions(TStringList{"Speed=0", "MasterVolume=2147483647", "EnginesVolume=-5"});
    t.World.ApplyOptions();
    EXPECT_FLOAT_EQ(t.World.Sound().MasterVolume, 1);
    EXPECT_FLOAT_EQ(t.World.Sound().EnginesVolume, 0);
}

// The author's check: unknown sections and keys are warned about with the closest known name.
TEST(BadFiles, CheckWarnsOfUnknownSectionsAndKeys) {
    struct TCase {
        const char* Mission;
        std::vector<std::string> Warnings;
    };
    const TCase cases[] = {
        {"team:Name=Player\nairplane:Type=Kestrel.type,Name=Player,Controller=UI\n",
         {"section 2 \"airplane\" (Name=Player): unknown key \"Controller\" (did you mean \"Controler\"?)"}},
        {"airplan:Type=Kestrel.type\n",
         {"section 1: unknown section \"airplan\", ignored (did you mean \"airplane\"?)"}},
        {"weather:Rain=Y\n", {"section 1: unknown section \"weather\", ignored"}},
        {"team:Name=Red Leader\n",
         {"section 1 \"team\" (Name=Red): \"Leader\" is no Key=Value line (a value with blanks needs "
          "quotes)"}},
        {"team:Name=A,Scroe=3\n",
         {"section 1 \"team\" (Name=A): unknown key \"Scroe\" (did you mean \"Score\"?)"}},
        {"airplane:Type=Kestrel.type,Name=X,ControlerParams=\"Target=Y\",Wingspan=4\n",
         {"section 1 \"airplane\" (Name=X): unknown key \"Wingspan\"",
          "section 1 \"airplane\" (Name=X): \"ControlerParams\" without \"Controler\": the airplane has no "
          "pilot "
          "to read them"}},
        {"spawnpoint:Name=S,\"SpawnEntity0=Type=airplane,Amount=3,\"\"Data=Type=Kestrel.type,Tema=1\"\"\","
         "SpawnEntity1=\"Amout=2\"\n",
         {"section 1 \"spawnpoint\" (Name=S), SpawnEntity0 Data: unknown key \"Tema\" (did you mean "
          "\"Team\"?)",
          "section 1 \"spawnpoint\" (Name=S), SpawnEntity1: unknown key \"Amout\" (did you mean "
          "\"Amount\"?)"}},
        // Known keys in any letter case, numbered keys, one-line sections: nothing to say.
        {"COUNTDOWN:90\nteam:name=A,SCORE=2\nspawnpoint:SpawnEntity12=\"Type=airplane\"\nratings:\"0,1=x\"\n",
         {}},
    };
    for (const TCase& c : cases) {
        TStringList lines(SplitLines(c.Mission));
        EXPECT_EQ(CheckMissionSections(lines), c.Warnings) << c.Mission;
    }
    EXPECT_EQ(ClosestName("Positon", {"Position", "Team"}), "Position");
    EXPECT_EQ(ClosestName("Xyzzy", {"Position", "Team"}), "");
}
