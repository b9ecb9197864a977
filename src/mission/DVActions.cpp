#include "mission/DVActions.h"

#include "core/GameEngine.h"
#include "core/ScriptReader.h"
#include "engine/base/Errors.h"
#include "engine/base/FileService.h"
#include "mission/DVMobiles.h"
#include "world/DVAirplane.h"
#include "world/DVSpawnPoint.h"
#include "world/DVViewerCam.h"
#include "world/DravexEngine.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

const std::vector<TDVActionCommand> Commands = {
    {"enable", "object name", true},
    {"disable", "object name", true},
    {"toggle", "object name", true},
    {"completed", "", false},
    {"replenish", "object name", true},
    {"deplete", "object name", true},
    {"repair", "object name", true},
    {"playvoice", "voice set, a blank, phrase", false},
    {"playsound", "sound name", false},
    {"play2dsound", "sound file", false},
    {"playmusic", "music file", false},
    {"playmusicloop", "music file", false},
    {"camera", "camera settings", false},
    {"logmessage", "text", false},
    {"enableui", "", false},
    {"disableui", "", false},
    {"delaycountdown", "seconds", false},
    {"load", "file name", false},
    {"remove", "object name", true},
    {"gameover", "", false},
};

// Frees objects taken out of the world at the next step's events, when no loop of the world
// holds them any more.
TGameEventTerminator& Graveyard(TDravexEngine& world) {
    auto event = std::make_unique<TGameEventTerminator>();
    event->Time = world.Tick;
    TGameEventTerminator& graveyard = *event;
    world.AddEvent(std::move(event));
    return graveyard;
}

// "remove": the object leaves the world at once; it is freed once nothing can be using it.
void RemoveObject(TDravexEngine& world, TGameEngineObject& object, TGameEngineObject* runner) {
    if (auto* event = dynamic_cast<TGameEvent*>(&object)) {
        // The events' loop frees done events, its own included once its actions end.
        event->SetDisabled(true);
        event->Done = true;
        return;
    }
    if (auto* spawnPoint = dynamic_cast<TDVSpawnPoint*>(&object)) {
        auto it = std::find_if(world.SpawnPoints.begin(), world.SpawnPoints.end(),
                               [&](const auto& p) { return p.get() == spawnPoint; });
        if (it == world.SpawnPoints.end()) return;
        TDVSpawnPoint* detached = it->release();
        world.SpawnPoints.erase(it);
        Graveyard(world).AddVictim(detached);
        return;
    }
    if (auto* mobile = dynamic_cast<TMobile*>(&object)) {
        // An airplane removing itself from its own destroy actions is leaving anyway.
        if (mobile == runner && mobile->Terminated) return;
        // Collisions, steps or this very run may still hold the mobile: it leaves the world
        // now (no longer found, hit or stepped) and is freed at the next step.
        world.RemoveMobile(mobile);
        Graveyard(world).AddVictim(mobile);
    }
}

void ApplyCamera(TDravexEngine& world, const std::string& argument) {
    TStringList settings;
    settings.SetCommaText(argument);
    const std::string indexText = settings.Count() > 0 ? settings[0] : std::string();
    const int index = StrToInt(indexText);
    if (index < 0 || index >= world.ViewerCamCount())
        throw EAssertionFailed("No camera " + indexText + " (the cameras are numbered from 0 to " +
                               IntToStr(world.ViewerCamCount() - 1) + ")");
    TDVViewerCam& camera = *world.ViewerCam(index);
    auto vector = [&](const char* key, TVector& target, float w) {
        const std::string value = settings.Value(key);
        if (value.empty()) return;
        TVector v = ParseVector(value);
        v.w = w;
        target = v;
    };
    if (std::string mobile = settings.Value("Mobile"); !mobile.empty()) camera.Mobile = mobile;
    if (std::string mode = settings.Value("Mode"); !mode.empty()) camera.SetModeByName(mode);
    vector("ChaseOffset", camera.ChaseOffset, 1);
    vector("FreePosition", camera.FreePosition, 1);
    vector("FreeDirection", camera.FreeDirection, 0);
    vector("VanityOffset", camera.VanityOffset, 1);
    if (std::string tension = settings.Value("Tension"); !tension.empty())
        camera.Tension = static_cast<float>(StrToFloat(tension));
}

void LoadMore(TDravexEngine& world, const std::string& fileName) {
    TStringList lines(LoadLinesFromFile(fileName));
    Preprocess(lines, fileName);
    const size_t before = world.Mobiles.size();
    try {
        world.LoadSections(lines);
    } catch (const std::exception& e) {
        throw EDravexError(fileName + ": " + e.what());
    }
    // The new objects resolve their names (hoops build their gates) as after a mission load.
    std::vector<TMobile*> added(world.Mobiles.begin() + static_cast<std::ptrdiff_t>(before),
                                world.Mobiles.end());
    for (TMobile* mobile : added)
        if (std::find(world.Mobiles.begin(), world.Mobiles.end(), mobile) != world.Mobiles.end())
            mobile->Loaded();
}

} // namespace

TDVActionLine SplitActionLine(const std::string& line) {
    TDVActionLine result;
    const size_t blank = line.find(' ');
    result.Command = line.substr(0, blank);
    if (blank != std::string::npos) result.Argument = line.substr(blank + 1);
    if (!result.Command.empty() && result.Command[0] == '"') {
        result.Command.erase(0, 1);
        result.Argument.insert(0, 1, '"');
    }
    return result;
}

std::string ExpandVariables(const std::string& argument, const TStringList& variables) {
    std::string text = argument;
    for (int expansions = 0;; ++expansions) {
        const size_t p = text.find('%');
        if (p == std::string::npos) return text;
        const size_t q = text.find('%', p + 1);
        if (q == std::string::npos) return text;
        if (expansions >= MaxVariableExpansions || text.size() > MaxExpandedArgument)
            throw EAssertionFailed("Variables expand without end in \"" + argument + "\"");
        text.replace(p, q - p + 1, variables.Value(std::string_view(text).substr(p + 1, q - p - 1)));
    }
}

const std::vector<TDVActionCommand>& ActionCommands() {
    return Commands;
}

const TDVActionCommand* FindActionCommand(const std::string& lowered) {
    for (const TDVActionCommand& command : Commands)
        if (lowered == command.Name) return &command;
    return nullptr;
}

TGameEngineObject* FindActionObject(TDravexEngine& world, const std::string& name) {
    if (name.empty()) return nullptr;
    if (TDVSpawnPoint* spawnPoint = world.FindSpawnPoint(name)) return spawnPoint;
    for (int i = 0; i < world.EventCount(); ++i) {
        // While the events' loop runs, the slots of events it has freed this step are empty.
        TGameEvent* event = world.EventByIndex(i);
        if (event && event->Name() == name && !event->Done) return event;
    }
    return world.FindMobile(name);
}

void RunActions(TDravexEngine& world, const std::string& actionText, TStringList& variables,
                TGameEngineObject* runner) {
    TStringList lines;
    lines.SetCommaText(actionText);
    RunActionList(world, lines, variables, runner);
}

void RunActionList(TDravexEngine& world, const TStringList& lines, TStringList& variables,
                   TGameEngineObject* runner) {
    for (const std::string& line : lines.Lines) {
        const TDVActionLine action = SplitActionLine(line);
        if (action.Command.empty()) continue;
        RunAction(world, LowerCase(action.Command), action.Argument, variables, runner);
    }
}

void RunAction(TDravexEngine& world, const std::string& command, const std::string& rawArgument,
               TStringList& variables, TGameEngineObject* runner) {
    if (command.empty()) return;
    const std::string argument = rawArgument.empty() ? rawArgument : ExpandVariables(rawArgument, variables);
    const TDVActionCommand* known = FindActionCommand(command);
    if (!known) throw EAssertionFailed("Unknown action command " + command);
    const std::string name = known->Name;
    TGameEngineObject* object = known->NamesObject ? FindActionObject(world, argument) : nullptr;

    if (name == "enable") {
        if (object && object->Disabled()) object->SetDisabled(false);
    } else if (name == "disable") {
        if (object && !object->Disabled()) object->SetDisabled(true);
    } else if (name == "toggle") {
        if (object) object->SetDisabled(!object->Disabled());
    } else if (name == "completed") {
        variables.SetValue("Completed", "Y");
    } else if (name == "replenish") {
        if (auto* airplane = dynamic_cast<TDVAirplane*>(object)) {
            airplane->Refuel();
            airplane->Replenish();
        } else if (auto* spawnPoint = dynamic_cast<TDVSpawnPoint*>(object)) {
            spawnPoint->Replenish();
        }
    } else if (name == "deplete") {
        if (auto* airplane = dynamic_cast<TDVAirplane*>(object)) airplane->Deplete();
    } else if (name == "repair") {
        if (auto* airplane = dynamic_cast<TDVAirplane*>(object)) airplane->Repair();
    } else if (name == "playvoice") {
        const size_t blank = argument.find(' ');
        if (blank == std::string::npos)
            world.Say(std::string(), argument);
        else
            world.Say(argument.substr(0, blank), argument.substr(blank + 1));
    } else if (name == "playsound") {
        world.PlaySoundAt("Player", argument);
    } else if (name == "play2dsound") {
        world.PlaySound(argument);
    } else if (name == "playmusic") {
        world.PlayMusic(argument, false);
    } else if (name == "playmusicloop") {
        world.PlayMusic(argument, true);
    } else if (name == "camera") {
        ApplyCamera(world, argument);
    } else if (name == "logmessage") {
        world.AddMessage(argument, nullptr, nullptr);
    } else if (name == "enableui") {
        world.SetUIEnabled(true);
    } else if (name == "disableui") {
        world.SetUIEnabled(false);
    } else if (name == "delaycountdown") {
        world.Countdown += StrToFloat(argument);
    } else if (name == "load") {
        LoadMore(world, argument);
    } else if (name == "remove") {
        if (object) RemoveObject(world, *object, runner);
    } else if (name == "gameover") {
        world.GameOver();
    }
}

std::string DescribeRunner(const TGameEngineObject* runner) {
    if (!runner) return "mission";
    const char* kind = "object";
    if (dynamic_cast<const TGameEvent*>(runner))
        kind = "event";
    else if (dynamic_cast<const TDVBonus*>(runner))
        kind = "bonus";
    else if (dynamic_cast<const TDVHoop*>(runner))
        kind = "hoop";
    else if (dynamic_cast<const TDVBumpable*>(runner))
        kind = "bumpable";
    else if (dynamic_cast<const TDVAirplane*>(runner))
        kind = "airplane";
    return std::string(kind) + " \"" + runner->Name() + "\"";
}

void ReportActionError(TDravexEngine& world, const std::string& who, const std::string& error) {
    const std::string text = "Mission error (" + who + "): " + error;
    for (auto it = world.Messages().rbegin(); it != world.Messages().rend(); ++it) {
        if (world.Tick - it->Tick >= 100) break;
        if (it->Text == text) return;
    }
    std::fprintf(stderr, "%s\n", text.c_str());
    world.AddMessage(text, nullptr, nullptr);
}
