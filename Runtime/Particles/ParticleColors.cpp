#include "Runtime/Particles/ParticleColors.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Particles/ParticleBuffer.h"

namespace
{
const uint32_t kWhite = 0xFFFFFFFFu;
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

// The module colour of one particle at time t (16-bit) with its seed.
struct ColorSampler
{
    const MinMaxGradient& gradient;
    OptimizedGradient max, min;
    uint32_t salt;

    ColorSampler(const MinMaxGradient& g, uint32_t s) : gradient(g), salt(s) { gradient.Bake(max, min); }

    uint32_t Sample(uint32_t time, uint32_t seed) const
    {
        switch (gradient.minMaxState)
        {
        case kMMGGradient:
            return EvaluateGradientBaked(max, time);
        case kMMGRandomBetweenTwoColors:
            return PackedLerp(gradient.minColor.GetUInt32(), gradient.maxColor.GetUInt32(), ParticleRandomGenerator(seed, salt).GetByte());
        case kMMGRandomBetweenTwoGradients:
            return PackedLerp(EvaluateGradientBaked(min, time), EvaluateGradientBaked(max, time), ParticleRandomGenerator(seed, salt).GetByte());
        default:
            return gradient.maxColor.GetUInt32();
        }
    }
};
} // namespace

uint32_t PackedLerp(uint32_t a, uint32_t b, uint32_t f)
{
    const uint32_t mask = 0x00FF00FFu;
    uint32_t la = a & mask, lb = b & mask;
    uint32_t lo = (la + (((lb - la) * f) >> 8)) & mask;
    uint32_t ha = (a >> 8) & mask, hb = (b >> 8) & mask;
    uint32_t hi = ((ha << 8) + (hb - ha) * f) & (mask << 8);
    return lo | hi;
}

uint32_t ModulateColor(uint32_t c, uint32_t g)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        uint32_t cc = (c >> shift) & 0xFFu, gc = (g >> shift) & 0xFFu;
        out |= ((cc * (gc + 1u)) >> 8) << shift;
    }
    return out;
}

uint32_t NormalizedTimeTo16(float t)
{
    if (!(t > 0.0f))
        return 0;
    if (t > 1.0f)
        return 65535;
    return uint32_t(t * 65535.0f + 0.5f);
}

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

uint32_t EvaluateGradientBaked(const OptimizedGradient& gradient, uint32_t time)
{
    uint32_t count = std::min<uint32_t>(gradient.count, 16);
    if (count < 2)
        return kWhite;
    time = std::clamp(time, gradient.times[0], gradient.times[count - 1]);
    uint32_t i = 0;
    while (i + 2 < count && gradient.times[i + 1] < time)
        ++i;
    uint32_t f = uint32_t((uint64_t(gradient.invLengths[i + 1]) * (time - gradient.times[i])) >> 16);
    return PackedLerp(gradient.colors[i], gradient.colors[i + 1], std::min<uint32_t>(f, 256));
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
    ColorSampler sampler(gradient, kColorSalt);
    for (size_t i = first; i < end; ++i)
    {
        float age = NormalizedAge(particles.startLifetime[i], particles.lifetime[i]);
        uint32_t g = sampler.Sample(NormalizedTimeTo16(age), particles.seed[i]);
        colors[i] = ColorRGBA32(ModulateColor(colors[i].GetUInt32(), g));
    }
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
    ColorSampler sampler(gradient, kColorBySpeedSalt);
    std::pair<float, float> scaleOffset = SpeedRangeToScaleOffset(range.x, range.y);
    for (size_t i = first; i < end; ++i)
    {
        Vector3f v = particles.velocity[i] + particles.animatedVelocity[i];
        float speed = Magnitude(v);
        float t = std::clamp(speed * scaleOffset.first + scaleOffset.second, 0.0f, 1.0f);
        uint32_t g = sampler.Sample(NormalizedTimeTo16(t), particles.seed[i]);
        colors[i] = ColorRGBA32(ModulateColor(colors[i].GetUInt32(), g));
    }
}
