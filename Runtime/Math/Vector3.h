#pragma once
// Three-component float vector (12 bytes, no padding component): positions, directions,
// scales and Euler angles in radians.
#include <cmath>

struct Vector3f
{
    float x, y, z;

    Vector3f() = default;
    constexpr Vector3f(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    bool operator==(const Vector3f& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const Vector3f& v) const { return !(*this == v); }

    Vector3f& operator+=(const Vector3f& v) { x += v.x; y += v.y; z += v.z; return *this; }
    Vector3f& operator-=(const Vector3f& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    Vector3f& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    Vector3f& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
    Vector3f operator-() const { return Vector3f(-x, -y, -z); }

    static const Vector3f zero;
    static const Vector3f one;
    static const Vector3f xAxis;
    static const Vector3f yAxis;
    static const Vector3f zAxis;
};

inline constexpr Vector3f Vector3f::zero(0.0f, 0.0f, 0.0f);
inline constexpr Vector3f Vector3f::one(1.0f, 1.0f, 1.0f);
inline constexpr Vector3f Vector3f::xAxis(1.0f, 0.0f, 0.0f);
inline constexpr Vector3f Vector3f::yAxis(0.0f, 1.0f, 0.0f);
inline constexpr Vector3f Vector3f::zAxis(0.0f, 0.0f, 1.0f);

inline Vector3f operator+(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x + b.x, a.y + b.y, a.z + b.z); }
inline Vector3f operator-(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z); }
inline Vector3f operator*(const Vector3f& v, float s) { return Vector3f(v.x * s, v.y * s, v.z * s); }
inline Vector3f operator*(float s, const Vector3f& v) { return Vector3f(v.x * s, v.y * s, v.z * s); }
inline Vector3f operator/(const Vector3f& v, float s) { return Vector3f(v.x / s, v.y / s, v.z / s); }

inline float Dot(const Vector3f& a, const Vector3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3f Cross(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline float SqrMagnitude(const Vector3f& v) { return Dot(v, v); }
inline float Magnitude(const Vector3f& v) { return std::sqrt(SqrMagnitude(v)); }
// No guard against zero length: callers that may pass one check the length first.
inline Vector3f Normalize(const Vector3f& v) { return v / Magnitude(v); }
inline Vector3f Scale(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z); }
inline Vector3f Abs(const Vector3f& v) { return Vector3f(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)); }
inline Vector3f Lerp(const Vector3f& from, const Vector3f& to, float t) { return to * t + from * (1.0f - t); }
inline Vector3f Min(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z);
}
inline Vector3f Max(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z);
}

// Makes u unit length ((1, 0, 0) when it is degenerate) and v a unit vector perpendicular to u.
void OrthoNormalize(Vector3f& u, Vector3f& v);
// Some unit vector perpendicular to n (n is expected to be non-zero).
Vector3f OrthoNormalVector(const Vector3f& n);
// Moves current towards target by at most maxDelta.
Vector3f MoveTowards(const Vector3f& current, const Vector3f& target, float maxDelta);
// Turns current towards target by at most maxRadians and changes its length by at most maxMagnitude.
Vector3f RotateTowards(const Vector3f& current, const Vector3f& target, float maxRadians, float maxMagnitude);
// Spherical interpolation of the directions, linear interpolation of the lengths.
Vector3f SlerpVector(const Vector3f& a, const Vector3f& b, float t);
// Unit vector that stays accurate for very small and very large inputs; (0, 1, 0) and an inverse
// length of 0 when every component is negligible.
Vector3f NormalizeRobust(const Vector3f& v, float& inverseLength);
