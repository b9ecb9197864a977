// The SDL side of the player's input: joysticks through a virtual SDL joystick, and the
// scancode table behind the key codes of the layout files.

#include "engine/platform/JoystickSDL.h"
#include "engine/platform/KeyboardSDL.h"

#include <SDL.h>
#include <gtest/gtest.h>

// Checks how SDL devices become joystick positions and key codes. Each joystick test creates a
// TSDLJoysticks first, attaches a virtual device, sets raw values through an SDL handle where it
// needs them, and reads the result back through Caps and Position. Signed SDL axes arrive as
// unsigned values centred on 32768, and hat directions as hundredths of a degree. The keyboard
// tests cover the scancode table and an idle keyboard, and the last test covers a gamepad, whose
// triggers share one axis and whose buttons also answer as keys.
TEST(SDLJoysticks, VirtualJoystickAxesHatAndButtons) {
    TSDLJoysticks joysticks;
    TJoystickPosition position;
    TJoystickCaps caps;
    EXPECT_FALSE(joysticks.Position(0, position)); // nothing attached yet
    EXPECT_FALSE(joysticks.Caps(1, caps));

    // The numbers are four axes, six buttons and one hat. Index 0 is asserted because the calls
    // below address the stick by that literal.
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 4, 6, 1);
    ASSERT_EQ(device, 0) << SDL_GetError();
    ASSERT_TRUE(joysticks.Caps(0, caps));
    EXPECT_TRUE(caps.HasZ);
    EXPECT_TRUE(caps.HasR);
    EXPECT_TRUE(caps.HasPOV);
    EXPECT_EQ(caps.Buttons, 6);
    EXPECT_EQ(caps.XMin, 0u);
    EXPECT_EQ(caps.XMax, 65535u);
    EXPECT_FALSE(joysticks.Position(1, position));

    // SDL's setters for virtual input take an open handle, not a device index, so the test needs
    // its own.
    SDL_Joystick* stick = SDL_JoystickOpen(device); // the same joystick, one more reference
    ASSERT_NE(stick, nullptr);
    struct TCase {
        Sint16 X, Y, Z, R;
        Uint8 Hat;
        // Six bits are set on the stick, but only the lowest four are expected back: 0b110000
        // reads as 0.
        uint32_t Buttons; // buttons 1..6 as bits
        TJoystickPosition Expected;
    };
    auto expected = [](uint32_t x, uint32_t y, uint32_t z, uint32_t r, uint32_t pov, uint32_t buttons) {
        TJoystickPosition p;
        p.X = x, p.Y = y, p.Z = z, p.R = r, p.POV = pov, p.Buttons = buttons;
        return p;
    };
    // An axis value is raised by 32768, so -32768 gives 0, -1 gives 32767 and 100 gives 32868. The
    // hat counts clockwise from up: right is 9000, left-down 22500 and left-up 31500. A centred
    // hat gives 65535, which keeps it apart from up, which is 0.
    const TCase cases[] = {
        {0, 0, 0, 0, SDL_HAT_CENTERED, 0, expected(32768, 32768, 32768, 32768, 65535, 0)},
        {-32768, 32767, -1, 100, SDL_HAT_UP, 0b1, expected(0, 65535, 32767, 32868, 0, 0b1)},
        {1, 2, 3, 4, SDL_HAT_RIGHT, 0b1010, expected(32769, 32770, 32771, 32772, 9000, 0b1010)},
        {0, 0, 0, 0, SDL_HAT_LEFTDOWN, 0b110000,
         expected(32768, 32768, 32768, 32768, 22500, 0)}, // 5, 6 unread
        {0, 0, 0, 0, SDL_HAT_LEFTUP, 0b1111, expected(32768, 32768, 32768, 32768, 31500, 0b1111)},
    };
    for (const TCase& c : cases) {
        SDL_JoystickSetVirtualAxis(stick, 0, c.X);
        SDL_JoystickSetVirtualAxis(stick, 1, c.Y);
        SDL_JoystickSetVirtualAxis(stick, 2, c.Z);
        SDL_JoystickSetVirtualAxis(stick, 3, c.R);
        SDL_JoystickSetVirtualHat(stick, 0, c.Hat);
        for (int b = 0; b < 6; ++b) SDL_JoystickSetVirtualButton(stick, b, (c.Buttons >> b) & 1);
        // SDL holds back virtual input until its next joystick update. The test requests none, so
        // Position itself has to bring the new values in.
        ASSERT_TRUE(joysticks.Position(0, position));
        EXPECT_EQ(position.X, c.Expected.X);
        EXPECT_EQ(position.Y, c.Expected.Y);
        EXPECT_EQ(position.Z, c.Expected.Z);
        EXPECT_EQ(position.R, c.Expected.R);
        EXPECT_EQ(position.POV, c.Expected.POV);
        EXPECT_EQ(position.Buttons, c.Expected.Buttons);
    }
    // Gives back the test's own reference before the stick is unplugged.
    SDL_JoystickClose(stick);

    // Unplugged: no answer any more.
    SDL_JoystickDetachVirtual(device);
    EXPECT_FALSE(joysticks.Position(0, position));
}

// With only two axes, two buttons and no hat, Position must still succeed. The missing throttle
// then reads as centred, 32768, and the missing hat as 65535, the same values an idle full stick
// gives.
TEST(SDLJoysticks, TwoAxesNoThrottleNoRudderNoHat) {
    TSDLJoysticks joysticks;
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 2, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    TJoystickCaps caps;
    ASSERT_TRUE(joysticks.Caps(device, caps));
    EXPECT_FALSE(caps.HasZ);
    EXPECT_FALSE(caps.HasR);
    EXPECT_FALSE(caps.HasPOV);
    TJoystickPosition position;
    ASSERT_TRUE(joysticks.Position(device, position));
    EXPECT_EQ(position.Z, 32768u);
    EXPECT_EQ(position.POV, 65535u);
    SDL_JoystickDetachVirtual(device);
}

TEST(SDLKeyboard, ScancodesOfTheDefaultBindings) {
    // The keys of the default layout, in its order, and the code each must give.
    const std::pair<SDL_Scancode, int> cases[] = {
        {SDL_SCANCODE_LEFT, 37},
        {SDL_SCANCODE_RIGHT, 39},
        {SDL_SCANCODE_UP, 38},
        {SDL_SCANCODE_DOWN, 40},
        {SDL_SCANCODE_SPACE, 32},
        {SDL_SCANCODE_RETURN, 13},
        {SDL_SCANCODE_PAGEDOWN, 34},
        {SDL_SCANCODE_PAGEUP, 33},
        {SDL_SCANCODE_U, 85},
        {SDL_SCANCODE_Y, 89},
        {SDL_SCANCODE_R, 82},
        {SDL_SCANCODE_T, 84},
        {SDL_SCANCODE_D, 68},
        {SDL_SCANCODE_F, 70},
        {SDL_SCANCODE_B, 66},
        {SDL_SCANCODE_V, 86},
        {SDL_SCANCODE_X, 88},
        {SDL_SCANCODE_C, 67},
        {SDL_SCANCODE_1, 49},
        {SDL_SCANCODE_2, 50},
        {SDL_SCANCODE_3, 51},
        {SDL_SCANCODE_4, 52},
        {SDL_SCANCODE_5, 53},
        {SDL_SCANCODE_6, 54},
        {SDL_SCANCODE_7, 55},
        {SDL_SCANCODE_8, 56},
        {SDL_SCANCODE_9, 57},
        {SDL_SCANCODE_0, 48},
        {SDL_SCANCODE_KP_PLUS, 107},
        {SDL_SCANCODE_KP_MINUS, 109},
        {SDL_SCANCODE_TAB, 9},
        {SDL_SCANCODE_F1, 112},
        // and a few others
        {SDL_SCANCODE_ESCAPE, 27},
        {SDL_SCANCODE_KP_ENTER, 13},
        {SDL_SCANCODE_KP_0, 96},
        {SDL_SCANCODE_KP_9, 105},
        {SDL_SCANCODE_F12, 123},
        {SDL_SCANCODE_F22, 133},
        {SDL_SCANCODE_F23, 0},
        {SDL_SCANCODE_F24, 0},
        {SDL_SCANCODE_LSHIFT, 160},
        {SDL_SCANCODE_RCTRL, 163},
        {SDL_SCANCODE_UNKNOWN, 0},
    };
    for (const auto& [scancode, code] : cases)
        EXPECT_EQ(VirtualKeyOfScancode(scancode), code) << SDL_GetScancodeName(scancode);

    // No scancode gives the mouse and wheel codes, and no two keys of the default layout share one.
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
        const int code = VirtualKeyOfScancode(scancode);
        EXPECT_TRUE(code == 0 || (code > 6 && code != 134 && code != 135)) << scancode;
    }
}

TEST(SDLKeyboard, NothingHeldWithoutInput) {
    // SDL's keyboard state belongs to the video subsystem, so this test starts it and stops it
    // again at the end.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    TSDLKeyboard keyboard;
    SDL_PumpEvents();
    // The list mixes mouse buttons, ordinary keys and codes outside 1 to 255. The latter must
    // answer false rather than index past a table.
    for (int code : {0, 1, 2, 4, 16, 37, 255, 256, -1}) EXPECT_FALSE(keyboard.KeyDown(code)) << code;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

TEST(SDLJoysticks, AGamepadReadsAsAFlightStickAndItsButtonsAsKeys) {
    TSDLJoysticks joysticks;
    SDL_VirtualJoystickDesc desc{};
    // SDL refuses a description whose version differs from its own, so this must be set after the
    // zeroing.
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
    // The masks tell SDL which gamepad axes and buttons exist, one bit per enum value, so that it
    // can map the device as a controller. No hat is declared, so the HasPOV expected below has to
    // come from the D-pad buttons.
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.button_mask = (1u << (SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1)) - 1;
    desc.name = "Test Pad";
    const int device = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(device, 0) << SDL_GetError();
    ASSERT_TRUE(SDL_IsGameController(device)) << SDL_GetError();
    SDL_Joystick* stick = SDL_JoystickOpen(device);
    ASSERT_NE(stick, nullptr);
    TJoystickCaps caps;
    ASSERT_TRUE(joysticks.Caps(device, caps));
    EXPECT_TRUE(caps.HasZ && caps.HasR && caps.HasPOV);
    EXPECT_EQ(GamepadNames(), "Test Pad");

    // Triggers: the raw axis from -32768 (released) to 32767 (pulled).
    const Sint16 off = -32768, on = 32767;
    // Z runs from 0 at full throttle to 65535 at idle. The right trigger pulls it down and the
    // left one up, so both released or both pulled leave 32768. A, the right shoulder and Y land
    // on bits 0, 2 and 3 of Buttons, while the D-pad shows up in POV alone.
    struct TCase {
        const char* what;
        Sint16 leftX, leftY, rightX, triggerLeft, triggerRight;
        int button; // held, or -1
        uint32_t X, Y, Z, R, POV, Buttons;
    } cases[] = {
        {"at rest: half throttle", 0, 0, 0, off, off, -1, 32768, 32768, 32768, 32768, 65535, 0},
        {"right trigger: full", -32768, 32767, 100, off, on, SDL_CONTROLLER_BUTTON_A, 0, 65535, 0, 32868,
         65535, 0b1},
        {"left trigger: idle", 0, 0, 0, on, off, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 32768, 32768, 65535,
         32768, 65535, 0b100},
        {"both triggers: half", 0, 0, 0, on, on, -1, 32768, 32768, 32768, 32768, 65535, 0},
        {"D-pad right looks right", 0, 0, 0, off, off, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 32768, 32768, 32768,
         32768, 9000, 0},
        {"Y aims", 0, 0, 0, off, off, SDL_CONTROLLER_BUTTON_Y, 32768, 32768, 32768, 32768, 65535, 0b1000},
    };
    for (const TCase& c : cases) {
        SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, c.leftX);
        SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTY, c.leftY);
        SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_RIGHTX, c.rightX);
        SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, c.triggerLeft);
        SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, c.triggerRight);
        // Writes every button each time, which also releases the one held by the previous case; -1
        // matches none.
        for (int b = 0; b <= SDL_CONTROLLER_BUTTON_DPAD_RIGHT; ++b)
            SDL_JoystickSetVirtualButton(stick, b, b == c.button);
        TJoystickPosition p;
        ASSERT_TRUE(joysticks.Position(device, p)) << c.what;
        EXPECT_EQ(p.X, c.X) << c.what;
        EXPECT_EQ(p.Y, c.Y) << c.what;
        EXPECT_EQ(p.Z, c.Z) << c.what;
        EXPECT_EQ(p.R, c.R) << c.what;
        EXPECT_EQ(p.POV, c.POV) << c.what;
        EXPECT_EQ(p.Buttons, c.Buttons) << c.what;
        // Key codes follow SDL's button order from GamepadKeyFirst, so A is the first code and the
        // right shoulder, button 10, is GamepadKeyFirst + 10. The loop also proves that no other
        // code answers.
        for (int b = 0; b < GamepadKeyCount; ++b)
            EXPECT_EQ(GamepadKeyDown(GamepadKeyFirst + b), b == c.button) << c.what << " button " << b;
    }
    // Y is still held from the last case, so this shows that the code just below the range stays
    // up even while a button is down.
    EXPECT_FALSE(GamepadKeyDown(GamepadKeyFirst - 1));
    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(device);
}
