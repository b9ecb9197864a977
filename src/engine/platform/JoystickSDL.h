#pragma once
// The joysticks as the game reads them, through SDL: devices 0 and 1 in SDL's order, axes
// rescaled from -32768..32767 to 0..65535, the first hat in hundredths of a degree clockwise
// from forward (65535 centred), buttons 1 to 4. SDL stays inside the .cpp.
//
// A device SDL knows as a game controller (a standard gamepad) reads as a flight stick: the left
// stick is X and Y, the triggers are the throttle axis Z (both released: half throttle, the
// right one pulled: full, the left one: idle), the right stick's X is the rudder R, the D-pad
// is the hat, and A, B, RB and Y are buttons 1 to 4 (fire, alternate fire, afterburner, target
// aimed). Every gamepad button is also a key of its own (GamepadKeyFirst ...) that layouts bind.

#include "engine/base/JoystickState.h"

#include <string>

class TSDLJoysticks : public TJoystickState {
public:
    // Starts SDL's joystick subsystem (no window needed).
    TSDLJoysticks();
    // Closes the joysticks it opened and stops the subsystem.
    ~TSDLJoysticks() override;
    TSDLJoysticks(const TSDLJoysticks&) = delete;
    TSDLJoysticks& operator=(const TSDLJoysticks&) = delete;

    // Opens the device on first use; a detached device is closed and answers false.
    bool Position(int device, TJoystickPosition& position) const override;
    bool Caps(int device, TJoystickCaps& caps) const override;

private:
    void* Open(int device) const; // SDL_Joystick*, or none
    mutable void* FJoysticks[2] = {nullptr, nullptr};
    mutable void* FControllers[2] = {nullptr, nullptr}; // SDL_GameController* of a gamepad
    bool FStarted = false;
};

// Key codes of the gamepad's buttons, in SDL's button order: A, B, X, Y, Back, Guide, Start,
// left stick, right stick, LB, RB, D-pad up, down, left, right. Codes no keyboard key has.
inline constexpr int GamepadKeyFirst = 240, GamepadKeyCount = 15;
// Whether the button of a gamepad key code is down on any attached gamepad; false for other codes.
bool GamepadKeyDown(int code);
// The names of the attached gamepads, "" when there is none.
std::string GamepadNames();

// The hat value of SDL's hat bits (SDL_HAT_UP 1, RIGHT 2, DOWN 4, LEFT 8): 0 forward, 9000
// right ... 31500 forward-left; 65535 centred.
unsigned HatHundredthsOfDegree(int hatBits);
