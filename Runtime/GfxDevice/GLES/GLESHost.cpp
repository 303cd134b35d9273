/*
 * Forwards the GLES devices' display requests to functions the host installs, kept in one static
 * copy. Each forwarder tests its own hook, so a partly filled set works, and installing a new set
 * replaces the old one whole. The number of the screen's framebuffer is kept beside it.
 */
#include "Runtime/GfxDevice/GLES/GLESHost.h"

namespace
{
GLESHostHooks s_GLESHostHooks;
int s_DefaultFramebufferGLES = -1;
} // namespace

void SetGLESHostHooks(const GLESHostHooks& hooks)
{
    s_GLESHostHooks = hooks;
}

const GLESHostHooks& GetGLESHostHooks()
{
    return s_GLESHostHooks;
}

bool InitializeMainDisplayGLES(int apiCode)
{
    return s_GLESHostHooks.initializeMainDisplay != nullptr && s_GLESHostHooks.initializeMainDisplay(apiCode);
}

void MakeGLESContextCurrentThunk()
{
    if (s_GLESHostHooks.makeContextCurrent != nullptr)
        s_GLESHostHooks.makeContextCurrent();
}

void ClearCurrentGLESContext()
{
    if (s_GLESHostHooks.clearCurrentContext != nullptr)
        s_GLESHostHooks.clearCurrentContext();
}

bool IsGLESStateValid()
{
    return true;
}

bool HandleGLESInvalidState(bool* needsReset)
{
    // Callers that do not care about a reset may pass null.
    if (needsReset != nullptr)
        *needsReset = false;
    return true;
}

void PlatformDestroyGLESDevice()
{
    if (s_GLESHostHooks.destroyDevice != nullptr)
        s_GLESHostHooks.destroyDevice();
}

void CallGLESHostPresent()
{
    if (s_GLESHostHooks.present != nullptr)
        s_GLESHostHooks.present();
}

int GetDefaultFramebufferGLES()
{
    return s_DefaultFramebufferGLES;
}

void SetDefaultFramebufferGLES(int framebuffer)
{
    s_DefaultFramebufferGLES = framebuffer;
}
