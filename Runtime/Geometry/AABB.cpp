/*
 * Boxes are tested, grown, merged and transformed here. Most transforms stay in centre and extent
 * form: the centre moves as a point, and the extents pass through the absolute values of the
 * matrix. TransformAABBCorners instead expands the box to eight points and gathers them in a
 * MinMaxAABB, which starts out invalid and is converted back at the end. An invalid box must not
 * be converted, as adding its opposite infinities gives a NaN centre.
 */
#include "Runtime/Geometry/AABB.h"
#include <limits>
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

static const float kInfinity = std::numeric_limits<float>::infinity();

bool AABB::IsInside(const Vector3f& point) const
{
    const Vector3f min = GetMin();
    const Vector3f max = GetMax();
    // The negated form makes a NaN coordinate count as outside.
    for (int i = 0; i < 3; ++i)
        if (!(point[i] >= min[i] && point[i] <= max[i]))
            return false;
    return true;
}

void AABB::Encapsulate(const Vector3f& point)
{
    // Both corners are computed before FromMinMax overwrites the members. On one axis, centre 0
    // and extent 1 with a point at 3 give the range -1 to 3, so centre 1 and extent 2.
    FromMinMax(Min(GetMin(), point), Max(GetMax(), point));
}

void MinMaxAABB::Init()
{
    // Against these infinities the first encapsulated point wins on both sides, so the box starts
    // as that single point.
    m_Min = Vector3f(kInfinity, kInfinity, kInfinity);
    m_Max = Vector3f(-kInfinity, -kInfinity, -kInfinity);
}

bool MinMaxAABB::IsValid() const
{
    const bool minInvalid = m_Min.x == kInfinity && m_Min.y == kInfinity && m_Min.z == kInfinity;
    const bool maxInvalid = m_Max.x == -kInfinity && m_Max.y == -kInfinity && m_Max.z == -kInfinity;
    // A box with finite but swapped corners still passes as valid.
    return !minInvalid && !maxInvalid;
}

float CalculateSqrDistance(const Vector3f& point, const AABB& box)
{
    const Vector3f delta = point - box.m_Center;
    float sqrDistance = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        // Each axis adds only the part beyond the face. With extents of 1, an offset of (3, 0, -2)
        // adds 4, 0 and 1, giving 5.
        const float d = delta[i];
        const float e = box.m_Extent[i];
        if (d < -e)
            sqrDistance += (d + e) * (d + e);
        else if (d > e)
            sqrDistance += (d - e) * (d - e);
    }
    return sqrDistance;
}

MinMaxAABB CombineMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b)
{
    MinMaxAABB result;
    // If a is skipped, result keeps its infinities and the merge below yields b alone.
    if (a.IsValid())
        result = a;
    if (b.IsValid())
    {
        // Both corners of b count for both sides, so an inverted b still widens the box.
        result.m_Min = Min(Min(result.m_Min, b.m_Min), b.m_Max);
        result.m_Max = Max(Max(result.m_Max, b.m_Min), b.m_Max);
    }
    return result;
}

void GetAABBCorners(const AABB& box, Vector3f out[8])
{
    for (int i = 0; i < 8; ++i)
    {
        const Vector3f signs((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f);
        out[i] = box.m_Center + Scale(signs, box.m_Extent);
    }
}

void GetMinMaxAABBCorners(const MinMaxAABB& box, Vector3f out[8])
{
    // The order differs from GetAABBCorners: index 2 is (+x, +y) here but (-x, +y) there, so index
    // tables for one do not suit the other.
    const Vector3f& lo = box.m_Min;
    const Vector3f& hi = box.m_Max;
    out[0] = Vector3f(lo.x, lo.y, lo.z);
    out[1] = Vector3f(hi.x, lo.y, lo.z);
    out[2] = Vector3f(hi.x, hi.y, lo.z);
    out[3] = Vector3f(lo.x, hi.y, lo.z);
    out[4] = Vector3f(lo.x, lo.y, hi.z);
    out[5] = Vector3f(hi.x, lo.y, hi.z);
    out[6] = Vector3f(hi.x, hi.y, hi.z);
    out[7] = Vector3f(lo.x, hi.y, hi.z);
}

// Extents of a box turned by r: each axis sums the absolute contributions of the three extents.
static Vector3f RotateExtent(const Matrix3x3f& r, const Vector3f& e)
{
    Vector3f result;
    // Absolute values pick the farthest corner for each axis. A 45 degree turn about z makes unit
    // extents about 1.414 on x and y and leaves z at 1.
    for (int i = 0; i < 3; ++i)
        result[i] = std::fabs(r.Get(i, 0) * e.x) + std::fabs(r.Get(i, 1) * e.y) + std::fabs(r.Get(i, 2) * e.z);
    return result;
}

AABB TransformAABBByPositionRotation(const AABB& box, const Vector3f& position, const Quaternionf& rotation)
{
    Matrix3x3f r;
    QuaternionToMatrix3x3(rotation, r);
    return AABB(r.MultiplyVector3(box.m_Center) + position, RotateExtent(r, box.m_Extent));
}

AABB InverseTransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation)
{
    Matrix3x3f r;
    // For a unit quaternion the conjugate is the inverse rotation. The position is subtracted
    // before turning, the reverse of the forward order. Going there and back generally gives a
    // larger box, since the extents can grow both times.
    QuaternionToMatrix3x3(Conjugate(rotation), r);
    return AABB(r.MultiplyVector3(box.m_Center - position), RotateExtent(r, box.m_Extent));
}

AABB TransformAABBByMatrix(const AABB& box, const Matrix4x4f& m)
{
    const Vector3f& e = box.m_Extent;
    Vector3f extent;
    // Only the 3x3 part acts on sizes; translation moves just the centre. A scale of -2 still
    // gives a positive extent.
    for (int i = 0; i < 3; ++i)
        extent[i] = std::fabs(m.Get(i, 0)) * e.x + std::fabs(m.Get(i, 1)) * e.y + std::fabs(m.Get(i, 2)) * e.z;
    return AABB(m.MultiplyPoint3(box.m_Center), extent);
}

AABB TransformAABBCorners(const AABB& box, const Matrix4x4f& m)
{
    Vector3f corners[8];
    GetAABBCorners(box, corners);
    MinMaxAABB bounds;
    for (int i = 0; i < 8; ++i)
        bounds.Encapsulate(m.MultiplyPoint3(corners[i]));
    return bounds.ToAABB();
}
