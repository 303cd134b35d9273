#include "Runtime/Particles/ParticleColors.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Particles/ParticleBuffer.h"

namespace
{
const uint32_t kColorSalt = 1494990940u;
const uint32_t kColorBySpeedSalt = 1089181156u;

// The span index i (keys i and i + 1) holding T, and T clamped to the keys' range.
int FindSpan(const uint16_t* times, int count, uint32_t& time)
{
    time = std::clamp<uint32_t>(time, times[0], times[count - 1]);
    int i = 0;
    while (i + 2 < count && times[i + 1] < time)
        ++i;
    return i;
}

uint32_t SpanFactor(const uint16_t* times, int i, uint32_t time)
{
    uint32_t span = uint32_t(times[i + 1]) - times[i];
    return ((time - times[i]) * 65536u / (span != 0 ? span : 1)) >> 8;
}

// Branch-free form of NormalizedTimeTo16 for the module loops (NaN gives 0 there too).
inline uint32_t TimeTo16(float t)
{
    t = t > 0.0f ? t : 0.0f;
    t = t < 1.0f ? t : 1.0f;
    return uint32_t(t * 65535.0f + 0.5f);
}

// Modulates colors[first, end) by the module colour at each particle's time. The times of a
// chunk of particles come first (timesOf fills them, a loop the compiler vectorises), then
// one loop per state, so a particle costs its span search and integer arithmetic.
template<class TimesOf>
void ModulateByGradient(const MinMaxGradient& gradient, uint32_t salt, const ParticleBuffer& particles, ColorRGBA32* colors,
                        size_t first, size_t end, TimesOf timesOf)
{
    OptimizedGradient max, min;
    gradient.Bake(max, min);
    uint32_t* out = reinterpret_cast<uint32_t*>(colors);
    const uint32_t* seeds = particles.seed.data();
    const int state = gradient.minMaxState;
    if (state != kMMGGradient && state != kMMGRandomBetweenTwoColors && state != kMMGRandomBetweenTwoGradients)
    {
        const uint32_t g = gradient.maxColor.GetUInt32();
        for (size_t i = first; i < end; ++i)
            out[i] = ModulateColor(out[i], g);
        return;
    }
    if (state == kMMGRandomBetweenTwoColors)
    {
        const uint32_t lo = gradient.minColor.GetUInt32(), hi = gradient.maxColor.GetUInt32();
        for (size_t i = first; i < end; ++i)
            out[i] = ModulateColor(out[i], PackedLerp(lo, hi, ParticleRandomGenerator(seeds[i], salt).GetByte()));
        return;
    }
    enum { kChunk = 256 };
    uint32_t times[kChunk];
    for (size_t begin = first; begin < end; begin += kChunk)
    {
        const size_t n = std::min<size_t>(kChunk, end - begin);
        timesOf(begin, n, times);
        if (state == kMMGGradient)
        {
            for (size_t k = 0; k < n; ++k)
                out[begin + k] = ModulateColor(out[begin + k], EvaluateGradientBaked(max, times[k]));
        }
        else
        {
            for (size_t k = 0; k < n; ++k)
            {
                const uint32_t r = ParticleRandomGenerator(seeds[begin + k], salt).GetByte();
                const uint32_t g = PackedLerp(EvaluateGradientBaked(min, times[k]), EvaluateGradientBaked(max, times[k]), r);
                out[begin + k] = ModulateColor(out[begin + k], g);
            }
        }
    }
}
} // namespace

uint32_t EvaluateGradientDirect(const Gradient& gradient, uint32_t time, bool roundAlphaUp)
{
    int colorCount = std::min<int>(gradient.m_NumColorKeys, Gradient::kMaxKeys);
    int alphaCount = std::min<int>(gradient.m_NumAlphaKeys, Gradient::kMaxKeys);
    uint32_t color = 0x00FFFFFFu;
    if (colorCount >= 2)
    {
        uint32_t t = time;
        int i = FindSpan(gradient.m_ColorTimes, colorCount, t);
        uint32_t f = SpanFactor(gradient.m_ColorTimes, i, t);
        color = PackedLerp(gradient.m_Keys[i].GetUInt32(), gradient.m_Keys[i + 1].GetUInt32(), f) & 0x00FFFFFFu;
    }
    uint32_t alpha = 255;
    if (alphaCount >= 2)
    {
        uint32_t t = time;
        int i = FindSpan(gradient.m_AlphaTimes, alphaCount, t);
        int32_t f = int32_t(SpanFactor(gradient.m_AlphaTimes, i, t));
        int32_t a0 = gradient.m_Keys[i].a, a1 = gradient.m_Keys[i + 1].a;
        if (roundAlphaUp)
            alpha = uint32_t(a0 - (((a0 - a1) * f + 255) >> 8));
        else
            alpha = uint32_t(a0 + (a1 - a0) * f / 256);
        alpha &= 0xFFu;
    }
    return color | alpha << 24;
}

MinMaxGradient::MinMaxGradient()
    : minColor(255, 255, 255, 255), maxColor(255, 255, 255, 255), minMaxState(kMMGColor)
{
}

ColorRGBA32 MinMaxGradient::Evaluate(float t, uint32_t r, bool roundAlphaUp) const
{
    uint32_t time = NormalizedTimeTo16(t);
    switch (minMaxState)
    {
    case kMMGGradient:
        return ColorRGBA32(EvaluateGradientDirect(maxGradient, time, roundAlphaUp));
    case kMMGRandomBetweenTwoColors:
        return ColorRGBA32(PackedLerp(minColor.GetUInt32(), maxColor.GetUInt32(), r));
    case kMMGRandomBetweenTwoGradients:
        return ColorRGBA32(PackedLerp(EvaluateGradientDirect(minGradient, time), EvaluateGradientDirect(maxGradient, time), r));
    default:
        return maxColor;
    }
}

void MinMaxGradient::Bake(OptimizedGradient& max, OptimizedGradient& min) const
{
    maxGradient.BuildOptimizedGradient(max);
    min.count = 0;
    if (minMaxState == kMMGRandomBetweenTwoGradients)
        minGradient.BuildOptimizedGradient(min);
}

void ColorModule::Update(const ParticleBuffer& particles, ColorRGBA32* colors, size_t first, size_t end) const
{
    const float* start = particles.startLifetime.data();
    const float* left = particles.lifetime.data();
    ModulateByGradient(gradient, kColorSalt, particles, colors, first, end, [&](size_t begin, size_t n, uint32_t* times) {
        for (size_t k = 0; k < n; ++k)
        {
            const float s = start[begin + k];
            // Not above 0: age 1 (the lifetime's own clamp lets a 0 through).
            const float age = s > 0.0f ? (s - left[begin + k]) / (s > 0.0f ? s : 1.0f) : 1.0f;
            times[k] = TimeTo16(age);
        }
    });
}

void ColorBySpeedModule::CheckConsistency()
{
    range.x = std::min(range.x, range.y - 0.001f);
    // Far from zero, y - 0.001 rounds back to y: keep the span positive.
    if (!(range.x < range.y) && std::isfinite(range.y))
        range.x = std::nextafter(range.y, -INFINITY);
}

void ColorBySpeedModule::Update(const ParticleBuffer& particles, ColorRGBA32* colors, size_t first, size_t end) const
{
    const std::pair<float, float> scaleOffset = SpeedRangeToScaleOffset(range.x, range.y);
    const Vector3f* velocity = particles.velocity.data();
    const Vector3f* animated = particles.animatedVelocity.data();
    ModulateByGradient(gradient, kColorBySpeedSalt, particles, colors, first, end, [&](size_t begin, size_t n, uint32_t* times) {
        for (size_t k = 0; k < n; ++k)
        {
            const float speed = Magnitude(velocity[begin + k] + animated[begin + k]);
            times[k] = TimeTo16(speed * scaleOffset.first + scaleOffset.second);
        }
    });
}
