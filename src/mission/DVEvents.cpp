/*
 * Decides when a mission event fires and runs its action lines. Loading turns the condition lines
 * into objects through a registry of names and factories. IsTriggered then asks the base event
 * first and the conditions after it, and Trigger hands the actions to the interpreter with the
 * event as runner. An event stays active and can fire again until its actions complete it, remove
 * it or fail.
 */
#include "mission/DVEvents.h"

#include "core/GameEngine.h"
#include "engine/base/Errors.h"
#include "mission/DVActions.h"
#include "mission/DVConditions.h"
#include "world/DravexEngine.h"

namespace {

struct TRegisteredCondition {
    std::string Name;
    TDVConditionFactory Factory;
};

template <class T> TRegisteredCondition Builtin(const char* name) {
    return {name,
            [](TDravexEngine* world, const std::string& parameter) -> std::unique_ptr<TDVEventCondition> {
                return std::make_unique<T>(world, parameter);
            }};
}

// A static inside the function is built on the first call, so RegisterCondition also works during
// the start-up of other files. The built-in entries come first and therefore win over a later one
// of the same name.
std::vector<TRegisteredCondition>& Registry() {
    static std::vector<TRegisteredCondition> registry{
        Builtin<TDVECSpawnPointExhausted>("SpawnPointExhausted"),
        Builtin<TDVECAirplaneDamage>("AirplaneDamage"),
        Builtin<TDVECMobileAtWaypoint>("MobileAtWaypoint"),
        Builtin<TDVECAirplaneSpeed>("AirplaneSpeed"),
        Builtin<TDVECWeaponSelected>("WeaponSelected"),
        Builtin<TDVECCameraMode>("CameraMode"),
    };
    return registry;
}

} // namespace

void RegisterCondition(const std::string& name, TDVConditionFactory factory) {
    Registry().push_back({name, std::move(factory)});
}

// The pointer leads into the registry's vector, so use it before the next RegisterCondition, which
// may move the entries.
const TDVConditionFactory* FindCondition(const std::string& name) {
    for (const TRegisteredCondition& entry : Registry())
        if (SameText(entry.Name, name)) return &entry.Factory;
    return nullptr;
}

std::vector<std::string> ConditionNames() {
    std::vector<std::string> names;
    for (const TRegisteredCondition& entry : Registry()) names.push_back(entry.Name);
    return names;
}

TDVConditionLine SplitConditionLine(const std::string& line) {
    // "AirplaneDamage Boss 50" gives "AirplaneDamage" and "Boss 50"; the separator itself is
    // dropped.
    const size_t separator = line.find_first_of(" ,");
    if (separator == std::string::npos) return {line, std::string()};
    return {line.substr(0, separator), line.substr(separator + 1)};
}

// --- Event -------------------------------------------------------------------------------

TDravexEngine* TDVEventActions::World() const {
    return dynamic_cast<TDravexEngine*>(GameEngine);
}

void TDVEventActions::BuildConditions() {
    ConditionObjects.clear();
    ConditionsBuilt = true;
    for (const std::string& line : Conditions.Lines) {
        const TDVConditionLine condition = SplitConditionLine(line);
        if (Trim(condition.Name).empty()) continue;
        const TDVConditionFactory* factory = FindCondition(condition.Name);
        if (!factory) throw EAssertionFailed("Unknown condition " + line);
        ConditionObjects.push_back((*factory)(World(), condition.Parameter));
    }
}

bool TDVEventActions::IsTriggered() {
    if (!TGameEvent::IsTriggered()) return false;
    // Covers events whose lines were set without LoadFromStrings. The flag is needed because an
    // empty ConditionObjects may also mean that there are no conditions, in which case a due event
    // fires at once.
    if (!ConditionsBuilt) BuildConditions();
    for (auto& condition : ConditionObjects)
        if (!condition->IsTrue()) return false;
    return true;
}

void TDVEventActions::Trigger() {
    TDravexEngine* world = World();
    if (!world) return;
    // Local to one firing, so a "Completed" set by an earlier run has no effect on this one.
    TStringList variables;
    try {
        RunActionList(*world, Actions, variables, this);
    } catch (const std::exception& e) {
        ReportActionError(*world, DescribeRunner(this), e.what());
        Done = true;
        return;
    }
    // A "remove" of the event itself has made it done already.
    if (variables.Value("Completed") == "Y") Done = true;
}

void TDVEventActions::ShowConditionMarkers() {
    for (auto& condition : ConditionObjects) condition->ShowMarker();
}

void TDVEventActions::SaveToStrings(TStringList& list) const {
    TGameEvent::SaveToStrings(list);
    list.SetValue("Conditions", Conditions.CommaText());
    list.SetValue("Actions", Actions.CommaText());
}

void TDVEventActions::LoadFromStrings(const TStringList& list) {
    TGameEvent::LoadFromStrings(list);
    Conditions.SetCommaText(list.Value("Conditions"));
    Actions.SetCommaText(list.Value("Actions"));
    // Building here makes an unknown condition fail the load and not a later step. The conditions
    // keep the world pointer they get now, so the event has to belong to its world before this
    // call.
    BuildConditions();
}
