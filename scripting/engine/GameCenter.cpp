// The managed game-centre platform: requests go to the engine through the internal calls;
// results come back by name and are kept in the statics, then the request's delegate hears
// whether it succeeded.
#include "scripting/engine/GameCenter.h"

namespace KyrelEngine::SocialPlatforms::GameCenter
{
GameCenterPlatformStatics* GameCenterPlatform_Statics()
{
    return TalvexStaticsOf<GameCenterPlatformStatics, GameCenterPlatform>();
}

namespace
{
namespace GcPlatformCalls = TalvexICall::KyrelEngine_GameCenterPlatform;
namespace GcLeaderboardCalls = TalvexICall::KyrelEngine_GcLeaderboard;

GcLeaderboard* GcLeaderboardSelf(GcLeaderboard* self)
{
    if (self == nullptr)
        TalvexRaiseNullReference();
    return self;
}

// A request's delegate hears its outcome; none set: nobody listens.
void GameCenterAnswer(TalvexAction1<bool>* callback, bool success)
{
    if (callback != nullptr)
        TalvexAction_Invoke(callback, success);
}

// An element the engine names by index; one outside the list is dropped (the list was
// replaced by a newer load).
template<typename E>
E* GameCenterElement(TalvexArrayOf<E>* list, int32_t index)
{
    if (list == nullptr || index < 0 || index >= int32_t(list->length))
        return nullptr;
    return &TalvexArrayAt(list, index);
}

// ---- Results from the engine ----------------------------------------------------------------
void GameCenterPlatform_AuthenticateCallbackWrapper(int32_t result) { GameCenterAnswer(GameCenterPlatform_Statics()->s_AuthenticateCallback, result == 1); }
void GameCenterPlatform_FriendsCallbackWrapper(int32_t result) { GameCenterAnswer(GameCenterPlatform_Statics()->s_FriendsCallback, result == 1); }
void GameCenterPlatform_ClearFriends(int32_t count) { GameCenterPlatform_Statics()->s_Friends = TalvexArrayNewOf<GcUserProfileData>(count < 0 ? 0 : count); }
void GameCenterPlatform_SetFriends(GcUserProfileData data, int32_t index)
{
    if (GcUserProfileData* slot = GameCenterElement(GameCenterPlatform_Statics()->s_Friends, index))
        *slot = data;
}
void GameCenterPlatform_SetFriendImage(TalvexObject* image, int32_t index)
{
    if (GcUserProfileData* slot = GameCenterElement(GameCenterPlatform_Statics()->s_Friends, index))
        slot->image = image;
}
void GameCenterPlatform_TriggerFriendsCallbackWrapper(int32_t result) { GameCenterAnswer(GameCenterPlatform_Statics()->s_FriendsCallback, result == 1); }
void GameCenterPlatform_ClearUsers(int32_t count) { GameCenterPlatform_Statics()->s_Users = TalvexArrayNewOf<GcUserProfileData>(count < 0 ? 0 : count); }
void GameCenterPlatform_SetUser(GcUserProfileData data, int32_t index)
{
    if (GcUserProfileData* slot = GameCenterElement(GameCenterPlatform_Statics()->s_Users, index))
        *slot = data;
}
void GameCenterPlatform_SetUserImage(TalvexObject* image, int32_t index)
{
    if (GcUserProfileData* slot = GameCenterElement(GameCenterPlatform_Statics()->s_Users, index))
        slot->image = image;
}
void GameCenterPlatform_TriggerUsersCallbackWrapper() { GameCenterAnswer(GameCenterPlatform_Statics()->s_UsersCallback, true); }
void GameCenterPlatform_ClearAchievementDescriptions(int32_t count)
{
    GameCenterPlatform_Statics()->s_AchievementDescriptions = TalvexArrayNewOf<GcAchievementDescriptionData>(count < 0 ? 0 : count);
}
void GameCenterPlatform_SetAchievementDescription(GcAchievementDescriptionData data, int32_t index)
{
    if (GcAchievementDescriptionData* slot = GameCenterElement(GameCenterPlatform_Statics()->s_AchievementDescriptions, index))
        *slot = data;
}
void GameCenterPlatform_SetAchievementDescriptionImage(TalvexObject* image, int32_t index)
{
    if (GcAchievementDescriptionData* slot = GameCenterElement(GameCenterPlatform_Statics()->s_AchievementDescriptions, index))
        slot->m_Image = image;
}
void GameCenterPlatform_TriggerAchievementDescriptionCallback()
{
    GameCenterAnswer(GameCenterPlatform_Statics()->s_AchievementDescriptionLoaderCallback, GameCenterPlatform_Statics()->s_AchievementDescriptions != nullptr);
}
void GameCenterPlatform_AchievementCallbackWrapper(TalvexArrayOf<GcAchievementData>* achievements)
{
    GameCenterPlatform_Statics()->s_Achievements = achievements;
    GameCenterAnswer(GameCenterPlatform_Statics()->s_AchievementLoaderCallback, true);
}
void GameCenterPlatform_ProgressCallbackWrapper(int32_t result) { GameCenterAnswer(GameCenterPlatform_Statics()->s_ProgressCallback, result == 1); }
void GameCenterPlatform_TriggerResetAchievementCallback(int32_t result) { GameCenterAnswer(GameCenterPlatform_Statics()->s_ResetAchievements, result == 1); }
void GameCenterPlatform_ScoreCallbackWrapper(int32_t result) { GameCenterAnswer(GameCenterPlatform_Statics()->s_ScoreCallback, result == 1); }
void GameCenterPlatform_ScoreLoaderCallbackWrapper(TalvexArrayOf<GcScoreData>* scores)
{
    GameCenterPlatform_Statics()->s_Scores = scores;
    GameCenterAnswer(GameCenterPlatform_Statics()->s_ScoreLoaderCallback, true);
}
void GameCenterPlatform_LeaderboardCallbackWrapper(int32_t result) { GameCenterAnswer(GameCenterPlatform_Statics()->s_LeaderboardCallback, result == 1); }

void GcLeaderboard_SetScores(GcLeaderboard* self, TalvexArrayOf<GcScoreData>* scores) { GcLeaderboardSelf(self)->m_Scores = scores; }
void GcLeaderboard_SetLocalScore(GcLeaderboard* self, GcScoreData score)
{
    GcLeaderboardSelf(self)->m_LocalScore = score;
    self->m_HasLocalScore = true;
}
void GcLeaderboard_SetMaxRange(GcLeaderboard* self, uint32_t maxRange) { GcLeaderboardSelf(self)->m_MaxRange = maxRange; }
void GcLeaderboard_SetTitle(GcLeaderboard* self, TalvexString* title) { GcLeaderboardSelf(self)->m_Title = title; }
} // namespace

// ---- Requests ------------------------------------------------------------------------------------
void GameCenterPlatform_Authenticate(TalvexAction1<bool>* callback)
{
    GameCenterPlatform_Statics()->s_AuthenticateCallback = callback;
    GcPlatformCalls::Internal_Authenticate();
}
bool GameCenterPlatform_get_authenticated() { return GcPlatformCalls::Internal_Authenticated(); }
TalvexString* GameCenterPlatform_get_userName() { return GcPlatformCalls::Internal_UserName(); }
TalvexString* GameCenterPlatform_get_userID() { return GcPlatformCalls::Internal_UserID(); }
bool GameCenterPlatform_get_underage() { return GcPlatformCalls::Internal_Underage(); }
TalvexObject* GameCenterPlatform_get_image() { return GcPlatformCalls::Internal_UserImage(); }
void GameCenterPlatform_LoadFriends(TalvexAction1<bool>* callback)
{
    GameCenterPlatform_Statics()->s_FriendsCallback = callback;
    GcPlatformCalls::Internal_LoadFriends();
}
void GameCenterPlatform_LoadUsers(TalvexArrayOf<TalvexString*>* userIDs, TalvexAction1<bool>* callback)
{
    GameCenterPlatform_Statics()->s_UsersCallback = callback;
    GcPlatformCalls::Internal_LoadUsers(userIDs);
}
void GameCenterPlatform_LoadAchievementDescriptions(TalvexAction1<bool>* callback)
{
    GameCenterPlatform_Statics()->s_AchievementDescriptionLoaderCallback = callback;
    GcPlatformCalls::Internal_LoadAchievementDescriptions();
}
void GameCenterPlatform_LoadAchievements(TalvexAction1<bool>* callback)
{
    GameCenterPlatform_Statics()->s_AchievementLoaderCallback = callback;
    GcPlatformCalls::Internal_LoadAchievements();
}
void GameCenterPlatform_ReportProgress(TalvexString* id, double progress, TalvexAction1<bool>* callback)
{
    GameCenterPlatform_Statics()->s_ProgressCallback = callback;
    GcPlatformCalls::Internal_ReportProgress(id, progress);
}
void GameCenterPlatform_ResetAllAchievements(TalvexAction1<bool>* callback)
{
    GameCenterPlatform_Statics()->s_ResetAchievements = callback;
    GcPlatformCalls::Internal_ResetAllAchievements();
}
void GameCenterPlatform_ShowDefaultAchievementCompletionBanner(bool value) { GcPlatformCalls::Internal_ShowDefaultAchievementBanner(value); }
void GameCenterPlatform_ReportScore(int64_t score, TalvexString* board, TalvexAction1<bool>* callback)
{
    GameCenterPlatform_Statics()->s_ScoreCallback = callback;
    GcPlatformCalls::Internal_ReportScore(score, board);
}
void GameCenterPlatform_LoadScores(TalvexString* category, TalvexAction1<bool>* callback)
{
    GameCenterPlatform_Statics()->s_ScoreLoaderCallback = callback;
    GcPlatformCalls::Internal_LoadScores(category);
}
void GameCenterPlatform_ShowAchievementsUI() { GcPlatformCalls::Internal_ShowAchievementsUI(); }
void GameCenterPlatform_ShowLeaderboardUI() { GcPlatformCalls::Internal_ShowLeaderboardUI(); }
void GameCenterPlatform_ShowSpecificLeaderboardUI(TalvexString* id, int32_t timeScope) { GcPlatformCalls::Internal_ShowSpecificLeaderboardUI(id, timeScope); }

void GcLeaderboard_ctor(GcLeaderboard* self, TalvexString* id)
{
    GcLeaderboardSelf(self)->m_Id = id;
    self->m_From = 1;
    self->m_Count = 10;
    self->m_TimeScope = 2; // all time
}
void GcLeaderboard_LoadScores(GcLeaderboard* self, TalvexAction1<bool>* callback)
{
    GcLeaderboardSelf(self);
    GameCenterPlatform_Statics()->s_LeaderboardCallback = callback;
    self->m_Scores = nullptr;
    self->m_HasLocalScore = false;
    if (self->m_UserIDs != nullptr)
        GcLeaderboardCalls::Internal_LoadScoresWithUsers(self, self->m_Id, self->m_TimeScope, self->m_UserIDs);
    else
        GcLeaderboardCalls::Internal_LoadScores(self, self->m_Id, self->m_From, self->m_Count, self->m_UserScope, self->m_TimeScope);
}
bool GcLeaderboard_Loading(GcLeaderboard* self) { return GcLeaderboardCalls::Loading(GcLeaderboardSelf(self)); }
void GcLeaderboard_Dispose(GcLeaderboard* self) { GcLeaderboardCalls::Dispose(GcLeaderboardSelf(self)); }

TALVEX_CLASS(GameCenterPlatform, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_FIELDS(GameCenterPlatformStatics);
    TALVEX_STATIC_FIELD(GameCenterPlatformStatics, s_AuthenticateCallback, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GameCenterPlatformStatics, s_FriendsCallback, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GameCenterPlatformStatics, s_UsersCallback, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GameCenterPlatformStatics, s_AchievementDescriptionLoaderCallback, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GameCenterPlatformStatics, s_AchievementLoaderCallback, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GameCenterPlatformStatics, s_ProgressCallback, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GameCenterPlatformStatics, s_ResetAchievements, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GameCenterPlatformStatics, s_ScoreCallback, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GameCenterPlatformStatics, s_ScoreLoaderCallback, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GameCenterPlatformStatics, s_LeaderboardCallback, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GameCenterPlatformStatics, s_Friends, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GameCenterPlatformStatics, s_Users, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GameCenterPlatformStatics, s_AchievementDescriptions, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GameCenterPlatformStatics, s_Achievements, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GameCenterPlatformStatics, s_Scores, kTalvexFieldPrivate);

    TALVEX_STATIC_METHOD("Authenticate", GameCenterPlatform_Authenticate, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_authenticated", GameCenterPlatform_get_authenticated, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_userName", GameCenterPlatform_get_userName, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_userID", GameCenterPlatform_get_userID, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_underage", GameCenterPlatform_get_underage, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_image", GameCenterPlatform_get_image, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("LoadFriends", GameCenterPlatform_LoadFriends, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("LoadUsers", GameCenterPlatform_LoadUsers, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("LoadAchievementDescriptions", GameCenterPlatform_LoadAchievementDescriptions, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("LoadAchievements", GameCenterPlatform_LoadAchievements, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ReportProgress", GameCenterPlatform_ReportProgress, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ResetAllAchievements", GameCenterPlatform_ResetAllAchievements, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ShowDefaultAchievementCompletionBanner", GameCenterPlatform_ShowDefaultAchievementCompletionBanner, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ReportScore", GameCenterPlatform_ReportScore, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("LoadScores", GameCenterPlatform_LoadScores, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ShowAchievementsUI", GameCenterPlatform_ShowAchievementsUI, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ShowLeaderboardUI", GameCenterPlatform_ShowLeaderboardUI, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ShowSpecificLeaderboardUI", GameCenterPlatform_ShowSpecificLeaderboardUI, kTalvexMethodPublic);

    TALVEX_STATIC_METHOD("AuthenticateCallbackWrapper", GameCenterPlatform_AuthenticateCallbackWrapper, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("FriendsCallbackWrapper", GameCenterPlatform_FriendsCallbackWrapper, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("ClearFriends", GameCenterPlatform_ClearFriends, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("SetFriends", GameCenterPlatform_SetFriends, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("SetFriendImage", GameCenterPlatform_SetFriendImage, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("TriggerFriendsCallbackWrapper", GameCenterPlatform_TriggerFriendsCallbackWrapper, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("ClearUsers", GameCenterPlatform_ClearUsers, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("SetUser", GameCenterPlatform_SetUser, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("SetUserImage", GameCenterPlatform_SetUserImage, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("TriggerUsersCallbackWrapper", GameCenterPlatform_TriggerUsersCallbackWrapper, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("ClearAchievementDescriptions", GameCenterPlatform_ClearAchievementDescriptions, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("SetAchievementDescription", GameCenterPlatform_SetAchievementDescription, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("SetAchievementDescriptionImage", GameCenterPlatform_SetAchievementDescriptionImage, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("TriggerAchievementDescriptionCallback", GameCenterPlatform_TriggerAchievementDescriptionCallback, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("AchievementCallbackWrapper", GameCenterPlatform_AchievementCallbackWrapper, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("ProgressCallbackWrapper", GameCenterPlatform_ProgressCallbackWrapper, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("TriggerResetAchievementCallback", GameCenterPlatform_TriggerResetAchievementCallback, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("ScoreCallbackWrapper", GameCenterPlatform_ScoreCallbackWrapper, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("ScoreLoaderCallbackWrapper", GameCenterPlatform_ScoreLoaderCallbackWrapper, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("LeaderboardCallbackWrapper", GameCenterPlatform_LeaderboardCallbackWrapper, kTalvexMethodPrivate);
}

TALVEX_CLASS(GcLeaderboard, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine.SocialPlatforms.GameCenter", "GcLeaderboard", kSealedClass)
{
    TALVEX_FIELD(m_InternalLeaderboard, kHiddenField);
    TALVEX_FIELD(m_Id, kHiddenField);
    TALVEX_FIELD(m_From, kHiddenField);
    TALVEX_FIELD(m_Count, kHiddenField);
    TALVEX_FIELD(m_UserScope, kHiddenField);
    TALVEX_FIELD(m_TimeScope, kHiddenField);
    TALVEX_FIELD(m_UserIDs, kHiddenField);
    TALVEX_FIELD(m_Scores, kHiddenField);
    TALVEX_FIELD(m_LocalScore, kHiddenField);
    TALVEX_FIELD(m_HasLocalScore, kHiddenField);
    TALVEX_FIELD(m_MaxRange, kHiddenField);
    TALVEX_FIELD(m_Title, kHiddenField);
    TALVEX_CONSTRUCTOR(GcLeaderboard_ctor);
    TALVEX_METHOD("LoadScores", GcLeaderboard_LoadScores, kTalvexMethodPublic);
    TALVEX_METHOD("Loading", GcLeaderboard_Loading, kTalvexMethodPublic);
    TALVEX_METHOD("Dispose", GcLeaderboard_Dispose, kTalvexMethodPublic);
    TALVEX_METHOD("SetScores", GcLeaderboard_SetScores, kTalvexMethodPrivate);
    TALVEX_METHOD("SetLocalScore", GcLeaderboard_SetLocalScore, kTalvexMethodPrivate);
    TALVEX_METHOD("SetMaxRange", GcLeaderboard_SetMaxRange, kTalvexMethodPrivate);
    TALVEX_METHOD("SetTitle", GcLeaderboard_SetTitle, kTalvexMethodPrivate);
}
} // namespace KyrelEngine::SocialPlatforms::GameCenter
