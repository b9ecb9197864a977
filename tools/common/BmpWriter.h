#pragma once
// Writes 24-bit Windows bitmap files for the data generators.

#include <filesystem>
#include <span>

namespace tools {

// Writes a width x height picture given as RGB bytes, rows from the top, 3 bytes a pixel, as an
// uncompressed 24-bit bottom-up BMP. Writes to a temporary file and renames it.
// Throws std::runtime_error naming the file when the size does not match or it cannot be written.
void WriteBmp(const std::filesystem::path& fileName, int width, int height,
              std::span<const unsigned char> rgb);

} // namespace tools
