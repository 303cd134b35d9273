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
