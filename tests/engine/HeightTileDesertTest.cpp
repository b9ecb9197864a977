#include "engine/terrain/HeightTileFileHDS.h"

#include "engine/terrain/HeightTileFile.h"
#include "engine/terrain/TerrainHeight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The desert the build makes: the game's layout, its relief, and edges that meet.
class HeightTileDesertTest : public ::testing::Test {
protected:
    const std::string file = std::string(DRAVEX_GAME_DIR) + "/Terrains/desert.htf";
    TGLHeightTileFileHDS hds;
    void SetUp() override {
        hds.SetHTFFileName(file);
        hds.SetMaxPoolSize(16 * 1024 * 1024);
    }
    float H(float x, float y) { return hds.InterpolatedHeight(x, y, 64); }
};

TEST_F(HeightTileDesertTest, HasTheGamesLayoutAndRelief) {
    THeightTileFile f(file);
    EXPECT_EQ(f.SizeX(), 1024);
    EXPECT_EQ(f.SizeY(), 1024);
    EXPECT_EQ(f.TileSize(), 65);
    ASSERT_EQ(f.TileIndex().size(), 256u);
    int lo = 32767, hi = -32768;
    for (const THeightTileInfo& t : f.TileIndex()) {
        EXPECT_EQ(t.width, 65);
        lo = std::min<int>(lo, t.min);
        hi = std::max<int>(hi, t.max);
        f.GetTile(t.left, t.top); // every tile decodes
    }
    EXPECT_GT(lo, 0);                   // nothing below the plain's base
    EXPECT_GE(hi * 50.0 / 128, 2500.0); // mountains of 2,500 to 3,500 world units
    EXPECT_LE(hi * 50.0 / 128, 3600.0);

    // Open plains around the world's origin, where missions start: within 5 km the ground
    // varies by less than 60 world units.
    TTerrainHeight terrain;
    terrain.SetPosition(PointMake(-51200, -51200, 0));
    terrain.SetScale(VectorMake(100, 100, 50));
    terrain.SetTileSize(64);
    terrain.SetHeightDataSource(&hds);
    float pmin = 1e9f, pmax = -1e9f;
    for (float y = -5000; y <= 5000; y += 250)
        for (float x = -5000; x <= 5000; x += 250) {
            float h = terrain.InterpolatedHeight(PointMake(x, y, 0));
            pmin = std::min(pmin, h);
            pmax = std::max(pmax, h);
        }
    EXPECT_LT(pmax - pmin, 60.0f);
}

TEST_F(HeightTileDesertTest, EdgesWrapWithoutASeam) {
    // Across the grid's edges neighbouring samples differ about as much as across the lines
    // beside them; a generator that does not repeat shows a step well above those.
    auto stepX = [&](int x) {
        double sum = 0;
        for (int i = 0; i < 1024; ++i) sum += std::fabs(H(float(x), float(i)) - H(float(x + 1), float(i)));
        return sum / 1024;
    };
    auto stepY = [&](int y) {
        double sum = 0;
        for (int i = 0; i < 1024; ++i) sum += std::fabs(H(float(i), float(y)) - H(float(i), float(y + 1)));
        return sum / 1024;
    };
    // Compared with the lines just beside the edge, which cross the same landforms.
    double besideX = std::max({stepX(1021), stepX(1022), stepX(0), stepX(1)});
    double besideY = std::max({stepY(1021), stepY(1022), stepY(0), stepY(1)});
    EXPECT_LE(stepX(1023), 1.25 * besideX);
    EXPECT_LE(stepY(1023), 1.25 * besideY);
    for (int i = 0; i < 1024; i += 3) {
        EXPECT_EQ(H(1024, float(i)), H(0, float(i)));
        EXPECT_EQ(H(float(i) + 0.5f, -0.25f), H(float(i) + 0.5f, 1023.75f));
    }
}

} // namespace
