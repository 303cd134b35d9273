#pragma once
// Particle colours: MinMaxGradient (a colour, a gradient, or a random pick between two) and the
// two draw-time colour modules. All arithmetic is on packed 8-bit channels in fixed point;
// gradient times are 16-bit (65535 = 1).
#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Particles/ParticleCurves.h"

class ParticleBuffer;

enum MinMaxGradientState
{
    kMMGColor = 0,
    kMMGGradient = 1,
    kMMGRandomBetweenTwoColors = 2,
    kMMGRandomBetweenTwoGradients = 3,
};

// a and b lerped by f in 0..256, channel by channel.
inline uint32_t PackedLerp(uint32_t a, uint32_t b, uint32_t f)
{
    const uint32_t mask = 0x00FF00FFu;
    const uint32_t la = a & mask, lb = b & mask;
    const uint32_t lo = (la + (((lb - la) * f) >> 8)) & mask;
    const uint32_t ha = (a >> 8) & mask, hb = (b >> 8) & mask;
    const uint32_t hi = ((ha << 8) + (hb - ha) * f) & (mask << 8);
    return lo | hi;
}
// c × (g + 1) >> 8 per channel: a white g leaves c unchanged.
inline uint32_t ModulateColor(uint32_t c, uint32_t g)
{
    const uint32_t r = ((c & 0xFFu) * ((g & 0xFFu) + 1u)) >> 8;
    const uint32_t gg = (((c >> 8) & 0xFFu) * (((g >> 8) & 0xFFu) + 1u)) >> 8;
    const uint32_t b = (((c >> 16) & 0xFFu) * (((g >> 16) & 0xFFu) + 1u)) >> 8;
    const uint32_t a = ((c >> 24) * ((g >> 24) + 1u)) >> 8;
    return r | gg << 8 | b << 16 | a << 24;
}
// t clamped below at 0; 65535 above 1.
inline uint32_t NormalizedTimeTo16(float t)
{
    if (!(t > 0.0f))
        return 0;
    if (t > 1.0f)
        return 65535;
    return uint32_t(t * 65535.0f + 0.5f);
}
// The gradient at a 16-bit time straight from its keys (used for start colours).
// roundAlphaUp: the alpha lerp rounds up (a_i − ((a_i − a_{i+1}) × f + 255) >> 8).
uint32_t EvaluateGradientDirect(const Gradient& gradient, uint32_t time, bool roundAlphaUp = false);
// The baked gradient at a 16-bit time; white with fewer than two times.
inline uint32_t EvaluateGradientBaked(const OptimizedGradient& gradient, uint32_t time)
{
    const uint32_t count = gradient.count < 16u ? gradient.count : 16u;
    if (count < 2)
        return 0xFFFFFFFFu;
    const uint32_t first = gradient.times[0], last = gradient.times[count - 1];
    time = time < first ? first : (time > last ? last : time);
    uint32_t i = 0;
    while (i + 2 < count && gradient.times[i + 1] < time)
        ++i;
    uint32_t f = uint32_t((uint64_t(gradient.invLengths[i + 1]) * (time - gradient.times[i])) >> 16);
    return PackedLerp(gradient.colors[i], gradient.colors[i + 1], f < 256u ? f : 256u);
}

struct MinMaxGradient
{
    Gradient maxGradient;
    Gradient minGradient;
    ColorRGBA32 minColor;
    ColorRGBA32 maxColor;
    int16_t minMaxState;

    MinMaxGradient();

    static const char* GetTypeString() { return "MinMaxGradient"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // The colour at normalized time t with random byte r; a plain colour is answered here.
    ColorRGBA32 Evaluate(float t, uint32_t r, bool roundAlphaUp = false) const
    {
        return minMaxState == kMMGColor ? maxColor : EvaluateVarying(t, r, roundAlphaUp);
    }
    ColorRGBA32 EvaluateVarying(float t, uint32_t r, bool roundAlphaUp) const;
    void Bake(OptimizedGradient& max, OptimizedGradient& min) const;
};

class ColorModule : public ParticleSystemModule
{
public:
    ColorModule() : ParticleSystemModule(false) {}
    static const char* GetTypeString() { return "ColorModule"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    // Modulates colors[first, end) by the colour at each particle's normalized age.
    void Update(const ParticleBuffer& particles, ColorRGBA32* colors, size_t first, size_t end) const;

    MinMaxGradient gradient;
};

class ColorBySpeedModule : public ParticleSystemModule
{
public:
    ColorBySpeedModule() : ParticleSystemModule(false), range(0.0f, 1.0f) {}
    static const char* GetTypeString() { return "ColorBySpeedModule"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    // Keeps the speed range increasing.
    void CheckConsistency();
    // Modulates colors[first, end) by the colour at each particle's speed within the range.
    void Update(const ParticleBuffer& particles, ColorRGBA32* colors, size_t first, size_t end) const;

    MinMaxGradient gradient;
    Vector2f range;
};
