#pragma once
// The native side of the game-centre social platform: sign-in and the local player, friends
// and other players with their photos, achievements, scores and leaderboards over the kit,
// and the two paths by which results reach the managed platform: calls of its static methods
// by name (made at once on the main thread) and a callback queue drained one entry per frame.
//
// Every kit completion is posted to the main queue and handled there, so managed code runs
// and textures are made only on the main thread. Each player or description list counts its
// own photos.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Texture2D;

struct GcUserProfileData
{
    std::optional<std::string> userName;
    std::optional<std::string> userID;
    int32_t isFriend = 0;
    Texture2D* image = nullptr;
};

struct GcAchievementDescriptionData
{
    std::optional<std::string> identifier, title;
    Texture2D* image = nullptr;
    std::optional<std::string> achievedDescription, unachievedDescription;
    int32_t hidden = 0;
    int32_t points = 0;
};

struct GcAchievementData
{
    std::optional<std::string> identifier;
    double percentComplete = 0;
    int32_t completed = 0;
    int32_t hidden = 0;
    int32_t lastReportedDate = 0;
};

struct GcScoreData
{
    std::optional<std::string> category;
    int32_t valueLow = 0;
    int32_t valueHigh = 0;
    int32_t date = 0;
    std::optional<std::string> formattedValue;
    std::optional<std::string> playerID;
    int32_t rank = 0;
};

// One call of a managed method: a static method of the platform class, or (with a target) a
// method of a managed leaderboard object. The argument fields that apply are set.
struct GameCenterCall
{
    std::string method;
    void* target = nullptr; // the managed leaderboard for its instance methods
    bool hasInt = false;
    int32_t intValue = 0;
    Texture2D* texture = nullptr;
    std::optional<GcUserProfileData> profile;
    std::optional<GcAchievementDescriptionData> description;
    std::vector<GcAchievementData> achievements;
    std::vector<GcScoreData> scores;
    std::optional<GcScoreData> score;
    std::optional<uint32_t> unsignedValue;
    std::optional<std::string> text;
};

// The managed platform's side: invoked on the main thread for each call. Without a receiver
// the calls are dropped.
typedef void (*GameCenterReceiver)(const GameCenterCall& call);
void SetGameCenterReceiver(GameCenterReceiver receiver);

// The callback queue.
void QueueGameKitCallback(const char* method, int32_t value = -1000);
// Once per frame: delivers the oldest queued callback.
void DeliverGameKitCallbacks();
size_t GetGameKitCallbackQueueLength();

// The platform (internal calls of the managed platform).
void GameKitAuthenticate();
bool GameKitIsAuthenticated();
std::string GameKitGetUserName();
std::string GameKitGetUserID();
bool GameKitIsUnderage();
Texture2D* GameKitGetUserImage();
void GameKitLoadFriends();
void GameKitLoadUsers(const std::vector<std::string>& userIDs);

void GameKitLoadAchievementDescriptions();
void GameKitLoadAchievements();
void GameKitReportProgress(const std::string& identifier, double progress);
void GameKitResetAllAchievements();
void GameKitSetShowDefaultAchievementBanner(bool show);
void GameKitReportScore(int64_t score, const std::string& category);
void GameKitLoadScores(const std::string& category);

// The kit's achievements and leaderboard screens, presented from the application's root
// controller (installed by the host); one wrapper each, holding its screen while it is shown.
class UIViewController;
void SetGameCenterRootViewController(UIViewController* (*rootViewController)());
void GameKitShowAchievementsUI();
// Without a category the screen's time scope is left alone.
void GameKitShowLeaderboardUI();
void GameKitShowSpecificLeaderboardUI(const std::string& category, int timeScope);
// The screen a wrapper holds (null while none is shown), for the tests.
UIViewController* GetShownGameKitAchievementsScreen();
UIViewController* GetShownGameKitLeaderboardScreen();

// The native record behind one managed leaderboard.
struct GameKitLeaderboard;
// Internal_LoadScores / Internal_LoadScoresWithUsers: a record in the native-pointer field
// (an earlier one is released first), then the scores are loaded for the managed object.
void GcLeaderboardLoadScores(void* managedLeaderboard, GameKitLeaderboard** nativeField, const std::string& category, int from, int count,
                             int playerScope, int timeScope);
void GcLeaderboardLoadScoresWithUsers(void* managedLeaderboard, GameKitLeaderboard** nativeField, const std::string& category, int timeScope,
                                      const std::vector<std::string>& userIDs);
bool GcLeaderboardLoading(GameKitLeaderboard* native);
void GcLeaderboardDispose(GameKitLeaderboard** nativeField);
int GetLiveGameKitLeaderboardCount();

// The managed platform receives the calls (its internal calls install it at start-up; tests
// that installed their own put it back).
void UseManagedGameCenterReceiver();

// Images: a 76 x 76 ARGB32 placeholder, or a texture from a kit picture (PNG).
Texture2D* CreatePlaceholderUserImage();

// Forgets the platform's state (tests): the queue, the local image, the achievement cache.
void ResetGameKitPlatformForTests();
