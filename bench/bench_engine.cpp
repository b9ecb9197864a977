// One step of the engine loop with a crowded sky: 200 airplane-sized mobiles in the
// Mobile group and 2,000 rounds in the Ammo group.

#include "core/Controler.h"
#include "core/GameEngine.h"
#include "engine/base/RandomGenerator.h"

#include <benchmark/benchmark.h>

namespace {

// Populate fills an engine from a fixed random seed and records each mobile with its starting
// position; BM_EngineStep then times steps of 0.01 s and uses that list to put the crowd back at
// intervals. The list holds plain pointers, so the reset relies on the mobiles outliving the
// steps.
void Populate(TGameEngine& engine, std::vector<std::pair<TMobile*, TVector>>& start) {
    TRandomGenerator random(1234);
    // Centred on zero: for a Random() of 0 to 1, spread(1000) gives -500 to 500, so the heights
    // below run from 500 to 1500.
    auto spread = [&](float size) { return static_cast<float>((random.Random() - 0.5) * size); };
    for (int i = 0; i < 200; ++i) {
        auto* airplane = new TMobile(&engine);
        auto* volume = new TCollisionVolume(airplane);
        volume->CollisionType = ctMobile;
        volume->SetSize(VectorMake(8, 8, 3));
        airplane->Position = PointMake(spread(20000), spread(20000), 1000 + spread(1000));
        airplane->SetVelocity(VectorMake(spread(400), spread(400), spread(50)));
        start.emplace_back(airplane, airplane->Position);
    }
    for (int i = 0; i < 2000; ++i) {
        auto* round = new TMobile(&engine);
        auto* volume = new TCollisionVolume(round);
        volume->CollisionType = ctAmmo;
        volume->SetSize(VectorMake(0.5f, 0.5f, 0.5f));
        (new TControlerGravity)->SetControlled(round);
        round->Position = PointMake(spread(20000), spread(20000), 1000 + spread(1000));
        round->SetVelocity(VectorMake(spread(2000), spread(2000), spread(100)));
        start.emplace_back(round, round->Position);
    }
}

void BM_EngineStep(benchmark::State& state) {
    TGameEngine engine;
    std::vector<std::pair<TMobile*, TVector>> start;
    Populate(engine, start);
    engine.Start();
    int steps = 0;
    for (auto _ : state) {
        engine.Progress(0.01);
        // 1,000 steps are ten simulated seconds, in which a round at 1,000 units a second along
        // one axis would cover 10,000 units, half the starting square's side.
        if (++steps == 1000) {
            // Keep the crowd together so that every batch of steps does comparable work.
            state.PauseTiming();
            for (auto& [mobile, position] : start) mobile->Position = position;
            steps = 0;
            state.ResumeTiming();
        }
    }
    state.counters["mobiles"] = engine.MobileCount();
}
BENCHMARK(BM_EngineStep)->Unit(benchmark::kMicrosecond);

} // namespace
