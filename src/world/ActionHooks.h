#pragma once
// What the world's objects ask of the mission action interpreter without depending on it:
// the actions' library fills the hook when it starts. Empty: no actions run in this program.

#include "core/PropertyText.h"

#include <functional>

class TDravexEngine;

struct TDVActionHooks {
    // Runs action lines in the world with the variables (Name=Value); errors propagate.
    std::function<void(TDravexEngine& world, const TStringList& actions, const TStringList& variables)>
        RunActions;
};

// The process-wide hooks.
TDVActionHooks& DVActionHooks();
