/*
 * Lists the internal calls that managed game-centre code makes into the engine, as two list
 * macros: one for the platform class and one for the leaderboard. Each row hands a class token,
 * the full managed name, the method, its return type and its parameter types to whatever macro is
 * given as CALL. The same rows can therefore be expanded for different purposes, and
 * TALVEX_ICALL_DECLARE after each list is one such expansion.
 */
#pragma once
// The internal calls of the managed game-centre platform and its leaderboard, bound by
// platform/ios/services/GameCenterBindings.cpp and called by scripting/engine/GameCenter.h.
// Conventions as in Runtime/Talvex/Bindings/Calls/CoreCalls.h; managed enums travel as int32_t.
#include <cstdint>
#include "talvex/calls/TalvexCallLists.h"

// Each row but the last ends in a backslash, which joins the list into one macro; a row added
// without it cuts the list short. A line comment among the rows would swallow the rows after it,
// because lines are joined before comments are removed. No platform call takes an object, while
// the four leaderboard calls below all take a TalvexObject* first.
#define KYRELENGINE_GAMECENTERPLATFORM_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_GameCenterPlatform, "KyrelEngine.SocialPlatforms.GameCenter.GameCenterPlatform", Internal_Authenticate, void, ()) \
    CALL(KyrelEngine_GameCenterPlatform, "KyrelEngine.SocialPlatforms.GameCenter.GameCenterPlatform", Internal_Authenticated, bool, ()) \
    CALL(KyrelEngine_GameCenterPlatform, "KyrelEngine.SocialPlatforms.GameCenter.GameCenterPlatform", Internal_UserName, TalvexString*, ()) \
    CALL(KyrelEngine_GameCenterPlatform, "KyrelEngine.SocialPlatforms.GameCenter.GameCenterPlatform", Internal_UserID, TalvexString*, ()) \
    CALL(KyrelEngine_GameCenterPlatform, "KyrelEngine.SocialPlatforms.GameCenter.GameCenterPlatform", Internal_Underage, bool, ()) \
    CALL(KyrelEngine_GameCenterPlatform, "KyrelEngine.SocialPlatforms.GameCenter.GameCenterPlatform", Internal_UserImage, TalvexObject*, ()) \
    CALL(KyrelEngine_GameCenterPlatform, "KyrelEngine.SocialPlatforms.GameCenter.GameCenterPlatform", Internal_LoadFriends, void, ()) \
    CALL(KyrelEngine_GameCenterPlatform, "KyrelEngine.SocialPlatforms.GameCenter.GameCenterPlatform", Internal_LoadUsers, void, (TalvexArray*)) \
    CALL(KyrelEngine_GameCenterPlatform, "KyrelEngine.SocialPlatforms.GameCenter.GameCenterPlatform", Internal_LoadAchievementDescriptions, void, ()) \
    CALL(KyrelEngine_GameCenterPlatform, "KyrelEngine.SocialPlatforms.GameCenter.GameCenterPlatform", Internal_LoadAchievements, void, ()) \
    CALL(KyrelEngine_GameCenterPlatform, "KyrelEngine.SocialPlatforms.GameCenter.GameCenterPlatform", Internal_ReportProgress, void, (TalvexString*, double)) \
    CALL(KyrelEngine_GameCenterPlatform, "KyrelEngine.SocialPlatforms.GameCenter.GameCenterPlatform", Internal_ResetAllAchievements, void, ()) \
    CALL(KyrelEngine_GameCenterPlatform, "KyrelEngine.SocialPlatforms.GameCenter.GameCenterPlatform", Internal_ShowDefaultAchievementBanner, void, (bool)) \
    CALL(KyrelEngine_GameCenterPlatform, "KyrelEngine.SocialPlatforms.GameCenter.GameCenterPlatform", Internal_ReportScore, void, (int64_t, TalvexString*)) \
    CALL(KyrelEngine_GameCenterPlatform, "KyrelEngine.SocialPlatforms.GameCenter.GameCenterPlatform", Internal_LoadScores, void, (TalvexString*)) \
    CALL(KyrelEngine_GameCenterPlatform, "KyrelEngine.SocialPlatforms.GameCenter.GameCenterPlatform", Internal_ShowAchievementsUI, void, ()) \
    CALL(KyrelEngine_GameCenterPlatform, "KyrelEngine.SocialPlatforms.GameCenter.GameCenterPlatform", Internal_ShowLeaderboardUI, void, ()) \
    CALL(KyrelEngine_GameCenterPlatform, "KyrelEngine.SocialPlatforms.GameCenter.GameCenterPlatform", Internal_ShowSpecificLeaderboardUI, void, (TalvexString*, int32_t))
// The list goes in by its bare name, so a row added above is covered here without another edit.
// The managed name is a string that the C++ compiler cannot check, so return and parameter types
// have to be kept equal to the managed declaration by hand.
TALVEX_ICALL_DECLARE(KYRELENGINE_GAMECENTERPLATFORM_INTERNAL_CALLS)

#define KYRELENGINE_GCLEADERBOARD_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_GcLeaderboard, "KyrelEngine.SocialPlatforms.GameCenter.GcLeaderboard", Internal_LoadScores, void, (TalvexObject*, TalvexString*, int32_t, int32_t, int32_t, int32_t)) \
    CALL(KyrelEngine_GcLeaderboard, "KyrelEngine.SocialPlatforms.GameCenter.GcLeaderboard", Internal_LoadScoresWithUsers, void, (TalvexObject*, TalvexString*, int32_t, TalvexArray*)) \
    CALL(KyrelEngine_GcLeaderboard, "KyrelEngine.SocialPlatforms.GameCenter.GcLeaderboard", Loading, bool, (TalvexObject*)) \
    CALL(KyrelEngine_GcLeaderboard, "KyrelEngine.SocialPlatforms.GameCenter.GcLeaderboard", Dispose, void, (TalvexObject*))
TALVEX_ICALL_DECLARE(KYRELENGINE_GCLEADERBOARD_INTERNAL_CALLS)
