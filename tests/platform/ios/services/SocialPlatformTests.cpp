// The social-platform records, and the game-centre platform as an ISocialPlatform over the kit
// stand-in: records built from the engine's answers, reused arrays, leaderboard loads of a
// script's board, and every request answered at once without a signed-in player.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "platform/ios/services/GameCenter.h"
#include "scripting/engine/GameCenter.h"
#include "substitutes/gamekit/GameKit.h"
#include "substitutes/uikit/RunLoop.h"
#include "talvex/TalvexRuntime.h"
#include "tests/platform/ios/services/ManagedGameCenterFixture.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/LiveEngine.h"

namespace SP = KyrelEngine::SocialPlatforms;
namespace Impl = KyrelEngine::SocialPlatforms::Impl;
namespace GC = KyrelEngine::SocialPlatforms::GameCenter;

// Game.SocialProbe: the scripts' completion delegates, noting what each answer carried.
struct SocialProbe : TalvexObject
{
    TALVEX_OBJECT(SocialProbe);
};
// Shared by all the probe methods because they are static and have no target object to write to.
// The fixture empties it in SetUp, and SignIn empties it again.
static std::vector<std::string> s_SocialAnswers;
static void SocialProbe_Flag(bool success) { s_SocialAnswers.push_back(success ? "true" : "false"); }
// The length is read without a null check, here and in the three methods below, so an answer with
// no results has to be an empty array, noted as "descriptions 0".
static void SocialProbe_Descriptions(TalvexArrayOf<Impl::AchievementDescription*>* d) { s_SocialAnswers.push_back("descriptions " + std::to_string(d->length)); }
static void SocialProbe_Achievements(TalvexArrayOf<Impl::Achievement*>* a) { s_SocialAnswers.push_back("achievements " + std::to_string(a->length)); }
static void SocialProbe_Scores(TalvexArrayOf<Impl::Score*>* s) { s_SocialAnswers.push_back("scores " + std::to_string(s->length)); }
static void SocialProbe_Users(TalvexArrayOf<Impl::UserProfile*>* u) { s_SocialAnswers.push_back("users " + std::to_string(u->length)); }
TALVEX_CLASS(SocialProbe, TalvexObject, "Assembly-CSharp", "Game", "SocialProbe", kTalvexTypeAttrPublic)
{
    // The registered names are the strings Probe looks up. Renaming one here without changing the
    // tests would leave Probe with no method to bind.
    TALVEX_STATIC_METHOD("Flag", SocialProbe_Flag, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Descriptions", SocialProbe_Descriptions, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Achievements", SocialProbe_Achievements, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Scores", SocialProbe_Scores, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Users", SocialProbe_Users, kTalvexMethodPublic);
}

namespace
{
::testing::Environment* const s_SocialLiveEngine = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

// Null gets a text of its own so that a failed comparison can tell a null string from an empty
// one.
std::string Utf8(TalvexString* text)
{
    return text != nullptr ? TalvexStringToUtf8(text) : "(null)";
}

// Builds a delegate of type D over a static SocialProbe method, hence the null target. The lookup
// uses just the name and a parameter count of 1, so the caller must pair D with a method taking
// the same argument type.
template<typename D>
D* Probe(const char* name)
{
    const TalvexMethod* method = TalvexClassGetMethodFromName(TalvexClassOf<SocialProbe>(), name, 1);
    return static_cast<D*>(TalvexDelegateNew(TalvexClassOf<D>(), nullptr, method));
}

class SocialPlatform : public ManagedGameCenterFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the platform object is created on top of what it
        // prepares.
        ManagedGameCenterFixture::SetUp();
        s_SocialAnswers.clear();
        platform = GC::GameCenterPlatform_New();
    }
    void SignIn()
    {
        GKGetWorld().alias = "Ada";
        GKGetWorld().playerID = "G:1";
        GC::GameCenterPlatform_Authenticate(platform, nullptr, Probe<TalvexAction1<bool>>("Flag"));
        Settle();
        ASSERT_TRUE(Impl::LocalUser_get_authenticated(GC::GameCenterPlatform_get_localUser(platform)));
        s_SocialAnswers.clear();
    }
    GC::GameCenterPlatform* platform = nullptr;
};

TEST_F(SocialPlatform, NewRecordsHoldTheirDefaults)
{
    Impl::Leaderboard* board = Impl::Leaderboard_New();
    // The default range is a start and a count: from 1, ten entries, which ToString later prints
    // as [1,10].
    EXPECT_EQ(1, board->range.from);
    EXPECT_EQ(10, board->range.count);
    EXPECT_EQ(SP::UserScope_Global, board->userScope);
    EXPECT_EQ(SP::TimeScope_AllTime, board->timeScope);
    EXPECT_EQ(0u, Impl::Leaderboard_GetUserFilter(board)->length);
    EXPECT_EQ(0u, board->m_Scores->length);
    EXPECT_EQ(0u, board->m_MaxRange);
    EXPECT_EQ(-1, board->m_LocalUserScore->m_Rank);

    Impl::Score* score = Impl::Score_New(TalvexStringNew("board"), 7);
    EXPECT_EQ(-1, score->m_Rank);
    EXPECT_EQ("", Utf8(score->m_FormattedValue));

    Impl::UserProfile* user = Impl::UserProfile_New();
    EXPECT_EQ(SP::UserState_Offline, user->m_State);
    EXPECT_FALSE(user->m_IsFriend);
    ASSERT_NE(nullptr, user->m_Image);
    EXPECT_EQ(32, KyrelEngine::Texture_get_width(user->m_Image));
    EXPECT_EQ(32, KyrelEngine::Texture_get_height(user->m_Image));

    // A null name must print as nothing rather than raise, which is why the expected text has two
    // spaces in a row between the first two dashes.
    Impl::UserProfile_SetUserName(user, nullptr);
    EXPECT_EQ("0 -  - False - Offline", Utf8(Impl::UserProfile_ToString(user)));
    EXPECT_NE(std::string::npos, Utf8(Impl::Leaderboard_ToString(board)).find("Range: [1,10]"));
    Impl::Leaderboard_SetScores(board, nullptr);
    // RaisedBy gives the exception as text. Searching backwards from position 0 can match only at
    // the very start, so a result of 0 means the text begins with the exception's name. The same
    // idiom is used further down.
    EXPECT_EQ(0u, liveengine::RaisedBy([&] { Impl::Leaderboard_ToString(board); }).rfind("NullReferenceException", 0));
}

TEST_F(SocialPlatform, TheEnginesRecordsConvert)
{
    GC::GcScoreData data{};
    data.m_Category = TalvexStringNew("board");
    // All low bits set with a zero high half must give 4294967295. If the low half were widened as
    // a signed number, the result would be -1 instead.
    data.m_ValueLow = 0xFFFFFFFFu;
    data.m_ValueHigh = 0;
    // Dates are seconds since the start of 1970, so 0 is midnight on 1 January of that year.
    data.m_Date = 0;
    data.m_Rank = 3;
    Impl::Score* score = GC::GcScoreData_ToScore(&data);
    EXPECT_EQ(4294967295LL, score->value);
    EXPECT_EQ(1970, TalvexDateTime_get_Year(&score->m_Date));
    EXPECT_EQ(1, TalvexDateTime_get_Month(&score->m_Date));
    EXPECT_EQ(1, TalvexDateTime_get_Day(&score->m_Date));
    // None of the three parts can be negative, so a sum of 0 proves that each one is 0.
    EXPECT_EQ(0, TalvexDateTime_get_Hour(&score->m_Date) + TalvexDateTime_get_Minute(&score->m_Date) + TalvexDateTime_get_Second(&score->m_Date));
    // The low half is still 0xFFFFFFFF, so all 64 bits are now set and the joined value reads as
    // -1.
    data.m_ValueHigh = -1;
    EXPECT_EQ(-1, GC::GcScoreData_ToScore(&data)->value);

    GC::GcAchievementData achievement{};
    achievement.m_Identifier = TalvexStringNew("first");
    achievement.m_PercentCompleted = 50.0;
    // A value other than 0 and 1 shows that any non-zero flag converts to true, not just 1.
    achievement.m_Completed = 2;
    // 86400 seconds is exactly one day, so the converted date falls on 2 January 1970.
    achievement.m_LastReportedDate = 86400;
    Impl::Achievement* converted = GC::GcAchievementData_ToAchievement(&achievement);
    EXPECT_TRUE(converted->m_Completed);
    EXPECT_FALSE(converted->m_Hidden);
    EXPECT_EQ(2, TalvexDateTime_get_Day(&converted->m_LastReportedDate));
}

TEST_F(SocialPlatform, WithoutASignedInPlayerEveryRequestAnswersAtOnce)
{
    ConsoleCapture console;
    GC::GameCenterPlatform_LoadAchievementDescriptions(platform, Probe<TalvexAction1<TalvexArrayOf<Impl::AchievementDescription*>*>>("Descriptions"));
    GC::GameCenterPlatform_LoadAchievements(platform, Probe<TalvexAction1<TalvexArrayOf<Impl::Achievement*>*>>("Achievements"));
    GC::GameCenterPlatform_LoadScores(platform, TalvexStringNew("board"), Probe<TalvexAction1<TalvexArrayOf<Impl::Score*>*>>("Scores"));
    GC::GameCenterPlatform_LoadUsers(platform, TalvexArrayNewOf<TalvexString*>(0), Probe<TalvexAction1<TalvexArrayOf<Impl::UserProfile*>*>>("Users"));
    GC::GameCenterPlatform_ReportProgress(platform, TalvexStringNew("first"), 10.0, Probe<TalvexAction1<bool>>("Flag"));
    GC::GameCenterPlatform_ReportScore(platform, 5, TalvexStringNew("board"), Probe<TalvexAction1<bool>>("Flag"));
    GC::GameCenterPlatform_LoadScores(platform, Impl::Leaderboard_New(), Probe<TalvexAction1<bool>>("Flag"));
    // Compared before Settle runs the loop, which proves that the callbacks were called inside the
    // requests themselves. The order is therefore the order of the calls above.
    EXPECT_EQ((std::vector<std::string>{"descriptions 0", "achievements 0", "scores 0", "users 0", "false", "false", "false"}), s_SocialAnswers);
    EXPECT_FALSE(GC::GameCenterPlatform_GetLoading(platform, Impl::Leaderboard_New()));
    // Seven requests and the GetLoading query just above make eight messages, so the query reports
    // the missing player too.
    EXPECT_EQ(8u, console.Chunks().size()) << "each one says why";
    Settle();
    EXPECT_EQ(7u, s_SocialAnswers.size()) << "nothing more arrives";
    // Nothing may reach the game kit without a player: neither the reported score of 5 nor a
    // leaderboard request for either board.
    EXPECT_TRUE(GKGetWorld().reportedScores.empty());
    EXPECT_TRUE(GKGetWorld().leaderboardRequests.empty());
    // Answering at once means calling the callback at once, so a null callback raises inside the
    // request.
    EXPECT_EQ(0u, liveengine::RaisedBy([&] { GC::GameCenterPlatform_LoadAchievements(platform, nullptr); }).rfind("NullReferenceException", 0));

    // Friends: the host answers false at once.
    s_SocialAnswers.clear();
    GC::GameCenterPlatform_LoadFriends(platform, nullptr, Probe<TalvexAction1<bool>>("Flag"));
    EXPECT_EQ((std::vector<std::string>{"false"}), s_SocialAnswers);
}

TEST_F(SocialPlatform, FriendsArraysAreReusedWhileTheCountStays)
{
    SignIn();
    auto load = [&](std::vector<std::string> ids) {
        GKGetWorld().friendIDs = ids;
        for (const std::string& id : ids)
            GKGetWorld().players[id].playerID = id;
        GC::GameCenterPlatform_LoadFriends(platform, nullptr, Probe<TalvexAction1<bool>>("Flag"));
        Settle();
        return Impl::LocalUser_get_friends(GC::GameCenterPlatform_get_localUser(platform));
    };
    TalvexArrayOf<Impl::UserProfile*>* first = load({"P:1", "P:2", "P:3"});
    ASSERT_EQ(3u, first->length);
    EXPECT_EQ("P:2", Utf8(TalvexArrayGet(first, 1)->m_ID));
    TalvexArrayOf<Impl::UserProfile*>* second = load({"P:4", "P:5", "P:6"});
    // Three friends replace three, so the same array object is filled again. Anyone still holding
    // the first result sees its contents change: index 1 goes from P:2 to P:5.
    EXPECT_EQ(first, second);
    EXPECT_EQ("P:5", Utf8(TalvexArrayGet(first, 1)->m_ID)) << "the first load's array is overwritten";
    TalvexArrayOf<Impl::UserProfile*>* third = load({"P:1", "P:2", "P:3", "P:4"});
    // Four entries do not fit an array of three, so a new one is made and the old reference no
    // longer follows the local user's friends.
    EXPECT_NE(first, third);
    EXPECT_EQ(4u, third->length);
    EXPECT_EQ((std::vector<std::string>{"true", "true", "true"}), s_SocialAnswers);
}

TEST_F(SocialPlatform, ScriptLeaderboardsLoadThroughTheirOwnLoaders)
{
    SignIn();
    GKScore score;
    score.value = 9;
    score.playerID = "P:1";
    // The same score is listed twice so that the converted array has a length of 2, which a
    // single-result path could not produce.
    GKGetWorld().leaderboards["board"].scores = {score, score};

    Impl::Leaderboard* board = Impl::Leaderboard_New();
    board->id = TalvexStringNew("board");
    board->range = SP::Range_New(5, 50);
    // Set to friends only on purpose: the request checked below must still carry player scope 0,
    // because a user filter is present.
    board->userScope = SP::UserScope_FriendsOnly;
    board->timeScope = SP::TimeScope_Week;
    EXPECT_FALSE(GC::GameCenterPlatform_GetLoading(platform, board)) << "never loaded";
    auto* filter = TalvexArrayNewOf<TalvexString*>(2);
    TalvexArraySet(filter, 0, TalvexStringNew("a"));
    TalvexArraySet(filter, 1, TalvexStringNew("b"));
    Impl::Leaderboard_SetUserFilter(board, filter);
    GC::GameCenterPlatform_LoadScores(platform, board, Probe<TalvexAction1<bool>>("Flag"));
    Settle();
    // Must be an assertion that stops the test, since the lines below index the first request.
    ASSERT_EQ(1u, GKGetWorld().leaderboardRequests.size());
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), GKGetWorld().leaderboardRequests[0].playerIDs);
    EXPECT_EQ(1, GKGetWorld().leaderboardRequests[0].timeScope);
    EXPECT_EQ(0, GKGetWorld().leaderboardRequests[0].playerScope) << "the filter ignores the user scope";
    EXPECT_EQ((std::vector<std::string>{"true"}), s_SocialAnswers);
    ASSERT_EQ(2u, board->m_Scores->length);
    EXPECT_EQ(9, TalvexArrayGet(board->m_Scores, 0)->value);

    // There is no Settle after this second load, so its loader can be examined before its answer
    // is delivered.
    GC::GameCenterPlatform_LoadScores(platform, board, Probe<TalvexAction1<bool>>("Flag"));
    TalvexList<GC::GcLeaderboard*>* loaders = GC::GameCenterPlatform_Statics()->m_GcBoards;
    // Each load adds a loader of its own and the finished first one stays in the list, so loading
    // one board twice gives two entries.
    ASSERT_EQ(2, TalvexList_get_Count(loaders));
    GC::GcLeaderboard* firstLoader = TalvexList_get_Item(loaders, 0);
    // Both loaders belong to the same board, and the query takes the first match in list order.
    // Its result therefore follows the older loader, not the load just started.
    EXPECT_EQ(GC::GcLeaderboard_Loading(firstLoader), GC::GameCenterPlatform_GetLoading(platform, board));
    GC::GcLeaderboard_Dispose(firstLoader);
    EXPECT_FALSE(GC::GameCenterPlatform_GetLoading(platform, board)) << "the first loader answers, now without its record";
    // Lets the second load deliver its answer before the fixture is torn down.
    Settle();
}

TEST_F(SocialPlatform, AnEmptyDescriptionListIsLoggedAndStillAnswered)
{
    // Without a player the request would answer at once with an empty array, and the path that
    // asks the game kit would not be tested.
    SignIn();
    // Capturing starts after signing in, so the text holds only what the load itself logs.
    ConsoleCapture console;
    GC::GameCenterPlatform_LoadAchievementDescriptions(platform, Probe<TalvexAction1<TalvexArrayOf<Impl::AchievementDescription*>*>>("Descriptions"));
    Settle();
    EXPECT_EQ((std::vector<std::string>{"descriptions 0"}), s_SocialAnswers);
    EXPECT_TRUE(console.Contains("no achievement descriptions")) << console.Text();

    GKAchievementDescription description;
    description.identifier = "first";
    GKGetWorld().descriptions = {description};
    GC::GameCenterPlatform_LoadAchievementDescriptions(platform, Probe<TalvexAction1<TalvexArrayOf<Impl::AchievementDescription*>*>>("Descriptions"));
    Settle();
    EXPECT_EQ("descriptions 1", s_SocialAnswers.back());
    // The converted descriptions also stay in a static cache, which outlives this platform object.
    EXPECT_EQ("first", Utf8(TalvexArrayGet(GC::GameCenterPlatform_Statics()->s_adCache, 0)->id));
}
} // namespace
