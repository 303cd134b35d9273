/*
 * Checks three independent runtime helpers: the scaling of clock ticks to nanoseconds, the filter
 * bits of a method search, and the state machine behind user authorization requests. The first two
 * run tables of inputs against plain functions. The authorization tests write to one global state,
 * call the reply or update function, then read both that state and the calls recorded by a fake
 * service. The timebase and the authorization state outlive a test, so each has to be put back:
 * the timebase at the end of its test, the authorization state in the fixture's TearDown.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include <vector>
#include "Runtime/Misc/MethodSearchFlags.h"
#include "Runtime/Misc/TimeBase.h"
#include "Runtime/Misc/UserAuthorization.h"

TEST(TimeBase, TicksAreScaledByTheTimebase)
{
    // Each row expects ticks x numerator / denominator in unsigned integer arithmetic: 24 x 125 /
    // 3 = 1000.
    struct Case
    {
        uint64_t numerator, denominator, ticks, nanoseconds;
    };
    // In the wrapping row 125 x 2^62 keeps only its low 64 bits. 125 leaves remainder 1 when
    // divided by 4, so the product wraps to 2^62 and the expected result is 2^62 / 3.
    const Case cases[] = {
        {125, 3, 24, 1000},
        {125, 3, 0, 0},
        {1, 1, 123456789, 123456789},
        // The product wraps in 64 bits before the division.
        {125, 3, uint64_t(1) << 62, (uint64_t(125) << 62) / 3},
        // A zero denominator counts as 1 rather than dividing by zero.
        {2, 0, 10, 20},
    };
    for (const Case& c : cases)
    {
        SetTimebaseForTests(c.numerator, c.denominator);
        EXPECT_EQ(c.nanoseconds, TicksToNanoseconds(c.ticks)) << c.numerator << "/" << c.denominator << " of " << c.ticks;
    }

    // Back to the platform's: the monotonic clock counts nanoseconds.
    SetTimebaseForTests(0, 0);
    EXPECT_EQ(5000u, TicksToNanoseconds(5000));
    uint64_t before = GetAbsoluteTimeTicks();
    // Two reads in a row may return the same tick, so the check is "not less" rather than
    // "greater".
    EXPECT_GE(GetAbsoluteTimeTicks(), before);
}

TEST(MethodSearchFlags, FilterTable)
{
    struct Case
    {
        int32_t flags;
        bool isInstance;
        int parameters;
        bool matches;
    };
    // Each set bit adds a condition and a method must meet them all: 1 wants an instance method, 2
    // a static one, 4 no parameters. Flags 6 with a static method of one parameter passes bit 2
    // but fails bit 4.
    const Case cases[] = {
        {0, true, 3, true},   {0, false, 0, true},
        {1, true, 0, true},   {1, false, 0, false}, // instance methods only
        {2, true, 0, false},  {2, false, 1, true},  // static methods only
        {4, true, 2, false},  {4, true, 0, true},   {4, false, 0, true},
        {3, true, 0, false},  {3, false, 0, false}, // nothing passes both
        {5, false, 0, false}, {6, false, 1, false}, {6, false, 0, true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.matches, MethodMatchesSearchFlags(c.flags, c.isInstance, c.parameters))
            << "flags " << c.flags << (c.isInstance ? " instance " : " static ") << c.parameters;
    }
    EXPECT_FALSE(MethodSearchHasFilter(0));
    // Only bits 1, 2 and 4 make a filter. 8 has none of them, while 9 = 8 + 1 counts through its
    // lowest bit.
    EXPECT_FALSE(MethodSearchHasFilter(8));
    for (int32_t flags : {1, 2, 4, 7, 9})
        EXPECT_TRUE(MethodSearchHasFilter(flags)) << flags;
}

namespace
{
// Stores what it is handed and never dereferences the operation, which is what lets the tests pass
// a made-up pointer.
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
        // A copy by value, taken before the test body changes the global state.
        saved = GetUserAuthorizationState();
        SetUserAuthorizationServices(&services);
    }
    void TearDown() override
    {
        // The services object is a member of the fixture, so the global pointer to it is cleared
        // before the fixture goes away.
        SetUserAuthorizationServices(nullptr);
        GetUserAuthorizationState() = saved;
    }
    UserAuthorizationState saved;
    RecordingAuthorizationServices services;
};

// An address with no object behind it, good only for comparing.
AsyncOperation* FakeOperation()
{
    return reinterpret_cast<AsyncOperation*>(uintptr_t(0xA0));
}
}

TEST_F(UserAuthorizationTest, StartsGrantedWithNothingRequested)
{
    UserAuthorizationState& state = GetUserAuthorizationState();
    // 3 is both bits, 1 and 2. This reads the global defaults, so it holds only while other tests
    // restore what they change.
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

    // The granted mask gains the requested bits: 1 | 2 = 3. In these tests the outcome follows the
    // first argument.
    ReplyToUserAuthorizationRequest(true, false);
    EXPECT_EQ(3, state.grantedMask);
    EXPECT_EQ(0, state.requestedMask);
    EXPECT_EQ(nullptr, state.pendingOperation);
    ASSERT_EQ(1u, services.completed.size());
    EXPECT_EQ(FakeOperation(), services.completed[0]);

    // A refusal clears the request but grants nothing.
    state.grantedMask = 0;
    state.requestedMask = 2;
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

    // A non-zero ID stands for an existing dialog, and negative IDs count too.
    state.dialogInstanceID = -42;
    state.requestedMask = 1;
    EXPECT_EQ(nullptr, UpdateUserAuthorizationDialog());
    EXPECT_TRUE(services.destroyed.empty()) << "kept while a request is pending";

    state.requestedMask = 0;
    EXPECT_EQ(nullptr, UpdateUserAuthorizationDialog());
    // The first update has set the ID back to 0, so this one finds nothing to destroy.
    EXPECT_EQ(nullptr, UpdateUserAuthorizationDialog());
    ASSERT_EQ(1u, services.destroyed.size());
    EXPECT_EQ(-42, services.destroyed[0]);
    EXPECT_EQ(0, state.dialogInstanceID);
}
