#pragma once
// The command-line options every mode with a window shares: --windowed, --size WxH,
// --screenshot FILE and --frames N.

#include <cstddef>
#include <string>
#include <vector>

struct TWindowOptions {
    bool Windowed = false;          // a window instead of full screen
    int Width = 1024, Height = 768; // pixels
    std::string Screenshot;         // PNG to save after Frames frames; empty: play on
    int Frames = 1;
};

// When args[i] is one of the options above, reads it into options (its value too, moving i
// on to it) and returns true; any other argument: false, i unchanged. Raises
// std::invalid_argument naming the option for a missing or bad value.
bool ReadWindowOption(const std::vector<std::string>& args, size_t& i, TWindowOptions& options);
