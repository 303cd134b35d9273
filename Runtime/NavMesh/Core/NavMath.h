/*
 * Inline float[3] arithmetic, closest-point searches and overlap tests that the navigation code
 * builds on. The functions keep no state and write only through their output pointers or
 * references. The names with 2D, and vdot2, read components 0 and 2 and ignore height. The squared
 * distances skip the root, so callers compare them with a squared radius.
 */
#pragma once
// Small vector helpers of the navigation core (x-z is the ground plane).
#include <cmath>
#include <cstdint>

namespace navmath
{
inline void vcopy(float* d, const float* s) { d[0] = s[0]; d[1] = s[1]; d[2] = s[2]; }
inline void vset(float* d, float x, float y, float z) { d[0] = x; d[1] = y; d[2] = z; }
inline void vsub(float* d, const float* a, const float* b) { d[0] = a[0] - b[0]; d[1] = a[1] - b[1]; d[2] = a[2] - b[2]; }
inline void vadd(float* d, const float* a, const float* b) { d[0] = a[0] + b[0]; d[1] = a[1] + b[1]; d[2] = a[2] + b[2]; }
inline void vmad(float* d, const float* a, const float* b, float s) { d[0] = a[0] + b[0] * s; d[1] = a[1] + b[1] * s; d[2] = a[2] + b[2] * s; }
// t is not clamped: values outside 0..1 run past a or b along the same line.
inline void vlerp(float* d, const float* a, const float* b, float t) { d[0] = a[0] + (b[0] - a[0]) * t; d[1] = a[1] + (b[1] - a[1]) * t; d[2] = a[2] + (b[2] - a[2]) * t; }
inline float vdot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline float vdot2(const float* a, const float* b) { return a[0] * b[0] + a[2] * b[2]; }
inline float vdistSq(const float* a, const float* b)
{
    float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    return dx * dx + dy * dy + dz * dz;
}
inline float vdist(const float* a, const float* b) { return std::sqrt(vdistSq(a, b)); }
inline float vdist2DSq(const float* a, const float* b)
{
    float dx = b[0] - a[0], dz = b[2] - a[2];
    return dx * dx + dz * dz;
}
inline float vdist2D(const float* a, const float* b) { return std::sqrt(vdist2DSq(a, b)); }
inline float vlen(const float* a) { return std::sqrt(vdot(a, a)); }
inline float vlen2D(const float* a) { return std::sqrt(a[0] * a[0] + a[2] * a[2]); }
// Zero when u and v are parallel in x-z, and the sign flips when they are swapped. For u = (1,0,0)
// and v = (0,0,1) it gives 0 * 0 - 1 * 1 = -1.
inline float vperp2D(const float* u, const float* v) { return u[2] * v[0] - u[0] * v[2]; }
// Signed doubled area of a, b, c in x-z as the funnel uses it.
inline float triArea2D(const float* a, const float* b, const float* c)
{
    // Zero when the three points lie on one line. With a at the origin, b one unit along z and c
    // one unit along x the result is 1; moving c to the other side makes it -1.
    return (c[0] - a[0]) * (b[2] - a[2]) - (b[0] - a[0]) * (c[2] - a[2]);
}
// NaN maps to the lower limit, so clamped values are always safe to convert.
inline float clampf(float v, float lo, float hi) { return !(v >= lo) ? lo : (v > hi ? hi : v); }

// Squared x-z distance from p to segment p-q, with the segment parameter.
inline float distPtSegSq2D(const float* pt, const float* p, const float* q, float& t)
{
    float pqx = q[0] - p[0], pqz = q[2] - p[2];
    float dx = pt[0] - p[0], dz = pt[2] - p[2];
    float d = pqx * pqx + pqz * pqz;
    t = pqx * dx + pqz * dz;
    // When p and q share their x-z position, d and t are both 0. Skipping the division keeps t
    // from turning into NaN, and the result is the distance to p.
    if (d > 0)
        t /= d;
    t = clampf(t, 0.0f, 1.0f);
    dx = p[0] + t * pqx - pt[0];
    dz = p[2] + t * pqz - pt[2];
    return dx * dx + dz * dz;
}

// Crossing test in x-z.
inline bool pointInPolygon2D(const float* pt, const float* verts, int nverts)
{
    bool c = false;
    // j trails i by one and starts at the last vertex, so the closing edge is tested as well.
    for (int i = 0, j = nverts - 1; i < nverts; j = i++)
    {
        const float* vi = &verts[i * 3];
        const float* vj = &verts[j * 3];
        // The two comparisons with pt[2] pass only if the edge's ends lie on different sides, so
        // the divisor cannot be 0. Counting a vertex level with the point as below it keeps a
        // vertex shared by two edges from being counted twice.
        if (((vi[2] > pt[2]) != (vj[2] > pt[2])) && (pt[0] < (vj[0] - vi[0]) * (pt[2] - vi[2]) / (vj[2] - vi[2]) + vi[0]))
            c = !c;
    }
    return c;
}

// True 3D closest point on triangle a, b, c.
inline void closestPtPointTriangle(float* closest, const float* p, const float* a, const float* b, const float* c)
{
    // Rules out the corner and edge regions one after another, each with an early return, before
    // it treats p as lying over the face.
    float ab[3], ac[3], ap[3];
    vsub(ab, b, a); vsub(ac, c, a); vsub(ap, p, a);
    float d1 = vdot(ab, ap), d2 = vdot(ac, ap);
    if (d1 <= 0 && d2 <= 0) { vcopy(closest, a); return; }
    float bp[3]; vsub(bp, p, b);
    float d3 = vdot(ab, bp), d4 = vdot(ac, bp);
    if (d3 >= 0 && d4 <= d3) { vcopy(closest, b); return; }
    float vc = d1 * d4 - d3 * d2;
    // d1 - d3 is the squared length of ab, so v is the fraction along that edge. With ab = (2,0,0)
    // and p at x = 0.5, d1 = 1 and d3 = -3, giving v = 0.25.
    if (vc <= 0 && d1 >= 0 && d3 <= 0) { float v = d1 / (d1 - d3); vmad(closest, a, ab, v); return; }
    float cp[3]; vsub(cp, p, c);
    float d5 = vdot(ab, cp), d6 = vdot(ac, cp);
    if (d6 >= 0 && d5 <= d6) { vcopy(closest, c); return; }
    float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) { float w = d2 / (d2 - d6); vmad(closest, a, ac, w); return; }
    float va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
    {
        float w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        closest[0] = b[0] + w * (c[0] - b[0]); closest[1] = b[1] + w * (c[1] - b[1]); closest[2] = b[2] + w * (c[2] - b[2]);
        return;
    }
    // Only the face is left here: v weighs b, w weighs c, and a takes the rest.
    float denom = 1.0f / (va + vb + vc);
    float v = vb * denom, w = vc * denom;
    closest[0] = a[0] + ab[0] * v + ac[0] * w;
    closest[1] = a[1] + ab[1] * v + ac[1] * w;
    closest[2] = a[2] + ab[2] * v + ac[2] * w;
}

// Height of p on triangle a, b, c when p lies inside it in x-z.
inline bool closestHeightPointTriangle(const float* p, const float* a, const float* b, const float* c, float& h)
{
    float v0[3], v1[3], v2[3];
    vsub(v0, c, a); vsub(v1, b, a); vsub(v2, p, a);
    float dot00 = vdot2(v0, v0), dot01 = vdot2(v0, v1), dot02 = vdot2(v0, v2), dot11 = vdot2(v1, v1), dot12 = vdot2(v1, v2);
    float denom = dot00 * dot11 - dot01 * dot01;
    // A triangle that collapses to a line or point in x-z has no height to interpolate; h is left
    // untouched.
    if (std::fabs(denom) < 1e-12f)
        return false;
    float inv = 1.0f / denom;
    float u = (dot11 * dot02 - dot01 * dot12) * inv;
    float v = (dot00 * dot12 - dot01 * dot02) * inv;
    // The tolerance keeps a point on an edge shared by two triangles from being rejected by both
    // through rounding.
    const float eps = 1e-4f;
    if (u >= -eps && v >= -eps && (u + v) <= 1 + eps)
    {
        h = a[1] + v0[1] * u + v1[1] * v;
        return true;
    }
    return false;
}

// Boxes that merely touch count as overlapping, since only a strict gap on some axis separates
// them.
inline bool overlapQuantBounds(const unsigned short* amin, const unsigned short* amax, const unsigned short* bmin, const unsigned short* bmax)
{
    return !(amin[0] > bmax[0] || amax[0] < bmin[0] || amin[1] > bmax[1] || amax[1] < bmin[1] || amin[2] > bmax[2] || amax[2] < bmin[2]);
}
inline bool overlapBounds(const float* amin, const float* amax, const float* bmin, const float* bmax)
{
    return !(amin[0] > bmax[0] || amax[0] < bmin[0] || amin[1] > bmax[1] || amax[1] < bmin[1] || amin[2] > bmax[2] || amax[2] < bmin[2]);
}
// Smallest power of two >= v (v > 0); sizes the hash tables of the mesh and the node pool.
inline uint32_t nextPow2(uint32_t v)
{
    // Subtracting first keeps exact powers: 8 becomes 7 and returns 8, while 9 becomes 8, fills to
    // 15 and returns 16.
    v--;
    v |= v >> 1; v |= v >> 2; v |= v >> 4; v |= v >> 8; v |= v >> 16;
    return v + 1;
}
} // namespace navmath
