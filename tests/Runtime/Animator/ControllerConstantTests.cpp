/*
 * Checks the stored form of a controller constant: its exact bytes, its type tree and field
 * renames, the refusal of damaged data, and the agreement of two readers. The sample description
 * is built into a constant, written, read into another allocator and written again; since pointers
 * differ between two copies, equal bytes stand for equal constants. The damage cases reach into
 * the built sample by fixed indices, so a change to its states, blend tree or parameters has to be
 * carried over to them.
 */
#include <gtest/gtest.h>
#include <functional>
#include "tests/Runtime/Animator/AnimatorControllerSupport.h"
#include "tests/Runtime/Animator/ConstantStreams.h"
#include "tests/support/ConsoleCapture.h"
#include "Runtime/Animator/ConstantReadTransfer.h"
#include "Runtime/Serialize/FieldRenames.h"

using namespace stridex;
using namespace stridex::animation;
using animatorbuilder::Motion;

namespace
{
// State 0 plays clip 10 and state 1 blends clips 11 to 15, six clips in all. The blend tree
// becomes seven nodes: 0 the 1D blend, 1 and 2 its clips, 3 the directional blend, and 4 to 6 the
// clips of that.
animatorbuilder::Controller SampleController()
{
    animatorbuilder::State idle = ClipState("Idle", 10);
    Motion blend;
    blend.parameter = "speed";
    blend.thresholds = {0.0f, 1.0f};
    blend.children = {Motion::Clip(11), Motion::Clip(12)};
    Motion directional;
    directional.blendType = kBlendFreeformCartesian2D;
    directional.parameter = "speed";
    directional.parameterY = "turn";
    directional.positions = {{0, 0}, {1, 0}, {0, 1}};
    directional.children = {Motion::Clip(13), Motion::Clip(14), Motion::Clip(15)};
    blend.children.push_back(directional);
    // The directional blend is the third child, so it needs a third threshold; counts that differ
    // or thresholds that descend are refused by the validation.
    blend.thresholds.push_back(2.0f);
    animatorbuilder::State walk;
    walk.name = "Walk";
    walk.motions = {blend};
    animatorbuilder::Transition go;
    // The position of "Walk" in the state list passed to OneLayer below.
    go.destination = 1;
    go.conditions = {{kConditionGreater, "speed", 0.1f, 0.0f}, {kConditionIf, "jump", 0.0f, 0.0f}};
    go.duration = 0.25f;
    idle.transitions = {go};
    return OneLayer({idle, walk}, {{"speed", kFloatType}, {"turn", kFloatType}, {"jump", kTriggerType}, {"count", kInt32Type}});
}
} // namespace

TEST(ControllerConstant, StreamLayoutCases)
{
    memory::ChainedAllocator allocator(4096);
    // A null skeleton mask is written as an empty one and reads back set and empty.
    LayerConstant layer;
    std::vector<uint8_t> bytes = WriteRecord(layer, "data");
    ASSERT_EQ(36u, bytes.size());
    EXPECT_EQ(0u, ReadWord(bytes, 16));
    EXPECT_EQ(1u, bytes[32]); // m_IKPass
    LayerConstant read;
    ReadRecord(bytes, read, "data", allocator);
    ASSERT_FALSE(read.m_SkeletonMask.IsNull());
    EXPECT_EQ(0u, read.m_SkeletonMask->m_Count);

    // An empty constant: two zero counts, no parameters, six empty default sections.
    ControllerConstant empty;
    bytes = WriteRecord(empty, "m_Controller", &allocator);
    // Nine words of four bytes, 2 + 1 + 6, all zero. The parentheses matter: in braces, 36 and 0
    // would be two elements.
    EXPECT_EQ(std::vector<uint8_t>(36, 0), bytes);

    // Three bools: the count, three bytes, one pad, then the ints.
    ValueArray values;
    bool flags[3] = {true, false, true};
    values.m_BoolCount = 3;
    values.m_BoolValues.Set(flags);
    bytes = WriteRecord(values, "data");
    // 28 bytes: the count of bools, the padded flags, and one zero count for each of the five
    // other sections.
    ASSERT_EQ(4u + 4 + 5 * 4, bytes.size());
    EXPECT_EQ(3u, ReadWord(bytes, 0));
    // The flags take bytes 4 to 6, so byte 7 is the padding.
    EXPECT_EQ(0u, bytes[7]);
    ValueArray back;
    ReadRecord(bytes, back, "data", allocator);
    EXPECT_EQ(3u, back.m_BoolCount);
    EXPECT_TRUE(back.m_BoolValues[2]);

    // A record made for a null member starts from its defaults: a state at speed 1 with foot
    // IK, a transition atomic.
    StateMachineConstant machine;
    // The entries stay null while the counts say 1, which makes the writer put a default record in
    // place of each.
    OffsetPtr<StateConstant> states[1];
    OffsetPtr<TransitionConstant> transitions[1];
    machine.m_StateConstantCount = 1;
    machine.m_StateConstantArray.Set(states);
    machine.m_AnyStateTransitionConstantCount = 1;
    machine.m_AnyStateTransitionConstantArray.Set(transitions);
    bytes = WriteRecord(machine, "data", &allocator);
    // 84 bytes. The state follows its count at offset 4 and takes 40; the transition count is at
    // 44, so the transition starts at 48 and takes 28, and 8 bytes of the machine's own fields end
    // the record.
    ASSERT_EQ(4u + 40 + 4 + 28 + 8, bytes.size());
    // 0x3F800000 is the bit pattern of the float 1.0.
    EXPECT_EQ(0x3F800000u, ReadWord(bytes, 4 + 28)); // m_Speed
    EXPECT_EQ(1u, bytes[4 + 36]);                    // m_IKOnFeet
    EXPECT_EQ(1u, bytes[48 + 24]);                   // m_Atomic
    EXPECT_EQ(0u, bytes[48 + 25]);                   // m_CanTransitionToSelf

    // Two motion sets: the count before the blend-tree indices and again before the leaf infos.
    animatorbuilder::State state = ClipState("S", 1);
    state.motions.push_back(Motion::Clip(2));
    animatorbuilder::Controller two = OneLayer({state});
    // Has to equal the number of motions in the state: a machine whose motion set count differs
    // from that of its states does not validate.
    two.stateMachines[0].motionSetCount = 2;
    ControllerConstant* built = animatorbuilder::BuildController(two, allocator);
    StateConstant& twoSets = *built->m_StateMachineArray[0]->m_StateConstantArray[0];
    bytes = WriteRecord(twoSets, "data");
    EXPECT_EQ(0u, ReadWord(bytes, 0)); // no transitions
    EXPECT_EQ(2u, ReadWord(bytes, 4));
    // The two words after the count are the tree indices: set 0 uses tree 0 and set 1 tree 1. With
    // no transitions before them, every offset here is fixed.
    EXPECT_EQ(0u, ReadWord(bytes, 8));
    EXPECT_EQ(1u, ReadWord(bytes, 12));
    EXPECT_EQ(2u, ReadWord(bytes, 16));
}

TEST(ControllerConstant, ReadBackWritesTheSameBytesAndEvaluatesAlike)
{
    ControllerRun original(SampleController());
    const std::vector<uint8_t> bytes = WriteRecord(*original.controller, "m_Controller", &original.allocator);
    // A separate allocator, so that what is read shares no memory with the original.
    memory::ChainedAllocator allocator(4096);
    ControllerConstant read;
    ReadRecord(bytes, read, "m_Controller", allocator);
    EXPECT_TRUE(ValidateControllerConstant(read, "read"));
    EXPECT_EQ(bytes, WriteRecord(read, "m_Controller", &allocator));
    const StateConstant& walk = *read.m_StateMachineArray[0]->m_StateConstantArray[1];
    EXPECT_EQ(ComputeCRC32("Walk"), walk.m_NameID);
    // Two blends and five clips.
    EXPECT_EQ(7u, walk.m_BlendTreeConstantArray[0]->m_NodeCount);
    // A 1D blend mixes at most two neighbouring children. The costliest pair is clip 12 with the
    // directional blend, 1 + 3 leaves, so the fifth leaf never plays together with the other four.
    EXPECT_EQ(4u, MaxBlendedLeafCount(*walk.m_BlendTreeConstantArray[0]));
}

TEST(ControllerConstant, TypeTreeNamesAndRenames)
{
    ControllerConstant constant;
    TypeTree tree;
    DescribeRecord(constant, "m_Controller", tree);
    EXPECT_STREQ("ControllerConstant", tree.m_Type.c_str());
    struct Row
    {
        std::string path;
        const char* type;
    };
    // An array element is spelled "Array/data". Where the element is an OffsetPtr, a second "data"
    // leads to what it points at, hence the doubled names.
    const std::string state = "m_StateMachineArray/Array/data/data/m_StateConstantArray/Array/data/data/";
    const std::string node = state + "m_BlendTreeConstantArray/Array/data/data/m_NodeArray/Array/data/data/";
    const Row rows[] = {
        {"m_LayerArray/Array/data", "OffsetPtr"},
        {"m_LayerArray/Array/data/data/(int&)m_LayerBlendingMode", "int"},
        {"m_LayerArray/Array/data/data/m_BodyMask/word1", "unsigned int"},
        {"m_LayerArray/Array/data/data/m_SkeletonMask/data/m_Data/Array/data", "SkeletonMaskElement"},
        {(state + "m_LeafInfoArray/Array/data"), "LeafInfoConstant"},
        {(node + "m_Blend1dData/data"), "Blend2dDataConstant"},
        {(node + "m_Blend1dData/data/m_ChildThresholdArray"), "vector"},
        {(node + "m_Blend2dData/data/m_ChildPositionArray/Array/data"), "Vector2f"},
        {"m_Values/data/m_ValueArray/Array/data/m_Index", "unsigned int"},
        {"m_DefaultValues/data/m_ScaleValues/Array/data", "float4"},
    };
    for (const Row& row : rows)
    {
        const TypeTree* found = FindTypeTreeNode(tree, row.path);
        // Stops the test at a path that is not found, before the null node is used below.
        ASSERT_NE(nullptr, found) << row.path;
        EXPECT_STREQ(row.type, found->m_Type.c_str()) << row.path;
    }
    // The final "/" is cut off, because the lookup would take it for one more child with an empty
    // name.
    EXPECT_EQ(2, FindTypeTreeNode(tree, node.substr(0, node.size() - 1))->m_Version);
    EXPECT_EQ(1, FindTypeTreeNode(tree, state.substr(0, state.size() - 1))->m_Version);
    EXPECT_EQ(0x200000u, FindTypeTreeNode(tree, node + "m_Blend2dData/data/m_ChildPairVectorArray/Array/data")->m_MetaFlag & 0x200000u);
    // Both the vector and its Array node carry the alignment flag, which goes with the pad byte
    // behind the three bools in the layout test above.
    EXPECT_NE(0u, FindTypeTreeNode(tree, "m_DefaultValues/data/m_BoolValues")->m_MetaFlag & kAlignAfterFieldFlag);
    EXPECT_NE(0u, FindTypeTreeNode(tree, "m_DefaultValues/data/m_BoolValues/Array")->m_MetaFlag & kAlignAfterFieldFlag);

    // The renames have to be registered before the lookups below, which go by class and new name
    // and give the set of old names.
    RegisterConstantFieldRenames();
    struct Rename
    {
        const char* className;
        const char* oldName;
        const char* newName;
    };
    for (const Rename& r : {Rename{"StateConstant", "m_ID", "m_PathID"}, Rename{"ControllerConstant", "m_HumanLayerCount", "m_LayerCount"},
                            Rename{"ControllerConstant", "m_HumanLayerArray", "m_LayerArray"},
                            Rename{"AvatarConstant", "m_Skeleton", "m_AvatarSkeleton"},
                            Rename{"AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose"}})
    {
        const FieldRenameSet* names = GetFieldRenames(r.className, r.newName);
        ASSERT_NE(nullptr, names) << r.newName;
        EXPECT_EQ(1u, names->count(r.oldName)) << r.newName;
    }
}

TEST(ControllerConstant, DamagedDataIsRefusedOneCheckAtATime)
{
    struct Case
    {
        const char* what;
        std::function<void(ControllerConstant&, memory::Allocator&)> damage;
    };
    auto machine = [](ControllerConstant& c) -> StateMachineConstant& { return *c.m_StateMachineArray[0]; };
    // State 0 is "Idle" with the only transition between states, state 1 is "Walk" with the blend
    // tree.
    auto state = [&](ControllerConstant& c, uint32_t s) -> StateConstant& { return *machine(c).m_StateConstantArray[s]; };
    auto node = [&](ControllerConstant& c, uint32_t n) -> BlendTreeNodeConstant& {
        return *state(c, 1).m_BlendTreeConstantArray[0]->m_NodeArray[n];
    };
    // Most damages go just past a limit of the sample. It has one state machine, one motion set
    // and two states, so 1, 1 and 2 are the first bad indices; with two float parameters and six
    // clips, value index 2 and clip index 6 are too. The five leaf infos of "Walk" start at 1 and
    // end at 6, so one step further leaves the clips. An offset of 0xFFFFFFFE plus 5 wraps round
    // to 3, which a plain 32-bit sum would accept.
    const Case cases[] = {
        {"state machine index", [&](ControllerConstant& c, memory::Allocator&) { c.m_LayerArray[0]->m_StateMachineIndex = 1; }},
        {"motion set index", [&](ControllerConstant& c, memory::Allocator&) { c.m_LayerArray[0]->m_StateMachineMotionSetIndex = 1; }},
        {"default state", [&](ControllerConstant& c, memory::Allocator&) { machine(c).m_DefaultState = 2; }},
        {"destination", [&](ControllerConstant& c, memory::Allocator&) { state(c, 0).m_TransitionConstantArray[0]->m_DestinationState = 2; }},
        {"blend tree index", [&](ControllerConstant& c, memory::Allocator&) { state(c, 1).m_BlendTreeConstantIndexArray[0] = 1; }},
        {"motion sets differ", [&](ControllerConstant& c, memory::Allocator&) { state(c, 1).m_LeafInfoCount = 0; }},
        {"motion sets short", [&](ControllerConstant& c, memory::Allocator&) { machine(c).m_MotionSetCount = 2; }},
        {"more motion sets than layers", [&](ControllerConstant& c, memory::Allocator&) {
             // Without states, no state's own motion set count can be the reason for the refusal;
             // what remains is the comparison with the layers.
             c.m_StateMachineArray[0]->m_StateConstantCount = 0;
             c.m_StateMachineArray[0]->m_MotionSetCount = 0xFFFF0000u;
         }},
        {"child index", [&](ControllerConstant& c, memory::Allocator&) { node(c, 0).m_ChildIndices[1] = 9; }},
        {"child before parent", [&](ControllerConstant& c, memory::Allocator&) { node(c, 3).m_ChildIndices[0] = 1; }},
        {"duplicate child", [&](ControllerConstant& c, memory::Allocator&) { node(c, 0).m_ChildIndices[1] = 1; }},
        {"threshold count", [&](ControllerConstant& c, memory::Allocator&) { node(c, 0).m_Blend1dData->m_ChildCount = 2; }},
        {"descending thresholds", [&](ControllerConstant& c, memory::Allocator&) { node(c, 0).m_Blend1dData->m_ChildThresholdArray[2] = 0.5f; }},
        {"position count", [&](ControllerConstant& c, memory::Allocator&) { node(c, 3).m_Blend2dData->m_ChildPositionCount = 2; }},
        {"pair count", [&](ControllerConstant& c, memory::Allocator&) { node(c, 3).m_Blend2dData->m_ChildPairVectorCount = 3; }},
        {"neighbour index", [&](ControllerConstant& c, memory::Allocator&) { node(c, 3).m_Blend2dData->m_ChildNeighborListArray[0].m_NeighborArray[0] = 3; }},
        {"neighbour lists", [&](ControllerConstant& c, memory::Allocator&) { node(c, 3).m_Blend2dData->m_ChildNeighborListCount = 1; }},
        {"no 1D data", [&](ControllerConstant& c, memory::Allocator&) { node(c, 0).m_Blend1dData.Set(nullptr); }},
        {"value index", [&](ControllerConstant& c, memory::Allocator&) { c.m_Values->m_ValueArray[1].m_Index = 2; }},
        {"clip index", [&](ControllerConstant& c, memory::Allocator&) { node(c, 1).m_ClipIndex = 6; }},
        {"leaf infos past the clips", [&](ControllerConstant& c, memory::Allocator&) { ++state(c, 1).m_LeafInfoArray[0].m_IndexOffset; }},
        {"leaf info offset wraps", [&](ControllerConstant& c, memory::Allocator&) { state(c, 1).m_LeafInfoArray[0].m_IndexOffset = 0xFFFFFFFEu; }},
    };
    for (const Case& c : cases)
    {
        // Each case damages a freshly built constant, so no damage carries over into the next.
        memory::ChainedAllocator allocator(4096);
        ControllerConstant* constant = animatorbuilder::BuildController(SampleController(), allocator);
        // The undamaged constant has to pass first, or the refusal below would prove nothing about
        // the damage. The 6 is the number of clips, 10 to 15.
        ASSERT_TRUE(ValidateControllerConstant(*constant, "Runner", 6)) << c.what;
        c.damage(*constant, allocator);
        // Started after the first validation, so the message found in it belongs to the damaged
        // constant.
        ConsoleCapture capture;
        EXPECT_FALSE(ValidateControllerConstant(*constant, "Runner", 6)) << c.what;
        EXPECT_TRUE(capture.Contains("AnimatorController 'Runner' has damaged data.")) << c.what;
    }
}

namespace
{
// bytes read as a record of type T from position start of a stream cut into blocks of
// blockSize, through the constants' reader or (plain) field by field through the binary
// reader; returns the record written back and whether the reader reported the stream.
template<class T>
std::vector<uint8_t> ReadInBlocks(const std::vector<uint8_t>& bytes, size_t start, size_t size, size_t blockSize, bool plain, bool& reported)
{
    std::vector<uint8_t> stream = bytes;
    std::vector<uint8_t*> blocks;
    // The blocks are pointers into one copy, which must not be resized while they are in use. For
    // 50 bytes in blocks of 20 they start at 0, 20 and 40, and the last one is short.
    for (size_t b = 0; b < stream.size(); b += blockSize)
        blocks.push_back(stream.data() + b);
    // Takes the length of the whole stream, not the number of blocks.
    MemoryCacherReadBlocks cacher(blocks.data(), stream.size(), blockSize);
    // Has to outlive the record, whose arrays are read into it and are still needed when the
    // record is written back below.
    memory::ChainedAllocator allocator(256);
    T read;
    {
        ConsoleCapture capture;
        BinaryReadTransfer transfer(0);
        transfer.SetUserData(static_cast<memory::Allocator*>(&allocator));
        transfer.GetCachedReader().InitRead(cacher, start, size);
        if (plain)
            transfer.Transfer(read, "data");
        else
        {
            ConstantReadTransfer reader(transfer);
            reader.Transfer(read, "data");
            // Comes before the binary reader's End, since the constants' reader has kept the
            // cursor to itself until now.
            reader.Finish();
        }
        transfer.GetCachedReader().End();
        // Looked up only after End, so that a message given while the reader closes counts as
        // well.
        reported = capture.Contains("is corrupted");
    }
    return WriteRecord(read, "data", &allocator);
}
} // namespace

// The constants' reader holds the cursor itself between the block edges and reads as the
// binary reader does: whole or cut short, at the stream's start or inside it, in one block or
// many small ones.
TEST(ControllerConstant, ConstantReaderReadsAsTheBinaryReader)
{
    ControllerRun original(SampleController());
    const std::vector<uint8_t> bytes = WriteRecord(*original.controller, "m_Controller", &original.allocator);
    // The constant again 12 bytes into a stream, with unrelated bytes after it.
    std::vector<uint8_t> inside(12, 0xAB);
    // With 12 bytes in front and blocks of 20, the first block edge comes 8 bytes into the
    // constant instead of 20, so the edges cut other fields than when it starts the stream.
    inside.insert(inside.end(), bytes.begin(), bytes.end());
    inside.insert(inside.end(), 20, 0xCD);
    for (size_t blockSize : {size_t(4096), size_t(64), size_t(20)})
    {
        // Starts as true, so the first check for false also shows that the call has set it.
        bool reported = true;
        EXPECT_EQ(bytes, ReadInBlocks<ControllerConstant>(bytes, 0, bytes.size(), blockSize, false, reported)) << blockSize;
        EXPECT_FALSE(reported) << blockSize;
        EXPECT_EQ(bytes, ReadInBlocks<ControllerConstant>(inside, 12, bytes.size(), blockSize, false, reported)) << blockSize;
        EXPECT_FALSE(reported) << blockSize;
    }

    // Against the field-by-field reads of the binary reader, a state machine (most of a
    // constant) cut at every length, in one block and in blocks of 20 bytes.
    StateMachineConstant& machine = *original.controller->m_StateMachineArray[0];
    const std::vector<uint8_t> machineBytes = WriteRecord(machine, "data", &original.allocator);
    // The last cut is the full length, the one case in which neither reader may report anything.
    for (size_t cut = 1; cut <= machineBytes.size(); ++cut)
    {
        const std::vector<uint8_t> shortened(machineBytes.begin(), machineBytes.begin() + std::ptrdiff_t(cut));
        for (size_t blockSize : {size_t(4096), size_t(20)})
        {
            bool reported = false, plainReported = false;
            // Both sides are the record written back, so whatever a cut stream leaves in the
            // fields has to agree too, not just the report.
            EXPECT_EQ(ReadInBlocks<StateMachineConstant>(shortened, 0, cut, blockSize, true, plainReported),
                      ReadInBlocks<StateMachineConstant>(shortened, 0, cut, blockSize, false, reported))
                << cut << " " << blockSize;
            EXPECT_EQ(plainReported, reported) << cut << " " << blockSize;
            // Agreement alone would also hold if both readers stayed silent; this ties the report
            // to the cut, so even a single missing byte has to be noticed.
            EXPECT_EQ(cut < machineBytes.size(), reported) << cut << " " << blockSize;
        }
    }
}
