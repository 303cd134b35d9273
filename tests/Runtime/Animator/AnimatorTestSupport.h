/*
 * Builds quaternions with the real part in w and compares four-component values one by one, so
 * that a failure names the component.
 */
#pragma once
// What the animator suites share: degrees, rotations by axis and angle and float4 comparisons.
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Animator/AnimatorValueTypes.h"

// The axis must have unit length to give a unit quaternion; 90 degrees about y gives about (0,
// 0.7071, 0, 0.7071).
inline stridex::float4 AxisAngle(float x, float y, float z, float angle)
{
    return {x * std::sin(angle / 2), y * std::sin(angle / 2), z * std::sin(angle / 2), std::cos(angle / 2)};
}

constexpr float kDeg = 3.14159265f / 180.0f;

inline float Degrees(float radians)
{
    return radians / kDeg;
}

// A quaternion and its negation count as different here, although they describe the same rotation.
inline void ExpectNear4(const stridex::float4& expected, const stridex::float4& actual, float tolerance)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
    EXPECT_NEAR(expected.w, actual.w, tolerance);
}
