#pragma once
// What the clip suites share: the clip class registered once, clips made through the registry
// and deleted after each test, the bytes of a clip's serialized form, and a little-endian
// cursor over them.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Persistence/MemoryStream.h"
#include "tests/support/ConsoleCapture.h"
#include "tools/lib/ClipWriter.h"

// The suite's own test classes (defined beside their tests).
void RegisterClipTestClasses();

class ClipTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static const bool registered = [] {
            AnimationClip::RegisterClassCallbacks();
            RegisterClipTestClasses();
            BuildClassTables();
            RunClassInitCallbacks();
            return true;
        }();
        (void)registered;
    }

    void TearDown() override
    {
        for (AnimationClip* clip : m_Clips)
            DeleteObject(clip);
        m_Clips.clear();
        AnimationClip::SetStateNotifier(nullptr);
        SetAnimationEventInvoker(nullptr);
    }

    AnimationClip* Keep(AnimationClip* clip)
    {
        m_Clips.push_back(clip);
        return clip;
    }
    AnimationClip* NewClip(const char* name = "clip") { return Keep(clipwriter::NewClip(name)); }
    // Deletes a clip the test made before the fixture would.
    void Destroy(AnimationClip* clip)
    {
        std::erase(m_Clips, clip);
        DeleteObject(clip);
    }

    static std::vector<uint8_t> WriteBytes(AnimationClip& clip)
    {
        DynamicArray<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToArray(clip, bytes, 0);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    // Reads the bytes into the clip, then checks and awakens it as a load does.
    static void ReadBytes(AnimationClip& clip, const std::vector<uint8_t>& bytes)
    {
        DynamicArray<uint8_t> array(kMemTempAlloc);
        array.assign(bytes.data(), bytes.data() + bytes.size());
        ReadObjectFromArray(clip, array, 0);
        clip.CheckConsistency();
        clip.AwakeAfterLoad(kDidLoadFromDisk);
    }
    AnimationClip* ReadCopy(const std::vector<uint8_t>& bytes, const char* name = "copy")
    {
        AnimationClip* copy = NewClip(name);
        ReadBytes(*copy, bytes);
        return copy;
    }

private:
    std::vector<AnimationClip*> m_Clips;
};

// Reads a serialized form field by field, and writes little-endian words for hand-made ones.
struct ByteCursor
{
    const std::vector<uint8_t>& bytes;
    size_t at = 0;

    uint32_t U32()
    {
        uint32_t v = 0;
        memcpy(&v, &bytes.at(at + 3) - 3, 4);
        at += 4;
        return v;
    }
    float F32()
    {
        const uint32_t v = U32();
        float f;
        memcpy(&f, &v, 4);
        return f;
    }
    uint8_t U8() { return bytes.at(at++); }
    std::string String()
    {
        const uint32_t n = U32();
        std::string s(reinterpret_cast<const char*>(&bytes.at(at)), n);
        at += n;
        Align();
        return s;
    }
    void Align() { at = (at + 3) & ~size_t(3); }
    void Skip(size_t n) { at += n; }
};

inline void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v)
{
    memcpy(&bytes.at(at + 3) - 3, &v, 4);
}
inline void PutF32(std::vector<uint8_t>& bytes, size_t at, float f)
{
    uint32_t v;
    memcpy(&v, &f, 4);
    PutU32(bytes, at, v);
}

// Where the fields of a serialized muscle clip lie in a clip's bytes.
struct MuscleClipLayout
{
    size_t start = 0; // the muscle clip's first byte
    size_t goalCount = 0, leftDoFCount = 0, rightDoFCount = 0, poseDoFCount = 0;
    size_t streamedCount = 0, denseSampleCount = 0, constantCount = 0, bindingCount = 0;
    size_t startTime = 0, stopTime = 0, indexCount = 0, deltaCount = 0, end = 0;
};

// The layout in the bytes of a clip without curves and events (what the sample "animator"
// clip and an empty clip are), from m_MuscleClipSize on.
inline size_t MuscleClipSizeOffset(const std::vector<uint8_t>& bytes)
{
    ByteCursor c{bytes};
    c.String();     // m_Name
    c.Skip(4 + 4);  // type, two flags and alignment
    for (int list = 0; list < 6; ++list)
        EXPECT_EQ(0u, c.U32()) << "a clip without curves";
    c.Skip(4 + 4 + 24); // rate, wrap mode, bounds
    return c.at;
}

inline MuscleClipLayout ReadMuscleClipLayout(const std::vector<uint8_t>& bytes, size_t sizeOffset)
{
    MuscleClipLayout l;
    ByteCursor c{bytes, sizeOffset + 4};
    l.start = c.at;
    c.Skip(80);
    l.goalCount = c.at;
    c.Skip(4 + 4 * 56);
    c.Skip(48);
    l.leftDoFCount = c.at;
    c.Skip(4 + 80 + 16 + 48);
    l.rightDoFCount = c.at;
    c.Skip(4 + 80 + 16);
    l.poseDoFCount = c.at;
    c.Skip(4 + 208 + 5 * 48 + 16);
    l.streamedCount = c.at;
    c.Skip(4 * (1 + c.U32()) + 16);
    l.denseSampleCount = c.at;
    c.Skip(4 * c.U32());
    l.constantCount = c.at;
    c.Skip(4 * c.U32());
    l.bindingCount = c.at;
    c.Skip(16 * c.U32());
    l.startTime = c.at;
    l.stopTime = c.at + 4;
    c.Skip(24);
    l.indexCount = c.at;
    c.Skip(4 * c.U32());
    l.deltaCount = c.at;
    c.Skip(8 * c.U32() + 10);
    c.Align();
    l.end = c.at;
    return l;
}
