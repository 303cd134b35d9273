// The 2D queries: rays that start inside colliders, zero and infinite rays, one hit per
// collider, the trigger switch, depth ranges, point overlaps by depth and 3D rays through the
// colliders' planes.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Physics2D/Physics2DQueries.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"

namespace
{
const float kInfinity = std::numeric_limits<float>::infinity();

class Physics2DQueriesTest : public physics2dtest::Physics2DTest
{
protected:
    // The z coordinate is the depth that the queries filter by. With the default size a box at x =
    // 5 spans 4.5 to 5.5, and the expected distances below follow from such edges.
    BoxCollider2D& BoxAt(float x, float y, float z, float size = 1.0f)
    {
        GameObject& gameObject = xformtest::MakeGameObject("box");
        gameObject.GetTransform()->SetPosition(Vector3f(x, y, z));
        BoxCollider2D& box = static_cast<BoxCollider2D&>(xformtest::AddComponent(gameObject, BoxCollider2D::kClassID));
        box.SetSize(Vector2f(size, size));
        return box;
    }

    // The mask -1 has every bit set, so no layer is filtered out, and the default depths leave the
    // range open at both ends.
    RaycastHits2D Ray(const Vector2f& origin, const Vector2f& direction, float distance, float minDepth = -kInfinity, float maxDepth = kInfinity)
    {
        RaycastHits2D hits(kMemPhysics);
        Physics2DRaycastAll(origin, direction, -1, hits, distance, minDepth, maxDepth);
        return hits;
    }
};

TEST_F(Physics2DQueriesTest, ARayStartingInsideABoxReportsItFirstUnlessSwitchedOff)
{
    BoxCollider2D& inside = BoxAt(0.0f, 0.0f, 0.0f);
    BoxCollider2D& ahead = BoxAt(5.0f, 0.0f, 0.0f);
    // The direction has length 2, yet the far box is expected at 4.5, its left edge: distances are
    // in world units whatever the direction's length. The fraction is 4.5 / 10 = 0.45.
    RaycastHits2D hits = Ray(Vector2f(0.0f, 0.0f), Vector2f(2.0f, 0.0f), 10.0f);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].m_Collider, &inside);
    EXPECT_EQ(hits[0].m_Fraction, 0.0f);
    EXPECT_EQ(hits[0].m_Distance, 0.0f);
    // A start inside the box crosses no surface, so the expected normal is the reversed ray
    // direction, here (-1, 0).
    EXPECT_FLOAT_EQ(hits[0].m_Normal.x, -1.0f);
    EXPECT_EQ(hits[1].m_Collider, &ahead);
    EXPECT_NEAR(hits[1].m_Distance, 4.5f, 1e-3f);
    EXPECT_NEAR(hits[1].m_Fraction, 0.45f, 1e-4f);

    // The second switch governs colliders that contain the origin; the first one governs triggers.
    settings->SetRaycastSwitches(true, false);
    hits = Ray(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), 10.0f);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].m_Collider, &ahead);
}

TEST_F(Physics2DQueriesTest, ZeroAndInfiniteRaysAndOneHitPerCollider)
{
    BoxCollider2D& inside = BoxAt(0.0f, 0.0f, 0.0f);
    BoxAt(5.0f, 0.0f, 0.0f);
    // Without a direction the ray becomes a point test: the box around the origin is hit, the one
    // at x = 5 is not, although the distance passed is 10.
    RaycastHits2D hits = Ray(Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f), 10.0f);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].m_Collider, &inside);

    hits = Ray(Vector2f(-10.0f, 0.0f), Vector2f(1.0f, 0.0f), kInfinity);
    ASSERT_EQ(hits.size(), 2u);
    // An infinite length cannot divide the distance, so the fraction carries the distance itself.
    // The far box begins at x = 4.5, which is 14.5 from the start at -10.
    EXPECT_NEAR(hits[1].m_Fraction, hits[1].m_Distance, 1e-2f);
    EXPECT_NEAR(hits[1].m_Fraction, 14.5f, 1e-2f);

    // A ring crossed twice is reported once, at its nearer side.
    GameObject& ringObject = xformtest::MakeGameObject("ring");
    // At y = 20 the ring's ray stays clear of the two boxes at y = 0.
    ringObject.GetTransform()->SetPosition(Vector3f(0.0f, 20.0f, 0.0f));
    PolygonCollider2D& ring = static_cast<PolygonCollider2D&>(xformtest::AddComponent(ringObject, PolygonCollider2D::kClassID));
    Polygon2D::Path outer(kMemPhysics), inner(kMemPhysics);
    for (const Vector2f& p : {Vector2f(-2, -2), Vector2f(2, -2), Vector2f(2, 2), Vector2f(-2, 2)})
        outer.push_back(p);
    for (const Vector2f& p : {Vector2f(-1, -1), Vector2f(1, -1), Vector2f(1, 1), Vector2f(-1, 1)})
        inner.push_back(p);
    ring.GetPolygonForEditing().SetPathCount(2);
    ring.GetPolygonForEditing().SetPath(0, outer);
    ring.GetPolygonForEditing().SetPath(1, inner);
    ring.RebuildShapes(false, nullptr);
    // Twenty units reach x = 10, past both walls of the ring, so it is not the range that limits
    // the result to one hit.
    hits = Ray(Vector2f(-10.0f, 20.0f), Vector2f(1.0f, 0.0f), 20.0f);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0].m_Point.x, -2.0f, 2e-2f);
}

TEST_F(Physics2DQueriesTest, TriggersAndDepthsFilterRaysAndPoints)
{
    // The three boxes share x and y, so depth and the trigger flag are what tells them apart.
    BoxCollider2D& trigger = BoxAt(0.0f, 0.0f, 1.0f);
    trigger.SetIsTrigger(true);
    BoxAt(0.0f, 0.0f, 3.0f);
    BoxAt(0.0f, 0.0f, -2.0f);
    Colliders2D found(kMemPhysics);
    EXPECT_EQ(Physics2DOverlapPointAll(Vector2f(0.0f, 0.0f), -1, found, -kInfinity, kInfinity), 3);
    // Smallest z first.
    EXPECT_EQ(found[0]->GetGameObject()->GetTransform()->GetPosition().z, -2.0f);
    EXPECT_EQ(found[1], &trigger);
    // The box at z = -2 lies outside 0 to 5, which leaves the trigger at z = 1 as the smallest.
    EXPECT_EQ(Physics2DOverlapPoint(Vector2f(0.0f, 0.0f), -1, 0.0f, 5.0f), &trigger);
    // Equal bounds report exactly that z; swapped bounds are put right.
    EXPECT_EQ(Physics2DOverlapPointAll(Vector2f(0.0f, 0.0f), -1, found, 3.0f, 3.0f), 1);
    EXPECT_EQ(Physics2DOverlapPointAll(Vector2f(0.0f, 0.0f), -1, found, 5.0f, 0.0f), 2);
    EXPECT_EQ(Ray(Vector2f(-5.0f, 0.0f), Vector2f(1.0f, 0.0f), 10.0f, 0.5f, 1.5f).size(), 1u);

    // With triggers switched off, point overlaps drop from three to two, and the ray whose depth
    // range holds just the trigger finds nothing.
    settings->SetRaycastSwitches(false, true);
    EXPECT_EQ(Physics2DOverlapPointAll(Vector2f(0.0f, 0.0f), -1, found, -kInfinity, kInfinity), 2);
    EXPECT_EQ(Ray(Vector2f(-5.0f, 0.0f), Vector2f(1.0f, 0.0f), 10.0f, 0.5f, 1.5f).size(), 0u);
    // The layer mask.
    EXPECT_EQ(Physics2DOverlapPointAll(Vector2f(0.0f, 0.0f), 2, found, -kInfinity, kInfinity), 0);
}

TEST_F(Physics2DQueriesTest, ThreeDimensionalRaysMeetTheCollidersInTheirPlanes)
{
    BoxAt(1.0f, 0.0f, 5.0f);
    BoxAt(2.0f, 0.0f, 10.0f);
    RaycastHits2D hits(kMemPhysics);
    // From z = 0 along (0.2, 0, 1): x is 1 at z 5 and 2 at z 10; nearest first.
    ASSERT_EQ(Physics2DGetRayIntersection(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.2f, 0.0f, 1.0f), -1, hits, kInfinity), 2);
    EXPECT_NEAR(hits[0].m_Point.x, 1.0f, 1e-4f);
    EXPECT_NEAR(hits[1].m_Point.x, 2.0f, 1e-4f);
    // The direction is not of unit length, so the distance is the real one from the origin to (1,
    // 0, 5), about 5.099, and not the ray parameter 5.
    EXPECT_NEAR(hits[0].m_Distance, std::sqrt(25.0f + 1.0f), 1e-3f);
    // Parallel to the plane, or no room in the output: nothing.
    EXPECT_EQ(Physics2DGetRayIntersection(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), -1, hits, kInfinity), 0);
    RaycastHit2D one;
    EXPECT_EQ(Physics2DGetRayIntersectionInto(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.2f, 0.0f, 1.0f), -1, &one, 0, kInfinity), 0);
    // The ray crosses two boxes, but the count returned stops at the capacity of one.
    EXPECT_EQ(Physics2DGetRayIntersectionInto(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.2f, 0.0f, 1.0f), -1, &one, 1, kInfinity), 1);
}
} // namespace
