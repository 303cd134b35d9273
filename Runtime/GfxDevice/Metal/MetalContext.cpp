/*
 * Keeps the one Metal state that the host and the device share and leads it through each frame.
 * StartMetalFrame gets a command buffer, makes the back buffer the render target and opens the
 * frame. Setting targets ends the running pass and only records the new ones; the encoder is made
 * later, when BeginMetalRenderPass turns them into a pass descriptor. Ending a pass drops the
 * encoder, generates mips and forgets the first colour and depth target. Taking the frame's
 * command buffer leaves the slot empty, so the next EnsureMetalCommandBuffer fills it again.
 * Surface records and pixel-format tables complete the set.
 */
#include "Runtime/GfxDevice/Metal/MetalContext.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalImage.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// The hooks live outside the context, so ResetMetalContext leaves them installed.
MetalHostHooks s_MetalHostHooks;
// Null until GetMetalContext is first called and again after a reset; MetalFrameCompleted relies
// on that to recognise a late call.
MetalContext* s_MetalContext = nullptr;

// The order must match MetalDescriptorClass, because LoadMetalDescriptorClasses stores the class
// of name i in slot i. A name inserted in only one of the two lists would shift every later class.
const char* const kDescriptorClassNames[kMetalDescriptorClassCount] = {
    "MTLDepthStencilDescriptor",
    "MTLStencilDescriptor",
    "MTLRenderPipelineDescriptor",
    "MTLRenderPipelineColorAttachmentDescriptor",
    "MTLRenderPassDescriptor",
    "MTLRenderPassAttachmentDescriptor",
    "MTLRenderPassColorAttachmentDescriptor",
    "MTLRenderPassDepthAttachmentDescriptor",
    "MTLRenderPassStencilAttachmentDescriptor",
    "MTLSamplerDescriptor",
    "MTLVertexDescriptor",
    "MTLVertexAttributeDescriptor",
    "MTLVertexBufferLayoutDescriptor",
    "MTLTextureDescriptor",
};

// A requested clear wins over the load mode: with clear set, a surface in mode 2 is still cleared
// and not left undefined.
mtl::LoadAction LoadActionFor(bool clear, uint8_t loadMode)
{
    if (clear)
        return mtl::LoadActionClear;
    return loadMode == 2 ? mtl::LoadActionDontCare : mtl::LoadActionLoad;
}

// Generates the mip maps of a render texture that asks for them, on the frame command buffer.
void GenerateSurfaceMips(MetalContext& ctx, RenderSurfaceMetal* surface)
{
    // 0x82 is the mip-map flag 0x2 together with the generate flag 0x80, and both must be set. A
    // surface with 0x80 alone gives 0x80 after the mask and is left as it is.
    if (surface == nullptr || !surface->texture || (surface->createFlags & 0x82) != 0x82 || !ctx.frameCommandBuffer)
        return;
    mtl::Ref<mtl::BlitCommandEncoder> blit = ctx.frameCommandBuffer->blitCommandEncoder();
    if (!blit)
        return;
    blit->generateMipmapsForTexture(surface->texture.Get());
    // Metal allows one open encoder per command buffer, so the blit encoder has to end before the
    // next render pass can begin.
    blit->endEncoding();
}
} // namespace

// Surfaces are compared by address and not by content. All four colour slots count, even those at
// or above colorCount.
bool MetalRenderTargetSet::operator==(const MetalRenderTargetSet& o) const
{
    for (int i = 0; i < 4; i++)
        if (colors[i] != o.colors[i])
            return false;
    return depth == o.depth && colorCount == o.colorCount && mipLevel == o.mipLevel && face == o.face;
}

MetalHostHooks& GetMetalHostHooks()
{
    return s_MetalHostHooks;
}

// Creates the context on first use. After ResetMetalContext a call makes a new, empty one whose
// descriptor classes stay null until LoadMetalDescriptorClasses runs, and references obtained
// before the reset are dead.
MetalContext& GetMetalContext()
{
    if (s_MetalContext == nullptr)
        s_MetalContext = new MetalContext();
    return *s_MetalContext;
}

void ResetMetalContext()
{
    delete s_MetalContext;
    s_MetalContext = nullptr;
}

void LoadMetalDescriptorClasses()
{
    MetalContext& ctx = GetMetalContext();
    // An installed hook decides alone: if it returns null, the framework bundle is not tried and
    // all classes become null.
    const mtl::Bundle* bundle = s_MetalHostHooks.getMetalBundle != nullptr ? s_MetalHostHooks.getMetalBundle() : &mtl::GetFrameworkBundle();
    for (int i = 0; i < kMetalDescriptorClassCount; i++)
        ctx.descriptorClasses[i] = bundle != nullptr ? bundle->classNamed(kDescriptorClassNames[i]) : nullptr;
}

void EnsureMetalCommandBuffer()
{
    MetalContext& ctx = GetMetalContext();
    // The queue is read from the host again on each call, but a command buffer that already exists
    // stays in use even if the queue has changed.
    if (s_MetalHostHooks.getMainDisplayCommandQueue != nullptr)
        ctx.commandQueue = s_MetalHostHooks.getMainDisplayCommandQueue();
    if (!ctx.frameCommandBuffer && ctx.commandQueue)
        ctx.frameCommandBuffer = ctx.commandQueue->commandBuffer();
}

void SetMetalBackBufferSurfaces(const RenderSurfaceMetal& color, const RenderSurfaceMetal& depth)
{
    MetalContext& ctx = GetMetalContext();
    const RenderSurfaceMetal* sources[2] = {&color, &depth};
    RenderSurfaceMetal* targets[2] = {&ctx.backBufferColor, &ctx.backBufferDepth};
    for (int i = 0; i < 2; i++)
    {
        RenderSurfaceMetal& t = *targets[i];
        const RenderSurfaceMetal& s = *sources[i];
        // The surfaces are copied into the context's own records instead of keeping the caller's
        // pointers. Render-target handles to the back buffer therefore stay valid while the
        // textures behind them change from drawable to drawable.
        static_cast<RenderSurfaceBase&>(t) = s;
        t.createFlags = s.createFlags;
        t.loadMode = s.loadMode;
        t.storeMode = s.storeMode;
        t.texture = s.texture;
        t.secondTexture = s.secondTexture;
    }
}

void StartMetalFrame(RenderSurfaceMetal* color, RenderSurfaceMetal* depth, int frameIndex)
{
    MetalContext& ctx = GetMetalContext();
    EnsureMetalCommandBuffer();
    // Both surfaces are needed to replace the back buffer; if either is null, the surfaces handed
    // over earlier remain.
    if (color != nullptr && depth != nullptr)
        SetMetalBackBufferSurfaces(*color, *depth);
    // Mode 2 tells the first pass that old contents need not be loaded. It must be set after the
    // copy above, which would overwrite it, and BeginMetalRenderPass puts it back to 0 once used.
    ctx.backBufferColor.loadMode = 2;
    ctx.backBufferDepth.loadMode = 2;
    GfxDeviceMetal* device = GetMetalGfxDevice();
    if (device != nullptr)
    {
        RenderSurfaceHandle colors[1] = {&ctx.backBufferColor};
        device->SetRenderTargets(1, colors, &ctx.backBufferDepth, 0, 0);
        device->FrameStarted(frameIndex);
    }
    ctx.currentFrame = frameIndex;
    // BeginMetalRenderPass refuses to start a pass while this is false.
    ctx.frameOpen = true;
}

void SetMetalRenderTargets(const MetalRenderTargetSet& targets)
{
    MetalContext& ctx = GetMetalContext();
    // The running pass must end before the targets are replaced, because ending it generates mips
    // for the surface still held in colors[0].
    EndMetalRenderPass();
    ctx.targets = targets;
    ctx.encoderState = kMetalTargetsSet;
    int w = 0, h = 0;
    if (targets.colors[0] != nullptr)
    {
        // Viewport and scissor cover the chosen mip level: a width of 1024 at level 3 becomes 1024
        // >> 3 = 128.
        w = targets.colors[0]->width >> targets.mipLevel;
        h = targets.colors[0]->height >> targets.mipLevel;
    }
    ctx.viewport[0] = ctx.viewport[1] = 0;
    ctx.viewport[2] = w;
    ctx.viewport[3] = h;
    ctx.scissor[0] = ctx.scissor[1] = 0;
    ctx.scissor[2] = w;
    ctx.scissor[3] = h;
}

void EndMetalRenderPass()
{
    MetalContext& ctx = GetMetalContext();
    // Makes a repeated call harmless: without an open pass nothing is ended, no mips are generated
    // and the recorded targets stay.
    if (ctx.encoderState != kMetalEncoding)
        return;
    if (ctx.renderEncoder)
        ctx.renderEncoder->endEncoding();
    ctx.renderEncoder = nullptr;
    // Has to follow endEncoding, since it opens a blit encoder, and has to precede the lines that
    // forget colors[0].
    GenerateSurfaceMips(ctx, ctx.targets.colors[0]);
    ctx.encoderState = kMetalPassEnded;
    // Forgetting these makes the next SetRenderTargets differ from the ended set.
    ctx.targets.colors[0] = nullptr;
    ctx.targets.depth = nullptr;
}

mtl::CommandBuffer* GetMetalFrameCommandBuffer()
{
    // The pointer is borrowed: the context keeps the reference, and the result is null when no
    // buffer is open.
    return GetMetalContext().frameCommandBuffer.Get();
}

mtl::Ref<mtl::CommandBuffer> TakeMetalFrameCommandBuffer()
{
    MetalContext& ctx = GetMetalContext();
    // The local reference keeps the buffer alive while the context lets go of its own; from here
    // on the caller holds it.
    mtl::Ref<mtl::CommandBuffer> buffer = ctx.frameCommandBuffer;
    ctx.frameCommandBuffer = nullptr;
    return buffer;
}

void MetalFrameCompleted(int frameIndex)
{
    // A completion arriving after the device is gone has nothing left to tell.
    if (s_MetalContext == nullptr)
        return;
    // Goes through the raw pointer because GetMetalContext would build a new context for a late
    // completion.
    s_MetalContext->completedFrame = frameIndex;
    if (GfxDeviceMetal* device = GetMetalGfxDevice())
        device->MetalFrameCompletedHook(frameIndex);
}

RenderSurfaceMetal* InitMetalRenderSurface(RenderSurfaceMetal* record, uint8_t colorSurface, uint64_t textureID, const MetalSurfaceDescription& desc,
                                           uint32_t createFlags)
{
    // A given record is reset in place, so its address stays valid but its texture references are
    // dropped. A new one is released with FreeMetalSurfaceRecord.
    if (record == nullptr)
        record = KYREL_NEW(RenderSurfaceMetal, kMemGfxDevice)();
    else
        *record = RenderSurfaceMetal();
    record->width = desc.width;
    record->height = desc.height;
    record->colorSurface = colorSurface;
    record->backBuffer = desc.backBuffer;
    // Such a record describes a size only: other flags are discarded, the sample count is 1 and
    // the texture ID passed in is not stored.
    if (createFlags & kMetalSurfaceDescriptionOnly)
    {
        record->samples = 1;
        record->createFlags = kMetalSurfaceDescriptionOnly;
        return record;
    }
    record->createFlags = createFlags;
    // Keeps the sample count within 1 to 4: 0 becomes 1 and 8 becomes 4.
    record->samples = desc.samples < 1 ? 1 : desc.samples > 4 ? 4 : desc.samples;
    record->textureID = textureID;
    return record;
}

uint64_t RegisterMetalSurfaceTexture(RenderSurfaceMetal* record, mtl::Texture* texture)
{
    uint64_t id = 0;
    // A record brings its own ID, even if that is 0; only without a record is a new one drawn from
    // the device. An ID of 0 means that nothing is registered.
    if (record != nullptr)
        id = record->textureID;
    else if (texture != nullptr && IsGfxDevice())
        id = GetRealGfxDevice().CreateTextureID().m_ID;
    if (id == 0)
        return 0;
    MetalTextureStore::RegisterNativeTexture(id, texture);
    return id;
}

void FreeMetalSurfaceRecord(RenderSurfaceMetal* record)
{
    if (record == nullptr)
        return;
    // The record lets go of its references; the textures live on where else they are held.
    KyrelDeleteWithLabel(record, kMemGfxDevice);
}

// Returns without an encoder when there is nothing to render into or Metal objects cannot be made.
// encoderState is then unchanged, so callers must check it before they encode.
void BeginMetalRenderPass(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    MetalContext& ctx = GetMetalContext();
    MetalRenderTargetSet& t = ctx.targets;
    EnsureMetalCommandBuffer();
    bool anyAttachment = false;
    for (int i = 0; i < t.colorCount && i < 4; i++)
        anyAttachment |= t.colors[i] != nullptr && bool(t.colors[i]->texture);
    anyAttachment |= t.depth != nullptr && bool(t.depth->texture);
    // An ended set, or the time between present and the next frame, has nothing to render into.
    if (!anyAttachment || !ctx.frameOpen || !ctx.frameCommandBuffer)
        return;
    mtl::Ref<mtl::RenderPassDescriptor> pass = mtl::NewDescriptor<mtl::RenderPassDescriptor>(ctx.descriptorClasses[kMTLRenderPassDescriptor]);
    if (!pass)
        return;
    for (int i = 0; i < t.colorCount && i < 4; i++)
    {
        RenderSurfaceMetal* s = t.colors[i];
        // An empty slot is skipped without moving later ones, so attachment i always belongs to
        // colors[i].
        if (s == nullptr || !s->texture)
            continue;
        mtl::Ref<mtl::RenderPassColorAttachmentDescriptor> a =
            mtl::NewDescriptor<mtl::RenderPassColorAttachmentDescriptor>(ctx.descriptorClasses[kMTLRenderPassColorAttachmentDescriptor]);
        if (!a)
            continue;
        a->texture = s->texture;
        a->slice = uint32_t(t.face);
        a->level = uint32_t(t.mipLevel);
        for (int c = 0; c < 4; c++)
            a->clearColor[c] = color[c];
        a->loadAction = LoadActionFor((clearFlags & kGfxClearColor) != 0, s->loadMode);
        // A multisampled surface is resolved into its second texture whatever its store mode says.
        if (s->samples > 1)
        {
            a->storeAction = mtl::StoreActionMultisampleResolve;
            a->resolveTexture = s->secondTexture;
        }
        else
            a->storeAction = s->storeMode == 1 ? mtl::StoreActionDontCare : mtl::StoreActionStore;
        // Both modes serve one pass only; the next pass on this surface loads what this one
        // stored.
        s->loadMode = 0;
        s->storeMode = 0;
        pass->colorAttachments[i] = a;
    }
    if (RenderSurfaceMetal* d = t.depth)
    {
        if (d->texture)
        {
            mtl::Ref<mtl::RenderPassDepthAttachmentDescriptor> a =
                mtl::NewDescriptor<mtl::RenderPassDepthAttachmentDescriptor>(ctx.descriptorClasses[kMTLRenderPassDepthAttachmentDescriptor]);
            if (a)
            {
                a->texture = d->texture;
                a->slice = uint32_t(t.face);
                a->clearDepth = depth;
                a->loadAction = LoadActionFor((clearFlags & kGfxClearDepth) != 0, d->loadMode);
                // Multisampled depth is discarded after the pass, as only colour is resolved here.
                a->storeAction = d->storeMode == 1 || d->samples > 1 ? mtl::StoreActionDontCare : mtl::StoreActionStore;
                pass->depthAttachment = a;
            }
        }
        if (d->secondTexture)
        {
            mtl::Ref<mtl::RenderPassStencilAttachmentDescriptor> a =
                mtl::NewDescriptor<mtl::RenderPassStencilAttachmentDescriptor>(ctx.descriptorClasses[kMTLRenderPassStencilAttachmentDescriptor]);
            if (a)
            {
                a->texture = d->secondTexture;
                a->slice = uint32_t(t.face);
                a->clearStencil = uint32_t(stencil);
                a->loadAction = LoadActionFor((clearFlags & kGfxClearStencil) != 0, d->loadMode);
                a->storeAction = d->storeMode == 1 || d->samples > 1 ? mtl::StoreActionDontCare : mtl::StoreActionStore;
                pass->stencilAttachment = a;
            }
        }
        // Reset after both attachments are built, because depth and stencil read the same two
        // modes.
        d->loadMode = 0;
        d->storeMode = 0;
    }
    ctx.renderEncoder = ctx.frameCommandBuffer->renderCommandEncoderWithDescriptor(*pass);
    if (!ctx.renderEncoder)
        return;
    ctx.encoderState = kMetalEncoding;
    // The device compares this number in SyncEncoder to notice that its remembered bindings belong
    // to an older encoder.
    ctx.encoderSerial++;
    // A new encoder does not inherit these from the last one, so the recorded values are applied
    // to each.
    ctx.renderEncoder->setViewport(ctx.viewport[0], ctx.viewport[1], ctx.viewport[2], ctx.viewport[3], 0.0, 1.0);
    ctx.renderEncoder->setScissorRect(uint32_t(ctx.scissor[0]), uint32_t(ctx.scissor[1]), uint32_t(ctx.scissor[2]), uint32_t(ctx.scissor[3]));
}

void EnsureMetalRenderPass()
{
    if (GetMetalContext().encoderState == kMetalEncoding)
        return;
    // With no clear flags these clear values have no effect; the pass loads or discards old
    // contents as the load modes say.
    const float black[4] = {0, 0, 0, 0};
    BeginMetalRenderPass(0, black, 1.0f, 0);
}

// ---- Tables ----

mtl::PixelFormat MetalPixelFormatForRenderTexture(int format, bool sRGB)
{
    using namespace mtl;
    // The sRGB wish is honoured only where a case names an sRGB variant; the others ignore it, and
    // an unlisted format gives Invalid.
    switch (format)
    {
    case 0:
    case 20: return sRGB ? PixelFormatBGRA8Unorm_sRGB : PixelFormatBGRA8Unorm;
    case 2: return PixelFormatRGBA16Float;
    case 4: return PixelFormatB5G6R5Unorm;
    case 5: return PixelFormatABGR4Unorm;
    case 6: return PixelFormatA1BGR5Unorm;
    case 7: return sRGB ? PixelFormatRGBA8Unorm_sRGB : PixelFormatRGBA8Unorm;
    case 8: return PixelFormatRGB10A2Unorm;
    case 9: return PixelFormatRG11B10Float;
    case 11: return PixelFormatRGBA32Float;
    case 12: return PixelFormatRG32Float;
    case 13: return PixelFormatRG16Float;
    case 14: return PixelFormatR32Float;
    case 15: return PixelFormatR16Float;
    case 16: return sRGB ? PixelFormatR8Unorm_sRGB : PixelFormatR8Unorm;
    case 17: return PixelFormatRGBA32Uint;
    case 18: return PixelFormatRG32Uint;
    case 19: return PixelFormatR32Uint;
    default: return PixelFormatInvalid;
    }
}

mtl::PixelFormat MetalDepthPixelFormat(int depthFormat)
{
    // Any non-zero depth format gets the same 32-bit float depth.
    return depthFormat != 0 ? mtl::PixelFormatDepth32Float : mtl::PixelFormatInvalid;
}

mtl::PixelFormat MetalStencilPixelFormat(int depthFormat)
{
    // Only format 2 carries stencil, which is a texture of its own, held as the depth surface's
    // secondTexture.
    return depthFormat == 2 ? mtl::PixelFormatStencil8 : mtl::PixelFormatInvalid;
}

mtl::PixelFormat MetalPixelFormatForTexture(int format, bool sRGB, int* uploadFormat)
{
    using namespace mtl;
    // Starts as the format itself and changes only where the data must be converted: 2 uploads as
    // 13, and 3, 5 and 8 upload as 4. Format 3 with sRGB thus yields RGBA8Unorm_sRGB and upload
    // format 4.
    int upload = format;
    PixelFormat pixel = PixelFormatInvalid;
    switch (format)
    {
    case 1: pixel = PixelFormatA8Unorm; break;
    case 2: pixel = PixelFormatABGR4Unorm; upload = 13; break;
    case 13: pixel = PixelFormatABGR4Unorm; break;
    case 3:
    case 5:
    case 8: pixel = sRGB ? PixelFormatRGBA8Unorm_sRGB : PixelFormatRGBA8Unorm; upload = 4; break;
    case 4: pixel = sRGB ? PixelFormatRGBA8Unorm_sRGB : PixelFormatRGBA8Unorm; break;
    case 6: pixel = PixelFormatRGBA32Float; break;
    case 7: pixel = PixelFormatB5G6R5Unorm; break;
    case 9: pixel = PixelFormatR16Unorm; break;
    case 14: pixel = sRGB ? PixelFormatBGRA8Unorm_sRGB : PixelFormatBGRA8Unorm; break;
    case 17: pixel = PixelFormatRGBA16Float; break;
    case 30: pixel = sRGB ? PixelFormatPVRTC_RGB_2BPP_sRGB : PixelFormatPVRTC_RGB_2BPP; break;
    case 31: pixel = sRGB ? PixelFormatPVRTC_RGBA_2BPP_sRGB : PixelFormatPVRTC_RGBA_2BPP; break;
    case 32: pixel = sRGB ? PixelFormatPVRTC_RGB_4BPP_sRGB : PixelFormatPVRTC_RGB_4BPP; break;
    case 33: pixel = sRGB ? PixelFormatPVRTC_RGBA_4BPP_sRGB : PixelFormatPVRTC_RGBA_4BPP; break;
    case 41: pixel = PixelFormatEAC_R11Unorm; break;
    case 42: pixel = PixelFormatEAC_R11Snorm; break;
    case 43: pixel = PixelFormatEAC_RG11Unorm; break;
    case 44: pixel = PixelFormatEAC_RG11Snorm; break;
    case 45: pixel = sRGB ? PixelFormatETC2_RGB8_sRGB : PixelFormatETC2_RGB8; break;
    case 46: pixel = sRGB ? PixelFormatETC2_RGB8A1_sRGB : PixelFormatETC2_RGB8A1; break;
    case 47: pixel = sRGB ? PixelFormatEAC_RGBA8_sRGB : PixelFormatEAC_RGBA8; break;
    default: break;
    }
    if (uploadFormat != nullptr)
        *uploadFormat = upload;
    return pixel;
}

int MetalReadbackFormat(mtl::PixelFormat format)
{
    if (format == mtl::PixelFormatRGBA16Float)
        return kMetalTexRGBAHalf;
    if (format == mtl::PixelFormatRGBA8Unorm || format == mtl::PixelFormatRGBA8Unorm_sRGB)
        return kMetalTexRGBA32;
    // Every pixel format not tested above is read back as BGRA32.
    return kMetalTexBGRA32;
}
