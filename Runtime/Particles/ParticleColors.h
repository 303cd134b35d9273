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
uint32_t PackedLerp(uint32_t a, uint32_t b, uint32_t f);
// c × (g + 1) >> 8 per channel: a white g leaves c unchanged.
uint32_t ModulateColor(uint32_t c, uint32_t g);
// t clamped below at 0; 65535 above 1.
uint32_t NormalizedTimeTo16(float t);
// The gradient at a 16-bit time straight from its keys (used for start colours).
// roundAlphaUp: the alpha lerp rounds up (a_i − ((a_i − a_{i+1}) × f + 255) >> 8).
uint32_t EvaluateGradientDirect(const Gradient& gradient, uint32_t time, bool roundAlphaUp = false);
// The baked gradient at a 16-bit time; white with fewer than two times.
uint32_t EvaluateGradientBaked(const OptimizedGradient& gradient, uint32_t time);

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

    // The colour at normalized time t with random byte r.
    ColorRGBA32 Evaluate(float t, uint32_t r, bool roundAlphaUp = false) const;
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
