/*
 * Flies single airplanes in steps of 0.01 s and checks their physics and the text form that
 * describes them. The flight tests build an airplane with MakeAirplane, add thrust through
 * MakeEngine where it matters, override the figures under test and call Progress on the airplane
 * itself; the trajectory test steps the game engine instead. The key tests load and save key lists
 * and look at the engines, error texts and key order that result. An airplane works on the
 * TGameEngine it was built with, so each of these tests declares that engine first and keeps it to
 * the end.
 */
#include "flight/Airplane.h"

#include "core/GameEngine.h"
#include "engine/base/Errors.h"

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// A fighter-like set of figures; tests change what they look at.
TAirplane* MakeAirplane(TGameEngine& engine, float speed, float z = 1000) {
    // Made with new, and no test here deletes it. The default height of 1000 lies below the 2000
    // from which the nose starts to drop, so that tendency stays out of tests that do not ask for
    // it.
    auto* a = new TAirplane(&engine);
    a->Mass = 10;
    a->LiftPerMSec = 1;
    a->StallVelocity = 80;
    a->StallAngle = 0.5f;
    a->StallManeuverabilityRatio = 0.3f;
    a->MaxRoll = 0.05f;
    a->MaxPitch = 0.03f;
    a->MaxYaw = 0.01f;
    // Both friction figures are powers of ten: -5 means a drag factor of 0.00001, as the
    // equilibrium test spells out with std::pow. Tests that want practically no drag set both to
    // -30.
    a->AirFrictionMin = -5;
    a->AirFrictionMax = -2;
    a->Position = PointMake(0, 0, z);
    a->Direction = XVector;
    a->Up = ZVector;
    a->SetVelocity(VectorMake(speed, 0, 0));
    return a;
}

// Each call adds one more engine, so two calls give a twin-engined airplane. Output is left alone:
// a test that needs full thrust from its first step sets it itself, otherwise the engine has to
// spool up first. The fuel is far more than a test can burn.
TAirplaneEngine* MakeEngine(TAirplane* a, float maxOutput, float inertia) {
    TAirplaneEngine* e = a->AddEngine();
    e->MaxOutput = maxOutput;
    e->OutputInertia = inertia;
    e->Fuel = e->FuelLeft = 1e30;
    return e;
}

TEST(AirplaneEngine, SpoolUpDownAfterburnerAndNoFuel) {
    struct Case {
        const char* name;
        float startOutput, throttle;
        double fuel;
        int steps;
        float expected;
    } cases[] = {
        {"up, not yet", 0, 1, 1e30, 999, 99.9f},
        {"up in 10 s", 0, 1, 1e30, 1000, 100},
        {"down, not yet", 100, 0, 1e30, 199, 0.5f},
        {"down in 2 s", 100, 0, 1e30, 200, 0},
        {"afterburner in 2 s", 0, 1.5f, 1e30, 300, 150},
        {"afterburner holds", 0, 1.5f, 1e30, 1000, 150},
        {"no fuel: a fixed loss per step", 100, 1, 0, 3, 70},
        {"no fuel: down to 0", 100, 1, 0, 11, 0},
    };
    for (const auto& c : cases) {
        TAirplaneEngine e;
        e.MaxOutput = 100;
        e.OutputInertia = 10;
        e.Output = c.startOutput;
        e.Throttle = c.throttle;
        e.FuelLeft = c.fuel;
        for (int i = 0; i < c.steps; ++i) e.Progress(0.01);
        EXPECT_NEAR(e.Output, c.expected, 0.01) << c.name;
    }
    // Fuel burns by throttle times time: 100 steps of 0.01 s at throttle 0.5 take 0.5 of the one
    // unit.
    TAirplaneEngine e;
    e.MaxOutput = 100;
    e.OutputInertia = 10;
    e.FuelLeft = 1;
    e.Throttle = 0.5f;
    for (int i = 0; i < 100; ++i) e.Progress(0.01);
    EXPECT_NEAR(e.FuelLeft, 0.5, 1e-6);
}

// Each step closes 5 % of the gap between the rate and its target, which leaves 0.95^n of the gap
// after n steps. With MaxRoll 0.05 the first step gives 0.0025 and the twentieth about 0.032. A
// rate set at once, or smoothed by another share, fails for at least one n.
TEST(Airplane, RollReachesItsShareOfMaxRollThroughSmoothing) {
    for (int n : {1, 20, 100}) {
        TGameEngine engine;
        TAirplane* a = MakeAirplane(engine, 300);
        a->RollInput = 1;
        for (int i = 0; i < n; ++i) a->Progress(0.01);
        EXPECT_NEAR(a->RollRate, a->MaxRoll * (1 - std::pow(0.95, n)), 1e-6) << n;
    }
    TGameEngine engine;
    // Speed 50 is below the stall velocity of 80, so the target shrinks to 0.05 * 0.3 = 0.015.
    // After 400 steps the smoothing remainder is negligible. The speed is checked as well, because
    // an airplane that had picked up speed and left the stall would make the rate check
    // meaningless.
    TAirplane* stalled = MakeAirplane(engine, 50);
    stalled->RollInput = 1;
    for (int i = 0; i < 400; ++i) stalled->Progress(0.01);
    EXPECT_LT(stalled->Speed(), stalled->StallVelocity);
    EXPECT_NEAR(stalled->RollRate, stalled->MaxRoll * stalled->StallManeuverabilityRatio, 1e-5);
}

// The tendency is 0 up to 2000, reaches -0.05 at 6000 and -0.1 at 10000, and stays there above.
// After one step only the 5 % share of smoothing has arrived, so 6000 gives a pitch rate of
// -0.0025.
TEST(Airplane, NoseDropsAboveTwoThousand) {
    struct Case {
        float z, pitch;
    } cases[] = {{1500, 0}, {2000, 0}, {6000, -0.05f}, {10000, -0.1f}, {30000, -0.1f}};
    for (const auto& c : cases) {
        TGameEngine engine;
        TAirplane* a = MakeAirplane(engine, 300, c.z);
        // Without this the lift tendency would add its own pitch to the value being measured.
        a->LiftPerMSec = 0;
        a->Progress(0.01);
        EXPECT_NEAR(a->PitchRate, c.pitch * 0.05f, 1e-7) << c.z;
    }
}

TEST(Airplane, TendenciesOfALevelAndABankedAirplane) {
    TGameEngine engine;
    TAirplane* level = MakeAirplane(engine, 300);
    // One step from rest gives 0.05 (smoothing) * 1 (lift) * 300 (speed) * 0.0001 = 0.0015. Roll
    // and yaw are compared exactly, since a level airplane must get no sideways tendency at all,
    // not just a small one.
    level->Progress(0.01);
    EXPECT_NEAR(level->PitchRate, 0.05f * 1 * 300 * 0.0001f, 1e-7); // lift tendency only
    EXPECT_EQ(level->RollRate, 0);
    EXPECT_EQ(level->YawRate, 0);
    EXPECT_GT(level->Direction.z, 0);

    TAirplane* banked = MakeAirplane(engine, 10);
    // Keeps the low speed of 10 from counting as a stall. In the checks below, a negative yaw rate
    // goes together with a nose moving towards positive y.
    banked->StallVelocity = 0;
    banked->Up = VectorNormalize(VectorMake(0, 1, 1)); // left wing down
    banked->Progress(0.01);
    EXPECT_LT(banked->YawRate, 0);
    EXPECT_GT(banked->Direction.y, 0); // turns towards the lower (left) wing
}

TEST(Airplane, VelocityFollowsTheNoseAndNeverGainsFromDrag) {
    TGameEngine engine;
    TAirplane* a = MakeAirplane(engine, 250);
    MakeEngine(a, 100, 10);
    a->SetThrottle(1);
    a->RollInput = 0.7f;
    a->PitchInput = 0.4f;
    a->YawInput = -0.3f;
    for (int i = 0; i < 500; ++i) {
        if (i == 200) a->SetVelocity(VectorMake(0, 250, 80)); // sideslip
        a->Progress(0.01);
        // A cross product near 0 only says that velocity and nose lie on one line, which also
        // holds when they point in opposite ways. The dot product rules out backward flight. The
        // velocity set at step 200 points away from the nose, and a single step must bring it back
        // in line.
        const TVector dir = VectorNormalize(a->Direction);
        EXPECT_NEAR(VectorLength(VectorCrossProduct(VectorNormalize(a->Velocity()), dir)), 0, 1e-4) << i;
        EXPECT_GE(VectorDotProduct(a->Velocity(), a->Direction), 0) << i;
    }
}

TEST(Airplane, DragNeverMakesTheAirplaneFasterThanItsForwardSpeed) {
    // Twins in the same state, one without drag to speak of: after a step the one with drag
    // keeps at most the forward speed the other shows.
    struct Case {
        TVector velocity, direction, up;
        float roll, pitch;
    } cases[] = {
        {VectorMake(250, 0, 0), XVector, ZVector, 0, 0},
        {VectorMake(200, 60, -40), XVector, ZVector, 1, 0.5f},
        {VectorMake(0, 300, 0), XVector, ZVector, 0, 1},
        {VectorMake(150, 0, 150), VectorNormalize(VectorMake(1, 0, 1)), VectorNormalize(VectorMake(-1, 0, 1)),
         -1, -1},
        {VectorMake(50, 0, 0), XVector, ZVector, 0.3f, 0}, // stalled
    };
    for (const auto& c : cases) {
        TGameEngine engine;
        TAirplane* twins[2];
        for (int i = 0; i < 2; ++i) {
            twins[i] = MakeAirplane(engine, 0);
            // Starting at full output makes the thrust equal in both twins from the first step,
            // with no spooling up in between.
            MakeEngine(twins[i], 100, 10)->Output = 100;
            twins[i]->SetThrottle(1);
            twins[i]->Direction = c.direction;
            twins[i]->Up = c.up;
            twins[i]->RollInput = c.roll;
            twins[i]->PitchInput = c.pitch;
            twins[i]->SetVelocity(c.velocity);
        }
        // Both ends of the friction range are set, so drag is negligible wherever in the range the
        // airplane happens to be.
        twins[1]->AirFrictionMin = twins[1]->AirFrictionMax = -30;
        for (TAirplane* a : twins) a->Progress(0.01);
        // Forward speed is measured along the nose after the step. It can be negative, and then
        // the twin with drag has to stand still, hence the 0 in the limit. The factor 1 + 1e-6
        // leaves room for float rounding only.
        const float forward = VectorDotProduct(twins[1]->Velocity(), twins[1]->Direction);
        EXPECT_LE(twins[0]->Speed(), std::max(0.0f, forward) * (1 + 1e-6f)) << c.velocity.y;
        // Drag may change the speed but not the turning, so the noses must agree exactly.
        EXPECT_EQ(twins[0]->Direction, twins[1]->Direction);
    }
}

// The part of the velocity along the nose is -200 here. It is cut to exactly 0, not turned round
// into 200 forwards.
TEST(Airplane, FlyingBackwardsStopsInOneStep) {
    TGameEngine engine;
    TAirplane* a = MakeAirplane(engine, 0);
    a->SetVelocity(VectorMake(-200, 0, 0));
    a->Progress(0.01);
    EXPECT_EQ(a->Speed(), 0);
}

TEST(Airplane, WinglessBodyUnderPowerIgnoresItsWeight) {
    TGameEngine engine;
    TAirplane* missile = MakeAirplane(engine, 300);
    missile->LiftPerMSec = 0;
    missile->StallVelocity = 0;
    TAirplaneEngine* motor = MakeEngine(missile, 50, 10);
    // Full output from the start, so that no step passes without thrust. Height and nose are then
    // compared exactly after 3 s, because even a tiny pull of weight would add up over 300 steps.
    motor->Output = 50;
    missile->SetThrottle(1);
    for (int i = 0; i < 300; ++i) missile->Progress(0.01);
    EXPECT_EQ(missile->Position.z, 1000);
    EXPECT_EQ(missile->Direction.z, 0);

    // Without thrust a climbing one loses 10 dt Direction.z of speed per step besides drag.
    TAirplane* glider = MakeAirplane(engine, 300);
    glider->LiftPerMSec = 0;
    glider->StallVelocity = 0;
    glider->AirFrictionMin = glider->AirFrictionMax = -30; // no drag to speak of
    // Direction and Up must stay perpendicular, so both are tilted by 45 degrees. The velocity is
    // set afterwards because it is computed from the new Direction.
    glider->Direction = VectorNormalize(VectorMake(1, 0, 1));
    glider->Up = VectorNormalize(VectorMake(-1, 0, 1));
    glider->SetVelocity(glider->Direction * 300);
    glider->Progress(0.01);
    // Direction.z is about 0.707, so one step costs about 0.071 of the 300. The tolerance of 0.002
    // is small enough to notice if that loss were absent.
    EXPECT_NEAR(glider->Speed(), 300 - 10 * 0.01 * glider->Direction.z, 2e-3);
}

TEST(Airplane, LevelFlightSettlesAtTheEquilibriumSpeed) {
    TGameEngine engine;
    TAirplane* a = MakeAirplane(engine, 100);
    a->LiftPerMSec = 0; // powered wingless body: stays level
    a->StallVelocity = 0;
    a->AirFrictionMin = -5;
    for (int i = 0; i < 2; ++i) MakeEngine(a, 60, 10)->Output = 60;
    a->SetThrottle(1);
    for (int i = 0; i < 6000; ++i) a->Progress(0.01);
    // vf^2 F = 0.1 * summed output / mass
    const double expected = std::sqrt(0.1 * 120 / a->Mass / std::pow(10.0, a->AirFrictionMin));
    // 0.1 * 120 / 10 = 1.2, divided by 0.00001 gives 120000, whose root is about 346. Starting
    // from 100, the airplane has 60 s to come within 1 % of it.
    EXPECT_NEAR(a->Speed(), expected, expected * 0.01);
}

// Each run builds its own engine and airplane, so nothing carries over from the first to the
// second. The path holds copies of the position, one per 100 steps, and outlives both.
TEST(Airplane, SameTrajectoryOnEveryRun) {
    auto fly = [] {
        TGameEngine engine;
        auto* a = new TAirplane(&engine);
        a->LoadFromStrings(TStringList{"Engine0=MaxOutput=120,OutputInertia=30", "Mass=10", "LiftPerMSec=0.5",
                                       "StallVelocity=80", "StallAngle=0.3", "StallManeuverabilityRatio=0.3",
                                       "MaxRoll=0.04", "MaxPitch=0.02", "MaxYaw=0.01", "AirFrictionMin=-5",
                                       "AirFrictionMax=-2"});
        a->Position = PointMake(0, 0, 500);
        a->SetVelocity(VectorMake(250, 0, 0));
        a->AlignToVelocity();
        a->SetThrottle(0.7f);
        std::vector<TVector> path;
        for (int i = 0; i < 6000; ++i) {
            engine.Progress(0.01);
            if (i % 100 == 0) path.push_back(a->Position);
        }
        return path;
    };
    const auto first = fly();
    const auto second = fly();
    ASSERT_EQ(first.size(), second.size());
    // Compares bits, not values within a tolerance: the smallest difference in rounding counts.
    // The size check above keeps the read within both arrays, and the last check makes sure that
    // the airplane moved at all.
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(TVector)), 0);
    EXPECT_NE(first.front(), first.back());
}

TEST(AirplaneKeys, StrictKeysAndEngines) {
    const std::vector<std::string> good{"Engine0=MaxOutput=100,OutputInertia=10,Fuel=60",
                                        "Engine2=MaxOutput=1,OutputInertia=1",
                                        "Mass=10",
                                        "LiftPerMSec=1",
                                        "StallVelocity=80",
                                        "StallAngle=0.5",
                                        "StallManeuverabilityRatio=0.3",
                                        "MaxRoll=0.05",
                                        "MaxPitch=0.03",
                                        "MaxYaw=0.01",
                                        "AirFrictionMin=-5",
                                        "AirFrictionMax=-2"};
    TGameEngine engine;
    auto* a = new TAirplane(&engine);
    a->LoadFromStrings(TStringList(good));
    ASSERT_EQ(a->EngineCount(), 1); // Engine1 is missing: Engine2 is never read
    EXPECT_EQ(a->Engine(0)->Fuel, 60);
    EXPECT_EQ(a->Engine(0)->FuelLeft, 60);

    struct Case {
        const char* key;
        const char* value; // nullptr: the key is left out
        const char* message;
    } cases[] = {
        {"Mass", nullptr, "\"Mass\": '' is not a valid floating point value"},
        {"MaxYaw", "fast", "\"MaxYaw\": 'fast' is not a valid floating point value"},
        {"Mass", "0", "\"Mass\": '0' must be above 0"},
        {"Mass", "-3", "\"Mass\": '-3' must be above 0"},
        {"Engine0", "OutputInertia=10", "\"MaxOutput\": '' is not a valid floating point value"},
        {"Engine0", "MaxOutput=1,OutputInertia=x",
         "\"OutputInertia\": 'x' is not a valid floating point value"},
        {"StallVelocity", "1e39", "\"StallVelocity\": '1e39' is out of range"},
        {"Engine0", "MaxOutput=-4e38,OutputInertia=1", "\"MaxOutput\": '-4e38' is out of range"},
    };
    // Each case changes one key of a fresh copy of the good list, so the message can only come
    // from that key. For an engine the message names the inner key, such as MaxOutput, and not
    // Engine0. The range cases lie just beyond a float's largest value of about 3.4e38.
    for (const auto& c : cases) {
        TStringList list(good);
        list.SetValue(c.key, c.value ? c.value : "");
        auto* b = new TAirplane(&engine);
        try {
            b->LoadFromStrings(list);
            // Reached only when loading did not throw.
            ADD_FAILURE() << c.message;
        } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(AirplaneKeys, AtMostTenEnginesAndALenientFuel) {
    TStringList list{
        "Mass=1",    "LiftPerMSec=0", "StallVelocity=0", "StallAngle=0",     "StallManeuverabilityRatio=0",
        "MaxRoll=0", "MaxPitch=0",    "MaxYaw=0",        "AirFrictionMin=0", "AirFrictionMax=0"};
    // Eleven engines are offered, Engine0 to Engine10, and the last is dropped without an error.
    // MaxOutput equals the number, which shows that the order is kept. Fuel is the lenient key:
    // text that is no number gives 1e30 instead of an exception.
    for (int n = 0; n <= 10; ++n)
        list.Add("Engine" + std::to_string(n) + "=MaxOutput=" + std::to_string(n) +
                 ",OutputInertia=1,Fuel=lots");
    TGameEngine engine;
    auto* a = new TAirplane(&engine);
    MakeEngine(a, 5, 5); // replaced by the loaded ones
    a->LoadFromStrings(list);
    ASSERT_EQ(a->EngineCount(), 10);
    EXPECT_EQ(a->Engine(9)->MaxOutput, 9);
    EXPECT_EQ(a->Engine(9)->Fuel, 1e30);

    // Refuel fills every tank again; SetThrottle reaches every engine.
    a->SetThrottle(1);
    // Empties only what is left; Fuel keeps the capacity that Refuel copies back.
    for (int i = 0; i < 10; ++i) a->Engine(i)->FuelLeft = 0;
    a->Refuel();
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(a->Engine(i)->FuelLeft, 1e30) << i;
        EXPECT_EQ(a->Engine(i)->Throttle, 1) << i;
    }
}

TEST(AirplaneKeys, RoundTripAndTypeFileBlocks) {
    const auto dir = TestFolder("keys");
    const std::string file = (dir / "Jet.txt").string();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before LoadFromFile opens it.
    std::ofstream(file)
        << "Collision=begin\n Size=6,6,2\n Type=Mobile\nend\n"
           "Engine0=begin\n Position=-1,0,-7\n MaxOutput=900\n OutputInertia=300\nend\n"
           "Engine1=begin\n Position=1,0,-7\n MaxOutput=900\n OutputInertia=300\n Fuel=120\nend\n"
           "Mass=100\nLiftPerMSec=0.3\nStallVelocity=80\nStallAngle=0.3\n"
           "StallManeuverabilityRatio=0.25\nMaxRoll=0.05\nMaxPitch=0.025\nMaxYaw=0.01\n"
           "AirFrictionMin=-5\nAirFrictionMax=-2\n";
    TGameEngine engine;
    auto* a = new TAirplane(&engine);
    a->LoadFromFile(file);
    ASSERT_EQ(a->EngineCount(), 2);
    EXPECT_EQ(a->Engine(0)->Position, PointMake(-1, 0, -7));
    EXPECT_EQ(a->Engine(0)->Fuel, 1e30);
    EXPECT_EQ(a->Engine(1)->Fuel, 120);
    EXPECT_EQ(a->CollisionVolume()->Radius(), 6);

    TStringList saved;
    // What was saved must load and save again to the same lines. The single values checked
    // afterwards show that a float is written without digits of rounding noise, as 0.025. The list
    // of keys fixes their order: the general ones, the engines, then the airplane's figures.
    a->SaveToStrings(saved);
    auto* copy = new TAirplane(&engine);
    copy->LoadFromStrings(saved);
    TStringList again;
    copy->SaveToStrings(again);
    EXPECT_EQ(saved.Lines, again.Lines);
    EXPECT_EQ(saved.Value("Mass"), "100");
    EXPECT_EQ(saved.Value("MaxPitch"), "0.025");
    std::vector<std::string> keys;
    for (const std::string& line : saved.Lines) keys.push_back(line.substr(0, line.find('=')));
    EXPECT_EQ(keys, (std::vector<std::string>{"Position", "Direction", "Up", "Disabled", "Collision",
                                              "Engine0", "Engine1", "Mass", "LiftPerMSec", "StallVelocity",
                                              "StallAngle", "StallManeuverabilityRatio", "MaxRoll",
                                              "MaxPitch", "MaxYaw", "AirFrictionMin", "AirFrictionMax"}));
    std::filesystem::remove_all(dir);
}

} // namespace
