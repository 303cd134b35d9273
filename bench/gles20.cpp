// The OpenGL ES 2.0 device on Mesa (headless): 10,000 redundant SetBlendState calls against
// 10,000 alternating between two states, and 1,000 quads in one immediate-mode batch against
// 1,000 one-quad batches. The quad figures leave flushing to GL (as a frame would, the driver
// submits when its queue fills); a second pair ends every iteration with glFinish.
#include <benchmark/benchmark.h>
#include <cstdarg>
#include "Classes/HeadlessGLDisplay.h"
#include "Classes/HeadlessGLES2Host.h"
#include "Runtime/GfxDevice/GLES/FixedFunctionProgramGLES.h"
#include "Runtime/GfxDevice/GLES/GLESFunctions.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/Log/LogAssert.h"
#include "bench/support/BenchMain.h"

namespace
{
// Times blend-state changes and immediate-mode quads through one device that the benchmarks share.
// BenchSetUp creates it and keeps it in s_BenchDevice; the registered functions then call
// BlendStates or ImmediateQuads with flags that pick one side of a comparison, so both sides run
// the same code around the timed loop. If no device could be created the pointer stays null, the
// benchmarks skip with an error and BenchTearDown returns at once.
GfxDeviceGLES20* s_BenchDevice = nullptr;

int QuietGLES2BenchConsole(int, const char*, va_list)
{
    return 0;
}

void BlendStates(benchmark::State& state, bool alternating)
{
    if (s_BenchDevice == nullptr)
    {
        state.SkipWithError("no GL device");
        return;
    }
    GfxBlendState first;
    first.srcBlend = kBlendSrcAlpha;
    first.dstBlend = kBlendOneMinusSrcAlpha;
    GfxBlendState second;
    second.srcBlend = kBlendOne;
    second.dstBlend = kBlendOne;
    const DeviceBlendState* states[2] = {s_BenchDevice->CreateBlendState(first), s_BenchDevice->CreateBlendState(second)};
    for (auto _ : state)
    {
        // When alternating, even i picks states[0] and odd i picks states[1]. The count is even,
        // so an iteration ends on states[1] and the next starts on states[0]: the change also
        // holds across iterations.
        for (int i = 0; i < 10000; i++)
            s_BenchDevice->SetBlendState(states[alternating ? (i & 1) : 0], 0.0f);
        benchmark::ClobberMemory();
    }
    s_BenchDevice->SetBlendState(nullptr, 0.0f);
}

void BM_SetBlendStateRedundant(benchmark::State& state)
{
    BlendStates(state, false);
}
BENCHMARK(BM_SetBlendStateRedundant);

void BM_SetBlendStateAlternating(benchmark::State& state)
{
    BlendStates(state, true);
}
BENCHMARK(BM_SetBlendStateAlternating);

void EmitQuad(int i)
{
    // Lays the quads out 40 to a row, 0.05 apart. Quad 85 is column 5 of row 2, so it starts at
    // (-0.75, -0.9); quad 999 starts at (0.95, 0.2), still inside the -1 to 1 range.
    const float x = -1.0f + float(i % 40) * 0.05f;
    const float y = -1.0f + float(i / 40) * 0.05f;
    s_BenchDevice->ImmediateVertex(x, y, 0.0f);
    s_BenchDevice->ImmediateVertex(x + 0.01f, y, 0.0f);
    s_BenchDevice->ImmediateVertex(x + 0.01f, y + 0.01f, 0.0f);
    s_BenchDevice->ImmediateVertex(x, y + 0.01f, 0.0f);
}

void ImmediateQuads(benchmark::State& state, bool oneBatch, bool finish)
{
    if (s_BenchDevice == nullptr)
    {
        state.SkipWithError("no GL device");
        return;
    }
    // Set once outside the timed loop, so neither variant pays for colour changes.
    s_BenchDevice->ImmediateColor(1, 0.5f, 0.25f, 1);
    for (auto _ : state)
    {
        if (oneBatch)
        {
            s_BenchDevice->ImmediateBegin(kPrimitiveQuads);
            for (int i = 0; i < 1000; i++)
                EmitQuad(i);
            s_BenchDevice->ImmediateEnd();
        }
        else
        {
            for (int i = 0; i < 1000; i++)
            {
                s_BenchDevice->ImmediateBegin(kPrimitiveQuads);
                EmitQuad(i);
                s_BenchDevice->ImmediateEnd();
            }
        }
        if (finish)
            gGL.Finish();
    }
}

void BM_ImmediateQuadsOneBatch(benchmark::State& state)
{
    ImmediateQuads(state, true, false);
}
BENCHMARK(BM_ImmediateQuadsOneBatch)->Unit(benchmark::kMicrosecond);

void BM_ImmediateQuadsOneBatchEach(benchmark::State& state)
{
    ImmediateQuads(state, false, false);
}
BENCHMARK(BM_ImmediateQuadsOneBatchEach)->Unit(benchmark::kMicrosecond);

// The same with glFinish after every iteration: the rasteriser's threads are woken and waited
// for each time, a fixed cost both sides share.
void BM_ImmediateQuadsOneBatchFinished(benchmark::State& state)
{
    ImmediateQuads(state, true, true);
}
BENCHMARK(BM_ImmediateQuadsOneBatchFinished)->Unit(benchmark::kMicrosecond);

void BM_ImmediateQuadsOneBatchEachFinished(benchmark::State& state)
{
    ImmediateQuads(state, false, true);
}
BENCHMARK(BM_ImmediateQuadsOneBatchEachFinished)->Unit(benchmark::kMicrosecond);
} // namespace

void BenchSetUp()
{
    SetConsolePrintCallback(&QuietGLES2BenchConsole);
    InstallHeadlessGLES2Host(64, 64);
    s_BenchDevice = static_cast<GfxDeviceGLES20*>(CreateRealGfxDevice(kGfxRendererOpenGLES20));
    if (s_BenchDevice != nullptr)
    {
        SetGfxDevice(s_BenchDevice);
        // With identity projection and view matrices, the positions EmitQuad passes are already
        // clip-space coordinates.
        Matrix4x4f identity;
        identity.SetIdentity();
        s_BenchDevice->SetProjectionMatrix(identity);
        s_BenchDevice->SetViewMatrix(identity);
        const float blue[4] = {0, 0, 1, 1};
        s_BenchDevice->Clear(kGfxClearAll, blue, 1.0f, 0);
    }
    SetConsolePrintCallback(nullptr);
}

void BenchTearDown()
{
    if (s_BenchDevice == nullptr)
        return;
    // The order matters: the program cache is emptied while the device still exists, and the
    // global device pointer is cleared before the delete so that it never refers to a destroyed
    // device.
    GetFixedFunctionProgramCache(2).Clear();
    SetGfxDevice(nullptr);
    delete s_BenchDevice;
    s_BenchDevice = nullptr;
}
