#include "headless/HeadlessRunner.h"

#include "core/CommandLine.h"

#include "core/Controler.h"
#include "core/DataPaths.h"
#include "core/Random.h"
#include "core/ScriptReader.h"
#include "engine/base/Errors.h"
#include "engine/base/FileService.h"
#include "engine/terrain/HeightTileFileHDS.h"
#include "engine/terrain/TerrainHeight.h"
#include "equipment/DVEqptDecoys.h"
#include "equipment/DVEqptGun.h"
#include "equipment/DVEqptMissile.h"
#include "equipment/DVMissile.h"
#include "game/GameSetUp.h"
#include "mission/MissionScript.h"
#include "mission/ScriptingCheck.h"
#include "pilots/DVControler.h"
#include "pilots/DVControlerAI.h"
#include "pilots/DVControlerUI.h"
#include "pilots/InputScript.h"
#include "pilots/KeyBoard.h"
#include "world/DVAirplane.h"
#include "world/DVEquipment.h"
#include "world/DVSpawnPoint.h"
#include "world/DVViewerCam.h"
#include "world/DravexEngine.h"
#include "world/PlayerName.h"
#include "world/SectionKeysCheck.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cxxabi.h>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <typeinfo>

// clang says so with __has_feature, gcc with __SANITIZE_ADDRESS__.
#if defined(__SANITIZE_ADDRESS__)
#define DRAVEX_ADDRESS_SANITIZER
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DRAVEX_ADDRESS_SANITIZER
#endif
#endif
#ifdef DRAVEX_ADDRESS_SANITIZER
#include <sanitizer/allocator_interface.h>
#endif

namespace {

// --- JSON -------------------------------------------------------------------------------

class TJsonWriter {
public:
    std::string Text;

    void Begin(char bracket) {
        Separate();
        Text += bracket;
        FFirst = true;
    }
    void End(char bracket) {
        Text += bracket;
        FFirst = false;
    }
    void Key(const char* key) {
        Separate();
        String(key);
        Text += ':';
        FFirst = true; // the value follows without a comma
    }
    void Str(const std::string& value) {
        Separate();
        String(value);
    }
    void Null() {
        Separate();
        Text += "null";
    }
    void Bool(bool value) {
        Separate();
        Text += value ? "true" : "false";
    }
    void Int(int64_t value) {
        Separate();
        Text += std::to_string(value);
    }
    // The shortest text that reads back as the same single.
    void Float(float value) {
        Separate();
        if (!std::isfinite(value)) {
            Text += "null";
            return;
        }
        char buffer[32];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        Text.append(buffer, result.ptr);
    }
    void Vector(const TVector& v) {
        Begin('[');
        Float(v.x);
        Float(v.y);
        Float(v.z);
        End(']');
    }
    void NameOrNull(const TGameEngineObject* object) {
        if (object)
            Str(object->Name());
        else
            Null();
    }
    // A member holding an array with one object per record, whose members write(record) writes.
    template <class Records, class Write>
    void Objects(const char* key, const Records& records, const Write& write) {
        Begin(key, '[');
        for (const auto& record : records) {
            Begin('{');
            write(record);
            End('}');
        }
        End(']');
    }
    // A member of the object being written: its key, then the value.
    void Begin(const char* key, char bracket) {
        Key(key);
        Begin(bracket);
    }
    void Str(const char* key, const std::string& value) {
        Key(key);
        Str(value);
    }
    void Bool(const char* key, bool value) {
        Key(key);
        Bool(value);
    }
    void Int(const char* key, int64_t value) {
        Key(key);
        Int(value);
    }
    void Float(const char* key, float value) {
        Key(key);
        Float(value);
    }
    void Vector(const char* key, const TVector& v) {
        Key(key);
        Vector(v);
    }
    void NameOrNull(const char* key, const TGameEngineObject* object) {
        Key(key);
        NameOrNull(object);
    }

private:
    void Separate() {
        if (!FFirst) Text += ',';
        FFirst = false;
    }
    void String(const std::string& value) {
        Text += '"';
        for (size_t i = 0; i < value.size();) {
            const unsigned char c = static_cast<unsigned char>(value[i]);
            if (c == '"' || c == '\\') {
                Text += '\\';
                Text += static_cast<char>(c);
                ++i;
            } else if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                Text += buffer;
                ++i;
            } else if (c < 0x80) {
                Text += static_cast<char>(c);
                ++i;
            } else if (const size_t n = Utf8SequenceLength(value, i); n > 0) {
                Text.append(value, i, n);
                i += n;
            } else {
                // Names come from files: a byte that is no UTF-8 becomes U+FFFD (written as
                // UTF-8), so that the report is always valid JSON.
                Text += "\xEF\xBF\xBD";
                ++i;
            }
        }
        Text += '"';
    }
    // The length of the well-formed UTF-8 sequence starting at i (no overlong forms, no
    // surrogates, nothing beyond U+10FFFF), or 0.
    static size_t Utf8SequenceLength(const std::string& text, size_t i) {
        const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
        const unsigned char c = byte(i);
        size_t n = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            n = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return 0;
        }
        if (i + n > text.size()) return 0;
        if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
        for (size_t k = 2; k < n; ++k)
            if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
        return n;
    }
    bool FFirst = true;
};

std::string ClassName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

const char* StateName(TGameState state) {
    switch (state) {
    case TGameState::Idle:
        return "Idle";
    case TGameState::Running:
        return "Running";
    case TGameState::Paused:
        return "Paused";
    case TGameState::Over:
        return "Over";
    case TGameState::Destroying:
        return "Destroying";
    }
    return "Idle";
}

void WriteAirplane(TJsonWriter& json, const TDVAirplane& airplane) {
    json.Float("hull", airplane.Hull);
    json.Int("hull_resistance", airplane.HullResistance);
    json.Float("fire_intensity", airplane.FireIntensity);
    json.Float("throttle", airplane.Throttle);
    json.NameOrNull("target", airplane.Target);
    json.Str("leader", airplane.Leader);
    json.Int("kill_score", airplane.KillScore);
    json.Int("last_hit_team", airplane.LastHitTeam);
    json.Str("weapon_group", airplane.CurrentWeaponGroup);
    json.Key("controller");
    if (const TControler* controler = airplane.Controler())
        json.Str(ClassName(typeid(*controler)));
    else
        json.Null();
    if (auto* ai = dynamic_cast<const TDVControlerAI*>(airplane.Controler()))
        json.Str("ai_level", AILevelText(ai->Level));
    json.Objects("equipment", airplane.Equipments, [&](const auto& equipment) {
        json.Str("class", EquipmentClassName(*equipment));
        json.Str("group", equipment->Group);
        if (auto* weapon = dynamic_cast<const TDVEqptWeapon*>(equipment.get())) {
            json.Int("ammo", weapon->Ammo);
            json.Float("cool_down", weapon->CoolDownLeft);
        }
        if (auto* gun = dynamic_cast<const TDVEqptGun*>(equipment.get()))
            json.Int("rounds_in_flight", gun->RoundsInFlight);
        if (auto* launcher = dynamic_cast<const TDVEqptMissile*>(equipment.get()))
            json.Bool("loaded", launcher->ModelProxy != nullptr);
        if (auto* guided = dynamic_cast<const TDVEqptGuidedMissile*>(equipment.get())) {
            json.Str("lock", guided->Locked ? "locked" : guided->InLockCone ? "locking" : "searching");
            json.Float("lock_timer", guided->LockTimer);
            json.NameOrNull("lock_target", guided->LockTarget);
        }
        if (auto* charges = dynamic_cast<const TDVEqptCharges*>(equipment.get())) {
            json.Int("charges", charges->Charges);
            json.Float("cool_down", charges->CoolDownLeft);
        }
    });
}

void WriteMobiles(TJsonWriter& json, const TDravexEngine& world) {
    // Rounds are counted, not listed: a burst makes hundreds.
    std::vector<const TMobile*> listed;
    int rounds = 0;
    for (const TMobile* mobile : world.Mobiles)
        if (dynamic_cast<const TDVMobileAmmo*>(mobile))
            ++rounds;
        else
            listed.push_back(mobile);
    json.Objects("mobiles", listed, [&](const TMobile* mobile) {
        json.Str("name", mobile->Name());
        json.Str("class", ClassName(typeid(*mobile)));
        json.Int("team", mobile->Team);
        json.Bool("disabled", mobile->Disabled());
        json.Vector("position", mobile->Position);
        json.Vector("direction", mobile->Direction);
        json.Vector("up", mobile->Up);
        json.Vector("velocity", mobile->Velocity());
        json.Float("speed", mobile->Speed());
        if (auto* airplane = dynamic_cast<const TDVAirplane*>(mobile)) WriteAirplane(json, *airplane);
        if (auto* decoy = dynamic_cast<const TDVDecoy*>(mobile)) json.Float("time_left", decoy->TimeLeft);
    });
    json.Int("rounds_in_flight", rounds);
}

void WriteTeams(TJsonWriter& json, const TDravexEngine& world) {
    json.Objects("teams", world.Scoreboard().Teams, [&](const TDVTeam& team) {
        json.Str("name", team.Name);
        json.Int("score", team.Score);
        json.Int("rounds", team.Rounds);
        json.Int("missiles", team.Missiles);
        json.Int("decoys", team.Decoys);
    });
}

void WriteSpawnPoints(TJsonWriter& json, const TDravexEngine& world) {
    json.Objects("spawn_points", world.SpawnPoints(), [&](const auto& spawnPoint) {
        json.Str("name", spawnPoint->Name());
        json.Bool("exhausted", spawnPoint->IsExhausted());
        json.Objects("entities", spawnPoint->Entities, [&](const auto& entity) {
            json.Str("name", entity->Name());
            json.Int("remaining", entity->Remaining);
            json.Int("spawn_count", entity->SpawnCount);
            json.Begin("alive", '[');
            for (const TMobile* mobile : entity->Spawned) json.Str(mobile->Name());
            json.End(']');
        });
    });
}

void WriteLogs(TJsonWriter& json, const TDravexEngine& world) {
    std::vector<const TGameEvent*> events;
    for (int i = 0; i < world.EventCount(); ++i) events.push_back(world.EventByIndex(i));
    json.Objects("events", events, [&](const TGameEvent* event) {
        json.Str("name", event->Name());
        json.Int("time", event->Time);
        json.Bool("disabled", event->Disabled());
    });

    json.Objects("messages", world.Messages(), [&](const TGameMessage& message) {
        json.Int("tick", message.Tick);
        json.NameOrNull("sender", message.Sender);
        json.NameOrNull("recipient", message.Recipient);
        json.Str("text", message.Text);
    });

    json.Objects("said", world.Sound().SaidLog, [&](const TDVSaidRecord& said) {
        json.Int("tick", said.Tick);
        json.Str("set", said.Set);
        json.Str("phrase", said.Phrase);
    });

    json.Objects("sounds", world.Sound().SoundLog, [&](const TDVSoundRecord& sound) {
        json.Int("tick", sound.Tick);
        json.Str("kind", sound.Kind);
        json.Str("name", sound.Name);
        json.Key("at");
        if (sound.Kind == "at")
            json.Str(sound.At);
        else if (sound.Kind == "point")
            json.Vector(sound.Point);
        else
            json.Null();
    });

    json.Objects("kills", world.Scoreboard().KillLog, [&](const TDVKillRecord& kill) {
        json.Int("tick", kill.Tick);
        json.Str("name", kill.Name);
        json.Str("class", kill.Class ? ClassName(*kill.Class) : std::string("TDVAirplane"));
        json.Int("team", kill.Team);
        json.Int("last_hit_team", kill.LastHitTeam);
        // The team whose weapon made the kill, by name (none for a crash nobody caused).
        json.Key("hit_by");
        if (kill.LastHitTeam >= 0 && kill.LastHitTeam < world.Scoreboard().TeamCount())
            json.Str(world.Scoreboard().Teams[static_cast<size_t>(kill.LastHitTeam)].Name);
        else
            json.Null();
        json.Int("kill_score", kill.KillScore);
    });
}

// Everything the main form sets up before a mission, without a window: data folders, the
// options, the terrain's ground heights.
struct THeadlessGame {
    TGLHeightTileFileHDS HeightSource;
    TTerrainHeight Terrain;
    TDravexEngine World;

    explicit THeadlessGame(const TCommandLine& options, const std::string& programFolder) {
        const std::string root = options.DataDir.empty() ? programFolder : options.DataDir;
        std::error_code ec;
        if (!std::filesystem::is_directory(root, ec))
            throw EFileError("data folder not found: \"" + root + "\"");
        InstallDataFolderHooks(root);
        const std::string optionsFile = options.OptionsFile.empty()
                                            ? (std::filesystem::path(root) / "Dravex.options").string()
                                            : options.OptionsFile;
        // The player's own key layouts sit beside the options file.
        KeyLayoutFolder = std::filesystem::path(optionsFile).parent_path().string();
        World.Settings().SetOptions(TStringList(LoadLinesFromFile(optionsFile)));
        try {
            World.ApplyOptions();
        } catch (const EConvertError& e) {
            throw EConvertError(optionsFile + ": " + e.what());
        }

        const std::string terrainFile = FindFileInPaths("desert.htf", DataFolderList(root));
        if (terrainFile.empty()) throw EFileError("File not found: \"Terrains/desert.htf\"");
        HeightSource.SetHTFFileName(terrainFile);
        HeightSource.SetMaxPoolSize(DesertTilePoolBytes);
        PlaceAsDesert(Terrain, &HeightSource);
        TDVScene scene;
        scene.TerrainRenderer = &Terrain;
        SetUpGameWorld(World, scene);
        World.Scoreboard().Recording = true;
        // The summary lists the kills only: a long match's voices and sounds are not kept.
        World.Sound().Recording = !options.Summary;
        if (!options.PlayerPilot.empty()) FlyPlayerByComputer(options.PlayerPilot);
    }

    // One world step. The terrain's tile pool is trimmed by the renderer after each frame in the
    // window; headless nothing renders, so once a second the tiles beyond the pool's size go
    // here, or a long flight over new ground would keep every tile it ever read.
    // The cockpit panels' pictures are made after every step, as the window makes them after
    // its steps, though nothing shows them: a picture that cannot be made is told the same way.
    void Step() {
        World.Progress(0.01);
        World.Effects().PreparePanelPictures();
        if (World.Tick % 100 == 0) HeightSource.CleanUp();
    }

    // Every airplane named "Player" the mission builds (spawned ones too) gets a computer pilot
    // of that level, engaging the enemies, instead of its own controller.
    void FlyPlayerByComputer(const std::string& level) {
        const TControlerFactory* factory = FindControlerClass("TDVControlerAI");
        if (!factory) throw EAssertionFailed("Unknown controler: TDVControlerAI");
        World.OnAirplaneLoaded = [factory, level](TDravexEngine&, TDVAirplane& airplane) {
            if (!IsPlayerName(airplane.Name())) return;
            TControler* pilot = (*factory)().release();
            pilot->SetControlled(&airplane); // the airplane owns it and frees the old one
            TStringList keys;
            keys.Add("Order=EngageEnemies");
            keys.Add("AILevel=" + level);
            pilot->LoadFromStrings(keys);
            // It stands in for a person: the difficulty moves the mission's pilots, not the
            // player's own skill. (Set again only when moved: a level draws random numbers.)
            auto* ai = dynamic_cast<TDVControlerAI*>(pilot);
            if (ai && ai->Level != ParseAILevel(level)) ai->SetLevel(ParseAILevel(level));
        };
    }
    ~THeadlessGame() {
        World.Clear();
        World.SetScene(TDVScene{});
    }
};

void WriteOutput(const std::string& fileName, const std::string& text) {
    if (fileName.empty()) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        if (std::fflush(stdout) != 0) throw EFileError("cannot write the report");
        return;
    }
    WriteFileAtomically(fileName, text);
}

// "warning: FILE: section 3 ..." on stderr for what the mission says that the game does not read.
// A text the script reader refuses is left to the load, which reports it as the error.
void PrintMissionWarnings(const std::string& fileName) {
    TStringList lines;
    try {
        lines.Lines = LoadLinesFromFile(fileName);
        Preprocess(lines, fileName);
    } catch (const EDravexError&) {
        return;
    }
    RegisterMissionSectionKeys();
    for (const std::string& warning : CheckMissionSections(lines))
        std::fprintf(stderr, "warning: %s: %s\n", fileName.c_str(), warning.c_str());
}

template <class Body> int Guarded(Body body) {
    try {
        return body();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", ErrorText(e).c_str());
        return 2;
    }
}

} // namespace

std::string HeadlessReport(const TDravexEngine& world, const std::string& mission) {
    TJsonWriter json;
    json.Begin('{');
    json.Str("mission", mission);
    json.Int("tick", world.Tick);
    json.Str("state", StateName(world.State()));
    json.Float("countdown", static_cast<float>(world.Countdown));
    json.Int("match_result", world.Scoreboard().MatchResult);
    json.Float("game_speed", world.GameSpeed);
    json.Int("difficulty", world.Settings().Difficulty);
    WriteTeams(json, world);
    WriteMobiles(json, world);
    WriteSpawnPoints(json, world);
    WriteLogs(json, world);
    json.Key("rating");
    if (world.State() == TGameState::Over)
        json.Str(world.Scoreboard().RatingText(world.Scoreboard().TotalScore()));
    else
        json.Null();
    json.End('}');
    json.Text += '\n';
    return json.Text;
}

std::string MatchSummary(const TDravexEngine& world, const std::string& mission) {
    static const char* const Results[] = {"undecided", "won", "lost", "tied"};
    std::string text = "Mission " + mission + ": " + FormatFixed(world.Tick * 0.01, 2) +
                       " s of game time, match " +
                       (world.State() == TGameState::Over ? "over" : "still running") + ", " +
                       Results[world.Scoreboard().MatchResult & 3] + ".\n";
    for (const TDVTeam& team : world.Scoreboard().Teams)
        text += "  team " + team.Name + ": " + IntToStr(team.Score) + " points\n";
    // Missiles are airplanes to the world (they fly and end in its kill log); people count the
    // fighters.
    int airplanes = 0;
    for (const TMobile* mobile : world.Mobiles)
        if (dynamic_cast<const TDVAirplane*>(mobile) && !dynamic_cast<const TDVMissile*>(mobile)) ++airplanes;
    std::string kills;
    int64_t destroyed = 0;
    for (const auto& kill : world.Scoreboard().KillLog) {
        if (kill.Class && *kill.Class == typeid(TDVMissile)) continue;
        ++destroyed;
        kills += "    " + FormatFixed(kill.Tick * 0.01, 2) + " s: " + kill.Name + " (team " +
                 IntToStr(kill.Team) + ")";
        if (kill.LastHitTeam >= 0 && kill.LastHitTeam < world.Scoreboard().TeamCount())
            kills += ", shot down by " + world.Scoreboard().Teams[static_cast<size_t>(kill.LastHitTeam)].Name;
        else
            kills += ", crashed";
        kills += "\n";
    }
    text += "  " + IntToStr(airplanes) + " airplanes flying, " + IntToStr(destroyed) + " destroyed\n" + kills;
    if (world.State() == TGameState::Over)
        text += "  " + world.Scoreboard().RatingText(world.Scoreboard().TotalScore()) + "\n";
    return text;
}

std::string HeadlessTraceLine(const TDravexEngine& world) {
    TJsonWriter json;
    json.Begin('{');
    json.Int("tick", world.Tick);
    json.Objects("mobiles", world.Mobiles, [&](const TMobile* mobile) {
        json.Str("name", mobile->Name());
        json.Vector("position", mobile->Position);
        json.Vector("velocity", mobile->Velocity());
    });
    json.End('}');
    json.Text += '\n';
    return json.Text;
}

int RunHeadless(const TCommandLine& options, const std::string& programFolder) {
    return Guarded([&] {
        auto game = std::make_unique<THeadlessGame>(options, programFolder);
        TDravexEngine& world = game->World;

        // The player's keys come from the input file, or none is ever down.
        TInputScript input;
        if (!options.InputFile.empty()) input.LoadFromFile(options.InputFile);
        struct TKeyboardGuard {
            explicit TKeyboardGuard(TKeyboardState* state) { SetKeyboardState(state); }
            ~TKeyboardGuard() {
                SetKeyboardState(nullptr);
                ReportWheelDelta(0);
            }
        } keyboardGuard(&input);
        // The input of a tick is there before the step of that tick.
        // A tap latched in the step before is forgotten first.
        auto pressKeys = [&] {
            input.StepDone();
            input.ApplyUntil(world.Tick + 1);
        };
        // The seed of --seed replaces the load's own before the first step.
        bool seeded = options.Seed < 0;
        auto beforeFirstSteps = [&] {
            if (!seeded) SetRandSeed(static_cast<uint32_t>(options.Seed));
            seeded = true;
            pressKeys();
        };

        std::string trace;
        world.StartMission(options.Mission, {}, beforeFirstSteps);
        world.Effects().PreparePanelPictures();
        if (!options.TraceFile.empty() && world.Tick % options.TraceEvery == 0)
            trace += HeadlessTraceLine(world);
        while (world.Tick < options.Ticks && world.State() != TGameState::Over) {
            pressKeys();
            game->Step();
            if (!options.TraceFile.empty() && world.Tick % options.TraceEvery == 0)
                trace += HeadlessTraceLine(world);
        }
        if (!options.TraceFile.empty()) WriteFileAtomically(options.TraceFile, trace);
        WriteOutput(options.ReportFile, options.Summary ? MatchSummary(world, options.Mission)
                                                        : HeadlessReport(world, options.Mission));
        return 0;
    });
}

int RunCheck(const TCommandLine& options, const std::string& programFolder) {
    return Guarded([&] {
        auto game = std::make_unique<THeadlessGame>(options, programFolder);
        // Warnings first: a misspelt key often explains the error that follows.
        PrintMissionWarnings(options.Mission);
        // The script's own problems first, all of them, without running anything.
        const std::vector<std::string> problems = CheckMissionScript(options.Mission);
        for (const std::string& problem : problems) std::fprintf(stderr, "error: %s\n", problem.c_str());
        if (!problems.empty()) return 2;
        TDravexEngine& world = game->World;
        world.LoadMission(options.Mission);
        // The airplanes spawn points bring in later are built now, once per entry, so that a
        // broken type or key in their Data shows here and not in the middle of a match.
        int broken = 0;
        for (int i = 0; i < world.SpawnPointCount(); ++i) {
            TDVSpawnPoint& point = *world.SpawnPoint(i);
            for (size_t k = 0; k < point.Entities.size(); ++k) {
                TDVSpawnEntity& entity = *point.Entities[k];
                if (!SameText(entity.EntityType, "airplane") || entity.Amount <= 0) continue;
                try {
                    entity.Spawn();
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "error: %s: spawnpoint \"%s\", SpawnEntity%zu Data: %s\n",
                                 options.Mission.c_str(), point.Name().c_str(), k, ErrorText(e).c_str());
                    ++broken;
                }
            }
        }
        return broken ? 2 : 0;
    });
}

namespace {

// Reads the arguments of one mode; a usage error is printed like any other error.
template <class Run>
int WithArguments(const std::vector<std::string>& args, TProgramMode mode, const std::string& programFolder,
                  Run run) {
    TCommandLine line;
    try {
        line = ParseCommandLine(args);
        if (line.Mode != mode) throw EUsageError("not a command line of this mode");
    } catch (const EUsageError& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 2;
    }
    return run(line, programFolder);
}

// What the program holds on the heap now, in megabytes: the figure a leak makes grow. Under
// AddressSanitizer the resident size climbs for hours of restarts although nothing leaks: freed
// blocks are held back (its quarantine, 256 MB by default) to catch uses after free, so there
// the sanitizer's own count of live bytes is taken, which leaves them out.
double HeapMegabytes() {
#ifdef DRAVEX_ADDRESS_SANITIZER
    return static_cast<double>(__sanitizer_get_current_allocated_bytes()) / (1024 * 1024);
#else
    const struct mallinfo2 heap = mallinfo2();
    return static_cast<double>(heap.uordblks + heap.hblkhd) / (1024 * 1024);
#endif
}

// "VmRSS" or "VmHWM" of /proc/self/status in megabytes, or -1.
double ResidentMegabytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::strtod(line.c_str() + std::strlen(field) + 1, nullptr) / 1024;
    return -1;
}

} // namespace

int RunHeadless(const std::vector<std::string>& args, const std::string& programFolder) {
    return WithArguments(
        args, TProgramMode::Headless, programFolder,
        [](const TCommandLine& line, const std::string& folder) { return RunHeadless(line, folder); });
}

int RunCheck(const std::vector<std::string>& args, const std::string& programFolder) {
    return WithArguments(
        args, TProgramMode::Check, programFolder,
        [](const TCommandLine& line, const std::string& folder) { return RunCheck(line, folder); });
}

int RunSoak(const std::vector<std::string>& args, const std::string& programFolder) {
    // --every is the soak's own; the rest is a headless command line.
    std::vector<std::string> rest{"--headless"};
    int64_t every = 60000;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--every" && i + 1 < args.size()) {
            double seconds = 0;
            if (!TryStrToFloat(args[i + 1], seconds) || !(seconds >= 0.01 && seconds <= 1e9)) {
                std::fprintf(stderr, "error: --every needs a number of seconds, not \"%s\"\n",
                             args[i + 1].c_str());
                return 2;
            }
            every = std::llround(seconds * 100);
            ++i;
        } else {
            rest.push_back(args[i]);
        }
    }
    return WithArguments(
        rest, TProgramMode::Headless, programFolder,
        [every](const TCommandLine& options, const std::string& folder) {
            return Guarded([&] {
                auto game = std::make_unique<THeadlessGame>(options, folder);
                TDravexEngine& world = game->World;
                // The logs would grow with the soak itself.
                world.Sound().Recording = false;
                world.Scoreboard().Recording = false;
                const auto start = std::chrono::steady_clock::now();
                int64_t ticks = 0;
                int matches = 0;
                auto report = [&] {
                    const double wall =
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                    std::printf("%s: %.0f s of game time in %.1f s, %d matches, resident %.1f MB, "
                                "peak %.1f MB, heap %.2f MB\n",
                                options.Mission.c_str(), ticks * 0.01, wall, matches,
                                ResidentMegabytes("VmRSS:"), ResidentMegabytes("VmHWM:"), HeapMegabytes());
                    std::fflush(stdout);
                };
                while (ticks < options.Ticks) {
                    world.StartMission(options.Mission);
                    ++matches;
                    ticks += 2;
                    while (ticks < options.Ticks && world.State() != TGameState::Over) {
                        game->Step();
                        if (++ticks % every == 0) report();
                    }
                }
                if (ticks % every != 0) report();
                return 0;
            });
        });
}
