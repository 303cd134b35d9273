#pragma once
// Single-precision constants shared by the maths code. kTwoPI is the float nearest 2π, the
// value the Euler-angle wrapping adds and subtracts.

const float kPI = 3.14159265358979323846f;
const float kHalfPI = 1.57079632679489661923f;
const float kTwoPI = 6.2831855f;
const float kThreeHalfPI = 4.712389f;
