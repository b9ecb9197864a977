#pragma once
// Property text: the one text form of every definition file. A property list is an
// ordered list of "Key=Value" lines; nested objects are stored as comma text in one value.
// Numbers always use "." whatever the locale.

#include "engine/base/TextCase.h"
#include "engine/base/VectorGeometry.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// An ordered list of text lines with key look-up: the property list.
class TStringList {
public:
    TStringList() = default;
    TStringList(std::initializer_list<std::string> lines) : Lines(lines) {}
    explicit TStringList(std::vector<std::string> lines) : Lines(std::move(lines)) {}

    std::vector<std::string> Lines;

    int Count() const { return static_cast<int>(Lines.size()); }
    const std::string& operator[](int i) const { return Lines[static_cast<size_t>(i)]; }
    std::string& operator[](int i) { return Lines[static_cast<size_t>(i)]; }
    void Add(std::string line) { Lines.push_back(std::move(line)); }
    void Clear() { Lines.clear(); }

    // Index of the first line whose text before its first "=" equals key, ignoring letter
    // case; -1 when none. Nothing is trimmed: "Mass =" does not match "Mass".
    int IndexOfName(std::string_view key) const;
    // The value of the first line of the key, or "" when the key is absent.
    std::string Value(std::string_view key) const;
    // Replaces the value of the key's first line in place, or appends "key=value".
    // An empty value deletes the key's first line instead.
    void SetValue(std::string_view key, const std::string& value);

    // The list as comma text, and replacing the list by the items of comma text.
    std::string CommaText() const;
    void SetCommaText(std::string_view text);

    // The lines joined with "\n" (each line followed by one).
    std::string Text() const;
};

// --- Numbers ------------------------------------------------------------------

// Strict real reading: optional sign, digits with an optional fraction and an optional
// exponent, surrounded by optional blanks. Raises EConvertError on empty or malformed text.
double StrToFloat(std::string_view text);
// The number, or def on empty or malformed text.
double StrToFloatDef(std::string_view text, double def);
// Whether text is a strict real; stores it in value when it is.
bool TryStrToFloat(std::string_view text, double& value);
// Shortest general form with up to 15 significant digits: 2000, 0.05, 1E30, 1.5E-5.
std::string FloatToStr(double value);
// A single-precision value in the same general form, with the fewest digits that read back
// as the same single (0.025f gives 0.025, not 0.025000000372529).
std::string SingleToStr(float value);

// Decimal integers with an optional sign and surrounding blanks. StrToInt raises
// EConvertError on bad text or overflow.
int32_t StrToInt(std::string_view text);
int32_t StrToIntDef(std::string_view text, int32_t def);
bool TryStrToInt(std::string_view text, int32_t& value);
std::string IntToStr(int64_t value);

// Reals kept in single precision. A number whose single would be infinite (beyond about
// 3.4E38) is out of range: the strict reader raises EConvertError, the lenient one gives def.
bool TryStrToSingle(std::string_view text, float& value);
float StrToSingle(std::string_view text);
float StrToSingleDef(std::string_view text, float def);

// --- Keys with bounds ---------------------------------------------------------------
// A number read from a file that enters arithmetic is bounded where it enters. These read one
// key of a property list: an absent or malformed value gives def (the lenient reading), a
// number outside lo..hi (an integer too large for 32 bits included) raises EConvertError
// naming the key, its text and the bounds.
int32_t ReadIntKey(const TStringList& list, std::string_view key, int32_t def, int32_t lo, int32_t hi);
float ReadRealKey(const TStringList& list, std::string_view key, float def, float lo, float hi);
// The same for a strict integer: an absent or malformed value raises EConvertError naming the key.
int32_t ReadStrictIntKey(const TStringList& list, std::string_view key, int32_t lo, int32_t hi);
float ReadStrictRealKey(const TStringList& list, std::string_view key, float lo, float hi);
// A vector key (ParseVector; absent gives 0,0,0) whose every part lies within -bound..bound;
// outside raises EConvertError naming the key.
TVector ReadVectorKey(const TStringList& list, std::string_view key, float bound);
// Checks an integer already read (a one-line section's item, say) against lo..hi; what names the value.
int32_t CheckIntRange(const std::string& what, std::string_view text, int32_t lo, int32_t hi);
// The same for a strict real (an action's argument, say): not a number, or outside lo..hi,
// raises EConvertError naming what.
double CheckRealRange(const std::string& what, std::string_view text, double lo, double hi);

// Keys looked up many times in one big list (numbered keys "Equipment0", "Equipment1" ...):
// the index is built once, so each look-up costs no scan of the list. Same rules as
// TStringList::Value: letter case ignored, the first line of a key wins. The list must outlive
// the index and stay unchanged.
class TKeyIndex {
public:
    explicit TKeyIndex(const TStringList& list);
    std::string Value(std::string_view key) const;

private:
    std::vector<std::pair<std::string, size_t>> FKeys; // lowered key, line; sorted by key
    const TStringList& FList;
};

// "Y" or "N".
inline std::string BoolToStr(bool value) {
    return value ? "Y" : "N";
}

// --- Vectors ------------------------------------------------------------------

// Vector text "x,y,z": the first comma ends x, the last comma starts z, y lies between;
// each part is read strictly (EConvertError). Empty text is 0,0,0. w is 0.
TVector ParseVector(std::string_view text);
// A part beyond single range is a conversion error too, as a scalar of the same size is.
// "%f,%f,%f": fixed notation with two decimals, rounding halves away from zero.
std::string FormatVector(const TVector& v);
// One real in fixed notation with the given number of decimals, halves away from zero.
std::string FormatFixed(double value, int decimals);

// --- Comma text ---------------------------------------------------------------

// Writes a list of strings as one line: a single empty item is written as "";
// items with a control character, blank, double quote or comma are quoted with inner
// quotes doubled; items are joined by commas.
std::string ToCommaText(const std::vector<std::string>& items);
// Reads comma text (the inverse of ToCommaText; an unquoted blank separates items like a comma).
std::vector<std::string> FromCommaText(std::string_view text);

// --- Small text helpers --------------------------------------------------------
// (LowerCase, SameText and CompareText: engine/base/TextCase.h.)

// Removes characters from code 0 to the blank from both ends.
std::string Trim(std::string_view text);
