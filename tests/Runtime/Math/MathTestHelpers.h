/*
 * Gives the maths tests comparisons that tolerate rounding and, on failure, name the values that
 * differ. It also builds a matrix from rows written in reading order, whatever the storage order.
 */
#pragma once
// Component-wise comparisons for the maths value types, shared by the maths and geometry tests.
#include <gtest/gtest.h>
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

// Both vectors are copied first, so each argument expression runs once; tolerance is pasted into
// three checks. The do/while wrapper makes the macro a single statement.
#define EXPECT_VECTOR3_NEAR(expected, actual, tolerance)         \
    do {                                                          \
        const Vector3f expectedValue_ = (expected);               \
        const Vector3f actualValue_ = (actual);                   \
        EXPECT_NEAR(expectedValue_.x, actualValue_.x, tolerance); \
        EXPECT_NEAR(expectedValue_.y, actualValue_.y, tolerance); \
        EXPECT_NEAR(expectedValue_.z, actualValue_.z, tolerance); \
    } while (0)

// q and -q are the same rotation.
inline ::testing::AssertionResult SameRotation(const Quaternionf& a, const Quaternionf& b, float tolerance)
{
    // For unit quaternions the dot product is the cosine of half the angle between the rotations,
    // and its absolute value ignores the sign of q. The tolerance applies to that cosine: 1e-5
    // allows about 0.009 radians.
    const float d = std::fabs(Dot(a, b));
    if (d > 1.0f - tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs ("
                                         << b.x << ", " << b.y << ", " << b.z << ", " << b.w << "), |dot| " << d;
}

inline ::testing::AssertionResult MatricesNear(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance)
{
    for (int i = 0; i < 16; ++i)
    {
        // Written as a negated <= so that a NaN difference counts as a failure. Storage is column
        // by column: element 13 is row 1, column 3.
        if (!(std::fabs(a.m_Data[i] - b.m_Data[i]) <= tolerance))
            return ::testing::AssertionFailure() << "element " << i << " (row " << i % 4 << ", column " << i / 4
                                                 << "): " << a.m_Data[i] << " vs " << b.m_Data[i];
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult MatricesNear(const Matrix3x3f& a, const Matrix3x3f& b, float tolerance)
{
    for (int i = 0; i < 9; ++i)
    {
        // The same NaN rule holds here. Element 5 is row 2, column 1.
        if (!(std::fabs(a.m_Data[i] - b.m_Data[i]) <= tolerance))
            return ::testing::AssertionFailure() << "element " << i << " (row " << i % 3 << ", column " << i / 3
                                                 << "): " << a.m_Data[i] << " vs " << b.m_Data[i];
    }
    return ::testing::AssertionSuccess();
}

inline Matrix4x4f MatrixFromRows(const float rows[4][4])
{
    // Going through Get keeps the caller free of the storage order: rows[0][3] ends up in
    // m_Data[12].
    Matrix4x4f m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.Get(r, c) = rows[r][c];
    return m;
}
