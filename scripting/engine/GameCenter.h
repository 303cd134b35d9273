#pragma once
// KyrelEngine.SocialPlatforms.GameCenter: the managed game-centre platform and its
// leaderboard object. The internal calls are listed here once, shared by the managed side and
// the engine (platform/ios/services/GameCenterBindings.cpp). The engine reports results by
// calling the platform's static methods and the leaderboard's instance methods by name; each
// stores what it receives and answers the script's completion delegate.
#include "scripting/engine/ScriptMemberLists.h"
#include "platform/ios/services/Bindings/GameCenterCalls.h"
#include "scripting/engine/KyrelEngine.h"
#include "scripting/engine/SocialPlatforms.h"
#include "talvex/corlib/Delegates.h"
#include "talvex/corlib/List.h"


namespace KyrelEngine::SocialPlatforms::GameCenter
{
struct GcLeaderboard;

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
    // The social-platform side (GameCenterPlatform as an ISocialPlatform): the records being
    // delivered, the local user, every leaderboard load started, and the completion delegates
    // of the requests that answer with records.
    TalvexArrayOf<Impl::AchievementDescription*>* s_adCache;
    TalvexArrayOf<Impl::UserProfile*>* s_friends;
    TalvexArrayOf<Impl::UserProfile*>* s_users;
    Impl::LocalUser* m_LocalUser;
    TalvexList<GcLeaderboard*>* m_GcBoards;
    TalvexAction1<TalvexArrayOf<Impl::AchievementDescription*>*>* s_AchievementDescriptionsLoaded;
    TalvexAction1<TalvexArrayOf<Impl::Achievement*>*>* s_AchievementsLoaded;
    TalvexAction1<TalvexArrayOf<Impl::Score*>*>* s_ScoresLoaded;
    TalvexAction1<TalvexArrayOf<Impl::UserProfile*>*>* s_UsersLoaded;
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
    Impl::Leaderboard* m_GenericLeaderboard; // the script's leaderboard that receives the results, if any
    TALVEX_MEMBERS_GcLeaderboard TALVEX_OBJECT(GcLeaderboard);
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
void GcLeaderboard_ctor(GcLeaderboard* self, Impl::Leaderboard* board);
inline bool GcLeaderboard_Contains(GcLeaderboard* self, Impl::Leaderboard* board) { return self->m_GenericLeaderboard == board; }
void GcLeaderboard_LoadScores(GcLeaderboard* self, TalvexAction1<bool>* callback);
bool GcLeaderboard_Loading(GcLeaderboard* self);
void GcLeaderboard_Dispose(GcLeaderboard* self);

// ---- As an ISocialPlatform: requests answered with the records of SocialPlatforms.h ----------
// Without a signed-in player every request but Authenticate, LoadFriends and the screens answers
// at once (false or an empty array) without reaching the engine.
GameCenterPlatform* GameCenterPlatform_New();
Impl::LocalUser* GameCenterPlatform_get_localUser(GameCenterPlatform* self);
bool GameCenterPlatform_VerifyAuthentication(GameCenterPlatform* self);
void GameCenterPlatform_PopulateLocalUser();
void GameCenterPlatform_Authenticate(GameCenterPlatform* self, Impl::LocalUser* user, TalvexAction1<bool>* callback);
void GameCenterPlatform_LoadFriends(GameCenterPlatform* self, Impl::LocalUser* user, TalvexAction1<bool>* callback);
void GameCenterPlatform_LoadAchievementDescriptions(GameCenterPlatform* self,
                                                    TalvexAction1<TalvexArrayOf<Impl::AchievementDescription*>*>* callback);
void GameCenterPlatform_LoadAchievements(GameCenterPlatform* self, TalvexAction1<TalvexArrayOf<Impl::Achievement*>*>* callback);
void GameCenterPlatform_ReportProgress(GameCenterPlatform* self, TalvexString* id, double progress, TalvexAction1<bool>* callback);
void GameCenterPlatform_ReportScore(GameCenterPlatform* self, int64_t score, TalvexString* board, TalvexAction1<bool>* callback);
void GameCenterPlatform_LoadScores(GameCenterPlatform* self, TalvexString* category, TalvexAction1<TalvexArrayOf<Impl::Score*>*>* callback);
void GameCenterPlatform_LoadScores(GameCenterPlatform* self, Impl::Leaderboard* board, TalvexAction1<bool>* callback);
bool GameCenterPlatform_GetLoading(GameCenterPlatform* self, Impl::Leaderboard* board);
void GameCenterPlatform_LoadUsers(GameCenterPlatform* self, TalvexArrayOf<TalvexString*>* userIds,
                                  TalvexAction1<TalvexArrayOf<Impl::UserProfile*>*>* callback);
inline Impl::Leaderboard* GameCenterPlatform_CreateLeaderboard(GameCenterPlatform*) { return Impl::Leaderboard_New(); }
inline Impl::Achievement* GameCenterPlatform_CreateAchievement(GameCenterPlatform*) { return Impl::Achievement_New(); }

// The engine's records as the social platform's.
Impl::UserProfile* GcUserProfileData_ToUserProfile(GcUserProfileData* self);
Impl::AchievementDescription* GcAchievementDescriptionData_ToAchievementDescription(GcAchievementDescriptionData* self);
Impl::Achievement* GcAchievementData_ToAchievement(GcAchievementData* self);
Impl::Score* GcScoreData_ToScore(GcScoreData* self);
} // namespace KyrelEngine::SocialPlatforms::GameCenter
