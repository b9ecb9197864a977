// The terrain's level of detail without GL: the triangle cap, full detail near the eye,
// triangles following the relief, no cracks between patches and tiles, tiles let go, ground
// hidden behind nearer ground left out (and only that), the fog's part in the precision.
#include "engine/terrain/TerrainRenderer.h"

#include "engine/scene/Camera.h"
#include "engine/terrain/HeightDataSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace {

// Heights from a function of the grid position: rolling hills east of x = 0, flat west of it.
class TFunctionSource : public THeightDataSource {
public:
    static int16_t Height(int x, int y) {
        if (x < 0) return 100;
        return static_cast<int16_t>(100 + 2000 * std::sin(x * 0.11) * std::cos(y * 0.07) +
                                    37 * ((x * 7 + y * 13) % 5));
    }
    int Prepared = 0;
    // Tiles whose corner lies in this band of grid x have no heights (a hole in the ground).
    int HoleFrom = 0, HoleTo = 0;

protected:
    void Prepare(THeightData& data) override {
        ++Prepared;
        if (data.XLeft() >= HoleFrom && data.XLeft() < HoleTo) {
            data.SetDataState(THeightDataState::hdsNone);
            return;
        }
        int16_t* h = data.AllocateSmallInt();
        int lo = 32767, hi = -32768;
        for (int j = 0; j < data.Size(); ++j)
            for (int i = 0; i < data.Size(); ++i) {
                int16_t v = Height(data.XLeft() + i, data.YTop() + j);
                h[j * data.Size() + i] = v;
                lo = std::min<int>(lo, v), hi = std::max<int>(hi, v);
            }
        data.SetHeightRange(static_cast<float>(lo), static_cast<float>(hi));
        data.SetDataState(THeightDataState::hdsReady);
    }
};

class TerrainRendererTest : public ::testing::Test {
protected:
    TFunctionSource source;
    TGLTerrainRenderer terrain;
    TGLCamera camera;
    void SetUp() override {
        terrain.SetHeightDataSource(&source);
        terrain.SetTileSize(64);
        terrain.TilesPerTexture = 16;
        terrain.Scale.SetVector(100, 100, 50);
        terrain.QualityStyle = hrsTesselated;
        camera.DepthOfView = 80000;
        camera.FocalLength = 7.0f / 60 * 768;
        camera.Up.SetVector(0, 0, 1);
    }
    // The camera at (x, y, z) world units looking along the heading (degrees from +x) and
    // pitched down by the given degrees.
    TTerrainView Look(float x, float y, float z, float heading, float down) {
        camera.Position.SetPoint(x, y, z);
        float h = heading * 3.14159265f / 180, d = down * 3.14159265f / 180;
        camera.Direction.SetVector(std::cos(h) * std::cos(d), std::sin(h) * std::cos(d), -std::sin(d));
        return TerrainViewFromCamera(camera, 1024, 768);
    }
    void Settings(float quality, int precision, int cap) {
        terrain.QualityDistance = quality;
        terrain.CLODPrecision = precision;
        terrain.MaxCLODTriangles = cap;
    }
};

// Every triangle as grid corner triples (x, y), for geometric checks.
struct TGridTriangle {
    int x[3], y[3];
};
std::vector<TGridTriangle> Triangles(TGLTerrainRenderer& terrain,
                                     const std::vector<TTerrainDrawTile>& frame) {
    std::vector<TGridTriangle> out;
    const int stride = terrain.TileSize() + 1;
    for (const TTerrainDrawTile& d : frame)
        for (size_t i = 0; i + 2 < d.Indices.size(); i += 3) {
            TGridTriangle t;
            for (int k = 0; k < 3; ++k) {
                t.x[k] = d.Tile->X + static_cast<int>(d.Indices[i + k]) % stride;
                t.y[k] = d.Tile->Y + static_cast<int>(d.Indices[i + k]) / stride;
            }
            out.push_back(t);
        }
    return out;
}

// The patches a frame draws, by their grid corner.
std::set<std::pair<int, int>> DrawnPatches(TGLTerrainRenderer& terrain,
                                           const std::vector<TTerrainDrawTile>& frame) {
    std::set<std::pair<int, int>> out;
    const int p = terrain.PatchSize();
    for (const TGridTriangle& t : Triangles(terrain, frame)) {
        const double cx = (t.x[0] + t.x[1] + t.x[2]) / 3.0, cy = (t.y[0] + t.y[1] + t.y[2]) / 3.0;
        out.insert({static_cast<int>(std::floor(cx / p)) * p, static_cast<int>(std::floor(cy / p)) * p});
    }
    return out;
}

TEST_F(TerrainRendererTest, NeverDrawsMoreThanTheCap) {
    struct Case {
        float quality;
        int precision, cap;
    } cases[] = {{2500, 10, 80000}, {7000, 5, 150000}, {25000, 4, 500000},
                 {25000, 1, 20000}, {100000, 1, 3000}, {5000, 1, 2}};
    for (const Case& c : cases) {
        for (float heading : {0.0f, 90.0f, 200.0f}) {
            SCOPED_TRACE(std::to_string(c.cap) + " heading " + std::to_string(heading));
            Settings(c.quality, c.precision, c.cap);
            const auto& frame = terrain.BuildFrame(Look(3000, 500, 600, heading, 8));
            long long n = 0;
            for (const auto& d : frame) n += static_cast<long long>(d.Indices.size() / 3);
            EXPECT_LE(n, c.cap);
            EXPECT_EQ(n, terrain.LastTriangleCount());
            if (c.cap >= 2000) EXPECT_GT(n, c.cap / 100); // something is drawn
            terrain.FrameDone();
        }
    }
}

TEST_F(TerrainRendererTest, SettingsChangeTheDetailAndTrianglesFollowTheRelief) {
    // The three quality settings of the options, from the same place: more detail each time.
    struct Case {
        float quality;
        int precision, cap;
    } cases[] = {{2500, 10, 80000}, {7000, 5, 150000}, {25000, 4, 500000}};
    int previous = 0;
    for (const Case& c : cases) {
        Settings(c.quality, c.precision, c.cap);
        terrain.BuildFrame(Look(2000, 3000, 400, 30, 10));
        EXPECT_GT(terrain.LastTriangleCount(), previous);
        previous = terrain.LastTriangleCount();
        terrain.FrameDone();
    }
    // Looking at the flat west and at the hills east from the same height and distance: the
    // hills take several times the triangles (most of both views is far away and coarse).
    Settings(0, 5, 500000);
    terrain.BuildFrame(Look(-30000, 3000, 400, 180, 10));
    int flat = terrain.LastTriangleCount();
    terrain.BuildFrame(Look(30000, 3000, 400, 0, 10));
    int hills = terrain.LastTriangleCount();
    EXPECT_GT(hills, 4 * std::max(flat, 1));
}

TEST_F(TerrainRendererTest, FullDetailInsideTheQualityDistance) {
    Settings(5000, 1000, 1000000); // precision so loose that only the quality distance adds detail
    const auto& frame = terrain.BuildFrame(Look(3200, 3200, 300, 45, 60));
    // The cells right under the eye are split at every sample.
    int fine = 0;
    for (const TGridTriangle& t : Triangles(terrain, frame)) {
        int w = std::max({t.x[0], t.x[1], t.x[2]}) - std::min({t.x[0], t.x[1], t.x[2]});
        int h = std::max({t.y[0], t.y[1], t.y[2]}) - std::min({t.y[0], t.y[1], t.y[2]});
        bool near = std::abs(t.x[0] * 100 - 3200) < 1500 && std::abs(t.y[0] * 100 - 3200) < 1500;
        if (near) {
            EXPECT_EQ(w, 1);
            EXPECT_EQ(h, 1);
            ++fine;
        }
    }
    EXPECT_GT(fine, 200);
    // hrsTesselated keeps flat patches coarse even there; hrsFullGeometry does not.
    terrain.FrameDone();
    terrain.BuildFrame(Look(-3200, 3200, 300, 135, 60));
    int tesselated = terrain.LastTriangleCount();
    terrain.QualityStyle = hrsFullGeometry;
    terrain.BuildFrame(Look(-3200, 3200, 300, 135, 60));
    EXPECT_GT(terrain.LastTriangleCount(), 4 * tesselated);
}

TEST_F(TerrainRendererTest, NoCracksBetweenPatchesOfDifferentDetail) {
    // An edge that only one triangle uses must lie on the outline of the drawn patches; an
    // edge inside that outline with one triangle is a crack (a T-junction between levels).
    for (float heading : {10.0f, 100.0f, 250.0f}) {
        SCOPED_TRACE(heading);
        Settings(3000, 3, 60000);
        const auto& frame = terrain.BuildFrame(Look(100, 6300, 1500, heading, 12));
        const int p = terrain.PatchSize();
        std::set<std::pair<int, int>> patches;
        std::map<std::pair<std::pair<int, int>, std::pair<int, int>>, int> edges;
        double area = 0;
        int levels = 0;
        std::set<int> widths;
        for (const TGridTriangle& t : Triangles(terrain, frame)) {
            double a = 0.5 * ((t.x[1] - t.x[0]) * (t.y[2] - t.y[0]) - (t.x[2] - t.x[0]) * (t.y[1] - t.y[0]));
            ASSERT_GT(a, 0) << "triangles face up";
            area += a;
            double cx = (t.x[0] + t.x[1] + t.x[2]) / 3.0, cy = (t.y[0] + t.y[1] + t.y[2]) / 3.0;
            patches.insert({static_cast<int>(std::floor(cx / p)), static_cast<int>(std::floor(cy / p))});
            widths.insert(std::max({t.x[0], t.x[1], t.x[2]}) - std::min({t.x[0], t.x[1], t.x[2]}));
            for (int k = 0; k < 3; ++k) {
                std::pair<int, int> a1{t.x[k], t.y[k]}, b1{t.x[(k + 1) % 3], t.y[(k + 1) % 3]};
                ++edges[{std::min(a1, b1), std::max(a1, b1)}];
            }
        }
        levels = static_cast<int>(widths.size());
        EXPECT_GE(levels, 3) << "the view mixes detail levels";
        EXPECT_DOUBLE_EQ(area, static_cast<double>(patches.size()) * p * p)
            << "patches are covered exactly once";
        auto drawn = [&](int px, int py) { return patches.count({px, py}) > 0; };
        int cracks = 0;
        for (const auto& [edge, uses] : edges) {
            EXPECT_LE(uses, 2);
            if (uses != 1) continue;
            auto [a1, b1] = edge;
            // Twice the midpoint, to stay in integers.
            int mx = a1.first + b1.first, my = a1.second + b1.second;
            bool onVertical = a1.first == b1.first && a1.first % p == 0;
            bool onHorizontal = a1.second == b1.second && a1.second % p == 0;
            bool outline = false;
            if (onVertical) {
                int col = a1.first / p, row = static_cast<int>(std::floor(my / 2.0 / p));
                outline = drawn(col - 1, row) != drawn(col, row);
            } else if (onHorizontal) {
                int row = a1.second / p, col = static_cast<int>(std::floor(mx / 2.0 / p));
                outline = drawn(col, row - 1) != drawn(col, row);
            }
            cracks += !outline;
        }
        EXPECT_EQ(cracks, 0);
        terrain.FrameDone();
    }
}

TEST_F(TerrainRendererTest, LetsGoOfTilesOutOfSightAndCleansThePool) {
    source.SetMaxPoolSize(0);
    Settings(2500, 10, 80000);
    terrain.BuildFrame(Look(0, 0, 500, 0, 5));
    terrain.FrameDone();
    size_t kept = terrain.KeptTileCount();
    ASSERT_GT(kept, 10u);
    EXPECT_EQ(source.PoolCount(), kept); // tiles in use stay pooled
    // Far away for a while: the old tiles go, from the renderer and then from the pool.
    for (int i = 0; i < 120; ++i) {
        terrain.BuildFrame(Look(500000, 500000, 500, 0, 5));
        terrain.FrameDone();
    }
    EXPECT_LE(terrain.KeptTileCount(), kept + 5);
    EXPECT_EQ(source.PoolCount(), terrain.KeptTileCount());
    // Data marked stale is fetched again.
    int prepared = source.Prepared;
    source.MarkDirty();
    terrain.BuildFrame(Look(500000, 500000, 500, 0, 5));
    terrain.FrameDone();
    EXPECT_GT(source.Prepared, prepared);
    // Without a source nothing is drawn and nothing is kept.
    terrain.SetHeightDataSource(nullptr);
    EXPECT_TRUE(terrain.BuildFrame(Look(0, 0, 500, 0, 5)).empty());
    EXPECT_EQ(terrain.KeptTileCount(), 0u);
}

TEST_F(TerrainRendererTest, VerticesAndGroundHeightAgree) {
    terrain.Position.SetPoint(-51200, -51200, 0);
    Settings(2500, 10, 80000);
    const auto& frame = terrain.BuildFrame(Look(0, 0, 3000, 0, 80));
    ASSERT_FALSE(frame.empty());
    const TTerrainTile& tile = *frame[0].Tile;
    std::vector<float> v;
    terrain.TileVertices(tile, v);
    ASSERT_EQ(v.size(), 65u * 65u * 5u);
    for (int j : {0, 17, 64})
        for (int i : {0, 5, 64}) {
            const float* p = &v[(j * 65 + i) * 5];
            EXPECT_EQ(p[0], static_cast<float>(tile.X + i));
            EXPECT_EQ(p[1], static_cast<float>(tile.Y + j));
            float h = TFunctionSource::Height(tile.X + i, tile.Y + j);
            EXPECT_FLOAT_EQ(p[2], h / 128);
            // The world height the pilots ask for at that sample is the vertex's.
            TVector world{-51200 + 100.0f * (tile.X + i), -51200 + 100.0f * (tile.Y + j), 0, 1};
            EXPECT_NEAR(terrain.InterpolatedHeight(world), h * 50 / 128, 0.01f);
            // The texture spans 16 tiles, the picture's top row at grid y 0.
            EXPECT_NEAR(p[3], std::fmod((tile.X + i) / 1024.0 + 1000, 1.0) + (p[3] >= 1 ? 1 : 0), 1e-5);
            EXPECT_NEAR(std::fmod(-p[4] + 1000, 1.0), std::fmod((tile.Y + j) / 1024.0 + 1000, 1.0), 1e-5);
        }
}

TEST_F(TerrainRendererTest, TilesComeNearestFirstWhicheverWayTheEyeLooks) {
    // Drawn near to far, what a near hill hides fails the depth test before it is textured.
    terrain.Position.SetPoint(-51200, -51200, 0);
    Settings(3000, 5, 150000);
    for (float heading : {45.0f, 135.0f, 225.0f, 315.0f}) {
        SCOPED_TRACE(heading);
        const TTerrainView view = Look(3000, 3000, 800, heading, 5);
        const auto& frame = terrain.BuildFrame(view);
        ASSERT_GT(frame.size(), 10u);
        std::set<const TTerrainTile*> seen;
        float previous = -1;
        for (const TTerrainDrawTile& d : frame) {
            EXPECT_TRUE(seen.insert(d.Tile).second) << "each tile once";
            // The tile's nearest point from the eye, horizontally (its heights are low).
            const float x0 = -51200 + 100.0f * d.Tile->X, y0 = -51200 + 100.0f * d.Tile->Y;
            const float dx = std::max({x0 - view.Eye.x, 0.0f, view.Eye.x - (x0 + 6400)});
            const float dy = std::max({y0 - view.Eye.y, 0.0f, view.Eye.y - (y0 + 6400)});
            const float near = std::sqrt(dx * dx + dy * dy);
            // A tile's nearest corner may lie outside the view: a tile's diagonal of slack.
            EXPECT_GE(near, previous - 9100) << "tile at " << d.Tile->X << ", " << d.Tile->Y;
            previous = std::max(previous, near);
        }
    }
}

TEST_F(TerrainRendererTest, GroundBehindNearerGroundIsLeftOutAndOnlyThat) {
    // Low over the hills, looking along them: much of the ground lies behind nearer hills.
    // Every point of a patch left out that lies in the view must be hidden: the ray from the
    // eye to it passes below the ground before it gets there.
    Settings(2500, 5, 1000000);
    struct TLook {
        float x, y, above, heading, down;
    } looks[] = {{30000, 3000, 400, 0, 2}, {52000, -4000, 300, 120, 0}, {40000, 9000, 400, 250, 5}};
    for (const TLook& look : looks) {
        SCOPED_TRACE(testing::Message() << "heading " << look.heading);
        const float ground = terrain.InterpolatedHeight({look.x, look.y, 0, 1});
        const TTerrainView view = Look(look.x, look.y, ground + look.above, look.heading, look.down);
        terrain.OcclusionCulling = false;
        const auto all = DrawnPatches(terrain, terrain.BuildFrame(view));
        const int allTriangles = terrain.LastTriangleCount();
        terrain.OcclusionCulling = true;
        const auto drawn = DrawnPatches(terrain, terrain.BuildFrame(view));
        EXPECT_LT(terrain.LastTriangleCount(), allTriangles);
        int leftOut = 0, checked = 0;
        const int p = terrain.PatchSize();
        for (const auto& patch : all) {
            if (drawn.count(patch)) continue;
            ++leftOut;
            for (int j = 0; j <= p; j += 4)
                for (int i = 0; i <= p; i += 4) {
                    const int gx = patch.first + i, gy = patch.second + j;
                    const TVector q{100.0f * gx, 100.0f * gy, TFunctionSource::Height(gx, gy) * 50.0f / 128,
                                    1};
                    bool inView = true;
                    for (const TVector& plane : view.Planes)
                        inView = inView && plane.x * q.x + plane.y * q.y + plane.z * q.z + plane.w >= 0;
                    if (!inView) continue;
                    ++checked;
                    bool below = false;
                    const TVector d = q - view.Eye;
                    for (int k = 1; k < 2000 && !below; ++k) {
                        const TVector at = view.Eye + d * (k / 2000.0f);
                        below = at.z < terrain.InterpolatedHeight(at) - 1;
                    }
                    EXPECT_TRUE(below)
                        << "patch " << patch.first << ", " << patch.second << " sample " << i << ", " << j;
                }
        }
        EXPECT_GT(leftOut, 10);
        EXPECT_GT(checked, 50);
        for (const auto& patch : drawn) EXPECT_TRUE(all.count(patch)) << "nothing new is drawn";
        terrain.FrameDone();
    }
}

TEST_F(TerrainRendererTest, NothingIsLeftOutFromUnderTheGroundNextToAHoleOrByParallelRays) {
    Settings(2500, 5, 1000000);
    auto count = [&](const TTerrainView& view, bool occlusion) {
        terrain.OcclusionCulling = occlusion;
        terrain.BuildFrame(view);
        terrain.FrameDone();
        return terrain.LastTriangleCount();
    };
    const float ground = terrain.InterpolatedHeight({30000, 3000, 0, 1});
    // Under the ground the rays start below it: the culling cannot tell what shows.
    const TTerrainView under = Look(30000, 3000, ground - 50, 0, 2);
    count(under, true); // the tiles around the eye are known from here on
    EXPECT_EQ(count(under, true), count(under, false));
    const TTerrainView over = Look(30000, 3000, ground + 400, 0, 2);
    EXPECT_LT(count(over, true), count(over, false));
    // The same place seen with parallel rays: the horizon around the eye says nothing.
    camera.CameraStyle = csOrthogonal;
    camera.SceneScale = 1.0f / 20000;
    const TTerrainView parallel = Look(30000, 3000, 1200, 0, 2);
    ASSERT_FALSE(parallel.Perspective);
    ASSERT_GT(count(parallel, false), 0);
    EXPECT_EQ(count(parallel, true), count(parallel, false));
    camera.CameraStyle = csPerspective;
    // With a hole in the view a ray may pass under the ground without crossing it.
    source.HoleFrom = 640;
    source.HoleTo = 704;
    source.MarkDirty();
    const TTerrainView holed = Look(30000, 3000, ground + 400, 0, 2);
    count(holed, true); // the stale tiles are fetched again
    EXPECT_EQ(count(holed, true), count(holed, false));
}

TEST_F(TerrainRendererTest, TheFogRelaxesThePrecisionOnlyWhereItHidesTheGround) {
    // The same hills seen through fog or none: fog beginning at the eye takes fewer triangles;
    // fog that begins beyond the view, or none at all, changes nothing; fog settings that make
    // no sense (empty, reversed, not numbers, endless) change nothing either and do not blow up.
    Settings(0, 5, 1000000);
    TTerrainView view = Look(30000, 3000, 1500, 0, 6);
    auto triangles = [&](float start, float end) {
        view.FogStart = start;
        view.FogEnd = end;
        terrain.BuildFrame(view);
        terrain.FrameDone();
        return terrain.LastTriangleCount();
    };
    const int clear = triangles(0, 0);
    ASSERT_GT(clear, 1000);
    EXPECT_LT(triangles(0, 20000), clear * 7 / 10);
    EXPECT_EQ(triangles(200000, 300000), clear);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const std::pair<float, float> senseless[] = {{5000, 5000}, {20000, 0}, {nan, 20000}, {0, nan},
                                                 {-inf, inf},  {0, inf},   {inf, inf},   {-inf, -inf}};
    for (auto [start, end] : senseless) EXPECT_EQ(triangles(start, end), clear) << start << " to " << end;
    // Fog can only make fewer: however thick, never more than without it, and at most so
    // much coarser that something is still drawn.
    const int thick = triangles(0, 1);
    EXPECT_LE(thick, clear);
    EXPECT_GT(thick, 0);
    terrain.FogRelaxesPrecision = false;
    EXPECT_EQ(triangles(0, 20000), clear);
}

} // namespace

TEST(TerrainPreparedFrameTest, APreparedFrameIsDrawnAsBuiltUnlessTheViewOrTheSettingsChanged) {
    TFunctionSource source;
    TGLTerrainRenderer terrain;
    terrain.SetHeightDataSource(&source);
    terrain.SetTileSize(64);
    terrain.Scale.SetVector(100, 100, 50);
    terrain.Position.SetPoint(-51200, -51200, 0);
    terrain.QualityDistance = 3000;
    terrain.CLODPrecision = 5;
    TGLCamera camera;
    camera.DepthOfView = 80000;
    camera.FocalLength = 7.0f / 60 * 768;
    camera.Up.SetVector(0, 0, 1);
    camera.Position.SetPoint(3000, 3000, 800);
    camera.Direction.SetVector(1, 0.2f, -0.1f);
    const TTerrainView view = TerrainViewFromCamera(camera, 1024, 768);
    auto indices = [](const std::vector<TTerrainDrawTile>& frame) {
        std::vector<std::pair<const TTerrainTile*, std::vector<uint32_t>>> all;
        for (const TTerrainDrawTile& d : frame) all.push_back({d.Tile, d.Indices});
        return all;
    };
    const auto built = indices(terrain.BuildFrame(view));
    ASSERT_FALSE(built.empty());

    // Prepared, then asked for with the same view: the same triangles, not built again.
    terrain.PrepareFrame(view);
    const unsigned frames = terrain.FramesBuilt();
    EXPECT_EQ(indices(terrain.BuildFrame(view)), built);
    EXPECT_EQ(terrain.FramesBuilt(), frames);
    // Once only: the next frame is built anew.
    terrain.BuildFrame(view);
    EXPECT_EQ(terrain.FramesBuilt(), frames + 1);

    // Another view, other settings, or tiles let go in between: built anew.
    TTerrainView moved = view;
    moved.Eye.x += 1;
    const std::function<void()> changes[] = {
        [&] { terrain.PrepareFrame(moved); },
        [&] {
            terrain.PrepareFrame(view);
            terrain.CLODPrecision = 3;
        },
        [&] {
            terrain.PrepareFrame(view);
            terrain.Position.SetPoint(-51200, -51100, 0);
        },
        [&] {
            terrain.PrepareFrame(view);
            terrain.FrameDone();
        },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        changes[i]();
        const unsigned before = terrain.FramesBuilt();
        terrain.BuildFrame(view);
        EXPECT_EQ(terrain.FramesBuilt(), before + 1);
    }
    terrain.SetHeightDataSource(nullptr);
}
