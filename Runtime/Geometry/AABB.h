#pragma once
// Axis-aligned boxes in their two forms: centre and extents (AABB) and min and max corners
// (MinMaxAABB), with the box transforms and corner sets shared by culling and bounds code.
#include "Runtime/Math/Vector3.h"

struct Matrix4x4f;
struct Quaternionf;

struct AABB
{
    Vector3f m_Center;
    Vector3f m_Extent; // half sizes

    AABB() = default;
    constexpr AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}

    const Vector3f& GetCenter() const { return m_Center; }
    const Vector3f& GetExtent() const { return m_Extent; }
    Vector3f GetMin() const { return m_Center - m_Extent; }
    Vector3f GetMax() const { return m_Center + m_Extent; }
    void FromMinMax(const Vector3f& min, const Vector3f& max)
    {
        m_Center = (min + max) * 0.5f;
        m_Extent = (max - min) * 0.5f;
    }

    // Faces included.
    bool IsInside(const Vector3f& point) const;
    void Encapsulate(const Vector3f& point);

    bool operator==(const AABB& b) const { return m_Center == b.m_Center && m_Extent == b.m_Extent; }
    bool operator!=(const AABB& b) const { return !(*this == b); }

    static const AABB zero;
};

inline constexpr AABB AABB::zero(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));

// The invalid box (min +inf, max -inf) is the start of every accumulation; a default-made box is invalid.
struct MinMaxAABB
{
    Vector3f m_Min;
    Vector3f m_Max;

    MinMaxAABB() { Init(); }
    constexpr MinMaxAABB(const Vector3f& min, const Vector3f& max) : m_Min(min), m_Max(max) {}
    explicit MinMaxAABB(const AABB& box) : m_Min(box.GetMin()), m_Max(box.GetMax()) {}

    void Init();
    // Invalid when all three min components are +inf or all three max components are -inf.
    bool IsValid() const;
    void Encapsulate(const Vector3f& point)
    {
        m_Min = Min(m_Min, point);
        m_Max = Max(m_Max, point);
    }

    const Vector3f& GetMin() const { return m_Min; }
    const Vector3f& GetMax() const { return m_Max; }
    Vector3f GetCenter() const { return (m_Min + m_Max) * 0.5f; }
    Vector3f GetExtent() const { return (m_Max - m_Min) * 0.5f; }
    AABB ToAABB() const { return AABB(GetCenter(), GetExtent()); }
};

// Squared distance from the point to the box; 0 inside.
float CalculateSqrDistance(const Vector3f& point, const AABB& box);
// Union of two boxes; an invalid operand is ignored, two invalid ones give the invalid box.
MinMaxAABB CombineMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b);

// Corner i takes +extent on x when bit 0 of i is set, on y for bit 1, on z for bit 2.
void GetAABBCorners(const AABB& box, Vector3f out[8]);
// Ring order: 0-3 the low-z face, 4-7 the high-z face, each (-x,-y), (+x,-y), (+x,+y), (-x,+y).
void GetMinMaxAABBCorners(const MinMaxAABB& box, Vector3f out[8]);

AABB TransformAABBByPositionRotation(const AABB& box, const Vector3f& position, const Quaternionf& rotation);
// Inverse of TransformAABBByPositionRotation's placement: into the space of position and rotation.
AABB InverseTransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation);
// Conservative box of the transformed box from the centre and the absolute 3x3 part.
AABB TransformAABBByMatrix(const AABB& box, const Matrix4x4f& m);
// Box spanning the eight transformed corners; tighter than TransformAABBByMatrix for general matrices.
AABB TransformAABBCorners(const AABB& box, const Matrix4x4f& m);
