// A 16-key curve evaluated the way animated values are: one sample per frame, times moving
// forward in small steps through the range and wrapping around. Through the evaluation cache
// (Evaluate) against direct Hermite evaluation with a segment search each time
// (EvaluateWithoutCache); the cached path should be at least three times faster.
#include <benchmark/benchmark.h>
#include <cmath>
#include "Runtime/Math/AnimationCurve.h"

namespace
{
enum { kSamplesPerIteration = 256 };

AnimationCurve MakeCurve()
{
    AnimationCurve curve;
    float time = 0.0f;
    for (int i = 0; i < 16; i++)
    {
        Keyframe key(time, std::sin(float(i)));
        key.inSlope = std::cos(float(i)) * 0.5f;
        key.outSlope = std::cos(float(i) + 0.3f);
        curve.AddKey(key);
        time += 0.1f + 0.05f * float(i % 4);
    }
    curve.m_PostInfinity = kCurveWrapRepeat;
    curve.InvalidateCache();
    return curve;
}

// About 60 samples per second of curve time: most samples fall in the segment of the last one.
const float kStep = 1.0f / 60.0f;

void BM_CurveEvaluateCached(benchmark::State& state)
{
    AnimationCurve curve = MakeCurve();
    float t = 0.0f;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kSamplesPerIteration; i++)
        {
            sum += curve.Evaluate(t);
            t += kStep;
            if (t > 100.0f)
                t = 0.0f;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSamplesPerIteration);
}
BENCHMARK(BM_CurveEvaluateCached);

void BM_CurveEvaluateWithoutCache(benchmark::State& state)
{
    AnimationCurve curve = MakeCurve();
    float t = 0.0f;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kSamplesPerIteration; i++)
        {
            float value;
            curve.EvaluateWithoutCache(t, value);
            sum += value;
            t += kStep;
            if (t > 100.0f)
                t = 0.0f;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSamplesPerIteration);
}
BENCHMARK(BM_CurveEvaluateWithoutCache);
}
