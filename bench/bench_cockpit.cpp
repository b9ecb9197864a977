// Frames per second of the cockpit view at 1024 x 768 under the GL driver (llvmpipe without a
// display): the player's Kestrel of the gunnery mission over the desert, its nearest target
// marked and the others on the radar, drawn with the head-up display (argument 1) and without
// it (0). The difference is what the instruments, the gun's reticle and their texts cost.
#include "core/DataPaths.h"
#include "engine/gl/OrvaneBuffer.h"
#include "engine/platform/PlatformWindow.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Orvane.h"
#include "engine/scene/SceneObject.h"
#include "engine/terrain/TerrainHeight.h"
#include "engine/terrain/TerrainRenderer.h"
#include "frontend/ToolBox.h"
#include "game/GameSetUp.h"
#include "scenery/DesertWorld.h"
#include "world/DVAirplane.h"
#include "world/DVEquipment.h"
#include "world/DravexEngine.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <memory>

namespace {

void RenderCockpit(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    const std::string data = DRAVEX_GAME_DIR;
    if (!TDesertWorld::Available(data)) {
        state.SkipWithError("no desert in the game folder");
        return;
    }
    const bool hud = state.range(0) != 0;
    TWindowSettings settings;
    settings.Width = 1024;
    settings.Height = 768;
    TPlatformWindow window(settings);
    InstallDataFolderHooks(data);

    // The game's scene as the window builds it: desert, sun, the world's roots.
    auto scene = std::make_unique<TOrvane>();
    TGLBaseSceneObject& root = scene->Objects();
    auto desert = std::make_unique<TDesertWorld>(root, data);
    desert->Overlay = false;
    desert->ApplyQuality(1);
    AddDesertSun(root);
    auto* rootCube = root.AddNewChild<TGLDummyCube>();
    auto* sortedRoot = root.AddNewChild<TGLDummyCube>();
    auto* proxies = root.AddNewChild<TGLDummyCube>();
    proxies->Visible = false;
    auto* camera = root.AddNewChild<TGLCamera>();
    camera->DepthOfView = 80000;
    camera->CameraStyle = csInfinitePerspective;
    TTerrainHeight heights;
    heights.SetPosition(desert->Terrain->Position.AsVector());
    heights.SetScale(desert->Terrain->Scale.AsVector());
    heights.SetTileSize(desert->Terrain->TileSize());
    heights.SetHeightDataSource(&desert->HTF);
    auto viewer = std::make_unique<TOrvaneViewer>();
    viewer->SetCamera(camera);
    desert->Install(viewer->Buffer);
    viewer->Width = window.Width();
    viewer->Height = window.Height();
    camera->FocalLength = 7.0f / 60 * viewer->Height;
    auto toolBox = std::make_unique<TDMToolBox>();

    auto world = std::make_unique<TDravexEngine>();
    TDVScene parts;
    parts.MaterialLibrary = &desert->Materials;
    parts.TerrainRenderer = &heights;
    parts.RootCube = rootCube;
    parts.SortedRootCube = sortedRoot;
    parts.ProxyRoot = proxies;
    parts.RenderTopView = [&](const std::string& file, int size, float& inverseRadius) {
        return toolBox->RenderTopView(file, size, inverseRadius);
    };
    SetUpGameWorld(*world, parts);
    world->LoadMission("Gunnery.mis");
    world->Start();
    auto* player = dynamic_cast<TDVAirplane*>(world->FindMobile("Player"));
    if (!player) {
        state.SkipWithError("no player in Gunnery.mis");
        return;
    }
    player->TargetNearestEnemy();
    // The top views are made after the steps, as in the game.
    for (int i = 0; i < 2; ++i) world->Progress(0.01);
    world->Effects().PreparePanelPictures();

    // The cockpit: the camera in the player's seat, the own airplane hidden, the HUD last.
    player->Visual()->Visible = false;
    camera->Position.SetVector(player->Position);
    camera->Direction.SetVector(player->Direction);
    camera->Up.SetVector(player->Up);
    viewer->Buffer.WrapUpRendering = [&](TOrvaneBuffer&, TRenderContextInfo& info) {
        if (hud) player->RenderHUD(TDVRenderInfo{info.ViewPortWidth, info.ViewPortHeight, camera});
    };
    for (auto _ : state) {
        viewer->Render();
        window.SwapBuffers();
        glFinish();
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    viewer->Buffer.WrapUpRendering = nullptr;
    world->Clear();
    world.reset();
    toolBox.reset();
    viewer.reset();
    desert.reset();
    scene.reset();
}

} // namespace

// 0: the view alone, 1: with the head-up display. The CPU column is the whole process's time
// per frame, the driver's rasterizer threads included.
BENCHMARK(RenderCockpit)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->MinTime(3);
