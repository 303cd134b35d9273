/*
 * Evaluates animation curves at a given time, either a whole clip into a flat float array or one
 * curve by index. Streamed curves go through a ClipMemory, which holds the key in force on a curve
 * and a byte cursor into the key stream; dense and constant values are read straight from the
 * clip. SampleClip lays the three kinds end to end, and EvaluateClipCurve splits an index at the
 * same boundaries. A ClipMemory has meaning just for the clip it was set up with, and sampling
 * changes it, so two samplings must not share one at the same time.
 */
#include "Runtime/Animator/ClipSampling.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/Animator/RecordAllocation.h"

namespace stridex
{
namespace animation
{
namespace
{
// The cache time before a first seek: a finite time compares greater, so that seek walks from the
// start of the stream.
constexpr float kNegativeInfinity = -std::numeric_limits<float>::infinity();

inline float Polynomial(const StreamedCurveKey& key, float x)
{
    return EvaluateStreamedKey(key, x);
}

// Returns to the state before the first frame. Zeroed keys evaluate to 0, their four coefficients
// being 0. The clear matters when time goes back: the walk overwrites just the curves a frame
// keys, so a key from a later time could otherwise stay in force.
void ResetCache(ClipMemory& memory)
{
    if (memory.m_CurveCache != nullptr)
        std::memset(static_cast<void*>(memory.m_CurveCache), 0, memory.m_StreamedCurveCount * sizeof(StreamedCurveKey));
    memory.m_CacheTime = kNegativeInfinity;
    memory.m_StreamOffset = 0;
}

// Frame times sit as raw float bits among integer words; copying the bytes reads them without
// breaking the aliasing rules.
inline float WordAsFloat(uint32_t word)
{
    float value;
    std::memcpy(&value, &word, sizeof(value));
    return value;
}
} // namespace

ClipMemory* CreateClipMemory(const Clip& clip, int32_t totalCurveCount, memory::Allocator& allocator)
{
    ClipMemory* memory = memory::NewRecord<ClipMemory>(allocator, 8);
    // Signed 64-bit arithmetic lets a total that is too small go negative instead of wrapping.
    // With 6 streamed and 3 dense curves, a total of 10 leaves 1 constant, while a total of 8
    // gives -1 and is stored as 0.
    const int64_t constants = int64_t(totalCurveCount) - clip.m_StreamedClip.curveCount - clip.m_DenseClip.m_CurveCount;
    memory->m_ConstantCount = constants > 0 ? uint32_t(constants) : 0;
    InitStreamedClipCache(clip, *memory, allocator);
    return memory;
}

// Overwrites the cache pointer without freeing it, so the memory passed in must not own a cache
// already.
void InitStreamedClipCache(const Clip& clip, ClipMemory& memory, memory::Allocator& allocator)
{
    // A stream keys each of its curves in its first frame (5 words a key): a count the data
    // cannot key is damage, and the cache is sized from the data instead.
    const uint32_t keyable = clip.m_StreamedClip.data.IsNull() ? 0 : clip.m_StreamedClip.dataSize / 5;
    // For example, 23 words can hold 4 whole keys, so a clip that claims 6 curves gets a cache of
    // 4.
    const uint32_t count = std::min(clip.m_StreamedClip.curveCount, keyable);
    memory.m_CurveCache = nullptr;
    memory.m_StreamedCurveCount = 0;
    if (count != 0)
    {
        void* cache = allocator.Allocate(size_t(count) * sizeof(StreamedCurveKey), 4);
        // The count is set together with the pointer. After a failed allocation both stay empty,
        // and since the count bounds the cache accesses, streamed curves then read 0.
        if (cache != nullptr)
        {
            memory.m_CurveCache = static_cast<StreamedCurveKey*>(cache);
            memory.m_StreamedCurveCount = count;
        }
    }
    ResetCache(memory);
}

// Must get the allocator the memory was created with. The cache goes first, because its address is
// held in the record freed after it.
void DestroyClipMemory(ClipMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    if (memory->m_CurveCache != nullptr)
        allocator.Deallocate(memory->m_CurveCache);
    allocator.Deallocate(memory);
}

ClipOutput* CreateClipOutput(int32_t valueCount, memory::Allocator& allocator)
{
    ClipOutput* output = memory::NewRecord<ClipOutput>(allocator, 8);
    if (valueCount > 0)
    {
        output->m_Values = memory::NewArray<float>(allocator, uint32_t(valueCount), 4);
        // The count stays 0 unless the array exists, so SampleClip writes nothing into an output
        // whose array is missing.
        if (output->m_Values != nullptr)
            output->m_Count = uint32_t(valueCount);
    }
    return output;
}

void DestroyClipOutput(ClipOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    if (output->m_Values != nullptr)
        allocator.Deallocate(output->m_Values);
    allocator.Deallocate(output);
}

// ---- Streamed -------------------------------------------------------------------------------

void SeekStreamedClip(const Clip& clip, ClipMemory& memory, float x)
{
    // Evaluating many curves one by one at the same time walks the stream once; the later calls
    // end here.
    if (x == memory.m_CacheTime)
        return;
    // The cursor cannot step backward, so an earlier time replays the stream from its first frame.
    if (x < memory.m_CacheTime)
        ResetCache(memory);
    const StreamedClip& streamed = clip.m_StreamedClip;
    const uint32_t* words = streamed.data.Get();
    const uint64_t wordCount = words != nullptr ? streamed.dataSize : 0;
    const uint32_t curveCount = std::min(streamed.curveCount, memory.m_StreamedCurveCount);
    uint64_t word = uint64_t(memory.m_StreamOffset) / 4;
    // A frame is a time, a key count, and 5 words a key: the curve index and four coefficients. A
    // frame of 2 keys at word 0 ends at 2 + 2 * 5 = 12, so the next starts at word 12, byte offset
    // 48.
    while (word + 2 <= wordCount)
    {
        const float frameTime = WordAsFloat(words[word]);
        // A frame exactly at x is applied. The negated comparison also stops the walk at a NaN
        // frame time.
        if (!(frameTime <= x))
            break;
        const uint64_t keyCount = words[word + 1];
        // In 64 bits the product cannot wrap, even for the largest 32-bit key count.
        const uint64_t end = word + 2 + keyCount * 5;
        if (end > wordCount)
            break;
        // A key naming a curve the clip does not have ends the stream.
        bool damaged = false;
        // The whole frame is checked before a key of it is stored, so a damaged frame leaves the
        // cache as the frame before it did.
        for (uint64_t k = word + 2; k < end; k += 5)
            if (words[k] >= curveCount)
                damaged = true;
        if (damaged)
            break;
        for (uint64_t k = word + 2; k < end; k += 5)
        {
            StreamedCurveKey& key = memory.m_CurveCache[words[k]];
            key.time = frameTime;
            std::memcpy(key.coeff, words + k + 1, sizeof(key.coeff));
        }
        word = end;
        // Offsets are signed 32-bit bytes: a longer stream is not walked further.
        if (word * 4 > uint64_t(std::numeric_limits<int32_t>::max()))
            break;
    }
    // The cursor rests on the first frame not yet applied, where a seek to a later time resumes.
    memory.m_StreamOffset = int32_t(word * 4);
    memory.m_CacheTime = x;
}

void SampleStreamedClip(const Clip& clip, ClipMemory& memory, float* destination, uint32_t count, float x)
{
    SeekStreamedClip(clip, memory, x);
    // For n = 10 the first loop handles curves 0 to 7 in two groups of four, and the second
    // handles 8 and 9.
    const uint32_t n = std::min(count, memory.m_StreamedCurveCount);
    const StreamedCurveKey* keys = memory.m_CurveCache;
    uint32_t k = 0;
    for (; k + 4 <= n; k += 4)
    {
        const float a = Polynomial(keys[k], x), b = Polynomial(keys[k + 1], x);
        const float c = Polynomial(keys[k + 2], x), d = Polynomial(keys[k + 3], x);
        destination[k] = a;
        destination[k + 1] = b;
        destination[k + 2] = c;
        destination[k + 3] = d;
    }
    for (; k < n; ++k)
        destination[k] = Polynomial(keys[k], x);
    // Curves asked for but not held in the cache still get a value, so the caller's whole range is
    // written.
    for (; k < count; ++k)
        destination[k] = 0.0f;
}

const StreamedCurveKey* SeekStreamedRun(const Clip& clip, ClipMemory& memory, uint32_t first, uint32_t count, float x)
{
    // The sum is taken in 64 bits so that a large first plus count cannot wrap around and pass the
    // test.
    if (uint64_t(first) + count > std::min(clip.m_StreamedClip.curveCount, memory.m_StreamedCurveCount))
        return nullptr;
    SeekStreamedClip(clip, memory, x);
    // Points into the live cache: a later seek to another time may rewrite these keys, so use them
    // before that.
    return memory.m_CurveCache + first;
}

float EvaluateStreamedCurve(const Clip& clip, ClipMemory& memory, int32_t curve, float x)
{
    SeekStreamedClip(clip, memory, x);
    if (curve < 0 || uint32_t(curve) >= memory.m_StreamedCurveCount)
        return 0.0f;
    return Polynomial(memory.m_CurveCache[curve], x);
}

// ---- Dense ----------------------------------------------------------------------------------

DenseFrames FindDenseFrames(const DenseClip& dense, float x)
{
    DenseFrames frames;
    float p = (x - dense.m_BeginTime) * dense.m_SampleRate;
    // A NaN position answers the default: frame 0 twice with fraction 0.
    if (std::isnan(p))
        return frames;
    // Clamping comes before the integer conversion, which is undefined for a float out of range.
    // With 5 frames, a position of 2.25 gives frames 2 and 3 with fraction 0.25; a position of 9
    // becomes 5, and both frames end up as 4.
    p = std::clamp(p, -1.0f, float(std::max(dense.m_FrameCount, 0)));
    float whole;
    frames.fraction = std::modf(p, &whole);
    // In 64 bits: the frame count itself may be the largest 32-bit number.
    const int64_t f = int64_t(whole);
    // A clip without frames gets 0 here, not -1; whether that row exists is tested where samples
    // are read.
    const int64_t last = std::max<int64_t>(int64_t(dense.m_FrameCount) - 1, 0);
    frames.frameA = int32_t(std::min<int64_t>(std::max<int64_t>(f, 0), last));
    frames.frameB = int32_t(std::min<int64_t>(std::max<int64_t>(f + 1, 0), last));
    return frames;
}

namespace
{
// Samples are stored frame by frame: with 10 curves, frame 3 of curve 4 is index 34. The caller
// must have ruled out null samples.
inline float DenseSample(const DenseClip& dense, const float* samples, int32_t frame, uint32_t curve)
{
    const uint64_t index = uint64_t(frame) * dense.m_CurveCount + curve;
    return index < dense.m_SampleArraySize ? samples[index] : 0.0f;
}
} // namespace

void SampleDenseClip(const DenseClip& dense, float x, float* destination, uint32_t count)
{
    const DenseFrames frames = FindDenseFrames(dense, x);
    const float* samples = dense.m_SampleArray.Get();
    const uint32_t n = std::min(count, dense.m_CurveCount);
    const uint64_t rowA = uint64_t(frames.frameA) * dense.m_CurveCount;
    const uint64_t rowB = uint64_t(frames.frameB) * dense.m_CurveCount;
    const uint64_t size = samples != nullptr ? dense.m_SampleArraySize : 0;
    // With both rows wholly inside the data no value needs its own test. Otherwise each one is
    // tested, so a cut-off row keeps what it has: with 10 curves and 25 samples, frame 2 yields
    // curves 0 to 4 and reads 0 for 5 to 9.
    if (rowA + n <= size && rowB + n <= size)
    {
        const float* a = samples + rowA;
        const float* b = samples + rowB;
        for (uint32_t k = 0; k < n; ++k)
            destination[k] = a[k] + frames.fraction * (b[k] - a[k]);
    }
    else
    {
        for (uint32_t k = 0; k < n; ++k)
        {
            const float a = samples != nullptr ? DenseSample(dense, samples, frames.frameA, k) : 0.0f;
            const float b = samples != nullptr ? DenseSample(dense, samples, frames.frameB, k) : 0.0f;
            destination[k] = a + frames.fraction * (b - a);
        }
    }
    for (uint32_t k = n; k < count; ++k)
        destination[k] = 0.0f;
}

float EvaluateDenseCurve(const DenseClip& dense, float x, int32_t curve)
{
    if (curve < 0 || uint32_t(curve) >= dense.m_CurveCount || dense.m_SampleArray.IsNull())
        return 0.0f;
    const DenseFrames frames = FindDenseFrames(dense, x);
    const float* samples = dense.m_SampleArray.Get();
    const float a = DenseSample(dense, samples, frames.frameA, uint32_t(curve));
    const float b = DenseSample(dense, samples, frames.frameB, uint32_t(curve));
    return a + frames.fraction * (b - a);
}

// ---- Constant -------------------------------------------------------------------------------

void SampleConstantClip(const ConstantClip& constants, uint32_t count, float* destination)
{
    const uint32_t held = constants.data.IsNull() ? 0 : std::min(count, constants.dataSize);
    if (held != 0)
        std::memcpy(destination, constants.data.Get(), held * sizeof(float));
    for (uint32_t k = held; k < count; ++k)
        destination[k] = 0.0f;
}

float EvaluateConstantCurve(const ConstantClip& constants, int32_t curve)
{
    if (curve < 0 || uint32_t(curve) >= constants.dataSize || constants.data.IsNull())
        return 0.0f;
    return constants.data[curve];
}

// ---- Whole clips ----------------------------------------------------------------------------

void SampleClip(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output)
{
    float* d = output.m_Values;
    uint32_t room = d != nullptr ? output.m_Count : 0;
    // Uses the clip's curve count, not the smaller cache count, so dense and constant values keep
    // their places even when some streamed curves read 0. With 6 streamed, 3 dense and 2 constant
    // curves and room for 8, this writes 6, 2 and 0 values.
    const uint32_t streamed = std::min(clip.m_StreamedClip.curveCount, room);
    if (streamed > 0)
    {
        SampleStreamedClip(clip, memory, d, streamed, time);
        d += streamed;
        room -= streamed;
    }
    const uint32_t dense = std::min(clip.m_DenseClip.m_CurveCount, room);
    if (dense > 0)
    {
        SampleDenseClip(clip.m_DenseClip, time, d, dense);
        d += dense;
        room -= dense;
    }
    const uint32_t constants = std::min(memory.m_ConstantCount, room);
    if (constants > 0)
        SampleConstantClip(clip.m_ConstantClip, constants, d);
}

float EvaluateClipCurve(const Clip& clip, float time, ClipMemory& memory, int32_t curve)
{
    if (curve < 0)
        return 0.0f;
    const uint32_t i = uint32_t(curve);
    // With 6 streamed and 3 dense curves, index 7 is dense curve 1, and index 9 gives j = 3, which
    // is constant 0.
    if (i < clip.m_StreamedClip.curveCount)
        return EvaluateStreamedCurve(clip, memory, curve, time);
    const uint32_t j = i - clip.m_StreamedClip.curveCount;
    if (j < clip.m_DenseClip.m_CurveCount)
        return EvaluateDenseCurve(clip.m_DenseClip, time, int32_t(j));
    return EvaluateConstantCurve(clip.m_ConstantClip, int32_t(j - clip.m_DenseClip.m_CurveCount));
}
} // namespace animation
} // namespace stridex
