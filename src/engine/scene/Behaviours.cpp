/*
 * Moves scene objects by integrating speeds over the frame time. Forces, accelerations and bounces
 * only change the TranslationSpeed held by an inertia behaviour; its own progression turns that
 * speed into a new position. Within that progression damping comes first, so the object moves at
 * the reduced speed. An acceleration behaviour looks up the object's inertia every frame, creating
 * one if needed.
 */
#include "engine/scene/Behaviours.h"

#include "engine/base/Cadencer.h"

#include <algorithm>
#include <cmath>

float TGLDamping::Apply(float s, double dt) const {
    if (dt <= 0 || s <= 0) return std::max(s, 0.0f);
    double left = dt;
    double speed = s;
    // Sub-steps of 0.01 s; a frame of more than 100 s (no cadencer limit) takes longer ones
    // rather than freezing the game.
    double most = std::max(0.01, dt / 10000);
    // The tolerance ends the loop despite the rounding left by repeated subtraction. A dt of 0.025
    // takes steps of 0.01, 0.01 and about 0.005.
    while (left > 1e-12 && speed > 0) {
        double h = std::min(left, most);
        // With Linear 1 alone, a speed of 10 loses 0.1 in a step of 0.01 s.
        speed -= (Constant + Linear * speed + Quadratic * speed * speed) * h;
        left -= h;
    }
    return speed > 0 ? static_cast<float>(speed) : 0.0f;
}

void TGLBInertia::ApplyForce(double dt, const TVector& force) {
    if (Mass == 0) return;
    TranslationSpeed = VectorCombine(TranslationSpeed, force, static_cast<float>(dt / Mass));
}

void TGLBInertia::DoProgress(const TProgressTimes& times) {
    TGLBaseSceneObject* object = OwnerBaseSceneObject();
    if (!object) return;
    double dt = times.deltaTime;
    if (DampingEnabled) {
        float s = VectorLength(TranslationSpeed);
        if (s > 0 && !TranslationDamping.IsNull()) {
            float after = TranslationDamping.Apply(s, dt);
            // Scaling by after / s keeps the direction: 10 damped to 9.9 multiplies each component
            // by 0.99.
            TranslationSpeed = after > 0 ? TranslationSpeed * (after / s) : TVector{0, 0, 0, 0};
        }
        // The three rates are damped as one vector, so they shrink by the same factor and keep
        // their proportions.
        TVector angular{TurnSpeed, RollSpeed, PitchSpeed, 0};
        float a = VectorLength(angular);
        if (a > 0 && !RotationDamping.IsNull()) {
            float k = RotationDamping.Apply(a, dt) / a;
            TurnSpeed *= k, RollSpeed *= k, PitchSpeed *= k;
        }
    }
    if (!VectorIsNull(TranslationSpeed)) {
        TVector& p = object->Position.DirectVector();
        p = VectorCombine(p, TranslationSpeed, static_cast<float>(dt));
        // The position was written in place through DirectVector, so the object has to be told
        // separately.
        object->TransformationChanged();
    }
    float f = static_cast<float>(dt);
    if (TurnSpeed != 0) object->SetTurnAngle(object->TurnAngle() + TurnSpeed * f);
    if (RollSpeed != 0) object->SetRollAngle(object->RollAngle() + RollSpeed * f);
    if (PitchSpeed != 0) object->SetPitchAngle(object->PitchAngle() + PitchSpeed * f);
}

void TGLBAcceleration::DoProgress(const TProgressTimes& times) {
    TGLBaseSceneObject* object = OwnerBaseSceneObject();
    if (!object || VectorIsNull(Acceleration)) return;
    AddAcceleration(*GetOrCreateInertia(*object), Acceleration, times.deltaTime);
}

TGLBInertia* GetOrCreateInertia(TGLBaseSceneObject& object) {
    if (auto* inertia = object.Behaviours.GetByClass<TGLBInertia>()) return inertia;
    return object.Behaviours.AddNew<TGLBInertia>();
}

TGLBAcceleration* GetOrCreateAcceleration(TGLBaseSceneObject& object) {
    if (auto* a = object.Behaviours.GetByClass<TGLBAcceleration>()) return a;
    return object.Behaviours.AddNew<TGLBAcceleration>();
}

void AddAcceleration(TGLBInertia& inertia, const TVector& acceleration, double dt) {
    inertia.TranslationSpeed = VectorCombine(inertia.TranslationSpeed, acceleration, static_cast<float>(dt));
}

void SurfaceBounce(TGLBInertia& inertia, const TVector& normal, float restitution) {
    float into = VectorDotProduct(inertia.TranslationSpeed, normal);
    float n2 = VectorNorm(normal);
    if (into >= 0 || n2 == 0) return;
    // The factor 1 + restitution first cancels the inward part, then adds the rebound. Speed (0,
    // -4, 0) on normal (0, 1, 0) with restitution 0.5 gains 6 and leaves at (0, 2, 0).
    inertia.TranslationSpeed =
        VectorCombine(inertia.TranslationSpeed, normal, -into / n2 * (1 + restitution));
}
