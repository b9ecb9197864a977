// World steps per second, headless: a duel of two airplanes and a hundred airplanes flying
// straight over the desert, with ground checks on the terrain's heights.

#include "core/DataPaths.h"
#include "core/GameEngineObject.h"
#include "engine/base/FileService.h"
#include "engine/terrain/HeightTileFileHDS.h"
#include "engine/terrain/TerrainHeight.h"
#include "world/DravexEngine.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// The world with the game's terrain, loaded with n airplanes in rows 300 units apart.
struct TBenchWorld {
    TGLHeightTileFileHDS HeightSource;
    TTerrainHeight Terrain;
    TDravexEngine World;

    explicit TBenchWorld(int airplanes) {
        InstallDataFolderHooks(DRAVEX_GAME_DIR);
        HeightSource.SetHTFFileName(FindFileInPaths("desert.htf", DataFolderList(DRAVEX_GAME_DIR)));
        HeightSource.SetMaxPoolSize(DesertTilePoolBytes);
        PlaceAsDesert(Terrain, &HeightSource);
        TDVScene scene;
        scene.TerrainRenderer = &Terrain;
        World.SetScene(scene);
        World.Options.Lines = {"Speed=0", "Difficulty=2"};
        World.ApplyOptions();
        std::string mission = "team:Name=Player\nteam:Name=Enemies\n";
        for (int i = 0; i < airplanes; ++i) {
            const std::string type = i % 2 == 0 ? "Kestrel.type" : "Vulture.type";
            mission += "airplane:Type=" + type +
                       ",Name=" + (i == 0 ? std::string("Player") : "A" + std::to_string(i)) +
                       ",Team=" + std::to_string(i % 2) + ",\"Position=" + std::to_string((i % 10) * 300) +
                       "," + std::to_string((i / 10) * 300) + ",1500\",\"Velocity=250,0,0\"\n";
        }
        TStringList lines(SplitLines(mission));
        World.LoadFromStrings(lines);
        World.Start();
    }
    ~TBenchWorld() {
        World.Clear();
        World.SetScene(TDVScene{});
    }
};

void WorldSteps(benchmark::State& state) {
    TBenchWorld bench(static_cast<int>(state.range(0)));
    for (int i = 0; i < 10; ++i) bench.World.Progress(0.01); // tiles in memory
    for (auto _ : state) bench.World.Progress(0.01);
    if (bench.World.MobileCount() != state.range(0)) state.SkipWithError("an airplane left the world");
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(WorldSteps)->Arg(2)->Arg(100)->Unit(benchmark::kMicrosecond);
