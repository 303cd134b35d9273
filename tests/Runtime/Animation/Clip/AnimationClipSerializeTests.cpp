/*
 * Writes animation clips to bytes, reads them back and checks that nothing is lost, moved or
 * reordered. Most tests build a clip with the clipwriter helpers, send it through WriteBytes and
 * ReadCopy, and then compare the two clips or look into the bytes at offsets found with ByteCursor
 * or ReadMuscleClipLayout. Those offsets follow the order of the fields in the stream, so a change
 * to that order breaks the cursor steps as well as the golden file. The remaining tests cover what
 * surrounds the stream: the muscle clip's allocator blocks, the type tree, the renamed fields and
 * the remapping of object references.
 */
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "Runtime/Serialize/FieldRenames.h"
#include "Runtime/Serialize/RemapReferencesTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "tests/Runtime/Animation/Clip/ClipTestSupport.h"
#include "tests/support/PNGTestSupport.h"

using stridex::animation::ClipMuscleConstant;

namespace
{
// The sample clip of every curve kind and events, made an animator clip with a muscle clip.
AnimationClip* MakeFullClip()
{
    AnimationClip* clip = clipwriter::MakeSampleClip("plain");
    clip->SetName("full");
    // The streamed, dense, constant, binding and delta arrays all get at least one entry, so that
    // the comparisons in ExpectSameClips do not run over empty arrays.
    clipwriter::MuscleClipLayout layout;
    layout.startTime = 0.1f;
    layout.stopTime = 0.9f;
    layout.streamedWords = {5, 6};
    layout.denseSamples = {1.0f, 2.0f};
    layout.constants = {3.0f};
    layout.bindings = {{1, 2, 3, 4}};
    layout.deltas = {{0.5f, 0.75f}};
    clipwriter::SetMuscleClip(*clip, layout, 2);
    // Index 0 is used without a check: the list must already hold a binding at this point.
    clip->GetGenericBindings()[0].scriptInstanceID = 0;
    clip->GetGenericBindings()[0].bindingType = 7;
    clip->GetGenericBindings()[0].isReferenceCurve = true;
    return clip;
}

template<class Key>
void ExpectSameKeys(const DynamicArray<Key>& a, const DynamicArray<Key>& b)
{
    // The size check must come first, as it keeps memcmp inside both buffers. The keys are
    // compared as raw bytes, so 0.0f and -0.0f count as different, and any padding inside Key
    // would count too. A failed ASSERT leaves only this helper; the caller goes on with its next
    // comparison.
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(0, memcmp(a.data(), b.data(), a.size() * sizeof(Key)));
}

void ExpectSameClips(AnimationClip& a, AnimationClip& b)
{
    // Both clips need at least one position curve, one float curve and a PPtr curve with two keys.
    // The counts are only compared with each other, and then the elements 0 and 1 are read
    // directly, so two clips with empty lists must not be passed in.
    EXPECT_STREQ(a.GetName(), b.GetName());
    EXPECT_EQ(a.GetAnimationType(), b.GetAnimationType());
    EXPECT_EQ(a.GetSampleRate(), b.GetSampleRate());
    EXPECT_EQ(a.GetWrapMode(), b.GetWrapMode());
    EXPECT_EQ(a.GetBounds().m_Center.y, b.GetBounds().m_Center.y);
    ASSERT_EQ(a.GetRotationCurves().size(), b.GetRotationCurves().size());
    for (size_t i = 0; i < a.GetRotationCurves().size(); ++i)
    {
        // Paths and keys are compared for each rotation curve, whereas for position and float
        // curves only the first one is looked into, and for scale curves only the count.
        EXPECT_EQ(a.GetRotationCurves()[i].path, b.GetRotationCurves()[i].path);
        ExpectSameKeys(a.GetRotationCurves()[i].curve.m_Curve, b.GetRotationCurves()[i].curve.m_Curve);
    }
    ASSERT_EQ(a.GetPositionCurves().size(), b.GetPositionCurves().size());
    ExpectSameKeys(a.GetPositionCurves()[0].curve.m_Curve, b.GetPositionCurves()[0].curve.m_Curve);
    ASSERT_EQ(a.GetScaleCurves().size(), b.GetScaleCurves().size());
    ASSERT_EQ(a.GetFloatCurves().size(), b.GetFloatCurves().size());
    EXPECT_EQ(a.GetFloatCurves()[0].attribute, b.GetFloatCurves()[0].attribute);
    EXPECT_EQ(a.GetFloatCurves()[0].classID, b.GetFloatCurves()[0].classID);
    ExpectSameKeys(a.GetFloatCurves()[0].curve.m_Curve, b.GetFloatCurves()[0].curve.m_Curve);
    ASSERT_EQ(a.GetPPtrCurves().size(), b.GetPPtrCurves().size());
    ASSERT_EQ(a.GetPPtrCurves()[0].curve.size(), b.GetPPtrCurves()[0].curve.size());
    EXPECT_EQ(a.GetPPtrCurves()[0].curve[1].time, b.GetPPtrCurves()[0].curve[1].time);
    // The equal count is asserted because the loop indexes both lists up to the size of the first.
    // The same holds for the bindings and the muscle arrays below.
    ASSERT_EQ(a.GetEvents().size(), b.GetEvents().size());
    for (size_t i = 0; i < a.GetEvents().size(); ++i)
    {
        EXPECT_EQ(a.GetEvents()[i].time, b.GetEvents()[i].time);
        EXPECT_EQ(a.GetEvents()[i].functionName, b.GetEvents()[i].functionName);
        EXPECT_EQ(a.GetEvents()[i].data, b.GetEvents()[i].data);
        EXPECT_EQ(a.GetEvents()[i].intParameter, b.GetEvents()[i].intParameter);
    }
    ASSERT_EQ(a.GetGenericBindings().size(), b.GetGenericBindings().size());
    for (size_t i = 0; i < a.GetGenericBindings().size(); ++i)
    {
        EXPECT_EQ(a.GetGenericBindings()[i].path, b.GetGenericBindings()[i].path);
        EXPECT_EQ(a.GetGenericBindings()[i].classID, b.GetGenericBindings()[i].classID);
        EXPECT_EQ(a.GetGenericBindings()[i].bindingType, b.GetGenericBindings()[i].bindingType);
        EXPECT_EQ(a.GetGenericBindings()[i].isReferenceCurve, b.GetGenericBindings()[i].isReferenceCurve);
    }
    const ClipMuscleConstant* ma = a.GetMuscleClip();
    const ClipMuscleConstant* mb = b.GetMuscleClip();
    // Passes when both clips have a muscle clip or neither has one. After the return below, mb is
    // therefore known to be non-null as well as ma.
    ASSERT_EQ(ma == nullptr, mb == nullptr);
    if (ma == nullptr)
        return;
    EXPECT_EQ(a.GetMuscleClipSize(), b.GetMuscleClipSize());
    EXPECT_EQ(ma->m_StartTime, mb->m_StartTime);
    EXPECT_EQ(ma->m_StopTime, mb->m_StopTime);
    EXPECT_EQ(ma->m_LoopTime, mb->m_LoopTime);
    const stridex::animation::Clip& ca = *ma->m_Clip;
    const stridex::animation::Clip& cb = *mb->m_Clip;
    ASSERT_EQ(ca.m_StreamedClip.dataSize, cb.m_StreamedClip.dataSize);
    for (uint32_t i = 0; i < ca.m_StreamedClip.dataSize; ++i)
        EXPECT_EQ(ca.m_StreamedClip.data[i], cb.m_StreamedClip.data[i]);
    // For the dense and constant data only the counts are compared here, not the samples.
    ASSERT_EQ(ca.m_DenseClip.m_SampleArraySize, cb.m_DenseClip.m_SampleArraySize);
    ASSERT_EQ(ca.m_ConstantClip.dataSize, cb.m_ConstantClip.dataSize);
    ASSERT_EQ(ca.m_Binding->m_Count, cb.m_Binding->m_Count);
    for (uint32_t i = 0; i < ca.m_Binding->m_Count; ++i)
        EXPECT_EQ(ca.m_Binding->m_ValueArray[i].m_Index, cb.m_Binding->m_ValueArray[i].m_Index);
    ASSERT_EQ(ma->m_ValueArrayDeltaCount, mb->m_ValueArrayDeltaCount);
    for (uint32_t i = 0; i < ma->m_ValueArrayDeltaCount; ++i)
        EXPECT_EQ(ma->m_ValueArrayDelta[i].m_Stop, mb->m_ValueArrayDelta[i].m_Stop);
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    // A file that cannot be opened gives an empty vector and no error, so callers have to check
    // for that. Binary mode keeps bytes that look like line ends unchanged.
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
} // namespace

TEST_F(ClipTest, AnEmptyLegacyClipWritesAFullDefaultMuscleClip)
{
    AnimationClip* clip = NewClip("empty");
    const std::vector<uint8_t> bytes = WriteBytes(*clip);
    const size_t sizeOffset = MuscleClipSizeOffset(bytes);
    ByteCursor c{bytes, sizeOffset};
    // The stored size is 0 although a whole default muscle clip follows it, so the size cannot
    // tell a reader whether there is data to skip.
    EXPECT_EQ(0u, c.U32());
    const MuscleClipLayout l = ReadMuscleClipLayout(bytes, sizeOffset);
    ByteCursor counts{bytes};
    // Pairs of a count's offset and its expected value. The fixed arrays are written in full even
    // for a default clip: 4 goals, 20 entries for each hand, 52 for the body pose and 134 indices.
    // The arrays that depend on the clip's content are all empty.
    const std::pair<size_t, uint32_t> expected[] = {{l.goalCount, 4},     {l.leftDoFCount, 20},   {l.rightDoFCount, 20},
                                                    {l.poseDoFCount, 52}, {l.indexCount, 134},    {l.streamedCount, 0},
                                                    {l.denseSampleCount, 0}, {l.constantCount, 0}, {l.bindingCount, 0},
                                                    {l.deltaCount, 0}};
    for (const auto& e : expected)
    {
        counts.at = e.first;
        EXPECT_EQ(e.second, counts.U32()) << "at " << e.first;
    }
    counts.at = l.stopTime;
    EXPECT_EQ(1.0f, counts.F32());
    // Adding 4 steps over the count to the first index.
    counts.at = l.indexCount + 4;
    EXPECT_EQ(0xffffffffu, counts.U32()); // index -1
    // Then the two empty binding arrays and the empty events.
    ByteCursor rest{bytes, l.end};
    EXPECT_EQ(0u, rest.U32());
    EXPECT_EQ(0u, rest.U32());
    EXPECT_EQ(0u, rest.U32());
    // The events are the last field: the cursor must end exactly at the end of the bytes.
    EXPECT_EQ(bytes.size(), rest.at);

    // The default stays in the clip's allocator; with size 0 the clip reports none.
    ASSERT_NE(nullptr, clip->GetStoredMuscleClip());
    EXPECT_EQ(1.0f, clip->GetStoredMuscleClip()->m_StopTime);
    EXPECT_EQ(0u, clip->GetStoredMuscleClip()->m_ValueArrayDeltaCount);
    EXPECT_FALSE(clip->GetStoredMuscleClip()->m_Clip.IsNull());
    EXPECT_EQ(0u, clip->GetStoredMuscleClip()->m_Clip->m_StreamedClip.dataSize);
    EXPECT_EQ(nullptr, clip->GetMuscleClip());
    EXPECT_EQ(1u, clip->GetMuscleAllocator().GetBlockCount());
    // An animator clip of size 0 keeps that default too: no muscle clip to give out, and the
    // default window for its duration.
    clip->SetAnimationType(2);
    // Writing a second time must not add another default to the allocator; the block count is
    // still 1 below.
    WriteBytes(*clip);
    EXPECT_EQ(nullptr, clip->GetMuscleClip());
    EXPECT_EQ(1.0f, clip->GetDuration());
    EXPECT_EQ(1u, clip->GetMuscleAllocator().GetBlockCount());
}

TEST_F(ClipTest, ClipsReadBackAsWritten)
{
    for (const char* kind : {"plain", "animator", "full"})
    {
        SCOPED_TRACE(kind);
        AnimationClip* clip = Keep(std::string(kind) == "full" ? MakeFullClip() : clipwriter::MakeSampleClip(kind));
        const std::vector<uint8_t> bytes = WriteBytes(*clip);
        AnimationClip* copy = ReadCopy(bytes);
        // The animator sample has its motion in the muscle clip and its curve lists are empty, so
        // ExpectSameClips, which reads the first position and float curve, cannot be used for it.
        // A few fields are checked directly instead.
        if (std::string(kind) == "animator")
        {
            EXPECT_EQ(1.0f, copy->GetDuration());
            EXPECT_EQ(11u, copy->GetGenericBindings()[0].path);
            EXPECT_EQ(1u, copy->GetPPtrCurveMapping().size());
            EXPECT_TRUE(copy->GetMuscleClip()->m_LoopTime);
            continue;
        }
        ExpectSameClips(*clip, *copy);
        // Writing the copy gives the same bytes.
        EXPECT_EQ(bytes, WriteBytes(*copy));
    }
}

// A muscle clip whose size covers its data loads into one block.
TEST_F(ClipTest, AMuscleClipLoadsIntoOneReservedBlock)
{
    AnimationClip* clip = Keep(clipwriter::MakeSampleClip("animator"));
    AnimationClip* copy = ReadCopy(WriteBytes(*clip));
    EXPECT_EQ(1u, copy->GetMuscleAllocator().GetBlockCount());
    // The size stored in front of the muscle clip is what gets reserved, so block 0 has exactly
    // that capacity and the data fits without a second block.
    EXPECT_EQ(clip->GetMuscleClipSize(), copy->GetMuscleAllocator().GetBlockCapacity(0));
    // Too small a size costs blocks, not data.
    std::vector<uint8_t> bytes = WriteBytes(*clip);
    // 64 bytes are too few for this muscle clip, so the allocator has to add blocks while loading.
    PutU32(bytes, MuscleClipSizeOffset(bytes), 64);
    AnimationClip* small = ReadCopy(bytes);
    EXPECT_LT(1u, small->GetMuscleAllocator().GetBlockCount());
    EXPECT_EQ(4u, small->GetMuscleClip()->m_Clip->m_StreamedClip.dataSize);
    // The last of the four streamed words is checked, since a load that stopped early would miss
    // it first.
    EXPECT_EQ(4u, small->GetMuscleClip()->m_Clip->m_StreamedClip.data[3]);
}

TEST_F(ClipTest, MatchesTheGoldenFile)
{
    AnimationClip* clip = Keep(MakeFullClip());
    const std::vector<uint8_t> bytes = WriteBytes(*clip);
    const std::string path = TestDataPath("AnimationClip.bytes");
    // Only the presence of the variable counts, so any value turns this on. The file is then
    // overwritten before it is read, and the comparison below sees the bytes just written; only a
    // run without the variable checks against the stored file.
    if (getenv("KYREL_WRITE_GOLDEN") != nullptr)
    {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    const std::vector<uint8_t> golden = ReadFile(path);
    ASSERT_FALSE(golden.empty()) << path << " is missing (KYREL_WRITE_GOLDEN=1 writes it)";
    EXPECT_EQ(golden, bytes);
    // The copy is read from the stored file and not from the fresh bytes, so data written earlier
    // has to load as well.
    AnimationClip* copy = ReadCopy(golden);
    ExpectSameClips(*clip, *copy);
}

namespace
{
// One expected node of the type tree: its path in the form FindNode takes, its type name, and its
// flags without kDescendantAlignsFlag.
struct NodeRow
{
    std::string path;
    std::string type;
    uint32_t metaFlags;
};

const TypeTree* FindChild(const TypeTree& node, const std::string& name)
{
    // The comparison is with a std::string, so it compares text and not pointers. The result
    // points into the node's own child list and is valid only while the tree is left unchanged.
    for (const TypeTree& child : node.m_Children)
        if (child.m_Name.c_str() == name)
            return &child;
    return nullptr;
}

// The node at a "/"-separated path of names below the root.
const TypeTree* FindNode(const TypeTree& root, const std::string& path)
{
    const TypeTree* node = &root;
    size_t begin = 0;
    // Each round takes one name and steps down one level. For "m_Bounds/m_Extent" the slash is at
    // 8, so the first round finds m_Bounds and sets begin to 9; the second finds no slash, looks
    // up m_Extent and stops. A name that is not there makes node null, which ends the loop and is
    // returned. An empty path looks for a child with an empty name and does not give the root.
    while (node != nullptr && begin <= path.size())
    {
        const size_t end = path.find('/', begin);
        node = FindChild(*node, path.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos)
            break;
        begin = end + 1;
    }
    return node;
}
} // namespace

TEST_F(ClipTest, TheTypeTreeNamesEveryNestedRecord)
{
    AnimationClip* clip = NewClip();
    TypeTree tree;
    GenerateTypeTree(*clip, tree, 0);
    EXPECT_EQ(std::string("AnimationClip"), tree.m_Type.c_str());
    EXPECT_EQ(4, tree.m_Version);
    // In the order of the stream. The whole lists are compared below, so a field that was added,
    // dropped or moved fails the test.
    const char* const kTopLevel[] = {"m_Name",         "m_AnimationType",  "m_Compressed",      "m_UseHighQualityCurve",
                                     "m_RotationCurves", "m_CompressedRotationCurves", "m_PositionCurves", "m_ScaleCurves",
                                     "m_FloatCurves",  "m_PPtrCurves",     "m_SampleRate",      "m_WrapMode",
                                     "m_Bounds",       "m_MuscleClipSize", "m_MuscleClip",      "m_ClipBindingConstant",
                                     "m_Events"};
    std::vector<std::string> names;
    for (const TypeTree& child : tree.m_Children)
        names.push_back(child.m_Name.c_str());
    EXPECT_EQ(std::vector<std::string>(std::begin(kTopLevel), std::end(kTopLevel)), names);

    // In these paths "Array/data" is the element of a list, and the "data" below an OffsetPtr is
    // the record it points to. The flags are the full value found on the node, so the 1 of a curve
    // list shows up again on the rows beneath it.
    const NodeRow rows[] = {
        {"m_AnimationType", "int", 0},
        {"m_Compressed", "bool", 16},
        {"m_UseHighQualityCurve", "bool", 16 | kAlignAfterFieldFlag},
        {"m_RotationCurves", "vector", 1},
        {"m_RotationCurves/Array/data", "QuaternionCurve", 1},
        {"m_RotationCurves/Array/data/curve", "AnimationCurve", 1},
        {"m_RotationCurves/Array/data/curve/m_Curve/Array/data/value", "Quaternionf", 0x200000 | 1},
        {"m_RotationCurves/Array/data/curve/m_PreInfinity", "int", 1},
        {"m_CompressedRotationCurves/Array/data", "CompressedAnimationCurve", 1},
        {"m_CompressedRotationCurves/Array/data/m_Times", "PackedBitVector", 1},
        {"m_CompressedRotationCurves/Array/data/m_Times/m_BitSize", "UInt8", kAlignAfterFieldFlag | 1},
        {"m_CompressedRotationCurves/Array/data/m_Values/m_NumItems", "unsigned int", 1},
        {"m_CompressedRotationCurves/Array/data/m_Slopes/m_Range", "float", 1},
        {"m_CompressedRotationCurves/Array/data/m_PostInfinity", "int", 1},
        {"m_PositionCurves/Array/data", "Vector3Curve", 1},
        {"m_PositionCurves/Array/data/curve/m_Curve/Array/data/inSlope", "Vector3f", 0x200000 | 1},
        {"m_FloatCurves/Array/data", "FloatCurve", 1},
        {"m_FloatCurves/Array/data/classID", "int", 1},
        {"m_FloatCurves/Array/data/script", "PPtr<TalvexScript>", 1},
        {"m_PPtrCurves/Array/data/curve/Array/data", "PPtrKeyframe", 1},
        {"m_PPtrCurves/Array/data/curve/Array/data/value", "PPtr<Object>", 1},
        {"m_PPtrCurves/Array/data/script/m_FileID", "int", 1},
        {"m_Bounds", "AABB", 0},
        {"m_Bounds/m_Extent", "Vector3f", 0x200000},
        {"m_MuscleClipSize", "unsigned int", 0},
        {"m_MuscleClip", "ClipMuscleConstant", 0},
        {"m_MuscleClip/m_DeltaPose", "HumanPose", 0},
        {"m_MuscleClip/m_DeltaPose/m_RootX/q", "float4", 0},
        {"m_MuscleClip/m_DeltaPose/m_GoalArray", "staticvector", 0},
        {"m_MuscleClip/m_DeltaPose/m_GoalArray/Array/data", "HumanGoal", 0},
        {"m_MuscleClip/m_DeltaPose/m_LeftHandPose", "HandPose", 0},
        {"m_MuscleClip/m_DeltaPose/m_LeftHandPose/m_DoFArray", "staticvector", 0},
        {"m_MuscleClip/m_StartX", "xform", 0},
        {"m_MuscleClip/m_Clip", "OffsetPtr", 0},
        {"m_MuscleClip/m_Clip/data", "Clip", 0},
        {"m_MuscleClip/m_Clip/data/m_StreamedClip/data", "vector", 0},
        {"m_MuscleClip/m_Clip/data/m_DenseClip/m_SampleArray/Array/data", "float", 0},
        {"m_MuscleClip/m_Clip/data/m_Binding/data", "ValueArrayConstant", 0},
        {"m_MuscleClip/m_Clip/data/m_Binding/data/m_ValueArray/Array/data", "ValueConstant", 0},
        {"m_MuscleClip/m_IndexArray", "staticvector", 0},
        {"m_MuscleClip/m_ValueArrayDelta/Array/data", "ValueDelta", 0},
        {"m_MuscleClip/m_HeightFromFeet", "bool", kAlignAfterFieldFlag},
        {"m_ClipBindingConstant", "AnimationClipBindingConstant", 0},
        {"m_ClipBindingConstant/genericBindings/Array/data", "GenericBinding", 0},
        {"m_ClipBindingConstant/genericBindings/Array/data/classID", "UInt16", 0},
        {"m_ClipBindingConstant/genericBindings/Array/data/isPPtrCurve", "UInt8", 0},
        {"m_ClipBindingConstant/pptrCurveMapping/Array/data", "PPtr<Object>", 0},
        {"m_Events", "vector", 1},
        {"m_Events/Array/data", "AnimationEvent", 1},
        {"m_Events/Array/data/functionName", "string", 1},
        {"m_Events/Array/data/messageOptions", "int", 1},
    };
    // Flags as the nodes carry them: a node inherits its father's (the curve and event lists' 1).
    for (const NodeRow& row : rows)
    {
        SCOPED_TRACE(row.path);
        const TypeTree* node = FindNode(tree, row.path);
        // Stops at the first path that does not exist, as the node is dereferenced next; the trace
        // above names the row.
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(row.type, node->m_Type.c_str());
        // kDescendantAlignsFlag is masked out, so the rows do not have to list it for nodes that
        // carry it.
        EXPECT_EQ(row.metaFlags, node->m_MetaFlag & ~uint32_t(kDescendantAlignsFlag));
    }
    // This path and the next are both among the rows above, where a missing node would already
    // have stopped the test, so the results are used without a null check.
    EXPECT_EQ(2, FindNode(tree, "m_MuscleClip")->m_Version);
    // A generic binding is 20 bytes.
    EXPECT_EQ(20, FindNode(tree, "m_ClipBindingConstant/genericBindings/Array/data")->m_ByteSize);
}

TEST_F(ClipTest, TheOlderFieldNamesAreRegistered)
{
    // The set is looked up by type and current field name, and holds the older names that stand
    // for that field.
    const FieldRenameSet* compressed = GetFieldRenames("AnimationClip", "m_Compressed");
    ASSERT_NE(nullptr, compressed);
    EXPECT_EQ(1u, compressed->count("m_UseCompression"));
    const FieldRenameSet* settings = GetFieldRenames("AnimationClip", "m_AnimationClipSettings");
    ASSERT_NE(nullptr, settings);
    EXPECT_EQ(1u, settings->count("m_MuscleClipInfo"));
    // Data written under the old name has the same place in the stream: it loads into m_Compressed.
    AnimationClip* clip = Keep(clipwriter::MakeSampleClip("compressed"));
    AnimationClip* copy = ReadCopy(WriteBytes(*clip));
    EXPECT_TRUE(copy->GetCompressed());
}

TEST_F(ClipTest, AStoredIndexArrayKeepsItsCapacity)
{
    AnimationClip* clip = Keep(clipwriter::MakeSampleClip("animator"));
    clipwriter::AddEvent(*clip, 0.5f, "After");
    std::vector<uint8_t> bytes = WriteBytes(*clip);
    // Curves and events stay empty up to the muscle clip: the event follows it.
    clip->GetEvents().clear();
    const MuscleClipLayout l = ReadMuscleClipLayout(WriteBytes(*clip), MuscleClipSizeOffset(WriteBytes(*clip)));
    // The count goes from 134 to 200. The 134 entries already in the bytes are overwritten with
    // their own position, and 66 more are added behind them.
    PutU32(bytes, l.indexCount, 200);
    for (int i = 0; i < 134; ++i)
        PutU32(bytes, l.indexCount + 4 + 4 * size_t(i), uint32_t(i));
    std::vector<uint8_t> extra;
    // Entries 134 to 199 as four bytes each, lowest byte first: 134 becomes 86 00 00 00 in hex.
    // That makes 264 extra bytes.
    for (int i = 134; i < 200; ++i)
        for (int b = 0; b < 4; ++b)
            extra.push_back(uint8_t(i >> (8 * b)));
    // Inserted right behind the 134 entries that were there, so that the 200 entries are
    // contiguous and the rest of the stream moves back by 264 bytes.
    bytes.insert(bytes.begin() + ptrdiff_t(l.indexCount + 4 + 4 * 134), extra.begin(), extra.end());
    ConsoleCapture console;
    AnimationClip* copy = ReadCopy(bytes);
    // A stored array longer than the field is no damage: nothing may be reported.
    EXPECT_EQ("", console.Text());
    const ClipMuscleConstant* muscle = copy->GetMuscleClip();
    ASSERT_NE(nullptr, muscle);
    // Position 133 is the last one the array has room for; the 66 entries beyond it are dropped.
    EXPECT_EQ(133, muscle->m_IndexArray[133]);
    EXPECT_EQ(0, muscle->m_IndexArray[0]);
    // What follows the array still reads in place.
    EXPECT_EQ(1u, muscle->m_ValueArrayDeltaCount);
    // The reader must still step over all 200 entries. If it stopped after 134, the other 264
    // bytes would be taken for the deltas and the event.
    ASSERT_EQ(1u, copy->GetEvents().size());
    EXPECT_EQ("After", copy->GetEvents()[0].functionName);
}

// ---- Compressed rotation curves ----

TEST_F(ClipTest, NegativeKeyTimesWarnOncePerCompressedWrite)
{
    struct Case
    {
        // One rotation curve is added for each entry, and the entry becomes the time of that
        // curve's first key.
        std::vector<float> firstKeys;
        int warnings;
    };
    // Two curves with negative keys still give a single warning. A time of -0.00001 is tolerated
    // and -0.00002 is not, so the limit lies between them.
    const Case cases[] = {
        {{-0.5f, -0.25f}, 1},
        {{-0.00001f}, 0},
        {{-0.00002f}, 1},
        {{0.0f}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.firstKeys[0]);
        AnimationClip* clip = NewClip("neg");
        clip->SetCompressed(true);
        for (float first : c.firstKeys)
        {
            std::vector<KeyframeQuat> keys = clipwriter::TurnKeys(2, 1.0f, 1.0f);
            keys[0].time = first;
            clipwriter::AddRotationCurve(*clip, "bone", keys);
        }
        // The second write must warn again: the warning is given once for each write, not once in
        // the life of the clip. A new capture in each round keeps the counts apart.
        for (int write = 0; write < 2; ++write)
        {
            ConsoleCapture console;
            WriteBytes(*clip);
            const std::string text =
                "Animation Clip neg contains negative time keys. This may cause your animation to look wrong, as negative time keys are not "
                "supported in compressed animation clips!";
            size_t found = 0;
            // Counts the occurrences by searching again from one character after each hit.
            for (size_t at = console.Text().find(text); at != std::string::npos; at = console.Text().find(text, at + 1))
                ++found;
            EXPECT_EQ(size_t(c.warnings), found) << console.Text();
        }
    }
}

TEST_F(ClipTest, CompressedRotationCurvesReadBackQuantised)
{
    AnimationClip* clip = NewClip("compressed");
    clip->SetCompressed(true);
    std::vector<KeyframeQuat> keys = clipwriter::TurnKeys(4, 1.0f, 2.0f);
    // Not a multiple of a hundredth, so compressing has to change it.
    keys[1].time = 0.337f;
    clipwriter::AddRotationCurve(*clip, "Hips", keys);
    clipwriter::AddRotationCurve(*clip, "Hips/Spine", clipwriter::TurnKeys(2, 0.5f, 1.0f));
    // The two values differ, so a read that swapped them would be noticed.
    clip->GetRotationCurves()[1].curve.m_PreInfinity = 0;
    clip->GetRotationCurves()[1].curve.m_PostInfinity = 1;
    const std::vector<uint8_t> bytes = WriteBytes(*clip);
    // The plain list is written empty.
    ByteCursor c{bytes};
    c.String();
    // Steps over m_AnimationType (4 bytes), the two bools and the 2 bytes that align the stream
    // after them. Next come the counts of the plain and of the compressed rotation curves.
    c.Skip(8);
    EXPECT_EQ(0u, c.U32());
    EXPECT_EQ(2u, c.U32());

    AnimationClip* copy = ReadCopy(bytes);
    ASSERT_EQ(2u, copy->GetRotationCurves().size());
    EXPECT_EQ("Hips", copy->GetRotationCurves()[0].path);
    EXPECT_EQ("Hips/Spine", copy->GetRotationCurves()[1].path);
    EXPECT_EQ(0, copy->GetRotationCurves()[1].curve.m_PreInfinity);
    EXPECT_EQ(1, copy->GetRotationCurves()[1].curve.m_PostInfinity);
    const DynamicArray<KeyframeQuat>& read = copy->GetRotationCurves()[0].curve.m_Curve;
    ASSERT_EQ(4u, read.size());
    // Times are cut down to hundredths and not rounded to the nearest: 33.7 hundredths become 33,
    // where rounding would give 34.
    EXPECT_FLOAT_EQ(0.33f, read[1].time);
    for (size_t i = 0; i < read.size(); ++i)
    {
        const float hundredths = read[i].time * 100.0f;
        // Each time read must be a whole number of hundredths; the tolerance only covers the float
        // multiplication.
        EXPECT_NEAR(std::round(hundredths), hundredths, 1e-3f);
        EXPECT_NEAR(keys[i].value.y, read[i].value.y, 3e-3f);
    }
    // Uncompressed, the same clip reads back exact.
    clip->SetCompressed(false);
    AnimationClip* exact = ReadCopy(WriteBytes(*clip));
    // An exact comparison is right here, as the plain list stores the float itself.
    EXPECT_EQ(0.337f, exact->GetRotationCurves()[0].curve.m_Curve[1].time);
}

TEST_F(ClipTest, ReadingCompressedCurvesLeavesTheirCount)
{
    AnimationClip* source = NewClip("source");
    source->SetCompressed(true);
    clipwriter::AddRotationCurve(*source, "only", clipwriter::TurnKeys(2, 1.0f, 1.0f));
    // The target has rotation curves of its own before the read, so curves that were appended, or
    // old ones left behind, would show in the count.
    AnimationClip* target = Keep(clipwriter::MakeLargeClip(5, 3, false));
    target->GetRotationCurves()[0].bindingHash = 77;
    ReadBytes(*target, WriteBytes(*source));
    ASSERT_EQ(1u, target->GetRotationCurves().size());
    EXPECT_EQ("only", target->GetRotationCurves()[0].path);
    EXPECT_EQ(2u, target->GetRotationCurves()[0].curve.m_Curve.size());

    // No rotation curves: two empty lists.
    AnimationClip* none = NewClip("none");
    none->SetCompressed(true);
    const std::vector<uint8_t> bytes = WriteBytes(*none);
    ByteCursor c{bytes};
    c.String();
    c.Skip(8);
    EXPECT_EQ(0u, c.U32());
    EXPECT_EQ(0u, c.U32());
    EXPECT_TRUE(ReadCopy(bytes)->GetRotationCurves().empty());

    // A rotation curve without keys compresses to empty packed vectors and back.
    clipwriter::AddRotationCurve(*none, "empty", {});
    AnimationClip* copy = ReadCopy(WriteBytes(*none));
    // The curve itself has to survive with its path even though it has no keys.
    ASSERT_EQ(1u, copy->GetRotationCurves().size());
    EXPECT_EQ("empty", copy->GetRotationCurves()[0].path);
    EXPECT_TRUE(copy->GetRotationCurves()[0].curve.m_Curve.empty());
}

namespace
{
// Records each reference the remap passes to it and returns the id plus 1000, so a test can check
// both the order of the visits and that the new ids were stored. An id of 0 refers to no object:
// it stays 0 and is not recorded.
struct RecordingRemap : GenerateIDFunctor
{
    std::vector<int> visited;
    int GenerateInstanceID(int instanceID, uint32_t) override
    {
        if (instanceID == 0)
            return 0;
        visited.push_back(instanceID);
        return instanceID + 1000;
    }
};
} // namespace

TEST_F(ClipTest, TheRemapVisitsEveryReferenceInOrder)
{
    AnimationClip* clip = NewClip();
    clipwriter::AddFloatCurve(*clip, "a", "m_Speed", 114, {});
    clip->GetFloatCurves()[0].script.SetInstanceID(10);
    clipwriter::AddPPtrCurve(*clip, "a", "m_Sprite", 212, {{0.0f, 20}, {1.0f, 21}});
    clip->GetPPtrCurves()[0].script.SetInstanceID(22);
    // Rotation curves hold no references, so this one must not add anything to the visited ids.
    clipwriter::AddRotationCurve(*clip, "bone", clipwriter::TurnKeys(2, 1.0f, 1.0f));
    GenericBinding binding;
    binding.scriptInstanceID = 30;
    clip->GetGenericBindings().push_back(binding);
    PPtr<Object> mapped;
    mapped.SetInstanceID(40);
    clip->GetPPtrCurveMapping().push_back(mapped);
    clipwriter::AddEvent(*clip, 0.5f, "F");
    clip->GetEvents()[0].objectReferenceParameter.SetInstanceID(50);

    RecordingRemap remap;
    RemapReferencesTransfer transfer(0, true);
    // The transfer is given the address of remap, which is declared before it and so outlives it.
    transfer.SetGenerateIDFunctor(&remap);
    clip->RemapObjectReferences(transfer);
    // The ids follow the order of the fields in the stream: float curves, PPtr curves, bindings,
    // the curve mapping and then events. Within a PPtr curve the keys (20, 21) come before its
    // script (22).
    EXPECT_EQ((std::vector<int>{10, 20, 21, 22, 30, 40, 50}), remap.visited);
    // From here on the ids in the clip itself must be the new ones: a remap that only visited them
    // would leave 10 here and not 1010.
    EXPECT_EQ(1010, clip->GetFloatCurves()[0].script.GetInstanceID());
    EXPECT_EQ(1021, clip->GetPPtrCurves()[0].curve[1].value.GetInstanceID());
    EXPECT_EQ(1030, clip->GetGenericBindings()[0].scriptInstanceID);
    EXPECT_EQ(1040, clip->GetPPtrCurveMapping()[0].GetInstanceID());
    EXPECT_EQ(1050, clip->GetEvents()[0].objectReferenceParameter.GetInstanceID());
}
