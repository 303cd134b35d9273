/*
 * Feeds byte streams to Avatar objects and checks what they hold afterwards. A typical test builds
 * a humanoid constant, may alter a field, lets Stream wrap it in the object's layout, and has Read
 * load it and run the consistency check. The outcome is an intact constant, a repaired index
 * array, or no constant and a console message. Class registration is shared by the suite and has
 * to happen before an object can be created.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <numeric>
#include <string>
#include <vector>
#include "Runtime/Animator/Avatar/Avatar.h"
#include "Runtime/Animator/NameKeys.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Persistence/MemoryStream.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "tests/Runtime/Animator/ConstantStreams.h"
#include "tests/support/ConsoleCapture.h"
#include "tools/lib/AnimatorBuilders.h"

using namespace stridex;
using namespace stridex::animation;

namespace
{
// An animator stand-in that counts what it hears.
class AvatarUser : public Object
{
    REGISTER_CLASS(AvatarUser, Object, 203);
public:
    AvatarUser(MemLabel label, ObjectCreationMode mode) : Object(label, mode), users(this) {}
    UserList users;
    int heard = 0;
};
IMPLEMENT_CLASS(AvatarUser)

void CountAvatarMessage(Object* receiver, int, const MessagePayload&)
{
    // The cast holds because the handler is registered for AvatarUser's class ID alone.
    ++static_cast<AvatarUser*>(receiver)->heard;
}

// The word after the hand shows whether reading the hand consumed exactly its own bytes: a misstep
// shifts what lands in after.
struct HandThenWord
{
    human::Hand hand;
    uint32_t after = 0;
    static const char* GetTypeString() { return "HandThenWord"; }
    template<class T> void Transfer(T& transfer)
    {
        TRANSFER(hand);
        TRANSFER(after);
    }
};

class AvatarTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The static local runs the registration once per process, even if the suite is set up
        // again. Classes are registered before the tables are built, and the init callbacks run
        // last.
        static const bool registered = [] {
            Avatar::RegisterClassCallbacks();
            AvatarUser::RegisterClassCallbacks();
            BuildClassTables();
            RunClassInitCallbacks();
            return true;
        }();
        (void)registered;
    }
    // Deletes what NewAvatar made, so a test must not delete such an avatar itself.
    void TearDown() override
    {
        for (Avatar* avatar : m_Avatars)
            DeleteObject(avatar);
    }
    Avatar* NewAvatar()
    {
        m_Avatars.push_back(static_cast<Avatar*>(CreateObjectByClassId(kClassID_Avatar, 0, kMemBaseObject, kCreateObjectDefault)));
        return m_Avatars.back();
    }
    static std::vector<uint8_t> Write(Avatar& avatar)
    {
        DynamicArray<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToArray(avatar, bytes, 0);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    // Loads and then checks in one go, so a test sees the state after both steps, whether the data
    // was accepted, repaired or dropped.
    static void Read(Avatar& avatar, const std::vector<uint8_t>& bytes)
    {
        DynamicArray<uint8_t> array(kMemTempAlloc);
        array.assign(bytes.data(), bytes.data() + bytes.size());
        ReadObjectFromArray(avatar, array, 0);
        avatar.CheckConsistency();
    }
    // The stream of an avatar named "Hero" holding the constant, then the name table's bytes.
    static std::vector<uint8_t> Stream(AvatarConstant& constant, uint32_t avatarSize, std::vector<uint8_t> table = {0, 0, 0, 0})
    {
        // The name is stored as a little-endian length and its bytes; four characters need no
        // padding to reach the next multiple of 4.
        std::vector<uint8_t> bytes = {4, 0, 0, 0, 'H', 'e', 'r', 'o'};
        // The size goes out low byte first: 0xFFFFFFF0 becomes F0 FF FF FF. It is the caller's
        // claim and need not match the body, which lets a test pass 0 or a huge value.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(avatarSize >> (8 * i)));
        const std::vector<uint8_t> body = WriteRecord(constant, "m_Avatar");
        bytes.insert(bytes.end(), body.begin(), body.end());
        bytes.insert(bytes.end(), table.begin(), table.end());
        return bytes;
    }
    static AvatarConstant* Humanoid(memory::Allocator& allocator)
    {
        animatorbuilder::HumanMap map;
        return animatorbuilder::BuildAvatar(animatorbuilder::HumanoidHierarchy(map), &map, allocator);
    }

private:
    std::vector<Avatar*> m_Avatars;
};
} // namespace

TEST_F(AvatarTest, AFreshAvatarWritesFullDefaultsThatReadBackEmpty)
{
    Avatar* fresh = NewAvatar();
    EXPECT_EQ(nullptr, fresh->GetAsset());
    EXPECT_FALSE(fresh->IsHuman());
    // Writing works with no constant loaded: the stream carries a complete set of defaults, so
    // reading it gives a constant where the fresh avatar had none.
    const std::vector<uint8_t> bytes = Write(*fresh);
    Avatar* read = NewAvatar();
    Read(*read, bytes);
    const AvatarConstant* constant = read->GetAsset();
    ASSERT_NE(nullptr, constant);
    // Zero-count arrays are null with count 0.
    EXPECT_EQ(0u, constant->m_AvatarSkeleton->m_Count);
    EXPECT_TRUE(constant->m_AvatarSkeleton->m_Node.IsNull());
    EXPECT_TRUE(constant->m_SkeletonNameIDArray.IsNull());
    EXPECT_EQ(0u, constant->m_DefaultPose->m_Count);
    EXPECT_EQ(-1, constant->m_RootMotionBoneIndex);
    EXPECT_EQ(1.0f, constant->m_RootMotionBoneX.q.w);
    EXPECT_EQ(1.0f, constant->m_RootMotionBoneX.s.x);
    const human::Human& human = *constant->m_Human;
    float mass = 0.0f;
    for (uint32_t b = 0; b < human::kLastBone; ++b)
    {
        EXPECT_EQ(-1, human.m_HumanBoneIndex[b]);
        mass += human.m_HumanBoneMass[b];
    }
    EXPECT_NEAR(1.0f, mass, 1e-5f);
    EXPECT_EQ(1.0f, human.m_Scale);
    EXPECT_EQ(0.5f, human.m_ForeArmTwist);
    EXPECT_EQ(0.05f, human.m_LegStretch);
    EXPECT_EQ(-1, human.m_RightHand->m_HandBoneIndex[14]);
    // A human without nodes is not humanoid; nor is a constant without a human.
    EXPECT_FALSE(read->IsHuman());
    AvatarConstant generic;
    EXPECT_FALSE(generic.IsHuman());
    // Writing the loaded defaults again must give the same bytes, so a default that changes on its
    // way through a read would show here.
    EXPECT_EQ(bytes, Write(*read));
}

TEST_F(AvatarTest, HumanoidsReadBackAndTheNameTableKeepsTheFirstOfAKey)
{
    memory::ChainedAllocator allocator(1 << 16);
    AvatarConstant* constant = Humanoid(allocator);
    // Two entries under key 7: "a" then "b" (each string padded to 4).
    const std::vector<uint8_t> table = {2, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0, 'b', 0, 0, 0};
    const std::vector<uint8_t> bytes = Stream(*constant, 0xFFFFFFF0u, table);
    Avatar* avatar = NewAvatar();
    Read(*avatar, bytes);
    ASSERT_TRUE(avatar->IsHuman());
    EXPECT_EQ(16u, avatar->GetAsset()->m_AvatarSkeleton->m_Count);
    EXPECT_EQ(ComputeCRC32("Hips/Spine/Head"), avatar->GetAsset()->m_AvatarSkeleton->m_ID[3]);
    ASSERT_EQ(1u, avatar->GetNameTable().size());
    EXPECT_EQ("a", avatar->GetNameTable().at(7));
    // The damaged size asked for 4 GiB: the first block holds no more than the data can need.
    EXPECT_LT(avatar->GetAllocator().GetBlockCapacity(0), bytes.size() + 4096);

    const FieldRenameSet* renames = GetFieldRenames("AvatarConstant", "m_AvatarSkeleton");
    ASSERT_NE(nullptr, renames);
    EXPECT_EQ(1u, renames->count("m_Skeleton"));
}

TEST_F(AvatarTest, CheckConsistencyRebuildsOnlyAnIndexArrayOfTheWrongCount)
{
    memory::ChainedAllocator allocator(1 << 16);
    AvatarConstant* constant = Humanoid(allocator);
    constant->m_HumanSkeletonIndexArray[5] = 4; // stale, right count: kept
    Avatar* kept = NewAvatar();
    Read(*kept, Stream(*constant, 0));
    EXPECT_EQ(4, kept->GetAsset()->m_HumanSkeletonIndexArray[5]);

    // Entry 5 still holds the stale 4 from above, so the 5 expected below can only come from a
    // rebuild. The trigger is a count of 3 against 16 skeleton nodes.
    constant->m_HumanSkeletonIndexCount = 3; // wrong count: rebuilt from the identifiers
    Avatar* rebuilt = NewAvatar();
    Read(*rebuilt, Stream(*constant, 0));
    ASSERT_NE(nullptr, rebuilt->GetAsset());
    EXPECT_EQ(16u, rebuilt->GetAsset()->m_HumanSkeletonIndexCount);
    EXPECT_EQ(5, rebuilt->GetAsset()->m_HumanSkeletonIndexArray[5]);
}

// Twenty stored entries are more than the hand keeps. Entry i has the value i, so index 14 must
// read 14, and the surplus has to be skipped as well: if reading stopped early, after would
// receive a leftover index instead of 9.
TEST_F(AvatarTest, AStaticVectorStoredLongerKeepsItsCapacity)
{
    std::vector<uint8_t> bytes = {20, 0, 0, 0};
    for (int i = 0; i < 20; ++i)
        for (int b = 0; b < 4; ++b)
            bytes.push_back(uint8_t(i >> (8 * b)));
    bytes.insert(bytes.end(), {9, 0, 0, 0});
    memory::ChainedAllocator allocator(4096);
    HandThenWord pair;
    ReadRecord(bytes, pair, "data", allocator);
    EXPECT_EQ(14, pair.hand.m_HandBoneIndex[14]);
    EXPECT_EQ(9u, pair.after);
}

TEST_F(AvatarTest, DamagedAvatarsLoadWithoutAConstant)
{
    struct Case
    {
        const char* what;
        std::function<void(AvatarConstant&)> damage;
    };
    // A single field is damaged per case. The humanoid has 16 nodes, so 16 is the first index past
    // the end, while -1 means no node, which is wrong for the parent of a second node, the head, a
    // foot or the mapping of node 0.
    const Case cases[] = {
        {"parent after node", [](AvatarConstant& c) { c.m_AvatarSkeleton->m_Node[2].m_ParentId = 5; }},
        {"second root", [](AvatarConstant& c) { c.m_AvatarSkeleton->m_Node[2].m_ParentId = -1; }},
        {"node identifiers", [](AvatarConstant& c) { c.m_AvatarSkeleton->m_IDCount = 3; }},
        {"pose count", [](AvatarConstant& c) { c.m_DefaultPose->m_Count = 2; }},
        {"axes index", [](AvatarConstant& c) { c.m_AvatarSkeleton->m_Node[1].m_AxesId = 0; }},
        {"human bone", [](AvatarConstant& c) { c.m_Human->m_HumanBoneIndex[human::kChest] = 16; }},
        {"no head", [](AvatarConstant& c) { c.m_Human->m_HumanBoneIndex[human::kHead] = -1; }},
        {"no left foot", [](AvatarConstant& c) { c.m_Human->m_HumanBoneIndex[human::kLeftFoot] = -1; }},
        {"hand index", [](AvatarConstant& c) { c.m_Human->m_LeftHand->m_HandBoneIndex[0] = 40; }},
        {"index array", [](AvatarConstant& c) { c.m_HumanSkeletonIndexArray[4] = 99; }},
        {"unmapped root", [](AvatarConstant& c) { c.m_HumanSkeletonIndexArray[0] = -1; }},
        {"reverse index", [](AvatarConstant& c) { c.m_HumanSkeletonReverseIndexArray[4] = 16; }},
        {"root motion bone", [](AvatarConstant& c) { c.m_RootMotionBoneIndex = 16; }},
        {"collider index", [](AvatarConstant& c) { c.m_Human->m_ColliderIndex[0] = 0; }},
    };
    for (const Case& c : cases)
    {
        // A fresh constant per case keeps one case's damage out of the next; validating it first
        // proves that the rejection comes from the damage.
        memory::ChainedAllocator allocator(1 << 16);
        AvatarConstant* constant = Humanoid(allocator);
        ASSERT_TRUE(ValidateAvatarConstant(*constant, "Hero")) << c.what;
        c.damage(*constant);
        const std::vector<uint8_t> bytes = Stream(*constant, 0);
        Avatar* avatar = NewAvatar();
        // The capture has to exist before Read, since the message is logged during the load.
        ConsoleCapture capture;
        Read(*avatar, bytes);
        EXPECT_EQ(nullptr, avatar->GetAsset()) << c.what;
        EXPECT_TRUE(capture.Contains("Avatar 'Hero' has damaged data.")) << c.what;
    }
}

TEST_F(AvatarTest, UsersHearOfLoadsRepairsAndDestruction)
{
    // The handler is registered and the tables are built before the first message is sent.
    InitializeMessageHandler();
    RegisterMessageHandler(AvatarUser::kClassID, kOnDidModifyAvatar, &CountAvatarMessage, 0);
    BuildMessageHandlerTables();
    AvatarUser* user = static_cast<AvatarUser*>(CreateObjectByClassId(AvatarUser::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    memory::ChainedAllocator allocator(1 << 16);
    AvatarConstant* constant = Humanoid(allocator);
    constant->m_HumanSkeletonIndexCount = 3;
    // Created directly and not through NewAvatar, because the test deletes it and TearDown would
    // delete it a second time.
    Avatar* avatar = static_cast<Avatar*>(CreateObjectByClassId(kClassID_Avatar, 0, kMemBaseObject, kCreateObjectDefault));
    avatar->GetUserList().AddMutualUser(user->users);
    DynamicArray<uint8_t> bytes(kMemTempAlloc);
    const std::vector<uint8_t> stream = Stream(*constant, 0);
    bytes.assign(stream.data(), stream.data() + stream.size());
    ReadObjectFromArray(*avatar, bytes, 0);
    avatar->CheckConsistency(); // read already rebuilt the map: nothing to repair
    avatar->AwakeAfterLoad(kDidLoadFromDisk);
    // Reading, checking and awakening together send a single message, although the index array had
    // to be rebuilt.
    EXPECT_EQ(1, user->heard);
    // The avatar goes first, while the user is alive to count the second message; its destruction
    // also removes it from the user's list.
    DeleteObject(avatar);
    EXPECT_EQ(2, user->heard);
    EXPECT_EQ(0u, user->users.GetSize());
    DeleteObject(user);
    CleanupMessageHandler();
}
