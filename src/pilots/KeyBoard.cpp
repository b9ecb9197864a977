/*
 * Maps key codes to names and back, and answers key queries through one registered keyboard
 * object. Names come from a 256-entry table that both lookup directions share. Wheel movement is
 * kept apart from the key states as a single pending value, which FirstKeyDown turns into a
 * pseudo-key once no real key is found down.
 */
#include "pilots/KeyBoard.h"

#include "core/PropertyText.h"
#include "engine/base/Errors.h"

#include <array>
#include <charconv>

int32_t WheelDelta = 0;

namespace {

// Raw pointers that are never deleted here: whoever sets one must keep the object alive until it
// is replaced or cleared.
TKeyboardState* GKeyboard = nullptr;
TJoystickState* GJoystick = nullptr;

// The names of the codes, indexed by code; empty for codes without a key.
const std::array<std::string, 256>& KeyNames() {
    // Built once, on the first call, and shared by all later lookups.
    static const std::array<std::string, 256> names = [] {
        std::array<std::string, 256> n;
        n[1] = "LBUTTON";
        n[2] = "RBUTTON";
        n[4] = "MBUTTON";
        n[8] = "Backspace";
        n[9] = "Tab";
        n[12] = "Num 5";
        n[13] = "Enter";
        n[16] = "Shift";
        n[17] = "Ctrl";
        n[18] = "Alt";
        n[19] = "Pause";
        n[20] = "Caps Lock";
        n[27] = "Esc";
        n[32] = "Space";
        n[33] = "PAGE UP";
        n[34] = "PAGE DOWN";
        n[35] = "END";
        n[36] = "HOME";
        n[37] = "LEFT";
        n[38] = "UP";
        n[39] = "RIGHT";
        n[40] = "DOWN";
        n[44] = "Prnt Scrn";
        n[45] = "Insert";
        n[46] = "Delete";
        for (int c = '0'; c <= '9'; ++c) n[static_cast<size_t>(c)] = std::string(1, static_cast<char>(c));
        for (int c = 'A'; c <= 'Z'; ++c) n[static_cast<size_t>(c)] = std::string(1, static_cast<char>(c));
        n[91] = "Left Windows";
        n[92] = "Right Windows";
        n[93] = "Application";
        for (int i = 0; i <= 9; ++i) n[static_cast<size_t>(96 + i)] = "Num " + std::to_string(i);
        n[106] = "Num *";
        n[107] = "Num +";
        n[109] = "Num -";
        n[110] = "Num Del";
        n[111] = "Num /";
        // F1 is 112 and F24 is 135, so this loop also fills 134 and 135.
        for (int i = 1; i <= 24; ++i) n[static_cast<size_t>(111 + i)] = "F" + std::to_string(i);
        // Has to come after the F-key loop: it overwrites "F23" and "F24", whose codes the wheel
        // uses. Moved above it, the wheel names would be lost.
        n[VK_MWHEELUP] = "MWHEEL UP";
        n[VK_MWHEELDOWN] = "MWHEEL DOWN";
        n[144] = "Num Lock";
        n[145] = "Scroll Lock";
        n[160] = "Left Shift";
        n[161] = "Right Shift";
        n[162] = "Left Ctrl";
        n[163] = "Right Ctrl";
        n[164] = "Left Alt";
        n[165] = "Right Alt";
        n[186] = ";";
        n[187] = "=";
        n[188] = ",";
        n[189] = "-";
        n[190] = ".";
        n[191] = "/";
        n[192] = "`";
        n[219] = "[";
        n[220] = "\\";
        n[221] = "]";
        n[222] = "'";
        n[226] = "<";
        // The gamepad's buttons, as the SDL keyboard reports them (codes no keyboard key has).
        const char* pad[15] = {"Pad A",     "Pad B",     "Pad X",    "Pad Y",    "Pad Back",
                               "Pad Guide", "Pad Start", "Pad LS",   "Pad RS",   "Pad LB",
                               "Pad RB",    "Pad Up",    "Pad Down", "Pad Left", "Pad Right"};
        // The buttons take codes 240 to 254, in the order of the list.
        for (int i = 0; i < 15; ++i) n[static_cast<size_t>(240 + i)] = pad[i];
        return n;
    }();
    return names;
}

} // namespace

void SetKeyboardState(TKeyboardState* state) {
    GKeyboard = state;
}
TKeyboardState* KeyboardState() {
    return GKeyboard;
}
void SetJoystickState(TJoystickState* state) {
    GJoystick = state;
}
TJoystickState* JoystickState() {
    return GJoystick;
}

bool IsKeyDown(int code) {
    // Filters the code before the virtual call, so the registered keyboard sees only 1 to 255 from
    // here.
    if (code <= 0 || code > 255 || !GKeyboard) return false;
    return GKeyboard->KeyDown(code);
}

std::string KeyCodeName(int code) {
    // The mask keeps the index inside the table for any int; 321 (256 + 65) gives "A".
    return KeyNames()[static_cast<size_t>(code & 0xFF)];
}

int KeyCodeFromName(std::string_view name) {
    // Text of digits only is a code, so "9" is Tab (9) and the digit key 9 is "57".
    if (!name.empty() && name.find_first_not_of("0123456789") == std::string_view::npos) {
        int code = -1;
        auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), code);
        // Digits too large for an int set the error, and "300" fails the range test; both give -1
        // and are not tried as names.
        return error == std::errc() && code <= 255 ? code : -1;
    }
    const std::array<std::string, 256>& names = KeyNames();
    // Skips unnamed codes, so an empty text matches nothing and ends in -1. If two codes shared a
    // name, the lower one would win.
    for (int code = 1; code < 256; ++code)
        if (!names[static_cast<size_t>(code)].empty() && SameText(names[static_cast<size_t>(code)], name))
            return code;
    return -1;
}

int FirstKeyDown(int minimum) {
    Assert(minimum >= 0, "FirstKeyDown: negative minimum " + IntToStr(minimum));
    // A minimum above 255 skips the keys but still lets a wheel movement be reported.
    for (int code = minimum; code < 256; ++code)
        if (IsKeyDown(code)) return code;
    // Reached only when no key was down, so a movement stays pending while a key is returned.
    // Clearing it makes one movement count once; its size is dropped and only the sign picks the
    // code.
    if (WheelDelta != 0) {
        const int code = WheelDelta > 0 ? VK_MWHEELUP : VK_MWHEELDOWN;
        WheelDelta = 0;
        return code;
    }
    return -1;
}

void ReportWheelDelta(int32_t delta) {
    // Movements are not summed: 120 followed by -120 before a read leaves -120.
    WheelDelta = delta;
}
