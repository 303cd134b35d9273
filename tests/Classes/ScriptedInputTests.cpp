// The scripted input file: its reader, and its events reaching the engine through the host.
#include <gtest/gtest.h>
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>
#include "Classes/ScriptedInput.h"
#include "Runtime/Player/PlayerHost.h"
#include "substitutes/uikit/UIApplication.h"
#include "substitutes/uikit/UIView.h"
#include "tests/support/HostHarness.h"

namespace
{
// A valid script comes first, then one-line scripts that must each fail with an exact message,
// then a script whose second line goes back in time. The messages are compared whole, so a change
// to the parser's wording or to its list of event names has to be made here too.
TEST(ScriptedInput, ReadsEventsAndDescribesBadLines)
{
    // Eight lines give six events, since the comment line and the blank line produce none. That
    // makes the move events[1], the rotation events[2] and the terminate events[5].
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
        {"1 jump", "line 1: unknown event \"jump\" (touch, tap, drag, rotate, resign, activate, terminate, accel, pad, text, done or cancel)"},
        {"99999999999 resign", "line 1: expected a frame number first"},
        {"1 tap 10", "line 1: expected \"tap <x> <y> [every <2 or more> until <frame>]\" (10000 taps at most)"},
        {"1 tap 10 10 every 1 until 9", "line 1: expected \"tap <x> <y> [every <2 or more> until <frame>]\" (10000 taps at most)"},
        {"9 tap 10 10 every 2 until 8", "line 1: expected \"tap <x> <y> [every <2 or more> until <frame>]\" (10000 taps at most)"},
        {"0 tap 10 10 every 2 until 900000000", "line 1: expected \"tap <x> <y> [every <2 or more> until <frame>]\" (10000 taps at most)"},
        {"1 drag 0 0 5 5 0", "line 1: expected \"drag <x0> <y0> <x1> <y1> <frames>\" (1 to 10000 frames)"},
        {"1 done now", "line 1: unknown event \"done\" (touch, tap, drag, rotate, resign, activate, terminate, accel, pad, text, done or cancel)"},
    };
    for (const Bad& bad : bads)
    {
        // The two vectors are shared by all rounds, so they are emptied here to make the counts
        // below speak of this line alone.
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

// One call of the engine's touch seam as the tests compare it. call is 0 for began, 1 for moved, 2
// for ended and 3 for cancelled, and allCount still counts a finger in the very event that lifts
// it.
struct RecordedTouchCall
{
    int call;
    std::vector<HostTouch> changed;
    int allCount;
};
// Shared by the tests that install RecordTouches, so each clears it after launching its host and
// before playing its script; otherwise the indices would start with another test's calls.
std::vector<RecordedTouchCall> s_TouchCalls;
// Copies the changed touches into a vector, so the records can be read after the call has returned
// without relying on the caller's array. Of the full touch list only the length is kept.
void RecordTouches(int call, const HostTouch* changed, int changedCount, const HostTouch*, int allCount)
{
    s_TouchCalls.push_back(RecordedTouchCall{call, std::vector<HostTouch>(changed, changed + changedCount), allCount});
}

// The shorthands expand into finger 0's touches: taps down and up on the next frame, repeated
// up to the last frame given, their later taps falling among the lines below by frame; a drag's
// moves in equal steps, one a frame, ending at its point.
TEST(ScriptedInput, TapsAndDragsExpandIntoTouches)
{
    std::vector<ScriptedEvent> events;
    std::vector<std::string> errors;
    ASSERT_TRUE(ParseScriptedInput("10 tap 5 6\n20 tap 1 2 every 8 until 36\n24 tap 9 9\n40 drag 0 100 30 40 3\n43 resign\n", events, errors));
    struct Want
    {
        int frame, phase;
        double x, y;
    };
    // The tap at 20 repeats at 28 and 36; the last frame given bounds the finger going down, so
    // its lift still comes at 37. The tap at 24 lands between the first repeat's lift at 21 and
    // the next one at 28. The drag covers (30, -60) in 3 frames, so each step is (10, -20), and
    // its final step is the lift at (30, 40) rather than one more move.
    const Want wants[] = {{10, kTouchPhaseBegan, 5, 6},  {11, kTouchPhaseEnded, 5, 6},   {20, kTouchPhaseBegan, 1, 2},
                          {21, kTouchPhaseEnded, 1, 2},  {24, kTouchPhaseBegan, 9, 9},   {25, kTouchPhaseEnded, 9, 9},
                          {28, kTouchPhaseBegan, 1, 2},  {29, kTouchPhaseEnded, 1, 2},
                          {36, kTouchPhaseBegan, 1, 2},  {37, kTouchPhaseEnded, 1, 2},   {40, kTouchPhaseBegan, 0, 100},
                          {41, kTouchPhaseMoved, 10, 80}, {42, kTouchPhaseMoved, 20, 60}, {43, kTouchPhaseEnded, 30, 40}};
    // The extra one is the resign, which shares frame 43 with the drag's lift and must stay behind
    // it, as its line does.
    ASSERT_EQ(std::size(wants) + 1, events.size());
    for (size_t i = 0; i < std::size(wants); ++i)
    {
        EXPECT_EQ(kScriptedTouch, events[i].kind) << i;
        EXPECT_EQ(0, events[i].touchId) << i;
        EXPECT_EQ(wants[i].frame, events[i].frame) << i;
        EXPECT_EQ(wants[i].phase, events[i].phase) << i;
        EXPECT_DOUBLE_EQ(wants[i].x, events[i].x) << i;
        EXPECT_DOUBLE_EQ(wants[i].y, events[i].y) << i;
    }
    EXPECT_EQ(kScriptedResign, events.back().kind);
    // Lines still come in the order of their frames.
    events.clear();
    // The order is checked against the frame a line starts at, not its last repeat: 19 after 20
    // fails here, while 24 was accepted above after a line whose taps run on to 36.
    EXPECT_FALSE(ParseScriptedInput("20 tap 1 2 every 8 until 36\n19 tap 9 9\n", events, errors));
}

// Plays a script in three steps and checks both sides: how many events PlayUpTo says it sent, and
// which calls with which touches arrived at the seam.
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
    // Frame 2 was never asked for by itself; everything due up to frame 3 is sent in order. The
    // lift of finger 4 and the cancel of finger 5 share a frame but not a phase, so they make two
    // calls.
    EXPECT_EQ(3, player.PlayUpTo(3));
    // The two fingers that touch down in frame 1 arrive together, as the platform reports them.
    ASSERT_EQ(4u, s_TouchCalls.size());
    const int expectedCalls[] = {0, 1, 2, 3};
    // Finger 4 is still counted in its own lift, which gives 2 in the third call. It is gone by
    // the cancel, where only finger 5 is left.
    const int expectedAll[] = {2, 2, 2, 1};
    const size_t expectedChanged[] = {2, 1, 1, 1};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(expectedCalls[i], s_TouchCalls[i].call) << i;
        EXPECT_EQ(expectedAll[i], s_TouchCalls[i].allCount) << i;
        ASSERT_EQ(expectedChanged[i], s_TouchCalls[i].changed.size()) << i;
    }
    EXPECT_EQ(4, s_TouchCalls[0].changed[0].identifier);
    EXPECT_EQ(5, s_TouchCalls[0].changed[1].identifier);
    const HostTouch& moved = s_TouchCalls[1].changed[0];
    EXPECT_EQ(4, moved.identifier);
    EXPECT_EQ(1, moved.phase);
    EXPECT_FLOAT_EQ(11.0f, moved.x);
    EXPECT_FLOAT_EQ(22.0f, moved.y);
    // The script gives no previous position; this is where the began event put finger 4.
    EXPECT_FLOAT_EQ(10.0f, moved.previousX);
    EXPECT_FLOAT_EQ(20.0f, moved.previousY);
    EXPECT_EQ(3, s_TouchCalls[2].changed[0].phase);

    EXPECT_EQ(1, player.PlayUpTo(10));
    EXPECT_TRUE(IsApplicationTerminated());
    EXPECT_TRUE(player.Done());
}
// A tap on a target by its object's path (spaces kept) goes down at the centre the finder gives
// when the finger goes down and lifts there; a target not shown skips its tap.
TEST(ScriptedInput, TapsOnATargetFindItWhenTheFingerGoesDown)
{
    HostHarness host;
    ASSERT_TRUE(host.Launch());
    host.RunLoopTurn();
    s_TouchCalls.clear();
    GetPlayerHostSeams().touchTableUpdate = &RecordTouches;
    std::vector<ScriptedEvent> events;
    std::vector<std::string> errors;
    ASSERT_TRUE(ParseScriptedInput("1 tap on UI Root/Panel/OK Button\n3 tap on Gone\n5 tap 7 8\n", events, errors));
    // Each tap is two events, down and up, even when its place is not yet known, so three taps
    // make six.
    ASSERT_EQ(6u, events.size());
    EXPECT_EQ("UI Root/Panel/OK Button", events[0].text);
    ScriptedInputPlayer player(events);
    std::vector<std::string> asked;
    double x = 100;
    player.SetTargetFinder([&](const std::string& path, double* outX, double* outY) {
        asked.push_back(path);
        *outX = x;
        *outY = 50;
        // With x starting at 100, a second lookup for the lift would answer 110 and fail the check
        // on the second call below.
        x += 10;   // the target moves: the lift stays where the finger went down
        return path != "Gone";
    });
    // The tap on "Gone" loses both its down and its lift, and neither is counted, so PlayUpTo
    // returns 4 of the 6 events.
    EXPECT_EQ(6, player.PlayUpTo(10) + 2);
    // Two lookups for three taps: one for each named target, none for a lift, and none for the tap
    // given by coordinates.
    EXPECT_EQ((std::vector<std::string>{"UI Root/Panel/OK Button", "Gone"}), asked);
    ASSERT_EQ(4u, s_TouchCalls.size());
    EXPECT_FLOAT_EQ(100.0f, s_TouchCalls[0].changed[0].x);
    EXPECT_FLOAT_EQ(100.0f, s_TouchCalls[1].changed[0].x);
    EXPECT_FLOAT_EQ(50.0f, s_TouchCalls[1].changed[0].y);
    EXPECT_FLOAT_EQ(7.0f, s_TouchCalls[2].changed[0].x);
}

// A frame's fingers that change in one phase travel in one event; a finger's second change in
// the frame, another phase or another kind of event starts the next one.
TEST(ScriptedInput, SimultaneousTouchesTravelInOneEventAndKeepTheirOrder)
{
    HostHarness host;
    ASSERT_TRUE(host.Launch());
    host.RunLoopTurn();
    // The host's table of touches is emptied first, so the allCount values below count this
    // script's fingers alone.
    ResetHostTouches();
    s_TouchCalls.clear();
    GetPlayerHostSeams().touchTableUpdate = &RecordTouches;
    std::vector<ScriptedEvent> events;
    std::vector<std::string> errors;
    ASSERT_TRUE(ParseScriptedInput("1 touch 3 began 1 1\n1 touch 1 began 2 2\n1 touch 2 began 3 3\n1 touch 1 moved 4 4\n"
                                   "1 touch 2 moved 5 5\n1 touch 1 moved 6 6\n1 rotate 2\n1 touch 3 moved 7 7\n"
                                   "2 touch 3 ended 7 7\n2 touch 1 ended 6 6\n2 touch 2 ended 5 5\n",
                                   events, errors));
    ScriptedInputPlayer player(events);
    // The result counts script events, not calls: ten touch lines and a rotation make 11, though
    // the touches travel in five calls.
    EXPECT_EQ(11, player.PlayUpTo(2));
    struct Expected
    {
        int call;
        std::vector<int> ids;
        int allCount;
    } expected[] = {{0, {3, 1, 2}, 3}, {1, {1, 2}, 3}, {1, {1}, 3}, {1, {3}, 3}, {2, {3, 1, 2}, 3}};
    ASSERT_EQ(std::size(expected), s_TouchCalls.size());
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        EXPECT_EQ(expected[i].call, s_TouchCalls[i].call) << i;
        EXPECT_EQ(expected[i].allCount, s_TouchCalls[i].allCount) << i;
        std::vector<int> ids;
        for (const HostTouch& touch : s_TouchCalls[i].changed)
            ids.push_back(touch.identifier);
        EXPECT_EQ(expected[i].ids, ids) << i;
    }
    EXPECT_FLOAT_EQ(6.0f, s_TouchCalls[2].changed[0].x);
    // The previous position follows the last event sent, even within one frame: finger 1 came from
    // its first move at 4, not from where it went down at 2.
    EXPECT_FLOAT_EQ(4.0f, s_TouchCalls[2].changed[0].previousX);
    EXPECT_EQ(0u, CountHostTouches());
}

// Keeps just the maximum, since the test below makes about 24000 calls and has no use for their
// contents. It has to be set to 0 before a run.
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
    // Ids 2 to 8001 each go down, move and leave, even ones by ending and odd ones by being
    // cancelled, so both ways out must drop the touch.
    for (int id = 2; id < 8002; id++)
    {
        SendHostTouch(id, kTouchPhaseBegan, 10, 10);
        SendHostTouch(id, kTouchPhaseMoved, 12, 12);
        SendHostTouch(id, id % 2 == 0 ? kTouchPhaseEnded : kTouchPhaseCancelled, 12, 12);
    }
    EXPECT_EQ(1u, CountHostTouches());
    // The held finger and the current one. If finished touches stayed in the table, this would
    // climb with every round.
    EXPECT_EQ(2, s_LargestAllCount);
    SendHostTouch(1, kTouchPhaseEnded, 5, 5);
    EXPECT_EQ(0u, CountHostTouches());
}
} // namespace
