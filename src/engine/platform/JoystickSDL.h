#pragma once
// The joysticks as the game reads them, through SDL: devices 0 and 1 in SDL's order, axes
// rescaled from -32768..32767 to 0..65535, the first hat in hundredths of a degree clockwise
// from forward (65535 centred), buttons 1 to 4. SDL stays inside the .cpp.

#include "engine/base/JoystickState.h"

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
    bool FStarted = false;
};

// The hat value of SDL's hat bits (SDL_HAT_UP 1, RIGHT 2, DOWN 4, LEFT 8): 0 forward, 9000
// right ... 31500 forward-left; 65535 centred.
unsigned HatHundredthsOfDegree(int hatBits);
