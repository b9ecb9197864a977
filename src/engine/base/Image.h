#pragma once
// Pictures in memory and their file formats: JPEG (libjpeg) and Windows bitmaps
// (8, 24 and 32 bits) are read; JPEG, 24-bit bitmaps and PNG can be written (the data
// generators and screenshots use these). Every reader checks the data it is given:
// a bad picture raises EFileError naming the file and the problem.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// An RGBA8 picture: Width x Height pixels, rows from the top, 4 bytes per pixel
// (red, green, blue, alpha).
class TImage {
public:
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Pixels;

    TImage() = default;
    // A picture of the size filled with one colour.
    TImage(int width, int height, uint32_t rgba = 0x000000FF);

    bool Empty() const { return Width <= 0 || Height <= 0; }
    // Address of pixel (x, y), y counted from the top; no range check.
    uint8_t* Pixel(int x, int y) { return &Pixels[(static_cast<size_t>(y) * Width + x) * 4]; }
    const uint8_t* Pixel(int x, int y) const { return &Pixels[(static_cast<size_t>(y) * Width + x) * 4]; }
};

// Largest side and pixel count the readers accept (a guard against absurd headers).
constexpr int MaxImageSide = 16384;
constexpr long long MaxImagePixels = 64LL * 1024 * 1024;

// Reads a picture from memory, recognising the format by its signature ("BM" or the
// JPEG start marker). fileName only names the source in error messages.
TImage LoadImageFromMemory(const void* data, size_t size, const std::string& fileName);
// Opens the file through the file service (CreateFileStream) and reads it.
TImage LoadImageFromFile(const std::string& fileName);

// The format readers on their own; same errors as above.
TImage LoadJPEGFromMemory(const void* data, size_t size, const std::string& fileName);
TImage LoadBMPFromMemory(const void* data, size_t size, const std::string& fileName);

// Encoders. JPEG drops alpha (quality 1..100); grayscale writes one luminance channel
// (from red). BMP writes 24 bits (alpha dropped) or 32 bits. PNG keeps alpha.
std::vector<uint8_t> EncodeJPEG(const TImage& image, int quality = 90, bool grayscale = false);
std::vector<uint8_t> EncodeBMP(const TImage& image, int bitsPerPixel = 24);
std::vector<uint8_t> EncodePNG(const TImage& image);

// Writes encoded bytes to a file atomically (WriteFileAtomically); EFileError on failure.
void SaveBytesToFile(const std::string& fileName, const std::vector<uint8_t>& bytes);
