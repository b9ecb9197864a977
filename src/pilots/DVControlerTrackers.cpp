/*
 * Turns a moving target point into roll, pitch and yaw commands. The Progress of a subclass first
 * settles the point, taken from a mobile, from a missile's target or from a course of waypoints,
 * and then steers once: through PullUp when the ground is near, through Track otherwise. Both
 * versions of Track aim at a lead point and add IntegralYaw and IntegralPitch, which live on
 * between steps. Target is a plain pointer that Notify clears when the mobile is removed.
 */
#include "pilots/DVControlerTrackers.h"

#include "core/GameEngine.h"
#include "core/Random.h"
#include "engine/base/Errors.h"
#include "engine/scene/Lines.h"
#include "engine/scene/SceneObject.h"
#include "world/DVAirplane.h"

#include <algorithm>
#include <cmath>

namespace {

float Clamp(float v, float lo, float hi) {
    return std::min(std::max(v, lo), hi);
}

float Sign(float x) {
    return x > 0 ? 1.0f : x < 0 ? -1.0f : 0.0f;
}

} // namespace

// --- TDVControlerTracker -------------------------------------------------------------------

void TDVControlerTracker::Track(double) {
    if (!Airplane()) return;
    const TTrackInputs inputs = TrackInputs();
    Steer(inputs.Roll, inputs.Pitch, inputs.Yaw);
}

// Call this once per step: it changes the integral terms, so a second call would count the same
// error again.
TDVControlerTracker::TTrackInputs TDVControlerTracker::TrackInputs() {
    const TDVAirplane* airplane = Airplane();
    const float distance = VectorDistance(airplane->Position, TargetPoint);
    // The 0.01 keeps an airplane at rest from dividing by zero. With 3000 units to go and both
    // speeds at 150, t is about 10 s and the gain 2.7.
    float t = distance / (VectorLength(airplane->Velocity()) + airplane->Speed() + 0.01f);
    // The gain follows the whole time to target; the lead stops at 15 s.
    const float gain = Clamp(3 - 0.03f * t, 0.2f, 3);
    t = std::min(t, 15.0f);
    const TVector lead = TargetPoint + TargetVelocity * t;
    float a = 0, b = 0;
    airplane->AnglesTo(TVector(lead.x, lead.y, lead.z, 1), a, b);
    // A tenth of the sum is lost per step, so a steady error of 0.05 settles at 0.5. The clamp
    // limits the overshoot left behind by a long-lasting error. The decay counts steps, not
    // seconds.
    IntegralYaw = Clamp(0.9f * IntegralYaw + a, -1, 1);
    const float a2 = gain * a + IntegralGain * IntegralYaw;
    IntegralPitch = Clamp(0.9f * IntegralPitch + b, -1, 1);
    const float b2 = gain * b + IntegralGain * IntegralPitch;
    const float turn = Clamp(a2, -1, 1);
    const float pitch = Clamp(b2, -1, 1);
    const float yaw = Clamp(-0.5f * a2, -1, 1);
    // The height of the left wing doubles as the levelling command: a raised left wing gives a
    // positive roll, which lowers it again.
    float l = airplane->LeftVector().z;
    // Inverted with level wings: either way round will do, or none.
    if (l == 0 && airplane->Up.z < 0) l = static_cast<float>(RandomInt(3) - 1);
    // Blends levelling and turning by the size of the turn. A turn of 0 gives l, a turn of 1 gives
    // 1, and a turn of 0.5 with l at 0.2 gives 0.2 + 0.3 x 0.5 = 0.35.
    const float roll = l + (turn - l) * Clamp(std::fabs(turn), 0, 1);
    return {roll, pitch, yaw, TVector(lead.x, lead.y, lead.z, 1)};
}

void TDVControlerTracker::PullUp(double) {
    const TDVAirplane* airplane = Airplane();
    if (!airplane) return;
    // Flips the pitch for an inverted airplane, so the nose still goes up. With Up.z at exactly 0
    // it is 0, and the step only rolls.
    const float s = Sign(airplane->Up.z);
    // A climb with Direction.z at 0.5 still pulls with 0.5; a dive gives more than 1 and is
    // clamped.
    const float pitch = Clamp(s * (1 - airplane->Direction.z), -1, 1);
    const float roll = -airplane->RightVector().z;
    Steer(roll, pitch, 0);
}

// --- TDVControlerMobileTracker -------------------------------------------------------------

void TDVControlerMobileTracker::Progress(double dt) {
    TDVControlerTracker::Progress(dt);
    if (!Target) {
        Steer(0, 0, 0);
        return;
    }
    TargetPoint = Target->Position;
    TargetVelocity = Target->Velocity();
    if (TerrainAhead(10))
        PullUp(dt);
    else
        Track(dt);
}

void TDVControlerMobileTracker::Notify(TMobile* other, unsigned char operation) {
    TDVControlerTracker::Notify(other, operation);
    // Progress uses the pointer without asking whether the mobile still exists, so it has to be
    // cleared here.
    if (operation == opRemoved && other != nullptr && other == Target) Target = nullptr;
}

void TDVControlerMobileTracker::SaveToStrings(TStringList& list) const {
    TDVControlerTracker::SaveToStrings(list);
    if (Target) list.SetValue("Target", Target->Name());
}

void TDVControlerMobileTracker::LoadFromStrings(const TStringList& list) {
    TDVControlerTracker::LoadFromStrings(list);
    // The name is looked up once, at this point, so the controller must already be linked to its
    // airplane and the target must already be in the engine.
    const TGameEngine* engine = Controlled() ? Controlled()->GameEngine() : nullptr;
    Target = engine ? engine->FindMobile(list.Value("Target")) : nullptr;
}

// --- TDVControlerMissileTracker ------------------------------------------------------------

void TDVControlerMissileTracker::Progress(double dt) {
    TDVAirplane* missile = Airplane();
    // Copied before the base step, so a target changed on the missile is steered to in this same
    // step and replaces one read from the keys.
    if (missile) Target = missile->Target;
    TDVControlerMobileTracker::Progress(dt);
    // Fuel spent and thrust run down: the missile ends (and explodes). A missile whose engine
    // has not run yet (launched outside the controllers' phase) has fuel and is not ended.
    if (missile && missile->EngineCount() > 0) {
        const TAirplaneEngine& engine = *missile->Engine(0);
        // Both conditions count: with the fuel gone but Output still above 0, the missile flies
        // on.
        if (engine.Output == 0 && engine.FuelLeft <= 0) missile->Terminated = true;
    }
}

void TDVControlerMissileTracker::Notify(TMobile* other, unsigned char operation) {
    TDVControlerMobileTracker::Notify(other, operation);
    // The base call drops Target only on opRemoved, so on a collision it is still there to compare
    // with.
    if (operation == opCollision && other != nullptr && other == Target)
        if (TDVAirplane* missile = Airplane()) missile->Terminated = true;
}

void TDVControlerMissileTracker::Track(double) {
    TDVAirplane* missile = Airplane();
    if (!missile || !Target) return;
    const float distance = missile->DistanceTo(*Target);
    // The fuse waits until the target is passed, so the blast comes at the closest point.
    if (distance < ProximityFuse && !missile->IsInFront(*Target)) missile->Terminated = true;
    // With 1000 units to go at speed 250 the lead is about 2 s.
    const float t = std::min(distance / (2 * missile->Speed() + 0.1f), 15.0f);
    const TVector lead = TargetPoint + TargetVelocity * t;
    float a = 0, b = 0;
    missile->AnglesTo(TVector(lead.x, lead.y, lead.z, 1), a, b);
    IntegralYaw = Clamp(0.9f * IntegralYaw + a, -1, 1);
    const float a2 = 3 * a + 0.2f * IntegralYaw;
    IntegralPitch = Clamp(0.9f * IntegralPitch + b, -1, 1);
    const float b2 = 3 * b + 0.2f * IntegralPitch;
    // There is no banking to help the turn, so yaw gets the whole correction instead of half. An
    // error of a third already gives full deflection.
    Steer(0, Clamp(b2, -1, 1), Clamp(-a2, -1, 1));
}

void TDVControlerMissileTracker::PullUp(double dt) {
    // The base step chooses PullUp near the ground; passing it on keeps guidance and fuse working
    // there too.
    Track(dt);
}

void TDVControlerMissileTracker::SaveToStrings(TStringList& list) const {
    TDVControlerMobileTracker::SaveToStrings(list);
    list.SetValue("ProximityFuse", SingleToStr(ProximityFuse));
}

void TDVControlerMissileTracker::LoadFromStrings(const TStringList& list) {
    TDVControlerMobileTracker::LoadFromStrings(list);
    ProximityFuse = static_cast<float>(StrToFloatDef(list.Value("ProximityFuse"), 0));
    IntegralGain = 0.2f;
}

// --- TDVControlerWaypoints -----------------------------------------------------------------

void TDVControlerWaypoints::Progress(double dt) {
    TDVControlerTracker::Progress(dt);
    const TDVAirplane* airplane = Airplane();
    if (!airplane) return;
    const int n = static_cast<int>(Waypoints.size());
    if (n > 0) {
        if (CurrentWaypoint < n) {
            // With a single waypoint, (0 + 1) % 1 selects the same point again.
            if (VectorDistance(airplane->Position, TargetPoint) <= BumpDistance)
                SelectWaypoint((CurrentWaypoint + 1) % n);
        } else {
            // ClearWaypoints leaves CurrentWaypoint as it was, so a shorter new list can put the
            // index past the end.
            SelectWaypoint(0);
        }
    }
    if (TerrainAhead(1))
        PullUp(dt);
    else
        Track(dt);
}

// Adding a point does not move TargetPoint; only SelectWaypoint does that.
void TDVControlerWaypoints::AddWaypoint(const TVector& point) {
    Waypoints.push_back(TVector(point.x, point.y, point.z, 1));
}

void TDVControlerWaypoints::ClearWaypoints() {
    Waypoints.clear();
}

void TDVControlerWaypoints::SelectWaypoint(int i) {
    const int n = static_cast<int>(Waypoints.size());
    if (n == 0) return;
    i = std::max(0, std::min(i, n - 1));
    CurrentWaypoint = i;
    TargetPoint = Waypoints[static_cast<size_t>(i)];
    // Waypoints stand still, and a velocity of 0 makes the lead point the waypoint itself.
    TargetVelocity = TVector(0, 0, 0, 0);
}

void TDVControlerWaypoints::SaveToStrings(TStringList& list) const {
    TDVControlerTracker::SaveToStrings(list);
    list.SetValue("CurrentWP", IntToStr(CurrentWaypoint));
    list.SetValue("BumpDistance", SingleToStr(BumpDistance));
    for (size_t i = 0; i < Waypoints.size(); ++i)
        list.SetValue("WP" + IntToStr(static_cast<int64_t>(i)), FormatVector(Waypoints[i]));
}

void TDVControlerWaypoints::LoadFromStrings(const TStringList& list) {
    TDVControlerTracker::LoadFromStrings(list);
    ClearWaypoints();
    for (int n = 0;; ++n) {
        const std::string key = "WP" + IntToStr(n);
        const std::string value = list.Value(key);
        // A gap ends the list: with WP0, WP1 and WP3 given, two points are read.
        if (value.empty()) break;
        try {
            AddWaypoint(ParseVector(value));
        } catch (const EConvertError& e) {
            throw EConvertError(key + ": " + e.what());
        }
    }
    // Selected after the points are read, because the index is clamped to the list.
    SelectWaypoint(StrToIntDef(list.Value("CurrentWP"), 0));
    BumpDistance = static_cast<float>(StrToFloatDef(list.Value("BumpDistance"), 100));
}

TGLLines* BuildWaypointMarkers(const TControler* controler, TGLBaseSceneObject& parent) {
    const auto* waypoints = dynamic_cast<const TDVControlerWaypoints*>(controler);
    if (!waypoints) return nullptr;
    auto* lines = parent.AddNewChild<TGLLines>();
    lines->NodeSize = 150;
    lines->NodesAspect = lnaCube;
    // The points are copied once; later changes to the course do not move the markers.
    for (const TVector& point : waypoints->Waypoints) lines->AddNode(point);
    return lines;
}
