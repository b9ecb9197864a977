#pragma once
// The keyboard and mouse buttons of the SDL window as the game reads them: SDL scancodes
// mapped to the Windows virtual-key codes that key layout files store. SDL stays inside the
// .cpp; the window's event loop keeps SDL's keyboard state current.

#include "engine/base/KeyboardState.h"

#include <array>
#include <vector>

class TSDLKeyboard : public TKeyboardState {
public:
    TSDLKeyboard();
    // Keys from SDL's keyboard state; mouse buttons 1 (left), 2 (right), 4 (middle), 5 and 6
    // (the side buttons) from its mouse state; the gamepad keys (GamepadKeyFirst ...) from the
    // gamepads. The generic Shift (16), Ctrl (17) and Alt (18)
    // are down when either side's key is. Call with the video subsystem running.
    // A latched press (KeyPressed, ButtonPressed) also counts as down until the next StepDone.
    bool KeyDown(int code) const override;
    void StepDone() override { FLatch.Clear(); }
    // The window's key and mouse button presses (SDL scancode; SDL button 1 left, 2 middle,
    // 3 right, 4 and 5 the side buttons), so that a tap between two steps is not lost.
    void KeyPressed(int scancode);
    void ButtonPressed(int button);

private:
    std::array<std::vector<int>, 256> FScancodes; // the SDL scancodes of each code
    TKeyLatch FLatch;
};

// The virtual-key code of an SDL scancode (the left or right one for Shift, Ctrl and Alt);
// 0 for a key the game has no code for. F23 and F24 have none: their codes are the wheel's.
int VirtualKeyOfScancode(int scancode);
// The first SDL scancode of a virtual-key code; 0 when none.
int ScancodeOfVirtualKey(int code);
