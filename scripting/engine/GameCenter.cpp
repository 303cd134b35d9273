// The managed game-centre platform: requests go to the engine through the internal calls;
// results come back by name and are kept in the statics, then the request's delegate hears
// whether it succeeded.
#include "scripting/engine/GameCenter.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/corlib/String.h"

namespace KyrelEngine::SocialPlatforms::GameCenter
{
// Keeps one shared set of statics between script requests and engine answers. A request stores its
// delegate in a slot there before calling the engine; a list answer then arrives as a clear with
// the count, a set for each index, perhaps images, and finally a trigger that calls the delegate.
// Lists are held twice, as the engine's raw records and as converted social-platform objects. The
// instance overloads that load or report data check sign-in first and answer at once when it
// fails. Leaderboard loads go through a loader object that copies what arrives to the script's own
// board. The class records at the end tie managed names to these functions.
GameCenterPlatformStatics* GameCenterPlatform_Statics()
{
    return TalvexStaticsOf<GameCenterPlatformStatics, GameCenterPlatform>();
}

namespace
{
namespace GcPlatformCalls = TalvexICall::KyrelEngine_GameCenterPlatform;
namespace GcLeaderboardCalls = TalvexICall::KyrelEngine_GcLeaderboard;

// Passes the pointer through so the check can sit inside an expression. The callers use it on
// first access, and after that they may dereference self directly.
GcLeaderboard* GcLeaderboardSelf(GcLeaderboard* self)
{
    if (self == nullptr)
        TalvexRaiseNullReference();
    return self;
}

// A request's delegate hears its outcome; none set: nobody listens.
void GameCenterAnswer(TalvexAction1<bool>* callback, bool success)
{
    // With no delegate set the answer ends here without error, so a request may be made with a
    // null callback. AnswerNow treats a null differently.
    if (callback != nullptr)
        TalvexAction_Invoke(callback, success);
}

// An element the engine names by index; one outside the list is dropped (the list was
// replaced by a newer load).
template<typename E>
E* GameCenterElement(TalvexArrayOf<E>* list, int32_t index)
{
    // The length is cast to signed so that it compares with the signed index; negative values are
    // already ruled out by then. The list is null until the first clear call creates it.
    if (list == nullptr || index < 0 || index >= int32_t(list->length))
        return nullptr;
    // This points into the array's own storage, so writing through it changes the kept list. The
    // setters use it at once, before another clear can put a new array in the static.
    return &TalvexArrayAt(list, index);
}

// ---- The social-platform records as the answers arrive -----------------------------------------
// Kept while the next answer has as many elements: a second load of the same size overwrites
// the first one's array, which a script may still hold.
template<typename E>
void SafeClearArray(TalvexArrayOf<E*>*& array, int32_t size)
{
    // With three elements held, a size of 3 keeps the array and its old entries until each is
    // overwritten, while 4 allocates a new one. A size of -1 never equals a length, so it gives a
    // new empty array.
    if (array == nullptr || int32_t(array->length) != size)
        array = TalvexArrayNewOf<E*>(size < 0 ? 0 : size);
}

// Converts one raw record and stores the profile at its index. The conversion runs after the range
// check, so a dropped record creates no profile.
void AddToArray(GcUserProfileData* data, TalvexArrayOf<Impl::UserProfile*>* array, int32_t number)
{
    // A list of two accepts 0 and 1; an index of 2, a negative one or a missing list is logged and
    // dropped without raising.
    if (array == nullptr || number < 0 || number >= int32_t(array->length))
    {
        Debug_Log(TalvexStringNew("Game centre: a player record past the end of the list was dropped."));
        return;
    }
    TalvexArraySet(array, number, GcUserProfileData_ToUserProfile(data));
}

// Gives an image to a profile that is already in the list. The record has to be set before its
// image, because the image is attached to the stored object and not kept for later.
void SafeSetUserImage(TalvexArrayOf<Impl::UserProfile*>* array, TalvexObject* texture, int32_t number)
{
    if (array == nullptr || number < 0 || number >= int32_t(array->length))
    {
        Debug_Log(TalvexStringNew("Game centre: a player image came for no player in the list."));
        Debug_Log(TalvexStringNew("Game centre: the image is dropped."));
        return;
    }
    // An index inside the list can still hold null when the list was announced but this player's
    // record has not been set. That case raises, unlike an index outside the list, which is only
    // logged.
    Impl::UserProfile* profile = TalvexArrayGet(array, number);
    if (profile == nullptr)
        TalvexRaiseNullReference();
    // The static_cast makes no check at run time, so the engine has to pass a Texture2D or null
    // here.
    Impl::UserProfile_SetImage(profile, static_cast<Texture2D*>(texture));
}

// The counterpart of GameCenterAnswer for delegates that take the records themselves. The delegate
// receives the array it is given, not a copy, so a cached list handed out here is the same object
// the statics hold.
template<typename E>
void AnswerWith(TalvexAction1<TalvexArrayOf<E*>*>* callback, TalvexArrayOf<E*>* records)
{
    if (callback != nullptr)
        TalvexAction_Invoke(callback, records);
}

// Every element converted, in order; a null array raises.
template<typename Record, typename Data, typename Convert>
TalvexArrayOf<Record*>* Converted(TalvexArrayOf<Data>* data, Convert convert)
{
    if (data == nullptr)
        TalvexRaiseNullReference();
    // The result has the same length as the input, so an empty answer becomes an empty array and
    // not null. Each call builds new objects, and nothing converted here is shared with an earlier
    // answer.
    TalvexArrayOf<Record*>* records = TalvexArrayNewOf<Record*>(intptr_t(data->length));
    for (intptr_t i = 0; i < intptr_t(data->length); ++i)
        TalvexArraySet(records, i, convert(&TalvexArrayAt(data, i)));
    return records;
}

// ---- Results from the engine ----------------------------------------------------------------
void GameCenterPlatform_AuthenticateCallbackWrapper(int32_t result)
{
    // Only a result of 1 counts as success.
    GameCenterPlatformStatics* statics = GameCenterPlatform_Statics();
    // Without a delegate the local user is not refreshed here. GameCenterPlatform_get_localUser
    // makes up for it by filling the user in while it still has the placeholder id.
    if (statics->s_AuthenticateCallback == nullptr)
        return;
    // The user is refreshed before the delegate runs, so a script that reads the local user inside
    // its callback sees the new name, id and sign-in flag. If no script has asked for the user yet
    // there is nothing to refresh, and PopulateLocalUser would raise on null.
    if (statics->m_LocalUser != nullptr)
        GameCenterPlatform_PopulateLocalUser();
    GameCenterAnswer(statics->s_AuthenticateCallback, result == 1);
}
// Reports the outcome alone and leaves the friend lists as they are. The trigger function further
// down also hands the list to the local user.
void GameCenterPlatform_FriendsCallbackWrapper(int32_t result) { GameCenterAnswer(GameCenterPlatform_Statics()->s_FriendsCallback, result == 1); }
// Starts a friends answer and must come before the records, since the setters drop any index
// outside the arrays sized here.
void GameCenterPlatform_ClearFriends(int32_t count)
{
    // The raw list is new for every answer, so no old record survives in it, whereas the profile
    // array below may be reused. A negative count is treated as zero.
    GameCenterPlatform_Statics()->s_Friends = TalvexArrayNewOf<GcUserProfileData>(count < 0 ? 0 : count);
    SafeClearArray(GameCenterPlatform_Statics()->s_friends, count);
}
// Stores the record twice, raw and as a profile. The raw write ignores a bad index quietly and
// AddToArray logs it, so one stray record gives one message.
void GameCenterPlatform_SetFriends(GcUserProfileData data, int32_t index)
{
    if (GcUserProfileData* slot = GameCenterElement(GameCenterPlatform_Statics()->s_Friends, index))
        *slot = data;
    AddToArray(&data, GameCenterPlatform_Statics()->s_friends, index);
}
// Updates the image in both forms. The profile was built when the record arrived and does not
// follow later changes to the raw slot, so it needs its own update.
void GameCenterPlatform_SetFriendImage(TalvexObject* image, int32_t index)
{
    if (GcUserProfileData* slot = GameCenterElement(GameCenterPlatform_Statics()->s_Friends, index))
        slot->image = image;
    SafeSetUserImage(GameCenterPlatform_Statics()->s_friends, image, index);
}
// Ends a friends answer. The list goes to the local user first, so the delegate can already read
// the friends from there.
void GameCenterPlatform_TriggerFriendsCallbackWrapper(int32_t result)
{
    GameCenterPlatformStatics* statics = GameCenterPlatform_Statics();
    // The hand-over does not depend on the result: the current array is passed on for any code,
    // and only the delegate learns whether it was 1. Without a local user the friends stay in the
    // statics alone.
    if (statics->s_friends != nullptr && statics->m_LocalUser != nullptr)
        Impl::LocalUser_SetFriends(statics->m_LocalUser, statics->s_friends);
    GameCenterAnswer(statics->s_FriendsCallback, result == 1);
}
// Opens a users answer in the same way as ClearFriends does for friends, on a separate pair of
// arrays, so the two kinds of answer can overlap without mixing.
void GameCenterPlatform_ClearUsers(int32_t count)
{
    GameCenterPlatform_Statics()->s_Users = TalvexArrayNewOf<GcUserProfileData>(count < 0 ? 0 : count);
    SafeClearArray(GameCenterPlatform_Statics()->s_users, count);
}
// The record is passed by value, so the raw slot gets its own copy and the profile is converted
// from the parameter, even if the raw write was skipped.
void GameCenterPlatform_SetUser(GcUserProfileData data, int32_t index)
{
    if (GcUserProfileData* slot = GameCenterElement(GameCenterPlatform_Statics()->s_Users, index))
        *slot = data;
    AddToArray(&data, GameCenterPlatform_Statics()->s_users, index);
}
// Must follow SetUser for the same index: a profile entry that is still null makes
// SafeSetUserImage raise.
void GameCenterPlatform_SetUserImage(TalvexObject* image, int32_t index)
{
    if (GcUserProfileData* slot = GameCenterElement(GameCenterPlatform_Statics()->s_Users, index))
        slot->image = image;
    SafeSetUserImage(GameCenterPlatform_Statics()->s_users, image, index);
}
// Ends a users answer. No result code arrives, so the bool delegate always hears true, and it runs
// before the delegate that takes the profiles. The two slots are filled by different LoadUsers
// overloads, and one answer serves both.
void GameCenterPlatform_TriggerUsersCallbackWrapper()
{
    GameCenterAnswer(GameCenterPlatform_Statics()->s_UsersCallback, true);
    AnswerWith(GameCenterPlatform_Statics()->s_UsersLoaded, GameCenterPlatform_Statics()->s_users);
}
// Sizes both description lists for the answer that follows. The converted cache is kept when the
// count is unchanged, so it may hold the previous descriptions until they are overwritten.
void GameCenterPlatform_ClearAchievementDescriptions(int32_t count)
{
    GameCenterPlatform_Statics()->s_AchievementDescriptions = TalvexArrayNewOf<GcAchievementDescriptionData>(count < 0 ? 0 : count);
    SafeClearArray(GameCenterPlatform_Statics()->s_adCache, count);
}
// Writes the raw record and the converted description. The two writes differ on a bad index: the
// raw one is skipped quietly, the converted one is not range-checked here.
void GameCenterPlatform_SetAchievementDescription(GcAchievementDescriptionData data, int32_t index)
{
    if (GcAchievementDescriptionData* slot = GameCenterElement(GameCenterPlatform_Statics()->s_AchievementDescriptions, index))
        *slot = data;
    // Past the end raises: the engine names only the indices of the list it announced.
    if (TalvexArrayOf<Impl::AchievementDescription*>* cache = GameCenterPlatform_Statics()->s_adCache)
        TalvexArraySet(cache, index, GcAchievementDescriptionData_ToAchievementDescription(&data));
}
// Attaches an image to a description that has already been set, in the raw record and in the
// converted object alike.
void GameCenterPlatform_SetAchievementDescriptionImage(TalvexObject* image, int32_t index)
{
    if (GcAchievementDescriptionData* slot = GameCenterElement(GameCenterPlatform_Statics()->s_AchievementDescriptions, index))
        slot->m_Image = image;
    TalvexArrayOf<Impl::AchievementDescription*>* cache = GameCenterPlatform_Statics()->s_adCache;
    // The raw slot was already checked by GameCenterElement; the cache is a separate array and
    // gets its own check. A stray image is logged and dropped.
    if (cache == nullptr || index < 0 || index >= int32_t(cache->length))
    {
        Debug_Log(TalvexStringNew("Game centre: an achievement image came for no achievement in the list."));
        return;
    }
    // Null means the list was announced but this description has not been set, so its image came
    // too early and raises.
    Impl::AchievementDescription* description = TalvexArrayGet(cache, index);
    if (description == nullptr)
        TalvexRaiseNullReference();
    Impl::AchievementDescription_SetImage(description, static_cast<Texture2D*>(image));
}
void GameCenterPlatform_TriggerAchievementDescriptionCallback()
{
    GameCenterPlatformStatics* statics = GameCenterPlatform_Statics();
    // Success here means that a raw list exists, which is so once ClearAchievementDescriptions has
    // run. A list of zero descriptions therefore still counts as success.
    GameCenterAnswer(statics->s_AchievementDescriptionLoaderCallback, statics->s_AchievementDescriptions != nullptr);
    if (statics->s_AchievementDescriptionsLoaded == nullptr || statics->s_adCache == nullptr)
        return;
    // An empty list is only worth a message; the delegate is still called with the empty array, so
    // a waiting script gets its answer.
    if (statics->s_adCache->length == 0)
        Debug_Log(TalvexStringNew("Game centre: no achievement descriptions were returned."));
    // The script receives the cache itself. A later answer of the same size writes into that same
    // array.
    AnswerWith(statics->s_AchievementDescriptionsLoaded, statics->s_adCache);
}
// Achievements come as one complete array, with no clear and set steps, so a single call both
// stores and announces them.
void GameCenterPlatform_AchievementCallbackWrapper(TalvexArrayOf<GcAchievementData>* achievements)
{
    // Stored before either delegate runs, so the kept records are already the new ones during the
    // callbacks.
    GameCenterPlatform_Statics()->s_Achievements = achievements;
    GameCenterAnswer(GameCenterPlatform_Statics()->s_AchievementLoaderCallback, true);
    // The conversion is done only when someone wants the objects. By then the bool delegate has
    // already heard true, so a null array raises only after that, and only if this slot is set.
    if (auto* callback = GameCenterPlatform_Statics()->s_AchievementsLoaded)
    {
        // Null is tested before the length is read; a null array passes this step and raises in
        // Converted.
        if (achievements != nullptr && achievements->length == 0)
            Debug_Log(TalvexStringNew("Game centre: no achievements were returned."));
        AnswerWith(callback, Converted<Impl::Achievement>(achievements, &GcAchievementData_ToAchievement));
    }
}
// Reports, resets and scores carry no data back, so their answers are just a code: 1 gives true,
// and 0, 2 or anything else gives false.
void GameCenterPlatform_ProgressCallbackWrapper(int32_t result) { GameCenterAnswer(GameCenterPlatform_Statics()->s_ProgressCallback, result == 1); }
void GameCenterPlatform_TriggerResetAchievementCallback(int32_t result) { GameCenterAnswer(GameCenterPlatform_Statics()->s_ResetAchievements, result == 1); }
void GameCenterPlatform_ScoreCallbackWrapper(int32_t result) { GameCenterAnswer(GameCenterPlatform_Statics()->s_ScoreCallback, result == 1); }
// Works like the achievement answer: store the raw scores, tell the bool delegate, then convert
// for the delegate that takes score objects. Scores for a leaderboard object do not come this way
// but through GcLeaderboard_SetScores.
void GameCenterPlatform_ScoreLoaderCallbackWrapper(TalvexArrayOf<GcScoreData>* scores)
{
    GameCenterPlatform_Statics()->s_Scores = scores;
    GameCenterAnswer(GameCenterPlatform_Statics()->s_ScoreLoaderCallback, true);
    if (auto* callback = GameCenterPlatform_Statics()->s_ScoresLoaded)
        AnswerWith(callback, Converted<Impl::Score>(scores, &GcScoreData_ToScore));
}
// Tells only the outcome of a leaderboard load. The scores, local score, range and title reach the
// loader through the four setters below.
void GameCenterPlatform_LeaderboardCallbackWrapper(int32_t result) { GameCenterAnswer(GameCenterPlatform_Statics()->s_LeaderboardCallback, result == 1); }

// What arrives is kept here and, for a load of a script's leaderboard, handed on to it.
void GcLeaderboard_SetScores(GcLeaderboard* self, TalvexArrayOf<GcScoreData>* scores)
{
    // The null check happens inside this expression, before anything is written. The raw scores
    // are then kept whether or not a script's board is attached.
    GcLeaderboardSelf(self)->m_Scores = scores;
    if (self->m_GenericLeaderboard != nullptr)
        Impl::Leaderboard_SetScores(self->m_GenericLeaderboard, Converted<Impl::Score>(scores, &GcScoreData_ToScore));
}
// The record is a value and cannot be null, so the flag set here is what tells a received local
// score from an empty one. GcLeaderboard_LoadScores clears that flag.
void GcLeaderboard_SetLocalScore(GcLeaderboard* self, GcScoreData score)
{
    GcLeaderboardSelf(self)->m_LocalScore = score;
    self->m_HasLocalScore = true;
    if (self->m_GenericLeaderboard != nullptr)
        Impl::Leaderboard_SetLocalUserScore(self->m_GenericLeaderboard, GcScoreData_ToScore(&score));
}
// Kept on the loader and copied to the script's board if there is one. A loader built from an id
// alone has no board, and the value stays here.
void GcLeaderboard_SetMaxRange(GcLeaderboard* self, uint32_t maxRange)
{
    GcLeaderboardSelf(self)->m_MaxRange = maxRange;
    if (self->m_GenericLeaderboard != nullptr)
        Impl::Leaderboard_SetMaxRange(self->m_GenericLeaderboard, maxRange);
}
// The loader and the script's board are given the same string object.
void GcLeaderboard_SetTitle(GcLeaderboard* self, TalvexString* title)
{
    GcLeaderboardSelf(self)->m_Title = title;
    if (self->m_GenericLeaderboard != nullptr)
        Impl::Leaderboard_SetTitle(self->m_GenericLeaderboard, title);
}
} // namespace

// ---- Requests ------------------------------------------------------------------------------------
void GameCenterPlatform_Authenticate(TalvexAction1<bool>* callback)
{
    // The slot is filled before the engine is called, so an answer that comes during the call
    // finds this delegate. There is one slot per kind of request: a second call before the answer
    // replaces the first delegate, and both answers then go to the newer one.
    GameCenterPlatform_Statics()->s_AuthenticateCallback = callback;
    GcPlatformCalls::Internal_Authenticate();
}
// This getter and the four after it ask the engine on every call. They do not read the cached
// local user, which holds the values of its last refresh.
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
// Fills the slot for the bool delegate; the instance overload fills s_UsersLoaded instead. Both
// send the same engine request, and TriggerUsersCallbackWrapper looks at both slots.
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
// This static form does not check sign-in, so the request goes to the engine in any case and the
// outcome is heard through the delegate. The same holds for the other static requests.
void GameCenterPlatform_LoadAchievements(TalvexAction1<bool>* callback)
{
    GameCenterPlatform_Statics()->s_AchievementLoaderCallback = callback;
    GcPlatformCalls::Internal_LoadAchievements();
}
// Also the second half of the instance overload, which calls it once sign-in has been confirmed.
// The progress value is passed on unchanged.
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
// A setting, not a request: no delegate is stored and no answer is awaited.
void GameCenterPlatform_ShowDefaultAchievementCompletionBanner(bool value) { GcPlatformCalls::Internal_ShowDefaultAchievementBanner(value); }
void GameCenterPlatform_ReportScore(int64_t score, TalvexString* board, TalvexAction1<bool>* callback)
{
    GameCenterPlatform_Statics()->s_ScoreCallback = callback;
    GcPlatformCalls::Internal_ReportScore(score, board);
}
// Loads by category name and answers with a bool; the raw scores are left in s_Scores. The
// overload for a Leaderboard object uses a loader and a different delegate slot.
void GameCenterPlatform_LoadScores(TalvexString* category, TalvexAction1<bool>* callback)
{
    GameCenterPlatform_Statics()->s_ScoreLoaderCallback = callback;
    GcPlatformCalls::Internal_LoadScores(category);
}
// The three UI calls pass straight through, with no sign-in check and no delegate, so the caller
// gets no word of whether anything was shown.
void GameCenterPlatform_ShowAchievementsUI() { GcPlatformCalls::Internal_ShowAchievementsUI(); }
void GameCenterPlatform_ShowLeaderboardUI() { GcPlatformCalls::Internal_ShowLeaderboardUI(); }
void GameCenterPlatform_ShowSpecificLeaderboardUI(TalvexString* id, int32_t timeScope) { GcPlatformCalls::Internal_ShowSpecificLeaderboardUI(id, timeScope); }

void GcLeaderboard_ctor(GcLeaderboard* self, TalvexString* id)
{
    // Default request: ten scores starting from rank 1. The user scope is not set here.
    GcLeaderboardSelf(self)->m_Id = id;
    self->m_From = 1;
    self->m_Count = 10;
    self->m_TimeScope = 2; // all time
}
// Loads with the loader's own settings. Earlier scores are dropped first, so until the answer
// comes m_Scores is null and the local score is marked as absent; the title and maximum range keep
// their old values.
void GcLeaderboard_LoadScores(GcLeaderboard* self, TalvexAction1<bool>* callback)
{
    // The check stands alone because the statics are written next: a null self raises before the
    // delegate slot is changed.
    GcLeaderboardSelf(self);
    GameCenterPlatform_Statics()->s_LeaderboardCallback = callback;
    self->m_Scores = nullptr;
    self->m_HasLocalScore = false;
    // Any non-null array selects the load by users, even an empty one.
    // GameCenterPlatform_LoadScores for a board differs, since it treats an empty filter as none.
    if (self->m_UserIDs != nullptr)
        GcLeaderboardCalls::Internal_LoadScoresWithUsers(self, self->m_Id, self->m_TimeScope, self->m_UserIDs);
    else
        GcLeaderboardCalls::Internal_LoadScores(self, self->m_Id, self->m_From, self->m_Count, self->m_UserScope, self->m_TimeScope);
}
// The state is asked of the engine each time; the loader keeps no loading flag of its own.
bool GcLeaderboard_Loading(GcLeaderboard* self) { return GcLeaderboardCalls::Loading(GcLeaderboardSelf(self)); }
void GcLeaderboard_Dispose(GcLeaderboard* self) { GcLeaderboardCalls::Dispose(GcLeaderboardSelf(self)); }


// ---- The engine's records as the social platform's ----------------------------------------------
namespace
{
// Seconds since 1970-01-01 00:00:00, as the engine counts its dates.
TalvexDateTime FromUnixSeconds(int32_t seconds)
{
    // For example, 0 gives the epoch itself and 86400 gives 1970-01-02 00:00:00. The signed 32-bit
    // count reaches to 2038-01-19 03:14:07, and negative counts give dates before 1970.
    TalvexDateTime epoch = TalvexDateTime_New(1970, 1, 1, 0, 0, 0, 0);
    return TalvexDateTime_AddSeconds(&epoch, double(seconds));
}
} // namespace

// Every profile starts as offline, because the state is a constant here and not read from the
// record. The image is whatever the record holds at this moment; a later one is put on the profile
// by SafeSetUserImage.
Impl::UserProfile* GcUserProfileData_ToUserProfile(GcUserProfileData* self)
{
    return Impl::UserProfile_New(self->userName, self->userID, self->isFriend == 1, UserState_Offline, static_cast<Texture2D*>(self->image));
}

// Turns the engine's integer hidden flag into a bool, where any value but zero means hidden. The
// image may be replaced afterwards by SetAchievementDescriptionImage.
Impl::AchievementDescription* GcAchievementDescriptionData_ToAchievementDescription(GcAchievementDescriptionData* self)
{
    return Impl::AchievementDescription_New(self->m_Identifier, self->m_Title, static_cast<Texture2D*>(self->m_Image), self->m_AchievedDescription,
                                            self->m_UnachievedDescription, self->m_Hidden != 0, self->m_Points);
}

// Any non-zero flag counts as true here, unlike the friend flag of a user record, which must be
// exactly 1. The date arrives as whole seconds and is turned into a date-time.
Impl::Achievement* GcAchievementData_ToAchievement(GcAchievementData* self)
{
    return Impl::Achievement_New(self->m_Identifier, self->m_PercentCompleted, self->m_Completed != 0, self->m_Hidden != 0,
                                 FromUnixSeconds(self->m_LastReportedDate));
}

// The low half counts as unsigned: all ones and a zero high half is 4294967295.
Impl::Score* GcScoreData_ToScore(GcScoreData* self)
{
    // Casting the low half to uint32_t first stops sign extension, which would fill the high half
    // with ones. A high half of 1 with a low half of 0 gives 4294967296, and both halves -1 give
    // -1. The shift is done on an unsigned value and binds tighter than the OR.
    const int64_t value = int64_t(uint64_t(uint32_t(self->m_ValueHigh)) << 32 | uint64_t(uint32_t(self->m_ValueLow)));
    return Impl::Score_New(self->m_Category, value, self->m_PlayerID, FromUnixSeconds(self->m_Date), self->m_FormattedValue, self->m_Rank);
}

// ---- As an ISocialPlatform ------------------------------------------------------------------------
GameCenterPlatform* GameCenterPlatform_New()
{
    // Only allocates: the registered default constructor is empty, so there is nothing more to
    // run.
    return TalvexNew<GameCenterPlatform>(TalvexClassOf<GameCenterPlatform>());
}

// Copies the engine's current answers onto the existing user object, so scripts that already hold
// that object see the change. It does not create the user; the callers make sure there is one, and
// a null raises.
void GameCenterPlatform_PopulateLocalUser()
{
    Impl::LocalUser* user = GameCenterPlatform_Statics()->m_LocalUser;
    if (user == nullptr)
        TalvexRaiseNullReference();
    Impl::LocalUser_SetAuthenticated(user, GcPlatformCalls::Internal_Authenticated());
    Impl::UserProfile_SetUserName(user, GcPlatformCalls::Internal_UserName());
    Impl::UserProfile_SetUserID(user, GcPlatformCalls::Internal_UserID());
    Impl::LocalUser_SetUnderage(user, GcPlatformCalls::Internal_Underage());
    Impl::UserProfile_SetImage(user, static_cast<Texture2D*>(GcPlatformCalls::Internal_UserImage()));
}

// Creates the single local user on first use and returns the same object afterwards. The platform
// argument is ignored, because the user lives in the statics and is shared by all instances.
Impl::LocalUser* GameCenterPlatform_get_localUser(GameCenterPlatform*)
{
    GameCenterPlatformStatics* statics = GameCenterPlatform_Statics();
    if (statics->m_LocalUser == nullptr)
        statics->m_LocalUser = Impl::LocalUser_New();
    // The engine is asked first, so the ids are compared only when a player is signed in. Once the
    // placeholder id has been replaced this condition fails, and later refreshes come from the
    // authentication answer.
    if (GcPlatformCalls::Internal_Authenticated() &&
        TalvexString_op_Equality(Impl::UserProfile_get_id(statics->m_LocalUser), TalvexStringNew(Impl::kPlaceholderUserID)))
        GameCenterPlatform_PopulateLocalUser();
    return statics->m_LocalUser;
}

// The gate for the instance requests. It reads the flag stored on the local user, fetching the
// user first so that a player signed in earlier is filled in before the test. Each failed check
// writes a log message.
bool GameCenterPlatform_VerifyAuthentication(GameCenterPlatform* self)
{
    if (Impl::LocalUser_get_authenticated(GameCenterPlatform_get_localUser(self)))
        return true;
    Debug_Log(TalvexStringNew("Game centre: the local player is not signed in."));
    return false;
}

// The user argument is ignored, since the engine has one local player. The call with a single
// argument selects the static overload, so this does not call itself.
void GameCenterPlatform_Authenticate(GameCenterPlatform*, Impl::LocalUser*, TalvexAction1<bool>* callback)
{
    GameCenterPlatform_Authenticate(callback);
}

// Has no sign-in check of its own, unlike the other instance loads, and ignores the user argument.
// The loaded friends end up on the shared local user.
void GameCenterPlatform_LoadFriends(GameCenterPlatform*, Impl::LocalUser*, TalvexAction1<bool>* callback)
{
    GameCenterPlatform_LoadFriends(callback);
}

namespace
{
// An immediate answer: a missing delegate raises, as calling it would.
template<typename A>
void AnswerNow(TalvexAction1<A>* callback, A value)
{
    // Used when sign-in is missing, and the delegate then runs before the request returns to the
    // script. A null callback is therefore an error on this path, though the path through the
    // engine accepts one.
    if (callback == nullptr)
        TalvexRaiseNullReference();
    TalvexAction_Invoke(callback, value);
}
} // namespace

void GameCenterPlatform_LoadAchievementDescriptions(GameCenterPlatform* self,
                                                    TalvexAction1<TalvexArrayOf<Impl::AchievementDescription*>*>* callback)
{
    // A script that is not signed in gets an empty array, not null, so it can loop over the result
    // without a check. The delegate is not stored, and the engine is not called.
    if (!GameCenterPlatform_VerifyAuthentication(self))
        return AnswerNow(callback, TalvexArrayNewOf<Impl::AchievementDescription*>(0));
    // Uses the slot for converted descriptions and leaves the bool slot as it was. The engine call
    // is the same as in the static overload, so the trigger function serves whichever slots are
    // set.
    GameCenterPlatform_Statics()->s_AchievementDescriptionsLoaded = callback;
    GcPlatformCalls::Internal_LoadAchievementDescriptions();
}

void GameCenterPlatform_LoadAchievements(GameCenterPlatform* self, TalvexAction1<TalvexArrayOf<Impl::Achievement*>*>* callback)
{
    // Same pattern as for descriptions: without sign-in the answer is an immediate empty array and
    // s_AchievementsLoaded keeps its earlier delegate.
    if (!GameCenterPlatform_VerifyAuthentication(self))
        return AnswerNow(callback, TalvexArrayNewOf<Impl::Achievement*>(0));
    GameCenterPlatform_Statics()->s_AchievementsLoaded = callback;
    GcPlatformCalls::Internal_LoadAchievements();
}

void GameCenterPlatform_ReportProgress(GameCenterPlatform* self, TalvexString* id, double progress, TalvexAction1<bool>* callback)
{
    // Not signed in counts as a failed report, heard at once as false.
    if (!GameCenterPlatform_VerifyAuthentication(self))
        return AnswerNow(callback, false);
    // The three arguments select the static overload, which stores the delegate and calls the
    // engine.
    GameCenterPlatform_ReportProgress(id, progress, callback);
}

void GameCenterPlatform_ReportScore(GameCenterPlatform* self, int64_t score, TalvexString* board, TalvexAction1<bool>* callback)
{
    if (!GameCenterPlatform_VerifyAuthentication(self))
        return AnswerNow(callback, false);
    GameCenterPlatform_ReportScore(score, board, callback);
}

// Loads by category and answers with score objects. The conversion happens when
// ScoreLoaderCallbackWrapper receives the raw array.
void GameCenterPlatform_LoadScores(GameCenterPlatform* self, TalvexString* category, TalvexAction1<TalvexArrayOf<Impl::Score*>*>* callback)
{
    if (!GameCenterPlatform_VerifyAuthentication(self))
        return AnswerNow(callback, TalvexArrayNewOf<Impl::Score*>(0));
    GameCenterPlatform_Statics()->s_ScoresLoaded = callback;
    GcPlatformCalls::Internal_LoadScores(category);
}

// With a user filter only those players' scores load, whatever the range and user scope.
void GameCenterPlatform_LoadScores(GameCenterPlatform* self, Impl::Leaderboard* board, TalvexAction1<bool>* callback)
{
    // This comes before the board is looked at, so without sign-in even a null board just answers
    // false.
    if (!GameCenterPlatform_VerifyAuthentication(self))
        return AnswerNow(callback, false);
    GameCenterPlatformStatics* statics = GameCenterPlatform_Statics();
    // All board loads share this slot. When two boards load at once, each loader receives its own
    // scores, but the outcomes of both go to the delegate stored last.
    statics->s_LeaderboardCallback = callback;
    board = TalvexCast<Impl::Leaderboard>(board);
    if (board == nullptr)
        TalvexRaiseNullReference();
    // Allocation and construction are separate steps, and the constructor links the loader to the
    // board. Without that link the arriving scores would stay on the loader and never reach the
    // script's object.
    GcLeaderboard* loader = TalvexNew<GcLeaderboard>(TalvexClassOf<GcLeaderboard>());
    GcLeaderboard_ctor(loader, board);
    if (statics->m_GcBoards == nullptr)
        statics->m_GcBoards = TalvexList_New<GcLeaderboard*>();
    // Added before the request starts, so GameCenterPlatform_GetLoading can find the load from the
    // beginning. The static list also holds a reference to the loader while the answer is awaited.
    TalvexList_Add(statics->m_GcBoards, loader);
    TalvexArrayOf<TalvexString*>* filter = Impl::Leaderboard_GetUserFilter(board);
    // The request takes its range and scopes from the script's board. The loader's own m_From,
    // m_Count and m_TimeScope keep the constructor's 1, 10 and 2 and play no part here.
    if (filter != nullptr && filter->length > 0)
        GcLeaderboardCalls::Internal_LoadScoresWithUsers(loader, board->id, board->timeScope, filter);
    else
        GcLeaderboardCalls::Internal_LoadScores(loader, board->id, board->range.from, board->range.count, board->userScope, board->timeScope);
}

// The first load started for the board answers.
bool GameCenterPlatform_GetLoading(GameCenterPlatform* self, Impl::Leaderboard* board)
{
    // A script that polls this without being signed in gets false and adds a log message on every
    // call.
    if (!GameCenterPlatform_VerifyAuthentication(self))
        return false;
    // The list is only read here, not created: with no list there has been no board load, and the
    // answer is false.
    TalvexList<GcLeaderboard*>* boards = GameCenterPlatform_Statics()->m_GcBoards;
    if (boards == nullptr)
        return false;
    board = TalvexCast<Impl::Leaderboard>(board);
    // Searched from the oldest entry, and the first match decides, even if a later load of the
    // same board is also in the list.
    for (int32_t i = 0; i < TalvexList_get_Count(boards); ++i)
    {
        GcLeaderboard* loader = TalvexList_get_Item(boards, i);
        if (GcLeaderboard_Contains(loader, board))
            return GcLeaderboard_Loading(loader);
    }
    return false;
}

// Answers with profile objects, unlike the static overload that reports a bool. The ids go to the
// engine as given, and the profiles come back through ClearUsers, SetUser and the trigger.
void GameCenterPlatform_LoadUsers(GameCenterPlatform* self, TalvexArrayOf<TalvexString*>* userIds,
                                  TalvexAction1<TalvexArrayOf<Impl::UserProfile*>*>* callback)
{
    if (!GameCenterPlatform_VerifyAuthentication(self))
        return AnswerNow(callback, TalvexArrayNewOf<Impl::UserProfile*>(0));
    GameCenterPlatform_Statics()->s_UsersLoaded = callback;
    GcPlatformCalls::Internal_LoadUsers(userIds);
}

void GcLeaderboard_ctor(GcLeaderboard* self, Impl::Leaderboard* board)
{
    // The id constructor runs first and supplies the default range and time scope. A null board is
    // accepted and gives a loader with neither id nor board, which then keeps its results to
    // itself.
    GcLeaderboard_ctor(self, board != nullptr ? board->id : nullptr);
    self->m_GenericLeaderboard = board;
}

namespace
{
// These two take an unused platform argument so that they can be registered as instance methods
// next to the static ones of the same managed name.
void GameCenterPlatform_ShowAchievements(GameCenterPlatform*) { GameCenterPlatform_ShowAchievementsUI(); }
void GameCenterPlatform_ShowLeaderboards(GameCenterPlatform*) { GameCenterPlatform_ShowLeaderboardUI(); }
void GameCenterPlatform_DefaultCtor(GameCenterPlatform*) {}
// Gives the converted lists empty arrays, so a trigger that comes before any clear hands on an
// empty list instead of null. The raw lists are not created here, and that is why
// s_AchievementDescriptions can serve as the sign that an answer has begun.
void GameCenterPlatform_cctor()
{
    GameCenterPlatformStatics* statics = GameCenterPlatform_Statics();
    statics->s_adCache = TalvexArrayNewOf<Impl::AchievementDescription*>(0);
    statics->s_friends = TalvexArrayNewOf<Impl::UserProfile*>(0);
    statics->s_users = TalvexArrayNewOf<Impl::UserProfile*>(0);
    statics->m_GcBoards = TalvexList_New<GcLeaderboard*>();
}
// The constructor is overloaded, and its two forms need distinct names to be given to the class
// record below. The parameter type picks the right overload.
void GcLeaderboard_ctorBoard(GcLeaderboard* self, Impl::Leaderboard* board) { GcLeaderboard_ctor(self, board); }
void GcLeaderboard_ctorId(GcLeaderboard* self, TalvexString* id) { GcLeaderboard_ctor(self, id); }
bool GcLeaderboard_ContainsBoard(GcLeaderboard* self, Impl::Leaderboard* board) { return GcLeaderboard_Contains(self, board); }
// The engine's record goes with the object.
void GcLeaderboard_Finalize(GcLeaderboard* self) { GcLeaderboardCalls::Dispose(self); }

// Overloads under names of their own, for the member records.
void Social_LoadAchievementDescriptions(GameCenterPlatform* self, TalvexAction1<TalvexArrayOf<Impl::AchievementDescription*>*>* callback)
{
    GameCenterPlatform_LoadAchievementDescriptions(self, callback);
}
void Social_LoadAchievements(GameCenterPlatform* self, TalvexAction1<TalvexArrayOf<Impl::Achievement*>*>* callback)
{
    GameCenterPlatform_LoadAchievements(self, callback);
}
void Social_ReportProgress(GameCenterPlatform* self, TalvexString* id, double progress, TalvexAction1<bool>* callback)
{
    GameCenterPlatform_ReportProgress(self, id, progress, callback);
}
void Social_ReportScore(GameCenterPlatform* self, int64_t score, TalvexString* board, TalvexAction1<bool>* callback)
{
    GameCenterPlatform_ReportScore(self, score, board, callback);
}
// The category and board forms both register as LoadScores, so each needs a separate function
// here. The types of the second and third arguments decide which overload is called.
void Social_LoadCategoryScores(GameCenterPlatform* self, TalvexString* category, TalvexAction1<TalvexArrayOf<Impl::Score*>*>* callback)
{
    GameCenterPlatform_LoadScores(self, category, callback);
}
void Social_LoadBoardScores(GameCenterPlatform* self, Impl::Leaderboard* board, TalvexAction1<bool>* callback)
{
    GameCenterPlatform_LoadScores(self, board, callback);
}
void Social_LoadUsers(GameCenterPlatform* self, TalvexArrayOf<TalvexString*>* ids, TalvexAction1<TalvexArrayOf<Impl::UserProfile*>*>* callback)
{
    GameCenterPlatform_LoadUsers(self, ids, callback);
}
void Social_Authenticate(GameCenterPlatform* self, Impl::LocalUser* user, TalvexAction1<bool>* callback)
{
    GameCenterPlatform_Authenticate(self, user, callback);
}
void Social_LoadFriends(GameCenterPlatform* self, Impl::LocalUser* user, TalvexAction1<bool>* callback)
{
    GameCenterPlatform_LoadFriends(self, user, callback);
}
} // namespace

namespace
{
// The static requests under names of their own, beside the instance overloads.
void Static_Authenticate(TalvexAction1<bool>* callback) { GameCenterPlatform_Authenticate(callback); }
void Static_LoadFriends(TalvexAction1<bool>* callback) { GameCenterPlatform_LoadFriends(callback); }
void Static_LoadUsers(TalvexArrayOf<TalvexString*>* userIDs, TalvexAction1<bool>* callback) { GameCenterPlatform_LoadUsers(userIDs, callback); }
void Static_LoadAchievementDescriptions(TalvexAction1<bool>* callback) { GameCenterPlatform_LoadAchievementDescriptions(callback); }
void Static_LoadAchievements(TalvexAction1<bool>* callback) { GameCenterPlatform_LoadAchievements(callback); }
void Static_ReportProgress(TalvexString* id, double progress, TalvexAction1<bool>* callback) { GameCenterPlatform_ReportProgress(id, progress, callback); }
void Static_ReportScore(int64_t score, TalvexString* board, TalvexAction1<bool>* callback) { GameCenterPlatform_ReportScore(score, board, callback); }
void Static_LoadScores(TalvexString* category, TalvexAction1<bool>* callback) { GameCenterPlatform_LoadScores(category, callback); }
} // namespace

// The quoted names are what managed code and the engine look up, so they must stay as they are
// even if a C++ function is renamed. Where a name appears twice, the entries differ in their
// parameters or in being static.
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
    // Names here differ by case alone: s_Friends and s_Users hold the engine's raw records, while
    // s_friends and s_users further down hold the converted profiles. Mixing them up would confuse
    // two different array types.
    TALVEX_STATIC_FIELD(GameCenterPlatformStatics, s_Friends, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GameCenterPlatformStatics, s_Users, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GameCenterPlatformStatics, s_AchievementDescriptions, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GameCenterPlatformStatics, s_Achievements, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GameCenterPlatformStatics, s_Scores, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GameCenterPlatformStatics, s_adCache, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GameCenterPlatformStatics, s_friends, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GameCenterPlatformStatics, s_users, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GameCenterPlatformStatics, m_LocalUser, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GameCenterPlatformStatics, m_GcBoards, kTalvexFieldPrivate);
    // These four delegates take converted records and belong to the instance overloads; the
    // callbacks at the top of the list take a bool and belong to the requests that report only
    // success.
    TALVEX_STATIC_FIELD(GameCenterPlatformStatics, s_AchievementDescriptionsLoaded, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GameCenterPlatformStatics, s_AchievementsLoaded, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GameCenterPlatformStatics, s_ScoresLoaded, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GameCenterPlatformStatics, s_UsersLoaded, kTalvexFieldPrivate);
    TALVEX_STATIC_CONSTRUCTOR(GameCenterPlatform_cctor);
    TALVEX_IMPLEMENTS(ISocialPlatform);
    TALVEX_CONSTRUCTOR(GameCenterPlatform_DefaultCtor);
    TALVEX_METHOD("get_localUser", GameCenterPlatform_get_localUser, kTalvexMethodPublic);
    TALVEX_METHOD("VerifyAuthentication", GameCenterPlatform_VerifyAuthentication, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("PopulateLocalUser", GameCenterPlatform_PopulateLocalUser, kTalvexMethodPrivate);
    // This and LoadFriends are the forms that take a user. They are private, while the static
    // requests of the same names are public.
    TALVEX_METHOD("Authenticate", Social_Authenticate, kTalvexMethodPrivate);
    TALVEX_METHOD("LoadFriends", Social_LoadFriends, kTalvexMethodPrivate);
    TALVEX_METHOD("LoadAchievementDescriptions", Social_LoadAchievementDescriptions, kTalvexMethodPublic);
    TALVEX_METHOD("LoadAchievements", Social_LoadAchievements, kTalvexMethodPublic);
    TALVEX_METHOD("ReportProgress", Social_ReportProgress, kTalvexMethodPublic);
    TALVEX_METHOD("ReportScore", Social_ReportScore, kTalvexMethodPublic);
    TALVEX_METHOD("LoadScores", Social_LoadCategoryScores, kTalvexMethodPublic);
    TALVEX_METHOD("LoadScores", Social_LoadBoardScores, kTalvexMethodPublic);
    TALVEX_METHOD("GetLoading", GameCenterPlatform_GetLoading, kTalvexMethodPublic);
    TALVEX_METHOD("LoadUsers", Social_LoadUsers, kTalvexMethodPublic);
    TALVEX_METHOD("ShowAchievementsUI", GameCenterPlatform_ShowAchievements, kTalvexMethodPublic);
    TALVEX_METHOD("ShowLeaderboardUI", GameCenterPlatform_ShowLeaderboards, kTalvexMethodPublic);
    TALVEX_METHOD("CreateLeaderboard", GameCenterPlatform_CreateLeaderboard, kTalvexMethodPublic);
    TALVEX_METHOD("CreateAchievement", GameCenterPlatform_CreateAchievement, kTalvexMethodPublic);

    TALVEX_STATIC_METHOD("Authenticate", Static_Authenticate, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_authenticated", GameCenterPlatform_get_authenticated, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_userName", GameCenterPlatform_get_userName, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_userID", GameCenterPlatform_get_userID, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_underage", GameCenterPlatform_get_underage, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_image", GameCenterPlatform_get_image, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("LoadFriends", Static_LoadFriends, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("LoadUsers", Static_LoadUsers, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("LoadAchievementDescriptions", Static_LoadAchievementDescriptions, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("LoadAchievements", Static_LoadAchievements, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ReportProgress", Static_ReportProgress, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ResetAllAchievements", GameCenterPlatform_ResetAllAchievements, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ShowDefaultAchievementCompletionBanner", GameCenterPlatform_ShowDefaultAchievementCompletionBanner, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ReportScore", Static_ReportScore, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("LoadScores", Static_LoadScores, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ShowAchievementsUI", GameCenterPlatform_ShowAchievementsUI, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ShowLeaderboardUI", GameCenterPlatform_ShowLeaderboardUI, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ShowSpecificLeaderboardUI", GameCenterPlatform_ShowSpecificLeaderboardUI, kTalvexMethodPublic);

    // From here on the entries are the engine's way back in. They are private to scripts, but
    // their names and parameters form the contract with the engine's calls.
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

// The loader's record: its settings, its results and the link to a script's board. The fields are
// marked hidden, and scripts reach the object through the constructors and public methods.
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
    TALVEX_FIELD(m_GenericLeaderboard, kHiddenField);
    // One constructor takes an id and the other a board, and only the second makes results flow on
    // to a script's object.
    TALVEX_CONSTRUCTOR(GcLeaderboard_ctorId);
    TALVEX_CONSTRUCTOR(GcLeaderboard_ctorBoard);
    TALVEX_METHOD("Contains", GcLeaderboard_ContainsBoard, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Finalize", GcLeaderboard_Finalize, kTalvexMethodFamily);
    TALVEX_METHOD("LoadScores", GcLeaderboard_LoadScores, kTalvexMethodPublic);
    TALVEX_METHOD("Loading", GcLeaderboard_Loading, kTalvexMethodPublic);
    TALVEX_METHOD("Dispose", GcLeaderboard_Dispose, kTalvexMethodPublic);
    // The four setters are called with the loader as self, which is how results of several loads
    // at once stay apart.
    TALVEX_METHOD("SetScores", GcLeaderboard_SetScores, kTalvexMethodPrivate);
    TALVEX_METHOD("SetLocalScore", GcLeaderboard_SetLocalScore, kTalvexMethodPrivate);
    TALVEX_METHOD("SetMaxRange", GcLeaderboard_SetMaxRange, kTalvexMethodPrivate);
    TALVEX_METHOD("SetTitle", GcLeaderboard_SetTitle, kTalvexMethodPrivate);
}
} // namespace KyrelEngine::SocialPlatforms::GameCenter
