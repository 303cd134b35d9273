#pragma once
// The game-centre kit as the engine's glue sees it: requests that complete later, on the
// kit's own completion thread, in the order they were made. What the service holds (the local
// player, other players and their photos, achievements, scores, leaderboards) is set up by
// tests in code through GKWorld; the stand-in never touches a network. Requests may be made
// from any thread; the world is read on the completion thread under its mutex.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include "substitutes/uikit/UIView.h"

struct GKError
{
    std::string localizedDescription;
};

// A picture as the kit hands it out: its size in points and its PNG bytes.
struct GKImage
{
    double width = 0, height = 0;
    std::vector<uint8_t> png;
};

struct GKPlayer
{
    std::optional<std::string> playerID;
    std::optional<std::string> alias;
    bool isFriend = false;
    bool photoFails = false; // the photo request fails without a photo
    GKImage photo;
};

struct GKAchievementDescription
{
    std::optional<std::string> identifier, title, achievedDescription, unachievedDescription;
    bool isHidden = false;
    int maximumPoints = 0;
    bool imageFails = false;
    GKImage image;
};

struct GKAchievement
{
    std::string identifier;
    double percentComplete = 0;
    bool isCompleted = false;
    bool isHidden = false;
    double lastReportedDate = 0; // seconds since 1970
    bool showsCompletionBanner = false;
};

struct GKScore
{
    std::optional<std::string> category;
    int64_t value = 0;
    double date = 0;
    std::optional<std::string> formattedValue;
    std::optional<std::string> playerID;
    int rank = 0;
};

struct GKLeaderboardRequest
{
    std::string category;
    int timeScope = 2;
    int playerScope = 0;
    int rangeFrom = 1, rangeCount = 1;
    std::vector<std::string> playerIDs;
};

struct GKLeaderboardResult
{
    std::vector<GKScore> scores;
    std::optional<GKScore> localPlayerScore;
    uint32_t maxRange = 0;
    std::optional<std::string> title;
};

// The service's contents and what it was asked; reset between tests.
struct GKWorld
{
    bool frameworkLoads = true;
    // Local player.
    bool authenticated = false;
    bool authenticationSucceeds = true;
    std::optional<std::string> alias, playerID;
    bool underage = false;
    bool localPhotoFails = false;
    GKImage localPhoto;
    // Friends and players.
    std::vector<std::string> friendIDs;
    bool friendsFail = false;
    std::map<std::string, GKPlayer> players;
    bool playersFail = false;
    // Achievements.
    std::vector<GKAchievementDescription> descriptions;
    bool descriptionsFail = false;
    std::vector<GKAchievement> achievements;
    bool achievementsFail = false;
    bool reportFails = false;
    bool resetFails = false;
    std::vector<std::pair<std::string, double>> reportedAchievements;
    int resets = 0;
    // Scores.
    bool scoreReportFails = false;
    std::vector<std::pair<std::string, int64_t>> reportedScores;
    std::map<std::string, GKLeaderboardResult> leaderboards;
    bool scoresFail = false;
    std::vector<GKLeaderboardRequest> leaderboardRequests;
};

GKWorld& GKGetWorld();
std::mutex& GKWorldMutex();
void GKResetWorld();

// Runs the block on the completion thread after every block queued before it.
void GKComplete(std::function<void()> block);
// Waits until every queued completion has run (tests).
void GKWaitForCompletions();
// The completion thread's id (tests check that nothing managed runs there).
bool GKIsCompletionThread();

// Requests; each completion runs on the completion thread.
void GKAuthenticateLocalPlayer(std::function<void(bool authenticated, const GKError* error)> completion);
void GKLoadLocalPlayerPhoto(std::function<void(const GKImage* photo, const GKError* error)> completion);
void GKLoadFriends(std::function<void(const std::vector<std::string>* ids, const GKError* error)> completion);
void GKLoadPlayers(const std::vector<std::string>& ids, std::function<void(const std::vector<GKPlayer>* players, const GKError* error)> completion);
void GKLoadPlayerPhoto(const GKPlayer& player, std::function<void(const GKImage* photo, const GKError* error)> completion);
void GKLoadAchievementDescriptions(std::function<void(const std::vector<GKAchievementDescription>* list, const GKError* error)> completion);
void GKLoadDescriptionImage(const GKAchievementDescription& d, std::function<void(const GKImage* image, const GKError* error)> completion);
void GKLoadAchievements(std::function<void(const std::vector<GKAchievement>* list, const GKError* error)> completion);
void GKReportAchievement(const GKAchievement& achievement, std::function<void(const GKError* error)> completion);
void GKResetAchievements(std::function<void(const GKError* error)> completion);
void GKReportScore(const std::string& category, int64_t value, std::function<void(const GKError* error)> completion);
void GKLoadLeaderboardScores(const GKLeaderboardRequest& request, std::function<void(const GKLeaderboardResult* result, const GKError* error)> completion);

// The kit's two screens. Each tells its delegate when the player closes it; the presenter
// shows one screen at a time. Main thread only.
class GKAchievementViewController;
class GKLeaderboardViewController;
class GKAchievementViewControllerDelegate
{
public:
    virtual ~GKAchievementViewControllerDelegate() {}
    virtual void AchievementViewControllerDidFinish(GKAchievementViewController* controller) = 0;
};
class GKLeaderboardViewControllerDelegate
{
public:
    virtual ~GKLeaderboardViewControllerDelegate() {}
    virtual void LeaderboardViewControllerDidFinish(GKLeaderboardViewController* controller) = 0;
};

class GKAchievementViewController : public UIViewController
{
public:
    const char* GetClassName() const override { return "GKAchievementViewController"; }
    GKAchievementViewControllerDelegate* achievementDelegate = nullptr;
};

class GKLeaderboardViewController : public UIViewController
{
public:
    const char* GetClassName() const override { return "GKLeaderboardViewController"; }
    GKLeaderboardViewControllerDelegate* leaderboardDelegate = nullptr;
    std::optional<std::string> category; // unset: the default leaderboard
    std::optional<int> timeScope;        // unset: the screen's own choice
};

// New screens; null when the kit did not load (the classes are not there). The caller owns them.
GKAchievementViewController* GKNewAchievementViewController();
GKLeaderboardViewController* GKNewLeaderboardViewController();
int GKLiveScreenControllerCount();

// Presenting from a controller, and dismissing; what is shown is kept for the tests.
void GKPresentViewController(UIViewController* presenter, UIViewController* controller, bool animated);
void GKDismissViewController(UIViewController* controller, bool animated);
UIViewController* GKGetPresentedViewController();
UIViewController* GKGetPresentingViewController();
// Tests: the player closes the screen shown (its delegate hears of it); false when none is.
bool GKPlayerClosesPresentedScreen();
