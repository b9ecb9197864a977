#pragma once
// The options only the window reads, when it opens: the display mode and the anti-aliasing.

#include "core/PropertyText.h"

#include <functional>

// The scene buffer's anti-aliasing asked for by "FSAA" (1: 2x, 2: 4x, anything else: default).
enum class TDVAntiAliasing { aaDefault, aa2x, aa4x };
TDVAntiAliasing AntiAliasingLevel(const TStringList& options);
// The multisampling of the window for a level: 0 (default), 2 or 4 samples.
int AntiAliasingSamples(TDVAntiAliasing level);

// The display mode for "VideoMode" ("1024x768 32": width, "x", height, a blank, the depth's two
// digits): bestDisplayMode (width, height, depth) gives the index; EConvertError on a
// malformed text.
int VideoModeIndex(const TStringList& options,
                   const std::function<int(int width, int height, int depth)>& bestDisplayMode);
