/*
 * Checks the distance search, the overlap test built on skins, and the time of impact between
 * moving shapes. Small helpers fill in the query and sweep structures, so each test states just
 * the shapes, the poses and the expected number. The distance search reads its cache as a starting
 * simplex and writes the final one back, which makes the order of calls on one cache part of what
 * is tested. Impact queries get a start and an end pose and return a state with a time.
 */
#include <gtest/gtest.h>
#include "Runtime/Physics2D/Solver/k2Distance.h"

namespace
{
    // The cache comes from the caller by reference: passing the same one again gives a warm start,
    // a fresh one a cold start. Child index 0 is used for both shapes.
    k2GjkResult Distance(const k2Shape& a, const k2Pose& poseA, const k2Shape& b, const k2Pose& poseB, bool useRadii, k2GjkCache& cache)
    {
        k2GjkQuery q;
        q.proxyA.Set(&a, 0);
        q.proxyB.Set(&b, 0);
        q.poseA = poseA;
        q.poseB = poseB;
        q.useRadii = useRadii;
        k2GjkResult r;
        k2GjkDistance(r, cache, q);
        return r;
    }
}

TEST(k2GjkDistance, CirclesWithRadii)
{
    k2CircleShape c;
    c.m_Radius = 1.0f;
    k2GjkCache cache;
    // Centres 3 apart less two radii of 1 leave 1, with the closest points on the surfaces at x =
    // 1 and x = 2.
    k2GjkResult r = Distance(c, k2Pose(), c, k2Pose(Vector2f(3, 0), 0.0f), true, cache);
    EXPECT_NEAR(1.0f, r.distance, 1e-6f);
    EXPECT_NEAR(1.0f, r.pointA.x, 1e-6f);
    EXPECT_NEAR(2.0f, r.pointB.x, 1e-6f);
    cache = k2GjkCache();
    // The radii sum to 2 but the centres are 1.5 apart. The distance is held at 0 instead of going
    // negative, and both points meet halfway at 0.75.
    r = Distance(c, k2Pose(), c, k2Pose(Vector2f(1.5f, 0), 0.0f), true, cache);
    EXPECT_EQ(0.0f, r.distance);
    EXPECT_NEAR(0.75f, r.pointA.x, 1e-6f);
    EXPECT_EQ(r.pointA, r.pointB);
}

TEST(k2GjkDistance, PointInsidePolygonAndCacheReuse)
{
    k2PolygonShape box;
    box.SetAsBox(1, 1);
    k2CircleShape point;
    point.m_Radius = 0.0f;
    k2GjkCache cache;
    // With radius 0 the circle is a bare point, 0.2 and 0.3 from the centre of a box with half
    // size 1.
    k2GjkResult r = Distance(box, k2Pose(), point, k2Pose(Vector2f(0.2f, 0.3f), 0.0f), false, cache);
    EXPECT_EQ(0.0f, r.distance);
    EXPECT_EQ(3, cache.count) << "the origin is inside a triangle of the difference";

    // Boxes side by side: a barely moved configuration reuses the two-vertex simplex at once.
    k2PolygonShape small;
    small.SetAsBox(0.5f, 0.5f);
    cache = k2GjkCache();
    // The gap between the facing sides is 3 - 1 - 0.5 = 1.5. Two vertices are enough to describe
    // it, so the cache holds two.
    r = Distance(box, k2Pose(), small, k2Pose(Vector2f(3, 0), 0.0f), false, cache);
    EXPECT_NEAR(1.5f, r.distance, 1e-5f);
    ASSERT_EQ(2, cache.count);
    const float metric = cache.metric;
    r = Distance(box, k2Pose(), small, k2Pose(Vector2f(3, 0.01f), 0.0f), false, cache);
    EXPECT_NEAR(1.5f, r.distance, 1e-5f);
    k2GjkCache cold;
    // An empty cache on the same poses gives the iteration count that the warm start has to beat.
    const k2GjkResult coldResult = Distance(box, k2Pose(), small, k2Pose(Vector2f(3, 0.01f), 0.0f), false, cold);
    EXPECT_LT(r.iterations, coldResult.iterations) << "warm-started from the cache";
    EXPECT_NEAR(metric, cache.metric, 0.05f);
}

TEST(k2GjkDistance, CacheWhoseMetricChangedTooMuchIsDiscarded)
{
    k2PolygonShape a, b;
    a.SetAsBox(1, 1);
    b.SetAsBox(0.5f, 0.5f);
    // A cache that claims a two-vertex simplex of metric 100: the rebuilt one is far smaller, so
    // it is dropped and the search starts from vertex 0 of each proxy.
    k2GjkCache cache;
    cache.count = 2;
    cache.metric = 100.0f;
    cache.indexA[0] = 1;
    cache.indexA[1] = 2;
    cache.indexB[0] = 0;
    cache.indexB[1] = 3;
    // The misleading cache may cost time but must not change the answer, which is the same 1.5 as
    // from an empty one.
    const k2GjkResult r = Distance(a, k2Pose(), b, k2Pose(Vector2f(3, 0), 0.0f), false, cache);
    EXPECT_NEAR(1.5f, r.distance, 1e-5f);
    EXPECT_GE(r.iterations, 1);
}

TEST(k2ShapesOverlap, CountsTheSkins)
{
    k2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    // The half widths add up to 1. A gap of 0.015 is within the two skins of 0.01 each, while 0.03
    // is not.
    EXPECT_TRUE(k2ShapesOverlap(&box, 0, &box, 0, k2Pose(), k2Pose(Vector2f(1.015f, 0), 0.0f)));
    EXPECT_FALSE(k2ShapesOverlap(&box, 0, &box, 0, k2Pose(), k2Pose(Vector2f(1.03f, 0), 0.0f)));
}

namespace
{
    // c0 and a0 describe the start of the motion, c and a its end.
    k2MotionSweep Sweep(Vector2f from, Vector2f to, float angle0 = 0.0f, float angle1 = 0.0f)
    {
        k2MotionSweep s;
        s.c0 = from;
        s.c = to;
        s.a0 = angle0;
        s.a = angle1;
        return s;
    }
}

TEST(k2ComputeImpactTime, States)
{
    k2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    k2ImpactQuery q;
    q.proxyA.Set(&box, 0);
    q.proxyB.Set(&box, 0);
    q.tMax = 1.0f;
    k2ImpactResult r;

    // Boxes of width 1 with centres 0.5 apart overlap from the start, so the time is 0.
    q.sweepA = Sweep(Vector2f(0, 0), Vector2f(0, 0));
    q.sweepB = Sweep(Vector2f(0.5f, 0), Vector2f(0.5f, 0));
    k2ComputeImpactTime(r, q);
    EXPECT_EQ(k2Impact_Overlapped, r.state);
    EXPECT_EQ(0.0f, r.t);

    // B moves straight up at x = 5 and never comes closer than a gap of 4, so the search runs to
    // tMax.
    q.sweepB = Sweep(Vector2f(5, 0), Vector2f(5, 3));
    k2ComputeImpactTime(r, q);
    EXPECT_EQ(k2Impact_Separated, r.state);
    EXPECT_EQ(1.0f, r.t);

    // Moving from x = 10 to x = -10: the core faces come within 0.005 of each other when the
    // centres are 1.005 apart, at t = (10 - 1.005) / 20.
    q.sweepB = Sweep(Vector2f(10, 0), Vector2f(-10, 0));
    k2ComputeImpactTime(r, q);
    EXPECT_EQ(k2Impact_Touching, r.state);
    EXPECT_NEAR((10.0f - 1.005f) / 20.0f, r.t, 0.0002f);
}

TEST(k2ComputeImpactTime, TargetFollowsTheRadii)
{
    // Two circles of radius 1: target 1.985 between the centres' proxies (single points).
    k2CircleShape c;
    c.m_Radius = 1.0f;
    k2ImpactQuery q;
    q.proxyA.Set(&c, 0);
    q.proxyB.Set(&c, 0);
    q.sweepA = Sweep(Vector2f(0, 0), Vector2f(0, 0));
    q.sweepB = Sweep(Vector2f(10, 0), Vector2f(0, 0));
    k2ImpactResult r;
    k2ComputeImpactTime(r, q);
    EXPECT_EQ(k2Impact_Touching, r.state);
    // The target is the sum of the radii less 0.015: 2 - 0.015 = 1.985 here, and 0.02 - 0.015 =
    // 0.005 for the two boxes above. The expected time is 0.8015.
    EXPECT_NEAR((10.0f - 1.985f) / 10.0f, r.t, 0.0002f);
}

TEST(k2MotionSweep, LargeStartAnglesAreNormalised)
{
    k2MotionSweep s = Sweep(Vector2f(0, 0), Vector2f(0, 0), 7.0f, 7.5f);
    s.NormalizeAngles();
    // Both angles lose the same full turn, giving about 0.717 and 1.217. The rotation between them
    // stays 0.5; wrapping each angle on its own could change it.
    EXPECT_NEAR(7.0f - 2.0f * 3.1415927f, s.a0, 1e-5f);
    EXPECT_NEAR(7.5f - 2.0f * 3.1415927f, s.a, 1e-5f);
}
