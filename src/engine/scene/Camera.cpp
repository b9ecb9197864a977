/*
 * Turns a camera's placement and lens settings into view and projection matrices, and derives
 * screen positions and culling planes from them. Matrices are in row-vector form, so a point is
 * multiplied by the view matrix first and the projection second. WorldToScreen follows that path
 * for one point, while ViewFrustum reads the planes out of the combined matrix. An optional target
 * overrides the camera's own direction, and free notifications keep its pointer from dangling.
 */
#include "engine/scene/Camera.h"

#include <algorithm>
#include <cmath>

namespace {

// Millimetres per pixel at 96 dots per inch, over 4 (see the header).
constexpr float FocalFactor = 25.4f / (4 * 96);

// Stores the OpenGL matrix m (m[row][column]) in our row-vector form.
TMatrix FromGL(const float m[4][4]) {
    TMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.v[i][j] = m[j][i];
    return r;
}

} // namespace

TGLCamera::TGLCamera() = default;

TGLCamera::~TGLCamera() = default;

void TGLCamera::SetTargetObject(TGLBaseSceneObject* target) {
    if (target == FTargetObject) return;
    if (FTargetObject) RemoveFreeNotification(FTargetObject);
    // A camera cannot be its own target; asking for that clears the target instead.
    FTargetObject = target == this ? nullptr : target;
    if (FTargetObject) FreeNotification(FTargetObject);
}

void TGLCamera::Notification(TGLBaseSceneObject* removed) {
    if (removed == FTargetObject) FTargetObject = nullptr;
}

TVector TGLCamera::AbsoluteViewDirection() const {
    if (FTargetObject) {
        TVector d = VectorNormalize(FTargetObject->AbsolutePosition() - AbsolutePosition());
        // A target at the camera's own position gives no direction, so the camera's own is used.
        if (!VectorIsNull(d)) return d;
    }
    return AbsoluteDirection();
}

float TGLCamera::NearPlane(int width, int height) const {
    // The distance shrinks as the larger side grows: FocalLength 50 at 1024 x 768 gives 9600 /
    // (25.4 x 1024), about 0.37. With SceneScale and NearPlaneBias at 1, the near rectangle is
    // thus one unit across its longer side.
    float maxDim = static_cast<float>(std::max({width, height, 1}));
    return FocalLength * 2 * 96 / (25.4f * maxDim) * NearPlaneBias;
}

TMatrix TGLCamera::ViewMatrix() const {
    TVector eye = AbsolutePosition();
    TVector f = AbsoluteViewDirection();
    // Up as given (not the frame's y, which a target may have made meaningless), in world axes.
    TVector up{Up.X(), Up.Y(), Up.Z(), 0};
    // With w at 0, the parent's translation does not affect up.
    if (Parent()) up = VectorTransform(up, Parent()->AbsoluteMatrix());
    TVector s = VectorNormalize(VectorCrossProduct(f, up));
    if (VectorIsNull(s)) {
        // Looking along up: any right vector will do.
        s = VectorNormalize(VectorCrossProduct(f, std::fabs(f.z) < 0.9f ? ZVector : XVector));
    }
    // s and f are perpendicular unit vectors, so u needs no normalising.
    TVector u = VectorCrossProduct(s, f);
    TMatrix r;
    for (int i = 0; i < 3; ++i) r.v[i] = {s[i], u[i], -f[i], 0};
    // This row carries the eye itself to the origin.
    r.v[3] = {-VectorDotProduct(s, eye), -VectorDotProduct(u, eye), VectorDotProduct(f, eye), 1};
    return r;
}

TMatrix TGLCamera::ProjectionMatrix(int width, int height) const {
    float w = static_cast<float>(std::max(width, 1));
    float h = static_cast<float>(std::max(height, 1));
    float scale = SceneScale > 0 ? SceneScale : 1;
    float m[4][4] = {};
    if (CameraStyle == csOrthogonal) {
        float minDim = std::min(w, h);
        // The shorter side gets 1 / scale: 1024 x 768 at scale 1 gives half sizes of 1.333 and 1.
        float halfW = w / minDim / scale, halfH = h / minDim / scale;
        float n = 0, f = std::max(DepthOfView, 1e-6f);
        m[0][0] = 1 / halfW;
        m[1][1] = 1 / halfH;
        m[2][2] = -2 / (f - n);
        m[2][3] = -(f + n) / (f - n);
        m[3][3] = 1;
        return FromGL(m);
    }
    float n = NearPlane(width, height);
    float focal = FocalLength > 0 ? FocalLength : 1;
    // At 768 pixels high and FocalLength 50, tanY is 50.8 / 50 = 1.016, a vertical view of about
    // 91 degrees.
    float tanX = w * FocalFactor / focal / scale, tanY = h * FocalFactor / focal / scale;
    m[0][0] = 1 / tanX;
    m[1][1] = 1 / tanY;
    m[3][2] = -1;
    if (CameraStyle == csInfinitePerspective) {
        // The far plane at infinity, nudged so that far points stay inside the depth range.
        const float eps = 2.4e-7f;
        m[2][2] = eps - 1;
        m[2][3] = (eps - 2) * n;
    } else {
        float f = n + std::max(DepthOfView, 1e-6f);
        m[2][2] = -(f + n) / (f - n);
        m[2][3] = -2 * f * n / (f - n);
    }
    return FromGL(m);
}

TVector TGLCamera::WorldToScreen(const TVector& point, int width, int height) const {
    TVector p{point.x, point.y, point.z, 1};
    TVector clip = VectorTransform(VectorTransform(p, ViewMatrix()), ProjectionMatrix(width, height));
    // A point in the plane of the eye cannot be divided by w; depth -1 marks it as outside 0..1.
    if (clip.w == 0) return {0, 0, -1, 1};
    float iw = 1 / clip.w;
    return {(clip.x * iw + 1) * 0.5f * width, (clip.y * iw + 1) * 0.5f * height, (clip.z * iw + 1) * 0.5f, 1};
}

TViewFrustum ViewFrustum(const TMatrix& viewMatrix, const TMatrix& projection) {
    TViewFrustum frustum;
    TMatrix m = viewMatrix * projection;
    // Column k dotted with a world point gives its clip coordinate k, so w + x >= 0 becomes the
    // left plane c3 + c0, and so on.
    auto column = [&](int k) { return TVector{m.v[0][k], m.v[1][k], m.v[2][k], m.v[3][k]}; };
    const TVector c0 = column(0), c1 = column(1), c2 = column(2), c3 = column(3);
    auto add = [](const TVector& a, const TVector& b, float s) {
        return TVector{a.x + s * b.x, a.y + s * b.y, a.z + s * b.z, a.w + s * b.w};
    };
    // Perspective: projection[2][2] = -(f + n) / (f - n), projection[3][2] = -2 f n / (f - n).
    const float p22 = projection.v[2][2], p32 = projection.v[3][2];
    // This element copies eye z into clip w: -1 for the perspective styles, 0 for the orthogonal
    // one.
    const bool perspective = projection.v[2][3] != 0;
    const float farPlane =
        perspective ? (p22 + 1 != 0 ? p32 / (p22 + 1) : 0) : (p22 != 0 ? (p32 - 1) / p22 : 0);
    // The nudged infinite projection yields a negative distance here, which counts as infinite.
    const bool infinite = !(farPlane > 0) || farPlane > 1e7f;
    frustum.Planes = {add(c3, c0, 1),  add(c3, c0, -1), add(c3, c1, 1),
                      add(c3, c1, -1), add(c3, c2, 1),  add(c3, c2, -1)};
    // The far plane is stored last, so a count of 5 leaves it out.
    frustum.Count = infinite ? 5 : 6;
    frustum.Far = infinite ? 0 : std::fabs(farPlane);
    for (TVector& p : frustum.Planes) {
        const float len = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        if (len > 0) p = {p.x / len, p.y / len, p.z / len, p.w / len};
    }
    return frustum;
}

bool TViewFrustum::SphereOutside(const TVector& centre, float radius) const {
    for (int i = 0; i < Count; ++i) {
        const TVector& p = Planes[i];
        // Unit normals make the sum a distance comparable with the radius. A sphere near a corner
        // can pass every plane and still be out of view, so false means only "perhaps visible".
        if (p.x * centre.x + p.y * centre.y + p.z * centre.z + p.w < -radius) return true;
    }
    return false;
}
