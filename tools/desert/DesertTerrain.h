#pragma once
// The game's desert: a deterministic 1024 x 1024 height grid that repeats without a seam
// (every feature is periodic over the grid), and its colour picture shaded from heights
// and slopes. One grid step is 100 world units, one height unit 50/128 world units.

#include "HeightTileWriter.h"
#include "engine/base/Image.h"

#include <vector>

namespace desert {

inline constexpr int kGridSize = 1024;
inline constexpr float kWorldPerHeightUnit = 50.0f / 128.0f;
inline constexpr float kWorldPerSample = 100.0f;

// The height grid (height units) and, per sample, how much of each landform shapes it
// (0..1), which the colouring follows.
struct TDesert {
    THeightGrid Heights{kGridSize, kGridSize};
    std::vector<float> River, Canyon, Dunes, Mountain, Mesa;
};

// Makes the desert. Missions start around the grid's centre (the world's origin), which
// stays open plain.
TDesert MakeDesert();

// The colour picture over the whole grid, pixelsPerSample pixels a grid step; row 0 is
// grid y 0 and column 0 grid x 0. It tiles like the grid.
TImage MakeTexture(const TDesert& desert, int pixelsPerSample);

// A shaded relief view of the grid (hypsometric tint and hill shading), one pixel a sample.
TImage MakeRelief(const THeightGrid& heights);

// A perspective view from a camera at (x, y) grid samples, eye height in height units,
// looking along yaw (degrees, 0 = +x, 90 = +y), coloured by the texture.
TImage MakeView(const THeightGrid& heights, const TImage& texture, float x, float y, float eye, float yaw,
                int width, int height);

// Scales a picture down by an integer factor (box filter).
TImage Shrink(const TImage& image, int factor);

} // namespace desert
