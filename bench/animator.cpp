// The animator runtime's hot loops against their plain counterparts.
//
//   BM_SampleStreamedClip     SampleClip of a clip of 100 streamed curves (40 keys each over
//                             4 s) at rising times, 60 per second; counter x_evaluate = its
//                             time / the time of AnimationCurve::Evaluate of the same 100
//                             curves at the same times, in the same iterations (goal: at most 0.5)
//   BM_BlendValueArrays       BlendValueArrays of four arrays of 256 floats and 64 quaternions
//                             with every value selected; counter x_plain = its time / a plain
//                             weighted-sum loop over the same values, in the same iterations
//                             (goal: at most 1.5)
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <vector>
#include "Runtime/Animator/ChainedAllocator.h"
#include "Runtime/Animator/ClipSampling.h"
#include "Runtime/Animator/StridexAllocator.h"
#include "Runtime/Animator/ValueArray.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "tools/lib/ClipWriter.h"
#include "bench/support/BenchMain.h"

using namespace stridex;
using namespace stridex::animation;

namespace
{
typedef std::chrono::steady_clock AnimatorClock;
constexpr int kCurves = 100;
constexpr int kKeys = 40;
constexpr float kDuration = 4.0f;
constexpr int kSteps = 240; // one pass over the clip at 60 samples a second

double Seconds(AnimatorClock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

std::vector<clipwriter::ScalarCurve> s_Curves;
memory::ChainedAllocator s_Constants(1 << 20);
memory::StridexAllocator s_Runtime(kMemAnimation);
const Clip* s_Clip = nullptr;

constexpr uint32_t kFloats = 256;
constexpr uint32_t kQuaternions = 64;
constexpr uint32_t kArrays = 4;
ValueArrayConstant* s_Description = nullptr;
ValueArray* s_Arrays[kArrays];
ValueArray* s_Output = nullptr;
ValueArrayMask* s_Mask = nullptr;
std::vector<float> s_PlainFloats[kArrays];
std::vector<float4> s_PlainQuaternions[kArrays];
std::vector<float> s_PlainFloatOut(kFloats);
std::vector<float4> s_PlainQuaternionOut(kQuaternions);
const float s_Weights[kArrays] = {0.1f, 0.2f, 0.3f, 0.4f};
} // namespace

void BenchSetUp()
{
    s_Curves.resize(kCurves);
    for (int c = 0; c < kCurves; ++c)
        for (int k = 0; k < kKeys; ++k)
        {
            Keyframe key(kDuration * float(k) / float(kKeys - 1), std::sin(float(c) + 0.3f * float(k)));
            key.inSlope = key.outSlope = std::cos(float(c) + 0.3f * float(k));
            s_Curves[size_t(c)].AddKey(key);
        }
    std::vector<const clipwriter::ScalarCurve*> streamed;
    for (const AnimationCurve& curve : s_Curves)
        streamed.push_back(&curve);
    clipwriter::MuscleClipLayout layout;
    layout.stopTime = kDuration;
    clipwriter::SetClipCurves(layout, streamed, {}, {}, 0.0f);
    s_Clip = clipwriter::BuildMuscleClip(layout, s_Constants)->m_Clip.Get();

    s_Description = CreateValueArrayConstant(kFloatType, kFloats + kQuaternions, s_Runtime);
    for (uint32_t i = kFloats; i < kFloats + kQuaternions; ++i)
    {
        s_Description->m_ValueArray[i].m_Type = kQuaternionType;
        s_Description->m_ValueArray[i].m_Index = i - kFloats;
    }
    for (uint32_t j = 0; j < kArrays; ++j)
    {
        s_Arrays[j] = CreateValueArray(*s_Description, s_Runtime);
        s_PlainFloats[j].resize(kFloats);
        s_PlainQuaternions[j].resize(kQuaternions);
        for (uint32_t i = 0; i < kFloats; ++i)
            s_Arrays[j]->m_FloatValues[i] = s_PlainFloats[j][i] = float(i * (j + 1)) * 0.01f;
        for (uint32_t i = 0; i < kQuaternions; ++i)
        {
            const float angle = 0.01f * float(i + j);
            s_Arrays[j]->m_QuaternionValues[i] = s_PlainQuaternions[j][i] = float4{0, std::sin(angle), 0, std::cos(angle)};
        }
    }
    s_Output = CreateValueArray(*s_Description, s_Runtime);
    s_Mask = CreateValueArrayMask(*s_Description, s_Runtime);
    SetValueArrayMask(*s_Mask, 1);
}

void BenchTearDown()
{
}

static void BM_SampleStreamedClip(benchmark::State& state)
{
    ClipMemory* memory = CreateClipMemory(*s_Clip, kCurves, s_Runtime);
    ClipOutput* output = CreateClipOutput(kCurves, s_Runtime);
    std::vector<float> evaluated(kCurves);
    double sampleSeconds = 0;
    double evaluateSeconds = 0;
    for (auto _ : state)
    {
        const AnimatorClock::time_point start = AnimatorClock::now();
        for (int step = 0; step < kSteps; ++step)
            SampleClip(*s_Clip, float(step) / 60.0f, *memory, *output);
        benchmark::DoNotOptimize(output->m_Values[kCurves - 1]);
        const AnimatorClock::time_point middle = AnimatorClock::now();
        for (int step = 0; step < kSteps; ++step)
            for (int c = 0; c < kCurves; ++c)
                evaluated[size_t(c)] = s_Curves[size_t(c)].Evaluate(float(step) / 60.0f);
        benchmark::DoNotOptimize(evaluated[kCurves - 1]);
        const AnimatorClock::time_point end = AnimatorClock::now();
        const double sample = Seconds(middle - start);
        state.SetIterationTime(sample);
        sampleSeconds += sample;
        evaluateSeconds += Seconds(end - middle);
    }
    state.counters["x_evaluate"] = evaluateSeconds > 0 ? sampleSeconds / evaluateSeconds : 0;
    DestroyClipMemory(memory, s_Runtime);
    DestroyClipOutput(output, s_Runtime);
}
BENCHMARK(BM_SampleStreamedClip)->Unit(benchmark::kMicrosecond)->UseManualTime();

static void BM_BlendValueArrays(benchmark::State& state)
{
    constexpr int kRepeats = 100;
    const ValueArray* arrays[kArrays] = {s_Arrays[0], s_Arrays[1], s_Arrays[2], s_Arrays[3]};
    double blendSeconds = 0;
    double plainSeconds = 0;
    for (auto _ : state)
    {
        const AnimatorClock::time_point start = AnimatorClock::now();
        for (int r = 0; r < kRepeats; ++r)
        {
            BlendValueArrays(nullptr, *s_Output, arrays, s_Weights, kArrays, *s_Mask);
            benchmark::ClobberMemory();
        }
        const AnimatorClock::time_point middle = AnimatorClock::now();
        for (int r = 0; r < kRepeats; ++r)
        {
            for (uint32_t i = 0; i < kFloats; ++i)
            {
                float sum = 0;
                for (uint32_t j = 0; j < kArrays; ++j)
                    sum += s_Weights[j] * s_PlainFloats[j][i];
                s_PlainFloatOut[i] = sum;
            }
            for (uint32_t i = 0; i < kQuaternions; ++i)
            {
                float4 sum{};
                for (uint32_t j = 0; j < kArrays; ++j)
                {
                    const float4& q = s_PlainQuaternions[j][i];
                    sum = float4{sum.x + s_Weights[j] * q.x, sum.y + s_Weights[j] * q.y, sum.z + s_Weights[j] * q.z, sum.w + s_Weights[j] * q.w};
                }
                const float length = 1.0f / std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z + sum.w * sum.w);
                s_PlainQuaternionOut[i] = float4{sum.x * length, sum.y * length, sum.z * length, sum.w * length};
            }
            benchmark::ClobberMemory();
        }
        const AnimatorClock::time_point end = AnimatorClock::now();
        const double blend = Seconds(middle - start);
        state.SetIterationTime(blend);
        blendSeconds += blend;
        plainSeconds += Seconds(end - middle);
    }
    state.counters["x_plain"] = plainSeconds > 0 ? blendSeconds / plainSeconds : 0;
}
BENCHMARK(BM_BlendValueArrays)->Unit(benchmark::kMicrosecond)->UseManualTime();
