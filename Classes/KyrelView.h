#pragma once
// The main rendering view and its base, the view controllers that decide which interface
// orientations are allowed, and the orientation helpers the splash screen shares.
#include <memory>
#include "substitutes/metal/MetalLayer.h"
#include "substitutes/uikit/UIView.h"

class CAEAGLLayer;

// Engine orientations 1..4 and the platform's interface orientations carry the same numbers;
// anything else maps to 1 (portrait) both ways. bit (optional) receives the enabled bit.
int ConvertToIosOrientation(int orientation);
int ConvertToKyrelOrientation(int interfaceOrientation, int* bit = nullptr);
CGAffineTransform RotationForOrientation(int orientation);
CGAffineTransform RotationBetweenOrientations(int from, int to);
// Turns the view to show the orientation relative to the controller's.
void ApplyViewOrientation(UIViewController* controller, UIView* view, int orientation);

// A view that draws through the layer the selected API uses.
class KyrelRenderingView : public UIView
{
public:
    explicit KyrelRenderingView(const CGRect& frame);
    ~KyrelRenderingView() override;
    // Once at launch, before any view: API 2 or 3 gives GL layers, 4 Metal layers, anything
    // else none.
    static void InitializeForAPI(int api);
    static const char* LayerClassName();
    const char* GetLayerClassName() const override { return LayerClassName(); }
    // The view's GL layer, sized to its bounds and scale (null without GL layers).
    CAEAGLLayer* GetGLLayer();
    // The view's Metal layer (null without Metal layers); its drawable size is set by the
    // display surface.
    mtl::MetalLayer* GetMetalLayer();

private:
    std::unique_ptr<CAEAGLLayer> m_GLLayer;
    mtl::Ref<mtl::MetalLayer> m_MetalLayer;
};

class KyrelView : public KyrelRenderingView
{
public:
    KyrelView(const CGRect& frame, double scale);
    static KyrelView* InitFromMainScreen();

    void OnUpdateSurfaceSize(const CGSize& size);
    void LayoutSubviews() override;
    void WillRotateTo(int orientation);
    void DidRotate();
    int ContentOrientation() const { return m_CurOrientation; }
    void RecreateGLESSurfaceIfNeeded();
    void RecreateGLESSurface();
    bool NeedsRecreate() const { return m_RecreateView; }

    void TouchesBegan(const std::vector<UITouch*>& touches, const UIEvent& event) override;
    void TouchesMoved(const std::vector<UITouch*>& touches, const UIEvent& event) override;
    void TouchesEnded(const std::vector<UITouch*>& touches, const UIEvent& event) override;
    void TouchesCancelled(const std::vector<UITouch*>& touches, const UIEvent& event) override;

private:
    CGSize m_SurfaceSize;
    int m_CurOrientation = 1;
    bool m_RecreateView = false;
};

class KyrelViewControllerBase : public UIViewController
{
public:
    const char* GetClassName() const override { return "KyrelViewControllerBase"; }
    void AssignKyrelView(KyrelView* view) { kyrelView = view; }
    bool PrefersStatusBarHidden() const override;
    int PreferredStatusBarStyle() const override;
    void WillRotateToInterfaceOrientation(int orientation, double duration) override;
    void DidRotateFromInterfaceOrientation(int from) override;
    void ViewWillAppear(bool animated) override;
    void ViewDidAppear(bool animated) override;
    void ViewWillDisappear(bool animated) override;
    void ViewDidDisappear(bool animated) override;

    KyrelView* kyrelView = nullptr;
};

// Auto-rotating: allows the enabled orientations while auto rotation is requested.
class KyrelDefaultViewController : public KyrelViewControllerBase
{
public:
    const char* GetClassName() const override { return "KyrelDefaultViewController"; }
    unsigned SupportedInterfaceOrientations() const override;
    bool ShouldAutorotate() const override { return true; }
};

class KyrelPortraitOnlyViewController : public KyrelViewControllerBase
{
public:
    const char* GetClassName() const override { return "KyrelPortraitOnlyViewController"; }
    unsigned SupportedInterfaceOrientations() const override { return 2; }
};
class KyrelPortraitUpsideDownOnlyViewController : public KyrelViewControllerBase
{
public:
    const char* GetClassName() const override { return "KyrelPortraitUpsideDownOnlyViewController"; }
    unsigned SupportedInterfaceOrientations() const override { return 4; }
};
// The engine's landscape left pairs with the platform's landscape-right mask 8.
class KyrelLandscapeLeftOnlyViewController : public KyrelViewControllerBase
{
public:
    const char* GetClassName() const override { return "KyrelLandscapeLeftOnlyViewController"; }
    unsigned SupportedInterfaceOrientations() const override { return 8; }
};
class KyrelLandscapeRightOnlyViewController : public KyrelViewControllerBase
{
public:
    const char* GetClassName() const override { return "KyrelLandscapeRightOnlyViewController"; }
    unsigned SupportedInterfaceOrientations() const override { return 16; }
};

// The answers the controllers share: the supported mask for the requested orientation, the
// legacy autorotation question, and the status bar from the application's info (cached).
unsigned SupportedOrientationsImpl();
bool LegacyShouldAutorotateImpl(int interfaceOrientation);
bool PrefersStatusBarHiddenImpl();
int PreferredStatusBarStyleImpl();
// Forgets the cached info answers (tests).
void ResetStatusBarCache();

// The main-view notifications, and listeners of them.
extern const char* const kKyrelMainViewDidAppear;
extern const char* const kKyrelMainViewDidDisappear;
extern const char* const kKyrelMainViewWillAppear;
extern const char* const kKyrelMainViewWillDisappear;
extern const char* const kKyrelViewWillRotate;
extern const char* const kKyrelViewDidRotate;

// What the system does with the interface orientation: the device's orientation (set by the
// driver when the device turns), the interface's, and turning the interface of a root
// controller to the device orientation when the controller allows it, else to the first
// orientation it allows (will-rotate, the root view's bounds turned, did-rotate).
void SetDeviceOrientation(int orientation);
int GetDeviceOrientation();
void SetInterfaceOrientation(int orientation);
int GetInterfaceOrientation();
void RotateInterfaceToDeviceOrientation(UIViewController* controller);

// A listener of the main view's appearance (the interstitial ad registers one): each method
// it overrides is called on the matching notification.
class MainViewListener
{
public:
    virtual ~MainViewListener() {}
    virtual void MainViewDidDisappear() {}
    virtual void MainViewWillDisappear() {}
    virtual void MainViewDidAppear() {}
    virtual void MainViewWillAppear() {}
};
void RegisterMainViewListener(MainViewListener* listener);
void UnregisterMainViewListener(MainViewListener* listener);
