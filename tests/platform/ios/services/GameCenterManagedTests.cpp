// The managed game-centre platform over the kit stand-in: requests made through its internal
// calls, results stored by the managed methods the engine calls by name, completion
// delegates, leaderboard objects, and the kit's achievements and leaderboard screens.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "platform/ios/services/GameCenter.h"
#include "scripting/engine/GameCenter.h"
#include "substitutes/gamekit/GameKit.h"
#include "substitutes/uikit/RunLoop.h"
#include "Runtime/Threads/Thread.h"
#include "talvex/TalvexRuntime.h"
#include "tests/platform/ios/services/ManagedGameCenterFixture.h"
#include "tests/support/LiveEngine.h"

namespace GcManagedTest = KyrelEngine::SocialPlatforms::GameCenter;

// Game.GameCenterProbe: the scripts' completion delegates.
struct GameCenterProbe : TalvexObject
{
    TALVEX_OBJECT(GameCenterProbe);
};
// Answer is a static method with no target object, so its results are kept in file-level variables
// that SetUp clears.
static std::vector<std::string> s_GameCenterProbeAnswers;
static int s_GameCenterProbeOffMainThread = 0;
static void GameCenterProbe_Answer(bool success)
{
    s_GameCenterProbeAnswers.push_back(success ? "true" : "false");
    // Calls off the main thread are counted here and checked at the end of the sign-in test.
    if (!CurrentThreadIsMainThread())
        ++s_GameCenterProbeOffMainThread;
}
// Registers the probe with the runtime under its managed names. The method name and its single
// parameter must match the lookup in the fixture's Answer.
TALVEX_CLASS(GameCenterProbe, TalvexObject, "Assembly-CSharp", "Game", "GameCenterProbe", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_METHOD("Answer", GameCenterProbe_Answer, kTalvexMethodPublic);
}

namespace
{
::testing::Environment* const s_GameCenterLiveEngine = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

class GameCenterManagedTest : public ManagedGameCenterFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first; the probe's records are then cleared, so that nothing from
        // an earlier test is counted.
        ManagedGameCenterFixture::SetUp();
        s_GameCenterProbeAnswers.clear();
        s_GameCenterProbeOffMainThread = 0;
    }
    // Builds a managed Action<bool> around the probe's static method, found by name and parameter
    // count. The target is null because a static method has no instance. Each call makes a new
    // delegate.
    static TalvexAction1<bool>* Answer()
    {
        const TalvexMethod* method = TalvexClassGetMethodFromName(TalvexClassOf<GameCenterProbe>(), "Answer", 1);
        return static_cast<TalvexAction1<bool>*>(TalvexDelegateNew(TalvexClassOf<TalvexAction1<bool>>(), nullptr, method));
    }
    // A null string becomes "(null)", so the checks can tell it from an empty one.
    static std::string Utf8(TalvexString* text) { return text != nullptr ? TalvexStringToUtf8(text) : "(null)"; }
    static GKWorld& World() { return GKGetWorld(); }
    static GcManagedTest::GameCenterPlatformStatics& Statics() { return *GcManagedTest::GameCenterPlatform_Statics(); }
};

// Turns one entry of an internal-call list into a "Class::Method" string. The trailing comma lets
// the two lists stand side by side in one array.
#define GAMECENTER_TEST_NAME(ClassToken, className, Method, R, Parameters) className "::" #Method,
TEST_F(GameCenterManagedTest, EveryInternalCallIsRegistered)
{
    const char* const names[] = {KYRELENGINE_GAMECENTERPLATFORM_INTERNAL_CALLS(GAMECENTER_TEST_NAME)
                                     KYRELENGINE_GCLEADERBOARD_INTERNAL_CALLS(GAMECENTER_TEST_NAME)};
    // The lists are fixed at 22 calls in total; adding or removing one means changing this number
    // as well.
    EXPECT_EQ(std::size(names), 22u);
    for (const char* name : names)
        EXPECT_NE(TalvexLookupInternalCall(name), nullptr) << name;
}

TEST_F(GameCenterManagedTest, SignInAndPlayersReachTheManagedPlatform)
{
    World().alias = "Ada";
    World().playerID = "G:1";
    for (const char* id : {"P:1", "P:2", "P:3"})
    {
        GKPlayer player;
        player.playerID = id;
        player.alias = std::string("alias ") + id;
        // One of the three photos fails, to show that a failure does not hold up the others or the
        // final answer.
        player.photoFails = std::string(id) == "P:2";
        World().players[id] = player;
    }
    // Not signed in yet: a placeholder image.
    TalvexObject* image = GcManagedTest::GameCenterPlatform_get_image();
    ASSERT_NE(image, nullptr);

    GcManagedTest::GameCenterPlatform_Authenticate(Answer());
    EXPECT_TRUE(s_GameCenterProbeAnswers.empty()) << "the kit answers later";
    Settle();
    EXPECT_EQ(s_GameCenterProbeAnswers, (std::vector<std::string>{"true"}));
    EXPECT_TRUE(GcManagedTest::GameCenterPlatform_get_authenticated());
    EXPECT_EQ(Utf8(GcManagedTest::GameCenterPlatform_get_userName()), "Ada");
    EXPECT_EQ(Utf8(GcManagedTest::GameCenterPlatform_get_userID()), "G:1");

    // The managed array holds P:1 to P:3, and the loop further down expects the users back in the
    // same order.
    auto* ids = TalvexArrayNewOf<TalvexString*>(3);
    for (int i = 0; i < 3; i++)
        TalvexArraySet(ids, i, TalvexStringNew(("P:" + std::to_string(i + 1)).c_str()));
    GcManagedTest::GameCenterPlatform_LoadUsers(ids, Answer());
    Settle();
    EXPECT_EQ(s_GameCenterProbeAnswers.back(), "true");
    ASSERT_NE(Statics().s_Users, nullptr);
    ASSERT_EQ(Statics().s_Users->length, 3u);
    for (int i = 0; i < 3; i++)
    {
        const GcManagedTest::GcUserProfileData& user = TalvexArrayAt(Statics().s_Users, i);
        EXPECT_EQ(Utf8(user.userID), "P:" + std::to_string(i + 1));
        EXPECT_EQ(Utf8(user.userName), "alias P:" + std::to_string(i + 1));
        EXPECT_NE(user.image, nullptr) << "every photo arrives, a failed one as the placeholder";
    }
}

TEST_F(GameCenterManagedTest, ScoresAndAchievementsArriveAsManagedRecords)
{
    GKScore score;
    score.category = "board";
    // The value does not fit in 32 bits, which makes both halves of the managed record matter:
    // 2^32 + 5 is stored as low 5 and high 1.
    score.value = (int64_t(1) << 32) + 5;
    score.playerID = "G:1";
    score.rank = 3;
    World().leaderboards["board"].scores = {score};
    GKAchievementDescription description;
    description.identifier = "first";
    World().descriptions = {description};
    // The 50 percent loaded from here is what the last step of the test compares its lower
    // progress with.
    World().achievements = {GKAchievement{"first", 50, false, false, 1000, false}};

    GcManagedTest::GameCenterPlatform_LoadScores(TalvexStringNew("board"), Answer());
    GcManagedTest::GameCenterPlatform_LoadAchievementDescriptions(Answer());
    GcManagedTest::GameCenterPlatform_LoadAchievements(Answer());
    // Four requests are started before anything is allowed to finish; each must still answer
    // exactly once.
    GcManagedTest::GameCenterPlatform_ReportScore(7, TalvexStringNew("board"), Answer());
    Settle();
    EXPECT_EQ(s_GameCenterProbeAnswers, (std::vector<std::string>{"true", "true", "true", "true"}));

    ASSERT_NE(Statics().s_Scores, nullptr);
    ASSERT_EQ(Statics().s_Scores->length, 1u);
    const GcManagedTest::GcScoreData& loaded = TalvexArrayAt(Statics().s_Scores, 0);
    EXPECT_EQ(loaded.m_ValueLow, 5u);
    EXPECT_EQ(loaded.m_ValueHigh, 1);
    EXPECT_EQ(loaded.m_Rank, 3);
    EXPECT_EQ(Utf8(loaded.m_PlayerID), "G:1");
    EXPECT_EQ(Utf8(loaded.m_FormattedValue), "(null)") << "a text the kit lacks stays null";

    ASSERT_NE(Statics().s_AchievementDescriptions, nullptr);
    ASSERT_EQ(Statics().s_AchievementDescriptions->length, 1u);
    EXPECT_EQ(Utf8(TalvexArrayAt(Statics().s_AchievementDescriptions, 0).m_Identifier), "first");
    // The description was given no title, and that too arrives as null, not as an empty string.
    EXPECT_EQ(TalvexArrayAt(Statics().s_AchievementDescriptions, 0).m_Title, nullptr);
    ASSERT_NE(Statics().s_Achievements, nullptr);
    ASSERT_EQ(Statics().s_Achievements->length, 1u);
    EXPECT_EQ(TalvexArrayAt(Statics().s_Achievements, 0).m_PercentCompleted, 50.0);
    ASSERT_EQ(World().reportedScores.size(), 1u);
    EXPECT_EQ(World().reportedScores[0].second, 7);

    // A progress below the cached one reports nothing and answers false.
    GcManagedTest::GameCenterPlatform_ReportProgress(TalvexStringNew("first"), 40.0, Answer());
    Settle();
    EXPECT_EQ(s_GameCenterProbeAnswers.back(), "false");
}

TEST_F(GameCenterManagedTest, ALeaderboardObjectReceivesItsScoresUntilDisposed)
{
    GKLeaderboardResult result;
    GKScore score;
    score.value = 42;
    score.playerID = "G:1";
    // The same score twice makes the array length 2, while the local player's score travels
    // separately.
    result.scores = {score, score};
    result.localPlayerScore = score;
    result.maxRange = 120;
    result.title = "Best";
    World().leaderboards["board"] = result;

    auto* board = TalvexNew<GcManagedTest::GcLeaderboard>(TalvexClassOf<GcManagedTest::GcLeaderboard>());
    // TalvexNew is followed by an explicit constructor call, which gives the object its board
    // name.
    GcManagedTest::GcLeaderboard_ctor(board, TalvexStringNew("board"));
    GcManagedTest::GcLeaderboard_Dispose(board); // never loaded: nothing to do

    GcManagedTest::GcLeaderboard_LoadScores(board, Answer());
    EXPECT_TRUE(GcManagedTest::GcLeaderboard_Loading(board));
    // The native record exists as soon as loading starts, before the kit has answered.
    EXPECT_EQ(GetLiveGameKitLeaderboardCount(), 1);
    TalvexGCCollect(); // the loading leaderboard is held while the kit works
    Settle();
    EXPECT_FALSE(GcManagedTest::GcLeaderboard_Loading(board));
    EXPECT_EQ(s_GameCenterProbeAnswers, (std::vector<std::string>{"true"}));
    ASSERT_NE(board->m_Scores, nullptr);
    EXPECT_EQ(board->m_Scores->length, 2u);
    EXPECT_TRUE(board->m_HasLocalScore);
    EXPECT_EQ(board->m_LocalScore.m_ValueLow, 42u);
    EXPECT_EQ(board->m_MaxRange, 120u);
    EXPECT_EQ(Utf8(board->m_Title), "Best");
    ASSERT_EQ(World().leaderboardRequests.size(), 1u);
    // The test sets no range of its own, so 10 is what a newly constructed leaderboard asks for.
    EXPECT_EQ(World().leaderboardRequests[0].rangeCount, 10);

    // Loading again replaces the record; Dispose frees it once.
    GcManagedTest::GcLeaderboard_LoadScores(board, Answer());
    Settle();
    // Still one record: the second load freed the first one's before it could leak.
    EXPECT_EQ(GetLiveGameKitLeaderboardCount(), 1);
    GcManagedTest::GcLeaderboard_Dispose(board);
    // The first Dispose set m_InternalLeaderboard to null, so the second finds nothing to free.
    GcManagedTest::GcLeaderboard_Dispose(board);
    EXPECT_EQ(GetLiveGameKitLeaderboardCount(), 0);
    EXPECT_EQ(board->m_InternalLeaderboard, nullptr);
}

TEST_F(GameCenterManagedTest, SigningInAnswersOnTheMainThreadAtTheNextFrame)
{
    World().alias = "Ada";
    World().playerID = "G:1";
    const struct
    {
        bool succeeds;
        const char* answer;
        // The failure comes first, while the player is still signed out, so its user name must be
        // empty. Success then fills in the alias.
        const char* userName;
    } cases[] = {{false, "false", ""}, {true, "true", "Ada"}};
    for (const auto& c : cases)
    {
        World().authenticationSucceeds = c.succeeds;
        s_GameCenterProbeAnswers.clear();
        GcManagedTest::GameCenterPlatform_Authenticate(Answer());
        // The kit has answered and the main queue has run: the answer waits for the frame.
        GKWaitForCompletions();
        RunLoop::Main().RunUntilIdle();
        GKWaitForCompletions();
        EXPECT_TRUE(s_GameCenterProbeAnswers.empty()) << c.answer;
        Settle();
        // Settle goes further than the two steps above, and the answer arrives during it, exactly
        // once.
        EXPECT_EQ(s_GameCenterProbeAnswers, (std::vector<std::string>{c.answer}));
        // Signed out, the name is empty, never null.
        EXPECT_EQ(Utf8(GcManagedTest::GameCenterPlatform_get_userName()), c.userName);
    }
    EXPECT_EQ(0, s_GameCenterProbeOffMainThread);
}

TEST_F(GameCenterManagedTest, LeaderboardLoadsAskTheirRangesAndTwoInARowDeliverOnce)
{
    GKScore score;
    score.value = 9;
    score.playerID = "P:1";
    World().leaderboards["board"].scores = {score, score};

    // With users: ranks 1 to 10 of the global scope, whatever the leaderboard's own range.
    auto* users = TalvexNew<GcManagedTest::GcLeaderboard>(TalvexClassOf<GcManagedTest::GcLeaderboard>());
    GcManagedTest::GcLeaderboard_ctor(users, TalvexStringNew("board"));
    // These three values must all be ignored once user IDs are set: 5, 50 and scope 1 are asked
    // for as 1, 10 and 0.
    users->m_From = 5;
    users->m_Count = 50;
    users->m_UserScope = 1;
    users->m_UserIDs = TalvexArrayNewOf<TalvexString*>(2);
    TalvexArraySet(users->m_UserIDs, 0, TalvexStringNew("P:1"));
    TalvexArraySet(users->m_UserIDs, 1, TalvexStringNew("P:2"));
    GcManagedTest::GcLeaderboard_LoadScores(users, Answer());
    Settle();
    ASSERT_EQ(World().leaderboardRequests.size(), 1u);
    // A reference into the request list, which a later load may reallocate, so it is read before
    // the next one starts.
    const GKLeaderboardRequest& request = World().leaderboardRequests[0];
    EXPECT_EQ(1, request.rangeFrom);
    EXPECT_EQ(10, request.rangeCount);
    EXPECT_EQ(0, request.playerScope);
    EXPECT_EQ((std::vector<std::string>{"P:1", "P:2"}), request.playerIDs);
    GcManagedTest::GcLeaderboard_Dispose(users);

    // Two loads before the first answers: one live record, the scores delivered once.
    s_GameCenterProbeAnswers.clear();
    auto* board = TalvexNew<GcManagedTest::GcLeaderboard>(TalvexClassOf<GcManagedTest::GcLeaderboard>());
    GcManagedTest::GcLeaderboard_ctor(board, TalvexStringNew("board"));
    GcManagedTest::GcLeaderboard_LoadScores(board, Answer());
    // The second load takes the place of the first while that is still running. The first must
    // then deliver nothing, which leaves a single "true" and two scores rather than four.
    GcManagedTest::GcLeaderboard_LoadScores(board, Answer());
    EXPECT_EQ(GetLiveGameKitLeaderboardCount(), 1);
    Settle();
    EXPECT_EQ(GetLiveGameKitLeaderboardCount(), 1);
    EXPECT_EQ(s_GameCenterProbeAnswers, (std::vector<std::string>{"true"}));
    ASSERT_NE(board->m_Scores, nullptr);
    EXPECT_EQ(board->m_Scores->length, 2u);
    GcManagedTest::GcLeaderboard_Dispose(board);
    GcManagedTest::GcLeaderboard_Dispose(board);
    EXPECT_EQ(GetLiveGameKitLeaderboardCount(), 0);
    EXPECT_FALSE(GcManagedTest::GcLeaderboard_Loading(board)) << "no record: not loading";
}

TEST_F(GameCenterManagedTest, TheKitsScreensShowFromTheRootControllerAndGoWhenClosed)
{
    // Static, because the lambda captures nothing and hands out its address.
    static UIViewController s_Root;
    SetGameCenterRootViewController([] { return &s_Root; });
    // Screens are counted against this starting value, so the test does not depend on what was
    // alive before it.
    const int live = GKLiveScreenControllerCount();

    GcManagedTest::GameCenterPlatform_ShowAchievementsUI();
    UIViewController* shown = GKGetPresentedViewController();
    ASSERT_NE(shown, nullptr);
    EXPECT_STREQ(shown->GetClassName(), "GKAchievementViewController");
    EXPECT_EQ(GKGetPresentingViewController(), &s_Root);
    EXPECT_TRUE(GKPlayerClosesPresentedScreen());
    EXPECT_EQ(GKGetPresentedViewController(), nullptr);
    // Closing must clear the service's own pointer too, not just the kit's, or it would refer to a
    // freed screen.
    EXPECT_EQ(GetShownGameKitAchievementsScreen(), nullptr);
    EXPECT_EQ(GKLiveScreenControllerCount(), live);

    GcManagedTest::GameCenterPlatform_ShowLeaderboardUI();
    // The cast checks presence and type at once: null means no screen, or one of another class.
    auto* leaderboard = dynamic_cast<GKLeaderboardViewController*>(GKGetPresentedViewController());
    ASSERT_NE(leaderboard, nullptr);
    EXPECT_FALSE(leaderboard->category) << "no category: nor a time scope";
    EXPECT_FALSE(leaderboard->timeScope);
    EXPECT_TRUE(GKPlayerClosesPresentedScreen());
    EXPECT_EQ(GetShownGameKitLeaderboardScreen(), nullptr);

    GcManagedTest::GameCenterPlatform_ShowSpecificLeaderboardUI(TalvexStringNew("board"), 1);
    leaderboard = dynamic_cast<GKLeaderboardViewController*>(GKGetPresentedViewController());
    ASSERT_NE(leaderboard, nullptr) << "a second request makes a new screen";
    // value_or lets a missing category or scope fail the comparison instead of reading an empty
    // optional.
    EXPECT_EQ(leaderboard->category.value_or(""), "board");
    EXPECT_EQ(leaderboard->timeScope.value_or(-1), 1);
    EXPECT_TRUE(GKPlayerClosesPresentedScreen());
    EXPECT_EQ(GKLiveScreenControllerCount(), live);

    // Without the kit there is no screen to show.
    World().frameworkLoads = false;
    GcManagedTest::GameCenterPlatform_ShowAchievementsUI();
    EXPECT_EQ(GKGetPresentedViewController(), nullptr);
    // Removes the hook so that later tests are not given this test's root controller.
    SetGameCenterRootViewController(nullptr);
}
} // namespace
