// Missile launchers, missiles and their blast, decoys and damage control.

#include "EquipmentTestSupport.h"
#include "core/DataPaths.h"
#include "engine/base/FileService.h"
#include "engine/particles/ParticleFX.h"
#include "engine/particles/ParticleSprites.h"
#include "equipment/DVEqptDecoys.h"
#include "equipment/DVEqptMissile.h"
#include "equipment/DVMissile.h"
#include "pilots/DVControlerTrackers.h"
#include "world/DVAgonizingAirplane.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Builds the keys of a launcher that loads without error, then sets each extra line over them by
// name, so a test states just the key it varies. Each extra must contain an equals sign, because
// the text before the first one is the name and the rest is the value.
TStringList LauncherKeys(std::initializer_list<std::string> extra) {
    TStringList keys{"Group=AIM-9",
                     "Model=aim9.3ds",
                     "AmmoType=aim9.type",
                     "MaxRange=2000",
                     "OptimalRange=1000",
                     "LockDelay=3",
                     "LockAngle=0.25",
                     "PrimaryCoolDown=1",
                     "Controler=TDVControlerMissileTracker",
                     "ControlerParams=ProximityFuse=15"};
    // "LockAngle=7" is cut at index 9 into "LockAngle" and "7", which takes the place of the
    // default 0.25. "Controler=" gives an empty value.
    for (const std::string& line : extra)
        keys.SetValue(line.substr(0, line.find('=')), line.substr(line.find('=') + 1));
    return keys;
}

// Remembers the notifications its airplane receives.
struct TListeningPilot : TDVControler {
    std::vector<std::pair<TMobile*, int>> Heard;
    // The base class handles every notification first, so the pilot still behaves as an ordinary
    // controller. Just opTargeted is recorded; other operations would upset the count the launch
    // test makes.
    void Notify(TMobile* other, unsigned char operation) override {
        TDVControler::Notify(other, operation);
        if (operation == opTargeted) Heard.emplace_back(other, operation);
    }
};

// A player of team 0 at height 1500, stripped of its equipment so that the guided launcher is the
// one weapon aboard. The pointers are borrowed and own nothing.
struct TMissileRange : TArmedWorld {
    TDVAirplane* Me;
    TDVEqptGuidedMissile* Launcher;
    TMissileRange(std::initializer_list<std::string> keys = {}) {
        Me = Add("Player", 0, PointMake(0, 0, 1500));
        Strip(*Me);
        Launcher = Equip<TDVEqptGuidedMissile>(*Me, "TDVEqptGuidedMissile", LauncherKeys(keys));
    }
    // Steps of the launcher alone (the airplanes stay where they are).
    void Hold(int steps) {
        // One step is 0.01 s, so 100 steps make a second of lock or cool-down time. The world
        // itself does not advance, which keeps range and bearing exactly as the test placed them
        // and keeps launched missiles where they started.
        for (int i = 0; i < steps; ++i) Launcher->Progress(0.01);
    }
};

} // namespace

// Both targets are 1500 ahead and 100 to one side, about 0.067 rad off the nose and well inside
// the LockAngle of 0.25. The change of target is therefore the one thing that can break the lock.
TEST(GuidedMissile, LocksAfterTheDelayAndRestartsOnANewTarget) {
    TMissileRange t;
    TDVAirplane* a = t.Add("A", 1, PointMake(1500, 100, 1500));
    TDVAirplane* b = t.Add("B", 1, PointMake(1500, -100, 1500));
    t.Me->Target = a;
    int lockedAt = -1;
    // The loop stops at the first step that allows firing. If none does within 4 s, lockedAt stays
    // -1 and the comparison below fails.
    for (int step = 1; step <= 400 && lockedAt < 0; ++step) {
        t.Hold(1);
        if (t.Launcher->CanFirePrimary()) lockedAt = step;
    }
    // LockDelay=3 at 0.01 s a step gives 300 steps. The tolerance of one step absorbs the rounding
    // of the summed float times.
    EXPECT_NEAR(lockedAt, 300, 1);
    EXPECT_TRUE(t.Launcher->Locked);
    EXPECT_EQ(t.Launcher->LockTarget, a);
    t.Me->Target = b;
    t.Hold(1);
    EXPECT_FALSE(t.Launcher->Locked) << "a new target restarts the timer";
    EXPECT_EQ(t.Launcher->LockTarget, b);
    // With the step already spent on the new target this makes 291 steps, or 2.91 s, just short of
    // the 3 s delay. The next 15 bring it to 3.06 s.
    t.Hold(290);
    EXPECT_FALSE(t.Launcher->Locked);
    t.Hold(15);
    EXPECT_TRUE(t.Launcher->Locked);
    // Firing does not reset the lock; the missile leaves and the pylon is empty.
    t.Me->Fire(true);
    EXPECT_EQ(t.Launcher->ModelProxy, nullptr);
    EXPECT_EQ(t.Launcher->Ammo, 0);
}

// Each case spoils one condition for a lock and leaves the others met. The range limit is 1.5 x
// 2000 = 3000, so 2900 locks and 3010 does not. At 1000 ahead, an offset of 250 is atan(0.25),
// about 0.245 rad and inside the cone of 0.25, while 260 is about 0.254 and outside.
TEST(GuidedMissile, NeverLocksOutOfRangeOutOfTheConeOrUnselected) {
    struct TCase {
        const char* Name;
        TVector Offset;
        bool Select, HasAmmo, OnPylon, Locks;
    } cases[] = {
        {"ahead in range", VectorMake(2900, 0, 0), true, true, true, true},
        {"beyond 1.5 x MaxRange", VectorMake(3010, 0, 0), true, true, true, false},
        {"inside the cone's edge", VectorMake(1000, 250, 0), true, true, true, true},
        {"outside the cone", VectorMake(1000, 260, 0), true, true, true, false},
        {"behind", VectorMake(-1000, 0, 0), true, true, true, false},
        {"not selected", VectorMake(1000, 0, 0), false, true, true, false},
        {"no ammunition", VectorMake(1000, 0, 0), true, false, true, false},
        {"ammunition but an empty pylon", VectorMake(1000, 0, 0), true, true, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMissileRange t;
        t.Me->Target = t.Add("Target", 1, t.Me->Position + c.Offset);
        // The launcher belongs to the group AIM-9, so any other current group deselects it.
        if (!c.Select) t.Me->CurrentWeaponGroup = "!Guns";
        if (!c.HasAmmo) t.Launcher->Ammo = 0;
        // Empties the pylon without touching Ammo. The two are separate conditions, and a launcher
        // needs both to lock.
        if (!c.OnPylon) t.Launcher->ReleaseVisual();
        // 4 s is longer than the 3 s delay, so a case that does not lock was refused and not
        // merely too early.
        t.Hold(400);
        EXPECT_EQ(t.Launcher->Locked, c.Locks);
        // InLockCone is more than geometry: with the launcher unselected, out of ammunition or its
        // pylon empty it is false even for a target dead ahead.
        EXPECT_EQ(t.Launcher->InLockCone, c.Locks);
    }
    // Without a target: searching.
    TMissileRange t;
    t.Hold(400);
    EXPECT_FALSE(t.Launcher->InLockCone);
    // After 4 s without a target the timer still holds the full LockDelay of 3, so searching uses
    // up none of the delay.
    EXPECT_FLOAT_EQ(t.Launcher->LockTimer, 3);
}

TEST(GuidedMissile, ALauncherOfSeveralMissilesWithAnEmptyPylonIsEmptyUntilReplenished) {
    // Three missiles, one on the pylon: after the launch the launcher still counts two, but it
    // cannot fire them, so it shows no lock and its trigger clicks as an empty weapon's does.
    TMissileRange t({"AmmoMaxCapacity=3"});
    t.Me->Target = t.Add("Target", 1, PointMake(1500, 0, 1500));
    t.Hold(400);
    ASSERT_TRUE(t.Launcher->CanFirePrimary());
    EXPECT_TRUE(t.Launcher->Armed());
    t.Me->Fire(true);
    EXPECT_EQ(t.Launcher->Ammo, 2);
    EXPECT_EQ(t.Mobiles<TDVMissile>().size(), 1u);
    // 4 s also outlasts the PrimaryCoolDown of 1 s, so what keeps the launcher unarmed below is
    // the empty pylon and not the cool-down.
    t.Hold(400);
    EXPECT_FALSE(t.Launcher->Armed());
    EXPECT_FALSE(t.Launcher->InLockCone);
    EXPECT_FALSE(t.Launcher->Locked);
    EXPECT_EQ(t.Played("Gun_Dry"), 0);
    t.Me->Fire(true);
    EXPECT_EQ(t.Played("Gun_Dry"), 1);
    t.Me->Fire(true); // within the half second: no second click
    EXPECT_EQ(t.Played("Gun_Dry"), 1);
    EXPECT_EQ(t.Mobiles<TDVMissile>().size(), 1u);
    EXPECT_EQ(t.Launcher->Ammo, 2);
    // Replenished, it locks and fires again.
    t.Me->Replenish();
    // The lock was lost while the pylon was empty, so the full 3 s delay has to run again before
    // the second launch.
    t.Hold(400);
    EXPECT_TRUE(t.Launcher->Armed());
    EXPECT_TRUE(t.Launcher->Locked);
    t.Me->Fire(true);
    // The first missile is still in the world because the world has not been stepped, hence two.
    EXPECT_EQ(t.Mobiles<TDVMissile>().size(), 2u);
}

TEST(GuidedMissile, LaunchHandsTheTargetToTheMissileAndWarnsIt) {
    TMissileRange t;
    TDVAirplane* target = t.Add("Target", 1, PointMake(1500, 0, 1500));
    auto* pilot = new TListeningPilot;
    // The listening pilot has to be in place before the launch, since the warning reaches the
    // airplane's controller at the moment of firing.
    pilot->SetControlled(target); // owned by the target
    t.Me->Target = target;
    // One step more than the 300 of the lock delay, to be past it whatever the rounding.
    t.Hold(301);
    ASSERT_TRUE(t.Launcher->Locked);
    EXPECT_EQ(t.Played("Missile_Lock"), 1);
    t.Me->Fire(true);
    const auto missiles = t.Mobiles<TDVMissile>();
    ASSERT_EQ(missiles.size(), 1u);
    TDVMissile* missile = missiles[0];
    EXPECT_EQ(missile->Target, target);
    // The missile gets a controller of the class named by the Controler key, and ControlerParams
    // is applied to it: ProximityFuse=15 arrives in the tracker's field.
    auto* tracker = dynamic_cast<TDVControlerMissileTracker*>(missile->Controler());
    ASSERT_NE(tracker, nullptr);
    EXPECT_EQ(tracker->Target, target);
    EXPECT_FLOAT_EQ(tracker->ProximityFuse, 15);
    EXPECT_EQ(missile->Throttle, 2);
    EXPECT_EQ(missile->Team, 0);
    EXPECT_EQ(missile->KillScore, 0);
    EXPECT_NE(missile->Visual(), nullptr);
    EXPECT_EQ(t.World.Scoreboard().Teams[0].Missiles, 1);
    EXPECT_EQ(t.Played("Blast_Small"), 1);
    ASSERT_EQ(pilot->Heard.size(), 1u);
    EXPECT_EQ(pilot->Heard[0].first, missile);
    // The pylon stays empty until Replenish, even with ammunition left.
    t.Launcher->Ammo = 1;
    // With ammunition aboard and the cool-down cleared, the empty pylon is the only reason left to
    // refuse the shot.
    t.Launcher->CoolDownLeft = 0;
    EXPECT_FALSE(t.Launcher->CanFirePrimary());
    t.Me->Fire(true);
    EXPECT_EQ(t.Mobiles<TDVMissile>().size(), 1u);
    t.Me->Replenish();
    EXPECT_NE(t.Launcher->ModelProxy, nullptr);
    // No lock time has to pass here. The launcher has not been stepped since the launch, so the
    // lock it held then still stands; a step with the pylon empty would have dropped it.
    EXPECT_TRUE(t.Launcher->CanFirePrimary());
    // Deplete takes the missile off the pylon.
    t.Me->Deplete();
    EXPECT_EQ(t.Launcher->ModelProxy, nullptr);
    EXPECT_EQ(t.Launcher->Ammo, 0);
}

// Each case replaces one key of a launcher that would otherwise load, so the error must come from
// that key. The message has to contain the given text, which lets whoever wrote the data file find
// the mistake.
TEST(MissileLauncher, BadKeysFailWhenTheAirplaneLoads) {
    TArmedWorld t; // the data folders and the class registries
    struct TCase {
        std::string Line;
        const char* Message;
    } cases[] = {
        {"Controler=TNoSuchPilot", "Unknown Controler TNoSuchPilot"},
        {"Controler=", "Unknown Controler "},
        {"Controler=TDVControlerWaypoints", "TDVControlerMissileTracker"},
        {"AmmoType=", "AmmoType"},
        {"AmmoType=nowhere.type", "nowhere.type"},
        {"AmmoType=Kestrel.type", "DamageRadius"}, // an airplane is no missile
        {"LockAngle=7", "LockAngle"},
        {"LockDelay=-1", "LockDelay"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line);
        // A new launcher for each case, with no airplane around it: the keys are checked while
        // loading, before anything is fired.
        TDVEqptGuidedMissile launcher;
        try {
            launcher.LoadFromStrings(LauncherKeys({c.Line}));
            // Reached only if loading did not throw. The failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << "no error";
        } catch (const EDravexError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
        }
    }
    // A missile type without a model.
    const std::string folder = ::testing::TempDir() + "/weapons-bad-missile";
    std::filesystem::create_directories(folder);
    // The damage keys are present so that the missing Model is what fails. The stream is a
    // temporary and closes at the end of this statement, which puts the text on disk before the
    // launcher reads it.
    std::ofstream(folder + "/nomodel.type") << "DamageRadius=10\nDamageMin=1\nDamageMax=2\n";
    TDVEqptMissile launcher;
    try {
        launcher.LoadFromStrings(LauncherKeys({"AmmoType=" + folder + "/nomodel.type"}));
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_NE(std::string(e.what()).find("Model"), std::string::npos) << e.what();
        // The fault lies in the missile's file and not in the launcher's keys, so the message must
        // name that file as well as the key.
        EXPECT_NE(std::string(e.what()).find("nomodel.type"), std::string::npos) << e.what();
    }
}

// However many launchers share a missile type file, it is read once per mission, when the first
// of them loads; launches read no file. A new mission reads it again.
TEST(MissileLauncher, EachAmmunitionTypeIsReadOncePerMission) {
    TArmedWorld t;
    int reads = 0;
    // The real missile type is read into memory before the hooks are set. The hook can then serve
    // it under the name Counted.type, which stands for no file on disk.
    std::ifstream aim9(FindFileInPaths("aim9.type", DataFolderList(GameDir)));
    const std::string missileType((std::istreambuf_iterator<char>(aim9)), std::istreambuf_iterator<char>());
    SetFileStreamHook([&](const std::string& name, TFileMode) -> std::unique_ptr<std::iostream> {
        if (name == "Counted.type") {
            ++reads;
            // Every open gets a new stream positioned at the start. One shared stream would
            // already be at its end when the second mission reads it.
            return std::make_unique<std::stringstream>(missileType);
        }
        const std::string path = FindFileInPaths(name, DataFolderList(GameDir));
        if (path.empty()) return nullptr;
        return std::make_unique<std::fstream>(path, std::ios::in | std::ios::binary);
    });
    // The two hooks must agree: Counted.type is in no data folder, so without this test of the
    // name it would be reported as missing.
    SetFileStreamExistsHook([](const std::string& name) {
        return name == "Counted.type" || !FindFileInPaths(name, DataFolderList(GameDir)).empty();
    });
    for (int mission = 1; mission <= 2; ++mission) {
        // Clearing the world begins a new mission. It must also forget the missile types already
        // read, or the count would stay at 1 in the second round.
        t.World.Clear();
        TDVAirplane* me = t.Add("Player", 0, PointMake(0, 0, 1500));
        t.Strip(*me);
        std::vector<TDVEqptMissile*> launchers;
        for (int i = 0; i < 12; ++i)
            launchers.push_back(t.Equip<TDVEqptMissile>(
                *me, "TDVEqptMissile",
                TStringList{"Group=Rockets", "Model=aim9.3ds", "AmmoType=Counted.type", "MaxRange=2000",
                            "OptimalRange=1000", "Controler=TDVControlerMissileTracker"}));
        TDVAirplane* other = t.Add("Other", 1, PointMake(0, 3000, 1500));
        t.Strip(*other);
        t.Equip<TDVEqptMissile>(*other, "TDVEqptMissile",
                                TStringList{"Model=aim9.3ds", "AmmoType=Counted.type", "MaxRange=2000",
                                            "OptimalRange=1000", "Controler=TDVControlerMissileTracker"});
        // Thirteen launchers on two airplanes name the file, yet the count is 1 after the first
        // mission's loading and 2 after the second's.
        EXPECT_EQ(reads, mission);
        // The missiles are launched directly and not through Fire, so all twelve leave at once
        // with no steps between them.
        for (TDVEqptMissile* launcher : launchers) ASSERT_NE(launcher->LaunchMissile(), nullptr);
        EXPECT_EQ(t.Mobiles<TDVMissile>().size(), 12u);
        EXPECT_EQ(reads, mission) << "a launch reads no file";
    }
    // The counting hook refers to local variables of this test, so the usual data folder hooks
    // take its place before they go out of scope.
    InstallDataFolderHooks(GameDir);
}

// Damage falls in a straight line from DamageMax at the centre towards DamageMin at the radius.
// Halfway, at 50 of 100, it is 10 + (50 - 10) x 0.5 = 30. At exactly 100 it is nothing at all, not
// DamageMin.
TEST(Missile, BlastHitsEveryAirplaneInItsRadiusOwnTeamAndItselfIncluded) {
    TArmedWorld t;
    auto* missile = new TDVMissile(&t.World);
    missile->LoadFromFile("aim9.type");
    missile->SetName("Missile");
    missile->Team = 0;
    missile->Position = PointMake(0, 0, 1500);
    missile->DamageRadius = 100;
    missile->DamageMin = 10;
    missile->DamageMax = 50;
    TDVAirplane* enemy = t.Add("Enemy", 1, PointMake(50, 0, 1500));
    TDVAirplane* friendly = t.Add("Friend", 0, PointMake(0, 50, 1500));
    TDVAirplane* edge = t.Add("Edge", 1, PointMake(0, 0, 1600));
    const float hull = enemy->Hull;
    // Counted after everything is added and before the blast, so the one mobile that goes missing
    // is the missile.
    const size_t mobiles = t.World.Mobiles.size();
    // Terminate deals the blast and removes the missile from the world at once, without waiting
    // for a step. The pointer must not be used afterwards.
    missile->Terminate();
    EXPECT_FLOAT_EQ(hull - enemy->Hull, 30);
    EXPECT_FLOAT_EQ(friendly->HullResistance - friendly->Hull, 30);
    EXPECT_EQ(friendly->LastHitTeam, 0);
    EXPECT_EQ(edge->Hull, edge->HullResistance) << "at the radius: nothing";
    // The missile hit itself too, is gone, left no wreck and scored nothing.
    ASSERT_EQ(t.World.Scoreboard().KillLog.size(), 1u);
    EXPECT_EQ(t.World.Scoreboard().KillLog[0].Name, "Missile");
    EXPECT_EQ(t.World.Scoreboard().KillLog[0].LastHitTeam, 0);
    EXPECT_EQ(t.World.Mobiles.size(), mobiles - 1);
    EXPECT_TRUE(t.Mobiles<TDVAgonizingAirplane>().empty());
    EXPECT_EQ(t.World.Scoreboard().Teams[0].Score, 0);
}

// The fuse needs the target both within its distance and behind the line of flight. The offset
// (-15, 5) is about 15.8 away and behind, so a fuse of 20 ends the missile. At 15 ahead it is
// still closing, at 25 behind it is out of reach, and a fuse of 0 switches the rule off even at 5.
TEST(MissileTracker, FusesOnlyOnceTheTargetIsPassedAndEndsWithoutThrust) {
    struct TCase {
        const char* Name;
        float Fuse;
        TVector TargetOffset; // from the missile flying +x
        bool Ends;
    } cases[] = {
        {"no fuse", 0, VectorMake(-5, 0, 0), false},
        {"within, passed", 20, VectorMake(-15, 5, 0), true},
        {"within, ahead", 20, VectorMake(15, 0, 0), false},
        {"passed, beyond", 20, VectorMake(-25, 0, 0), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TArmedWorld t;
        auto* missile = new TDVMissile(&t.World);
        missile->LoadFromFile("aim9.type");
        missile->Position = PointMake(0, 0, 1500);
        // Flying along +x gives "passed" its meaning: a negative x offset is a target already
        // behind.
        missile->SetVelocity(VectorMake(600, 0, 0));
        // Gives the engine thrust, so the rule that ends a missile without thrust cannot interfere
        // with the fuse cases.
        missile->Engine(0)->Output = 10;
        TDVAirplane* target = t.Add("Target", 1, missile->Position + c.TargetOffset);
        auto* tracker = new TDVControlerMissileTracker;
        tracker->SetControlled(missile);
        tracker->ProximityFuse = c.Fuse;
        missile->Target = target;
        tracker->Progress(0.01);
        EXPECT_EQ(missile->Terminated, c.Ends);
        EXPECT_EQ(missile->RollInput, 0) << "a missile never rolls";
        // Touching the target ends it; so does the thrust running out.
        missile->Terminated = false;
        // Terminated is only a flag here, as the world is not stepped. The test can therefore
        // clear it and try the next way of ending on the same missile.
        tracker->Notify(target, opCollision);
        EXPECT_TRUE(missile->Terminated);
        missile->Terminated = false;
        // With the fuse off, the target still sitting close by can no longer end the missile, and
        // the engine alone decides.
        tracker->ProximityFuse = 0;
        missile->Engine(0)->Output = 0;
        tracker->Progress(0.01);
        EXPECT_FALSE(missile->Terminated) << "no thrust yet, but fuel: just launched";
        // Thrust and fuel must both be at zero. Zero thrust alone also describes a missile that
        // has just left the pylon.
        missile->Engine(0)->FuelLeft = 0;
        tracker->Progress(0.01);
        EXPECT_TRUE(missile->Terminated);
        missile->Engine(0)->FuelLeft = 5;
        // Its target gone, it flies on straight.
        missile->Terminated = false;
        missile->Engine(0)->Output = 10;
        // Freeing a mobile clears the missile's reference to it, so the tracker finds no target
        // and leaves the controls centred instead of steering at a deleted object.
        TMobile::Free(target);
        EXPECT_EQ(missile->Target, nullptr);
        tracker->Progress(0.01);
        EXPECT_EQ(missile->PitchInput, 0);
        EXPECT_EQ(missile->YawInput, 0);
    }
}

// --- Decoys and damage control -------------------------------------------------------------

namespace {

// Two airplanes of team 0, 3000 apart, of which only Me carries decoys. Other is there to be
// chased by a missile that Me's decoys must leave alone.
struct TDefence : TArmedWorld {
    TDVAirplane* Me;
    TDVAirplane* Other;
    explicit TDefence(const TStringList& decoyKeys) {
        Me = Add("Player", 0, PointMake(0, 0, 1500));
        Other = Add("Other", 0, PointMake(0, 3000, 1500));
        Strip(*Me);
        Equip<TDVEqptDecoyLauncher>(*Me, "TDVEqptDecoyLauncher", decoyKeys);
    }
    // Puts an enemy missile 2000 behind the target. decoyResistance is a factor on the chance of
    // being lured: 1 keeps the launcher's full efficiency and 0 makes the missile immune.
    TDVMissile* Inbound(TDVAirplane* target, float decoyResistance) {
        auto* missile = new TDVMissile(&World);
        missile->LoadFromFile("aim9.type");
        missile->Team = 1;
        missile->Position = target->Position + VectorMake(-2000, 0, 0);
        missile->DecoyResistance = decoyResistance;
        missile->Target = target;
        target->Notify(missile, opTargeted); // as a launch warns its target
        return missile;
    }
};

} // namespace

// The expected share is the product: 0.1 x 1 = 0.1, 0.5 x 0.4 = 0.2, 0.8 x 0 = 0, 1 x 1 = 1. Over
// 2000 drops the standard deviation is about 0.007 for 0.1 and 0.009 for 0.2, so the bands allow
// roughly 4.5 deviations and chance should hardly ever break them.
TEST(Decoys, LureChasingMissilesWithEfficiencyTimesResistance) {
    struct TCase {
        float Efficiency, Resistance;
        double Low, High; // the share lured
    } cases[] = {{0.1f, 1, 0.07, 0.13}, {0.5f, 0.4f, 0.16, 0.24}, {0.8f, 0, 0, 0.01}, {1, 1, 1, 1}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Efficiency * c.Resistance);
        // The large capacity and the absent cool-down let all 2000 drops through; a refused drop
        // would lower the measured share.
        TDefence t(TStringList{"MaxCapacity=100000", "CoolDown=0", "Efficiency=" + FloatToStr(c.Efficiency)});
        auto* launcher = dynamic_cast<TDVEqptDecoyLauncher*>(t.Me->Equipments[0].get());
        TDVMissile* chasing = t.Inbound(t.Me, c.Resistance);
        TDVMissile* elsewhere = t.Inbound(t.Other, 1);
        int lured = 0;
        constexpr int Drops = 2000;
        for (int i = 0; i < Drops; ++i) {
            // Puts a lured missile back on the airplane, so every drop is a fresh draw. Once lured
            // it would not be drawn for again.
            chasing->Target = t.Me;
            launcher->Drop();
            if (chasing->Target != t.Me) ++lured;
        }
        const double share = static_cast<double>(lured) / Drops;
        EXPECT_GE(share, c.Low);
        EXPECT_LE(share, c.High);
        EXPECT_EQ(elsewhere->Target, t.Other) << "a missile chasing another airplane";
        EXPECT_EQ(t.World.Scoreboard().Teams[0].Decoys, Drops);
        for (TDVDecoy* decoy : t.Mobiles<TDVDecoy>()) ASSERT_EQ(decoy->CollisionVolume(), nullptr);
    }
}

// One press drops from both launchers in turn. At efficiency 1 the first decoy is certain to take
// the missile, which then no longer chases the airplane when the second launcher looks for
// missiles to lure.
TEST(Decoys, EachOfTwoLaunchersDrawsAndALuredMissileIsNotDrawnAgain) {
    TDefence t(TStringList{"MaxCapacity=5", "Efficiency=1"});
    t.Equip<TDVEqptDecoyLauncher>(*t.Me, "TDVEqptDecoyLauncher",
                                  TStringList{"MaxCapacity=5", "Efficiency=1"});
    TDVMissile* missile = t.Inbound(t.Me, 1);
    t.Me->DropDecoy();
    const auto decoys = t.Mobiles<TDVDecoy>();
    ASSERT_EQ(decoys.size(), 2u);
    EXPECT_EQ(missile->Target, decoys[0]) << "the first decoy lured it; the second had no draw";
    EXPECT_EQ(t.World.Scoreboard().Teams[0].Decoys, 2);
    // The decoy falls behind and below, burns for its life time, then ends.
    TDVDecoy* decoy = decoys[0];
    EXPECT_LT(decoy->Position.x, t.Me->Position.x);
    EXPECT_FLOAT_EQ(decoy->TimeLeft, 7);
    // 7 s are 700 steps; the extra ten cover rounding. Only the decoy is stepped, so it stays in
    // the world and can still be read once it has terminated.
    for (int i = 0; i < 710 && !decoy->Terminated; ++i) decoy->Progress(0.01);
    EXPECT_TRUE(decoy->Terminated);
}

TEST(Decoys, CoolDownIsSilentAndAnEmptyLauncherClicksForThePlayerOnly) {
    TDefence t(TStringList{"MaxCapacity=1", "CoolDown=0.5"});
    t.Me->DropDecoy();
    t.Me->DropDecoy(); // cooling down: nothing at all
    EXPECT_EQ(t.Mobiles<TDVDecoy>().size(), 1u);
    EXPECT_EQ(t.Played("Gun_Dry"), 0);
    EXPECT_EQ(t.Played("Decoy_Drop"), 1);
    // 51 steps are 0.51 s, just past the cool-down of 0.5 s, so the next presses meet an empty
    // launcher and not a cooling one.
    for (int i = 0; i < 51; ++i) t.Me->Equipments[0]->Progress(0.01);
    t.Me->DropDecoy();
    t.Me->DropDecoy(); // empty: every press clicks
    // Two presses with no time between them give two clicks. Weapons differ: their dry click comes
    // at most every half second.
    EXPECT_EQ(t.Played("Gun_Dry"), 2);
    // "deplete" leaves the charges, "replenish" refills them.
    t.Me->Deplete();
    auto* launcher = dynamic_cast<TDVEqptDecoyLauncher*>(t.Me->Equipments[0].get());
    EXPECT_EQ(launcher->Charges, 0);
    t.Me->Replenish();
    EXPECT_EQ(launcher->Charges, 1);
    // This is the telling call: the first Deplete found no charges, so it could not show whether
    // it takes them away.
    t.Me->Deplete();
    EXPECT_EQ(launcher->Charges, 1);
}

// A launcher dropping without pause flares of a long life keeps at most MaxDecoysAlive burning:
// each one more burns out its oldest. The drops still count and still lure. A launcher that goes
// (its airplane reloaded) leaves its flares burning on their own.
TEST(Decoys, TheFlaresOfALauncherBurningAtOnceAreBounded) {
    // A life of 3600 s far outlasts the 10 s of this test, so no flare dies of age and only the
    // limit can keep their number down.
    TDefence t(TStringList{"MaxCapacity=100000", "CoolDown=0", "DecoyLifeTime=3600", "Efficiency=1"});
    auto* launcher = dynamic_cast<TDVEqptDecoyLauncher*>(t.Me->Equipments[0].get());
    constexpr int Drops = 1000;
    TDVMissile* missile = t.Inbound(t.Me, 1);
    t.World.Start();
    for (int i = 0; i < Drops; ++i) {
        missile->Target = t.Me;
        launcher->Drop();
        EXPECT_NE(missile->Target, t.Me);
        t.World.Progress(0.01);
        ASSERT_LE(t.Mobiles<TDVDecoy>().size(), TDVEqptDecoyLauncher::MaxDecoysAlive);
    }
    EXPECT_EQ(launcher->DecoysAlive(), TDVEqptDecoyLauncher::MaxDecoysAlive);
    EXPECT_EQ(t.World.Scoreboard().Teams[0].Decoys, Drops);
    // Stripping the airplane destroys the launcher, so its pointer must not be used from here on.
    // The flares must drop their own link to it too, which the last check confirms.
    TArmedWorld::Strip(*t.Me);
    for (int i = 0; i < 10; ++i) t.World.Progress(0.01);
    EXPECT_EQ(t.Mobiles<TDVDecoy>().size(), TDVEqptDecoyLauncher::MaxDecoysAlive);
    for (TDVDecoy* decoy : t.Mobiles<TDVDecoy>()) EXPECT_EQ(decoy->Launcher, nullptr);
}

// Charges go 3, 2, then stay at 2 while cooling down, then 1 and 0. Each use takes 5 off the fire:
// 8 becomes 3, and 3 becomes 0 instead of -2.
TEST(DamageControl, SpendsAChargeBurningOrNotAndPutsTheFireOut) {
    TArmedWorld t;
    TDVAirplane* me = t.Add("Player", 0, PointMake(0, 0, 1500));
    TArmedWorld::Strip(*me);
    auto* control = t.Equip<TDVEqptDamageControl>(*me, "TDVEqptDamageControl",
                                                  TStringList{"MaxCapacity=3", "Efficiency=5", "CoolDown=1"});
    me->FireControl(); // not burning: a charge all the same
    EXPECT_EQ(control->Charges, 2);
    EXPECT_EQ(t.Played("Extinguisher"), 1);
    EXPECT_EQ(me->FireIntensity, 0);
    me->FireIntensity = 8;
    me->FireControl(); // cooling down
    EXPECT_EQ(control->Charges, 2);
    // Clears the cool-down by hand instead of stepping the airplane, which keeps the fire at the
    // value set above.
    control->CoolDownLeft = 0;
    me->FireControl();
    EXPECT_FLOAT_EQ(me->FireIntensity, 3);
    control->CoolDownLeft = 0;
    me->FireControl();
    EXPECT_EQ(me->FireIntensity, 0) << "never below 0";
    EXPECT_EQ(control->Charges, 0);
    control->CoolDownLeft = 0;
    me->FireControl();
    // One click in total, so the press refused during the cool-down was silent.
    EXPECT_EQ(t.Played("Gun_Dry"), 1);
}

TEST(GuidedMissile, ALaunchedMissileStartsWithATrailBehindIt) {
    TMissileRange t;
    t.Me->Target = t.Add("Target", 1, PointMake(1500, 0, 1500));
    t.Hold(301);
    t.Me->Fire(true);
    TDVMissile* missile = t.Mobiles<TDVMissile>().at(0);
    ASSERT_NE(missile->SmokeTrailManager(), nullptr);
    // Taken before any world step, so these particles all come from the launch itself: ten for
    // each smoke source.
    const int burst = missile->SmokeTrailManager()->ParticleCount();
    EXPECT_EQ(burst, 10 * static_cast<int>(missile->SmokeSources().size()));
    EXPECT_FLOAT_EQ(missile->SmokeTrailManager()->LifeColors.Items(0).ColorInner.w, 1) << "a dense trail";
    for (int i = 0; i < 50; ++i) t.World.Progress(0.01);
    // Half a second of flight must add more than 20 particles on top of the burst, which shows the
    // trail keeps being fed.
    EXPECT_GT(missile->SmokeTrailManager()->ParticleCount(), burst + 20) << "and it smokes as it flies";
}
