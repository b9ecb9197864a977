// The options read into typed values: every change of the lines reads them again, a bad value
// reads as its default, and only the game speed can fail.

#include "world/Settings.h"
#include "engine/base/Errors.h"

#include <gtest/gtest.h>

namespace {

// Difficulty is kept as the option minus 2 and capped at 100: "0" gives -2 and "3" gives 1.
// Volumes are held to 0 to 100, so 250 reads as 100 and -4 as 0.
TEST(Settings, EveryChangeReadsTheValuesAgain) {
    TDVSettings settings(TStringList{"Difficulty=0", "Speed=4", "VoiceVolume=250", "Joystick=Y"});
    EXPECT_EQ(settings.Difficulty, -2);
    EXPECT_FLOAT_EQ(settings.GameSpeed(), 2);
    EXPECT_EQ(settings.VoiceVolume, 100);
    EXPECT_TRUE(settings.Joystick);
    settings.SetValue("Difficulty", "3");
    settings.SetValue("VoiceVolume", "-4");
    EXPECT_EQ(settings.Difficulty, 1);
    EXPECT_EQ(settings.VoiceVolume, 0);
    // The option's own text stays as it was written; the typed value, here 1, is kept beside it.
    EXPECT_EQ(settings.Options().Value("Difficulty"), "3");
    settings.SetOptions(TStringList{"Difficulty=lots", "JoystickDeadZone=x", "Joystick=y"});
    EXPECT_EQ(settings.Difficulty, 0); // the default, 2
    EXPECT_EQ(settings.JoystickDeadZone, 10);
    EXPECT_FALSE(settings.Joystick) << "only exactly Y";
    // Too large for a 32-bit integer, so it counts as unreadable. The next value just fits, so it
    // is read and then capped.
    settings.SetValue("Difficulty", "99999999999");
    EXPECT_EQ(settings.Difficulty, 0) << "no integer: the default";
    settings.SetValue("Difficulty", "2147483647");
    EXPECT_EQ(settings.Difficulty, 100);
}

TEST(Settings, OnlyTheGameSpeedFailsOnABadSpeed) {
    for (const char* speed : {"", "fast", "13", "-4"}) {
        TDVSettings settings;
        // MusicVolume stands after the bad line to show that reading goes on past it.
        EXPECT_NO_THROW(settings.SetOptions(TStringList{std::string("Speed=") + speed, "MusicVolume=40"}));
        EXPECT_EQ(settings.MusicVolume, 40);
        EXPECT_THROW(settings.GameSpeed(), EConvertError) << speed;
        // The same object recovers once the line is good: a speed of -3 gives a factor of 0.25.
        settings.SetValue("Speed", "-3");
        EXPECT_FLOAT_EQ(settings.GameSpeed(), 0.25f);
    }
    try {
        TDVSettings(TStringList{"Speed=fast"}).GameSpeed();
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_NE(std::string(e.what()).find("\"Speed\""), std::string::npos) << e.what();
    }
}

} // namespace
