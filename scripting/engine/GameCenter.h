#pragma once
// KyrelEngine.SocialPlatforms.GameCenter: the managed game-centre platform and its
// leaderboard object. The internal calls are listed here once, shared by the managed side and
// the engine (platform/ios/services/GameCenterBindings.cpp). The engine reports results by
// calling the platform's static methods and the leaderboard's instance methods by name; each
// stores what it receives and answers the script's completion delegate.
#include "platform/ios/services/Bindings/GameCenterCalls.h"
#include "scripting/engine/KyrelEngine.h"
#include "talvex/corlib/Delegates.h"


namespace KyrelEngine::SocialPlatforms::GameCenter
{
// What the platform received last and the completion delegate of each kind of request.
struct GameCenterPlatformStatics
{
    TalvexAction1<bool>* s_AuthenticateCallback;
    TalvexAction1<bool>* s_FriendsCallback;
    TalvexAction1<bool>* s_UsersCallback;
    TalvexAction1<bool>* s_AchievementDescriptionLoaderCallback;
    TalvexAction1<bool>* s_AchievementLoaderCallback;
    TalvexAction1<bool>* s_ProgressCallback;
    TalvexAction1<bool>* s_ResetAchievements;
    TalvexAction1<bool>* s_ScoreCallback;
    TalvexAction1<bool>* s_ScoreLoaderCallback;
    TalvexAction1<bool>* s_LeaderboardCallback;
    TalvexArrayOf<GcUserProfileData>* s_Friends;
    TalvexArrayOf<GcUserProfileData>* s_Users;
    TalvexArrayOf<GcAchievementDescriptionData>* s_AchievementDescriptions;
    TalvexArrayOf<GcAchievementData>* s_Achievements;
    TalvexArrayOf<GcScoreData>* s_Scores;
};
GameCenterPlatformStatics* GameCenterPlatform_Statics();

// One leaderboard request: what to load, and what arrived.
struct GcLeaderboard : TalvexObject
{
    void* m_InternalLeaderboard; // the engine's record while loaded
    TalvexString* m_Id;
    int32_t m_From, m_Count, m_UserScope, m_TimeScope;
    TalvexArrayOf<TalvexString*>* m_UserIDs; // null: by range
    TalvexArrayOf<GcScoreData>* m_Scores;
    GcScoreData m_LocalScore;
    bool m_HasLocalScore;
    uint32_t m_MaxRange;
    TalvexString* m_Title;
    TALVEX_OBJECT(GcLeaderboard);
};

// The scripts' side.
void GameCenterPlatform_Authenticate(TalvexAction1<bool>* callback);
bool GameCenterPlatform_get_authenticated();
TalvexString* GameCenterPlatform_get_userName();
TalvexString* GameCenterPlatform_get_userID();
bool GameCenterPlatform_get_underage();
TalvexObject* GameCenterPlatform_get_image();
void GameCenterPlatform_LoadFriends(TalvexAction1<bool>* callback);
void GameCenterPlatform_LoadUsers(TalvexArrayOf<TalvexString*>* userIDs, TalvexAction1<bool>* callback);
void GameCenterPlatform_LoadAchievementDescriptions(TalvexAction1<bool>* callback);
void GameCenterPlatform_LoadAchievements(TalvexAction1<bool>* callback);
void GameCenterPlatform_ReportProgress(TalvexString* id, double progress, TalvexAction1<bool>* callback);
void GameCenterPlatform_ResetAllAchievements(TalvexAction1<bool>* callback);
void GameCenterPlatform_ShowDefaultAchievementCompletionBanner(bool value);
void GameCenterPlatform_ReportScore(int64_t score, TalvexString* board, TalvexAction1<bool>* callback);
void GameCenterPlatform_LoadScores(TalvexString* category, TalvexAction1<bool>* callback);
void GameCenterPlatform_ShowAchievementsUI();
void GameCenterPlatform_ShowLeaderboardUI();
void GameCenterPlatform_ShowSpecificLeaderboardUI(TalvexString* id, int32_t timeScope);

void GcLeaderboard_ctor(GcLeaderboard* self, TalvexString* id);
void GcLeaderboard_LoadScores(GcLeaderboard* self, TalvexAction1<bool>* callback);
bool GcLeaderboard_Loading(GcLeaderboard* self);
void GcLeaderboard_Dispose(GcLeaderboard* self);
} // namespace KyrelEngine::SocialPlatforms::GameCenter
