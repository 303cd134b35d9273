/*
 * Checks the conversions between Euler angles, quaternions and 3x3 matrices, and the look,
 * from-to, slerp and distance functions beside them. Some tests take a value there and back;
 * others rotate a known vector and compare where it lands, because q and -q are the same rotation
 * and components alone can mislead. The rotation order is checked against axis-angle matrices and
 * half-angle sines. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "tests/Runtime/Math/MathTestHelpers.h"
#include "Runtime/Math/MathConstants.h"

// Rotates v through an axis-angle matrix, which gives the Euler order test a reference that does
// not pass through EulerToQuaternion.
static Vector3f RotateAbout(const Vector3f& axis, float angle, const Vector3f& v)
{
    Matrix3x3f m;
    m.SetAxisAngle(axis, angle);
    return m.MultiplyVector3(v);
}

TEST(Quaternion, EulerRoundTrips)
{
    struct Case
    {
        Vector3f euler;
        Vector3f expected;
    };
    // Negative angles come back wrapped into 0 to 2π, so -0.1 returns as about 6.183. The x values
    // stay within a quarter turn of zero (5.0 is the same turn as about -1.283); past that, other
    // angles describe the same rotation and the input would not be recovered.
    const Case cases[] = {
        {Vector3f(0.1f, 0.2f, 0.3f), Vector3f(0.1f, 0.2f, 0.3f)},
        {Vector3f(-0.1f, 0.0f, 0.0f), Vector3f(kTwoPI - 0.1f, 0.0f, 0.0f)},
        {Vector3f(-0.1f, -0.2f, -0.3f), Vector3f(kTwoPI - 0.1f, kTwoPI - 0.2f, kTwoPI - 0.3f)},
        {Vector3f(1.5f, 3.0f, 6.0f), Vector3f(1.5f, 3.0f, 6.0f)},
        {Vector3f(5.0f, 4.0f, 2.5f), Vector3f(5.0f, 4.0f, 2.5f)},
        {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        const Quaternionf q = EulerToQuaternion(c.euler);
        EXPECT_NEAR(1.0f, Magnitude(q), 1e-6f);
        EXPECT_VECTOR3_NEAR(c.expected, QuaternionToEuler(q), 2e-5f);
    }
}

TEST(Quaternion, EulerOrderIsZThenXThenY)
{
    const Vector3f euler(0.7f, -1.2f, 2.1f);
    const Quaternionf q = EulerToQuaternion(euler);
    const Vector3f v(1.0f, 2.0f, 3.0f);
    const Vector3f expected = RotateAbout(Vector3f::yAxis, euler.y, RotateAbout(Vector3f::xAxis, euler.x, RotateAbout(Vector3f::zAxis, euler.z, v)));
    EXPECT_VECTOR3_NEAR(expected, RotateVectorByQuat(q, v), 1e-5f);

    const float h = 0.5f;
    const Quaternionf qx(std::sin(euler.x * h), 0, 0, std::cos(euler.x * h));
    const Quaternionf qy(0, std::sin(euler.y * h), 0, std::cos(euler.y * h));
    const Quaternionf qz(0, 0, std::sin(euler.z * h), std::cos(euler.z * h));
    // The rightmost factor acts first, so this is the z, x, y order again. Comparing components
    // also fixes the sign, which the rotated vector cannot show: q and -q move it alike.
    const Quaternionf product = qy * qx * qz;
    EXPECT_NEAR(product.x, q.x, 1e-6f);
    EXPECT_NEAR(product.y, q.y, 1e-6f);
    EXPECT_NEAR(product.z, q.z, 1e-6f);
    EXPECT_NEAR(product.w, q.w, 1e-6f);
}

TEST(Quaternion, MatrixToEulerGimbalCasesAndWrapping)
{
    Matrix3x3f m;
    Vector3f euler;

    m.SetAxisAngle(Vector3f::xAxis, kHalfPI);
    EXPECT_FALSE(MatrixToEuler(m, euler));
    // With x at a quarter turn, y and z turn about the same line and their split is arbitrary,
    // which the false result reports. Here z is expected to be exactly 0.
    EXPECT_EQ(kHalfPI, euler.x);
    EXPECT_EQ(0.0f, euler.z);

    m.SetAxisAngle(Vector3f::xAxis, -kHalfPI);
    EXPECT_FALSE(MatrixToEuler(m, euler));
    // -π/2 wraps to 3π/2, about 4.712389.
    EXPECT_EQ(4.712389f, euler.x);

    // Just below zero is left alone rather than wrapped to almost 2π.
    m.SetAxisAngle(Vector3f::xAxis, -0.00005f);
    EXPECT_TRUE(MatrixToEuler(m, euler));
    EXPECT_NEAR(-0.00005f, euler.x, 1e-9f);

    // In the gimbal cases the angles still describe the same rotation.
    for (const Vector3f& input : {Vector3f(kHalfPI, 0.3f, 0.2f), Vector3f(4.712389f, 0.3f, 0.2f), Vector3f(kHalfPI, -2.0f, 1.0f)})
    {
        const Quaternionf q = EulerToQuaternion(input);
        // The recovered y and z may differ from the input, so the rotations are compared and not
        // the angles.
        EXPECT_TRUE(SameRotation(q, EulerToQuaternion(QuaternionToEuler(q)), 1e-6f));
    }
}

TEST(Quaternion, MatrixToQuaternionCoversEveryBranch)
{
    // Half turns about x, y and z start from each diagonal element; the others go by the trace.
    const Vector3f axes[] = {Vector3f::xAxis, Vector3f::yAxis, Vector3f::zAxis, Normalize(Vector3f(1, 1, 1)), Normalize(Vector3f(-2, 1, 0.5f))};
    const float angles[] = {kPI, 0.5f, 2.5f, 3.1f};
    for (const Vector3f& axis : axes)
    {
        for (float angle : angles)
        {
            Matrix3x3f m;
            // The trace of this matrix is 1 + 2cos(angle): about 2.755 at 0.5, but -1 at a half
            // turn, where w is 0 and cannot serve as a divisor.
            m.SetAxisAngle(axis, angle);
            const Quaternionf q = MatrixToQuaternion(m);
            EXPECT_NEAR(1.0f, Magnitude(q), 1e-6f);
            Matrix3x3f back;
            QuaternionToMatrix3x3(q, back);
            EXPECT_TRUE(MatricesNear(m, back, 1e-5f)) << axis.x << " " << axis.y << " " << axis.z << " angle " << angle;
        }
    }
}

TEST(Quaternion, LookRotation)
{
    Quaternionf q = Quaternionf::identity;
    ASSERT_TRUE(LookRotationToQuaternion(Vector3f(3, 0, 0), Vector3f::yAxis, q));
    EXPECT_VECTOR3_NEAR(Vector3f::xAxis, RotateVectorByQuat(q, Vector3f::zAxis), 1e-6f);
    EXPECT_VECTOR3_NEAR(Vector3f::yAxis, RotateVectorByQuat(q, Vector3f::yAxis), 1e-6f);

    Matrix3x3f m;
    // Up need not be perpendicular to forward: their dot product here is 2 - 0.6 = 1.4. The third
    // column is where local z goes, so it must equal the normalised forward.
    ASSERT_TRUE(LookRotationToMatrix(Vector3f(1, 2, -3), Vector3f(0, 1, 0.2f), m));
    EXPECT_VECTOR3_NEAR(Normalize(Vector3f(1, 2, -3)), Vector3f(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2)), 1e-6f);

    // Degenerate input: identity matrix, quaternion untouched.
    const Quaternionf untouched(0.5f, 0.5f, 0.5f, 0.5f);
    // Comparisons with NaN are false, so a check of the form length < limit would not catch it.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vector3f failing[][2] = {
        {Vector3f(0, 2, 0), Vector3f(0, 1, 0)},  // forward parallel to up
        {Vector3f(0, 0, 1e-6f), Vector3f(0, 1, 0)}, // forward too short
        {Vector3f(1, 0, 0), Vector3f(0, 0, 0)},  // no up
        {Vector3f(nan, 0, 1), Vector3f(0, 1, 0)},
        {Vector3f(0, 0, 1), Vector3f(nan, 1, 0)},
    };
    for (const auto& input : failing)
    {
        // Starting from a scale of 5 proves that a failed call writes the identity and does not
        // just leave m alone.
        m.SetScale(Vector3f(5, 5, 5));
        EXPECT_FALSE(LookRotationToMatrix(input[0], input[1], m));
        EXPECT_TRUE(MatricesNear(Matrix3x3f::identity, m, 0.0f));
        q = untouched;
        EXPECT_FALSE(LookRotationToQuaternion(input[0], input[1], q));
        EXPECT_EQ(untouched, q);
    }
}

TEST(Quaternion, FromToQuaternion)
{
    EXPECT_EQ(Quaternionf::identity, FromToQuaternion(Vector3f(0, 0, 0), Vector3f(1, 0, 0)));
    EXPECT_EQ(Quaternionf::identity, FromToQuaternion(Vector3f(1, 0, 0), Vector3f(0, 9e-6f, 0)));

    // The last two pairs are opposite, where the cross product is zero and gives no axis. Any
    // perpendicular axis is valid, so only the landing direction is checked.
    const Vector3f pairs[][2] = {
        {Vector3f(1, 0, 0), Vector3f(0, 2, 0)},
        {Vector3f(3, -1, 2), Vector3f(-0.5f, 4, 1)},
        {Vector3f(0, 0, 5), Vector3f(0, 0, -1)},
        {Vector3f(1, 2, 3), Vector3f(-2, -4, -6)},
    };
    for (const auto& pair : pairs)
    {
        const Quaternionf q = FromToQuaternion(pair[0], pair[1]);
        EXPECT_VECTOR3_NEAR(Normalize(pair[1]), RotateVectorByQuat(q, Normalize(pair[0])), 1e-5f);
    }
}

TEST(Quaternion, Slerp)
{
    const Quaternionf q = EulerToQuaternion(Vector3f(0.3f, 1.0f, -0.4f));
    // The dot product of q and -q is -1. Unless one end is flipped, the midpoint would be the zero
    // quaternion.
    const Quaternionf halfway = Slerp(q, -q, 0.5f);
    EXPECT_NEAR(q.x, halfway.x, 1e-6f);
    EXPECT_NEAR(q.y, halfway.y, 1e-6f);
    EXPECT_NEAR(q.z, halfway.z, 1e-6f);
    EXPECT_NEAR(q.w, halfway.w, 1e-6f);

    // Along the sine path the angle grows in proportion to t, also beyond 1 (t is not clamped).
    const Quaternionf a = Quaternionf::identity;
    const Quaternionf b = EulerToQuaternion(Vector3f(0, kHalfPI, 0));
    for (float t : {0.0f, 0.3f, 0.5f, 1.0f, 1.5f})
    {
        const Quaternionf s = Slerp(a, b, t);
        EXPECT_NEAR(1.0f, Magnitude(s), 1e-6f);
        // At t = 1.5 the angle is 2.356 radians, still below π, so the distance does not fold
        // back.
        EXPECT_NEAR(t * kHalfPI, AngularDistance(a, s), 1e-4f) << t;
    }

    // At a cosine of exactly 0.95 the normalised linear blend is used.
    const Quaternionf close(std::sqrt(1.0f - 0.95f * 0.95f), 0.0f, 0.0f, 0.95f);
    // This must hold exactly, or the next call would not test the boundary itself.
    ASSERT_EQ(0.95f, Dot(a, close));
    const Quaternionf blended = Slerp(a, close, 0.25f);
    EXPECT_EQ(Normalize(a + (close - a) * 0.25f), blended);
}

TEST(Quaternion, AngularDistance)
{
    EXPECT_NEAR(kHalfPI, AngularDistance(Quaternionf::identity, EulerToQuaternion(Vector3f(0, kHalfPI, 0))), 1e-6f);
    const Quaternionf q = EulerToQuaternion(Vector3f(1, 2, 3));
    // The tolerance is wide because an angle got from a dot product is coarse near 1: a dot of 1 -
    // 6e-8 already stands for about 7e-4 radians.
    EXPECT_NEAR(0.0f, AngularDistance(q, -q), 1e-3f);
    // A product slightly above 1 from rounding gives 0, not NaN.
    const Quaternionf long1(0.0f, 0.0f, 0.0f, 1.0000001f);
    EXPECT_EQ(0.0f, AngularDistance(long1, long1));
}
