// The player's screen manager: the screen state the host reports and the engine's requests.
#include <gtest/gtest.h>
#include "Runtime/Graphics/ScreenManagerIPhone.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// The screen state and the hook table outlive a single test, so the fixture resets the state on
// both sides of each one. A test can then count on starting from orientation 0 with no request
// pending.
class ScreenManagerIPhoneTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetScreenState(); }
    void TearDown() override
    {
        ResetScreenState();
        // Puts default hooks back, because the lambdas a test installs would otherwise still be
        // called by later tests.
        GetScreenManagerIPhoneHooks() = ScreenManagerIPhoneHooks();
    }
    ScreenManagerIPhone screen;
};

TEST_F(ScreenManagerIPhoneTest, SurfaceReportsCorrectTheOrientationToTheShape)
{
    struct Case
    {
        unsigned width, height;
        int reported, current;
    };
    // A reported orientation that contradicts the surface's shape is replaced: on the wide 1136 x
    // 640, 1 becomes 3 and 2 becomes 4; on the tall 640 x 1136, 3 becomes 2 and 4 becomes 1. A
    // square surface, a matching report and the value 7 pass through unchanged.
    const Case cases[] = {{1136, 640, 1, 3}, {1136, 640, 2, 4}, {640, 1136, 3, 2}, {640, 1136, 4, 1},
                          {640, 640, 3, 3},  {1136, 640, 3, 3}, {640, 1136, 7, 7}};
    for (const Case& c : cases)
    {
        SetSystemSurfaceSize(c.width, c.height, c.reported);
        EXPECT_EQ(c.current, screen.GetScreenOrientation()) << c.width << "x" << c.height << " " << c.reported;
        EXPECT_EQ(int(c.width), screen.GetWidth()) << "no request: the surface's size";
        EXPECT_EQ(int(c.height), screen.GetHeight());
    }
}

TEST_F(ScreenManagerIPhoneTest, RequestsAreTurnedToTheOrientation)
{
    screen.SetRequestedOrientation(3);
    screen.RequestResolution(640, 1136, 1, -1);
    EXPECT_EQ(1136, GetScreenState().requestedWidth);
    EXPECT_EQ(640, GetScreenState().requestedHeight);

    // Changing the orientation turns the stored request too, with no new RequestResolution: 1136 x
    // 640 goes back to 640 x 1136.
    screen.SetRequestedOrientation(1);
    EXPECT_EQ(640, GetScreenState().requestedWidth);
    EXPECT_EQ(1136, GetScreenState().requestedHeight);
    screen.SetRequestedOrientation(5);
    EXPECT_EQ(640, GetScreenState().requestedWidth) << "auto rotation leaves it";

    // Auto rotation turns a new request to the current orientation.
    SetSystemSurfaceSize(320, 480, 1);
    ASSERT_EQ(1, screen.GetScreenOrientation());
    screen.RequestResolution(640, 1136, 1, -1);
    EXPECT_EQ(640, GetScreenState().requestedWidth);
    // The request waits for a surface report to take effect, and then wins over the reported 320 x
    // 480.
    SetSystemSurfaceSize(320, 480, 1);
    EXPECT_EQ(640, screen.GetWidth()) << "the requested size becomes the current one";

    // 0 x 0 clears the request: the next report sets the surface's size.
    screen.RequestResolution(0, 0, 1, -1);
    SetSystemSurfaceSize(480, 320, 3);
    EXPECT_EQ(480, screen.GetWidth());
    EXPECT_EQ(320, screen.GetHeight());
}

TEST_F(ScreenManagerIPhoneTest, RenderingSizeSleepTimeoutResolutionAndDensity)
{
    // Static, so that the lambda can write to it without a capture.
    static float s_Rect[4];
    GetScreenManagerIPhoneHooks().setCameraWindowRect = [](float x, float y, float w, float h) {
        s_Rect[0] = x;
        s_Rect[1] = y;
        s_Rect[2] = w;
        s_Rect[3] = h;
    };
    SetRenderingSize(320, 240);
    EXPECT_EQ(320, screen.GetWidth());
    EXPECT_EQ(240.0f, s_Rect[3]);
    EXPECT_EQ(60, screen.GetCurrentResolution().refreshRate);
    EXPECT_EQ(-1.0f, screen.GetDPI()) << "no density is known";

    static bool s_Idle = true;
    GetScreenManagerIPhoneHooks().isIdleTimerEnabled = [] { return s_Idle; };
    GetScreenManagerIPhoneHooks().setIdleTimerEnabled = [](bool enabled) { s_Idle = enabled; };
    screen.SetSleepTimeout(-1);
    EXPECT_EQ(-1, screen.GetSleepTimeout());
    // The getter does not echo the value set: 30 reads back as 15, while -1 reads back as -1.
    screen.SetSleepTimeout(30);
    EXPECT_EQ(15, screen.GetSleepTimeout());

    ConsoleCapture capture;
    screen.SetScreenOrientation(2);
    EXPECT_EQ("DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n", capture.Text());
    // The call only logs. No surface was reported in this test, so the orientation is still the
    // reset value 0.
    EXPECT_EQ(0, screen.GetScreenOrientation());
}
} // namespace
