// The OpenGL ES layer on Mesa (headless): uniform vector writes through the value cache when the
// value is unchanged against when it changes every time (10,000 writes an iteration), and
// building a small GLSL program from the binary cache against compiling and linking it.
#include <benchmark/benchmark.h>
#include <cstdarg>
#include <cstdlib>
#include <string>
#include "Classes/HeadlessGLDisplay.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/GfxDevice/GLES/GLESCapabilities.h"
#include "Runtime/GfxDevice/GLES/GLESFunctions.h"
#include "Runtime/GfxDevice/GLES/GLSLProgram.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Log/LogAssert.h"
#include "bench/support/BenchMain.h"
#include "platform/ios/PlatformInfo.h"

namespace
{
const char* const kBenchProgram =
    "#ifdef VERTEX\n"
    "attribute vec4 _glesVertex;\n"
    "uniform highp mat4 glstate_matrix_mvp;\n"
    "uniform vec4 _Offset;\n"
    "void main() {\n"
    "  gl_Position = glstate_matrix_mvp * _glesVertex + _Offset;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform lowp vec4 _Color;\n"
    "void main() {\n"
    "  gl_FragColor = _Color;\n"
    "}\n"
    "#endif\n";

std::string s_BenchCaches;
bool s_BenchReady = false;

int QuietBenchConsole(int, const char*, va_list)
{
    return 0;
}

void UniformWrites(benchmark::State& state, bool changing)
{
    if (!s_BenchReady)
    {
        state.SkipWithError("no GL display");
        return;
    }
    GLESProgramContext context;
    CreateGpuProgramOutput output;
    GlslProgram program(kBenchProgram, output, context);
    UniformValueCache cache;
    cache.Size(*output.params, -1, -1);
    const GLint location = gGL.GetUniformLocation(program.GetProgram(0), "_Color");
    UseProgramGLES(context, program.GetProgram(0));
    float values[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (auto _ : state)
    {
        for (int i = 0; i < 10000; i++)
        {
            if (changing)
                values[0] = float(i & 1);
            cache.Set(4, false, location, values);
        }
        benchmark::ClobberMemory();
    }
    gGL.Finish();
    state.SetItemsProcessed(state.iterations() * 10000);
}

void BM_UniformVectorWritesUnchanged(benchmark::State& state)
{
    UniformWrites(state, false);
}
BENCHMARK(BM_UniformVectorWritesUnchanged);

void BM_UniformVectorWritesChanged(benchmark::State& state)
{
    UniformWrites(state, true);
}
BENCHMARK(BM_UniformVectorWritesChanged);

// Each iteration builds another program (a constant differs), so neither our cache nor Mesa's
// own shader cache has seen its sources before, except that the binary-cache benchmark stores
// every binary first, untimed. The variants go on from one repetition to the next: a
// repetition that compiled the sources of the one before would be answered by Mesa's cache.
std::string BenchProgramVariant(int variant)
{
    std::string text = kBenchProgram;
    const std::string marker = "gl_FragColor = _Color;";
    text.replace(text.find(marker), marker.size(), "gl_FragColor = _Color * " + std::to_string(variant + 1) + ".0;");
    return text;
}

enum { kBenchProgramCount = 300 };

void BuildPrograms(benchmark::State& state, bool fromCache, int firstVariant)
{
    if (!s_BenchReady)
    {
        state.SkipWithError("no GL display");
        return;
    }
    GetGLESCaps().programBinaryCache = fromCache;
    GLESProgramContext context;
    if (fromCache)
        for (int i = 0; i < kBenchProgramCount; i++)
        {
            CreateGpuProgramOutput warm;
            GlslProgram first(BenchProgramVariant(firstVariant + i), warm, context); // stores the binary
        }
    int variant = firstVariant;
    for (auto _ : state)
    {
        CreateGpuProgramOutput output;
        GlslProgram program(BenchProgramVariant(variant++), output, context);
        if (!program.IsSupported())
            state.SkipWithError("program failed");
        gGL.Finish();
    }
    GetGLESCaps().programBinaryCache = false;
}

// The next unused variant of each side (the two sides' ranges never meet).
int s_NextCachedVariant = 0;
int s_NextCompiledVariant = 100000000;

void BM_ProgramFromBinaryCache(benchmark::State& state)
{
    BuildPrograms(state, true, s_NextCachedVariant);
    s_NextCachedVariant += kBenchProgramCount;
}
BENCHMARK(BM_ProgramFromBinaryCache)->Unit(benchmark::kMicrosecond)->Iterations(kBenchProgramCount);

void BM_ProgramCompiledAndLinked(benchmark::State& state)
{
    BuildPrograms(state, false, s_NextCompiledVariant);
    s_NextCompiledVariant += kBenchProgramCount;
}
BENCHMARK(BM_ProgramCompiledAndLinked)->Unit(benchmark::kMicrosecond)->Iterations(kBenchProgramCount);
} // namespace

void BenchSetUp()
{
    char folder[] = "/tmp/kyrel-bench-gles-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return;
    s_BenchCaches = folder;
    SetCachesPath(s_BenchCaches);
    // Mesa's own shader cache starts empty, so compiles measure compiling. It cannot be
    // switched off: without it Mesa offers no program binary format, and our cache none.
    setenv("MESA_SHADER_CACHE_DIR", (s_BenchCaches + "/mesa").c_str(), 1);
    SetConsolePrintCallback(&QuietBenchConsole);
    s_BenchReady = OpenHeadlessGLDisplay(3, 64, 64) && LoadGLESCoreFunctions();
    if (s_BenchReady)
        SetupGLESCapabilities(3, GetGraphicsCaps(), GetGLESCaps(), 1024);
    s_BenchReady = s_BenchReady && GetGLESCaps().programBinaryCache;
    SetConsolePrintCallback(nullptr);
}

void BenchTearDown()
{
    CloseHeadlessGLDisplay();
    if (!s_BenchCaches.empty())
        DeleteFileOrDirectory(s_BenchCaches);
}
