/*
 * Tests the pooled data source on top of height tile files, and the terrain that asks it for
 * heights. Use packs a grid computed from a formula, stores it in memory and points the source at
 * it, so expected heights can be recomputed from the same formula. The tests cover which file tile
 * answers a request, when tiles are marked, dropped or kept in the pool, and how heights between
 * samples are interpolated and then scaled to world units. Tiles belong to the pool, so a pointer
 * from GetData may dangle after CleanUp.
 */
#include "engine/terrain/HeightTileFileHDS.h"

#include "HeightTileTestFiles.h"
#include "HeightTileWriter.h"
#include "engine/base/Errors.h"
#include "engine/terrain/HeightTileFile.h"
#include "engine/terrain/TerrainHeight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// f is a plain function pointer, so a lambda passed here cannot capture anything. Its results must
// fit 16 bits, since the cast does not check.
THeightGrid MakeGrid(int w, int h, int (*f)(int, int)) {
    THeightGrid g(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) g.At(x, y) = int16_t(f(x, y));
    return g;
}

// Linear in x and y, so interpolation between samples gives the formula's own value, apart from
// rounding.
int Plane(int x, int y) {
    return 3 * x + 5 * y - 1000;
}

class HeightTileSourceTest : public ::testing::Test {
protected:
    TMemoryFiles files;
    TGLHeightTileFileHDS hds;

    // wrap affects just how the file is packed. The source has its own setting, which starts out
    // as wrapping, so tests without wrap also call SetInfiniteWrap(false).
    void Use(const std::string& name, const THeightGrid& grid, bool wrap) {
        files.Files[name] = PackHeightTileFile(grid, wrap, 0, name);
        hds.SetHTFFileName(name);
    }
};

TEST_F(HeightTileSourceTest, WrapsNegativeAndFarCornersOntoTheFile) {
    Use("w.htf", MakeGrid(1024, 128, Plane), true);
    struct Case {
        int x, y, fileX, fileY;
    } cases[] = {
        {-64, 0, 960, 0}, {1024, 64, 0, 64}, {-1024 * 3 + 64, -128, 64, 0}, {2048 + 128, 256 + 64, 128, 64}};
    // Corners are reduced modulo the grid size with a result that is never negative: -64 becomes
    // 960, -3072 + 64 becomes 64, and 2176 becomes 128. The % operator alone would leave -64
    // negative.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        THeightData* d = hds.GetData(c.x, c.y, 65, THeightDataType::hdtSmallInt);
        ASSERT_EQ(d->DataState(), THeightDataState::hdsReady);
        EXPECT_EQ(d->XLeft(), c.x); // the tile keeps the corner it was asked for
        EXPECT_EQ(d->Height(0, 0), Plane(c.fileX, c.fileY));
        EXPECT_EQ(d->Height(5, 7), Plane(c.fileX + 5, c.fileY + 7));
    }
    // The wrapped edge tile's last column repeats the grid's first.
    THeightData* edge = hds.GetData(960, 0, 65, THeightDataType::hdtSmallInt);
    EXPECT_EQ(edge->Height(64, 3), Plane(0, 3));
}

TEST_F(HeightTileSourceTest, WithoutWrapOutsideIsEmptyAndEdgeTilesRepeatTheirLastSamples) {
    Use("n.htf", MakeGrid(100, 80, Plane), false);
    hds.SetInfiniteWrap(false);
    // Both corners miss the 100-wide grid, one on each side. The source answers with a tile in
    // state hdsNone, not with a null pointer.
    EXPECT_EQ(hds.GetData(-64, 0, 65, THeightDataType::hdtSmallInt)->DataState(), THeightDataState::hdsNone);
    EXPECT_EQ(hds.GetData(128, 0, 65, THeightDataType::hdtSmallInt)->DataState(), THeightDataState::hdsNone);

    // The tile at (64, 64) holds 36 x 16 samples; the rest of the 65 x 65 repeat them.
    THeightData* d = hds.GetData(64, 64, 65, THeightDataType::hdtSmallInt);
    ASSERT_EQ(d->DataState(), THeightDataState::hdsReady);
    for (int y = 0; y < 65; ++y) {
        for (int x = 0; x < 65; ++x) {
            // At x = 40 the grid column would be 104, so the last one, 99, is expected instead.
            int gx = std::min(64 + x, 99), gy = std::min(64 + y, 79);
            ASSERT_EQ(d->Height(x, y), Plane(gx, gy)) << x << ", " << y;
        }
    }
}

TEST_F(HeightTileSourceTest, EmptyTilesAndMinElevation) {
    THTFBuilder b;
    // The highest height equals the source's initial minimum elevation of -32768, and that already
    // makes the tile empty.
    b.Add(0, 0, 65, 65, -32768, -32768);
    b.Add(64, 0, 65, 65, 10, 10);
    files.Files["e.htf"] = b.Build();
    hds.SetHTFFileName("e.htf");
    EXPECT_EQ(hds.GetData(0, 0, 65, THeightDataType::hdtDefault)->DataState(), THeightDataState::hdsNone);
    THeightData* flat = hds.GetData(64, 0, 65, THeightDataType::hdtDefault);
    ASSERT_EQ(flat->DataState(), THeightDataState::hdsReady);
    // A request for hdtDefault is filled in with the type the file delivers.
    EXPECT_EQ(flat->DataType(), THeightDataType::hdtSmallInt);
    EXPECT_EQ(flat->Height(64, 64), 10);
    EXPECT_EQ(flat->HeightMin(), 10);

    // The tile's highest height is 10, so this value also shows that the limit itself counts as
    // empty.
    hds.SetMinElevation(10); // a change marks the pool, the next request prepares again
    EXPECT_TRUE(flat->DontUse());
    THeightData* again = hds.GetData(64, 0, 65, THeightDataType::hdtDefault);
    EXPECT_NE(again, flat);
    EXPECT_EQ(again->DataState(), THeightDataState::hdsNone);
}

// A request for 33 samples a side cannot be cut from tiles of 65, so it fails as a wrong call,
// with EAssertionFailed and not EFileError.
TEST_F(HeightTileSourceTest, TileSizeMustMatchTheRequest) {
    Use("s.htf", MakeGrid(128, 128, Plane), true);
    try {
        hds.GetData(0, 0, 33, THeightDataType::hdtSmallInt);
        ADD_FAILURE() << "no error";
    } catch (const EAssertionFailed& e) {
        EXPECT_STREQ(e.what(), "HTF TileSize and HeightData size don't match");
    }
    EXPECT_EQ(hds.PoolCount(), 0u); // a failed preparation pools nothing
    // The failed request must leave the source usable for a correct one.
    EXPECT_EQ(hds.GetData(0, 0, 65, THeightDataType::hdtSmallInt)->DataState(), THeightDataState::hdsReady);
}

TEST_F(HeightTileSourceTest, FileErrorsSurfaceWhenTheFirstTileIsPrepared) {
    files.Files["junk.htf"] = "not a height file at all, really";
    // Setting the name succeeds even for a junk or missing file, because the file is not opened
    // until heights are needed.
    hds.SetHTFFileName("junk.htf");
    EXPECT_THROW(hds.InterpolatedHeight(1, 1, 64), EFileError);
    hds.SetHTFFileName("missing.htf");
    EXPECT_THROW(hds.InterpolatedHeight(1, 1, 64), EFileError);
    hds.SetHTFFileName("");
    hds.SetDefaultHeight(-3);
    EXPECT_EQ(hds.InterpolatedHeight(1, 1, 64), -3); // no file: no data
}

TEST_F(HeightTileSourceTest, PropertyChangesMarkThePoolOnlyWhenTheValueChanges) {
    Use("p.htf", MakeGrid(128, 128, Plane), true);
    // Large enough that the size limit never trims here, so the pool count below depends on the
    // marks alone.
    hds.SetMaxPoolSize(int64_t(1) << 30);
    struct Case {
        const char* name;
        std::function<void()> change;
        bool marks;
    } cases[] = {
        {"same file", [&] { hds.SetHTFFileName("p.htf"); }, false},
        {"same wrap", [&] { hds.SetInfiniteWrap(true); }, false},
        {"same min elevation", [&] { hds.SetMinElevation(-32768); }, false},
        {"other wrap", [&] { hds.SetInfiniteWrap(false); }, true},
        {"other min elevation", [&] { hds.SetMinElevation(-5); }, true},
        {"other file", [&] { hds.SetHTFFileName("q.htf"); }, true},
    };
    // q.htf has the same bytes as p.htf: a different name is enough to mark the pool, whatever the
    // content.
    files.Files["q.htf"] = files.Files["p.htf"];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        THeightData* d = hds.GetData(0, 0, 65, THeightDataType::hdtSmallInt);
        c.change();
        // Has to be read before CleanUp, which frees a marked tile and leaves d dangling.
        EXPECT_EQ(d->DontUse(), c.marks);
        hds.CleanUp(); // marked tiles go, others stay
        EXPECT_EQ(hds.PoolCount(), c.marks ? 0u : 1u);
        // Back to the starting values, so the next case changes exactly one property. Restoring
        // can mark tiles too, hence the second CleanUp.
        hds.SetHTFFileName("p.htf");
        hds.SetInfiniteWrap(true);
        hds.SetMinElevation(-32768);
        hds.CleanUp();
    }
}

TEST_F(HeightTileSourceTest, PoolKeepsRecentTilesAndTrimsUnusedOnesPastItsLimit) {
    Use("pool.htf", MakeGrid(256, 256, Plane), true);
    // 65 x 65 samples of 2 bytes, 8450 in all; the limits below are multiples of it.
    const size_t tileBytes = 65 * 65 * 2;
    THeightData* a = hds.GetData(0, 0, 65, THeightDataType::hdtSmallInt);
    THeightData* b = hds.GetData(64, 0, 65, THeightDataType::hdtSmallInt);
    THeightData* c = hds.GetData(128, 0, 65, THeightDataType::hdtSmallInt);
    EXPECT_EQ(hds.GetData(0, 0, 65, THeightDataType::hdtSmallInt), a); // pooled, no new tile
    EXPECT_EQ(hds.PoolCount(), 3u);
    EXPECT_EQ(hds.PoolDataSize(), 3 * tileBytes);

    hds.SetMaxPoolSize(int64_t(3 * tileBytes));
    hds.CleanUp();
    EXPECT_EQ(hds.PoolCount(), 3u); // at the limit: nothing goes

    // The use count protects b from trimming. The tiles a and c are unused, so both go, although
    // dropping one would already meet the limit of two tiles.
    b->RegisterUse();
    hds.SetMaxPoolSize(int64_t(2 * tileBytes));
    hds.CleanUp(); // past the limit: every unused ready tile goes, whatever that leaves
    EXPECT_EQ(hds.PoolCount(), 1u);
    // Getting b back proves that it survived. GetData does not register a use, so the single
    // Release below is enough to free it.
    EXPECT_EQ(hds.GetData(64, 0, 65, THeightDataType::hdtSmallInt), b);
    (void)c;

    // A marked tile still in use waits for its release.
    hds.MarkDirty();
    // The mark alone does not remove b while its use count is above zero.
    hds.CleanUp();
    EXPECT_EQ(hds.PoolCount(), 1u);
    b->Release();
    hds.CleanUp();
    EXPECT_EQ(hds.PoolCount(), 0u);
}

TEST_F(HeightTileSourceTest, DataTypesArePooledApartAndConverted) {
    Use("t.htf", MakeGrid(128, 128, [](int x, int y) { return x * 10 - y; }), true);
    THeightData* s = hds.GetData(0, 0, 65, THeightDataType::hdtSingle);
    THeightData* i = hds.GetData(0, 0, 65, THeightDataType::hdtSmallInt);
    THeightData* b = hds.GetData(0, 0, 65, THeightDataType::hdtByte);
    EXPECT_NE(s, i);
    EXPECT_EQ(s->DataType(), THeightDataType::hdtSingle);
    EXPECT_EQ(s->DataSize(), 65u * 65u * 4u);
    // Samples are stored row by row, 65 to a row, so this is column 7 of row 2: 70 - 2 = 68.
    EXPECT_EQ(s->SingleData()[65 * 2 + 7], 68.0f);
    EXPECT_EQ(b->DataType(), THeightDataType::hdtByte);
    EXPECT_EQ(b->Height(7, 2), 68.0f);
    EXPECT_EQ(b->Height(0, 5), 0.0f);    // -5 clamps
    EXPECT_EQ(b->Height(30, 0), 255.0f); // 300 clamps
}

TEST_F(HeightTileSourceTest, InterpolatedHeightOnAPlaneIsExactEverywhere) {
    Use("plane.htf", MakeGrid(256, 256, Plane), true);
    // Points inside tiles, on tile borders (ties go to the tile before), and wrapped.
    const float points[][2] = {{0, 0},     {10.25f, 3.5f}, {63.99f, 1},
                               {64, 64},   {64.5f, 128},   {191.75f, 200.125f},
                               {255, 255}, {128, 0.5f},    {20.5f, 63.5f}};
    for (auto [x, y] : points) {
        SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
        // For (10.25, 3.5) this is 30.75 + 17.5 - 1000 = -951.75. No point lies beyond 255, where
        // interpolation would run toward the wrapped first column or row and leave the plane.
        EXPECT_NEAR(hds.InterpolatedHeight(x, y, 64), 3 * x + 5 * y - 1000, 0.01);
        // Shifting by whole grid widths, -256 and 2 x 256, must land on the same samples.
        EXPECT_NEAR(hds.InterpolatedHeight(x - 256, y + 512, 64), 3 * x + 5 * y - 1000, 0.01);
    }
}

TEST_F(HeightTileSourceTest, InterpolationSplitsSquaresAlongTheMainDiagonal) {
    // One raised sample at (1, 0): the square (0..1, 0..1) is two triangles split from
    // (0, 0) to (1, 1), so the bump shows only in the triangle with fx > fy.
    Use("bump.htf", MakeGrid(128, 128, [](int x, int y) { return x == 1 && y == 0 ? 128 : 0; }), true);
    // Below the diagonal of the first square the height is 128 * (fx - fy): (0.75, 0.25) gives 64
    // and (0.5, 0.25) gives 32. On the diagonal itself it is 0. The point (1.5, 0) lies in the
    // next square, halfway down from 128 to 0.
    struct Case {
        float x, y, h;
    } cases[] = {{1, 0, 128},     {0.75f, 0.25f, 64}, {0.5f, 0.25f, 32}, {0.25f, 0.75f, 0},
                 {0.5f, 0.5f, 0}, {1.5f, 0, 64},      {1, 0.5f, 64},     {0, 0, 0}};
    for (const Case& c : cases)
        EXPECT_NEAR(hds.InterpolatedHeight(c.x, c.y, 64), c.h, 1e-3) << c.x << ", " << c.y;
}

TEST_F(HeightTileSourceTest, NoDataGivesTheDefaultHeight) {
    Use("d.htf", MakeGrid(128, 128, Plane), false);
    hds.SetInfiniteWrap(false);
    hds.SetDefaultHeight(-42);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // 3e9f is too large for a 32-bit int, and NaN and infinity have no integer value. Converting
    // them to int is undefined in C++, so they must be answered before any such conversion.
    const float points[][2] = {{-1, 5}, {5, -0.01f}, {129, 3}, {3e9f, 0}, {nan, 1}, {1, inf}, {-inf, 0}};
    for (auto [x, y] : points) EXPECT_EQ(hds.InterpolatedHeight(x, y, 64), -42) << x << ", " << y;
    // A tile size of 0 has no squares to look in and also gives the default, even for a point
    // inside the grid.
    EXPECT_EQ(hds.InterpolatedHeight(5, 5, 0), -42);
    EXPECT_NEAR(hds.InterpolatedHeight(5, 5, 64), Plane(5, 5), 1e-3);
}

TEST_F(HeightTileSourceTest, TerrainHeightMapsWorldPointsWithTheGamesPlacement) {
    Use("g.htf", MakeGrid(1024, 1024, [](int x, int y) { return (x % 64) * 20 + (y % 64) * 2; }), true);
    TTerrainHeight terrain;
    terrain.SetPosition(PointMake(-51200, -51200, 0));
    terrain.SetScale(VectorMake(100, 100, 50));
    terrain.SetTileSize(64);
    terrain.SetHeightDataSource(&hds);
    struct Case {
        float wx, wy, gx, gy;
    } cases[] = {
        {0, 0, 512, 512}, {-51200, -51200, 0, 0}, {-51150, -51000, 0.5f, 2}, {51250, 0, 1024.5f, 512}};
    // Grid coordinates are (world - position) / scale: (0 + 51200) / 100 = 512, and (51250 +
    // 51200) / 100 = 1024.5, which wraps to 0.5.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.wx) + ", " + std::to_string(c.wy));
        float expected = hds.InterpolatedHeight(c.gx, c.gy, 64) * 50.0f / 128.0f;
        // The z of 999 must not matter; the point is used for x and y alone. A sample becomes a
        // world height through the z scale divided by 128.
        EXPECT_FLOAT_EQ(terrain.InterpolatedHeight(PointMake(c.wx, c.wy, 999)), expected);
    }
    // Grid point (2, 0) has the sample 40, so the height is 40 * 50 / 128 = 15.625. This checks
    // the mapping against the formula itself, not against the source.
    EXPECT_FLOAT_EQ(terrain.InterpolatedHeight(PointMake(-51000, -51200, 0)), 2 * 20 * 50.0f / 128.0f);

    TTerrainHeight bare;
    bare.SetPosition(PointMake(0, 0, 7));
    EXPECT_EQ(bare.InterpolatedHeight(PointMake(1, 2, 3)), 7); // no source: flat ground
}

} // namespace
