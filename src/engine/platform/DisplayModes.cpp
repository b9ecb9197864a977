/*
 * Picks a display mode for a requested size and depth, and limits its refresh rate, by arithmetic
 * on plain data with no platform calls.
 */
#include "engine/platform/DisplayModes.h"

int BestDisplayMode(const std::vector<TDisplayMode>& modes, int width, int height, int depth) {
    int best = 0;
    bool found = false;
    int bestDw = 0, bestDh = 0, bestDd = 0;
    for (int i = 0; i < static_cast<int>(modes.size()); ++i) {
        const TDisplayMode& m = modes[i];
        int dw = m.Width - width, dh = m.Height - height, dd = m.ColorDepth - depth;
        if (dw < 0 || dh < 0 || dd < 0) continue;
        // All three excesses must hold or shrink together: for an 800 x 600 request, 1024 x 768 is
        // not replaced by 1280 x 600.
        if (!found || (dw <= bestDw && dh <= bestDh && dd <= bestDd)) {
            best = i;
            found = true;
            bestDw = dw;
            bestDh = dh;
            bestDd = dd;
        }
    }
    return best;
}

int CappedFrequency(const TDisplayMode& mode, int maxFrequency) {
    if (maxFrequency <= 0) return mode.MaxFrequency;
    if (mode.MaxFrequency <= 0) return maxFrequency;
    return mode.MaxFrequency < maxFrequency ? mode.MaxFrequency : maxFrequency;
}
