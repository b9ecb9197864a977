// World steps per second, headless: a duel of two airplanes and a hundred airplanes flying
// straight over the desert, with ground checks on the terrain's heights; a battle of fifty
// airplanes firing their guns without pause (thousands of rounds alive) with missiles in flight;
// and sixteen computer pilots fighting eight against eight.

#include "core/DataPaths.h"
#include "core/GameEngineObject.h"
#include "engine/base/FileService.h"
#include "engine/terrain/HeightTileFileHDS.h"
#include "engine/terrain/TerrainHeight.h"
#include "equipment/DVEqptGun.h"
#include "equipment/DVEqptMissile.h"
#include "equipment/DVMissile.h"
#include "equipment/Equipments.h"
#include "pilots/DVControler.h"
#include "pilots/DVControlerAI.h"
#include "world/DVAirplane.h"
#include "world/DravexEngine.h"

#include "BenchWorld.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void WorldSteps(benchmark::State& state) {
    TBenchWorld bench(static_cast<int>(state.range(0)));
    for (int i = 0; i < 10; ++i) bench.World.Progress(0.01); // tiles in memory
    for (auto _ : state) bench.World.Progress(0.01);
    if (bench.World.MobileCount() != state.range(0)) state.SkipWithError("an airplane left the world");
    state.SetItemsProcessed(state.iterations());
}

// Every airplane holds its trigger (a round every 0.04 s, living 3 s); every second ten of them
// launch a missile at an enemy. Rounds and blasts hit but do no damage, so that the battle
// stays the same. About 3,700 rounds and 20 missiles fly.
class TBattle {
public:
    // Rows of one team: the rounds fly through their own row.
    explicit TBattle(int airplanes) : FBench(airplanes, true) {
        for (TMobile* mobile : FBench.World.Mobiles) {
            auto* airplane = dynamic_cast<TDVAirplane*>(mobile);
            if (!airplane) continue;
            FAirplanes.push_back(airplane);
            for (auto& equipment : airplane->Equipments)
                if (auto* gun = dynamic_cast<TDVEqptGun*>(equipment.get())) {
                    gun->PrimaryCoolDown = 0.04f;
                    gun->TimeToLive = 3;
                    gun->AmmoMaxCapacity = 1000000;
                    gun->PrimaryDamage = 0; // hits cost their work but destroy nothing
                    gun->Ammo = gun->AmmoMaxCapacity;
                    FGuns.push_back(gun);
                }
        }
        for (int i = 0; i < 400; ++i) Step(); // the rounds and missiles reach their numbers
    }
    ~TBattle() { FBench.World.Clear(); }

    void Step() {
        TDravexEngine& world = FBench.World;
        for (TDVAirplane* airplane : FAirplanes) {
            airplane->Fire(true);
            airplane->Repair();
        }
        if (world.Tick % 100 == 0) Launch();
        world.Progress(0.01);
    }
    int Rounds() const {
        int rounds = 0;
        for (const TDVEqptGun* gun : FGuns) rounds += gun->RoundsInFlight;
        return rounds;
    }
    int Missiles() const {
        std::vector<TDVMissile*> missiles;
        FBench.World.CollectMobiles(missiles);
        return static_cast<int>(missiles.size());
    }
    int Airplanes() const {
        std::vector<TDVAirplane*> airplanes;
        FBench.World.CollectMobiles(airplanes);
        return static_cast<int>(airplanes.size());
    }

private:
    void Launch() {
        for (size_t i = FNextShooter % 5; i < FAirplanes.size(); i += 5) {
            TDVAirplane* shooter = FAirplanes[i];
            shooter->Target = FAirplanes[(i + 1) % FAirplanes.size()];
            for (auto& equipment : shooter->Equipments)
                if (auto* launcher = dynamic_cast<TDVEqptGuidedMissile*>(equipment.get())) {
                    launcher->Replenish();
                    if (TDVMissile* missile = launcher->LaunchMissile()) {
                        missile->DamageMin = missile->DamageMax = 0;
                        break;
                    }
                }
        }
        ++FNextShooter;
    }
    TBenchWorld FBench;
    std::vector<TDVAirplane*> FAirplanes;
    std::vector<TDVEqptGun*> FGuns;
    size_t FNextShooter = 0;
};

void BattleSteps(benchmark::State& state) {
    TBattle battle(static_cast<int>(state.range(0)));
    for (auto _ : state) battle.Step();
    if (battle.Airplanes() != state.range(0)) state.SkipWithError("an airplane left the world");
    state.counters["rounds"] = battle.Rounds();
    state.counters["missiles"] = battle.Missiles();
    state.SetItemsProcessed(state.iterations());
}

// Computer pilots of every level, eight a side, in one furball: they choose targets, aim, fire
// their guns and missiles, drop decoys and evade. Their rounds do no damage, their hulls are
// all but endless and repaired every step and rearmed every ten seconds, so that the fight goes on at full
// strength
// ("flying" tells how many are left at the end).
void PilotSteps(benchmark::State& state) {
    TBenchWorld bench(static_cast<int>(state.range(0)));
    std::vector<TDVAirplane*> airplanes;
    bench.World.CollectMobiles(airplanes);
    for (size_t i = 0; i < airplanes.size(); ++i) {
        auto* pilot = new TDVControlerAI();
        pilot->SetControlled(airplanes[i]);
        pilot->LoadFromStrings(TStringList{std::string("AILevel=") + AILevelText(static_cast<int>(i % 6))});
        // Rounds and blasts hit (and are evaded) but destroy nothing.
        airplanes[i]->HullResistance = 1000000000;
        for (auto& equipment : airplanes[i]->Equipments)
            if (auto* gun = dynamic_cast<TDVEqptGun*>(equipment.get()))
                gun->PrimaryDamage = gun->AlternateDamage = 0;
    }
    std::vector<TDVAirplane*> flying;
    flying.reserve(airplanes.size());
    auto step = [&] {
        flying.clear();
        bench.World.CollectMobiles(flying);
        for (TDVAirplane* airplane : flying) {
            airplane->Repair();
            if (bench.World.Tick % 1000 == 0) airplane->Replenish();
        }
        bench.World.Progress(0.01);
    };
    for (int i = 0; i < 1000; ++i) step(); // into the fight

    for (auto _ : state) step();
    flying.clear();
    bench.World.CollectMobiles(flying);
    std::vector<TDVMissile*> missiles;
    bench.World.CollectMobiles(missiles);
    state.counters["flying"] = static_cast<double>(flying.size());
    state.counters["missiles"] = static_cast<double>(missiles.size());
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(PilotSteps)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BattleSteps)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(WorldSteps)->Arg(2)->Arg(100)->Unit(benchmark::kMicrosecond);
