/*
 * Checks boxes kept as center and half size, and boxes kept as two corners, for containment,
 * growth, distance, merging, corner numbering and transforms. Small tables of inputs and expected
 * results drive the point tests, and the later tests convert between the two box forms to compare
 * them. Vector results are compared with EXPECT_EQ until rotations come in, where a tolerance
 * absorbs the rounding. No state is shared, so the tests can run in any order.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "tests/Runtime/Math/MathTestHelpers.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/MathConstants.h"

static const float kInf = std::numeric_limits<float>::infinity();

TEST(AABB, IsInsideIncludesTheFaces)
{
    // The second argument is half the size, so this box spans 0 to 2 on x, 1 to 3 on y and 1 to 5
    // on z.
    const AABB box(Vector3f(1, 2, 3), Vector3f(1, 1, 2));
    struct Case
    {
        Vector3f point;
        bool inside;
    };
    // Comparisons with NaN are false, so the last row passes only if containment is asked as
    // "within both faces" and not as "not beyond a face".
    const Case cases[] = {
        {Vector3f(1, 2, 3), true},
        {Vector3f(0, 1, 1), true},  // min corner
        {Vector3f(2, 3, 5), true},  // max corner
        {Vector3f(2.001f, 2, 3), false},
        {Vector3f(1, 2, 0.999f), false},
        {Vector3f(std::numeric_limits<float>::quiet_NaN(), 2, 3), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.inside, box.IsInside(c.point)) << c.point.x << " " << c.point.y << " " << c.point.z;
    EXPECT_TRUE(AABB::zero.IsInside(Vector3f(0, 0, 0)));
}

TEST(AABB, Encapsulate)
{
    AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    // On x the range [-1, 1] grows to [-1, 3], giving center 1 and extent 2; on z it grows to [-2,
    // 1], giving -0.5 and 1.5. The center has to move along with the extent.
    box.Encapsulate(Vector3f(3, 0, -2));
    EXPECT_EQ(Vector3f(1, 0, -0.5f), box.m_Center);
    EXPECT_EQ(Vector3f(2, 1, 1.5f), box.m_Extent);
    const AABB before = box;
    box.Encapsulate(Vector3f(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(before, box);

    // A default box must start empty, not at zero: otherwise the first point would leave the
    // minimum at the origin.
    MinMaxAABB minMax;
    minMax.Encapsulate(Vector3f(1, 2, 3));
    EXPECT_TRUE(minMax.IsValid());
    EXPECT_EQ(Vector3f(1, 2, 3), minMax.m_Min);
    EXPECT_EQ(Vector3f(1, 2, 3), minMax.m_Max);
}

TEST(AABB, CalculateSqrDistance)
{
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 2, 3));
    struct Case
    {
        Vector3f point;
        float expected;
    };
    // The excess on the three axes is squared and added, without a root: (2, 4, 6) lies 1, 2 and 3
    // beyond the faces, so 14.
    const Case cases[] = {
        {Vector3f(0, 0, 0), 0.0f},
        {Vector3f(1, -2, 3), 0.0f},   // corner
        {Vector3f(3, 0, 0), 4.0f},
        {Vector3f(-3, 0, 0), 4.0f},
        {Vector3f(0, 0, -5), 4.0f},
        {Vector3f(2, 4, 6), 1.0f + 4.0f + 9.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, CalculateSqrDistance(c.point, box));
}

TEST(MinMaxAABB, ValidityAndCombine)
{
    MinMaxAABB invalid;
    EXPECT_FALSE(invalid.IsValid());
    // One corner with all three components at its empty infinity is enough to make the box
    // invalid, even when the other corner is finite.
    EXPECT_FALSE(MinMaxAABB(Vector3f(kInf, kInf, kInf), Vector3f(1, 1, 1)).IsValid());
    EXPECT_FALSE(MinMaxAABB(Vector3f(0, 0, 0), Vector3f(-kInf, -kInf, -kInf)).IsValid());
    // Validity is no check that min lies below max: this box is inverted on all three axes, yet
    // min.y = 0 and max.z = 0 keep it valid.
    EXPECT_TRUE(MinMaxAABB(Vector3f(kInf, 0, kInf), Vector3f(-kInf, -kInf, 0)).IsValid()); // only some infinite

    const MinMaxAABB a(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    const MinMaxAABB b(Vector3f(-1, 0.5f, 0.5f), Vector3f(0.5f, 2, 0.5f));

    // An empty box must be neutral on either side, so that a merge can start from one.
    MinMaxAABB result = CombineMinMaxAABB(invalid, a);
    EXPECT_EQ(a.m_Min, result.m_Min);
    EXPECT_EQ(a.m_Max, result.m_Max);
    result = CombineMinMaxAABB(a, invalid);
    EXPECT_EQ(a.m_Min, result.m_Min);
    EXPECT_EQ(a.m_Max, result.m_Max);
    EXPECT_FALSE(CombineMinMaxAABB(invalid, invalid).IsValid());

    result = CombineMinMaxAABB(a, b);
    EXPECT_EQ(Vector3f(-1, 0, 0), result.m_Min);
    EXPECT_EQ(Vector3f(1, 2, 1), result.m_Max);

    // An inverted box still counts with both of its corners.
    const MinMaxAABB inverted(Vector3f(3, 3, 3), Vector3f(-3, 0, 0));
    // On x the result runs from min(0, 3, -3) = -3 to max(1, 3, -3) = 3. Pairing only min with min
    // and max with max would give 0 and 1.
    result = CombineMinMaxAABB(a, inverted);
    EXPECT_EQ(Vector3f(-3, 0, 0), result.m_Min);
    EXPECT_EQ(Vector3f(3, 3, 3), result.m_Max);
}

TEST(AABB, CornerOrders)
{
    const AABB box(Vector3f(10, 20, 30), Vector3f(1, 2, 3));
    Vector3f bits[8];
    // The index is a bit set: bit 0 picks the maximum x, bit 1 the maximum y, bit 2 the maximum z.
    GetAABBCorners(box, bits);
    EXPECT_EQ(Vector3f(9, 18, 27), bits[0]);
    EXPECT_EQ(Vector3f(11, 18, 27), bits[1]);
    EXPECT_EQ(Vector3f(9, 22, 27), bits[2]);
    EXPECT_EQ(Vector3f(9, 18, 33), bits[4]);
    EXPECT_EQ(Vector3f(11, 22, 33), bits[7]);

    Vector3f ring[8];
    // This order walks around the low z face and then the high one, so corners i and i + 4 share
    // an edge along z. Indices 2 and 3, and 6 and 7, are swapped against the bit order.
    GetMinMaxAABBCorners(MinMaxAABB(box), ring);
    const Vector3f expectedRing[8] = {
        Vector3f(9, 18, 27), Vector3f(11, 18, 27), Vector3f(11, 22, 27), Vector3f(9, 22, 27),
        Vector3f(9, 18, 33), Vector3f(11, 18, 33), Vector3f(11, 22, 33), Vector3f(9, 22, 33),
    };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(expectedRing[i], ring[i]) << i;
}

TEST(AABB, Transforms)
{
    const AABB box(Vector3f(1, 0, 0), Vector3f(1, 2, 3));
    const Vector3f position(10, 0, 0);
    const Quaternionf quarterZ = EulerToQuaternion(Vector3f(0, 0, kHalfPI));

    // Rotation comes before translation: the center (1, 0, 0) turns to (0, 1, 0) and then moves to
    // (10, 1, 0). The quarter turn also swaps the x and y extents.
    const AABB turned = TransformAABBByPositionRotation(box, position, quarterZ);
    EXPECT_VECTOR3_NEAR(Vector3f(10, 1, 0), turned.m_Center, 1e-6f);
    EXPECT_VECTOR3_NEAR(Vector3f(2, 1, 3), turned.m_Extent, 1e-6f);
    // The round trip gives the first box back because a quarter turn maps axes onto axes. At a
    // slanted angle the enclosing box would grow both ways.
    const AABB back = InverseTransformAABB(turned, position, quarterZ);
    EXPECT_VECTOR3_NEAR(box.m_Center, back.m_Center, 1e-5f);
    EXPECT_VECTOR3_NEAR(box.m_Extent, back.m_Extent, 1e-5f);

    // A unit cube turned by 45 degrees about z widens by sqrt(2) on x and y.
    const AABB cube(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    const AABB diagonal = TransformAABBByPositionRotation(cube, Vector3f::zero, EulerToQuaternion(Vector3f(0, 0, kPI / 4)));
    EXPECT_VECTOR3_NEAR(Vector3f(std::sqrt(2.0f), std::sqrt(2.0f), 1), diagonal.m_Extent, 1e-6f);

    Matrix4x4f m;
    // The negative z scale mirrors the box, so an extent computed without absolute values would
    // come out wrong here.
    m.SetTRS(Vector3f(3, -4, 5), EulerToQuaternion(Vector3f(0.3f, 1.1f, -0.6f)), Vector3f(2, 0.5f, -1));
    const AABB byMatrix = TransformAABBByMatrix(box, m);
    const AABB byCorners = TransformAABBCorners(box, m);
    EXPECT_VECTOR3_NEAR(byMatrix.m_Center, byCorners.m_Center, 1e-5f);
    EXPECT_VECTOR3_NEAR(byMatrix.m_Extent, byCorners.m_Extent, 1e-5f);
    Vector3f corners[8];
    GetAABBCorners(box, corners);
    // Agreement of the two methods could hide a shared error, so the corners are also transformed
    // one by one and must lie within the result.
    MinMaxAABB reach(byCorners);
    for (const Vector3f& corner : corners)
    {
        const Vector3f p = m.MultiplyPoint3(corner);
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_LE(reach.m_Min[axis], p[axis] + 1e-5f);
            EXPECT_GE(reach.m_Max[axis], p[axis] - 1e-5f);
        }
    }
}
