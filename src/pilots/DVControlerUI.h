#pragma once
// The player's pilot: every engine step it reads the keyboard, the mouse buttons and wheel and
// at most one joystick (through the keyboard unit's process-wide states) and turns them into
// the commands of TDVControler. Missions give an airplane this controller with the controller
// name "UI"; its key bindings come from the layout file named by the options.

#include "engine/base/JoystickState.h"
#include "pilots/DVControler.h"
#include "pilots/KeyBindings.h"

#include <array>
#include <string>

class TDVControlerUI : public TDVControler {
public:
    // Bindings at their defaults; joysticks 1 and 2 are asked for their position and, when
    // they answer, for their capabilities.
    TDVControlerUI();

    std::array<bool, ControlFunctionCount> PreviousState{}; // held flags of the previous step
    std::array<bool, ControlFunctionCount> CurrentState{};  // held flags of this step
    TKeyBindings PrimaryKey = DefaultKeyBindings;           // first key code per function
    TKeyBindings SecondaryKey{};                            // second key code per function
    float ThrottleSetting = 0;                              // the throttle the player has set, 0..1
    bool JoystickPresent[2] = {false, false};
    TJoystickCaps JoystickCaps[2];
    int32_t JoystickNumber = 1; // the joystick used: 0 none, 1 the first, 2 the second
    float DeadZone = 0.1f;      // axis magnitude (0..1) below which an axis reads 0
    bool InputEnabled = true;   // input is turned into commands

    // The pilot's settings as the world hands them over: InputEnabled, and the options through
    // ApplyControlOptions.
    void EnableInput(bool enabled) override { InputEnabled = enabled; }
    void ApplyOptions(const TDVSettings& settings) override { ApplyControlOptions(settings); }

    // The base link, then ThrottleSetting := the airplane's throttle, so taking over an
    // airplane does not change its throttle.
    void SetControlled(TMobile* mobile) override;
    // Reads the layout "KeyboardLayout" + ".keys" (through the script reader; an empty name
    // keeps the current bindings), "Joystick" (used only when exactly "Y") and
    // "JoystickDeadZone" (percent, default 10). File and script errors propagate.
    void ApplyControlOptions(const TDVSettings& settings);

    // Reads the keys (and the wheel's pending movement as codes 134/135, consuming it) into
    // CurrentState, keeping the last step's flags in PreviousState.
    void UpdateKeys();
    bool IsHeld(int function) const { return CurrentState[static_cast<size_t>(function)]; }
    bool WasPressed(int function) const {
        return CurrentState[static_cast<size_t>(function)] && !PreviousState[static_cast<size_t>(function)];
    }

    // One engine step: keys, then (when input is enabled) steering, throttle, firing and the
    // other functions.
    void Progress(double dt) override;

    // The base keys ("Name", "Enabled", "Disabled"), then one line per control function.
    void SaveToStrings(TStringList& list) const override;
    void LoadFromStrings(const TStringList& list) override;

private:
    void ReadJoystick(float& roll, float& pitch, float& rudder);
    void FireKeys();
    void OtherFunctions();
};

// The folder of the player's own key layouts (the config folder): a layout found there is read
// before the copies among the game's data. Empty: none. Set by the front end.
extern std::string KeyLayoutFolder;
// The file a layout name is read from: the player's folder's copy when there is one, else the
// name + ".keys" for the file service (the game's data folders).
std::string KeyLayoutFileName(const std::string& layout);
