/*
 * Answers requests from one global world that holds the service's contents. A request captures its
 * arguments by value and queues a block; a single worker thread runs the blocks in order, and each
 * takes what it needs from the world under the mutex, releases it and calls the completion. The
 * completion may therefore lock the world or make further requests, but the pointers it receives
 * refer to the block's own data and die with it. The screens at the end work apart from that
 * queue: plain globals remember what is presented and by whom, and count the live screens.
 */
#include "substitutes/gamekit/GameKit.h"
#include <condition_variable>
#include <deque>
#include <thread>

namespace
{
GKWorld s_World;
// Guards s_World. GKGetWorld returns the reference without locking, so its callers take this mutex
// themselves. It is not recursive.
std::mutex s_WorldMutex;

// The completion thread: started on first use, runs blocks in order, lives for the process.
class CompletionThread
{
public:
    CompletionThread() : m_Thread([this] { Run(); }) {}
    ~CompletionThread()
    {
        {
            // Set under the lock, so the worker cannot miss it between testing its condition and
            // going to sleep. Blocks still queued are run before the join returns.
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Quit = true;
        }
        m_Wake.notify_all();
        m_Thread.join();
    }
    void Post(std::function<void()> block)
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Queue.push_back(std::move(block));
            // Counts blocks that are queued or running. The queue's size would not do, since a
            // block leaves the queue before it runs.
            m_Pending++;
        }
        m_Wake.notify_all();
    }
    // Must not be called from a block: the running block is still counted, so it would wait for
    // itself.
    void WaitIdle()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Idle.wait(lock, [this] { return m_Pending == 0; });
    }
    std::thread::id Id() const { return m_Thread.get_id(); }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (;;)
        {
            m_Wake.wait(lock, [this] { return m_Quit || !m_Queue.empty(); });
            // Quitting is heeded only once the queue is empty; with work left, the loop carries
            // on.
            if (m_Queue.empty())
                return;
            // The block is destroyed at the end of this iteration with the lock held again, so
            // WaitIdle returns only after its captures are gone.
            std::function<void()> block = std::move(m_Queue.front());
            m_Queue.pop_front();
            // Released while the block runs, so that the block can post and other threads are not
            // held up.
            lock.unlock();
            block();
            lock.lock();
            // A block may queue more; idle means none is left.
            if (--m_Pending == 0)
                m_Idle.notify_all();
        }
    }
    std::mutex m_Mutex;
    std::condition_variable m_Wake, m_Idle;
    std::deque<std::function<void()>> m_Queue;
    int m_Pending = 0;
    bool m_Quit = false;
    // Declared last because members are initialised in order: Run starts at once and uses the
    // mutex, the conditions and the queue.
    std::thread m_Thread;
};

CompletionThread& Completions()
{
    static CompletionThread thread;
    return thread;
}

GKError Failure(const char* text)
{
    return GKError{text};
}
} // namespace

GKWorld& GKGetWorld()
{
    return s_World;
}

std::mutex& GKWorldMutex()
{
    return s_WorldMutex;
}

void GKResetWorld()
{
    // Drained first, so that earlier requests finish against the old world and cannot record
    // anything in the new one. Waiting with the mutex held would deadlock, as the blocks need it.
    // For the same reason as WaitIdle, this must not run on the completion thread.
    GKWaitForCompletions();
    std::lock_guard<std::mutex> lock(s_WorldMutex);
    // Assigned in place, so references from GKGetWorld stay valid.
    s_World = GKWorld();
}

void GKComplete(std::function<void()> block)
{
    Completions().Post(std::move(block));
}

void GKWaitForCompletions()
{
    Completions().WaitIdle();
}

bool GKIsCompletionThread()
{
    // Asking starts the thread if nothing has yet; the answer is then false.
    return std::this_thread::get_id() == Completions().Id();
}

void GKAuthenticateLocalPlayer(std::function<void(bool, const GKError*)> completion)
{
    GKComplete([completion] {
        bool ok;
        {
            std::lock_guard<std::mutex> lock(s_WorldMutex);
            // A player already signed in stays so: with authenticated true and
            // authenticationSucceeds false, the completion still gets true and no error.
            if (s_World.authenticationSucceeds)
                s_World.authenticated = true;
            ok = s_World.authenticated;
        }
        const GKError error = Failure("The player could not be signed in.");
        completion(ok, ok ? nullptr : &error);
    });
}

void GKLoadLocalPlayerPhoto(std::function<void(const GKImage*, const GKError*)> completion)
{
    GKComplete([completion] {
        GKImage photo;
        bool fails;
        {
            std::lock_guard<std::mutex> lock(s_WorldMutex);
            photo = s_World.localPhoto;
            fails = s_World.localPhotoFails;
        }
        const GKError error = Failure("No photo.");
        // Only the flag decides failure. A photo that was never set up arrives as a 0 by 0 image,
        // not as an error.
        completion(fails ? nullptr : &photo, fails ? &error : nullptr);
    });
}

void GKLoadFriends(std::function<void(const std::vector<std::string>*, const GKError*)> completion)
{
    GKComplete([completion] {
        std::vector<std::string> ids;
        bool fails;
        {
            std::lock_guard<std::mutex> lock(s_WorldMutex);
            ids = s_World.friendIDs;
            fails = s_World.friendsFail;
        }
        const GKError error = Failure("Friends could not be loaded.");
        // An empty friend list is a success with a pointer to an empty vector.
        completion(fails ? nullptr : &ids, fails ? &error : nullptr);
    });
}

void GKLoadPlayers(const std::vector<std::string>& ids, std::function<void(const std::vector<GKPlayer>*, const GKError*)> completion)
{
    GKComplete([ids, completion] {
        std::vector<GKPlayer> players;
        bool fails;
        {
            std::lock_guard<std::mutex> lock(s_WorldMutex);
            fails = s_World.playersFail;
            // Unknown ids are dropped without an error, and order and duplicates are kept. Asking
            // for a, x, a when only a is known gives a twice, so positions in the result need not
            // match those in ids.
            for (const std::string& id : ids)
            {
                auto it = s_World.players.find(id);
                if (it != s_World.players.end())
                    players.push_back(it->second);
            }
        }
        const GKError error = Failure("Players could not be loaded.");
        completion(fails ? nullptr : &players, fails ? &error : nullptr);
    });
}

void GKLoadPlayerPhoto(const GKPlayer& player, std::function<void(const GKImage*, const GKError*)> completion)
{
    // Works on the captured copy of the player and needs no lock; later changes to the world are
    // not seen.
    GKComplete([player, completion] {
        const GKError error = Failure("No photo.");
        completion(player.photoFails ? nullptr : &player.photo, player.photoFails ? &error : nullptr);
    });
}

void GKLoadAchievementDescriptions(std::function<void(const std::vector<GKAchievementDescription>*, const GKError*)> completion)
{
    GKComplete([completion] {
        std::vector<GKAchievementDescription> list;
        bool fails;
        {
            std::lock_guard<std::mutex> lock(s_WorldMutex);
            list = s_World.descriptions;
            fails = s_World.descriptionsFail;
        }
        const GKError error = Failure("Descriptions could not be loaded.");
        completion(fails ? nullptr : &list, fails ? &error : nullptr);
    });
}

void GKLoadDescriptionImage(const GKAchievementDescription& d, std::function<void(const GKImage*, const GKError*)> completion)
{
    // As with a player's photo, the image and its failure flag come from the captured copy.
    GKComplete([d, completion] {
        const GKError error = Failure("No image.");
        completion(d.imageFails ? nullptr : &d.image, d.imageFails ? &error : nullptr);
    });
}

void GKLoadAchievements(std::function<void(const std::vector<GKAchievement>*, const GKError*)> completion)
{
    GKComplete([completion] {
        std::vector<GKAchievement> list;
        bool fails;
        {
            std::lock_guard<std::mutex> lock(s_WorldMutex);
            list = s_World.achievements;
            fails = s_World.achievementsFail;
        }
        const GKError error = Failure("Achievements could not be loaded.");
        completion(fails ? nullptr : &list, fails ? &error : nullptr);
    });
}

void GKReportAchievement(const GKAchievement& achievement, std::function<void(const GKError*)> completion)
{
    GKComplete([achievement, completion] {
        bool fails;
        {
            std::lock_guard<std::mutex> lock(s_WorldMutex);
            // Read when the block runs, not when the request is made. A report that succeeds is
            // only logged: the list GKLoadAchievements returns stays as set up.
            fails = s_World.reportFails;
            if (!fails)
                s_World.reportedAchievements.emplace_back(achievement.identifier, achievement.percentComplete);
        }
        const GKError error = Failure("The progress could not be reported.");
        completion(fails ? &error : nullptr);
    });
}

void GKResetAchievements(std::function<void(const GKError*)> completion)
{
    GKComplete([completion] {
        bool fails;
        {
            std::lock_guard<std::mutex> lock(s_WorldMutex);
            // A reset that succeeds is only counted; the world's achievements and earlier reports
            // remain.
            fails = s_World.resetFails;
            if (!fails)
                s_World.resets++;
        }
        const GKError error = Failure("Achievements could not be reset.");
        completion(fails ? &error : nullptr);
    });
}

void GKReportScore(const std::string& category, int64_t value, std::function<void(const GKError*)> completion)
{
    GKComplete([category, value, completion] {
        bool fails;
        {
            std::lock_guard<std::mutex> lock(s_WorldMutex);
            // An accepted score goes to the log alone and does not appear in the leaderboards.
            fails = s_World.scoreReportFails;
            if (!fails)
                s_World.reportedScores.emplace_back(category, value);
        }
        const GKError error = Failure("The score could not be reported.");
        completion(fails ? &error : nullptr);
    });
}

void GKLoadLeaderboardScores(const GKLeaderboardRequest& request, std::function<void(const GKLeaderboardResult*, const GKError*)> completion)
{
    GKComplete([request, completion] {
        GKLeaderboardResult result;
        bool fails;
        {
            std::lock_guard<std::mutex> lock(s_WorldMutex);
            // Logged before the failure flag is looked at, so failed requests are recorded too,
            // unlike failed reports.
            s_World.leaderboardRequests.push_back(request);
            fails = s_World.scoresFail;
            // Only the category selects the result; scopes, range and player ids are not applied.
            // A category with no entry succeeds with no scores and a maxRange of 0.
            auto it = s_World.leaderboards.find(request.category);
            if (it != s_World.leaderboards.end())
                result = it->second;
        }
        const GKError error = Failure("Scores could not be loaded.");
        completion(fails ? nullptr : &result, fails ? &error : nullptr);
    });
}

namespace
{
int s_GKLiveScreens = 0;
UIViewController* s_GKPresented = nullptr;
UIViewController* s_GKPresenter = nullptr;

class GKCountedAchievementViewController : public GKAchievementViewController
{
public:
    GKCountedAchievementViewController() { ++s_GKLiveScreens; }
    // Overriding requires a virtual destructor in the base, so deleting through a base pointer
    // lowers the count as well.
    ~GKCountedAchievementViewController() override { --s_GKLiveScreens; }
};
class GKCountedLeaderboardViewController : public GKLeaderboardViewController
{
public:
    GKCountedLeaderboardViewController() { ++s_GKLiveScreens; }
    ~GKCountedLeaderboardViewController() override { --s_GKLiveScreens; }
};

bool GKScreenClassesLoad()
{
    // Takes the world mutex, so a screen must not be created by a caller that already holds it.
    std::lock_guard<std::mutex> lock(GKWorldMutex());
    return GKGetWorld().frameworkLoads;
}
} // namespace

GKAchievementViewController* GKNewAchievementViewController()
{
    return GKScreenClassesLoad() ? new GKCountedAchievementViewController() : nullptr;
}

GKLeaderboardViewController* GKNewLeaderboardViewController()
{
    return GKScreenClassesLoad() ? new GKCountedLeaderboardViewController() : nullptr;
}

int GKLiveScreenControllerCount()
{
    return s_GKLiveScreens;
}

void GKPresentViewController(UIViewController* presenter, UIViewController* controller, bool)
{
    // Neither pointer is owned, and a second call replaces the first screen without telling its
    // delegate. Dismiss a screen before deleting it, or the pointer kept here dangles.
    s_GKPresenter = presenter;
    s_GKPresented = controller;
}

void GKDismissViewController(UIViewController* controller, bool)
{
    // Dismissing a controller other than the one shown changes nothing.
    if (controller != nullptr && controller == s_GKPresented)
    {
        s_GKPresented = nullptr;
        s_GKPresenter = nullptr;
    }
}

UIViewController* GKGetPresentedViewController()
{
    return s_GKPresented;
}

UIViewController* GKGetPresentingViewController()
{
    return s_GKPresenter;
}

bool GKPlayerClosesPresentedScreen()
{
    // The cast gives null when nothing is presented. The screen is not dismissed here; it stays
    // presented until GKDismissViewController is called, for instance by the delegate. The
    // controller is not touched after the delegate call, so the delegate may delete it.
    if (auto* achievements = dynamic_cast<GKAchievementViewController*>(s_GKPresented))
    {
        if (achievements->achievementDelegate != nullptr)
            achievements->achievementDelegate->AchievementViewControllerDidFinish(achievements);
        return true;
    }
    if (auto* leaderboard = dynamic_cast<GKLeaderboardViewController*>(s_GKPresented))
    {
        if (leaderboard->leaderboardDelegate != nullptr)
            leaderboard->leaderboardDelegate->LeaderboardViewControllerDidFinish(leaderboard);
        return true;
    }
    // Reached when nothing is shown, or when the controller shown is neither of the kit's two
    // screens.
    return false;
}
