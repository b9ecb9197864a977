#pragma once
// The player's options: the Name=Value lines of "Dravex.options" as the front end loaded or
// edited them, and the values the game reads from them, read again at every change of the
// lines. The world owns one; the front end writes its lines back to the file.

#include "core/PropertyText.h"

#include <cstdint>
#include <string>

class TDVSettings {
public:
    explicit TDVSettings(const TStringList& options = TStringList());

    // The lines, in their order, for writing back, the replay and what the game keeps there
    // itself ("TutorialPassed").
    const TStringList& Options() const { return FOptions; }
    // Replaces the lines, or one value, and reads the fields below again. Never fails: a bad
    // value reads as its default ("Speed" is only checked by GameSpeed).
    void SetOptions(const TStringList& options);
    void SetValue(const std::string& key, const std::string& value);

    // "Speed", -3 to 12, as the factor of the game's pace (a quarter to four times);
    // EConvertError naming the key when it is missing, no integer or out of range.
    float GameSpeed() const;

    // "Difficulty" (default 2) minus 2: -2 easiest to 2 hardest, held to -100..100 whatever
    // the number's size (values beyond 2 leave the hulls as they are).
    int Difficulty = 0;
    int TerrainQuality = 1; // "TerrainQuality", default 1 (0, 1, 2; others count as 1)
    int Particles = 1;      // "Particles", default 1 (0, 1, 2; others change nothing)
    // "RenderScale": the 3D scene's resolution in percent (100, 75, 50), 0 for "Auto".
    int RenderScalePercent = 0;
    // Volumes 0 to 100 (default 100), a larger or smaller number held at the end it passed.
    int MasterVolume = 100, EnginesVolume = 100, MusicVolume = 100, VoiceVolume = 100;
    // The player's controls: the key layout's name (empty: keep the bindings), the first
    // joystick ("Joystick=Y") and its dead zone in percent (default 10).
    std::string KeyboardLayout;
    bool Joystick = false;
    int JoystickDeadZone = 10;
    bool VSync = false;          // "VSync=Y"
    bool TutorialPassed = false; // "TutorialPassed=Y"

private:
    void Read();

    TStringList FOptions;
    int32_t FSpeed = 0;
    std::string FSpeedError; // why "Speed" cannot be read, empty when it can
};
