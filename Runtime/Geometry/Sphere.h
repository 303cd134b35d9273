/*
 * Plain value type pairing a center with a radius, stored as given.
 */
#pragma once
#include "Runtime/Math/Vector3.h"

struct Sphere
{
    Vector3f m_Center;
    float m_Radius;

    Sphere() = default;
    constexpr Sphere(const Vector3f& center, float radius) : m_Center(center), m_Radius(radius) {}
};
