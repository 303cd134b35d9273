/*
 * Connects scripts to GameKit: sign-in, friends and users, achievements, scores, leaderboards and
 * the two built-in screens. A request passes a completion to the kit; the completion copies what
 * it was given and posts a block to the main run loop, where shared state is changed. Data goes to
 * the installed receiver at once through Send, while most closing callbacks wait in a queue that
 * DeliverGameKitCallbacks empties one entry per call. A script therefore has its data before it
 * hears that a load is done. The platform record, the achievement cache and the screen wrappers
 * are kept for the whole run.
 */
#include "platform/ios/services/GameCenter.h"
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/ImageFileCoding.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Log/LogAssert.h"
#include "substitutes/gamekit/GameKit.h"
#include "substitutes/uikit/RunLoop.h"

namespace
{
// Marks a queued callback that carries no argument. DeliverGameKitCallbacks compares against it,
// so a callback can't pass -1000 as a real value.
const int32_t kNoArgument = -1000;

struct GameKitCallback
{
    // Only the pointer is kept until delivery, so the name must outlive the queue entry; the
    // callers here pass string literals.
    const char* method;
    int32_t value;
};
// Recursive because DeliverGameKitCallbacks holds it while the receiver runs: a receiver that
// queues another callback on the same thread would block itself on a plain mutex.
std::recursive_mutex s_QueueMutex;
std::deque<GameKitCallback> s_Queue;

GameCenterReceiver s_GameCenterReceiver = nullptr;
UIViewController* (*s_GameCenterRootController)() = nullptr;

struct GameKitPlatform
{
    // False until the first lookup, which tells "not looked yet" apart from "looked and not there"
    // in available.
    bool decided = false;
    bool available = false;
    Texture2D* localUserImage = nullptr;
};
GameKitPlatform s_Platform;

// The achievement cache (identifier to achievement) and the banner flag; main thread only.
std::unique_ptr<std::map<std::string, GKAchievement>> s_AchievementCache;
bool s_ShowCompletionBanner = false;
int s_LiveLeaderboards = 0;

GameKitPlatform& GetGameKitPlatform()
{
    if (!s_Platform.decided)
    {
        // The kit is looked for once; without it every request answers as signed out.
        std::lock_guard<std::mutex> lock(GKWorldMutex());
        s_Platform.available = GKGetWorld().frameworkLoads;
        s_Platform.decided = true;
    }
    return s_Platform;
}

bool Available()
{
    return GetGameKitPlatform().available;
}

// Moves a kit completion to the main queue, where it is handled.
void OnMain(std::function<void()> block)
{
    RunLoop::Main().Post(std::move(block));
}

// Without a receiver the call is dropped, not kept for later. Direct, DirectInt and DirectTexture
// all end here and reach the receiver before they return, unlike QueueGameKitCallback.
void Send(GameCenterCall call)
{
    if (s_GameCenterReceiver != nullptr)
        s_GameCenterReceiver(call);
}

void Direct(const char* method)
{
    GameCenterCall call;
    call.method = method;
    Send(call);
}

void DirectInt(const char* method, int32_t value)
{
    GameCenterCall call;
    call.method = method;
    call.hasInt = true;
    call.intValue = value;
    Send(call);
}

void DirectTexture(const char* method, Texture2D* texture, int32_t index)
{
    GameCenterCall call;
    call.method = method;
    call.texture = texture;
    call.hasInt = true;
    call.intValue = index;
    Send(call);
}

Texture2D* TextureFromUIImage(const GKImage& image)
{
    Texture2D* texture = CreateTexture2DFromCode(kDidLoadFromSerializedCopy, kMemBaseObject);
    if (texture == nullptr)
        return nullptr;
    // A size the texture cannot take leaves it empty.
    if (texture->InitTexture(int(image.width), int(image.height), kTexFormatARGB32, 0, 1))
        LoadImageIntoTexture(*texture, image.png.data(), image.png.size(), false, false);
    return texture;
}

// A photo is used even when an error came with it; without one the placeholder stands in. The
// result is null only if the texture object could not be made.
Texture2D* TextureFromPhotoResult(const GKImage* photo, bool error)
{
    if (error && photo == nullptr)
        return CreatePlaceholderUserImage();
    return photo != nullptr ? TextureFromUIImage(*photo) : CreatePlaceholderUserImage();
}

void TriggerCallback(bool friends)
{
    if (friends)
        QueueGameKitCallback("TriggerFriendsCallbackWrapper", 1);
    else
        QueueGameKitCallback("TriggerUsersCallbackWrapper");
}

// One player list being filled: it counts its own photos.
struct PlayerLoad
{
    bool friends;
    int count;
    int photos = 0;
};

// The receiver sees a fixed order: the clear call with the new count, then one profile per index,
// then the pictures in whatever order they arrive, and last the trigger. The index sent with a
// picture ties it to its profile, so late pictures still land in the right place.
void ProcessUsers(const std::vector<GKPlayer>& players, bool friends)
{
    const int n = int(players.size());
    DirectInt(friends ? "ClearFriends" : "ClearUsers", n);
    // Shared by the photo completions, which outlive this function. The counter needs no lock,
    // since it changes only in blocks on the main queue.
    std::shared_ptr<PlayerLoad> load = std::make_shared<PlayerLoad>(PlayerLoad{friends, n});
    for (int i = 0; i < n; i++)
    {
        const GKPlayer& p = players[size_t(i)];
        GameCenterCall call;
        call.method = friends ? "SetFriends" : "SetUser";
        call.profile = GcUserProfileData{p.alias, p.playerID, p.isFriend ? 1 : 0, nullptr};
        call.hasInt = true;
        call.intValue = i;
        Send(call);
        GKLoadPlayerPhoto(p, [load, i](const GKImage* photo, const GKError* error) {
            // The main-queue block runs after this completion has returned, when the kit's pointer
            // may no longer be valid, so the photo itself is copied. The other completions here
            // copy their results for the same reason.
            std::optional<GKImage> copy;
            if (photo != nullptr)
                copy = *photo;
            const bool failed = error != nullptr;
            OnMain([load, i, copy, failed] {
                Texture2D* texture = TextureFromPhotoResult(copy ? &*copy : nullptr, failed);
                DirectTexture(load->friends ? "SetFriendImage" : "SetUserImage", texture, i);
                // A failed photo counts too, otherwise one failure would hold back the trigger for
                // good. With three players the third answer triggers, whichever player it belongs
                // to.
                if (++load->photos == load->count)
                    TriggerCallback(load->friends);
            });
        });
    }
    // With no players there is no photo answer to fire the trigger, so it is fired here.
    if (n == 0)
        TriggerCallback(friends);
}

void LoadUsers(const std::vector<std::string>* ids, bool friends)
{
    // Null stands for an id list that failed to load. It ends in the trigger like an empty list,
    // so a waiting script still gets its callback.
    if (ids == nullptr || ids->empty())
    {
        TriggerCallback(friends);
        return;
    }
    GKLoadPlayers(*ids, [friends](const std::vector<GKPlayer>* players, const GKError* error) {
        std::optional<std::vector<GKPlayer>> copy;
        if (players != nullptr && error == nullptr)
            copy = *players;
        OnMain([friends, copy] {
            if (!copy)
                TriggerCallback(friends);
            else
                ProcessUsers(*copy, friends);
        });
    });
}

GcScoreData FillGcScoreData(const GKScore& s)
{
    GcScoreData d;
    d.category = s.category;
    // The 64-bit score travels as two 32-bit halves, cast to unsigned first so that the shift is
    // well defined for negative scores. 4294967301 becomes high 1 and low 5; -1 becomes -1 in
    // both. The reader must treat the low half as unsigned when joining them.
    const uint64_t v = uint64_t(s.value);
    d.valueLow = int32_t(uint32_t(v & 0xFFFFFFFFu));
    d.valueHigh = int32_t(uint32_t(v >> 32));
    d.date = int32_t(s.date);
    d.formattedValue = s.formattedValue;
    d.playerID = s.playerID;
    d.rank = s.rank;
    return d;
}

void ReportAchievement(const GKAchievement& achievement)
{
    GKReportAchievement(achievement, [](const GKError* error) {
        const bool ok = error == nullptr;
        OnMain([ok] { QueueGameKitCallback("ProgressCallbackWrapper", ok ? 1 : 0); });
    });
}

// Reports progress only when it rises above the cached value. With 40 cached, a report of 40 is
// answered with 0 and never reaches the kit, while 55 is cached and sent on. An entry at 100 or
// more takes no further reports. An identifier that is not cached gets a new entry and is reported
// at any value.
void ReportProgressWithCache(double progress, const std::string& identifier)
{
    if (!s_AchievementCache)
        s_AchievementCache = std::make_unique<std::map<std::string, GKAchievement>>();
    auto it = s_AchievementCache->find(identifier);
    if (it != s_AchievementCache->end())
    {
        GKAchievement& a = it->second;
        if (a.percentComplete >= 100.0 || progress <= a.percentComplete)
        {
            QueueGameKitCallback("ProgressCallbackWrapper", 0);
            return;
        }
        // Cached before the kit answers, so a second report of the same value in the meantime is
        // turned away above.
        a.percentComplete = progress;
        ReportAchievement(a);
        return;
    }
    GKAchievement a;
    a.identifier = identifier;
    a.percentComplete = progress;
    // The banner flag is read only when an entry is first made here; entries already in the cache
    // keep the setting they have.
    a.showsCompletionBanner = s_ShowCompletionBanner;
    (*s_AchievementCache)[identifier] = a;
    ReportAchievement(a);
}
} // namespace

// Native side of one managed leaderboard, for a single load. The managed object's native field
// owns it: GameCenterStartLeaderboardLoad creates it and GcLeaderboardDispose frees it. The
// managed pointer goes back to the receiver as the target of each call.
struct GameKitLeaderboard
{
    GKLeaderboardRequest request;
    void* managed = nullptr;
    bool loading = false;
    // Cleared by Dispose, so a load answered afterwards finds nothing to fill.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

namespace
{
void SetLeaderboardDetails(const GKLeaderboardResult& result, void* managed)
{
    // The local player's score is sent only if the result has one. Range and title are sent each
    // time, with an empty title if the kit gave none.
    if (result.localPlayerScore)
    {
        GameCenterCall call;
        call.method = "SetLocalScore";
        call.target = managed;
        call.score = FillGcScoreData(*result.localPlayerScore);
        Send(call);
    }
    GameCenterCall range;
    range.method = "SetMaxRange";
    range.target = managed;
    range.unsignedValue = result.maxRange;
    Send(range);
    GameCenterCall title;
    title.method = "SetTitle";
    title.target = managed;
    title.text = result.title.value_or("");
    Send(title);
}

// Serves two kinds of load. With a record, the results go to that managed leaderboard and end in
// LeaderboardCallbackWrapper; with a null record, the scores go out in a single
// ScoreLoaderCallbackWrapper call without a target.
void LoadLeaderboardScores(const GKLeaderboardRequest& request, GameKitLeaderboard* record)
{
    // The completion holds its own share of the flag, because the record may be deleted before the
    // kit answers. The flag must be tested before anything is read through record. For a null
    // record the flag is null as well and the test passes.
    std::shared_ptr<bool> alive = record != nullptr ? record->alive : nullptr;
    if (record != nullptr)
        record->loading = true;
    GKLoadLeaderboardScores(request, [record, alive](const GKLeaderboardResult* result, const GKError* error) {
        std::optional<GKLeaderboardResult> copy;
        if (result != nullptr)
            copy = *result;
        std::optional<std::string> message;
        if (error != nullptr)
            message = error->localizedDescription;
        OnMain([record, alive, copy, message] {
            // A leaderboard disposed meanwhile gets nothing.
            if (alive && !*alive)
                return;
            if (record != nullptr)
                record->loading = false;
            std::vector<GcScoreData> scores;
            if (copy)
                for (const GKScore& s : copy->scores)
                    scores.push_back(FillGcScoreData(s));
            // For a leaderboard an error outweighs any scores that came with it: they are not
            // sent, and the callback gets 0.
            if (message)
            {
                PrintToConsole("Failed to load scores %s\n", message->c_str());
                if (record != nullptr)
                    QueueGameKitCallback("LeaderboardCallbackWrapper", 0);
            }
            else if (record != nullptr && copy)
            {
                for (size_t i = 0; i < copy->scores.size(); i++)
                    PrintToConsole("Nr %d: %s - %s - %.0f\n", int(i), copy->scores[i].playerID.value_or("(null)").c_str(),
                                   copy->scores[i].formattedValue.value_or("(null)").c_str(), copy->scores[i].date);
                GameCenterCall call;
                call.method = "SetScores";
                call.target = record->managed;
                call.scores = scores;
                Send(call);
                SetLeaderboardDetails(*copy, record->managed);
                // Queued after the direct calls above, so scores, range and title are in place
                // when the script is told of success.
                QueueGameKitCallback("LeaderboardCallbackWrapper", 1);
            }
            if (record == nullptr)
            {
                GameCenterCall call;
                call.method = "ScoreLoaderCallbackWrapper";
                call.scores = scores;
                Send(call);
            }
        });
    });
}

// One description list being filled: it counts its own images.
struct DescriptionLoad
{
    // Used like PlayerLoad: each image answer adds one on the main queue, and the one that reaches
    // count fires the trigger.
    int count;
    int images = 0;
};
} // namespace

void SetGameCenterReceiver(GameCenterReceiver receiver)
{
    s_GameCenterReceiver = receiver;
}

// The lock lets this be called from any thread; the receiver is reached only from
// DeliverGameKitCallbacks.
void QueueGameKitCallback(const char* method, int32_t value)
{
    std::lock_guard<std::recursive_mutex> lock(s_QueueMutex);
    s_Queue.push_back(GameKitCallback{method, value});
}

// Sends at most one callback per call, oldest first, so three queued callbacks take three calls.
void DeliverGameKitCallbacks()
{
    std::lock_guard<std::recursive_mutex> lock(s_QueueMutex);
    if (s_Queue.empty())
        return;
    // Copied and removed before it is sent, so a receiver that queues more, or delivers again,
    // finds the queue in a consistent state and does not get this entry twice.
    const GameKitCallback entry = s_Queue.front();
    s_Queue.pop_front();
    if (entry.method == nullptr)
        return;
    if (entry.value == kNoArgument)
        Direct(entry.method);
    else
        DirectInt(entry.method, entry.value);
}

size_t GetGameKitCallbackQueueLength()
{
    std::lock_guard<std::recursive_mutex> lock(s_QueueMutex);
    return s_Queue.size();
}

// Answers at once with 0 if the kit is not available and with 1 if the player is already signed
// in. Otherwise the answer is queued once sign-in ends: 0 if it failed, 1 after the player's photo
// has been answered as well.
void GameKitAuthenticate()
{
    if (!Available())
    {
        DirectInt("AuthenticateCallbackWrapper", 0);
        return;
    }
    if (GameKitIsAuthenticated())
    {
        DirectInt("AuthenticateCallbackWrapper", 1);
        return;
    }
    GKAuthenticateLocalPlayer([](bool authenticated, const GKError*) {
        OnMain([authenticated] {
            if (!authenticated)
            {
                QueueGameKitCallback("AuthenticateCallbackWrapper", 0);
                return;
            }
            GKLoadLocalPlayerPhoto([](const GKImage* photo, const GKError* error) {
                std::optional<GKImage> copy;
                if (photo != nullptr)
                    copy = *photo;
                const bool failed = error != nullptr;
                OnMain([copy, failed] {
                    // Stored before success is queued, so a script that asks for the user image in
                    // its callback gets this one. A photo that failed to load leaves the
                    // placeholder here and does not turn the sign-in into a failure.
                    s_Platform.localUserImage = TextureFromPhotoResult(copy ? &*copy : nullptr, failed);
                    QueueGameKitCallback("AuthenticateCallbackWrapper", 1);
                });
            });
        });
    });
}

bool GameKitIsAuthenticated()
{
    // Checked before the lock is taken: the first call of Available locks the same non-recursive
    // mutex, so asking while holding it would deadlock. The getters below keep the same order.
    if (!Available())
        return false;
    std::lock_guard<std::mutex> lock(GKWorldMutex());
    return GKGetWorld().authenticated;
}

std::string GameKitGetUserName()
{
    if (!Available())
        return std::string();
    std::lock_guard<std::mutex> lock(GKWorldMutex());
    // The local player is known only once signed in.
    return GKGetWorld().authenticated ? GKGetWorld().alias.value_or("") : std::string();
}

std::string GameKitGetUserID()
{
    if (!Available())
        return std::string();
    std::lock_guard<std::mutex> lock(GKWorldMutex());
    // The local player is known only once signed in.
    return GKGetWorld().authenticated ? GKGetWorld().playerID.value_or("") : std::string();
}

bool GameKitIsUnderage()
{
    if (!Available())
        return false;
    std::lock_guard<std::mutex> lock(GKWorldMutex());
    return GKGetWorld().underage;
}

// Returns the stored picture only while the player is signed in. A placeholder made here is stored
// too, so a signed-in player without a photo gets the same texture on the next call.
Texture2D* GameKitGetUserImage()
{
    if (GameKitIsAuthenticated() && s_Platform.localUserImage != nullptr)
        return s_Platform.localUserImage;
    s_Platform.localUserImage = CreatePlaceholderUserImage();
    return s_Platform.localUserImage;
}

void GameKitLoadFriends()
{
    if (!GameKitIsAuthenticated())
    {
        DirectInt("FriendsCallbackWrapper", 0);
        return;
    }
    // Friends load in two steps: first their ids, then the players for those ids through
    // LoadUsers. A failed first step is passed on as null.
    GKLoadFriends([](const std::vector<std::string>* ids, const GKError* error) {
        std::optional<std::vector<std::string>> copy;
        if (ids != nullptr && error == nullptr)
            copy = *ids;
        OnMain([copy] { LoadUsers(copy ? &*copy : nullptr, true); });
    });
}

void GameKitLoadUsers(const std::vector<std::string>& userIDs)
{
    if (!Available())
        return;
    LoadUsers(&userIDs, false);
}

void GameKitLoadAchievementDescriptions()
{
    if (!Available())
        return;
    GKLoadAchievementDescriptions([](const std::vector<GKAchievementDescription>* list, const GKError* error) {
        std::optional<std::vector<GKAchievementDescription>> copy;
        if (list != nullptr && error == nullptr)
            copy = *list;
        const std::string message = error != nullptr ? error->localizedDescription : std::string();
        OnMain([copy, message] {
            // On failure both callbacks are queued, so they arrive in this order but in separate
            // deliveries: first the list is cleared to 0, then the trigger fires. On success the
            // clear call goes out directly, ahead of the descriptions.
            if (!copy)
            {
                PrintToConsole("Failed to load achievement descriptions %s\n", message.c_str());
                QueueGameKitCallback("ClearAchievementDescriptions", 0);
                QueueGameKitCallback("TriggerAchievementDescriptionCallback");
                return;
            }
            const int n = int(copy->size());
            DirectInt("ClearAchievementDescriptions", n);
            // No image answer will come for an empty list, so the trigger is queued here.
            if (n == 0)
                QueueGameKitCallback("TriggerAchievementDescriptionCallback");
            std::shared_ptr<DescriptionLoad> load = std::make_shared<DescriptionLoad>(DescriptionLoad{n});
            for (int i = 0; i < n; i++)
            {
                const GKAchievementDescription& d = (*copy)[size_t(i)];
                GameCenterCall call;
                call.method = "SetAchievementDescription";
                call.description =
                    GcAchievementDescriptionData{d.identifier, d.title, nullptr, d.achievedDescription, d.unachievedDescription, d.isHidden ? 1 : 0, d.maximumPoints};
                call.hasInt = true;
                call.intValue = i;
                Send(call);
                GKLoadDescriptionImage(d, [load, i](const GKImage* image, const GKError* err) {
                    std::optional<GKImage> img;
                    if (image != nullptr && err == nullptr)
                        img = *image;
                    OnMain([load, i, img] {
                        // Counted whether or not an image came, so descriptions without one can't
                        // hold back the trigger. The texture is sent before the test, which puts
                        // the last image ahead of the trigger.
                        load->images++;
                        if (img)
                            DirectTexture("SetAchievementDescriptionImage", TextureFromUIImage(*img), i);
                        if (load->images == load->count)
                            QueueGameKitCallback("TriggerAchievementDescriptionCallback");
                    });
                });
            }
        });
    });
}

void GameKitLoadAchievements()
{
    if (!Available())
        return;
    GKLoadAchievements([](const std::vector<GKAchievement>* list, const GKError* error) {
        std::optional<std::vector<GKAchievement>> copy;
        if (list != nullptr && error == nullptr)
            copy = *list;
        const std::string message = error != nullptr ? error->localizedDescription : std::string();
        OnMain([copy, message] {
            GameCenterCall call;
            call.method = "AchievementCallbackWrapper";
            // A failed load still sends the call, with no achievements in it, and leaves the
            // earlier cache as it was.
            if (!copy)
            {
                PrintToConsole("Failed to load achievements %s\n", message.c_str());
            }
            else
            {
                // The cache is replaced as a whole, and made even for an empty list, so
                // GameKitReportProgress finds one afterwards.
                s_AchievementCache = std::make_unique<std::map<std::string, GKAchievement>>();
                for (size_t i = 0; i < copy->size(); i++)
                {
                    const GKAchievement& a = (*copy)[i];
                    PrintToConsole("Nr %d: %s - %d - %.0f\n", int(i), a.identifier.c_str(), a.isCompleted ? 1 : 0, a.lastReportedDate);
                    (*s_AchievementCache)[a.identifier] = a;
                    call.achievements.push_back(
                        GcAchievementData{a.identifier, a.percentComplete, a.isCompleted ? 1 : 0, a.isHidden ? 1 : 0, int32_t(a.lastReportedDate)});
                }
            }
            Send(call);
        });
    });
}

void GameKitReportProgress(const std::string& identifier, double progress)
{
    if (!Available())
        return;
    if (s_AchievementCache)
        ReportProgressWithCache(progress, identifier);
    GKLoadAchievements([identifier, progress](const std::vector<GKAchievement>* list, const GKError* error) {
        if (error != nullptr || list == nullptr)
            return;
        std::vector<GKAchievement> copy = *list;
        OnMain([identifier, progress, copy] {
            // Another load may have filled the cache since this one was asked for. That cache is
            // kept, because it may already hold progress newer than this list; replacing it would
            // let a lower value through again.
            if (!s_AchievementCache)
            {
                s_AchievementCache = std::make_unique<std::map<std::string, GKAchievement>>();
                for (const GKAchievement& a : copy)
                    (*s_AchievementCache)[a.identifier] = a;
            }
            ReportProgressWithCache(progress, identifier);
        });
    });
}

void GameKitResetAllAchievements()
{
    if (!Available())
        return;
    GKResetAchievements([](const GKError* error) {
        const bool ok = error == nullptr;
        OnMain([ok] { QueueGameKitCallback("TriggerResetAchievementCallback", ok ? 1 : 0); });
    });
}

void GameKitSetShowDefaultAchievementBanner(bool show)
{
    // Read when ReportProgressWithCache makes a new entry, so it has to be set before the first
    // report of an achievement to count for it.
    s_ShowCompletionBanner = show;
}

void GameKitReportScore(int64_t score, const std::string& category)
{
    if (!Available())
        return;
    GKReportScore(category, score, [](const GKError* error) {
        const bool ok = error == nullptr;
        OnMain([ok] { QueueGameKitCallback("ScoreCallbackWrapper", ok ? 1 : 0); });
    });
}

void GameKitLoadScores(const std::string& category)
{
    if (!Available())
        return;
    // Asks for one entry, starting at rank 1. The null record below sends the result out as
    // ScoreLoaderCallbackWrapper instead of to a leaderboard object.
    GKLeaderboardRequest request;
    request.category = category;
    request.timeScope = 2;
    request.rangeFrom = 1;
    request.rangeCount = 1;
    LoadLeaderboardScores(request, nullptr);
}

namespace
{
// A leaderboard loaded again lets go of its earlier record first.
void GameCenterStartLeaderboardLoad(void* managedLeaderboard, GameKitLeaderboard** nativeField, const GKLeaderboardRequest& request)
{
    if (nativeField == nullptr || !Available())
        return;
    // Disposing first clears the old record's flag, so an answer still on its way for the earlier
    // load is dropped and can't mix with the new one. It also frees the old record before the
    // field is overwritten.
    GcLeaderboardDispose(nativeField);
    GameKitLeaderboard* record = new GameKitLeaderboard();
    s_LiveLeaderboards++;
    record->managed = managedLeaderboard;
    record->request = request;
    *nativeField = record;
    LoadLeaderboardScores(record->request, record);
}
} // namespace

void GcLeaderboardLoadScores(void* managedLeaderboard, GameKitLeaderboard** nativeField, const std::string& category, int from, int count,
                             int playerScope, int timeScope)
{
    GameCenterStartLeaderboardLoad(managedLeaderboard, nativeField,
                                   {.category = category, .timeScope = timeScope, .playerScope = playerScope, .rangeFrom = from, .rangeCount = count, .playerIDs = {}});
}

void GcLeaderboardLoadScoresWithUsers(void* managedLeaderboard, GameKitLeaderboard** nativeField, const std::string& category, int timeScope,
                                      const std::vector<std::string>& userIDs)
{
    // A load for given players uses a fixed range of 10 entries from 1 and player scope 0; the
    // user ids choose whose scores are asked for.
    GameCenterStartLeaderboardLoad(managedLeaderboard, nativeField,
                                   {.category = category, .timeScope = timeScope, .playerScope = 0, .rangeFrom = 1, .rangeCount = 10, .playerIDs = userIDs});
}

bool GcLeaderboardLoading(GameKitLeaderboard* native)
{
    return native != nullptr && native->loading;
}

// The flag is cleared before the delete, since it is reached through the record; a pending
// completion keeps its own share and sees false. The field is then set to null, so a second
// dispose returns early and the live count drops only once per record.
void GcLeaderboardDispose(GameKitLeaderboard** nativeField)
{
    if (nativeField == nullptr || *nativeField == nullptr)
        return;
    *(*nativeField)->alive = false;
    delete *nativeField;
    *nativeField = nullptr;
    s_LiveLeaderboards--;
}

int GetLiveGameKitLeaderboardCount()
{
    return s_LiveLeaderboards;
}

// Gives a 76 by 76 ARGB32 texture whose pixels are not written here, or null if the texture object
// can't be made.
Texture2D* CreatePlaceholderUserImage()
{
    Texture2D* texture = CreateTexture2DFromCode(kDidLoadFromSerializedCopy, kMemBaseObject);
    if (texture != nullptr)
        texture->InitTexture(76, 76, kTexFormatARGB32, 0, 1);
    return texture;
}

namespace
{
UIViewController* GameCenterPresenter()
{
    return s_GameCenterRootController != nullptr ? s_GameCenterRootController() : nullptr;
}

// A screen still shown is replaced: it is dismissed and its controller goes first.
template<typename Controller>
Controller* GameCenterReplaceScreen(Controller*& shown, Controller* (*make)())
{
    GKDismissViewController(shown, false);
    delete shown;
    // The reference is to the wrapper's own member, so the new controller is stored there
    // directly. If none can be made the member is null and the callers present nothing.
    shown = make();
    return shown;
}

// The controller is dismissed before it goes, so the presenter never holds a freed one.
template<typename Controller>
void GameCenterFinishScreen(Controller*& shown, Controller* finished)
{
    GKDismissViewController(finished, true);
    // Only the controller still on record is freed. One that was replaced in the meantime was
    // already deleted by GameCenterReplaceScreen, so the comparison guards against a second
    // delete.
    if (finished == shown)
    {
        delete shown;
        shown = nullptr;
    }
}

class AchievementWrapper : public GKAchievementViewControllerDelegate
{
public:
    void ShowAchievementsUI()
    {
        if (GameCenterReplaceScreen(m_AchievementsView, &GKNewAchievementViewController) == nullptr)
            return;
        // Set before presenting, so the finish event finds this wrapper and the screen can be
        // dismissed and freed.
        m_AchievementsView->achievementDelegate = this;
        GKPresentViewController(GameCenterPresenter(), m_AchievementsView, true);
    }
    void AchievementViewControllerDidFinish(GKAchievementViewController* controller) override
    {
        // Frees the controller that finished, so a caller must not use it after this returns.
        GameCenterFinishScreen(m_AchievementsView, controller);
    }
    GKAchievementViewController* m_AchievementsView = nullptr;
};

class LeaderboardWrapper : public GKLeaderboardViewControllerDelegate
{
public:
    void ShowLeaderboardUI(const std::string* category, int timeScope)
    {
        if (GameCenterReplaceScreen(m_LeaderboardController, &GKNewLeaderboardViewController) == nullptr)
            return;
        m_LeaderboardController->leaderboardDelegate = this;
        // Category and time scope are set together. Without a category both stay as the new
        // controller has them, and the time scope argument has no effect, as with the 2 that
        // GameKitShowLeaderboardUI passes.
        if (category != nullptr)
        {
            m_LeaderboardController->category = *category;
            m_LeaderboardController->timeScope = timeScope;
        }
        GKPresentViewController(GameCenterPresenter(), m_LeaderboardController, true);
    }
    void LeaderboardViewControllerDidFinish(GKLeaderboardViewController* controller) override
    {
        GameCenterFinishScreen(m_LeaderboardController, controller);
    }
    GKLeaderboardViewController* m_LeaderboardController = nullptr;
};

// Made on the first request to show a screen and kept.
AchievementWrapper* s_AchievementWrapper = nullptr;
LeaderboardWrapper* s_LeaderboardWrapper = nullptr;
} // namespace

void SetGameCenterRootViewController(UIViewController* (*rootViewController)())
{
    s_GameCenterRootController = rootViewController;
}

void GameKitShowAchievementsUI()
{
    if (s_AchievementWrapper == nullptr)
        s_AchievementWrapper = new AchievementWrapper();
    s_AchievementWrapper->ShowAchievementsUI();
}

void GameKitShowLeaderboardUI()
{
    if (s_LeaderboardWrapper == nullptr)
        s_LeaderboardWrapper = new LeaderboardWrapper();
    s_LeaderboardWrapper->ShowLeaderboardUI(nullptr, 2);
}

void GameKitShowSpecificLeaderboardUI(const std::string& category, int timeScope)
{
    if (s_LeaderboardWrapper == nullptr)
        s_LeaderboardWrapper = new LeaderboardWrapper();
    s_LeaderboardWrapper->ShowLeaderboardUI(&category, timeScope);
}

// Null both before the first request and after the screen has finished. The wrapper keeps
// ownership, so the result must not be deleted.
UIViewController* GetShownGameKitAchievementsScreen()
{
    return s_AchievementWrapper != nullptr ? s_AchievementWrapper->m_AchievementsView : nullptr;
}

UIViewController* GetShownGameKitLeaderboardScreen()
{
    return s_LeaderboardWrapper != nullptr ? s_LeaderboardWrapper->m_LeaderboardController : nullptr;
}

void ResetGameKitPlatformForTests()
{
    {
        std::lock_guard<std::recursive_mutex> lock(s_QueueMutex);
        s_Queue.clear();
    }
    // Also forgets the lookup, so the next request checks again whether the kit loads. The
    // receiver, the root controller function, the live leaderboard count and the screen wrappers
    // are not touched.
    s_Platform = GameKitPlatform();
    s_AchievementCache.reset();
    s_ShowCompletionBanner = false;
}
