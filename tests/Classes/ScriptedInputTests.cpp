// The scripted input file: its reader, and its events reaching the engine through the host.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "Classes/ScriptedInput.h"
#include "Runtime/Player/PlayerHost.h"
#include "substitutes/uikit/UIApplication.h"
#include "substitutes/uikit/UIView.h"
#include "tests/support/HostHarness.h"

namespace
{
TEST(ScriptedInput, ReadsEventsAndDescribesBadLines)
{
    const std::string text = "# a comment\n"
                             "0 touch 1 began 10 20\n"
                             "\n"
                             "2 touch 1 moved 12.5 21\n"
                             "2 rotate 3\n"
                             "3 resign\n"
                             "4 activate\n"
                             "5 terminate\n";
    std::vector<ScriptedEvent> events;
    std::vector<std::string> errors;
    EXPECT_TRUE(ParseScriptedInput(text, events, errors));
    ASSERT_EQ(6u, events.size());
    EXPECT_EQ(kScriptedTouch, events[1].kind);
    EXPECT_EQ(1, events[1].phase);
    EXPECT_DOUBLE_EQ(12.5, events[1].x);
    EXPECT_EQ(kScriptedRotate, events[2].kind);
    EXPECT_EQ(3, events[2].orientation);
    EXPECT_EQ(kScriptedTerminate, events[5].kind);

    struct Bad
    {
        const char* line;
        const char* error;
    };
    const Bad bads[] = {
        {"touch 1 began 1 1", "line 1: expected a frame number first"},
        {"-1 resign", "line 1: expected a frame number first"},
        {"1 touch 1 pressed 1 1", "line 1: expected \"touch <id> <began|moved|stationary|ended|cancelled> <x> <y>\""},
        {"1 touch 1 began nan 1", "line 1: expected \"touch <id> <began|moved|stationary|ended|cancelled> <x> <y>\""},
        {"1 touch 1 began 1", "line 1: expected \"touch <id> <began|moved|stationary|ended|cancelled> <x> <y>\""},
        {"1 rotate 5", "line 1: expected \"rotate <1-4>\""},
        {"1 jump", "line 1: unknown event \"jump\" (touch, rotate, resign, activate, terminate, accel, pad, text, done or cancel)"},
        {"99999999999 resign", "line 1: expected a frame number first"},
        {"1 done now", "line 1: unknown event \"done\" (touch, rotate, resign, activate, terminate, accel, pad, text, done or cancel)"},
    };
    for (const Bad& bad : bads)
    {
        events.clear();
        errors.clear();
        EXPECT_FALSE(ParseScriptedInput(bad.line, events, errors)) << bad.line;
        EXPECT_TRUE(events.empty()) << bad.line;
        ASSERT_EQ(1u, errors.size()) << bad.line;
        EXPECT_EQ(bad.error, errors[0]);
    }
    errors.clear();
    events.clear();
    EXPECT_FALSE(ParseScriptedInput("3 resign\n2 activate\n", events, errors));
    EXPECT_EQ(1u, events.size());
    EXPECT_EQ("line 2: frame 2 comes before the frame of the line above", errors.at(0));
}

struct RecordedTouchCall
{
    int call;
    std::vector<HostTouch> changed;
    int allCount;
};
std::vector<RecordedTouchCall> s_TouchCalls;
void RecordTouches(int call, const HostTouch* changed, int changedCount, const HostTouch*, int allCount)
{
    s_TouchCalls.push_back(RecordedTouchCall{call, std::vector<HostTouch>(changed, changed + changedCount), allCount});
}

TEST(ScriptedInput, TouchesReachThePlayerInMainViewPoints)
{
    HostHarness host;
    ASSERT_TRUE(host.Launch());
    host.RunLoopTurn();
    s_TouchCalls.clear();
    GetPlayerHostSeams().touchTableUpdate = &RecordTouches;
    std::vector<ScriptedEvent> events;
    std::vector<std::string> errors;
    ASSERT_TRUE(ParseScriptedInput("1 touch 4 began 10 20\n1 touch 5 began 30 40\n2 touch 4 moved 11 22\n3 touch 4 ended 11 22\n"
                                   "3 touch 5 cancelled 30 40\n4 terminate\n",
                                   events, errors));
    ScriptedInputPlayer player(events);
    EXPECT_EQ(0, player.PlayUpTo(0));
    EXPECT_EQ(2, player.PlayUpTo(1));
    EXPECT_EQ(3, player.PlayUpTo(3));
    ASSERT_EQ(5u, s_TouchCalls.size());
    const int expectedCalls[] = {0, 0, 1, 2, 3};
    const int expectedAll[] = {1, 2, 2, 2, 1};
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(expectedCalls[i], s_TouchCalls[i].call) << i;
        EXPECT_EQ(expectedAll[i], s_TouchCalls[i].allCount) << i;
        ASSERT_EQ(1u, s_TouchCalls[i].changed.size());
    }
    const HostTouch& moved = s_TouchCalls[2].changed[0];
    EXPECT_EQ(4, moved.identifier);
    EXPECT_EQ(1, moved.phase);
    EXPECT_FLOAT_EQ(11.0f, moved.x);
    EXPECT_FLOAT_EQ(22.0f, moved.y);
    EXPECT_FLOAT_EQ(10.0f, moved.previousX);
    EXPECT_FLOAT_EQ(20.0f, moved.previousY);
    EXPECT_EQ(3, s_TouchCalls[3].changed[0].phase);

    EXPECT_EQ(1, player.PlayUpTo(10));
    EXPECT_TRUE(IsApplicationTerminated());
    EXPECT_TRUE(player.Done());
}
int s_LargestAllCount = 0;
void NoteAllCount(int, const HostTouch*, int, const HostTouch*, int allCount)
{
    s_LargestAllCount = std::max(s_LargestAllCount, allCount);
}

// Only touches in progress are kept and carried by each event: a long script of short touches
// stays as cheap per event as its first touch.
TEST(ScriptedInput, EndedAndCancelledTouchesAreForgotten)
{
    HostHarness host;
    ASSERT_TRUE(host.Launch());
    host.RunLoopTurn();
    ResetHostTouches();
    s_LargestAllCount = 0;
    GetPlayerHostSeams().touchTableUpdate = &NoteAllCount;
    SendHostTouch(1, kTouchPhaseBegan, 5, 5); // held through all the others
    for (int id = 2; id < 8002; id++)
    {
        SendHostTouch(id, kTouchPhaseBegan, 10, 10);
        SendHostTouch(id, kTouchPhaseMoved, 12, 12);
        SendHostTouch(id, id % 2 == 0 ? kTouchPhaseEnded : kTouchPhaseCancelled, 12, 12);
    }
    EXPECT_EQ(1u, CountHostTouches());
    EXPECT_EQ(2, s_LargestAllCount);
    SendHostTouch(1, kTouchPhaseEnded, 5, 5);
    EXPECT_EQ(0u, CountHostTouches());
}
} // namespace
