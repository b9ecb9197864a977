// Frames per second of the desert at 1024 x 768 under the GL driver (llvmpipe without a
// display), 300 units above the ground looking at the horizon, for each "TerrainQuality".
#include "engine/gl/OrvaneBuffer.h"
#include "engine/platform/PlatformWindow.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Orvane.h"
#include "engine/terrain/TerrainRenderer.h"
#include "scenery/DesertWorld.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

void RenderDesert(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    const std::string data = DRAVEX_GAME_DIR;
    if (!TDesertWorld::Available(data)) {
        state.SkipWithError("no desert in the game folder");
        return;
    }
    TWindowSettings settings;
    settings.Width = 1024;
    settings.Height = 768;
    TPlatformWindow window(settings);
    auto scene = std::make_unique<TOrvane>();
    auto desert = std::make_unique<TDesertWorld>(scene->Objects(), data);
    auto* camera = scene->Objects().AddNewChild<TGLCamera>();
    camera->Up.SetVector(0, 0, 1);
    auto viewer = std::make_unique<TOrvaneViewer>();
    viewer->SetCamera(camera);
    desert->Install(viewer->Buffer);
    desert->Overlay = false;
    desert->ApplyQuality(static_cast<int>(state.range(0)));
    viewer->Width = window.Width();
    viewer->Height = window.Height();
    camera->FocalLength = 7.0f / 60 * viewer->Height;
    // A slow flight north-east at 300 units above the ground, looking 4 degrees down.
    float x = 2000, y = -3000;
    for (auto _ : state) {
        x += 20, y += 12;
        camera->Position.SetPoint(x, y, desert->GroundHeight(x, y) + 300);
        camera->Direction.SetVector(std::cos(1.05f) * 0.998f, std::sin(1.05f) * 0.998f, -0.07f);
        viewer->Render();
        window.SwapBuffers();
        glFinish();
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["triangles"] = static_cast<double>(desert->Terrain->LastTriangleCount());
    viewer.reset();
    desert.reset();
    scene.reset();
}

} // namespace

// 0 "Low", 1 "Normal", 2 "High". The CPU column is the whole process's CPU time per frame,
// the driver's rasterizer threads included: it shows the work a frame takes even while
// other programs share the cores and stretch the real time.
BENCHMARK(RenderDesert)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->MinTime(3);
