/*
 * Reads joysticks and gamepads through SDL by two separate routes. Caps and Position go through
 * Open, which keeps the handles of one TSDLJoysticks object, and they report a gamepad as if it
 * were a flight stick. GamepadKeyDown and GamepadNames are free functions with their own handles
 * in GamepadButtons, shared by the whole process; they find nothing until SDL's game controller
 * subsystem runs, which the TSDLJoysticks constructor starts. Its destructor closes both sets of
 * handles before it stops the subsystems.
 */
#include "engine/platform/JoystickSDL.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace {

// The gamepads opened for their buttons, by device index (SDL counts the opens).
SDL_GameController* GamepadButtons[2] = {nullptr, nullptr};

// Returns the pad at a device index, or null. The index must be 0 or 1 and is not checked here. An
// unplugged pad is closed first, so that another one at the same index can be opened by the same
// call.
SDL_GameController* OpenGamepad(int device) {
    SDL_GameController*& pad = GamepadButtons[device];
    if (pad && !SDL_GameControllerGetAttached(pad)) {
        SDL_GameControllerClose(pad);
        pad = nullptr;
    }
    if (!pad && device < SDL_NumJoysticks() && SDL_IsGameController(device))
        pad = SDL_GameControllerOpen(device);
    return pad;
}

} // namespace

bool GamepadKeyDown(int code) {
    if (code < GamepadKeyFirst || code >= GamepadKeyFirst + GamepadKeyCount) return false;
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return false;
    // SDL refreshes the button states here, so the answer is current even when no event has been
    // polled since the last call.
    SDL_GameControllerUpdate();
    for (int device = 0; device < 2; ++device)
        if (SDL_GameController* pad = OpenGamepad(device))
            if (SDL_GameControllerGetButton(pad,
                                            static_cast<SDL_GameControllerButton>(code - GamepadKeyFirst)))
                return true;
    return false;
}

std::string GamepadNames() {
    std::string names;
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return names;
    for (int device = 0; device < 2; ++device)
        if (SDL_GameController* pad = OpenGamepad(device)) {
            const char* name = SDL_GameControllerName(pad);
            // An SDL name can be null, and a string must not be built from null, so a plain word
            // stands in.
            names += (names.empty() ? "" : ", ") + std::string(name ? name : "Gamepad");
        }
    return names;
}

// Only the eight real directions match. Opposite bits together, such as up and down (1 | 4 = 5),
// fall to the default and read as centred.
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
    // When this fails, FStarted is false and Open answers null, so Caps and Position report no
    // device.
    FStarted = SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) == 0;
}

TSDLJoysticks::~TSDLJoysticks() {
    for (void*& joystick : FJoysticks)
        if (joystick) SDL_JoystickClose(static_cast<SDL_Joystick*>(joystick));
    for (void*& controller : FControllers)
        if (controller) SDL_GameControllerClose(static_cast<SDL_GameController*>(controller));
    // These pointers outlive the object, so they are nulled: a later OpenGamepad must not touch a
    // closed pad.
    for (SDL_GameController*& pad : GamepadButtons)
        if (pad) {
            SDL_GameControllerClose(pad);
            pad = nullptr;
        }
    if (FStarted) SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
}

// Caps and Position both call this first, so FControllers[device] belongs to the returned joystick
// when they read it. It can be const because the handle arrays are mutable.
void* TSDLJoysticks::Open(int device) const {
    if (!FStarted || device < 0 || device > 1) return nullptr;
    SDL_JoystickUpdate();
    auto* joystick = static_cast<SDL_Joystick*>(FJoysticks[device]);
    auto* controller = static_cast<SDL_GameController*>(FControllers[device]);
    // The joystick and its controller are dropped together, so the two never describe different
    // devices; the next block may then open whatever now has this index.
    if (joystick && !SDL_JoystickGetAttached(joystick)) {
        SDL_JoystickClose(joystick);
        joystick = nullptr;
        if (controller) SDL_GameControllerClose(controller);
        controller = nullptr;
    }
    if (!joystick && device < SDL_NumJoysticks()) {
        joystick = SDL_JoystickOpen(device);
        // The controller may stay null: Caps and Position then read the raw axes, hats and
        // buttons.
        if (joystick && SDL_IsGameController(device)) controller = SDL_GameControllerOpen(device);
    }
    FJoysticks[device] = joystick;
    FControllers[device] = controller;
    return joystick;
}

bool TSDLJoysticks::Caps(int device, TJoystickCaps& caps) const {
    auto* joystick = static_cast<SDL_Joystick*>(Open(device));
    if (!joystick) return false;
    caps = TJoystickCaps();
    if (auto* pad = static_cast<SDL_GameController*>(FControllers[device])) {
        // What the pad's mapping has: some have no triggers, no right stick or no D-pad.
        caps.HasZ = SDL_GameControllerHasAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT) &&
                    SDL_GameControllerHasAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
        caps.HasR = SDL_GameControllerHasAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX);
        caps.HasPOV = SDL_GameControllerHasButton(pad, SDL_CONTROLLER_BUTTON_DPAD_UP);
        caps.Buttons = 4;
        return true;
    }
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
    if (auto* pad = static_cast<SDL_GameController*>(FControllers[device])) {
        const auto axis = [pad](SDL_GameControllerAxis a) {
            // The shift maps -32768 to 0, 0 to 32768 and 32767 to 65535.
            return static_cast<uint32_t>(SDL_GameControllerGetAxis(pad, a) + 32768);
        };
        position.X = axis(SDL_CONTROLLER_AXIS_LEFTX);
        position.Y = axis(SDL_CONTROLLER_AXIS_LEFTY);
        position.R = axis(SDL_CONTROLLER_AXIS_RIGHTX);
        // Triggers read 0..32767: half throttle at rest, the right one opens, the left one closes.
        const double right = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) / 32767.0;
        const double left = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT) / 32767.0;
        // With only the right trigger fully pulled the throttle is 1 and Z is 0; with only the
        // left, 0 and 65535. At rest 0.5 gives 32767.5, which lround takes to 32768.
        const double throttle = std::clamp(0.5 + 0.5 * (right - left), 0.0, 1.0);
        // The throttle axis reads backwards, as a stick's: pushed forward (0) is full.
        position.Z = static_cast<uint32_t>(std::lround((1 - throttle) * 65535));
        int hat = 0;
        if (SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_UP)) hat |= SDL_HAT_UP;
        if (SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) hat |= SDL_HAT_DOWN;
        if (SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) hat |= SDL_HAT_LEFT;
        if (SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) hat |= SDL_HAT_RIGHT;
        position.POV = HatHundredthsOfDegree(hat);
        position.Buttons = 0;
        const SDL_GameControllerButton buttons[4] = {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B,
                                                     SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
                                                     SDL_CONTROLLER_BUTTON_Y};
        // Bit i stands for entry i of the table: A and Y held give 1 | 8 = 9.
        for (int i = 0; i < 4; ++i)
            if (SDL_GameControllerGetButton(pad, buttons[i])) position.Buttons |= 1u << i;
        return true;
    }
    const int axes = SDL_JoystickNumAxes(joystick);
    auto axis = [&](int i) {
        // An axis the device lacks reads as centred.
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
