#pragma once
// Display modes as plain data, and the choice of the best one for a request. The list is
// read from the platform once (PlatformWindow.h); index 0 is the desktop mode.

#include <vector>

struct TDisplayMode {
    int Width = 0;
    int Height = 0;
    int ColorDepth = 0;   // bits per pixel
    int MaxFrequency = 0; // the highest refresh rate seen for this size and depth, Hz; 0 unknown
};

// The index of the mode whose width, height and depth are each at least the requested ones
// and whose three excesses over the request are each no larger than those of the best mode
// so far (later modes win ties); 0 (the desktop mode) when none fits or the list is empty.
int BestDisplayMode(const std::vector<TDisplayMode>& modes, int width, int height, int depth);

// The refresh rate to ask for: the mode's highest, at most maxFrequency (0: the mode's own).
int CappedFrequency(const TDisplayMode& mode, int maxFrequency);
