// A readable webcam frame on the OpenGL ES 3.0 device (Mesa, headless): a 1280 x 720 camera
// frame delivered to a WebCamTexture (its upload into a GL texture through the texture cache,
// the device registering it under the texture's ID), the texture's update and the frame read
// through GetImageBuffer, against one memcpy of the same frame plus one glTexSubImage2D of it
// into a texture of that size; each ended by glFinish. Goal: at most 1.5x.
//
//   BM_WebCamReadAndUpload720p  per new frame (the stand-in camera making its pixels outside the
//                               timing): delivery, UpdateVideoTextures, GetImageBuffer, glFinish
//   counter x_slower            = that time / memcpy + glTexSubImage2D + glFinish of the same
//                                 frame, taken alternately
#include <benchmark/benchmark.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <vector>
#include "Classes/HeadlessGLES3Host.h"
#include "Runtime/Audio/VideoTexture.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"
#include "Runtime/Log/LogAssert.h"
#include "bench/support/BenchMain.h"
#include "platform/ios/services/CameraCapture.h"
#include "substitutes/uikit/RunLoop.h"

namespace
{
typedef std::chrono::steady_clock WebCamBenchClock;
enum
{
    kWidth = 1280,
    kHeight = 720,
};
GfxDevice* s_WebCamBenchDevice = nullptr;
int s_WebCamBenchContext = 0;
CameraCaptureController* s_WebCamBenchController = nullptr;

int QuietWebCamBenchConsole(int, const char*, va_list)
{
    return 0;
}

CameraCaptureController* WebCamBenchCreate(int index, int width, int height, int fps, void* user)
{
    s_WebCamBenchController = CameraCaptureCreate(index, width, height, fps, user);
    return s_WebCamBenchController;
}

// The next camera frame, delivered and taken by the texture's update.
void DeliverWebCamBenchFrame()
{
    RunLoop::Main().RunUntilIdle();
    UpdateVideoTextures();
}

void BM_WebCamReadAndUpload720p(benchmark::State& state)
{
    if (s_WebCamBenchDevice == nullptr)
    {
        state.SkipWithError("no OpenGL ES 3.0 device");
        return;
    }
    WebCamTexture* texture = static_cast<WebCamTexture*>(CreateObjectByClassId(WebCamTexture::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    texture->m_RequestedWidth = kWidth;
    texture->m_RequestedHeight = kHeight;
    texture->Play();
    if (!texture->IsCapturing())
    {
        state.SkipWithError("the camera did not start");
        DeleteObject(texture);
        return;
    }
    s_WebCamBenchController->captureSession->EmitFrame();
    DeliverWebCamBenchFrame();
    const uint32_t* frame = texture->GetImageBuffer(); // the buffer exists from here on, as in a running game
    glFinish();
    if (texture->GetFrameTexture() == 0 || frame == nullptr)
    {
        state.SkipWithError("the frame did not become a GL texture");
        DeleteObject(texture);
        return;
    }

    GLuint plain = 0;
    glGenTextures(1, &plain);
    glBindTexture(GL_TEXTURE_2D, plain);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, kWidth, kHeight, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, nullptr);
    std::vector<uint8_t> copy(size_t(kWidth) * kHeight * 4);
    double webcamSeconds = 0.0, plainSeconds = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        s_WebCamBenchController->captureSession->EmitFrame();
        state.ResumeTiming();
        const WebCamBenchClock::time_point a = WebCamBenchClock::now();
        DeliverWebCamBenchFrame();
        benchmark::DoNotOptimize(texture->GetImageBuffer());
        glFinish();
        const WebCamBenchClock::time_point b = WebCamBenchClock::now();
        state.PauseTiming();
        const WebCamBenchClock::time_point c = WebCamBenchClock::now();
        std::memcpy(copy.data(), frame, copy.size());
        glBindTexture(GL_TEXTURE_2D, plain);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_BGRA_EXT, GL_UNSIGNED_BYTE, copy.data());
        glFinish();
        const WebCamBenchClock::time_point d = WebCamBenchClock::now();
        state.ResumeTiming();
        webcamSeconds += std::chrono::duration<double>(b - a).count();
        plainSeconds += std::chrono::duration<double>(d - c).count();
    }
    state.counters["x_slower"] = plainSeconds > 0.0 ? webcamSeconds / plainSeconds : 0.0;
    glDeleteTextures(1, &plain);
    DeleteObject(texture);
    RunLoop::Main().RunUntilIdle();
}
BENCHMARK(BM_WebCamReadAndUpload720p)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace

void BenchSetUp()
{
    SetClassCallbacks(WebCamTexture::kClassID, &WebCamTexture::RegisterClass, nullptr, nullptr, nullptr);
    BuildClassTables();
    SetConsolePrintCallback(&QuietWebCamBenchConsole);
    InstallHeadlessGLES3Host(64, 64);
    if (GfxDevice* device = CreateGfxDeviceGLES30())
    {
        SetGfxDevice(device);
        s_WebCamBenchDevice = device;
        AttachHeadlessDisplayToGLES3();
    }
    SetConsolePrintCallback(nullptr);
    VideoHostGraphics host;
    host.selectedRenderingAPI = [] { return 3; };
    // The texture cache needs a context to stand for: the display's current one.
    host.mainDisplayEAGLContext = []() -> void* { return &s_WebCamBenchContext; };
    SetVideoHostGraphics(host);
    InstallCameraCaptureForWebCams();
    WebCamCaptureFunctions f = GetWebCamCaptureFunctions();
    f.create = &WebCamBenchCreate;
    SetWebCamCaptureFunctions(&f);
    AVSetVideoAuthorizationStatus(AVAuthorizationStatusAuthorized);
    AVCaptureDeviceSetting camera;
    camera.localizedName = "Back Camera";
    camera.presets = {AVCaptureSessionPreset1280x720};
    camera.frameRateRanges = {{2, 30}};
    AVSetCaptureDevices({camera});
}

void BenchTearDown()
{
    AVSetCaptureDevices({});
    SetVideoHostGraphics(VideoHostGraphics());
    if (s_WebCamBenchDevice != nullptr)
        DestroyGfxDevice();
    s_WebCamBenchDevice = nullptr;
}
