// The application-kit stand-in: version comparison, the application info file, the run loop's
// performs and display links, notifications.
#include <gtest/gtest.h>
#include <string>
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
