/*
 * Checks skeleton poses, the conversion between bone rotations and degrees of freedom, bone
 * alignment, and name keys. The skeleton tests start from a fresh Chain, whose local pose is
 * turned into a global one and back, copied, or edited at single nodes. Nodes start without axes,
 * and a test that needs them links node 2 to the skeleton's single axes entry. Whole poses are
 * compared with a tolerance where they were computed, and bit by bit where a slot must be copied
 * or left alone.
 */
#include <gtest/gtest.h>
#include "tests/Runtime/Animator/AnimatorTestSupport.h"
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>
#include <zlib.h>
#include "Runtime/Animator/AnimatorMath.h"
#include "Runtime/Animator/NameKeys.h"
#include "Runtime/Animator/Skeleton.h"
#include "Runtime/Animator/StridexAllocator.h"
#include "Runtime/Memory/MemoryLabels.h"

using namespace stridex;
using namespace stridex::skeleton;

namespace
{

// Parents [-1, 0, 1, 1, 3], each node offset by one along x and turned a little.
struct Chain
{
    // Declared first, so it is constructed before the pointers are filled and is still alive when
    // the destructor hands them back.
    memory::StridexAllocator allocator{kMemAnimation};
    Skeleton* skeleton;
    SkeletonPose* local;
    SkeletonPose* global;

    Chain()
    {
        const int32_t parents[] = {-1, 0, 1, 1, 3};
        skeleton = CreateSkeleton(5, 1, allocator);
        local = CreateSkeletonPose(*skeleton, allocator);
        global = CreateSkeletonPose(*skeleton, allocator);
        for (uint32_t i = 0; i < 5; ++i)
        {
            skeleton->m_Node[i].m_ParentId = parents[i];
            // IDs 10 to 14 differ from the node indices, so a lookup that mixes up the two shows.
            skeleton->m_ID[i] = 10 + i;
            local->m_X[i].t = {1, 0.5f * float(i), 0, 0};
            local->m_X[i].q = AxisAngle(0, 0, 1, 0.1f * float(i + 1));
        }
        // Only node 1 is scaled, which reaches its children 2 and 3 through their offsets.
        local->m_X[1].s = {2, 2, 2, 1};
    }
    ~Chain()
    {
        DestroySkeletonPose(local, allocator);
        DestroySkeletonPose(global, allocator);
        DestroySkeleton(skeleton, allocator);
    }
};

bool Same(const xform& a, const xform& b)
{
    // Compares bits, with no tolerance, so it suits values that were copied or not written, not
    // values that were computed.
    return std::memcmp(&a, &b, sizeof(xform)) == 0;
}
} // namespace

TEST(SkeletonPose, GlobalAndLocalRoundTripAndChainWalksTouchOnlyTheirChain)
{
    Chain c;
    SkeletonPoseComputeGlobal(*c.skeleton, *c.local, *c.global);
    // The parent's scale doubles its child's offset.
    const float4 offset = math::QuatMulVec(c.global->m_X[1].q, {2, 0, 0, 0});
    // Node 2's offset (1, 1, 0) becomes (2, 2, 0) under the scale and is then turned by 0.1 + 0.2
    // = 0.3 about z, so x grows by 2cos(0.3) - 2sin(0.3), about 1.32. The two terms are the turned
    // x and y parts.
    EXPECT_NEAR(c.global->m_X[1].t.x + offset.x + math::QuatMulVec(c.global->m_X[1].q, {0, 2, 0, 0}).x, c.global->m_X[2].t.x, 1e-5f);

    memory::StridexAllocator& allocator = c.allocator;
    SkeletonPose* back = CreateSkeletonPose(*c.skeleton, allocator);
    // With both ends set to i, each call converts just that node, so five calls rebuild the whole
    // pose.
    for (int32_t i = 0; i < 5; ++i)
        SkeletonPoseComputeLocalUpTo(*c.skeleton, *c.global, *back, i, i);
    for (int32_t i = 0; i < 5; ++i)
    {
        ExpectNear4(c.local->m_X[i].t, back->m_X[i].t, 1e-5f);
        ExpectNear4(c.local->m_X[i].q, back->m_X[i].q, 1e-5f);
        ExpectNear4(c.local->m_X[i].s, back->m_X[i].s, 1e-5f);
    }

    // Up from 4 to 1: nodes 1, 3 and 4 only.
    SkeletonPose* marked = CreateSkeletonPose(*c.skeleton, allocator);
    // Fills the slots with a value the computation does not produce, so a slot that was written
    // can be told from one that was not.
    for (uint32_t i = 0; i < 5; ++i)
        marked->m_X[i].t = {-99, -99, -99, 0};
    const xform untouched = marked->m_X[0];
    SkeletonPoseComputeGlobalUpTo(*c.skeleton, *c.local, *marked, 4, 1);
    EXPECT_TRUE(Same(untouched, marked->m_X[0]));
    EXPECT_TRUE(Same(untouched, marked->m_X[2]));
    EXPECT_FALSE(Same(untouched, marked->m_X[1]));
    EXPECT_FALSE(Same(untouched, marked->m_X[3]));
    EXPECT_FALSE(Same(untouched, marked->m_X[4]));

    // The global walk above wrote nodes 1, 3 and 4, so the marks are put back before the local
    // walk is tried.
    for (uint32_t i = 0; i < 5; ++i)
        marked->m_X[i] = untouched;
    SkeletonPoseComputeLocalUpTo(*c.skeleton, *c.global, *marked, 4, 1);
    EXPECT_TRUE(Same(untouched, marked->m_X[0]));
    EXPECT_TRUE(Same(untouched, marked->m_X[2]));
    ExpectNear4(c.local->m_X[3].q, marked->m_X[3].q, 1e-5f);
    ExpectNear4(c.local->m_X[1].t, marked->m_X[1].t, 1e-5f);

    // A parent loop ends after the node count; a node past 0 without parent is a root.
    c.skeleton->m_Node[1].m_ParentId = 3;
    // Nodes 1 and 3 now name each other as parent, so the walk from 4 never meets -1. The check is
    // that the call returns.
    SkeletonPoseComputeGlobalUpTo(*c.skeleton, *c.local, *marked, 4, -1);
    c.skeleton->m_Node[2].m_ParentId = -1;
    SkeletonPoseComputeGlobal(*c.skeleton, *c.local, *c.global);
    // Only node 2 is compared, since nodes 1 and 3 still form the loop. A root's global transform
    // is its local one, bit for bit.
    EXPECT_TRUE(Same(c.local->m_X[2], c.global->m_X[2]));

    DestroySkeletonPose(back, allocator);
    DestroySkeletonPose(marked, allocator);
}

TEST(SkeletonPose, CopiesScattersAndMaps)
{
    Chain c;
    Skeleton* other = CreateSkeleton(3, 0, c.allocator);
    other->m_ID[0] = 13;
    other->m_ID[1] = 99;
    other->m_ID[2] = 10;
    int32_t map[5];
    SkeletonBuildIndexArray(map, *c.skeleton, *other);
    // The map has one entry per node of the chain and gives the index in other with the same ID:
    // node 0 (ID 10) finds slot 2, node 3 (ID 13) finds slot 0, and the rest get -1. The reverse
    // array below has one entry per node of other; ID 99 has no match.
    EXPECT_EQ((std::vector<int32_t>{2, -1, -1, 0, -1}), std::vector<int32_t>(map, map + 5));
    int32_t reverse[3];
    SkeletonBuildReverseIndexArray(reverse, map, *c.skeleton, *other);
    EXPECT_EQ((std::vector<int32_t>{3, -1, 0}), std::vector<int32_t>(reverse, reverse + 3));

    SkeletonPose* small = CreateSkeletonPose(*other, c.allocator);
    // The source has five nodes and the destination three, so only the first three fit; slot 2 is
    // the last of them.
    CopySkeletonPose(*c.local, *small);
    EXPECT_TRUE(Same(c.local->m_X[2], small->m_X[2]));
    // -1 and indices past the destination are skipped.
    const int32_t indices[] = {2, -1, 7, 0, -1};
    ScatterSkeletonPose(*c.local, *small, 5, indices);
    EXPECT_TRUE(Same(c.local->m_X[0], small->m_X[2]));
    EXPECT_TRUE(Same(c.local->m_X[3], small->m_X[0]));
    DestroySkeletonPose(small, c.allocator);
    DestroySkeleton(other, c.allocator);
    // Destroying a null pose must be accepted.
    DestroySkeletonPose(nullptr, c.allocator);
}

TEST(SkeletonDoF, LimitsSignsAndTypes)
{
    Chain c;
    // A reference into the skeleton, so each assignment to axes below changes what node 2 uses.
    Axes& axes = c.skeleton->m_AxesArray[0];
    c.skeleton->m_Node[2].m_AxesId = 0;
    struct Case
    {
        uint32_t type;
        float minX, maxX, sgnX;
        float4 rotation;
        float4 expected;
    };
    const float4 euler = math::QuatMul(math::QuatMul(AxisAngle(0, 0, 1, 0.3f), AxisAngle(0, 1, 0, 0.2f)), AxisAngle(1, 0, 0, 0.1f));
    // A positive angle is divided by max (0.6 / 2 = 0.3), a negative one by the size of min (-0.6
    // / 0.5 = -1.2, not clamped to -1). A min of 0 gives 0 instead of a division by zero, and a
    // positive min leaves -0.6 as it is. Type 3 reads the angles of a z * y * x product, and there
    // the sign of -1 does not flip x.
    const Case cases[] = {
        {0, -1, 1, 1, AxisAngle(1, 0, 0, 0.6f), {0.6f, 0, 0, 0}},   {0, -1, 2, 1, AxisAngle(1, 0, 0, 0.6f), {0.3f, 0, 0, 0}},
        {0, -0.5f, 1, 1, AxisAngle(1, 0, 0, -0.6f), {-1.2f, 0, 0, 0}}, {0, 0, 1, 1, AxisAngle(1, 0, 0, -0.6f), {0, 0, 0, 0}},
        {0, 0.5f, 1, 1, AxisAngle(1, 0, 0, -0.6f), {-0.6f, 0, 0, 0}}, {0, -1, 1, -1, AxisAngle(1, 0, 0, 0.6f), {-0.6f, 0, 0, 0}},
        {3, -1, 1, -1, euler, {0.1f, 0.2f, 0.3f, 0}},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << k.type << " min " << k.minX << " max " << k.maxX << " sgn " << k.sgnX);
        // Starts from defaults, so no type, limit or sign is left over from the previous case.
        axes = Axes();
        axes.m_Type = k.type;
        axes.m_Limit.m_Min = {k.minX, -1, -1, 0};
        axes.m_Limit.m_Max = {k.maxX, 1, 1, 0};
        axes.m_Sgn.x = k.sgnX;
        c.local->m_X[2].q = k.rotation;
        const float4 dof = SkeletonGetDoF(*c.skeleton, *c.local, 2);
        ExpectNear4(k.expected, dof, 1e-4f);
        // Only cases that can be undone this way are set back. With a min of 0, for example, -0.6
        // was reduced to 0 and cannot be recovered. The -1.2 case can: -1.2 * 0.5 is -0.6 again.
        if (k.minX < 0 && k.maxX == 1)
        {
            SkeletonSetDoF(*c.skeleton, *c.local, dof, 2);
            const float4 q = c.local->m_X[2].q;
            EXPECT_NEAR(1.0f, std::fabs(math::Dot4(q, k.rotation)), 1e-4f);
        }
    }

    // Gimbal lock: Y at -pi/2 puts the whole turn in X.
    axes = Axes();
    axes.m_Type = 3;
    axes.m_Limit.m_Min = {-1, -1, -1, 0};
    axes.m_Limit.m_Max = {1, 1, 1, 0};
    c.local->m_X[2].q = math::QuatMul(AxisAngle(0, 1, 0, -1.5707963f), AxisAngle(1, 0, 0, 0.4f));
    // At this angle X and Z turn about the same line, so only their combination is defined; Z has
    // to be exactly 0 for the answer to be unique.
    const float4 locked = SkeletonGetDoF(*c.skeleton, *c.local, 2);
    EXPECT_EQ(0.0f, locked.z);
    EXPECT_NEAR(-1.5707963f, locked.y, 1e-3f);

    // Without axes: tangent half angles in, normalize(v, 1) out.
    c.local->m_X[1].q = AxisAngle(0, 1, 0, 0.5f);
    // Half of 0.5 is 0.25, and tan(0.25) is about 0.255. This is y / w of the quaternion, which is
    // why normalizing (v, 1) below is the inverse.
    EXPECT_NEAR(std::tan(0.25f), SkeletonGetDoF(*c.skeleton, *c.local, 1).y, 1e-5f);
    SkeletonSetDoF(*c.skeleton, *c.local, {0.2f, 0.4f, 0.6f, 0}, 1);
    ExpectNear4(math::QuatNormalize({0.2f, 0.4f, 0.6f, 1}), c.local->m_X[1].q, 1e-6f);

    // A DoF angle past the clamp turns nearly half round instead of wrapping.
    axes = Axes();
    axes.m_Type = 0;
    axes.m_Limit.m_Min = {-1, -1, -1, 0};
    axes.m_Limit.m_Max = {3.2f, 1, 1, 0};
    // The DoF of 1 asks for 3.2 radians, more than pi. Unclamped, w would be cos(1.6), about
    // -0.029, and miss the bound of 0.01.
    SkeletonSetDoF(*c.skeleton, *c.local, {1, 0, 0, 0}, 2);
    EXPECT_LT(std::fabs(c.local->m_X[2].q.w), 0.01f);
}

TEST(SkeletonDoF, AlignBoneAxisKeepsTwistAndHandlesOppositeAxes)
{
    Chain c;
    c.skeleton->m_Node[2].m_AxesId = 0;
    float4 q = AxisAngle(0, 0, 1, 0.7f);
    // The same variable is the rotation to align to and the one written, so the result must hold
    // even when both are one object.
    SkeletonAlignBoneAxis(*c.skeleton, q, q, 2);
    ExpectNear4(AxisAngle(0, 0, 1, 0.7f), q, 1e-5f);
    float4 unchanged = AxisAngle(0, 1, 0, 0.3f);
    // Node 1 has no axes, so the rotation must come back untouched, hence the tolerance of 0.
    SkeletonAlignBoneAxis(*c.skeleton, q, unchanged, 1);
    ExpectNear4(AxisAngle(0, 1, 0, 0.3f), unchanged, 0);

    // Twist about x, aligned onto a bone turned to y: the x axis follows, the twist stays.
    float4 twisted = AxisAngle(1, 0, 0, 0.5f);
    SkeletonAlignBoneAxis(*c.skeleton, AxisAngle(0, 0, 1, 1.5707963f), twisted, 2);
    // A quarter turn about z carries x onto y, so the aligned bone's x axis must have y = 1.
    const float4 axis = math::QuatMulVec(twisted, {1, 0, 0, 0});
    EXPECT_NEAR(1.0f, axis.y, 1e-5f);

    // Opposite axes: half a turn about the bone's y axis, a unit rotation, no NaN.
    float4 opposite = math::QuatIdentity();
    // x and -x have no single shortest turn between them, so the axis has to be chosen. The unit
    // length check below also catches NaN, since EXPECT_NEAR fails on it.
    SkeletonAlignBoneAxis(*c.skeleton, AxisAngle(0, 1, 0, 3.14159265f), opposite, 2);
    EXPECT_NEAR(-1.0f, math::QuatMulVec(opposite, {1, 0, 0, 0}).x, 1e-5f);
    EXPECT_NEAR(1.0f, math::Dot4(opposite, opposite), 1e-5f);
}

TEST(NameKeys, KeysAreTheStandardCRCBuiltOnce)
{
    // zlib serves as an independent reference, so the keys are not checked against the code that
    // builds them.
    auto zlibCRC = [](const char* text) { return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(text), uInt(std::strlen(text)))); };
    uint32_t fromThreads[2] = {};
    // Two threads ask for the same key at once, each writing its own element; both are joined
    // before the results are read.
    std::thread a([&] { fromThreads[0] = GetNameKey(43); });
    std::thread b([&] { fromThreads[1] = GetNameKey(43); });
    a.join();
    b.join();
    EXPECT_EQ(zlibCRC("GravityWeight"), fromThreads[0]);
    EXPECT_EQ(fromThreads[0], fromThreads[1]);
    EXPECT_EQ(zlibCRC("T"), GetNameKey(0));
    EXPECT_EQ(zlibCRC("DynamicCurve"), GetNameKey(102));
    EXPECT_STREQ("GravityWeight", GetNameKeyName(43));
    // Index 102 still has a key, while 103 is past the end and gives 0 instead of reading outside
    // the table.
    EXPECT_EQ(0u, GetNameKey(103));
    EXPECT_EQ(zlibCRC("MotionT.x"), ComputeCRC32("MotionT.x"));
    EXPECT_EQ(0u, ComputeCRC32(""));
}
