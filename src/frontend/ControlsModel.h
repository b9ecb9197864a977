#pragma once
// The controls configuration without its dialog: the two key columns of the 32 control
// functions, the keys used more than once, the column under the pointer, and the key files it
// loads and saves (checked line by line, written atomically keeping their other lines).

#include "core/PropertyText.h"
#include "pilots/KeyBindings.h"

#include <string>

class TControlsModel {
public:
    // Column 0 the primary keys, column 1 the secondary keys; 0: no key.
    TKeyBindings Bindings[2] = {DefaultKeyBindings, {}};
    bool Modified = false;

    // Reads a key file into the columns. A missing file gives the default primary keys and
    // leaves the secondary column. A line naming no function (other than the controller's own
    // "Name", "Enabled" and "Disabled") or a code that is no integer from 0 to 255 raises
    // EConvertError "FILE:LINE: problem", and the columns are not changed.
    void LoadFromFile(const std::string& fileName);
    // Writes the columns into the file, keeping its other lines and the order of its lines
    // (a new file gets the 32 lines in function order). EFileError when it cannot be written.
    void SaveToFile(const std::string& fileName) const;

    // How many cells of both columns hold the key; 0 for no key.
    int CountUses(int key) const;
    // The column of a point of a list w pixels wide: 0 or 1, -1 outside both.
    static int ColumnAt(float x, float w);
    // The player's changes: set Modified.
    void SetKey(int column, int function, int key);
};

// Checks key file lines; EConvertError "FILE:LINE: problem" for the first bad one.
void CheckKeyFileLines(const TStringList& lines, const std::string& fileName);
