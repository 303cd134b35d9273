/*
 * Tests clip sampling and the clip's binary form against hand-computed values. Small layouts are
 * built into clips, and a sampler fills an output with streamed curves first, then dense ones,
 * then constants. The sampler's memory keeps its place in the stream between calls, so the order
 * of sample times matters in some tests. Others feed it damaged streams, short arrays and counts
 * that disagree. The last two move a clip as raw bytes and read it back through the serializer,
 * including with bad counts and an allocator that fails.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Animator/ChainedAllocator.h"
#include "Runtime/Animator/ClipSampling.h"
#include "Runtime/Animator/StridexAllocator.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/BlobWriter.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "tests/support/ConsoleCapture.h"
#include "tools/lib/ClipWriter.h"

using namespace stridex;
using namespace stridex::animation;

namespace
{
// Copying the bytes gives the float's bit pattern without the undefined behaviour of reading it
// through an integer pointer.
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Frames of (time, {curve, c0, c1, c2, c3}...).
struct Frame
{
    float time;
    // The curve number travels as a float and is turned back into an integer when packed. Of the
    // coefficients, c3 is the value at the frame's time and c2 the slope there.
    std::vector<std::vector<float>> keys;
};
// Packs frames into 32-bit words: time, key count, then five words per key. A frame with one key
// takes 7 words, or 28 bytes, and the tests below compute offsets from this.
std::vector<uint32_t> Stream(const std::vector<Frame>& frames)
{
    std::vector<uint32_t> words;
    for (const Frame& frame : frames)
    {
        words.push_back(Bits(frame.time));
        // Counts and curve numbers are stored as plain integers, while times and coefficients are
        // stored as float bits.
        words.push_back(uint32_t(frame.keys.size()));
        for (const std::vector<float>& key : frame.keys)
        {
            words.push_back(uint32_t(key[0]));
            for (size_t c = 1; c < 5; ++c)
                words.push_back(Bits(key[c]));
        }
    }
    return words;
}

// Owns a built clip with the memory and output needed to sample it. The destructor body runs
// before the members go, so both allocators still exist when the memory and output are returned.
struct ClipFixture
{
    memory::ChainedAllocator constants{4096};
    memory::StridexAllocator runtime{kMemAnimation};
    ClipMuscleConstant* muscle = nullptr;
    ClipMemory* memory = nullptr;
    ClipOutput* output = nullptr;

    // A negative outputCount means the same size as total. Passing both lets a test make the
    // output shorter or longer than the clip's curve count.
    ClipFixture(const clipwriter::MuscleClipLayout& layout, int32_t total, int32_t outputCount = -1)
    {
        muscle = clipwriter::BuildMuscleClip(layout, constants);
        // clip() reads through muscle, so the build has to come first.
        memory = CreateClipMemory(clip(), total, runtime);
        output = CreateClipOutput(outputCount < 0 ? total : outputCount, runtime);
    }
    ~ClipFixture()
    {
        DestroyClipMemory(memory, runtime);
        DestroyClipOutput(output, runtime);
    }
    const Clip& clip() const { return *muscle->m_Clip; }
    // The stream position carries over from one call to the next. The returned vector is a copy,
    // so a later sample does not change it.
    std::vector<float> Sample(float time)
    {
        SampleClip(clip(), time, *memory, *output);
        return std::vector<float>(output->m_Values, output->m_Values + output->m_Count);
    }
};

// Curve 0: 1 + t from 0, 10 + 2(t - 0.2) from 0.2; curve 1: 5 constant, then 7 from 0.3.
clipwriter::MuscleClipLayout TwoCurveStream()
{
    clipwriter::MuscleClipLayout layout;
    // The closing frame at 100 lies beyond the times sampled here, so its zeros never reach a
    // value.
    layout.streamedWords = Stream({{0.0f, {{0, 0, 0, 1, 1}, {1, 0, 0, 0, 5}}},
                                 {0.2f, {{0, 0, 0, 2, 10}}},
                                 {0.3f, {{1, 0, 0, 0, 7}}},
                                 {100.0f, {{0, 0, 0, 0, 0}}}});
    layout.streamedCurveCount = 2;
    return layout;
}
} // namespace

TEST(ClipSampling, StreamWalksForwardOnceAndRestartsWhenTimeGoesBack)
{
    ClipFixture f(TwoCurveStream(), 2);
    struct Case
    {
        float time;
        float a;
        float b;
    };
    // A frame takes effect at its own time: at 0.2 curve 0 reads 10, not the 1.2 its first piece
    // would give. At 0.3 it reads 10 + 2 * 0.1 = 10.2. The repeated 0.3 checks that the cursor
    // stays put, and 0.05 that it goes back.
    const Case cases[] = {{0.1f, 1.1f, 5}, {0.2f, 10, 5}, {0.3f, 10.2f, 7}, {0.3f, 10.2f, 7}, {0.05f, 1.05f, 5}};
    // Zero marks that 0.3 has not been sampled yet. The real offset cannot be zero, since frames
    // have been read by then.
    int32_t offsetAt3 = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.time);
        const std::vector<float> values = f.Sample(c.time);
        EXPECT_NEAR(c.a, values[0], 1e-5f);
        EXPECT_NEAR(c.b, values[1], 1e-5f);
        if (c.time == 0.3f)
        {
            if (offsetAt3 != 0)
            {
                EXPECT_EQ(offsetAt3, f.memory->m_StreamOffset); // no frame read twice
            }
            offsetAt3 = f.memory->m_StreamOffset;
        }
    }
    EXPECT_EQ(8 + 2 * 20, f.memory->m_StreamOffset); // back at the start, the first frame read again
    // The memory now stands in the first frame, so evaluating a single curve must also find frames
    // ahead of the cursor.
    EXPECT_NEAR(10.2f, EvaluateClipCurve(f.clip(), 0.3f, *f.memory, 0), 1e-5f);
}

TEST(ClipSampling, DamagedStreamsStopInsideTheData)
{
    struct Case
    {
        const char* what;
        std::vector<uint32_t> words;
        float expected;
    };
    // Two frames of 7 words each, so the second starts at word 7: its time, then its count at 8,
    // then its curve number at 9.
    std::vector<uint32_t> good = Stream({{0.0f, {{0, 0, 0, 0, 3}}}, {0.5f, {{0, 0, 0, 0, 4}}}});
    std::vector<uint32_t> longCount = good;
    longCount[7 + 1] = 1000; // the second frame claims 1000 keys
    std::vector<uint32_t> badCurve = good;
    badCurve[7 + 2] = 9;
    // Nine words hold the first frame plus the second's time and count, but none of the key it
    // announces.
    std::vector<uint32_t> cut(good.begin(), good.begin() + 9);
    // A damaged second frame is dropped, and the curve keeps the 3 from the first. With no words
    // at all it reads 0.
    const Case cases[] = {
        {"whole", good, 4}, {"keys past the end", longCount, 3}, {"unknown curve", badCurve, 3}, {"cut short", cut, 3}, {"empty", {}, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        clipwriter::MuscleClipLayout layout;
        layout.streamedWords = c.words;
        layout.streamedCurveCount = 1;
        ClipFixture f(layout, 1);
        EXPECT_EQ(c.expected, f.Sample(1.0f)[0]);
        // The offset counts bytes and the stream words, hence the 4. The unsigned cast makes a
        // negative offset huge, so that fails too.
        EXPECT_LE(uint32_t(f.memory->m_StreamOffset), c.words.size() * 4);
    }
}

TEST(ClipSampling, DenseFramesInterpolateAndClamp)
{
    clipwriter::MuscleClipLayout layout;
    layout.denseFrameCount = 10;
    layout.denseCurveCount = 1;
    layout.denseSampleRate = 30;
    for (int i = 0; i < 10; ++i)
        layout.denseSamples.push_back(float(i * i));
    ClipFixture f(layout, 1);
    struct Case
    {
        float time;
        float expected;
    };
    // At 30 frames a second, 0.05 is frame 1.5, halfway between 1 and 4, so 2.5. Half a frame
    // before the start carries the first step backwards to -0.5, while a whole second before gives
    // the first frame. Times of 1e30 do not fit an integer frame number, and NaN has no frame, yet
    // each needs a defined result.
    const Case cases[] = {{0.05f, 2.5f}, {1.0f, 81}, {1e30f, 81}, {-1.0f, 0}, {-1e30f, 0}, {-1.0f / 60, -0.5f}, {NAN, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.time);
        EXPECT_NEAR(c.expected, f.Sample(c.time)[0], 1e-4f);
    }

    // Fewer samples than frames x curves: the missing ones read 0.
    layout.denseSamples.resize(3);
    ClipFixture shortSamples(layout, 1);
    // 0.2 is frame 6, but only samples 0, 1 and 4 remain. Frame 1 below is still present.
    EXPECT_EQ(0.0f, shortSamples.Sample(0.2f)[0]);
    EXPECT_EQ(1.0f, shortSamples.Sample(1.0f / 30)[0]);
}

TEST(ClipSampling, ConstantsFollowAndCountsNeverOverrunTheOutput)
{
    clipwriter::MuscleClipLayout layout = TwoCurveStream();
    layout.denseFrameCount = 2;
    layout.denseCurveCount = 1;
    layout.denseSampleRate = 1;
    layout.denseSamples = {20, 30};
    layout.constants = {7, 8};
    {
        ClipFixture f(layout, 5);
        const std::vector<float> values = f.Sample(0.5f);
        EXPECT_NEAR(10.6f, values[0], 1e-5f);
        // Curve 1 holds 7 since 0.3, the dense curve is halfway from 20 to 30, and the two
        // constants come last.
        EXPECT_EQ((std::vector<float>{7, 25, 7, 8}), std::vector<float>(values.begin() + 1, values.end()));
        EXPECT_EQ(25.0f, EvaluateClipCurve(f.clip(), 0.5f, *f.memory, 2));
        EXPECT_EQ(7.0f, EvaluateClipCurve(f.clip(), 0.5f, *f.memory, 3));
        EXPECT_EQ(0.0f, EvaluateClipCurve(f.clip(), 0.5f, *f.memory, 9));
    }
    struct Case
    {
        int32_t total;
        int32_t outputCount;
        uint32_t constantCount;
    };
    // A total below streamed + dense leaves no constants; more than the data holds reads 0;
    // a short output takes only what fits (ASan sees any overrun).
    const Case cases[] = {{3, 3, 0}, {1, 3, 0}, {7, 7, 4}, {5, 2, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.total);
        ClipFixture f(layout, c.total, c.outputCount);
        EXPECT_EQ(c.constantCount, f.memory->m_ConstantCount);
        const std::vector<float> values = f.Sample(0.5f);
        if (c.total == 7)
        {
            // Slot 6 is the fourth constant, while the data holds two.
            EXPECT_EQ(0.0f, values[6]);
        }
    }
}

TEST(ClipSampling, WrittenCurvesSampleAsTheyEvaluate)
{
    AnimationCurve curve;
    Keyframe keys[3] = {Keyframe(0.0f, 1.0f), Keyframe(0.4f, 3.0f), Keyframe(1.0f, -2.0f)};
    keys[0].outSlope = 2;
    keys[1].inSlope = keys[1].outSlope = -1;
    keys[2].inSlope = 4;
    for (const Keyframe& key : keys)
        curve.AddKey(key);
    // Dense frames at the sampled times: the linear steps between them add nothing.
    clipwriter::MuscleClipLayout layout;
    // The one curve is written as streamed, dense and constant in turn. A rate of 199 puts a dense
    // frame on each of the 200 times sampled below.
    clipwriter::SetClipCurves(layout, {&curve}, {&curve}, {&curve}, 199.0f);
    ClipFixture f(layout, 3);
    for (int i = 0; i < 200; ++i)
    {
        const float t = float(i) / 199.0f;
        const std::vector<float> values = f.Sample(t);
        const float expected = curve.Evaluate(t);
        SCOPED_TRACE(t);
        EXPECT_NEAR(expected, values[0], 1e-5f);
        EXPECT_NEAR(expected, values[1], 1e-5f);
        // The constant takes the curve's value at its first key, 1, and ignores the rest.
        EXPECT_EQ(1.0f, values[2]);
    }
}

TEST(ClipSampling, ABlobCopiedAsBytesResolvesInsideTheCopy)
{
    clipwriter::MuscleClipLayout layout = TwoCurveStream();
    layout.constants = {7};
    memory::ChainedAllocator allocator(4096);
    ClipMuscleConstant* muscle = clipwriter::BuildMuscleClip(layout, allocator);
    EXPECT_EQ(sizeof(ClipMuscleConstant), ComputeBlobLayout(*muscle, -2).size);

    size_t size = 0;
    ClipMuscleConstant* copy = CopyBlob(*muscle, kMemAnimation, size);
    ASSERT_NE(nullptr, copy);
    // Moved once more as plain bytes: every pointer lands in the moved bytes.
    std::vector<uint8_t> moved(size + 16);
    // Rounds the address up to a multiple of 16; the 16 spare bytes cover the shift. An address 8
    // past a multiple moves by 8, and an aligned one by (16 - 0) % 16 = 0.
    uint8_t* base = moved.data() + (16 - reinterpret_cast<uintptr_t>(moved.data()) % 16) % 16;
    std::memcpy(base, copy, size);
    // The first copy is freed before the moved one is read, so the checks below cannot lean on it.
    FreeWithLabel(copy, kMemAnimation);
    const ClipMuscleConstant& blob = *reinterpret_cast<const ClipMuscleConstant*>(base);
    auto inside = [&](const void* p) { return p >= base && p < base + size; };
    ASSERT_TRUE(inside(blob.m_Clip.Get()));
    const Clip& clip = *blob.m_Clip;
    EXPECT_TRUE(inside(clip.m_StreamedClip.data.Get()));
    EXPECT_TRUE(inside(clip.m_ConstantClip.data.Get()));
    // The layout has no dense curves, and an empty array is stored as a null pointer with size 0,
    // not as a pointer to nothing.
    EXPECT_TRUE(clip.m_DenseClip.m_SampleArray.IsNull());
    EXPECT_EQ(0u, clip.m_DenseClip.m_SampleArraySize);

    memory::StridexAllocator runtime(kMemAnimation);
    // Two streamed curves and one constant.
    ClipMemory* memory = CreateClipMemory(clip, 3, runtime);
    ClipOutput* output = CreateClipOutput(3, runtime);
    SampleClip(clip, 0.3f, *memory, *output);
    EXPECT_NEAR(10.2f, output->m_Values[0], 1e-5f);
    EXPECT_EQ(7.0f, output->m_Values[2]);
    DestroyClipMemory(memory, runtime);
    DestroyClipOutput(output, runtime);
}

namespace
{
// Hands out nothing: what a reader does when memory runs out.
class FailingAllocator : public memory::Allocator
{
public:
    // Nothing was handed out, so there is nothing to release.
    void Deallocate(void*) override {}

private:
    void* AllocateSlow(size_t, size_t) override { return nullptr; }
};

std::vector<uint8_t> WriteClip(const Clip& clip)
{
    DynamicArray<uint8_t> bytes(kMemTempAlloc);
    MemoryCacherWrite cacher(bytes);
    BinaryWriteTransfer transfer(0);
    transfer.GetCachedWriter().InitWrite(cacher);
    transfer.Transfer(const_cast<Clip&>(clip), "m_Clip");
    // The writer is cached, so it has to be completed before the bytes are copied out.
    transfer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void ReadClip(std::vector<uint8_t> bytes, memory::Allocator& allocator, Clip& clip)
{
    uint8_t* block = bytes.data();
    // The block size is one more than the data, so the whole input lies in a single block and one
    // block pointer is enough.
    MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.size() + 1);
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(cacher, 0, bytes.size());
    // The reader takes its array memory from the allocator passed as user data, so this has to be
    // set before the transfer.
    transfer.SetUserData(&allocator);
    transfer.Transfer(clip, "m_Clip");
    transfer.GetCachedReader().End();
}
} // namespace

TEST(ClipBlobRead, CountsTheDataCannotHoldAndFailedAllocationsLeaveEmptyArrays)
{
    clipwriter::MuscleClipLayout layout = TwoCurveStream();
    layout.constants = {7, 8};
    layout.bindings = {{1, 2, 1, 0}};
    memory::ChainedAllocator source(4096);
    const std::vector<uint8_t> bytes = WriteClip(*clipwriter::BuildMuscleClip(layout, source)->m_Clip);

    memory::ChainedAllocator allocator(4096);
    Clip read;
    ReadClip(bytes, allocator, read);
    EXPECT_EQ(layout.streamedWords.size(), read.m_StreamedClip.dataSize);
    EXPECT_EQ(8.0f, read.m_ConstantClip.data[1]);
    ASSERT_FALSE(read.m_Binding.IsNull());
    EXPECT_EQ(1u, read.m_Binding->m_Count);
    EXPECT_TRUE(read.m_DenseClip.m_SampleArray.IsNull());

    // The stream's first count claims more words than there are bytes.
    std::vector<uint8_t> damaged = bytes;
    // As a count of 4-byte words this is 2^32 bytes, which wraps to 0 in 32 bits. A check on the
    // byte size alone could let it through.
    const uint32_t huge = 0x40000000u;
    // The streamed word count is the first thing written, so it takes up the first four bytes.
    std::memcpy(damaged.data(), &huge, 4);
    Clip fromDamaged;
    {
        ConsoleCapture console;
        ReadClip(damaged, allocator, fromDamaged);
        EXPECT_TRUE(console.Contains("Count out of bounds"));
    }
    EXPECT_EQ(0u, fromDamaged.m_StreamedClip.dataSize);
    EXPECT_TRUE(fromDamaged.m_StreamedClip.data.IsNull());

    FailingAllocator failing;
    Clip starved;
    // The undamaged bytes are read again, so the allocator alone accounts for the empty arrays.
    ReadClip(bytes, failing, starved);
    EXPECT_EQ(0u, starved.m_StreamedClip.dataSize);
    EXPECT_TRUE(starved.m_StreamedClip.data.IsNull());
    EXPECT_EQ(0u, starved.m_ConstantClip.dataSize);
    EXPECT_TRUE(starved.m_Binding.IsNull());
    EXPECT_EQ(2u, starved.m_StreamedClip.curveCount); // the fields after the skipped arrays still read
}
