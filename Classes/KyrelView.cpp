/*
 * Connects the on-screen view to the engine: it reports the view's pixel size, forwards touches,
 * drives interface rotation and rebuilds the main display's rendering surface. A rotation starts
 * in RotateInterfaceToDeviceOrientation, which calls the controller's will-rotate hook, resizes
 * its view, records the new orientation and then calls the did-rotate hook. That last hook lays
 * the view out, and KyrelView marks its surface stale if the size differs from the one last
 * reported; the rebuild follows from there. The layer class name, both orientations and the status
 * bar settings are file-level state shared by all views and controllers. The layer class must be
 * chosen before a layer is asked for.
 */
#include "Classes/KyrelView.h"
#include "platform/ios/MoviePlayerContext.h"
#include "platform/ios/services/RenderPluginDelegate.h"
#include <algorithm>
#include <cmath>
#include <vector>
#include "Classes/DisplayManager.h"
#include "Classes/GlesHelper.h"
#include "Classes/HostState.h"
#include "Classes/Keyboard.h"
#include "Classes/KyrelAppController.h"
#include "Runtime/Player/PlayerHost.h"
#include "substitutes/eagl/EAGL.h"
#include "substitutes/uikit/ApplicationInfo.h"
#include "substitutes/uikit/UIApplication.h"

const char* const kKyrelMainViewDidAppear = "kKyrelMainViewDidAppear";
const char* const kKyrelMainViewDidDisappear = "kKyrelMainViewDidDisappear";
const char* const kKyrelMainViewWillAppear = "kKyrelMainViewWillAppear";
const char* const kKyrelMainViewWillDisappear = "kKyrelMainViewWillDisappear";
const char* const kKyrelViewWillRotate = "kKyrelViewWillRotate";
const char* const kKyrelViewDidRotate = "kKyrelViewDidRotate";

namespace
{
const char* s_LayerClassName = "";
// The orientations here use 1 and 2 for portrait and 3 and 4 for landscape. The device value is
// stored unchecked by its setter, while the interface value also changes at the end of a rotation.
int s_DeviceOrientation = 1;
int s_InterfaceOrientation = 1;

int s_StatusBarHidden = -1; // -1: not read yet
int s_StatusBarStyle = -1;

bool IsPortraitOrientation(int orientation)
{
    return orientation == 1 || orientation == 2;
}

// Gives the bit for an orientation as SupportedInterfaceOrientations counts it: 1 to 4 become 2,
// 4, 8 and 16. ConvertToKyrelOrientation's bit is one place lower (1, 2, 4, 8), so the two must
// not be mixed.
unsigned InterfaceMask(int orientation)
{
    return 1u << orientation;
}

// A point of a view in the coordinates of its outermost superview (transforms are not used).
CGPoint PointToRoot(const UIView* view, CGPoint point)
{
    for (; view != nullptr; view = view->GetSuperview())
    {
        // Subtracting the bounds origin accounts for scrolled content: with a frame origin of 100
        // and a bounds origin of 30, a point at 40 lies at 110 in the superview.
        point.x += view->GetFrame().origin.x - view->GetBounds().origin.x;
        point.y += view->GetFrame().origin.y - view->GetBounds().origin.y;
    }
    return point;
}

// Goes through root coordinates: the point is taken up from one view, and the root position of the
// other view's zero point is subtracted. This is only meaningful when both views share an
// outermost superview. If either view is null the point comes back unchanged.
CGPoint ConvertPoint(const UIView* from, const UIView* to, CGPoint point)
{
    if (from == to || from == nullptr || to == nullptr)
        return point;
    const CGPoint root = PointToRoot(from, point);
    const CGPoint origin = PointToRoot(to, CGPoint());
    CGPoint result;
    result.x = root.x - origin.x;
    result.y = root.y - origin.y;
    return result;
}

// Converts the platform's touches for the touch table: in the touch's own view and in the
// engine view, with both views' sizes.
std::vector<HostTouch> HostTouchesOf(const std::vector<UITouch*>& touches)
{
    const UIView* engineView = GetAppKyrelView();
    std::vector<HostTouch> result;
    result.reserve(touches.size());
    for (const UITouch* touch : touches)
    {
        HostTouch host;
        host.identifier = touch->identifier;
        host.phase = touch->phase;
        host.x = float(touch->location.x);
        host.y = float(touch->location.y);
        host.previousX = float(touch->previousLocation.x);
        host.previousY = float(touch->previousLocation.y);
        host.timestamp = touch->timestamp;
        host.tapCount = touch->tapCount;
        // A touch without a view counts as being in the engine view, so its location needs no
        // conversion. If there is no engine view either, the view sizes keep their defaults and
        // the engine coordinates equal the touch's own.
        const UIView* view = touch->view != nullptr ? touch->view : engineView;
        host.view = view;
        if (view != nullptr)
        {
            host.viewWidth = float(view->GetBounds().size.width);
            host.viewHeight = float(view->GetBounds().size.height);
        }
        const CGPoint location = ConvertPoint(view, engineView, touch->location);
        const CGPoint previous = ConvertPoint(view, engineView, touch->previousLocation);
        host.engineX = float(location.x);
        host.engineY = float(location.y);
        host.enginePreviousX = float(previous.x);
        host.enginePreviousY = float(previous.y);
        if (engineView != nullptr)
        {
            host.engineViewWidth = float(engineView->GetBounds().size.width);
            host.engineViewHeight = float(engineView->GetBounds().size.height);
        }
        result.push_back(host);
    }
    return result;
}

// Passes the touches that changed, then every touch of the event, as two pointer and count pairs.
// Both arrays are local, so the pointers are valid only until the call returns.
typedef void (*PlayerTouchCall)(const HostTouch*, int, const HostTouch*, int);
void ForwardTouches(PlayerTouchCall call, const std::vector<UITouch*>& touches, const UIEvent& event)
{
    const std::vector<HostTouch> changed = HostTouchesOf(touches);
    const std::vector<HostTouch> all = HostTouchesOf(event.allTouches);
    call(changed.data(), int(changed.size()), all.data(), int(all.size()));
}
} // namespace

int ConvertToIosOrientation(int orientation)
{
    return orientation >= 1 && orientation <= 4 ? orientation : 1;
}

// Anything outside 1 to 4 is treated as 1. The optional bit is the form IsOrientationEnabled
// takes: orientation 3 gives 4.
int ConvertToKyrelOrientation(int interfaceOrientation, int* bit)
{
    const int orientation = interfaceOrientation >= 1 && interfaceOrientation <= 4 ? interfaceOrientation : 1;
    if (bit != nullptr)
        *bit = 1 << (orientation - 1);
    return orientation;
}

CGAffineTransform RotationForOrientation(int orientation)
{
    switch (orientation)
    {
    case 2: return AffineRotation(M_PI);
    case 3: return AffineRotation(M_PI_2);
    case 4: return AffineRotation(-M_PI_2);
    default: return AffineIdentity();
    }
}

// Undoes the first rotation, then applies the second: from 3 to 4 is -90 degrees followed by
// another -90, a half turn.
CGAffineTransform RotationBetweenOrientations(int from, int to)
{
    return AffineConcat(AffineInvert(RotationForOrientation(from)), RotationForOrientation(to));
}

// Turns the view to an orientation and swaps its sides when the turn is a quarter. Calling it
// again with the same arguments changes nothing, because the size follows the change of transform
// and not the transform itself.
void ApplyViewOrientation(UIViewController* controller, UIView* view, int orientation)
{
    int current = controller != nullptr ? controller->interfaceOrientation : 1;
    if (current < 1 || current > 4)
        current = 1;
    // From system version 8 the rotation is measured from the controller's present orientation;
    // before that it is absolute, measured from portrait.
    const CGAffineTransform target = OSVersionFlags.atLeast80 ? RotationBetweenOrientations(current, orientation) : RotationForOrientation(orientation);
    if (view == nullptr)
        return;
    const double w = view->GetBounds().size.width;
    const double h = view->GetBounds().size.height;
    // Must be worked out before SetTransform replaces the old transform. For a quarter turn a and
    // d are about 0 and b and c are 1 and -1, so 320 x 480 becomes 480 x 320; fabs removes the
    // sign.
    const CGAffineTransform relative = AffineConcat(AffineInvert(view->GetTransform()), target);
    view->SetTransform(target);
    view->SetBounds(MakeRect(0, 0, std::fabs(w * relative.a + h * relative.c), std::fabs(w * relative.b + h * relative.d)));
}

void SetDeviceOrientation(int orientation)
{
    s_DeviceOrientation = orientation;
}

int GetDeviceOrientation()
{
    return s_DeviceOrientation;
}

void SetInterfaceOrientation(int orientation)
{
    s_InterfaceOrientation = orientation;
}

int GetInterfaceOrientation()
{
    return s_InterfaceOrientation;
}

// Picks the first permitted choice: the device's orientation if the controller autorotates, then
// the current one, then the lowest of 1 to 4. With mask 24 (orientations 3 and 4), and device and
// interface both at 1, the result is 3. A controller that doesn't autorotate can therefore still
// be turned when its current orientation isn't permitted.
void RotateInterfaceToDeviceOrientation(UIViewController* controller)
{
    if (controller == nullptr)
        return;
    const unsigned mask = controller->SupportedInterfaceOrientations();
    int target = 0;
    if (controller->ShouldAutorotate() && (mask & InterfaceMask(s_DeviceOrientation)) != 0)
        target = s_DeviceOrientation;
    else if ((mask & InterfaceMask(s_InterfaceOrientation)) != 0)
        target = s_InterfaceOrientation;
    for (int o = 1; o <= 4 && target == 0; ++o)
        if ((mask & InterfaceMask(o)) != 0)
            target = o;
    const int from = s_InterfaceOrientation;
    // An empty mask or an unchanged orientation sends no rotation callbacks, but the controller's
    // own value is still brought into line.
    if (target == 0 || target == from)
    {
        controller->interfaceOrientation = from;
        return;
    }
    controller->WillRotateToInterfaceOrientation(target, 0.0);
    // The screen's bounds follow the interface: the longer side across in landscape.
    if (UIView* view = controller->view)
    {
        // Sorting the sides makes the result independent of which way round the screen reports
        // them: 320 x 480 and 480 x 320 both give 480 x 320 for landscape.
        const CGSize screen = GetMainScreen()->bounds.size;
        const double longer = std::max(screen.width, screen.height);
        const double shorter = std::min(screen.width, screen.height);
        if (IsPortraitOrientation(target))
            view->SetBounds(MakeRect(0, 0, shorter, longer));
        else
            view->SetBounds(MakeRect(0, 0, longer, shorter));
    }
    // The shared state and the new bounds must be in place before the did-rotate call, since that
    // call lays the view out and may render a frame.
    s_InterfaceOrientation = target;
    controller->interfaceOrientation = target;
    GetSharedApplication().statusBarOrientation = target;
    controller->DidRotateFromInterfaceOrientation(from);
}

KyrelRenderingView::KyrelRenderingView(const CGRect& frame) : UIView(frame) {}

KyrelRenderingView::~KyrelRenderingView() {}

// Sets the layer class for all rendering views at once. GetGLLayer and GetMetalLayer check it, so
// each returns null unless its own API was chosen here first.
void KyrelRenderingView::InitializeForAPI(int api)
{
    if (api == apiOpenGLES2 || api == apiOpenGLES3)
        s_LayerClassName = "CAEAGLLayer";
    else if (api == apiMetal)
        s_LayerClassName = "CAMetalLayer";
    else
        s_LayerClassName = "";
}

const char* KyrelRenderingView::LayerClassName()
{
    return s_LayerClassName;
}

CAEAGLLayer* KyrelRenderingView::GetGLLayer()
{
    if (std::string(s_LayerClassName) != "CAEAGLLayer")
        return nullptr;
    if (m_GLLayer == nullptr)
        m_GLLayer.reset(new CAEAGLLayer());
    // The layer is created once, but its size and scale are copied from the view on each call, so
    // a resize reaches it only when the layer is asked for again. The view owns the layer.
    m_GLLayer->widthPoints = GetBounds().size.width;
    m_GLLayer->heightPoints = GetBounds().size.height;
    m_GLLayer->contentsScale = contentScaleFactor;
    return m_GLLayer.get();
}

mtl::MetalLayer* KyrelRenderingView::GetMetalLayer()
{
    if (std::string(s_LayerClassName) != "CAMetalLayer")
        return nullptr;
    if (!m_MetalLayer)
        m_MetalLayer = mtl::Ref<mtl::MetalLayer>::Adopt(new mtl::MetalLayer());
    return m_MetalLayer.Get();
}

KyrelView::KyrelView(const CGRect& frame, double scale) : KyrelRenderingView(frame)
{
    multipleTouchEnabled = true;
    exclusiveTouch = true;
    contentScaleFactor = scale;
    isAccessibilityElement = true;
    accessibilityTraits = 1ull << 13; // allows direct interaction
    // Has to come after contentScaleFactor is set, because the pixel size is computed from it.
    OnUpdateSurfaceSize(frame.size);
}

KyrelView* KyrelView::InitFromMainScreen()
{
    UIScreen* screen = GetMainScreen();
    return new KyrelView(screen->bounds, screen->nativeScale);
}

// Records the size in points and reports it to the host in pixels: 320 x 480 at scale 2 gives 640
// x 960. Rounding to float before truncating keeps a product such as 1079.99999999 at 1080 instead
// of losing a pixel.
void KyrelView::OnUpdateSurfaceSize(const CGSize& size)
{
    m_SurfaceSize = size;
    const unsigned width = unsigned(float(contentScaleFactor * size.width));
    const unsigned height = unsigned(float(contentScaleFactor * size.height));
    UpdateSurfaceSizeFromHost(width, height, ContentOrientation());
}

void KyrelView::LayoutSubviews()
{
    // The comparison must precede OnUpdateSurfaceSize, which overwrites m_SurfaceSize. Only a flag
    // is set here; the surface is rebuilt later, by DidRotate or RecreateGLESSurfaceIfNeeded.
    if (!SizesEqual(m_SurfaceSize, GetBounds().size))
        m_RecreateView = true;
    OnUpdateSurfaceSize(GetBounds().size);
}

void KyrelView::WillRotateTo(int orientation)
{
    m_CurOrientation = orientation;
    RenderDelegateCallWithArg(kOnOrientationChange, orientation);
    PostNotification(kKyrelViewWillRotate, this, nullptr);
}

void KyrelView::DidRotate()
{
    // The flag is set only if layout found a new size, so a half turn that keeps the size rebuilds
    // nothing. After the rebuild, which renders with skipPresent raised, a second frame is
    // rendered with it lowered.
    if (m_RecreateView)
    {
        RecreateGLESSurface();
        if (engineReady && !GetHostEngineCalls().isPaused())
            HostRenderFrame(false);
    }
    PostNotification(kKyrelViewDidRotate, this, nullptr);
}

void KyrelView::RecreateGLESSurfaceIfNeeded()
{
    // The null device has no surfaces.
    const int api = KyrelSelectedRenderingAPI();
    if (api != apiOpenGLES2 && api != apiOpenGLES3 && api != apiMetal)
    {
        m_RecreateView = false;
        return;
    }
    int requestedW = 0, requestedH = 0, systemW = 0, systemH = 0;
    GetRequestedRenderingSize(&requestedW, &requestedH);
    GetSystemSurfaceSize(&systemW, &systemH);
    const int samples = GetDesiredMSAASamples();
    KyrelAppController* controller = KyrelAppController::Get();
    DisplayConnection* main = controller != nullptr ? controller->GetMainDisplay() : nullptr;
    const KyrelDisplaySurfaceBase* surface = main != nullptr ? main->GetSurface() : nullptr;
    // The surface is kept only if colour depth, depth format, target size and system size all
    // match and no resize is pending. The sample count matters only where MSAA is supported;
    // otherwise an unmet request would force a rebuild on each call. A missing surface leads to a
    // rebuild.
    if (surface != nullptr && !m_RecreateView && (surface->use32bitColor != 0) == UseDisplayBuffer32Bit() &&
        (surface->use24bitDepth != 0) == UseDepthBuffer24Bit() && int(surface->targetW) == requestedW && int(surface->targetH) == requestedH &&
        int(surface->systemW) == systemW && int(surface->systemH) == systemH && (!glesCaps.supportsMSAA || surface->msaaSamples == samples))
        return;
    RecreateGLESSurface();
}

// Rebuilds the main display's surface with the current settings. Before rendering is initialised,
// or with another API, it does nothing except clear the pending flag.
void KyrelView::RecreateGLESSurface()
{
    const int api = KyrelSelectedRenderingAPI();
    if (glesCaps.renderingInited && (api == apiOpenGLES2 || api == apiOpenGLES3 || api == apiMetal))
    {
        RenderingSurfaceParams params;
        params.msaaSampleCount = GetDesiredMSAASamples();
        GetRequestedRenderingSize(&params.renderW, &params.renderH);
        params.use32bitColor = UseDisplayBuffer32Bit();
        params.use24bitDepth = UseDepthBuffer24Bit();
        params.useCVTextureCache = false;
        // The parameters are passed by address before they are used, so a change made by the
        // delegate reaches RecreateSurface. They live on the stack, so the pointer must not be
        // kept.
        RenderDelegateCallWithArg(kOnBeforeMainDisplaySurfaceRecreate, reinterpret_cast<intptr_t>(&params));
        KyrelAppController* controller = KyrelAppController::Get();
        DisplayConnection* main = controller != nullptr ? controller->GetMainDisplay() : nullptr;
        if (main != nullptr)
        {
            main->RecreateSurface(params);
            // The engine's back buffer has to be pointed at the rebuilt surface's buffers before
            // the next frame is rendered.
            if (const KyrelDisplaySurfaceBase* surface = main->GetSurface())
                SetBackBufferFromSurface(surface->engineColorBuffer, surface->engineDepthBuffer);
        }
        RenderDelegateCall(kOnAfterMainDisplaySurfaceRecreate);
        if (engineReady)
        {
            // Fills the new surface with a frame while skipPresent is raised. The flag is always
            // lowered afterwards, whatever it was before; a paused player renders nothing here.
            skipPresent = true;
            if (!GetHostEngineCalls().isPaused())
                HostRenderFrame(false);
            skipPresent = false;
        }
    }
    m_RecreateView = false;
}

void KyrelView::TouchesBegan(const std::vector<UITouch*>& touches, const UIEvent& event)
{
    // A full-screen movie's holder view lies over this view and takes the touch.
    if (IsMovieHolderShown())
    {
        return;
    }
    ForwardTouches(&PlayerTouchesBegan, touches, event);
}

void KyrelView::TouchesMoved(const std::vector<UITouch*>& touches, const UIEvent& event)
{
    // A full-screen movie's holder view lies over this view and takes the touch.
    if (IsMovieHolderShown())
    {
        return;
    }
    ForwardTouches(&PlayerTouchesMoved, touches, event);
}

void KyrelView::TouchesEnded(const std::vector<UITouch*>& touches, const UIEvent& event)
{
    // A full-screen movie's holder view lies over this view and takes the touch.
    if (IsMovieHolderShown())
    {
        // Of the four touch phases, only the end is passed on to the movie; the others are dropped
        // while its holder is shown.
        RouteTouchEndedToMovie();
        return;
    }
    ForwardTouches(&PlayerTouchesEnded, touches, event);
}

void KyrelView::TouchesCancelled(const std::vector<UITouch*>& touches, const UIEvent& event)
{
    // A full-screen movie's holder view lies over this view and takes the touch.
    if (IsMovieHolderShown())
    {
        return;
    }
    ForwardTouches(&PlayerTouchesCancelled, touches, event);
}

bool KyrelViewControllerBase::PrefersStatusBarHidden() const
{
    return PrefersStatusBarHiddenImpl();
}

int KyrelViewControllerBase::PreferredStatusBarStyle() const
{
    return PreferredStatusBarStyleImpl();
}

void KyrelViewControllerBase::WillRotateToInterfaceOrientation(int orientation, double)
{
    // Animations stay on during the turn only when the system's autorotation is used.
    // DidRotateFromInterfaceOrientation turns them on again and finishes the keyboard's
    // reorientation, so each call here needs its counterpart.
    SetViewAnimationsEnabled(UseOSAutorotation());
    if (kyrelView != nullptr)
        kyrelView->WillRotateTo(ConvertToKyrelOrientation(orientation));
    KeyboardDelegate::StartReorientation();
}

void KyrelViewControllerBase::DidRotateFromInterfaceOrientation(int)
{
    // Layout goes first because KyrelView's LayoutSubviews sets the flag that DidRotate reads to
    // decide on a rebuild.
    if (view != nullptr)
        view->LayoutSubviews();
    if (kyrelView != nullptr)
        kyrelView->DidRotate();
    KeyboardDelegate::FinishReorientation();
    SetViewAnimationsEnabled(true);
}

void KyrelViewControllerBase::ViewWillAppear(bool)
{
    PostMainViewNotification(kKyrelMainViewWillAppear);
}

void KyrelViewControllerBase::ViewDidAppear(bool)
{
    PostMainViewNotification(kKyrelMainViewDidAppear);
}

void KyrelViewControllerBase::ViewWillDisappear(bool)
{
    PostMainViewNotification(kKyrelMainViewWillDisappear);
}

void KyrelViewControllerBase::ViewDidDisappear(bool)
{
    PostMainViewNotification(kKyrelMainViewDidDisappear);
}

unsigned KyrelDefaultViewController::SupportedInterfaceOrientations() const
{
    return SupportedOrientationsImpl();
}

// Builds the mask in InterfaceMask's form. A request of 5 collects the individually enabled
// orientations: with bits 1 and 4 enabled the result is 2 + 8 = 10, and with none enabled it is 0.
// Other requests give exactly one orientation, falling back to portrait.
unsigned SupportedOrientationsImpl()
{
    const int requested = GetRequestedOrientation();
    if (requested == 5)
    {
        unsigned mask = 0;
        if (IsOrientationEnabled(1))
            mask += 2;
        if (IsOrientationEnabled(2))
            mask += 4;
        if (IsOrientationEnabled(4))
            mask += 8;
        if (IsOrientationEnabled(8))
            mask += 16;
        return mask;
    }
    switch (requested)
    {
    case 2: return 4;
    case 3: return 8;
    case 4: return 16;
    default: return 2;
    }
}

// Answers for one orientation what SupportedOrientationsImpl answers as a mask. With a request of
// 5, orientation 3 is tested through bit 4; otherwise only the requested orientation passes.
bool LegacyShouldAutorotateImpl(int interfaceOrientation)
{
    int bit = 0;
    const int orientation = ConvertToKyrelOrientation(interfaceOrientation, &bit);
    const int requested = GetRequestedOrientation();
    if (requested == 5)
        return IsOrientationEnabled(bit);
    return orientation == requested;
}

// Reads the bundle's setting on the first call and keeps the answer, so a later change is seen
// only after ResetStatusBarCache.
bool PrefersStatusBarHiddenImpl()
{
    if (s_StatusBarHidden < 0)
        s_StatusBarHidden = GetMainBundleInfo().GetBool("UIStatusBarHidden", true) ? 1 : 0;
    return s_StatusBarHidden == 1;
}

int PreferredStatusBarStyleImpl()
{
    if (s_StatusBarStyle < 0)
    {
        const std::string style = GetMainBundleInfo().GetString("UIStatusBarStyle");
        s_StatusBarStyle = style == "UIStatusBarStyleBlackOpaque" || style == "UIStatusBarStyleBlackTranslucent" ? 1 : 0;
    }
    return s_StatusBarStyle;
}

void ResetStatusBarCache()
{
    s_StatusBarHidden = -1;
    s_StatusBarStyle = -1;
}

namespace
{
void ForwardMainViewNotification(void* observer, const char* name, const void*, const void*)
{
    // The cast relies on the observer having been registered as a MainViewListener pointer, as
    // RegisterMainViewListener does; a pointer to a derived class put in directly could have a
    // different address.
    MainViewListener* listener = static_cast<MainViewListener*>(observer);
    const std::string which(name);
    if (which == kKyrelMainViewDidDisappear)
        listener->MainViewDidDisappear();
    else if (which == kKyrelMainViewWillDisappear)
        listener->MainViewWillDisappear();
    else if (which == kKyrelMainViewDidAppear)
        listener->MainViewDidAppear();
    else if (which == kKyrelMainViewWillAppear)
        listener->MainViewWillAppear();
}
} // namespace

// Registers the raw pointer under all four names, so the listener must stay alive until it is
// unregistered.
void RegisterMainViewListener(MainViewListener* listener)
{
    for (const char* name : {kKyrelMainViewDidDisappear, kKyrelMainViewWillDisappear, kKyrelMainViewDidAppear, kKyrelMainViewWillAppear})
        AddNotificationObserver(listener, name, &ForwardMainViewNotification);
}

void UnregisterMainViewListener(MainViewListener* listener)
{
    RemoveNotificationObserver(listener, nullptr);
}
