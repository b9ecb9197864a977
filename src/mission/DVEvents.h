#pragma once
// Mission events: timed events that also wait for conditions and, when they fire, run action
// lines. Conditions are small objects of classes registered by name.

#include "core/GameEvent.h"
#include "core/PropertyText.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDravexEngine;

// A condition an event waits for; tested on every step while the event is due.
class TDVEventCondition {
public:
    explicit TDVEventCondition(TDravexEngine* world) : GameEngine(world) {}
    virtual ~TDVEventCondition() = default;

    TDravexEngine* GameEngine; // the world it tests, not owned

    virtual bool IsTrue() { return true; }
    // Shows where the condition looks, for the mission's author; nothing here.
    virtual void ShowMarker() {}
};

// Creates a condition of one class from the world and the condition's parameter text.
using TDVConditionFactory =
    std::function<std::unique_ptr<TDVEventCondition>(TDravexEngine* world, const std::string& parameter)>;

// Appends a condition class under its name. The registry starts with "SpawnPointExhausted",
// "AirplaneDamage" and "MobileAtWaypoint".
void RegisterCondition(const std::string& name, TDVConditionFactory factory);
// The first class registered under the name, ignoring letter case, or none.
const TDVConditionFactory* FindCondition(const std::string& name);
// The names registered, in order.
std::vector<std::string> ConditionNames();

// A condition line split at its first blank or comma, whichever comes first; no separator:
// the whole line is the name and the parameter is empty.
struct TDVConditionLine {
    std::string Name;
    std::string Parameter;
};
TDVConditionLine SplitConditionLine(const std::string& line);

class TDVEventActions : public TGameEvent {
public:
    TStringList Conditions; // the condition lines ("Conditions")
    TStringList Actions;    // the action lines ("Actions")
    // Built from Conditions; empty until first built.
    std::vector<std::unique_ptr<TDVEventCondition>> ConditionObjects;
    bool ConditionsBuilt = false;

    // The world the event belongs to (none before AddEvent).
    TDravexEngine* World() const;

    // Rebuilds ConditionObjects from Conditions; lines with an empty name are skipped;
    // EAssertionFailed "Unknown condition LINE" for an unknown name.
    void BuildConditions();
    // Due (the tick has reached Time) and every condition true, in order, stopping at the
    // first false one.
    bool IsTriggered() override;
    // Runs the actions with fresh variables; done when they said "completed". An action that
    // fails is reported and ends the event too, so that its error is not repeated every step.
    void Trigger() override;
    // ShowMarker of every condition.
    void ShowConditionMarkers();

    // The event keys, then "Conditions" and "Actions" as comma text of their lines.
    void SaveToStrings(TStringList& list) const override;
    void LoadFromStrings(const TStringList& list) override;
};
