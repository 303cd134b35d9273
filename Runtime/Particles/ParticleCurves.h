#pragma once
// Particle values: keyframed curves baked into cubic polynomial pieces (evaluated and
// integrated without a key search), MinMaxCurve (a constant, a curve or a random pick between
// two), the small xorshift generator every per-particle random factor comes from, and the base
// of the particle modules.
#include <cstdint>
#include <utility>
#include "Runtime/Math/AnimationCurve.h"

// Up to three real roots of a·x³ + b·x² + c·x + d = 0; returns their number.
int SolveCubic(float a, float b, float c, float d, float roots[3]);

// Two cubic pieces (a, b, c, d, highest power first): piece 0 for t <= split in absolute time,
// piece 1 for t > split in the local time t - split. After DoubleIntegrate, integral0 holds the
// first integral of piece 0 at the split.
struct PolynomialCurve
{
    float segments[2][4];
    float split;
    float integral0;

    PolynomialCurve();

    // Fewer than two keys; or two or three keys spanning [0, 1] (within 1e-4).
    static bool IsBakeable(const AnimationCurve& curve);
    // False (form untouched) when the curve is not bakeable.
    bool BuildFromCurve(const AnimationCurve& curve, float scale);
    void BuildConstant(float value);
    void Integrate();
    void DoubleIntegrate();

    float Evaluate(float t) const
    {
        const float* k = segments[0];
        if (t > split)
        {
            k = segments[1];
            t -= split;
        }
        return ((k[0] * t + k[1]) * t + k[2]) * t + k[3];
    }
    float EvaluateIntegrated(float x) const;
    float EvaluateDoubleIntegrated(float x) const;
    std::pair<float, float> FindIntegratedMinMax() const;
    std::pair<float, float> FindDoubleIntegratedMinMax() const;
};

// Up to eight cubic pieces, each in its local time; piece i ends at ends[i] (the last at 1.01).
// firstIntegrals and secondIntegrals are the integrals accumulated at each piece's start.
struct SegmentedPolynomialCurve
{
    enum { kMaxSegments = 8 };
    float segments[kMaxSegments][4];
    float firstIntegrals[kMaxSegments];
    float secondIntegrals[kMaxSegments];
    float ends[kMaxSegments];
    int count;

    SegmentedPolynomialCurve();

    static bool IsExpressible(const AnimationCurve& curve);
    // The caller tests IsExpressible first.
    bool BuildFromCurve(const AnimationCurve& curve, float scale);
    void Integrate();
    void DoubleIntegrate();
    float EvaluateIntegrated(float x) const;
    float EvaluateDoubleIntegrated(float x) const;
    std::pair<float, float> FindIntegratedMinMax() const;
    std::pair<float, float> FindDoubleIntegratedMinMax() const;

private:
    void AccumulateFirstIntegrals();
};

enum MinMaxState
{
    kMMCScalar = 0,
    kMMCCurve = 1,
    kMMCTwoCurves = 2,
    kMMCTwoConstants = 3,
};

struct MinMaxCurve
{
    PolynomialCurve polyMax;
    PolynomialCurve polyMin;
    float scalar;
    int16_t minMaxState;
    bool isBaked;
    AnimationCurve maxCurve;
    AnimationCurve minCurve;

    // Scalar 1, constant state; max curve 1 and min curve 0 over [0, 1]; both forms baked from
    // them but isBaked left false.
    MinMaxCurve();

    static const char* GetTypeString() { return "MinMaxCurve"; }
    // Reading bakes the curves (isBaked says whether both could be).
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // The value at normalized time t with random factor r in [0, 1]; a constant is answered
    // here, without a call.
    float Evaluate(float t, float r) const { return minMaxState == kMMCScalar ? scalar : EvaluateVarying(t, r); }
    float EvaluateVarying(float t, float r) const;
    // Rebuilds both baked forms with the current scalar; true when both could be built.
    bool Bake();
    // (scalar × low, scalar × high) of the curves' value range, in that order.
    std::pair<float, float> FindMinMax() const;

    bool IsIntegrable() const;
    void BuildSegmented(SegmentedPolynomialCurve& max, SegmentedPolynomialCurve& min) const;
    std::pair<float, float> FindIntegratedMinMax() const;
    std::pair<float, float> FindDoubleIntegratedMinMax() const;
};

// The value range of one curve (low, high); (+inf, -inf) without keys.
std::pair<float, float> FindCurveMinMax(const AnimationCurve& curve);

// xorshift128.
struct Rand
{
    uint32_t x, y, z, w;

    explicit Rand(uint32_t seed = 0) { SetSeed(seed); }
    void SetSeed(uint32_t seed)
    {
        x = seed;
        y = x * 1812433253u + 1u;
        z = y * 1812433253u + 1u;
        w = z * 1812433253u + 1u;
    }
    uint32_t Get()
    {
        uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        return w = w ^ (w >> 19) ^ t ^ (t >> 8);
    }
    static float ToFloat(uint32_t u) { return float(u & 0x7FFFFFu) * (1.0f / 8388608.0f); }
    float GetFloat() { return ToFloat(Get()); }
    uint8_t GetByte() { return uint8_t(Get() >> 15); }
};

// The generator of one particle for one module: seeded with seed + salt (wrapping).
inline Rand ParticleRandomGenerator(uint32_t seed, uint32_t salt)
{
    return Rand(seed + salt);
}
inline float ParticleRandom(uint32_t seed, uint32_t salt)
{
    Rand r(seed + salt);
    return r.GetFloat();
}

// Maps a speed range (x, y) to (scale, offset) so that s × scale + offset is 0 at x and 1 at y.
// A range that is not increasing acts as a step at y.
std::pair<float, float> SpeedRangeToScaleOffset(float x, float y);

// The base of every particle module: a plain class with its enabled flag first.
class ParticleSystemModule
{
public:
    explicit ParticleSystemModule(bool enabledByDefault) : enabled(enabledByDefault) {}
    virtual ~ParticleSystemModule() {}

    // The enabled flag, then alignment to 4; every module's transfer starts with it.
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    bool enabled;
};

// The normalized age of a particle; 1 when its start lifetime is not above 0.
inline float NormalizedAge(float startLifetime, float lifetime)
{
    if (!(startLifetime > 0.0f))
        return 1.0f;
    return (startLifetime - lifetime) / startLifetime;
}
