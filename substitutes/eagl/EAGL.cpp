#include "substitutes/eagl/EAGL.h"
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl31.h>
#include <cstring>
#include <algorithm>
#include <cstdio>

#ifndef EGL_PLATFORM_SURFACELESS_MESA
#define EGL_PLATFORM_SURFACELESS_MESA 0x31DD
#endif

namespace
{
EGLDisplay s_EAGLDisplay = EGL_NO_DISPLAY;
bool s_EAGLDisplayTried = false;
EAGLContext* s_CurrentEAGLContext = nullptr;
int s_LiveEAGLContexts = 0;

// The display stays initialised for the life of the process (terminating it unloads the
// driver while others may still use the same display).
EGLDisplay EAGLDisplay()
{
    if (s_EAGLDisplayTried)
        return s_EAGLDisplay;
    s_EAGLDisplayTried = true;
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr)
        return EGL_NO_DISPLAY;
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor) || !eglBindAPI(EGL_OPENGL_ES_API))
        return EGL_NO_DISPLAY;
    s_EAGLDisplay = display;
    return display;
}

// The layer whose drawable the renderbuffer holds, among the share group's layers.
CAEAGLLayer* LayerOfRenderbuffer(EAGLSharegroup* group, GLuint renderbuffer)
{
    if (group == nullptr || renderbuffer == 0)
        return nullptr;
    for (CAEAGLLayer* layer : group->layers)
        if (layer->GetDrawableRenderbuffer() == renderbuffer)
            return layer;
    return nullptr;
}
} // namespace

int CAEAGLLayer::GetPixelWidth() const
{
    return int(float(widthPoints * contentsScale));
}

int CAEAGLLayer::GetPixelHeight() const
{
    return int(float(heightPoints * contentsScale));
}

EAGLContext::EAGLContext(int api, EAGLSharegroup* sharegroup) : m_API(api)
{
    EGLDisplay display = EAGLDisplay();
    if (display == EGL_NO_DISPLAY || (api != kEAGLRenderingAPIOpenGLES2 && api != kEAGLRenderingAPIOpenGLES3))
        return;
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, api, EGL_NONE};
    EGLContext shareWith = sharegroup != nullptr ? EGLContext(sharegroup->rootContext) : EGL_NO_CONTEXT;
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, shareWith, attributes);
    if (context == EGL_NO_CONTEXT)
        return;
    m_Context = context;
    if (sharegroup == nullptr)
    {
        sharegroup = new EAGLSharegroup();
        sharegroup->rootContext = context;
        m_OwnsSharegroup = true;
    }
    m_Sharegroup = sharegroup;
    ++m_Sharegroup->users;
    ++s_LiveEAGLContexts;
}

EAGLContext::~EAGLContext()
{
    if (m_Context == nullptr)
        return;
    if (s_CurrentEAGLContext == this)
        SetCurrentContext(nullptr);
    eglDestroyContext(s_EAGLDisplay, EGLContext(m_Context));
    --s_LiveEAGLContexts;
    // The group lives while any of its contexts does (the root's objects stay with them).
    if (--m_Sharegroup->users == 0)
        delete m_Sharegroup;
    if (s_LiveEAGLContexts == 0)
        eglReleaseThread();
}

bool EAGLContext::SetCurrentContext(EAGLContext* context)
{
    if (context != nullptr && !context->IsValid())
        return false;
    EGLDisplay display = EAGLDisplay();
    if (display == EGL_NO_DISPLAY)
        return context == nullptr;
    const EGLContext egl = context != nullptr ? EGLContext(context->m_Context) : EGL_NO_CONTEXT;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl))
        return false;
    s_CurrentEAGLContext = context;
    return true;
}

EAGLContext* EAGLContext::GetCurrentContext()
{
    return s_CurrentEAGLContext;
}

bool EAGLContext::RenderbufferStorageFromDrawable(unsigned target, CAEAGLLayer* layer)
{
    if (s_CurrentEAGLContext != this || target != GL_RENDERBUFFER)
        return false;
    GLint bound = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
    if (bound == 0)
        return false;
    std::vector<CAEAGLLayer*>& layers = m_Sharegroup->layers;
    if (layer == nullptr)
    {
        // Detach: the renderbuffer keeps no storage and no layer refers to it.
        if (CAEAGLLayer* owner = LayerOfRenderbuffer(m_Sharegroup, GLuint(bound)))
        {
            owner->m_Renderbuffer = 0;
            layers.erase(std::remove(layers.begin(), layers.end(), owner), layers.end());
        }
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 0, 0);
        return true;
    }
    const int width = layer->GetPixelWidth();
    const int height = layer->GetPixelHeight();
    if (width <= 0 || height <= 0)
        return false;
    glRenderbufferStorage(GL_RENDERBUFFER, layer->colorFormat == kEAGLColorFormatRGB565 ? GL_RGB565 : GL_RGBA8, width, height);
    layer->m_Renderbuffer = GLuint(bound);
    layer->m_StorageWidth = width;
    layer->m_StorageHeight = height;
    if (std::find(layers.begin(), layers.end(), layer) == layers.end())
        layers.push_back(layer);
    return true;
}

namespace
{
// Rows read back per strip: the strip stays in the cache between the driver's read and the
// copy into the target.
const int kPresentStripRows = 32;

// One row of RGBA bytes into B, G, R, A bytes: four pixels at a time in a 16-byte vector
// (the compilers' vector extension), the rest one by one.
typedef uint32_t PixelQuad __attribute__((vector_size(16)));
void SwizzleRowToBGRA(const uint8_t* source, uint8_t* destination, int width)
{
    int x = 0;
    for (; x + 4 <= width; x += 4)
    {
        PixelQuad pixels;
        memcpy(&pixels, source + size_t(x) * 4, sizeof(pixels));
        pixels = (pixels & 0xFF00FF00u) | ((pixels >> 16) & 0xFFu) | ((pixels & 0xFFu) << 16);
        memcpy(destination + size_t(x) * 4, &pixels, sizeof(pixels));
    }
    for (; x < width; ++x)
    {
        uint32_t pixel;
        memcpy(&pixel, source + size_t(x) * 4, 4);
        pixel = (pixel & 0xFF00FF00u) | ((pixel >> 16) & 0xFFu) | ((pixel & 0xFFu) << 16);
        memcpy(destination + size_t(x) * 4, &pixel, 4);
    }
}

// Reads the renderbuffer into the layer's target (top row first, B, G, R, A) when the target
// takes the frame's size with packed rows. The driver's fast read is RGBA with rows bottom
// first; the strips are turned and swizzled on their way into the target.
bool PresentToTarget(CAEAGLLayer* layer, GLuint renderbuffer, int width, int height, std::vector<uint8_t>& strip)
{
    if (layer->presentTarget == nullptr)
        return false;
    uint8_t* pixels = nullptr;
    int pitch = 0;
    if (!layer->presentTarget(width, height, &pixels, &pitch, layer->presentTargetUser) || pixels == nullptr || pitch != width * 4)
        return false;
    GLint previousRead = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    const size_t rowBytes = size_t(width) * 4;
    strip.resize(rowBytes * kPresentStripRows);
    for (int top = 0; top < height; top += kPresentStripRows)
    {
        const int rows = height - top < kPresentStripRows ? height - top : kPresentStripRows;
        // Target rows top .. top + rows - 1 are GL rows height - top - rows .. height - top - 1.
        glReadPixels(0, height - top - rows, width, rows, GL_RGBA, GL_UNSIGNED_BYTE, strip.data());
        for (int row = 0; row < rows; ++row)
            SwizzleRowToBGRA(strip.data() + size_t(rows - 1 - row) * rowBytes, pixels + size_t(top + row) * size_t(pitch), width);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previousRead));
    glDeleteFramebuffers(1, &framebuffer);
    if (layer->presentTargetDone != nullptr)
        layer->presentTargetDone(layer->presentTargetUser);
    return true;
}
} // namespace

bool EAGLContext::PresentRenderbuffer(unsigned target)
{
    if (s_CurrentEAGLContext != this || target != GL_RENDERBUFFER)
        return false;
    GLint bound = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
    CAEAGLLayer* layer = LayerOfRenderbuffer(m_Sharegroup, GLuint(bound));
    if (layer == nullptr)
        return false;
    ++layer->m_PresentCount;
    if (!layer->keepPresentedFrame && PresentToTarget(layer, GLuint(bound), layer->m_StorageWidth, layer->m_StorageHeight, layer->m_PresentStrip))
    {
        ++layer->m_DirectPresentCount;
        return true;
    }
    if (!layer->keepPresentedFrame && layer->presentListener == nullptr)
        return true;

    // Read the renderbuffer through a framebuffer of its own, leaving the bindings as found.
    const int width = layer->m_StorageWidth;
    const int height = layer->m_StorageHeight;
    GLint previousRead = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, GLuint(bound));
    layer->m_PresentedFrame.resize(size_t(width) * size_t(height) * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, layer->m_PresentedFrame.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previousRead));
    glDeleteFramebuffers(1, &framebuffer);
    layer->m_PresentedWidth = width;
    layer->m_PresentedHeight = height;
    if (layer->presentListener != nullptr)
        layer->presentListener(layer->m_PresentedFrame.data(), width, height, layer->presentListenerUser);
    return true;
}

bool IsEAGLAvailable()
{
    return EAGLDisplay() != EGL_NO_DISPLAY;
}

int GetLiveEAGLContextCount()
{
    return s_LiveEAGLContexts;
}
