/*
 * Turns the option texts FSAA and VideoMode into values for opening a window, keeping no state and
 * leaving the display lookup to the caller's function.
 */
#include "frontend/VideoOptions.h"

#include "engine/base/Errors.h"

TDVAntiAliasing AntiAliasingLevel(const TStringList& options) {
    // Text that is no number counts as 0 and so gets the default level without an error.
    switch (StrToIntDef(options.Value("FSAA"), 0)) {
    case 1:
        return TDVAntiAliasing::aa2x;
    case 2:
        return TDVAntiAliasing::aa4x;
    default:
        return TDVAntiAliasing::aaDefault;
    }
}

int AntiAliasingSamples(TDVAntiAliasing level) {
    return level == TDVAntiAliasing::aa2x ? 2 : level == TDVAntiAliasing::aa4x ? 4 : 0;
}

int VideoModeIndex(const TStringList& options, const std::function<int(int, int, int)>& bestDisplayMode) {
    const std::string text = options.Value("VideoMode");
    const size_t x = text.find('x');
    const size_t blank = text.find(' ');
    if (x == std::string::npos || blank == std::string::npos || blank < x)
        throw EConvertError("'" + text + "' is not a video mode");
    const int width = StrToInt(text.substr(0, x));
    // In "1024x768 32" x is 4 and blank is 8, so the height is the 3 characters from 5.
    const int height = StrToInt(text.substr(x + 1, blank - x - 1));
    const int depth = StrToInt(text.substr(blank + 1, 2));
    return bestDisplayMode(width, height, depth);
}
