#pragma once
// Ray from an origin along a direction that need not be normalised.
#include "Runtime/Math/Vector3.h"

struct Ray
{
    Vector3f m_Origin;
    Vector3f m_Direction;

    Ray() = default;
    constexpr Ray(const Vector3f& origin, const Vector3f& direction) : m_Origin(origin), m_Direction(direction) {}

    Vector3f GetPoint(float t) const { return m_Origin + m_Direction * t; }
};
