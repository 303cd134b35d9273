// The CPU time of one image-effect frame on the calling thread, headless on the OpenGL ES 3.0
// device (Mesa's software rasteriser working on the calling thread), on the image-effects demo
// level with its own shaders, at 1280 x 720; every frame ends with the device's FinishRendering
// (glFinish) so the pixel work is counted:
// - BM_BloomWithFlares: Bloom with anamorphic flares against one plain Graphics.Blit of the same
//   size (goal: at most 6x);
// - BM_CameraMotionBlurReconstruction: CameraMotionBlur with the Reconstruction filter against
//   the same (goal: at most 6x). The camera sways between two poses (a degree of yaw and a
//   sideways step) from frame to frame, so every pixel has a velocity of a few pixels and the
//   reconstruction blurs the whole image;
// - BM_TonemappingAdaptive: Tonemapping with the AdaptiveReinhardAutoWhite operator (its default
//   256 x 256 luminance chain and the adaptation) against the same (goal: at most 4x);
// - BM_NoiseAndGrain: NoiseAndGrain with its defaults (the immediate-mode grid of noise tiles
//   straight into the destination) against the same (goal: at most 4x).
// Each takes its ratio inside its own iterations (counter x_blit: effect frame / blit frame,
// both on the calling thread's CPU clock); BM_PlainBlit is the blit alone.
#include <benchmark/benchmark.h>
#include <cstdarg>
#include <cstdlib>
#include <ctime>
#include <string>
#include "Classes/HeadlessGLES3Host.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/ScreenManagerIPhone.h"
#include "Runtime/Player/PlayerHost.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Log/LogAssert.h"
#include "bench/support/BenchMain.h"
#include "game/standard-assets/image-effects/ImageEffects.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/TalvexContainers.h"

namespace
{
namespace KE = KyrelEngine;
using namespace StandardAssets;

const int kWidth = 1280;
const int kHeight = 720;
double s_Clock = 0.0;
bool s_Started = false;
KE::RenderTexture* s_Source = nullptr;
KE::RenderTexture* s_Destination = nullptr;
KE::Transform* s_CameraTransform = nullptr;
KE::Vector3 s_CameraPosition{};
KE::Quaternion s_CameraRotation{};
uint32_t s_SwayFrame = 0;
Bloom* s_Bloom = nullptr;
CameraMotionBlur* s_MotionBlur = nullptr;
Tonemapping* s_Tonemapping = nullptr;
NoiseAndGrain* s_Grain = nullptr;

double Clock() { return s_Clock; }
int QuietConsole(int, const char*, va_list) { return 0; }

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void PlayerFrame()
{
    s_Clock += 0.02;
    PlayerLoop();
}

void BlitFrame()
{
    KE::Graphics_Blit(s_Source, s_Destination);
    GetGfxDevice().FinishRendering();
}

bool Ready(benchmark::State& state)
{
    if (s_Started)
        return true;
    state.SkipWithError("the image-effects demo did not start on the OpenGL ES 3.0 device");
    return false;
}

// Between two motion-blur frames: the next frame (the effect remembers the last view-projection
// once per frame count) with the camera in its other pose.
void SwayCamera()
{
    s_Clock += 0.02;
    GetTimeManager().Update();
    const float side = (++s_SwayFrame & 1u) != 0 ? 0.5f : -0.5f;
    KE::Transform_set_position(s_CameraTransform, KE::Vector3_op_Addition(s_CameraPosition, KE::Vector3{0.05f * side, 0.0f, 0.0f}));
    KE::Transform_set_rotation(s_CameraTransform, KE::Quaternion_op_Multiply(s_CameraRotation, KE::Quaternion_Euler(0.0f, side, 0.0f)));
}

// The effect's frames, each followed by one blit frame: the ratio of the two on the calling
// thread's CPU clock is x_blit. `between` (untimed) runs before each frame.
template<typename T>
void EffectAgainstBlit(benchmark::State& state, T* effect, void (T::*render)(KE::RenderTexture*, KE::RenderTexture*),
                       void (*between)() = nullptr)
{
    if (!Ready(state))
        return;
    double effectSeconds = 0.0, blitSeconds = 0.0;
    GfxDevice& device = GetGfxDevice();
    for (auto _ : state)
    {
        // The camera's frame the effect runs in, its start (the back buffer's clear) untimed.
        state.PauseTiming();
        if (between != nullptr)
            between();
        device.BeginFrame();
        device.FinishRendering();
        state.ResumeTiming();
        const double t0 = ThreadSeconds();
        (effect->*render)(s_Source, s_Destination);
        GetGfxDevice().FinishRendering();
        const double t1 = ThreadSeconds();
        BlitFrame();
        const double t2 = ThreadSeconds();
        effectSeconds += t1 - t0;
        blitSeconds += t2 - t1;
        state.PauseTiming();
        device.EndFrame();
        state.ResumeTiming();
    }
    state.counters["x_blit"] = effectSeconds / blitSeconds;
    state.counters["effect_ms"] = benchmark::Counter(effectSeconds * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["blit_ms"] = benchmark::Counter(blitSeconds * 1e3, benchmark::Counter::kAvgIterations);
}
} // namespace

static void BM_PlainBlit(benchmark::State& state)
{
    if (!Ready(state))
        return;
    GfxDevice& device = GetGfxDevice();
    for (auto _ : state)
    {
        state.PauseTiming();
        device.BeginFrame();
        device.FinishRendering();
        state.ResumeTiming();
        BlitFrame();
        state.PauseTiming();
        device.EndFrame();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlainBlit)->Unit(benchmark::kMillisecond);

static void BM_BloomWithFlares(benchmark::State& state) { EffectAgainstBlit(state, s_Bloom, &Bloom::OnRenderImage); }
BENCHMARK(BM_BloomWithFlares)->Unit(benchmark::kMillisecond);

static void BM_CameraMotionBlurReconstruction(benchmark::State& state)
{
    EffectAgainstBlit(state, s_MotionBlur, &CameraMotionBlur::OnRenderImage, &SwayCamera);
}
BENCHMARK(BM_CameraMotionBlurReconstruction)->Unit(benchmark::kMillisecond);

static void BM_TonemappingAdaptive(benchmark::State& state) { EffectAgainstBlit(state, s_Tonemapping, &Tonemapping::OnRenderImage); }
BENCHMARK(BM_TonemappingAdaptive)->Unit(benchmark::kMillisecond);

static void BM_NoiseAndGrain(benchmark::State& state) { EffectAgainstBlit(state, s_Grain, &NoiseAndGrain::OnRenderImage); }
BENCHMARK(BM_NoiseAndGrain)->Unit(benchmark::kMillisecond);

namespace
{
// The demo level on the OpenGL ES 3.0 device, both effects started on the camera over a source
// that holds the demo's scene.
bool StartDemo()
{
    InstallHeadlessGLES3Host(kWidth, kHeight);
    PlayerHostCallbacks callbacks;
    callbacks.selectedRenderingAPI = [] { return int(apiOpenGLES3); };
    SetPlayerHostCallbacks(callbacks);
    if (!PlayerStartNoGraphics(KYREL_BENCH_APPLICATION_FOLDER, KYREL_BENCH_DEMO_FOLDER) || !PlayerStartGraphics())
        return false;
    GetScreenState().currentWidth = kWidth;
    GetScreenState().currentHeight = kHeight;
    GetTimeManager().SetClock(&Clock);
    GetTimeManager().SetFixedDeltaTime(0.02f);
    PlayerStartFirstLevel();
    KE::GameObject* cameraObject = KE::GameObject_Find(TalvexStringNew("Main Camera"));
    if (cameraObject == nullptr)
        return false;
    KE::Camera* camera = KE::GameObject_GetComponent<KE::Camera>(cameraObject);
    s_Bloom = KE::GameObject_GetComponent<Bloom>(cameraObject);
    s_MotionBlur = KE::GameObject_GetComponent<CameraMotionBlur>(cameraObject);
    s_Tonemapping = KE::GameObject_GetComponent<Tonemapping>(cameraObject);
    s_Grain = KE::GameObject_GetComponent<NoiseAndGrain>(cameraObject);
    if (camera == nullptr || s_Bloom == nullptr || s_MotionBlur == nullptr || s_Tonemapping == nullptr || s_Grain == nullptr)
        return false;
    s_CameraTransform = KE::Component_get_transform(camera);
    s_CameraPosition = KE::Transform_get_position(s_CameraTransform);
    s_CameraRotation = KE::Transform_get_rotation(s_CameraTransform);
    s_Source = KE::RenderTexture_New(kWidth, kHeight, 24, kFormatARGB32);
    s_Destination = KE::RenderTexture_New(kWidth, kHeight, 0, kFormatARGB32);
    // The source is the demo's scene (bright spots, edges, depth range), every effect off.
    KE::Camera_set_targetTexture(camera, s_Source);
    PlayerFrame();
    KE::Camera_set_targetTexture(camera, nullptr);
    // The effects on for two frames: they start, check their resources and the camera renders
    // the depth texture the motion blur reads; the frames timed call them directly, each inside
    // a device frame as the camera's image-effect step is.
    s_Bloom->lensflareIntensity = 1.0f;
    s_Bloom->lensflareMode = LensFlareStyle_Anamorphic;
    s_MotionBlur->filterType = MotionBlurFilter_Reconstruction;
    s_Tonemapping->type = TonemapperType_AdaptiveReinhardAutoWhite;
    KE::Behaviour_set_enabled(s_Bloom, true);
    KE::Behaviour_set_enabled(s_MotionBlur, true);
    KE::Behaviour_set_enabled(s_Tonemapping, true);
    KE::Behaviour_set_enabled(s_Grain, true);
    PlayerFrame();
    PlayerFrame();
    // Each must run its whole frame, not the plain copy of an unsupported effect.
    return KE::Behaviour_get_enabled(s_Bloom) && KE::Behaviour_get_enabled(s_MotionBlur) && KE::Behaviour_get_enabled(s_Tonemapping) &&
           KE::Behaviour_get_enabled(s_Grain) && s_Bloom->Bloom::CheckResources() && s_MotionBlur->CheckResourcesVirtual() &&
           s_Tonemapping->Tonemapping::CheckResources() && s_Grain->CheckResourcesVirtual();
}
} // namespace

void BenchSetUp()
{
    // The software rasteriser draws on the calling thread, so that thread's CPU time holds the
    // pixel work.
    setenv("LP_NUM_THREADS", "0", 0);
    SetConsolePrintCallback(&QuietConsole);
    s_Started = StartDemo();
    SetConsolePrintCallback(nullptr);
}

void BenchTearDown() {}
