/*
 * Turns numbers and fonts into pixel data: noise values, text coverage masks, blurred masks and
 * 8-bit image bytes. Both fractal sums stack octaves of one interpolated lattice, whose corner
 * values come from hashing integer coordinates with a seed, so equal arguments give equal results
 * and no state is kept between calls. The two differ in how they choose corners: one wraps them to
 * a period, the other turns the plane for each octave. Text is measured completely before it is
 * drawn, because centring needs the total width and height.
 */
#include "media/Picture.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace media {

namespace {

unsigned char ToByte(float v) {
    return static_cast<unsigned char>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

std::uint32_t Hash(std::int32_t x, std::int32_t y, std::uint32_t seed) {
    // Unsigned arithmetic makes negative coordinates and overflow wrap in a defined way.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8DA6B343u ^
                      static_cast<std::uint32_t>(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return h;
}

float Lattice(std::int32_t x, std::int32_t y, std::uint32_t seed) {
    // The low 24 bits give 0..16777215, which the division maps to 0..2 and the subtraction to
    // -1..1.
    return static_cast<float>(Hash(x, y, seed) & 0xFFFFFF) / 8388607.5f - 1.0f;
}

float Smooth(float t) {
    // The slope and curvature of this curve are zero at t = 0 and t = 1, so neighbouring cells
    // join without visible creases.
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

template <class Cell> float ValueNoise(float x, float y, Cell cell) {
    // Floor, unlike a plain cast, keeps negative positions in the right cell: -0.25 lies in cell
    // -1 at fraction 0.75.
    const float fx = std::floor(x), fy = std::floor(y);
    const auto ix = static_cast<std::int32_t>(fx), iy = static_cast<std::int32_t>(fy);
    const float tx = Smooth(x - fx), ty = Smooth(y - fy);
    const float a = cell(ix, iy), b = cell(ix + 1, iy), c = cell(ix, iy + 1), d = cell(ix + 1, iy + 1);
    return (a + (b - a) * tx) * (1.0f - ty) + (c + (d - c) * tx) * ty;
}

} // namespace

std::vector<unsigned char> Image::Bytes() const {
    std::vector<unsigned char> out;
    // Three bytes per pixel, with no padding between rows.
    out.reserve(pixels.size() * 3);
    for (const Rgb& p : pixels) {
        out.push_back(ToByte(p.r));
        out.push_back(ToByte(p.g));
        out.push_back(ToByte(p.b));
    }
    return out;
}

std::vector<unsigned char> Image::GreyBytes() const {
    std::vector<unsigned char> out;
    out.reserve(pixels.size());
    for (const Rgb& p : pixels) out.push_back(ToByte(p.r));
    return out;
}

// Whole coordinates return stored values exactly. The mask must be at least 1x1, or the clamp
// limits cross.
float Mask::Sample(float x, float y) const {
    x = std::clamp(x, 0.0f, static_cast<float>(width - 1));
    y = std::clamp(y, 0.0f, static_cast<float>(height - 1));
    const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
    const int x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
    const float tx = x - x0, ty = y - y0;
    return (At(x0, y0) * (1 - tx) + At(x1, y0) * tx) * (1 - ty) +
           (At(x0, y1) * (1 - tx) + At(x1, y1) * tx) * ty;
}

float TileNoise(float x, float y, int period, std::uint32_t seed) {
    return ValueNoise(x, y, [&](std::int32_t ix, std::int32_t iy) {
        const std::int32_t p = period;
        // The second modulo brings negative remainders into range: with p = 4, -1 gives -1, then
        // 3. The period must be positive.
        return Lattice(((ix % p) + p) % p, ((iy % p) + p) % p, seed);
    });
}

float TileFbm(float x, float y, int period, int octaves, std::uint32_t seed, float gain) {
    float sum = 0.0f, amp = 1.0f, norm = 0.0f;
    for (int k = 0; k < octaves; ++k) {
        // Coordinates and period double together, so every octave still repeats over the caller's
        // original period.
        const float scale = static_cast<float>(1 << k);
        sum +=
            amp * TileNoise(x * scale, y * scale, period << k, seed + 101u * static_cast<std::uint32_t>(k));
        norm += amp;
        amp *= gain;
    }
    // Dividing by the summed amplitudes keeps the range independent of the octave count; three
    // octaves at gain 0.5 divide by 1.75. At least one octave is needed.
    return sum / norm;
}

float FreeFbm(float x, float y, int octaves, std::uint32_t seed, float gain) {
    float sum = 0.0f, amp = 1.0f, norm = 0.0f;
    for (int k = 0; k < octaves; ++k) {
        const float scale = static_cast<float>(1 << k);
        // Each octave is turned a little, so the lattice never lines up into visible rows.
        const float a = 0.5f * static_cast<float>(k);
        const float rx = std::cos(a) * x - std::sin(a) * y, ry = std::sin(a) * x + std::cos(a) * y;
        sum += amp * ValueNoise(rx * scale, ry * scale, [&](std::int32_t ix, std::int32_t iy) {
                   return Lattice(ix, iy, seed + 977u * static_cast<std::uint32_t>(k));
               });
        norm += amp;
        amp *= gain;
    }
    return sum / norm;
}

Mask TextMask(const std::string& fontFile, const std::string& text, int pixelHeight, int width, int height,
              float letterSpacing, float slant) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library)) throw std::runtime_error("cannot start FreeType");
    FT_Face face = nullptr;
    if (FT_New_Face(library, fontFile.c_str(), 0, &face)) {
        // The library handle has no owner object, so it must be released by hand before throwing.
        FT_Done_FreeType(library);
        throw std::runtime_error("cannot load the font \"" + fontFile + "\"");
    }
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelHeight));
    if (slant != 0.0f) {
        // FreeType matrices are 16.16 fixed point, where 0x10000 is 1. This one moves x by slant
        // times y, and must be set before the glyphs are loaded.
        FT_Matrix shear{0x10000, static_cast<FT_Fixed>(slant * 0x10000), 0, 0x10000};
        FT_Set_Transform(face, &shear, nullptr);
    }
    // Lay the glyphs out once to measure, then draw them centred.
    struct Glyph {
        std::vector<float> coverage;
        int w, h, left, top;
        float advance;
    };
    std::vector<Glyph> glyphs;
    float penWidth = 0.0f;
    int top = 0, bottom = 0;
    for (char ch : text) {
        // The cast stops bytes above 127 from becoming negative codes. Each byte is one character,
        // so UTF-8 sequences are not decoded; a glyph that fails to load takes no space.
        if (FT_Load_Char(face, static_cast<unsigned char>(ch), FT_LOAD_RENDER)) continue;
        const FT_GlyphSlot g = face->glyph;
        Glyph glyph{{},
                    static_cast<int>(g->bitmap.width),
                    static_cast<int>(g->bitmap.rows),
                    g->bitmap_left,
                    g->bitmap_top,
                    static_cast<float>(g->advance.x) / 64.0f + letterSpacing};
        // The face reuses its glyph slot on the next load, so the coverage is copied out here.
        glyph.coverage.resize(static_cast<std::size_t>(glyph.w) * glyph.h);
        for (int y = 0; y < glyph.h; ++y)
            for (int x = 0; x < glyph.w; ++x)
                glyph.coverage[static_cast<std::size_t>(y) * glyph.w + x] =
                    g->bitmap.buffer[y * g->bitmap.pitch + x] / 255.0f;
        // Blank glyphs such as spaces have no rows; they skip the height measurement but still
        // advance the pen.
        if (glyph.h > 0) {
            top = std::max(top, glyph.top);
            bottom = std::min(bottom, glyph.top - glyph.h);
        }
        penWidth += glyph.advance;
        glyphs.push_back(std::move(glyph));
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    // No gap follows the last letter, so its spacing must not shift the centring.
    if (!glyphs.empty()) penWidth -= letterSpacing;

    Mask mask(width, height);
    float pen = (static_cast<float>(width) - penWidth) / 2.0f;
    // Glyph heights count upwards but mask rows count downwards. With height 100, top 20 and
    // bottom -5, the baseline is 62 - 5 = 57 and the text fills rows 37 to 61.
    const int baseline = (height + (top - bottom)) / 2 + bottom;
    for (const Glyph& g : glyphs) {
        const int ox = static_cast<int>(std::lround(pen)) + g.left, oy = baseline - g.top;
        for (int y = 0; y < g.h; ++y)
            for (int x = 0; x < g.w; ++x) {
                const int px = ox + x, py = oy + y;
                if (px < 0 || py < 0 || px >= width || py >= height) continue;
                float& m = mask.At(px, py);
                // Neighbouring glyph boxes can overlap, so the larger coverage wins and an empty
                // corner cannot erase a letter.
                m = std::max(m, g.coverage[static_cast<std::size_t>(y) * g.w + x]);
            }
        pen += g.advance;
    }
    return mask;
}

Mask Blur(const Mask& in, int radius) {
    Mask a = in, b(in.width, in.height);
    const float norm = 1.0f / static_cast<float>(2 * radius + 1);
    // Rows are blurred from a into b, then columns from b back into a, so each pass ends with its
    // result in a. Clamped indices repeat the border values, which keeps a uniform mask uniform up
    // to its edges.
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                float s = 0.0f;
                for (int k = -radius; k <= radius; ++k) s += a.At(std::clamp(x + k, 0, a.width - 1), y);
                b.At(x, y) = s * norm;
            }
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                float s = 0.0f;
                for (int k = -radius; k <= radius; ++k) s += b.At(x, std::clamp(y + k, 0, a.height - 1));
                a.At(x, y) = s * norm;
            }
    }
    return a;
}

} // namespace media
