// Frames per second of a dogfight as the game draws it, under the GL driver (llvmpipe without
// a display) at 1024 x 768: eight airplanes with their engines' smoke trails over the desert,
// two of them burning, an explosion with burning debris every eight seconds, seen from the
// chase camera behind the player, with the game's "TerrainQuality" and "Particles" at Normal
// and the scene at 100 % (RenderDogfight/100) or at the game's default "RenderScale", Auto,
// kept by the frames' real times (RenderDogfight/0). Frames advance the game by 1/30 s each,
// as --screenshot runs do, and each run measures the same number of them: every run draws the
// same frames of the fight, whatever the machine's speed (the smoke thickens as it goes on).
// DRAVEX_BENCH_SCREENSHOT=FILE saves the last frame as PNG, to look at.

#include "core/DataPaths.h"
#include "engine/base/Cadencer.h"
#include "engine/base/FileService.h"
#include "engine/base/Image.h"
#include "engine/gl/MemoryViewer.h"
#include "engine/gl/OrvaneBuffer.h"
#include "engine/gl/RenderScaleControl.h"
#include "engine/particles/ParticleFX.h"
#include "engine/particles/ParticleManagers.h"
#include "engine/platform/PlatformWindow.h"
#include "engine/scene/Orvane.h"
#include "engine/terrain/TerrainHeight.h"
#include "engine/terrain/TerrainRenderer.h"
#include "frontend/GameWindow.h"
#include "game/GameSetUp.h"
#include "scenery/DesertWorld.h"
#include "world/DVAirplane.h"
#include "world/DVScene.h"
#include "world/DravexEngine.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The main form's scene around the world, as the game window builds it.
struct TDogfight {
    TOrvane Scene;
    TOrvaneViewer Viewer;
    std::unique_ptr<TDesertWorld> Desert;
    TTerrainHeight Heights;
    TGLParticleFXRenderer* Particles = nullptr;
    TGLCadencer Cadencer;
    double Clock = 0;
    std::unique_ptr<TMainParticleManagers> Managers;
    std::unique_ptr<TOrvaneCamBuffer> CamBuffer;
    std::unique_ptr<TDravexEngine> World;
    TFrameAccumulator Accumulator;
    double NextExplosion = 0;

    explicit TDogfight(const std::string& data) {
        InstallDataFolderHooks(data);
        Cadencer.Mode = cmManual;
        Cadencer.SetClock([this] { return Clock; });
        World = std::make_unique<TDravexEngine>();
        World->Settings().SetOptions(
            TStringList{"Speed=0", "Difficulty=2", "TerrainQuality=1", "Particles=1"});
        World->ApplyOptions();

        TGLBaseSceneObject& root = Scene.Objects();
        Desert = std::make_unique<TDesertWorld>(root, data);
        Desert->Overlay = false;
        Desert->ApplyQuality(1);
        AddDesertSun(root);
        auto* rootCube = root.AddNewChild<TGLDummyCube>();
        auto* sortedRoot = root.AddNewChild<TGLDummyCube>();
        sortedRoot->ObjectsSorting = osRenderFarthestFirst;
        Particles = root.AddNewChild<TGLParticleFXRenderer>();
        Particles->ZSortAccuracy =
            static_cast<TPFXSortAccuracy>(World->Effects().SceneQuality.ParticleZSortAccuracy);
        Particles->ZMaxDistance = World->Effects().SceneQuality.ParticleZMaxDistance;
        auto* proxies = root.AddNewChild<TGLDummyCube>();
        proxies->Visible = false;
        Heights.SetPosition(Desert->Terrain->Position.AsVector());
        Heights.SetScale(Desert->Terrain->Scale.AsVector());
        Heights.SetTileSize(Desert->Terrain->TileSize());
        Heights.SetHeightDataSource(&Desert->HTF);
        Cadencer.SetScene(&Scene);
        Managers = std::make_unique<TMainParticleManagers>(CreateMainParticleManagers(&Cadencer, Particles));
        Desert->Install(Viewer.Buffer);
        CamBuffer = std::make_unique<TOrvaneCamBuffer>(Viewer.Buffer);

        TDVScene scene;
        scene.MaterialLibrary = &Desert->Materials;
        scene.TerrainRenderer = &Heights;
        scene.Cadencer = &Cadencer;
        scene.RootCube = rootCube;
        scene.SortedRootCube = sortedRoot;
        scene.ProxyRoot = proxies;
        scene.ParticleRenderer = Particles;
        scene.SmokeManager = Managers->Smoke.get();
        scene.FireManager = Managers->Fire.get();
        scene.DustManager = Managers->Dust.get();
        SetUpGameWorld(*World, scene);
        Cadencer.OnProgress = [this](TGLCadencer&, double deltaTime, double) {
            Accumulator.Advance(deltaTime, [this] { World->Progress(TFrameAccumulator::StepTime); });
        };

        // Eight airplanes flying east in a loose gaggle ahead of the player's chase camera.
        std::string mission = "team:Name=Player\nteam:Name=Red\n";
        const int offsets[8][3] = {{0, 0, 0},      {260, 90, 30},  {420, -120, -20}, {600, 40, 60},
                                   {780, -60, 10}, {950, 160, 80}, {1150, -200, 40}, {1400, 20, -30}};
        for (int i = 0; i < 8; ++i) {
            const std::string type = i % 2 == 0 ? "Kestrel.type" : "Vulture.type";
            mission += "airplane:Type=" + type +
                       ",Name=" + (i == 0 ? std::string("Player") : "A" + std::to_string(i)) +
                       ",Team=" + std::to_string(i % 2) +
                       ",Throttle=0.9,\"Position=" + std::to_string(offsets[i][0] - 3000) + "," +
                       std::to_string(offsets[i][1]) + "," + std::to_string(900 + offsets[i][2]) +
                       "\",\"Velocity=230,0,0\"\n";
        }
        TStringList lines(SplitLines(mission));
        World->LoadFromStrings(lines);
        TDVViewerCam* cam = World->AddViewerCam();
        cam->SetBuffer(CamBuffer.get());
        cam->Mobile = "Player";
        cam->Mode = cmChase;
        World->Start();
        World->Progress(0.01);
        // Two of them burning, and kept alive while they burn.
        for (const char* name : {"A3", "A6"}) {
            auto* airplane = static_cast<TDVAirplane*>(World->FindMobile(name));
            airplane->Hull = 1e9f;
            airplane->TakeDamage(airplane->Position, 0, 1e9f); // a heavy hit: it catches fire
            airplane->Hull = 1e9f;
            airplane->FireIntensity = 1;
        }
    }
    ~TDogfight() {
        World->Clear();
        World.reset();
    }

    void Frame(int width, int height) {
        Clock += 1.0 / 30;
        if (Clock >= NextExplosion) {
            // Where the gaggle flies, ahead of the camera.
            const TMobile* target = World->FindMobile("A4");
            World->Effects().Explosion(target->Position, 10, 10);
            NextExplosion = Clock + 8;
        }
        Cadencer.Progress();
        Viewer.Width = width;
        Viewer.Height = height;
        Viewer.Render();
    }
};

void RenderDogfight(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    const std::string data = DRAVEX_GAME_DIR;
    if (!TDesertWorld::Available(data)) {
        state.SkipWithError("no desert in the game folder");
        return;
    }
    // One window and one fight for every run of the benchmark: the fonts the overlay draws
    // with keep their textures in the context they were first drawn in.
    static std::unique_ptr<TPlatformWindow> window;
    static std::unique_ptr<TDogfight> fight;
    if (!window) {
        TWindowSettings settings;
        settings.Width = 1024;
        settings.Height = 768;
        window = std::make_unique<TPlatformWindow>(settings);
        fight = std::make_unique<TDogfight>(data);
        // Two seconds of the fight before measuring: trails at length, pictures uploaded.
        for (int i = 0; i < 60; ++i) {
            fight->Frame(window->Width(), window->Height());
            window->SwapBuffers();
        }
    }
    // The scale as the game keeps it: the control sees each frame's real time.
    TRenderScaleControl scale;
    scale.SetPercent(static_cast<int>(state.range(0)));
    double seconds = 0, scaleSum = 0;
    auto frame = [&] {
        const auto start = std::chrono::steady_clock::now();
        fight->Viewer.Buffer.RenderScale = scale.Frame(seconds);
        fight->Frame(window->Width(), window->Height());
        window->SwapBuffers();
        glFinish();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    // 150 frames (some five seconds) for the control to settle, outside the measurement.
    if (scale.Automatic())
        for (int i = 0; i < 150; ++i) frame();
    for (auto _ : state) {
        frame();
        scaleSum += fight->Viewer.Buffer.RenderScale;
    }
    fight->Viewer.Buffer.RenderScale = 1;
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["scale"] = state.iterations() > 0 ? scaleSum / static_cast<double>(state.iterations()) : 1;
    state.counters["particles"] = fight->Particles->LastParticleCount();
    // The soft particles' fill, in views covered.
    state.counters["smoke_views"] = fight->Particles->LastSoftCoverage() / (1024.0 * 768);
    state.counters["triangles"] = static_cast<double>(fight->Viewer.Buffer.Renderer().TriangleCount());
    if (const char* file = std::getenv("DRAVEX_BENCH_SCREENSHOT")) {
        fight->Frame(window->Width(), window->Height()); // read before any swap
        SaveBytesToFile(file, EncodePNG(ReadFramebufferImage(window->Width(), window->Height())));
    }
}

} // namespace

BENCHMARK(RenderDogfight)
    ->Arg(100)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(150);
