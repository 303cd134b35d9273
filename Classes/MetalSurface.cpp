/*
 * Builds the textures of a display surface, wraps them in the engine's render surface records and
 * carries each frame from drawable to commit. If there is a target texture, the engine draws into
 * it and PreparePresentMTL copies it to the drawable; otherwise the drawable's texture is put into
 * the engine's colour record each frame, directly or as the resolve of a multisampled target. The
 * textures must exist before CreateEngineRenderBuffersMTL wraps them. Within a frame the calls run
 * prepare, start, prepare present, present, end, teardown, and they share the frame counter and
 * the device's current command buffer.
 */
#include "Classes/MetalSurface.h"
#include <atomic>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Metal/MetalTextureStore.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/LowerResBlitTexture.h"
#include "platform/ios/services/RenderPluginDelegate.h"
#include "platform/ios/services/VideoSampling.h"
#include "substitutes/uikit/UIKitAssert.h"

namespace
{
const char* const kMetalHelperSource = "Classes/Kyrel/MetalHelper";
// Number of frames prepared so far: 0 before the first, and 1 while the first is under way.
std::atomic<uint32_t> s_FrameCounter{0};
MetalSystemBlit s_LastBlit;
MetalScreenshotHooks s_ScreenshotHooks;

MetalSurfaceDescription Describe(uint32_t w, uint32_t h, int samples)
{
    MetalSurfaceDescription d;
    d.width = int(w);
    d.height = int(h);
    // A sample count of 0 or less means no multisampling and is described as 1.
    d.samples = samples < 1 ? 1 : samples;
    d.backBuffer = 1;
    return d;
}
// The system surface stands for the drawable, which is single-sampled whatever msaaSamples says.
MetalSurfaceDescription SystemDescription(const KyrelDisplaySurfaceMTL* s)
{
    return Describe(s->systemW, s->systemH, 1);
}
MetalSurfaceDescription TargetDescription(const KyrelDisplaySurfaceMTL* s)
{
    return Describe(s->targetW, s->targetH, s->msaaSamples);
}

// Makes a BGRA8 texture of the target size, the same format the layer's drawables get. Returns
// null when there is no device or the descriptor class is not found, so callers test the result.
mtl::Ref<mtl::Texture> NewTargetTexture(KyrelDisplaySurfaceMTL* surface, mtl::TextureType type, int samples, const char* label)
{
    // The descriptor class comes from the framework bundle, as the device's do.
    mtl::Ref<mtl::TextureDescriptor> desc = mtl::NewDescriptor<mtl::TextureDescriptor>(mtl::GetFrameworkBundle().classNamed("MTLTextureDescriptor"));
    if (!desc || !surface->device)
        return nullptr;
    desc->textureType = type;
    desc->width = surface->targetW;
    desc->height = surface->targetH;
    desc->depth = 1;
    desc->pixelFormat = mtl::PixelFormatBGRA8Unorm;
    desc->arrayLength = 1;
    desc->mipmapLevelCount = 1;
    desc->sampleCount = uint32_t(samples);
    mtl::Ref<mtl::Texture> texture = surface->device->newTextureWithDescriptor(*desc);
    if (texture)
        texture->label = label;
    return texture;
}

mtl::Ref<mtl::Texture> NewDepthTexture(KyrelDisplaySurfaceMTL* surface, mtl::PixelFormat format)
{
    if (!surface->device)
        return nullptr;
    mtl::Ref<mtl::TextureDescriptor> desc = mtl::TextureDescriptor::texture2DDescriptorWithPixelFormat(format, surface->targetW, surface->targetH, false);
    // Metal needs the same sample count on all attachments of a pass, so depth and stencil follow
    // the colour target: msaaSamples 4 gives a 4-sample texture, while 0 or 1 keeps the plain 2D
    // type.
    if (surface->msaaSamples > 1)
    {
        desc->textureType = mtl::TextureType2DMultisample;
        desc->sampleCount = uint32_t(surface->msaaSamples);
    }
    return surface->device->newTextureWithDescriptor(*desc);
}

// An unchecked downcast: the pointer must come from the create functions below. Null stays null.
RenderSurfaceMetal* AsMetal(RenderSurfaceBase* s)
{
    return static_cast<RenderSurfaceMetal*>(s);
}
} // namespace

void SetMetalScreenshotHooks(const MetalScreenshotHooks& hooks)
{
    s_ScreenshotHooks = hooks;
}

namespace
{
// A colour surface of the host keeps one texture ID for its life: the engine reads the buffer
// it stands for through it, and each frame's drawable is registered again under the same ID
// (none is made per frame).
void ReleaseMetalSurfaceTextureID(RenderSurfaceMetal* s)
{
    // ID 0 means nothing is registered, which also makes a second release of the same record
    // harmless.
    if (s == nullptr || s->textureID == 0)
        return;
    // Unregistered before the ID is freed, so that a freed ID never still leads to the old
    // texture. Without a graphics device only the registration and the record's ID are cleared.
    MetalTextureStore::UnregisterNativeTexture(s->textureID);
    if (IsGfxDevice())
        GetRealGfxDevice().FreeTextureID(TextureID(uint32_t(s->textureID)));
    s->textureID = 0;
}
} // namespace

RenderSurfaceBase* CreateColorSurfaceFromMTLTexture(RenderSurfaceBase* existing, mtl::Texture* texture, mtl::Texture* resolve,
                                                    const MetalSurfaceDescription& desc)
{
    // The ID has to be read before the record is initialised again. A new one is made only for a
    // record that has none, and only when there is a texture and a device to make it.
    uint64_t id = existing != nullptr ? AsMetal(existing)->textureID : 0;
    if (id == 0 && texture != nullptr && IsGfxDevice())
        id = GetRealGfxDevice().CreateTextureID().m_ID;
    // The caller must store the returned pointer, since existing may be null on the first call.
    RenderSurfaceMetal* s = InitMetalRenderSurface(AsMetal(existing), 1, id, desc, 0);
    s->texture = texture;
    s->secondTexture = resolve;
    // A multisampled surface is read through its resolved texture.
    if (id != 0)
        MetalTextureStore::RegisterNativeTexture(id, resolve != nullptr ? resolve : texture);
    return s;
}

RenderSurfaceBase* CreateDepthSurfaceFromMTLTexture(RenderSurfaceBase* existing, mtl::Texture* depth, mtl::Texture* stencil,
                                                    const MetalSurfaceDescription& desc)
{
    // The record is about to get ID 0, so an ID it still holds is released first; otherwise
    // nothing would remember it.
    ReleaseMetalSurfaceTextureID(AsMetal(existing));
    RenderSurfaceMetal* s = InitMetalRenderSurface(AsMetal(existing), 0, 0, desc, 0);
    s->texture = depth;
    s->secondTexture = stencil;
    return s;
}

// Makes a record with a size and sample count but no texture. It holds the place until a drawable
// arrives, and an ID from an earlier use is given up.
RenderSurfaceBase* CreateDummyMTLSurface(RenderSurfaceBase* existing, bool color, const MetalSurfaceDescription& desc)
{
    ReleaseMetalSurfaceTextureID(AsMetal(existing));
    return InitMetalRenderSurface(AsMetal(existing), color ? 1 : 0, 0, desc, kMetalSurfaceDescriptionOnly);
}

void DestroyMTLSurface(RenderSurfaceBase* surface)
{
    // The ID is read from the record, so it has to be released before the record is freed.
    ReleaseMetalSurfaceTextureID(AsMetal(surface));
    FreeMetalSurfaceRecord(AsMetal(surface));
}

void SetBackBufferSurfacesMTL(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // The device takes both surfaces by reference, so an incomplete pair leaves the current back
    // buffer as it was.
    if (color != nullptr && depth != nullptr)
        SetMetalBackBufferSurfaces(*AsMetal(color), *AsMetal(depth));
}

void SetRenderTargetMTL(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    MetalRenderTargetSet set;
    set.colors[0] = AsMetal(color);
    set.depth = AsMetal(depth);
    set.colorCount = 1;
    SetMetalRenderTargets(set);
}

// The caller must already have made the system surface the render target, because the pass opened
// here draws to whatever target is current.
void BlitToSystemSurfaceMTL(mtl::Texture* texture, int targetW, int targetH, int systemW, int systemH)
{
    s_LastBlit.count++;
    s_LastBlit.targetW = targetW;
    s_LastBlit.targetH = targetH;
    s_LastBlit.systemW = systemW;
    s_LastBlit.systemH = systemH;
    // The blit texture stands for the target; its texel size flips the copy upright.
    s_LastBlit.texelSizeX = targetW > 0 ? 1.0f / float(targetW) : 0.0f;
    s_LastBlit.texelSizeY = targetH > 0 ? -1.0f / float(targetH) : 0.0f;
    if (ScreenManager* screen = GetScreenManagerPtr())
        if (LowerResBlitTexture* blit = static_cast<LowerResBlitTexture*>(screen->GetLowerResBlitTexture()))
        {
            blit->SetSize(targetW, targetH);
            blit->SetTexelSize(s_LastBlit.texelSizeX, s_LastBlit.texelSizeY);
        }
    // The copy is a pass over the system surface that samples the target (the stand-in's draws
    // make no pixels, so the pass records the source and ends).
    EnsureMetalRenderPass();
    MetalContext& ctx = GetMetalContext();
    if (ctx.renderEncoder)
    {
        // The viewport covers the whole system surface, so a smaller target is stretched to fill
        // it.
        ctx.renderEncoder->setViewport(0, 0, systemW, systemH, 0, 1);
        ctx.renderEncoder->setFragmentTexture(texture, 0);
    }
    EndMetalRenderPass();
}

const MetalSystemBlit& GetLastMetalSystemBlit()
{
    return s_LastBlit;
}

uint32_t GetMetalHostFrameCounter()
{
    return s_FrameCounter.load();
}

void InitRenderingMTL()
{
    // Multisampling is always there on Metal; the controller sets the flag (supportsMSAA).
}

// Sets up the layer so that the drawables it hands out match the system size and colour format.
// Without a layer only the colour format is recorded.
void CreateSystemRenderingSurfaceMTL(KyrelDisplaySurfaceMTL* surface)
{
    DestroySystemRenderingSurfaceMTL(surface);
    mtl::MetalLayer* layer = surface->layer.Get();
    if (layer != nullptr)
    {
        // Presents go with the command buffer and do not wait for a Core Animation transaction.
        layer->presentsWithTransaction = false;
        layer->drawsAsynchronously = true;
        const float black[4] = {0, 0, 0, 1};
        for (int i = 0; i < 4; i++)
            layer->backgroundColor[i] = black[i];
        layer->device = surface->device;
        layer->pixelFormat = mtl::PixelFormatBGRA8Unorm;
        // Lets the drawable's texture be read or sampled as well as rendered to.
        layer->framebufferOnly = false;
        layer->drawableWidth = surface->systemW;
        layer->drawableHeight = surface->systemH;
    }
    surface->colorFormat = mtl::PixelFormatBGRA8Unorm;
}

void DestroySystemRenderingSurfaceMTL(KyrelDisplaySurfaceMTL* surface)
{
    // Only the reference to the drawable's texture is dropped; the layer stays and can be set up
    // again.
    surface->systemColorRB = nullptr;
}

void CreateRenderingSurfaceMTL(KyrelDisplaySurfaceMTL* surface)
{
    DestroyRenderingSurfaceMTL(surface);
    // An intermediate target is needed when the sizes differ or the host wants readable pixels. A
    // 960 by 540 target on a 1920 by 1080 system surface gets one; with equal sizes and no cache,
    // targetColorRT stays null, which later code takes as the sign of direct rendering.
    if (surface->targetW != surface->systemW || surface->targetH != surface->systemH || surface->useCVTextureCache)
    {
        if (surface->useCVTextureCache)
            surface->cvTextureCache = CreateCVTextureCache();
        // Tests the cache itself and not the request, so if no cache could be made the plain
        // texture below is used.
        if (surface->cvTextureCache != nullptr)
        {
            // A target the host can read back: a pixel buffer wrapped by the cache.
            CVPixelBufferRef pixels = nullptr;
            surface->cvTextureCacheTexture = CreateReadableRTFromCVTextureCache(surface->cvTextureCache, int(surface->targetW), int(surface->targetH), &pixels);
            surface->cvPixelBuffer = pixels;
            if (surface->cvTextureCacheTexture != nullptr)
                surface->targetColorRT = GetMetalTextureFromCVTextureCache(surface->cvTextureCacheTexture);
        }
        else
        {
            surface->targetColorRT = NewTargetTexture(surface, mtl::TextureType2D, 1, "targetColorRT");
        }
        if (surface->targetColorRT)
            surface->targetColorRT->label = "targetColorRT";
    }
    // Independent of the size test: the multisampled target resolves into targetColorRT when there
    // is one, else into the drawable's texture.
    if (surface->msaaSamples > 1)
        surface->targetAAColorRT = NewTargetTexture(surface, mtl::TextureType2DMultisample, surface->msaaSamples, "targetAAColorRT");
}

void DestroyRenderingSurfaceMTL(KyrelDisplaySurfaceMTL* surface)
{
    surface->targetColorRT = nullptr;
    surface->targetAAColorRT = nullptr;
    // The Core Video objects are untyped pointers without counted references, so they are released
    // by hand, the texture and its pixel buffer before the cache.
    if (surface->cvTextureCacheTexture != nullptr)
        CVTextureRelease(static_cast<CVTexture*>(surface->cvTextureCacheTexture));
    if (surface->cvPixelBuffer != nullptr)
        CVPixelBufferRelease(static_cast<CVPixelBufferRef>(surface->cvPixelBuffer));
    if (surface->cvTextureCache != nullptr)
        CVTextureCacheRelease(static_cast<CVTextureCache*>(surface->cvTextureCache));
    // Cleared so that a second call, such as the one that opens CreateRenderingSurfaceMTL, does
    // not release them twice.
    surface->cvTextureCacheTexture = nullptr;
    surface->cvPixelBuffer = nullptr;
    surface->cvTextureCache = nullptr;
}

// Depth and stencil are two separate textures, both with the target's size and sample count.
void CreateSharedDepthbufferMTL(KyrelDisplaySurfaceMTL* surface)
{
    DestroySharedDepthbufferMTL(surface);
    surface->depthRB = NewDepthTexture(surface, mtl::PixelFormatDepth32Float);
    surface->stencilRB = NewDepthTexture(surface, mtl::PixelFormatStencil8);
}

void DestroySharedDepthbufferMTL(KyrelDisplaySurfaceMTL* surface)
{
    surface->depthRB = nullptr;
    surface->stencilRB = nullptr;
}

// Wraps the current textures in records, reusing those that exist so that a colour record with a
// texture keeps its ID when the textures are made anew. Run it again after the textures change, or
// the records still describe the old ones.
void CreateEngineRenderBuffersMTL(KyrelDisplaySurfaceMTL* surface)
{
    const MetalSurfaceDescription target = TargetDescription(surface);
    const MetalSurfaceDescription system = SystemDescription(surface);
    // targetColorRT may be null here; StartFrameRenderingMTL then supplies the drawable's texture
    // as the resolve.
    if (surface->targetAAColorRT)
        surface->engineColorBuffer = CreateColorSurfaceFromMTLTexture(surface->engineColorBuffer, surface->targetAAColorRT.Get(),
                                                                      surface->targetColorRT.Get(), target);
    else if (surface->targetColorRT)
        surface->engineColorBuffer = CreateColorSurfaceFromMTLTexture(surface->engineColorBuffer, surface->targetColorRT.Get(), nullptr, target);
    else // the drawable's texture is attached each frame
        surface->engineColorBuffer = CreateDummyMTLSurface(surface->engineColorBuffer, true, system);
    surface->engineDepthBuffer = CreateDepthSurfaceFromMTLTexture(surface->engineDepthBuffer, surface->depthRB.Get(), surface->stencilRB.Get(), target);
    if (surface->targetColorRT)
    {
        // These records exist from the start, so PreparePresentMTL finds a complete pair even in a
        // frame that got no drawable.
        surface->systemColorBuffer = CreateDummyMTLSurface(surface->systemColorBuffer, true, system);
        surface->systemDepthBuffer = CreateDummyMTLSurface(surface->systemDepthBuffer, false, system);
    }
    else
    {
        // With direct rendering the engine's own records stand for the screen, so leftover system
        // ones from an earlier setup are removed.
        DestroyMTLSurface(surface->systemColorBuffer);
        DestroyMTLSurface(surface->systemDepthBuffer);
        surface->systemColorBuffer = nullptr;
        surface->systemDepthBuffer = nullptr;
    }
}

void DestroyEngineRenderBuffersMTL(KyrelDisplaySurfaceMTL* surface)
{
    // Addresses of the fields, so that each field is set to null as its record is freed.
    RenderSurfaceBase** all[4] = {&surface->engineColorBuffer, &surface->systemColorBuffer, &surface->engineDepthBuffer, &surface->systemDepthBuffer};
    for (RenderSurfaceBase** s : all)
    {
        DestroyMTLSurface(*s);
        *s = nullptr;
    }
}

void PrepareFrameRenderingMTL(KyrelDisplaySurfaceMTL* surface)
{
    // fetch_add returns the old value, so 1 is added to get this frame's number. It counts even
    // when there is no surface.
    const uint32_t frame = s_FrameCounter.fetch_add(1, std::memory_order_seq_cst) + 1;
    if (surface == nullptr)
        return;
    // The engine's pair is used only when both halves exist; colour and depth are never mixed
    // between the engine and system pairs.
    const bool engine = surface->engineColorBuffer != nullptr && surface->engineDepthBuffer != nullptr;
    RenderSurfaceBase* color = engine ? surface->engineColorBuffer : surface->systemColorBuffer;
    RenderSurfaceBase* depth = engine ? surface->engineDepthBuffer : surface->systemDepthBuffer;
    // The records still hold what the previous frame left in them; this frame's drawable is
    // attached later, in StartFrameRenderingMTL.
    StartMetalFrame(AsMetal(color), AsMetal(depth), int(frame));
}

void StartFrameRenderingMTL(KyrelDisplaySurfaceMTL* surface)
{
    // The old drawable is let go before the next is requested, because a layer has only a few to
    // hand out.
    surface->drawable = nullptr;
    if (surface->layer)
        surface->drawable = surface->layer->nextDrawable();
    // Without a drawable the records and the back buffer stay as they were, and PresentMTL later
    // finds nothing to present.
    if (!surface->drawable)
        return;
    surface->systemColorRB = surface->drawable->texture();
    // Chooses the role of the drawable's texture: destination of the closing copy when a target
    // texture exists, resolve of the multisampled target, or the engine's colour buffer itself.
    if (surface->targetColorRT)
    {
        surface->systemColorBuffer = CreateColorSurfaceFromMTLTexture(surface->systemColorBuffer, surface->systemColorRB.Get(), nullptr,
                                                                      SystemDescription(surface));
    }
    else if (surface->msaaSamples > 1 && surface->targetAAColorRT)
    {
        surface->engineColorBuffer = CreateColorSurfaceFromMTLTexture(surface->engineColorBuffer, surface->targetAAColorRT.Get(),
                                                                      surface->systemColorRB.Get(), TargetDescription(surface));
    }
    else
    {
        surface->engineColorBuffer = CreateColorSurfaceFromMTLTexture(surface->engineColorBuffer, surface->systemColorRB.Get(), nullptr,
                                                                      TargetDescription(surface));
    }
    const bool engine = surface->engineColorBuffer != nullptr && surface->engineDepthBuffer != nullptr;
    // Set again each frame because the records were just filled anew, and because
    // PreparePresentMTL may have left the system pair as back buffer.
    SetBackBufferSurfacesMTL(engine ? surface->engineColorBuffer : surface->systemColorBuffer,
                             engine ? surface->engineDepthBuffer : surface->systemDepthBuffer);
}

void EndFrameRenderingMTL(KyrelDisplaySurfaceMTL* surface)
{
    // Both references keep the drawable in use, so neither is held between frames.
    surface->systemColorRB = nullptr;
    surface->drawable = nullptr;
}

// Taking the buffer leaves the device without one for this frame; if none was made there is
// nothing to commit.
void TeardownRenderingMTL()
{
    mtl::Ref<mtl::CommandBuffer> buffer = TakeMetalFrameCommandBuffer();
    if (!buffer)
        return;
    // Copied into the handler, which runs later and off the main thread, when the counter may
    // already have moved on.
    const int frame = int(s_FrameCounter.load());
    // Metal requires completed handlers to be added before the commit.
    buffer->addCompletedHandler([frame](mtl::CommandBuffer*) { MetalFrameCompleted(frame); });
    buffer->commit();
}

void PreparePresentMTL(KyrelDisplaySurfaceMTL* surface)
{
    // The capture comes before the copy, with the engine's surfaces as render target, so it sees
    // the picture at the target's resolution.
    if (surface->allowScreenshot && s_ScreenshotHooks.pending != nullptr && s_ScreenshotHooks.pending())
    {
        const bool engine = surface->engineColorBuffer != nullptr && surface->engineDepthBuffer != nullptr;
        SetRenderTargetMTL(engine ? surface->engineColorBuffer : surface->systemColorBuffer,
                           engine ? surface->engineDepthBuffer : surface->systemDepthBuffer);
        if (s_ScreenshotHooks.capture != nullptr)
            s_ScreenshotHooks.capture();
    }
    // The engine already drew or resolved into the drawable, so no copy is needed and the frame
    // counts as resolved.
    if (!surface->targetColorRT)
    {
        RenderDelegateCall(kOnFrameResolved);
        return;
    }
    if (surface->systemColorBuffer == nullptr || surface->systemDepthBuffer == nullptr)
    {
        // A missing system surface is reported and the copy skipped, but the delegate call below
        // is still made.
        ReportAssertionFailure(kMetalHelperSource, __LINE__, "surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0");
    }
    else
    {
        // From here to the end of the frame the system surface is both back buffer and render
        // target; the copy relies on the latter.
        SetBackBufferSurfacesMTL(surface->systemColorBuffer, surface->systemDepthBuffer);
        SetRenderTargetMTL(surface->systemColorBuffer, surface->systemDepthBuffer);
        // Without a drawable this frame there is nothing to copy into.
        if (surface->systemColorRB)
            BlitToSystemSurfaceMTL(surface->targetColorRT.Get(), int(surface->targetW), int(surface->targetH), int(surface->systemW),
                                   int(surface->systemH));
    }
    RenderDelegateCall(kOnFrameResolved);
}

// Puts the present on the frame's command buffer, so it must run before TeardownRenderingMTL takes
// that buffer and before EndFrameRenderingMTL drops the drawable.
void PresentMTL(KyrelDisplaySurfaceMTL* surface)
{
    if (!surface->drawable)
        return;
    if (mtl::CommandBuffer* buffer = GetMetalFrameCommandBuffer())
        buffer->presentDrawable(surface->drawable.Get());
}
