/*
 * Supplies componentwise arithmetic, length and blending for a plain pair of floats, all inline
 * and without checks on the input.
 */
#pragma once
// Two-component float vector: positions and sizes on screen, texture coordinates.
#include <cmath>

struct Vector2f
{
    float x, y;

    // A plain local declaration leaves x and y uninitialised; use zero when a known start value is
    // needed.
    Vector2f() = default;
    constexpr Vector2f(float inX, float inY) : x(inX), y(inY) {}

    // Relies on y lying directly after x; i must be 0 or 1 and is not checked.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    // Exact comparison without tolerance, so a vector holding NaN is not even equal to itself.
    bool operator==(const Vector2f& v) const { return x == v.x && y == v.y; }
    bool operator!=(const Vector2f& v) const { return !(*this == v); }

    Vector2f& operator+=(const Vector2f& v) { x += v.x; y += v.y; return *this; }
    Vector2f& operator-=(const Vector2f& v) { x -= v.x; y -= v.y; return *this; }
    Vector2f& operator*=(float s) { x *= s; y *= s; return *this; }
    Vector2f& operator/=(float s) { x /= s; y /= s; return *this; }
    Vector2f operator-() const { return Vector2f(-x, -y); }

    static const Vector2f zero;
    static const Vector2f one;
};

// Defined outside the struct because the type is still incomplete inside it; inline lets several
// source files include the definition.
inline constexpr Vector2f Vector2f::zero(0.0f, 0.0f);
inline constexpr Vector2f Vector2f::one(1.0f, 1.0f);

inline Vector2f operator+(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x + b.x, a.y + b.y); }
inline Vector2f operator-(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x - b.x, a.y - b.y); }
inline Vector2f operator*(const Vector2f& v, float s) { return Vector2f(v.x * s, v.y * s); }
inline Vector2f operator*(float s, const Vector2f& v) { return Vector2f(v.x * s, v.y * s); }
inline Vector2f operator/(const Vector2f& v, float s) { return Vector2f(v.x / s, v.y / s); }

inline float Dot(const Vector2f& a, const Vector2f& b) { return a.x * b.x + a.y * b.y; }
inline float SqrMagnitude(const Vector2f& v) { return Dot(v, v); }
inline float Magnitude(const Vector2f& v) { return std::sqrt(SqrMagnitude(v)); }
inline Vector2f Scale(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x * b.x, a.y * b.y); }
// t is not clamped: from (0, 0) to (4, 2), 0.25 gives (1, 0.5) and 1.5 overshoots to (6, 3).
inline Vector2f Lerp(const Vector2f& from, const Vector2f& to, float t) { return to * t + from * (1.0f - t); }
