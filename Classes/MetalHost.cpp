#include "Classes/MetalHost.h"
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include "Runtime/GfxDevice/Metal/MetalContext.h"

namespace
{
enum { kDrawableCount = 3 };

struct MetalHost
{
    mtl::Ref<mtl::Device> device;
    mtl::Ref<mtl::CommandQueue> queue;
    mtl::Ref<mtl::Drawable> drawables[kDrawableCount];
    mtl::Ref<mtl::Drawable> current;
    mtl::Ref<mtl::Texture> depth;
    mtl::Ref<mtl::Texture> stencil;
    RenderSurfaceMetal colorSurface;
    RenderSurfaceMetal depthSurface;
    int width = 0;
    int height = 0;
    int nextDrawable = 0;
    std::atomic<int> frameCounter{0};
    int presentedFrame = 0;
};
MetalHost* s_Host = nullptr;
FILE* s_TraceFile = nullptr;

mtl::Ref<mtl::Texture> MakeScreenTexture(mtl::PixelFormat format, const char* label)
{
    mtl::Ref<mtl::TextureDescriptor> d = mtl::TextureDescriptor::texture2DDescriptorWithPixelFormat(format, uint32_t(s_Host->width),
                                                                                                   uint32_t(s_Host->height), false);
    mtl::Ref<mtl::Texture> t = s_Host->device->newTextureWithDescriptor(*d);
    if (t)
        t->label = label;
    return t;
}

// The drawable's two surfaces, described to the device.
void DescribeSurfaces()
{
    MetalSurfaceDescription desc;
    desc.width = s_Host->width;
    desc.height = s_Host->height;
    desc.samples = 1;
    desc.backBuffer = 1;
    InitMetalRenderSurface(&s_Host->colorSurface, 1, 0, desc, 0);
    InitMetalRenderSurface(&s_Host->depthSurface, 0, 0, desc, 0);
    s_Host->colorSurface.texture = s_Host->current ? mtl::Ref<mtl::Texture>(s_Host->current->texture()) : nullptr;
    s_Host->depthSurface.texture = s_Host->depth;
    s_Host->depthSurface.secondTexture = s_Host->stencil;
    // A newly acquired drawable's old contents are never loaded.
    s_Host->colorSurface.loadMode = 2;
    s_Host->depthSurface.loadMode = 2;
}

void AcquireDrawable()
{
    s_Host->current = s_Host->drawables[s_Host->nextDrawable];
    s_Host->nextDrawable = (s_Host->nextDrawable + 1) % kDrawableCount;
    DescribeSurfaces();
}

void WriteTrace(mtl::CommandBuffer& buffer)
{
    if (s_TraceFile == nullptr)
        return;
    std::fprintf(s_TraceFile, "# command buffer %d\n%s", buffer.serial(), buffer.DescribeCommands().c_str());
    std::fflush(s_TraceFile);
}
} // namespace

bool StartMetalHost(int width, int height)
{
    if (s_Host != nullptr)
        return true;
    s_Host = new MetalHost();
    s_Host->width = width;
    s_Host->height = height;
    s_Host->device = mtl::Ref<mtl::Device>::Adopt(new mtl::Device("Kyrel Metal stand-in"));
    s_Host->queue = s_Host->device->newCommandQueue();
    for (int i = 0; i < kDrawableCount; i++)
        s_Host->drawables[i] = mtl::Ref<mtl::Drawable>::Adopt(new mtl::Drawable(MakeScreenTexture(mtl::PixelFormatBGRA8Unorm, "Drawable")));
    s_Host->depth = MakeScreenTexture(mtl::PixelFormatDepth32Float, "DrawableDepth");
    s_Host->stencil = MakeScreenTexture(mtl::PixelFormatStencil8, "DrawableStencil");
    AcquireDrawable();

    MetalHostHooks& hooks = GetMetalHostHooks();
    hooks.getMetalDevice = &GetMetalDevice;
    hooks.getMetalBundle = &GetMetalBundle;
    hooks.getMainDisplayCommandQueue = &GetMainDisplayMetalCommandQueue;
    hooks.initMainDisplayRendering = &MetalHostInitMainDisplayRendering;
    hooks.startFrameRendering = &MetalHostStartFrameRendering;
    hooks.callHostPresent = &MetalHostPresent;
    return true;
}

void StopMetalHost()
{
    GetMetalHostHooks() = MetalHostHooks();
    mtl::SetCommitObserver(nullptr);
    if (s_TraceFile != nullptr)
    {
        std::fclose(s_TraceFile);
        s_TraceFile = nullptr;
    }
    delete s_Host;
    s_Host = nullptr;
}

bool IsMetalHostStarted()
{
    return s_Host != nullptr;
}

mtl::Device* GetMetalDevice()
{
    return s_Host != nullptr ? s_Host->device.Get() : nullptr;
}

const mtl::Bundle* GetMetalBundle()
{
    return &mtl::GetFrameworkBundle();
}

mtl::CommandQueue* GetMainDisplayMetalCommandQueue()
{
    return s_Host != nullptr ? s_Host->queue.Get() : nullptr;
}

void MetalHostInitMainDisplayRendering(int* width, int* height)
{
    *width = s_Host != nullptr ? s_Host->width : 0;
    *height = s_Host != nullptr ? s_Host->height : 0;
}

void HostPrepareMetalFrame()
{
    if (s_Host == nullptr)
        return;
    const int frame = s_Host->frameCounter.fetch_add(1) + 1;
    StartMetalFrame(&s_Host->colorSurface, &s_Host->depthSurface, frame);
}

void MetalHostStartFrameRendering()
{
    if (s_Host == nullptr)
        return;
    AcquireDrawable();
    SetMetalBackBufferSurfaces(s_Host->colorSurface, s_Host->depthSurface);
}

void MetalHostPresent()
{
    if (s_Host == nullptr)
        return;
    MetalContext& ctx = GetMetalContext();
    // The frame ends on the back buffer: resolve is not needed (one sample), the pass ends.
    MetalRenderTargetSet backBuffer;
    backBuffer.colors[0] = &ctx.backBufferColor;
    backBuffer.depth = &ctx.backBufferDepth;
    backBuffer.colorCount = 1;
    SetMetalRenderTargets(backBuffer);
    EndMetalRenderPass();
    mtl::CommandBuffer* frame = GetMetalFrameCommandBuffer();
    if (frame == nullptr)
        return;
    if (s_Host->current)
        frame->presentDrawable(s_Host->current.Get());
    mtl::Ref<mtl::CommandBuffer> buffer = TakeMetalFrameCommandBuffer();
    const int index = ctx.currentFrame;
    buffer->addCompletedHandler([index](mtl::CommandBuffer*) { MetalFrameCompleted(index); });
    buffer->commit();
    s_Host->presentedFrame = index;
}

int GetHostMetalFrameCount()
{
    return s_Host != nullptr ? s_Host->frameCounter.load() : 0;
}

mtl::Drawable* GetHostCurrentDrawable()
{
    return s_Host != nullptr ? s_Host->current.Get() : nullptr;
}

bool SetMetalTraceFile(const std::string& path, std::string& error)
{
    if (s_TraceFile != nullptr)
        std::fclose(s_TraceFile);
    s_TraceFile = std::fopen(path.c_str(), "w");
    if (s_TraceFile == nullptr)
    {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    mtl::SetCommitObserver(&WriteTrace);
    return true;
}
