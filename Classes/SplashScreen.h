#pragma once
// The launch image that covers the screen from launch until the engine's first frame, its
// controller (which answers rotation from the orientations the application declares), the
// loading indicator, and the launch-image name rule. These views draw nothing here: only the
// engine view draws; they keep what they would show (image name and path, interface file).
#include <string>
#include "substitutes/uikit/UIView.h"

class SplashScreen : public UIView
{
public:
    explicit SplashScreen(const CGRect& frame) : UIView(frame) {}
    ~SplashScreen() override;
    void UpdateOrientation(int orientation);
    void LayoutSubviews() override;
    void UnloadImage();
    void FreeSubviews();

    // The image view's content: the name looked up and the file found ("" when missing).
    std::string imageName;
    std::string imagePath;
    UIView* imageView = nullptr;
    // The launch-screen interface file's view (null unless it is used).
    UIView* xibView = nullptr;
};

class SplashScreenController : public UIViewController
{
public:
    const char* GetClassName() const override { return "SplashScreenController"; }
    void Create(UIWindow* window);
    void WillRotateToInterfaceOrientation(int orientation, double duration) override;
    void DidRotateFromInterfaceOrientation(int from) override;
    bool ShouldAutorotate() const override { return true; }
    unsigned SupportedInterfaceOrientations() const override;
    bool PrefersStatusBarHidden() const override;
    int PreferredStatusBarStyle() const override;
};

class ActivityIndicator : public UIView
{
public:
    explicit ActivityIndicator(int style) : style(style) {}
    void Show(UIView* parent);
    void LayoutSubviews() override;
    int style;
    bool animating = false;
    UIView* parent = nullptr;
};

void ShowSplashScreen(UIWindow* window);
void HideSplashScreen();
void ShowActivityIndicator(UIView* view, int style);
void HideActivityIndicator();
SplashScreen* GetSplashScreenView();
SplashScreenController* GetSplashScreenController();
ActivityIndicator* GetActivityIndicator();
// The info value of "UILaunchStoryboardName", read once (null when absent).
const char* GetLaunchStoryboardName();

// The process-wide splash state read from the info at creation.
struct SplashState
{
    bool supportsPortrait = false, supportsPortraitUpsideDown = false, supportsLandscapeRight = false, supportsLandscapeLeft = false;
    bool rotatingSplash = false;
    bool useLaunchScreenFile = false;
    bool launchScreenLandscapeOnly = false;
};
const SplashState& GetSplashState();

// The launch image's name for an orientation with the current splash state, screen, scale,
// idiom and system version.
std::string LaunchImageName(int orientation);
// Forgets the cached storyboard name and the state (tests).
void ResetSplashForTests();
