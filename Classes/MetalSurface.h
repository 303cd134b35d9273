#pragma once
// The Metal objects of a display surface: the layer and its per-frame drawable, an optional
// target texture for rendering at another resolution, an optional multisampled target, the
// depth and stencil textures and the engine's render surfaces over them; and the per-frame
// protocol with the engine's Metal device (frame counting, drawables, commit, present).
// Main thread only, except the command buffer's completed handler, which passes a frame number.
#include <cstdint>
#include "Classes/DisplayManager.h"
#include "Runtime/GfxDevice/Metal/MetalContext.h"
#include "substitutes/metal/MetalLayer.h"

struct KyrelDisplaySurfaceMTL : KyrelDisplaySurfaceBase
{
    mtl::Ref<mtl::MetalLayer> layer;
    mtl::Ref<mtl::Device> device;
    mtl::Ref<mtl::CommandQueue> commandQueue;
    mtl::Ref<mtl::Drawable> drawable;       // only during a frame
    mtl::Ref<mtl::Texture> systemColorRB;   // the drawable's texture, only during a frame
    mtl::Ref<mtl::Texture> targetColorRT;
    mtl::Ref<mtl::Texture> targetAAColorRT; // multisampled
    mtl::Ref<mtl::Texture> depthRB;
    mtl::Ref<mtl::Texture> stencilRB;
    uint32_t colorFormat = 0;
};

void InitRenderingMTL();
void CreateSystemRenderingSurfaceMTL(KyrelDisplaySurfaceMTL* surface);
void DestroySystemRenderingSurfaceMTL(KyrelDisplaySurfaceMTL* surface);
void CreateRenderingSurfaceMTL(KyrelDisplaySurfaceMTL* surface);
void DestroyRenderingSurfaceMTL(KyrelDisplaySurfaceMTL* surface);
void CreateSharedDepthbufferMTL(KyrelDisplaySurfaceMTL* surface);
void DestroySharedDepthbufferMTL(KyrelDisplaySurfaceMTL* surface);
void CreateEngineRenderBuffersMTL(KyrelDisplaySurfaceMTL* surface);
void DestroyEngineRenderBuffersMTL(KyrelDisplaySurfaceMTL* surface);
// Start of every host frame, main display: raises the frame counter, starts the device frame.
void PrepareFrameRenderingMTL(KyrelDisplaySurfaceMTL* mainSurface);
// Each display when the device begins its frame: takes the next drawable (none: skipped).
void StartFrameRenderingMTL(KyrelDisplaySurfaceMTL* surface);
void EndFrameRenderingMTL(KyrelDisplaySurfaceMTL* surface);
// End of the host frame: commits the frame's command buffer.
void TeardownRenderingMTL();
void PreparePresentMTL(KyrelDisplaySurfaceMTL* surface);
void PresentMTL(KyrelDisplaySurfaceMTL* surface);

// The host's side of the engine's Metal surfaces.
RenderSurfaceBase* CreateColorSurfaceFromMTLTexture(RenderSurfaceBase* existing, mtl::Texture* texture, mtl::Texture* resolve,
                                                    const MetalSurfaceDescription& desc);
RenderSurfaceBase* CreateDepthSurfaceFromMTLTexture(RenderSurfaceBase* existing, mtl::Texture* depth, mtl::Texture* stencil,
                                                    const MetalSurfaceDescription& desc);
RenderSurfaceBase* CreateDummyMTLSurface(RenderSurfaceBase* existing, bool color, const MetalSurfaceDescription& desc);
void DestroyMTLSurface(RenderSurfaceBase* surface);
void SetBackBufferSurfacesMTL(RenderSurfaceBase* color, RenderSurfaceBase* depth);
void SetRenderTargetMTL(RenderSurfaceBase* color, RenderSurfaceBase* depth);
// Copies a lower-resolution target to the current (system) render target.
void BlitToSystemSurfaceMTL(mtl::Texture* texture, int targetW, int targetH, int systemW, int systemH);

uint32_t GetMetalHostFrameCounter();
// The host's screen shots (a pending one is taken before the present); unset: none.
struct MetalScreenshotHooks
{
    bool (*pending)() = nullptr;
    void (*capture)() = nullptr;
};
void SetMetalScreenshotHooks(const MetalScreenshotHooks& hooks);
// The last blit to a system surface, for the tests.
struct MetalSystemBlit
{
    int count = 0;
    int targetW = 0, targetH = 0, systemW = 0, systemH = 0;
    float texelSizeX = 0, texelSizeY = 0;
};
const MetalSystemBlit& GetLastMetalSystemBlit();
