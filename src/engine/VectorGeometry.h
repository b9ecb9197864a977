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
constexpr TVector VectorMake(float x, float y, float z) { return {x, y, z, 0}; }
constexpr TVector PointMake(float x, float y, float z) { return {x, y, z, 1}; }

constexpr TVector NullVector{0, 0, 0, 0};
constexpr TVector XVector{1, 0, 0, 0};
constexpr TVector YVector{0, 1, 0, 0};
constexpr TVector ZVector{0, 0, 1, 0};

// Sum and difference of x, y, z; w of the left operand.
constexpr TVector operator+(const TVector& a, const TVector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w}; }
constexpr TVector operator-(const TVector& a, const TVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w}; }
constexpr TVector operator-(const TVector& a) { return {-a.x, -a.y, -a.z, a.w}; }
// Scales x, y, z; w unchanged.
constexpr TVector operator*(const TVector& a, float s) { return {a.x * s, a.y * s, a.z * s, a.w}; }
constexpr TVector operator*(float s, const TVector& a) { return a * s; }
inline TVector& operator+=(TVector& a, const TVector& b) { return a = a + b; }
inline TVector& operator-=(TVector& a, const TVector& b) { return a = a - b; }
inline TVector& operator*=(TVector& a, float s) { return a = a * s; }

constexpr float VectorDotProduct(const TVector& a, const TVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// a x b, w = 0.
constexpr TVector VectorCrossProduct(const TVector& a, const TVector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0};
}
inline float VectorNorm(const TVector& a) { return VectorDotProduct(a, a); }
inline float VectorLength(const TVector& a) { return std::sqrt(VectorNorm(a)); }
inline float VectorDistance(const TVector& a, const TVector& b) { return VectorLength(a - b); }
inline float VectorDistance2(const TVector& a, const TVector& b) { return VectorNorm(a - b); }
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
inline bool VectorIsNull(const TVector& a) { return a.x == 0 && a.y == 0 && a.z == 0; }
