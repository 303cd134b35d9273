/*
 * Keeps one connection per screen and drives that screen's window, view and rendering surface
 * through the frame. The engine's free functions at the end find a connection through the single
 * manager, and the size, buffer and resolution calls build a missing view and surface first.
 * RecreateSurface decides from the stored record and the new parameters which buffers to rebuild,
 * while a resolution request waits until Present has shown the frame. A connection holds either an
 * OpenGL ES record or a Metal one, and the main display is handled apart because the engine draws
 * into its buffers.
 */
#include "Classes/DisplayManager.h"
#include "Classes/GlesHelper.h"
#include "Classes/HostState.h"
#include "Classes/KyrelAppController.h"
#include "Classes/KyrelView.h"
#include "Classes/MetalHost.h"
#include "Classes/MetalSurface.h"
#include "Runtime/Player/PlayerHost.h"
#include "substitutes/eagl/EAGL.h"
#include "substitutes/uikit/UIKitAssert.h"
#include "talvex/TalvexChecked.h"
#include "talvex/TalvexMetadata.h"
#include "talvex/TalvexRuntime.h"

namespace
{
const char* const kDisplayManagerSource = "Classes/Kyrel/DisplayManager";
// Created by Initialize or by the first Instance call and deleted by Release. Until then the
// pointer keeps every connection, and through it every display surface, alive.
DisplayManager* s_DisplayManager = nullptr;
// Rebuilt at each list update from the screens that have a connection. The pointers are borrowed,
// and a disconnected screen drops out in the update that follows the erase of its connection.
std::vector<UIScreen*> s_LastDisplayList;

bool IsGLESSelected()
{
    const int api = KyrelSelectedRenderingAPI();
    return api == apiOpenGLES2 || api == apiOpenGLES3;
}

bool IsMetalSelected()
{
    return KyrelSelectedRenderingAPI() == apiMetal;
}

// Answers null when there is no main display or when its Metal record has not been made yet, so
// callers test the result before using it.
KyrelDisplaySurfaceMTL* MainSurfaceMTL()
{
    DisplayConnection* main = DisplayManager::Instance().MainDisplay();
    return main != nullptr ? main->GetSurfaceMTL() : nullptr;
}

// The engine renders into the main display: its surfaces are the back buffer again after
// another display took a drawable.
void RestoreMainBackBufferMTL()
{
    KyrelDisplaySurfaceMTL* main = MainSurfaceMTL();
    if (main == nullptr)
        return;
    // The engine pair is used only when both of its buffers exist. With one missing, both
    // arguments fall back to the system pair, so color and depth never come from two different
    // sets.
    const bool engine = main->engineColorBuffer != nullptr && main->engineDepthBuffer != nullptr;
    SetBackBufferSurfacesMTL(engine ? main->engineColorBuffer : main->systemColorBuffer, engine ? main->engineDepthBuffer : main->systemDepthBuffer);
}

// Makes the connection's view when it has none, and its surface at the screen's size when
// it has none yet.
void EnsureDisplaySurface(DisplayConnection* connection)
{
    if (connection == nullptr)
        return;
    // The view has to come first: InitRendering takes the layer from it, and the surface size is
    // computed from its bounds.
    if (connection->GetView() == nullptr)
        connection->CreateView(true);
    const bool metal = IsMetalSelected();
    // Before rendering is initialised, or with neither API selected, a view is all the display
    // gets. A later call finds that view, skips its creation and goes on to the surface.
    if (!glesCaps.renderingInited || (!metal && !IsGLESSelected()))
        return;
    if (metal)
    {
        const KyrelDisplaySurfaceMTL* surface = connection->GetSurfaceMTL();
        if (surface != nullptr && surface->layer)
            return;
    }
    else
    {
        const KyrelDisplaySurfaceGLES* surface = connection->GetSurfaceGLES();
        // A nonzero systemFB shows that RecreateSurface has already built the buffers, so repeated
        // queries from the engine do not rebuild anything.
        if (surface != nullptr && surface->systemFB != 0)
            return;
    }
    RenderingSurfaceParams params;
    params.msaaSampleCount = 0;
    // A size of -1 asks for the screen's own. On a 2048x1536 screen StoreDisplaySurfaceParams
    // turns it into a 2048x1536 target, which equals the system size and so needs no separate
    // target buffer.
    params.renderW = -1;
    params.renderH = -1;
    params.use32bitColor = UseDisplayBuffer32Bit();
    params.use24bitDepth = UseDepthBuffer24Bit();
    connection->RecreateSurface(params);
    if (metal)
    {
        // Inside a frame the new display takes its drawable now; the main display keeps the
        // back buffer (starting the main display's frame again would drop the drawable the
        // engine is drawing into).
        KyrelDisplaySurfaceMTL* surface = connection->GetSurfaceMTL();
        if (surface != nullptr && GetMetalContext().frameOpen && connection != DisplayManager::Instance().MainDisplay())
        {
            StartFrameRenderingMTL(surface);
            RestoreMainBackBufferMTL();
        }
        return;
    }
    // Whatever context was current before, the main display's is current afterwards if it has a
    // surface, so the GL calls that follow go to the display the engine renders into.
    if (DisplayConnection* main = DisplayManager::Instance().MainDisplay())
        if (main->GetSurfaceGLES() != nullptr)
            EAGLContext::SetCurrentContext(main->GetSurfaceGLES()->context);
}
} // namespace

DisplayConnection::DisplayConnection(UIScreen* screen) : m_Screen(screen)
{
    // The mode size stands in only until a view exists. CreateView and RecreateSurface then
    // replace it with the view's bounds in pixels.
    m_ScreenSize = screen->GetModeSize();
    m_RequestedRenderingSize = MakeSize(-1, -1);
}

// Surfaces go before the view and the window, because their layer comes from the view. Within each
// record the buffers go before the context, device or queue reference they were made with.
DisplayConnection::~DisplayConnection()
{
    if (m_SurfaceMTL != nullptr)
    {
        KyrelDisplaySurfaceMTL* surface = m_SurfaceMTL.get();
        // The frame is ended before any buffer is destroyed, so the steps below do not work on a
        // surface whose frame is still open.
        EndFrameRenderingMTL(surface);
        DestroySystemRenderingSurfaceMTL(surface);
        DestroyRenderingSurfaceMTL(surface);
        DestroySharedDepthbufferMTL(surface);
        DestroyEngineRenderBuffersMTL(surface);
        surface->device = nullptr;
        surface->commandQueue = nullptr;
        surface->layer = nullptr;
    }
    m_SurfaceMTL.reset();
    // Without a context there are no GL objects to delete, so a record whose context could not be
    // created is simply freed.
    if (m_Surface != nullptr && m_Surface->context != nullptr)
    {
        KyrelDisplaySurfaceGLES* surface = m_Surface.get();
        // The engine's surfaces first: the device forgets the host's buffers before they go.
        DestroyEngineRenderBuffersGLES(surface);
        DestroySystemRenderingSurfaceGLES(surface);
        DestroyRenderingSurfaceGLES(surface);
        DestroySharedDepthbufferGLES(surface);
        // A context must not be current when it is deleted, so the host's context takes its place
        // first.
        if (EAGLContext::GetCurrentContext() == surface->context)
            EAGLContext::SetCurrentContext(GetHostEAGLContext());
        delete surface->context;
        surface->context = nullptr;
        surface->layer = nullptr;
    }
    m_Surface.reset();
    // CreateView sets this flag on each of its branches, so the view handed over by the controller
    // is deleted here too. The view leaves its parent before it goes, and the window goes after
    // it.
    if (m_OwnsView)
    {
        m_View->RemoveFromSuperview();
        delete m_View;
    }
    m_View = nullptr;
    m_Window.reset();
}

// Takes effect once per connection. Later calls return at once whatever their arguments, so a
// plain view made with useForRendering false is not exchanged for a rendering view afterwards.
DisplayConnection* DisplayConnection::CreateView(bool useForRendering, bool showRightAway)
{
    if (m_View != nullptr)
        return this;
    m_Window.reset(new UIWindow(m_Screen->bounds));
    m_Window->screen = m_Screen;
    KyrelAppController* controller = KyrelAppController::Get();
    // The main screen shows the controller's view. Without a controller it is treated like any
    // other screen and gets a view chosen by useForRendering.
    if (m_Screen == GetMainScreen() && controller != nullptr)
    {
        UIView* view = controller->InitKyrelView();
        HostAssert(dynamic_cast<KyrelView*>(view) != nullptr, kDisplayManagerSource, __LINE__, "You MUST use KyrelView subclass as kyrel view");
        m_View = view;
    }
    else if (useForRendering)
        m_View = new KyrelRenderingView(m_Screen->bounds);
    else
        m_View = new UIView(m_Screen->bounds);
    m_OwnsView = true;
    m_View->contentScaleFactor = m_Screen->nativeScale;
    // Needs m_View to be set already, since the pixel size is taken from the new view's bounds.
    UpdateScreenSize();
    if (showRightAway)
    {
        m_Window->AddSubview(m_View);
        m_Window->MakeKeyAndVisible();
    }
    return this;
}

// Hiding also takes the window off its screen, and showing puts it back. Before CreateView there
// is no window and the call does nothing.
void DisplayConnection::ShouldShowWindow(bool show)
{
    if (m_Window == nullptr)
        return;
    m_Window->hidden = !show;
    m_Window->screen = show ? m_Screen : nullptr;
}

// Converts the view's bounds from points to pixels: 1024x768 at a nativeScale of 2 gives
// 2048x1536. Without a view the size set by the constructor stays.
void DisplayConnection::UpdateScreenSize()
{
    if (m_View == nullptr)
        return;
    const CGSize bounds = m_View->GetBounds().size;
    m_ScreenSize = MakeSize(bounds.width * m_Screen->nativeScale, bounds.height * m_Screen->nativeScale);
}

// Makes the record for the selected API but none of its buffers, which are left to
// RecreateSurface. It stops when either record exists, and that keeps the two from existing
// together.
void DisplayConnection::InitRendering()
{
    if (m_Surface != nullptr || m_SurfaceMTL != nullptr)
        return;
    // The cast gives null for a plain UIView. The record's layer is then null too, and
    // RecreateSurface stops before it makes any buffer.
    KyrelRenderingView* view = dynamic_cast<KyrelRenderingView*>(m_View);
    if (IsMetalSelected())
    {
        mtl::Device* device = GetMetalDevice();
        // No record is stored when there is no device, so the next call tries again.
        if (device == nullptr)
            return;
        m_SurfaceMTL.reset(new KyrelDisplaySurfaceMTL());
        m_SurfaceMTL->layer = view != nullptr ? view->GetMetalLayer() : nullptr;
        m_SurfaceMTL->device = device;
        m_SurfaceMTL->commandQueue = device->newCommandQueue();
        m_SurfaceMTL->api = apiMetal;
        return;
    }
    if (!IsGLESSelected())
        return;
    m_Surface.reset(new KyrelDisplaySurfaceGLES());
    m_Surface->layer = view != nullptr ? view->GetGLLayer() : nullptr;
    // With a host context present, the new one joins its sharegroup, so textures and renderbuffers
    // can be used across displays. The connection owns this context and its destructor deletes it.
    m_Surface->context = CreateDisplayEAGLContext(GetHostEAGLContext());
    m_Surface->api = KyrelSelectedRenderingAPI();
}

namespace
{
// Which parts of a surface a new set of parameters makes again.
struct DisplaySurfaceRebuild
{
    // Only the OpenGL ES path reads screenChanged, to decide on the system buffers. The Metal path
    // makes its system part on every call.
    bool screenChanged = false, target = false, depth = false;
};

// Compares the wanted state with the record and changes nothing. It has to run before
// StoreDisplaySurfaceParams, which overwrites the old values it compares against.
DisplaySurfaceRebuild DecideDisplaySurfaceRebuild(const KyrelDisplaySurfaceBase& surface, const CGSize& screenSize, const RenderingSurfaceParams& params)
{
    DisplaySurfaceRebuild rebuild;
    const uint32_t oldSystemW = surface.systemW;
    const uint32_t oldSystemH = surface.systemH;
    // The size is cut to whole pixels here exactly as it is when stored. A width of 1125.6
    // compares as 1125 with a stored 1125 and causes no rebuild.
    rebuild.screenChanged = oldSystemW != uint32_t(screenSize.width) || oldSystemH != uint32_t(screenSize.height);
    // Zero or less means the screen's size. With a 2048x1536 screen and a 1024x768 target, asking
    // for 1024x768 again keeps the buffers, while -1 compares 1024 with 2048 and rebuilds. Target
    // and depth are rebuilt together here because they share one size.
    if (rebuild.screenChanged || (params.renderW > 0 && uint32_t(params.renderW) != surface.targetW) ||
        (params.renderH > 0 && uint32_t(params.renderH) != surface.targetH) || (params.renderW <= 0 && surface.targetW != oldSystemW) ||
        (params.renderH <= 0 && surface.targetH != oldSystemH))
    {
        rebuild.target = rebuild.depth = true;
    }
    else
    {
        // Without multisampling support the record stores 0 samples, so a request for 4 would look
        // like a change on every call if support were not tested. A real change affects color and
        // depth alike, since attachments of one framebuffer need the same sample count.
        const bool samplesChanged = glesCaps.supportsMSAA && surface.msaaSamples != params.msaaSampleCount;
        rebuild.target = samplesChanged || (surface.useCVTextureCache != 0) != params.useCVTextureCache;
        rebuild.depth = samplesChanged || (surface.use24bitDepth != 0) != params.use24bitDepth;
    }
    return rebuild;
}

void StoreDisplaySurfaceParams(KyrelDisplaySurfaceBase& surface, const CGSize& screenSize, const RenderingSurfaceParams& params)
{
    surface.use32bitColor = params.use32bitColor;
    surface.use24bitDepth = params.use24bitDepth;
    surface.useCVTextureCache = params.useCVTextureCache;
    surface.systemW = uint32_t(screenSize.width);
    surface.systemH = uint32_t(screenSize.height);
    surface.targetW = params.renderW > 0 ? uint32_t(params.renderW) : surface.systemW;
    surface.targetH = params.renderH > 0 ? uint32_t(params.renderH) : surface.systemH;
    surface.msaaSamples = glesCaps.supportsMSAA ? params.msaaSampleCount : 0;
}
} // namespace

// The view's size is read again on each call, so a resized view is noticed here. On an early
// return the three lastRebuilt flags stay false.
void DisplayConnection::RecreateSurface(const RenderingSurfaceParams& params)
{
    lastRebuiltSystem = lastRebuiltTarget = lastRebuiltDepth = false;
    InitRendering();
    UpdateScreenSize();
    if (KyrelDisplaySurfaceMTL* surface = m_SurfaceMTL.get())
    {
        if (!surface->layer)
            return;
        const DisplaySurfaceRebuild rebuild = DecideDisplaySurfaceRebuild(*surface, m_ScreenSize, params);
        StoreDisplaySurfaceParams(*surface, m_ScreenSize, params);
        // The drawable's texture exists only inside a frame: the system part (the layer's
        // settings and drawable size) is made again on every call.
        CreateSystemRenderingSurfaceMTL(surface);
        if (rebuild.target)
            CreateRenderingSurfaceMTL(surface);
        if (rebuild.depth)
            CreateSharedDepthbufferMTL(surface);
        CreateEngineRenderBuffersMTL(surface);
        lastRebuiltSystem = true;
        lastRebuiltTarget = rebuild.target;
        lastRebuiltDepth = rebuild.depth;
        return;
    }
    KyrelDisplaySurfaceGLES* surface = m_Surface.get();
    // The null device has no surfaces.
    if (surface == nullptr || surface->context == nullptr || surface->layer == nullptr)
        return;
    // The layer follows the view.
    if (KyrelRenderingView* view = dynamic_cast<KyrelRenderingView*>(m_View))
        view->GetGLLayer();

    const DisplaySurfaceRebuild rebuild = DecideDisplaySurfaceRebuild(*surface, m_ScreenSize, params);
    StoreDisplaySurfaceParams(*surface, m_ScreenSize, params);
    // The second test covers a record whose stored size already matches but which has no system
    // framebuffer.
    const bool rebuildSystem = rebuild.screenChanged || surface->systemFB == 0;
    // Returning here leaves the engine's render surfaces untouched, so pointers obtained through
    // GetDisplayRenderingBuffers stay valid when nothing changed.
    if (!rebuildSystem && !rebuild.target && !rebuild.depth)
        return;
    // The engine's surfaces over the old buffers go before any buffer is made again.
    DestroyEngineRenderBuffersGLES(surface);
    // The order matters. The system step sets the color format that the multisampled buffer uses,
    // the depth step attaches to whichever framebuffer the first two left for drawing, and the
    // engine's surfaces wrap the results.
    if (rebuildSystem)
        CreateSystemRenderingSurfaceGLES(surface);
    if (rebuild.target)
        CreateRenderingSurfaceGLES(surface);
    if (rebuild.depth)
        CreateSharedDepthbufferGLES(surface);
    CreateEngineRenderBuffersGLES(surface);
    lastRebuiltSystem = rebuildSystem;
    lastRebuiltTarget = rebuild.target;
    lastRebuiltDepth = rebuild.depth;
}

// Only notes the size. Present applies it after the frame is shown, because a rebuild destroys
// buffers that frame may still use. A second request before then replaces the first.
void DisplayConnection::RequestRenderingResolution(const CGSize& size)
{
    m_RequestedRenderingSize = size;
    m_NeedRecreateSurface = true;
}

void DisplayConnection::Present()
{
    KyrelDisplaySurfaceBase* base = nullptr;
    if (KyrelDisplaySurfaceMTL* surface = m_SurfaceMTL.get())
    {
        // A frame the device never began has nothing to present.
        if (GetMetalFrameCommandBuffer() != nullptr)
        {
            PreparePresentMTL(surface);
            PresentMTL(surface);
        }
        base = surface;
    }
    else if (KyrelDisplaySurfaceGLES* surface = m_Surface.get(); surface != nullptr && surface->context != nullptr)
    {
        PreparePresentGLES(surface);
        PresentGLES(surface);
        base = surface;
    }
    if (base == nullptr || !m_NeedRecreateSurface)
        return;
    RenderingSurfaceParams params;
    // Everything but the size is copied from the current record, so the rebuild is caused by the
    // requested resolution or by a changed view, not by a changed format.
    params.msaaSampleCount = base->msaaSamples;
    params.renderW = int(m_RequestedRenderingSize.width);
    params.renderH = int(m_RequestedRenderingSize.height);
    params.use32bitColor = base->use32bitColor != 0;
    params.use24bitDepth = base->use24bitDepth != 0;
    params.useCVTextureCache = base->cvTextureCache != nullptr;
    RecreateSurface(params);
    m_NeedRecreateSurface = false;
    // Holds the size now in force, which can differ from the request: 0x0 ends up here as the
    // screen's size.
    m_RequestedRenderingSize = MakeSize(base->targetW, base->targetH);
}

KyrelDisplaySurfaceBase* DisplayConnection::GetSurface() const
{
    if (m_SurfaceMTL != nullptr)
        return m_SurfaceMTL.get();
    return m_Surface.get();
}

KyrelDisplaySurfaceGLES* DisplayConnection::GetSurfaceGLES() const
{
    HostAssert(m_SurfaceMTL == nullptr, kDisplayManagerSource, __LINE__, "_surface->api != apiMetal");
    return m_Surface.get();
}

KyrelDisplaySurfaceMTL* DisplayConnection::GetSurfaceMTL() const
{
    HostAssert(m_Surface == nullptr, kDisplayManagerSource, __LINE__, "_surface->api == apiMetal");
    return m_SurfaceMTL.get();
}

DisplayManager::DisplayManager()
{
    // Connects and disconnects reach the manager through the driver's calls below.
    for (UIScreen* screen : GetScreens())
        RegisterScreen(screen);
    // Looked up only after every screen is registered. The pointer is borrowed from m_Connections
    // and is null if the main screen is not among the screens.
    m_MainDisplay = Display(GetMainScreen());
}

void DisplayManager::Initialize()
{
    // An instance made earlier by Instance counts as well, so Initialize has to run before
    // anything else asks for the manager.
    if (s_DisplayManager != nullptr)
    {
        ReportAssertionFailure(kDisplayManagerSource, __LINE__, "[DisplayManager Initialize] called after creating handler");
        return;
    }
    s_DisplayManager = new DisplayManager();
}

DisplayManager& DisplayManager::Instance()
{
    if (s_DisplayManager == nullptr)
        s_DisplayManager = new DisplayManager();
    return *s_DisplayManager;
}

void DisplayManager::Release()
{
    delete s_DisplayManager;
    s_DisplayManager = nullptr;
}

// Tests for the manager without creating it, which Instance would do. GetMainDisplayEAGLContext
// depends on that difference.
bool DisplayManager::Exists()
{
    return s_DisplayManager != nullptr;
}

void DisplayManager::RegisterScreen(UIScreen* screen)
{
    m_Connections[screen].reset(new DisplayConnection(screen));
}

DisplayConnection* DisplayManager::Display(UIScreen* screen)
{
    // Uses find because indexing the map would insert an empty entry for an unknown screen, and
    // DisplayCount would then count it.
    auto it = m_Connections.find(screen);
    return it != m_Connections.end() ? it->second.get() : nullptr;
}

bool DisplayManager::DisplayAvailable(UIScreen* screen)
{
    return Display(screen) != nullptr;
}

void DisplayManager::PrepareFrameRendering()
{
    if (IsMetalSelected())
    {
        // The frame counter rises even before the main display has a surface.
        PrepareFrameRenderingMTL(m_MainDisplay != nullptr ? m_MainDisplay->GetSurfaceMTL() : nullptr);
    }
    else if (IsGLESSelected())
        PrepareFrameRenderingGLES();
}

void DisplayManager::StartFrameRendering()
{
    if (!IsMetalSelected())
        return;
    // Each display takes its drawable and hands its surfaces over as the back buffer; the main
    // display goes last, so the engine renders into it.
    EnumerateDisplays([this](DisplayConnection* connection) {
        if (connection != m_MainDisplay)
            StartFrameRenderingMTL(connection->GetSurfaceMTL());
    });
    if (m_MainDisplay != nullptr && m_MainDisplay->GetSurfaceMTL() != nullptr)
        StartFrameRenderingMTL(m_MainDisplay->GetSurfaceMTL());
}

// Ends each display's frame before the shared Metal teardown. Under OpenGL ES it does nothing, and
// the buffers go with each connection's destructor.
void DisplayManager::TeardownRendering()
{
    if (!IsMetalSelected())
        return;
    EnumerateDisplays([](DisplayConnection* connection) { EndFrameRenderingMTL(connection->GetSurfaceMTL()); });
    TeardownRenderingMTL();
}

void DisplayManager::Present()
{
    EnumerateDisplays([](DisplayConnection* connection) { connection->Present(); });
}

void DisplayManager::ScreenDidConnect(UIScreen* screen)
{
    RegisterScreen(screen);
    UpdateDisplayListInKyrel();
}

void DisplayManager::ScreenDidDisconnect(UIScreen* screen)
{
    auto it = m_Connections.find(screen);
    // The main connection is kept even when its screen goes, because m_MainDisplay points to it
    // and the engine's back buffer belongs to it.
    if (it == m_Connections.end() || it->second.get() == m_MainDisplay)
        return;
    // Has to happen before the erase, while the buffers still exist. A display that never got a
    // surface has nothing to detach.
    if (const KyrelDisplaySurfaceBase* surface = it->second->GetSurface())
        DetachCamerasFromSurface(surface->engineColorBuffer, surface->engineDepthBuffer);
    // Its cameras are detached: the connection goes with its surfaces.
    m_Connections.erase(it);
    UpdateDisplayListInKyrel();
}

namespace
{
// Hands the screens, main screen first, to the scripts' Display.RecreateDisplayList once the
// engine's managed image is loaded; what it raises is logged by the runtime.
void RecreateManagedDisplayList(const std::vector<UIScreen*>& screens)
{
    // Each lookup that finds nothing ends the call quietly, so a list update before the scripts
    // are loaded is harmless here and s_LastDisplayList still holds the screens.
    if (!TalvexIsInitialized() || screens.empty())
        return;
    const TalvexImage* image = TalvexImageLoaded("KyrelEngine.dll");
    TalvexClass* klass = image != nullptr ? TalvexClassFromName(image, "KyrelEngine", "Display") : nullptr;
    const TalvexMethod* method = klass != nullptr ? TalvexClassGetMethodFromName(klass, "RecreateDisplayList", 1) : nullptr;
    if (method == nullptr)
        return;
    // The scripts receive raw screen pointers as handles, in list order, not managed objects.
    TalvexArrayOf<void*>* handles = TalvexArrayNewOf<void*>(intptr_t(screens.size()));
    for (size_t i = 0; i < screens.size(); ++i)
        TalvexArraySet(handles, intptr_t(i), static_cast<void*>(screens[i]));
    void* arguments[] = {handles};
    TalvexRuntimeInvoke(method, nullptr, arguments, nullptr);
}
} // namespace

void DisplayManager::UpdateDisplayListInKyrel()
{
    // The event goes out before the list is rebuilt, so a listener that reads the last list still
    // sees the previous one.
    RaiseDisplaysUpdatedEvent();
    s_LastDisplayList.clear();
    for (UIScreen* screen : GetScreens())
        if (DisplayAvailable(screen))
            s_LastDisplayList.push_back(screen);
    RecreateManagedDisplayList(s_LastDisplayList);
}

int GetDisplayCount()
{
    return DisplayManager::Instance().DisplayCount();
}

bool IsDisplayAvailable(UIScreen* screen)
{
    return DisplayManager::Instance().DisplayAvailable(screen);
}

// Not a passive query: the first call for a known screen can create and show its window and build
// its buffers. An unknown screen, or one without a surface, gives 0x0. Both pointers must be
// valid.
void GetDisplaySurfaceSize(UIScreen* screen, int* width, int* height)
{
    DisplayConnection* connection = DisplayManager::Instance().Display(screen);
    EnsureDisplaySurface(connection);
    const KyrelDisplaySurfaceBase* surface = connection != nullptr ? connection->GetSurface() : nullptr;
    *width = surface != nullptr ? int(surface->systemW) : 0;
    *height = surface != nullptr ? int(surface->systemH) : 0;
}

// Unlike the size query, either output may be null and is then skipped. The buffers stay owned by
// the connection and are replaced when its surface is rebuilt.
void GetDisplayRenderingBuffers(UIScreen* screen, RenderSurfaceBase** color, RenderSurfaceBase** depth)
{
    DisplayConnection* connection = DisplayManager::Instance().Display(screen);
    EnsureDisplaySurface(connection);
    const KyrelDisplaySurfaceBase* surface = connection != nullptr ? connection->GetSurface() : nullptr;
    if (color != nullptr)
        *color = surface != nullptr ? surface->engineColorBuffer : nullptr;
    if (depth != nullptr)
        *depth = surface != nullptr ? surface->engineDepthBuffer : nullptr;
}

void SetDisplayRenderingResolution(UIScreen* screen, int width, int height)
{
    DisplayConnection* connection = DisplayManager::Instance().Display(screen);
    EnsureDisplaySurface(connection);
    // The main display's size goes through the player, while another display keeps the request
    // until its next Present.
    if (screen == GetMainScreen())
        PlayerRequestResolution(unsigned(width), unsigned(height));
    else if (connection != nullptr)
        connection->RequestRenderingResolution(MakeSize(width, height));
}

EAGLContext* GetMainDisplayEAGLContext()
{
    if (!DisplayManager::Exists())
        return nullptr;
    DisplayConnection* main = DisplayManager::Instance().MainDisplay();
    // Metal is ruled out before GetSurfaceGLES is called, since that accessor reports a misuse
    // when a Metal record exists.
    if (main == nullptr || IsMetalSelected())
        return nullptr;
    return main->GetSurfaceGLES() != nullptr ? main->GetSurfaceGLES()->context : nullptr;
}

void HostStartFrameRendering()
{
    DisplayManager::Instance().StartFrameRendering();
}

void UpdateDisplayListInKyrel()
{
    DisplayManager::Instance().UpdateDisplayListInKyrel();
}


const std::vector<UIScreen*>& GetLastDisplayListForTests()
{
    return s_LastDisplayList;
}
