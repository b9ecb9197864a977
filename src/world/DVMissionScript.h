#pragma once
// What the world asks of mission scripting without depending on it: running action lines and
// reading the sections the world does not know itself ("event", "bonus", "hoop"). The mission
// library implements it; whoever builds a world installs one (the world does not own it).
// Without one, no actions run and those sections are ignored.

#include "core/PropertyText.h"

#include <string>

class TDravexEngine;
class TGameEngineObject;

class TDVMissionScript {
public:
    virtual ~TDVMissionScript() = default;
    // Runs action lines in the world with the variables (Name=Value; an action may set
    // "Completed"). runner is the object whose actions they are (an event, a bonus, an airplane
    // being destroyed), or none. A failing action stops the list; the error is shown as a game
    // message and on stderr, never raised: the match goes on.
    virtual void RunActions(TDravexEngine& world, const TStringList& actions, TStringList& variables,
                            TGameEngineObject* runner) = 0;
    // Reads a section of that keyword (in small letters); false when the keyword is not one of
    // the script's. Errors of the section's keys are raised: the mission does not load.
    virtual bool LoadSection(TDravexEngine& world, const std::string& keyword,
                             const TStringList& section) = 0;
};
