/*
 * Answers overlap and hit queries on boxes, spheres, planes, rays and triangles, and clips
 * polygons. Boxes are a centre with half sizes, and a negative signed distance means outside a
 * plane. The plane-set tests share one box-against-plane helper, and the polygon clipper gets its
 * crossing points from the segment test. No state is kept between calls.
 */
#include "Runtime/Geometry/Intersection.h"
#include <limits>

bool IntersectAABBAABB(const AABB& a, const AABB& b)
{
    // Boxes overlap on an axis when their centres are closer than the sum of the half sizes.
    // Centres 3 apart with extents 1 and 2 fail here, as 3 < 3 is false, but pass the inclusive
    // version.
    const Vector3f distance = Abs(a.m_Center - b.m_Center);
    const Vector3f reach = a.m_Extent + b.m_Extent;
    return distance.x < reach.x && distance.y < reach.y && distance.z < reach.z;
}

bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b)
{
    const Vector3f distance = Abs(a.m_Center - b.m_Center);
    const Vector3f reach = a.m_Extent + b.m_Extent;
    return distance.x <= reach.x && distance.y <= reach.y && distance.z <= reach.z;
}

bool IntersectAABBSphere(const AABB& box, const Sphere& sphere)
{
    // Comparing squares avoids a root. A sphere of radius zero never passes, because a squared
    // distance is not below zero.
    return CalculateSqrDistance(sphere.m_Center, box) < sphere.m_Radius * sphere.m_Radius;
}

// The box is outside when even its corner furthest along the normal is behind the plane.
static inline bool IsAABBOutsidePlane(const AABB& box, const Plane& plane)
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    const float distance = plane.a * c.x + plane.b * c.y + plane.c * c.z + plane.d;
    // Half size of the box measured along the normal. For normal (0, 1, 0), d = 0, centre y = -3
    // and extent y = 2, the sum is -3 + 2 = -1, so the box is outside. The normal need not be unit
    // length, since both terms scale with it.
    const float radius = std::fabs(plane.a) * e.x + std::fabs(plane.b) * e.y + std::fabs(plane.c) * e.z;
    return distance + radius < 0.0f;
}

bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int count)
{
    // Only a single plane with the whole box behind it rejects, so a box near a corner of the
    // volume can pass without touching it. A count of 0 gives true.
    for (int i = 0; i < count; ++i)
        if (IsAABBOutsidePlane(box, planes[i]))
            return false;
    return true;
}

bool IntersectAABBFrustum(const AABB& box, const Plane* planes)
{
    return IntersectAABBPlanes(box, planes, 6);
}

bool IntersectAABBPlanesMasked(const AABB& box, const Plane* planes, uint32_t mask)
{
    // The loop ends after the highest set bit, so planes must reach at least that index. Mask 5
    // tests planes 0 and 2; mask 0 gives true.
    for (int i = 0; mask != 0; ++i, mask >>= 1)
        if ((mask & 1) && IsAABBOutsidePlane(box, planes[i]))
            return false;
    return true;
}

bool IntersectRayAABB(const Ray& ray, const AABB& box, float& tNear, float& tFar)
{
    float nearest = -std::numeric_limits<float>::infinity();
    float farthest = std::numeric_limits<float>::infinity();
    const Vector3f delta = box.m_Center - ray.m_Origin;
    for (int i = 0; i < 3; ++i)
    {
        // A zero direction component gives infinite slab distances; when the origin lies on a
        // slab face that makes 0 * inf = NaN, which the comparisons below ignore.
        const float inverse = 1.0f / ray.m_Direction[i];
        const float t1 = inverse * (delta[i] + box.m_Extent[i]);
        const float t2 = inverse * (delta[i] - box.m_Extent[i]);
        // A negative direction component swaps the two faces, so they are sorted here. Origin 0,
        // direction 1, centre 5 and extent 1 give t1 = 6 and t2 = 4, hence near 4 and far 6.
        const float slabNear = t1 < t2 ? t1 : t2;
        const float slabFar = t1 < t2 ? t2 : t1;
        if (slabFar < farthest)
            farthest = slabFar;
        if (slabNear > nearest)
            nearest = slabNear;
        // The ray is inside the box only where all three slab intervals overlap. An empty overlap
        // is a miss, and a negative far end puts the box behind the origin.
        if (farthest < nearest || farthest < 0.0f)
            return false;
    }
    tNear = nearest;
    tFar = farthest;
    return true;
}

bool IntersectRayAABB(const Ray& ray, const AABB& box, float& tNear)
{
    float tFar;
    return IntersectRayAABB(ray, box, tNear, tFar);
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& t)
{
    // Solves origin + t * direction = a + u * e1 + v * e2 by Cramer's rule, with det as the shared
    // denominator.
    const Vector3f e1 = b - a;
    const Vector3f e2 = c - a;
    const Vector3f p = Cross(ray.m_Direction, e2);
    const float det = Dot(e1, p);
    // A determinant near zero means the ray runs parallel to the triangle or the triangle is
    // degenerate. Taking the absolute value lets both windings be hit.
    if (std::fabs(det) < 1e-6f)
        return false;

    const Vector3f s = ray.m_Origin - a;
    const float u = Dot(s, p) / det;
    // Written as a negated range so that a NaN u is rejected too.
    if (!(u >= 0.0f && u <= 1.0f))
        return false;
    const Vector3f q = Cross(s, e1);
    const float v = Dot(ray.m_Direction, q) / det;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    const float hit = Dot(e2, q) / det;
    if (hit < 0.0f)
        return false;
    t = hit;
    return true;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    float t;
    return IntersectRayTriangle(ray, a, b, c, t);
}

bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& t)
{
    const Vector3f normal = plane.GetNormal();
    const float denominator = Dot(normal, ray.m_Direction);
    if (std::fabs(denominator) < 1e-6f)
        return false;
    // For normal (0, 1, 0), d = -2, origin y = 5 and direction (0, -1, 0), this is (-5 + 2) / -1 =
    // 3. A plane behind the origin leaves a negative t with a false result.
    t = (-Dot(normal, ray.m_Origin) - plane.d) / denominator;
    return t > 0.0f;
}

bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f& point)
{
    const Vector3f normal = plane.GetNormal();
    const Vector3f ab = b - a;
    const float denominator = Dot(ab, normal);
    if (std::fabs(denominator) < 1e-6f)
        return false;
    // Fraction of the way from a to b; both ends are included, so an endpoint lying on the plane
    // counts as a crossing.
    const float t = (-Dot(normal, a) - plane.d) / denominator;
    if (t < 0.0f || t > 1.0f)
        return false;
    point = a + ab * t;
    return true;
}

bool ClipPolygonByPlane(int vertexCount, const Vector3f* vertices, const Plane& plane, int& outCount, Vector3f* outVertices,
                        int& addedCount, Vector3f* addedPoints)
{
    outCount = 0;
    if (vertexCount <= 2)
        return false;

    int emitted = 0;
    // Each pass handles one edge and emits its crossing first, then its end vertex if inside,
    // which keeps the ring order. A triangle with only vertex 0 outside yields crossing, vertex 1,
    // vertex 2, crossing.
    bool previousOutside = plane.GetDistanceToPoint(vertices[0]) < 0.0f;
    for (int k = 0; k < vertexCount; ++k)
    {
        const Vector3f& from = vertices[k];
        // The last edge wraps to vertex 0, which is read after output has been written, so
        // outVertices must not overlap vertices.
        const Vector3f& to = vertices[k + 1 < vertexCount ? k + 1 : 0];
        const bool toOutside = plane.GetDistanceToPoint(to) < 0.0f;

        if (previousOutside != toOutside)
        {
            // An edge nearly parallel to the plane gives no crossing point; it is skipped.
            Vector3f crossing;
            if (IntersectSegmentPlane(from, to, plane, crossing))
            {
                outVertices[emitted++] = crossing;
                // addedCount is never reset here, so crossings from successive planes accumulate;
                // the caller sets its starting value.
                addedPoints[addedCount++] = crossing;
            }
        }
        if (!toOutside)
            outVertices[emitted++] = to;
        previousOutside = toOutside;
    }
    outCount = emitted;
    return emitted != 0;
}

float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return 0.5f * Magnitude(Cross(b - a, c - a));
}

float PointOutsidePlanesDistance(const Vector3f& point, const Plane* planes, int count)
{
    bool outside = false;
    float largest = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const float distance = planes[i].GetDistanceToPoint(point);
        // The flag lets the first negative distance replace the initial 0, which none could
        // exceed. Distances -5 and -2 end with -2, returned as 2.
        if (distance < 0.0f && (!outside || distance > largest))
        {
            largest = distance;
            outside = true;
        }
    }
    return std::fabs(largest);
}
