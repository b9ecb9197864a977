// Weapons in headless matches: the gun, a guided missile, decoys against an inbound missile
// and a waypoint course over the mountains, checked on the reports.

#include "MiniJson.h"
#include "core/Controler.h"
#include "equipment/DVMissile.h"
#include "headless/HeadlessRunner.h"
#include "pilots/DVControlerTrackers.h"
#include "world/DVAirplane.h"
#include "world/WorldTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Plays short missions through the headless runner with scripted input and checks the numbers left
// at the end. RunWeapons turns a mission, extra arguments and a tag into a TRun, whose report the
// tests then query by name. Two tests go round it: the summary test needs the text form of the
// report, and the bad-key test calls RunCheck and reads its stderr. The decoy test also registers
// a pilot class of its own, which hands its results back through static counters. A report shows
// one moment only, so a test that needs an earlier state plays the mission again with fewer ticks.
const std::string InputDir = std::string(DRAVEX_TEST_DATA) + "/input";

// Mobile and Kill return the first entry with the name, or null when there is none. The pointers
// lead into Report, so they hold only while this TRun lives and its Report is not replaced.
struct TRun {
    int Status = 0;
    TJson Report;
    const TJson* Mobile(const std::string& name) const {
        for (const TJson& mobile : Report["mobiles"].A)
            if (mobile["name"].S == name) return &mobile;
        return nullptr;
    }
    const TJson* Kill(const std::string& name) const {
        for (const TJson& kill : Report["kills"].A)
            if (kill["name"].S == name) return &kill;
        return nullptr;
    }
};

// The tag names the folder of the report, so matches with different tags keep separate files. The
// report is parsed only on status 0; after a failure it stays empty, which is why the tests assert
// Status before they look anything up.
TRun RunWeapons(const std::string& mission, std::vector<std::string> extra, const std::string& tag) {
    const auto folder = TestFolder("weapons-" + tag);
    const auto report = folder / "report.json";
    std::vector<std::string> args{"--headless", "--mission", mission,        "--data",
                                  GameDir,      "--report",  report.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    TRun run;
    run.Status = RunHeadless(args, GameDir);
    if (run.Status == 0) run.Report = TJsonReader::Parse(ReadFile(report));
    return run;
}

} // namespace

TEST(WeaponsScenario, TheGunDamagesATargetFlyingAhead) {
    // The long run supplies the kill and the final tallies, the 120-tick run below the damaged
    // hull: by the end of the long one the target is already shot down.
    TRun run = RunWeapons(MissionPath("gun_target.mis"),
                          {"--seconds", "4", "--input", InputDir + "/gun.input"}, "gun");
    ASSERT_EQ(run.Status, 0);
    // After a second of fire the target is hit; after three it is shot down.
    TRun hit = RunWeapons(MissionPath("gun_target.mis"),
                          {"--ticks", "120", "--input", InputDir + "/gun.input"}, "gun-hit");
    ASSERT_EQ(hit.Status, 0);
    const TJson* target = hit.Mobile("Target");
    ASSERT_NE(target, nullptr);
    std::printf("after 1 s of fire: target hull %.0f of %.0f\n", (*target)["hull"].N,
                (*target)["hull_resistance"].N);
    EXPECT_LT((*target)["hull"].N, (*target)["hull_resistance"].N);
    // Team 0 is the player's, the same index as in the teams list below.
    EXPECT_EQ((*target)["last_hit_team"].N, 0);
    const TJson* kill = run.Kill("Target");
    ASSERT_NE(kill, nullptr);
    EXPECT_EQ((*kill)["hit_by"].S, "Player");
    EXPECT_EQ(run.Report["teams"][0]["score"].N, 1);
    EXPECT_GT(run.Report["teams"][0]["rounds"].N, 20);
    const TJson& gun = (*run.Mobile("Player"))["equipment"][0];
    EXPECT_EQ(gun["class"].S, "TDVEqptGun");
    EXPECT_EQ(gun["group"].S, "!Guns");
    // Ties two separate counts together: with 25 rounds on the team's tally, a gun that started
    // with 800 must show 775.
    EXPECT_EQ(gun["ammo"].N, 800 - run.Report["teams"][0]["rounds"].N);
}

TEST(WeaponsScenario, ALockedMissileTracksAndKillsANonEvadingTarget) {
    TRun run = RunWeapons(MissionPath("missile_target.mis"),
                          {"--seconds", "12", "--input", InputDir + "/missile.input"}, "missile");
    ASSERT_EQ(run.Status, 0);
    EXPECT_EQ(run.Report["teams"][0]["missiles"].N, 1);
    const TJson* kill = run.Kill("Target");
    ASSERT_NE(kill, nullptr) << "the target was not destroyed";
    EXPECT_EQ((*kill)["hit_by"].S, "Player");
    EXPECT_EQ((*kill)["class"].S, "TDVAirplane");
    EXPECT_EQ(run.Report["teams"][0]["score"].N, 1);
    // The missile ended too, without a score, and its pylon is empty.
    bool missileEnded = false;
    for (const TJson& k : run.Report["kills"].A) missileEnded |= k["class"].S == "TDVMissile";
    EXPECT_TRUE(missileEnded);
    // The player has four guided missile launchers, as the lock list of the in-flight test shows;
    // one shot leaves 4 - 1 = 3 loaded.
    int loaded = 0;
    for (const TJson& e : (*run.Mobile("Player"))["equipment"].A)
        if (e["class"].S == "TDVEqptGuidedMissile" && e["loaded"].B) ++loaded;
    EXPECT_EQ(loaded, 3);
}

// The summary for people counts and lists the fighters only: the missile that ended is no
// airplane destroyed, and the target's line says who shot it down.
TEST(WeaponsScenario, TheSummaryListsTheFightersNotTheMissiles) {
    // With --summary the file given to --report holds plain text, not JSON, so RunWeapons, which
    // parses it, can't be used here.
    const auto summary = TestFolder("weapons-summary") / "summary.txt";
    ASSERT_EQ(RunHeadless({"--headless", "--mission", MissionPath("missile_target.mis"), "--data", GameDir,
                           "--seconds", "12", "--input", InputDir + "/missile.input", "--summary", "--report",
                           summary.string()},
                          GameDir),
              0);
    const std::string text = ReadFile(summary);
    EXPECT_NE(text.find("  1 airplanes flying, 1 destroyed\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" s: Target (team 1), shot down by Player\n"), std::string::npos) << text;
    // A kill without a name would leave nothing between "s: " and " (team", hence the two spaces
    // searched for: this is how a missile's line would look.
    EXPECT_EQ(text.find(" s:  (team"), std::string::npos) << text;
}

TEST(WeaponsScenario, TheReportShowsLockStatesAndMissilesInFlight) {
    // The run stops at tick 340, after the launch and before the hit, so that the missile is still
    // among the mobiles.
    TRun run = RunWeapons(MissionPath("missile_target.mis"),
                          {"--ticks", "340", "--input", InputDir + "/missile.input"}, "missile-flight");
    ASSERT_EQ(run.Status, 0);
    const TJson& player = *run.Mobile("Player");
    EXPECT_EQ(player["weapon_group"].S, "AARAM");
    EXPECT_EQ(player["target"].S, "Target");
    std::vector<std::string> locks;
    for (const TJson& e : player["equipment"].A)
        if (e["class"].S == "TDVEqptGuidedMissile") locks.push_back(e["lock"].S);
    EXPECT_EQ(locks, (std::vector<std::string>{"searching", "searching", "searching", "locked"}))
        << "the heat-seekers are not selected; the first radar missile has left";
    int missiles = 0;
    for (const TJson& mobile : run.Report["mobiles"].A)
        if (mobile["class"].S == "TDVMissile") {
            ++missiles;
            EXPECT_EQ(mobile["target"].S, "Target");
        }
    EXPECT_EQ(missiles, 1);
}

namespace {

// A target that drops flares some time after a missile is launched at it, and remembers
// whether the missile then chased a flare.
struct TFlareDropper : TDVControlerWaypoints {
    // The mission creates this pilot from its class name, so the test has no instance to ask.
    // Static counters carry the results out and add up over all the matches.
    static inline int Lured = 0;
    static inline int Dropped = 0;
    // Set when something targets this airplane and cleared when that same object is removed, so
    // that Progress doesn't reach for a missile that has left the match.
    TMobile* Inbound = nullptr;
    // Steps left until the flare; at -1 or 0 nothing is pending.
    int Countdown = -1;
    // The base class gets each notification first, so flying the waypoints goes on as usual.
    void Notify(TMobile* other, unsigned char operation) override {
        TDVControlerWaypoints::Notify(other, operation);
        if (operation == opTargeted) {
            Inbound = other;
            Countdown = 60;
        }
        if (operation == opRemoved && other == Inbound) Inbound = nullptr;
    }
    void Progress(double dt) override {
        TDVControlerWaypoints::Progress(dt);
        // The first test stops the count at 0, so each countdown fires once, on its 60th step. If
        // the missile is gone by then, no flare is dropped and Dropped stays as it was.
        if (Countdown > 0 && --Countdown == 0 && Inbound) {
            DropDecoy();
            ++Dropped;
            // Read straight after DropDecoy, so a missile counts as lured only if it has already
            // left this airplane for another target by the time that call returns.
            if (static_cast<TDVMissile*>(Inbound)->Target != Airplane()) ++Lured;
        }
    }
};

} // namespace

TEST(WeaponsScenario, ADecoyAgainstAnInboundMissileIsCountedAndSometimesLuresIt) {
    // Must come before the first match: the missions below name the class as the target's
    // Controler.
    RegisterControlerClass<TFlareDropper>("TFlareDropper");
    // The counters outlive a test run, so a repeat in the same process would otherwise start from
    // the old sums.
    TFlareDropper::Lured = TFlareDropper::Dropped = 0;
    const auto folder = TestFolder("decoys");
    int counted = 0;
    for (int i = 0; i < 20; ++i) {
        // Spreads the shots over range, side and time: i = 0 gives 1500, -250 and tick 200, i = 19
        // gives 2450, 225 and tick 257. With identical matches, the check that some decoys work
        // and some fail would mean little.
        const int distance = 1500 + 50 * i, side = (i - 10) * 25, fire = 200 + 3 * i;
        const std::string mission = (folder / ("decoy" + std::to_string(i) + ".mis")).string();
        // The same side value goes into the start position and the waypoint, so the target flies
        // straight ahead, and x = 90000 is too far to reach in 8 seconds. ControlerParams is
        // quoted and its WP0 contains commas, hence the doubled quotes inside.
        WriteFile(mission, "team:Name=Player\nteam:Name=Targets\n"
                           "airplane:Type=Kestrel.type,Name=Player,Team=0,Controler=UI,\"Position=0,0,1500\","
                           "\"Velocity=230,0,0\"\n"
                           "airplane:Type=Vulture.type,Name=Target,Team=1,Throttle=0.9,\"Position=" +
                               std::to_string(distance) + "," + std::to_string(side) +
                               ",1500\",\"Velocity=230,0,0\",Controler=TFlareDropper,"
                               "\"ControlerParams=\"\"WP0=90000," +
                               std::to_string(side) + ",1500\"\"\"\n");
        const std::string input = (folder / ("decoy" + std::to_string(i) + ".input")).string();
        // The nearest enemy, two groups on to the heat-seekers, and a shot after the lock.
        WriteFile(input, "10 down 82\n12 up 82\n20 down 34\n22 up 34\n30 down 34\n32 up 34\n" +
                             std::to_string(fire) + " down 32\n" + std::to_string(fire + 2) + " up 32\n");
        TRun run = RunWeapons(mission, {"--seconds", "8", "--input", input}, "decoy" + std::to_string(i));
        ASSERT_EQ(run.Status, 0) << i;
        EXPECT_EQ(run.Report["teams"][0]["missiles"].N, 1) << i;
        if (run.Report["teams"][1]["decoys"].N == 1) ++counted;
    }
    std::printf("%d decoys counted, %d of %d lured the missile\n", counted, TFlareDropper::Lured,
                TFlareDropper::Dropped);
    // The match's own tally must agree with the pilot's: one decoy in each of the 20 matches.
    EXPECT_EQ(counted, 20);
    EXPECT_EQ(TFlareDropper::Dropped, 20);
    // Both bounds are strict: a decoy that never works fails the test, and so does one that always
    // works.
    EXPECT_GT(TFlareDropper::Lured, 0);
    EXPECT_LT(TFlareDropper::Lured, 20);
}

TEST(WeaponsScenario, AWaypointCourseOverTheMountainsNeverTouchesTheGround) {
    TRun run = RunWeapons(MissionPath("mountain_course.mis"), {"--seconds", "300"}, "mountain-course");
    ASSERT_EQ(run.Status, 0);
    // 300 seconds at 100 ticks each: the match ran its full length and didn't end early.
    EXPECT_EQ(run.Report["tick"].N, 30000);
    EXPECT_TRUE(run.Report["kills"].A.empty());
    const TJson* patrol = run.Mobile("Patrol");
    ASSERT_NE(patrol, nullptr);
    EXPECT_EQ((*patrol)["controller"].S, "TDVControlerWaypoints");
    // A full hull also rules out a scrape that did damage without destroying the airplane.
    EXPECT_EQ((*patrol)["hull"].N, (*patrol)["hull_resistance"].N);
}

TEST(WeaponsScenario, BadWeaponKeysFailTheMissionCheckNamingTheFileAndTheKey) {
    const auto folder = TestFolder("bad-weapons");
    // Each Equipment is the whole value of one Equipment0 line with a single fault in it. The gun
    // rows with a bad number still give both ranges, so that the named key is the only one to
    // complain about.
    struct TCase {
        const char* Equipment;
        const char* Expected; // in the message, besides the type file's name
    } cases[] = {
        {"Type=TDVEqptGun,AmmoMaxCapacity=-5,MaxRange=1,OptimalRange=1", "AmmoMaxCapacity"},
        {"Type=TDVEqptGun,PrimaryCoolDown=99999,MaxRange=1,OptimalRange=1", "PrimaryCoolDown"},
        {"Type=TDVEqptGun,OptimalRange=1", "MaxRange"},
        {"Type=TDVLaser", "Unknown equipment class TDVLaser"},
        {"Type=TDVEqptGuidedMissile,AmmoType=nowhere.type,MaxRange=1,OptimalRange=1,"
         "Controler=TDVControlerMissileTracker",
         "nowhere.type"},
        {"Type=TDVEqptGuidedMissile,AmmoType=aim9.type,MaxRange=1,OptimalRange=1,Controler=TNoSuchPilot",
         "Unknown Controler TNoSuchPilot"},
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Equipment);
        const std::string type = (folder / ("Broken" + std::to_string(n) + ".type")).string();
        const std::string mission = (folder / ("broken" + std::to_string(n) + ".mis")).string();
        ++n;
        std::string kestrel = ReadFile(std::filesystem::path(GameDir) / "Models" / "Kestrel.type");
        // Cuts the real airplane's file at its first equipment entry, dropping everything from
        // there on. The flight data stays valid and the one line added next is the only thing the
        // check can reject.
        kestrel = kestrel.substr(0, kestrel.find("Equipment0"));
        WriteFile(type, kestrel + "Equipment0=" + c.Equipment + "\n");
        WriteFile(mission, "airplane:Type=" + type + ",Name=Player\n");
        // The capture has to enclose the RunCheck call and be closed by GetCapturedStderr before
        // the next case, as gtest allows one stderr capture at a time.
        testing::internal::CaptureStderr();
        const int status = RunCheck({"--check", mission, "--data", GameDir}, GameDir);
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 2);
        // The message must name the type file, where the bad key stands, though the check was
        // started on the mission that refers to it.
        EXPECT_NE(errors.find(type), std::string::npos) << errors;
        EXPECT_NE(errors.find(c.Expected), std::string::npos) << errors;
    }
}

TEST(WeaponsScenario, TheCockpitDogfightSendsAMissileAfterThePlayerAlone) {
    // The mission the cockpit's pictures are taken in: the hunter behind the player shares its
    // keys, locks on and launches; the player's own target stays out of its cone.
    TRun run = RunWeapons(MissionPath("cockpit_dogfight.mis"),
                          {"--ticks", "320", "--input", InputDir + "/cockpit_dogfight.input"}, "cockpit");
    ASSERT_EQ(run.Status, 0);
    // The same key presses reach both airplanes, so this zero shows that the player's launcher
    // held its missile while the hunter's fired.
    EXPECT_EQ(run.Report["teams"][0]["missiles"].N, 0);
    EXPECT_EQ(run.Report["teams"][1]["missiles"].N, 1);
    // Counts missiles still flying at tick 320; together with the tally above, the one launched
    // has not ended yet.
    int missiles = 0;
    for (const TJson& mobile : run.Report["mobiles"].A) missiles += mobile["class"].S == "TDVMissile";
    EXPECT_EQ(missiles, 1);
}
