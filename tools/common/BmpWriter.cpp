/*
 * Builds the complete bitmap in memory, header fields first and then the pixel rows, before it
 * opens a file. PutLe writes the numbers byte by byte, so neither the machine's byte order nor
 * struct padding can change the layout.
 */
#include "common/BmpWriter.h"

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tools {

namespace {

// Appends the lowest bytes of v, least significant first: 54 in 4 bytes becomes 54, 0, 0, 0.
void PutLe(std::vector<unsigned char>& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

} // namespace

void WriteBmp(const std::filesystem::path& fileName, int width, int height,
              std::span<const unsigned char> rgb) {
    // The sign tests must come first, because a negative size cast to size_t would become a huge
    // number.
    if (width <= 0 || height <= 0 || rgb.size() != static_cast<std::size_t>(width) * height * 3)
        throw std::runtime_error("picture size does not match its pixels for \"" + fileName.string() + "\"");
    // BMP rows fill whole groups of 4 bytes: width 5 needs 15 bytes and is rounded up to 16.
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
    const std::uint32_t imageBytes = rowBytes * static_cast<std::uint32_t>(height);
    std::vector<unsigned char> bytes;
    bytes.reserve(54 + imageBytes);
    bytes.push_back('B');
    bytes.push_back('M');
    PutLe(bytes, 54 + imageBytes, 4);
    PutLe(bytes, 0, 4);
    // Pixels start after the 14-byte file header and the 40-byte info header.
    PutLe(bytes, 54, 4);
    PutLe(bytes, 40, 4); // BITMAPINFOHEADER
    PutLe(bytes, static_cast<std::uint32_t>(width), 4);
    PutLe(bytes, static_cast<std::uint32_t>(height), 4); // positive: bottom-up rows
    PutLe(bytes, 1, 2);
    PutLe(bytes, 24, 2);
    PutLe(bytes, 0, 4); // no compression
    PutLe(bytes, imageBytes, 4);
    PutLe(bytes, 2835, 4); // 72 dpi
    PutLe(bytes, 2835, 4);
    PutLe(bytes, 0, 4);
    PutLe(bytes, 0, 4);
    // The last source row goes out first, to match the positive height in the header.
    for (int y = height - 1; y >= 0; --y) {
        const unsigned char* row = rgb.data() + static_cast<std::size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            // BMP stores blue, green, red, so the RGB bytes are swapped.
            bytes.push_back(row[x * 3 + 2]);
            bytes.push_back(row[x * 3 + 1]);
            bytes.push_back(row[x * 3 + 0]);
        }
        for (std::uint32_t pad = static_cast<std::uint32_t>(width) * 3; pad < rowBytes; ++pad)
            bytes.push_back(0);
    }
    std::filesystem::path temp = fileName;
    temp += ".tmp";
    {
        // The inner block closes the stream, flushing its buffer, before the file is renamed.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write \"" + temp.string() + "\"");
    }
    std::error_code error;
    std::filesystem::rename(temp, fileName, error);
    if (error) throw std::runtime_error("cannot rename to \"" + fileName.string() + "\": " + error.message());
}

} // namespace tools
