// The action interpreter: splitting lines, variables, the commands and their failures.

#include "MissionTestSupport.h"
#include "core/Random.h"
#include "mission/ScriptingCheck.h"
#include "support/RemovalStandIns.h"
#include "world/DVAirplane.h"
#include "world/DVEquipment.h"
#include "world/DVSpawnPoint.h"
#include "world/DVViewerCam.h"
#include "world/MissionLimits.h"

#include <gtest/gtest.h>

namespace {

// Counts what the "replenish" and "deplete" commands ask of an airplane's equipment.
class TTestStores : public TDVEquipment {
public:
    // Both counters start at 0 and are not reset, so a check reads the number of calls since the
    // object was added. The overrides refill and empty nothing; what they count is that a command
    // reached the equipment.
    int Replenished = 0, Depleted = 0;
    void Replenish() override { ++Replenished; }
    void Deplete() override { ++Depleted; }
};

// The first blank ends the command and everything after it, further blanks included, is the
// argument. A quote at the start of the line is not part of the command word but is not dropped
// either: it is put in front of the argument.
TEST(Actions, LinesSplitAtTheFirstBlankAndTheLeadingQuoteMovesToTheArgument) {
    struct TCase {
        const char* Line;
        const char* Command;
        const char* Argument;
    };
    for (const TCase& c : {
             // The last two rows are the edges. A lone quote gives an empty command with the quote
             // as its argument. With a leading blank the first blank is at position 0, so the
             // command is empty and "enable x" is all argument.
             TCase{"enable Wave2", "enable", "Wave2"},
             TCase{"playvoice Orders_Oskel Follow Me", "playvoice", "Orders_Oskel Follow Me"},
             TCase{"gameover", "gameover", ""},
             TCase{"\"logmessage Hello there", "logmessage", "\"Hello there"},
             TCase{"\"", "", "\""},
             TCase{" enable x", "", "enable x"},
         }) {
        SCOPED_TRACE(c.Line);
        const TDVActionLine line = SplitActionLine(c.Line);
        EXPECT_EQ(line.Command, c.Command);
        EXPECT_EQ(line.Argument, c.Argument);
    }
}

// Text between two percent signs is taken as a variable's name and replaced by its value, which is
// expanded in turn. An unknown name gives an empty text, while a single percent sign without a
// partner stays as written.
TEST(Actions, VariablesExpandNestedUnknownAndBounded) {
    // A, B and C form a chain: "%A%!" becomes "%B%!", then "b%C%!", then "bc!". Self and Pair name
    // themselves, so they have no final text: Self gains an "x" each round and Pair doubles from
    // one reference to two, four and so on.
    const TStringList variables{"CurrentAirplane=Red 2", "A=%B%", "B=b%C%", "C=c", "Self=x%Self%",
                                "Pair=%Pair%%Pair%",     "Empty="};
    struct TCase {
        const char* Argument;
        const char* Expanded;
    };
    // The last row shows how a stray percent sign pairs up: " and " lies between the first two
    // signs and is taken as an unknown name, so it vanishes with both signs, and the rest
    // "CurrentAirplane" is left as plain text after "50".
    for (const TCase& c : {
             TCase{"100% done", "100% done"},
             TCase{"%Missing%", ""},
             TCase{"repair %CurrentAirplane%", "repair Red 2"},
             TCase{"%A%!", "bc!"},
             TCase{"%%", ""},
             TCase{"50% and %CurrentAirplane", "50CurrentAirplane"},
         }) {
        SCOPED_TRACE(c.Argument);
        EXPECT_EQ(ExpandVariables(c.Argument, variables), c.Expanded);
    }
    // Both kinds of endless growth, by one letter and by doubling, have to end in an error and not
    // in a hang or exhausted memory.
    for (const char* endless : {"%Self%", "%Pair%"}) {
        SCOPED_TRACE(endless);
        EXPECT_THROW(ExpandVariables(endless, variables), EAssertionFailed);
    }
}

// The same failure has two outcomes. An action list run directly lets the exception through to its
// caller; inside an event it is caught and turned into a message with the event's name, so the
// world's step goes on.
TEST(Actions, AnActionErrorInAnEventIsShownOnceAndEndsTheEvent) {
    TMissionWorld w;
    // A stands for itself without growing, so a limit on the length of the text alone would not
    // stop this one.
    TStringList variables{"A=%A%"};
    EXPECT_THROW(w.Run("logmessage %A%", &variables), EAssertionFailed);
    w.Load(R"(event:begin
  Name=Loop
  Actions=begin
    completed
    logmessage %Completed%%Completed%
    unknowncommand x
    logmessage no
  end
end)");
    // The second step would show the event firing again. "YY" proves that "completed" sets the
    // variable Completed to "Y" and lets the following lines run; the unknown command then cuts
    // the list short, so "no" is not logged.
    w.Steps(2);
    ASSERT_EQ(w.Messages().size(), 2u);
    EXPECT_EQ(w.Messages()[0], "YY");
    EXPECT_EQ(w.Messages()[1], "Mission error (event \"Loop\"): Unknown action command unknowncommand");
    EXPECT_EQ(w.World.FindEvent("Loop"), nullptr);
}

// A spawn point, an event and a mobile share one name here, so the test shows which of them a
// command picks. The exact name reaches the spawn point before the mobile, and the event is left
// as it was.
TEST(Actions, CommandWordsAreLoweredAndObjectsFoundAsTheWorldDoes) {
    TMissionWorld w;
    w.Load(R"(airplane:Type=Kestrel.type,Name=Wave2,"Position=0,0,3000"
spawnpoint:Name=Wave2,"Position=0,0,3000"
event:Name=Wave2,Time=100,Actions=completed)");
    TDVSpawnPoint* spawnPoint = w.World.FindSpawnPoint("Wave2");
    TGameEvent* event = w.World.FindEvent("Wave2");
    TMobile* airplane = w.World.FindMobile("Wave2");
    // The upper-case word runs as "disable". The name is matched exactly first, which gives the
    // spawn point; in the next command "wave2" fits neither the spawn point nor the event by
    // letter case, so the airplane is found.
    w.Run("DISABLE Wave2");
    EXPECT_TRUE(spawnPoint->Disabled());
    w.Run("Disable wave2"); // only the mobile is found ignoring letter case
    EXPECT_TRUE(airplane->Disabled());
    EXPECT_FALSE(event->Disabled());
    // With the exact name the spawn point is chosen again, and the airplane stays disabled: one
    // command changes one object, not every object with the name.
    w.Run("enable Wave2");
    EXPECT_FALSE(spawnPoint->Disabled());
    EXPECT_TRUE(airplane->Disabled());
    // A blank line, a missing name and a name nobody has are passed over without an error, so a
    // mission can address an object that is already gone. A command word that does not exist is an
    // error even though its object does.
    w.Run("   ");
    w.Run("enable");
    w.Run("enable nothing of that name");
    EXPECT_THROW(w.Run("Explode Wave2"), EAssertionFailed);
}

TEST(Actions, RepairReplenishAndDeplete) {
    TMissionWorld w;
    // The class has to be registered before AddEquipment is asked for it by name. The cast below
    // relies on that name creating this very class.
    RegisterEquipmentClass<TTestStores>("TTestStores");
    w.Load(R"(airplane:Type=Kestrel.type,"Name=Red 2","Position=0,0,3000")");
    auto* airplane = dynamic_cast<TDVAirplane*>(w.World.FindMobile("Red 2"));
    auto* stores = static_cast<TTestStores*>(airplane->AddEquipment("TTestStores"));
    // Hull, fire and fuel are put in a bad state first, so each command has something to change
    // that can be seen. The engine count is asserted because the test uses engine 0 without a
    // further check.
    airplane->Hull = 1;
    airplane->FireIntensity = 5;
    ASSERT_GT(airplane->EngineCount(), 0);
    airplane->Engine(0)->FuelLeft = 0;
    TStringList variables{"CurrentAirplane=Red 2"};
    w.Run("repair %CurrentAirplane%", &variables);
    // Repair brings the hull back to HullResistance and puts the fire out. HullResistance is cast
    // to float so that both sides of the exact comparison have been rounded alike.
    EXPECT_EQ(airplane->Hull, static_cast<float>(airplane->HullResistance));
    EXPECT_EQ(airplane->FireIntensity, 0);
    // One "replenish" both refuels the engine emptied above and reaches the equipment once;
    // "deplete" is passed on to the equipment in the same way.
    w.Run("replenish Red 2");
    EXPECT_EQ(stores->Replenished, 1);
    EXPECT_GT(airplane->Engine(0)->FuelLeft, 0);
    w.Run("deplete Red 2");
    EXPECT_EQ(stores->Depleted, 1);
    // Other objects are left alone.
    w.Load("event:Name=E,Time=9,Actions=completed");
    // The name does find the event, but these commands are for other kinds of object. Reaching the
    // end without an exception is the whole check.
    w.Run("repair E");
    w.Run("deplete E");
}

// One world is used for commands that change the match and not a named object. The log checks
// further down therefore cover every command run before them.
TEST(Actions, CountdownMessagesSoundsAndTheMatch) {
    TMissionWorld w;
    w.Load(R"(countdown:100
airplane:Type=Kestrel.type,Name=Player,"Position=0,0,3000")");
    struct TCase {
        double Before;
        const char* Argument;
        double After;
    };
    // The argument is added to the countdown and does not replace it: 100 and "30" give 130. From
    // 0 it starts a countdown of 30, blanks around the number are ignored, a negative one shortens
    // (10 - 2.5 = 7.5) and an exponent is accepted (5 + 10 = 15).
    for (const TCase& c :
         {TCase{100, "30", 130}, TCase{0, "30", 30}, TCase{10, " -2.5 ", 7.5}, TCase{5, "1e1", 15}}) {
        w.World.Countdown = c.Before;
        w.Run(std::string("delaycountdown ") + c.Argument);
        EXPECT_DOUBLE_EQ(w.World.Countdown, c.After) << c.Argument;
    }
    // The whole argument has to be one number. "30s" is not read as 30, "3 0" is not read as 3,
    // and an empty argument is not taken as 0.
    for (const char* bad : {"", "30s", "thirty", "3 0"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(w.Run(std::string("delaycountdown ") + bad), EConvertError);
    }
    // The unknown variable expands to nothing, and the empty text is still logged as a message of
    // its own. That is the single empty entry expected in the log below.
    w.Run("logmessage %Missing%");
    // The first word of the argument is the voice set and the rest, blanks included, is the
    // phrase, as the two checks on SaidLog confirm.
    w.Run("playvoice GameMenu 1 minute remaining");
    EXPECT_THROW(w.Run("play2dsound NoSuchSound.wav"), EFileError);
    w.Run("disableui");
    EXPECT_TRUE(w.World.UIDisabled);
    w.Run("EnableUI");
    EXPECT_FALSE(w.World.UIDisabled);
    // The empty message is the only one: the commands that threw above were run directly, so their
    // errors went to the caller and not into the log.
    EXPECT_EQ(w.Messages(), std::vector<std::string>{""});
    ASSERT_EQ(w.World.Sound().SaidLog.size(), 1u);
    EXPECT_EQ(w.World.Sound().SaidLog[0].Set, "GameMenu");
    EXPECT_EQ(w.World.Sound().SaidLog[0].Phrase, "1 minute remaining");
    // The match is started first, so "gameover" is seen ending a match that is under way.
    w.World.Start();
    w.Run("gameover");
    EXPECT_EQ(w.World.State(), TGameState::Over);
}

// The argument is a camera number followed by keys. A number without a camera, an unknown mode and
// a value that is not a number are each refused, and the type of the exception tells a bad
// reference from unreadable text.
TEST(Actions, CameraSettingsNameAnExistingCamera) {
    TMissionWorld w;
    TDVViewerCam* camera = w.World.AddViewerCam();
    // Keys whose text holds blanks or commas are quoted as a whole, name included; otherwise the
    // commas inside ChaseOffset would split it into several keys. Tension needs no quotes.
    w.Run(R"(camera 0,"Mode=Chase Camera","ChaseOffset=0,5,-40","Mobile=Red 1",Tension=0.5)");
    EXPECT_EQ(camera->Mode, cmChase);
    EXPECT_EQ(camera->Mobile, "Red 1");
    EXPECT_FLOAT_EQ(camera->ChaseOffset.y, 5);
    EXPECT_FLOAT_EQ(camera->ChaseOffset.z, -40);
    EXPECT_FLOAT_EQ(camera->Tension, 0.5f);
    // EXPECT_THROW would check the type alone. The text matters here because it tells a mission's
    // author the valid numbers: with one camera the range is 0 to 0.
    try {
        w.Run("camera 3,Mode=Cockpit");
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_STREQ(e.what(), "No camera 3 (the cameras are numbered from 0 to 0)");
    }
    // "-1" is readable as a number, so it fails as a camera that does not exist; "first" fails
    // earlier, while being converted. The two lines after it make the same distinction for an
    // unknown mode and an unreadable Tension.
    EXPECT_THROW(w.Run("camera -1"), EAssertionFailed);
    EXPECT_THROW(w.Run("camera first"), EConvertError);
    EXPECT_THROW(w.Run("camera 0,Mode=Sideways"), EAssertionFailed);
    EXPECT_THROW(w.Run("camera 0,Tension=tight"), EConvertError);
}

// A file loaded by an action adds to the running world: the objects, the clock, the countdown and
// the state of the random generator stay as they were.
TEST(Actions, LoadAddsSectionsWithoutResettingTheRandomGenerator) {
    TMissionWorld w;
    const auto folder = TestFolder("load");
    // The file mixes a comment, a block section and one-line sections, so the action has to read
    // it through the same syntax as a whole mission.
    WriteFile(folder / "more.mis", R"(; more of the mission
airplane:begin
  Type=Vulture.type
  Name=Reinforcement
  Position=0,0,3000
end
event:Name=Later,Time=1,Actions=completed
hoop:Name=H,"Position=0,0,2000",HoopSize=40
)");
    w.Load(R"(airplane:Type=Kestrel.type,Name=Player,"Position=0,0,3000"
countdown:50)");
    // The clock is moved off 0 before the load, so a reset of Tick would be noticed.
    w.Steps(10);
    // A number is drawn so that the generator has moved on from where the mission's load left it.
    // If the second load seeded it again, the comparison below would fail.
    Random();
    const uint32_t seed = GameRandom().Seed;
    w.Run("load " + (folder / "more.mis").string());
    EXPECT_EQ(GameRandom().Seed, seed);
    EXPECT_NE(w.World.FindMobile("Player"), nullptr);
    EXPECT_NE(w.World.FindMobile("Reinforcement"), nullptr);
    EXPECT_NE(w.World.FindEvent("Later"), nullptr);
    // Ten steps were made before the load and none after it. The loaded file has no countdown
    // section, so the 50 from the first mission stays.
    EXPECT_EQ(w.World.Tick, 10);
    EXPECT_DOUBLE_EQ(w.World.Countdown, 50);
    // The loaded hoop resolved its names as after a mission load: it has its gate.
    auto* hoop = dynamic_cast<TDVHoop*>(w.World.FindMobile("H"));
    ASSERT_NE(hoop, nullptr);
    EXPECT_NE(hoop->GateProxy(), nullptr);
}

// The error ends the list of the event that asked for the file, while the other events carry on.
TEST(Actions, LoadOfAMissingFileIsReportedAndTheMatchGoesOn) {
    TMissionWorld w;
    // In a one-line section the whole Actions key is quoted and the quotes inside it are doubled,
    // which gives two action lines here. The event has no "completed", so it would report the
    // missing file every step if the error did not end it.
    w.Load(R"(event:Name=Reinforce,"Actions=""load NoSuchFile.mis"",""logmessage not reached"""
event:Name=Next,Time=0.02,"Actions=""logmessage next"",completed")");
    // Three steps make 0.03 seconds, enough for "Next" to come due at 0.02. Exactly two messages
    // mean one report and one "next".
    w.Steps(3);
    ASSERT_EQ(w.Messages().size(), 2u);
    EXPECT_NE(w.Messages()[0].find("event \"Reinforce\""), std::string::npos) << w.Messages()[0];
    EXPECT_NE(w.Messages()[0].find("NoSuchFile.mis"), std::string::npos) << w.Messages()[0];
    EXPECT_EQ(w.Messages()[1], "next");
}

// An event with no condition that loads its own mission every step, never completed, doubled the
// world's events each step until the game hung: a step loads at most MaxLoadsPerStep files, the
// loads beyond are refused with an error naming the event and the file, and the match goes on.
TEST(Actions, AMissionThatLoadsItselfEveryStepIsBounded) {
    TMissionWorld w;
    const auto folder = TestFolder("loop");
    const std::string loop = (folder / "Loop.mis").string();
    const std::string event =
        "event:begin\n  Name=Loop\n  Actions=begin\n    load " + loop + "\n  end\nend\n";
    // The file holds the same event that loads it, so each successful load adds one more loader,
    // and an airplane as well.
    WriteFile(folder / "Loop.mis", event + "airplane:Type=Kestrel.type,Name=Copy,\"Position=0,0,3000\"\n");
    w.Load(event + "event:Name=Tick,Time=0.5,\"Actions=\"\"logmessage still here\"\",completed\"\n");
    w.World.Start();
    // Sixty steps of 0.01 make 0.6 seconds, which takes the match past the 0.5 at which "Tick"
    // logs its line.
    for (int step = 1; step <= 60; ++step) {
        w.World.Progress(0.01);
        // A loader that is refused ends with its error, so at most MaxLoadsPerStep loaders come
        // through a step and each adds one new event. With the limit of 8 that is 8 old and 8 new,
        // plus the two events of the first mission: 18.
        ASSERT_LE(w.World.EventCount(), 2 + 2 * MaxLoadsPerStep) << "step " << step;
    }
    // Messages() returns a new vector at each call. It is kept in a variable because the iterators
    // of the searches below have to come from one and the same vector.
    const std::vector<std::string> messages = w.Messages();
    const auto refusal = std::find_if(messages.begin(), messages.end(), [](const std::string& m) {
        return m.find("not loaded: one step may load at most 8 files") != std::string::npos;
    });
    ASSERT_NE(refusal, messages.end())
        << messages.size() << " " << (messages.empty() ? std::string() : messages[0].substr(0, 100));
    EXPECT_NE(refusal->find("Mission error (event \"Loop\")"), std::string::npos) << *refusal;
    EXPECT_NE(refusal->find(loop), std::string::npos) << *refusal;
    EXPECT_NE(std::find(messages.begin(), messages.end(), "still here"), messages.end());
    EXPECT_EQ(w.World.State(), TGameState::Running);
}

// The message log keeps the latest MaxMessages messages, each cut to MaxMessageLength bytes: an
// event logging a long text every step ran the game out of memory.
TEST(Actions, TheMessageLogIsBoundedInCountAndLength) {
    TMissionWorld w;
    const std::string longText(60000, 'x');
    // The event has no "completed", so it logs its long text again in every step.
    w.Load("event:begin\n  Name=Chatty\n  Actions=begin\n    logmessage " + longText + "\n  end\nend\n");
    w.World.Start();
    // Five hundred steps more than the log has room for, so the oldest messages must have been
    // dropped by the end.
    w.Steps(static_cast<int>(MaxMessages) + 500);
    const std::vector<std::string> messages = w.Messages();
    ASSERT_EQ(messages.size(), MaxMessages)
        << (messages.empty() ? std::string() : messages[0].substr(0, 100));
    // The three dots count towards the limit: MaxMessageLength - 3 letters and "..." make exactly
    // MaxMessageLength bytes. ASSERT stops at the first wrong message and so avoids thousands of
    // long failure texts.
    for (const std::string& m : messages) ASSERT_EQ(m, std::string(MaxMessageLength - 3, 'x') + "...");
    EXPECT_EQ(w.World.Messages().back().Tick, w.World.Tick) << "the newest are kept";
    // A cut never splits a character.
    w.Run("logmessage " + std::string(MaxMessageLength - 4, 'y') + "\xC3\xA9\xC3\xA9\xC3\xA9");
    EXPECT_EQ(w.Messages().back(), std::string(MaxMessageLength - 4, 'y') + "...");
}

// Every number an action or a scripted section gives is bounded where it enters: no infinity
// reaches a countdown, a camera, a bonus, a hoop or a condition.
TEST(Actions, NumbersFromScriptsAreBoundedWhereTheyEnter) {
    TMissionWorld w;
    // Camera 0 has to exist; otherwise the camera lines below would fail for want of a camera
    // before their numbers were looked at.
    w.World.AddViewerCam();
    // Expected is a part of the error text, not the whole of it. 1e300 is a valid double but far
    // beyond the range of a float, where it would turn into infinity, so a check that the text is
    // a number is not enough.
    const struct {
        const char* Line;
        const char* Expected;
    } actions[] = {
        {"delaycountdown 1e300", "\"delaycountdown\": '1e300' is out of range (-86400 to 86400)"},
        {"delaycountdown -1e300", "\"delaycountdown\": '-1e300' is out of range"},
        {"delaycountdown 86401", "out of range"},
        {"camera 0,Tension=5", "\"Tension\": '5' is out of range (0 to 1)"},
        {"camera 0,\"ChaseOffset=1e30,0,0\"", "\"ChaseOffset\""},
        {"camera 0,\"FreePosition=0,0,1e300\"", "\"FreePosition\""},
    };
    for (const auto& c : actions) {
        // The error's text is compared, so the exception is caught by hand. ADD_FAILURE is reached
        // when nothing was thrown, and unlike FAIL it lets the remaining rows run.
        try {
            w.Run(c.Line);
            ADD_FAILURE() << c.Line;
        } catch (const EConvertError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Expected), std::string::npos)
                << c.Line << ": " << e.what();
        }
    }
    // A large delay added every step leaves a countdown of at most a day.
    w.World.Countdown = 100;
    // Each 80000 is within the range allowed for one command, so the sum needs a bound of its own:
    // 100 + 80000 = 80100 is still under a day, and the second addition already goes past it.
    for (int i = 0; i < 100; ++i) w.Run("delaycountdown 80000");
    EXPECT_DOUBLE_EQ(w.World.Countdown, MaxCountdown);
    // Numbers inside conditions are read while the section loads, so these rows fail in Load and
    // no step is needed. Every further level of quoting doubles the quotes, hence the runs of four
    // around Position.
    const struct {
        const char* Section;
        const char* Expected;
    } sections[] = {
        {"bonus:Name=B,RespawnDelay=1e300,RespawnDispersion=10", "\"RespawnDelay\": '1e300' is out of range"},
        {"bonus:Name=B,RespawnDelay=1,RespawnDispersion=1e300",
         "\"RespawnDispersion\": '1e300' is out of range"},
        {"bonus:Name=B,RespawnDelay=-1,RespawnDispersion=1", "\"RespawnDelay\": '-1' is out of range"},
        {"hoop:Name=H,HoopSize=1e300", "\"HoopSize\": '1e300' is out of range"},
        {"event:Name=E,\"Conditions=\"\"MobileAtWaypoint "
         "Mobile=P,\"\"\"\"Position=0,0,0\"\"\"\",BumpRadius=1e300\"\"\"",
         "\"BumpRadius\": '1e300' is out of range"},
        {"event:Name=E,\"Conditions=\"\"AirplaneSpeed P 1e300\"\"\"",
         "\"AirplaneSpeed\": '1e300' is out of range"},
        {"event:Name=E,\"Conditions=\"\"AirplaneDamage P 1e300\"\"\"",
         "\"AirplaneDamage\": '1e300' is out of range"},
    };
    for (const auto& c : sections) {
        // Each section gets a world of its own, so nothing left by one failed load can affect the
        // next.
        TMissionWorld fresh;
        try {
            fresh.Load(c.Section);
            ADD_FAILURE() << c.Section;
        } catch (const EDravexError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Expected), std::string::npos)
                << c.Section << ": " << e.what();
        }
    }
}

TEST(Actions, NamesAreFoundAfterAnEventFreedEarlierInTheSameStep) {
    // "First" is over and freed by the events' loop before "Second" looks its names up.
    TMissionWorld w;
    // "Third" starts disabled and can log its line only if "Second" finds it by name. "First" ends
    // before that, so the lookup runs over a list from which an event has just gone.
    w.Load(R"(event:Name=First,Actions=completed
event:Name=Second,"Actions=""enable Third"",completed"
event:Name=Third,Disabled=Y,"Actions=""logmessage third"",completed")");
    w.World.Start();
    // Two steps give "Third" its turn whether or not the loop had already passed it when it was
    // enabled. The exact message list also shows that it fired once.
    w.Steps(2);
    EXPECT_EQ(w.Messages(), std::vector<std::string>{"third"});
    EXPECT_EQ(w.World.EventCount(), 0);
}

// Objects are removed from inside their own action lists: an event while it runs and an airplane
// while it is being destroyed. The rest of each list still has to run, and the names must no
// longer be found afterwards.
TEST(Actions, RemoveDuringItsOwnRunLeavesNoFreedObjectInTheWorld) {
    TMissionWorld w;
    w.Load(R"(airplane:Type=Kestrel.type,Name=Player,"Position=0,0,3000"
airplane:begin
  Type=Kestrel.type
  Name=Doomed
  Position=0,500,3000
  DestroyActions=begin
    remove Doomed
    logmessage doomed
  end
end
spawnpoint:Name=Gate,"Position=0,0,3000"
event:begin
  Name=Self
  Actions=begin
    remove Self
    remove Other
    remove Gate
    remove Player
    logmessage after
  end
end
event:Name=Other,"Actions=""logmessage other""")");
    w.World.Start();
    // One step is enough: "Self" removes itself first, yet goes on to remove the others and to log
    // "after".
    w.Steps(1);
    EXPECT_EQ(w.Messages(), std::vector<std::string>{"after"}); // "Other" was removed by "Self"
    EXPECT_EQ(w.World.FindEvent("Self"), nullptr);
    EXPECT_EQ(w.World.FindSpawnPoint("Gate"), nullptr);
    EXPECT_EQ(w.World.FindMobile("Player"), nullptr);
    EXPECT_EQ(w.World.SpawnPointCount(), 0);
    // An airplane that removes itself while being destroyed is destroyed once.
    auto* doomed = dynamic_cast<TDVAirplane*>(w.World.FindMobile("Doomed"));
    ASSERT_NE(doomed, nullptr);
    // Setting Terminated has the world destroy the airplane in its next steps, which runs
    // DestroyActions and the "remove Doomed" in it. The pointer is not used after those steps,
    // because the object is gone by then.
    doomed->Terminated = true;
    w.Steps(3);
    EXPECT_EQ(w.World.FindMobile("Doomed"), nullptr);
    EXPECT_EQ(w.Messages().back(), "doomed");
    // Three steps leave room for a second destruction to show as another entry. The single entry
    // also means that "remove Player" above was not counted as a kill.
    EXPECT_EQ(w.World.Scoreboard().KillLog.size(), 1u);
}

// A "remove" whose announcement fails (a listener's answer throws, as a wingman's radio call
// without its voice set does) is reported, and the removed mobile still leaves and is freed.
TEST(Actions, ARemovedMobileIsFreedEvenWhenItsAnnouncementFails) {
    TMissionWorld w;
    w.Load("event:Name=Remover,\"Actions=\"\"remove Doomed\"\",completed\"\n");
    new TFailingListener(&w.World); // owned by the world
    int freed = 0;
    (new TCountedMobile(&w.World, &freed))->SetName("Doomed");
    w.World.Start();
    // More steps than the removal needs, so that a second attempt to free the mobile would have
    // had its chance. The count has to be exactly 1: neither left behind nor freed twice.
    w.Steps(3);
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(w.World.FindMobile("Doomed"), nullptr);
    ASSERT_FALSE(w.Messages().empty());
    EXPECT_NE(w.Messages()[0].find("Combat_Tavrin.voice"), std::string::npos) << w.Messages()[0];
}

// A registered command gets the treatment of the built-in ones: its word is found in any letter
// case, variables are expanded before it runs, its object is looked up for it, and the mission
// check knows its argument.
TEST(Actions, ACommandRegisteredByItsWordRunsAndIsCheckedAsTheGamesOwn) {
    TMissionWorld w;
    struct TSeen {
        std::string Argument;
        TGameEngineObject* Object = nullptr;
        std::string Runner;
    };
    // RegisterAction takes no world, so the command is not tied to the one in this test. A static
    // can be used by the handler without a capture and stays valid for as long as the handler can
    // be called.
    static TSeen seen;
    // The true marks the argument as an object's name: the handler then gets the object in
    // action.Object, and the mission check reports a name it does not know. The last entry is an
    // extra check of the argument, which this command does without.
    RegisterAction(
        {"testmark", "object name", true,
         [](TDVActionContext& action) {
             // Runner is null when the line was not run by an event, so it is tested before its
             // name is read.
             seen = {action.Argument, action.Object, action.Runner ? action.Runner->Name() : "none"};
             // The variable goes into the list the caller passed in, so the lines after this one
             // can use %Marked%.
             action.Variables.SetValue("Marked", "Y");
         },
         nullptr});
    // Here the argument is no object, and a check function judges it instead. It returns one text
    // for each problem, and an empty list means there is nothing to report.
    RegisterAction({"testtune", "sound name", false, [](TDVActionContext&) {},
                    [](const std::string& argument) {
                        return argument == "loud" ? std::vector<std::string>{"too loud", "far too loud"}
                                                  : std::vector<std::string>{};
                    }});
    ASSERT_NE(FindActionCommand("TestMark"), nullptr);
    EXPECT_EQ(FindActionCommand("TestMark")->Argument, "object name");
    EXPECT_EQ(ActionCommands().front().Name, "enable"); // the game's own come first

    w.Load(R"(airplane:Type=Kestrel.type,"Name=Red 2","Position=0,0,3000"
event:begin
  Name=Mark
  Actions=begin
    TESTMARK %Who%
    logmessage %Marked%
    completed
  end
end)");
    TStringList variables{"Who=red 2"};
    // "red 2" is passed on as written, yet the object found is "Red 2", because mobiles are found
    // ignoring letter case.
    w.Run("TestMark %Who%", &variables);
    EXPECT_EQ(seen.Argument, "red 2");
    EXPECT_EQ(seen.Object, w.World.FindMobile("Red 2"));
    EXPECT_EQ(variables.Value("Marked"), "Y");
    EXPECT_EQ(seen.Runner, "none");
    // Now the event runs the command, so Runner is set. Two steps with a single "Y" in the log
    // show that "completed" ended the event after its first run.
    w.Steps(2);
    EXPECT_EQ(seen.Runner, "Mark");
    EXPECT_EQ(w.Messages(), std::vector<std::string>{"Y"});

    // CheckMissionLines reports on the text of a mission. "Nobody" is unknown to it, "loud" gives
    // two separate reports and "soft" gives none; each report quotes the action line, and sections
    // are counted from 1.
    TStringList mission{
        "event:Name=E,\"Actions=\"\"testmark Nobody\"\",\"\"testtune loud\"\",\"\"testtune soft\"\"\""};
    EXPECT_EQ(CheckMissionLines(mission, "test.mis"),
              (std::vector<std::string>{
                  "test.mis: section 1 (event \"E\"): unknown object \"Nobody\" in \"testmark Nobody\"",
                  "test.mis: section 1 (event \"E\"): too loud in \"testtune loud\"",
                  "test.mis: section 1 (event \"E\"): far too loud in \"testtune loud\""}));
}

} // namespace
