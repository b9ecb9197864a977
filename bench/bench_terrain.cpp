// The ground height query that the world, the pilots and the cameras ask several times per
// step, with its tile pooled; and decoding one tile of the desert.

#include "engine/base/FileService.h"
#include "engine/terrain/HeightTileFile.h"
#include "engine/terrain/HeightTileFileHDS.h"
#include "engine/terrain/TerrainHeight.h"

#include <benchmark/benchmark.h>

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

} // namespace
