// KyrelEngine.SocialPlatforms.Impl: the records' constructors, their text forms and class records.
#include "scripting/engine/SocialPlatforms.h"
#include "talvex/corlib/Object.h"
#include "talvex/corlib/String.h"

namespace KyrelEngine::SocialPlatforms
{
// The C++ side of the three enums declared with TALVEX_DECLARE_ENUM in the header. The last two
// strings are the managed namespace and name, which must stay in step with the C++ type.
TALVEX_ENUM_CLASS(UserState, KYREL_ENGINE_IMAGE, "KyrelEngine.SocialPlatforms", "UserState");
TALVEX_ENUM_CLASS(UserScope, KYREL_ENGINE_IMAGE, "KyrelEngine.SocialPlatforms", "UserScope");
TALVEX_ENUM_CLASS(TimeScope, KYREL_ENGINE_IMAGE, "KyrelEngine.SocialPlatforms", "TimeScope");

// Unlike the records below, Range is a value type: it is copied whole when stored in a leaderboard
// or returned from it, and has no identity of its own.
TALVEX_VALUE_TYPE_CLASS(Range, KYREL_ENGINE_IMAGE, "KyrelEngine.SocialPlatforms", "Range", kValueClass)
{
    TALVEX_FIELD(from, kPublicField);
    TALVEX_FIELD(count, kPublicField);
}

// The interface records have empty bodies. The classes that implement them list their own
// accessors further down and name the interface with TALVEX_IMPLEMENTS.
TALVEX_INTERFACE_CLASS(IUserProfile, KYREL_ENGINE_IMAGE, "KyrelEngine.SocialPlatforms", "IUserProfile", kTalvexTypeAttrPublic) {}
TALVEX_INTERFACE_CLASS(ILocalUser, KYREL_ENGINE_IMAGE, "KyrelEngine.SocialPlatforms", "ILocalUser", kTalvexTypeAttrPublic) {}
TALVEX_INTERFACE_CLASS(IAchievement, KYREL_ENGINE_IMAGE, "KyrelEngine.SocialPlatforms", "IAchievement", kTalvexTypeAttrPublic) {}
TALVEX_INTERFACE_CLASS(IAchievementDescription, KYREL_ENGINE_IMAGE, "KyrelEngine.SocialPlatforms", "IAchievementDescription", kTalvexTypeAttrPublic) {}
TALVEX_INTERFACE_CLASS(IScore, KYREL_ENGINE_IMAGE, "KyrelEngine.SocialPlatforms", "IScore", kTalvexTypeAttrPublic) {}
TALVEX_INTERFACE_CLASS(ILeaderboard, KYREL_ENGINE_IMAGE, "KyrelEngine.SocialPlatforms", "ILeaderboard", kTalvexTypeAttrPublic) {}
TALVEX_INTERFACE_CLASS(ISocialPlatform, KYREL_ENGINE_IMAGE, "KyrelEngine.SocialPlatforms", "ISocialPlatform", kTalvexTypeAttrPublic) {}
} // namespace KyrelEngine::SocialPlatforms

namespace KyrelEngine::SocialPlatforms::Impl
{
// A const pointer at namespace scope would be local to this source file; the extern declarations
// in the header give these four external linkage, so other sources can compare against the same
// placeholders.
const char* const kPlaceholderUserName = "Uninitialized";
const char* const kPlaceholderUserID = "0";
const char* const kPlaceholderAchievementID = "unknown";
const char* const kPlaceholderLeaderboardID = "unknown";

namespace
{
// Joins the parts of the user, achievement and achievement description texts. Score and
// Leaderboard use labelled, quoted parts instead.
const char* const kSeparator = " - ";

// The text forms join their parts as the runtime's concatenation does: a null part is empty.
class Parts
{
public:
    // The overload the others end in. It replaces m_Text with the joined string and returns the
    // same object, so calls can be chained; a null part, such as a user name set to null, adds
    // nothing.
    Parts& operator<<(TalvexString* part)
    {
        m_Text = TalvexString_Concat(m_Text, part != nullptr ? part : TalvexStringNew(""));
        return *this;
    }
    // Needed for literals: without this overload a const char* would convert to bool and print as
    // True.
    Parts& operator<<(const char* part) { return *this << TalvexStringNew(part); }
    // Spelled out here with capitals, the way managed code prints a Boolean, not as 1 or 0.
    Parts& operator<<(bool value) { return *this << (value ? "True" : "False"); }
    // Boxing hands the number to the runtime's own ToString, so the text matches what a script
    // would get. An int32_t or uint32_t argument converts equally well to bool, int64_t and
    // double, which is ambiguous, so callers write int64_t(...) around narrower integers.
    Parts& operator<<(int64_t value) { return *this << TalvexObject_ToString(TalvexBox<int64_t>(value)); }
    // Takes the same boxing path but keeps the value a double, so an achievement's percentage gets
    // the runtime's floating-point text.
    Parts& operator<<(double value) { return *this << TalvexObject_ToString(TalvexBox<double>(value)); }
    // The parameter is a copy, so the address passed on is that of a local that lives until the
    // call returns.
    Parts& operator<<(TalvexDateTime value) { return *this << TalvexDateTime_ToString(&value); }
    TalvexString* Text() const { return m_Text; }

private:
    // Starts as an empty string, not null, so the first join has a left operand and Text() gives
    // an empty string when no part was added.
    TalvexString* m_Text = TalvexStringNew("");
};

// Turns a UserState number into its member name by position, so the table must follow the order of
// the enum: 3 gives Offline. Numbers outside 0 to 4 give nullptr, which AppendEnum takes as "no
// name". A new enum member needs both a table entry and a higher bound.
const char* UserStateName(int32_t state)
{
    static const char* const kNames[] = {"Online", "OnlineAndAway", "OnlineAndBusy", "Offline", "Playing"};
    return state >= 0 && state < 5 ? kNames[state] : nullptr;
}

// An enum value without a member shows as its number.
template<typename Names>
Parts& AppendEnum(Parts& parts, int32_t value, Names names)
{
    // names is any callable that maps the number to a name or nullptr: the function UserStateName
    // or one of the lambdas in Leaderboard_ToString. With UserStateName, 4 appends Playing.
    if (const char* name = names(value))
        return parts << name;
    // Reached for values such as 7, which the setters and constructors accept unchecked; the text
    // then shows 7. The cast picks the integer overload of Parts.
    return parts << int64_t(value);
}

// The date given to an achievement built without one. Being a fixed value, it makes such records
// alike, unlike a short-form Score, which takes the current time.
TalvexDateTime MinimumDate()
{
    return TalvexDateTime_New(int64_t(0));
}
} // namespace

// Fills an object that is already allocated, so it serves a plain UserProfile as well as the base
// part of a LocalUser. It overwrites all five profile fields and must therefore run before any of
// them is given a real value.
void UserProfile_ctor(UserProfile* self)
{
    self->m_UserName = TalvexStringNew(kPlaceholderUserName);
    self->m_ID = TalvexStringNew(kPlaceholderUserID);
    self->m_IsFriend = false;
    self->m_State = UserState_Offline;
    // Creates a new 32 by 32 texture on each call, so default profiles do not share an image.
    self->m_Image = Texture2D_New(32, 32);
}

UserProfile* UserProfile_New()
{
    UserProfile* profile = TalvexNew<UserProfile>(TalvexClassOf<UserProfile>());
    UserProfile_ctor(profile);
    return profile;
}

// Does not go through UserProfile_ctor: every field comes from the caller, and no placeholder
// texture is created just to be replaced. Null strings or a null image are stored as they are.
UserProfile* UserProfile_New(TalvexString* name, TalvexString* id, bool isFriend, int32_t state, Texture2D* image)
{
    UserProfile* profile = TalvexNew<UserProfile>(TalvexClassOf<UserProfile>());
    profile->m_UserName = name;
    profile->m_ID = id;
    profile->m_IsFriend = isFriend;
    profile->m_State = state;
    profile->m_Image = image;
    return profile;
}

// Puts the id before the name. A default profile reads "0 - Uninitialized - False - Offline".
TalvexString* UserProfile_ToString(UserProfile* self)
{
    Parts parts;
    // These getters are called directly as C++ functions and read the fields, so an override of
    // get_id or get_userName in a derived managed class does not change this text.
    parts << UserProfile_get_id(self) << kSeparator << UserProfile_get_userName(self) << kSeparator << UserProfile_get_isFriend(self)
          << kSeparator;
    // AppendEnum returns the Parts it was given, so Text() here covers the whole line and not just
    // the state.
    return AppendEnum(parts, UserProfile_get_state(self), UserStateName).Text();
}

// Allocates with the LocalUser class, then runs the base initialiser on the same object before
// setting the fields that LocalUser adds.
LocalUser* LocalUser_New()
{
    LocalUser* user = TalvexNew<LocalUser>(TalvexClassOf<LocalUser>());
    UserProfile_ctor(user);
    // An empty array instead of null, so a script can read the length or loop over the friends
    // before SetFriends has been called.
    user->m_Friends = TalvexArrayNewOf<UserProfile*>(0);
    user->m_Authenticated = false;
    user->m_Underage = false;
    return user;
}

// The form the two shorter ones end in. It stores its arguments without relating them: a
// percentage of 100 does not set the completed flag, and neither is checked for range.
Achievement* Achievement_New(TalvexString* id, double percentCompleted, bool completed, bool hidden, TalvexDateTime lastReportedDate)
{
    Achievement* achievement = TalvexNew<Achievement>(TalvexClassOf<Achievement>());
    achievement->id = id;
    achievement->percentCompleted = percentCompleted;
    achievement->m_Completed = completed;
    achievement->m_Hidden = hidden;
    achievement->m_LastReportedDate = lastReportedDate;
    return achievement;
}

// For progress known only as a percentage. Completed and hidden are both false whatever the
// percentage, so Achievement_New(id, 100.0) still reports completed as false.
Achievement* Achievement_New(TalvexString* id, double percent)
{
    return Achievement_New(id, percent, false, false, MinimumDate());
}

// Passes through both other forms: the placeholder id and 0.0 go to the two-argument form, which
// adds the flags and the minimum date.
Achievement* Achievement_New()
{
    return Achievement_New(TalvexStringNew(kPlaceholderAchievementID), 0.0);
}

// Prints id, percentage, completed, hidden and date in that order. The two flags stand side by
// side without labels, so their order is the only way to tell them apart in the text.
TalvexString* Achievement_ToString(Achievement* self)
{
    Parts parts;
    parts << self->id << kSeparator << self->percentCompleted << kSeparator << self->m_Completed << kSeparator << self->m_Hidden << kSeparator
          << self->m_LastReportedDate;
    return parts.Text();
}

// Takes all its values at once and has no placeholder form. The strings and the texture are stored
// by reference, not duplicated.
AchievementDescription* AchievementDescription_New(TalvexString* id, TalvexString* title, Texture2D* image, TalvexString* achievedDescription,
                                                   TalvexString* unachievedDescription, bool hidden, int32_t points)
{
    AchievementDescription* description = TalvexNew<AchievementDescription>(TalvexClassOf<AchievementDescription>());
    description->id = id;
    description->m_Title = title;
    description->m_Image = image;
    description->m_AchievedDescription = achievedDescription;
    description->m_UnachievedDescription = unachievedDescription;
    description->m_Hidden = hidden;
    description->m_Points = points;
    return description;
}

// Points come before the hidden flag here, though the constructor takes them the other way round.
// With id a1, title First, texts Done and Try, 10 points and not hidden, the result is "a1 - First
// - Done - Try - 10 - False". The image is left out.
TalvexString* AchievementDescription_ToString(AchievementDescription* self)
{
    Parts parts;
    parts << self->id << kSeparator << self->m_Title << kSeparator << self->m_AchievedDescription << kSeparator << self->m_UnachievedDescription
          << kSeparator << int64_t(self->m_Points) << kSeparator << self->m_Hidden;
    return parts.Text();
}

// Stores value and formattedValue independently: the formatted text is not derived from the
// number, so a caller that wants both must supply both.
Score* Score_New(TalvexString* leaderboardID, int64_t value, TalvexString* userID, TalvexDateTime date, TalvexString* formattedValue, int32_t rank)
{
    Score* score = TalvexNew<Score>(TalvexClassOf<Score>());
    score->leaderboardID = leaderboardID;
    score->value = value;
    score->m_UserID = userID;
    score->m_Date = date;
    score->m_FormattedValue = formattedValue;
    score->m_Rank = rank;
    return score;
}

// For a score known only by board and value. The user id is the same "0" placeholder a default
// profile has, the date is the moment of this call, and rank -1 marks a rank not given, since real
// ranks start from 1.
Score* Score_New(TalvexString* leaderboardID, int64_t value)
{
    return Score_New(leaderboardID, value, TalvexStringNew(kPlaceholderUserID), TalvexDateTime_get_Now(), TalvexStringNew(""), -1);
}

// Labels each part, with leaderboardID shown as Category. A score of 250 made by the short form
// for board b1 begins "Rank: '-1' Value: '250' Category: 'b1' PlayerID: '0'". The formatted value
// is not printed.
TalvexString* Score_ToString(Score* self)
{
    Parts parts;
    parts << "Rank: '" << int64_t(self->m_Rank) << "' Value: '" << self->value << "' Category: '" << self->leaderboardID << "' PlayerID: '"
          << self->m_UserID << "' Date: '" << self->m_Date;
    return parts.Text();
}

// Builds a board that can be printed at once: the strings, the arrays and the local user's score
// are all non-null.
Leaderboard* Leaderboard_New()
{
    Leaderboard* board = TalvexNew<Leaderboard>(TalvexClassOf<Leaderboard>());
    board->id = TalvexStringNew(kPlaceholderLeaderboardID);
    // Starts at rank 1 and asks for 10 entries, that is ranks 1 to 10.
    board->range = Range_New(1, 10);
    board->userScope = UserScope_Global;
    board->timeScope = TimeScope_AllTime;
    board->m_Loading = false;
    // A stand-alone score of 0 with rank -1, dated now; it is not part of m_Scores, which starts
    // empty.
    board->m_LocalUserScore = Score_New(TalvexStringNew(kPlaceholderLeaderboardID), 0);
    board->m_MaxRange = 0;
    // Must not be null, because Leaderboard_ToString reads its length; the same holds for
    // m_UserIDs below.
    board->m_Scores = TalvexArrayNewOf<Score*>(0);
    board->m_Title = TalvexStringNew(kPlaceholderLeaderboardID);
    // An empty filter means no restriction to particular players.
    board->m_UserIDs = TalvexArrayNewOf<TalvexString*>(0);
    return board;
}

TalvexString* Leaderboard_ToString(Leaderboard* self)
{
    // Both lengths are read further down. The setters accept null and the fields are public to
    // scripts, so the check runs first and turns a native null access into a managed exception,
    // before any text is built.
    if (self->m_Scores == nullptr || self->m_UserIDs == nullptr)
        TalvexRaiseNullReference();
    // Maps by number, so it has to follow the order of UserScope in the header; any other value
    // gives nullptr and is printed as a number.
    static const auto userScopeName = [](int32_t v) -> const char* { return v == 0 ? "Global" : v == 1 ? "FriendsOnly" : nullptr; };
    // The same arrangement for TimeScope: 2 gives AllTime, 3 gives nullptr and prints as 3.
    static const auto timeScopeName = [](int32_t v) -> const char* { return v == 0 ? "Today" : v == 1 ? "Week" : v == 2 ? "AllTime" : nullptr; };
    Parts parts;
    // Scores and UserFilter appear as counts, not contents. A default board begins "ID: 'unknown'
    // Title: 'unknown' Loading: 'False' Range: [1,10] MaxRange: '0' Scores: '0'". Widening the
    // unsigned m_MaxRange to int64_t keeps large values positive.
    parts << "ID: '" << self->id << "' Title: '" << self->m_Title << "' Loading: '" << self->m_Loading << "' Range: [" << int64_t(self->range.from)
          << "," << int64_t(self->range.count) << "] MaxRange: '" << int64_t(self->m_MaxRange) << "' Scores: '" << int64_t(self->m_Scores->length)
          << "' UserScope: '";
    // The text before this ends with an opening quote, so the name lands inside it and the literal
    // that follows closes it. The result is the same Parts, ready for the next call.
    AppendEnum(parts, self->userScope, userScopeName) << "' TimeScope: '";
    AppendEnum(parts, self->timeScope, timeScopeName) << "' UserFilter: '" << int64_t(self->m_UserIDs->length);
    return parts.Text();
}

namespace
{
// The value-taking forms for the member records.
void UserProfile_DefaultCtor(UserProfile* self) { UserProfile_ctor(self); }
// Works on an object that already exists, where UserProfile_New allocates one itself. Both write
// the same five fields, so a field added to one belongs in the other too.
void UserProfile_FullCtor(UserProfile* self, TalvexString* name, TalvexString* id, bool isFriend, int32_t state, Texture2D* image)
{
    self->m_UserName = name;
    self->m_ID = id;
    self->m_IsFriend = isFriend;
    self->m_State = state;
    self->m_Image = image;
}
// Sets the base part first and then the friends array, in the same order as LocalUser_New. The two
// flags are not written here, only in LocalUser_New.
void LocalUser_DefaultCtor(LocalUser* self)
{
    UserProfile_ctor(self);
    self->m_Friends = TalvexArrayNewOf<UserProfile*>(0);
}
// Plain functions around the fields, because the class records below register accessors by
// function. They use self without a null check and store values unchecked.
TalvexString* Achievement_get_id(Achievement* self) { return self->id; }
void Achievement_set_id(Achievement* self, TalvexString* value) { self->id = value; }
double Achievement_get_percentCompleted(Achievement* self) { return self->percentCompleted; }
// Leaves m_Completed alone, so raising the percentage does not complete the achievement.
void Achievement_set_percentCompleted(Achievement* self, double value) { self->percentCompleted = value; }
bool Achievement_get_completed(Achievement* self) { return self->m_Completed; }
bool Achievement_get_hidden(Achievement* self) { return self->m_Hidden; }
TalvexDateTime Achievement_get_lastReportedDate(Achievement* self) { return self->m_LastReportedDate; }
TalvexString* AchievementDescription_get_id(AchievementDescription* self) { return self->id; }
void AchievementDescription_set_id(AchievementDescription* self, TalvexString* value) { self->id = value; }
TalvexString* AchievementDescription_get_title(AchievementDescription* self) { return self->m_Title; }
TalvexString* AchievementDescription_get_achievedDescription(AchievementDescription* self) { return self->m_AchievedDescription; }
TalvexString* AchievementDescription_get_unachievedDescription(AchievementDescription* self) { return self->m_UnachievedDescription; }
bool AchievementDescription_get_hidden(AchievementDescription* self) { return self->m_Hidden; }
int32_t AchievementDescription_get_points(AchievementDescription* self) { return self->m_Points; }
TalvexString* Score_get_leaderboardID(Score* self) { return self->leaderboardID; }
void Score_set_leaderboardID(Score* self, TalvexString* value) { self->leaderboardID = value; }
int64_t Score_get_value(Score* self) { return self->value; }
void Score_set_value(Score* self, int64_t value) { self->value = value; }
TalvexString* Leaderboard_get_id(Leaderboard* self) { return self->id; }
int32_t Leaderboard_get_userScope(Leaderboard* self) { return self->userScope; }
// Returns a copy: changing its from or count leaves the board as it was until the copy is passed
// to Leaderboard_set_range.
Range Leaderboard_get_range(Leaderboard* self) { return self->range; }
int32_t Leaderboard_get_timeScope(Leaderboard* self) { return self->timeScope; }
void Leaderboard_set_id(Leaderboard* self, TalvexString* value) { self->id = value; }
void Leaderboard_set_userScope(Leaderboard* self, int32_t value) { self->userScope = value; }
// Replaces from and count together; there is no accessor for just one of them.
void Leaderboard_set_range(Leaderboard* self, Range value) { self->range = value; }
void Leaderboard_set_timeScope(Leaderboard* self, int32_t value) { self->timeScope = value; }
} // namespace

// The quoted names are what managed code looks members up by, so renaming a C++ function is free
// but changing a string is not. Family access makes the fields reachable from derived classes,
// LocalUser among them.
TALVEX_CLASS(UserProfile, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine.SocialPlatforms.Impl", "UserProfile", kPublicClass)
{
    TALVEX_IMPLEMENTS(IUserProfile);
    TALVEX_FIELD(m_UserName, kTalvexFieldFamily);
    TALVEX_FIELD(m_ID, kTalvexFieldFamily);
    TALVEX_FIELD(m_IsFriend, kTalvexFieldFamily);
    TALVEX_FIELD(m_State, kTalvexFieldFamily);
    TALVEX_FIELD(m_Image, kTalvexFieldFamily);
    // Two constructors that differ in their parameters: the first fills in placeholders, the
    // second takes all five values.
    TALVEX_CONSTRUCTOR(UserProfile_DefaultCtor);
    TALVEX_CONSTRUCTOR(UserProfile_FullCtor);
    TALVEX_VIRTUAL_METHOD("ToString", UserProfile_ToString, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_userName", UserProfile_get_userName, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_id", UserProfile_get_id, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_isFriend", UserProfile_get_isFriend, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_state", UserProfile_get_state, kTalvexMethodPublic);
    TALVEX_METHOD("get_image", UserProfile_get_image, kTalvexMethodPublic);
    TALVEX_METHOD("SetUserName", UserProfile_SetUserName, kTalvexMethodPublic);
    TALVEX_METHOD("SetUserID", UserProfile_SetUserID, kTalvexMethodPublic);
    TALVEX_METHOD("SetImage", UserProfile_SetImage, kTalvexMethodPublic);
}

// Names UserProfile as its base and lists only what it adds. It has no ToString entry, so a local
// user prints in the profile's form, without friends or flags.
TALVEX_CLASS(LocalUser, UserProfile, KYREL_ENGINE_IMAGE, "KyrelEngine.SocialPlatforms.Impl", "LocalUser", kPublicClass)
{
    TALVEX_IMPLEMENTS(ILocalUser);
    TALVEX_FIELD(m_Friends, kTalvexFieldPrivate);
    TALVEX_FIELD(m_Authenticated, kTalvexFieldPrivate);
    TALVEX_FIELD(m_Underage, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(LocalUser_DefaultCtor);
    TALVEX_METHOD("get_authenticated", LocalUser_get_authenticated, kTalvexMethodPublic);
    TALVEX_METHOD("get_underage", LocalUser_get_underage, kTalvexMethodPublic);
    TALVEX_METHOD("get_friends", LocalUser_get_friends, kTalvexMethodPublic);
    TALVEX_METHOD("SetFriends", LocalUser_SetFriends, kTalvexMethodPublic);
    TALVEX_METHOD("SetAuthenticated", LocalUser_SetAuthenticated, kTalvexMethodPublic);
    TALVEX_METHOD("SetUnderage", LocalUser_SetUnderage, kTalvexMethodPublic);
}

// The id and the percentage can be changed through setters; completed, hidden and the last
// reported date can only be read through the methods listed here.
TALVEX_CLASS(Achievement, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine.SocialPlatforms.Impl", "Achievement", kPublicClass)
{
    TALVEX_IMPLEMENTS(IAchievement);
    TALVEX_FIELD(m_Completed, kTalvexFieldPrivate);
    TALVEX_FIELD(m_Hidden, kTalvexFieldPrivate);
    TALVEX_FIELD(m_LastReportedDate, kTalvexFieldPrivate);
    // The managed name of an auto-property's field is not a valid C++ identifier, so it is given
    // separately from the struct member that holds the value.
    TALVEX_FIELD_NAMED("<id>k__BackingField", id, kTalvexFieldPrivate);
    TALVEX_FIELD_NAMED("<percentCompleted>k__BackingField", percentCompleted, kTalvexFieldPrivate);
    TALVEX_VIRTUAL_METHOD("ToString", Achievement_ToString, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_id", Achievement_get_id, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("set_id", Achievement_set_id, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_percentCompleted", Achievement_get_percentCompleted, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("set_percentCompleted", Achievement_set_percentCompleted, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_completed", Achievement_get_completed, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_hidden", Achievement_get_hidden, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_lastReportedDate", Achievement_get_lastReportedDate, kTalvexMethodPublic);
}

// Only the id and the image have setters here; the title, both texts, the hidden flag and the
// points stay as constructed unless their fields are written directly.
TALVEX_CLASS(AchievementDescription, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine.SocialPlatforms.Impl", "AchievementDescription", kPublicClass)
{
    TALVEX_IMPLEMENTS(IAchievementDescription);
    TALVEX_FIELD(m_Title, kTalvexFieldPrivate);
    TALVEX_FIELD(m_Image, kTalvexFieldPrivate);
    TALVEX_FIELD(m_AchievedDescription, kTalvexFieldPrivate);
    TALVEX_FIELD(m_UnachievedDescription, kTalvexFieldPrivate);
    TALVEX_FIELD(m_Hidden, kTalvexFieldPrivate);
    TALVEX_FIELD(m_Points, kTalvexFieldPrivate);
    TALVEX_FIELD_NAMED("<id>k__BackingField", id, kTalvexFieldPrivate);
    TALVEX_VIRTUAL_METHOD("ToString", AchievementDescription_ToString, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_id", AchievementDescription_get_id, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("set_id", AchievementDescription_set_id, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_title", AchievementDescription_get_title, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_achievedDescription", AchievementDescription_get_achievedDescription, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_unachievedDescription", AchievementDescription_get_unachievedDescription, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_hidden", AchievementDescription_get_hidden, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_points", AchievementDescription_get_points, kTalvexMethodPublic);
    TALVEX_METHOD("SetImage", AchievementDescription_SetImage, kTalvexMethodPublic);
}

// The board id and the value are the two properties with both a getter and a setter; the other
// four fields are private and filled by Score_New.
TALVEX_CLASS(Score, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine.SocialPlatforms.Impl", "Score", kPublicClass)
{
    TALVEX_IMPLEMENTS(IScore);
    TALVEX_FIELD(m_Date, kTalvexFieldPrivate);
    TALVEX_FIELD(m_FormattedValue, kTalvexFieldPrivate);
    TALVEX_FIELD(m_UserID, kTalvexFieldPrivate);
    TALVEX_FIELD(m_Rank, kTalvexFieldPrivate);
    TALVEX_FIELD_NAMED("<leaderboardID>k__BackingField", leaderboardID, kTalvexFieldPrivate);
    TALVEX_FIELD_NAMED("<value>k__BackingField", value, kTalvexFieldPrivate);
    TALVEX_VIRTUAL_METHOD("ToString", Score_ToString, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_leaderboardID", Score_get_leaderboardID, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("set_leaderboardID", Score_set_leaderboardID, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_value", Score_get_value, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("set_value", Score_set_value, kTalvexMethodPublic);
}

// Mixes private property fields, reached through virtual accessors, with public fields that a
// script can also assign directly, going round the Set methods.
TALVEX_CLASS(Leaderboard, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine.SocialPlatforms.Impl", "Leaderboard", kPublicClass)
{
    TALVEX_IMPLEMENTS(ILeaderboard);
    TALVEX_FIELD(m_Loading, kTalvexFieldPrivate);
    TALVEX_FIELD(m_LocalUserScore, kTalvexFieldPublic);
    TALVEX_FIELD(m_MaxRange, kTalvexFieldPublic);
    TALVEX_FIELD(m_Scores, kTalvexFieldPublic);
    TALVEX_FIELD(m_Title, kTalvexFieldPublic);
    TALVEX_FIELD(m_UserIDs, kTalvexFieldPublic);
    TALVEX_FIELD_NAMED("<id>k__BackingField", id, kTalvexFieldPrivate);
    TALVEX_FIELD_NAMED("<userScope>k__BackingField", userScope, kTalvexFieldPrivate);
    TALVEX_FIELD_NAMED("<range>k__BackingField", range, kTalvexFieldPrivate);
    TALVEX_FIELD_NAMED("<timeScope>k__BackingField", timeScope, kTalvexFieldPrivate);
    TALVEX_VIRTUAL_METHOD("ToString", Leaderboard_ToString, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_id", Leaderboard_get_id, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_userScope", Leaderboard_get_userScope, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_range", Leaderboard_get_range, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_timeScope", Leaderboard_get_timeScope, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("set_id", Leaderboard_set_id, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("set_userScope", Leaderboard_set_userScope, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("set_range", Leaderboard_set_range, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("set_timeScope", Leaderboard_set_timeScope, kTalvexMethodPublic);
    // These are registered as ordinary methods, not virtual ones; their bodies are the inline
    // functions in the header.
    TALVEX_METHOD("GetUserFilter", Leaderboard_GetUserFilter, kTalvexMethodPublic);
    TALVEX_METHOD("SetUserFilter", Leaderboard_SetUserFilter, kTalvexMethodPublic);
    TALVEX_METHOD("SetLocalUserScore", Leaderboard_SetLocalUserScore, kTalvexMethodPublic);
    TALVEX_METHOD("SetMaxRange", Leaderboard_SetMaxRange, kTalvexMethodPublic);
    TALVEX_METHOD("SetScores", Leaderboard_SetScores, kTalvexMethodPublic);
    TALVEX_METHOD("SetTitle", Leaderboard_SetTitle, kTalvexMethodPublic);
}
} // namespace KyrelEngine::SocialPlatforms::Impl
