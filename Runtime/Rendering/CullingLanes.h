#pragma once
// Four boxes or points at a time for the culling passes: each lane computes what the scalar
// form computes, in the same order, so both forms give the same answers.
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"

// The scalar form: a box is outside when its centre's distance plus its extent projected on
// the normal is below 0 for one of the planes. absNormal(plane) gives the normal's absolute
// values.
template <typename PlaneType, typename AbsNormal>
inline bool BoxOutsideAnyPlane(const AABB& box, const PlaneType* planes, int planeCount, AbsNormal absNormal)
{
    const Vector3f& center = box.m_Center;
    const Vector3f& extent = box.m_Extent;
    bool outside = false;
    for (int p = 0; p < planeCount; p++)
    {
        const PlaneType& plane = planes[p];
        const Vector3f absN = absNormal(plane);
        const float distance = plane.a * center.x + plane.b * center.y + plane.c * center.z + plane.d;
        const float radius = absN.x * extent.x + absN.y * extent.y + absN.z * extent.z;
        outside |= distance + radius < 0.0f;
    }
    return outside;
}

#if defined(__SSE2__)
#include <emmintrin.h>

// Four boxes' centres and extents, axis by axis.
struct BoxLanes
{
    __m128 cx, cy, cz, ex, ey, ez;

    BoxLanes(const AABB& b0, const AABB& b1, const AABB& b2, const AABB& b3)
        : cx(_mm_setr_ps(b0.m_Center.x, b1.m_Center.x, b2.m_Center.x, b3.m_Center.x)),
          cy(_mm_setr_ps(b0.m_Center.y, b1.m_Center.y, b2.m_Center.y, b3.m_Center.y)),
          cz(_mm_setr_ps(b0.m_Center.z, b1.m_Center.z, b2.m_Center.z, b3.m_Center.z)),
          ex(_mm_setr_ps(b0.m_Extent.x, b1.m_Extent.x, b2.m_Extent.x, b3.m_Extent.x)),
          ey(_mm_setr_ps(b0.m_Extent.y, b1.m_Extent.y, b2.m_Extent.y, b3.m_Extent.y)),
          ez(_mm_setr_ps(b0.m_Extent.z, b1.m_Extent.z, b2.m_Extent.z, b3.m_Extent.z))
    {
    }
    explicit BoxLanes(const AABB* box) : BoxLanes(box[0], box[1], box[2], box[3]) {}
    BoxLanes(__m128 centerX, __m128 centerY, __m128 centerZ, __m128 extentX, __m128 extentY, __m128 extentZ)
        : cx(centerX), cy(centerY), cz(centerZ), ex(extentX), ey(extentY), ez(extentZ)
    {
    }
};

// Planes spread over four lanes: a box is outside when its centre's distance plus its extent
// projected on the normal is below 0 for one of them.
template <int MaxPlanes>
struct BoxPlaneLanes
{
    __m128 a[MaxPlanes], b[MaxPlanes], c[MaxPlanes], d[MaxPlanes];
    __m128 absA[MaxPlanes], absB[MaxPlanes], absC[MaxPlanes];

    void Set(int p, float pa, float pb, float pc, float pd, float pabsA, float pabsB, float pabsC)
    {
        a[p] = _mm_set1_ps(pa);
        b[p] = _mm_set1_ps(pb);
        c[p] = _mm_set1_ps(pc);
        d[p] = _mm_set1_ps(pd);
        absA[p] = _mm_set1_ps(pabsA);
        absB[p] = _mm_set1_ps(pabsB);
        absC[p] = _mm_set1_ps(pabsC);
    }

    // A bit per box of the four that lies outside one of the first planeCount planes.
    int OutsideMask(const BoxLanes& boxes, int planeCount) const
    {
        const __m128 zero = _mm_setzero_ps();
        __m128 outside = zero;
        for (int p = 0; p < planeCount; p++)
        {
            const __m128 distance =
                _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(a[p], boxes.cx), _mm_mul_ps(b[p], boxes.cy)), _mm_mul_ps(c[p], boxes.cz)), d[p]);
            const __m128 radius = _mm_add_ps(_mm_add_ps(_mm_mul_ps(absA[p], boxes.ex), _mm_mul_ps(absB[p], boxes.ey)), _mm_mul_ps(absC[p], boxes.ez));
            outside = _mm_or_ps(outside, _mm_cmplt_ps(_mm_add_ps(distance, radius), zero));
        }
        return _mm_movemask_ps(outside);
    }

    // The same for the four boxes from box on.
    int OutsideMask(const AABB* box, int planeCount) const { return OutsideMask(BoxLanes(box), planeCount); }
};

// The stable fit's split test of four boxes: a bit per box whose centre lies further from the
// sphere's centre, across the right and up axes, than the sphere's radius plus the length of the
// box's extent.
struct ShadowSplitLanes
{
    __m128 rx, ry, rz, ux, uy, uz, sx, sy, sz, radius;

    ShadowSplitLanes(const Vector3f& right, const Vector3f& up, const Vector3f& sphereCenter, float sphereRadius)
        : rx(_mm_set1_ps(right.x)), ry(_mm_set1_ps(right.y)), rz(_mm_set1_ps(right.z)), ux(_mm_set1_ps(up.x)), uy(_mm_set1_ps(up.y)),
          uz(_mm_set1_ps(up.z)), sx(_mm_set1_ps(sphereCenter.x)), sy(_mm_set1_ps(sphereCenter.y)), sz(_mm_set1_ps(sphereCenter.z)),
          radius(_mm_set1_ps(sphereRadius))
    {
    }

    // The length of each box's extent, as the scalar test computes it.
    static __m128 ExtentLength(const BoxLanes& boxes)
    {
        return _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(boxes.ex, boxes.ex), _mm_mul_ps(boxes.ey, boxes.ey)), _mm_mul_ps(boxes.ez, boxes.ez)));
    }

    int OutsideMask(const BoxLanes& boxes) const { return OutsideMask(boxes, ExtentLength(boxes)); }

    // With the boxes' extent lengths known.
    int OutsideMask(const BoxLanes& boxes, __m128 extentLength) const
    {
        // The scalar test's arithmetic in the same order per lane.
        const __m128 ox = _mm_sub_ps(boxes.cx, sx), oy = _mm_sub_ps(boxes.cy, sy), oz = _mm_sub_ps(boxes.cz, sz);
        const __m128 dx = _mm_add_ps(_mm_add_ps(_mm_mul_ps(rx, ox), _mm_mul_ps(ry, oy)), _mm_mul_ps(rz, oz));
        const __m128 dy = _mm_add_ps(_mm_add_ps(_mm_mul_ps(ux, ox), _mm_mul_ps(uy, oy)), _mm_mul_ps(uz, oz));
        const __m128 reach = _mm_add_ps(extentLength, radius);
        return _mm_movemask_ps(_mm_cmpgt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(reach, reach)));
    }
};

// ShadowCasterDepthKey of four points' clip depth (z / w, 0 where w is 0) under the z and w
// rows of a world-to-clip matrix.
struct ShadowDepthKeyLanes
{
    __m128 zx, zy, zz, zw, wx, wy, wz, ww;

    explicit ShadowDepthKeyLanes(const Matrix4x4f& toClip)
        : zx(_mm_set1_ps(toClip.Get(2, 0))), zy(_mm_set1_ps(toClip.Get(2, 1))), zz(_mm_set1_ps(toClip.Get(2, 2))), zw(_mm_set1_ps(toClip.Get(2, 3))),
          wx(_mm_set1_ps(toClip.Get(3, 0))), wy(_mm_set1_ps(toClip.Get(3, 1))), wz(_mm_set1_ps(toClip.Get(3, 2))), ww(_mm_set1_ps(toClip.Get(3, 3)))
    {
    }

    __m128i Keys(__m128 x, __m128 y, __m128 z) const
    {
        // The scalar expressions' order: ((a * x + b * y) + c * z) + d.
        const __m128 clipZ = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(zx, x), _mm_mul_ps(zy, y)), _mm_mul_ps(zz, z)), zw);
        const __m128 clipW = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(wx, x), _mm_mul_ps(wy, y)), _mm_mul_ps(wz, z)), ww);
        const __m128 nonZeroW = _mm_cmpneq_ps(clipW, _mm_setzero_ps());
        // Where w is 0 the depth is 0; the division there is masked off (w replaced by 1).
        __m128 depth = _mm_and_ps(_mm_div_ps(clipZ, _mm_or_ps(_mm_and_ps(nonZeroW, clipW), _mm_andnot_ps(nonZeroW, _mm_set1_ps(1.0f)))), nonZeroW);
        // Below 0 (and NaN) is 0, above 1 is 16383.
        depth = _mm_and_ps(depth, _mm_cmpgt_ps(depth, _mm_setzero_ps()));
        return _mm_cvttps_epi32(_mm_mul_ps(_mm_min_ps(depth, _mm_set1_ps(1.0f)), _mm_set1_ps(16383.0f)));
    }
};
#endif
