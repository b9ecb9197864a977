/*
 * Holds the function names and default keys, and converts two key arrays to and from name=value
 * lines. Both tables and both arrays share the control function's index, so the names link a
 * layout file to a slot.
 */
#include "pilots/KeyBindings.h"

// The order must follow TControlFunction; changing a name here stops existing layout files from
// matching it.
const std::array<std::string, ControlFunctionCount> ControlFunctionNames = {
    "Left",
    "Right",
    "Up",
    "Down",
    "Fire Primary",
    "Fire Alternate",
    "Weapon Next",
    "Weapon Previous",
    "Target Next",
    "Target Previous",
    "Target Nearest Enemy",
    "Target Aimed",
    "Drop Decoy",
    "Fire Control",
    "AirBrake",
    "Wingman Follow Me",
    "Wingman Engage Target",
    "Wingman Cover Me",
    "Throttle 10%",
    "Throttle 20%",
    "Throttle 30%",
    "Throttle 40%",
    "Throttle 50%",
    "Throttle 60%",
    "Throttle 70%",
    "Throttle 80%",
    "Throttle 90%",
    "Throttle 100%",
    "Throttle Increase",
    "Throttle Decrease",
    "Throttle AfterBurner",
    "Cycle Camera",
};

// Slot 18, "Throttle 10%", gets 49 (digit key 1), and slot 27, "Throttle 100%", gets 48 (digit key
// 0).
const TKeyBindings DefaultKeyBindings = {37, 39, 38, 40, 32, 13, 34, 33, 85, 89, 82, 84, 68,  70,  66, 86,
                                         88, 67, 49, 50, 51, 52, 53, 54, 55, 56, 57, 48, 107, 109, 9,  112};

void ReadKeyBindings(TKeyBindings& primary, TKeyBindings& secondary, const TStringList& lines) {
    for (int i = 0; i < ControlFunctionCount; ++i) {
        const std::string value = lines.Value(ControlFunctionNames[static_cast<size_t>(i)]);
        const size_t comma = value.find(',');
        const std::string first = comma == std::string::npos ? std::string() : value.substr(0, comma);
        // "37,65" gives 37 and 65, while "65" alone gives 0 and 65. Text that is no integer
        // becomes 0.
        const std::string second = comma == std::string::npos ? value : value.substr(comma + 1);
        primary[static_cast<size_t>(i)] = StrToIntDef(first, 0);
        secondary[static_cast<size_t>(i)] = StrToIntDef(second, 0);
    }
}

void WriteKeyBindings(const TKeyBindings& primary, const TKeyBindings& secondary, TStringList& lines) {
    for (int i = 0; i < ControlFunctionCount; ++i)
        lines.SetValue(ControlFunctionNames[static_cast<size_t>(i)],
                       IntToStr(primary[static_cast<size_t>(i)]) + "," +
                           IntToStr(secondary[static_cast<size_t>(i)]));
}
