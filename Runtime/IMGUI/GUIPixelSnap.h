#pragma once
// Pixel snapping of GUI coordinates: floor(v + 0.5) rounding halves up. Without SSE4.1 a
// scalar floor costs a range check and two conversions each; a rect's four edges (or a
// text's origin) are snapped together in one register for about the price of one.
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

inline float GUISnapToPixel(float v)
{
    return std::floor(v + 0.5f);
}

// out[i] = GUISnapToPixel(in[i]) for four values, bit for bit (NaN, infinities and values of
// 2^23 and above pass as they are, as they do through floor).
#if defined(__SSE2__)
inline __m128 GUISnapToPixelsInRegister(__m128 in)
{
    const __m128 v = _mm_add_ps(in, _mm_set1_ps(0.5f));
    const __m128 truncated = _mm_cvtepi32_ps(_mm_cvttps_epi32(v));
    // Truncation rounds negative values up: one less where it went above.
    const __m128 floored = _mm_sub_ps(truncated, _mm_and_ps(_mm_cmpgt_ps(truncated, v), _mm_set1_ps(1.0f)));
    // Whole already (or NaN), where the integer conversion would not hold the value. v is never
    // -0 (a sum with +0.5 is not), so the floored lanes need no sign kept.
    const __m128 whole = _mm_cmpnlt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), v), _mm_set1_ps(8388608.0f));
    return _mm_or_ps(_mm_and_ps(whole, v), _mm_andnot_ps(whole, floored));
}
#endif

inline void GUISnapToPixels4(const float in[4], float out[4])
{
#if defined(__SSE2__)
    // Gathered lane by lane: callers mostly pass an array just written one float at a time,
    // which a single wide load would have to wait for.
    _mm_storeu_ps(out, GUISnapToPixelsInRegister(_mm_setr_ps(in[0], in[1], in[2], in[3])));
#else
    for (int i = 0; i < 4; ++i)
        out[i] = GUISnapToPixel(in[i]);
#endif
}
