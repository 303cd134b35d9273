/*
 * A plain value type with componentwise operators, in which w is treated like the other three
 * components, also by Dot and the comparisons.
 */
#pragma once
// Four-component float vector: shader constants, homogeneous points, borders.
#include "Runtime/Math/Vector3.h"

struct Vector4f
{
    float x, y, z, w;

    // Leaves the components uninitialized in a plain local declaration; use zero for a cleared
    // vector.
    Vector4f() = default;
    constexpr Vector4f(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}
    constexpr Vector4f(const Vector3f& v, float inW) : x(v.x), y(v.y), z(v.z), w(inW) {}

    // Indexing counts on the four floats lying in declaration order; i must be 0 to 3.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    // Exact comparison without tolerance: 0 equals -0, and a vector holding a NaN differs from
    // itself.
    bool operator==(const Vector4f& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const Vector4f& v) const { return !(*this == v); }

    Vector4f operator-() const { return Vector4f(-x, -y, -z, -w); }

    static const Vector4f zero;
};

inline constexpr Vector4f Vector4f::zero(0.0f, 0.0f, 0.0f, 0.0f);

inline Vector4f operator+(const Vector4f& a, const Vector4f& b) { return Vector4f(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
inline Vector4f operator-(const Vector4f& a, const Vector4f& b) { return Vector4f(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
inline Vector4f operator*(const Vector4f& v, float s) { return Vector4f(v.x * s, v.y * s, v.z * s, v.w * s); }
inline float Dot(const Vector4f& a, const Vector4f& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
