#pragma once
// Readers of the mission sections that other parts of the game own ("event", "bonus",
// "hoop"): they register here and the world's section reader calls them.

#include <functional>
#include <string>
#include <vector>

class TDravexEngine;
class TStringList;

using TDVSectionLoader = std::function<void(TDravexEngine& world, const TStringList& section)>;

// Registers the reader of a section keyword (in small letters); replaces an earlier one.
void RegisterSectionLoader(const std::string& keyword, TDVSectionLoader loader);
// The keywords with a registered reader, in order.
std::vector<std::string> SectionLoaderKeywords();
// The reader of the keyword, or none (the section is then ignored like an unknown one).
const TDVSectionLoader* FindSectionLoader(const std::string& keyword);
