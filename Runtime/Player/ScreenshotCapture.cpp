#include "Runtime/Player/ScreenshotCapture.h"
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/ImageFileCoding.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Player/Interface/PlayerLoopHooks.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Threads/Thread.h"

namespace
{
const char kCaptureFailedText[] = "Failed to capture screen shot";
const char kStoreFailedText[] = "Failed to store screen shot";
const int kMaxSuperSize = 16;
// Factor 16 of a 640 x 1136 screen takes 744 MB; far larger sizes are refused rather than
// asked of the allocator.
const uint64_t kMaxCaptureBytes = uint64_t(4) << 30;

// The pending request; an empty path means none.
std::string s_RequestedPath;
int s_RequestedSuperSize = 0;

// Captured RGBA32 pixels, rows bottom first, in memory the capture owns until it hands them
// to the writer.
struct CapturedPixels
{
    uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
};

// What the writer thread gets: the only data it touches.
struct ScreenshotWriteJob
{
    std::string path;
    CapturedPixels pixels;
    // A plain capture's pixels come back as the next capture's buffer.
    bool returnPixels = false;
};

// The writer: one thread, started with the first job and kept until the engine's clean-up, so a
// capture costs the main thread no thread start and, with the buffer the writer hands back, no
// fresh pages. The state below is shared under s_WriterMutex.
std::mutex s_WriterMutex;
std::condition_variable s_WriterWake;
std::condition_variable s_WriterIdle;
ScreenshotWriteJob* s_WriterJob = nullptr;
// The one job there can be, kept so that a capture allocates nothing (its path keeps its
// capacity); the main thread fills it only while the writer is idle.
ScreenshotWriteJob s_KeptWriteJob;
bool s_WriterQuit = false;
bool s_WriterHeld = false;
CapturedPixels s_SparePixels;
Thread s_ScreenshotWriter;
bool s_WriterStarted = false; // main thread only
// A job handed over without waking the writer: the capture leaves the wake (a system call
// that also lets the encoder take a core in the middle of the frame) to the next present's
// request check, or to whoever waits for the writer first.
std::atomic<bool> s_WriterWakeDeferred{false};

void (*s_WriterWaitHook)() = nullptr;
int s_FailingAllocationForTests = 0;

void FreeCapturedPixels(CapturedPixels& pixels)
{
    if (pixels.data != nullptr)
        KYREL_FREE(kMemNewDelete, pixels.data);
    pixels.data = nullptr;
}

// Width x height RGBA32 pixels, the size counted in 64 bits; false (nothing allocated) when
// the size does not fit or the memory is not there. The writer's spare buffer serves when it
// has the size.
bool AllocateCapturedPixels(int64_t width, int64_t height, CapturedPixels& out)
{
    if (width <= 0 || height <= 0 || width > INT32_MAX / 4 || height > INT32_MAX)
        return false;
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4u;
    if (bytes > kMaxCaptureBytes)
        return false;
    if (s_FailingAllocationForTests > 0 && --s_FailingAllocationForTests == 0)
        return false;
    out.data = static_cast<uint8_t*>(KYREL_MALLOC_NULL(kMemNewDelete, size_t(bytes)));
    out.width = int(width);
    out.height = int(height);
    return out.data != nullptr;
}

// A plain capture's buffer is kept for the next one: its pages are faulted in once, here, rather
// than by the device's read on the frame's time.
bool AllocatePlainCapturePixels(int width, int height, CapturedPixels& out)
{
    {
        std::lock_guard<std::mutex> lock(s_WriterMutex);
        if (s_SparePixels.data != nullptr && s_SparePixels.width == width && s_SparePixels.height == height)
        {
            out = s_SparePixels;
            s_SparePixels = CapturedPixels();
            return true;
        }
    }
    if (!AllocateCapturedPixels(width, height, out))
        return false;
    memset(out.data, 0, size_t(width) * size_t(height) * 4u);
    return true;
}

void StoreScreenshot(ScreenshotWriteJob& job)
{
    // The file has no alpha channel.
    const CapturedPixels& pixels = job.pixels;
    const ImageReference rgba(pixels.width, pixels.height, pixels.width * 4, kTexFormatRGBA32, pixels.data);
    ImageBuffer rgb(pixels.width, pixels.height, kTexFormatRGB24);
    bool stored = false;
    if (rgb.GetImageData() != nullptr)
    {
        rgb.BlitImage(rgba, 0);
        stored = SaveImageAsPNG(rgb, job.path.c_str());
    }
    if (!stored)
        ErrorString(kStoreFailedText);
}

// Stores the job, then gives its pixels back as the spare buffer or frees them.
void FinishScreenshotJob(ScreenshotWriteJob* job)
{
    StoreScreenshot(*job);
    std::lock_guard<std::mutex> lock(s_WriterMutex);
    if (job->returnPixels && s_SparePixels.data == nullptr)
        s_SparePixels = job->pixels;
    else
        FreeCapturedPixels(job->pixels);
    job->pixels = CapturedPixels();
    s_WriterJob = nullptr;
    s_WriterIdle.notify_all();
}

void* ScreenshotWriterMain(void*)
{
    for (;;)
    {
        ScreenshotWriteJob* job;
        {
            std::unique_lock<std::mutex> lock(s_WriterMutex);
            // A held writer still finishes its job when asked to stop.
            s_WriterWake.wait(lock, [] { return s_WriterJob != nullptr ? !s_WriterHeld || s_WriterQuit : s_WriterQuit; });
            if (s_WriterJob == nullptr)
                return nullptr;
            job = s_WriterJob;
        }
        FinishScreenshotJob(job);
    }
}

bool IsScreenshotWriterBusy()
{
    std::lock_guard<std::mutex> lock(s_WriterMutex);
    return s_WriterJob != nullptr;
}

// Hands the pixels to the writer, which the caller has found idle.
void StartScreenshotWrite(const std::string& path, CapturedPixels& pixels, bool returnPixels)
{
    ScreenshotWriteJob* job = &s_KeptWriteJob;
    job->path = path;
    job->pixels = pixels;
    job->returnPixels = returnPixels;
    pixels = CapturedPixels();
    {
        std::lock_guard<std::mutex> lock(s_WriterMutex);
        s_WriterJob = job;
        s_WriterQuit = false;
    }
    if (s_WriterStarted)
    {
        // Published under the lock above: the writer finds the job whenever it next looks.
        s_WriterWakeDeferred.store(true, std::memory_order_relaxed);
        return;
    }
    // A thread starting now looks for its job before it first sleeps.
    s_WriterStarted = s_ScreenshotWriter.Run(&ScreenshotWriterMain, nullptr);
    if (!s_WriterStarted)
        FinishScreenshotJob(job); // without a thread the frame waits for the file rather than losing it
}

void WakeScreenshotWriterIfDeferred()
{
    if (s_WriterWakeDeferred.load(std::memory_order_relaxed))
    {
        s_WriterWakeDeferred.store(false, std::memory_order_relaxed);
        s_WriterWake.notify_all();
    }
}

void StopScreenshotWriter()
{
    if (!s_WriterStarted)
        return;
    {
        std::lock_guard<std::mutex> lock(s_WriterMutex);
        s_WriterQuit = true;
    }
    s_WriterWake.notify_all();
    s_ScreenshotWriter.WaitForExit();
    s_WriterStarted = false;
}

// At exit, a writer the engine's clean-up did not stop is stopped before its thread object
// goes (a thread waiting for work would never see the object's own quit flag).
struct ScreenshotWriterExitGuard
{
    ~ScreenshotWriterExitGuard() { StopScreenshotWriter(); }
};
ScreenshotWriterExitGuard s_ScreenshotWriterExitGuard;

// The saved state of one on-screen camera during a super-size capture.
struct SavedCamera
{
    int32_t instanceID;
    Rectf viewport;
    bool implicitProjection;
    Matrix4x4f projection;
};

struct SavedTexture
{
    int32_t instanceID;
    float mipBias;
};

Camera* FindCamera(int32_t instanceID)
{
    return dynamic_cast<Camera*>(FindObjectById(instanceID));
}

// Sets each camera's projection for tile (column i, row m) of n x n: its own projection moved
// by a fraction of a pixel. A camera without pixels keeps its own projection.
void OffsetCameraProjections(const std::vector<SavedCamera>& cameras, int i, int m, int n)
{
    for (const SavedCamera& saved : cameras)
    {
        Camera* camera = FindCamera(saved.instanceID);
        if (camera == nullptr)
            continue;
        Matrix4x4f projection = saved.projection;
        if (saved.implicitProjection)
        {
            camera->ResetProjectionMatrix();
            projection = camera->GetProjectionMatrix();
        }
        const Rectf pixelRect = camera->GetPixelRect(false);
        if (!(pixelRect.width > 0.0f) || !(pixelRect.height > 0.0f))
            continue;
        const float t = (float(i) / float(n) - 0.5f) / (pixelRect.width * 0.5f);
        const float u = (float(m) / float(n) - 0.5f) / (pixelRect.height * 0.5f);
        if (camera->GetOrthographic())
        {
            projection[12] -= t;
            projection[13] -= u;
        }
        else
        {
            projection[8] += t;
            projection[9] += u;
        }
        camera->SetProjectionMatrix(projection);
    }
}

void RestoreCameras(const std::vector<SavedCamera>& cameras)
{
    for (const SavedCamera& saved : cameras)
    {
        Camera* camera = FindCamera(saved.instanceID);
        if (camera == nullptr)
            continue;
        camera->SetNormalizedViewportRect(saved.viewport);
        if (saved.implicitProjection)
            camera->ResetProjectionMatrix();
        else
            camera->SetProjectionMatrix(saved.projection);
    }
}

// Textures sample one mip level finer per doubling of the resolution, with full anisotropy.
void SharpenTextures(int n, std::vector<SavedTexture>& saved, int savedAniso[2])
{
    GetAnisoLimits(savedAniso[0], savedAniso[1]);
    SetAnisoLimits(kMaxSuperSize, kMaxSuperSize);
    std::vector<Object*> textures;
    FindAllObjectsOfClass(kClassID_Texture, &textures, false);
    const float extraBias = 1.0f + std::log2(float(n));
    for (Object* object : textures)
    {
        Texture* texture = static_cast<Texture*>(object);
        const float bias = texture->GetSettings().m_MipBias;
        saved.push_back({texture->GetInstanceID(), bias});
        if (texture->HasMipMap())
            texture->GetSettings().m_MipBias = bias - extraBias;
        texture->ApplySettings();
    }
}

void RestoreTextures(const std::vector<SavedTexture>& saved, const int savedAniso[2])
{
    SetAnisoLimits(savedAniso[0], savedAniso[1]);
    for (const SavedTexture& entry : saved)
    {
        Texture* texture = dynamic_cast<Texture*>(FindObjectById(entry.instanceID));
        if (texture == nullptr)
            continue;
        texture->GetSettings().m_MipBias = entry.mipBias;
        texture->ApplySettings();
    }
}

// Renders the frame again n x n times with sub-pixel camera offsets and interleaves the
// tiles: pixel (x, y) of tile (i, m) goes to (x n + i, y n + m) of the result.
bool CaptureSuperSize(GfxDevice& device, CameraManager& manager, int left, int bottom, int n, CapturedPixels& result)
{
    const int width = result.width / n;
    const int height = result.height / n;
    CapturedPixels tile;
    if (!AllocateCapturedPixels(width, height, tile))
        return false;

    std::vector<SavedCamera> cameras;
    for (int32_t id : manager.GetOnscreenCameras())
    {
        Camera* camera = FindCamera(id);
        if (camera == nullptr)
            continue;
        cameras.push_back({id, camera->GetNormalizedViewportRect(), camera->IsImplicitProjection(), camera->GetProjectionMatrix()});
    }
    std::vector<SavedTexture> textures;
    int savedAniso[2] = {1, 1};
    SharpenTextures(n, textures, savedAniso);

    const PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    bool captured = true;
    const size_t resultRowBytes = size_t(result.width) * 4u;
    for (int m = 0; m < n && captured; ++m)
    {
        for (int i = 0; i < n && captured; ++i)
        {
            OffsetCameraProjections(cameras, i, m, n);
            manager.RenderCameras();
            // As the frame draws them: the overlay canvases, then the immediate-mode GUI.
            if (hooks.canvasRenderOverlays != nullptr)
                hooks.canvasRenderOverlays();
            if (hooks.guiRepaint != nullptr)
                hooks.guiRepaint();
            captured = device.CaptureScreenshot(left, bottom, width, height, tile.data);
            if (!captured)
                break;
            for (int y = 0; y < height; ++y)
            {
                const uint32_t* from = reinterpret_cast<const uint32_t*>(tile.data + size_t(y) * size_t(width) * 4u);
                uint8_t* row = result.data + (size_t(y) * size_t(n) + size_t(m)) * resultRowBytes;
                uint32_t* to = reinterpret_cast<uint32_t*>(row) + i;
                for (int x = 0; x < width; ++x)
                    to[size_t(x) * size_t(n)] = from[x];
            }
        }
    }

    RestoreTextures(textures, savedAniso);
    RestoreCameras(cameras);
    FreeCapturedPixels(tile);
    return captured;
}

bool CaptureFrame(int superSize, CapturedPixels& pixels)
{
    CameraManager* manager = GetCameraManagerPtr();
    if (!IsGfxDevice() || manager == nullptr)
        return false;
    const Rectf& window = manager->GetWindowRect();
    const int left = int(window.x), bottom = int(window.y);
    const int width = int(window.width), height = int(window.height);
    if (left < 0 || bottom < 0 || width <= 0 || height <= 0)
        return false;
    const int n = superSize < 2 ? 1 : superSize;
    const bool allocated = n == 1 ? AllocatePlainCapturePixels(width, height, pixels)
                                  : AllocateCapturedPixels(int64_t(width) * n, int64_t(height) * n, pixels);
    if (!allocated)
        return false;
    GfxDevice& device = GetGfxDevice();
    const bool captured = n == 1 ? device.CaptureScreenshot(left, bottom, width, height, pixels.data)
                                 : CaptureSuperSize(device, *manager, left, bottom, n, pixels);
    if (!captured)
        FreeCapturedPixels(pixels);
    return captured;
}
} // namespace

void RequestScreenshot(const std::string& path, int superSize)
{
    if (path.empty() || path[0] != '/')
    {
        ErrorString(kCaptureFailedText);
        return;
    }
    s_RequestedPath = path;
    s_RequestedSuperSize = superSize < 0 ? 0 : superSize > kMaxSuperSize ? kMaxSuperSize : superSize;
}

bool IsScreenshotRequested()
{
    // Asked once a present: the frame after a capture, its writer starts on the file.
    WakeScreenshotWriterIfDeferred();
    return !s_RequestedPath.empty();
}

void CaptureRequestedScreenshot()
{
    if (s_RequestedPath.empty())
        return;
    // At most one write at a time: a new capture waits for the previous file.
    if (s_WriterWaitHook != nullptr && IsScreenshotWriterBusy())
        s_WriterWaitHook();
    WaitForScreenshotWriter();
    CapturedPixels pixels;
    if (CaptureFrame(s_RequestedSuperSize, pixels))
        StartScreenshotWrite(s_RequestedPath, pixels, s_RequestedSuperSize < 2);
    else
    {
        FreeCapturedPixels(pixels);
        ErrorString(kCaptureFailedText);
    }
    s_RequestedPath.clear();
    s_RequestedSuperSize = 0;
}

void WaitForScreenshotWriter()
{
    WakeScreenshotWriterIfDeferred();
    std::unique_lock<std::mutex> lock(s_WriterMutex);
    s_WriterIdle.wait(lock, [] { return s_WriterJob == nullptr; });
}

void ShutdownScreenshotWriter()
{
    WaitForScreenshotWriter();
    StopScreenshotWriter();
    std::lock_guard<std::mutex> lock(s_WriterMutex);
    FreeCapturedPixels(s_SparePixels);
}

void HoldScreenshotWriterForTests(bool hold)
{
    {
        std::lock_guard<std::mutex> lock(s_WriterMutex);
        s_WriterHeld = hold;
    }
    s_WriterWake.notify_all();
}

void SetScreenshotWriterWaitHookForTests(void (*hook)())
{
    s_WriterWaitHook = hook;
}

void FailScreenshotAllocationForTests(int nth)
{
    s_FailingAllocationForTests = nth;
}
