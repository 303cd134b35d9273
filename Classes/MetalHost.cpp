/*
 * Runs one process-wide Metal host: a device and, in the full start, the main display's surface
 * record, which the engine reaches through the function pointers put into the host hooks. A
 * device-only start installs just the device and bundle hooks, and the calls that need the surface
 * record then do nothing or return null. A full frame goes through HostPrepareMetalFrame,
 * MetalHostStartFrameRendering and MetalHostPresent, in that order. An optional trace file
 * receives the text of committed command buffers through a commit observer.
 */
#include "Classes/MetalHost.h"
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include "Classes/MetalSurface.h"
#include "Runtime/GfxDevice/Metal/MetalContext.h"

namespace
{
// The main display's layer and surface record; the engine's surfaces follow the drawables.
struct MetalHost
{
    mtl::Ref<mtl::Device> device;
    KyrelDisplaySurfaceMTL surface;
    int width = 0;
    int height = 0;
    // False when the display manager's connections own the surfaces (the player).
    bool ownsDisplay = true;
};
MetalHost* s_Host = nullptr;
FILE* s_TraceFile = nullptr;

void WriteTrace(mtl::CommandBuffer& buffer)
{
    // The observer can outlive its file: when a later SetMetalTraceFile fails, the file is null
    // but the observer is still installed.
    if (s_TraceFile == nullptr)
        return;
    std::fprintf(s_TraceFile, "# command buffer %d\n%s", buffer.serial(), buffer.DescribeCommands().c_str());
    // Flushed per buffer, so the trace reaches up to the last commit even if the process dies soon
    // after.
    std::fflush(s_TraceFile);
}
} // namespace

bool StartMetalHostDevice()
{
    if (s_Host != nullptr)
        return true;
    s_Host = new MetalHost();
    s_Host->ownsDisplay = false;
    s_Host->device = mtl::Ref<mtl::Device>::Adopt(new mtl::Device("Kyrel Metal stand-in"));
    MetalHostHooks& hooks = GetMetalHostHooks();
    hooks.getMetalDevice = &GetMetalDevice;
    hooks.getMetalBundle = &GetMetalBundle;
    return true;
}

bool StartMetalHost(int width, int height)
{
    // A running host of either kind is kept as it is, and the new size is ignored.
    if (s_Host != nullptr)
        return true;
    s_Host = new MetalHost();
    s_Host->width = width;
    s_Host->height = height;
    s_Host->device = mtl::Ref<mtl::Device>::Adopt(new mtl::Device("Kyrel Metal stand-in"));
    KyrelDisplaySurfaceMTL& surface = s_Host->surface;
    surface.api = 4;
    surface.device = s_Host->device;
    surface.commandQueue = s_Host->device->newCommandQueue();
    surface.layer = mtl::Ref<mtl::MetalLayer>::Adopt(new mtl::MetalLayer());
    // With equal target and system sizes, size alone asks for no intermediate colour target in
    // CreateRenderingSurfaceMTL.
    surface.systemW = surface.targetW = uint32_t(width);
    surface.systemH = surface.targetH = uint32_t(height);
    surface.use32bitColor = surface.use24bitDepth = 1;
    surface.allowScreenshot = 1;
    CreateSystemRenderingSurfaceMTL(&surface);
    CreateRenderingSurfaceMTL(&surface);
    CreateSharedDepthbufferMTL(&surface);
    // Last, because it wraps the colour, depth and stencil textures that the calls before it made.
    CreateEngineRenderBuffersMTL(&surface);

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
    // The hooks go first, so that the engine cannot call through them into a host that is being
    // taken apart.
    GetMetalHostHooks() = MetalHostHooks();
    mtl::SetCommitObserver(nullptr);
    if (s_TraceFile != nullptr)
    {
        std::fclose(s_TraceFile);
        s_TraceFile = nullptr;
    }
    if (s_Host != nullptr && s_Host->ownsDisplay)
    {
        KyrelDisplaySurfaceMTL& surface = s_Host->surface;
        EndFrameRenderingMTL(&surface);
        DestroySystemRenderingSurfaceMTL(&surface);
        DestroyRenderingSurfaceMTL(&surface);
        DestroySharedDepthbufferMTL(&surface);
        // The engine buffers are raw pointers with texture IDs behind them, so deleting the record
        // would not release them.
        DestroyEngineRenderBuffersMTL(&surface);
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
    return s_Host != nullptr && s_Host->ownsDisplay ? s_Host->surface.commandQueue.Get() : nullptr;
}

// Reports 0 by 0 without a host and also for a device-only one, whose size is never set.
void MetalHostInitMainDisplayRendering(int* width, int* height)
{
    *width = s_Host != nullptr ? s_Host->width : 0;
    *height = s_Host != nullptr ? s_Host->height : 0;
}

void HostPrepareMetalFrame()
{
    if (s_Host != nullptr && s_Host->ownsDisplay)
        PrepareFrameRenderingMTL(&s_Host->surface);
}

void MetalHostStartFrameRendering()
{
    if (s_Host != nullptr && s_Host->ownsDisplay)
        StartFrameRenderingMTL(&s_Host->surface);
}

void EndMetalFrameOnBackBuffer()
{
    MetalContext& ctx = GetMetalContext();
    // The engine's last pass ends on the back buffer.
    MetalRenderTargetSet backBuffer;
    backBuffer.colors[0] = &ctx.backBufferColor;
    backBuffer.depth = &ctx.backBufferDepth;
    backBuffer.colorCount = 1;
    SetMetalRenderTargets(backBuffer);
    EndMetalRenderPass();
}

void MetalHostPresent()
{
    if (s_Host == nullptr || !s_Host->ownsDisplay)
        return;
    EndMetalFrameOnBackBuffer();
    if (GetMetalFrameCommandBuffer() == nullptr)
        return;
    KyrelDisplaySurfaceMTL& surface = s_Host->surface;
    // The order matters: the closing copy is recorded first, the present is then put on the same
    // command buffer, and TeardownRenderingMTL comes last because it takes that buffer away and
    // commits it.
    PreparePresentMTL(&surface);
    PresentMTL(&surface);
    EndFrameRenderingMTL(&surface);
    TeardownRenderingMTL();
}

int GetHostMetalFrameCount()
{
    return int(GetMetalHostFrameCounter());
}

mtl::Drawable* GetHostCurrentDrawable()
{
    return s_Host != nullptr && s_Host->ownsDisplay ? s_Host->surface.drawable.Get() : nullptr;
}

KyrelDisplaySurfaceMTL* GetMetalHostSurface()
{
    return s_Host != nullptr && s_Host->ownsDisplay ? &s_Host->surface : nullptr;
}

bool SetMetalTraceFile(const std::string& path, std::string& error)
{
    if (s_TraceFile != nullptr)
        std::fclose(s_TraceFile);
    // Mode w empties an existing file; the buffers that follow are added to the open stream.
    s_TraceFile = std::fopen(path.c_str(), "w");
    if (s_TraceFile == nullptr)
    {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    mtl::SetCommitObserver(&WriteTrace);
    return true;
}
