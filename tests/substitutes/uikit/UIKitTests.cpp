// The application-kit stand-in: version comparison, the application info file, the run loop's
// performs and display links, notifications.
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "substitutes/uikit/ApplicationInfo.h"
#include "substitutes/uikit/RunLoop.h"
#include "substitutes/uikit/UIApplication.h"
#include "substitutes/uikit/UIDevice.h"

namespace
{
TEST(UIKitStandIn, SystemVersionsCompareNumerically)
{
    struct Case
    {
        const char* a;
        const char* b;
        int order;
    };
    const Case cases[] = {{"8.2", "8.2", 0},  {"8.2", "8.10", -1}, {"8.10", "8.2", 1}, {"8", "8.0", 0},
                          {"7.1.2", "8.0", -1}, {"8.2", "6.0", 1},  {"", "0", 0},      {"10.0", "9.3", 1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.order, CompareVersionTexts(c.a, c.b)) << c.a << " vs " << c.b;
    EXPECT_STREQ("8.2", GetSystemVersion()) << "the newest branch by default";
}

TEST(UIKitStandIn, ApplicationInfoLinesListsAndErrors)
{
    ApplicationInfo info;
    std::vector<std::string> errors;
    info.Parse("# comment\n"
               "UIStatusBarHidden = NO\n"
               "  Kyrel_LoadingActivityIndicatorStyle=2  \n"
               "UISupportedInterfaceOrientations = UIInterfaceOrientationPortrait, , UIInterfaceOrientationLandscapeLeft\n"
               "no equals sign\n"
               " = value without key\n"
               "Empty =\n",
               &errors);
    EXPECT_EQ(4u, info.GetCount());
    EXPECT_FALSE(info.GetBool("UIStatusBarHidden", true));
    EXPECT_TRUE(info.GetBool("Missing", true));
    EXPECT_EQ(2, info.GetInt("Kyrel_LoadingActivityIndicatorStyle", -1));
    EXPECT_EQ(-1, info.GetInt("Missing", -1));
    EXPECT_EQ((std::vector<std::string>{"UIInterfaceOrientationPortrait", "UIInterfaceOrientationLandscapeLeft"}),
              info.GetList("UISupportedInterfaceOrientations"));
    EXPECT_TRUE(info.Has("Empty"));
    EXPECT_EQ("", info.GetString("Empty", "x"));
    EXPECT_EQ((std::vector<std::string>{"line 5: expected \"key = value\"", "line 6: expected \"key = value\""}), errors);
    EXPECT_FALSE(info.Load("/nonexistent/Info.txt", &errors));
    EXPECT_EQ(0u, info.GetCount());
}

double s_TestClock = 0.0;
double TestClock()
{
    return s_TestClock;
}

TEST(UIKitStandIn, PerformsRunOnTheTurnTheyAreDue)
{
    RunLoop loop;
    loop.SetClock(&TestClock);
    s_TestClock = 10.0;
    std::vector<std::string> ran;
    loop.PerformAfterDelay([&] { ran.push_back("next turn"); }, 0.0);
    loop.PerformAfterDelay([&] { ran.push_back("later"); }, 0.5);
    loop.Post([&] {
        ran.push_back("posted");
        loop.Post([&] { ran.push_back("posted while running"); });
    });
    EXPECT_EQ(2, loop.RunPending());
    EXPECT_EQ((std::vector<std::string>{"next turn", "posted"}), ran);
    EXPECT_EQ(1, loop.RunPending()) << "a block posted while a turn runs waits for the next";
    s_TestClock = 10.5;
    EXPECT_EQ(1, loop.RunUntilIdle());
    EXPECT_EQ("later", ran.back());
}

TEST(UIKitStandIn, DisplayLinksFireEveryIntervalUnlessPaused)
{
    RunLoop loop;
    int fired = 0;
    DisplayLink link([&] { ++fired; });
    link.SetFrameInterval(3);
    link.AddToRunLoop(loop);
    for (int i = 0; i < 9; ++i)
        loop.Refresh();
    EXPECT_EQ(3, fired);
    link.SetPaused(true);
    for (int i = 0; i < 6; ++i)
        loop.Refresh();
    EXPECT_EQ(3, fired);
    link.SetPaused(false);
    loop.Refresh();
    EXPECT_EQ(4, fired) << "refreshes still count while paused";
    link.SetFrameInterval(0);
    EXPECT_EQ(1, link.GetFrameInterval());
    link.Invalidate();
    loop.Refresh();
    EXPECT_EQ(4, fired);
}

// A target may remove another link: a link gone from the loop gets no refresh, however many
// links the loop has.
TEST(UIKitStandIn, ALinkRemovedDuringARefreshDoesNotFire)
{
    for (int count : {2, 12})
    {
        RunLoop loop;
        std::vector<int> fired(size_t(count), 0);
        std::vector<std::unique_ptr<DisplayLink>> links;
        for (int i = 0; i < count; ++i)
            links.emplace_back(new DisplayLink([&fired, &links, i, count] {
                ++fired[size_t(i)];
                if (i == 0)
                    links[size_t(count - 1)]->Invalidate();
            }));
        for (std::unique_ptr<DisplayLink>& link : links)
            link->AddToRunLoop(loop);
        loop.Refresh();
        loop.Refresh();
        for (int i = 0; i + 1 < count; ++i)
            EXPECT_EQ(2, fired[size_t(i)]) << count << " links, link " << i;
        EXPECT_EQ(0, fired[size_t(count - 1)]) << count << " links";
    }
}

// What the driver's pacing asks the loop: the refreshes until a link fires (1 while one is
// paused or none exists: the rhythm is not known), the time to the next perform, and a sleep
// that a block posted from another thread ends.
TEST(UIKitStandIn, TheLoopTellsThePacingWhatComesNext)
{
    RunLoop loop;
    loop.SetClock(&TestClock);
    s_TestClock = 5.0;
    EXPECT_EQ(1, loop.RefreshesUntilALinkFires());
    DisplayLink every3([] {}), every2([] {});
    every3.SetFrameInterval(3);
    every2.SetFrameInterval(2);
    every3.AddToRunLoop(loop);
    EXPECT_EQ(3, loop.RefreshesUntilALinkFires());
    loop.Refresh();
    EXPECT_EQ(2, loop.RefreshesUntilALinkFires());
    every2.AddToRunLoop(loop);
    loop.Refresh();
    EXPECT_EQ(1, loop.RefreshesUntilALinkFires()) << "the first link fires at the next refresh";
    loop.Refresh();
    EXPECT_EQ(2, loop.RefreshesUntilALinkFires()) << "both fired: the one of interval 2 comes first";
    every2.SetPaused(true);
    EXPECT_EQ(1, loop.RefreshesUntilALinkFires());
    every2.Invalidate();
    every3.Invalidate();

    EXPECT_TRUE(std::isinf(loop.SecondsUntilNextPerform()));
    loop.PerformAfterDelay([] {}, 0.25);
    loop.PerformAfterDelay([] {}, 0.75);
    EXPECT_DOUBLE_EQ(0.25, loop.SecondsUntilNextPerform());
    s_TestClock = 5.5;
    EXPECT_DOUBLE_EQ(-0.25, loop.SecondsUntilNextPerform()) << "overdue";

    // A queued block ends the wait at once; one posted from another thread while it sleeps ends it too.
    const auto start = std::chrono::steady_clock::now();
    loop.Post([] {});
    loop.WaitForPost(start + std::chrono::seconds(60));
    loop.RunPending();
    std::thread poster([&loop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        loop.Post([] {});
    });
    loop.WaitForPost(start + std::chrono::seconds(60));
    poster.join();
    EXPECT_TRUE(loop.HasPending());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

// The sleep and the post race from two threads: each post ends the sleep it meets, however
// the two interleave (a wake-up lost between the sleeper's last look and its sleep would hang
// here until the long deadline); with nothing posted the sleep lasts to its deadline.
TEST(UIKitStandIn, EveryPostEndsTheDriversSleep)
{
    RunLoop loop;
    const auto start = std::chrono::steady_clock::now();
    loop.WaitForPost(start - std::chrono::seconds(1));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
    loop.WaitForPost(deadline);
    EXPECT_GE(std::chrono::steady_clock::now(), deadline) << "woken before its deadline with nothing posted";

    const int rounds = 300;
    std::atomic<int> taken{0};
    std::thread poster([&] {
        for (int i = 0; i < rounds; ++i)
        {
            // Posts at every spread of time: before the sleep, as it begins, after it began.
            for (int spin = 0; spin < (i % 7) * 300; ++spin)
                std::atomic_signal_fence(std::memory_order_seq_cst);
            loop.Post([] {});
            while (taken.load() <= i)
                std::this_thread::yield();
        }
    });
    for (int i = 0; i < rounds; ++i)
    {
        loop.WaitForPost(std::chrono::steady_clock::now() + std::chrono::seconds(60));
        EXPECT_TRUE(loop.HasPending()) << "round " << i;
        loop.RunPending();
        taken.store(i + 1);
    }
    poster.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

struct Received
{
    std::vector<std::string> names;
};
void Observe(void* observer, const char* name, const void*, const void*)
{
    static_cast<Received*>(observer)->names.push_back(name);
}

TEST(UIKitStandIn, NotificationsReachTheirObservers)
{
    Received a, b;
    AddNotificationObserver(&a, "one", &Observe);
    AddNotificationObserver(&a, "two", &Observe);
    AddNotificationObserver(&b, "one", &Observe);
    PostNotification("one", nullptr, nullptr);
    RemoveNotificationObserver(&a, "one");
    PostNotification("one", nullptr, nullptr);
    PostNotification("two", nullptr, nullptr);
    RemoveNotificationObserver(&a, nullptr);
    RemoveNotificationObserver(&b, nullptr);
    PostNotification("two", nullptr, nullptr);
    EXPECT_EQ((std::vector<std::string>{"one", "two"}), a.names);
    EXPECT_EQ((std::vector<std::string>{"one", "one"}), b.names);
}
} // namespace
