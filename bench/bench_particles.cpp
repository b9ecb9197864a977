// Frames per second of the reference scene with 2,000 live smoke and fire particles, and
// the particle renderer's sorting time per frame (llvmpipe without a display).
#include "demos/ParticleDemoEffects.h"
#include "demos/SceneDemo.h"
#include "engine/base/RandomGenerator.h"
#include "engine/gl/OrvaneBuffer.h"
#include "engine/platform/PlatformWindow.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <memory>

namespace {

// Fills a manager with n particles of ages spread over its life, scattered over a square
// of spread units around the scene's centre (as a battle scatters its smoke and fires).
void Populate(TGLParticleFXManager& m, int n, double maxAge, float spread) {
    TRandomGenerator r(11);
    m.ClearParticles();
    for (int i = 0; i < n; ++i) {
        TGLParticle* p = m.CreateParticle();
        p->Position =
            PointMake(static_cast<float>(r.Random() - 0.5) * spread,
                      static_cast<float>(r.Random() - 0.5) * spread, static_cast<float>(r.Random()) * 60);
        p->CreationTime = -(0.05 + r.Random() * maxAge * 0.9);
    }
    m.DoProgress({0, 0}); // the manager's time: 0
}

void RenderParticles(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    TWindowSettings settings;
    settings.Width = static_cast<int>(state.range(0));
    settings.Height = static_cast<int>(state.range(1));
    TPlatformWindow window(settings);
    auto scene = std::make_unique<TReferenceScene>();
    auto effects = std::make_unique<TReferenceEffects>(*scene, nullptr, 0);
    effects->Flash->SetRenderer(nullptr);
    effects->Sparks->SetRenderer(nullptr);
    Populate(*effects->Main.Smoke, 1000, 5, 1500);
    Populate(*effects->Main.Fire, 1000, 0.5, 1500);
    auto viewer = std::make_unique<TOrvaneViewer>();
    scene->SetupBuffer(viewer->Buffer);
    viewer->Width = window.Width();
    viewer->Height = window.Height();
    scene->Camera->FocalLength = 7.0f / 60 * viewer->Height;
    float angle = 0;
    double sortTotal = 0;
    // The first frames upload the atlas and have the driver compile its programs.
    for (int i = 0; i < 5; ++i) {
        viewer->Render();
        window.SwapBuffers();
    }
    glFinish();
    for (auto _ : state) {
        scene->SetOrbitAngle(angle += 0.5f);
        viewer->Render();
        window.SwapBuffers();
        glFinish();
        sortTotal += effects->Renderer->LastSortTime();
    }
    double frames = static_cast<double>(state.iterations());
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["sort_ms"] = frames > 0 ? sortTotal / frames : 0;
    state.counters["particles"] = effects->Renderer->LastParticleCount();
    viewer.reset();
    effects.reset();
    scene.reset();
}

} // namespace

BENCHMARK(RenderParticles)
    ->Args({1024, 768})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->MinTime(3);
