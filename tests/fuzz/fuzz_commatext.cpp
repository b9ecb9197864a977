// Comma text: whatever is read, written back and read again gives the same items, and any
// list of items written and read back is the same list.

#include "FuzzCheck.h"
#include "core/PropertyText.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Splits at byte 0xFF, a byte comma text gives no meaning to, so items may hold anything else.
std::vector<std::string> SplitItems(std::string_view text) {
    std::vector<std::string> items;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || static_cast<unsigned char>(text[i]) == 0xFF) {
            items.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return items;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);

    std::vector<std::string> items = FromCommaText(text);
    std::string written = ToCommaText(items);
    Check(FromCommaText(written) == items);
    Check(ToCommaText(FromCommaText(written)) == written);

    // Comma text ends at a NUL, so only lists without one can come back whole.
    if (text.find('\0') == std::string_view::npos) {
        std::vector<std::string> list = SplitItems(text);
        Check(FromCommaText(ToCommaText(list)) == list);
    }
    return 0;
}
