/*
 * Keeps the option lines and the typed fields read from them in step: whichever way the lines
 * change, Read fills every field again, so a value written straight to a field lasts only until
 * the next change. Unreadable numbers fall back to defaults there. A bad "Speed" alone is also
 * remembered as an error text, which GameSpeed throws when the pace is asked for.
 */
#include "world/Settings.h"

#include "engine/base/Errors.h"

#include <algorithm>

namespace {

// Missing or unreadable gives 100; 250 is held at 100 and -5 at 0.
int VolumeOption(const TStringList& options, const char* key) {
    return std::clamp(StrToIntDef(options.Value(key), 100), 0, 100);
}

} // namespace

TDVSettings::TDVSettings(const TStringList& options) {
    SetOptions(options);
}

void TDVSettings::SetOptions(const TStringList& options) {
    FOptions = options;
    Read();
}

void TDVSettings::SetValue(const std::string& key, const std::string& value) {
    FOptions.SetValue(key, value);
    Read();
}

float TDVSettings::GameSpeed() const {
    if (!FSpeedError.empty()) throw EConvertError(FSpeedError);
    // Steps of a quarter: -3 gives 0.25, 0 gives 1 and 12 gives 4.
    return static_cast<float>(FSpeed) * 0.25f + 1;
}

void TDVSettings::Read() {
    try {
        FSpeed = ReadStrictIntKey(FOptions, "Speed", -3, 12);
        FSpeedError.clear();
    } catch (const EConvertError& e) {
        FSpeed = 0;
        FSpeedError = e.what();
    }
    // Widened before the subtraction, so that the largest number cannot overflow.
    Difficulty = static_cast<int>(
        std::clamp<int64_t>(int64_t{StrToIntDef(FOptions.Value("Difficulty"), 2)} - 2, -100, 100));
    TerrainQuality = StrToIntDef(FOptions.Value("TerrainQuality"), 1);
    Particles = StrToIntDef(FOptions.Value("Particles"), 1);
    const std::string scale = FOptions.Value("RenderScale");
    // Anything but these three exact texts counts as 0.
    RenderScalePercent = scale == "100" ? 100 : scale == "75" ? 75 : scale == "50" ? 50 : 0;
    MasterVolume = VolumeOption(FOptions, "MasterVolume");
    EnginesVolume = VolumeOption(FOptions, "EnginesVolume");
    MusicVolume = VolumeOption(FOptions, "MusicVolume");
    VoiceVolume = VolumeOption(FOptions, "VoiceVolume");
    KeyboardLayout = FOptions.Value("KeyboardLayout");
    Joystick = FOptions.Value("Joystick") == "Y";
    JoystickDeadZone = StrToIntDef(FOptions.Value("JoystickDeadZone"), 10);
    VSync = FOptions.Value("VSync") == "Y";
    TutorialPassed = FOptions.Value("TutorialPassed") == "Y";
}
