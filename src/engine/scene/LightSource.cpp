/*
 * Gives a light's position and direction in world coordinates; for a parallel light the position
 * is its direction.
 */
#include "engine/scene/LightSource.h"

namespace {
TVector ToWorld(const TGLBaseSceneObject& light, const TVector& v) {
    // With w = 0 the parent's translation drops out.
    TVector d{v.x, v.y, v.z, 0};
    if (light.Parent()) d = VectorTransform(d, light.Parent()->AbsoluteMatrix());
    return VectorNormalize(d);
}
} // namespace

TVector TGLLightSource::AbsoluteLightPosition() const {
    if (LightStyle == lsParallel) return ToWorld(*this, SpotDirection);
    return AbsolutePosition();
}

TVector TGLLightSource::AbsoluteSpotDirection() const {
    return ToWorld(*this, SpotDirection);
}
