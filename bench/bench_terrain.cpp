// The ground height query that the world, the pilots and the cameras ask several times per
// step, with its tile pooled; decoding one tile of the desert; and the level-of-detail build of
// a frame (no GL), with and without leaving out the hidden ground.

#include "engine/base/FileService.h"
#include "engine/scene/Camera.h"
#include "engine/terrain/HeightTileFile.h"
#include "engine/terrain/HeightTileFileHDS.h"
#include "engine/terrain/TerrainHeight.h"
#include "engine/terrain/TerrainRenderer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace {

const std::string kDesert = std::string(DRAVEX_GAME_DIR) + "/Terrains/desert.htf";

struct TGameTerrain {
    TGLHeightTileFileHDS source;
    TTerrainHeight terrain;
    TGameTerrain() {
        source.SetHTFFileName(kDesert);
        source.SetMaxPoolSize(DesertTilePoolBytes);
        PlaceAsDesert(terrain, &source);
    }
};

// An airplane flying over one tile: every query finds the tile at the front of the pool.
void BM_GroundHeightPooled(benchmark::State& state) {
    TGameTerrain t;
    float x = 120, y = -340;
    t.terrain.InterpolatedHeight(PointMake(x, y, 0));
    for (auto _ : state) {
        x += 0.37f;
        if (x > 3000) x = 120;
        benchmark::DoNotOptimize(t.terrain.InterpolatedHeight(PointMake(x, y, 0)));
    }
}
BENCHMARK(BM_GroundHeightPooled);

// Eight pilots spread over the map, each asking in turn: the pooled tile is rarely the first.
void BM_GroundHeightEightPilots(benchmark::State& state) {
    TGameTerrain t;
    const float xs[8] = {0, 9000, -20000, 31000, 4000, -7000, 15000, -40000};
    const float ys[8] = {0, 3000, 12000, -25000, 44000, -9000, 20000, 1000};
    for (int i = 0; i < 8; ++i) t.terrain.InterpolatedHeight(PointMake(xs[i], ys[i], 0));
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.terrain.InterpolatedHeight(PointMake(xs[i], ys[i], 0)));
        i = (i + 1) & 7;
    }
}
BENCHMARK(BM_GroundHeightEightPilots);

// Decoding one 65 x 65 tile of the desert (two tiles in turn, so none is reused).
void BM_DecodeTile(benchmark::State& state) {
    THeightTileFile file(kDesert);
    int k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(file.GetTile(k ? 512 : 448, 512));
        k ^= 1;
    }
}
BENCHMARK(BM_DecodeTile);

// The triangles of a frame at "TerrainQuality" Normal at 1024 x 768: a slow flight north-east at
// 300 units above the ground looking 4 degrees down (as bench_terrain_render), or low along the
// mesas at 120 units, 200 frames in a loop. The argument: whether the ground hidden by nearer ground is left
// out.
void BM_BuildFrame(benchmark::State& state, float startX, float startY, float above) {
    TGLHeightTileFileHDS source;
    source.SetHTFFileName(kDesert);
    source.SetMaxPoolSize(DesertTilePoolBytes);
    TTerrainHeight height;
    PlaceAsDesert(height, &source);
    TGLTerrainRenderer terrain;
    terrain.Position.SetPoint(DesertPosition.x, DesertPosition.y, DesertPosition.z);
    terrain.Scale.SetVector(DesertScale.x, DesertScale.y, DesertScale.z);
    terrain.SetTileSize(DesertTileSize);
    terrain.SetHeightDataSource(&source);
    terrain.TilesPerTexture = 16;
    terrain.QualityStyle = hrsTesselated;
    terrain.QualityDistance = 7000;
    terrain.CLODPrecision = 5;
    terrain.MaxCLODTriangles = 150000;
    terrain.OcclusionCulling = state.range(0) != 0;
    TGLCamera camera;
    camera.Up.SetVector(0, 0, 1);
    camera.FocalLength = 7.0f / 60 * 768;
    camera.DepthOfView = 82000;
    long long triangles = 0;
    int frame = 0;
    for (auto _ : state) {
        // The same 200 frames over and over, whatever the number of iterations.
        const float x = startX + 20.0f * static_cast<float>(frame % 200),
                    y = startY + 12.0f * static_cast<float>(frame % 200);
        ++frame;
        camera.Position.SetPoint(x, y, height.InterpolatedHeight(PointMake(x, y, 0)) + above);
        camera.Direction.SetVector(std::cos(1.05f) * 0.998f, std::sin(1.05f) * 0.998f, -0.07f);
        TTerrainView view = TerrainViewFromCamera(camera, 1024, 768);
        view.FogStart = 65000;
        view.FogEnd = 80000;
        terrain.BuildFrame(view);
        terrain.FrameDone();
        triangles += terrain.LastTriangleCount();
    }
    state.counters["triangles"] = static_cast<double>(triangles) / static_cast<double>(state.iterations());
    terrain.SetHeightDataSource(nullptr);
}
BENCHMARK_CAPTURE(BM_BuildFrame, Flight, 2000.0f, -3000.0f, 300.0f)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildFrame, LowPass, -22000.0f, -20000.0f, 120.0f)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
