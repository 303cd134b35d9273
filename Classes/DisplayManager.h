#pragma once
// One display connection per screen, kept by the display manager: a window, a view and the
// display surface record that describes every buffer of that screen (the drawable, an
// optional target of another resolution, an optional multisampled buffer, the depth buffer and
// the engine's render surfaces over them).
#include <cstdint>
#include <map>
#include <memory>
#include "substitutes/uikit/UIView.h"

class CAEAGLLayer;
class EAGLContext;
struct RenderSurfaceBase;
struct KyrelDisplaySurfaceMTL; // Classes/MetalSurface.h

struct RenderingSurfaceParams
{
    int msaaSampleCount = 0; // 0 or 1: none
    int renderW = 0;         // 0 or below: the screen's width
    int renderH = 0;
    bool use32bitColor = true;
    bool use24bitDepth = true;
    bool useCVTextureCache = false;
};

// The common part; the OpenGL ES part below, the Metal part in Classes/MetalSurface.h.
struct KyrelDisplaySurfaceBase
{
    RenderSurfaceBase* engineColorBuffer = nullptr;
    RenderSurfaceBase* engineDepthBuffer = nullptr;
    RenderSurfaceBase* systemColorBuffer = nullptr;
    RenderSurfaceBase* systemDepthBuffer = nullptr;
    void* cvTextureCache = nullptr;
    void* cvTextureCacheTexture = nullptr;
    void* cvPixelBuffer = nullptr;
    uint32_t targetW = 0, targetH = 0;
    uint32_t systemW = 0, systemH = 0;
    int msaaSamples = 0;
    int useCVTextureCache = 0;
    int use32bitColor = 0;
    int use24bitDepth = 0;
    int allowScreenshot = 0;
    int api = 0;
};

struct KyrelDisplaySurfaceGLES : KyrelDisplaySurfaceBase
{
    CAEAGLLayer* layer = nullptr;
    EAGLContext* context = nullptr;
    uint32_t systemFB = 0, systemColorRB = 0;
    uint32_t targetFB = 0, targetColorRT = 0;
    uint32_t msaaFB = 0, msaaColorRB = 0;
    uint32_t depthRB = 0;
    uint32_t colorFormat = 0, depthFormat = 0;
};

class DisplayConnection
{
public:
    explicit DisplayConnection(UIScreen* screen);
    ~DisplayConnection();
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    DisplayConnection* CreateView(bool useForRendering, bool showRightAway = true);
    void ShouldShowWindow(bool show);
    void UpdateScreenSize();
    void InitRendering();
    void RecreateSurface(const RenderingSurfaceParams& params);
    void RequestRenderingResolution(const CGSize& size);
    void Present();

    UIScreen* GetScreen() const { return m_Screen; }
    UIWindow* GetWindow() const { return m_Window.get(); }
    UIView* GetView() const { return m_View; }
    CGSize GetScreenSize() const { return m_ScreenSize; }
    // The record of the selected API (null before InitRendering and for the null device).
    KyrelDisplaySurfaceBase* GetSurface() const;
    // Each reports the misuse under the other API and answers null then.
    KyrelDisplaySurfaceGLES* GetSurfaceGLES() const;
    KyrelDisplaySurfaceMTL* GetSurfaceMTL() const;
    bool NeedsRecreateSurface() const { return m_NeedRecreateSurface; }

    // Parts rebuilt by the last RecreateSurface (tests read them).
    bool lastRebuiltSystem = false, lastRebuiltTarget = false, lastRebuiltDepth = false;

private:
    UIScreen* m_Screen;
    std::unique_ptr<UIWindow> m_Window;
    UIView* m_View = nullptr;
    bool m_OwnsView = false;
    CGSize m_ScreenSize;
    std::unique_ptr<KyrelDisplaySurfaceGLES> m_Surface;
    std::unique_ptr<KyrelDisplaySurfaceMTL> m_SurfaceMTL;
    bool m_NeedRecreateSurface = false;
    CGSize m_RequestedRenderingSize;
};

class DisplayManager
{
public:
    // Creates the instance; a second call is reported and keeps the first.
    static void Initialize();
    // The instance, created on first use.
    static DisplayManager& Instance();
    // Destroys the instance and its connections (after the device's last frame).
    static void Release();
    static bool Exists();

    DisplayConnection* Display(UIScreen* screen);
    bool DisplayAvailable(UIScreen* screen);
    int DisplayCount() const { return int(m_Connections.size()); }
    DisplayConnection* MainDisplay() const { return m_MainDisplay; }
    template <typename F> void EnumerateDisplays(F block)
    {
        for (UIScreen* screen : GetScreens())
        {
            auto it = m_Connections.find(screen);
            if (it != m_Connections.end() && it->second->GetSurface() != nullptr)
                block(it->second.get());
        }
    }

    void PrepareFrameRendering();
    void StartFrameRendering();
    void TeardownRendering();
    void Present();
    void ScreenDidConnect(UIScreen* screen);
    void ScreenDidDisconnect(UIScreen* screen);
    void UpdateDisplayListInKyrel();

private:
    DisplayManager();
    void RegisterScreen(UIScreen* screen);

    std::map<UIScreen*, std::unique_ptr<DisplayConnection>> m_Connections;
    DisplayConnection* m_MainDisplay = nullptr;
};

// Engine to host.
int GetDisplayCount();
bool IsDisplayAvailable(UIScreen* screen);
void GetDisplaySurfaceSize(UIScreen* screen, int* width, int* height);
void GetDisplayRenderingBuffers(UIScreen* screen, RenderSurfaceBase** color, RenderSurfaceBase** depth);
void SetDisplayRenderingResolution(UIScreen* screen, int width, int height);
EAGLContext* GetMainDisplayEAGLContext();
void HostStartFrameRendering();
void UpdateDisplayListInKyrel();
// The display list the engine was given last (screens in order), for the tests.
const std::vector<UIScreen*>& GetLastDisplayListForTests();
