#pragma once
// The controls configuration without its dialog: the two key columns of the 32 control
// functions, the keys used more than once, the column under the pointer, and the key files it
// loads (as the game reads them, with a note for each line it cannot use) and saves (written
// atomically, keeping their other lines).

#include "core/PropertyText.h"
#include "pilots/KeyBindings.h"

#include <string>
#include <vector>

class TControlsModel {
public:
    // Column 0 the primary keys, column 1 the secondary keys; 0: no key.
    TKeyBindings Bindings[2] = {DefaultKeyBindings, {}};
    bool Modified = false;

    // Reads a key file into the columns as the game reads it: a code that is not a number is
    // no key, a function without a line has none, and the rest of the file loads. A missing
    // file gives the default primary keys and leaves the secondary column. Returns a note
    // "FILE:LINE: problem" for each line the bindings cannot use (saving keeps such a line as it
    // is). EFileError when the file cannot be read; the columns are then not changed.
    std::vector<std::string> LoadFromFile(const std::string& fileName);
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

// The notes "FILE:LINE: problem" for key file lines the bindings cannot use: no "=", a name
// that is no control function (nor the controller's own "Name", "Enabled" and "Disabled"), a
// code that is no integer from 0 to 255.
std::vector<std::string> KeyFileNotes(const TStringList& lines, const std::string& fileName);
