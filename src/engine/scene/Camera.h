#pragma once
// The eye of a view. Focal length follows a 96 dots-per-inch picture: the tangent of half
// the view angle across a side of n pixels is n x 25.4 / (4 x 96 x FocalLength), so a
// focal length of 7/60 of the view's height sees about 59 degrees vertically. SceneScale
// magnifies the picture. An orthogonal camera shows +-1 / SceneScale world units across
// the shorter side of the view.

#include "engine/scene/SceneObject.h"

#include <array>

// The volume a view sees, in world coordinates.
struct TViewFrustum {
    // Inside is a x + b y + c z + d >= 0 for each of the first Count planes (x, y, z, d), unit
    // normals: left, right, bottom, top, near, and far unless the far plane is at infinity.
    std::array<TVector, 6> Planes{};
    int Count = 0;
    // Distance of the far plane; 0 when it is at infinity (or beyond 1e7).
    float Far = 0;

    // Whether the sphere lies entirely outside one of the planes.
    bool SphereOutside(const TVector& centre, float radius) const;
};
// The frustum of a view matrix (world to eye) and an OpenGL projection matrix.
TViewFrustum ViewFrustum(const TMatrix& view, const TMatrix& projection);

enum TGLCameraStyle { csPerspective, csOrthogonal, csInfinitePerspective };

class TGLCamera : public TGLBaseSceneObject {
public:
    TGLCamera();
    ~TGLCamera() override;

    TGLCameraStyle CameraStyle = csPerspective;
    float FocalLength = 50;
    // Distance from the near to the far clipping plane, world units.
    float DepthOfView = 100;
    float SceneScale = 1;
    // Multiplies the near plane distance (larger: better depth precision far away).
    float NearPlaneBias = 1;

    // When set, the camera looks at this object's absolute position whatever its Direction.
    // Not owned; cleared when the target is destroyed.
    TGLBaseSceneObject* TargetObject() const { return FTargetObject; }
    void SetTargetObject(TGLBaseSceneObject* target);

    // The unit direction the camera looks in, world coordinates (towards the target if any).
    TVector AbsoluteViewDirection() const;
    // Distance of the near clipping plane for a view of width x height pixels.
    float NearPlane(int width, int height) const;
    // World to eye coordinates (OpenGL eye space: looking down -z, y up).
    TMatrix ViewMatrix() const;
    // Eye to clip coordinates for a view of width x height pixels.
    TMatrix ProjectionMatrix(int width, int height) const;
    // A world point to view coordinates: x pixels to the right, y pixels upwards from the
    // bottom, z the depth in 0..1 (outside for points behind the eye or beyond the planes).
    TVector WorldToScreen(const TVector& point, int width, int height) const;

protected:
    void Notification(TGLBaseSceneObject* removed) override;

private:
    TGLBaseSceneObject* FTargetObject = nullptr;
};
