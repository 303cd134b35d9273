// The splash screen: the launch image's name for the screen, scale, idiom, system and
// orientation; the launch-screen file; the loading indicator.
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <unistd.h>
#include "Classes/HostState.h"
#include "Classes/KyrelAppController.h"
#include "Classes/KyrelView.h"
#include "Classes/SplashScreen.h"
#include "substitutes/uikit/ApplicationInfo.h"
#include "substitutes/uikit/UIDevice.h"
#include "tests/support/HostHarness.h"

namespace
{
// One row of the launch image test. The fields up to interfaceOrientation are inputs that
// ShowSplashFor puts in place, and name is the text the splash view must then hold. ShowSplashFor
// reads neither what nor name, so tests that check something else can pass an empty name.
struct SplashCase
{
    const char* what;
    double width, height, scale;
    int idiom;
    const char* version;
    const char* orientations;
    int interfaceOrientation;
    const char* name;
};

// Shows the splash for one case from a clean start. Splash and host state are reset first, so
// nothing of the previous case remains, and ShowSplashScreen comes last, once the version, idiom,
// screen, orientations and bundle info are all set. A new setting belongs before that last call.
void ShowSplashFor(const SplashCase& c)
{
    ResetSplashForTests();
    ResetHostState();
    SetSystemVersion(c.version);
    PrepareHostLaunch();
    SetUserInterfaceIdiom(c.idiom);
    SetMainScreenSize(c.width, c.height, c.scale);
    // Interface and device orientation get the same value, so a case describes one way of holding
    // the device and the two never disagree.
    SetInterfaceOrientation(c.interfaceOrientation);
    SetDeviceOrientation(c.interfaceOrientation);
    // Clearing drops the keys of earlier calls as well, UILaunchStoryboardName among them. A test
    // that needs another key must therefore set it after this function and show the splash again
    // itself.
    GetMainBundleInfo().Clear();
    GetMainBundleInfo().Set("UISupportedInterfaceOrientations", c.orientations);
    ShowSplashScreen(nullptr);
}

class SplashScreenTest : public ::testing::Test
{
protected:
    // The screen, idiom, version, orientation and bundle settings live outside the fixture, so
    // without this the next test would start from the last case's device. It leaves a phone of 320
    // by 480 points at scale 2, on system 8.2, held in portrait.
    void TearDown() override
    {
        ResetSplashForTests();
        GetMainBundleInfo().Clear();
        SetMainBundlePath("");
        SetUserInterfaceIdiom(kUserInterfaceIdiomPhone);
        SetSystemVersion("8.2");
        SetMainScreenSize(320, 480, 2);
        SetInterfaceOrientation(1);
        SetDeviceOrientation(1);
        ResetHostState();
    }
};

TEST_F(SplashScreenTest, LaunchImageNames)
{
    const char* portrait = "UIInterfaceOrientationPortrait";
    const char* all = "UIInterfaceOrientationPortrait, UIInterfaceOrientationLandscapeLeft, UIInterfaceOrientationLandscapeRight";
    const char* landscape = "UIInterfaceOrientationLandscapeLeft, UIInterfaceOrientationLandscapeRight";
    // The held orientation yields to the listed ones: the landscape-only pad is held in
    // orientation 1, yet its name says Landscape. The scale in the name is not simply the screen's
    // either: 375 by 667 gives @2x at scale 2 and at scale 3.
    const SplashCase cases[] = {
        {"568-point phone, portrait only", 320, 568, 2, kUserInterfaceIdiomPhone, "8.2", portrait, 1, "LaunchImage-700-568h@2x"},
        {"667-point phone", 375, 667, 2, kUserInterfaceIdiomPhone, "8.2", portrait, 1, "LaunchImage-800-667h@2x"},
        {"667-point phone at scale 3", 375, 667, 3, kUserInterfaceIdiomPhone, "8.2", portrait, 1, "LaunchImage-800-667h@2x"},
        {"736-point phone held in portrait", 414, 736, 3, kUserInterfaceIdiomPhone, "8.2", all, 1, "LaunchImage-800-Portrait-736h@3x"},
        {"retina pad in landscape", 1024, 768, 2, kUserInterfaceIdiomPad, "7.0", all, 3, "LaunchImage-700-Landscape@2x~ipad"},
        {"non-retina pad on system 6", 768, 1024, 1, kUserInterfaceIdiomPad, "6.0", all, 1, "LaunchImage-Portrait~ipad"},
        {"landscape-only pad held in portrait", 768, 1024, 2, kUserInterfaceIdiomPad, "8.2", landscape, 1, "LaunchImage-700-Landscape@2x~ipad"},
        {"old phone", 320, 480, 1, kUserInterfaceIdiomPhone, "6.0", portrait, 1, "LaunchImage"},
    };
    for (const SplashCase& c : cases)
    {
        ShowSplashFor(c);
        // Stops the test before the next line would read through a null view.
        ASSERT_NE(nullptr, GetSplashScreenView()) << c.what;
        EXPECT_EQ(c.name, GetSplashScreenView()->imageName) << c.what;
    }
}

TEST_F(SplashScreenTest, ARotatingSplashReloadsItsImage)
{
    ShowSplashFor({"736", 414, 736, 3, kUserInterfaceIdiomPhone, "8.2",
                   "UIInterfaceOrientationPortrait, UIInterfaceOrientationLandscapeLeft", 1, ""});
    EXPECT_TRUE(GetSplashState().rotatingSplash);
    // Only the argument says 3 here; the interface orientation set by ShowSplashFor is still 1.
    // The new name must come from the orientation passed in, which changes Portrait to Landscape
    // and leaves the 800, 736h and @3x parts alone.
    GetSplashScreenController()->WillRotateToInterfaceOrientation(3, 0.0);
    EXPECT_EQ("LaunchImage-800-Landscape-736h@3x", GetSplashScreenView()->imageName);
}

TEST_F(SplashScreenTest, TheLaunchScreenFileIsUsedOnlyWhenItIsThere)
{
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/kyrel-splash-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    SetMainBundlePath(folder);
    ShowSplashFor({"landscape phone", 568, 320, 2, kUserInterfaceIdiomPhone, "8.2",
                   "UIInterfaceOrientationLandscapeLeft, UIInterfaceOrientationLandscapeRight", 3, ""});
    // Named but missing: the launch image serves.
    GetMainBundleInfo().Set("UILaunchStoryboardName", "LaunchScreen");
    // ShowSplashFor would clear the storyboard name just set, so the splash is reset and shown
    // directly.
    ResetSplashForTests();
    ShowSplashScreen(nullptr);
    EXPECT_FALSE(GetSplashState().useLaunchScreenFile);
    EXPECT_EQ(nullptr, GetSplashScreenView()->xibView);
    EXPECT_FALSE(GetSplashScreenView()->imageName.empty());

    const std::string file = std::string(folder) + "/LaunchScreen.nib";
    // The file stays empty: its presence under the name from the bundle info, plus ".nib", is
    // enough to switch the splash over.
    FILE* nib = fopen(file.c_str(), "w");
    ASSERT_NE(nullptr, nib);
    fclose(nib);
    ResetSplashForTests();
    ShowSplashScreen(nullptr);
    EXPECT_TRUE(GetSplashState().useLaunchScreenFile);
    EXPECT_TRUE(GetSplashState().launchScreenLandscapeOnly);
    EXPECT_NE(nullptr, GetSplashScreenView()->xibView);
    // Landscape right wins over landscape left with the file.
    EXPECT_EQ(8u, GetSplashScreenController()->SupportedInterfaceOrientations());
    // The file goes first because rmdir removes only an empty folder.
    remove(file.c_str());
    rmdir(folder);
}

TEST_F(SplashScreenTest, TheLoadingIndicator)
{
    UIView parent(MakeRect(0, 0, 100, 200));
    // A negative style means no indicator, so nothing is created.
    ShowActivityIndicator(&parent, -1);
    EXPECT_EQ(nullptr, GetActivityIndicator());
    ShowActivityIndicator(&parent, 2);
    ActivityIndicator* indicator = GetActivityIndicator();
    ASSERT_NE(nullptr, indicator);
    EXPECT_TRUE(indicator->animating);
    // While an indicator is up, a further call changes nothing: the same object stays and its
    // style remains 2, not 0.
    ShowActivityIndicator(&parent, 0);
    EXPECT_EQ(indicator, GetActivityIndicator());
    EXPECT_EQ(2, GetActivityIndicator()->style);
    HideActivityIndicator();
    EXPECT_EQ(nullptr, GetActivityIndicator());
    EXPECT_TRUE(parent.GetSubviews().empty());
}

// Values outside 1 to 4 fall back to portrait, so 0 and 5 both give 1 with bit 1. Inside the range
// the bit is 1 shifted by the orientation less one: 4 gives 1 << 3 = 8.
TEST_F(SplashScreenTest, OrientationConversions)
{
    int bit = 0;
    EXPECT_EQ(1, ConvertToKyrelOrientation(0, &bit));
    EXPECT_EQ(1, bit);
    EXPECT_EQ(1, ConvertToKyrelOrientation(5, &bit));
    EXPECT_EQ(1, bit);
    EXPECT_EQ(4, ConvertToKyrelOrientation(4, &bit));
    EXPECT_EQ(8, bit);
    // A quarter turn swaps the view's width and height.
    UIViewController controller;
    // The controller starts in portrait, which makes the move to 3 a quarter turn: 320 by 480
    // becomes 480 by 320. The tolerance leaves room for floating-point rounding.
    controller.interfaceOrientation = 1;
    UIView view(MakeRect(0, 0, 320, 480));
    ApplyViewOrientation(&controller, &view, 3);
    EXPECT_NEAR(480.0, view.GetBounds().size.width, 1e-9);
    EXPECT_NEAR(320.0, view.GetBounds().size.height, 1e-9);
}
} // namespace
