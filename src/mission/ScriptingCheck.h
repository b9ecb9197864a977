#pragma once
// The check of a mission's scripting without running it (dravex --check): unknown conditions
// and action commands, malformed arguments, and names of objects that nothing in the mission,
// or in the files its "load" actions read, defines.

#include "core/PropertyText.h"

#include <string>
#include <vector>

// The problems of the mission file, each naming the file, the section and the offending text:
// FILE: section N (event "Intro"): unknown action command "foo" in "foo bar". Files that cannot
// be read raise their errors.
std::vector<std::string> CheckMissionScript(const std::string& fileName);
// The same on a mission's lines as after the script reader.
std::vector<std::string> CheckMissionLines(const TStringList& lines, const std::string& fileName);
