// Damaged clips: each gives its report and leaves a clip that can be asked for its range,
// written and destroyed (the suite runs under AddressSanitizer).
#include <functional>
#include <string>
#include <vector>
#include "tests/Runtime/Animation/Clip/ClipTestSupport.h"

namespace
{
// Offset of the first key count of the only position curve of a clip with nothing before it.
size_t FirstPositionKeyCount(const std::vector<uint8_t>& bytes)
{
    ByteCursor c{bytes};
    c.String();
    c.Skip(8);
    EXPECT_EQ(0u, c.U32());
    EXPECT_EQ(0u, c.U32());
    EXPECT_EQ(1u, c.U32());
    return c.at;
}

// Offset of the first compressed curve's m_Values.m_NumItems in a clip with one rotation curve.
size_t FirstCompressedValueCount(const std::vector<uint8_t>& bytes)
{
    ByteCursor c{bytes};
    c.String();
    c.Skip(8);
    EXPECT_EQ(0u, c.U32());
    EXPECT_EQ(1u, c.U32());
    c.String();     // m_Path
    c.U32();        // m_Times.m_NumItems
    c.Skip(c.U32()); // m_Times.m_Data
    c.Align();
    c.Skip(4); // m_BitSize and alignment
    return c.at;
}
// The slopes of that curve: m_NumItems, and m_BitSize after m_Range, m_Start and m_Data.
std::pair<size_t, size_t> FirstCompressedSlopeFields(const std::vector<uint8_t>& bytes)
{
    ByteCursor c{bytes, FirstCompressedValueCount(bytes)};
    c.U32();
    c.Skip(c.U32());
    c.Align();
    const size_t count = c.at;
    c.Skip(12);
    c.Skip(c.U32());
    c.Align();
    return {count, c.at};
}
} // namespace

TEST_F(ClipTest, DamagedClipsAreReportedAndStayUsable)
{
    struct Case
    {
        const char* name;
        std::function<AnimationClip*()> make;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* report;
        std::function<void(AnimationClip&)> check;
    };
    auto positionClip = [] {
        AnimationClip* clip = clipwriter::NewClip("moving");
        clipwriter::AddPositionCurve(*clip, "a", clipwriter::MoveKeys(3, 1.0f, Vector3f(0, 0, 0), Vector3f(1, 0, 0)));
        return clip;
    };
    auto animatorClip = [] { return clipwriter::MakeSampleClip("animator"); };
    auto compressedClip = [] {
        AnimationClip* clip = clipwriter::NewClip("turning");
        clip->SetCompressed(true);
        clipwriter::AddRotationCurve(*clip, "bone", clipwriter::TurnKeys(4, 1.0f, 1.0f));
        return clip;
    };
    auto muscleField = [](size_t MuscleClipLayout::*field) {
        return [field](std::vector<uint8_t>& bytes) { return ReadMuscleClipLayout(bytes, MuscleClipSizeOffset(bytes)).*field; };
    };
    const Case cases[] = {
        {"huge key count", positionClip, [](std::vector<uint8_t>& b) { PutU32(b, FirstPositionKeyCount(b), 0x7fffffffu); },
         "[Count out of bounds! 2147483647 elements of 40 bytes",
         [](AnimationClip& clip) {
             ASSERT_EQ(1u, clip.GetPositionCurves().size());
             EXPECT_TRUE(clip.GetPositionCurves()[0].curve.m_Curve.empty());
         }},
        {"huge curve count", positionClip, [](std::vector<uint8_t>& b) { PutU32(b, FirstPositionKeyCount(b) - 4, 0xfffffff0u); },
         "Count out of bounds!", [](AnimationClip& clip) { EXPECT_TRUE(clip.GetPositionCurves().empty()); }},
        {"huge muscle array count", animatorClip,
         [&](std::vector<uint8_t>& b) { PutU32(b, muscleField(&MuscleClipLayout::streamedCount)(b), 0x40000000u); },
         "[Count out of bounds! 1073741824 elements of 4 bytes",
         [](AnimationClip& clip) {
             const stridex::animation::ClipMuscleConstant* muscle = clip.GetStoredMuscleClip();
             ASSERT_NE(nullptr, muscle);
             EXPECT_EQ(0u, muscle->m_Clip->m_StreamedClip.dataSize);
             EXPECT_TRUE(muscle->m_Clip->m_StreamedClip.data.IsNull());
             // Nothing near the stored count was reserved or allocated.
             EXPECT_LT(clip.GetMuscleAllocator().GetBlockCapacity(0), 16384u);
         }},
        {"huge binding count", animatorClip,
         [&](std::vector<uint8_t>& b) { PutU32(b, muscleField(&MuscleClipLayout::bindingCount)(b), 0xffffffffu); },
         "Count out of bounds!",
         [](AnimationClip& clip) { EXPECT_EQ(0u, clip.GetStoredMuscleClip()->m_Clip->m_Binding->m_Count); }},
        {"huge muscle clip size", animatorClip, [](std::vector<uint8_t>& b) { PutU32(b, MuscleClipSizeOffset(b), 0xfffffff0u); }, nullptr,
         [](AnimationClip& clip) {
             // The reserve is bounded by what the rest of the object can need.
             EXPECT_LT(clip.GetMuscleAllocator().GetBlockCapacity(0), 16384u);
             ASSERT_NE(nullptr, clip.GetMuscleClip());
             EXPECT_EQ(1.0f, clip.GetDuration());
         }},
        {"truncated muscle clip", animatorClip,
         [&](std::vector<uint8_t>& b) { b.resize(muscleField(&MuscleClipLayout::indexCount)(b) + 10); },
         "is corrupted!",
         [](AnimationClip& clip) {
             ASSERT_NE(nullptr, clip.GetStoredMuscleClip());
             EXPECT_TRUE(clip.GetEvents().empty());
         }},
        {"bad packed vectors", compressedClip, [](std::vector<uint8_t>& b) { PutU32(b, FirstCompressedValueCount(b), 1000); },
         "Compressed rotation curve 'bone' is damaged",
         [](AnimationClip& clip) {
             ASSERT_EQ(1u, clip.GetRotationCurves().size());
             EXPECT_TRUE(clip.GetRotationCurves()[0].curve.m_Curve.empty());
         }},
        {"packed data shorter than its items", compressedClip,
         [](std::vector<uint8_t>& b) {
             // m_Values: 4 items need 16 bytes; claim 8 more items than the bytes hold.
             PutU32(b, FirstCompressedValueCount(b), 6);
         },
         "is damaged", [](AnimationClip& clip) { EXPECT_TRUE(clip.GetRotationCurves()[0].curve.m_Curve.empty()); }},
        {"slopes of zero bits beyond any count", compressedClip,
         [](std::vector<uint8_t>& b) {
             // Items of 0 bits need no bytes: only the count could size the slope buffer.
             const std::pair<size_t, size_t> slopes = FirstCompressedSlopeFields(b);
             PutU32(b, slopes.first, 0x7ffffff0u);
             b.at(slopes.second) = 0;
         },
         "Compressed rotation curve 'bone' is damaged",
         [](AnimationClip& clip) { EXPECT_TRUE(clip.GetRotationCurves()[0].curve.m_Curve.empty()); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClip* source = Keep(c.make());
        std::vector<uint8_t> bytes = WriteBytes(*source);
        c.damage(bytes);
        ConsoleCapture console;
        AnimationClip* clip = ReadCopy(bytes, "damaged");
        if (c.report != nullptr)
            EXPECT_TRUE(console.Contains(c.report)) << console.Text();
        else
            EXPECT_EQ("", console.Text());
        c.check(*clip);
        // Still usable: its range, its duration, and a write that reads back.
        clip->ComputeTimeRange();
        clip->GetDuration();
        console.Clear();
        AnimationClip* again = ReadCopy(WriteBytes(*clip), "again");
        EXPECT_EQ(clip->GetPositionCurves().size(), again->GetPositionCurves().size());
        EXPECT_FALSE(console.Contains("corrupted")) << console.Text();
    }
}
