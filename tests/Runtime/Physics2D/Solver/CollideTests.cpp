/*
 * Feeds pairs of shapes at chosen poses straight to the narrow-phase functions, without a world or
 * bodies. Each collide function fills a local manifold with its kind, points and feature keys, and
 * BuildWorldManifold turns that into a world normal and separations with the same poses and the
 * shapes' radii. An empty result is a point count of zero, which is why tests check the count
 * before they read points. Polygons and edges carry a thin skin radius, so they touch slightly
 * before their outlines meet.
 */
#include <gtest/gtest.h>
#include "Runtime/Physics2D/Solver/k2Collide.h"

namespace
{
    k2CircleShape Circle(float radius, Vector2f center = Vector2f(0, 0))
    {
        k2CircleShape c;
        c.m_Radius = radius;
        c.m_Center = center;
        return c;
    }
}

TEST(k2CollideCirclePair, TouchingAndCoincidentCircles)
{
    const k2CircleShape a = Circle(1.0f), b = Circle(0.5f);
    k2ContactManifold m;
    // The centres are 1.5 apart and the radii add up to 1.5. Exact touching counts as contact with
    // separation 0, while 1.5001 gives no point.
    k2CollideCirclePair(m, a, k2Pose(), b, k2Pose(Vector2f(1.5f, 0), 0.0f));
    ASSERT_EQ(1, m.pointCount);
    EXPECT_EQ(0u, m.points[0].id.key);
    k2WorldContactManifold w;
    BuildWorldManifold(w, m, k2Pose(), 1.0f, k2Pose(Vector2f(1.5f, 0), 0.0f), 0.5f);
    EXPECT_NEAR(0.0f, w.separations[0], 1e-6f);

    k2CollideCirclePair(m, a, k2Pose(), b, k2Pose(Vector2f(1.5001f, 0), 0.0f));
    EXPECT_EQ(0, m.pointCount);

    // Coincident centres give no direction to normalise, so the world normal must fall back to a
    // fixed unit vector.
    k2CollideCirclePair(m, a, k2Pose(), b, k2Pose());
    ASSERT_EQ(1, m.pointCount);
    BuildWorldManifold(w, m, k2Pose(), 1.0f, k2Pose(), 0.5f);
    EXPECT_EQ(Vector2f(1, 0), w.normal);
}

TEST(k2CollidePolygonCircle, CentreInsideTakesTheClosestFace)
{
    k2PolygonShape box;
    box.SetAsBox(2, 1);
    const k2CircleShape c = Circle(0.1f);
    k2ContactManifold m;
    // The centre lies 0.2 below the top face and 1.5 from the right face. The top has the largest
    // signed separation, -0.2 against -1.5, so it becomes the reference face.
    k2CollidePolygonCircle(m, box, k2Pose(), c, k2Pose(Vector2f(0.5f, 0.8f), 0.0f));
    ASSERT_EQ(1, m.pointCount);
    EXPECT_EQ(k2Manifold_FaceA, m.kind);
    EXPECT_EQ(Vector2f(0, 1), m.localNormal);
    EXPECT_EQ(Vector2f(0, 1), m.localPoint) << "midpoint of the top face";

    // The centre is past both faces that meet at (2, 1), about 0.071 from that corner, which is
    // within the radius of 0.1. The contact is therefore anchored to the vertex and not to a face
    // midpoint.
    k2CollidePolygonCircle(m, box, k2Pose(), c, k2Pose(Vector2f(2.05f, 1.05f), 0.0f));
    ASSERT_EQ(1, m.pointCount) << "near the corner: vertex region";
    EXPECT_EQ(Vector2f(2, 1), m.localPoint);
    // The gap to the top face is 0.2, more than the circle's radius plus the skin.
    k2CollidePolygonCircle(m, box, k2Pose(), c, k2Pose(Vector2f(0, 1.2f), 0.0f));
    EXPECT_EQ(0, m.pointCount);
}

TEST(k2CollidePolygonPair, EqualBoxesKeepAAsReference)
{
    k2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    k2ContactManifold m;
    const k2Pose poseB(Vector2f(0, 0.99f), 0.0f);
    k2CollidePolygonPair(m, box, k2Pose(), box, poseB);
    ASSERT_EQ(2, m.pointCount);
    EXPECT_EQ(k2Manifold_FaceA, m.kind);
    k2WorldContactManifold w;
    BuildWorldManifold(w, m, k2Pose(), box.m_Radius, poseB, box.m_Radius);
    EXPECT_NEAR(1.0f, w.normal.y, 1e-6f);
    // The outlines overlap by 1 - 0.99 = 0.01, and the two skins of 0.01 add 0.02, which gives
    // -0.03.
    EXPECT_NEAR(-0.01f - 0.02f, w.separations[0], 1e-5f);

    // B beats A only by more than 0.0005: rotate A slightly so B's face is clearly better.
    k2CollidePolygonPair(m, box, k2Pose(Vector2f(0, 0), 0.3f), box, poseB);
    EXPECT_EQ(k2Manifold_FaceB, m.kind);
    ASSERT_GT(m.pointCount, 0);
    // With B as reference the local normal belongs to B's face, so BuildWorldManifold has to flip
    // it to keep the direction from A to B.
    BuildWorldManifold(w, m, k2Pose(Vector2f(0, 0), 0.3f), box.m_Radius, poseB, box.m_Radius);
    EXPECT_GT(w.normal.y, 0.9f) << "the world normal still points from A to B";
}

TEST(k2CollidePolygonPair, FeatureKeysStayWhileSliding)
{
    k2PolygonShape ground, box;
    ground.SetAsBox(10, 0.5f);
    box.SetAsBox(0.5f, 0.5f);
    k2ContactManifold m;
    k2CollidePolygonPair(m, ground, k2Pose(), box, k2Pose(Vector2f(0, 1.0f), 0.0f));
    ASSERT_EQ(2, m.pointCount);
    const uint32_t key0 = m.points[0].id.key, key1 = m.points[1].id.key;
    EXPECT_NE(key0, key1);
    // The box reaches x = 3.3 at most, well inside the ground's half width of 10. The same corners
    // are in contact at every position, so the keys must not change; contacts use them to carry
    // impulses from step to step.
    for (float x = 0.1f; x < 3.0f; x += 0.3f)
    {
        k2CollidePolygonPair(m, ground, k2Pose(), box, k2Pose(Vector2f(x, 1.0f), 0.0f));
        ASSERT_EQ(2, m.pointCount);
        EXPECT_EQ(key0, m.points[0].id.key);
        EXPECT_EQ(key1, m.points[1].id.key);
    }
}

TEST(k2CollideEdgeCircle, NeighbourRegionsBelongToTheNeighbour)
{
    k2EdgeShape edge;
    edge.Set(Vector2f(0, 0), Vector2f(1, 0));
    const k2CircleShape c = Circle(0.2f);
    k2ContactManifold m;
    // The centre is beyond the end at (1, 0) and about 0.141 from it, within the radius of 0.2, so
    // vertex 1 makes the contact.
    k2CollideEdgeCircle(m, edge, k2Pose(), c, k2Pose(Vector2f(1.1f, 0.1f), 0.0f));
    ASSERT_EQ(1, m.pointCount) << "free end: vertex contact";
    EXPECT_EQ(k2Manifold_Circles, m.kind);
    EXPECT_EQ(1, m.points[0].id.cf.indexA);

    edge.m_Vertex3 = Vector2f(2, 0);
    edge.m_HasVertex3 = true;
    // Same pose as before, but the edge now continues to (2, 0). The centre projects onto that
    // neighbour, so this edge yields and the contact is not made twice.
    k2CollideEdgeCircle(m, edge, k2Pose(), c, k2Pose(Vector2f(1.1f, 0.1f), 0.0f));
    EXPECT_EQ(0, m.pointCount) << "the neighbouring edge owns that region";

    k2CollideEdgeCircle(m, edge, k2Pose(), c, k2Pose(Vector2f(0.5f, -0.1f), 0.0f));
    ASSERT_EQ(1, m.pointCount);
    EXPECT_EQ(k2Manifold_FaceA, m.kind);
    EXPECT_EQ(Vector2f(0, -1), m.localNormal) << "two-sided: the normal faces the circle";
}

TEST(k2CollideEdgePolygon, BoxAcrossACollinearChainJointTakesNoSideAxis)
{
    // Two collinear segments meeting at x = 0; a box sliding over the joint, slightly sunk in.
    k2EdgeShape left, right;
    // Each segment is told the far ends of its neighbours. With them it can see that the joint at
    // x = 0 is flat and reject a sideways normal there.
    left.Set(Vector2f(-2, 0), Vector2f(0, 0));
    left.m_Vertex3 = Vector2f(2, 0);
    left.m_HasVertex3 = true;
    left.m_Vertex0 = Vector2f(-4, 0);
    left.m_HasVertex0 = true;
    right.Set(Vector2f(0, 0), Vector2f(2, 0));
    right.m_Vertex0 = Vector2f(-2, 0);
    right.m_HasVertex0 = true;
    right.m_Vertex3 = Vector2f(4, 0);
    right.m_HasVertex3 = true;

    k2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    for (float x = -0.6f; x <= 0.6f; x += 0.05f)
    {
        // The underside sits 0.005 above the line, within the combined skins of 0.02, so there is
        // contact although the outlines are apart.
        const k2Pose pose(Vector2f(x, 0.505f), 0.0f);
        for (const k2EdgeShape* edge : {&left, &right})
        {
            k2ContactManifold m;
            k2CollideEdgePolygon(m, *edge, k2Pose(), box, pose);
            // Near the ends of the sweep one segment is out of reach: at x = -0.6 the box ends at
            // -0.1, short of the right one. An empty manifold is a valid answer there.
            if (m.pointCount == 0)
                continue;
            k2WorldContactManifold w;
            BuildWorldManifold(w, m, k2Pose(), edge->m_Radius, pose, box.m_Radius);
            EXPECT_NEAR(0.0f, w.normal.x, 1e-5f) << "x " << x;
            EXPECT_NEAR(1.0f, w.normal.y, 1e-5f) << "x " << x;
        }
    }
}

TEST(k2CollideEdgePolygon, FreeEdgeIsTwoSided)
{
    k2EdgeShape edge;
    edge.Set(Vector2f(-2, 0), Vector2f(2, 0));
    k2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    for (float side : {1.0f, -1.0f})
    {
        // The gap is 0.01, again within the skins, first above and then below the edge. The normal
        // must change sign with the side.
        const k2Pose pose(Vector2f(0, side * 0.51f), 0.0f);
        k2ContactManifold m;
        k2CollideEdgePolygon(m, edge, k2Pose(), box, pose);
        ASSERT_EQ(2, m.pointCount);
        k2WorldContactManifold w;
        BuildWorldManifold(w, m, k2Pose(), edge.m_Radius, pose, box.m_Radius);
        EXPECT_NEAR(side, w.normal.y, 1e-5f);
    }
}

TEST(k2ClipToSidePlane, SplitsASegment)
{
    k2ClipPoint in[2], out[2];
    in[0].v = Vector2f(-1, 0);
    in[0].id.key = 0;
    in[0].id.cf.indexB = 3;
    in[1].v = Vector2f(1, 0);
    in[1].id.key = 0;
    // Points with dot(normal, v) - offset at or below 0 are kept. The point at x = -1 stays, and
    // the one at x = 1 is replaced by the crossing at x = 0, whose key combines clip vertex 5 with
    // index 3 from the first input.
    EXPECT_EQ(2, k2ClipToSidePlane(out, in, Vector2f(1, 0), 0.0f, 5));
    EXPECT_EQ(Vector2f(-1, 0), out[0].v);
    EXPECT_EQ(Vector2f(0, 0), out[1].v);
    EXPECT_EQ(5, out[1].id.cf.indexA);
    EXPECT_EQ(3, out[1].id.cf.indexB);
    EXPECT_EQ(k2FeatureFace, out[1].id.cf.kindB);
    // With offset -2 the signed distances are 1 and 3, so both points are cut away.
    EXPECT_EQ(0, k2ClipToSidePlane(out, in, Vector2f(1, 0), -2.0f, 5));
}
