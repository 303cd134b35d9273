#pragma once
// The OpenGL ES buffers of a display surface: the framebuffer over the layer's drawable
// (system part), the target texture when the engine renders at another resolution, the
// multisampled colour buffer, the shared depth buffer and the engine render surfaces that wrap
// them; the present of each frame (resolve, screen shot, copy to the screen, discards); and
// the device hooks of the player (main-display start, context current or not).
#include <cstdint>

struct KyrelDisplaySurfaceGLES;
struct RenderSurfaceBase;
class EAGLContext;

// Set by InitRenderingGLES (Metal sets supportsMSAA itself).
struct GLESCapabilityRecord
{
    bool supportsDiscard = false;
    bool supportsMSAA = false;
    bool supportsPackedDepthStencil = false;
    bool renderingInited = false;
};
extern GLESCapabilityRecord glesCaps;

// Prints "OpenGLES error 0x%04X in %s:%i\n" when GL reports an error, and goes on.
void CheckGLError(const char* source, int line);

EAGLContext* CreateDisplayEAGLContext(EAGLContext* shareWith);
void SetCurrentEAGLContext(EAGLContext* context);
void InitRenderingGLES();
void CreateSystemRenderingSurfaceGLES(KyrelDisplaySurfaceGLES* surface);
void DestroySystemRenderingSurfaceGLES(KyrelDisplaySurfaceGLES* surface);
void CreateRenderingSurfaceGLES(KyrelDisplaySurfaceGLES* surface);
void DestroyRenderingSurfaceGLES(KyrelDisplaySurfaceGLES* surface);
void CreateSharedDepthbufferGLES(KyrelDisplaySurfaceGLES* surface);
void DestroySharedDepthbufferGLES(KyrelDisplaySurfaceGLES* surface);
void CreateEngineRenderBuffersGLES(KyrelDisplaySurfaceGLES* surface);
void DestroyEngineRenderBuffersGLES(KyrelDisplaySurfaceGLES* surface);
void PrepareFrameRenderingGLES();
void PreparePresentGLES(KyrelDisplaySurfaceGLES* surface);
void PresentGLES(KyrelDisplaySurfaceGLES* surface);

// The graphics hooks of the player for the host surfaces, dispatched by API (1 and 2: OpenGL
// ES 2, anything else OpenGL ES 3).
bool HasGLExtension(const char* name);
RenderSurfaceBase* CreateColorSurfaceFromNative(int api, RenderSurfaceBase* existing, uint32_t texture, uint32_t renderbuffer, int width,
                                                int height, bool color32, int samples, bool backBuffer);
RenderSurfaceBase* CreateDepthSurfaceFromNative(int api, RenderSurfaceBase* existing, uint32_t texture, uint32_t renderbuffer, int width,
                                                int height, bool depth24, int samples, bool backBuffer);
void DestroyColorSurface(int api, RenderSurfaceBase* surface);
void DestroyDepthSurface(int api, RenderSurfaceBase* surface);
void RegisterNativeFramebuffer(int api, RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer);
void BindBackBuffer(int api, RenderSurfaceBase* color, RenderSurfaceBase* depth);
void SetBackBufferFromSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth);
void BlitToSystemSurfaceGLES(uint32_t texture, int targetW, int targetH, int systemW, int systemH);
void DetachCamerasFromSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth);

// The screen shots taken at a present: the player's own "-screenshot" file, asked for here,
// and the scripts' request stored by the engine (Runtime/Player/ScreenshotCapture.h).
void RequestHostScreenshot(const char* path);
// Either is pending.
bool IsScreenshotPending();
// Reads the bound framebuffer (or, without GL surfaces, the device) into the player's pending
// file, then lets the engine capture the scripts' request.
void CaptureScreenshotNow();
// The result of the last capture: the file written, or the error.
bool GetLastScreenshotResult(const char** error);

// Device hooks of the player (installed for both GL devices by InstallPlayerGLESHooks).
bool InitializeMainDisplayGLES_Host(int apiCode);
bool MakeGLESContextCurrent();
void ClearCurrentGLESContext_Host();
void InstallPlayerGLESHooks();
void ResetMainDisplayContextCache();
