#pragma once
// The trackers: the steering layer of every computer pilot. A tracker turns a target point,
// moving at TargetVelocity, into Steer commands: it aims where the point will be, corrects
// with decaying integral terms, rolls into turns and levels the wings when the turn is done,
// and climbs away when the ground comes close. The subclasses decide what the point is: a
// mobile, a closed course of waypoints, or a missile's target.

#include "pilots/DVControler.h"

#include <cstdint>
#include <vector>

class TGLBaseSceneObject;
class TGLLines;

class TDVControlerTracker : public TDVControler {
public:
    // Decaying sums of the yaw and pitch errors, each within -1..1; they carry over from step
    // to step and from one target to the next.
    float IntegralYaw = 0;
    float IntegralPitch = 0;
    TVector TargetPoint{0, 0, 0, 0};    // the point steered to (w = 1 when set from a position)
    TVector TargetVelocity{0, 0, 0, 0}; // how fast it moves (units per second), for the lead
    // Weight of the integral terms: 0 for plain, mobile and waypoint trackers.
    float IntegralGain = 0;

    // One steering step toward TargetPoint: the lead from the time to target capped at 15 s,
    // a gain that falls from 3 with the uncapped time (at least 0.2), the integral terms, and a
    // roll that follows large turn demands and levels the wings for small ones.
    virtual void Track(double dt);
    // One steering step away from the ground: full pull when level, none when climbing
    // vertically, wings levelled.
    virtual void PullUp(double dt);

protected:
    // What Track steers with, before Steer: the inputs and the lead point they aim at.
    struct TTrackInputs {
        float Roll = 0, Pitch = 0, Yaw = 0;
        TVector Lead{0, 0, 0, 1};
    };
    // Track's inputs for this step (the integral terms move on).
    TTrackInputs TrackInputs();
};

// Follows a mobile: its position and velocity are the target point, the ground comes first.
class TDVControlerMobileTracker : public TDVControlerTracker {
public:
    // The mobile followed (not owned; cleared when it leaves the world), or none.
    TMobile* Target = nullptr;

    // Without a target: Steer (0, 0, 0). Otherwise the target's position and velocity, then
    // PullUp when the ground is within 10 s ahead, else Track.
    void Progress(double dt) override;
    // Forgets the target when it is removed.
    void Notify(TMobile* other, unsigned char operation) override;

    // "Target" (its name, no line without one).
    void SaveToStrings(TStringList& list) const override;
    // "Target": looked up by name in the controlled airplane's engine; none when unknown.
    void LoadFromStrings(const TStringList& list) override;
};

// Guides a missile to its target (the missile's own Target, which decoys may change) and
// ends it: by the proximity fuse once the target is passed, on touching the target, or when
// the first engine's fuel is spent and its output has run down to 0.
class TDVControlerMissileTracker : public TDVControlerMobileTracker {
public:
    TDVControlerMissileTracker() { IntegralGain = 0.2f; }

    // World units; 0: no proximity fuse.
    float ProximityFuse = 0;

    void Progress(double dt) override;
    // Touching the target ends the missile.
    void Notify(TMobile* other, unsigned char operation) override;
    // Pitch and yaw toward the lead point, never a roll; fuses by proximity.
    void Track(double dt) override;
    // Missiles do not avoid the ground: the same as Track.
    void PullUp(double dt) override;

    // "Target", then "ProximityFuse".
    void SaveToStrings(TStringList& list) const override;
    // "Target" as the mobile tracker, "ProximityFuse" (default 0); IntegralGain := 0.2.
    void LoadFromStrings(const TStringList& list) override;
};

// A closed course of points (after the last comes the first): patrol routes of missions.
class TDVControlerWaypoints : public TDVControlerTracker {
public:
    std::vector<TVector> Waypoints; // points (w = 1), in flying order
    int32_t CurrentWaypoint = 0;    // index of the waypoint flown to
    float BumpDistance = 100;       // a waypoint at most this far counts as reached

    // Moves on to the next waypoint when the current one is reached (wrapping), back to the
    // first when the index is past the end; then PullUp when the ground is within 1 s ahead,
    // else Track.
    void Progress(double dt) override;

    void AddWaypoint(const TVector& point);
    void ClearWaypoints();
    // Flies to waypoint i, clamped to the list (nothing when the list is empty).
    void SelectWaypoint(int i);

    // "CurrentWP", "BumpDistance", then "WP0", "WP1", ...
    void SaveToStrings(TStringList& list) const override;
    // "WP0", "WP1", ... up to the first missing one; "CurrentWP" (default 0) selected;
    // "BumpDistance" (default 100). A malformed waypoint raises EConvertError naming its key.
    void LoadFromStrings(const TStringList& list) override;
};

// For a waypoint controller: a line object under parent with a cube node (size 150) per
// waypoint, in order, to see the course. Returns it (owned by parent), or none for any other
// controller. A diagnostic display; the game flow does not call it.
TGLLines* BuildWaypointMarkers(const TControler* controler, TGLBaseSceneObject& parent);
