/*
 * Exercises the links between a list and the nodes attached to it, using one object type that owns
 * both ends. Each node knows its list and its index, so it can be unlinked from its own side, and
 * the list closes the gap by moving its last entry there. The tests build lists from named objects
 * and then compare the owners' order with plain strings, or send a message through a list and
 * compare what the handler logged in gReceived. SetUp empties that log and sets the message
 * handler up again before each test.
 */
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/UserList.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/ObjectTestClasses.h"
#include "tests/support/TestClassIDs.h"

using namespace objtest;

namespace
{
// An object that both follows assets (its node) and is followed (its list), and records the
// messages it receives as "<name>:<message>".
class UserRecorder : public Object
{
    REGISTER_CLASS(UserRecorder, Object, kTestClassID_UserRecorder);
public:
    UserRecorder(MemLabel label, ObjectCreationMode mode) : Object(label, mode), node(this), users(this) {}

    std::string name;
    UserListNode node;
    UserList users;
    // Run by RecordMessage after the message is logged; left empty, the object only records.
    std::function<void()> onNotified;
};
IMPLEMENT_CLASS(UserRecorder)

std::vector<std::string> gReceived;

void RecordMessage(Object* receiver, int messageID, const MessagePayload& payload)
{
    // The handler is registered for UserRecorder's class ID alone, so the downcast holds.
    UserRecorder& self = *static_cast<UserRecorder*>(receiver);
    EXPECT_EQ(kMessageArgNone, payload.type);
    gReceived.push_back(self.name + ":" + GetMessageHandler().GetMessageName(messageID));
    // The log entry comes first, so a user that unlinks itself here still shows up in the expected
    // order.
    if (self.onNotified)
        self.onNotified();
}

struct UserLists : ObjectRegistryTest
{
    void SetUp() override
    {
        ObjectRegistryTest::SetUp();
        // Class registration lasts for the whole process and is done once, while the message
        // handler is set up and cleaned up around each test.
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            UserRecorder::RegisterClassCallbacks();
            BuildClassTables();
        }
        InitializeMessageHandler();
        RegisterMessageHandler(UserRecorder::kClassID, kOnDidModifyAvatar, &RecordMessage, 0);
        RegisterMessageHandler(UserRecorder::kClassID, kOnDidModifyMotion, &RecordMessage, 0);
        BuildMessageHandlerTables();
        gReceived.clear();
    }
    void TearDown() override
    {
        CleanupMessageHandler();
        ObjectRegistryTest::TearDown();
    }

    UserRecorder* Make(const char* name)
    {
        UserRecorder* recorder = NewTestObject<UserRecorder>();
        recorder->name = name;
        return recorder;
    }

    // Attaches one new user per name in the order given, so on an empty list the user at result[i]
    // gets index i.
    std::vector<UserRecorder*> MakeUsersOf(UserRecorder* asset, const std::vector<const char*>& names)
    {
        std::vector<UserRecorder*> result;
        for (const char* name : names)
        {
            result.push_back(Make(name));
            asset->users.AddUser(result.back()->node);
        }
        return result;
    }

    // Lists names by rising index, the reverse of the order in which SendMessage reaches the
    // users.
    std::vector<std::string> Owners(const UserList& list)
    {
        std::vector<std::string> names;
        for (size_t i = 0; i < list.GetSize(); ++i)
            names.push_back(static_cast<UserRecorder*>(list.GetUserOwner(i))->name);
        return names;
    }
};
} // namespace

TEST_F(UserLists, DisconnectFillsTheGapWithTheLastNode)
{
    UserRecorder* asset = Make("asset");
    std::vector<UserRecorder*> u = MakeUsersOf(asset, {"A", "B", "C"});

    // B leaves index 1 and C, the last entry, drops from 2 to 1; A keeps 0.
    u[1]->node.Disconnect();
    EXPECT_EQ((std::vector<std::string>{"A", "C"}), Owners(asset->users));
    EXPECT_EQ(0, u[0]->node.GetIndex());
    EXPECT_EQ(1, u[2]->node.GetIndex());
    EXPECT_EQ(-1, u[1]->node.GetIndex());
    EXPECT_EQ(nullptr, u[1]->node.GetList());

    // Not linked: nothing happens.
    u[1]->node.Disconnect();
    EXPECT_EQ(2u, asset->users.GetSize());
}

TEST_F(UserLists, AddingANodeToAnotherListMovesIt)
{
    UserRecorder* first = Make("first");
    UserRecorder* second = Make("second");
    std::vector<UserRecorder*> u = MakeUsersOf(first, {"A", "B"});

    // There is no Disconnect first: AddUser takes A out of the first list, where B moves from 1 to
    // 0, and A becomes entry 0 of the second.
    second->users.AddUser(u[0]->node);
    EXPECT_EQ((std::vector<std::string>{"B"}), Owners(first->users));
    EXPECT_EQ(0, u[1]->node.GetIndex());
    EXPECT_EQ(&second->users, u[0]->node.GetList());
    EXPECT_EQ(0, u[0]->node.GetIndex());
}

TEST_F(UserLists, DestroyedUsersAndAssetsUnlinkThemselves)
{
    UserRecorder* asset = Make("asset");
    std::vector<UserRecorder*> u = MakeUsersOf(asset, {"A", "B", "C"});

    // Removing A at 0 brings C, the last entry, to the front. The message then starts from the
    // end, so B is logged before C.
    DeleteObject(u[0]);
    EXPECT_EQ((std::vector<std::string>{"C", "B"}), Owners(asset->users));
    asset->users.SendMessage(kOnDidModifyAvatar);
    EXPECT_EQ((std::vector<std::string>{"B:OnDidModifyAvatar", "C:OnDidModifyAvatar"}), gReceived);

    // Deletion also works from the list's side: the surviving nodes end up unlinked, with index
    // -1.
    DeleteObject(asset);
    EXPECT_FALSE(u[1]->node.IsConnected());
    EXPECT_EQ(-1, u[2]->node.GetIndex());
}

TEST_F(UserLists, NotificationRunsBackwardsAndSurvivesUnlinkingDuringThePass)
{
    struct Case
    {
        const char* name;
        int actor;                // index of the user that acts when notified, -1 for none
        std::vector<int> victims; // indices of the users it disconnects, in order
        std::vector<std::string> expected;
    };
    // A, B, C and D start at 0 to 3. When D removes B, D moves to 1, so the pass goes on with C at
    // 2, meets D again at 1 and ends with A. When D removes C and itself, two entries remain, and
    // the pass resumes at 1 instead of 2.
    const Case cases[] = {
        {"nobody unlinks", -1, {}, {"D", "C", "B", "A"}},
        {"C unlinks itself", 2, {2}, {"D", "C", "B", "A"}},
        {"D unlinks itself", 3, {3}, {"D", "C", "B", "A"}},
        {"A unlinks itself", 0, {0}, {"D", "C", "B", "A"}},
        // The last entry moves into B's place and is reached a second time.
        {"D unlinks B", 3, {1}, {"D", "C", "D", "A"}},
        {"C unlinks A", 2, {0}, {"D", "C", "B", "D"}},
        // Two entries gone in one call: the position is pulled back inside the list.
        {"D unlinks C and itself", 3, {2, 3}, {"D", "B", "A"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gReceived.clear();
        UserRecorder* asset = Make("asset");
        std::vector<UserRecorder*> u = MakeUsersOf(asset, {"A", "B", "C", "D"});
        if (c.actor >= 0)
        {
            std::vector<UserListNode*> victims;
            for (int victim : c.victims)
                victims.push_back(&u[size_t(victim)]->node);
            // Captured by copy, because the local vector is gone by the time SendMessage runs the
            // callback. Unlinking a victim a second time does nothing, which matters when D is
            // notified twice.
            u[size_t(c.actor)]->onNotified = [victims] {
                for (UserListNode* victim : victims)
                    victim->Disconnect();
            };
        }

        asset->users.SendMessage(kOnDidModifyMotion);
        std::vector<std::string> names;
        for (const std::string& received : gReceived)
        {
            // Names in this test are one letter long, so the message part starts at position 1.
            EXPECT_EQ(":OnDidModifyMotion", received.substr(1));
            names.push_back(received.substr(0, 1));
        }
        EXPECT_EQ(c.expected, names);
    }
}

TEST_F(UserLists, MutualLinksNotifyBothWaysAndClearKeepsPartnersConsistent)
{
    UserRecorder* controller = Make("L");
    UserRecorder* clipM = Make("M");
    UserRecorder* clipN = Make("N");

    // M holds entries for L, two nodes and N: clearing L moves N's entry inside M.
    controller->users.AddMutualUser(clipM->users);
    std::vector<UserRecorder*> u = MakeUsersOf(clipM, {"A", "B"});
    clipM->users.AddMutualUser(clipN->users);
    controller->users.AddMutualUser(clipN->users);
    // L now holds M and N, and N holds M and L.
    EXPECT_EQ((std::vector<std::string>{"L", "A", "B", "N"}), Owners(clipM->users));

    controller->users.SendMessage(kOnDidModifyAvatar);
    EXPECT_EQ((std::vector<std::string>{"N:OnDidModifyAvatar", "M:OnDidModifyAvatar"}), gReceived);

    // Clearing L frees index 0 in M, and N's entry moves there from 3. In N, L's entry goes and
    // M's stays.
    controller->users.Clear();
    EXPECT_EQ(0u, controller->users.GetSize());
    EXPECT_EQ((std::vector<std::string>{"N", "A", "B"}), Owners(clipM->users));
    EXPECT_EQ((std::vector<std::string>{"M"}), Owners(clipN->users));

    // The moved entry's back index must still find N's entry for M.
    clipN->users.Clear();
    // Removing N's entry at 0 moves B there from 2 and leaves A at 1.
    EXPECT_EQ((std::vector<std::string>{"B", "A"}), Owners(clipM->users));
    EXPECT_EQ(1, u[0]->node.GetIndex());
    EXPECT_EQ(0, u[1]->node.GetIndex());
}

TEST_F(UserLists, TwoLinksBetweenTheSameListsAreBothRemovedByClear)
{
    UserRecorder* l = Make("L");
    UserRecorder* m = Make("M");
    l->users.AddMutualUser(m->users);
    l->users.AddMutualUser(m->users);
    // Each list holds the other twice, so Clear has to take out both back entries, not just the
    // first one that leads to L.
    l->users.Clear();
    EXPECT_EQ(0u, m->users.GetSize());
}

TEST_F(UserLists, LinkingAListToItselfIsRefused)
{
    UserRecorder* l = Make("L");
    ConsoleCapture capture;
    l->users.AddMutualUser(l->users);
    EXPECT_TRUE(capture.Contains("A user list cannot be linked to itself.")) << capture.Text();
    EXPECT_EQ(0u, l->users.GetSize());
}
