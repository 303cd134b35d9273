/*
 * Builds shapes from hand-picked points and compares hulls, mass, bounds and ray hits with values
 * worked out by hand. The polygon tests feed awkward input to the hull builder and, where it
 * matters, to the validity check, which must refuse what the builder merely survives. A shared
 * helper recognises the box that stands in for an unusable hull. The later tests place shapes with
 * a pose and query them directly, so no world or stepping is involved.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Physics2D/Solver/k2Memory.h"
#include "Runtime/Physics2D/Solver/k2Shapes.h"
#include "Runtime/Physics2D/Solver/k2Tunables.h"

namespace
{
    // The count is asserted because the indexing below relies on it. A failed assert leaves this
    // helper but not the calling test, which carries on with its next check.
    void ExpectFallbackBox(const k2PolygonShape& p)
    {
        ASSERT_EQ(4, p.m_Count);
        EXPECT_EQ(Vector2f(-1, -1), p.m_Vertices[0]);
        EXPECT_EQ(Vector2f(1, -1), p.m_Vertices[1]);
        EXPECT_EQ(Vector2f(1, 1), p.m_Vertices[2]);
        EXPECT_EQ(Vector2f(-1, 1), p.m_Vertices[3]);
        EXPECT_EQ(Vector2f(0, -1), p.m_Normals[0]);
        EXPECT_EQ(Vector2f(0, 0), p.m_Centroid);
    }
}

TEST(k2PolygonShape, DegenerateInputGivesTheFallbackBox)
{
    const Vector2f two[] = {{0, 0}, {3, 0}};
    // The farthest two of these points are about 0.028 apart, so they weld together and fewer than
    // three distinct points remain, as with the two-point input.
    const Vector2f clustered[] = {{5, 5}, {5.01f, 5}, {5, 5.02f}, {5.02f, 5.02f}, {5.01f, 5.01f}};
    k2PolygonShape a, b;
    a.SetFromPoints(two, 2);
    b.SetFromPoints(clustered, 5);
    ExpectFallbackBox(a);
    ExpectFallbackBox(b);
}

TEST(k2PolygonShape, HullIsCounterClockwiseFromTheLowerRightCorner)
{
    // The input winds clockwise, so a builder that kept the given order would have its normals
    // pointing inward. The hull has to start at the largest x, taking the lower y on a tie, which
    // is (2, -2).
    const Vector2f clockwise[] = {{-2, 2}, {2, 2}, {2, -2}, {-2, -2}};
    k2PolygonShape p;
    p.SetFromPoints(clockwise, 4);
    ASSERT_EQ(4, p.m_Count);
    EXPECT_EQ(Vector2f(2, -2), p.m_Vertices[0]);
    EXPECT_EQ(Vector2f(2, 2), p.m_Vertices[1]);
    EXPECT_EQ(Vector2f(-2, 2), p.m_Vertices[2]);
    EXPECT_EQ(Vector2f(-2, -2), p.m_Vertices[3]);
    // Normal i belongs to the edge from vertex i to the next one. Edge 0 runs from (2, -2) up to
    // (2, 2), so its outward side is +x.
    EXPECT_EQ(Vector2f(1, 0), p.m_Normals[0]);
    EXPECT_NEAR(0.0f, p.m_Centroid.x, 1e-6f);
    EXPECT_NEAR(0.0f, p.m_Centroid.y, 1e-6f);
    EXPECT_EQ(g_Solver2DTunables.polygonSkinRadius, p.m_Radius);
}

TEST(k2PolygonShape, OnlyTheFirstEightPointsCount)
{
    // Eight corners of a small octagon, then four far points that would widen the hull.
    Vector2f points[12];
    for (int i = 0; i < 8; i++)
        points[i] = Vector2f(std::cos(i * 0.785398f), std::sin(i * 0.785398f));
    // These land at x = -15, -5, 5 and 15 with y = 50, far outside the unit octagon.
    for (int i = 8; i < 12; i++)
        points[i] = Vector2f(10.0f * (i - 9.5f), 50.0f);
    k2PolygonShape p;
    p.SetFromPoints(points, 12);
    EXPECT_EQ(8, p.m_Count);
    // The count alone would not tell the octagon from another hull of eight, so the height shows
    // that no point at y = 50 got in.
    for (int i = 0; i < p.m_Count; i++)
        EXPECT_LE(std::fabs(p.m_Vertices[i].y), 1.0001f);
}

TEST(k2PolygonShape, CollinearPointsGiveTwoHullPointsAndAreRefused)
{
    const Vector2f collinear[] = {{0, 0}, {1, 0}, {2, 0}};
    k2PolygonShape p;
    p.SetFromPoints(collinear, 3);
    EXPECT_EQ(2, p.m_Count);
    // The two remaining hull points are the ends (0, 0) and (2, 0), and the centroid lies midway
    // between them. Dividing by the zero area would have given a NaN here.
    EXPECT_EQ(Vector2f(1, 0), p.m_Centroid) << "finite although the hull has no area";
    k2MassInfo info;
    // Mass is zero, yet the centre is still filled in, so a caller can read it without checking
    // the mass first.
    p.ComputeMassInfo(info, 1.0f);
    EXPECT_EQ(0.0f, info.mass);
    EXPECT_EQ(Vector2f(1, 0), info.center);
    EXPECT_FALSE(IsValidPolygon2D(collinear, 3));
}

// Nearly collinear points whose cross products round inconsistently in float make the hull walk
// cycle without coming back to its start. The walk stops after 8 hull points and gives the
// fallback box instead of writing past the vertex array.
TEST(k2PolygonShape, HullThatDoesNotCloseGivesTheFallbackBox)
{
    // The points lie close to the line y = 0.3x. Nine significant digits reproduce each float
    // exactly, and the case depends on that rounding, so do not shorten them.
    const Vector2f cycling[] = {{-37.8185501f, -11.345643f}, {5739.02979f, 1721.70898f}, {-2893.79297f, -868.137939f},
                                {-2403.93408f, -721.180176f}, {5431.8999f, 1629.56995f}, {5454.7832f, 1636.43506f}};
    k2PolygonShape p;
    p.SetFromPoints(cycling, 6);
    ExpectFallbackBox(p);
    EXPECT_FALSE(IsValidPolygon2D(cycling, 6));
}

TEST(IsValidPolygon2D, Cases)
{
    Vector2f nine[9];
    // Nine steps of 0.698 radians go almost once round the circle, so the points are convex and
    // well spread and their number is the reason for refusal.
    for (int i = 0; i < 9; i++)
        nine[i] = Vector2f(std::cos(i * 0.698f), std::sin(i * 0.698f));
    const Vector2f square[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Base 1 and height 2e-8 give an area of 1e-8. The corners are at least 0.5 apart, so welding
    // plays no part in this case.
    const Vector2f tinyArea[] = {{0, 0}, {1, 0}, {0.5f, 2e-8f}};
    const Vector2f welded[] = {{0, 0}, {0.01f, 0}, {0, 0.01f}};
    struct Case
    {
        const Vector2f* points;
        int count;
        bool valid;
        const char* what;
    };
    const Case cases[] = {
        {square, 4, true, "unit square"},
        {nine, 9, false, "nine convex points"},
        {tinyArea, 3, false, "area 1e-8"},
        {welded, 3, false, "points within 0.05 weld together"},
        {square, 2, false, "two points"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.valid, IsValidPolygon2D(c.points, c.count)) << c.what;
}

TEST(k2Shapes, RayCasts)
{
    k2CircleShape circle;
    circle.m_Radius = 1.0f;
    k2RayHitInfo hit;
    const k2Pose pose(Vector2f(5, 0), 0.0f);
    // The circle covers x from 4 to 6 and the ray runs 10 units from the origin, so it enters at x
    // = 4, fraction 0.4. The third ray field is the largest fraction allowed.
    EXPECT_TRUE(circle.IntersectRay(hit, k2RaySegment{{0, 0}, {10, 0}, 1.0f}, pose, 0));
    EXPECT_NEAR(0.4f, hit.fraction, 1e-6f);
    EXPECT_NEAR(-1.0f, hit.normal.x, 1e-6f);
    EXPECT_FALSE(circle.IntersectRay(hit, k2RaySegment{{5, 0}, {10, 0}, 1.0f}, pose, 0)) << "from inside";
    EXPECT_FALSE(circle.IntersectRay(hit, k2RaySegment{{0, 0}, {0, 0}, 1.0f}, pose, 0)) << "zero length";

    k2EdgeShape edge;
    edge.Set(Vector2f(0, -1), Vector2f(0, 1));
    const k2Pose edgePose(Vector2f(2, 0), 0.0f);
    // The pose moves the edge to x = 2, halfway along a ray of length 4.
    ASSERT_TRUE(edge.IntersectRay(hit, k2RaySegment{{0, 0}, {4, 0}, 1.0f}, edgePose, 0));
    EXPECT_NEAR(0.5f, hit.fraction, 1e-6f);
    EXPECT_NEAR(-1.0f, hit.normal.x, 1e-6f);
    ASSERT_TRUE(edge.IntersectRay(hit, k2RaySegment{{4, 0}, {0, 0}, 1.0f}, edgePose, 0));
    EXPECT_NEAR(1.0f, hit.normal.x, 1e-6f) << "the normal faces the ray's start from either side";

    k2PolygonShape box;
    box.SetAsBox(1, 1);
    // The arguments of SetAsBox are half extents, so the near face is at x = -1, 4 units along a
    // ray of 10.
    ASSERT_TRUE(box.IntersectRay(hit, k2RaySegment{{-5, 0}, {5, 0}, 1.0f}, k2Pose(), 0));
    EXPECT_NEAR(0.4f, hit.fraction, 1e-6f);
    EXPECT_EQ(Vector2f(-1, 0), hit.normal);
    EXPECT_FALSE(box.IntersectRay(hit, k2RaySegment{{0, 0}, {5, 0}, 1.0f}, k2Pose(), 0)) << "from inside";
    // A limit of 0.3 ends the ray at x = -2, short of the face at fraction 0.4.
    EXPECT_FALSE(box.IntersectRay(hit, k2RaySegment{{-5, 0}, {5, 0}, 0.3f}, k2Pose(), 0)) << "beyond max fraction";
}

TEST(k2Shapes, BoundsAndMass)
{
    k2EdgeShape edge;
    edge.Set(Vector2f(0, 0), Vector2f(2, 0));
    k2Bounds b;
    edge.ComputeBounds(b, k2Pose(), 0);
    EXPECT_NEAR(-0.01f, b.lower.y, 1e-7f) << "an edge's bounds carry its skin";

    k2CircleShape circle;
    circle.m_Radius = 2.0f;
    circle.m_Center = Vector2f(1, 0);
    k2MassInfo info;
    circle.ComputeMassInfo(info, 1.0f);
    EXPECT_NEAR(4.0f * 3.1415927f, info.mass, 1e-4f);
    // Inertia is taken about the body origin, not the circle's centre: r²/2 = 2 for the disc plus
    // 1 for the squared offset of the centre.
    EXPECT_NEAR(info.mass * (2.0f + 1.0f), info.inertia, 1e-3f);

    k2PolygonShape box;
    box.SetAsBox(1, 0.5f, Vector2f(3, 0), 0.0f);
    box.ComputeMassInfo(info, 2.0f);
    // Half extents 1 and 0.5 make a 2 by 1 box, and area 2 times density 2 is 4.
    EXPECT_NEAR(4.0f, info.mass, 1e-5f);
    EXPECT_NEAR(3.0f, info.center.x, 1e-5f);
    // Box inertia about its centre m(w² + h²)/12 plus the parallel-axis term.
    EXPECT_NEAR(4.0f * (4.0f + 1.0f) / 12.0f + 4.0f * 9.0f, info.inertia, 1e-3f);
}

TEST(k2ChainShape, ChildrenNeighboursAndUnskinnedBounds)
{
    const Vector2f points[] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}};
    k2ChainShape chain;
    chain.SetOpenChain(points, 5);
    // An open chain has no neighbour beyond its ends unless one is set. One is given here after
    // the last point and none before the first, so the two end children can be told apart.
    chain.m_NextVertex = Vector2f(9, 9);
    chain.m_HasNextVertex = true;
    EXPECT_EQ(4, chain.ChildCount());

    k2EdgeShape edge;
    // The last child joins points 3 and 4. Its previous neighbour is point 2 and its next one is
    // the vertex set above.
    chain.ChildEdge(3, edge);
    EXPECT_EQ(Vector2f(3, 1), edge.m_Vertex1);
    EXPECT_EQ(Vector2f(4, 1), edge.m_Vertex2);
    EXPECT_TRUE(edge.m_HasVertex0);
    EXPECT_EQ(Vector2f(2, 0), edge.m_Vertex0);
    EXPECT_TRUE(edge.m_HasVertex3);
    EXPECT_EQ(Vector2f(9, 9), edge.m_Vertex3);
    chain.ChildEdge(0, edge);
    EXPECT_FALSE(edge.m_HasVertex0);
    EXPECT_TRUE(edge.m_HasVertex3);

    k2Bounds b;
    chain.ComputeBounds(b, k2Pose(), 2);
    // Child 2 runs from (2, 0) to (3, 1) and its bounds are exactly those corners, while a lone
    // edge adds its skin.
    EXPECT_EQ(Vector2f(2, 0), b.lower);
    EXPECT_EQ(Vector2f(3, 1), b.upper);

    k2SmallBlockPool pool;
    k2Shape* copy = chain.Duplicate(pool);
    ASSERT_EQ(k2ShapeKind_Chain, copy->GetKind());
    const k2ChainShape* chainCopy = static_cast<k2ChainShape*>(copy);
    EXPECT_NE(chain.m_Vertices, chainCopy->m_Vertices);
    EXPECT_EQ(5, chainCopy->m_Count);
    EXPECT_TRUE(chainCopy->m_HasNextVertex);
    // The copy lives in a pool block, so it is destroyed by hand and its memory returned
    // afterwards. The pool needs the record size of the same kind to find the block's class.
    copy->~k2Shape();
    pool.GiveBlock(copy, k2Shape::RecordSize(k2ShapeKind_Chain));
}

TEST(k2Shapes, ContainsPoint)
{
    k2PolygonShape box;
    box.SetAsBox(1, 1);
    const k2Pose pose(Vector2f(10, 0), 0.5f);
    // This point is about 0.54 from the box's centre, less than its half extent of 1, so it is
    // inside at any rotation. The next one is 2 away, beyond the corner distance of about 1.41.
    EXPECT_TRUE(box.ContainsPoint(pose, Vector2f(10.5f, 0.2f)));
    EXPECT_FALSE(box.ContainsPoint(pose, Vector2f(12, 0)));
    k2EdgeShape edge;
    EXPECT_FALSE(edge.ContainsPoint(k2Pose(), Vector2f(0, 0)));
}
