// Makes the game's pictures ("Textures" folder) and the sky box ("Skymap" folder).
// Usage: make_pictures TEXTURES_DIR SKYMAP_DIR
//
// Textures: the two terrain detail pictures (grey, tiling), the menu titles (light lettering on
// black: they are drawn additively with alpha from intensity), the start-up logo (drawn over
// white) and the HUD's flame icon.
//
// Sky box: five faces of a box around the viewer, each seen from inside, upright. World axes:
// x east, y north, z up. A side face covers the upper half of the box only: its bottom row is
// the horizon and its top row meets the top face. North looks along +y with east on its right,
// East along +x (south on its right), South along -y, West along -x. The top face is seen
// looking up with north at the top of the picture and east on its right. Each pixel is the sky
// in its direction, so neighbouring faces meet without a seam; the horizon is exactly the fog
// colour (210, 220, 230), and the sun is where the scene's light comes from.

#include "engine/base/Image.h"
#include "media/Picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>

using namespace media;
namespace fs = std::filesystem;

namespace {

const std::string kFonts = "/usr/share/fonts/truetype/liberation/";
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

TImage ToTImage(const Image& image) {
    TImage out(image.width, image.height);
    const std::vector<unsigned char> rgb = image.Bytes();
    for (int i = 0; i < image.width * image.height; ++i) {
        out.Pixels[static_cast<std::size_t>(i) * 4 + 0] = rgb[static_cast<std::size_t>(i) * 3 + 0];
        out.Pixels[static_cast<std::size_t>(i) * 4 + 1] = rgb[static_cast<std::size_t>(i) * 3 + 1];
        out.Pixels[static_cast<std::size_t>(i) * 4 + 2] = rgb[static_cast<std::size_t>(i) * 3 + 2];
    }
    return out;
}

void SaveJpeg(const fs::path& file, const Image& image, bool grey, int quality = 92) {
    SaveBytesToFile(file.string(), EncodeJPEG(ToTImage(image), quality, grey));
}

void SaveBmp(const fs::path& file, const Image& image) {
    SaveBytesToFile(file.string(), EncodeBMP(ToTImage(image), 24));
}

float SmoothStep(float a, float b, float x) {
    const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// ---- terrain detail ------------------------------------------------------------------------

// Fine sand and grit, stretched 41 times over a terrain tile: grains, a few darker and lighter
// specks, no feature large enough to show the repetition. Bright on average (about 0.86) since
// the terrain's colour is multiplied by it.
Image DetailFine() {
    const int n = 256;
    Image img(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            const float grains = TileFbm(fx / 2.0f, fy / 2.0f, n / 2, 3, 11, 0.6f);
            const float clumps = TileFbm(fx / 16.0f, fy / 16.0f, n / 16, 3, 12);
            const float speck = TileNoise(fx / 1.5f, fy / 1.5f, static_cast<int>(n / 1.5f + 0.5f), 13);
            float v = 0.86f + 0.07f * grains + 0.05f * clumps;
            if (speck > 0.82f) v -= 0.12f * (speck - 0.82f) / 0.18f;
            if (speck < -0.85f) v += 0.08f;
            img.At(x, y) = {v, v, v};
        }
    return img;
}

// Broader wind ripples with scattered stones, over a whole terrain tile area.
Image DetailBroad() {
    const int n = 512;
    Image img(n, n);
    // Ripples: a wave that runs a whole number of times across the picture in both directions
    // (so it tiles), bent by tiling noise.
    const float kx = 13.0f, ky = 29.0f;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            const float bend = TileFbm(fx / 64.0f, fy / 64.0f, n / 64, 3, 21);
            const float phase = kTwoPi * (kx * fx + ky * fy) / n + 4.0f * bend;
            // Ripples are asymmetric: a gentle windward slope and a steeper lee.
            const float wave = std::sin(phase) + 0.35f * std::sin(2.0f * phase);
            const float grain = TileFbm(fx / 4.0f, fy / 4.0f, n / 4, 3, 22);
            const float patches = TileFbm(fx / 128.0f, fy / 128.0f, n / 128, 2, 23);
            const float v = 0.86f + 0.045f * wave * (0.6f + 0.4f * patches) + 0.04f * grain + 0.03f * patches;
            img.At(x, y) = {v, v, v};
        }
    // Stones: small dark ovals with a lit top edge, placed on a jittered grid so they tile.
    const int cells = 16, cell = n / cells;
    for (int cy = 0; cy < cells; ++cy)
        for (int cx = 0; cx < cells; ++cx) {
            const float h = 0.5f + 0.5f * TileNoise(cx + 0.5f, cy + 0.5f, cells, 31);
            if (h < 0.45f) continue;
            const float px =
                (cx + 0.2f + 0.6f * (0.5f + 0.5f * TileNoise(cx + 0.3f, cy + 0.7f, cells, 32))) * cell;
            const float py =
                (cy + 0.2f + 0.6f * (0.5f + 0.5f * TileNoise(cx + 0.7f, cy + 0.3f, cells, 33))) * cell;
            const float r = 1.5f + 4.0f * h * h;
            for (int dy = -8; dy <= 8; ++dy)
                for (int dx = -8; dx <= 8; ++dx) {
                    const float d = std::sqrt(dx * dx + 1.4f * dy * dy) / r;
                    if (d > 1.3f) continue;
                    const int x = ((static_cast<int>(px) + dx) % n + n) % n,
                              y = ((static_cast<int>(py) + dy) % n + n) % n;
                    Rgb& p = img.At(x, y);
                    if (d < 1.0f) {
                        const float lit = dy < 0 ? 0.1f * (-static_cast<float>(dy) / r) : -0.05f;
                        const float v = 0.62f + 0.12f * h + lit;
                        p = {v, v, v};
                    } else if (dy > 0) {
                        // Shadow to the lee side.
                        p = p * 0.9f;
                    }
                }
        }
    return img;
}

// ---- titles and logo -----------------------------------------------------------------------

// Light lettering on black with a soft glow: where it is black the title is transparent.
Image Title(const std::string& text, int width, int height, Rgb top, Rgb bottom, Rgb glow) {
    const Mask letters = TextMask(kFonts + "LiberationSans-BoldItalic.ttf", text, height * 3 / 4, width,
                                  height, height / 14.0f);
    const Mask halo = Blur(letters, height / 20);
    const Mask wide = Blur(letters, height / 8);
    // The letters' outline: where the mask falls off.
    Image img(width, height);
    // A thin bar under the letters, bright in the middle and fading out to both sides.
    const int barY = height * 7 / 8;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float t = static_cast<float>(y) / height;
            const float fill = letters.At(x, y);
            Rgb face = Lerp(top, bottom, SmoothStep(0.2f, 0.85f, t));
            // A bright sheen across the upper part of the letters.
            face = face + Rgb{0.25f, 0.25f, 0.25f} * (1.0f - SmoothStep(0.3f, 0.45f, t));
            const float glowLevel = std::min(1.0f, 0.9f * halo.At(x, y) + 0.6f * wide.At(x, y));
            Rgb c = glow * glowLevel * (1.0f - fill) + face * fill;
            const float dx = std::fabs(x - width / 2.0f) / (width / 2.0f);
            const float bar = std::exp(-std::pow((y - barY) / 1.2f, 2.0f)) * (1.0f - dx * dx);
            c = c + glow * (0.8f * bar);
            img.At(x, y) = c;
        }
    return img;
}

// The scene engine's start-up logo, dark lettering over white with a ringed emblem.
Image Logo() {
    const int width = 512, height = 128;
    const Mask letters =
        TextMask(kFonts + "LiberationSans-Bold.ttf", "ORVANE", 78, width - 120, height, 10.0f);
    const Mask shadow = Blur(letters, 3);
    Image img(width, height, {1, 1, 1});
    const Rgb ink = Rgb255(28, 52, 92), accent = Rgb255(220, 120, 30);
    // Emblem: a planet and its tilted orbit, left of the name.
    const float ex = 70.0f, ey = 64.0f;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Rgb c{1, 1, 1};
            const float dx = x - ex, dy = y - ey;
            const float d = std::sqrt(dx * dx + dy * dy);
            // The planet, shaded from the upper left.
            const float disc = SmoothStep(27.0f, 25.5f, d);
            if (disc > 0.0f) {
                const float shade = 0.55f + 0.45f * std::clamp(-(dx + dy) / 36.0f, -1.0f, 1.0f);
                c = Lerp(c, ink * (0.6f + 0.6f * shade), disc);
            }
            // The orbit: an ellipse turned by -20 degrees, passing in front of the planet below.
            const float a = -0.35f, ca = std::cos(a), sa = std::sin(a);
            const float rx = dx * ca - dy * sa, ry = dx * sa + dy * ca;
            const float e = std::sqrt(rx * rx / (48.0f * 48.0f) + ry * ry / (14.0f * 14.0f));
            const float ring = SmoothStep(0.09f, 0.04f, std::fabs(e - 1.0f));
            if (ring > 0.0f && (ry > 0.0f || d > 27.0f)) c = Lerp(c, accent, ring);
            // The name, with a soft shadow.
            const int lx = x - 120;
            if (lx >= 0 && lx < letters.width) {
                const float sh = lx >= 3 && y >= 3 ? shadow.At(lx - 3, y - 3) : 0.0f;
                c = Lerp(c, Rgb255(180, 190, 205), 0.5f * sh);
                const float t = static_cast<float>(y) / height;
                c = Lerp(c, Lerp(ink, Rgb255(60, 90, 140), t), letters.At(lx, y));
            }
            img.At(x, y) = c;
        }
    return img;
}

// The HUD's burning icon: a bright flame on black.
Image Flame() {
    const int n = 64;
    Image img(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float u = (x + 0.5f) / n * 2.0f - 1.0f; // -1..1 left to right
            const float v = 1.0f - (y + 0.5f) / n;        // 0 bottom .. 1 top
            // A rounded base narrowing to a tip, swaying more the higher it gets, its edge
            // flickering and its upper part torn into tongues.
            const float sway = 0.2f * v * v * FreeFbm(v * 2.5f, 1.3f, 2, 41);
            float halfWidth;
            if (v < 0.3f)
                halfWidth = 0.5f * std::sqrt(std::max(0.0f, 1.0f - std::pow((0.3f - v) / 0.25f, 2.0f)));
            else
                halfWidth = 0.5f * std::pow(std::max(0.0f, 1.0f - (v - 0.3f) / 0.66f), 0.9f);
            const float flicker = FreeFbm(u * 3.5f, v * 4.0f, 3, 42);
            const float edge = std::max(1e-3f, halfWidth * (1.0f + 0.4f * flicker * v));
            float heat = std::pow(std::clamp(1.0f - std::fabs(u - sway) / edge, 0.0f, 1.0f), 0.6f) *
                         (1.0f - 0.55f * v);
            heat -= 0.45f * v * std::max(0.0f, FreeFbm(u * 5.0f, v * 3.0f, 3, 43));
            heat = std::clamp(heat * 1.15f, 0.0f, 1.0f);
            // Black, deep red, orange, yellow, white core.
            Rgb c;
            if (heat < 0.25f)
                c = Lerp({0, 0, 0}, Rgb255(150, 20, 0), heat / 0.25f);
            else if (heat < 0.5f)
                c = Lerp(Rgb255(150, 20, 0), Rgb255(255, 120, 10), (heat - 0.25f) / 0.25f);
            else if (heat < 0.75f)
                c = Lerp(Rgb255(255, 120, 10), Rgb255(255, 220, 60), (heat - 0.5f) / 0.25f);
            else
                c = Lerp(Rgb255(255, 220, 60), Rgb255(255, 255, 230), (heat - 0.75f) / 0.25f);
            img.At(x, y) = c;
        }
    return img;
}

// ---- sky -----------------------------------------------------------------------------------

struct Vec {
    float x, y, z;
};

Vec Normalized(Vec v) {
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / l, v.y / l, v.z / l};
}

float Dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

const Rgb kHorizon = Rgb255(210, 220, 230); // the fog colour
const Rgb kZenith = Rgb255(52, 100, 178);
const Vec kSun = Normalized({-10.0f, 6.25f, 5.6f});

// The sky in a direction (unit vector, z up).
Rgb Sky(Vec d) {
    const float elevation = std::asin(std::clamp(d.z, -1.0f, 1.0f));
    // Blue deepens with height; the haze holds the fog colour at the horizon.
    const float up = std::max(0.0f, elevation) / (std::numbers::pi_v<float> / 2.0f);
    Rgb c = Lerp(kHorizon, kZenith, std::pow(SmoothStep(0.0f, 1.0f, up), 0.45f));
    const float cosSun = Dot(d, kSun);
    const float angle = std::acos(std::clamp(cosSun, -1.0f, 1.0f));
    // Brighter, warmer sky round the sun.
    const Rgb warm = Rgb255(255, 244, 214);
    c = Lerp(c, warm, 0.55f * std::exp(-angle / 0.35f));

    // Clouds: a layer at height 1, read where the view ray meets it.
    float cover = 0.0f;
    if (d.z > 0.0f) {
        const float dist = 1.0f / std::max(d.z, 0.015f);
        const float px = d.x * dist, py = d.y * dist;
        const float shape = FreeFbm(px * 1.3f + 7.0f, py * 1.3f - 3.0f, 6, 51, 0.55f);
        const float streaks = FreeFbm(px * 0.35f, py * 0.9f, 3, 52);
        float density = SmoothStep(0.08f, 0.45f, shape + 0.25f * streaks);
        // Far clouds thin into the haze.
        density *= SmoothStep(0.02f, 0.25f, d.z);
        if (density > 0.0f) {
            // Lit from the sun's side: denser parts are darker underneath.
            const float lit = 0.5f + 0.5f * cosSun;
            const Rgb bright = Rgb255(255, 252, 245), shadow = Rgb255(168, 178, 196);
            const float self = FreeFbm(px * 1.3f + 7.4f, py * 1.3f - 2.6f, 4, 51, 0.55f);
            Rgb cloud =
                Lerp(shadow, bright, std::clamp(0.45f + 0.5f * lit - 0.6f * (self - shape), 0.0f, 1.0f));
            cover = 0.92f * density;
            c = Lerp(c, cloud * 0.94f, cover);
        }
    }
    // The sun's disc and glare, dimmed where a cloud passes in front, so that only the sun
    // itself burns out to white.
    const float disc = SmoothStep(0.022f, 0.016f, angle);
    c = c + Rgb{1.0f, 0.97f, 0.9f} * ((0.7f * std::exp(-angle / 0.05f) + disc) * (1.0f - 0.6f * cover));
    // The haze wins again right at the horizon, whatever is above it.
    c = Lerp(c, kHorizon, std::exp(-std::max(0.0f, elevation) / 0.045f));
    return c;
}

// One face: forward, right and up axes of the face; the side faces cover the upper half only.
Image SkyFace(Vec forward, Vec right, Vec up, bool top) {
    const int n = 512;
    Image img(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float u = (x + 0.5f) / n * 2.0f - 1.0f;
            const float v = top ? 1.0f - (y + 0.5f) / n * 2.0f : 1.0f - (y + 0.5f) / n;
            const Vec d = Normalized({forward.x + u * right.x + v * up.x, forward.y + u * right.y + v * up.y,
                                      forward.z + u * right.z + v * up.z});
            img.At(x, y) = Sky(d);
        }
    return img;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_pictures TEXTURES_DIR SKYMAP_DIR\n");
        return 2;
    }
    try {
        const fs::path textures = argv[1], sky = argv[2];
        fs::create_directories(textures);
        fs::create_directories(sky);
        SaveJpeg(textures / "Detail1.jpg", DetailFine(), true);
        SaveJpeg(textures / "Detail.jpg", DetailBroad(), true);
        SaveJpeg(
            textures / "Dravex.jpg",
            Title("DRAVEX", 512, 128, Rgb255(250, 252, 255), Rgb255(140, 170, 210), Rgb255(60, 120, 255)),
            false);
        SaveJpeg(
            textures / "Victory.jpg",
            Title("VICTORY", 600, 128, Rgb255(255, 250, 220), Rgb255(235, 170, 40), Rgb255(255, 150, 20)),
            false);
        SaveJpeg(textures / "Defeat.jpg",
                 Title("DEFEAT", 600, 128, Rgb255(255, 235, 230), Rgb255(200, 60, 40), Rgb255(220, 30, 20)),
                 false);
        SaveBmp(textures / "Orvane.bmp", Logo());
        SaveBmp(textures / "Flame.bmp", Flame());
        const Vec up{0, 0, 1};
        SaveJpeg(sky / "North.jpg", SkyFace({0, 1, 0}, {1, 0, 0}, up, false), false);
        SaveJpeg(sky / "East.jpg", SkyFace({1, 0, 0}, {0, -1, 0}, up, false), false);
        SaveJpeg(sky / "South.jpg", SkyFace({0, -1, 0}, {-1, 0, 0}, up, false), false);
        SaveJpeg(sky / "West.jpg", SkyFace({-1, 0, 0}, {0, 1, 0}, up, false), false);
        SaveJpeg(sky / "Top.jpg", SkyFace({0, 0, 1}, {1, 0, 0}, {0, 1, 0}, true), false);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_pictures: %s\n", e.what());
        return 1;
    }
    return 0;
}
