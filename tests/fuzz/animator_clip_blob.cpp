// libFuzzer target: the input, less its last 16 bytes, is read as a muscle clip's curve data
// (a Clip with its binding description) through the blob reader into a chained allocator; the
// last 16 bytes are four sampling times. The clip is sampled whole and curve by curve at each
// time, and its binding description gets a value array that is gathered into itself.
//
// KYREL_FUZZ_WRITE_SEEDS=<folder> makes the target write its seed files there at start-up
// (tests/fuzz/corpus/animator_clip_blob/ holds them): clips written from curves, streamed,
// dense and constant.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>
#include "Runtime/Animator/ChainedAllocator.h"
#include "Runtime/Animator/ClipSampling.h"
#include "Runtime/Animator/StridexAllocator.h"
#include "Runtime/Animator/ValueArray.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "tests/fuzz/FuzzRead.h"
#include "tools/lib/ClipWriter.h"

using namespace stridex;
using namespace stridex::animation;

namespace
{
constexpr size_t kTimeBytes = 16;

void WriteSeeds(const char* folder)
{
    AnimationCurve curve;
    Keyframe a(0.0f, 1.0f), b(0.5f, 3.0f), c(1.0f, -1.0f);
    a.outSlope = 2;
    b.inSlope = b.outSlope = -1;
    for (const Keyframe& key : {a, b, c})
        curve.AddKey(key);
    int index = 0;
    for (int kinds : {1, 2, 3})
    {
        clipwriter::MuscleClipLayout layout;
        std::vector<const clipwriter::ScalarCurve*> streamed(kinds & 1 ? 3 : 0, &curve), dense(kinds & 2 ? 2 : 0, &curve);
        clipwriter::SetClipCurves(layout, streamed, dense, {&curve}, 30.0f);
        layout.bindings = {{1, 2, 1, 0}, {3, 4, 7, 0}, {5, 6, 1, 1}};
        memory::ChainedAllocator allocator(4096);
        ClipMuscleConstant* muscle = clipwriter::BuildMuscleClip(layout, allocator);
        DynamicArray<uint8_t> bytes(kMemTempAlloc);
        MemoryCacherWrite cacher(bytes);
        BinaryWriteTransfer transfer(0);
        transfer.GetCachedWriter().InitWrite(cacher);
        transfer.Transfer(*muscle->m_Clip, "m_Clip");
        transfer.GetCachedWriter().CompleteWriting();
        const float times[4] = {0.1f, 0.6f, 0.3f, 2.0f};
        std::ofstream out(std::string(folder) + "/clip" + std::to_string(index++), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        out.write(reinterpret_cast<const char*>(times), sizeof(times));
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* folder = getenv("KYREL_FUZZ_WRITE_SEEDS"))
        WriteSeeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kTimeBytes)
        return 0;
    float times[4];
    std::memcpy(times, data + size - kTimeBytes, kTimeBytes);
    size -= kTimeBytes;

    memory::ChainedAllocator constants(4096);
    Clip clip;
    ReadFuzzedBytes(data, size, [&](BinaryReadTransfer& transfer)
                    {
                        transfer.SetUserData(static_cast<memory::Allocator*>(&constants));
                        transfer.Transfer(clip, "m_Clip");
                    });

    memory::StridexAllocator runtime(kMemAnimation);
    const uint64_t total = uint64_t(clip.m_StreamedClip.curveCount) + clip.m_DenseClip.m_CurveCount + clip.m_ConstantClip.dataSize;
    // Counts no data backs are not allocated for: the output is sized from what was read.
    // The output is the caller's to size: here by what was read, not by the counts.
    const uint32_t bounded = uint32_t(std::min<uint64_t>(total, size / 4 + 8));
    const Clip& sampled = clip;
    ClipMemory* memory = CreateClipMemory(sampled, int32_t(bounded), runtime);
    ClipOutput* output = CreateClipOutput(int32_t(bounded), runtime);
    for (float time : times)
    {
        SampleClip(sampled, time, *memory, *output);
        for (int32_t curve = -1; curve <= int32_t(bounded); curve += 1 + int32_t(bounded / 8))
            EvaluateClipCurve(sampled, time, *memory, curve);
    }
    DestroyClipMemory(memory, runtime);
    DestroyClipOutput(output, runtime);

    if (const ValueArrayConstant* binding = sampled.m_Binding.Get())
    {
        ValueArray* values = CreateValueArray(*binding, runtime);
        std::vector<int32_t> map(binding->m_Count);
        for (uint32_t i = 0; i < binding->m_Count; ++i)
            map[i] = int32_t(i);
        GatherValueArray(*binding, *values, *binding, *values, map.data());
        DestroyValueArray(values, runtime);
    }
    return 0;
}
