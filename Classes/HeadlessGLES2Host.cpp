/*
 * Makes the headless display the back buffer of the OpenGL ES 2.0 device and keeps a memory copy
 * of the last presented frame. Installing sets the host hooks and registers a factory; the factory
 * creates the device and attaches the display, whose renderbuffers are wrapped as surfaces and
 * bound. The present hook then reads the pixels back, and the destroy hook takes the wrapping down
 * before the context closes. The surfaces and the kept frame are file-level state, so there is one
 * of each per process.
 */
#include "Classes/HeadlessGLES2Host.h"
#include <GLES2/gl2.h>
#include <vector>
#include "Classes/HeadlessGLDisplay.h"
#include "Runtime/GfxDevice/GLES/FixedFunctionProgramGLES.h"
#include "Runtime/GfxDevice/GLES/GLESHost.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"

namespace
{
RenderSurfaceGLES20* s_GLES2DisplayColor = nullptr;
RenderSurfaceGLES20* s_GLES2DisplayDepth = nullptr;
bool s_GLES2HostInstalled = false;
std::vector<unsigned char> s_GLES2PresentedFrame;
int s_GLES2PresentedWidth = 0;
int s_GLES2PresentedHeight = 0;

// The display framebuffer as presented, read back before the next frame draws over it.
void KeepGLES2PresentedFrame()
{
    const int width = GetHeadlessGLDisplayWidth();
    const int height = GetHeadlessGLDisplayHeight();
    if (width <= 0 || height <= 0)
        return;
    // Four bytes per RGBA pixel, multiplied as size_t so the product is not formed in int: 640 x
    // 480 takes 1,228,800 bytes.
    s_GLES2PresentedFrame.resize(size_t(width) * size_t(height) * 4);
    GLint previous = 0;
    // OpenGL ES 2.0 has a single framebuffer binding for drawing and reading, so it is saved here
    // and put back after the read.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, GetHeadlessGLDisplayFramebuffer());
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, s_GLES2PresentedFrame.data());
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    s_GLES2PresentedWidth = width;
    s_GLES2PresentedHeight = height;
}

GfxDevice* CreateHeadlessGLES2Device()
{
    GfxDevice* device = CreateGfxDeviceGLES20();
    if (device != nullptr)
        AttachHeadlessDisplayToGLES2();
    return device;
}
} // namespace

void InstallHeadlessGLES2Host(int width, int height)
{
    InstallHeadlessGLESHost(2, width, height);
    // The hooks are fetched after InstallHeadlessGLESHost, changed and stored again, so the ones
    // not named here keep their values.
    GLESHostHooks hooks = GetGLESHostHooks();
    hooks.present = &KeepGLES2PresentedFrame;
    // Surfaces and programs are GL objects, so both are dropped while the context still exists.
    hooks.destroyDevice = [] {
        DetachHeadlessDisplayFromGLES2();
        // The device was the display's last user; the generated programs go with its context.
        GetFixedFunctionProgramCache(2).Clear();
        CloseHeadlessGLDisplay();
    };
    SetGLESHostHooks(hooks);
    RegisterGfxDeviceFactory(kGfxRendererOpenGLES20, &CreateHeadlessGLES2Device);
    s_GLES2HostInstalled = true;
}

const unsigned char* GetHeadlessGLES2PresentedFrame(int* width, int* height)
{
    if (width != nullptr)
        *width = s_GLES2PresentedWidth;
    if (height != nullptr)
        *height = s_GLES2PresentedHeight;
    // Points into the kept buffer: the next present overwrites it and a larger frame may move it,
    // so a caller copies what it wants to hold.
    return s_GLES2PresentedFrame.empty() ? nullptr : s_GLES2PresentedFrame.data();
}

bool IsHeadlessGLES2HostInstalled()
{
    return s_GLES2HostInstalled;
}

bool AttachHeadlessDisplayToGLES2()
{
    GfxDeviceGLES20* device = GetGfxDeviceGLES20();
    if (device == nullptr || !IsHeadlessGLDisplayOpen())
        return false;
    // Lets a second attach replace the earlier surfaces instead of losing track of them.
    DetachHeadlessDisplayFromGLES2();
    const int width = GetHeadlessGLDisplayWidth();
    const int height = GetHeadlessGLDisplayHeight();
    BindHeadlessGLDisplayFramebuffer();
    GLint color = 0, depth = 0, redBits = 0, depthBits = 0;
    // These queries answer for the bound framebuffer, so the display's must be bound first. The
    // bit counts pick the formats below: 5 red bits and 16 depth bits would pass false for both.
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &color);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &depth);
    glGetIntegerv(GL_RED_BITS, &redBits);
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    // The display's buffers are renderbuffers (no texture), single-sampled.
    s_GLES2DisplayColor = CreateColorSurfaceFromNativeGLES2(nullptr, 0, GLuint(color), width, height, redBits >= 8, 1, true);
    s_GLES2DisplayDepth = CreateDepthSurfaceFromNativeGLES2(nullptr, 0, GLuint(depth), width, height, depthBits >= 24, 1, true);
    RegisterNativeFramebufferGLES2(s_GLES2DisplayColor, s_GLES2DisplayDepth, GetHeadlessGLDisplayFramebuffer());
    BindBackBufferGLES2(s_GLES2DisplayColor, s_GLES2DisplayDepth);
    device->SetViewport(0, 0, width, height);
    return true;
}

void DetachHeadlessDisplayFromGLES2()
{
    DestroyColorSurfaceGLES2(s_GLES2DisplayColor);
    DestroyDepthSurfaceGLES2(s_GLES2DisplayDepth);
    s_GLES2DisplayColor = nullptr;
    s_GLES2DisplayDepth = nullptr;
}
