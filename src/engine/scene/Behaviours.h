#pragma once
// Behaviours that move a scene object on their own every frame: inertia (a speed with
// damping, and angular speeds) and a constant acceleration feeding it.

#include "engine/base/Cadencer.h"
#include "engine/scene/SceneObject.h"

// A damping force of constant + linear x speed + quadratic x speed^2 (units per second^2
// for a speed in units per second).
struct TGLDamping {
    float Constant = 0;
    float Linear = 0;
    float Quadratic = 0;

    bool IsNull() const { return Constant == 0 && Linear == 0 && Quadratic == 0; }
    // The speed s after dt seconds, integrated in sub-steps of at most 0.01 s; never below 0.
    float Apply(float s, double dt) const;
};

// Moves its object by TranslationSpeed every frame, reducing the speed by the damping, and
// turns it by its angular speeds. Owned by the object's Behaviours.
class TGLBInertia : public TGLBehaviour {
public:
    float Mass = 1;
    TVector TranslationSpeed{0, 0, 0, 0}; // world units per second, in the parent's frame
    TGLDamping TranslationDamping;
    bool DampingEnabled = true;
    // Degrees per second about Up (turn), Direction (roll) and the right axis (pitch).
    float TurnSpeed = 0, RollSpeed = 0, PitchSpeed = 0;
    // Applied to the length of the angular speed vector (turn, roll, pitch).
    TGLDamping RotationDamping;

    // Adds a force (mass x units per second^2) for dt seconds: speed += force / Mass x dt.
    void ApplyForce(double dt, const TVector& force);
    void DoProgress(const TProgressTimes& times) override;
};

// Adds Acceleration x frame time to the object's inertia every frame (creating the inertia
// when the object has none). Owned by the object's Behaviours.
class TGLBAcceleration : public TGLBehaviour {
public:
    TVector Acceleration{0, 0, 0, 0}; // units per second^2
    void DoProgress(const TProgressTimes& times) override;
};

// The object's inertia behaviour, created (and owned by its Behaviours) when it has none.
TGLBInertia* GetOrCreateInertia(TGLBaseSceneObject& object);
// The object's acceleration behaviour, created when it has none.
TGLBAcceleration* GetOrCreateAcceleration(TGLBaseSceneObject& object);

// TranslationSpeed += acceleration x dt.
void AddAcceleration(TGLBInertia& inertia, const TVector& acceleration, double dt);
// When the speed points into the surface of the given normal (speed . normal < 0), reflects
// that part of the speed scaled by restitution; otherwise the speed is left alone.
void SurfaceBounce(TGLBInertia& inertia, const TVector& normal, float restitution);
