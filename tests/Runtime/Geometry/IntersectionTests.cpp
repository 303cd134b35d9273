/*
 * Checks overlap tests between boxes, spheres and planes, ray and segment hits with their
 * distances, polygon clipping, and two small measures for triangles and plane sets. A plane holds
 * a normal and an offset, and a point is on its kept side when the dot product plus the offset is
 * at least 0. Much of the work is at the boundaries, because touching counts as a hit in some
 * functions and as a miss in others. Output variables are often preloaded with odd values to show
 * which calls write them.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "tests/Runtime/Math/MathTestHelpers.h"
#include "Runtime/Geometry/Intersection.h"

TEST(Intersection, AABBAgainstAABB)
{
    struct Case
    {
        AABB a, b;
        bool strict, inclusive;
    };
    const Vector3f unit(1, 1, 1);
    // The strict test needs the center distance to be below the summed extents on all axes, while
    // the inclusive one also accepts equality. In the first row 2 equals 1 + 1, so only the
    // inclusive one hits; for the two identical points in the last row the same happens with 0 and
    // 0.
    const Case cases[] = {
        {AABB(Vector3f(0, 0, 0), unit), AABB(Vector3f(2, 0, 0), unit), false, true},  // touching faces
        {AABB(Vector3f(0, 0, 0), unit), AABB(Vector3f(1.9f, 1, -1), unit), true, true},
        {AABB(Vector3f(0, 0, 0), unit), AABB(Vector3f(0, 2.1f, 0), unit), false, false},
        {AABB(Vector3f(0, 0, 0), unit), AABB(Vector3f(0, 0, 0), Vector3f(5, 5, 5)), true, true}, // contained
        {AABB(Vector3f(1, 1, 1), Vector3f(0, 0, 0)), AABB(Vector3f(1, 1, 1), Vector3f(0, 0, 0)), false, true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.strict, IntersectAABBAABB(c.a, c.b));
        // Swapping the boxes must not change the answer.
        EXPECT_EQ(c.strict, IntersectAABBAABB(c.b, c.a));
        EXPECT_EQ(c.inclusive, IntersectAABBAABBInclusive(c.a, c.b));
    }
}

TEST(Intersection, AABBAgainstSphere)
{
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    EXPECT_FALSE(IntersectAABBSphere(box, Sphere(Vector3f(3, 0, 0), 2.0f))); // touching: 4 = 2 squared
    EXPECT_TRUE(IntersectAABBSphere(box, Sphere(Vector3f(3, 0, 0), 2.001f)));
    // A center inside the box has distance 0, so even a small sphere that reaches no face counts.
    EXPECT_TRUE(IntersectAABBSphere(box, Sphere(Vector3f(0.5f, 0, 0), 0.1f)));
    // The squared distance to the corner is 3, against 2.89 for radius 1.7 and 3.0276 for 1.74. A
    // test on each axis alone would accept 1.7, as the gap per axis is only 1.
    EXPECT_FALSE(IntersectAABBSphere(box, Sphere(Vector3f(2, 2, 2), 1.7f))); // corner distance sqrt(3)
    EXPECT_TRUE(IntersectAABBSphere(box, Sphere(Vector3f(2, 2, 2), 1.74f)));
}

TEST(Intersection, AABBAgainstPlanes)
{
    const AABB box(Vector3f(2, 0, 0), Vector3f(1, 1, 1));
    // x - 3 >= 0: the box's furthest corner lies exactly on the plane, which still counts.
    const Plane touching(1, 0, 0, -3);
    EXPECT_TRUE(IntersectAABBPlanes(box, &touching, 1));
    const Plane justPast(1, 0, 0, -3.001f);
    // The center is 1.001 behind the plane and the box reaches only 1 towards it.
    EXPECT_FALSE(IntersectAABBPlanes(box, &justPast, 1));
    // With no planes, nothing can reject the box.
    EXPECT_TRUE(IntersectAABBPlanes(box, &justPast, 0));

    // A tilted plane uses the box's projected radius.
    const Plane tilted(Normalize(Vector3f(1, 1, 0)), 0.0f);
    // The box reaches (1 + 1) / sqrt(2), about 1.41, along the normal. Centers at x = -1.4 and
    // -2.9 lie about 0.99 and 2.05 behind the plane, so only the first box still reaches it.
    EXPECT_TRUE(IntersectAABBPlanes(AABB(Vector3f(-1.4f, 0, 0), Vector3f(1, 1, 1)), &tilted, 1));
    EXPECT_FALSE(IntersectAABBPlanes(AABB(Vector3f(-2.9f, 0, 0), Vector3f(1, 1, 1)), &tilted, 1));

    // The cube [-5, 5]^3 as six inward planes.
    const Plane frustum[6] = {
        Plane(1, 0, 0, 5), Plane(-1, 0, 0, 5), Plane(0, 1, 0, 5), Plane(0, -1, 0, 5), Plane(0, 0, 1, 5), Plane(0, 0, -1, 5),
    };
    EXPECT_TRUE(IntersectAABBFrustum(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), frustum));
    // This box spans z from 4.5 to 6.5 and so straddles the face at 5; a box is rejected only when
    // it is wholly behind one plane.
    EXPECT_TRUE(IntersectAABBFrustum(AABB(Vector3f(0, 0, 5.5f), Vector3f(1, 1, 1)), frustum));
    EXPECT_FALSE(IntersectAABBFrustum(AABB(Vector3f(0, 0, 6.5f), Vector3f(1, 1, 1)), frustum));
    EXPECT_FALSE(IntersectAABBFrustum(AABB(Vector3f(-7, 0, 0), Vector3f(1, 1, 1)), frustum));

    const AABB outsideOfPlane1(Vector3f(7, 0, 0), Vector3f(1, 1, 1)); // only plane 1 rejects it
    // Bit i of the mask turns on plane i. Mask 0 tests nothing, 5 tests planes 0 and 2, and 2
    // tests plane 1 alone.
    EXPECT_TRUE(IntersectAABBPlanesMasked(outsideOfPlane1, frustum, 0));
    EXPECT_TRUE(IntersectAABBPlanesMasked(outsideOfPlane1, frustum, 5));
    EXPECT_FALSE(IntersectAABBPlanesMasked(outsideOfPlane1, frustum, 2));
    const AABB outsideOfPlane2(Vector3f(0, -7, 0), Vector3f(1, 1, 1));
    EXPECT_FALSE(IntersectAABBPlanesMasked(outsideOfPlane2, frustum, 5));
    // 0x3b is binary 111011, all six planes but plane 2, the only one that rejects this box.
    EXPECT_TRUE(IntersectAABBPlanesMasked(outsideOfPlane2, frustum, 0x3b));
}

TEST(Intersection, RayAgainstAABB)
{
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    struct Case
    {
        Ray ray;
        bool hit;
        float tNear, tFar;
    };
    // Distances are in units of the direction's length, so doubling the direction turns 4 and 6
    // into 2 and 3. From inside, the near distance stays negative and is not clamped to 0. In the
    // last row the ray is within the x slab for t from 2 to 4 but within the y slab from -4 to -2,
    // and with no common range it misses.
    const Case cases[] = {
        {Ray(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), true, -1.0f, 1.0f},    // from inside
        {Ray(Vector3f(-5, 0, 0), Vector3f(1, 0, 0)), true, 4.0f, 6.0f},
        {Ray(Vector3f(-5, 0, 0), Vector3f(2, 0, 0)), true, 2.0f, 3.0f},    // not normalised
        {Ray(Vector3f(5, 0, 0), Vector3f(1, 0, 0)), false, 0, 0},          // beyond, pointing away
        {Ray(Vector3f(-5, 0, 0), Vector3f(-1, 0, 0)), false, 0, 0},
        {Ray(Vector3f(-5, 2, 0), Vector3f(1, 0, 0)), false, 0, 0},         // parallel, outside the y slab
        {Ray(Vector3f(-5, 0.5f, 0), Vector3f(1, 0, 0)), true, 4.0f, 6.0f}, // parallel, inside the slabs
        {Ray(Vector3f(-5, 1, 0), Vector3f(1, 0, 0)), true, 4.0f, 6.0f},    // grazing a face
        {Ray(Vector3f(-3, -3, -3), Vector3f(1, 1, 1)), true, 2.0f, 4.0f},
        {Ray(Vector3f(-3, -3, 0), Vector3f(1, -1, 0)), false, 0, 0},
    };
    for (const Case& c : cases)
    {
        float tNear = 123.0f, tFar = 456.0f;
        ASSERT_EQ(c.hit, IntersectRayAABB(c.ray, box, tNear, tFar)) << c.ray.m_Origin.x << " " << c.ray.m_Origin.y;
        // The distances are compared for hits only, so the zeros in the missing rows are fillers
        // and promise nothing about the outputs.
        if (c.hit)
        {
            EXPECT_FLOAT_EQ(c.tNear, tNear);
            EXPECT_FLOAT_EQ(c.tFar, tFar);
            float onlyNear = 0.0f;
            EXPECT_TRUE(IntersectRayAABB(c.ray, box, onlyNear));
            // The shorter overload must report the same entry distance, bit for bit.
            EXPECT_EQ(tNear, onlyNear);
        }
    }
}

TEST(Intersection, RayAgainstTriangle)
{
    // The long edge b-c is the line x + y = 2, which puts (1.5, 1.5) outside although both
    // coordinates are below 2.
    const Vector3f a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
    struct Case
    {
        Ray ray;
        bool hit;
        float t;
    };
    // As with boxes, t counts direction lengths: 3 units away with a direction of length 2 gives
    // 1.5. The last ray does cross the triangle, but from within its plane, and that is a miss.
    const Case cases[] = {
        {Ray(Vector3f(0.5f, 0.5f, 3), Vector3f(0, 0, -1)), true, 3.0f},
        {Ray(Vector3f(0.5f, 0.5f, -3), Vector3f(0, 0, 2)), true, 1.5f},  // from behind: no culling
        {Ray(Vector3f(0, 1, 1), Vector3f(0, 0, -1)), true, 1.0f},        // on edge a-c (u = 0)
        {Ray(Vector3f(1.5f, 1.5f, 1), Vector3f(0, 0, -1)), false, 0},    // beyond edge b-c
        {Ray(Vector3f(-0.1f, 0.5f, 1), Vector3f(0, 0, -1)), false, 0},
        {Ray(Vector3f(0.5f, 0.5f, 3), Vector3f(0, 0, 1)), false, 0},     // pointing away
        {Ray(Vector3f(-1, 0.5f, 0), Vector3f(1, 0, 0)), false, 0},       // in the triangle's plane
    };
    for (const Case& cs : cases)
    {
        float t = -1.0f;
        EXPECT_EQ(cs.hit, IntersectRayTriangle(cs.ray, a, b, c, t));
        // The overload without a distance must decide the same way.
        EXPECT_EQ(cs.hit, IntersectRayTriangle(cs.ray, a, b, c));
        if (cs.hit)
        {
            EXPECT_FLOAT_EQ(cs.t, t);
        }
    }
}

TEST(Intersection, RayAndSegmentAgainstPlane)
{
    const Plane ground(0, 1, 0, -1); // y = 1
    float t = 99.0f;
    EXPECT_TRUE(IntersectRayPlane(Ray(Vector3f(0, 5, 0), Vector3f(0, -2, 0)), ground, t));
    // The origin is 4 above the plane and drops 2 per unit of t.
    EXPECT_FLOAT_EQ(2.0f, t);
    // A hit needs t above 0. When it is 0 or negative the call returns false but still writes t,
    // so a caller must go by the return value.
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(3, 1, 0), Vector3f(0, -1, 0)), ground, t)); // origin on the plane
    EXPECT_EQ(0.0f, t);
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(0, 5, 0), Vector3f(0, 1, 0)), ground, t));   // behind
    EXPECT_FLOAT_EQ(-4.0f, t);
    // Reset, so that the parallel case can show that it leaves t as it was.
    t = 99.0f;
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(0, 5, 0), Vector3f(1, 0, 0)), ground, t));   // parallel
    EXPECT_EQ(99.0f, t);

    Vector3f point(9, 9, 9);
    // The ends are at signed distances -1 and 1, so the crossing is halfway, at (2, 1, 0).
    EXPECT_TRUE(IntersectSegmentPlane(Vector3f(0, 0, 0), Vector3f(4, 2, 0), ground, point));
    EXPECT_VECTOR3_NEAR(Vector3f(2, 1, 0), point, 1e-6f);
    // Unlike a ray starting on the plane, a segment with an end on it counts as a hit.
    EXPECT_TRUE(IntersectSegmentPlane(Vector3f(0, 1, 0), Vector3f(0, 3, 0), ground, point));  // end on the plane
    EXPECT_VECTOR3_NEAR(Vector3f(0, 1, 0), point, 0.0f);
    point = Vector3f(9, 9, 9);
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0, 2, 0), Vector3f(0, 3, 0), ground, point)); // does not reach
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0, 0, 0), Vector3f(5, 0, 0), ground, point)); // parallel
    // Neither of the two failed calls may have touched the point.
    EXPECT_EQ(Vector3f(9, 9, 9), point);
}

TEST(Intersection, ClipPolygonByPlane)
{
    const Plane keepLeft(-1, 0, 0, 1); // x <= 1 is kept
    Vector3f out[8];
    Vector3f added[8];
    int outCount = -1;
    // The clip appends to the added points and needs this count set beforehand, while it writes
    // outCount afresh on each call.
    int addedCount = 0;

    // Two vertices outside: the two crossings and the inside vertex, in edge order.
    const Vector3f triangle[3] = {Vector3f(0, 0, 0), Vector3f(3, 0, 0), Vector3f(0, 3, 0)};
    const Plane keepNearOrigin(-1, -1, 0, 1.5f); // x + y <= 1.5
    // Walking the edges from 0-1 on, an edge gives its crossing, if it has one, and then its end
    // vertex, if that is kept. Edge 0-1 gives (1.5, 0, 0), edge 1-2 lies wholly outside and gives
    // nothing, and edge 2-0 gives (0, 1.5, 0) and then vertex 0.
    ASSERT_TRUE(ClipPolygonByPlane(3, triangle, keepNearOrigin, outCount, out, addedCount, added));
    ASSERT_EQ(3, outCount);
    EXPECT_VECTOR3_NEAR(Vector3f(1.5f, 0, 0), out[0], 1e-6f);
    EXPECT_VECTOR3_NEAR(Vector3f(0, 1.5f, 0), out[1], 1e-6f);
    EXPECT_EQ(Vector3f(0, 0, 0), out[2]);
    ASSERT_EQ(2, addedCount);
    EXPECT_EQ(out[0], added[0]);
    EXPECT_EQ(out[1], added[1]);

    // Everything inside: the same polygon, starting at vertex 1. Added points accumulate.
    const Plane keepAll(0, 0, 1, 10);
    ASSERT_TRUE(ClipPolygonByPlane(3, triangle, keepAll, outCount, out, addedCount, added));
    ASSERT_EQ(3, outCount);
    EXPECT_EQ(triangle[1], out[0]);
    EXPECT_EQ(triangle[2], out[1]);
    EXPECT_EQ(triangle[0], out[2]);
    // No edge was crossed, so the two points from the first clip remain the only ones.
    EXPECT_EQ(2, addedCount);

    // A square cut in half: one more crossing pair.
    const Vector3f square[4] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(2, 2, 0), Vector3f(0, 2, 0)};
    // Vertices 1 and 2 at x = 2 are dropped. Their place is taken by the crossings at x = 1, which
    // are also appended and raise the added count from 2 to 4.
    ASSERT_TRUE(ClipPolygonByPlane(4, square, keepLeft, outCount, out, addedCount, added));
    ASSERT_EQ(4, outCount);
    EXPECT_VECTOR3_NEAR(Vector3f(1, 0, 0), out[0], 1e-6f);
    EXPECT_VECTOR3_NEAR(Vector3f(1, 2, 0), out[1], 1e-6f);
    EXPECT_EQ(square[3], out[2]);
    EXPECT_EQ(square[0], out[3]);
    EXPECT_EQ(4, addedCount);

    // Everything outside, or too few vertices.
    const Plane keepNothing(0, 0, 1, -10);
    EXPECT_FALSE(ClipPolygonByPlane(4, square, keepNothing, outCount, out, addedCount, added));
    EXPECT_EQ(0, outCount);
    // The plane would keep both points, so it is the vertex count below 3 that causes the refusal.
    EXPECT_FALSE(ClipPolygonByPlane(2, square, keepAll, outCount, out, addedCount, added));
    EXPECT_EQ(0, outCount);
    // Failed clips reset the polygon count but leave the accumulated points alone.
    EXPECT_EQ(4, addedCount);
}

TEST(Intersection, TriangleAreaAndPointOutsidePlanesDistance)
{
    EXPECT_EQ(0.5f, TriangleArea(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)));
    // Points on one line span no area, and the result is exactly 0.
    EXPECT_EQ(0.0f, TriangleArea(Vector3f(0, 0, 0), Vector3f(1, 1, 1), Vector3f(2, 2, 2)));

    const Plane planes[3] = {Plane(1, 0, 0, 0), Plane(0, 1, 0, 0), Plane(0, 0, 1, 0)}; // x, y, z >= 0
    EXPECT_EQ(0.0f, PointOutsidePlanesDistance(Vector3f(1, 2, 3), planes, 3));
    // Without planes the distance is 0, even for a point that all three would have rejected.
    EXPECT_EQ(0.0f, PointOutsidePlanesDistance(Vector3f(-1, -2, -3), planes, 0));
    // Outside two planes by 1 and 3: the least negative distance.
    EXPECT_EQ(1.0f, PointOutsidePlanesDistance(Vector3f(-3, 2, -1), planes, 3));
    // The distances are 5, -2 and 0. A point on a plane is not outside it, so the 0 is passed over
    // and the result is 2.
    EXPECT_EQ(2.0f, PointOutsidePlanesDistance(Vector3f(5, -2, 0), planes, 3));
}
