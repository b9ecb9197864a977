#pragma once
// What the game reads of the joysticks (see KeyboardState.h for the keys); the SDL joysticks
// beside it implement it. No SDL here: the game's logic includes this header.

#include <cstdint>

// The platform's joystick service as the player's controller uses it: devices 0 and 1,
// axes in the range of the capabilities, the hat in hundredths of a degree clockwise from
// forward (65535 when centred), buttons as bits (bit 0 is button 1).
struct TJoystickCaps {
    uint32_t XMin = 0, XMax = 65535;
    uint32_t YMin = 0, YMax = 65535;
    uint32_t ZMin = 0, ZMax = 65535;
    uint32_t RMin = 0, RMax = 65535;
    bool HasZ = false;   // a throttle axis
    bool HasR = false;   // a rudder axis
    bool HasPOV = false; // a point-of-view hat
    int Buttons = 0;
};

struct TJoystickPosition {
    uint32_t X = 32768, Y = 32768, Z = 32768, R = 32768;
    uint32_t POV = 65535; // hundredths of a degree; 65535 centred
    uint32_t Buttons = 0; // bit i set: button i + 1 is down
};

// The centred hat value.
inline constexpr uint32_t JoystickPOVCentered = 65535;

class TJoystickState {
public:
    virtual ~TJoystickState() = default;
    // The position of device 0 or 1 now; false when that joystick does not answer.
    virtual bool Position(int device, TJoystickPosition& position) const = 0;
    // The axis ranges and capabilities of the device; false when it does not answer.
    virtual bool Caps(int device, TJoystickCaps& caps) const = 0;
};
