// Heap allocations (calls of operator new) once warmed up: in a world step of eight airplanes
// over the desert, and in a particle frame of the reference scene's effects with 2,000 live
// smoke and fire particles (progression of the scene, its managers and sources, and the
// renderer's gathering, sorting and triangles). Both counts must be 0. With
// DRAVEX_ALLOC_ABORT=1 the first counted allocation aborts, for a debugger's backtrace.

#include "core/DataPaths.h"
#include "core/GameEngineObject.h"
#include "demos/ParticleDemoEffects.h"
#include "demos/SceneDemo.h"
#include "engine/base/FileService.h"
#include "engine/base/RandomGenerator.h"
#include "engine/scene/Camera.h"
#include "world/DVScene.h"
#include "world/DravexEngine.h"

#include "BenchWorld.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

namespace {

std::atomic<long long> Allocations{0};
std::atomic<bool> Counting{false};
const bool AbortOnAllocation = std::getenv("DRAVEX_ALLOC_ABORT") != nullptr;

void Count() {
    Allocations.fetch_add(1, std::memory_order_relaxed);
    if (AbortOnAllocation && Counting.load(std::memory_order_relaxed)) std::abort();
}

} // namespace

void* operator new(std::size_t size) {
    Count();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    Count();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

void WorldStepAllocations(benchmark::State& state) {
    // Eight airplanes of both teams in rows of four, 400 units apart.
    TBenchWorld bench(8, false, 4, 400);
    // The ground's tiles along the airplanes' way in memory (reading a tile from the file the
    // first time is loading, not stepping), then fifteen seconds of flight.
    for (float x = -2000; x < 40000; x += 50)
        for (float y = -1000; y < 1500; y += 50) bench.Terrain.InterpolatedHeight(PointMake(x, y, 0));
    for (int i = 0; i < 1500; ++i) bench.World.Progress(0.01);
    const long long before = Allocations.load();
    long long steps = 0;
    Counting = true;
    for (auto _ : state) {
        bench.World.Progress(0.01);
        ++steps;
    }
    Counting = false;
    const double counted = static_cast<double>(Allocations.load() - before);
    state.counters["new_per_step"] = steps ? counted / static_cast<double>(steps) : 0;
    state.counters["new_total"] = counted;
}

// The reference scene's effects and forty burning fire sources spread over the scene (as the
// world makes them for debris), which keep about 2,000 smoke and fire particles alive, seen by
// the orbiting camera: no GL, only the model's side of a frame.
void ParticleFrameAllocations(benchmark::State& state) {
    TReferenceScene scene;
    TReferenceEffects effects(scene, nullptr, 0);
    TRandomGenerator random(11);
    for (int i = 0; i < 40; ++i) {
        auto* cube = scene.Scene.Objects().AddNewChild<TGLDummyCube>();
        cube->Position.SetPoint(static_cast<float>(random.Random() - 0.5) * 1500,
                                static_cast<float>(random.Random() - 0.5) * 1500,
                                static_cast<float>(random.Random()) * 60);
        auto* smoke = cube->Effects.AddNew<TGLSourcePFXEffect>();
        smoke->SetManager(effects.Main.Smoke.get());
        smoke->PositionDispersion = 2;
        smoke->VelocityDispersion = 8;
        smoke->SetParticleInterval(0.3);
        auto* fire = cube->Effects.AddNew<TGLSourcePFXEffect>();
        fire->SetManager(effects.Main.Fire.get());
        fire->PositionDispersion = 1;
        fire->VelocityDispersion = 6;
        fire->SetParticleInterval(0.015);
    }
    double time = 0;
    float angle = 0;
    auto frame = [&] {
        time += 1.0 / 60;
        scene.Scene.DoProgress({1.0 / 60, time});
        TGLParticleFXManager* managers[] = {effects.Main.Smoke.get(), effects.Main.Fire.get(),
                                            effects.Main.Dust.get(), effects.Flash.get(),
                                            effects.Sparks.get()};
        for (TGLParticleFXManager* m : managers) m->DoProgress({1.0 / 60, time});
        scene.SetOrbitAngle(angle += 0.5f);
        TGLParticleFXRenderer::TFrameSettings settings;
        settings.View = scene.Camera->ViewMatrix();
        settings.PixelsPerUnit = 700; // as a 1024 x 768 view: the soft sprites' coverage is summed
        settings.Fog = true;
        settings.FogStart = TReferenceScene::FogStart;
        settings.FogEnd = TReferenceScene::FogEnd;
        benchmark::DoNotOptimize(effects.Renderer->BuildFrame(settings).data());
    };
    for (int i = 0; i < 600; ++i) frame(); // ten seconds: the smoke's whole life
    const long long before = Allocations.load();
    long long frames = 0;
    Counting = true;
    for (auto _ : state) {
        frame();
        ++frames;
    }
    Counting = false;
    const double counted = static_cast<double>(Allocations.load() - before);
    state.counters["new_per_frame"] = frames ? counted / static_cast<double>(frames) : 0;
    state.counters["new_total"] = counted;
    state.counters["particles"] = effects.ParticleCount();
}

} // namespace

// A minute of flight after the warm-up (the airplanes stay over the tiles read).
BENCHMARK(WorldStepAllocations)->Unit(benchmark::kMicrosecond)->Iterations(6000);
BENCHMARK(ParticleFrameAllocations)->Unit(benchmark::kMicrosecond)->Iterations(3000);
