/*
 * Checks the vector helpers that build perpendicular unit vectors, step or turn one vector towards
 * another, blend directions and normalise extreme lengths. Ordinary inputs have hand-worked
 * results; zero, parallel and opposite inputs pin the fallback each function picks. Where several
 * answers are valid, only properties such as length and perpendicularity are checked, partly
 * through one shared helper.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "tests/Runtime/Math/MathTestHelpers.h"
#include "Runtime/Math/MathConstants.h"

static void ExpectOrthonormal(const Vector3f& u, const Vector3f& v)
{
    EXPECT_NEAR(1.0f, Magnitude(u), 1e-6f);
    EXPECT_NEAR(1.0f, Magnitude(v), 1e-6f);
    EXPECT_NEAR(0.0f, Dot(u, v), 1e-6f);
}

TEST(Vector3, OrthoNormalize)
{
    struct Case
    {
        Vector3f u, v;
        Vector3f expectedU, expectedV;
    };
    // In the first row v loses its part along u, (2, 5, 0) - 2 * (1, 0, 0) = (0, 5, 0), and is
    // then normalised. The parallel rows have nothing left after that step, so a perpendicular
    // vector is chosen; it matches what OrthoNormalVector gives for the same axis.
    const Case cases[] = {
        {Vector3f(3, 0, 0), Vector3f(2, 5, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
        {Vector3f(0, 0, 0), Vector3f(0, 3, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)},    // degenerate u
        {Vector3f(2, 0, 0), Vector3f(-4, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)},   // v parallel to u
        {Vector3f(0, 0, 2), Vector3f(0, 0, 7), Vector3f(0, 0, 1), Vector3f(0, -1, 0)},
    };
    for (const Case& c : cases)
    {
        // OrthoNormalize changes both arguments in place, so it works on copies of the table row.
        Vector3f u = c.u, v = c.v;
        OrthoNormalize(u, v);
        EXPECT_VECTOR3_NEAR(c.expectedU, u, 1e-6f);
        EXPECT_VECTOR3_NEAR(c.expectedV, v, 1e-6f);
    }
    Vector3f u(3, 4, 0.5f), v(1, 1, 1);
    OrthoNormalize(u, v);
    ExpectOrthonormal(u, v);
}

TEST(Vector3, OrthoNormalVector)
{
    EXPECT_VECTOR3_NEAR(Vector3f(0, -1, 0), OrthoNormalVector(Vector3f(0, 0, 1)), 0.0f);
    EXPECT_VECTOR3_NEAR(Vector3f(0, 1, 0), OrthoNormalVector(Vector3f(1, 0, 0)), 0.0f);
    for (const Vector3f& n : {Normalize(Vector3f(1, 2, 3)), Normalize(Vector3f(-3, 1, 0.2f)), Normalize(Vector3f(0.1f, 0.1f, -5))})
        ExpectOrthonormal(n, OrthoNormalVector(n));
}

TEST(Vector3, MoveTowards)
{
    const Vector3f from(1, 1, 1);
    EXPECT_EQ(Vector3f(2, 2, 2), MoveTowards(from, Vector3f(2, 2, 2), 10.0f));
    EXPECT_EQ(Vector3f(4, 1, 1), MoveTowards(from, Vector3f(4, 1, 1), 3.0f)); // exactly the distance
    // The target is 10 away along y, so a step of 2 gives 1 + 2 = 3. A negative step moves away
    // from it, to 1 - 2 = -1.
    EXPECT_VECTOR3_NEAR(Vector3f(1, 3, 1), MoveTowards(from, Vector3f(1, 11, 1), 2.0f), 1e-6f);
    EXPECT_VECTOR3_NEAR(Vector3f(1, -1, 1), MoveTowards(from, Vector3f(1, 11, 1), -2.0f), 1e-6f);
}

TEST(Vector3, RotateTowards)
{
    // With maxRadians 0 only the length changes.
    const Vector3f current(2, 0, 0);
    const Vector3f result = RotateTowards(current, Vector3f(0, 5, 0), 0.0f, 1.0f);
    EXPECT_VECTOR3_NEAR(Vector3f(3, 0, 0), result, 1e-6f);

    // The turn stops at maxRadians; the length moves by at most maxMagnitude, no further than target.
    EXPECT_VECTOR3_NEAR(Vector3f(std::cos(0.5f), std::sin(0.5f), 0) * 2.5f, RotateTowards(current, Vector3f(0, 2.5f, 0), 0.5f, 1.0f), 1e-6f);
    // The quarter turn needed is less than 3 radians, so the direction arrives at y, while the
    // length gets only from 2 to 1.5 on its way to 1.
    EXPECT_VECTOR3_NEAR(Vector3f(0, 1.5f, 0), RotateTowards(current, Vector3f(0, 1, 0), 3.0f, 0.5f), 1e-6f);

    // Opposite directions turn about some perpendicular axis.
    const Vector3f turned = RotateTowards(current, Vector3f(-2, 0, 0), kHalfPI, 0.0f);
    // The axis is left open, so only the kept length and the quarter turn away from x are checked.
    EXPECT_NEAR(2.0f, Magnitude(turned), 1e-6f);
    EXPECT_NEAR(0.0f, turned.x, 1e-6f);

    // Short or nearly parallel vectors move in a straight line.
    EXPECT_VECTOR3_NEAR(Vector3f(0, 0.5f, 0), RotateTowards(Vector3f(0, 0, 0), Vector3f(0, 3, 0), 0.1f, 0.5f), 1e-6f);
    // The difference is (2, 0.002, 0), about 2 long, and a step of 0.5 covers a quarter of it. So
    // y changes although maxRadians is 0.
    EXPECT_VECTOR3_NEAR(Vector3f(2.5f, 0.0005f, 0), RotateTowards(current, Vector3f(4, 0.002f, 0), 0.0f, 0.5f), 1e-6f);
}

TEST(Vector3, SlerpVector)
{
    const float h = std::sqrt(0.5f);
    // Direction and length blend apart: 45 degrees, and halfway from 1 to 2 is 1.5.
    EXPECT_VECTOR3_NEAR(Vector3f(h, h, 0) * 1.5f, SlerpVector(Vector3f(1, 0, 0), Vector3f(0, 2, 0), 0.5f), 1e-6f);
    EXPECT_VECTOR3_NEAR(Vector3f(0, 2, 0), SlerpVector(Vector3f(1, 0, 0), Vector3f(0, 2, 0), 1.0f), 1e-6f);
    // A zero vector or parallel vectors blend linearly.
    EXPECT_VECTOR3_NEAR(Vector3f(0, 1, 0), SlerpVector(Vector3f(0, 0, 0), Vector3f(0, 2, 0), 0.5f), 0.0f);
    EXPECT_VECTOR3_NEAR(Vector3f(2, 0, 0), SlerpVector(Vector3f(1, 0, 0), Vector3f(3, 0, 0), 0.5f), 0.0f);
    // Opposite vectors pass through a perpendicular direction.
    const Vector3f middle = SlerpVector(Vector3f(0, 0, 1), Vector3f(0, 0, -3), 0.5f);
    // The length is halfway between 1 and 3. A straight blend would give (0, 0, -1) instead.
    EXPECT_NEAR(2.0f, Magnitude(middle), 1e-6f);
    EXPECT_NEAR(0.0f, middle.z, 1e-6f);
}

TEST(Vector3, NormalizeRobust)
{
    struct Case
    {
        Vector3f input;
        Vector3f expected;
        float inverseLength;
    };
    const float third = 1.0f / std::sqrt(3.0f);
    const Case cases[] = {
        {Vector3f(0.000001f, 0, 0), Vector3f(0, 1, 0), 0.0f},
        {Vector3f(0, 0, 0), Vector3f(0, 1, 0), 0.0f},
        {Vector3f(3, 0, -4), Vector3f(0.6f, 0, -0.8f), 0.2f},
        {Vector3f(0.000001f, -2, 0.000001f), Vector3f(0, -1, 0), 0.5f},
        {Vector3f(1, -1, 1), Vector3f(third, -third, third), third},
        {Vector3f(3e30f, 4e30f, 0), Vector3f(0.6f, 0.8f, 0), 2e-31f}, // squares would overflow
    };
    for (const Case& c : cases)
    {
        // The start value of -1 makes an output that was never written fail, even in the rows that
        // expect 0.
        float inverseLength = -1.0f;
        EXPECT_VECTOR3_NEAR(c.expected, NormalizeRobust(c.input, inverseLength), 1e-6f);
        // The tolerance scales with the expected value: a fixed 1e-6 would accept 0 for 2e-31, and
        // the rows expecting 0 must match exactly.
        EXPECT_NEAR(c.inverseLength, inverseLength, c.inverseLength * 1e-6f);
    }
}
