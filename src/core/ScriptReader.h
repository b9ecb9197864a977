#pragma once
// The script reader: the one pass that turns an author's mission, type, key or action file
// into the flat lines the loaders read. Comments and blank lines go, every line is trimmed,
// "#include " lines are replaced by the named file's lines, and "begin" ... "end" blocks are
// folded into single lines of comma text.

#include "core/PropertyText.h"

#include <cstddef>
#include <string>
#include <vector>

// Includes may nest this deep (a chain of distinct files; a file met again is a cycle).
constexpr int MaxIncludeDepth = 64;
// Characters a script may grow to while includes and blocks are expanded: every line read,
// from the input and from each include, and every folded block counts. Deeply nested blocks
// double their quotes at every level, so this is what keeps a hostile file from eating memory.
constexpr size_t MaxExpandedCharacters = size_t(16) << 20;

// Rewrites lines in place. fileName, when given, names the file the lines come from, so that
// an include of that file is recognised as a cycle at once. Included files are opened with
// CreateFileStream (shared reading) and split with SplitLines.
// Raises EAssertionFailed with "Unknown preprocessor command LINE", "Unbalanced "end"",
// "Unbalanced "begin"", an include cycle or nesting naming the files, or a script that grows
// too large; a file that cannot be opened raises the file service's error. On an error the
// content of lines is of no further use.
void Preprocess(TStringList& lines, const std::string& fileName = "");

// One section of a script after the reader: a line "keyword:comma text".
struct TScriptSection {
    int Number = 0;      // counted from 1 over the lines that are sections
    std::string Keyword; // in small letters
    TStringList Keys;
};

// The sections of lines in order; lines without a colon are no sections and are skipped.
std::vector<TScriptSection> SplitSections(const TStringList& lines);
// Where a section stands, for messages: section 3 "airplane" (Name=Red 1).
std::string SectionPlace(const TScriptSection& section);
