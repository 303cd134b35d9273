/*
 * Puts up and takes down the launch screen and the loading indicator, and works out which launch
 * image fits the device. ShowSplashScreen makes the controller, whose Create reads the declared
 * orientations into one shared splash state, narrows them and attaches the splash view to the
 * window. The rotation callbacks and the orientation mask then answer from that state, and so does
 * LaunchImageName, whose answer can therefore change once Create has run. The view, controller and
 * indicator live in file-level pointers that the Hide functions delete and null, so hiding twice
 * does nothing more.
 */
#include "Classes/SplashScreen.h"
#include <algorithm>
#include <cstring>
#include "Classes/HostState.h"
#include "Classes/KyrelView.h"
#include "substitutes/uikit/ApplicationInfo.h"
#include "substitutes/uikit/UIDevice.h"

namespace
{
// After Create the support flags hold what the splash may turn to, which can be narrower than what
// the application declares.
SplashState s_SplashState;
SplashScreen* s_SplashScreen = nullptr;
SplashScreenController* s_SplashController = nullptr;
ActivityIndicator* s_ActivityIndicator = nullptr;
std::string s_LaunchStoryboardName;
bool s_LaunchStoryboardRead = false;
// Set along with the cached name, so it means nothing until GetLaunchStoryboardName has run once.
bool s_LaunchStoryboardPresent = false;

bool IsPad()
{
    return GetUserInterfaceIdiom() != kUserInterfaceIdiomPhone;
}

bool AnyPortrait()
{
    return s_SplashState.supportsPortrait || s_SplashState.supportsPortraitUpsideDown;
}

bool AnyLandscape()
{
    return s_SplashState.supportsLandscapeRight || s_SplashState.supportsLandscapeLeft;
}

// The launch-screen interface file of the bundle.
const char* const kLaunchScreenName = "LaunchScreen";
const char* const kLaunchScreenType = "nib";
} // namespace

// A phone of 375 by 667 points at scale 2 gives "LaunchImage-800-667h@2x", with no orientation
// part because its splash does not rotate. A pad at scale 1 on 7.x, in a declared landscape
// orientation, gives "LaunchImage-700-Landscape~ipad".
std::string LaunchImageName(int orientation)
{
    std::string orientationSuffix;
    if (s_SplashState.rotatingSplash)
    {
        // An orientation the splash does not support falls through to one it does: 3 with only
        // portrait supported gives "-Portrait".
        if ((orientation == 1 || orientation == 2) && AnyPortrait())
            orientationSuffix = "-Portrait";
        else if ((orientation == 3 || orientation == 4) && AnyLandscape())
            orientationSuffix = "-Landscape";
        else
            orientationSuffix = AnyPortrait() ? "-Portrait" : "-Landscape";
    }
    UIScreen* screen = GetMainScreen();
    const double height = screen->bounds.size.height;
    const double width = screen->bounds.size.width;
    std::string systemSuffix = OSVersionFlags.atLeast70 ? "-700" : "";
    char name[128];
    if (IsPad())
    {
        const double scale = std::min(screen->scale, 2.0);
        const char* scaleSuffix = scale <= 1.0 ? "" : "@2x";
        snprintf(name, sizeof(name), "LaunchImage%s%s%s~ipad", systemSuffix.c_str(), orientationSuffix.c_str(), scaleSuffix);
        return name;
    }
    const double scale = std::min(screen->scale, 3.0);
    std::string scaleSuffix = scale <= 1.0 ? "" : (scale > 2.0 ? "@3x" : "@2x");
    std::string heightSuffix;
    // Both sides are compared, so the match holds whichever of them is the long one.
    if (height == 568 || width == 568)
        heightSuffix = "-568h";
    else if (height == 667 || width == 667)
    {
        heightSuffix = "-667h";
        systemSuffix = "-800";
        // At scale 3 the general rule above has chosen "@3x"; this size takes "@2x" instead.
        if (screen->scale > 2.0)
            scaleSuffix = "@2x";
    }
    else if (height == 736 || width == 736)
    {
        heightSuffix = "-736h";
        systemSuffix = "-800";
    }
    snprintf(name, sizeof(name), "LaunchImage%s%s%s%s", systemSuffix.c_str(), orientationSuffix.c_str(), heightSuffix.c_str(),
             scaleSuffix.c_str());
    return name;
}

SplashScreen::~SplashScreen()
{
    FreeSubviews();
}

// Runs again at each turn of a rotating splash: the image name is worked out afresh, while the
// content view is made once and reused.
void SplashScreen::UpdateOrientation(int orientation)
{
    if (s_SplashState.useLaunchScreenFile)
    {
        // With the interface file in use there is no image, so the name and path stay empty
        // whatever the orientation.
        if (xibView == nullptr)
        {
            xibView = new UIView(GetBounds());
            AddSubview(xibView);
        }
        return;
    }
    imageName = LaunchImageName(orientation);
    // A missing image leaves the view without one; nothing is reported.
    imagePath = PathForResource(imageName, "png");
    if (imageView != nullptr)
        UnloadImage();
    else
    {
        imageView = new UIView(GetBounds());
        AddSubview(imageView);
    }
}

void SplashScreen::LayoutSubviews()
{
    UIView* content = xibView != nullptr ? xibView : imageView;
    if (content != nullptr)
        content->SetFrame(GetBounds());
}

void SplashScreen::UnloadImage()
{
    // The image's pixels are not loaded in this host; the path alone names it.
}

// Nulls each pointer after deleting it, because HideSplashScreen calls this and the destructor
// then calls it again.
void SplashScreen::FreeSubviews()
{
    if (imageView != nullptr)
    {
        imageView->RemoveFromSuperview();
        UnloadImage();
        delete imageView;
        imageView = nullptr;
    }
    if (xibView != nullptr)
    {
        xibView->RemoveFromSuperview();
        delete xibView;
        xibView = nullptr;
    }
}

void SplashScreenController::Create(UIWindow* window)
{
    const std::vector<std::string> orientations = GetMainBundleInfo().GetList("UISupportedInterfaceOrientations");
    auto declares = [&](const char* name) { return std::find(orientations.begin(), orientations.end(), name) != orientations.end(); };
    // Starts from defaults so that nothing narrowed by an earlier splash carries over.
    s_SplashState = SplashState();
    s_SplashState.supportsPortrait = declares("UIInterfaceOrientationPortrait");
    s_SplashState.supportsPortraitUpsideDown = declares("UIInterfaceOrientationPortraitUpsideDown");
    s_SplashState.supportsLandscapeRight = declares("UIInterfaceOrientationLandscapeRight");
    s_SplashState.supportsLandscapeLeft = declares("UIInterfaceOrientationLandscapeLeft");

    UIScreen* screen = GetMainScreen();
    s_SplashState.rotatingSplash = IsPad() || screen->bounds.size.height == 736 || screen->bounds.size.width == 736;
    // Must come before the next test: this call also fills s_LaunchStoryboardPresent.
    const char* storyboard = GetLaunchStoryboardName();
    // The interface file must also be in the bundle: a name without its file shows the image.
    s_SplashState.useLaunchScreenFile = OSVersionFlags.atLeast80 && storyboard != nullptr && strcmp(storyboard, kLaunchScreenName) == 0 &&
                                        !IsPad() && s_LaunchStoryboardPresent;
    s_SplashState.launchScreenLandscapeOnly = s_SplashState.useLaunchScreenFile && !AnyPortrait();

    s_SplashScreen = new SplashScreen(screen->bounds);
    s_SplashScreen->contentScaleFactor = screen->scale;
    if (s_SplashState.rotatingSplash)
    {
        // 18 is UIKit's flexible width (2) plus flexible height (16), so the splash follows its
        // superview's size when it turns.
        s_SplashScreen->autoresizingMask = 18;
        s_SplashScreen->autoresizesSubviews = true;
    }
    else if (AnyPortrait())
    {
        // A splash that cannot rotate stays in portrait when portrait is declared. Declaring
        // portrait and both landscapes then gives a mask of 2.
        s_SplashState.supportsLandscapeLeft = false;
        s_SplashState.supportsLandscapeRight = false;
    }
    // The interface file keeps a single landscape side. On a 736-point phone declaring portrait
    // and both landscapes, the mask becomes 2 + 8 = 10.
    if (s_SplashState.useLaunchScreenFile && s_SplashState.supportsLandscapeRight)
        s_SplashState.supportsLandscapeLeft = false;

    view = s_SplashScreen;
    wantsFullScreenLayout = true;
    if (window != nullptr)
    {
        window->AddSubview(s_SplashScreen);
        window->rootViewController = this;
        window->BringSubviewToFront(s_SplashScreen);
    }
    // The window's new root turns the interface to what the splash allows.
    interfaceOrientation = GetInterfaceOrientation();
    // SupportedInterfaceOrientations reads the splash state, so the flags must be final before
    // this turn.
    RotateInterfaceToDeviceOrientation(this);
    int orientation = ConvertToKyrelOrientation(interfaceOrientation);
    s_SplashScreen->UpdateOrientation(orientation);
    if (!s_SplashState.rotatingSplash)
    {
        // A fixed splash ignores the current orientation and is laid out as landscape (3) or
        // portrait (1).
        orientation = s_SplashState.launchScreenLandscapeOnly ? 3 : 1;
        ApplyViewOrientation(this, s_SplashScreen, orientation);
    }
}

void SplashScreenController::WillRotateToInterfaceOrientation(int orientation, double)
{
    if (s_SplashState.rotatingSplash && s_SplashScreen != nullptr)
        s_SplashScreen->UpdateOrientation(orientation);
}

void SplashScreenController::DidRotateFromInterfaceOrientation(int)
{
    // A fixed splash gets its own orientation applied again after the interface has turned.
    if (!s_SplashState.rotatingSplash)
        ApplyViewOrientation(this, s_SplashScreen, s_SplashState.launchScreenLandscapeOnly ? 3 : 1);
}

unsigned SplashScreenController::SupportedInterfaceOrientations() const
{
    // Each bit is 1 shifted by the orientation's number: portrait 1 gives 2, landscape left 4
    // gives 16. With nothing declared the mask is 0.
    unsigned mask = 0;
    if (s_SplashState.supportsPortrait)
        mask |= 2;
    if (s_SplashState.supportsPortraitUpsideDown)
        mask |= 4;
    if (s_SplashState.supportsLandscapeRight)
        mask |= 8;
    if (s_SplashState.supportsLandscapeLeft)
        mask |= 16;
    return mask;
}

bool SplashScreenController::PrefersStatusBarHidden() const
{
    return PrefersStatusBarHiddenImpl();
}

int SplashScreenController::PreferredStatusBarStyle() const
{
    return PreferredStatusBarStyleImpl();
}

void ActivityIndicator::Show(UIView* view)
{
    parent = view;
    if (view != nullptr)
        view->AddSubview(this);
    animating = true;
}

void ActivityIndicator::LayoutSubviews()
{
    if (parent == nullptr)
        return;
    const CGRect bounds = parent->GetBounds();
    const CGSize size = GetFrame().size;
    // Centres the indicator and keeps its size: 20 by 20 in a 320 by 480 parent lands at (150,
    // 230).
    SetFrame(MakeRect(bounds.size.width / 2 - size.width / 2, bounds.size.height / 2 - size.height / 2, size.width, size.height));
}

void ShowSplashScreen(UIWindow* window)
{
    // The controller's extra methods are its virtuals here.
    s_SplashController = new SplashScreenController();
    s_SplashController->Create(window);
}

void HideSplashScreen()
{
    // The view leaves its superview before it is deleted, so the window keeps no child that is
    // gone.
    if (s_SplashScreen != nullptr)
    {
        s_SplashScreen->RemoveFromSuperview();
        s_SplashScreen->FreeSubviews();
        delete s_SplashScreen;
        s_SplashScreen = nullptr;
    }
    if (s_SplashController != nullptr)
    {
        delete s_SplashController;
        s_SplashController = nullptr;
    }
}

void ShowActivityIndicator(UIView* view, int style)
{
    // A negative style means no indicator. While one is up, further calls are ignored and it keeps
    // its first style and parent.
    if (s_ActivityIndicator != nullptr || style < 0)
        return;
    s_ActivityIndicator = new ActivityIndicator(style);
    s_ActivityIndicator->contentScaleFactor = GetMainScreen()->scale;
    s_ActivityIndicator->Show(view);
}

void HideActivityIndicator()
{
    if (s_ActivityIndicator == nullptr)
        return;
    s_ActivityIndicator->animating = false;
    s_ActivityIndicator->RemoveFromSuperview();
    delete s_ActivityIndicator;
    s_ActivityIndicator = nullptr;
}

SplashScreen* GetSplashScreenView()
{
    return s_SplashScreen;
}

SplashScreenController* GetSplashScreenController()
{
    return s_SplashController;
}

ActivityIndicator* GetActivityIndicator()
{
    return s_ActivityIndicator;
}

const char* GetLaunchStoryboardName()
{
    if (!s_LaunchStoryboardRead)
    {
        s_LaunchStoryboardRead = true;
        s_LaunchStoryboardName = GetMainBundleInfo().GetString("UILaunchStoryboardName");
        s_LaunchStoryboardPresent = !s_LaunchStoryboardName.empty() && !PathForResource(s_LaunchStoryboardName, kLaunchScreenType).empty();
    }
    // Presence is asked on each call, so a missing entry gives null while an empty one gives "".
    // The pointer leads into the cached string and holds only until ResetSplashForTests clears it.
    return GetMainBundleInfo().Has("UILaunchStoryboardName") ? s_LaunchStoryboardName.c_str() : nullptr;
}

const SplashState& GetSplashState()
{
    return s_SplashState;
}

void ResetSplashForTests()
{
    // The views go first, then the state and the cache, so the next splash reads the bundle
    // information again.
    HideActivityIndicator();
    HideSplashScreen();
    s_SplashState = SplashState();
    s_LaunchStoryboardRead = false;
    s_LaunchStoryboardPresent = false;
    s_LaunchStoryboardName.clear();
}
