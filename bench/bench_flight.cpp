// Flight model steps: 1,000 airplanes with two engines each, manoeuvring.

#include "core/GameEngine.h"
#include "engine/base/RandomGenerator.h"
#include "flight/Airplane.h"

#include <benchmark/benchmark.h>

namespace {

// Times the flight model by itself: the airplanes are set up once from a fixed seed, then each
// iteration calls their own Progress directly, without starting or stepping the engine they were
// constructed with.
void BM_FlightSteps(benchmark::State& state) {
    TGameEngine engine;
    TRandomGenerator random(42);
    std::vector<TAirplane*> airplanes;
    for (int i = 0; i < 1000; ++i) {
        auto* a = new TAirplane(&engine);
        a->LoadFromStrings(TStringList{
            "Engine0=MaxOutput=900,OutputInertia=300", "Engine1=MaxOutput=900,OutputInertia=300", "Mass=100",
            "LiftPerMSec=0.3", "StallVelocity=80", "StallAngle=0.3", "StallManeuverabilityRatio=0.25",
            "MaxRoll=0.05", "MaxPitch=0.025", "MaxYaw=0.01", "AirFrictionMin=-5", "AirFrictionMax=-2"});
        a->Position = PointMake(static_cast<float>(random.Random() * 50000),
                                static_cast<float>(random.Random() * 50000),
                                static_cast<float>(500 + random.Random() * 3000));
        a->SetVelocity(VectorMake(250, 0, 0));
        // Comes after SetVelocity because it takes the heading from the velocity just set.
        a->AlignToVelocity();
        a->SetThrottle(1);
        // Maps 0 to 1 onto -1 to 1, so 0.25 becomes -0.5. The inputs are not changed again during
        // the run.
        a->RollInput = static_cast<float>(random.Random() * 2 - 1);
        a->PitchInput = static_cast<float>(random.Random() * 2 - 1);
        airplanes.push_back(a);
    }
    for (auto _ : state) {
        for (TAirplane* a : airplanes) a->Progress(0.01);
        benchmark::ClobberMemory();
    }
    // Ten iterations count as 10,000 items, which makes the reported rate airplane steps per
    // second.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(airplanes.size()));
}
BENCHMARK(BM_FlightSteps)->Unit(benchmark::kMicrosecond);

} // namespace
