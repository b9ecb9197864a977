// Key names and codes, the key capture's FirstKeyDown and the wheel's pseudo-keys; key
// layouts read and written.

#include "PilotsTestSupport.h"
#include "engine/base/Errors.h"
#include "engine/base/FileService.h"
#include "pilots/KeyBindings.h"

#include <gtest/gtest.h>

TEST(KeyBoard, KeyNames) {
    const std::pair<int, const char*> cases[] = {
        {0, ""},
        {1, "LBUTTON"},
        {2, "RBUTTON"},
        {4, "MBUTTON"},
        {33, "PAGE UP"},
        {34, "PAGE DOWN"},
        {35, "END"},
        {36, "HOME"},
        {37, "LEFT"},
        {38, "UP"},
        {39, "RIGHT"},
        {40, "DOWN"},
        {134, "MWHEEL UP"},
        {135, "MWHEEL DOWN"},
        {32, "Space"},
        {13, "Enter"},
        {9, "Tab"},
        {65, "A"},
        {48, "0"},
        {107, "Num +"},
        {109, "Num -"},
        {112, "F1"},
        {133, "F22"},
        {256 + 37, "LEFT"},
        {3, ""},
    };
    for (const auto& [code, name] : cases) EXPECT_EQ(KeyCodeName(code), name) << code;
    // Every default binding has a name, and the name leads back to the code (the digit keys'
    // names read as decimal codes, so they are the exception).
    for (int32_t code : DefaultKeyBindings) {
        EXPECT_FALSE(KeyCodeName(code).empty()) << code;
        if (code < '0' || code > '9')
            EXPECT_EQ(KeyCodeFromName(KeyCodeName(code)), code) << KeyCodeName(code);
    }
}

TEST(KeyBoard, KeyCodeFromName) {
    const std::pair<const char*, int> cases[] = {
        {"down", 40},  {"Page Up", 33}, {"mwheel down", 135}, {"space", 32}, {"40", 40},
        {"9", 9},      {"0", 0},        {"255", 255},         {"256", -1},   {"", -1},
        {"Nokey", -1}, {"-1", -1},      {"Num +", 107},
    };
    for (const auto& [name, code] : cases) EXPECT_EQ(KeyCodeFromName(name), code) << name;
}

TEST(KeyBoard, FirstKeyDownAndWheel) {
    TTestKeyboard keys;
    EXPECT_EQ(FirstKeyDown(0), -1);
    keys.Press(40);
    keys.Press(1);
    EXPECT_EQ(FirstKeyDown(0), 1);
    EXPECT_EQ(FirstKeyDown(2), 40);
    EXPECT_EQ(FirstKeyDown(41), -1);
    keys.Release(40);
    keys.Release(1);

    // A wheel movement down: 135 once, then nothing; the last report replaces a pending one.
    ReportWheelDelta(120);
    ReportWheelDelta(-240);
    EXPECT_EQ(FirstKeyDown(0), VK_MWHEELDOWN);
    EXPECT_EQ(FirstKeyDown(0), -1);
    ReportWheelDelta(120);
    keys.Press(32);
    EXPECT_EQ(FirstKeyDown(0), 32); // a held key comes first; the wheel waits
    keys.Release(32);
    EXPECT_EQ(FirstKeyDown(0), VK_MWHEELUP);
    EXPECT_EQ(WheelDelta, 0);

    EXPECT_THROW(FirstKeyDown(-1), EAssertionFailed);
}

TEST(KeyBindings, ReadLayoutLines) {
    TKeyBindings primary = DefaultKeyBindings, secondary{};
    ReadKeyBindings(primary, secondary,
                    TStringList{"Left=37", "right=39,100", "Up=x,38", "Down=40,", "Fire Primary =32,0",
                                "Target Next=134,0", "Name=Mine", "Throttle 10%=  49 , 7 "});
    const struct {
        int Function, Primary, Secondary;
    } expected[] = {
        {cfLeft, 0, 37},                               // no comma: the second key
        {cfRight, 39, 100},                            // the name ignores letter case
        {cfUp, 0, 38},                                 // not a number: 0
        {cfDown, 40, 0},        {cfFirePrimary, 0, 0}, // "Fire Primary " is another key: the line is missing
        {cfTargetNext, 134, 0}, {cfThrottle10, 49, 7}, // blanks around a number are allowed
        {cfCycleCamera, 0, 0},                         // missing
    };
    for (const auto& e : expected) {
        EXPECT_EQ(primary[static_cast<size_t>(e.Function)], e.Primary) << ControlFunctionNames[e.Function];
        EXPECT_EQ(secondary[static_cast<size_t>(e.Function)], e.Secondary)
            << ControlFunctionNames[e.Function];
    }
}

TEST(KeyBindings, WriteKeepsOtherLinesAndOrder) {
    TKeyBindings primary = DefaultKeyBindings, secondary{};
    secondary[cfLeft] = 100;
    TStringList lines{"Name=Mine", "Cycle Camera=1,2", "Left=0,0"};
    WriteKeyBindings(primary, secondary, lines);
    ASSERT_EQ(lines.Count(), 3 + 30);
    EXPECT_EQ(lines[0], "Name=Mine");
    EXPECT_EQ(lines[1], "Cycle Camera=112,0");
    EXPECT_EQ(lines[2], "Left=37,100");
    EXPECT_EQ(lines[3], "Right=39,0");
    EXPECT_EQ(lines[32], "Throttle AfterBurner=9,0");

    TKeyBindings readPrimary{}, readSecondary{};
    ReadKeyBindings(readPrimary, readSecondary, lines);
    EXPECT_EQ(readPrimary, primary);
    EXPECT_EQ(readSecondary, secondary);
}

TEST(KeyBindings, ShippedDefaultLayoutIsTheDefaultTable) {
    TStringList lines(LoadLinesFromFile(GameDir + "/Default.keys"));
    TKeyBindings primary{}, secondary{};
    secondary.fill(-1);
    ReadKeyBindings(primary, secondary, lines);
    EXPECT_EQ(primary, DefaultKeyBindings);
    EXPECT_EQ(secondary, TKeyBindings{});
    // Written in index order, one line per function.
    ASSERT_EQ(lines.Count(), ControlFunctionCount);
    for (int i = 0; i < ControlFunctionCount; ++i)
        EXPECT_EQ(lines[i], ControlFunctionNames[static_cast<size_t>(i)] + "=" +
                                std::to_string(DefaultKeyBindings[static_cast<size_t>(i)]) + ",0");

    TStringList options(LoadLinesFromFile(GameDir + "/Dravex.options"));
    EXPECT_EQ(options.Value("KeyboardLayout"), "Default");
    EXPECT_EQ(options.Value("Joystick"), "N");
    EXPECT_EQ(options.Value("JoystickDeadZone"), "10");
}
