/*
 * Converts between text and the numbers, vectors and lists that make up an object's settings. A
 * key reader fetches the text with TStringList::Value, parses it with one of the TryStrTo
 * functions or ParseVector, checks the bounds and throws an EConvertError that names the key.
 * ReadIntKey and ReadRealKey fall back on a default when the text is no number, while the strict
 * readers throw. Comma text folds a whole list into one line, so that a list can be stored as a
 * value inside another.
 */
#include "core/PropertyText.h"

#include "engine/base/Errors.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// The cast matters where char is signed: bytes above 127 would be negative there and count as
// blanks. NUL, tabs and line ends count as blanks too.
bool IsBlankOrControl(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u <= ' ';
}

// isdigit is undefined for negative values other than EOF, hence the cast.
bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Validates the strict real syntax, returning the text without its surrounding blanks and
// roughly its power of ten (positive for numbers above 1), which tells an overflow from an
// underflow when the number is out of range.
bool StrictRealText(std::string_view text, std::string_view& core, long& magnitude) {
    size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ') ++b;
    while (e > b && text[e - 1] == ' ') --e;
    core = text.substr(b, e - b);
    size_t i = 0, n = core.size(), digits = 0;
    bool seenNonZero = false;
    // Counts the whole digits from the first non-zero one on, or, when there are none, minus the
    // zeros right after the point: "120.5" gives 3, "0.001" gives -2. The exponent is added below.
    magnitude = 0;
    if (i < n && (core[i] == '+' || core[i] == '-')) ++i;
    for (; i < n && IsDigit(core[i]); ++i, ++digits) {
        seenNonZero = seenNonZero || core[i] != '0';
        if (seenNonZero) ++magnitude;
    }
    if (i < n && core[i] == '.') {
        for (++i; i < n && IsDigit(core[i]); ++i, ++digits) {
            seenNonZero = seenNonZero || core[i] != '0';
            if (!seenNonZero) --magnitude;
        }
    }
    // One digit on either side of the point is enough, so ".5" and "5." pass while "." and "-" do
    // not.
    if (digits == 0) return false;
    if (i < n && (core[i] == 'e' || core[i] == 'E')) {
        ++i;
        const bool negative = i < n && core[i] == '-';
        if (i < n && (core[i] == '+' || core[i] == '-')) ++i;
        size_t expDigits = 0;
        long exponent = 0;
        // The exponent stops growing once it reaches 100000, so a long run of digits cannot
        // overflow the long; by then the number is far outside double's range anyway.
        for (; i < n && IsDigit(core[i]); ++i, ++expDigits)
            if (exponent < 100000) exponent = exponent * 10 + (core[i] - '0');
        if (expDigits == 0) return false;
        magnitude += negative ? -exponent : exponent;
    }
    // Anything left over makes the text invalid, which also keeps out "nan", "inf" and hexadecimal
    // forms.
    return i == n;
}

std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

} // namespace

// --- TStringList ---------------------------------------------------------------

int TStringList::IndexOfName(std::string_view key) const {
    // The first matching line wins, and lines without '=' are passed over. The key is the text
    // before the first '=' with its blanks, so "Name =x" does not answer to "Name".
    for (size_t i = 0; i < Lines.size(); ++i) {
        const std::string& line = Lines[i];
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        if (SameText(std::string_view(line).substr(0, eq), key)) return static_cast<int>(i);
    }
    return -1;
}

std::string TStringList::Value(std::string_view key) const {
    int i = IndexOfName(key);
    if (i < 0) return {};
    const std::string& line = Lines[static_cast<size_t>(i)];
    // Cut at the first '=' only, so a value may hold more of them, as a nested list does:
    // Collision="Size=1.00,1.00,1.00",Type=Static keeps everything after "Collision=". A missing
    // key and an empty value both come back as an empty string.
    return line.substr(line.find('=') + 1);
}

void TStringList::SetValue(std::string_view key, const std::string& value) {
    int i = IndexOfName(key);
    // An empty value means no line at all. Only the first line with the key is removed or
    // replaced; a replaced line keeps its place in the list.
    if (value.empty()) {
        if (i >= 0) Lines.erase(Lines.begin() + i);
        return;
    }
    std::string line = std::string(key) + "=" + value;
    if (i >= 0)
        Lines[static_cast<size_t>(i)] = std::move(line);
    else
        Lines.push_back(std::move(line));
}

std::string TStringList::CommaText() const {
    return ToCommaText(Lines);
}
void TStringList::SetCommaText(std::string_view text) {
    Lines = FromCommaText(text);
}

std::string TStringList::Text() const {
    std::string text;
    for (const auto& line : Lines) {
        text += line;
        text += '\n';
    }
    return text;
}

// --- Numbers -------------------------------------------------------------------

bool TryStrToFloat(std::string_view text, double& value) {
    std::string_view core;
    long magnitude = 0;
    if (!StrictRealText(text, core, magnitude)) return false;
    // from_chars accepts a leading minus but no plus. core[0] exists because the check above
    // demands at least one digit.
    if (core[0] == '+') core.remove_prefix(1);
    double result = 0;
    auto [ptr, ec] = std::from_chars(core.data(), core.data() + core.size(), result);
    if (ptr != core.data() + core.size()) return false;
    // from_chars reports both ends of the range with the same code, so the sign of magnitude
    // decides: "1e400" has 401 and is refused, "1e-400" has -399 and reads as 0.
    if (ec == std::errc::result_out_of_range) {
        // Too large would be an infinity the game cannot use; too small is zero.
        if (magnitude > 0) return false;
        result = 0;
    } else if (ec != std::errc()) {
        return false;
    }
    if (!std::isfinite(result)) return false;
    // Written only on success, so the caller's variable keeps its old value after a failure.
    value = result;
    return true;
}

double StrToFloat(std::string_view text) {
    double value = 0;
    if (!TryStrToFloat(text, value))
        throw EConvertError(Quoted(text) + " is not a valid floating point value");
    return value;
}

double StrToFloatDef(std::string_view text, double def) {
    double value = 0;
    return TryStrToFloat(text, value) ? value : def;
}

// The digits and the exponent are taken from the scientific form and laid out again without
// trailing zeros. Infinities and NaN get names that TryStrToFloat does not read back.
std::string FloatToStr(double value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    if (value == 0) return "0";
    // Round to 15 significant digits, then lay them out.
    char buf[64];
    // One digit before the point and 14 after it make the 15 significant digits.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    std::string sci(buf, res.ptr);
    bool negative = sci[0] == '-';
    if (negative) sci.erase(0, 1);
    size_t ePos = sci.find('e');
    // Skips the point at index 1: "1.23450000000000e+03" gives the digits 123450000000000 and the
    // exponent 3.
    std::string digits = sci.substr(0, 1) + sci.substr(2, ePos - 2);
    int exponent = std::stoi(sci.substr(ePos + 1));
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::string out = negative ? "-" : "";
    // Plain notation covers exponents from -4 to 14; outside it 1e15 is written "1E15" and 0.00001
    // is written "1E-5".
    if (exponent >= 15 || exponent < -4) {
        out += digits[0];
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += "E" + std::to_string(exponent);
    } else if (exponent < 0) {
        // For 0.0012 the exponent is -3, so two zeros go between the point and the digits "12".
        out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    } else {
        // With exponent 3 there are four whole digits: "15" is padded to "1500", while "12345" is
        // split into "1234.5".
        size_t intDigits = static_cast<size_t>(exponent) + 1;
        if (digits.size() <= intDigits) {
            out += digits + std::string(intDigits - digits.size(), '0');
        } else {
            out += digits.substr(0, intDigits) + "." + digits.substr(intDigits);
        }
    }
    return out;
}

std::string SingleToStr(float value) {
    if (!std::isfinite(value)) return FloatToStr(value);
    char buf[64];
    // Goes through the shortest text that gives the same float. Widened directly, 0.1f would print
    // as 0.100000001490116; this way it prints as 0.1.
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    double shortest = 0;
    std::from_chars(buf, res.ptr, shortest);
    return FloatToStr(shortest);
}

bool TryStrToInt(std::string_view text, int32_t& value) {
    size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ') ++b;
    while (e > b && text[e - 1] == ' ') --e;
    std::string_view core = text.substr(b, e - b);
    if (!core.empty() && core[0] == '+') core.remove_prefix(1);
    if (core.empty()) return false;
    int32_t result = 0;
    auto [ptr, ec] = std::from_chars(core.data(), core.data() + core.size(), result);
    // from_chars stops quietly at the first character it cannot use, so the end has to be checked
    // as well: "12abc" and "3.0" are refused.
    if (ec != std::errc() || ptr != core.data() + core.size()) return false;
    value = result;
    return true;
}

int32_t StrToInt(std::string_view text) {
    int32_t value = 0;
    if (!TryStrToInt(text, value)) throw EConvertError(Quoted(text) + " is not a valid integer value");
    return value;
}

int32_t StrToIntDef(std::string_view text, int32_t def) {
    int32_t value = 0;
    return TryStrToInt(text, value) ? value : def;
}

std::string IntToStr(int64_t value) {
    return std::to_string(value);
}

bool TryStrToSingle(std::string_view text, float& value) {
    double wide = 0;
    if (!TryStrToFloat(text, wide)) return false;
    // Checked before narrowing, because converting a double beyond float's range is undefined:
    // "1e39" is a good double but is refused here.
    if (!(std::fabs(wide) <= std::numeric_limits<float>::max())) return false;
    value = static_cast<float>(wide);
    return true;
}

float StrToSingle(std::string_view text) {
    float value = 0;
    if (TryStrToSingle(text, value)) return value;
    // Parsed again only to choose the message: a number that fits a double but not a float is out
    // of range, other text is no number.
    double wide = 0;
    if (TryStrToFloat(text, wide)) throw EConvertError(Quoted(text) + " is out of range");
    throw EConvertError(Quoted(text) + " is not a valid floating point value");
}

float StrToSingleDef(std::string_view text, float def) {
    float value = 0;
    return TryStrToSingle(text, value) ? value : def;
}

// --- Keys with bounds ------------------------------------------------------------

namespace {

// Whether text is a decimal integer of any size (sign, digits, surrounding blanks).
bool IsIntegerText(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ') ++b;
    while (e > b && text[e - 1] == ' ') --e;
    if (b < e && (text[b] == '+' || text[b] == '-')) ++b;
    if (b == e) return false;
    for (size_t i = b; i < e; ++i)
        if (!IsDigit(text[i])) return false;
    return true;
}

// Callers rely on this not returning: in ReadIntKey the next statement would hand back the
// default.
[[noreturn]] void OutOfRange(std::string_view key, std::string_view text, const std::string& lo,
                             const std::string& hi) {
    throw EConvertError("\"" + std::string(key) + "\": " + Quoted(text) + " is out of range (" + lo + " to " +
                        hi + ")");
}

} // namespace

int32_t CheckIntRange(const std::string& what, std::string_view text, int32_t lo, int32_t hi) {
    int32_t value = 0;
    if (!TryStrToInt(text, value)) {
        // Tells a number too big for 32 bits from a slip: "3000000000" is reported with the
        // allowed range, "3x" as no integer.
        if (IsIntegerText(text)) OutOfRange(what, text, IntToStr(lo), IntToStr(hi));
        throw EConvertError("\"" + what + "\": " + Quoted(text) + " is not a valid integer value");
    }
    if (value < lo || value > hi) OutOfRange(what, text, IntToStr(lo), IntToStr(hi));
    return value;
}

double CheckRealRange(const std::string& what, std::string_view text, double lo, double hi) {
    double value = 0;
    if (!TryStrToFloat(text, value))
        throw EConvertError("\"" + what + "\": " + Quoted(text) + " is not a valid floating point value");
    if (!(value >= lo && value <= hi)) OutOfRange(what, text, FloatToStr(lo), FloatToStr(hi));
    return value;
}

// A missing key or text that is no integer gives def, which is not itself checked against lo and
// hi. A caller can thus pass, say, -1 with lo = 0 to notice an absent key.
int32_t ReadIntKey(const TStringList& list, std::string_view key, int32_t def, int32_t lo, int32_t hi) {
    const std::string text = list.Value(key);
    int32_t value = 0;
    if (!TryStrToInt(text, value)) {
        // Too large for 32 bits is no typing slip to be read as the default.
        if (IsIntegerText(text)) OutOfRange(key, text, IntToStr(lo), IntToStr(hi));
        return def;
    }
    if (value < lo || value > hi) OutOfRange(key, text, IntToStr(lo), IntToStr(hi));
    return value;
}

float ReadRealKey(const TStringList& list, std::string_view key, float def, float lo, float hi) {
    const std::string text = list.Value(key);
    double value = 0;
    if (!TryStrToFloat(text, value)) return def;
    // Compared in double, before rounding to float: with hi = 1, "1.00000001" is refused although
    // it would round to 1.
    if (!(value >= lo && value <= hi)) OutOfRange(key, text, FloatToStr(lo), FloatToStr(hi));
    return static_cast<float>(value);
}

// A missing key gives NullVector rather than an error. The bound is inclusive and applies to x, y
// and z alike; the message quotes the whole vector, not the offending part.
TVector ReadVectorKey(const TStringList& list, std::string_view key, float bound) {
    const std::string text = list.Value(key);
    TVector v;
    try {
        v = ParseVector(text);
    } catch (const EConvertError& e) {
        throw EConvertError("\"" + std::string(key) + "\": " + e.what());
    }
    for (float part : {v.x, v.y, v.z})
        if (!(std::fabs(part) <= bound)) OutOfRange(key, text, FloatToStr(-bound), FloatToStr(bound));
    return v;
}

// The key is required: when it is missing, the empty text fails the integer parse and throws.
int32_t ReadStrictIntKey(const TStringList& list, std::string_view key, int32_t lo, int32_t hi) {
    return CheckIntRange(std::string(key), list.Value(key), lo, hi);
}

float ReadStrictRealKey(const TStringList& list, std::string_view key, float lo, float hi) {
    const std::string text = list.Value(key);
    double value = 0;
    if (!TryStrToFloat(text, value))
        throw EConvertError("\"" + std::string(key) + "\": " + Quoted(text) +
                            " is not a valid floating point value");
    if (!(value >= lo && value <= hi)) OutOfRange(key, text, FloatToStr(lo), FloatToStr(hi));
    return static_cast<float>(value);
}

// Sorts the keys once so that each lookup is a binary search instead of a scan of the lines. The
// entries hold line positions, not values, as they stood when the index was built.
TKeyIndex::TKeyIndex(const TStringList& list) : FList(list) {
    for (size_t i = 0; i < list.Lines.size(); ++i) {
        const std::string& line = list.Lines[i];
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        FKeys.emplace_back(LowerCase(std::string_view(line).substr(0, eq)), i);
    }
    // Stable: among equal keys the first line stays first.
    std::stable_sort(FKeys.begin(), FKeys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

std::string TKeyIndex::Value(std::string_view key) const {
    // Both sides are lowered, as the search needs the same form the keys were sorted in.
    // lower_bound lands on the first of equal keys, so the earliest line wins, as in
    // TStringList::Value.
    const std::string lowered = LowerCase(key);
    auto at = std::lower_bound(FKeys.begin(), FKeys.end(), lowered,
                               [](const auto& entry, const std::string& k) { return entry.first < k; });
    // For an absent key lower_bound returns the next larger one, so the match has to be confirmed.
    if (at == FKeys.end() || at->first != lowered) return {};
    const std::string& line = FList.Lines[at->second];
    return line.substr(line.find('=') + 1);
}

// --- Vectors -------------------------------------------------------------------

TVector ParseVector(std::string_view text) {
    // Only truly empty text is the null vector; a single blank has no commas and throws.
    if (text.empty()) return NullVector;
    size_t first = text.find(',');
    size_t last = text.rfind(',');
    if (first == std::string_view::npos || first == last)
        throw EConvertError(Quoted(text) + " is not a valid vector (x,y,z)");
    TVector v;
    v.x = StrToSingle(text.substr(0, first));
    // The middle part runs from the first comma to the last, so a fourth number ends up in it:
    // "1,2,3,4" gives "2,3" here, which is no number and throws. Spaces around the numbers are
    // accepted.
    v.y = StrToSingle(text.substr(first + 1, last - first - 1));
    v.z = StrToSingle(text.substr(last + 1));
    v.w = 0;
    return v;
}

// Rounds on the decimal digits themselves. decimals must lie between 0 and 16, because the digit
// after the last one kept is read from the 17 written.
std::string FormatFixed(double value, int decimals) {
    if (!std::isfinite(value)) return FloatToStr(value);
    // Seventeen digits after the point hold the exact binary value closely enough to round
    // halves away from zero as the game always has (0.125 gives 0.13).
    char buf[512];
    // The sign is left off and put back at the end. 512 characters are enough for the largest
    // double: 309 whole digits, the point and 17 more.
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed, 17);
    std::string s(buf, res.ptr);
    size_t dot = s.find('.');
    std::string intPart = s.substr(0, dot);
    std::string frac = s.substr(dot + 1);
    // Joined without the point so that a carry can run from the fraction into the whole part. For
    // 9.999 with two decimals, "999" turns into "000", gains a leading 1 and is split again as
    // "10.00".
    std::string kept = intPart + frac.substr(0, static_cast<size_t>(decimals));
    bool roundUp = frac[static_cast<size_t>(decimals)] >= '5';
    if (roundUp) {
        int i = static_cast<int>(kept.size()) - 1;
        while (i >= 0) {
            if (kept[static_cast<size_t>(i)] == '9') {
                kept[static_cast<size_t>(i)] = '0';
                --i;
            } else {
                ++kept[static_cast<size_t>(i)];
                break;
            }
        }
        if (i < 0) kept.insert(kept.begin(), '1');
    }
    size_t intLen = kept.size() - static_cast<size_t>(decimals);
    std::string out = kept.substr(0, intLen);
    if (decimals > 0) out += "." + kept.substr(intLen);
    // Keeps a value that rounds to zero from showing a minus: -0.001 gives "0.00".
    bool allZero = kept.find_first_not_of('0') == std::string::npos;
    if (value < 0 && !allZero) out.insert(out.begin(), '-');
    return out;
}

std::string FormatVector(const TVector& v) {
    return FormatFixed(v.x, 2) + "," + FormatFixed(v.y, 2) + "," + FormatFixed(v.z, 2);
}

// --- Comma text ----------------------------------------------------------------

std::string ToCommaText(const std::vector<std::string>& items) {
    // Without the quotes a list of one empty item would look like an empty list, since
    // FromCommaText reads empty text as no items.
    if (items.size() == 1 && items[0].empty()) return "\"\"";
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ',';
        const std::string& item = items[i];
        bool quote = false;
        for (char c : item) {
            // Blanks need quoting as well as commas, because the reader ends an unquoted item at
            // either.
            if (IsBlankOrControl(c) || c == '"' || c == ',') {
                quote = true;
                break;
            }
        }
        if (!quote) {
            out += item;
            continue;
        }
        out += '"';
        for (char c : item) {
            // A quote inside the item is doubled: a"b is written as "a""b". Nested comma text
            // survives this way, each level adding its own quotes.
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    return out;
}

std::vector<std::string> FromCommaText(std::string_view text) {
    // The text ends at its first NUL, as it always has for C strings; this also keeps
    // every turn of the loop below moving forward.
    size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    std::vector<std::string> items;
    size_t p = 0, n = text.size();
    auto skipBlanks = [&] {
        while (p < n && IsBlankOrControl(text[p])) ++p;
    };
    skipBlanks();
    while (p < n) {
        std::string item;
        if (text[p] == '"') {
            ++p;
            while (p < n) {
                // Two quotes in a row stand for one and the item goes on; a single one closes it.
                // If the closing quote is missing, the item runs to the end of the text.
                if (text[p] == '"') {
                    if (p + 1 < n && text[p + 1] == '"') {
                        item += '"';
                        p += 2;
                    } else {
                        ++p;
                        break;
                    }
                } else {
                    item += text[p++];
                }
            }
        } else {
            // An unquoted item may be empty, as between the commas of "a,,b". A quote further
            // inside it is an ordinary character.
            size_t start = p;
            while (p < n && !IsBlankOrControl(text[p]) && text[p] != ',') ++p;
            item.assign(text.substr(start, p - start));
        }
        items.push_back(std::move(item));
        skipBlanks();
        // The comma is optional after blanks, so "a b" gives two items just as "a,b" does.
        if (p < n && text[p] == ',') {
            // A comma at the very end stands for one more empty item, which the loop would miss as
            // no text is left: "a," gives "a" and "".
            if (p + 1 == n) items.emplace_back();
            ++p;
            skipBlanks();
        }
    }
    return items;
}

// --- Text helpers --------------------------------------------------------------

std::string Trim(std::string_view text) {
    // Strips tabs, line ends and other control characters too, unlike the number parsers above,
    // which drop only spaces. Text made of blanks alone gives an empty string.
    size_t b = 0, e = text.size();
    while (b < e && IsBlankOrControl(text[b])) ++b;
    while (e > b && IsBlankOrControl(text[e - 1])) --e;
    return std::string(text.substr(b, e - b));
}
