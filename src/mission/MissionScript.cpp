/*
 * Builds world objects from the mission's script sections and runs action lists for the world. The
 * world calls in through the object that InstallMissionScript stores in its MissionScript.
 * LoadSection picks a type by keyword, creates the object in the world and only then lets it read
 * its keys, so a reading error surfaces with the object already created. The scripting object
 * holds no state, so several worlds can share it.
 */
#include "mission/MissionScript.h"

#include "mission/DVActions.h"
#include "mission/DVEvents.h"
#include "mission/DVMobiles.h"
#include "world/DravexEngine.h"
#include "world/SectionKeysCheck.h"

#include "engine/base/Errors.h"

#include <memory>

namespace {

// Reads a section, naming it in the message of an error it raises.
template <class Body> void NamingSection(const std::string& keyword, const TStringList& section, Body body) {
    const std::string name = section.Value("Name");
    // An event named Intro gives the prefix event "Intro": and one without a name gives just
    // event: before the original message.
    const std::string where = keyword + (name.empty() ? std::string() : " \"" + name + "\"") + ": ";
    try {
        body();
    } catch (const EConvertError& e) {
        // Thrown again as the same type, so callers can still tell a conversion error from a
        // failed assertion; exceptions of other types pass through without the prefix.
        throw EConvertError(where + e.what());
    } catch (const EAssertionFailed& e) {
        throw EAssertionFailed(where + e.what());
    }
}

} // namespace

void TDVMissionScripting::RunActions(TDravexEngine& world, const TStringList& actions, TStringList& variables,
                                     TGameEngineObject* runner) {
    try {
        RunActionList(world, actions, variables, runner);
    } catch (const std::exception& e) {
        // A std::exception that leaves the action list ends here as a report naming the runner, so
        // the caller carries on.
        ReportActionError(world, DescribeRunner(runner), e.what());
    }
}

bool TDVMissionScripting::LoadSection(TDravexEngine& world, const std::string& keyword,
                                      const TStringList& section) {
    if (keyword == "event") {
        // The event is the world's before it reads its keys, so that its conditions see the world.
        auto owned = std::make_unique<TDVEventActions>();
        // Taken before the move, because owned is empty afterwards while the event is still to be
        // loaded.
        TDVEventActions& event = *owned;
        world.AddEvent(std::move(owned));
        NamingSection(keyword, section, [&] { event.LoadFromStrings(section); });
    } else if (keyword == "bonus") {
        auto* bonus = new TDVBonus(&world); // owned by the world
        NamingSection(keyword, section, [&] { bonus->LoadFromStrings(section); });
    } else if (keyword == "hoop") {
        auto* hoop = new TDVHoop(&world); // owned by the world
        NamingSection(keyword, section, [&] { hoop->LoadFromStrings(section); });
    } else if (keyword == "fire") {
        auto* fire = new TDVGroundFire(&world); // owned by the world
        NamingSection(keyword, section, [&] { fire->LoadFromStrings(section); });
    } else {
        // Nothing has been created for this keyword, and false tells the caller so.
        return false;
    }
    return true;
}

void RegisterMissionSectionKeys() {
    const std::vector<std::string> common = {"Name", "Enabled", "Disabled"};
    const std::vector<std::string> placed = {"Position", "Direction", "Up", "Collision", "BumpActions"};
    // The first list is taken by value, so common and placed stay unchanged for the next
    // registration.
    const auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    RegisterSectionKeys("event", join(common, {"Time", "Conditions", "Actions"}));
    RegisterSectionKeys("bonus", join(join(common, placed), {"ModelName", "BonusColor", "RespawnDelay",
                                                             "RespawnDispersion", "RespawnActions"}));
    RegisterSectionKeys("hoop", join(join(common, placed), {"NextHoop", "Active", "HoopSize"}));
    // A fire is no TDVBumpable, so placed, which includes BumpActions, is not used here.
    RegisterSectionKeys("fire", join(common, {"Position", "Direction", "Up", "Collision", "Intensity"}));
}

void InstallMissionScript(TDravexEngine& world) {
    RegisterMissionSectionKeys();
    // Static, so the pointer given to the world stays valid after this function returns.
    static TDVMissionScripting scripting;
    world.MissionScript = &scripting;
}
