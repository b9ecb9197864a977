#pragma once
// Single-precision vectors of the world and the scene: four floats (x, y, z, w).
// Points carry w = 1, directions w = 0. The world is right-handed with Z up.
// The 3D operations (dot, cross, length, +, -, scaling) use x, y, z only;
// their results keep w as the functions say.

#include <cmath>

struct TVector {
    float x = 0, y = 0, z = 0, w = 0;

    constexpr TVector() = default;
    constexpr TVector(float ax, float ay, float az, float aw = 0) : x(ax), y(ay), z(az), w(aw) {}

    float& operator[](int i) { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
    float operator[](int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }

    friend constexpr bool operator==(const TVector&, const TVector&) = default;
};

// A direction (w = 0) and a point (w = 1).
constexpr TVector VectorMake(float x, float y, float z) {
    return {x, y, z, 0};
}
constexpr TVector PointMake(float x, float y, float z) {
    return {x, y, z, 1};
}

constexpr TVector NullVector{0, 0, 0, 0};
constexpr TVector XVector{1, 0, 0, 0};
constexpr TVector YVector{0, 1, 0, 0};
constexpr TVector ZVector{0, 0, 1, 0};

// Sum and difference of x, y, z; w of the left operand.
constexpr TVector operator+(const TVector& a, const TVector& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w};
}
constexpr TVector operator-(const TVector& a, const TVector& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w};
}
constexpr TVector operator-(const TVector& a) {
    return {-a.x, -a.y, -a.z, a.w};
}
// Scales x, y, z; w unchanged.
constexpr TVector operator*(const TVector& a, float s) {
    return {a.x * s, a.y * s, a.z * s, a.w};
}
constexpr TVector operator*(float s, const TVector& a) {
    return a * s;
}
inline TVector& operator+=(TVector& a, const TVector& b) {
    return a = a + b;
}
inline TVector& operator-=(TVector& a, const TVector& b) {
    return a = a - b;
}
inline TVector& operator*=(TVector& a, float s) {
    return a = a * s;
}

constexpr float VectorDotProduct(const TVector& a, const TVector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// a x b, w = 0.
constexpr TVector VectorCrossProduct(const TVector& a, const TVector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0};
}
inline float VectorNorm(const TVector& a) {
    return VectorDotProduct(a, a);
}
inline float VectorLength(const TVector& a) {
    return std::sqrt(VectorNorm(a));
}
inline float VectorDistance(const TVector& a, const TVector& b) {
    return VectorLength(a - b);
}
inline float VectorDistance2(const TVector& a, const TVector& b) {
    return VectorNorm(a - b);
}
// a / |a| with w = 0; the zero vector stays zero.
inline TVector VectorNormalize(const TVector& a) {
    float len = VectorLength(a);
    if (len == 0) return {0, 0, 0, 0};
    float inv = 1.0f / len;
    return {a.x * inv, a.y * inv, a.z * inv, 0};
}
// a + b * s (x, y, z), w of a.
constexpr TVector VectorCombine(const TVector& a, const TVector& b, float s) {
    return {a.x + b.x * s, a.y + b.y * s, a.z + b.z * s, a.w};
}
inline TVector VectorLerp(const TVector& a, const TVector& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}
inline bool VectorIsNull(const TVector& a) {
    return a.x == 0 && a.y == 0 && a.z == 0;
}

// A 4x4 single-precision matrix of row vectors: rows 0..2 are the x, y and z axes of a
// frame and row 3 its origin. Points transform as row vectors (v' = v M), so the memory
// layout is the one OpenGL's glLoadMatrixf expects. A product A * B applies A first.
struct TMatrix {
    TVector v[4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    TVector& operator[](int i) { return v[i]; }
    const TVector& operator[](int i) const { return v[i]; }
    // The 16 floats, row after row (OpenGL's column-major layout of the same transform).
    const float* Data() const { return &v[0].x; }

    friend constexpr bool operator==(const TMatrix&, const TMatrix&) = default;
};

constexpr TMatrix IdentityMatrix{};

// v M with all four components of v.
constexpr TVector VectorTransform(const TVector& a, const TMatrix& m) {
    return {a.x * m.v[0].x + a.y * m.v[1].x + a.z * m.v[2].x + a.w * m.v[3].x,
            a.x * m.v[0].y + a.y * m.v[1].y + a.z * m.v[2].y + a.w * m.v[3].y,
            a.x * m.v[0].z + a.y * m.v[1].z + a.z * m.v[2].z + a.w * m.v[3].z,
            a.x * m.v[0].w + a.y * m.v[1].w + a.z * m.v[2].w + a.w * m.v[3].w};
}

// a * b: the transform that applies a, then b.
constexpr TMatrix operator*(const TMatrix& a, const TMatrix& b) {
    TMatrix r;
    for (int i = 0; i < 4; ++i) r.v[i] = VectorTransform(a.v[i], b);
    return r;
}

inline TMatrix CreateScaleMatrix(const TVector& s) {
    TMatrix m;
    m.v[0].x = s.x;
    m.v[1].y = s.y;
    m.v[2].z = s.z;
    return m;
}

inline TMatrix CreateTranslationMatrix(const TVector& t) {
    TMatrix m;
    m.v[3] = {t.x, t.y, t.z, 1};
    return m;
}

// A rotation by angle radians about the unit axis (right-handed: counter-clockwise
// when the axis points at the viewer).
inline TMatrix CreateRotationMatrix(const TVector& axis, float angle) {
    TVector a = VectorNormalize(axis);
    float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    TMatrix m;
    m.v[0] = {t * a.x * a.x + c, t * a.x * a.y + s * a.z, t * a.x * a.z - s * a.y, 0};
    m.v[1] = {t * a.x * a.y - s * a.z, t * a.y * a.y + c, t * a.y * a.z + s * a.x, 0};
    m.v[2] = {t * a.x * a.z + s * a.y, t * a.y * a.z - s * a.x, t * a.z * a.z + c, 0};
    return m;
}

// Rotates a vector (x, y, z; w kept) by angle radians about the unit axis.
inline TVector VectorRotateAroundAxis(const TVector& a, const TVector& axis, float angle) {
    TVector r = VectorTransform({a.x, a.y, a.z, 0}, CreateRotationMatrix(axis, angle));
    r.w = a.w;
    return r;
}

inline TMatrix TransposeMatrix(const TMatrix& m) {
    TMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.v[i][j] = m.v[j][i];
    return r;
}

// The inverse of a general 4x4 matrix; a singular matrix gives the identity.
inline TMatrix InvertMatrix(const TMatrix& m) {
    const float* a = m.Data();
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    if (det == 0 || !std::isfinite(det)) return IdentityMatrix;
    float invDet = 1.0f / det;
    TMatrix r;
    for (int i = 0; i < 16; ++i) r.v[i / 4][i % 4] = inv[i] * invDet;
    return r;
}
