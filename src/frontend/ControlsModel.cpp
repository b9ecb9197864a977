/*
 * Moves key bindings between a key file and two columns, and answers the questions a key list asks
 * about them. Loading hands the same lines first to ReadKeyBindings, which fills the columns, and
 * then to KeyFileNotes, which only reports and changes nothing. SetKey raises Modified; neither
 * loading nor saving clears it.
 */
#include "frontend/ControlsModel.h"

#include "engine/base/Errors.h"
#include "engine/base/FileService.h"

#include <cmath>
#include <filesystem>

std::vector<std::string> KeyFileNotes(const TStringList& lines, const std::string& fileName) {
    std::vector<std::string> notes;
    const std::string file = std::filesystem::path(fileName).filename().string();
    for (int i = 0; i < lines.Count(); ++i) {
        const std::string& line = lines[i];
        // The Trim test comes first, so line[0] is read only from a line that has characters. A
        // semicolon marks a comment only in the first column.
        if (Trim(line).empty() || line[0] == ';') continue;
        const auto note = [&](const std::string& problem) {
            notes.push_back(file + ":" + IntToStr(i + 1) + ": " + problem);
        };
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            note("expected \"Function=first,second\" in \"" + line + "\", kept as it is");
            continue;
        }
        const std::string name = line.substr(0, equals);
        if (SameText(name, "Name") || SameText(name, "Enabled") || SameText(name, "Disabled")) continue;
        bool known = false;
        for (const std::string& function : ControlFunctionNames) known = known || SameText(function, name);
        if (!known) {
            note("\"" + name + "\" is no control function, kept as it is");
            continue;
        }
        const std::string value = line.substr(equals + 1);
        const size_t comma = value.find(',');
        // Only the first comma splits: "65,66" gives "65" and "66", while "65,66,67" leaves
        // "66,67", which is not a number. Without a comma the whole value is checked as the second
        // code and the first is empty, which passes as no key.
        for (const std::string& code : {comma == std::string::npos ? std::string() : value.substr(0, comma),
                                        comma == std::string::npos ? value : value.substr(comma + 1)}) {
            if (Trim(code).empty()) continue;
            int32_t number = 0;
            if (!TryStrToInt(code, number))
                note("key code \"" + Trim(code) + "\" of \"" + name + "\" is not a number: no key");
            else if (number < 0 || number > 255)
                note("key code \"" + Trim(code) + "\" of \"" + name + "\" is not from 0 to 255");
        }
    }
    return notes;
}

std::vector<std::string> TControlsModel::LoadFromFile(const std::string& fileName) {
    std::error_code ec;
    if (!std::filesystem::exists(fileName, ec)) {
        Bindings[0] = DefaultKeyBindings;
        return {};
    }
    const TStringList lines(LoadLinesFromFile(fileName));
    ReadKeyBindings(Bindings[0], Bindings[1], lines);
    return KeyFileNotes(lines, fileName);
}

void TControlsModel::SaveToFile(const std::string& fileName) const {
    TStringList lines;
    std::error_code ec;
    // The present lines are loaded first because WriteKeyBindings works on them, which is how the
    // file's other lines survive the rewrite.
    if (std::filesystem::exists(fileName, ec)) lines = TStringList(LoadLinesFromFile(fileName));
    WriteKeyBindings(Bindings[0], Bindings[1], lines);
    WriteFileAtomically(fileName, lines.Text());
}

int TControlsModel::CountUses(int key) const {
    // 0 stands for no key, so without this test the unassigned cells would count as uses of one
    // shared key.
    if (key == 0) return 0;
    int uses = 0;
    for (const TKeyBindings& column : Bindings)
        for (int32_t k : column) uses += k == key;
    return uses;
}

int TControlsModel::ColumnAt(float x, float w) {
    const int width = static_cast<int>(w);
    const int columnWidth = width * 3 / 10;
    // A list under 4 pixels wide gives a column width of 0, which must not reach the division
    // below.
    if (columnWidth <= 0) return -1;
    const float offset = x - static_cast<float>(width * 4 / 10);
    // Truncated toward zero: the first tenth past the name reads as column 0 too.
    const int column = static_cast<int>(std::trunc(offset / static_cast<float>(columnWidth)));
    // With w = 200 a column is 60 wide and the offset counts from 80: x = 85 gives 0, x = 150
    // gives 1, and x = 200 gives 2, hence -1.
    return column == 0 || column == 1 ? column : -1;
}

void TControlsModel::SetKey(int column, int function, int key) {
    // A cell outside the table, such as column -1 from ColumnAt, is ignored and leaves Modified
    // alone. The key itself is stored unchecked.
    if (column < 0 || column > 1 || function < 0 || function >= ControlFunctionCount) return;
    Bindings[column][static_cast<size_t>(function)] = key;
    Modified = true;
}
