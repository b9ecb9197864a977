#pragma once
// The options dialog's settings without the dialog: one row per key of "Dravex.options" with
// its page, label, kind of control, items and default, read from and written to the options
// lines. Adding a setting is one row of OptionRows().

#include "core/PropertyText.h"

#include <string>
#include <vector>

enum class TOptionKind {
    okIndexCombo, // an editable drop-down box saved as the chosen item's index (-1: a typed text)
    okTextCombo,  // an editable drop-down box saved as its text (empty: the line is removed)
    okCheck,      // "Y" or "N"
    okSlider,     // 0 to 100
};

struct TOptionRow {
    const char* Label; // shown before the control
    const char* Key;
    TOptionKind Kind;
    std::vector<std::string> Items; // okIndexCombo; okTextCombo items are given at Load
    int Default;                    // index, position or check (1 checked) when absent
    bool NeedsRestart;              // a change is applied at the next start only
};

// The rows in the order the dialog writes them.
const std::vector<TOptionRow>& OptionRows();

// A page of the dialog: its caption and its settings (keys of OptionRows) in the order they are
// shown, each under its group's caption when it has one ("Quality" over Terrain and Particles).
struct TOptionPlace {
    const char* Key;
    const char* Group = nullptr;
};
struct TOptionPage {
    const char* Caption;
    std::vector<TOptionPlace> Places;
};
// "Gameplay", "Video", "Audio", "Controls"; the dialog opens on the first.
const std::vector<TOptionPage>& OptionPages();

// One row's control: the combo box's text, or the slider's position or the check (0, 1).
struct TOptionValue {
    std::string Text;
    int Index = -1; // the chosen item of a combo, -1 for none (a typed text, or out of range)
    int Position = 0;
    std::vector<std::string> Items; // what the drop-down offers
};

class TOptionsModel {
public:
    // videoModes: the video mode box's items ("1024x768 32bit"); layouts: the keyboard box's
    // (key file names without ".keys").
    TOptionsModel(std::vector<std::string> videoModes, std::vector<std::string> layouts);

    // The controls from the lines, with each row's default for what is absent or not an
    // integer; Modified and NeedsRestart cleared.
    void LoadControls(const TStringList& lines);
    // Writes every row into the lines: a key already there keeps its place, a new one is
    // appended, an empty value removes the line; other lines are kept.
    void SaveControls(TStringList& lines) const;

    int Count() const { return static_cast<int>(FValues.size()); }
    const TOptionRow& Row(int i) const { return OptionRows()[static_cast<size_t>(i)]; }
    const TOptionValue& Value(int i) const { return FValues[static_cast<size_t>(i)]; }
    int IndexOfKey(const std::string& key) const;
    // The chosen item of a combo, -1 when none.
    int ItemIndex(int i) const { return Value(i).Index; }
    // Changes made by the player, which set the flags: a typed text (it chooses the item it
    // equals, if any but the empty one), an item chosen from the drop-down, a position.
    void SetText(int i, const std::string& text);
    void Choose(int i, int item);
    void SetPosition(int i, int position);

    bool Modified = false;
    bool NeedsRestart = false;

private:
    std::vector<std::string> FVideoModes, FLayouts;
    std::vector<TOptionValue> FValues;
};

// "1024x768 32bit" for each display mode size and depth, without repeats, in list order.
struct TDisplayMode;
std::vector<std::string> VideoModeTexts(const std::vector<TDisplayMode>& modes);
// The video mode box's first item for these display modes (the classic list's first,
// "640x480 32bit", when there are none): the mode of a "VideoMode" that is none.
std::string FirstVideoMode(const std::vector<std::string>& videoModes);

// The options as the game starts with them: a value it cannot read counts as absent for its key
// alone, and every other key holds. A "Speed" that is missing or no integer from -3 to 12 is set
// to the dialog's default 2 (the world needs one); a "VideoMode" that is no video mode keeps its
// text (the window opens in firstVideoMode); a value that is no integer of the dialog's other
// number keys keeps its text and reads as the key's default. Returns a message for each bad
// value, naming the file and the key; the lines are changed only for "Speed".
std::vector<std::string> CheckStartOptions(TStringList& options, const std::string& fileName,
                                           const std::string& firstVideoMode);
// The names without ".keys" of the key files of the folders (the player's first), without
// repeats, sorted ignoring letter case; hidden files and folders are left out.
std::vector<std::string> ListKeyboardLayouts(const std::vector<std::string>& folders);
