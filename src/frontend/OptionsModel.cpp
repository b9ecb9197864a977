/*
 * Keeps the options dialog's values between the options lines and the controls, with one value per
 * row of a fixed table, so the same index serves the row and its value. Loading replaces the
 * values from the lines, the player's changes go through setters that raise the two flags, and
 * saving writes each row back. Nothing can be chosen from a drop-down before the first load,
 * because loading is what fills in the items. The free functions prepare the inputs: texts for the
 * display's modes, layout names found on disk, and start options whose unreadable values are
 * reported.
 */
#include "frontend/OptionsModel.h"

#include "engine/platform/DisplayModes.h"
#include "frontend/VideoOptions.h"
#include "world/Settings.h"

#include <algorithm>
#include <filesystem>

namespace {

// The file stores positions in this list, so reordering it would change what saved options mean.
// It is built during static initialisation, so OptionRows() must not be called from another file's
// static initialiser.
const std::vector<std::string> Quality = {"Low", "Normal", "High"};
// The video mode box's items when the display lists no mode (the offscreen driver).
const std::vector<std::string> ClassicVideoModes = {"640x480 32bit", "800x600 32bit", "1024x768 32bit",
                                                    "1280x960 32bit", "1600x1200 32bit"};

} // namespace

// Built once at the first call, so the reference stays valid while the program runs. An item's
// place in its list is the number saved: "Fast" is stored as "Speed=3". Insert new items at the
// end of a list, or existing files will select something else.
const std::vector<TOptionRow>& OptionRows() {
    static const std::vector<TOptionRow> rows = {
        {"Difficulty",
         "Difficulty",
         TOptionKind::okIndexCombo,
         {"Please don't hurt me!", "Beginner", "Normal", "Advanced", "Ace of Aces"},
         2,
         false},
        {"Speed",
         "Speed",
         TOptionKind::okIndexCombo,
         {"Sleepy", "Slow", "Normal", "Fast", "Frantic", ""},
         2,
         false},
        {"Mode", "VideoMode", TOptionKind::okTextCombo, {}, 0, true},
        {"VSync", "VSync", TOptionKind::okCheck, {}, 0, true},
        {"AntiAliasing", "FSAA", TOptionKind::okIndexCombo, {"Default", "FSAA 2x", "FSAA 4x"}, 0, false},
        {"Terrain", "TerrainQuality", TOptionKind::okIndexCombo, Quality, 1, false},
        {"Particles", "Particles", TOptionKind::okIndexCombo, Quality, 1, false},
        {"Master Volume", "MasterVolume", TOptionKind::okSlider, {}, 100, false},
        {"Engines", "EnginesVolume", TOptionKind::okSlider, {}, 100, false},
        {"Music", "MusicVolume", TOptionKind::okSlider, {}, 100, false},
        {"Voice", "VoiceVolume", TOptionKind::okSlider, {}, 100, false},
        {"Keyboard", "KeyboardLayout", TOptionKind::okTextCombo, {}, 0, false},
        {"Joystick", "Joystick", TOptionKind::okCheck, {}, 0, false},
        {"Dead Zone", "JoystickDeadZone", TOptionKind::okSlider, {}, 10, false},
    };
    return rows;
}

// The keys here must match those of OptionRows(). The order is independent of the rows: "VSync" is
// the fourth row but stands last on the "Video" page, so a page can be rearranged without changing
// the order in which lines are written.
const std::vector<TOptionPage>& OptionPages() {
    static const std::vector<TOptionPage> pages = {
        {"Gameplay", {{"Difficulty"}, {"Speed"}}},
        {"Video",
         {{"VideoMode"}, {"FSAA"}, {"TerrainQuality", "Quality"}, {"Particles", "Quality"}, {"VSync"}}},
        {"Audio", {{"MasterVolume"}, {"EnginesVolume"}, {"MusicVolume"}, {"VoiceVolume"}}},
        {"Controls", {{"KeyboardLayout"}, {"Joystick"}, {"JoystickDeadZone"}}},
    };
    return pages;
}

TOptionsModel::TOptionsModel(std::vector<std::string> videoModes, std::vector<std::string> layouts)
    : FVideoModes(std::move(videoModes)), FLayouts(std::move(layouts)) {
    // LoadControls takes front() of this list for an unknown mode, so the list must not be empty.
    if (FVideoModes.empty()) FVideoModes = ClassicVideoModes;
    FValues.resize(OptionRows().size());
}

// Compares without regard to letter case. Row() and Value() do not check their index, so test for
// -1 before passing the result on.
int TOptionsModel::IndexOfKey(const std::string& key) const {
    for (int i = 0; i < Count(); ++i)
        if (SameText(Row(i).Key, key)) return i;
    return -1;
}

// Discards unsaved changes. For an index row, a text that is no number gives the default, but a
// number outside the items gives no selection: "Speed=abc" becomes index 2, "Normal", while
// "Speed=-3" leaves index -1 and an empty text.
void TOptionsModel::LoadControls(const TStringList& lines) {
    for (int i = 0; i < Count(); ++i) {
        const TOptionRow& row = Row(i);
        TOptionValue& value = FValues[static_cast<size_t>(i)];
        const std::string text = lines.Value(row.Key);
        // Each case below sets just the fields its kind uses; the reset keeps nothing from an
        // earlier load.
        value = TOptionValue();
        switch (row.Kind) {
        case TOptionKind::okIndexCombo: {
            value.Items = row.Items;
            const int index = StrToIntDef(text, row.Default);
            if (index >= 0 && index < static_cast<int>(row.Items.size())) {
                value.Index = index;
                value.Text = row.Items[static_cast<size_t>(index)];
            }
            break;
        }
        case TOptionKind::okTextCombo:
            if (SameText(row.Key, "VideoMode")) {
                value.Items = FVideoModes;
                // A mode that is not offered shows the first one.
                value.Text = std::find(FVideoModes.begin(), FVideoModes.end(), text) != FVideoModes.end()
                                 ? text
                                 : FVideoModes.front();
            } else {
                value.Items = FLayouts;
                // Unlike a video mode, a layout that is not among the items keeps its text, so
                // saving does not replace the player's choice when its key file is absent.
                value.Text = text;
            }
            break;
        case TOptionKind::okCheck:
            // The comparison is exact: "y", "1" and an absent line all leave the box unchecked.
            value.Position = text == "Y" ? 1 : 0;
            break;
        case TOptionKind::okSlider:
            // The clamp comes after the default is applied: "250" becomes 100 and "-5" becomes 0,
            // while a "JoystickDeadZone" that is no number becomes 10.
            value.Position = std::clamp(StrToIntDef(text, row.Default), 0, 100);
            break;
        }
    }
    // Filling the controls is not a change by the player, so the flags are cleared here.
    Modified = false;
    NeedsRestart = false;
}

// Writes untouched rows too. An index row saves its number and drops a typed text that matches no
// item, which is written as -1. The flags are left as they are.
void TOptionsModel::SaveControls(TStringList& lines) const {
    for (int i = 0; i < Count(); ++i) {
        const TOptionRow& row = Row(i);
        const TOptionValue& value = Value(i);
        switch (row.Kind) {
        case TOptionKind::okIndexCombo:
            lines.SetValue(row.Key, IntToStr(ItemIndex(i)));
            break;
        case TOptionKind::okTextCombo:
            lines.SetValue(row.Key, value.Text);
            break;
        case TOptionKind::okCheck:
            lines.SetValue(row.Key, value.Position ? "Y" : "N");
            break;
        case TOptionKind::okSlider:
            lines.SetValue(row.Key, IntToStr(value.Position));
            break;
        }
    }
}

// An unchanged text returns early, so a control that reports its current text again does not mark
// the options as modified.
void TOptionsModel::SetText(int i, const std::string& text) {
    TOptionValue& value = FValues[static_cast<size_t>(i)];
    if (value.Text == text) return;
    value.Text = text;
    const auto it = std::find(value.Items.begin(), value.Items.end(), text);
    // The match respects letter case: for "Speed", "Fast" gives 3 but "fast" gives -1. The empty
    // text gives -1 even though that row has an empty item at index 5.
    value.Index = text.empty() || it == value.Items.end() ? -1 : static_cast<int>(it - value.Items.begin());
    Modified = true;
    // Once set, the flag stays set even if the player goes back to the old value; LoadControls
    // clears it.
    NeedsRestart = NeedsRestart || Row(i).NeedsRestart;
}

void TOptionsModel::Choose(int i, int item) {
    TOptionValue& value = FValues[static_cast<size_t>(i)];
    if (item < 0 || item >= static_cast<int>(value.Items.size())) return;
    if (value.Index == item && value.Text == value.Items[static_cast<size_t>(item)]) return;
    value.Index = item;
    value.Text = value.Items[static_cast<size_t>(item)];
    Modified = true;
    NeedsRestart = NeedsRestart || Row(i).NeedsRestart;
}

// Stores the position without clamping, so the caller keeps a slider within 0 to 100. For a check,
// SaveControls writes any nonzero position as "Y".
void TOptionsModel::SetPosition(int i, int position) {
    TOptionValue& value = FValues[static_cast<size_t>(i)];
    if (value.Position == position) return;
    value.Position = position;
    Modified = true;
    NeedsRestart = NeedsRestart || Row(i).NeedsRestart;
}

// Repeats are found by the finished text: 1024x768 with depth 0 and with depth 32 both read
// "1024x768 32bit" and give one entry. Modes without a positive size are skipped.
std::vector<std::string> VideoModeTexts(const std::vector<TDisplayMode>& modes) {
    std::vector<std::string> texts;
    for (const TDisplayMode& mode : modes) {
        if (mode.Width <= 0 || mode.Height <= 0) continue;
        const std::string text = IntToStr(mode.Width) + "x" + IntToStr(mode.Height) + " " +
                                 IntToStr(mode.ColorDepth > 0 ? mode.ColorDepth : 32) + "bit";
        if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
    }
    return texts;
}

std::string FirstVideoMode(const std::vector<std::string>& videoModes) {
    return videoModes.empty() ? ClassicVideoModes.front() : videoModes.front();
}

std::vector<std::string> CheckStartOptions(TStringList& options, const std::string& fileName,
                                           const std::string& firstVideoMode) {
    std::vector<std::string> notes;
    // Reads the value at the moment of the call, so a message must be built before its line is
    // changed.
    const auto line = [&](const char* key) {
        return "\"" + std::string(key) + "=" + options.Value(key) + "\"";
    };
    if (!options.Value("VideoMode").empty()) {
        try {
            // The call is made for its exception alone; the index is dropped and the callback
            // answers 0 without asking the display.
            VideoModeIndex(options, [](int, int, int) { return 0; });
        } catch (const std::exception&) {
            notes.push_back(fileName + ": " + line("VideoMode") + " is no video mode, " + firstVideoMode +
                            " is used");
        }
    }
    try {
        // Uses the world's own reading of the speed, so this check accepts exactly what GameSpeed
        // accepts.
        TDVSettings(options).GameSpeed();
    } catch (const std::exception&) {
        notes.push_back(fileName + ": " +
                        (options.IndexOfName("Speed") < 0 ? std::string("no \"Speed\"")
                                                          : line("Speed") + " is no speed") +
                        ", Normal is used");
        options.SetValue("Speed", "2");
    }
    for (const TOptionRow& row : OptionRows()) {
        if (row.Kind != TOptionKind::okIndexCombo && row.Kind != TOptionKind::okSlider) continue;
        // "Speed" has been checked and, if need be, replaced above.
        if (SameText(row.Key, "Speed")) continue;
        const std::string value = options.Value(row.Key);
        int32_t number = 0;
        // A number out of range passes without a message: "MasterVolume=300" is clamped by
        // LoadControls later, while "MasterVolume=loud" is reported with the default 100.
        if (value.empty() || TryStrToInt(value, number)) continue;
        notes.push_back(fileName + ": " + line(row.Key) + " is no number, " + IntToStr(row.Default) +
                        " is used");
    }
    return notes;
}

// An earlier folder decides the spelling when two names differ only in letter case. A folder that
// cannot be opened adds no names, and the search goes on with the next.
std::vector<std::string> ListKeyboardLayouts(const std::vector<std::string>& folders) {
    std::vector<std::string> names;
    for (const std::string& folder : folders) {
        std::error_code ec;
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::filesystem::path path = it->path();
            const std::string name = path.filename().string();
            // Kept apart from ec, so a failed type check skips one entry instead of ending the
            // loop over the folder.
            std::error_code typeError;
            if (name.empty() || name[0] == '.' || path.extension() != ".keys" ||
                !it->is_regular_file(typeError))
                continue;
            const std::string layout = path.stem().string();
            if (std::none_of(names.begin(), names.end(),
                             [&](const std::string& n) { return SameText(n, layout); }))
                names.push_back(layout);
        }
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
    return names;
}
