// libFuzzer target: the input is opened as a serialized file from memory and every
// AnimationClip in its table is loaded; the same bytes are also read directly as one clip
// object's data. Each clip that comes out is checked and awakened as a load does, asked for
// its range, duration and muscle clip, sent its events and written back (which compresses its
// rotation curves again when it stores them compressed).
//
// KYREL_FUZZ_WRITE_SEEDS=<folder> makes the target write its seed files there at start-up
// (tests/fuzz/corpus/animation_clip/ holds them): the clip writer's plain, compressed and
// animator clips, each as a serialized file.
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>
#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Persistence/MemoryStream.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "tests/fuzz/FuzzObjectFile.h"
#include "Runtime/Startup/RuntimeInitialize.h"
#include "tools/lib/ClipWriter.h"
#include "tools/lib/SerializedFileWriter.h"

namespace
{
int QuietClipConsole(int, const char*, va_list)
{
    return 0;
}

void IgnoreEvent(const AnimationEvent&, AnimationState*, Component*)
{
}

void WriteClipSeeds(const char* folder)
{
    for (const char* kind : {"plain", "compressed", "animator"})
    {
        AnimationClip* clip = clipwriter::MakeSampleClip(kind);
        SerializedFileWriter writer;
        writer.AddObject(1, *clip);
        writer.WriteToFile(std::string(folder) + "/" + kind);
        DeleteObject(clip);
    }
}

void ExerciseClip(AnimationClip& clip)
{
    clip.CheckConsistency();
    clip.AwakeAfterLoad(kDidLoadFromDisk);
    const AnimationClip::Range range = clip.ComputeTimeRange();
    clip.GetDuration();
    clip.SendEventsInInterval(nullptr, range.first, range.second);
    clip.SendEventsInInterval(nullptr, range.second, range.first);
    if (const stridex::animation::ClipMuscleConstant* muscle = clip.GetMuscleClip())
    {
        // Every array the muscle clip points at is read through (AddressSanitizer).
        float sum = muscle->m_StopTime;
        if (const stridex::animation::Clip* data = muscle->m_Clip.Get())
        {
            for (uint32_t i = 0; i < data->m_StreamedClip.dataSize; ++i)
                sum += float(data->m_StreamedClip.data[i]);
            for (uint32_t i = 0; i < data->m_DenseClip.m_SampleArraySize; ++i)
                sum += data->m_DenseClip.m_SampleArray[i];
            for (uint32_t i = 0; i < data->m_ConstantClip.dataSize; ++i)
                sum += data->m_ConstantClip.data[i];
            if (const stridex::ValueArrayConstant* values = data->m_Binding.Get())
                for (uint32_t i = 0; i < values->m_Count; ++i)
                    sum += float(values->m_ValueArray[i].m_Index);
        }
        for (uint32_t i = 0; i < muscle->m_ValueArrayDeltaCount; ++i)
            sum += muscle->m_ValueArrayDelta[i].m_Stop;
        volatile float keep = sum;
        (void)keep;
    }
    DynamicArray<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToArray(clip, bytes, 0);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RuntimeInitialize();
    AnimationClip::RegisterClassCallbacks();
    BuildClassTables();
    RunClassInitCallbacks();
    SetAnimationEventInvoker(&IgnoreEvent);
    if (const char* folder = getenv("KYREL_FUZZ_WRITE_SEEDS"))
        WriteClipSeeds(folder);
    // Damaged input is reported through the log; printing every report would only slow the run.
    SetConsolePrintCallback(&QuietClipConsole);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExerciseFuzzedObjectsOfClass<AnimationClip>(data, size, kClassID_AnimationClip, [](AnimationClip& object) { ExerciseClip(object); });

    // The same bytes as one clip object's data.
    AnimationClip* clip = clipwriter::NewClip("fuzzed");
    DynamicArray<uint8_t> array(kMemTempAlloc);
    array.assign(data, data + size);
    ReadObjectFromArray(*clip, array, 0);
    ExerciseClip(*clip);
    DeleteObject(clip);
    return 0;
}
