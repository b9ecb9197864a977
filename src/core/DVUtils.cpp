/*
 * Estimates a projectile's flight time by repeated substitution: each pass measures the distance
 * to where the target will be at the previous estimate.
 */
#include "core/DVUtils.h"

float InterceptTime(int iterations, const TVector& shooterPosition, const TVector& targetPosition,
                    const TVector& targetVelocity, float projectileSpeed) {
    // The 0.1 keeps k finite at speed 0, where it is 10.
    const float k = 1.0f / (projectileSpeed + 0.1f);
    float t = VectorDistance(targetPosition, shooterPosition) * k;
    for (int i = 0; i < iterations && i < 2; ++i)
        t = VectorDistance(VectorCombine(targetPosition, targetVelocity, t), shooterPosition) * k;
    return t;
}
