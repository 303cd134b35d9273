/*
 * Runs the pose half of an animator's evaluation, partly through whole Evaluate calls and partly
 * by calling single stages on hand-set records. The motion tests step an animator and compare its
 * placement with the clip's own motion; the stage tests pin down foot stabilisation, IK and the
 * exchange between values and skeleton poses. The last test runs the controller step and the pose
 * stages as jobs and demands the same bytes for different worker counts. Avatars and clips live in
 * an allocator that outlives the fixtures using them.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <memory>
#include "Runtime/Animator/HumanIK.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "tests/Runtime/Animator/AnimatorControllerSupport.h"
#include "tests/Runtime/Animator/AnimatorEvaluationSupport.h"

using namespace stridex;
using namespace stridex::animation;

namespace
{
AvatarConstant* HumanoidAvatar(memory::Allocator& allocator)
{
    animatorbuilder::HumanMap map;
    const std::vector<animatorbuilder::Transform> hierarchy = animatorbuilder::HumanoidRig(map);
    return animatorbuilder::BuildAvatar(hierarchy, &map, allocator);
}

struct Humanoid
{
    // Must stay ahead of f: the initialiser of f builds the avatar and the clip in this allocator,
    // and members are initialised in declaration order and destroyed in reverse.
    memory::ChainedAllocator constants{1 << 22};
    AnimatorFixture f;
    Humanoid() : f(OneLayer({ClipState("Walk", 1)}), HumanoidAvatar(constants), {{kFloatType}}, {animatorbuilder::WalkingClip(constants)}) {}

    // Turns the local pose into a global one and finds the foot in two hops: from the human bone
    // to a human skeleton node, then from that node to the avatar's own. After an evaluation the
    // root node carries the avatar's placement, so the result is a world position. The pose is
    // taken from the fixture's allocator at each call.
    float4 FootWorld(uint32_t bone)
    {
        skeleton::SkeletonPose* global = skeleton::CreateSkeletonPose(*f.avatar->m_AvatarSkeleton, f.allocator);
        skeleton::SkeletonPoseComputeGlobal(*f.avatar->m_AvatarSkeleton, *f.output->m_SkeletonPoseOutput, *global);
        const int32_t human = f.avatar->m_Human->m_HumanBoneIndex[bone];
        return global->m_X[f.avatar->m_HumanSkeletonIndexArray[human]].t;
    }
};
} // namespace

TEST(HumanoidEvaluation, OneCycleIntegratesToTheMotionStopWithTheFeetOnTheirGoals)
{
    Humanoid humanoid;
    AnimatorFixture& f = humanoid.f;
    const ClipMuscleConstant& clip = *f.set->m_Clips[0].m_Clip;
    f.Evaluate(0.0f);
    // First evaluation: no pivot correction; equal foot speeds put the pivot half way.
    EXPECT_FLOAT_EQ(0.5f, f.memory->m_PivotWeight);
    // Thirty steps of 1/30 s add up to one second, the full cycle.
    for (int step = 0; step < 30; ++step)
    {
        f.Evaluate(1.0f / 30.0f);
        const HumanPose& pose = *f.output->m_HumanPoseOutput;
        ASSERT_TRUE(f.workspace->m_StabilizeFeetRequest);
        // IK weights live for one frame; the feet were recorded and lie on their goals.
        EXPECT_EQ(0.0f, pose.m_GoalArray[0].m_WeightT);
        // Tolerance 0 asks for an exact copy of the goal, while the solved foot below may be off
        // by 1e-3.
        ExpectNear4(pose.m_GoalArray[0].m_X.t, f.memory->m_LeftFootX.t, 0);
        for (uint32_t g = 0; g < 2; ++g)
        {
            const float4 foot = humanoid.FootWorld(g == 0 ? human::kLeftFoot : human::kRightFoot);
            ExpectNear4(pose.m_GoalArray[g].m_X.t, foot, 1e-3f);
        }
    }
    // The motion of the steps accumulates in m_AvatarX, so the sum over one cycle must land on the
    // clip's stop transform, with rounding allowed for.
    ExpectNear4(clip.m_MotionStopX.t, f.memory->m_AvatarX.t, 1e-3f);
    ExpectNear4(clip.m_MotionStopX.q, f.memory->m_AvatarX.q, 1e-3f);
    ExpectNear4(f.memory->m_AvatarX.t, f.output->m_SkeletonPoseOutput->m_X[0].t, 0);
}

TEST(AvatarPoseStages, StabilizeFootLimitsTheFootBySpeed)
{
    struct Case
    {
        const char* name;
        bool stabilize, first;
        float speed;
        float distance;
        float deltaTime = 0.1f;
    };
    // The foot was last at z 0.3 and the goal asks for 0.5, a move of 0.2. The limit is speed
    // times elapsed time: 0.5 * 0.1 = 0.05, and 0 when either is 0. With stabilisation off, or on
    // the first evaluation, the full 0.2 goes through.
    const Case cases[] = {
        {"a still foot stays put", true, false, 0.0f, 0.0f},
        {"speed 0.5 over 0.1 s lets it move 0.05", true, false, 0.5f, 0.05f},
        {"stabilisation off", false, false, 0.0f, 0.2f},
        {"the first evaluation", true, true, 0.0f, 0.2f},
        {"no time elapsed: the foot stays put", true, false, 0.5f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Humanoid humanoid;
        AnimatorFixture& f = humanoid.f;
        f.input->m_StabilizeFeet = c.stabilize;
        f.input->m_DeltaTime = c.deltaTime;
        f.memory->m_FirstEval = c.first;
        f.memory->m_LeftFootX.t = {0.1f, 0, 0.3f, 0};
        // With the placement after motion equal to the current one, the avatar's own movement adds
        // nothing to the distance measured.
        f.workspace->m_AvatarAfterMotionX = f.memory->m_AvatarX;
        f.workspace->m_LeftFootSpeed = c.speed;
        HumanGoal& goal = f.output->m_HumanPoseOutput->m_GoalArray[0];
        goal.m_X.t = {0.1f, 0, 0.5f, 0};
        StabilizeFoot(1, *f.avatar, *f.input, *f.memory, *f.workspace, *f.output);
        EXPECT_EQ(1.0f, goal.m_WeightT);
        EXPECT_EQ(1.0f, goal.m_WeightR);
        // Measured from the recorded foot position and not from the requested goal, so this is how
        // far the foot was allowed to move.
        EXPECT_NEAR(c.distance, std::sqrt(math::Dot3(goal.m_X.t - float4{0.1f, 0, 0.3f, 0}, goal.m_X.t - float4{0.1f, 0, 0.3f, 0})), 1e-5f);
    }

    // Feet spacing moves the left foot to its left, by the human's scale.
    Humanoid humanoid;
    // With scale 2 a spacing of 0.1 becomes 0.2, and for the left foot it is taken off z.
    human::Human& human = *humanoid.f.avatar->m_Human;
    human.m_FeetSpacing = 0.1f;
    human.m_Scale = 2.0f;
    HumanGoal& goal = humanoid.f.output->m_HumanPoseOutput->m_GoalArray[0];
    StabilizeFoot(1, *humanoid.f.avatar, *humanoid.f.input, *humanoid.f.memory, *humanoid.f.workspace, *humanoid.f.output);
    ExpectNear4({0, 0, -0.2f, 0}, goal.m_X.t, 1e-6f);
}

TEST(AvatarPoseStages, IKOnlyWithWeightsAndOnlyForHumans)
{
    Humanoid humanoid;
    AnimatorFixture& f = humanoid.f;
    HumanPose& pose = *f.output->m_HumanPoseOutput;
    // No weight is set yet, so the rotated node 5 must come back exactly as it was. The foot goal
    // is recorded in the memory even though no IK runs.
    pose.m_GoalArray[0].m_X.t = {1, 2, 3, 0};
    skeleton::SkeletonPose& local = *f.workspace->m_BodySkeletonPoseWs;
    local.m_X[5].q = AxisAngle(1, 0, 0, 0.3f);
    const xform before = local.m_X[5];
    ApplyAvatarIK(*f.avatar, *f.output, *f.memory, *f.workspace, f.controller);
    ExpectNear4(before.q, local.m_X[5].q, 0);
    ExpectNear4({1, 2, 3, 0}, f.memory->m_LeftFootX.t, 0);
    // A pose weight makes it run, and is cleared afterwards.
    pose.m_GoalArray[0].m_WeightT = 1.0f;
    pose.m_LookAtWeight = {0, 0, 1, 0};
    ApplyAvatarIK(*f.avatar, *f.output, *f.memory, *f.workspace, f.controller);
    EXPECT_EQ(0.0f, pose.m_GoalArray[0].m_WeightT);
    ExpectNear4({0, 0, 0, 0}, pose.m_LookAtWeight, 0);

    // A generic avatar: the human stages do nothing.
    memory::ChainedAllocator clips(1 << 16);
    std::vector<animatorbuilder::Transform> hierarchy(2);
    hierarchy[1].parent = 0;
    hierarchy[1].name = "Bone";
    AnimatorFixture generic(OneLayer({ClipState("S", 1)}), animatorbuilder::BuildAvatar(hierarchy, nullptr, clips), {{kFloatType}},
                            {FloatClip({Constant(1)}, clips)});
    // The marker position 5 must survive all three human stages, which shows that they leave the
    // pose alone when the avatar has no human.
    generic.output->m_SkeletonPoseOutput = skeleton::CreateSkeletonPose(*generic.avatar->m_AvatarSkeleton, generic.allocator);
    generic.output->m_SkeletonPoseOutput->m_X[1].t = {5, 5, 5, 0};
    EvaluateHumanPose(*generic.avatar, *generic.input, *generic.output, *generic.memory, *generic.workspace, generic.controller);
    ApplyAvatarIK(*generic.avatar, *generic.output, *generic.memory, *generic.workspace, generic.controller);
    WriteHumanSkeletonToAvatarPose(*generic.avatar, *generic.output, *generic.memory, *generic.workspace);
    ExpectNear4({5, 5, 5, 0}, generic.output->m_SkeletonPoseOutput->m_X[1].t, 0);
}

TEST(AvatarPoseStages, ValuesAndSkeletonPoses)
{
    memory::ChainedAllocator allocator(1 << 16);
    skeleton::Skeleton* skeleton = skeleton::CreateSkeleton(3, 0, allocator);
    skeleton::SkeletonPose* defaults = skeleton::CreateSkeletonPose(*skeleton, allocator);
    skeleton::SkeletonPose* pose = skeleton::CreateSkeletonPose(*skeleton, allocator);
    for (uint32_t i = 0; i < 3; ++i)
    {
        defaults->m_X[i].t = {float(i), 0, 0, 0};
        pose->m_X[i].t = {9, 9, 9, 0};
    }
    ValueArrayConstant* description = CreateValueArrayConstant(kPositionType, 2, allocator);
    ValueArray* values = CreateValueArray(*description, allocator);
    values->m_PositionValues[0] = {7, 0, 0, 0};
    values->m_PositionValues[1] = {8, 0, 0, 0};
    // Node 0 from position 0, node 1 unbound, node 2 from position 1 but a human node.
    const int32_t binding[9] = {0, -1, -1, -1, -1, -1, 1, -1, -1};
    // An entry other than -1 marks a node as belonging to the human, and such a node is skipped:
    // node 2 keeps its 9, while unbound node 1 falls back to its default 1.
    const int32_t reverse[3] = {-1, -1, 4};
    WriteValuesToSkeletonPose(3, *defaults, *values, binding, *pose, reverse, 0);
    EXPECT_EQ(7.0f, pose->m_X[0].t.x);
    EXPECT_EQ(1.0f, pose->m_X[1].t.x);
    EXPECT_EQ(9.0f, pose->m_X[2].t.x);
    WriteValuesToSkeletonPose(3, *defaults, *values, binding, *pose, nullptr, 1);
    EXPECT_EQ(7.0f, pose->m_X[0].t.x);
    EXPECT_EQ(8.0f, pose->m_X[2].t.x);

    pose->m_X[0].t = {3, 0, 0, 0};
    // Reading back follows the same binding: the 3 put into node 0 reaches position 0, and node 2
    // returns the 8 it was given.
    ReadSkeletonPoseIntoValues(3, *pose, binding, *values);
    EXPECT_EQ(3.0f, values->m_PositionValues[0].x);
    EXPECT_EQ(8.0f, values->m_PositionValues[1].x);
}

TEST(GenericRootMotion, TheAvatarMovesAsTheMotionCurves)
{
    memory::ChainedAllocator constants(1 << 22);
    std::vector<animatorbuilder::Transform> hierarchy(2);
    hierarchy[0].name = "Root";
    hierarchy[1].name = "Pelvis";
    hierarchy[1].parent = 0;
    hierarchy[1].local.t = {0, 1, 0, 0};
    AvatarConstant* avatar = animatorbuilder::BuildAvatar(hierarchy, nullptr, constants);
    // The chain from the root to the root-motion bone, the pelvis.
    avatar->m_RootMotionBoneIndex = 1;
    avatar->m_RootMotionSkeleton.Set(avatar->m_AvatarSkeleton.Get());
    avatar->m_RootMotionSkeletonPose.Set(avatar->m_AvatarSkeletonPose.Get());
    int32_t* chain = memory::NewArray<int32_t>(constants, 2, 4);
    chain[0] = 0;
    chain[1] = 1;
    avatar->m_RootMotionSkeletonIndexCount = 2;
    avatar->m_RootMotionSkeletonIndexArray.Set(chain);

    // Motion T = (t, 0, 2t) turning 90 degrees; the pelvis follows it, 1 above.
    const auto motionAt = [](float t)
    {
        xform x;
        x.t = {t, 0, 2 * t, 0};
        x.q = AxisAngle(0, 1, 0, 90 * kDeg * t);
        return x;
    };
    // Seven curves make up a transform, three for translation and four for rotation. The motion
    // takes curves 0 to 6 and the pelvis 7 to 13.
    std::vector<uint32_t> animated = ValueRange(kMotionTX, 7);
    for (uint32_t k = 0; k < 7; ++k)
        animated.push_back(kMuscleValue + k);
    ClipMuscleConstant* clip = BuildFunctionClip(
        [&](float t, float* v)
        {
            xform x = motionAt(t);
            PutXform(v, kMotionTX, x);
            // Raised after the motion has been written, so the pelvis alone gets the extra 1.
            x.t.y += 1.0f;
            PutXform(v, kMuscleValue, x);
        },
        animated, constants);
    for (uint32_t k = 0; k < 7; ++k)
        clip->m_IndexArray[kMuscleValue + k] = -1;

    AnimatorFixture f(OneLayer({ClipState("Walk", 1)}), avatar, {{kPositionType}, {kQuaternionType}}, {clip});
    // The pelvis translation starts at curve 7 and its rotation three curves later, at 10.
    f.set->m_Clips[0].m_PositionIndex[0] = 7;
    f.set->m_Clips[0].m_QuaternionIndex[0] = 10;
    // Node 1 is the pelvis: entry 3 binds its position to position value 0 and entry 4 its
    // rotation to quaternion value 0.
    f.nodeBinding[3 * 1 + 0] = 0;
    f.nodeBinding[3 * 1 + 1] = 0;
    f.Evaluate(0.0f);
    // Twenty steps of 0.05 cover one second. After step 10, for instance, t is 0.5: the avatar
    // should be at (0.5, 0, 1), turned by 45 degrees.
    for (int step = 1; step <= 20; ++step)
    {
        SCOPED_TRACE(step);
        f.Evaluate(0.05f);
        const xform expected = motionAt(0.05f * float(step));
        ExpectNear4(expected.t, f.memory->m_AvatarX.t, 1e-3f);
        ExpectNear4(expected.q, f.memory->m_AvatarX.q, 1e-3f);
        // The pelvis is animated relative to the extracted motion: 1 above it, unturned.
        ExpectNear4({0, 1, 0, 0}, f.Values().m_PositionValues[0], 1e-3f);
        ExpectNear4({0, 0, 0, 1}, f.Values().m_QuaternionValues[0], 1e-3f);
    }
}

namespace
{
void* EvaluationJob(void* data)
{
    AnimatorFixture& f = *static_cast<AnimatorFixture*>(data);
    f.EvaluateControllerStep(f.input->m_DeltaTime);
    return nullptr;
}

void* PoseJob(void* data)
{
    static_cast<AnimatorFixture*>(data)->EvaluatePoseStages();
    return nullptr;
}

// Every animator's placement, values, human pose and skeleton pose, as bytes.
std::vector<uint8_t> Records(const std::vector<std::unique_ptr<AnimatorFixture>>& animators)
{
    std::vector<uint8_t> bytes;
    const auto add = [&](const void* p, size_t n) { bytes.insert(bytes.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n); };
    for (const auto& f : animators)
    {
        add(&f->memory->m_AvatarX, sizeof(xform));
        add(f->output->m_DynamicValues->m_FloatValues.Get(), sizeof(float) * f->output->m_DynamicValues->m_FloatCount);
        add(f->output->m_HumanPoseOutput, sizeof(HumanPose));
        add(f->output->m_SkeletonPoseOutput->m_X.Get(), sizeof(xform) * f->output->m_SkeletonPoseOutput->m_Count);
    }
    return bytes;
}
} // namespace

// Constants shared read-only, one animator per job, two job groups per frame.
TEST(AnimatorJobs, FiftyAnimatorsOnOneAndOnFourWorkersGiveTheSameRecords)
{
    memory::ChainedAllocator constants(1 << 22);
    AvatarConstant* avatar = HumanoidAvatar(constants);
    ClipMuscleConstant* walk = animatorbuilder::WalkingClip(constants);
    std::vector<uint8_t> results[2];
    const int workers[2] = {1, 4};
    for (int run = 0; run < 2; ++run)
    {
        JobScheduler scheduler(workers[run], 4, -1);
        std::vector<std::unique_ptr<AnimatorFixture>> animators;
        for (int i = 0; i < 50; ++i)
        {
            animators.push_back(std::make_unique<AnimatorFixture>(OneLayer({ClipState("Walk", 1)}), avatar, std::vector<BoundValue>{{kFloatType}},
                                                                  std::vector<ClipMuscleConstant*>{walk}));
            // The index decides the time step, from 1/60 to 5/60 s, and whether the feet are
            // stabilised, so both runs get the same mix of work.
            animators.back()->input->m_DeltaTime = float(1 + i % 5) / 60.0f;
            animators.back()->input->m_StabilizeFeet = i % 2 == 0;
        }
        for (int frame = 0; frame < 8; ++frame)
            for (JobFunction job : {EvaluationJob, PoseJob})
            {
                // Waiting at the end of a group separates the two jobs: the pose stages build on
                // the controller step, so no pose job may start before the evaluation jobs are
                // done.
                const int group = scheduler.BeginGroup(50);
                ASSERT_GE(group, 0);
                for (auto& f : animators)
                    scheduler.SubmitJob(group, job, f.get(), nullptr);
                scheduler.WaitForGroup(group);
            }
        results[run] = Records(animators);
    }
    // The sizes are settled with an ASSERT because memcmp reads the same number of bytes from both
    // buffers. Equal bytes mean that not even the last bit of a float depends on the number of
    // workers.
    ASSERT_EQ(results[0].size(), results[1].size());
    EXPECT_EQ(0, std::memcmp(results[0].data(), results[1].data(), results[0].size()));
}
