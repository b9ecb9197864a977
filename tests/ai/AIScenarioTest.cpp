// Computer pilots flying whole scenes over flat ground: a hunt, a weapon class of the test's own,
// duels between levels, formation flying on a leader flying straight and turning, and missiles
// shot at a pilot that evades and drops decoys.

#include "core/Random.h"
#include "engine/terrain/HeightDataSource.h"
#include "engine/terrain/TerrainHeight.h"
#include "equipment/DVEqptMissile.h"
#include "equipment/DVEqptWeapon.h"
#include "equipment/DVMissile.h"
#include "equipment/EquipmentTestSupport.h"
#include "pilots/DVControlerAI.h"
#include "pilots/DVControlerTrackers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

struct TScene : TArmedWorld {
    TDVControlerAI* Pilot(TDVAirplane* airplane, const TStringList& keys) {
        auto* pilot = new TDVControlerAI();
        pilot->SetControlled(airplane);
        pilot->LoadFromStrings(keys);
        return pilot;
    }
    // Steps until the condition holds or the seconds run out; the seconds it took, or -1.
    template <class F> double RunUntil(double seconds, F&& done) {
        for (int i = 0; i < static_cast<int>(seconds * 100); ++i) {
            World.Progress(0.01);
            if (done()) return (i + 1) * 0.01;
        }
        return -1;
    }
};

TVector SlotOf(const TDVAirplane& leader) {
    TVector slot = leader.Position - leader.Direction * 50 + leader.RightVector() * 50;
    slot.w = 1;
    return slot;
}

TEST(AIScenario, AnAceShootsDownATargetFlyingStraightWithinAMinute) {
    // With all its weapons, and with the gun alone.
    for (bool gunOnly : {false, true}) {
        TScene s;
        TDVAirplane* ace = s.Add("Blue 1", 0, TVector(0, 0, 2000, 1), 250);
        TDVAirplane* target = s.Add("Target", 1, TVector(3000, 800, 2000, 1), 230, "Vulture.type");
        target->SetThrottle(0.7f);
        if (gunOnly)
            for (size_t i = 1; i < ace->Equipments.size(); ++i) ace->Equipments[i]->Deplete();
        s.Pilot(ace, {"AILevel=Ace"});
        const double t = s.RunUntil(60, [&] { return s.World.FindMobile("Target") == nullptr; });
        std::printf("%s: target shot down after %.2f s, %d rounds, %d missiles\n", gunOnly ? "gun" : "all", t,
                    s.World.Scoreboard().Teams[0].Rounds, s.World.Scoreboard().Teams[0].Missiles);
        EXPECT_GT(t, 0) << "the target still flies";
        EXPECT_NE(s.World.FindMobile("Blue 1"), nullptr);
        if (gunOnly) EXPECT_EQ(s.World.Scoreboard().Teams[0].Missiles, 0);
    }
}

// A weapon the game does not know: a beam that burns the owner's target at once. Registered
// here, it is chosen, aimed and fired by a computer pilot like the shipped weapons.
class TTestBeam : public TDVEqptWeapon {
public:
    static inline int Shots = 0;
    TDVFiringRule FiringRule() const override { return TDVFiringRule::frRounds; }
    void Launch(bool) override {
        ++Shots;
        if (auto* target = dynamic_cast<TDVAirplane*>(Owner->Target))
            target->TakeDamage(target->Position, Owner->Team, 20);
    }
};

TEST(AIScenario, AComputerPilotFiresAWeaponClassRegisteredByTheTest) {
    RegisterEquipmentClass<TTestBeam>("TTestBeam");
    TScene s;
    TDVAirplane* shooter = s.Add("Blue 1", 0, TVector(0, 0, 2000, 1), 250);
    TDVAirplane* target = s.Add("Target", 1, TVector(2500, 300, 2000, 1), 230, "Vulture.type");
    target->SetThrottle(0.7f);
    TScene::Strip(*shooter);
    s.Equip<TTestBeam>(
        *shooter, "TTestBeam",
        {"Group=Beam", "AmmoMaxCapacity=40", "PrimaryCoolDown=0.5", "MaxRange=3000", "OptimalRange=800"});
    TTestBeam::Shots = 0;
    s.Pilot(shooter, {"AILevel=Ace"});
    const double t = s.RunUntil(60, [&] { return s.World.FindMobile("Target") == nullptr; });
    std::printf("beam: %d shots, target shot down after %.2f s\n", TTestBeam::Shots, t);
    EXPECT_EQ(shooter->CurrentWeaponGroup, "Beam");
    EXPECT_GT(TTestBeam::Shots, 0);
    EXPECT_GT(t, 0) << "the target still flies";
}

// One duel over flat ground, the random sequence started from the seed: blue flies first, behind
// red by `behind` units on the same heading, or head on from `behind` units when negative.
struct TDuel {
    int Result = 0;        // which one still flies after the seconds: 1 blue, -1 red, 0 both or neither
    double Seconds = -1;   // when one of them went down, or -1
    double BlueFires = -1; // blue's first trigger pull, or -1
};

// Each step is shown to watch (the world after the step, blue's pilot, red's pilot).
TDuel Duel(const char* blue, const char* red, uint32_t seed, float behind, bool gunsOnly, double seconds,
           const std::function<void(TDVControlerAI&, TDVControlerAI&)>& watch = {}) {
    TScene s;
    SetRandSeed(seed);
    const float side = static_cast<float>(seed % 5) * 100 - 200;
    TDVAirplane* r = s.Add("Red", 1, TVector(0, side, 2000 + side, 1), 250);
    TDVAirplane* b = s.Add("Blue", 0, TVector(-std::fabs(behind), 0, 2000, 1), 250);
    if (behind < 0) {
        r->Direction = TVector(-1, 0, 0, 0);
        r->SetVelocity(TVector(-250, 0, 0, 0));
    }
    if (gunsOnly)
        for (TDVAirplane* a : {r, b})
            for (auto& equipment : a->Equipments)
                if (equipment->IsWeapon() && equipment->FiringRule() != TDVFiringRule::frRounds)
                    equipment->Deplete();
    TDVControlerAI* redPilot = s.Pilot(r, {std::string("AILevel=") + red});
    TDVControlerAI* bluePilot = s.Pilot(b, {std::string("AILevel=") + blue});
    TDuel duel;
    duel.Seconds = s.RunUntil(seconds, [&] {
        if (watch && s.World.FindMobile("Red") && s.World.FindMobile("Blue")) watch(*bluePilot, *redPilot);
        if (duel.BlueFires < 0 && s.World.Scoreboard().Teams[0].Rounds > 0)
            duel.BlueFires = s.World.Tick * 0.01;
        return !s.World.FindMobile("Red") || !s.World.FindMobile("Blue");
    });
    const bool blueFlies = s.World.FindMobile("Blue") != nullptr,
               redFlies = s.World.FindMobile("Red") != nullptr;
    duel.Result = blueFlies == redFlies ? 0 : blueFlies ? 1 : -1;
    return duel;
}

TEST(AIScenario, AnAceWinsGunDuelsAgainstANoobAndHigherLevelsBeatLowerOnes) {
    // Guns only, the Ace 500 units behind a Noob that turns to fight: in every meeting the Ace
    // pulls the trigger within 20 s and shoots the Noob down within 90 s.
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        const TDuel duel = Duel("Ace", "Noob", seed, 500, true, 90);
        std::printf("guns only, seed %u: the Ace fires after %.2f s, %s after %.2f s\n", seed, duel.BlueFires,
                    duel.Result == 1    ? "wins"
                    : duel.Result == -1 ? "loses"
                                        : "draws",
                    duel.Seconds);
        EXPECT_EQ(duel.Result, 1) << "seed " << seed;
        EXPECT_GE(duel.BlueFires, 0) << "seed " << seed;
        EXPECT_LE(duel.BlueFires, 20) << "seed " << seed;
    }
    // All weapons, head on from 3000 units, each level once in each seat: more won than lost.
    const struct { const char *Higher, *Lower; } pairs[] = {{"Veteran", "Recruit"}, {"Ace", "Soldier"}};
    for (const auto& pair : pairs) {
        int score = 0;
        for (uint32_t seed : {11u, 12u, 13u, 14u, 15u, 16u}) {
            score += Duel(pair.Higher, pair.Lower, seed, -3000, false, 120).Result;
            score -= Duel(pair.Lower, pair.Higher, seed, -3000, false, 120).Result;
        }
        std::printf("%s against %s: %+d\n", pair.Higher, pair.Lower, score);
        EXPECT_GT(score, 0) << pair.Higher << " against " << pair.Lower;
    }
}

TEST(AIScenario, NoPilotBrakesBelowItsStallSpeed) {
    // Close fights of the levels that brake to let an enemy overshoot, guns only and with all
    // weapons, from behind and head on: wherever a pilot brakes, it stays above its stall speed.
    const struct {
        const char *Blue, *Red;
    } pairs[] = {{"Ace", "Veteran"}, {"Veteran", "Soldier"}, {"Soldier", "Recruit"}};
    int braking = 0;
    float slowest = 1e9f;
    for (const auto& pair : pairs)
        for (uint32_t seed = 1; seed <= 4; ++seed)
            for (bool gunsOnly : {true, false})
                for (float behind : {500.0f, -3000.0f})
                    Duel(pair.Blue, pair.Red, seed, behind, gunsOnly, 60,
                         [&](TDVControlerAI& blue, TDVControlerAI& red) {
                             for (TDVControlerAI* pilot : {&blue, &red}) {
                                 const TDVAirplane* airplane = pilot->Airplane();
                                 if (pilot->AirBrakeTime <= 0) continue;
                                 ++braking;
                                 slowest = std::min(slowest, airplane->Speed());
                                 EXPECT_GE(airplane->Speed(), airplane->StallVelocity)
                                     << AILevelText(pilot->Level) << ", seed " << seed;
                             }
                         });
    std::printf("%d braking steps, the slowest at %.1f units/s\n", braking, slowest);
    EXPECT_GT(braking, 100);
}

// A ridge across the x axis: ground at 300, rising from x = 4000 to the ridge's height at x =
// 5000, which it keeps to x = 7000, and down again to 300 at x = 8000. One height unit is one
// world unit.
class TRidge : public THeightDataSource {
public:
    explicit TRidge(int16_t height) : FHeight(height) {}

protected:
    void Prepare(THeightData& data) override {
        int16_t* h = data.AllocateSmallInt();
        for (int j = 0; j < data.Size(); ++j)
            for (int i = 0; i < data.Size(); ++i) {
                const int x = data.XLeft() + i;
                const int rise = std::clamp(std::min(x - 40, 80 - x), 0, 10);
                h[j * data.Size() + i] = static_cast<int16_t>(300 + (FHeight - 300) * rise / 10);
            }
        data.SetHeightRange(std::min<float>(300, FHeight), std::max<float>(300, FHeight));
        data.SetDataState(THeightDataState::hdsReady);
    }

private:
    int16_t FHeight;
};

TEST(AIScenario, APilotClimbsOverARidgeItCanAndTurnsAwayFromOneTooHighForIt) {
    // With nobody to fight, cruising towards the ridge from 2500 high: over a ridge of 1800 it
    // climbs and passes; from a ridge higher than the thin air lets the level climb (about 2540
    // for a Harmless, 2830 for a Recruit, 3080 for an Ace) it turns away and flies on.
    const struct {
        const char* Level;
        int16_t Ridge;
        bool Passes;
    } cases[] = {
        {"Recruit", 1800, true}, {"Harmless", 3400, false}, {"Recruit", 3000, false}, {"Ace", 3300, false}};
    for (const auto& c : cases) {
        TScene s;
        TRidge ridge(c.Ridge);
        TTerrainHeight terrain;
        terrain.SetPosition(TVector(0, 0, 0, 1));
        terrain.SetScale(TVector(100, 100, 128, 0));
        terrain.SetTileSize(64);
        terrain.SetHeightDataSource(&ridge);
        SetScenePart(s.World, &TDVScene::TerrainRenderer, &terrain);
        TDVAirplane* airplane = s.Add("Blue 1", 0, TVector(0, 0, 2500, 1), 250);
        s.Pilot(airplane, {std::string("AILevel=") + c.Level});
        float farthest = 0;
        s.RunUntil(90, [&] {
            if (!s.World.FindMobile("Blue 1")) return true;
            farthest = std::max(farthest, airplane->Position.x);
            return false;
        });
        std::printf("%s, ridge %d: %s, farthest x %.0f\n", c.Level, c.Ridge,
                    s.World.FindMobile("Blue 1") ? "flies" : "crashed", farthest);
        EXPECT_NE(s.World.FindMobile("Blue 1"), nullptr) << c.Level << ", ridge " << c.Ridge;
        EXPECT_EQ(farthest > 8000, c.Passes) << c.Level << ", ridge " << c.Ridge;
        SetScenePart(s.World, &TDVScene::TerrainRenderer, static_cast<TTerrainHeight*>(nullptr));
    }
}

TEST(AIScenario, AnAceSpendsAtMostThreeFlaresOnOneMissile) {
    // Heat-seeking and radar missiles, from behind near and far and head on.
    const struct {
        const char* Group;
        size_t Launcher;
        float X, Heading;
    } cases[] = {
        {"AIM-9", 1, -1500, 1}, {"AIM-9", 1, -2500, 1}, {"AARAM", 3, -4500, 1}, {"AARAM", 3, 4500, -1}};
    for (const auto& c : cases) {
        for (uint32_t seed : {1u, 2u, 3u}) {
            TScene s;
            SetRandSeed(seed);
            TDVAirplane* ace = s.Add("Blue 1", 0, TVector(0, 0, 2000, 1), 250);
            TDVAirplane* shooter = s.Add("Red 1", 1, TVector(c.X, 0, 2000, 1), 250);
            shooter->Direction = TVector(c.Heading, 0, 0, 0);
            shooter->SetVelocity(TVector(250 * c.Heading, 0, 0, 0));
            s.Pilot(ace, {"AILevel=Ace", "Order=GoTo", "OrderParam=20000,0,2000"});
            shooter->Target = ace;
            shooter->CurrentWeaponGroup = c.Group;
            auto* launcher = dynamic_cast<TDVEqptGuidedMissile*>(shooter->Equipments[c.Launcher].get());
            ASSERT_NE(launcher, nullptr);
            launcher->Locked = true;
            launcher->LockTarget = ace;
            launcher->LockTimer = 0;
            shooter->Fire(true);
            ASSERT_EQ(s.Mobiles<TDVMissile>().size(), 1u);
            s.RunUntil(40, [&] { return s.Mobiles<TDVMissile>().empty(); });
            const int flares = s.World.Scoreboard().Teams[0].Decoys;
            std::printf("%s from %.0f, seed %u: %d flares, the Ace %s\n", c.Group, c.X, seed, flares,
                        s.World.FindMobile("Blue 1") ? "flies" : "is down");
            EXPECT_LE(flares, 3) << c.Group << " from " << c.X << ", seed " << seed;
        }
    }
}

TEST(AIScenario, AWingmanHoldsItsSlotInStraightFlightAndThroughTurns) {
    // Straight and level: within 100 units of the slot once formed up.
    {
        TScene s;
        TDVAirplane* leader = s.Add("Player", 0, TVector(0, 0, 2000, 1), 230);
        leader->SetThrottle(0.7f);
        TDVAirplane* wingman = s.Add("Blue 2", 0, TVector(-600, 400, 1900, 1), 230);
        wingman->Leader = "Player";
        TDVControlerAI* pilot = s.Pilot(wingman, {"Order=FollowLeader", "AILevel=Veteran"});
        s.RunUntil(30, [] { return false; });
        EXPECT_EQ(pilot->State, TAIState::InFormation);
        float worst = 0;
        s.RunUntil(30, [&] {
            worst = std::max(worst, VectorDistance(wingman->Position, SlotOf(*leader)));
            return false;
        });
        std::printf("straight: farthest from the slot %.1f\n", worst);
        EXPECT_LT(worst, 100);
    }
    // A leader flying a course of turns: within 300 units through 60 s.
    {
        TScene s;
        TDVAirplane* leader = s.Add("Player", 0, TVector(0, 0, 2000, 1), 230);
        auto* course = new TDVControlerWaypoints();
        course->SetControlled(leader);
        course->LoadFromStrings(TStringList{"WP0=6000,0,2000", "WP1=6000,6000,2200", "WP2=0,6000,2000",
                                            "WP3=0,0,2000", "BumpDistance=400"});
        leader->SetThrottle(0.7f);
        TDVAirplane* wingman = s.Add("Blue 2", 0, TVector(-50, -50, 2000, 1), 230);
        wingman->Leader = "Player";
        s.Pilot(wingman, {"Order=FollowLeader", "AILevel=Veteran"});
        s.RunUntil(10, [] { return false; });
        float worst = 0;
        s.RunUntil(60, [&] {
            worst = std::max(worst, VectorDistance(wingman->Position, SlotOf(*leader)));
            return false;
        });
        std::printf("turning: farthest from the slot %.1f\n", worst);
        EXPECT_LT(worst, 300);
        EXPECT_GT(course->CurrentWaypoint, 1); // the leader did turn
    }
}

TEST(AIScenario, AMissileLaunchedAtAPilotMakesItEvadeAndDropDecoys) {
    // Over several random sequences: the pilot always drops a flare, and evades unless its
    // flares have lured the missile away before the missile came close enough to evade it.
    int evasions = 0;
    for (uint32_t seed = 0; seed < 12; ++seed) {
        TScene s;
        SetRandSeed(seed);
        TDVAirplane* shooter = s.Add("Red 1", 1, TVector(0, 0, 2000, 1), 250);
        TDVAirplane* pilotAirplane = s.Add("Blue 1", 0, TVector(1500, 0, 2000, 1), 250);
        TDVControlerAI* pilot =
            s.Pilot(pilotAirplane, {"AILevel=Veteran", "Order=GoTo", "OrderParam=20000,0,2000"});
        shooter->Target = pilotAirplane;
        shooter->CurrentWeaponGroup = "AIM-9";
        auto* launcher = dynamic_cast<TDVEqptGuidedMissile*>(shooter->Equipments[1].get());
        ASSERT_NE(launcher, nullptr);
        launcher->Locked = true;
        launcher->LockTarget = pilotAirplane;
        launcher->LockTimer = 0;
        shooter->Fire(true);
        ASSERT_EQ(pilot->Threats.size(), 1u);
        TDVMissile* missile = s.Mobiles<TDVMissile>().front();
        bool evaded = false, lured = false, downed = false;
        s.RunUntil(8, [&] {
            // A pilot shot down is gone with its airplane: nothing of it may be read after that.
            downed = s.World.FindMobile("Blue 1") == nullptr;
            if (downed) return true;
            evaded |= pilot->State == TAIState::Evading;
            lured |= !evaded && s.Mobiles<TDVMissile>().size() == 1 && missile->Target != pilotAirplane;
            return false;
        });
        const int decoys = s.World.Scoreboard().Teams[0].Decoys;
        std::printf("seed %u: %s%s, %d flares\n", seed,
                    evaded  ? "evaded"
                    : lured ? "lured first"
                            : "neither",
                    downed ? ", shot down" : "", decoys);
        EXPECT_TRUE(evaded || lured) << "seed " << seed;
        EXPECT_GT(decoys, 0) << "seed " << seed;
        evasions += evaded;
    }
    EXPECT_GT(evasions, 0);
}

} // namespace
