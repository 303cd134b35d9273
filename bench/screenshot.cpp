// A script's plain screen shot at 640 x 1136 on the OpenGL ES 3.0 device (Mesa, headless): the
// main thread's share of the capture against glReadPixels of the same frame alone (goal: at
// most 1.3x; compare the CPU column, the main thread's time). Outside the timing both wait for
// the writer thread to finish a capture's file (the main thread sleeps meanwhile and its caches
// cool, as they would between a game's captures), then the frame is cleared and finished: both
// reads start from equally warm caches, and only the frame's cost is measured.
//
//   BM_ReadPixelsFrame  glReadPixels of the back buffer into a buffer kept between runs
//   BM_PlainCapture     RequestScreenshot + CaptureRequestedScreenshot: the pixels read back
//                       into the buffer the writer kept from the last capture, the write job
//                       handed to the writer thread (woken at the next present, not here)
#include <benchmark/benchmark.h>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>
#include "Classes/HeadlessGLES3Host.h"
#include "Runtime/GfxDevice/GLES/GLESFunctions.h"
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Player/ScreenshotCapture.h"
#include "Runtime/Rendering/CameraManager.h"
#include "bench/support/BenchMain.h"

namespace
{
const int kShotWidth = 640;
const int kShotHeight = 1136;
GfxDevice* s_ShotDevice = nullptr;
std::string s_ShotPath;

int QuietScreenshotBenchConsole(int, const char*, va_list)
{
    return 0;
}

// A drawn frame, finished, so that neither side times the rendering.
void PrepareShotFrame()
{
    static int frame = 0;
    const float colour[4] = {float(frame++ % 7) / 7.0f, 0.5f, 0.25f, 1.0f};
    s_ShotDevice->Clear(kGfxClearAll, colour, 1.0f, 0);
    gGL.Finish();
}

// Between two timed reads the capture benchmark waits for the writer to finish the file of its
// last capture; the read benchmark makes and waits for one such file too (untimed).
void WriteOneShot()
{
    RequestScreenshot(s_ShotPath, 0);
    CaptureRequestedScreenshot();
    WaitForScreenshotWriter();
}
} // namespace

static void BM_ReadPixelsFrame(benchmark::State& state)
{
    std::vector<unsigned char> pixels(size_t(kShotWidth) * kShotHeight * 4);
    for (auto _ : state)
    {
        state.PauseTiming();
        WriteOneShot();
        PrepareShotFrame();
        state.ResumeTiming();
        gGL.ReadPixels(0, 0, kShotWidth, kShotHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_ReadPixelsFrame)->Unit(benchmark::kMicrosecond);

static void BM_PlainCapture(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        WaitForScreenshotWriter();
        PrepareShotFrame();
        state.ResumeTiming();
        RequestScreenshot(s_ShotPath, 0);
        CaptureRequestedScreenshot();
    }
    WaitForScreenshotWriter();
}
BENCHMARK(BM_PlainCapture)->Unit(benchmark::kMicrosecond);

void BenchSetUp()
{
    SetConsolePrintCallback(&QuietScreenshotBenchConsole);
    InstallHeadlessGLES3Host(kShotWidth, kShotHeight);
    s_ShotDevice = CreateGfxDeviceGLES30();
    if (s_ShotDevice != nullptr)
    {
        SetGfxDevice(s_ShotDevice);
        AttachHeadlessDisplayToGLES3();
    }
    SetConsolePrintCallback(nullptr);
    CreateCameraManager();
    GetCameraManager().SetWindowRect(Rectf(0.0f, 0.0f, float(kShotWidth), float(kShotHeight)));
    s_ShotPath = "/tmp/kyrel-bench-shot-" + std::to_string(getpid()) + ".png";
}

void BenchTearDown()
{
    ShutdownScreenshotWriter();
    remove(s_ShotPath.c_str());
    DestroyCameraManager();
    if (s_ShotDevice != nullptr)
        DestroyGfxDevice();
    s_ShotDevice = nullptr;
}
