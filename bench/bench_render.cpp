// Frames per second of the reference scene under the GL driver (llvmpipe without a display).
#include "demos/SceneDemo.h"
#include "engine/gl/OrvaneBuffer.h"
#include "engine/platform/PlatformWindow.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <memory>

namespace {

// Draws the scene in a window of the size given by the two arguments, turning the camera's orbit a
// little before each frame, and reports the frame rate and a triangle count. The window comes
// first because it brings the GL context that rendering needs.
void RenderReferenceScene(benchmark::State& state) {
    // Without a display, SDL's offscreen driver gives Mesa's llvmpipe through EGL.
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    TWindowSettings settings;
    settings.Width = static_cast<int>(state.range(0));
    settings.Height = static_cast<int>(state.range(1));
    TPlatformWindow window(settings);
    auto scene = std::make_unique<TReferenceScene>();
    auto viewer = std::make_unique<TOrvaneViewer>();
    scene->SetupBuffer(viewer->Buffer);
    viewer->Width = window.Width();
    viewer->Height = window.Height();
    // Proportional to the height, 89.6 at 768 and 56 at 480, so both sizes show the same vertical
    // extent.
    scene->Camera->FocalLength = 7.0f / 60 * viewer->Height;
    float angle = 0;
    for (auto _ : state) {
        scene->SetOrbitAngle(angle += 0.5f);
        viewer->Render();
        window.SwapBuffers();
        // Waits until GL has finished drawing; otherwise an iteration could end with its work
        // still queued.
        glFinish();
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["triangles"] = static_cast<double>(viewer->Buffer.Renderer().TriangleCount());
    // Released by hand while the window, and its context, still exist.
    viewer.reset();
    scene.reset();
}

} // namespace

BENCHMARK(RenderReferenceScene)
    ->Args({1024, 768})
    ->Args({640, 480})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
