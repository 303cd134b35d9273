#pragma once
// Intersection tests between boxes, spheres, planes, rays, segments and triangles, and polygon
// clipping. The strictness of each comparison is deliberate: see each function.
#include <cstdint>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Geometry/Sphere.h"

// Strict: touching boxes do not intersect.
bool IntersectAABBAABB(const AABB& a, const AABB& b);
// Touching boxes intersect.
bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b);
// Strict: a sphere that only touches the box does not intersect.
bool IntersectAABBSphere(const AABB& box, const Sphere& sphere);
// False when the box lies entirely outside one of the planes; touching counts as inside.
bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int count);
// The six planes of a frustum.
bool IntersectAABBFrustum(const AABB& box, const Plane* planes);
// Tests plane i only when bit i of mask is set.
bool IntersectAABBPlanesMasked(const AABB& box, const Plane* planes, uint32_t mask);

// Slab test. tNear is negative when the origin is inside the box.
bool IntersectRayAABB(const Ray& ray, const AABB& box, float& tNear, float& tFar);
bool IntersectRayAABB(const Ray& ray, const AABB& box, float& tNear);
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& t);
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c);
// t is written whenever the ray is not parallel to the plane; true only for t > 0.
bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& t);
// Point where the segment a-b crosses the plane; false when it does not or runs parallel to it.
bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f& point);

// Clips a polygon by a plane, keeping the positive side. outVertices needs room for
// 2 * vertexCount points and addedPoints for vertexCount more points after addedCount: every
// crossing point emitted is also appended there. The emitted polygon starts with vertex 1 (or
// the first crossing). False (outCount 0) when nothing is left or vertexCount is below 3.
bool ClipPolygonByPlane(int vertexCount, const Vector3f* vertices, const Plane& plane, int& outCount, Vector3f* outVertices,
                        int& addedCount, Vector3f* addedPoints);

float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c);
// Among the planes the point lies outside of, the absolute value of the least negative
// distance; 0 when it is outside none.
float PointOutsidePlanesDistance(const Vector3f& point, const Plane* planes, int count);
// The same, under the name light culling uses.
inline float DistanceOutsidePlanes(const Vector3f& point, const Plane* planes, int count)
{
    return PointOutsidePlanesDistance(point, planes, count);
}
