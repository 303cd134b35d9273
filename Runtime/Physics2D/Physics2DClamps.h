#pragma once
// The clamp every 2D field takes when it is loaded and applied. A NaN passes any comparison and
// would reach the solver (every body NaN, reset each step): it takes the field's default.
#include <cmath>

inline float ClampOrDefault(float value, float lower, float upper, float fallback)
{
    if (std::isnan(value))
        return fallback;
    return value < lower ? lower : (value > upper ? upper : value);
}

// The single-precision value of pi / 180: the 2D fields store angles in degrees, the solver
// takes radians.
inline constexpr float kDegreesToRadians = 0.017453292f;
// The largest magnitude the 2D bodies' and joints' fields are clamped to.
inline constexpr float kLargest = 1000000.0f;
