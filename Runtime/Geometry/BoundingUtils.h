#pragma once
// Frustum corners and slices, light volumes, bounding spheres and the point set of a
// shadow-focusing hull. Corner sets of frusta use ring order: 0-3 the near face, 4-7 the far
// face, each going (-x,-y), (+x,-y), (+x,+y), (-x,+y).
#include <cstdint>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Memory/DynamicArray.h"

struct Matrix4x4f;

// Corners of the clip cube taken through the inverse world-to-clip matrix; a corner whose w is
// not above 1e-7 in magnitude becomes (0, 0, 0).
void ExtractFrustumCorners(const Matrix4x4f& clipToWorld, Vector3f out[8]);
// The slice of a frustum between fractions a and b of its depth. out may be corners.
void InterpolateFrustumCorners(const Vector3f corners[8], Vector3f out[8], float a, float b);
// LerpFrustumSlice: near corner i moves to near_i + a (far_i - near_i), far corner i to
// near_i + b (far_i - near_i). out may be corners.
inline void LerpFrustumSlice(const Vector3f corners[8], float a, float b, Vector3f out[8])
{
    InterpolateFrustumCorners(corners, out, a, b);
}
// out[0] is the apex (the matrix's translation), out[1..4] the corners of the base at range.
void CalculateSpotLightPyramid(const Matrix4x4f& lightToWorld, Vector3f out[5], float range, float cotanHalfAngle);

// Sphere around a frustum slice given in ring order; it holds all eight corners.
void CalculateBoundingSphereOfCorners(const Vector3f corners[8], Vector3f& center, float& radius);
// Sphere through four points. False (centre 0, radius 0) when the points are coplanar.
bool CalculateCircumsphere(const Vector3f points[4], Vector3f& center, float& radius);

// Screen rectangle of a clipped light volume: each polygon (vertex counts in counts) is clipped by
// the plane, its vertices are projected by the matrix and added to rect; then x and y are
// clamped to -1..1.
void CalculatePolygonsScreenRect(const Vector3f* vertices, const uint8_t* counts, int polygonCount, const Plane& plane,
                                 const Matrix4x4f& m, MinMaxAABB& rect);
// The same, under the name light culling uses: bounds must start invalid (+inf / -inf).
inline void CalculateProjectedBounds(const Vector3f* vertices, const uint8_t* counts, int polygonCount, const Plane& plane,
                                     const Matrix4x4f& worldToClip, MinMaxAABB& bounds)
{
    CalculatePolygonsScreenRect(vertices, counts, polygonCount, plane, worldToClip, bounds);
}

// Room the hull computation works in; outPoints of CalculateShadowHullPoints needs
// kShadowHullMaxPoints entries to take any result.
enum
{
    kShadowHullMaxVertices = 512,
    kShadowHullMaxPolygons = 64,
    kShadowHullMaxPoints = 2 * kShadowHullMaxVertices
};
// Points from which a shadow projection is fitted: the camera frustum clipped to the box, and
// where each of its points leaves the box towards the light. False (outCount 0) when the result
// does not fit the working room or outCapacity; an empty result is not a failure.
bool CalculateShadowHullPoints(const Vector3f frustumCorners[8], const Vector3f& lightDirection, const MinMaxAABB& bounds,
                               Vector3f* outPoints, int outCapacity, int& outCount);
// The slice (eight corners in ring order) clipped by the box, each vertex of the clipped solid
// followed by where a ray from it against the light direction leaves the box, appended to out.
// Nothing is appended when the slice misses the box. False only when the clipped solid is too
// complex for the working room (nothing appended then either).
bool ClipFrustumSliceByAABBAlongDirection(const Vector3f corners[8], const Vector3f& lightDirection, const MinMaxAABB& bounds,
                                          DynamicArray<Vector3f>& out);
