// The game-centre glue over the kit stand-in: the callback queue, sign-in, players and photos,
// achievements, scores and leaderboards; every managed call on the main thread.
#include <gtest/gtest.h>
#include <thread>
#include "Runtime/Graphics/Texture2D.h"
#include "platform/ios/services/GameCenter.h"
#include "substitutes/gamekit/GameKit.h"
#include "substitutes/uikit/RunLoop.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// Filled by the receiver that SetUp installs, in arrival order. A test clears it between phases,
// so Methods() then lists just what the latest phase produced.
std::vector<GameCenterCall> s_Calls;
std::thread::id s_MainThread;
// Counted inside the receiver and checked in TearDown, so a call on the wrong thread fails the
// test even when its name and order are right.
int s_OffMainCalls = 0;

// Answers reach s_Calls by two routes. Some calls go straight to the receiver while Pump runs the
// kit and the main queue; others wait in the callback queue until DeliverAll drains it. Tests that
// call Pump, look at s_Calls and then call DeliverAll are checking which route a call took.
class GameCenterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The kit world and the platform glue hold state outside the fixture, so both are reset
        // here and again in TearDown to keep one test's players, requests or sign-in out of the
        // next.
        GKResetWorld();
        ResetGameKitPlatformForTests();
        s_Calls.clear();
        s_OffMainCalls = 0;
        s_MainThread = std::this_thread::get_id();
        SetGameCenterReceiver([](const GameCenterCall& call) {
            if (std::this_thread::get_id() != s_MainThread)
                s_OffMainCalls++;
            // Stores a copy, so a test can still look at the arguments after the receiver has
            // returned.
            s_Calls.push_back(call);
        });
    }
    void TearDown() override
    {
        // Runs leftover completions while the recording receiver is still installed, so that a
        // late call on another thread is counted before the check below.
        Pump();
        EXPECT_EQ(s_OffMainCalls, 0) << "managed code ran off the main thread";
        SetGameCenterReceiver(nullptr);
        RunLoop::Main().Reset();
        GKResetWorld();
        ResetGameKitPlatformForTests();
    }
    // Lets the kit's completions and the main queue run until both are quiet.
    static void Pump()
    {
        // The limit of 50 rounds keeps a main queue that refills itself from hanging the suite.
        for (int i = 0; i < 50; i++)
        {
            GKWaitForCompletions();
            // Zero means the main queue had nothing to run, but a kit completion may post to it
            // just afterwards. Hence the second wait and the HasPending check before the loop may
            // stop.
            if (RunLoop::Main().RunUntilIdle() == 0)
            {
                GKWaitForCompletions();
                if (!RunLoop::Main().HasPending())
                    return;
            }
        }
    }
    // Delivers every queued callback, one per frame.
    static void DeliverAll()
    {
        // Each delivery takes one callback off the queue, so the loop runs once per queued entry.
        // Callbacks queued during a delivery are drained too.
        while (GetGameKitCallbackQueueLength() > 0)
            DeliverGameKitCallbacks();
    }
    // Flattens the recorded calls to text that can be compared in one go: SetUser with the integer
    // 1 becomes "SetUser(1)", while a call without an integer keeps its bare name. A missing
    // argument therefore shows up as a mismatch.
    static std::vector<std::string> Methods()
    {
        std::vector<std::string> names;
        for (const GameCenterCall& c : s_Calls)
            names.push_back(c.hasInt ? c.method + "(" + std::to_string(c.intValue) + ")" : c.method);
        return names;
    }
    static GKWorld& World() { return GKGetWorld(); }
};

using Names = std::vector<std::string>;
} // namespace

TEST_F(GameCenterTest, TenQueuedCallbacksArriveOneAFrameInOrder)
{
    // The loop index travels as the integer argument, which lets the order be read back on
    // delivery.
    for (int i = 0; i < 10; i++)
        QueueGameKitCallback("AuthenticateCallbackWrapper", i);
    for (int frame = 0; frame < 10; frame++)
    {
        DeliverGameKitCallbacks();
        // The exact count rules out both two callbacks in one frame and a frame that delivers
        // none.
        ASSERT_EQ(s_Calls.size(), size_t(frame + 1));
        EXPECT_EQ(s_Calls.back().intValue, frame);
    }
    // An eleventh frame finds the queue empty and must add nothing.
    DeliverGameKitCallbacks();
    EXPECT_EQ(s_Calls.size(), 10u);
}

TEST_F(GameCenterTest, SignIn)
{
    // Without the kit: answered at once with 0.
    World().frameworkLoads = false;
    // There is no Pump or DeliverAll before the check, so the answer has to arrive inside the call
    // itself.
    GameKitAuthenticate();
    EXPECT_EQ(Methods(), (Names{"AuthenticateCallbackWrapper(0)"}));
    EXPECT_FALSE(GameKitIsAuthenticated());

    // Just the platform is reset here. The kit world keeps its settings, so frameworkLoads has to
    // be switched back on by hand.
    ResetGameKitPlatformForTests();
    World().frameworkLoads = true;
    World().alias = "Ada";
    World().playerID = "G:1";
    // A failing photo must not fail the sign-in: the callback below still carries 1, and the user
    // image falls back to the 76-pixel placeholder.
    World().localPhotoFails = true;
    s_Calls.clear();
    GameKitAuthenticate();
    EXPECT_TRUE(s_Calls.empty()) << "the kit answers later";
    Pump();
    // Pump runs the kit's completion and the main queue but leaves the callback queue alone, so
    // the result stays there until DeliverAll.
    EXPECT_TRUE(s_Calls.empty()) << "the answer is queued";
    DeliverAll();
    EXPECT_EQ(Methods(), (Names{"AuthenticateCallbackWrapper(1)"}));
    EXPECT_EQ(GameKitGetUserName(), "Ada");
    EXPECT_EQ(GameKitGetUserID(), "G:1");
    Texture2D* image = GameKitGetUserImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetDataWidth(), 76) << "a failed photo gives the placeholder";

    // Signed in already: answered within the call.
    s_Calls.clear();
    GameKitAuthenticate();
    EXPECT_EQ(Methods(), (Names{"AuthenticateCallbackWrapper(1)"}));
}

TEST_F(GameCenterTest, UserImageBeforeSignInIsAKeptPlaceholder)
{
    Texture2D* image = GameKitGetUserImage();
    ASSERT_NE(image, nullptr);
    // The same size as the image SignIn expects after a failed photo, here without any sign-in
    // attempt.
    EXPECT_EQ(image->GetDataWidth(), 76);
    EXPECT_EQ(image->GetDataHeight(), 76);
}

TEST_F(GameCenterTest, FriendsWhenSignedOutOrWithNone)
{
    // The reset world starts signed out, and the 0 is answered within the call, without passing
    // through the queue.
    GameKitLoadFriends();
    EXPECT_EQ(Methods(), (Names{"FriendsCallbackWrapper(0)"}));

    s_Calls.clear();
    // Sets the signed-in state directly in the kit, which avoids the sign-in callback that
    // GameKitAuthenticate would add to the recorded calls.
    World().authenticated = true;
    GameKitLoadFriends();
    Pump();
    EXPECT_TRUE(s_Calls.empty()) << "no SetFriends";
    DeliverAll();
    EXPECT_EQ(Methods(), (Names{"TriggerFriendsCallbackWrapper(1)"}));
}

TEST_F(GameCenterTest, ThreeUsersWithPhotos)
{
    for (const char* id : {"a", "b", "c"})
    {
        GKPlayer p;
        p.playerID = id;
        p.alias = std::string("Player ") + id;
        // Just the middle player's photo fails, so a placeholder given to the wrong index would be
        // noticed.
        p.photoFails = std::string(id) == "b";
        p.photo.width = 4;
        p.photo.height = 4;
        World().players[id] = p;
    }
    ConsoleCapture console; // the photos carry no image data
    GameKitLoadUsers({"a", "b", "c"});
    Pump();
    // The records arrive first, then the photos, matched to them by index. These calls come during
    // Pump, ahead of the queued trigger, so the receiver has the full list before it is told that
    // loading is done.
    EXPECT_EQ(Methods(), (Names{"ClearUsers(3)", "SetUser(0)", "SetUser(1)", "SetUser(2)", "SetUserImage(0)", "SetUserImage(1)", "SetUserImage(2)"}));
    for (int i = 1; i <= 3; i++)
    {
        // Entry 0 is ClearUsers(3), so user i sits at entry i + 1 and its photo at entry i + 4.
        // Player b, index 1, is therefore entry 2 and its photo entry 5.
        ASSERT_TRUE(s_Calls[size_t(i)].profile);
        EXPECT_EQ(s_Calls[size_t(i)].profile->image, nullptr);
    }
    EXPECT_EQ(*s_Calls[2].profile->userName, "Player b");
    ASSERT_NE(s_Calls[5].texture, nullptr);
    EXPECT_EQ(s_Calls[5].texture->GetDataWidth(), 76) << "the failed photo is the placeholder";
    EXPECT_EQ(GetGameKitCallbackQueueLength(), 1u);
    s_Calls.clear();
    DeliverAll();
    EXPECT_EQ(Methods(), (Names{"TriggerUsersCallbackWrapper"}));
}

TEST_F(GameCenterTest, ProgressIsReportedOnlyWhenItGrows)
{
    GKAchievement a;
    a.identifier = "win";
    a.percentComplete = 80;
    World().achievements = {a};
    ConsoleCapture console;
    // Fills the cache that the reports below are compared with: "win" stands at 80.
    GameKitLoadAchievements();
    Pump();
    EXPECT_EQ(console.Text(), "Nr 0: win - 0 - 0\n");
    ASSERT_EQ(s_Calls.size(), 1u);
    EXPECT_EQ(s_Calls[0].method, "AchievementCallbackWrapper");
    s_Calls.clear();

    // 50 against a cached 80: nothing to report, twice (the cached pass and the one after the load).
    GameKitReportProgress("win", 50);
    Pump();
    DeliverAll();
    EXPECT_EQ(Methods(), (Names{"ProgressCallbackWrapper(0)", "ProgressCallbackWrapper(0)"}));
    // An answer of 0 must also mean that nothing was sent to the kit.
    EXPECT_TRUE(World().reportedAchievements.empty());

    // 90: reported by the cached pass; the second pass finds 90 already set.
    s_Calls.clear();
    GameKitReportProgress("win", 90);
    Pump();
    DeliverAll();
    // A single entry shows that the two passes together sent one report, although each of them
    // gives an answer.
    EXPECT_EQ(World().reportedAchievements, (std::vector<std::pair<std::string, double>>{{"win", 90}}));
    EXPECT_EQ(Methods(), (Names{"ProgressCallbackWrapper(1)", "ProgressCallbackWrapper(0)"}));
}

TEST_F(GameCenterTest, ResetAndScoreReportsAnswerThroughTheQueue)
{
    GameKitResetAllAchievements();
    // The score fails while the reset succeeds, so the 1 and the 0 below show that each callback
    // carries the result of its own request.
    World().scoreReportFails = true;
    GameKitReportScore(7, "board");
    Pump();
    DeliverAll();
    EXPECT_EQ(Methods(), (Names{"TriggerResetAchievementCallback(1)", "ScoreCallbackWrapper(0)"}));
    EXPECT_EQ(World().resets, 1);
}

TEST_F(GameCenterTest, ScoresSplitTheirValueIntoHalves)
{
    GKScore s;
    s.category = "board";
    // 2^32 + 5 is 4294967301, which splits into a high half of 1 and a low half of 5. As the
    // halves differ and neither is zero, swapping or dropping one would fail the checks.
    s.value = (int64_t(1) << 32) + 5;
    s.playerID = "G:1";
    World().leaderboards["board"].scores = {s};
    ConsoleCapture console;
    GameKitLoadScores("board");
    Pump();
    ASSERT_EQ(s_Calls.size(), 1u);
    EXPECT_EQ(s_Calls[0].method, "ScoreLoaderCallbackWrapper");
    ASSERT_EQ(s_Calls[0].scores.size(), 1u);
    EXPECT_EQ(s_Calls[0].scores[0].valueLow, 5);
    EXPECT_EQ(s_Calls[0].scores[0].valueHigh, 1);
    EXPECT_FALSE(s_Calls[0].scores[0].formattedValue);
    const GKLeaderboardRequest& r = World().leaderboardRequests.back();
    // The caller passes just the category, so the time scope and the range of one score are filled
    // in by GameKitLoadScores.
    EXPECT_EQ(r.timeScope, 2);
    EXPECT_EQ(r.rangeCount, 1);
}

TEST_F(GameCenterTest, LeaderboardDeliveryReloadAndDispose)
{
    GKLeaderboardResult result;
    GKScore s;
    s.value = 12;
    result.scores = {s};
    result.localPlayerScore = s;
    result.maxRange = 40;
    result.title = "Best";
    World().leaderboards["board"] = result;
    // Its value is not used. Its address stands for the managed object and is compared with each
    // call's target.
    int managed = 0;
    // The slot for the native record: loading fills it, and disposing sets it back to null.
    GameKitLeaderboard* field = nullptr;

    ConsoleCapture console;
    GcLeaderboardLoadScores(&managed, &field, "board", 1, 10, 0, 2);
    EXPECT_TRUE(GcLeaderboardLoading(field));
    Pump();
    EXPECT_FALSE(GcLeaderboardLoading(field));
    // The results are set during Pump, and LeaderboardCallbackWrapper follows through the queue,
    // so the data is in place before completion is announced.
    EXPECT_EQ(Methods(), (Names{"SetScores", "SetLocalScore", "SetMaxRange", "SetTitle"}));
    for (const GameCenterCall& c : s_Calls)
        EXPECT_EQ(c.target, &managed);
    EXPECT_EQ(*s_Calls[2].unsignedValue, 40u);
    EXPECT_EQ(*s_Calls[3].text, "Best");
    s_Calls.clear();
    DeliverAll();
    EXPECT_EQ(Methods(), (Names{"LeaderboardCallbackWrapper(1)"}));

    // Loading again releases the record held so far.
    GcLeaderboardLoadScoresWithUsers(&managed, &field, "board", 1, {"G:1"});
    // Two loads have gone through the same field, yet one record is alive, so the first was
    // released and not merely overwritten.
    EXPECT_EQ(GetLiveGameKitLeaderboardCount(), 1);
    // Disposed while loading: the late answer is dropped.
    s_Calls.clear();
    GcLeaderboardDispose(&field);
    EXPECT_EQ(field, nullptr);
    // A second dispose finds the field already null and must be harmless.
    GcLeaderboardDispose(&field);
    Pump();
    DeliverAll();
    EXPECT_TRUE(s_Calls.empty());
    // Counted after the late answer has been pumped, so a record still held by the pending request
    // would show up here.
    EXPECT_EQ(GetLiveGameKitLeaderboardCount(), 0);
    EXPECT_EQ(World().leaderboardRequests.back().rangeCount, 10);
}

TEST_F(GameCenterTest, DescriptionListCompletesWhenEveryImageAnswered)
{
    for (int i = 0; i < 3; i++)
    {
        GKAchievementDescription d;
        d.identifier = "a" + std::to_string(i);
        // Description 1 lacks a title and its image fails, while its neighbours are complete.
        if (i != 1)
            d.title = "Title";
        d.imageFails = i == 1;
        d.image.width = 2;
        d.image.height = 2;
        World().descriptions.push_back(d);
    }
    ConsoleCapture console;
    GameKitLoadAchievementDescriptions();
    Pump();
    // No image call appears for index 1: unlike a player's photo, a failed description image is
    // not replaced by a placeholder.
    EXPECT_EQ(Methods(), (Names{"ClearAchievementDescriptions(3)", "SetAchievementDescription(0)", "SetAchievementDescription(1)",
                                "SetAchievementDescription(2)", "SetAchievementDescriptionImage(0)", "SetAchievementDescriptionImage(2)"}));
    EXPECT_FALSE(s_Calls[2].description->title) << "no title gives a null string";
    s_Calls.clear();
    DeliverAll();
    // The trigger arrives although two of the three images were set, because a failed image counts
    // as answered. Otherwise one bad image would hold up the list for good.
    EXPECT_EQ(Methods(), (Names{"TriggerAchievementDescriptionCallback"}));
}
