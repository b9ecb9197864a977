#pragma once
// The author's check of a mission's sections beyond what loading refuses: section names and
// keys the game does not read (a misspelt "Controller=UI" leaves the player without controls
// and loads without a word). Each finding is a warning with the closest known name.

#include <string>
#include <vector>

class TStringList;

// Warnings about the mission lines (as after the script reader), in file order:
//   section 3 "airplane" (Name=Player): unknown key "Controller" (did you mean "Controler"?)
//   section 5: unknown section "airplan" (did you mean "airplane"?)
// Sections read by other parts of the game (the mission script's) are known once those parts
// registered their keys with RegisterSectionKeys.
std::vector<std::string> CheckMissionSections(const TStringList& lines);

// The keys a section read elsewhere understands (replaces an earlier registration). A key ending in "#"
// stands for the key followed by a number ("Action#": "Action0", "Action1" ...).
void RegisterSectionKeys(const std::string& keyword, std::vector<std::string> keys);

// The closest of the names to text (letter case ignored, edit distance), or "" when none is
// close enough to be a likely slip.
std::string ClosestName(const std::string& text, const std::vector<std::string>& names);
