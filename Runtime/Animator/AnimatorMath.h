#pragma once
// The runtime's vector arithmetic on float4 and xform: per-lane operations, the Hamilton
// product of (x, y, z, w) quaternions, normalisation by a reciprocal square root estimate with
// two Newton steps, and reciprocals clamped to the finite range. A zero-length quaternion
// normalises to the identity rather than to NaN.
#include <cfloat>
#include <cmath>
#include "Runtime/Animator/AnimatorValueTypes.h"
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace stridex
{
// Per-lane arithmetic, found by argument lookup wherever float4 is used.
inline float4 operator+(const float4& a, const float4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline float4 operator-(const float4& a, const float4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
inline float4 operator-(const float4& a) { return {-a.x, -a.y, -a.z, -a.w}; }
inline float4 operator*(const float4& a, const float4& b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }
inline float4 operator*(const float4& a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
inline float4 operator*(float s, const float4& a) { return a * s; }

namespace math
{
inline float Dot4(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline float Dot3(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float4 Cross3(const float4& a, const float4& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

inline float4 QuatIdentity() { return {0, 0, 0, 1}; }

// 1/sqrt(x) for x > 0.
inline float RSqrt(float x)
{
#if defined(__SSE__)
    float e = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
#else
    float e = 1.0f / std::sqrt(x);
#endif
    e = e * (1.5f - 0.5f * x * e * e);
    e = e * (1.5f - 0.5f * x * e * e);
    return e;
}

// 1/x clamped to +-FLT_MAX, so 1/0 is a large finite factor.
inline float Rcp(float x)
{
    const float r = 1.0f / x;
    if (r > FLT_MAX)
        return FLT_MAX;
    if (r < -FLT_MAX)
        return -FLT_MAX;
    return r;
}
inline float4 Rcp(const float4& v) { return {Rcp(v.x), Rcp(v.y), Rcp(v.z), Rcp(v.w)}; }

inline float4 QuatNormalize(const float4& q)
{
    const float d = Dot4(q, q);
    if (!(d > 0.0f) || !(d <= FLT_MAX))
        return QuatIdentity();
    return q * RSqrt(d);
}
inline float4 QuatConj(const float4& q) { return {-q.x, -q.y, -q.z, q.w}; }
inline float4 QuatMul(const float4& a, const float4& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
// -1 when a and b lie in opposite hemispheres, else 1 (a zero dot product counts as 1).
inline float HemisphereSign(const float4& a, const float4& b) { return Dot4(a, b) < 0.0f ? -1.0f : 1.0f; }
// A cheap power w of the rotation: the vector part scaled, renormalised.
inline float4 QuatScale(const float4& q, float w) { return QuatNormalize({q.x * w, q.y * w, q.z * w, q.w}); }
// v rotated by q, as 2((w^2 - 1/2)v + (u.v)u + w(u x v)); w of the result is 0.
inline float4 QuatMulVec(const float4& q, const float4& v)
{
    const float4 u{q.x, q.y, q.z, 0.0f};
    const float4 r = (q.w * q.w - 0.5f) * v + Dot3(u, v) * u + q.w * Cross3(u, v);
    return {2.0f * r.x, 2.0f * r.y, 2.0f * r.z, 0.0f};
}
// Child to parent: scale, rotation, translation.
inline xform XformMul(const xform& p, const xform& c)
{
    xform r;
    r.t = QuatMulVec(p.q, p.s * c.t) + p.t;
    r.q = QuatNormalize(QuatMul(p.q, c.q));
    r.s = p.s * c.s;
    return r;
}
// p^-1 composed with g: g in the space of p.
inline xform XformInvMul(const xform& p, const xform& g)
{
    xform r;
    const float4 inv = Rcp(p.s);
    r.t = inv * QuatMulVec(QuatConj(p.q), g.t - p.t);
    r.q = QuatNormalize(QuatMul(QuatConj(p.q), g.q));
    r.s = g.s * inv;
    return r;
}
// The transform w of the way from the identity: translation scaled, rotation by QuatScale, unit
// scale.
inline xform XformWeighted(const xform& x, float w)
{
    xform r;
    r.t = x.t * w;
    r.q = QuatScale(x.q, w);
    return r;
}
// Per axis the angle 2 atan(v / w) of the rotation's parts (w = 0 read as 1e-6).
inline float4 QuatAngleVector(const float4& q)
{
    const float w = q.w == 0.0f ? 0.000001f : q.w;
    return {2.0f * std::atan(q.x / w), 2.0f * std::atan(q.y / w), 2.0f * std::atan(q.z / w), 0.0f};
}
inline float4 XformMulPoint(const xform& x, const float4& p) { return QuatMulVec(x.q, x.s * p) + x.t; }
} // namespace math
} // namespace stridex
