/*
 * Supplies the value types and inline helpers the solver builds on. Rotations are kept as sine and
 * cosine pairs, so turning a vector or joining two rotations needs no trigonometric call; poses
 * add an offset, and sweeps interpolate a body's motion into poses. Functions ending in Back apply
 * the inverse. The larger matrix routines are only declared here.
 */
#pragma once
// Small maths of the 2D solver: rotations, poses, motion sweeps, boxes and the little matrices
// the contact and joint solvers invert.
#include <algorithm>
#include <cmath>
#include <cfloat>
#include "Runtime/Math/Vector2.h"

constexpr float k2Epsilon = 1.1920929e-7f;
constexpr float k2EpsilonSq = 1.4210855e-14f;
constexpr float k2Pi = 3.1415927f;
// The distance and rope joints accept a position error below this, and treat anchors no farther
// apart than this as having no direction.
constexpr float k2LinearSlop = 0.005f;
constexpr float k2AngularSlop = 0.03490659f;
constexpr int k2MaxPolygonVertices = 8;

inline float k2Cross(const Vector2f& a, const Vector2f& b) { return a.x * b.y - a.y * b.x; }
// The scalar stands for a spin about the axis out of the plane. Swapping the arguments flips the
// sign, so the two mixed overloads are not interchangeable.
inline Vector2f k2Cross(float w, const Vector2f& p) { return Vector2f(-w * p.y, w * p.x); }
inline Vector2f k2Cross(const Vector2f& p, float w) { return Vector2f(w * p.y, -w * p.x); }
inline Vector2f k2Min(const Vector2f& a, const Vector2f& b) { return Vector2f(std::min(a.x, b.x), std::min(a.y, b.y)); }
inline Vector2f k2Max(const Vector2f& a, const Vector2f& b) { return Vector2f(std::max(a.x, b.x), std::max(a.y, b.y)); }
inline Vector2f k2Abs(const Vector2f& a) { return Vector2f(std::fabs(a.x), std::fabs(a.y)); }
inline float k2DistanceSq(const Vector2f& a, const Vector2f& b) { return SqrMagnitude(a - b); }

// Normalises in place and answers the old length; a vector shorter than epsilon is left alone
// and its length reported as 0.
inline float k2Normalize(Vector2f& v)
{
    const float length = Magnitude(v);
    if (length < k2Epsilon)
        return 0.0f;
    v *= 1.0f / length;
    return length;
}
// Works on its own copy. A vector too short to normalise comes back unchanged, so the result is
// not always of unit length.
inline Vector2f k2Normalized(Vector2f v)
{
    k2Normalize(v);
    return v;
}

// The pair must stay on the unit circle, since the inverse is taken by flipping the sign of s. The
// default is no rotation.
struct k2Rotation
{
    float s = 0.0f, c = 1.0f;

    k2Rotation() = default;
    explicit k2Rotation(float angle) : s(std::sin(angle)), c(std::cos(angle)) {}
    void Set(float angle) { s = std::sin(angle); c = std::cos(angle); }
    // Whole turns are lost: the answer lies between -pi and pi.
    float Angle() const { return std::atan2(s, c); }
};

inline Vector2f k2Rotate(const k2Rotation& q, const Vector2f& v) { return Vector2f(q.c * v.x - q.s * v.y, q.s * v.x + q.c * v.y); }
inline Vector2f k2RotateBack(const k2Rotation& q, const Vector2f& v) { return Vector2f(q.c * v.x + q.s * v.y, -q.s * v.x + q.c * v.y); }
// q⁻¹·r
inline k2Rotation k2RotateBack(const k2Rotation& q, const k2Rotation& r)
{
    k2Rotation out;
    out.s = q.c * r.s - q.s * r.c;
    out.c = q.c * r.c + q.s * r.s;
    return out;
}
// Adds the angles through the sum formulas. Two quarter turns, each s = 1 and c = 0, give s = 0
// and c = -1, a half turn.
inline k2Rotation k2Compose(const k2Rotation& q, const k2Rotation& r)
{
    k2Rotation out;
    out.s = q.s * r.c + q.c * r.s;
    out.c = q.c * r.c - q.s * r.s;
    return out;
}

struct k2Pose
{
    Vector2f p = Vector2f(0.0f, 0.0f);
    k2Rotation q;

    k2Pose() = default;
    k2Pose(const Vector2f& position, float angle) : p(position), q(angle) {}
    k2Pose(const Vector2f& position, const k2Rotation& rotation) : p(position), q(rotation) {}
};

inline Vector2f k2Apply(const k2Pose& t, const Vector2f& v) { return k2Rotate(t.q, v) + t.p; }
// Undoes k2Apply in reverse order, so the offset comes off before the rotation is turned back.
inline Vector2f k2ApplyBack(const k2Pose& t, const Vector2f& v) { return k2RotateBack(t.q, v - t.p); }
// a⁻¹·b
inline k2Pose k2ApplyBack(const k2Pose& a, const k2Pose& b)
{
    // Expresses b in a's frame: applying the result to a point equals applying b and then undoing
    // a.
    return k2Pose(k2RotateBack(a.q, b.p - a.p), k2RotateBack(a.q, b.q));
}

// c0 and a0 are the centre of mass and angle at the start, c and a those at the end. alpha0 is the
// fraction of the step the start already stands at.
struct k2MotionSweep
{
    Vector2f localCenter = Vector2f(0.0f, 0.0f);
    Vector2f c0 = Vector2f(0.0f, 0.0f), c = Vector2f(0.0f, 0.0f);
    float a0 = 0.0f, a = 0.0f;
    float alpha0 = 0.0f;

    // The pose at fraction t of the step (t relative to the sweep, 0 = start, 1 = end).
    k2Pose PoseAt(float t) const
    {
        k2Pose pose;
        pose.p = (1.0f - t) * c0 + t * c;
        pose.q.Set((1.0f - t) * a0 + t * a);
        // The interpolated point is the centre of mass, while a pose holds the body origin. The
        // shift needs the rotation set just above.
        pose.p -= k2Rotate(pose.q, localCenter);
        return pose;
    }
    // Moves the start forward to fraction alpha of the step.
    void AdvanceTo(float alpha)
    {
        // The share of the remaining motion to cover: from alpha0 0.5 to alpha 0.75 it is 0.25 /
        // 0.5 = 0.5. alpha0 must be below 1.
        const float beta = (alpha - alpha0) / (1.0f - alpha0);
        c0 += beta * (c - c0);
        a0 += beta * (a - a0);
        alpha0 = alpha;
    }
    // Keeps angles small so that long spins do not lose float precision.
    void NormalizeAngles()
    {
        const float twoPi = 2.0f * k2Pi;
        // Both angles shift by the same whole turns, so the motion between them is kept. With a0 =
        // 7 and a = 7.5, d is about 6.283, leaving 0.717 and 1.217. A negative a0 is raised, since
        // floor rounds down.
        const float d = twoPi * std::floor(a0 / twoPi);
        a0 -= d;
        a -= d;
    }
};

struct k2Bounds
{
    // The default box is a point at the origin, not an empty box, so a union with it takes in the
    // origin.
    Vector2f lower = Vector2f(0.0f, 0.0f), upper = Vector2f(0.0f, 0.0f);

    Vector2f Center() const { return 0.5f * (lower + upper); }
    Vector2f Extents() const { return 0.5f * (upper - lower); }
    float Perimeter() const { return 2.0f * ((upper.x - lower.x) + (upper.y - lower.y)); }
    // Shared edges count as inside, so a box contains itself.
    bool Contains(const k2Bounds& b) const
    {
        return lower.x <= b.lower.x && lower.y <= b.lower.y && b.upper.x <= upper.x && b.upper.y <= upper.y;
    }
};

inline k2Bounds k2Union(const k2Bounds& a, const k2Bounds& b)
{
    k2Bounds out;
    out.lower = k2Min(a.lower, b.lower);
    out.upper = k2Max(a.upper, b.upper);
    return out;
}
inline bool k2Overlap(const k2Bounds& a, const k2Bounds& b)
{
    const Vector2f d1 = b.lower - a.upper;
    const Vector2f d2 = a.lower - b.upper;
    // Boxes are apart only when a gap on some axis is above zero, so touching boxes overlap.
    return !(d1.x > 0.0f || d1.y > 0.0f || d2.x > 0.0f || d2.y > 0.0f);
}

// Matrices by columns.
struct k2Mat22
{
    // ex is the first column, so ex.y is the entry in row two, column one.
    Vector2f ex = Vector2f(0.0f, 0.0f), ey = Vector2f(0.0f, 0.0f);
};
struct k2Vec3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    k2Vec3() = default;
    k2Vec3(float ix, float iy, float iz) : x(ix), y(iy), z(iz) {}
};
inline float k2Dot3(const k2Vec3& a, const k2Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline k2Vec3 k2Cross3(const k2Vec3& a, const k2Vec3& b)
{
    return k2Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
struct k2Mat33
{
    k2Vec3 ex, ey, ez;
};

inline Vector2f k2Mul(const k2Mat22& m, const Vector2f& v) { return Vector2f(m.ex.x * v.x + m.ey.x * v.y, m.ex.y * v.x + m.ey.y * v.y); }
inline k2Mat22 k2InvertMat22(const k2Mat22& m)
{
    const float a = m.ex.x, b = m.ey.x, c = m.ex.y, d = m.ey.y;
    float det = a * d - b * c;
    det = det != 0.0f ? 1.0f / det : 0.0f; // a singular matrix yields zeros
    k2Mat22 out;
    out.ex = Vector2f(det * d, -det * c);
    out.ey = Vector2f(-det * b, det * a);
    return out;
}
k2Vec3 k2SolveMat33(const k2Mat33& m, const k2Vec3& b);
Vector2f k2SolveMat33Block22(const k2Mat33& m, const Vector2f& b);
k2Mat33 k2InvertMat33Block22(const k2Mat33& m);
k2Mat33 k2InvertSymMat33(const k2Mat33& m);
