/*
 * Checks which records the creation functions allocate and how the records refer to one another.
 * An avatar without a skeleton has to leave the pose and motion pointers null, a humanoid has to
 * fill them, and a controller memory tree has to keep working after its bytes are copied
 * elsewhere. Constants are built first, since the memory, workspace and output records are created
 * from them.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "tests/Runtime/Animator/AnimatorControllerSupport.h"
#include "Runtime/Animator/StridexAllocator.h"

using namespace stridex;
using namespace stridex::animation;

TEST(AnimatorRecords, AnAnimatorWithoutAvatarHasNoPosesOrMotion)
{
    // Single-leaf trees: two clip slots per layer; no bool or trigger parameters: no consumed
    // triggers; no layers: no per-layer arrays.
    ControllerRun run(OneLayer({ClipState("A", 1), ClipState("B", 2)}, {{"speed", kFloatType}}));
    EXPECT_EQ(2u, run.clipTable->m_ClipSlotsPerLayer);
    EXPECT_EQ(nullptr, run.workspace->m_ConsumedTriggers);
    AvatarWorkspace* workspace = CreateAvatarWorkspace(*run.avatar, run.allocator);
    // The same true is passed for the humanoid in the next test, so the null motion here comes
    // from the avatar and not from the argument.
    AvatarOutput* output = CreateAvatarOutput(*run.avatar, true, run.allocator);
    EXPECT_EQ(nullptr, workspace->m_BodySkeletonPoseWs);
    EXPECT_EQ(nullptr, workspace->m_HumanPoseWs);
    EXPECT_EQ(nullptr, output->m_MotionOutput);
    EXPECT_EQ(nullptr, output->m_HumanPoseOutput);
    const BlendingState& blending = run.memory->m_InteruptedTransitionsBlendingStateArray[0];
    EXPECT_TRUE(blending.m_MotionBlending.IsNull());
    EXPECT_TRUE(blending.m_HumanPoseBlending.IsNull());
    EXPECT_FALSE(blending.m_DynamicValuesBlending.IsNull());
    EXPECT_EQ(1.0f, run.memory->m_LayerWeights[0]);
    EXPECT_EQ(nullptr, run.workspace->m_LayerMotion.Get());

    memory::ChainedAllocator allocator(4096);
    // A default-constructed constant has no layers, so the per-layer arrays stay null instead of
    // pointing at empty storage.
    ControllerConstant empty;
    ControllerMemory* memory = CreateControllerMemory(empty, *run.avatar, nullptr, allocator);
    EXPECT_EQ(0u, memory->m_LayerCount);
    EXPECT_TRUE(memory->m_LayerWeights.IsNull());
    EXPECT_TRUE(memory->m_InteruptedTransitionsBlendingStateArray.IsNull());
}

TEST(AnimatorRecords, HumanAvatarsMapTheirNodesAndGetTheirPoses)
{
    memory::ChainedAllocator allocator(1 << 16);
    animatorbuilder::HumanMap map;
    std::vector<animatorbuilder::Transform> hierarchy = animatorbuilder::HumanoidHierarchy(map);
    AvatarConstant* avatar = animatorbuilder::BuildAvatar(hierarchy, &map, allocator);
    ASSERT_TRUE(ValidateAvatarConstant(*avatar, "Hero"));
    EXPECT_TRUE(avatar->IsHuman());

    // A human node the avatar lacks maps to -1, and nothing maps back to it.
    human::Human& human = *avatar->m_Human;
    // Nodes are matched by identifier, so changing one identifier is enough to cut node 3 off. The
    // maps are worked out when the constant is created, hence the second CreateAvatarConstant.
    human.m_Skeleton->m_ID[3] = 12345;
    AvatarConstant* remapped = CreateAvatarConstant(avatar->m_AvatarSkeleton.Get(), avatar->m_AvatarSkeletonPose.Get(),
                                                    avatar->m_DefaultPose.Get(), &human, nullptr, -1, xform(), allocator);
    EXPECT_EQ(-1, remapped->m_HumanSkeletonIndexArray[3]);
    EXPECT_EQ(2, remapped->m_HumanSkeletonIndexArray[2]);
    for (uint32_t i = 0; i < remapped->m_HumanSkeletonReverseIndexCount; ++i)
        EXPECT_NE(3, remapped->m_HumanSkeletonReverseIndexArray[i]) << i;
    EXPECT_EQ(-1, remapped->m_HumanSkeletonReverseIndexArray[3]);

    AvatarWorkspace* workspace = CreateAvatarWorkspace(*remapped, allocator);
    AvatarOutput* output = CreateAvatarOutput(*remapped, true, allocator);
    ASSERT_NE(nullptr, workspace->m_BodySkeletonPoseWs);
    EXPECT_EQ(hierarchy.size(), workspace->m_BodySkeletonPoseWs->m_Count);
    EXPECT_NE(nullptr, output->m_MotionOutput);
    EXPECT_NE(nullptr, output->m_SkeletonPoseOutput);
    EXPECT_NE(nullptr, output->m_HumanPoseBaseOutput);
}

TEST(AnimatorRecords, AMemoryTreeCopiedAsBytesResolvesInsideTheCopy)
{
    // Records taken from one block, so that the tree's bytes can be copied whole.
    memory::ChainedAllocator allocator(1 << 16);
    const uint8_t* start = nullptr;
    {
        uint32_t slots = 0;
        animatorbuilder::Controller description = OneLayer({ClipState("A", 1), ClipState("B", 2)}, {{"on", kBoolType}});
        // The constants come from their own allocator, which keeps them out of the byte range
        // copied below.
        memory::ChainedAllocator constants(1 << 16);
        ControllerConstant* controller = animatorbuilder::BuildController(description, constants, &slots);
        AvatarConstant* avatar = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, xform(), constants);
        // Reserving before the first record keeps the tree in a single block, and the start is
        // taken afterwards because reserving may move the current position. The copy buffer has
        // the same 32768 bytes as the reservation.
        allocator.Reserve(1 << 15);
        start = allocator.GetCurrent();
        AvatarMemory* root = CreateAvatarMemory(*avatar, allocator);
        // The copy is read as an AvatarMemory from its first byte, so the root must be the first
        // record in the range.
        ASSERT_EQ(start, reinterpret_cast<const uint8_t*>(root));
        root->m_ControllerMemory.Set(CreateControllerMemory(*controller, *avatar, nullptr, allocator));
        const size_t size = size_t(allocator.GetCurrent() - start);
        alignas(16) static uint8_t copy[1 << 15];
        std::memcpy(copy, start, size);
        // An absolute address would survive the copy unchanged and still point into the
        // allocator's block, which inside() would reject. The checks pass only if links are
        // resolved relative to where they are stored.
        const AvatarMemory& copied = *reinterpret_cast<const AvatarMemory*>(copy);
        const ControllerMemory* memory = copied.m_ControllerMemory.Get();
        auto inside = [&](const void* p) { return p >= copy && p < copy + size; };
        EXPECT_TRUE(inside(memory));
        EXPECT_TRUE(inside(memory->m_StateMachineMemory[0].Get()));
        EXPECT_TRUE(inside(memory->m_LayerWeights.Get()));
        EXPECT_TRUE(inside(memory->m_Values->m_BoolValues.Get()));
        EXPECT_EQ(1u, memory->m_StateMachineCount);
        EXPECT_TRUE(copied.m_FirstEval);
        EXPECT_EQ(0.5f, copied.m_PivotWeight);
    }
}
