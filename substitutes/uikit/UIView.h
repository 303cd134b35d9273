#pragma once
// Screens, views, windows and view controllers: plain C++ objects with the fields and the
// overridable methods the host uses. Optional methods are virtuals with empty defaults.
// Views do not own their subviews; whoever makes a view deletes it.
#include <set>
#include <string>
#include <vector>
#include "substitutes/uikit/Geometry.h"

class UIView;
class UIWindow;
class UIViewController;

// A screen: bounds in points and its scale. Screens are made by the driver (the main screen
// first) and live for the process.
class UIScreen
{
public:
    UIScreen(double widthPoints, double heightPoints, double scale);
    CGRect bounds;
    double scale = 1;
    double nativeScale = 1;
    // The pixel size of the current mode.
    CGSize GetModeSize() const { return MakeSize(bounds.size.width * scale, bounds.size.height * scale); }
};

// The screens in order (the main screen first); the main screen is made at 320 x 480 points,
// scale 2 until the driver sets it.
std::vector<UIScreen*>& GetScreens();
UIScreen* GetMainScreen();
// Replaces the main screen's size and scale.
void SetMainScreenSize(double widthPoints, double heightPoints, double scale);
// External screens (for tests of display connections): added after the main one, removed.
UIScreen* ConnectScreen(double widthPoints, double heightPoints, double scale);
void DisconnectScreen(UIScreen* screen);

// Touch phases, as the platform numbers them.
enum UITouchPhase
{
    kTouchPhaseBegan = 0,
    kTouchPhaseMoved = 1,
    kTouchPhaseStationary = 2,
    kTouchPhaseEnded = 3,
    kTouchPhaseCancelled = 4,
};

struct UITouch
{
    int identifier = 0;
    int phase = kTouchPhaseBegan;
    // In the view's coordinates (points).
    CGPoint location;
    CGPoint previousLocation;
    UIView* view = nullptr;
    double timestamp = 0;
    int tapCount = 1;
};

struct UIEvent
{
    // Every touch on the screen, the changed ones included.
    std::vector<UITouch*> allTouches;
};

class UIView
{
public:
    explicit UIView(const CGRect& frame = CGRect());
    virtual ~UIView();
    UIView(const UIView&) = delete;
    UIView& operator=(const UIView&) = delete;

    virtual void LayoutSubviews() {}
    virtual void TouchesBegan(const std::vector<UITouch*>&, const UIEvent&) {}
    virtual void TouchesMoved(const std::vector<UITouch*>&, const UIEvent&) {}
    virtual void TouchesEnded(const std::vector<UITouch*>&, const UIEvent&) {}
    virtual void TouchesCancelled(const std::vector<UITouch*>&, const UIEvent&) {}
    // The layer class name the view draws into ("CAEAGLLayer", "CAMetalLayer" or empty).
    virtual const char* GetLayerClassName() const { return ""; }

    void SetFrame(const CGRect& frame);
    const CGRect& GetFrame() const { return m_Frame; }
    // Setting the bounds keeps the centre; a size change asks for layout, as a rotation does.
    void SetBounds(const CGRect& bounds);
    const CGRect& GetBounds() const { return m_Bounds; }
    void SetTransform(const CGAffineTransform& transform) { m_Transform = transform; }
    const CGAffineTransform& GetTransform() const { return m_Transform; }

    void AddSubview(UIView* view);
    void RemoveFromSuperview();
    void BringSubviewToFront(UIView* view);
    UIView* GetSuperview() const { return m_Superview; }
    const std::vector<UIView*>& GetSubviews() const { return m_Subviews; }

    double contentScaleFactor = 1;
    int autoresizingMask = 0;
    bool autoresizesSubviews = true;
    bool multipleTouchEnabled = false;
    bool exclusiveTouch = false;
    bool isAccessibilityElement = false;
    unsigned long long accessibilityTraits = 0;
    bool hidden = false;

private:
    CGRect m_Frame;
    CGRect m_Bounds;
    CGAffineTransform m_Transform;
    UIView* m_Superview = nullptr;
    std::vector<UIView*> m_Subviews;
};

class UIWindow : public UIView
{
public:
    explicit UIWindow(const CGRect& frame) : UIView(frame) {}
    void MakeKeyAndVisible();
    bool IsKeyWindow() const { return m_Key; }
    UIScreen* screen = nullptr;
    UIViewController* rootViewController = nullptr;

private:
    bool m_Key = false;
};

// Interface-orientation masks.
enum
{
    kInterfaceOrientationMaskPortrait = 2,
    kInterfaceOrientationMaskPortraitUpsideDown = 4,
    kInterfaceOrientationMaskLandscapeRight = 8,
    kInterfaceOrientationMaskLandscapeLeft = 16,
    kInterfaceOrientationMaskAll = 30,
};

class UIViewController
{
public:
    UIViewController() {}
    virtual ~UIViewController() {}
    UIViewController(const UIViewController&) = delete;
    UIViewController& operator=(const UIViewController&) = delete;

    // The class name, for the tests and the reports.
    virtual const char* GetClassName() const { return "UIViewController"; }
    virtual unsigned SupportedInterfaceOrientations() const { return kInterfaceOrientationMaskAll; }
    virtual bool ShouldAutorotate() const { return true; }
    virtual bool PrefersStatusBarHidden() const { return false; }
    virtual int PreferredStatusBarStyle() const { return 0; }
    virtual void WillRotateToInterfaceOrientation(int, double) {}
    virtual void DidRotateFromInterfaceOrientation(int) {}
    virtual void ViewWillAppear(bool) {}
    virtual void ViewDidAppear(bool) {}
    virtual void ViewWillDisappear(bool) {}
    virtual void ViewDidDisappear(bool) {}

    UIView* view = nullptr;
    // 1..4; the driver turns it when the device rotates.
    int interfaceOrientation = 1;
    bool wantsFullScreenLayout = false;
};

// The application: its delegate, status-bar orientation and idle timer.
class UIApplicationDelegate;
struct UIApplication
{
    UIApplicationDelegate* delegate = nullptr;
    int statusBarOrientation = 1;
    bool idleTimerDisabled = false;
};
UIApplication& GetSharedApplication();

// View animations are a global switch.
void SetViewAnimationsEnabled(bool enabled);
bool AreViewAnimationsEnabled();
