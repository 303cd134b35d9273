#pragma once
// Rendering contexts and drawable layers. A context is an OpenGL ES context of the surfaceless
// EGL display; contexts made with another's share group share its objects. A layer stands for
// a view's drawable: renderbuffer storage "from the drawable" is a plain renderbuffer of the
// layer's pixel size, and presenting that renderbuffer copies its pixels to the layer (kept
// for screen shots and tests) and on to the layer's present listener (the window).
// Main thread only.
#include <cstdint>
#include <vector>

class EAGLSharegroup;

enum EAGLRenderingAPI
{
    kEAGLRenderingAPIOpenGLES2 = 2,
    kEAGLRenderingAPIOpenGLES3 = 3,
};

// Drawable colour formats.
enum EAGLColorFormat
{
    kEAGLColorFormatRGBA8 = 0,
    kEAGLColorFormatRGB565 = 1,
};

class CAEAGLLayer
{
public:
    CAEAGLLayer() {}
    CAEAGLLayer(const CAEAGLLayer&) = delete;
    CAEAGLLayer& operator=(const CAEAGLLayer&) = delete;

    // The layer's bounds in points and its scale: the drawable is their product in pixels.
    double widthPoints = 0, heightPoints = 0;
    double contentsScale = 1;
    bool opaque = false;
    bool retainedBacking = false;
    int colorFormat = kEAGLColorFormatRGBA8;
    int GetPixelWidth() const;
    int GetPixelHeight() const;

    // Presented pixels are read back only when kept or listened to.
    bool keepPresentedFrame = false;
    // Called after each present with RGBA8 pixels, bottom row first.
    void (*presentListener)(const uint8_t* rgba, int width, int height, void* user) = nullptr;
    void* presentListenerUser = nullptr;
    // A window's own memory the presented frame goes to directly, in its order (top row
    // first, bytes B, G, R, A): the target answers the memory for the frame's size (false: the
    // listener path serves), done is told after.
    bool (*presentTarget)(int width, int height, uint8_t** pixels, int* pitch, void* user) = nullptr;
    void (*presentTargetDone)(void* user) = nullptr;
    void* presentTargetUser = nullptr;

    const std::vector<uint8_t>& GetPresentedFrame() const { return m_PresentedFrame; }
    int GetPresentedWidth() const { return m_PresentedWidth; }
    int GetPresentedHeight() const { return m_PresentedHeight; }
    uint64_t GetPresentCount() const { return m_PresentCount; }
    // Presents that went straight to the target.
    uint64_t GetDirectPresentCount() const { return m_DirectPresentCount; }
    // The renderbuffer that holds the drawable's storage (0: none).
    uint32_t GetDrawableRenderbuffer() const { return m_Renderbuffer; }

private:
    friend class EAGLContext;
    uint32_t m_Renderbuffer = 0;
    int m_StorageWidth = 0, m_StorageHeight = 0;
    std::vector<uint8_t> m_PresentedFrame;
    int m_PresentedWidth = 0, m_PresentedHeight = 0;
    uint64_t m_PresentCount = 0;
    uint64_t m_DirectPresentCount = 0;
    std::vector<uint8_t> m_PresentStrip;
};

class EAGLContext
{
public:
    // A new context of the API, sharing sharegroup's objects when given. Check IsValid: a
    // context the driver refuses is made invalid, as the platform's initialiser yields nil.
    EAGLContext(int api, EAGLSharegroup* sharegroup = nullptr);
    ~EAGLContext();
    EAGLContext(const EAGLContext&) = delete;
    EAGLContext& operator=(const EAGLContext&) = delete;

    bool IsValid() const { return m_Context != nullptr; }
    int GetAPI() const { return m_API; }
    EAGLSharegroup* GetSharegroup() const { return m_Sharegroup; }

    // Gives the renderbuffer bound to target the layer's storage (null layer: detaches it,
    // leaving no storage). False when this context is not current or no renderbuffer is bound.
    bool RenderbufferStorageFromDrawable(unsigned target, CAEAGLLayer* layer);
    // Presents the renderbuffer bound to target, which must hold a layer's storage.
    bool PresentRenderbuffer(unsigned target);

    static bool SetCurrentContext(EAGLContext* context);
    static EAGLContext* GetCurrentContext();

private:
    void* m_Context = nullptr; // EGLContext
    int m_API = 0;
    EAGLSharegroup* m_Sharegroup = nullptr;
    bool m_OwnsSharegroup = false;
};

// The set of contexts that share objects: the first context made without one starts it.
class EAGLSharegroup
{
public:
    void* rootContext = nullptr; // EGLContext
    int users = 0;
    std::vector<CAEAGLLayer*> layers;
};

// Whether a surfaceless EGL display can be opened here (false on a machine without Mesa).
bool IsEAGLAvailable();
// Contexts alive (tests check that nothing leaks).
int GetLiveEAGLContextCount();
