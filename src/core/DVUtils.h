#pragma once
// Small geometric helpers of the game.

#include "engine/base/VectorGeometry.h"

// Seconds until a projectile of the given speed (units per second) meets a target: the straight
// distance times k = 1 / (speed + 0.1), refined once or twice (iterations 1 or 2; more count as
// 2) by aiming at where the target will be.
float InterceptTime(int iterations, const TVector& shooterPosition, const TVector& targetPosition,
                    const TVector& targetVelocity, float projectileSpeed);
