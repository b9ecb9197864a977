#pragma once
// Letter case of ASCII text: names, keys, class names and file names are matched ignoring it.
// Only A to Z and a to z count as letters; every other byte stays as it is, whatever the locale.

#include <string>
#include <string_view>

// The text with A to Z in small letters.
std::string LowerCase(std::string_view text);
// Orders a and b ignoring letter case; <0, 0 or >0.
int CompareText(std::string_view a, std::string_view b);
// Whether a and b are the same text ignoring letter case.
bool SameText(std::string_view a, std::string_view b);
