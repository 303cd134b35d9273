#pragma once
// Sampling a muscle clip's curves: streamed keys through a per-animator cache of the key in
// force on each curve (a cursor that only moves forward unless time goes back), dense frames
// interpolated linearly, constants copied. Curve indices run over streamed, then dense, then
// constant curves.
//
// The clip may come from a damaged file: the stream walk stays inside the data, the key cache
// holds no more curves than the data can key (the others read 0), dense and constant values
// the data does not hold read 0, and nothing is written past the output.
#include <cstdint>
#include "Runtime/Animator/ChainedAllocator.h"
#include "Runtime/Animator/ClipMuscle.h"

namespace stridex
{
namespace animation
{
struct StreamedCurveKey
{
    float time = 0.0f;
    float coeff[4] = {};
};

struct ClipMemory
{
    StreamedCurveKey* m_CurveCache = nullptr;
    uint32_t m_StreamedCurveCount = 0;
    float m_CacheTime = 0.0f;
    int32_t m_StreamOffset = 0;
    uint32_t m_ConstantCount = 0;
};

struct ClipOutput
{
    float* m_Values = nullptr;
    // The values m_Values holds: what sampling may write.
    uint32_t m_Count = 0;
};

// totalCurveCount: streamed + dense + constant (a smaller one leaves no constants).
ClipMemory* CreateClipMemory(const Clip& clip, int32_t totalCurveCount, memory::Allocator& allocator);
void InitStreamedClipCache(const Clip& clip, ClipMemory& memory, memory::Allocator& allocator);
void DestroyClipMemory(ClipMemory* memory, memory::Allocator& allocator);
ClipOutput* CreateClipOutput(int32_t valueCount, memory::Allocator& allocator);
void DestroyClipOutput(ClipOutput* output, memory::Allocator& allocator);

void SampleClip(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output);
float EvaluateClipCurve(const Clip& clip, float time, ClipMemory& memory, int32_t curve);

void SeekStreamedClip(const Clip& clip, ClipMemory& memory, float time);
// curveCount values (or fewer, when count says so).
void SampleStreamedClip(const Clip& clip, ClipMemory& memory, float* destination, uint32_t count, float time);
float EvaluateStreamedCurve(const Clip& clip, ClipMemory& memory, int32_t curve, float time);
// A streamed curve's value at time from the key in force on it.
inline float EvaluateStreamedKey(const StreamedCurveKey& key, float time)
{
    const float u = time - key.time;
    return ((key.coeff[0] * u + key.coeff[1]) * u + key.coeff[2]) * u + key.coeff[3];
}
// The cache moved to time, and the keys in force on streamed curves first .. first + count - 1,
// for a pass that evaluates them where their values go; null (no seek) when those curves are
// not all streamed ones the cache holds.
const StreamedCurveKey* SeekStreamedRun(const Clip& clip, ClipMemory& memory, uint32_t first, uint32_t count, float time);

struct DenseFrames
{
    int32_t frameA = 0;
    int32_t frameB = 0;
    float fraction = 0.0f;
};
DenseFrames FindDenseFrames(const DenseClip& dense, float time);
void SampleDenseClip(const DenseClip& dense, float time, float* destination, uint32_t count);
float EvaluateDenseCurve(const DenseClip& dense, float time, int32_t curve);

void SampleConstantClip(const ConstantClip& constants, uint32_t count, float* destination);
float EvaluateConstantCurve(const ConstantClip& constants, int32_t curve);
} // namespace animation
} // namespace stridex
