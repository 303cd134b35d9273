/*
 * Gives the GLES player a display without any window: an EGL context with no surface, plus a
 * framebuffer object of fixed size that stands where the screen would be. Installing the host only
 * stores the API and size and hands over three hooks; the display is opened when the engine runs
 * the initialisation hook. Opening, binding and closing all work on one static state record, whose
 * display handle marks it as in use. Failed steps while opening go through the close path, so a
 * later attempt starts from an empty record.
 */
#include "Classes/HeadlessGLDisplay.h"
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include "Runtime/GfxDevice/GLES/GLESHost.h"
#include "Runtime/Log/LogAssert.h"

#ifndef EGL_PLATFORM_SURFACELESS_MESA
// Lets the code build with EGL headers that do not define this token.
#define EGL_PLATFORM_SURFACELESS_MESA 0x31DD
#endif

namespace
{
struct HeadlessDisplayState
{
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    GLuint framebuffer = 0;
    GLuint colorBuffer = 0;
    GLuint depthBuffer = 0;
    int width = 0;
    int height = 0;
};
HeadlessDisplayState s_Headless;
// Kept as statics because the hooks are lambdas without captures and read them when they run.
int s_HostAPI = 3;
int s_HostWidth = 0;
int s_HostHeight = 0;

// Reads the EGL error before closing, since the EGL calls made while closing would overwrite it.
// Returns false so that callers can return its result directly.
bool FailHeadless(const char* step)
{
    PrintToConsole("Headless GL display: %s failed (EGL error 0x%x)\n", step, (unsigned)eglGetError());
    CloseHeadlessGLDisplay();
    return false;
}
} // namespace

// Does nothing when a display is already open: it returns true, keeps the first API and size, and
// does not make the context current.
bool OpenHeadlessGLDisplay(int api, int width, int height)
{
    if (s_Headless.display != EGL_NO_DISPLAY)
        return true;
    if (width <= 0 || height <= 0)
    {
        PrintToConsole("Headless GL display: size %d x %d is not drawable\n", width, height);
        return false;
    }

    // The display query itself is an extension entry point of the client library.
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr)
        return FailHeadless("eglGetPlatformDisplayEXT lookup");
    s_Headless.display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (s_Headless.display == EGL_NO_DISPLAY)
        return FailHeadless("eglGetPlatformDisplayEXT");
    EGLint major = 0, minor = 0;
    if (!eglInitialize(s_Headless.display, &major, &minor))
    {
        // Cleared so that the close path returns at once instead of making calls on a display that
        // was not initialised.
        s_Headless.display = EGL_NO_DISPLAY;
        return FailHeadless("eglInitialize");
    }
    if (!eglBindAPI(EGL_OPENGL_ES_API))
        return FailHeadless("eglBindAPI");

    // Asks for major version 3 or 2 only: api 1 or 2 gives 2, api 3 or more gives 3.
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, api >= 3 ? 3 : 2, EGL_NONE};
    s_Headless.context = eglCreateContext(s_Headless.display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (s_Headless.context == EGL_NO_CONTEXT)
        return FailHeadless("eglCreateContext");
    // Must precede the GL calls below, which act on the current context. Without a surface,
    // framebuffer 0 has no storage, hence the framebuffer object.
    if (!eglMakeCurrent(s_Headless.display, EGL_NO_SURFACE, EGL_NO_SURFACE, s_Headless.context))
        return FailHeadless("eglMakeCurrent");

    s_Headless.width = width;
    s_Headless.height = height;
    glGenRenderbuffers(1, &s_Headless.colorBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, s_Headless.colorBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glGenRenderbuffers(1, &s_Headless.depthBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, s_Headless.depthBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &s_Headless.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, s_Headless.framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s_Headless.colorBuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, s_Headless.depthBuffer);
    // The same buffer serves depth and stencil, as its format packs both.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, s_Headless.depthBuffer);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
    {
        PrintToConsole("Headless GL display: display framebuffer incomplete (0x%x)\n", (unsigned)status);
        CloseHeadlessGLDisplay();
        return false;
    }
    glViewport(0, 0, width, height);
    return true;
}

void CloseHeadlessGLDisplay()
{
    if (s_Headless.display == EGL_NO_DISPLAY)
        return;
    // GL names belong to the current context, so deleting them under another one could hit that
    // context's objects.
    if (s_Headless.context != EGL_NO_CONTEXT && eglGetCurrentContext() == s_Headless.context)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (s_Headless.framebuffer != 0)
            glDeleteFramebuffers(1, &s_Headless.framebuffer);
        if (s_Headless.colorBuffer != 0)
            glDeleteRenderbuffers(1, &s_Headless.colorBuffer);
        if (s_Headless.depthBuffer != 0)
            glDeleteRenderbuffers(1, &s_Headless.depthBuffer);
    }
    // Released first, because EGL defers destroying a context that is still current.
    eglMakeCurrent(s_Headless.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (s_Headless.context != EGL_NO_CONTEXT)
        eglDestroyContext(s_Headless.display, s_Headless.context);
    // The display stays initialised for the life of the process: terminating it unloads the
    // driver, and what the driver keeps in its own statics would then be lost (and reported
    // as leaked). Opening again finds the same display.
    eglReleaseThread();
    s_Headless = HeadlessDisplayState();
}

bool IsHeadlessGLDisplayOpen()
{
    return s_Headless.context != EGL_NO_CONTEXT;
}

unsigned GetHeadlessGLDisplayFramebuffer()
{
    return s_Headless.framebuffer;
}

int GetHeadlessGLDisplayWidth()
{
    return s_Headless.width;
}

int GetHeadlessGLDisplayHeight()
{
    return s_Headless.height;
}

void BindHeadlessGLDisplayFramebuffer()
{
    if (s_Headless.framebuffer != 0)
        glBindFramebuffer(GL_FRAMEBUFFER, s_Headless.framebuffer);
}

// Returns false before a successful open. It leaves the framebuffer binding alone; the hooks bind
// it separately.
bool MakeHeadlessGLContextCurrent()
{
    if (s_Headless.context == EGL_NO_CONTEXT)
        return false;
    return eglMakeCurrent(s_Headless.display, EGL_NO_SURFACE, EGL_NO_SURFACE, s_Headless.context) == EGL_TRUE;
}

void InstallHeadlessGLESHost(int api, int width, int height)
{
    s_HostAPI = api;
    s_HostWidth = width;
    s_HostHeight = height;
    GLESHostHooks hooks;
    hooks.initializeMainDisplay = [](int) {
        // The second call matters when the display was already open, as opening then returns
        // without touching the current context.
        if (!OpenHeadlessGLDisplay(s_HostAPI, s_HostWidth, s_HostHeight) || !MakeHeadlessGLContextCurrent())
            return false;
        BindHeadlessGLDisplayFramebuffer();
        return true;
    };
    hooks.makeContextCurrent = [] {
        if (MakeHeadlessGLContextCurrent())
            BindHeadlessGLDisplayFramebuffer();
    };
    // Only detaches the context from the calling thread; the context and its buffers stay alive
    // for the previous hook to make current again.
    hooks.clearCurrentContext = [] {
        if (s_Headless.display != EGL_NO_DISPLAY)
            eglMakeCurrent(s_Headless.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    };
    SetGLESHostHooks(hooks);
}
