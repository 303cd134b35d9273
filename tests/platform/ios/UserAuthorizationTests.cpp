/*
 * Checks how a reply to a permission request changes the shared authorization state, and when a
 * leftover dialog object is destroyed. The state is one global object, so the fixture copies it
 * before each test and puts it back afterwards. Tests set masks, operation and dialog ID directly,
 * call the platform functions, then read both the state and what the recording services were told.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include <vector>
#include "platform/ios/UserAuthorization.h"

namespace
{
class RecordingAuthorizationServices : public IUserAuthorizationServices
{
public:
    void CompleteAndReleaseOperation(AsyncOperation* operation) override { completed.push_back(operation); }
    void DestroyObject(int32_t instanceID) override { destroyed.push_back(instanceID); }
    std::vector<AsyncOperation*> completed;
    std::vector<int32_t> destroyed;
};

class UserAuthorizationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Copied by value, while the tests work on the live object through a reference.
        saved = GetUserAuthorizationState();
        SetUserAuthorizationServices(&services);
    }
    void TearDown() override
    {
        // The services object dies with the fixture, so its pointer must be withdrawn first.
        SetUserAuthorizationServices(nullptr);
        GetUserAuthorizationState() = saved;
    }
    UserAuthorizationState saved;
    RecordingAuthorizationServices services;
};

AsyncOperation* FakeOperation()
{
    // A made-up address: it is stored and compared here, never dereferenced.
    return reinterpret_cast<AsyncOperation*>(uintptr_t(0xA0));
}
}

TEST_F(UserAuthorizationTest, StartsGrantedWithNothingRequested)
{
    UserAuthorizationState& state = GetUserAuthorizationState();
    // Both mask bits set, 1 | 2 = 3.
    EXPECT_EQ(3, state.grantedMask);
    EXPECT_EQ(0, state.requestedMask);
    EXPECT_EQ(nullptr, state.pendingOperation);
    EXPECT_EQ(0, state.dialogInstanceID);
    EXPECT_EQ(0, GetUserAuthorizationRequestMode_Internal());

    // Without a request a reply changes nothing.
    ReplyToUserAuthorizationRequest(true, true);
    EXPECT_EQ(3, state.grantedMask);
    EXPECT_TRUE(services.completed.empty());
}

TEST_F(UserAuthorizationTest, ReplyGrantsTheRequestAndCompletesTheOperation)
{
    UserAuthorizationState& state = GetUserAuthorizationState();
    state.grantedMask = 1;
    state.requestedMask = 2;
    state.pendingOperation = FakeOperation();
    EXPECT_EQ(2, GetUserAuthorizationRequestMode_Internal());

    ReplyToUserAuthorizationRequest(true, false);
    // The granted bit is added to the old ones: 1 | 2 = 3.
    EXPECT_EQ(3, state.grantedMask);
    EXPECT_EQ(0, state.requestedMask);
    EXPECT_EQ(nullptr, state.pendingOperation);
    ASSERT_EQ(1u, services.completed.size());
    EXPECT_EQ(FakeOperation(), services.completed[0]);

    // A refusal clears the request but grants nothing.
    state.grantedMask = 0;
    state.requestedMask = 2;
    // The first reply cleared the pending operation, so the completed count stays at 1.
    ReplyToUserAuthorizationRequest(false, true);
    EXPECT_EQ(0, state.grantedMask);
    EXPECT_EQ(0, state.requestedMask);
    EXPECT_EQ(1u, services.completed.size()) << "no operation was pending";
}

TEST_F(UserAuthorizationTest, DialogLeftWithoutARequestIsDestroyedOnce)
{
    UserAuthorizationState& state = GetUserAuthorizationState();
    EXPECT_EQ(nullptr, UpdateUserAuthorizationDialog());
    EXPECT_TRUE(services.destroyed.empty());

    state.dialogInstanceID = -42;
    state.requestedMask = 1;
    EXPECT_EQ(nullptr, UpdateUserAuthorizationDialog());
    EXPECT_TRUE(services.destroyed.empty()) << "kept while a request is pending";

    state.requestedMask = 0;
    EXPECT_EQ(nullptr, UpdateUserAuthorizationDialog());
    // The first call reset the ID to 0, which means no dialog, so this one destroys nothing.
    EXPECT_EQ(nullptr, UpdateUserAuthorizationDialog());
    ASSERT_EQ(1u, services.destroyed.size());
    EXPECT_EQ(-42, services.destroyed[0]);
    EXPECT_EQ(0, state.dialogInstanceID);
}
