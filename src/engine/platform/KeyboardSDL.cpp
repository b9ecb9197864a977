/*
 * Turns SDL's keyboard, mouse and gamepad state into answers about Windows virtual-key codes.
 * VirtualKeyOfScancode is the one key mapping; the TSDLKeyboard constructor inverts it once into
 * FScancodes, where KeyDown looks keys up. KeyPressed and ButtonPressed feed a latch that KeyDown
 * asks before the live key and mouse state and that StepDone clears, so presses must be passed in
 * as the window's events arrive.
 */
#include "engine/platform/KeyboardSDL.h"

#include "engine/platform/JoystickSDL.h"

#include <SDL.h>

int VirtualKeyOfScancode(int scancode) {
    // SDL numbers the letters, the digits 1 to 9 and these function keys in unbroken runs, so an
    // offset is enough: F5 is four after F1 and gives 116. Zero comes after 9 in SDL's order, on
    // the main keys and the keypad alike, so the switch handles it.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return 'A' + (scancode - SDL_SCANCODE_A);
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return '1' + (scancode - SDL_SCANCODE_1);
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
        return 112 + (scancode - SDL_SCANCODE_F1);
    if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F22)
        return 124 + (scancode - SDL_SCANCODE_F13);
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9)
        return 97 + (scancode - SDL_SCANCODE_KP_1);
    switch (scancode) {
    case SDL_SCANCODE_0:
        return '0';
    case SDL_SCANCODE_RETURN:
        return 13;
    case SDL_SCANCODE_ESCAPE:
        return 27;
    case SDL_SCANCODE_BACKSPACE:
        return 8;
    case SDL_SCANCODE_TAB:
        return 9;
    case SDL_SCANCODE_SPACE:
        return 32;
    case SDL_SCANCODE_MINUS:
        return 189;
    case SDL_SCANCODE_EQUALS:
        return 187;
    case SDL_SCANCODE_LEFTBRACKET:
        return 219;
    case SDL_SCANCODE_RIGHTBRACKET:
        return 221;
    case SDL_SCANCODE_BACKSLASH:
        return 220;
    // The non-US hash key shares 220 with backslash, as keypad Enter shares 13 with Return: either
    // key satisfies the code.
    case SDL_SCANCODE_NONUSHASH:
        return 220;
    case SDL_SCANCODE_SEMICOLON:
        return 186;
    case SDL_SCANCODE_APOSTROPHE:
        return 222;
    case SDL_SCANCODE_GRAVE:
        return 192;
    case SDL_SCANCODE_COMMA:
        return 188;
    case SDL_SCANCODE_PERIOD:
        return 190;
    case SDL_SCANCODE_SLASH:
        return 191;
    case SDL_SCANCODE_CAPSLOCK:
        return 20;
    case SDL_SCANCODE_PRINTSCREEN:
        return 44;
    case SDL_SCANCODE_SCROLLLOCK:
        return 145;
    case SDL_SCANCODE_PAUSE:
        return 19;
    case SDL_SCANCODE_INSERT:
        return 45;
    case SDL_SCANCODE_HOME:
        return 36;
    case SDL_SCANCODE_PAGEUP:
        return 33;
    case SDL_SCANCODE_DELETE:
        return 46;
    case SDL_SCANCODE_END:
        return 35;
    case SDL_SCANCODE_PAGEDOWN:
        return 34;
    case SDL_SCANCODE_RIGHT:
        return 39;
    case SDL_SCANCODE_LEFT:
        return 37;
    case SDL_SCANCODE_DOWN:
        return 40;
    case SDL_SCANCODE_UP:
        return 38;
    case SDL_SCANCODE_NUMLOCKCLEAR:
        return 144;
    case SDL_SCANCODE_KP_DIVIDE:
        return 111;
    case SDL_SCANCODE_KP_MULTIPLY:
        return 106;
    case SDL_SCANCODE_KP_MINUS:
        return 109;
    case SDL_SCANCODE_KP_PLUS:
        return 107;
    case SDL_SCANCODE_KP_ENTER:
        return 13;
    case SDL_SCANCODE_KP_0:
        return 96;
    case SDL_SCANCODE_KP_PERIOD:
        return 110;
    case SDL_SCANCODE_NONUSBACKSLASH:
        return 226;
    case SDL_SCANCODE_APPLICATION:
        return 93;
    case SDL_SCANCODE_LCTRL:
        return 162;
    case SDL_SCANCODE_LSHIFT:
        return 160;
    case SDL_SCANCODE_LALT:
        return 164;
    case SDL_SCANCODE_LGUI:
        return 91;
    case SDL_SCANCODE_RCTRL:
        return 163;
    case SDL_SCANCODE_RSHIFT:
        return 161;
    case SDL_SCANCODE_RALT:
        return 165;
    case SDL_SCANCODE_RGUI:
        return 92;
    default:
        return 0;
    }
}

// Searches upwards from the lowest scancode, so a shared code gives the lower one: 13 gives
// Return, not keypad Enter. The generic codes 16 to 18 come from no single scancode and give 0.
int ScancodeOfVirtualKey(int code) {
    if (code <= 0) return 0;
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode)
        if (VirtualKeyOfScancode(scancode) == code) return scancode;
    return 0;
}

TSDLKeyboard::TSDLKeyboard() {
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
        const int code = VirtualKeyOfScancode(scancode);
        if (code == 0) continue;
        FScancodes[static_cast<size_t>(code)].push_back(scancode);
        // The generic Shift, Ctrl and Alt answer for both sides.
        if (code == 160 || code == 161) FScancodes[16].push_back(scancode);
        if (code == 162 || code == 163) FScancodes[17].push_back(scancode);
        if (code == 164 || code == 165) FScancodes[18].push_back(scancode);
    }
}

void TSDLKeyboard::KeyPressed(int scancode) {
    const int code = VirtualKeyOfScancode(scancode);
    // An unmapped key gives 0 here, a code KeyDown rejects before it looks at the latch.
    FLatch.Press(code);
    // The generic codes are latched as well, to match the constructor's table; otherwise a quick
    // tap of Shift would show under 160 but not under 16.
    if (code == 160 || code == 161) FLatch.Press(16);
    if (code == 162 || code == 163) FLatch.Press(17);
    if (code == 164 || code == 165) FLatch.Press(18);
}

void TSDLKeyboard::ButtonPressed(int button) {
    // Indexed by SDL's button number: 2, the middle button, becomes 4, and 3, the right one,
    // becomes 2.
    static const int Codes[6] = {0, 1, 4, 2, 5, 6}; // SDL's left, middle, right, X1, X2
    if (button >= 1 && button <= 5) FLatch.Press(Codes[button]);
}

bool TSDLKeyboard::KeyDown(int code) const {
    if (code <= 0 || code > 255) return false;
    // Gamepad codes return here, read live, without a look at the latch.
    if (code >= GamepadKeyFirst && code < GamepadKeyFirst + GamepadKeyCount) return GamepadKeyDown(code);
    if (FLatch.Latched(code)) return true;
    // Code 3 is not a mouse button here; it goes on to the scancode table, where it has no
    // entries, and reads as up.
    if (code <= 6 && code != 3) {
        static const Uint32 Masks[7] = {
            0, SDL_BUTTON_LMASK, SDL_BUTTON_RMASK, 0, SDL_BUTTON_MMASK, SDL_BUTTON_X1MASK, SDL_BUTTON_X2MASK};
        return (SDL_GetMouseState(nullptr, nullptr) & Masks[code]) != 0;
    }
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    for (int scancode : FScancodes[static_cast<size_t>(code)])
        if (scancode < count && keys[scancode]) return true;
    return false;
}
