/*
 * Makes the headless display the back buffer of the OpenGL ES 3.0 device and keeps the last
 * presented frame in memory. Installing adds present and destroy hooks to the host and registers a
 * factory, which creates the device, makes it the current one and attaches the display's colour
 * and depth renderbuffers as surfaces. Each present copies the pixels out; destroying the device
 * detaches the surfaces before the display is closed. The surfaces only borrow the renderbuffers.
 */
#include "Classes/HeadlessGLES3Host.h"
#include <GLES3/gl3.h>
#include <vector>
#include "Classes/HeadlessGLDisplay.h"
#include "Runtime/GfxDevice/GLES/GLESFunctions.h"
#include "Runtime/GfxDevice/GLES/GLESHost.h"
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"
#include "Runtime/GfxDevice/GLES30/RenderSurfaceGLES30.h"

namespace
{
RenderSurfaceBase* s_DisplayColor = nullptr;
RenderSurfaceBase* s_DisplayDepth = nullptr;
std::vector<unsigned char> s_PresentedFrame;
int s_PresentedWidth = 0;
int s_PresentedHeight = 0;

void KeepPresentedFrame()
{
    const int width = GetHeadlessGLDisplayWidth();
    const int height = GetHeadlessGLDisplayHeight();
    if (width <= 0 || height <= 0)
        return;
    s_PresentedFrame.resize(size_t(width) * height * 4);
    GLint previous = 0;
    // OpenGL ES 3.0 binds read and draw framebuffers separately; only the read binding is changed
    // and restored, so the draw target stays as it was.
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GetHeadlessGLDisplayFramebuffer());
    // The read buffer is state of the bound framebuffer object, so this has to follow the bind.
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, s_PresentedFrame.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
    s_PresentedWidth = width;
    s_PresentedHeight = height;
}

GfxDevice* CreateHeadlessGLES3Device()
{
    GfxDevice* device = CreateGfxDeviceGLES30();
    if (device == nullptr)
        return nullptr;
    // The surfaces are made through the device that is being started.
    SetGfxDevice(device);
    AttachHeadlessDisplayToGLES3();
    return device;
}
} // namespace

void InstallHeadlessGLES3Host(int width, int height)
{
    InstallHeadlessGLESHost(3, width, height);
    // Read back after InstallHeadlessGLESHost and then stored whole, so the hooks that are not
    // replaced here survive.
    GLESHostHooks hooks = GetGLESHostHooks();
    hooks.present = &KeepPresentedFrame;
    hooks.destroyDevice = [] {
        DetachHeadlessDisplayFromGLES3();
        // The device was the display's last user; a context left alive at exit keeps the
        // driver's allocations, which the leak check would report.
        CloseHeadlessGLDisplay();
    };
    SetGLESHostHooks(hooks);
    RegisterGfxDeviceFactory(kGfxRendererOpenGLES30, &CreateHeadlessGLES3Device);
}

bool AttachHeadlessDisplayToGLES3()
{
    if (GetGfxDeviceGLES30() == nullptr || !IsHeadlessGLDisplayOpen())
        return false;
    // Drops the surfaces of an earlier attach before their pointers are overwritten.
    DetachHeadlessDisplayFromGLES3();
    const int width = GetHeadlessGLDisplayWidth();
    const int height = GetHeadlessGLDisplayHeight();
    GLint colorBuffer = 0, depthBuffer = 0;
    // The attachment queries ask about the bound framebuffer, so the display's has to be bound
    // before them.
    BindHeadlessGLDisplayFramebuffer();
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &colorBuffer);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &depthBuffer);
    s_DisplayColor = CreateColorSurfaceFromNativeGLES3(nullptr, 0, GLuint(colorBuffer), width, height, true, 1, true);
    s_DisplayDepth = CreateDepthSurfaceFromNativeGLES3(nullptr, 0, GLuint(depthBuffer), width, height, true, 1, true);
    RegisterNativeFramebufferGLES3(s_DisplayColor, s_DisplayDepth, GetHeadlessGLDisplayFramebuffer());
    BindBackBufferGLES3(s_DisplayColor, s_DisplayDepth);
    GetRealGfxDevice().SetViewport(0, 0, width, height);
    return true;
}

void DetachHeadlessDisplayFromGLES3()
{
    // The display's renderbuffers stay the display's: the surfaces forget their names first.
    for (RenderSurfaceBase** surface : {&s_DisplayColor, &s_DisplayDepth})
    {
        // A null entry is skipped, so detaching works before the first attach and twice in a row.
        if (*surface == nullptr)
            continue;
        static_cast<RenderBufferGLES30*>(*surface)->name = 0;
        DestroyColorSurfaceGLES3(*surface);
        *surface = nullptr;
    }
}

const unsigned char* GetHeadlessPresentedFrame(int* width, int* height)
{
    if (width != nullptr)
        *width = s_PresentedWidth;
    if (height != nullptr)
        *height = s_PresentedHeight;
    // The pointer holds until the next present, which rewrites the buffer and may reallocate it
    // for a larger frame.
    return s_PresentedFrame.empty() ? nullptr : s_PresentedFrame.data();
}
