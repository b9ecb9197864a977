// The game airplane: targeting, weapon groups, firing, equipment, orders and notifications.

#include "WorldTestSupport.h"
#include "core/Controler.h"
#include "engine/base/Errors.h"
#include "world/DVAirplane.h"
#include "world/DVEquipment.h"
#include "world/DVPilot.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A weapon as the airplane sees it through the equipment interface (the world links without
// the game's weapons): ammunition, a cool-down and the empty weapon's click; it counts its shots.
class TTestGun : public TDVEquipment {
public:
    int Launches = 0;
    // The test uses a default capacity of one round, so a single shot empties the weapon unless
    // AmmoMaxCapacity says otherwise.
    int32_t Capacity = 1, Ammo = 1;
    float CoolDown = 0, CoolDownLeft = 0;
    bool IsWeapon() const override { return true; }
    int32_t WeaponAmmo() const override { return Ammo; }
    // A cool-down of exactly 0 is enough to fire, while the empty click in FirePrimary needs a
    // value below 0. An empty weapon that has never been stepped therefore stays silent.
    bool CanFirePrimary() const override { return CoolDownLeft <= 0 && Ammo >= 1; }
    bool CanFireAlternate() const override { return CanFirePrimary(); }
    void FirePrimary() override {
        if (CanFirePrimary()) {
            --Ammo;
            CoolDownLeft = CoolDown;
            ++Launches;
        } else if (Ammo < 1 && CoolDownLeft < 0) {
            Owner->World()->Sound().PlaySoundAt(Owner->Name(), "Gun_Dry");
            // Holds back the next click: calls on the empty weapon stay quiet until Progress has
            // taken more than half a second off again.
            CoolDownLeft = 0.5f;
        }
    }
    void FireAlternate() override { FirePrimary(); }
    // The value is not held at 0 but runs on below it, and FirePrimary relies on that to let an
    // empty weapon click.
    void Progress(double dt) override { CoolDownLeft -= static_cast<float>(dt); }
    // Refills the rounds but leaves CoolDownLeft alone, so a weapon that has just fired still has
    // to wait.
    void Replenish() override {
        Ammo = Capacity;
        TDVEquipment::Replenish();
    }
    void Deplete() override { Ammo = 0; }
    // Writes the capacity, not the rounds left, and no cool-down. A weapon read back from these
    // lines is full and, with the key missing, has a PrimaryCoolDown of 0.
    void SaveToStrings(TStringList& list) const override {
        TDVEquipment::SaveToStrings(list);
        list.SetValue("AmmoMaxCapacity", IntToStr(Capacity));
    }
    void LoadFromStrings(const TStringList& list) override {
        TDVEquipment::LoadFromStrings(list);
        // One number sets both fields, so a loaded weapon starts full; a missing or unreadable
        // capacity counts as 1.
        Ammo = Capacity = StrToIntDef(list.Value("AmmoMaxCapacity"), 1);
        CoolDown = static_cast<float>(StrToFloatDef(list.Value("PrimaryCoolDown"), 0));
    }
};

// A mobile that is not an airplane (a wreck, a round).
class TTestMobile : public TMobile {
public:
    using TMobile::TMobile;
};

struct TAirplanes : TTestWorld {
    // The class has to be known by name before AddGun or an Equipment key can create it.
    TAirplanes() { RegisterEquipmentClass<TTestGun>("TTestGun"); }
    TDVAirplane* Add(const std::string& name, int team, const TVector& position) {
        TDVAirplane* airplane = World.LoadAirplane(
            TStringList{"Type=Kestrel.type", "Name=" + name, "Team=" + std::to_string(team)});
        airplane->Position = position;
        // Bare: the tests give it the weapons they look at.
        for (auto& equipment : airplane->Equipments) equipment->ReleaseVisual();
        airplane->Equipments.clear();
        // Without this the groups would still list the weapons just removed, and
        // CurrentWeaponGroup could name one of them.
        airplane->UpdateWeaponGroups();
        return airplane;
    }
    TTestGun* AddGun(TDVAirplane& airplane, const std::string& group, int ammo) {
        // The unchecked cast holds because the constructor registered TTestGun under this name.
        // The lower-case spelling shows that the lookup ignores case.
        auto* gun = static_cast<TTestGun*>(airplane.AddEquipment("ttestgun"));
        // The group is set after the gun joined the airplane, so the airplane's group list does
        // not know it yet. A test that cycles or fires has to call UpdateWeaponGroups once its
        // guns are added.
        gun->LoadFromStrings(TStringList{"Group=" + group, "AmmoMaxCapacity=" + std::to_string(ammo),
                                         "MaxRange=1000", "OptimalRange=500", "PrimaryCoolDown=0.1"});
        return gun;
    }
};

// Cycling goes through the world's mobiles in list order, wraps at both ends and skips the
// airplane itself and whatever is not an airplane. The search has to give up after one round, or
// an airplane without company would loop forever.
TEST(Airplane, CycleTargetsWalksTheMobileList) {
    TAirplanes t;
    TDVAirplane* me = t.Add("Me", 0, TVector(0, 0, 1000, 1));
    auto* wreck = new TTestMobile(&t.World);
    (void)wreck;
    // Alone with a wreck: a whole round finds nothing.
    me->CycleTargets(true);
    EXPECT_EQ(me->Target, nullptr);

    TDVAirplane* a = t.Add("A", 1, TVector(100, 0, 1000, 1));
    // On the same team as Me, yet picked below: cycling does not look at teams, unlike
    // TargetNearestEnemy.
    TDVAirplane* b = t.Add("B", 0, TVector(200, 0, 1000, 1));
    // Mobiles: Me, wreck, A, B. Previous from no target starts at n - 2 = A.
    me->CycleTargets(false);
    EXPECT_EQ(me->Target, a);
    me->CycleTargets(true);
    EXPECT_EQ(me->Target, b);
    me->CycleTargets(true); // past the wreck and itself, back to A
    EXPECT_EQ(me->Target, a);
    me->CycleTargets(false); // A -> wreck (skipped) -> Me (skipped) -> B
    EXPECT_EQ(me->Target, b);
}

// Two rules of choice are compared: TargetNearestEnemy goes by distance and skips the own team,
// TargetAimed goes by the angle off the nose and takes friends too.
TEST(Airplane, TargetingPicksEnemiesByDistanceAndAnyAirplaneByAim) {
    TAirplanes t;
    TDVAirplane* me = t.Add("Me", 0, TVector(0, 0, 1000, 1));
    TDVAirplane* friendClose = t.Add("Friend", 0, TVector(50, 0, 1000, 1));
    TDVAirplane* far = t.Add("Far", 1, TVector(0, 900, 1000, 1));
    TDVAirplane* near = t.Add("Near", 1, TVector(0, -500, 1000, 1));
    new TTestMobile(&t.World); // at the origin, closest of all, never picked
    me->TargetNearestEnemy();
    // The friend at 50 is nearer but on the same team; of the two enemies, 500 beats 900.
    EXPECT_EQ(me->Target, near);
    // Only the friend lies within about 26 degrees of the nose (+x).
    me->TargetAimed();
    EXPECT_EQ(me->Target, friendClose);
    // About 5.7 degrees off the nose (100 across, 1000 ahead), so inside the cone, but the friend
    // still lies at 0 degrees.
    far->Position = TVector(1000, 100, 1000, 1);
    me->TargetAimed();
    EXPECT_EQ(me->Target, friendClose); // straighter ahead wins
    // Now 90 degrees off the nose, so the friend drops out although it is far closer than the
    // remaining candidate.
    friendClose->Position = TVector(0, 50, 1000, 1);
    me->TargetAimed();
    EXPECT_EQ(me->Target, far);
    near->Team = 0;
    far->Team = 0;
    // With no enemy left the old target is dropped, not kept: Target still pointed at Far before
    // this call.
    me->TargetNearestEnemy();
    EXPECT_EQ(me->Target, nullptr);
}

TEST(Airplane, TargetIsClearedWhenItLeavesAndGroundContactTerminates) {
    TAirplanes t;
    TDVAirplane* me = t.Add("Me", 0, TVector(0, 0, 1000, 1));
    TDVAirplane* other = t.Add("Other", 1, TVector(0, 100, 1000, 1));
    me->Target = other;
    // Me holds a plain pointer to the other airplane, so it must be cleared when that airplane is
    // freed, or it would dangle.
    TMobile::Free(other);
    EXPECT_EQ(me->Target, nullptr);
    // A collision with no other object stands for the ground. It marks the airplane as terminated
    // but does not destroy it at once, which is why the flag can still be read on the next line.
    me->Notify(nullptr, opCollision);
    EXPECT_TRUE(me->Terminated);
}

TEST(Airplane, WeaponGroupsAreSortedIgnoringCaseWithoutDuplicates) {
    TAirplanes t;
    TDVAirplane* me = t.Add("Me", 0, TVector(0, 0, 1000, 1));
    // "A" and "a" fall together and the first spelling met stays. Sorting with case would put
    // "Missiles" before "b".
    for (const char* group : {"b", "A", "", "a", "Missiles"}) t.AddGun(*me, group, 5);
    // Has a group name but is no weapon, so its group must not appear in the list.
    me->AddEquipment("TDVEquipment")->Group = "NotAWeapon";
    me->UpdateWeaponGroups();
    EXPECT_EQ(me->WeaponGroups, (std::vector<std::string>{"", "A", "b", "Missiles"}));
    EXPECT_EQ(me->CurrentWeaponGroup, "");
    // The current group is the first one, so a step back wraps round to the last; the next step
    // forward wraps the other way.
    me->CycleWeapons(false);
    EXPECT_EQ(me->CurrentWeaponGroup, "Missiles");
    me->CycleWeapons(true);
    EXPECT_EQ(me->CurrentWeaponGroup, "");
    me->CycleWeapons(true);
    EXPECT_EQ(me->CurrentWeaponGroup, "A");
    // The list merges "A" and "a", but ammunition is counted by exact spelling: each name finds
    // its own gun with 5 rounds, where ignoring case would give 10.
    EXPECT_EQ(me->GroupAmmo("A"), 5);
    EXPECT_EQ(me->GroupAmmo("a"), 5);
    EXPECT_EQ(me->GroupAmmo("x"), 0);

    TDVAirplane* single = t.Add("Single", 0, TVector(0, 0, 1000, 1));
    t.AddGun(*single, "Guns", 5);
    single->UpdateWeaponGroups();
    // A name outside the list shows that cycling with a single group leaves the choice untouched
    // and does not correct it.
    single->CurrentWeaponGroup = "Other";
    single->CycleWeapons(true);
    EXPECT_EQ(single->CurrentWeaponGroup, "Other");
}

TEST(Airplane, FireUsesTheFirstReadyWeaponOfTheGroup) {
    TAirplanes t;
    TDVAirplane* me = t.Add("Player", 0, TVector(0, 0, 1000, 1));
    TTestGun* first = t.AddGun(*me, "Guns", 1);
    TTestGun* second = t.AddGun(*me, "Guns", 1);
    TTestGun* other = t.AddGun(*me, "Rockets", 1);
    me->UpdateWeaponGroups();
    // Fire takes its weapons from the current group, so the counts below mean something only if
    // "Guns", sorted before "Rockets", was chosen.
    ASSERT_EQ(me->CurrentWeaponGroup, "Guns");
    me->Fire(true);
    me->Fire(true); // first cools down: second fires
    EXPECT_EQ(first->Launches, 1);
    EXPECT_EQ(second->Launches, 1);
    EXPECT_EQ(other->Launches, 0);
    // Both empty: the last one is asked and clicks once its cool-down ran below 0.
    for (int i = 0; i < 11; ++i) t.World.Progress(0.01);
    // Eleven steps of 0.01 take 0.11 off a cool-down of 0.1, leaving about -0.01; ten steps would
    // end around 0, where the click is not certain.
    me->Fire(true);
    // Both guns are empty and past their cool-down, yet there is one click, not two, because Fire
    // asks just one of them.
    ASSERT_EQ(t.World.Sound().SoundLog.size(), 1u);
    EXPECT_EQ(t.World.Sound().SoundLog[0].Name, "Gun_Dry");
    EXPECT_EQ(t.World.Sound().SoundLog[0].At, "Player");
    EXPECT_FLOAT_EQ(second->CoolDownLeft, 0.5f);
    me->Replenish();
    // The group's ammunition is the sum over its weapons, here 1 + 1.
    EXPECT_EQ(me->GroupAmmo("Guns"), 2);
    me->Deplete();
    EXPECT_EQ(me->GroupAmmo("Guns"), 0);
}

TEST(Airplane, EquipmentLoadsFromTheTypeKeysAndUnknownClassesFail) {
    TAirplanes t;
    TDVAirplane* me = t.Add("Me", 0, TVector(0, 0, 1000, 1));
    TStringList keys{"Mass=10",
                     "MaxRoll=0",
                     "MaxPitch=0",
                     "MaxYaw=0",
                     "LiftPerMSec=0",
                     "StallVelocity=0",
                     "StallAngle=0",
                     "StallManeuverabilityRatio=0",
                     "AirFrictionMin=-5",
                     "AirFrictionMax=-3",
                     "Equipment0=Type=TTestGun,Group=G,AmmoMaxCapacity=7,MaxRange=1,OptimalRange=1",
                     "Equipment1=Type=TDVEquipment",
                     "Equipment3=Type=TTestGun",
                     "HullResistance=40"};
    // Loading replaces the equipment and rebuilds the weapon groups by itself, so no
    // UpdateWeaponGroups call is needed before the checks on "G".
    me->LoadFromStrings(keys);
    ASSERT_EQ(me->EquipmentCount(), 2); // reading stops at the first missing number
    EXPECT_EQ(me->GroupAmmo("G"), 7);
    EXPECT_EQ(me->Equipments[0]->Owner, me);
    EXPECT_EQ(me->HullResistance, 40);
    // Loading also fills the current hull to the new resistance.
    EXPECT_EQ(me->Hull, 40);
    EXPECT_EQ(me->CurrentWeaponGroup, "G");
    // Writing and reading back keeps the equipment.
    TStringList written;
    me->SaveToStrings(written);
    // Searching backwards from position 0 can match only at the start, so this checks that Type is
    // written first with more keys behind it.
    EXPECT_EQ(written.Value("Equipment1").rfind("Type=TDVEquipment,", 0), 0u);
    // The count must stay 2: a load that added to the list instead of replacing it would give 4.
    me->LoadFromStrings(written);
    EXPECT_EQ(me->EquipmentCount(), 2);
    EXPECT_EQ(me->GroupAmmo("G"), 7);

    keys.SetValue("Equipment1", "Type=TDVLaser");
    try {
        me->LoadFromStrings(keys);
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_STREQ(e.what(), "Unknown equipment class TDVLaser");
    }
    // The old list was already gone and Equipment0 already loaded when Equipment1 failed, so a
    // failed load leaves the airplane with what was read up to then.
    EXPECT_EQ(me->EquipmentCount(), 1); // no empty slot left behind
}

TEST(Airplane, AirBrakeSlowsOnlyForwardFlight) {
    TAirplanes t;
    TDVAirplane* me = t.Add("Me", 0, TVector(0, 0, 1000, 1));
    me->SetVelocity(TVector(200, 0, 0, 0));
    me->AirBrake();
    EXPECT_TRUE(me->AirBrakeActive);
    // f = Min + (Max - Min) x 1 / 2 (the Kestrel's: -5 + (-4.6 + 5) / 2 = -4.8): k = 1 - 10^f x 200.
    ASSERT_FLOAT_EQ(me->AirFrictionMin, -5);
    ASSERT_FLOAT_EQ(me->AirFrictionMax, -4.6f);
    // In numbers: 10^-4.8 is about 1.585e-5, times 200 gives 0.00317, so one call slows 200 to
    // about 199.37.
    EXPECT_NEAR(me->Speed(), 200 * (1 - std::pow(10.0, -4.8) * 200), 1e-3);
    // Setting the velocity does not turn the nose, so the airplane now flies backwards and the
    // brake must leave its speed alone.
    me->SetVelocity(TVector(-200, 0, 0, 0));
    me->AirBrake();
    EXPECT_FLOAT_EQ(me->Speed(), 200);
    me->SetVelocity(TVector(0, 0, 0, 0));
    me->AirBrake();
    EXPECT_FLOAT_EQ(me->Speed(), 0);
    t.World.Start();
    // A step clears the flag, so a pilot who keeps braking has to call AirBrake again for each
    // step.
    t.World.Progress(0.01);
    EXPECT_FALSE(me->AirBrakeActive);
}

TEST(Airplane, WingLeaderOrdersAreSaidByThePlayerAndHandedToWingmen) {
    TAirplanes t;
    std::vector<std::pair<int, std::string>> received;
    // A pilot that takes orders when it is named "AI" and writes down what it receives.
    struct TOrderTaker : TControler, TDVPilot {
        // A local class cannot reach the test's local variables, so the list comes in through this
        // pointer. It must be set before an order arrives, since ReceiveOrder does not check it.
        std::vector<std::pair<int, std::string>>* Received = nullptr;
        void EnableInput(bool) override {}
        void ApplyOptions(const TDVSettings&) override {}
        bool TakesOrders() const override { return Name() == "AI"; }
        void ReceiveOrder(int order, float delay) override {
            Received->emplace_back(order, Controlled()->Name());
            // The delay is handed to the pilot, not waited for: ReceiveOrder runs within
            // WingLeaderOrder, so the test needs no Progress call.
            EXPECT_GE(delay, 1.1f);
            EXPECT_LT(delay, 1.35f);
        }
    };
    TDVAirplane* player = t.Add("Player", 0, TVector(0, 0, 1000, 1));
    TDVAirplane* leader = t.Add("Leader", 1, TVector(0, 0, 1000, 1));
    for (auto [name, leaderName, pilot] :
         {std::tuple{"W1", "Player", "AI"}, std::tuple{"W2", "Player", "Other"},
          std::tuple{"W3", "Leader", "AI"}}) {
        TDVAirplane* wingman = t.Add(name, 0, TVector(0, 0, 1000, 1));
        // Wingmen are matched by the leader's name, not by team: W3 is on team 0 and still obeys
        // Leader of team 1.
        wingman->Leader = leaderName;
        auto* controler = new TOrderTaker();
        controler->Received = &received;
        controler->SetName(pilot);
        controler->SetControlled(wingman);
    }
    player->WingLeaderOrder(2);
    leader->WingLeaderOrder(1);
    player->WingLeaderOrder(0);

    // W2 is missing because its pilot takes no orders, although it has the same leader as W1.
    EXPECT_EQ(received, (std::vector<std::pair<int, std::string>>{{2, "W1"}, {1, "W3"}, {0, "W1"}}));
    ASSERT_EQ(t.World.Sound().SaidLog.size(), 2u); // the AI leader says nothing
    EXPECT_EQ(t.World.Sound().SaidLog[0].Set, "Orders_Oskel");
    EXPECT_EQ(t.World.Sound().SaidLog[0].Phrase, "Cover Me");
    // Order 0 has two possible phrases, so the test reads which one was said and checks the
    // message against it.
    const std::string formUp = t.World.Sound().SaidLog[1].Phrase;
    EXPECT_TRUE(formUp == "Vic Formation" || formUp == "Follow Me") << formUp;
    ASSERT_EQ(t.World.Messages().size(), 2u);
    EXPECT_EQ(t.World.Messages()[0].Text, "Cover Me!");
    EXPECT_EQ(t.World.Messages()[0].Sender, player);
    EXPECT_EQ(t.World.Messages()[0].Recipient, nullptr);
    EXPECT_EQ(t.World.Messages()[1].Text, formUp == "Follow Me" ? "Follow Me!" : "Vice Formation!");
}

// An airplane that was hit gives its KillScore to the team that hit it last; one lost without a
// hit costs its own team the points.
TEST(Airplane, KillPointsGoToTheLastHitTeamOrFromTheOwnTeam) {
    TAirplanes t;
    TDVAirplane* shot = t.Add("Shot", 1, TVector(0, 0, 1000, 1));
    TDVAirplane* crashed = t.Add("Crashed", 1, TVector(0, 0, 1000, 1));
    TDVAirplane* wingman = t.Add("Wing", 0, TVector(0, 0, 1000, 1));
    shot->LastHitTeam = 0;
    shot->KillScore = 3;
    crashed->KillScore = 2;
    wingman->Leader = "Player";
    shot->Terminated = crashed->Terminated = wingman->Terminated = true;
    t.World.Start();
    // One step scores the three terminated airplanes, removes them from the world and puts the
    // wrecks in their place.
    t.World.Progress(0.01);
    // Each airplane leaves its falling wreck.
    ASSERT_EQ(t.World.MobileCount(), 3);
    for (TMobile* wreck : t.World.Mobiles)
        EXPECT_TRUE(wreck->Name().ends_with("-Agonizing")) << wreck->Name();
    // The test adds no teams itself; scoring creates those it needs.
    ASSERT_EQ(t.World.Scoreboard().TeamCount(), 2);
    // Team 0 gains 3 for Shot and loses 1 for its own wingman, whose KillScore was left at the
    // default. Team 1 loses 2 for Crashed.
    EXPECT_EQ(t.World.Scoreboard().Teams[0].Score, 3 - 1);
    EXPECT_EQ(t.World.Scoreboard().Teams[1].Score, -2);
    ASSERT_EQ(t.World.Scoreboard().KillLog.size(), 3u);
    EXPECT_EQ(t.World.Sound().SaidLog.back().Phrase, "Wingman destroyed");
}

TEST(Airplane, VisualFollowsTheAirplaneEveryStep) {
    TAirplanes t;
    TDVAirplane* me = t.Add("Me", 0, TVector(0, 0, 1000, 1));
    me->SetVelocity(TVector(250, 0, 0, 0));
    t.World.Start();
    for (int i = 0; i < 10; ++i) t.World.Progress(0.01);
    const TVector at = me->Visual()->AbsolutePosition();
    EXPECT_FLOAT_EQ(at.x, me->Position.x);
    EXPECT_FLOAT_EQ(at.z, me->Position.z);
    // Ten steps of 0.01 at a speed of 250 cover about 25 units; the lower limit leaves room for
    // what the flight model takes off.
    EXPECT_GT(at.x, 20);
    // The model's nose (local z) points along the airplane's direction.
    const TVector nose = me->ModelProxy()->LocalToAbsolute(TVector(0, 0, 1, 0));
    EXPECT_NEAR(VectorDotProduct(VectorNormalize(nose), me->Direction), 1, 1e-5);
    me->SetVisual(nullptr);
    EXPECT_EQ(me->Visual(), nullptr);
    // Taking the visual away also removes it from the scene, not just from the airplane.
    EXPECT_EQ(t.World.Scene().RootCube->Count(), 0);
    EXPECT_THROW(me->ReleaseVisual(), EAssertionFailed);
}

TEST(Airplane, CreationNeedsTheWorld) {
    TGameEngine plain;
    // A plain engine is refused in the constructor. The count below checks that the half-built
    // airplane did not stay in the engine's list, where it would be a dangling pointer.
    EXPECT_THROW(TDVAirplane airplane(&plain), EAssertionFailed);
    EXPECT_EQ(plain.MobileCount(), 0);
}

} // namespace
