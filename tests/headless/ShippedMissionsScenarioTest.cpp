// The missions the menus start, played headless: each passes the check and runs a minute
// without a mission error; the tutorial flown by a scripted input from its first stage to its
// end, its fallbacks when the player does nothing or crashes; the Furball's wingmen taking the
// player's radio orders; the Firestorm's and Endurance's waves coming in as the enemies go, the
// Firestorm's enemies holding their fire as each arrives and after each of the player's losses.

#include "MiniJson.h"
#include "headless/HeadlessRunner.h"
#include "world/WorldTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

const std::string ShippedMissions = GameDir + "/Missions/";

struct TRun {
    int Status = 0;
    TJson Report;
};

TRun Play(const std::string& tag, std::vector<std::string> args) {
    const auto report = TestFolder("shipped-" + tag) / "report.json";
    args.insert(args.begin(), "--headless");
    for (const char* extra : {"--data", GameDir.c_str(), "--report", report.c_str()}) args.push_back(extra);
    TRun run;
    run.Status = RunHeadless(args, GameDir);
    if (run.Status == 0) run.Report = TJsonReader::Parse(ReadFile(report));
    return run;
}

std::vector<std::string> Texts(const TJson& report) {
    std::vector<std::string> texts;
    for (const TJson& m : report["messages"].A) texts.push_back(m["text"].S);
    return texts;
}

// The tick of the first message that starts with the text, or -1.
int MessageTick(const TJson& report, const std::string& start) {
    for (const TJson& m : report["messages"].A)
        if (m["text"].S.rfind(start, 0) == 0) return static_cast<int>(m["tick"].N);
    return -1;
}

const TJson* Mobile(const TJson& report, const std::string& name) {
    for (const TJson& m : report["mobiles"].A)
        if (m["name"].S == name) return &m;
    return nullptr;
}

const TJson* SpawnEntity(const TJson& report, const std::string& spawnPoint) {
    for (const TJson& s : report["spawn_points"].A)
        if (s["name"].S == spawnPoint && s["entities"].Size() > 0) return &s["entities"][0];
    return nullptr;
}

// A shipped mission with sections of the test's own after it, in a folder of the test.
std::string MissionWith(const std::string& mission, const std::string& tag, const std::string& extra) {
    const auto file = TestFolder("shipped-" + tag + "-mission") / mission;
    WriteFile(file, ReadFile(ShippedMissions + mission) + "\n" + extra);
    return file.string();
}

TEST(ShippedMissions, EachPassesTheCheckAndPlaysAMinuteWithoutAMissionError) {
    for (const char* mission : {"Tutorial.mis", "1vs1.mis", "1vs1-Furball.mis", "1vs1-Firestorm.mis",
                                "Endurance.mis", "Demo.mis"}) {
        SCOPED_TRACE(mission);
        EXPECT_EQ(RunCheck({"--check", ShippedMissions + mission, "--data", GameDir}, GameDir), 0);
        const TRun run = Play("minute", {"--mission", mission, "--seconds", "60"});
        ASSERT_EQ(run.Status, 0);
        const int tick = static_cast<int>(run.Report["tick"].N);
        EXPECT_TRUE(tick == 6000 || run.Report["state"].S == "Over") << tick;
        for (const std::string& text : Texts(run.Report))
            EXPECT_EQ(text.find("Mission error"), std::string::npos) << text;
        // Every match opens with its briefing in the message box (the demonstration has none).
        if (std::string(mission) != "Demo.mis") EXPECT_EQ(MessageTick(run.Report, ""), 1);
    }
}

TEST(ShippedMissions, TheTutorialFlownByItsInputEndsWithTheFirstKillWithinTenMinutes) {
    const TRun run =
        Play("tutorial", {"--mission", "Tutorial.mis", "--input",
                          std::string(DRAVEX_TEST_DATA) + "/input/tutorial.input", "--seconds", "600"});
    ASSERT_EQ(run.Status, 0);
    const TJson& r = run.Report;
    ASSERT_EQ(r["state"].S, "Over");
    EXPECT_LT(r["tick"].N, 60000);
    EXPECT_EQ(r["match_result"].N, 1);
    EXPECT_EQ(r["rating"].S, "Graduated: welcome to the squadron");

    // The stages in order, each moved on by its condition: a ring, a speed, a view, a kill.
    const std::vector<std::pair<const char*, int>> stages = {
        {"Welcome to flight school", 1},
        {"Your fighter holds its course", 0},
        {"Now turn", 0},            // Ring 1 flown through
        {"Power:", 0},              // Ring 2 after the turn
        {"Good. Let go of Tab", 0}, // past 400 with the afterburner (Tab from tick 1900)
        {"A course of rings", 0},
        {"Ring 5 of 5", 0},
        {"Look around", 0},
        {"Press F1 once more", 0},        // the chase camera (F1 at tick 5500)
        {"Weapons:", 0},                  // back in the cockpit (F1 once more at 5900)
        {"Missiles:", 0},                 // the gun drone down
        {"An enemy is about to fire", 0}, // the missile drone down
        {"It missed.", 0},                // 40 s unhurt
        {"Final lesson", 0},
        {"Congratulations, pilot", 0},
    };
    int last = 0;
    for (const auto& [text, exact] : stages) {
        const int tick = MessageTick(r, text);
        SCOPED_TRACE(text);
        ASSERT_GE(tick, 0);
        EXPECT_GE(tick, last);
        if (exact) EXPECT_EQ(tick, exact);
        last = tick;
    }
    EXPECT_GT(MessageTick(r, "Good. Let go of Tab"), 1900);
    EXPECT_GT(MessageTick(r, "Press F1 once more"), 5500);
    EXPECT_GT(MessageTick(r, "Weapons:"), 5900);
    EXPECT_EQ(MessageTick(r, "You lost the course"), -1); // every ring flown
    EXPECT_EQ(MessageTick(r, "You went down"), -1);

    // The instructor says each stage, from the "Tutorial" voice set.
    std::vector<std::string> said;
    for (const TJson& s : r["said"].A)
        if (s["set"].S == "Tutorial") said.push_back(s["phrase"].S);
    for (const char* phrase :
         {"Welcome", "Fly Straight", "Turn", "Afterburner", "Throttle Back", "Hoop Course", "Views",
          "Back To Cockpit", "Gun", "Missile", "Decoys", "Decoys Done", "First Kill", "Passed"})
        EXPECT_NE(std::find(said.begin(), said.end(), phrase), said.end()) << phrase;
    std::vector<std::string> killed;
    for (const TJson& k : r["kills"].A)
        if (!k["name"].S.empty()) killed.push_back(k["name"].S);
    EXPECT_EQ(killed, (std::vector<std::string>{"Drone", "Missile Drone", "Bandit"}));
}

TEST(ShippedMissions, TheTutorialWaitsForTheViewsAndSkipsMissedRings) {
    // Nothing pressed: the fighter flies straight through Ring 1 but never turns to Ring 2.
    const TRun run = Play("tutorial-idle", {"--mission", "Tutorial.mis", "--seconds", "300"});
    ASSERT_EQ(run.Status, 0);
    const TJson& r = run.Report;
    EXPECT_EQ(r["state"].S, "Running");
    EXPECT_GT(MessageTick(r, "Now turn"), 0);
    const int missed = MessageTick(r, "You lost the course");
    EXPECT_GT(missed, MessageTick(r, "Now turn"));
    // No afterburner: a minute after the lesson the rings come all the same; the course is given
    // up two minutes after it was announced (each timer counts from its own lesson), and the
    // views lesson waits for F1.
    EXPECT_EQ(MessageTick(r, "Good. Let go of Tab"), -1);
    const int power = MessageTick(r, "Power:"), rings = MessageTick(r, "A course of rings");
    EXPECT_EQ(MessageTick(r, "Never mind the afterburner"), power + 6000);
    EXPECT_GE(rings, power + 6000);
    int courseLost = -1;
    for (const TJson& m : r["messages"].A)
        if (m["text"].S.rfind("You lost the course", 0) == 0) courseLost = static_cast<int>(m["tick"].N);
    EXPECT_EQ(courseLost, rings + 12000);
    EXPECT_GT(MessageTick(r, "Look around"), missed);
    EXPECT_EQ(MessageTick(r, "Press F1 once more"), -1);
    EXPECT_EQ(Texts(r).back().rfind("Look around", 0), 0u);
    EXPECT_EQ(Mobile(r, "Ring 1"), nullptr); // the course was taken away
}

TEST(ShippedMissions, ATutorialPlayerWhoCrashesGetsANewFighter) {
    // The nose pushed down (Up) for a second and a bit: into the desert.
    const auto input = TestFolder("shipped-tutorial-crash-input") / "dive.input";
    WriteFile(input, "100 down Up\n230 up Up\n");
    const TRun run =
        Play("tutorial-crash", {"--mission", "Tutorial.mis", "--input", input.string(), "--seconds", "30"});
    ASSERT_EQ(run.Status, 0);
    const TJson& r = run.Report;
    const int down = MessageTick(r, "You went down");
    ASSERT_GT(down, 0);
    ASSERT_GE(r["kills"].Size(), 1u);
    EXPECT_EQ(r["kills"][0]["name"].S, "Player");
    EXPECT_EQ(r["kills"][0]["tick"].N, down);
    // Two seconds later a new one comes from over the start, and the lesson goes on with it:
    // it flies through Ring 1.
    const TJson* respawn = SpawnEntity(r, "Respawn South");
    ASSERT_NE(respawn, nullptr);
    EXPECT_EQ((*respawn)["spawn_count"].N, 1);
    const TJson* player = Mobile(r, "Player");
    ASSERT_NE(player, nullptr);
    EXPECT_EQ((*player)["controller"].S, "TDVControlerUI");
    EXPECT_GT(MessageTick(r, "Now turn"), down + 200);
    EXPECT_EQ(r["state"].S, "Running");
}

TEST(ShippedMissions, FurballWingmenTakeThePlayersRadioOrders) {
    // R targets the nearest enemy at 3 s, X orders "Engage My Target" at 3.5 s.
    const auto folder = TestFolder("shipped-furball-input");
    WriteFile(folder / "engage.input", "300 down R\n302 up R\n350 down X\n352 up X\n");
    const TRun engaged = Play("furball-engage", {"--mission", "1vs1-Furball.mis", "--input",
                                                 (folder / "engage.input").string(), "--seconds", "6"});
    ASSERT_EQ(engaged.Status, 0);
    const TJson* player = Mobile(engaged.Report, "Player");
    ASSERT_NE(player, nullptr);
    const std::string target = (*player)["target"].S;
    ASSERT_FALSE(target.empty());
    for (const char* wingman : {"Blue 2", "Blue 3"}) {
        const TJson* w = Mobile(engaged.Report, wingman);
        ASSERT_NE(w, nullptr) << wingman;
        EXPECT_EQ((*w)["target"].S, target) << wingman;
    }
    // The order on the radio, and the wingmen answering it a little over a second later.
    std::vector<std::pair<int, std::string>> radio;
    for (const TJson& s : engaged.Report["said"].A)
        if (s["set"].S != "GameMenu") radio.emplace_back(static_cast<int>(s["tick"].N), s["phrase"].S);
    ASSERT_GE(radio.size(), 3u);
    EXPECT_EQ(radio[0], (std::pair<int, std::string>{350, "Tally Ho"}));
    const std::vector<std::string> answers = {"Engaging", "Affirmative", "Roger", "Copy That", "Copy"};
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_NE(std::find(answers.begin(), answers.end(), radio[i].second), answers.end())
            << radio[i].second;
        EXPECT_GE(radio[i].first, 350 + 110);
        EXPECT_LE(radio[i].first, 350 + 136);
    }

    // Without the order they keep covering the player: nobody is after the player's target.
    const TRun covering = Play("furball-cover", {"--mission", "1vs1-Furball.mis", "--seconds", "3.5"});
    ASSERT_EQ(covering.Status, 0);
    for (const char* wingman : {"Blue 2", "Blue 3"})
        EXPECT_NE((*Mobile(covering.Report, wingman))["target"].S, target) << wingman;
}

// A fair start in every Instant Action match: the enemy is on the radar from the first steps,
// the announcer says what is coming, and for 20 s nobody on the enemy side fires a round or a
// missile, whether the player flies on or turns to meet them on the afterburner.
TEST(ShippedMissions, InstantActionMatchesStartFair) {
    const auto folder = TestFolder("fair-start-input");
    // A 90 degree turn at 1 s towards the first enemy, then the afterburner.
    const auto turn = [&](const std::string& side) {
        const std::string other = side == "Left" ? "Right" : "Left";
        const auto file = folder / (side + ".input");
        WriteFile(file, "100 down " + side + "\n148 up " + side + "\n148 down Down\n281 up Down\n281 down " +
                            other + "\n329 up " + other + "\n400 down Tab\n");
        return file.string();
    };
    const struct {
        const char* Mission;
        const char* Side; // where the first enemy comes from
    } cases[] = {{"1vs1.mis", "Left"},
                 {"1vs1-Furball.mis", "Left"},
                 {"1vs1-Firestorm.mis", "Right"},
                 {"Endurance.mis", "Left"}};
    for (const auto& c : cases) {
        for (const bool flying : {false, true}) {
            SCOPED_TRACE(std::string(c.Mission) + (flying ? " turning to the enemy" : " untouched"));
            std::vector<std::string> args{"--mission", c.Mission, "--seconds", "19.99"};
            if (flying) args.insert(args.end(), {"--input", turn(c.Side)});
            const TRun run = Play("fair-start", args);
            ASSERT_EQ(run.Status, 0);
            const TJson& r = run.Report;
            ASSERT_EQ(r["teams"].Size(), 2u);
            EXPECT_EQ(r["teams"][1]["rounds"].N, 0);
            EXPECT_EQ(r["teams"][1]["missiles"].N, 0);
            bool announced = false;
            for (const TJson& said : r["said"].A) announced |= said["phrase"].S == "Bandits Inbound";
            EXPECT_TRUE(announced);
        }
        // On the radar from the first second: an enemy airplane is in the match.
        const TRun first = Play("fair-start-radar", {"--mission", c.Mission, "--seconds", "1"});
        ASSERT_EQ(first.Status, 0);
        int enemies = 0;
        for (const TJson& m : first.Report["mobiles"].A)
            enemies += m["class"].S == "TDVAirplane" && m["team"].N == 1 ? 1 : 0;
        EXPECT_GE(enemies, 1) << c.Mission;
    }
}

TEST(ShippedMissions, FirestormWavesComeOneAfterTheOtherEachSharper) {
    // Each enemy is taken out of the match four seconds after it arrives: the next wave opens.
    const std::string mission = MissionWith("1vs1-Firestorm.mis", "firestorm", R"(
event:Name=Out 1,Time=6,"Actions=""remove Recruit"",completed"
event:Name=Out 2,Time=15,"Actions=""remove Soldier"",completed"
event:Name=Out 3,Time=24,"Actions=""remove Veteran"",completed"
)");
    const TRun run = Play("firestorm", {"--mission", mission, "--seconds", "33"});
    ASSERT_EQ(run.Status, 0);
    const TJson& r = run.Report;
    const int second = MessageTick(r, "The Recruit is down"), third = MessageTick(r, "The Soldier is down"),
              fourth = MessageTick(r, "The Veteran is down");
    EXPECT_GT(second, 600);
    EXPECT_GT(third, second);
    EXPECT_GT(fourth, third);
    for (const char* wave : {"Wave 1", "Wave 2", "Wave 3"}) {
        const TJson* entity = SpawnEntity(r, wave);
        ASSERT_NE(entity, nullptr) << wave;
        EXPECT_EQ((*entity)["spawn_count"].N, 1) << wave;
    }
    // The last wave: an Ace and his wingman, worth more than the others.
    const TJson* ace = Mobile(r, "Ace");
    const TJson* wingman = Mobile(r, "Ace's Wingman");
    ASSERT_NE(ace, nullptr);
    ASSERT_NE(wingman, nullptr);
    EXPECT_EQ((*ace)["kill_score"].N, 4);
    EXPECT_EQ((*wingman)["kill_score"].N, 3);
    EXPECT_EQ((*wingman)["leader"].S, "Ace");
    EXPECT_EQ(r["state"].S, "Running");
    // The burning field and its bonuses.
    int fires = 0;
    for (const TJson& m : r["mobiles"].A)
        if (m["class"].S == "TDVGroundFire") ++fires;
    EXPECT_EQ(fires, 7);
}

// The ammunition an airplane of the report carries, all its weapons together; -1 when the
// airplane is not in the match.
double Ammunition(const TJson& report, const std::string& name) {
    const TJson* airplane = Mobile(report, name);
    if (!airplane) return -1;
    double ammo = 0;
    for (const TJson& e : (*airplane)["equipment"].A)
        if (e.Has("ammo")) ammo += e["ammo"].N;
    return ammo;
}

TEST(ShippedMissions, FirestormEnemiesHoldTheirFireAfterAPlayersLossAndAsEachWaveArrives) {
    // The player dives into the ground from 6 s on (down near 9.7 s) and the Recruit is taken
    // out at 30 s: the Soldier's wave opens.
    const auto folder = TestFolder("shipped-firestorm-hold-input");
    WriteFile(folder / "dive.input", "600 down Up\n750 up Up\n");
    const std::string mission = MissionWith("1vs1-Firestorm.mis", "firestorm-hold", R"(
event:Name=Out,Time=30,"Actions=""remove Recruit"",completed"
)");
    const auto at = [&](double seconds) {
        const TRun run =
            Play("firestorm-hold", {"--mission", mission, "--input", (folder / "dive.input").string(),
                                    "--seconds", std::to_string(seconds)});
        EXPECT_EQ(run.Status, 0);
        return run.Report;
    };
    const TJson down = at(12);
    int lost = -1;
    for (const TJson& k : down["kills"].A)
        if (k["name"].S == "Player" && k["class"].S == "TDVAirplane") lost = static_cast<int>(k["tick"].N);
    ASSERT_GT(lost, 900);
    ASSERT_LT(lost, 1000);
    // The first wave's own hold ends at 20 s; the regroup holds it 15 s from the loss.
    const double free = (lost + 1500) / 100.0;
    EXPECT_EQ(Ammunition(at(free - 0.3), "Recruit"), 0);
    const TJson armed = at(free + 0.3);
    EXPECT_GT(Ammunition(armed, "Recruit"), 800);
    EXPECT_GT(Ammunition(armed, "Player"), 800); // the reserve fighter, armed from the start
    // It came in far west of the field, away from the enemy that shot the first one down.
    EXPECT_LT((*Mobile(at((lost + 400) / 100.0), "Player"))["position"][0].N, -10000);
    int weaponsFree = 0;
    for (const TJson& said : armed["said"].A) weaponsFree += said["phrase"].S == "Weapons Free";
    EXPECT_EQ(weaponsFree, 2);
    // The Soldier's wave is announced as it opens; the Soldier arrives 5 s later and holds its
    // fire until 15 s after the opening.
    const TJson held = at(44.7);
    EXPECT_EQ(Ammunition(held, "Soldier"), 0);
    int inbound = 0;
    for (const TJson& said : held["said"].A) inbound += said["phrase"].S == "Bandits Inbound";
    EXPECT_EQ(inbound, 2);
    EXPECT_GT(Ammunition(at(45.3), "Soldier"), 800);
}

TEST(ShippedMissions, EnduranceKeepsSendingEnemiesAndSharperOnesLater) {
    // Every Noob is taken away as soon as it arrives: after the first (the scout from afar),
    // another comes four seconds later.
    const std::string mission = MissionWith("Endurance.mis", "endurance", R"(
event:begin
  Name=Sweep
  Conditions=begin
    MobileAtWaypoint Mobile=Noob,"Position=0,0,0",BumpRadius=1000000
  end
  Actions=begin
    logmessage swept
    remove Noob
  end
end
)");
    const TRun run = Play("endurance", {"--mission", mission, "--seconds", "130"});
    ASSERT_EQ(run.Status, 0);
    const TJson& r = run.Report;
    const std::vector<std::string> texts = Texts(r);
    const auto swept = std::count(texts.begin(), texts.end(), "swept");
    EXPECT_GE(swept, 20); // one every four seconds and a step
    EXPECT_EQ((*SpawnEntity(r, "Noob Scout"))["spawn_count"].N, 1);
    EXPECT_EQ(static_cast<double>(swept), (*SpawnEntity(r, "Noobs"))["spawn_count"].N + 1);
    // After two minutes the Recruits join, two at a time, with numbered names.
    EXPECT_GT(MessageTick(r, "Two minutes up"), 0);
    const TJson* recruits = SpawnEntity(r, "Recruits");
    ASSERT_NE(recruits, nullptr);
    EXPECT_EQ((*recruits)["spawn_count"].N, 2);
    EXPECT_NE(Mobile(r, "Recruit-1"), nullptr);
    EXPECT_NE(Mobile(r, "Recruit-2"), nullptr);
    EXPECT_EQ((*Mobile(r, "Recruit-1"))["kill_score"].N, 2);
    EXPECT_EQ(r["state"].S, "Running");
}

} // namespace
