#include <gtest/gtest.h>
#include <cmath>
#include <set>
#include <tuple>
#include "tests/Runtime/Math/MathTestHelpers.h"
#include "Runtime/Geometry/BoundingUtils.h"

static void BoxCornersRing(const Vector3f& min, const Vector3f& max, Vector3f out[8])
{
    GetMinMaxAABBCorners(MinMaxAABB(min, max), out);
}

static void ExpectSphereHoldsCorners(const Vector3f corners[8], const Vector3f& center, float radius)
{
    for (int i = 0; i < 8; ++i)
        EXPECT_LE(Magnitude(corners[i] - center), radius * (1.0f + 1e-6f)) << "corner " << i;
}

TEST(Frustum, ExtractFrustumCorners)
{
    Matrix4x4f ortho, inverse;
    ortho.SetOrtho(-2.0f, 4.0f, -1.0f, 3.0f, 1.0f, 9.0f);
    ASSERT_TRUE(InvertMatrix4x4Full(ortho, inverse));
    Vector3f corners[8];
    ExtractFrustumCorners(inverse, corners);
    Vector3f expected[8];
    BoxCornersRing(Vector3f(-2, -1, -1), Vector3f(4, 3, -9), expected); // near plane z = -1 first
    for (int i = 0; i < 8; ++i)
        EXPECT_VECTOR3_NEAR(expected[i], corners[i], 1e-5f);

    Matrix4x4f perspective;
    perspective.SetPerspective(90.0f, 2.0f, 1.0f, 10.0f);
    ASSERT_TRUE(InvertMatrix4x4Full(perspective, inverse));
    ExtractFrustumCorners(inverse, corners);
    EXPECT_VECTOR3_NEAR(Vector3f(-2, -1, -1), corners[0], 1e-5f);
    EXPECT_VECTOR3_NEAR(Vector3f(2, 1, -1), corners[2], 1e-5f);
    EXPECT_VECTOR3_NEAR(Vector3f(20, -10, -10), corners[5], 1e-4f);
    EXPECT_VECTOR3_NEAR(Vector3f(-20, 10, -10), corners[7], 1e-4f);

    // w of 0 collapses a corner to the origin instead of dividing by it.
    Matrix4x4f flat = Matrix4x4f::identity;
    flat.Get(3, 3) = 0.0f;
    flat.Get(0, 3) = 5.0f;
    ExtractFrustumCorners(flat, corners);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Vector3f(0, 0, 0), corners[i]);
}

TEST(Frustum, InterpolateFrustumCorners)
{
    Vector3f corners[8];
    BoxCornersRing(Vector3f(-1, -1, 0), Vector3f(1, 1, 8), corners);
    Vector3f out[8];
    InterpolateFrustumCorners(corners, out, 0.0f, 1.0f);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(corners[i], out[i]);

    InterpolateFrustumCorners(corners, out, 0.25f, 0.5f);
    EXPECT_EQ(Vector3f(-1, -1, 2), out[0]);
    EXPECT_EQ(Vector3f(1, 1, 4), out[6]);

    InterpolateFrustumCorners(corners, corners, 0.25f, 0.5f); // in place
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(out[i], corners[i]);
}

TEST(Frustum, CalculateSpotLightPyramid)
{
    Matrix4x4f lightToWorld;
    lightToWorld.SetTranslate(Vector3f(1, 2, 3));
    Vector3f pyramid[5];
    CalculateSpotLightPyramid(lightToWorld, pyramid, 10.0f, 2.0f);
    EXPECT_EQ(Vector3f(1, 2, 3), pyramid[0]);
    EXPECT_EQ(Vector3f(-4, -3, 13), pyramid[1]);
    EXPECT_EQ(Vector3f(6, -3, 13), pyramid[2]);
    EXPECT_EQ(Vector3f(6, 7, 13), pyramid[3]);
    EXPECT_EQ(Vector3f(-4, 7, 13), pyramid[4]);
}

TEST(Frustum, BoundingSphereOfCorners)
{
    // A cube: neither diameter candidate holds the others, so the circumsphere is used.
    Vector3f cube[8];
    BoxCornersRing(Vector3f(-1, -1, -1), Vector3f(1, 1, 1), cube);
    Vector3f center;
    float radius;
    CalculateBoundingSphereOfCorners(cube, center, radius);
    EXPECT_VECTOR3_NEAR(Vector3f(0, 0, 0), center, 1e-6f);
    EXPECT_NEAR(std::sqrt(3.0f), radius, 1e-6f);

    // A short wide slice: the far face's diagonal is the diameter.
    Matrix4x4f perspective, inverse;
    perspective.SetPerspective(90.0f, 1.0f, 0.1f, 1.0f);
    ASSERT_TRUE(InvertMatrix4x4Full(perspective, inverse));
    Vector3f slice[8];
    ExtractFrustumCorners(inverse, slice);
    CalculateBoundingSphereOfCorners(slice, center, radius);
    EXPECT_VECTOR3_NEAR(Vector3f(0, 0, -1), center, 1e-5f);
    EXPECT_NEAR(std::sqrt(2.0f), radius, 1e-5f);
    ExpectSphereHoldsCorners(slice, center, radius);

    // Skewed and degenerate sets still get a sphere that holds every corner.
    Vector3f skewed[8];
    BoxCornersRing(Vector3f(0, 0, 0), Vector3f(1, 1, 1), skewed);
    skewed[1] = Vector3f(6, -1, 0);
    skewed[2] = Vector3f(6, 3, 0);
    CalculateBoundingSphereOfCorners(skewed, center, radius);
    ExpectSphereHoldsCorners(skewed, center, radius);

    Vector3f flat[8];
    BoxCornersRing(Vector3f(-1, -2, 4), Vector3f(1, 2, 4), flat); // no depth: 0, 3, 5, 7 coplanar
    CalculateBoundingSphereOfCorners(flat, center, radius);
    EXPECT_TRUE(std::isfinite(radius));
    ExpectSphereHoldsCorners(flat, center, radius);
}

TEST(Frustum, CalculateCircumsphere)
{
    const Vector3f points[4] = {Vector3f(3, 0, 0), Vector3f(-1, 0, 0), Vector3f(1, 2, 0), Vector3f(1, 0, 2)};
    Vector3f center;
    float radius;
    ASSERT_TRUE(CalculateCircumsphere(points, center, radius));
    EXPECT_VECTOR3_NEAR(Vector3f(1, 0, 0), center, 1e-6f);
    EXPECT_NEAR(2.0f, radius, 1e-6f);

    const Vector3f coplanar[4] = {Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(0, 1, 1), Vector3f(1, 1, 1)};
    EXPECT_FALSE(CalculateCircumsphere(coplanar, center, radius));
    EXPECT_EQ(Vector3f(0, 0, 0), center);
    EXPECT_EQ(0.0f, radius);
}

TEST(Frustum, CalculatePolygonsScreenRect)
{
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, 1.0f, 100.0f);
    const Plane inFrontOfNear(0, 0, -1, -1); // z <= -1

    // A square at z = -2 spans half the screen.
    const Vector3f square[4] = {Vector3f(-1, -1, -2), Vector3f(1, -1, -2), Vector3f(1, 1, -2), Vector3f(-1, 1, -2)};
    const uint8_t squareCount[1] = {4};
    MinMaxAABB rect;
    CalculatePolygonsScreenRect(square, squareCount, 1, inFrontOfNear, projection, rect);
    EXPECT_VECTOR3_NEAR(Vector3f(-0.5f, -0.5f, rect.m_Min.z), rect.m_Min, 1e-6f);
    EXPECT_VECTOR3_NEAR(Vector3f(0.5f, 0.5f, rect.m_Max.z), rect.m_Max, 1e-6f);

    // A wide triangle crossing the near plane and one behind the camera: the clipped part
    // reaches beyond the screen and is clamped on x and y only.
    const Vector3f polygons[6] = {
        Vector3f(-10, 0, -3), Vector3f(10, 0, -3), Vector3f(0, 0.5f, 5),
        Vector3f(-1, -1, 2), Vector3f(1, -1, 2), Vector3f(0, 1, 2),
    };
    const uint8_t counts[2] = {3, 3};
    MinMaxAABB wide;
    CalculatePolygonsScreenRect(polygons, counts, 2, inFrontOfNear, projection, wide);
    EXPECT_EQ(-1.0f, wide.m_Min.x);
    EXPECT_EQ(1.0f, wide.m_Max.x);
    EXPECT_EQ(0.0f, wide.m_Min.y);
    EXPECT_GT(wide.m_Max.y, 0.0f);
    EXPECT_LT(wide.m_Max.y, 1.0f);

    // Nothing in front of the camera leaves the rectangle invalid.
    MinMaxAABB empty;
    CalculatePolygonsScreenRect(polygons + 3, counts, 1, inFrontOfNear, projection, empty);
    EXPECT_FALSE(empty.IsValid());
}

TEST(Frustum, ShadowHullPoints)
{
    const MinMaxAABB bounds(Vector3f(-1, -1, -1), Vector3f(1, 1, 1));
    const Vector3f lightDirection(0, -1, 0); // light shines downwards: rays to it go up
    Vector3f points[kShadowHullMaxPoints];
    int count = -1;

    // A frustum inside the box keeps its six faces; each point is paired with where the way to
    // the light leaves the box (the top face). Every clip starts a polygon at its vertex 1, so
    // after six planes the first face (0, 1, 2, 3) starts at corner 2.
    Vector3f inside[8];
    BoxCornersRing(Vector3f(-0.5f, -0.5f, -0.5f), Vector3f(0.5f, 0.5f, 0.5f), inside);
    ASSERT_TRUE(CalculateShadowHullPoints(inside, lightDirection, bounds, points, kShadowHullMaxPoints, count));
    ASSERT_EQ(48, count);
    EXPECT_EQ(inside[2], points[0]);
    EXPECT_VECTOR3_NEAR(Vector3f(inside[2].x, 1, inside[2].z), points[1], 1e-6f);
    EXPECT_EQ(inside[3], points[2]);
    EXPECT_EQ(inside[0], points[4]);

    // Too little room is refused rather than overrun.
    EXPECT_FALSE(CalculateShadowHullPoints(inside, lightDirection, bounds, points, 47, count));
    EXPECT_EQ(0, count);

    // A frustum outside the box leaves nothing.
    Vector3f outside[8];
    BoxCornersRing(Vector3f(3, 3, 3), Vector3f(4, 4, 4), outside);
    ASSERT_TRUE(CalculateShadowHullPoints(outside, lightDirection, bounds, points, kShadowHullMaxPoints, count));
    EXPECT_EQ(0, count);

    // Overlapping [0, 2]^3 with [-1, 1]^3 leaves the cube [0, 1]^3, closed by the cut faces.
    Vector3f overlapping[8];
    BoxCornersRing(Vector3f(0, 0, 0), Vector3f(2, 2, 2), overlapping);
    ASSERT_TRUE(CalculateShadowHullPoints(overlapping, lightDirection, bounds, points, kShadowHullMaxPoints, count));
    ASSERT_GT(count, 0);
    std::set<std::tuple<float, float, float>> distinct;
    for (int i = 0; i < count; ++i)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_GE(points[i][axis], -1e-6f);
            EXPECT_LE(points[i][axis], 1.0f + 1e-6f);
        }
        distinct.insert(std::make_tuple(points[i].x, points[i].y, points[i].z));
    }
    Vector3f expectedCorners[8];
    BoxCornersRing(Vector3f(0, 0, 0), Vector3f(1, 1, 1), expectedCorners);
    for (const Vector3f& corner : expectedCorners)
        EXPECT_EQ(1u, distinct.count(std::make_tuple(corner.x, corner.y, corner.z))) << corner.x << " " << corner.y << " " << corner.z;
}
