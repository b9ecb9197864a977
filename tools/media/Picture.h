#pragma once
// Pictures for the generators: float RGB images, tileable and free noise, text masks drawn
// with FreeType from the Liberation fonts, and small compositing helpers.

#include <cstdint>
#include <string>
#include <vector>

namespace media {

struct Rgb {
    float r = 0, g = 0, b = 0;
};

inline Rgb operator+(Rgb a, Rgb b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
inline Rgb operator*(Rgb a, float k) {
    return {a.r * k, a.g * k, a.b * k};
}
inline Rgb Lerp(Rgb a, Rgb b, float t) {
    return a * (1.0f - t) + b * t;
}
// A colour from 0..255 components.
inline Rgb Rgb255(float r, float g, float b) {
    return {r / 255.0f, g / 255.0f, b / 255.0f};
}

// An RGB picture with components in 0..1, rows from the top.
struct Image {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    Image(int w, int h, Rgb fill = {}) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}
    Rgb& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    const Rgb& At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    // 8-bit RGB bytes, components clamped and rounded.
    std::vector<unsigned char> Bytes() const;
    // 8-bit luminance bytes of the red component (for grey pictures).
    std::vector<unsigned char> GreyBytes() const;
};

// A single-channel coverage map in 0..1 (text masks, glows).
struct Mask {
    int width = 0, height = 0;
    std::vector<float> values;
    Mask(int w, int h) : width(w), height(h), values(static_cast<std::size_t>(w) * h, 0.0f) {}
    float& At(int x, int y) { return values[static_cast<std::size_t>(y) * width + x]; }
    float At(int x, int y) const { return values[static_cast<std::size_t>(y) * width + x]; }
    // Bilinear sample with clamping at the borders.
    float Sample(float x, float y) const;
};

// Value noise on a lattice that repeats every `period` cells; x and y in cells.
float TileNoise(float x, float y, int period, std::uint32_t seed);
// Fractal sum of TileNoise: octave k uses period << k; result roughly in -1..1.
float TileFbm(float x, float y, int period, int octaves, std::uint32_t seed, float gain = 0.5f);
// Value noise that never repeats (for the sky's clouds); result roughly in -1..1.
float FreeFbm(float x, float y, int octaves, std::uint32_t seed, float gain = 0.5f);

// Draws text with the TrueType font file at a pixel height into a mask of the given size,
// centred; letterSpacing adds pixels between letters. Throws std::runtime_error naming the font
// when it cannot be loaded.
Mask TextMask(const std::string& fontFile, const std::string& text, int pixelHeight, int width, int height,
              float letterSpacing = 0.0f, float slant = 0.0f);

// Separable box blur repeated three times (close to a Gaussian of about radius pixels).
Mask Blur(const Mask& in, int radius);

} // namespace media
