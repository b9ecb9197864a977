#pragma once
// The keyboard unit: key codes (Windows virtual-key codes, which key layout files store),
// their names, the key capture's FirstKeyDown and the mouse wheel's pseudo-keys. The devices
// themselves are the process-wide keyboard and joystick states set by the front end (SDL) or
// the headless runner (an input file); with none set no key is down and no joystick answers.

#include "engine/base/JoystickState.h"
#include "engine/base/KeyboardState.h"

#include <cstdint>
#include <string>
#include <string_view>

// Codes with a fixed meaning.
enum : int {
    VK_LBUTTON = 1,
    VK_RBUTTON = 2,
    VK_MBUTTON = 4,
    VK_MWHEELUP = 134,   // the wheel moved up: held for one step
    VK_MWHEELDOWN = 135, // the wheel moved down: held for one step
};

// The last mouse wheel movement reported and not yet consumed (positive up), 0 when none.
// Written by the window's wheel events, read by the player's controller and the key capture.
extern int32_t WheelDelta;

// The keyboard and mouse buttons read by the game (not owned; none: nothing is down).
void SetKeyboardState(TKeyboardState* state);
TKeyboardState* KeyboardState();
// The joysticks read by the game (not owned; none: no joystick answers).
void SetJoystickState(TJoystickState* state);
TJoystickState* JoystickState();

// Whether the key of the code is down in the keyboard state; false for 0 and codes above 255.
bool IsKeyDown(int code);

// The key's name: the fixed names ("LEFT", "PAGE UP", "MWHEEL UP" ...), otherwise a name close
// to what Windows shows ("A", "Space", "Enter", "F1", "Num +"); "" for 0 and unnamed codes.
// Only the low eight bits of the code count.
std::string KeyCodeName(int code);
// A text of digits is a decimal code 0..255 (so "9" is Tab, not the digit key); any other text
// is the code whose KeyCodeName it is, letter case ignored. -1 when neither.
int KeyCodeFromName(std::string_view name);

// The lowest code from minimum to 255 that is down; else, with a wheel movement pending,
// VK_MWHEELUP or VK_MWHEELDOWN (and the movement is consumed); else -1. A negative minimum
// raises EAssertionFailed.
int FirstKeyDown(int minimum);
// WheelDelta := delta (replacing a movement not yet consumed).
void ReportWheelDelta(int32_t delta);
