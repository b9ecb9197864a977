#include "engine/platform/JoystickSDL.h"

#include <SDL.h>

unsigned HatHundredthsOfDegree(int hatBits) {
    switch (hatBits) {
    case SDL_HAT_UP:
        return 0;
    case SDL_HAT_RIGHTUP:
        return 4500;
    case SDL_HAT_RIGHT:
        return 9000;
    case SDL_HAT_RIGHTDOWN:
        return 13500;
    case SDL_HAT_DOWN:
        return 18000;
    case SDL_HAT_LEFTDOWN:
        return 22500;
    case SDL_HAT_LEFT:
        return 27000;
    case SDL_HAT_LEFTUP:
        return 31500;
    default:
        return JoystickPOVCentered;
    }
}

TSDLJoysticks::TSDLJoysticks() {
    FStarted = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
}

TSDLJoysticks::~TSDLJoysticks() {
    for (void*& joystick : FJoysticks)
        if (joystick) SDL_JoystickClose(static_cast<SDL_Joystick*>(joystick));
    if (FStarted) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

void* TSDLJoysticks::Open(int device) const {
    if (!FStarted || device < 0 || device > 1) return nullptr;
    SDL_JoystickUpdate();
    auto* joystick = static_cast<SDL_Joystick*>(FJoysticks[device]);
    if (joystick && !SDL_JoystickGetAttached(joystick)) {
        SDL_JoystickClose(joystick);
        joystick = nullptr;
    }
    if (!joystick && device < SDL_NumJoysticks()) joystick = SDL_JoystickOpen(device);
    FJoysticks[device] = joystick;
    return joystick;
}

bool TSDLJoysticks::Caps(int device, TJoystickCaps& caps) const {
    auto* joystick = static_cast<SDL_Joystick*>(Open(device));
    if (!joystick) return false;
    caps = TJoystickCaps();
    const int axes = SDL_JoystickNumAxes(joystick);
    caps.HasZ = axes >= 3;
    caps.HasR = axes >= 4;
    caps.HasPOV = SDL_JoystickNumHats(joystick) >= 1;
    caps.Buttons = SDL_JoystickNumButtons(joystick);
    return true;
}

bool TSDLJoysticks::Position(int device, TJoystickPosition& position) const {
    auto* joystick = static_cast<SDL_Joystick*>(Open(device));
    if (!joystick) return false;
    const int axes = SDL_JoystickNumAxes(joystick);
    auto axis = [&](int i) {
        return i < axes ? static_cast<uint32_t>(SDL_JoystickGetAxis(joystick, i) + 32768) : 32768u;
    };
    position.X = axis(0);
    position.Y = axis(1);
    position.Z = axis(2);
    position.R = axis(3);
    position.POV = SDL_JoystickNumHats(joystick) >= 1 ? HatHundredthsOfDegree(SDL_JoystickGetHat(joystick, 0))
                                                      : JoystickPOVCentered;
    position.Buttons = 0;
    const int buttons = SDL_JoystickNumButtons(joystick);
    for (int i = 0; i < 4 && i < buttons; ++i)
        if (SDL_JoystickGetButton(joystick, i)) position.Buttons |= 1u << i;
    return true;
}
