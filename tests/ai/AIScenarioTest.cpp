// Computer pilots flying whole scenes over flat ground: a hunt, formation flying on a leader
// flying straight and turning, and a missile shot at a pilot that evades and drops decoys.

#include "equipment/DVEqptMissile.h"
#include "equipment/DVEqptWeapon.h"
#include "equipment/DVMissile.h"
#include "equipment/EquipmentTestSupport.h"
#include "pilots/DVControlerAI.h"
#include "pilots/DVControlerTrackers.h"

#include <gtest/gtest.h>

#include <cstdio>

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
    TScene s;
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
    bool evaded = false;
    s.RunUntil(8, [&] {
        evaded |= pilot->State == TAIState::Evading;
        return false;
    });
    EXPECT_TRUE(evaded);
    EXPECT_GT(s.World.Scoreboard().Teams[0].Decoys, 0);
    std::printf("decoys dropped: %d\n", s.World.Scoreboard().Teams[0].Decoys);
}

} // namespace
