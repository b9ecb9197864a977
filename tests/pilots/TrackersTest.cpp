// The trackers: steering toward a point with a lead, the pull-up, waypoint courses and the
// controller registry.

#include "PilotsTestSupport.h"
#include "core/Controler.h"
#include "engine/base/Errors.h"
#include "engine/scene/Lines.h"
#include "engine/scene/SceneObject.h"
#include "pilots/DVControlerTrackers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

template <class T> T* Fly(TTestFlight& t) {
    auto* tracker = new T;
    tracker->SetControlled(t.Airplane); // the airplane owns it
    return tracker;
}

} // namespace

TEST(Tracker, AimsAtWhereACrossingTargetWillBe) {
    TTestFlight t;
    TDVAirplane& me = *t.Airplane; // at (0, 0, 1500), level along +x at 200
    auto* tracker = Fly<TDVControlerTracker>(t);
    // 2000 ahead, crossing from left to right at 150: seen ahead now, to the right at the lead.
    tracker->TargetPoint = PointMake(2000, 0, 1500);
    tracker->TargetVelocity = VectorMake(0, -150, 0);
    tracker->Track(0.01);
    const float t0 = 2000 / (400 + 0.01f);
    const float gain = 3 - 0.03f * t0;
    const float a = std::atan2(-150 * t0, 2000.0f); // the lead point's yaw, to the right
    EXPECT_NEAR(me.YawInput, -0.5f * gain * a, 1e-4);
    EXPECT_GT(me.YawInput, 0) << "the nose turns right, toward the lead";
    EXPECT_NEAR(me.PitchInput, 0, 1e-5);
    // The turn demand saturates: it rolls fully into the turn.
    const float turn = std::clamp(gain * a, -1.0f, 1.0f);
    EXPECT_NEAR(me.RollInput, turn * std::fabs(turn), 1e-4);
    EXPECT_EQ(me.RollInput, -1);
    EXPECT_FLOAT_EQ(tracker->IntegralYaw, a);

    // Far away the lead stops at 15 s while the gain keeps falling.
    tracker->IntegralYaw = 0;
    tracker->TargetPoint = PointMake(20000, 0, 1500); // 50 s away
    tracker->Track(0.01);
    const float lead = std::atan2(-150 * 15.0f, 20000.0f);
    EXPECT_NEAR(me.YawInput, -0.5f * 1.5f * lead, 1e-4);
}

TEST(Tracker, StraightAheadTheIntegralsDecayAndTheWingsLevel) {
    TTestFlight t;
    auto* tracker = Fly<TDVControlerTracker>(t);
    tracker->TargetPoint = PointMake(5000, 0, 1500);
    tracker->IntegralYaw = 0.5f;
    tracker->IntegralPitch = -0.5f;
    tracker->Track(0.01);
    EXPECT_FLOAT_EQ(tracker->IntegralYaw, 0.45f);
    EXPECT_FLOAT_EQ(tracker->IntegralPitch, -0.45f);
    EXPECT_NEAR(t.Airplane->RollInput, t.Airplane->LeftVector().z, 1e-6);
    // A point straight behind saturates the turn.
    tracker->TargetPoint = PointMake(-5000, 0, 1500);
    tracker->Track(0.01);
    EXPECT_FLOAT_EQ(std::fabs(t.Airplane->YawInput), 1);
}

TEST(Tracker, PullsUpWhenTheGroundComesCloseAndLevelsTheWings) {
    TTestFlight t; // flat ground at 0
    TDVAirplane& me = *t.Airplane;
    auto* tracker = Fly<TDVControlerMobileTracker>(t);
    TDVAirplane* target = t.World.LoadAirplane(
        TStringList{"Type=Vulture.type", "Name=Low", "Team=1", "Position=3000,0,100", "Velocity=200,0,0"});
    tracker->Target = target;
    // Diving toward the ground with a bank: the ground is within 10 s.
    me.Position = PointMake(0, 0, 400);
    me.SetVelocity(VectorMake(200, 0, -60));
    me.Direction = VectorNormalize(VectorMake(200, 0, -60));
    me.Up = VectorNormalize(VectorMake(0.3f, 0.5f, 1));
    tracker->Progress(0.01);
    EXPECT_GT(me.PitchInput, 0.9f);
    EXPECT_NEAR(me.RollInput, -me.RightVector().z, 1e-6);
    EXPECT_EQ(me.YawInput, 0);
    // High above, it tracks the target again.
    me.Position = PointMake(0, 0, 3000);
    me.SetVelocity(VectorMake(200, 0, 0));
    me.Direction = VectorMake(1, 0, 0);
    me.Up = VectorMake(0, 0, 1);
    tracker->Progress(0.01);
    EXPECT_LT(me.PitchInput, 0) << "down toward the low target";
    // Without a target it lets go of the controls.
    TMobile::Free(target);
    EXPECT_EQ(tracker->Target, nullptr);
    tracker->Progress(0.01);
    EXPECT_EQ(me.PitchInput, 0);
}

TEST(Waypoints, KeysSelectionBumpDistanceAndTheClosedCourse) {
    TTestFlight t;
    auto* course = Fly<TDVControlerWaypoints>(t);
    LoadFromCommaText(*course, "\"WP0=1000,0,1500\",\"WP1=1000,1000,1500\",\"WP3=0,0,0\",CurrentWP=7");
    ASSERT_EQ(course->Waypoints.size(), 2u) << "the gap at WP2 ends the list";
    EXPECT_EQ(course->CurrentWaypoint, 1) << "clamped to the last";
    EXPECT_FLOAT_EQ(course->BumpDistance, 100);
    course->SelectWaypoint(-3);
    EXPECT_EQ(course->CurrentWaypoint, 0);
    EXPECT_EQ(course->TargetPoint, PointMake(1000, 0, 1500));
    // Reached at exactly the bump distance: on to the next, and after the last the first.
    t.Airplane->Position = PointMake(900, 0, 1500);
    course->Progress(0.01);
    EXPECT_EQ(course->CurrentWaypoint, 1);
    t.Airplane->Position = PointMake(1000, 1000, 1500);
    course->Progress(0.01);
    EXPECT_EQ(course->CurrentWaypoint, 0);
    // Written back and read again.
    TDVControlerWaypoints copy;
    LoadFromCommaText(copy, SaveToCommaText(*course));
    EXPECT_EQ(copy.Waypoints, course->Waypoints);
    EXPECT_EQ(copy.CurrentWaypoint, 0);
    // An empty course never selects anything and steers toward the origin.
    TDVControlerWaypoints empty;
    empty.SelectWaypoint(2);
    EXPECT_EQ(empty.CurrentWaypoint, 0);
    EXPECT_THROW(LoadFromCommaText(empty, "WP0=nowhere"), EConvertError);
}

TEST(Waypoints, AnAirplaneFliesItsCourseRoundAndRound) {
    TTestFlight t;
    auto* course = Fly<TDVControlerWaypoints>(t);
    LoadFromCommaText(*course,
                      "BumpDistance=300,\"WP0=3000,0,1500\",\"WP1=3000,3000,1600\",\"WP2=0,3000,1500\"");
    std::vector<int> visited{course->CurrentWaypoint};
    for (int step = 0; step < 12000 && visited.size() < 7; ++step) {
        t.World.Progress(0.01);
        if (course->CurrentWaypoint != visited.back()) visited.push_back(course->CurrentWaypoint);
    }
    EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 0, 1, 2, 0}));
    EXPECT_NE(t.Airplane->GameEngine(), nullptr) << "still flying";
}

TEST(Trackers, AreRegisteredAndDrawnAsMarkers) {
    RegisterDravexControlers();
    for (const char* name : {"TDVControlerTracker", "TDVControlerMobileTracker", "TDVControlerWaypoints",
                             "TDVControlerMissileTracker", "tdvcontrolerwaypoints"})
        EXPECT_NE(FindControlerClass(name), nullptr) << name;
    TDVControlerWaypoints course;
    LoadFromCommaText(course, "\"WP0=1,2,3\",\"WP1=4,5,6\"");
    TGLDummyCube parent;
    TGLLines* lines = BuildWaypointMarkers(&course, parent);
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->Nodes.size(), 2u);
    EXPECT_EQ(lines->NodeSize, 150);
    EXPECT_EQ(lines->NodesAspect, lnaCube);
    TDVControlerTracker plain;
    EXPECT_EQ(BuildWaypointMarkers(&plain, parent), nullptr);
}
