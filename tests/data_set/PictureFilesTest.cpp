// The generated pictures and sky box, read through the game's own picture readers: sizes,
// tiling, dark or white borders where the game stretches or blends them, and a sky box whose
// faces meet, whose horizon is the fog colour and whose sun is where the light comes from.

#include "data_set/MediaFiles.h"

#include "engine/base/Image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>

using namespace dataset;

namespace {

TImage Load(const std::string& folder, const std::string& name) {
    UseGameData();
    return LoadImageFromFile(GamePath(folder, name).string());
}

int Channel(const TImage& image, int x, int y, int c) {
    return image.Pixel(x, y)[c];
}

// Mean absolute difference, over the three channels, between two lines of n pixels.
double LineDifference(int n, const std::function<const uint8_t*(int)>& a,
                      const std::function<const uint8_t*(int)>& b) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) sum += std::abs(a(i)[c] - b(i)[c]);
    return sum / (3.0 * n);
}

double ColumnDifference(const TImage& a, int xa, const TImage& b, int xb) {
    return LineDifference(
        a.Height, [&](int i) { return a.Pixel(xa, i); }, [&](int i) { return b.Pixel(xb, i); });
}

double RowDifference(const TImage& a, int ya, const TImage& b, int yb) {
    return LineDifference(
        a.Width, [&](int i) { return a.Pixel(i, ya); }, [&](int i) { return b.Pixel(i, yb); });
}

// The smallest and largest channel values on the picture's outer border.
std::pair<int, int> BorderRange(const TImage& image) {
    int lo = 255, hi = 0;
    const auto take = [&](int x, int y) {
        for (int c = 0; c < 3; ++c) {
            lo = std::min(lo, Channel(image, x, y, c));
            hi = std::max(hi, Channel(image, x, y, c));
        }
    };
    for (int x = 0; x < image.Width; ++x) take(x, 0), take(x, image.Height - 1);
    for (int y = 0; y < image.Height; ++y) take(0, y), take(image.Width - 1, y);
    return {lo, hi};
}

int ImageMax(const TImage& image) {
    int m = 0;
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x)
            for (int c = 0; c < 3; ++c) m = std::max(m, Channel(image, x, y, c));
    return m;
}

} // namespace

TEST(PictureFiles, EachLoadsThroughTheGameReaderAtItsSize) {
    struct Case {
        const char* folder;
        const char* name;
        int width, height;
    };
    const Case cases[] = {
        {"Textures", "Detail1.jpg", 256, 256},  {"Textures", "Detail.jpg", 512, 512},
        {"Textures", "Dravex.jpg", 512, 128},   {"Textures", "Victory.jpg", 600, 128},
        {"Textures", "Defeat.jpg", 600, 128},   {"Textures", "Orvane.bmp", 512, 128},
        {"Textures", "Flame.bmp", 64, 64},      {"Skymap", "North.jpg", 512, 512},
        {"Skymap", "East.jpg", 512, 512},       {"Skymap", "South.jpg", 512, 512},
        {"Skymap", "West.jpg", 512, 512},       {"Skymap", "Top.jpg", 512, 512},
        {"Textures", "Desert.jpg", 2048, 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TImage image = Load(c.folder, c.name);
        EXPECT_EQ(image.Width, c.width);
        EXPECT_EQ(image.Height, c.height);
    }
}

TEST(PictureFiles, DetailPicturesAreGreyBrightAndTileWithoutASeam) {
    for (const char* name : {"Detail1.jpg", "Detail.jpg"}) {
        SCOPED_TRACE(name);
        const TImage d = Load("Textures", name);
        double sum = 0.0;
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                ASSERT_EQ(Channel(d, x, y, 0), Channel(d, x, y, 1));
                ASSERT_EQ(Channel(d, x, y, 0), Channel(d, x, y, 2));
                sum += Channel(d, x, y, 0);
            }
        // The terrain's colour is multiplied by both detail pictures: they must not darken it much.
        const double mean = sum / (d.Width * d.Height) / 255.0;
        EXPECT_GT(mean, 0.78);
        EXPECT_LT(mean, 0.95);
        // Across the wrap the pictures change no more than between neighbouring columns inside.
        double inside = 0.0;
        for (int x = 1; x < d.Width; ++x) inside += ColumnDifference(d, x - 1, d, x);
        inside /= d.Width - 1;
        EXPECT_LE(ColumnDifference(d, d.Width - 1, d, 0), 1.5 * inside + 0.5);
        double insideRows = 0.0;
        for (int y = 1; y < d.Height; ++y) insideRows += RowDifference(d, y - 1, d, y);
        insideRows /= d.Height - 1;
        EXPECT_LE(RowDifference(d, d.Height - 1, d, 0), 1.5 * insideRows + 0.5);
    }
}

TEST(PictureFiles, AdditiveTitlesAndTheFlameFadeToBlackAtTheirBorders) {
    for (const char* name : {"Dravex.jpg", "Victory.jpg", "Defeat.jpg", "Flame.bmp"}) {
        SCOPED_TRACE(name);
        const TImage image = Load("Textures", name);
        // Drawn with alpha from intensity: anything but black at the border shows as a frame.
        EXPECT_LE(BorderRange(image).second, 12);
        EXPECT_GE(ImageMax(image), 230) << "the lettering must be bright";
    }
}

TEST(PictureFiles, TheLogoCoverIsWhiteAtItsBorder) {
    // The cover stretches the logo's border pixels over the whole screen.
    const TImage logo = Load("Textures", "Orvane.bmp");
    EXPECT_GE(BorderRange(logo).first, 250);
    int dark = 0;
    for (int y = 0; y < logo.Height; ++y)
        for (int x = 0; x < logo.Width; ++x) dark += Channel(logo, x, y, 0) < 100;
    EXPECT_GT(dark, logo.Width * logo.Height / 20) << "the lettering must stand out";
}

TEST(SkyBox, FacesMeetAtEveryEdge) {
    const TImage north = Load("Skymap", "North.jpg"), east = Load("Skymap", "East.jpg"),
                 south = Load("Skymap", "South.jpg"), west = Load("Skymap", "West.jpg"),
                 top = Load("Skymap", "Top.jpg");
    const int n = top.Width, last = n - 1;
    // Side faces, turning clockwise: each face's right edge is the next one's left edge.
    const TImage* ring[4] = {&north, &east, &south, &west};
    for (int i = 0; i < 4; ++i) EXPECT_LT(ColumnDifference(*ring[i], last, *ring[(i + 1) % 4], 0), 4.0) << i;
    // Top edges of the sides against the top face's edges (north up, east right).
    const auto side = [&](const TImage& s, const std::function<const uint8_t*(int)>& topEdge) {
        return LineDifference(
            n, [&](int i) { return s.Pixel(i, 0); }, topEdge);
    };
    EXPECT_LT(side(north, [&](int i) { return top.Pixel(i, 0); }), 4.0);
    EXPECT_LT(side(east, [&](int i) { return top.Pixel(last, i); }), 4.0);
    EXPECT_LT(side(south, [&](int i) { return top.Pixel(last - i, last); }), 4.0);
    EXPECT_LT(side(west, [&](int i) { return top.Pixel(0, last - i); }), 4.0);
    // A wrong orientation would show: the top's north edge against the south face differs.
    EXPECT_GT(side(south, [&](int i) { return top.Pixel(i, 0); }), 4.0);
}

TEST(SkyBox, HorizonIsTheFogColour) {
    for (const char* name : {"North.jpg", "East.jpg", "South.jpg", "West.jpg"}) {
        SCOPED_TRACE(name);
        const TImage face = Load("Skymap", name);
        const int fog[3] = {210, 220, 230};
        for (int x = 0; x < face.Width; x += 7)
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(Channel(face, x, face.Height - 1, c), fog[c], 5) << x;
    }
}

TEST(SkyBox, SunIsWhereTheLightComesFrom) {
    // Light from (-10, 6.25, 5.6): on the west face (looking along -x, north to the right) at
    // u = 6.25 / 10 right of the centre and v = 5.6 / 10 up from the horizon.
    const TImage west = Load("Skymap", "West.jpg");
    double sx = 0.0, sy = 0.0, count = 0.0;
    for (int y = 0; y < west.Height; ++y)
        for (int x = 0; x < west.Width; ++x)
            if (Channel(west, x, y, 0) + Channel(west, x, y, 1) + Channel(west, x, y, 2) >= 3 * 252) {
                sx += x;
                sy += y;
                count += 1.0;
            }
    ASSERT_GT(count, 0.0) << "no sun on the west face";
    const double n = west.Width;
    EXPECT_NEAR(sx / count, (0.625 + 1.0) / 2.0 * n, 6.0);
    EXPECT_NEAR(sy / count, (1.0 - 0.56) * n, 6.0);
}
