/*
 * Gives each managed record a C++ struct and a set of free functions that take the object as self.
 * A New function allocates and fills a record, getters and setters then read and replace its
 * fields, and a ToString function renders it. The class records in the source file register these
 * same fields and functions, so a field added here needs an entry there too. Strings, textures and
 * arrays are held by pointer, so a record shares them with whoever passed them in.
 */
#pragma once
// KyrelEngine.SocialPlatforms: the plain records a social platform hands to scripts (users, the
// local user, achievements and their descriptions, scores, leaderboards) and the interfaces they
// implement. They hold data only; their setters store without checks.
#include "scripting/engine/ScriptMemberLists.h"
#include "scripting/engine/KyrelEngine.h"
#include "scripting/engine/Texture.h"
#include "talvex/corlib/DateTime.h"

namespace KyrelEngine::SocialPlatforms
{
// The numbers follow from the order, and the text forms in the source file map them back to names
// by position. Inserting a member in the middle shifts every later one; the name tables must
// change with it.
enum UserState : int32_t { UserState_Online, UserState_OnlineAndAway, UserState_OnlineAndBusy, UserState_Offline, UserState_Playing };
enum UserScope : int32_t { UserScope_Global, UserScope_FriendsOnly };
enum TimeScope : int32_t { TimeScope_Today, TimeScope_Week, TimeScope_AllTime };
TALVEX_DECLARE_ENUM(UserState);
TALVEX_DECLARE_ENUM(UserScope);
TALVEX_DECLARE_ENUM(TimeScope);

// A window of ranks given by start and length, not by start and end: from 11 with count 10 covers
// ranks 11 to 20.
struct Range
{
    int32_t from, count; // first rank (from 1) and the number of entries
    TALVEX_MEMBERS_Range TALVEX_VALUE_TYPE(Range);
};
// Keeps both numbers as given; a zero or negative count is not rejected.
inline Range Range_New(int32_t fromValue, int32_t valueCount) { return Range{fromValue, valueCount}; }

// The interfaces carry no data. The record structs do not inherit from them in C++; the link is
// made in the class records.
struct IUserProfile { TALVEX_INTERFACE(IUserProfile); };
struct ILocalUser { TALVEX_INTERFACE(ILocalUser); };
struct IAchievement { TALVEX_INTERFACE(IAchievement); };
struct IAchievementDescription { TALVEX_INTERFACE(IAchievementDescription); };
struct IScore { TALVEX_INTERFACE(IScore); };
struct ILeaderboard { TALVEX_INTERFACE(ILeaderboard); };
struct ISocialPlatform { TALVEX_INTERFACE(ISocialPlatform); };
} // namespace KyrelEngine::SocialPlatforms

namespace KyrelEngine::SocialPlatforms::Impl
{
// The placeholders a record holds until the platform fills it.
extern const char* const kPlaceholderUserName;
extern const char* const kPlaceholderUserID;
extern const char* const kPlaceholderAchievementID;
extern const char* const kPlaceholderLeaderboardID;

// Base of LocalUser as well, so every function here that takes a UserProfile also accepts a local
// user.
struct UserProfile : TalvexObject
{
    TalvexString* m_UserName;
    TalvexString* m_ID;
    bool m_IsFriend;
    // Holds a UserState as a plain number, so values outside the enum can be stored; the text form
    // prints those as digits.
    int32_t m_State;
    Texture2D* m_Image;
    TALVEX_MEMBERS_UserProfile TALVEX_OBJECT(UserProfile);
};
UserProfile* UserProfile_New();
UserProfile* UserProfile_New(TalvexString* name, TalvexString* id, bool isFriend, int32_t state, Texture2D* image);
// Declared apart from UserProfile_New so that a derived record can initialise its base part after
// allocating itself.
void UserProfile_ctor(UserProfile* self);
inline TalvexString* UserProfile_get_userName(UserProfile* self) { return self->m_UserName; }
inline TalvexString* UserProfile_get_id(UserProfile* self) { return self->m_ID; }
inline bool UserProfile_get_isFriend(UserProfile* self) { return self->m_IsFriend; }
inline int32_t UserProfile_get_state(UserProfile* self) { return self->m_State; }
inline Texture2D* UserProfile_get_image(UserProfile* self) { return self->m_Image; }
// The setters swap the stored pointer only; the string or texture held before is not changed. The
// friend flag and the state have no setter here.
inline void UserProfile_SetUserName(UserProfile* self, TalvexString* name) { self->m_UserName = name; }
inline void UserProfile_SetUserID(UserProfile* self, TalvexString* id) { self->m_ID = id; }
inline void UserProfile_SetImage(UserProfile* self, Texture2D* image) { self->m_Image = image; }
TalvexString* UserProfile_ToString(UserProfile* self);

struct LocalUser : UserProfile
{
    // C++ code reads the elements as UserProfile, so the array must hold objects of that layout,
    // not just any class that implements the interface.
    TalvexArrayOf<UserProfile*>* m_Friends; // IUserProfile[]
    bool m_Authenticated;
    bool m_Underage;
    TALVEX_MEMBERS_LocalUser TALVEX_OBJECT(LocalUser);
};
LocalUser* LocalUser_New();
inline bool LocalUser_get_authenticated(LocalUser* self) { return self->m_Authenticated; }
inline bool LocalUser_get_underage(LocalUser* self) { return self->m_Underage; }
inline TalvexArrayOf<UserProfile*>* LocalUser_get_friends(LocalUser* self) { return self->m_Friends; }
// Keeps the caller's array itself, so later changes to its elements show up in this record too.
// Null is stored as well.
inline void LocalUser_SetFriends(LocalUser* self, TalvexArrayOf<UserProfile*>* friends) { self->m_Friends = friends; }
// Changes the flag alone; the name, id and friends stay as they were.
inline void LocalUser_SetAuthenticated(LocalUser* self, bool value) { self->m_Authenticated = value; }
inline void LocalUser_SetUnderage(LocalUser* self, bool value) { self->m_Underage = value; }

struct Achievement : TalvexObject
{
    bool m_Completed;
    bool m_Hidden;
    TalvexDateTime m_LastReportedDate;
    TalvexString* id;
    // Independent of m_Completed: neither is derived from the other.
    double percentCompleted;
    TALVEX_MEMBERS_Achievement TALVEX_OBJECT(Achievement);
};
// The shorter forms below fill in the missing arguments and call this one.
Achievement* Achievement_New(TalvexString* id, double percentCompleted, bool completed, bool hidden, TalvexDateTime lastReportedDate);
Achievement* Achievement_New(TalvexString* id, double percent);
Achievement* Achievement_New();
TalvexString* Achievement_ToString(Achievement* self);

struct AchievementDescription : TalvexObject
{
    TalvexString* m_Title;
    Texture2D* m_Image;
    TalvexString* m_AchievedDescription;
    TalvexString* m_UnachievedDescription;
    bool m_Hidden;
    int32_t m_Points;
    TalvexString* id;
    TALVEX_MEMBERS_AchievementDescription TALVEX_OBJECT(AchievementDescription);
};
AchievementDescription* AchievementDescription_New(TalvexString* id, TalvexString* title, Texture2D* image, TalvexString* achievedDescription,
                                                   TalvexString* unachievedDescription, bool hidden, int32_t points);
inline void AchievementDescription_SetImage(AchievementDescription* self, Texture2D* image) { self->m_Image = image; }
TalvexString* AchievementDescription_ToString(AchievementDescription* self);

struct Score : TalvexObject
{
    TalvexDateTime m_Date;
    // Text supplied by the caller; setting value later does not update it.
    TalvexString* m_FormattedValue;
    TalvexString* m_UserID;
    int32_t m_Rank; // -1 when not given
    TalvexString* leaderboardID;
    int64_t value;
    TALVEX_MEMBERS_Score TALVEX_OBJECT(Score);
};
Score* Score_New(TalvexString* leaderboardID, int64_t value, TalvexString* userID, TalvexDateTime date, TalvexString* formattedValue, int32_t rank);
Score* Score_New(TalvexString* leaderboardID, int64_t value);
TalvexString* Score_ToString(Score* self);

struct Leaderboard : TalvexObject
{
    bool m_Loading; // never set here
    Score* m_LocalUserScore; // IScore
    // Unsigned, with 0 as the starting value; it is separate from range, and neither limits the
    // other here.
    uint32_t m_MaxRange;
    TalvexArrayOf<Score*>* m_Scores; // IScore[]
    TalvexString* m_Title;
    TalvexArrayOf<TalvexString*>* m_UserIDs; // when non-empty, only these players' scores load
    TalvexString* id;
    int32_t userScope;
    // Stored inside the record by value, so no two boards share a range.
    Range range;
    int32_t timeScope;
    TALVEX_MEMBERS_Leaderboard TALVEX_OBJECT(Leaderboard);
};
Leaderboard* Leaderboard_New();
// Hands out the stored array, not a copy, so writing to its elements changes the board's filter.
inline TalvexArrayOf<TalvexString*>* Leaderboard_GetUserFilter(Leaderboard* self) { return self->m_UserIDs; }
inline void Leaderboard_SetUserFilter(Leaderboard* self, TalvexArrayOf<TalvexString*>* userIDs) { self->m_UserIDs = userIDs; }
inline void Leaderboard_SetLocalUserScore(Leaderboard* self, Score* score) { self->m_LocalUserScore = score; }
inline void Leaderboard_SetMaxRange(Leaderboard* self, uint32_t maxRange) { self->m_MaxRange = maxRange; }
// Does not touch m_LocalUserScore or m_MaxRange. A null array is accepted here and only raises
// later, in Leaderboard_ToString.
inline void Leaderboard_SetScores(Leaderboard* self, TalvexArrayOf<Score*>* scores) { self->m_Scores = scores; }
inline void Leaderboard_SetTitle(Leaderboard* self, TalvexString* title) { self->m_Title = title; }
// A null score list or user filter raises System.NullReferenceException.
TalvexString* Leaderboard_ToString(Leaderboard* self);
} // namespace KyrelEngine::SocialPlatforms::Impl
