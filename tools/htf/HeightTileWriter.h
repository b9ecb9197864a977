#pragma once
// Writing height tile files (".htf") and the 16-bit PGM grids they are made from.
// The game only reads these files; the htf tool and the desert generator write them.

#include <cstdint>
#include <string>
#include <vector>

// A grid of 16-bit heights, row after row.
struct THeightGrid {
    int Width = 0, Height = 0;
    std::vector<int16_t> Samples;

    THeightGrid() = default;
    THeightGrid(int width, int height)
        : Width(width), Height(height), Samples(size_t(width) * size_t(height)) {}
    int16_t& At(int x, int y) { return Samples[size_t(y) * size_t(Width) + size_t(x)]; }
    int16_t At(int x, int y) const { return Samples[size_t(y) * size_t(Width) + size_t(x)]; }
};

// The game's layout: tiles of 65 x 65 samples placed every 64, sharing their borders.
inline constexpr int kHTFPackTileSize = 65;
inline constexpr int kHTFPackTileStep = 64;

// The bytes of a height tile file for the grid. Every row is packed with the smallest of
// the three methods, with leading and trailing runs of defaultZ where they pay. Without
// wrap, tiles at the right and bottom edges stop at the grid's end; with wrap the grid's
// sides must be multiples of 64 and the edge tiles are full, their last column and row
// repeating the grid's first, so the map repeats without a seam. Raises EFileError naming
// name for a grid the layout cannot hold.
std::string PackHeightTileFile(const THeightGrid& grid, bool wrap, int16_t defaultZ, const std::string& name);

// Reads a binary PGM ("P5"; maxval up to 65535, two bytes a sample, most significant first,
// when maxval > 255). Height = sample - offset. Raises EFileError naming name and the
// problem for anything else, for a cut-off file and for heights outside -32768..32767.
THeightGrid ReadPGM(const std::string& bytes, const std::string& name, int offset = 0);
// A 16-bit binary PGM of the grid, sample = height + offset (which must fit 0..65535).
std::string FormatPGM16(const THeightGrid& grid, int offset = 0);
