#pragma once
// The process-wide Metal state the host and the device share: the Metal device, the frame's
// command buffer and render encoder, the render targets, the back-buffer surfaces that stand
// for the drawable, and the calls the host makes around each frame. Main thread only.
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "substitutes/metal/Metal.h"

// Render-surface create flags.
enum
{
    kMetalSurfaceMipMaps = 0x2,
    kMetalSurfaceSRGB = 0x4,
    kMetalSurfaceDescriptionOnly = 0x40,
    kMetalSurfaceGenerateMips = 0x80,
};

// One colour or depth surface; the engine's surface handle points at it.
struct RenderSurfaceMetal : RenderSurfaceBase
{
    uint32_t createFlags = 0;
    uint8_t loadMode = 0;  // 0 load, 2 contents may be discarded
    uint8_t storeMode = 0; // 0 store, 1 contents need not be stored
    mtl::Ref<mtl::Texture> texture;
    mtl::Ref<mtl::Texture> secondTexture; // colour: the resolve texture; depth: the stencil texture
};

struct MetalRenderTargetSet
{
    RenderSurfaceMetal* colors[4] = {nullptr, nullptr, nullptr, nullptr};
    RenderSurfaceMetal* depth = nullptr;
    int32_t colorCount = 0;
    int32_t mipLevel = 0;
    int32_t face = 0;
    bool operator==(const MetalRenderTargetSet& o) const;
    bool operator!=(const MetalRenderTargetSet& o) const { return !(*this == o); }
};

enum MetalEncoderState
{
    kMetalTargetsSet = 0, // targets set, pass not begun
    kMetalEncoding = 1,
    kMetalPassEnded = 2,
};

// What the device needs of the host (the host installs these when it selected Metal).
struct MetalHostHooks
{
    mtl::Device* (*getMetalDevice)() = nullptr;
    const mtl::Bundle* (*getMetalBundle)() = nullptr;
    mtl::CommandQueue* (*getMainDisplayCommandQueue)() = nullptr;
    // Applies the resolution and returns the screen size.
    void (*initMainDisplayRendering)(int* width, int* height) = nullptr;
    // Acquires the next drawable and hands its surfaces over (SetMetalBackBufferSurfaces).
    void (*startFrameRendering)() = nullptr;
    // Ends the device frame: resolve, back buffer as target, EndMetalRenderPass, present.
    void (*callHostPresent)() = nullptr;
};
MetalHostHooks& GetMetalHostHooks();

enum MetalDescriptorClass
{
    kMTLDepthStencilDescriptor = 0,
    kMTLStencilDescriptor,
    kMTLRenderPipelineDescriptor,
    kMTLRenderPipelineColorAttachmentDescriptor,
    kMTLRenderPassDescriptor,
    kMTLRenderPassAttachmentDescriptor,
    kMTLRenderPassColorAttachmentDescriptor,
    kMTLRenderPassDepthAttachmentDescriptor,
    kMTLRenderPassStencilAttachmentDescriptor,
    kMTLSamplerDescriptor,
    kMTLVertexDescriptor,
    kMTLVertexAttributeDescriptor,
    kMTLVertexBufferLayoutDescriptor,
    kMTLTextureDescriptor,
    kMetalDescriptorClassCount,
};

struct MetalContext
{
    mtl::Ref<mtl::Device> device;
    mtl::Ref<mtl::CommandQueue> commandQueue;
    mtl::Ref<mtl::CommandBuffer> frameCommandBuffer;
    mtl::Ref<mtl::RenderCommandEncoder> renderEncoder;
    int encoderState = kMetalTargetsSet;
    uint32_t encoderSerial = 0; // raised for every render encoder made
    MetalRenderTargetSet targets;
    int viewport[4] = {0, 0, 0, 0};
    int scissor[4] = {0, 0, 0, 0};
    RenderSurfaceMetal backBufferColor;
    RenderSurfaceMetal backBufferDepth;
    // From StartMetalFrame to present: passes may begin only then (a pass begun after present
    // would render into the drawable already handed over).
    bool frameOpen = false;
    int currentFrame = 0;
    int completedFrame = 0;
    const mtl::DescriptorClass* descriptorClasses[kMetalDescriptorClassCount] = {};
};
MetalContext& GetMetalContext();
// Drops every reference the shared state holds (device destruction).
void ResetMetalContext();
void LoadMetalDescriptorClasses();

// Calls from the host.
void StartMetalFrame(RenderSurfaceMetal* color, RenderSurfaceMetal* depth, int frameIndex);
void SetMetalBackBufferSurfaces(const RenderSurfaceMetal& color, const RenderSurfaceMetal& depth);
void SetMetalRenderTargets(const MetalRenderTargetSet& targets);
void EndMetalRenderPass();
mtl::CommandBuffer* GetMetalFrameCommandBuffer();
mtl::Ref<mtl::CommandBuffer> TakeMetalFrameCommandBuffer();
void MetalFrameCompleted(int frameIndex);
struct MetalSurfaceDescription
{
    int width = 0;
    int height = 0;
    int samples = 1;
    uint8_t backBuffer = 0;
};
RenderSurfaceMetal* InitMetalRenderSurface(RenderSurfaceMetal* record, uint8_t colorSurface, uint64_t textureID, const MetalSurfaceDescription& desc,
                                           uint32_t createFlags);
uint64_t RegisterMetalSurfaceTexture(RenderSurfaceMetal* record, mtl::Texture* texture);
void FreeMetalSurfaceRecord(RenderSurfaceMetal* record);

// Device-side pass control.
void EnsureMetalCommandBuffer();
void EnsureMetalRenderPass();
void BeginMetalRenderPass(uint32_t clearFlags, const float color[4], float depth, int stencil);

// Pixel-format tables.
mtl::PixelFormat MetalPixelFormatForRenderTexture(int format, bool sRGB);
mtl::PixelFormat MetalDepthPixelFormat(int depthFormat);
mtl::PixelFormat MetalStencilPixelFormat(int depthFormat);
// The pixel format of a texture format, and the format its data must be converted to first.
mtl::PixelFormat MetalPixelFormatForTexture(int textureFormat, bool sRGB, int* uploadFormat);
int MetalReadbackFormat(mtl::PixelFormat format);
