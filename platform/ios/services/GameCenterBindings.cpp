// The engine side of the managed game-centre platform: its internal calls, and the receiver
// that turns the platform's results into calls of the managed methods by name (static methods
// of GameCenterPlatform, instance methods of a GcLeaderboard). Main thread only.
#include <map>
#include <string>
#include <vector>
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Startup/InitCleanup.h"
#include "Runtime/Talvex/ScriptingInvocation.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "platform/ios/services/GameCenter.h"
#include "scripting/engine/GameCenter.h"

namespace
{
namespace GcManaged = KyrelEngine::SocialPlatforms::GameCenter;

// A leaderboard being loaded is kept alive by a handle from its load until its Dispose (the
// record holds the handle's number, never the object).
std::map<GameKitLeaderboard*, TalvexGCHandle> s_GameCenterLeaderboardHandles;

// The UTF-8 form is copied into the returned string while the converter's temporary still lives,
// so the caller gets text that does not depend on the managed string.
std::string GameCenterUtf8(TalvexString* text)
{
    // A null string is the empty one.
    return text != nullptr ? std::string(ScriptingStringToUtf8(text).c_str()) : std::string();
}

// Copies a managed string array for the kit calls. A null array gives an empty list, and a null
// element becomes an empty string rather than being skipped, so positions and count match the
// managed array.
std::vector<std::string> GameCenterStringList(TalvexArray* array)
{
    std::vector<std::string> list;
    if (array == nullptr)
        return list;
    auto* strings = static_cast<TalvexArrayOf<TalvexString*>*>(array);
    for (intptr_t i = 0; i < intptr_t(strings->length); ++i)
        list.push_back(GameCenterUtf8(TalvexArrayGet(strings, i)));
    return list;
}

// Unlike the other direction, absent and empty stay distinct here: an unset optional becomes a
// null managed string, while a set but empty one becomes an empty string. The text is passed as a
// C string, so it ends at its first zero byte.
TalvexString* GameCenterManagedText(const std::optional<std::string>& text)
{
    return text ? CreateScriptingString(text->c_str()) : nullptr;
}

TalvexObject* GameCenterManagedTexture(Texture2D* texture)
{
    return texture != nullptr ? ObjectToScriptingObject(texture) : nullptr;
}

// Builds the managed struct field by field, since the native one holds optional strings and the
// managed one string references. The 64-bit-wide value travels as two 32-bit halves; the low half
// is cast to unsigned to keep its bits, so a valueLow of -1 is stored from 4294967295 and carries
// no sign of its own.
GcManaged::GcScoreData GameCenterManagedScore(const GcScoreData& score)
{
    GcManaged::GcScoreData data{};
    data.m_Category = GameCenterManagedText(score.category);
    data.m_ValueLow = uint32_t(score.valueLow);
    data.m_ValueHigh = score.valueHigh;
    data.m_Date = score.date;
    data.m_FormattedValue = GameCenterManagedText(score.formattedValue);
    data.m_PlayerID = GameCenterManagedText(score.playerID);
    data.m_Rank = score.rank;
    return data;
}

// A null self is turned into a managed null-reference exception before any field is touched. The
// cast itself checks nothing, so the internal calls must be bound to methods of the leaderboard
// class only.
GcManaged::GcLeaderboard* GameCenterLeaderboard(TalvexObject* board)
{
    if (board == nullptr)
        TalvexRaiseNullReference();
    return static_cast<GcManaged::GcLeaderboard*>(board);
}

// Gives the address of the managed field, not its value, so that the native load and dispose can
// replace the record pointer in place. The address lies inside the managed object and is only good
// while that object is alive.
GameKitLeaderboard** GameCenterLeaderboardField(GcManaged::GcLeaderboard* board)
{
    return reinterpret_cast<GameKitLeaderboard**>(&board->m_InternalLeaderboard);
}

// Frees the handle kept for a record and erases its entry together, so a second release of the
// same record finds nothing and does not free the handle twice. A null record is simply not found,
// because null is not stored as a key.
void GameCenterReleaseLeaderboardHandle(GameKitLeaderboard* record)
{
    auto it = s_GameCenterLeaderboardHandles.find(record);
    if (it == s_GameCenterLeaderboardHandles.end())
        return;
    TalvexGCHandleFree(it->second);
    s_GameCenterLeaderboardHandles.erase(it);
}

// ---- Results: one call of a managed method -----------------------------------------------------
void GameCenterManagedReceiver(const GameCenterCall& call)
{
    ScriptingObjectPtr target = nullptr;
    ScriptingClassPtr klass = TalvexClassOf<GcManaged::GameCenterPlatform>();
    if (call.target != nullptr)
    {
        // The target is a handle number carried in a pointer-sized field, as made by
        // GameCenterHoldLeaderboard. It must be looked up through the handle and not dereferenced.
        target = TalvexGCHandleGetTarget(TalvexGCHandle(reinterpret_cast<uintptr_t>(call.target)));
        if (target == nullptr)
            return; // the leaderboard was disposed
        // An instance method is looked up on the object's own class; without a target the lookup
        // stays on the platform class and the object is null, which makes the call static.
        klass = target->klass;
    }
    ScriptingInvocation invocation(klass, call.method.c_str());
    // A name with no matching managed method drops the call silently, so renaming a managed
    // callback also means changing the name used on the native side.
    if (invocation.method.IsNull())
        return;
    invocation.object = target;

    // The arguments live until the call returns; the collector sees them on this stack.
    GcManaged::GcUserProfileData profile{};
    // These are declared outside the branches because the invocation is given their addresses; a
    // struct local to a branch would be gone before Invoke reads it.
    GcManaged::GcAchievementDescriptionData description{};
    GcManaged::GcScoreData score{};
    uint32_t unsignedValue = 0;
    // At most one payload is passed: the first one set in this order wins. The integer, if
    // present, follows it, so a call with a profile and hasInt invokes method(struct, int).
    if (call.profile)
    {
        profile.userName = GameCenterManagedText(call.profile->userName);
        profile.userID = GameCenterManagedText(call.profile->userID);
        profile.isFriend = call.profile->isFriend;
        profile.image = GameCenterManagedTexture(call.profile->image);
        invocation.AddStruct(&profile);
    }
    else if (call.description)
    {
        const GcAchievementDescriptionData& d = *call.description;
        description.m_Identifier = GameCenterManagedText(d.identifier);
        description.m_Title = GameCenterManagedText(d.title);
        description.m_Image = GameCenterManagedTexture(d.image);
        description.m_AchievedDescription = GameCenterManagedText(d.achievedDescription);
        description.m_UnachievedDescription = GameCenterManagedText(d.unachievedDescription);
        description.m_Hidden = d.hidden;
        description.m_Points = d.points;
        invocation.AddStruct(&description);
    }
    else if (call.texture != nullptr)
        invocation.AddObject(GameCenterManagedTexture(call.texture));
    else if (call.score)
    {
        score = GameCenterManagedScore(*call.score);
        invocation.AddStruct(&score);
    }
    else if (call.unsignedValue)
    {
        unsignedValue = *call.unsignedValue;
        invocation.AddStruct(&unsignedValue);
    }
    else if (call.text)
        invocation.AddString(call.text->c_str());
    else if (call.method == "AchievementCallbackWrapper")
    {
        // Lists are chosen by method name because an empty vector looks the same as an unset one.
        // With no achievements the managed method still receives an array of length 0 instead of
        // being called without its argument.
        auto* list = TalvexArrayNewOf<GcManaged::GcAchievementData>(intptr_t(call.achievements.size()));
        for (size_t i = 0; i < call.achievements.size(); ++i)
        {
            const GcAchievementData& a = call.achievements[i];
            GcManaged::GcAchievementData& e = TalvexArrayAt(list, intptr_t(i));
            e.m_Identifier = GameCenterManagedText(a.identifier);
            e.m_PercentCompleted = a.percentComplete;
            e.m_Completed = a.completed;
            e.m_Hidden = a.hidden;
            e.m_LastReportedDate = a.lastReportedDate;
        }
        invocation.AddObject(list);
    }
    else if (call.method == "ScoreLoaderCallbackWrapper" || call.method == "SetScores")
    {
        // Both score methods take the same array, and here too an empty result arrives as a
        // zero-length array. A new method taking a list must be added to these name tests, or its
        // list is left out of the call.
        auto* list = TalvexArrayNewOf<GcManaged::GcScoreData>(intptr_t(call.scores.size()));
        for (size_t i = 0; i < call.scores.size(); ++i)
            TalvexArrayAt(list, intptr_t(i)) = GameCenterManagedScore(call.scores[i]);
        invocation.AddObject(list);
    }
    // Added last, so the integer is the final managed parameter, or the only one when there is no
    // payload. The flag is tested rather than the value, so that 0 is passed as well.
    if (call.hasInt)
        invocation.AddInt(call.intValue);
    invocation.Invoke();
}

// ---- GameCenterPlatform ---------------------------------------------------------------------------
void KyrelEngine_GameCenterPlatform_Internal_Authenticate() { GameKitAuthenticate(); }
bool KyrelEngine_GameCenterPlatform_Internal_Authenticated() { return GameKitIsAuthenticated(); }
// The native name is returned by value; the temporary lasts to the end of the full expression,
// which is long enough for the managed string to be made from it.
TalvexString* KyrelEngine_GameCenterPlatform_Internal_UserName() { return CreateScriptingString(GameKitGetUserName().c_str()); }
TalvexString* KyrelEngine_GameCenterPlatform_Internal_UserID() { return CreateScriptingString(GameKitGetUserID().c_str()); }
bool KyrelEngine_GameCenterPlatform_Internal_Underage() { return GameKitIsUnderage(); }
TalvexObject* KyrelEngine_GameCenterPlatform_Internal_UserImage() { return GameCenterManagedTexture(GameKitGetUserImage()); }
void KyrelEngine_GameCenterPlatform_Internal_LoadFriends() { GameKitLoadFriends(); }
// A null array from managed code asks for an empty list of users.
void KyrelEngine_GameCenterPlatform_Internal_LoadUsers(TalvexArray* userIDs) { GameKitLoadUsers(GameCenterStringList(userIDs)); }
void KyrelEngine_GameCenterPlatform_Internal_LoadAchievementDescriptions() { GameKitLoadAchievementDescriptions(); }
void KyrelEngine_GameCenterPlatform_Internal_LoadAchievements() { GameKitLoadAchievements(); }
void KyrelEngine_GameCenterPlatform_Internal_ReportProgress(TalvexString* identifier, double progress)
{
    GameKitReportProgress(GameCenterUtf8(identifier), progress);
}
void KyrelEngine_GameCenterPlatform_Internal_ResetAllAchievements() { GameKitResetAllAchievements(); }
void KyrelEngine_GameCenterPlatform_Internal_ShowDefaultAchievementBanner(bool show) { GameKitSetShowDefaultAchievementBanner(show); }
void KyrelEngine_GameCenterPlatform_Internal_ReportScore(int64_t score, TalvexString* category) { GameKitReportScore(score, GameCenterUtf8(category)); }
void KyrelEngine_GameCenterPlatform_Internal_LoadScores(TalvexString* category) { GameKitLoadScores(GameCenterUtf8(category)); }
void KyrelEngine_GameCenterPlatform_Internal_ShowAchievementsUI() { GameKitShowAchievementsUI(); }
void KyrelEngine_GameCenterPlatform_Internal_ShowLeaderboardUI() { GameKitShowLeaderboardUI(); }
// A null category reaches the native call as an empty string and still takes this path with its
// time scope; opening the screen without a category is the separate call above.
void KyrelEngine_GameCenterPlatform_Internal_ShowSpecificLeaderboardUI(TalvexString* category, int32_t timeScope)
{
    GameKitShowSpecificLeaderboardUI(GameCenterUtf8(category), timeScope);
}

// ---- GcLeaderboard -------------------------------------------------------------------------------
// A handle for the leaderboard, the earlier record's handle released (the load releases that
// record).
void* GameCenterHoldLeaderboard(GcManaged::GcLeaderboard* board)
{
    // The old handle must go before the load, because the map is keyed by the record pointer and
    // the load replaces that pointer in the field.
    GameCenterReleaseLeaderboardHandle(*GameCenterLeaderboardField(board));
    return reinterpret_cast<void*>(uintptr_t(TalvexGCHandleNew(board, false)));
}

// Second half of the handle's life, run once the load has put its record in the field. If the
// field is null there is no record to dispose later, so the handle is freed at once; otherwise it
// would keep the leaderboard alive for good.
void GameCenterKeepLeaderboardHandle(GcManaged::GcLeaderboard* board, void* handle)
{
    // Any earlier entry of this leaderboard was erased when the new handle was made, so the
    // assignment does not overwrite a live handle even if the new record reuses the old address.
    if (GameKitLeaderboard* record = *GameCenterLeaderboardField(board))
        s_GameCenterLeaderboardHandles[record] = TalvexGCHandle(reinterpret_cast<uintptr_t>(handle));
    else
        TalvexGCHandleFree(TalvexGCHandle(reinterpret_cast<uintptr_t>(handle)));
}

// The order is hold, load, keep: the load needs the handle as its target, but the record that keys
// the handle exists only afterwards. On a second load with record A in the field, A's handle is
// freed, a new handle is made, the load replaces A by B, and the new handle is filed under B.
void KyrelEngine_GcLeaderboard_Internal_LoadScores(TalvexObject* self, TalvexString* category, int32_t from, int32_t count, int32_t playerScope,
                                                   int32_t timeScope)
{
    GcManaged::GcLeaderboard* board = GameCenterLeaderboard(self);
    void* handle = GameCenterHoldLeaderboard(board);
    GcLeaderboardLoadScores(handle, GameCenterLeaderboardField(board), GameCenterUtf8(category), from, count, playerScope, timeScope);
    GameCenterKeepLeaderboardHandle(board, handle);
}

// Follows the same hold, load, keep order as the load by range, with the user list copied out of
// the managed array before the native call.
void KyrelEngine_GcLeaderboard_Internal_LoadScoresWithUsers(TalvexObject* self, TalvexString* category, int32_t timeScope, TalvexArray* userIDs)
{
    GcManaged::GcLeaderboard* board = GameCenterLeaderboard(self);
    void* handle = GameCenterHoldLeaderboard(board);
    GcLeaderboardLoadScoresWithUsers(handle, GameCenterLeaderboardField(board), GameCenterUtf8(category), timeScope, GameCenterStringList(userIDs));
    GameCenterKeepLeaderboardHandle(board, handle);
}

// Passes on whatever the field holds, including null when there is no record.
bool KyrelEngine_GcLeaderboard_Loading(TalvexObject* self)
{
    return GcLeaderboardLoading(*GameCenterLeaderboardField(GameCenterLeaderboard(self)));
}

void KyrelEngine_GcLeaderboard_Dispose(TalvexObject* self)
{
    GameKitLeaderboard** field = GameCenterLeaderboardField(GameCenterLeaderboard(self));
    // Released while the field still holds the record, which is the key to its handle; the dispose
    // that follows takes the field's address and may change it.
    GameCenterReleaseLeaderboardHandle(*field);
    GcLeaderboardDispose(field);
}

TALVEX_ICALL_BIND(KYRELENGINE_GAMECENTERPLATFORM_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_GCLEADERBOARD_INTERNAL_CALLS)

void RegisterGameCenterInternalCalls()
{
    TalvexRegisterCallList(TALVEX_ICALL_BOUND(KYRELENGINE_GAMECENTERPLATFORM_INTERNAL_CALLS));
    TalvexRegisterCallList(TALVEX_ICALL_BOUND(KYRELENGINE_GCLEADERBOARD_INTERNAL_CALLS));
    // Installed along with the calls, since results are dropped while there is no receiver.
    SetGameCenterReceiver(&GameCenterManagedReceiver);
}

void UnregisterGameCenterReceiver()
{
    // Taken out before the handles are forgotten, so a late result is dropped instead of being
    // invoked in a runtime that is shutting down.
    SetGameCenterReceiver(nullptr);
    // The runtime's clean-up drops the handles of leaderboards never disposed; the collector
    // may be gone by now, so they are only forgotten here.
    s_GameCenterLeaderboardHandles.clear();
}

// Constructing this static object hands both functions to the engine's start-up and clean-up, so
// nothing in the file calls them directly.
InitCleanupToken s_GameCenterCalls(RegisterGameCenterInternalCalls, UnregisterGameCenterReceiver);
} // namespace

// Stands outside the unnamed namespace because the receiver itself cannot be named from other
// files. It sets only the receiver and leaves the registered internal calls alone, so it can be
// called repeatedly.
void UseManagedGameCenterReceiver()
{
    SetGameCenterReceiver(&GameCenterManagedReceiver);
}
