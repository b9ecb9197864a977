/*
 * Recognises one window option at a time and stores it in the options, leaving the index on the
 * last argument it consumed. Every number goes through one strict parser.
 */
#include "engine/platform/WindowOptions.h"

#include <charconv>
#include <stdexcept>

namespace {

int PositiveNumber(const std::string& text, const std::string& option, int max) {
    // from_chars reports overflow in r.ec, and r.ptr must reach the end of the text, so "", "+5"
    // and "12px" all fail.
    int value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || value < 1 || value > max)
        throw std::invalid_argument(option + " needs a number from 1 to " + std::to_string(max) + ", not \"" +
                                    text + "\"");
    return value;
}

} // namespace

bool ReadWindowOption(const std::vector<std::string>& args, size_t& i, TWindowOptions& options) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
        // a stays bound to the option itself, so the message names it even though i moves on.
        if (i + 1 >= args.size() || args[i + 1].empty()) throw std::invalid_argument(a + " needs a value");
        return args[++i];
    };
    if (a == "--windowed") {
        options.Windowed = true;
    } else if (a == "--size") {
        const std::string& size = value();
        const size_t x = size.find_first_of("xX");
        if (x == std::string::npos) throw std::invalid_argument("--size needs WxH, not \"" + size + "\"");
        options.Width = PositiveNumber(size.substr(0, x), "--size", 16384);
        // "800x600x2" fails here, because "600x2" is not wholly a number.
        options.Height = PositiveNumber(size.substr(x + 1), "--size", 16384);
    } else if (a == "--screenshot") {
        options.Screenshot = value();
    } else if (a == "--frames") {
        options.Frames = PositiveNumber(value(), "--frames", 1000000);
    } else {
        return false;
    }
    return true;
}
