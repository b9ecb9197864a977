// Missions played through the headless runner, checked on their reports.

#include "MiniJson.h"
#include "headless/HeadlessRunner.h"
#include "world/WorldTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

// Plays missions through the headless runner, or puts them through its check mode, and compares
// exit status, error text and JSON report with exact expectations. The run helper builds the
// command line, keeps the report both as raw text and parsed, and hands both to the test; the
// check helper returns the status with what went to stderr. Time is counted in ticks of 10 ms, so
// many expected numbers are tick sums. Some tests write their own small missions and options into
// a test folder first, and several depend on two equal runs giving equal results.
struct TRun {
    int Status = 0;
    std::string Text;
    TJson Report;
};

// The "scenario-" prefix keeps the report in another folder than the one a test makes under the
// same tag, as the difficulty and player-pilot tests do. The extra arguments follow the fixed
// ones.
TRun RunMission(const std::string& mission, std::vector<std::string> extra = {},
                const std::string& tag = "run") {
    const auto folder = TestFolder("scenario-" + tag);
    const auto report = folder / "report.json";
    // A mission of the test data by its name, or one a test wrote by its path.
    const std::string file = std::filesystem::path(mission).is_absolute() ? mission : MissionPath(mission);
    std::vector<std::string> args{"--headless", "--mission", file,           "--data",
                                  GameDir,      "--report",  report.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    TRun run;
    run.Status = RunHeadless(args, GameDir);
    run.Text = ReadFile(report);
    // The text is parsed only after a good run. Otherwise Report keeps its default value, so
    // callers assert the status before they look into it.
    if (run.Status == 0) run.Report = TJsonReader::Parse(run.Text);
    return run;
}

// Pairs each spoken phrase with its tick, in report order, so a whole match can be compared with
// one list and an extra, lacking or swapped phrase shows up.
std::vector<std::pair<int, std::string>> Said(const TJson& report) {
    std::vector<std::pair<int, std::string>> said;
    for (const TJson& entry : report["said"].A)
        said.emplace_back(static_cast<int>(entry["tick"].N), entry["phrase"].S);
    return said;
}

TEST(HeadlessScenario, CountdownAnnouncesAndEndsTheMatch) {
    struct TCase {
        const char* Mission;
        int Result;
        const char* FinalPhrase; // nullptr: nothing after "1"
    };
    for (const TCase& c :
         {TCase{"countdown.mis", 3, nullptr}, TCase{"countdown_won.mis", 1, "You have won the match"}}) {
        SCOPED_TRACE(c.Mission);
        // The limit of 70 s lies beyond the 65 s countdown, so it is the countdown that ends the
        // match; the tick below would be higher if the run went on to its limit.
        TRun run = RunMission(c.Mission, {"--seconds", "70"});
        ASSERT_EQ(run.Status, 0);
        EXPECT_EQ(run.Report["state"].S, "Over");
        EXPECT_EQ(run.Report["match_result"].N, c.Result);
        // Two start-up steps, then one step per 10 ms: 65 s run out at tick 6501.
        EXPECT_EQ(run.Report["tick"].N, 6501);
        // With s seconds left the phrase comes at tick 6401 - 100 * s: 60 gives 401, 30 gives
        // 3401, and the loop below runs from 5401 for "10" to 6301 for "1".
        std::vector<std::pair<int, std::string>> expected{{401, "1 minute remaining"},
                                                          {3401, "30 seconds remaining"}};
        for (int s = 10; s >= 1; --s) expected.emplace_back(6401 - 100 * s, std::to_string(s));
        // The verdict is spoken in the very tick that ends the match, 200 ticks after "1", so it
        // has to be last in the list.
        if (c.FinalPhrase) expected.emplace_back(6501, c.FinalPhrase);
        EXPECT_EQ(Said(run.Report), expected);
        for (const TJson& said : run.Report["said"].A) EXPECT_EQ(said["set"].S, "GameMenu");
    }
}

// Nobody shot the diver down, which the report shows as a last hit team of -1. Its kill score of 5
// is then taken from its own team, 0 - 5 = -5, and the other team gains nothing.
TEST(HeadlessScenario, UnhitCrashCostsTheOwnTeamItsKillScore) {
    TRun run = RunMission("crash.mis");
    ASSERT_EQ(run.Status, 0);
    const TJson& kills = run.Report["kills"];
    ASSERT_EQ(kills.Size(), 1u);
    EXPECT_EQ(kills[0]["name"].S, "Diver");
    EXPECT_EQ(kills[0]["team"].N, 1);
    EXPECT_EQ(kills[0]["last_hit_team"].N, -1);
    EXPECT_EQ(kills[0]["kill_score"].N, 5);
    EXPECT_EQ(run.Report["teams"][1]["score"].N, -5);
    EXPECT_EQ(run.Report["teams"][0]["score"].N, 0);
    // The diver is gone, its wreck still lies there; the player flies on.
    ASSERT_EQ(run.Report["mobiles"].Size(), 2u);
    EXPECT_EQ(run.Report["mobiles"][0]["name"].S, "Player");
    EXPECT_EQ(run.Report["mobiles"][1]["name"].S, "Diver-Agonizing");
    // The result 1 goes with the winning phrase here, as it does for the won countdown.
    EXPECT_EQ(run.Report["match_result"].N, 1);
    EXPECT_EQ(Said(run.Report).back().second, "You have won the match");
    // Kills 0, losses -5: a total of 5000 with no ratings table.
    EXPECT_EQ(run.Report["rating"].S, "You were victorous!");
}

// Stops a match at tick 300 while it is still running, so the report shows a state in between:
// there is no rating yet, one airplane of the spawn point is flying and the point still has work
// to do.
TEST(HeadlessScenario, ReportCarriesTheAirplanesAndTheSpawnPoints) {
    TRun run = RunMission("waves.mis", {"--ticks", "300"});
    ASSERT_EQ(run.Status, 0);
    const TJson& report = run.Report;
    EXPECT_EQ(report["state"].S, "Running");
    EXPECT_EQ(report["tick"].N, 300);
    EXPECT_TRUE(report["rating"].Kind == TJson::Null);
    EXPECT_EQ(report["game_speed"].N, 1.5);
    EXPECT_EQ(report["difficulty"].N, 0);
    const TJson& player = report["mobiles"][0];
    EXPECT_EQ(player["class"].S, "TDVAirplane");
    EXPECT_EQ(player["position"].Size(), 3u);
    // The kind is tested, not the text, so an empty name in place of null would not pass.
    EXPECT_TRUE(player["controller"].Kind == TJson::Null);
    EXPECT_TRUE(player["target"].Kind == TJson::Null);
    EXPECT_EQ(player["hull_resistance"].N, 100);
    EXPECT_EQ(report["mobiles"][1]["leader"].S, "Player");
    EXPECT_EQ(report["mobiles"][1]["throttle"].N, 1);
    // Spawned 0.5 s into the match, the first diver has crashed by tick 300; the second flies.
    const TJson& entity = report["spawn_points"][0]["entities"][0];
    EXPECT_EQ(entity["name"].S, "Divers");
    EXPECT_EQ(entity["spawn_count"].N, 2);
    EXPECT_EQ(entity["remaining"].N, 1);
    ASSERT_EQ(entity["alive"].Size(), 1u);
    EXPECT_EQ(entity["alive"][0].S, "Diver-2");
    // One airplane is still remaining and one alive, so the point does not count as exhausted.
    EXPECT_FALSE(report["spawn_points"][0]["exhausted"].B);
}

// The raw texts are compared, not the parsed values, so a change in field order, number format or
// the last digit of a position fails as well. Anything in a match that depended on the clock, on
// addresses or on unseeded chance would show here.
TEST(HeadlessScenario, TwoRunsGiveByteIdenticalReportsAndTraces) {
    const auto folder = TestFolder("determinism");
    std::string reports[2], traces[2];
    for (int i = 0; i < 2; ++i) {
        // Each run gets its own trace file and, through its tag, its own report folder, so the
        // second run cannot overwrite what the first left.
        const auto trace = folder / ("trace" + std::to_string(i));
        TRun run = RunMission("waves.mis", {"--trace", trace.string(), "--trace-every", "50"},
                              "determinism" + std::to_string(i));
        ASSERT_EQ(run.Status, 0);
        reports[i] = run.Text;
        traces[i] = ReadFile(trace);
    }
    EXPECT_EQ(reports[0], reports[1]);
    EXPECT_EQ(traces[0], traces[1]);
    // One trace line per 50 ticks up to the end of the match at tick 2000.
    EXPECT_EQ(std::count(traces[0].begin(), traces[0].end(), '\n'), 40);
    // Each trace line is a JSON object by itself. The first one is for tick 50, not for the start,
    // which makes 2000 / 50 = 40 lines.
    EXPECT_EQ(TJsonReader::Parse(traces[0].substr(0, traces[0].find('\n')))["tick"].N, 50);
    const TJson report = TJsonReader::Parse(reports[0]);
    EXPECT_EQ(report["kills"].Size(), 3u);
    EXPECT_EQ(report["rating"].S, "Ace");
}

// Option value 0 reaches the report as difficulty -2. The hull is compared along with its limit
// because both have to be scaled: an airplane whose limit alone grew would start the match
// damaged.
TEST(HeadlessScenario, DifficultyScalesTheHullAndEveryAirplaneStartsWhole) {
    const auto folder = TestFolder("difficulty");
    WriteFile(folder / "easy.options", "Speed=2\nDifficulty=0\n");
    TRun run = RunMission("crash.mis", {"--options", (folder / "easy.options").string(), "--ticks", "10"},
                          "difficulty");
    ASSERT_EQ(run.Status, 0);
    EXPECT_EQ(run.Report["difficulty"].N, -2);
    EXPECT_EQ(run.Report["mobiles"][0]["hull_resistance"].N, 300);
    EXPECT_EQ(run.Report["mobiles"][0]["hull"].N, 300);
    EXPECT_EQ(run.Report["mobiles"][1]["hull_resistance"].N, 420);
    EXPECT_EQ(run.Report["mobiles"][1]["hull"].N, 420);
}

// The stand-in for the player keeps the level it was given; the difficulty moves the others.
TEST(HeadlessScenario, ThePlayersComputerPilotKeepsItsLevelAtEveryDifficulty) {
    // The mission gives the bandit the level Soldier and leaves the player to the UI controller,
    // in whose place the command line puts a computer pilot.
    const auto folder = TestFolder("player-pilot");
    WriteFile(folder / "duel.mis",
              "team:Name=Player\nteam:Name=Enemies\n"
              "airplane:Type=Kestrel.type,Name=Player,\"Position=0,0,2000\",Controler=UI\n"
              "airplane:Type=Vulture.type,Name=Bandit,Team=1,\"Position=0,9000,2000\","
              "Controler=TDVControlerAI,ControlerParams=AILevel=Soldier\n");
    // Difficulty 2 is the neutral one and leaves the bandit at Soldier as written; 0 takes it down
    // to Noob and 4 up to Ace.
    const struct {
        int Difficulty;
        const char* Bandit;
    } cases[] = {{0, "Noob"}, {2, "Soldier"}, {4, "Ace"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Difficulty);
        const auto options = folder / ("d" + std::to_string(c.Difficulty) + ".options");
        WriteFile(options, "Speed=0\nDifficulty=" + std::to_string(c.Difficulty) + "\n");
        // Two ticks are enough, because only the levels are looked at and not the fight. The
        // mission is given by its full path, so it is not looked up in the test data.
        TRun run = RunMission((folder / "duel.mis").string(),
                              {"--options", options.string(), "--ticks", "2", "--player-pilot", "Recruit"},
                              "player-pilot");
        ASSERT_EQ(run.Status, 0);
        ASSERT_EQ(run.Report["mobiles"].Size(), 2u);
        EXPECT_EQ(run.Report["mobiles"][0]["ai_level"].S, "Recruit");
        EXPECT_EQ(run.Report["mobiles"][1]["ai_level"].S, c.Bandit);
    }
}

TEST(HeadlessScenario, ErrorsExitWithStatusTwo) {
    const auto folder = TestFolder("errors");
    // Each bad mission breaks one thing only: a type file that does not exist, an unknown
    // controller name, a countdown that is no number. The good one proves that a plain mission
    // passes, so the refusals come from the broken part.
    WriteFile(folder / "badtype.mis", "airplane:Type=Nowhere.type,Name=Player\n");
    WriteFile(folder / "badcontroler.mis", "airplane:Type=Kestrel.type,Controler=TNoSuchPilot\n");
    WriteFile(folder / "badcountdown.mis", "countdown:soon\n");
    WriteFile(folder / "good.mis", "team:Name=Player\n");
    // The broken type is only read when the spawn point brings the airplane in.
    WriteFile(folder / "badspawn.mis",
              "spawnpoint:begin\n  Name=Later\n  SpawnEntity0=begin\n    Type=Airplane\n    "
              "InitialSpawnDelay=600\n    Data=begin\n      Type=Nowhere.type\n    end\n  end\nend\n");
    struct TCase {
        std::vector<std::string> Args;
        int Status;
    };
    const std::string data = GameDir;
    // Both entry points are covered: the check and a real run refuse the same bad countdown. The
    // last two rows have a good mission and fail on the command line instead, one on a time that
    // is no number and one on a data folder that does not exist.
    const TCase cases[] = {
        {{"--check", (folder / "good.mis").string(), "--data", data}, 0},
        {{"--check", (folder / "badtype.mis").string(), "--data", data}, 2},
        {{"--check", (folder / "badcontroler.mis").string(), "--data", data}, 2},
        {{"--check", (folder / "badcountdown.mis").string(), "--data", data}, 2},
        {{"--check", (folder / "badspawn.mis").string(), "--data", data}, 2},
        {{"--check", (folder / "missing.mis").string(), "--data", data}, 2},
        {{"--headless", "--mission", (folder / "badcountdown.mis").string(), "--data", data}, 2},
        {{"--headless", "--mission", (folder / "good.mis").string(), "--seconds", "soon", "--data", data}, 2},
        {{"--headless", "--mission", (folder / "good.mis").string(), "--data", (folder / "nodata").string()},
         2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Args[1]);
        testing::internal::CaptureStderr();
        // The first argument picks the entry point, so one table serves both.
        const int status = c.Args[0] == "--check" ? RunCheck(c.Args, data) : RunHeadless(c.Args, data);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.Status);
        // The message has to start with "error: "; finding it further on, after other output, is
        // not enough.
        if (c.Status != 0) EXPECT_EQ(err.rfind("error: ", 0), 0u) << err;
    }
    testing::internal::CaptureStderr();
    RunCheck({"--check", (folder / "badcontroler.mis").string(), "--data", data}, data);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Unknown controler: TNoSuchPilot"),
              std::string::npos);
    testing::internal::CaptureStderr();
    // The delay of 600 puts the airplane far into the match, yet the check reports its type
    // without flying there. The message has to lead to the place: the spawn point by name, the
    // entity and its data, then the type file.
    RunCheck({"--check", (folder / "badspawn.mis").string(), "--data", data}, data);
    const std::string spawnError = testing::internal::GetCapturedStderr();
    EXPECT_NE(spawnError.find("spawnpoint \"Later\", SpawnEntity0 Data"), std::string::npos) << spawnError;
    EXPECT_NE(spawnError.find("Nowhere.type"), std::string::npos) << spawnError;
}

} // namespace

TEST(HeadlessScenario, AnAirplaneFlownIntoAMountainLeavesAWreckForFifteenSeconds) {
    // The climber's type file and velocity alone take it into the slope, about 3.7 s in.
    TRun before = RunMission("mountain.mis", {"--ticks", "1860"}, "mountain-before");
    ASSERT_EQ(before.Status, 0) << before.Text;
    const TJson& kills = before.Report["kills"];
    ASSERT_EQ(kills.Size(), 1u);
    EXPECT_EQ(kills[0]["name"].S, "Climber");
    EXPECT_EQ(kills[0]["last_hit_team"].N, -1);
    // As in the crash test, an unhit airplane costs its own team its kill score, here 1.
    EXPECT_EQ(before.Report["teams"][1]["score"].N, -1);
    const int crash = static_cast<int>(kills[0]["tick"].N);
    EXPECT_GT(crash, 300);
    EXPECT_LT(crash, 450);
    // Two explosions at the slope: the airplane's, then its wreck's as it hits the ground.
    const TJson& sounds = before.Report["sounds"];
    ASSERT_EQ(sounds.Size(), 2u);
    for (const TJson& sound : sounds.A) {
        EXPECT_EQ(sound["kind"].S, "point");
        EXPECT_TRUE(sound["name"].S == "Explosion" || sound["name"].S == "Explosion_Dry") << sound["name"].S;
        EXPECT_NEAR(sound["at"][1].N, -20000, 1);
        EXPECT_GT(sound["at"][2].N, 1000); // on the mountain, far above the plain
    }
    // The first explosion belongs to the tick of the kill; the wreck's comes strictly later.
    EXPECT_EQ(sounds[0]["tick"].N, crash);
    EXPECT_GT(sounds[1]["tick"].N, crash);
    ASSERT_EQ(before.Report["mobiles"].Size(), 1u);
    EXPECT_EQ(before.Report["mobiles"][0]["name"].S, "Climber-Agonizing");
    EXPECT_EQ(before.Report["mobiles"][0]["class"].S, "TDVAgonizingAirplane");

    // 15 s after the crash the wreck is gone.
    TRun after = RunMission("mountain.mis", {"--ticks", std::to_string(crash + 1502)}, "mountain-after");
    ASSERT_EQ(after.Status, 0) << after.Text;
    EXPECT_EQ(after.Report["mobiles"].Size(), 0u);
}

namespace {

// Whether text is well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool ValidUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The first byte sets the length. Length 0 marks bytes that cannot start a character:
        // continuation bytes 80 to BF, C0 and C1, which could only begin overlong forms, and
        // everything from F5 up.
        size_t n = c < 0x80                 ? 1
                   : c >= 0xC2 && c <= 0xDF ? 2
                   : c >= 0xE0 && c <= 0xEF ? 3
                   : c >= 0xF0 && c <= 0xF4 ? 4
                                            : 0;
        // A sequence cut off by the end of the text is refused here, before its bytes are read: E2
        // 82 at the end claims 3 bytes and has 2.
        if (n == 0 || i + n > text.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        const auto c1 = static_cast<unsigned char>(n > 1 ? text[i + 1] : 0);
        // For four first bytes the second has a narrower range: E0 9F would be an overlong form,
        // ED A0 begins the surrogates at U+D800, F0 8F is overlong again, and F4 90 would be
        // U+110000.
        if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) || (c == 0xF0 && c1 < 0x90) ||
            (c == 0xF4 && c1 > 0x8F))
            return false;
        i += n;
    }
    return true;
}

// Err holds everything written to stderr, warnings included, so an empty text means that there was
// neither an error nor a warning.
struct TCheck {
    int Status;
    std::string Err;
};

// GoogleTest allows one stderr capture at a time, so this must not be called while a test has its
// own capture open.
TCheck Check(const std::filesystem::path& mission, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--check", mission.string(), "--data", GameDir};
    args.insert(args.end(), extra.begin(), extra.end());
    testing::internal::CaptureStderr();
    const int status = RunCheck(args, GameDir);
    TCheck check{status, testing::internal::GetCapturedStderr()};
    return check;
}

// Files of gigabytes (sparse ones: nothing is really on the disk) are refused by their size with
// an error naming them, never read into memory: a mission, an included file, an input script.
TEST(HeadlessScenario, FilesOfGigabytesAreRefusedByTheirSizeNamingThem) {
    const auto folder = TestFolder("huge");
    const auto sparse = [&](const std::string& name) {
        std::ofstream out(folder / name, std::ios::binary);
        // Seeking to 2^31 - 1 and writing one byte gives a size of exactly 2147483648. The cast
        // comes before the shift because 2 << 30 does not fit a 32-bit int.
        out.seekp((std::streamoff(2) << 30) - 1);
        out.put('\n');
        return (folder / name).string();
    };
    const std::string mission = sparse("huge.mis"), input = sparse("huge.in"), include = sparse("huge.inc");
    WriteFile(folder / "good.mis", "team:Name=Player\n");
    WriteFile(folder / "includes.mis", "#include " + include + "\n");
    const std::string data = GameDir;
    // File is the name the error must give. For the mission with the include it is the huge
    // included file, not the small mission that was asked for.
    const struct {
        std::vector<std::string> Args;
        std::string File;
    } cases[] = {
        {{"--headless", "--mission", mission, "--data", data}, mission},
        {{"--check", mission, "--data", data}, mission},
        {{"--headless", "--mission", (folder / "includes.mis").string(), "--data", data}, include},
        {{"--headless", "--mission", (folder / "good.mis").string(), "--input", input, "--data", data},
         input},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Args[1]);
        testing::internal::CaptureStderr();
        const int status = c.Args[0] == "--check" ? RunCheck(c.Args, data) : RunHeadless(c.Args, data);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 2);
        EXPECT_NE(err.find("\"" + c.File + "\" is too large (2147483648 bytes"), std::string::npos) << err;
        // An allocation failure in the text would mean that the size was noticed only after trying
        // to hold the file in memory.
        EXPECT_EQ(err.find("bad_alloc"), std::string::npos) << err;
    }
}

} // namespace

// --check warns of what the game does not read, with the closest known name, and fails only
// on errors; the shipped missions give no warning at all.
TEST(HeadlessScenario, CheckWarnsButFailsOnlyOnErrors) {
    const auto folder = TestFolder("check-warnings");
    // The misspelled controller key leaves a complete airplane, so it only warns. The misspelled
    // type key in the next mission takes away something an airplane cannot do without, so there a
    // warning and an error come together.
    WriteFile(folder / "controller.mis",
              "team:Name=Player\nairplane:begin\nType=Kestrel.type\nName=Player\nController=UI\nend\n");
    WriteFile(folder / "typo.mis", "team:Name=Player\nairplane:Typ=Kestrel.type,Name=Player\n");
    TCheck check = Check(folder / "controller.mis");
    // The whole error text is compared, so a second warning would fail too. Sections are counted
    // from 1: the team is the first and the airplane the second.
    EXPECT_EQ(check.Status, 0);
    EXPECT_EQ(check.Err,
              "warning: " + (folder / "controller.mis").string() +
                  ": section 2 \"airplane\" (Name=Player): unknown key \"Controller\" (did you mean "
                  "\"Controler\"?)\n");
    // The warning comes before the error it explains.
    check = Check(folder / "typo.mis");
    EXPECT_EQ(check.Status, 2);
    EXPECT_NE(check.Err.find("warning: "), std::string::npos);
    EXPECT_LT(check.Err.find("unknown key \"Typ\" (did you mean \"Type\"?)"),
              check.Err.find("error: " + (folder / "typo.mis").string() +
                             ": section 2 \"airplane\" (Name=Player): an airplane needs its type file"));

    // Every shipped mission passes (the pieces that missions load live in a folder of their own).
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(GameDir) / "Missions")) {
        if (!entry.is_regular_file()) continue;
        SCOPED_TRACE(entry.path().string());
        check = Check(entry.path());
        EXPECT_EQ(check.Status, 0);
        EXPECT_EQ(check.Err, "");
    }
}

// The options file: its own key layout beside it is found; a "Speed" that is no number names
// the file and the key.
TEST(HeadlessScenario, OptionsFolderLayoutsAndBadSpeed) {
    const auto folder = TestFolder("options");
    // The layout is named without its ending: "Custom" leads to Custom.keys in the folder of the
    // options file.
    WriteFile(folder / "Dravex.options", "Speed=0\nKeyboardLayout=Custom\n");
    WriteFile(folder / "Custom.keys", "Left=37,65\n");
    const auto mission = std::filesystem::path(GameDir) / "Missions" / "FreeFlight.mis";
    TCheck check = Check(mission, {"--options", (folder / "Dravex.options").string()});
    EXPECT_EQ(check.Status, 0) << check.Err;

    // The difficulty on the first line is valid, so the error must single out the key that is
    // wrong and not just the file.
    WriteFile(folder / "Bad.options", "Difficulty=2\nSpeed=fast\n");
    check = Check(mission, {"--options", (folder / "Bad.options").string()});
    EXPECT_EQ(check.Status, 2);
    EXPECT_EQ(check.Err, "error: " + (folder / "Bad.options").string() +
                             ": \"Speed\": 'fast' is not a valid integer value\n");
}

// Names from files that are no UTF-8 still give a valid JSON report.
TEST(HeadlessScenario, ReportIsValidJsonWhateverTheNames) {
    const auto folder = TestFolder("names");
    // In turn: FF and FE, which never occur in UTF-8; a valid two-byte letter; a surrogate; a code
    // point past U+10FFFF; and a three-byte sequence cut short. Replaced byte by byte, the bad
    // ones give 2 + 3 + 4 + 2 = 11 replacement characters.
    const std::string name = "Bad \xFF\xFE name \xC3\xA9 \xED\xA0\x80 \xF4\x90\x80\x80 \xE2\x82";
    WriteFile(folder / "names.mis", "team:\"Name=" + name + "\"\nairplane:Type=Kestrel.type,\"Name=" + name +
                                        "\",\"Position=0,0,3000\",\"Velocity=200,0,0\"\n");
    const auto report = folder / "report.json";
    const int status = RunHeadless({"--headless", "--mission", (folder / "names.mis").string(), "--data",
                                    GameDir, "--ticks", "10", "--report", report.string()},
                                   GameDir);
    ASSERT_EQ(status, 0);
    const std::string text = ReadFile(report);
    // The whole report is tested as raw bytes, because the comparison below looks at the team's
    // name only, while the airplane carries the same bad name.
    EXPECT_TRUE(ValidUtf8(text));
    const TJson json = TJsonReader::Parse(text);
    // Valid sequences stay, each bad byte becomes U+FFFD.
    EXPECT_EQ(json["teams"].A.at(0)["name"].S,
              "Bad \xEF\xBF\xBD\xEF\xBF\xBD name \xC3\xA9 \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD "
              "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD");
}
