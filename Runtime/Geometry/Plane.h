#pragma once
// Plane a·x + b·y + c·z + d = 0 with normal (a, b, c). A point is on the positive side when the
// sum is >= 0 and outside the plane when it is negative. Frusta are arrays of six planes.
#include "Runtime/Math/Vector3.h"

struct Plane
{
    float a, b, c, d;

    Plane() = default;
    constexpr Plane(float inA, float inB, float inC, float inD) : a(inA), b(inB), c(inC), d(inD) {}
    constexpr Plane(const Vector3f& normal, float distance) : a(normal.x), b(normal.y), c(normal.z), d(distance) {}

    Vector3f GetNormal() const { return Vector3f(a, b, c); }
    float GetDistanceToPoint(const Vector3f& p) const { return a * p.x + b * p.y + c * p.z + d; }
};
