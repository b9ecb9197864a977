#pragma once
// The player's 32 control functions, their default keys and the key layout files (".keys"):
// one line per function, "Name=first,second" with decimal key codes (0: no key).

#include "core/PropertyText.h"

#include <array>
#include <cstdint>
#include <string>

inline constexpr int ControlFunctionCount = 32;

// The control functions in index order.
enum TControlFunction : int {
    cfLeft,
    cfRight,
    cfUp,
    cfDown,
    cfFirePrimary,
    cfFireAlternate,
    cfWeaponNext,
    cfWeaponPrevious,
    cfTargetNext,
    cfTargetPrevious,
    cfTargetNearestEnemy,
    cfTargetAimed,
    cfDropDecoy,
    cfFireControl,
    cfAirBrake,
    cfWingmanFollowMe,
    cfWingmanEngageTarget,
    cfWingmanCoverMe,
    cfThrottle10,
    cfThrottle20,
    cfThrottle30,
    cfThrottle40,
    cfThrottle50,
    cfThrottle60,
    cfThrottle70,
    cfThrottle80,
    cfThrottle90,
    cfThrottle100,
    cfThrottleIncrease,
    cfThrottleDecrease,
    cfThrottleAfterBurner,
    cfCycleCamera
};

// One key code per control function.
using TKeyBindings = std::array<int32_t, ControlFunctionCount>;

// The names as written in layout files and shown by the controls dialog, in index order.
extern const std::array<std::string, ControlFunctionCount> ControlFunctionNames;
// The default first key of every function (the default second key is always 0).
extern const TKeyBindings DefaultKeyBindings;

// For each function, the value of its line: the codes before and after the first comma, each
// a decimal integer or 0. Without a comma the whole value is the second code. A missing line
// unbinds both keys.
void ReadKeyBindings(TKeyBindings& primary, TKeyBindings& secondary, const TStringList& lines);
// Sets every function's line to "first,second"; other lines and the order of existing ones
// are kept, new ones are appended in index order.
void WriteKeyBindings(const TKeyBindings& primary, const TKeyBindings& secondary, TStringList& lines);
