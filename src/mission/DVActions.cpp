/*
 * Runs the action lines of missions against the world. A line is split into a command word and an
 * argument, %variables% in the argument are replaced, the word is looked up in a shared table, and
 * the function found there is called with the world, the argument, the object it names, the
 * variables and the runner. Some table entries also carry a check that judges an argument without
 * a world. Commands fail by throwing, which leaves the remaining lines of the list unrun. Removed
 * spawn points and mobiles go to a terminator event, because callers up the stack may still be
 * using them.
 */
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
#include "world/MissionLimits.h"
#include "world/PlayerName.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// Frees objects taken out of the world at the next step's events, when no loop of the world
// holds them any more.
TGameEventTerminator& Graveyard(TDravexEngine& world) {
    auto event = std::make_unique<TGameEventTerminator>();
    event->Time = world.Tick;
    // The reference is taken before the move empties the pointer; the event itself stays where it
    // is while its ownership passes to the world.
    TGameEventTerminator& graveyard = *event;
    world.AddEvent(std::move(event));
    return graveyard;
}

// "remove": the object leaves the world at once; it is freed once nothing can be using it.
void RemoveObject(TDravexEngine& world, TGameEngineObject& object, TGameEngineObject* runner) {
    if (auto* event = dynamic_cast<TGameEvent*>(&object)) {
        // The events' loop frees done events, its own included once its actions end.
        event->SetDisabled(true);
        // Done also hides the event from FindActionObject, so a later line with the same name can
        // reach another event or a mobile.
        event->Done = true;
        return;
    }
    if (auto* spawnPoint = dynamic_cast<TDVSpawnPoint*>(&object)) {
        std::unique_ptr<TDVSpawnPoint> detached = world.RemoveSpawnPoint(spawnPoint);
        if (!detached) return;
        // The graveyard event is made before release() is evaluated, so if making it throws, the
        // unique_ptr still owns the spawn point.
        Graveyard(world).AddVictim(detached.release());
        return;
    }
    if (auto* mobile = dynamic_cast<TMobile*>(&object)) {
        // An airplane removing itself from its own destroy actions is leaving anyway.
        if (mobile == runner && mobile->Terminated) return;
        // Collisions, steps or this very run may still hold the mobile: it leaves the world
        // now (no longer found, hit or stepped) and is freed at the next step.
        // The graveyard has it first, so that it is freed even when the announcement of its
        // removal fails (a wingman's radio call without its voice set).
        Graveyard(world).AddVictim(mobile);
        world.RemoveMobile(mobile);
    }
}

// The argument is a comma list: the camera number, then Key=value settings, as in "1,Mobile=Red1".
// A key that is absent or empty leaves its setting alone. Settings are applied one after another,
// so when one throws, those before it stay changed.
void ApplyCamera(TDravexEngine& world, const std::string& argument) {
    TStringList settings;
    settings.SetCommaText(argument);
    const std::string indexText = settings.Count() > 0 ? settings[0] : std::string();
    const int index = StrToInt(indexText);
    // With three cameras, 0 to 2 pass and 3 throws.
    if (index < 0 || index >= world.ViewerCamCount())
        throw EAssertionFailed("No camera " + indexText + " (the cameras are numbered from 0 to " +
                               IntToStr(world.ViewerCamCount() - 1) + ")");
    TDVViewerCam& camera = *world.ViewerCam(index);
    // The value is read into a temporary first, so a bad vector leaves the target untouched. The w
    // is 1 for points and offsets and 0 for the direction, the usual homogeneous form in which a
    // translation does not move a direction.
    auto vector = [&](const char* key, TVector& target, float w) {
        const std::string value = settings.Value(key);
        if (value.empty()) return;
        TVector v = ReadVectorKey(settings, key, MaxCoordinate);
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
        camera.Tension = static_cast<float>(CheckRealRange("Tension", tension, 0, MaxCameraTension));
}

// A script may not make the world grow without end: a step loads at most MaxLoadsPerStep files,
// and none once the world holds MaxScriptEvents events or MaxAirplanes airplanes.
void CheckLoadBudget(TDravexEngine& world, const std::string& fileName) {
    TScriptStepCount& count = world.ScriptStepCount;
    // The count belongs to one tick: the first load of a new tick starts again from 0, while loads
    // set off by other loads in the same step share it.
    if (count.Tick != world.Tick) count = TScriptStepCount{world.Tick, 0};
    const auto refuse = [&](const std::string& why) {
        throw EAssertionFailed("load " + fileName + ": not loaded: " + why);
    };
    if (count.Loads >= MaxLoadsPerStep)
        refuse("one step may load at most " + IntToStr(MaxLoadsPerStep) +
               " files (does an event load without end?)");
    // The totals are compared before the file is read, so one file may carry the world past a
    // limit; the next load is then refused.
    if (world.EventCount() >= MaxScriptEvents)
        refuse("the world holds " + IntToStr(world.EventCount()) + " events, the most a script may reach");
    const int airplanes = world.AirplaneCount();
    if (airplanes >= MaxAirplanes)
        refuse("the world holds " + IntToStr(airplanes) + " airplanes, the most a script may reach");
    // Counted before the file is opened, so a load that fails uses up part of the step's budget
    // too.
    ++count.Loads;
}

void LoadMore(TDravexEngine& world, const std::string& fileName) {
    CheckLoadBudget(world, fileName);
    TStringList lines(LoadLinesFromFile(fileName));
    Preprocess(lines, fileName);
    // New mobiles are taken to be appended: if 12 existed before, those from index 12 on came from
    // this file. Code that inserts or reorders mobiles during LoadSections would break this.
    const size_t before = world.Mobiles.size();
    try {
        world.LoadSections(lines);
    } catch (const std::exception& e) {
        // The file name is put in front because the runner's own description does not tell which
        // loaded file was wrong.
        throw EDravexError(fileName + ": " + e.what());
    }
    // The new objects resolve their names (hoops build their gates) as after a mission load.
    std::vector<TMobile*> added(world.Mobiles.begin() + static_cast<std::ptrdiff_t>(before),
                                world.Mobiles.end());
    // The loop walks a copy because Loaded() may change world.Mobiles and so invalidate its
    // iterators. The search compares pointers without following them, and skips a mobile that an
    // earlier Loaded() took out of the world.
    for (TMobile* mobile : added)
        if (std::find(world.Mobiles.begin(), world.Mobiles.end(), mobile) != world.Mobiles.end())
            mobile->Loaded();
}

// --- The commands ----------------------------------------------------------------------------

void Enable(TDVActionContext& action) {
    // A name that matched nothing leaves Object null, and the command does nothing. The state is
    // tested first so that SetDisabled is called just on a real change.
    if (action.Object && action.Object->Disabled()) action.Object->SetDisabled(false);
}

void Disable(TDVActionContext& action) {
    if (action.Object && !action.Object->Disabled()) action.Object->SetDisabled(true);
}

void Toggle(TDVActionContext& action) {
    if (action.Object) action.Object->SetDisabled(!action.Object->Disabled());
}

void Completed(TDVActionContext& action) {
    // The result goes into the caller's variable list, where the caller can read it after the run;
    // later lines of the same list see it as %Completed%.
    action.Variables.SetValue("Completed", "Y");
}

void Replenish(TDVActionContext& action) {
    // The object's type picks the meaning: an airplane is refuelled as well as replenished, a
    // spawn point is replenished, and other objects are left alone.
    if (auto* airplane = dynamic_cast<TDVAirplane*>(action.Object)) {
        airplane->Refuel();
        airplane->Replenish();
    } else if (auto* spawnPoint = dynamic_cast<TDVSpawnPoint*>(action.Object)) {
        spawnPoint->Replenish();
    }
}

void Deplete(TDVActionContext& action) {
    if (auto* airplane = dynamic_cast<TDVAirplane*>(action.Object)) airplane->Deplete();
}

void Repair(TDVActionContext& action) {
    if (auto* airplane = dynamic_cast<TDVAirplane*>(action.Object)) airplane->Repair();
}

void PlayVoice(TDVActionContext& action) {
    const std::string& argument = action.Argument;
    // The split is at the first blank, so "Tower Cleared to land" gives the set "Tower" and the
    // phrase "Cleared to land". Without a blank the whole argument is the phrase and the set is
    // empty.
    const size_t blank = argument.find(' ');
    if (blank == std::string::npos)
        action.World.Sound().Say(std::string(), argument);
    else
        action.World.Sound().Say(argument.substr(0, blank), argument.substr(blank + 1));
}

std::vector<std::string> CheckVoice(const std::string& argument) {
    if (argument.find(' ') == std::string::npos) return {"a voice set, a blank and a phrase are needed"};
    return {};
}

void PlaySoundOnPlayer(TDVActionContext& action) {
    action.World.Sound().PlaySoundAt(PlayerName, action.Argument);
}

void Play2DSound(TDVActionContext& action) {
    action.World.Sound().PlaySound(action.Argument);
}

void PlayMusicOnce(TDVActionContext& action) {
    action.World.Sound().PlayMusic(action.Argument, false);
}

void PlayMusicLoop(TDVActionContext& action) {
    action.World.Sound().PlayMusic(action.Argument, true);
}

std::vector<std::string> CheckSound(const std::string& argument) {
    if (argument.empty()) return {"a sound is needed"};
    return {};
}

void Camera(TDVActionContext& action) {
    ApplyCamera(action.World, action.Argument);
}

std::vector<std::string> CheckCamera(const std::string& argument) {
    TStringList settings;
    settings.SetCommaText(argument);
    int32_t index = 0;
    // No world is at hand here, so the number of cameras is unknown; the upper bound is left to
    // ApplyCamera.
    if (settings.Count() == 0 || !TryStrToInt(settings[0], index) || index < 0)
        return {"a camera number from 0 is needed"};
    std::vector<std::string> problems;
    const std::string mode = settings.Value("Mode");
    bool knownMode = mode.empty();
    for (const char* name : DVCamModeNames) knownMode = knownMode || mode == name;
    if (!knownMode) problems.push_back("unknown camera mode \"" + mode + "\"");
    // The first value that cannot be read throws and ends the block, so one call reports at most
    // one such problem, besides an unknown mode. The ranges ApplyCamera enforces are not tested
    // here.
    try {
        for (const char* key : {"ChaseOffset", "FreePosition", "FreeDirection", "VanityOffset"})
            if (!settings.Value(key).empty()) ParseVector(settings.Value(key));
        if (!settings.Value("Tension").empty()) StrToFloat(settings.Value("Tension"));
    } catch (const std::exception& e) {
        problems.push_back(e.what());
    }
    return problems;
}

void LogMessage(TDVActionContext& action) {
    action.World.AddMessage(action.Argument, nullptr, nullptr);
}

void EnableUI(TDVActionContext& action) {
    action.World.SetUIEnabled(true);
}

void DisableUI(TDVActionContext& action) {
    action.World.SetUIEnabled(false);
}

// The delay of "delaycountdown": at most a day either way.
double DelaySeconds(const std::string& argument) {
    return CheckRealRange("delaycountdown", argument, -MaxCountdown, MaxCountdown);
}

// A negative delay shortens the countdown. The cap applies to the sum: a countdown 100 seconds
// short of the limit, delayed by 300, ends at the limit.
void DelayCountdown(TDVActionContext& action) {
    // Added every step, the delays still leave a countdown of at most a day.
    action.World.Countdown =
        std::min(action.World.Countdown + DelaySeconds(action.Argument), static_cast<double>(MaxCountdown));
}

std::vector<std::string> CheckSeconds(const std::string& argument) {
    try {
        // Runs the command's own reading and drops the value, so check and command accept the same
        // numbers.
        DelaySeconds(argument);
    } catch (const EConvertError& e) {
        return {std::string("a number of seconds is needed: ") + e.what()};
    }
    return {};
}

void Load(TDVActionContext& action) {
    LoadMore(action.World, action.Argument);
}

std::vector<std::string> CheckFile(const std::string& argument) {
    if (argument.empty() || !FileStreamExists(argument)) return {"file not found \"" + argument + "\""};
    return {};
}

void Remove(TDVActionContext& action) {
    if (action.Object) RemoveObject(action.World, *action.Object, action.Runner);
}

void GameOver(TDVActionContext& action) {
    action.World.GameOver();
}

// The table is built on first use, so RegisterAction works even from another file's static
// initializers. It is a deque because appending leaves references to existing entries valid, and
// FindActionCommand hands out such pointers. The true or false in an entry decides whether
// RunAction looks up an object named by the argument.
std::deque<TDVActionCommand>& Registry() {
    static std::deque<TDVActionCommand> registry{
        {"enable", "object name", true, Enable, nullptr},
        {"disable", "object name", true, Disable, nullptr},
        {"toggle", "object name", true, Toggle, nullptr},
        {"completed", "", false, Completed, nullptr},
        {"replenish", "object name", true, Replenish, nullptr},
        {"deplete", "object name", true, Deplete, nullptr},
        {"repair", "object name", true, Repair, nullptr},
        {"playvoice", "voice set, a blank, phrase", false, PlayVoice, CheckVoice},
        {"playsound", "sound name", false, PlaySoundOnPlayer, CheckSound},
        {"play2dsound", "sound file", false, Play2DSound, CheckSound},
        {"playmusic", "music file", false, PlayMusicOnce, CheckSound},
        {"playmusicloop", "music file", false, PlayMusicLoop, CheckSound},
        {"camera", "camera settings", false, Camera, CheckCamera},
        {"logmessage", "text", false, LogMessage, nullptr},
        {"enableui", "", false, EnableUI, nullptr},
        {"disableui", "", false, DisableUI, nullptr},
        {"delaycountdown", "seconds", false, DelayCountdown, CheckSeconds},
        {"load", "file name", false, Load, CheckFile},
        {"remove", "object name", true, Remove, nullptr},
        {"gameover", "", false, GameOver, nullptr},
    };
    return registry;
}

} // namespace

// Splits at the first blank; without one the whole line is the command. A quote that opened the
// line moves to the argument: "logmessage Hello, pilot" in quotes gives the command logmessage and
// the argument "Hello, pilot", again with both its quotes.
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

// The search restarts at the beginning after each replacement, so values may hold variables
// themselves: with Name=Red%N% and N=2, "%Name%" becomes "Red%N%" and then "Red2". A lone percent
// sign stays, as in "50% done".
std::string ExpandVariables(const std::string& argument, const TStringList& variables) {
    std::string text = argument;
    for (int expansions = 0;; ++expansions) {
        const size_t p = text.find('%');
        if (p == std::string::npos) return text;
        const size_t q = text.find('%', p + 1);
        if (q == std::string::npos) return text;
        // A variable whose value contains itself would never finish, and one that contains itself
        // twice would also grow; the count stops the first and the size the second.
        if (expansions >= MaxVariableExpansions || text.size() > MaxExpandedArgument)
            throw EAssertionFailed("Variables expand without end in \"" + argument + "\"");
        // In "a%B%c", p is 1 and q is 3: the name is the one character at 2, and the three
        // characters from 1 are replaced.
        text.replace(p, q - p + 1, variables.Value(std::string_view(text).substr(p + 1, q - p - 1)));
    }
}

void RegisterAction(TDVActionCommand command) {
    // Appended at the end, while FindActionCommand takes the first match, so a command registered
    // under an existing name does not replace it.
    Registry().push_back(std::move(command));
}

const std::deque<TDVActionCommand>& ActionCommands() {
    return Registry();
}

const TDVActionCommand* FindActionCommand(const std::string& word) {
    for (const TDVActionCommand& command : Registry())
        if (SameText(command.Name, word)) return &command;
    return nullptr;
}

// When names clash, a spawn point wins over an event, and an event over a mobile. Null means that
// nothing has the name.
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

// Lines run in order and share the variables, so one line can set what the next expands. The list
// is walked in place: it must stay alive and unchanged until the last command returns, even when a
// command removes the runner.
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
    // Expansion comes before the object lookup, so "enable %Target%" acts on the object whose name
    // the variable holds. The lookup is made afresh for each command and sees what earlier lines
    // loaded or removed.
    const std::string argument = rawArgument.empty() ? rawArgument : ExpandVariables(rawArgument, variables);
    const TDVActionCommand* known = FindActionCommand(command);
    if (!known) throw EAssertionFailed("Unknown action command " + command);
    TDVActionContext action{world, argument, known->NamesObject ? FindActionObject(world, argument) : nullptr,
                            variables, runner};
    known->Run(action);
}

// Gives the "who" of an error text, such as: event "Intro". A null runner stands for the mission
// itself, and the first type that fits names the kind.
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
    // Searches from the newest message back and stops at the first that is 100 ticks old, which
    // relies on messages being in time order. An error raised in every step is thus not printed
    // each time: reported at tick 1000, it is held back through 1099 and reported again at 1100.
    for (auto it = world.Messages().rbegin(); it != world.Messages().rend(); ++it) {
        if (world.Tick - it->Tick >= 100) break;
        if (it->Text == text) return;
    }
    std::fprintf(stderr, "%s\n", text.c_str());
    world.AddMessage(text, nullptr, nullptr);
}
