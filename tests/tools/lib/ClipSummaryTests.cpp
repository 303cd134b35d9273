/*
 * Builds sample animation clips, passes them through serialization and checks the text summary
 * made from them. LoadedSample does the round trip, so the formatter sees a clip as loading leaves
 * it. The test registers the classes and builds their tables before the first clip is made. One
 * clip is compared with its whole summary, the other only by the fragments that matter for it.
 */
#include <gtest/gtest.h>
#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Persistence/MemoryStream.h"
#include "tools/lib/ClipSummary.h"
#include "tools/lib/ClipWriter.h"

namespace
{
// The writer's clip, passed through its serialized form and awakened as a load does.
AnimationClip* LoadedSample(const char* kind)
{
    // The caller owns the returned clip and must delete it.
    AnimationClip* written = clipwriter::MakeSampleClip(kind);
    DynamicArray<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToArray(*written, bytes, 0);
    // Only the bytes remain from here on, so the clip read back cannot lean on the written one.
    DeleteObject(written);
    // A placeholder name: reading replaces it, as the summary's "compressed" shows.
    AnimationClip* clip = clipwriter::NewClip("read");
    ReadObjectFromArray(*clip, bytes, 0);
    clip->CheckConsistency();
    clip->AwakeAfterLoad(kDidLoadFromDisk);
    return clip;
}

TEST(ClipSummary, PrintsCurvesEventsRangeAndTheMuscleClip)
{
    AnimationClip::RegisterClassCallbacks();
    BuildClassTables();
    AnimationClip* plain = LoadedSample("compressed");
    EXPECT_EQ("AnimationClip \"compressed\": type 1 (legacy), sample rate 30, wrap mode 2, rotation curves compressed, range 0 to 1 s, "
              "duration 1 s\n"
              "  rotation curves: 1\n"
              "    \"Hips/Spine\": 3 keys, 0 to 1 s\n"
              "  position curves: 1\n"
              "    \"Hips\": 2 keys, 0 to 1 s\n"
              "  scale curves: 1\n"
              "    \"\": 2 keys, 0 to 0.5 s\n"
              "  float curves: 1\n"
              "    \"Body\" material._Color.a (class 21): 2 keys, 0 to 1 s\n"
              "  object-reference curves: 1\n"
              "    \"Body\" m_Sprite (class 212): 2 keys, 0 to 0.5 s\n"
              "  events: 2\n"
              "    0 s OnStep(\"left\", 0.5, 1)\n"
              "    0.75 s OnStep(\"right\", 0.25, 2)\n",
              FormatClipSummary(*plain));
    DeleteObject(plain);

    AnimationClip* animator = LoadedSample("animator");
    const std::string text = FormatClipSummary(*animator);
    EXPECT_NE(std::string::npos, text.find("type 2 (generic)")) << text;
    EXPECT_NE(std::string::npos, text.find("duration 1 s")) << text;
    // The muscle clip runs from 0.25 to 1.25 s, which gives the duration of 1 s checked above.
    EXPECT_NE(std::string::npos,
              text.find("  muscle clip: 0.25 to 1.25 s, loop yes, 4 streamed words, 3 dense samples, 1 constants, 2 bindings, 2 generic bindings\n"))
        << text;
    DeleteObject(animator);
}
} // namespace
