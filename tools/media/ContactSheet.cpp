// Draws every generated picture on one PNG for a person to look at: the sky box unfolded (top
// face above the north face, the four sides left to right as seen turning clockwise), a view
// through the sky box towards the sun as the game shows it, the detail pictures tiled 2 x 2 to
// show their seams, the titles, the logo and the flame icon.
// Usage: media_contact_sheet GAME_DIR OUTPUT.png
// The pictures are read back through the game's own picture readers.

#include "engine/base/Image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <numbers>
#include <string>

namespace {

struct Sheet {
    TImage image;
    explicit Sheet(int w, int h) : image(w, h, 0x282828FF) {}
    // Draws src scaled to w x h at (x, y); flipY mirrors it top to bottom; tiles repeats it.
    void Draw(const TImage& src, int x, int y, int w, int h, bool flipY = false, int tiles = 1) {
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                const int px = x + i, py = y + j;
                if (px < 0 || py < 0 || px >= image.Width || py >= image.Height) continue;
                int sx = (i * tiles * src.Width / w) % src.Width;
                int sy = (j * tiles * src.Height / h) % src.Height;
                if (flipY) sy = src.Height - 1 - sy;
                const uint8_t* s = src.Pixel(sx, sy);
                uint8_t* d = image.Pixel(px, py);
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                d[3] = 255;
            }
    }
};

struct Vec {
    float x, y, z;
};

// Samples the half-height sky box in a direction (x east, y north, z up), as the generator lays
// it out; below the horizon the faces' bottom rows are clamped.
void SkySample(const TImage* faces[5], Vec d, uint8_t out[3]) {
    const float ax = std::fabs(d.x), ay = std::fabs(d.y);
    const TImage* face;
    float u, v;
    const float z = std::max(d.z, 0.0f);
    if (z >= ax && z >= ay) { // top: picture up is north, right is east
        face = faces[4];
        u = d.x / z;
        v = d.y / z;
        const int px = std::clamp(static_cast<int>((u + 1) / 2 * face->Width), 0, face->Width - 1);
        const int py = std::clamp(static_cast<int>((1 - v) / 2 * face->Height), 0, face->Height - 1);
        const uint8_t* s = face->Pixel(px, py);
        out[0] = s[0], out[1] = s[1], out[2] = s[2];
        return;
    }
    if (ay >= ax) {
        face = d.y > 0 ? faces[0] : faces[2];
        u = (d.y > 0 ? d.x : -d.x) / ay;
        v = z / ay;
    } else {
        face = d.x > 0 ? faces[1] : faces[3];
        u = (d.x > 0 ? -d.y : d.y) / ax;
        v = z / ax;
    }
    const int px = std::clamp(static_cast<int>((u + 1) / 2 * face->Width), 0, face->Width - 1);
    const int py = std::clamp(static_cast<int>((1 - v) * face->Height), 0, face->Height - 1);
    const uint8_t* s = face->Pixel(px, py);
    out[0] = s[0], out[1] = s[1], out[2] = s[2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: media_contact_sheet GAME_DIR OUTPUT.png\n");
        return 2;
    }
    try {
        const std::string game = argv[1];
        auto load = [&](const std::string& f) { return LoadImageFromFile(game + "/" + f); };
        const TImage north = load("Skymap/North.jpg"), east = load("Skymap/East.jpg"),
                     south = load("Skymap/South.jpg"), west = load("Skymap/West.jpg"),
                     top = load("Skymap/Top.jpg");
        const TImage* faces[5] = {&north, &east, &south, &west, &top};
        const TImage detail1 = load("Textures/Detail1.jpg"), detail = load("Textures/Detail.jpg");
        const TImage dravex = load("Textures/Dravex.jpg"), victory = load("Textures/Victory.jpg"),
                     defeat = load("Textures/Defeat.jpg"), logo = load("Textures/Orvane.bmp"),
                     flame = load("Textures/Flame.bmp");

        Sheet sheet(1024, 256 + 256 + 400 + 512 + 2 * 140 + 8);
        // The top face flipped, so that its north edge meets the north face's top edge below it.
        sheet.Draw(top, 0, 0, 256, 256, true);
        const TImage* sides[4] = {&north, &east, &south, &west};
        for (int i = 0; i < 4; ++i) sheet.Draw(*sides[i], i * 256, 256, 256, 256);
        // A 100-degree view from the centre of the box towards the sun's bearing, 12 degrees up.
        const float yaw = std::atan2(-10.0f, 6.25f), pitch = 12.0f * std::numbers::pi_v<float> / 180.0f;
        const Vec fwd{std::sin(yaw) * std::cos(pitch), std::cos(yaw) * std::cos(pitch), std::sin(pitch)};
        const Vec right{std::cos(yaw), -std::sin(yaw), 0.0f};
        const Vec up{right.y * fwd.z - right.z * fwd.y, right.z * fwd.x - right.x * fwd.z,
                     right.x * fwd.y - right.y * fwd.x};
        const float f = std::tan(50.0f * std::numbers::pi_v<float> / 180.0f);
        for (int j = 0; j < 400; ++j)
            for (int i = 0; i < 1024; ++i) {
                const float sx = (i + 0.5f) / 1024 * 2 - 1, sy = 1 - (j + 0.5f) / 400 * 2;
                const Vec d{fwd.x + f * (sx * right.x + sy * 400.0f / 1024.0f * up.x),
                            fwd.y + f * (sx * right.y + sy * 400.0f / 1024.0f * up.y),
                            fwd.z + f * (sx * right.z + sy * 400.0f / 1024.0f * up.z)};
                SkySample(faces, d, sheet.image.Pixel(i, 512 + j));
            }
        int y = 912;
        sheet.Draw(detail1, 0, y, 512, 512, false, 2);
        sheet.Draw(detail, 512, y, 512, 512, false, 2);
        y += 516;
        sheet.Draw(dravex, 0, y, 512, 128);
        sheet.Draw(victory, 520, y, 500, 107);
        y += 136;
        sheet.Draw(defeat, 0, y, 500, 107);
        sheet.Draw(logo, 508, y, 384, 96);
        sheet.Draw(flame, 900, y, 112, 112);
        SaveBytesToFile(argv[2], EncodePNG(sheet.image));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "media_contact_sheet: %s\n", e.what());
        return 1;
    }
    return 0;
}
