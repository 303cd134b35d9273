// libFuzzer target: a program binary cache file, as a later run finds it on the disk, read and
// given to the GL driver (Mesa, headless) for a program the cache would hold it for. A file
// the driver refuses is a miss; nothing it holds may read or write out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "Classes/HeadlessGLDisplay.h"
#include "Runtime/GfxDevice/GLES/GLESCapabilities.h"
#include "Runtime/GfxDevice/GLES/GLESFunctions.h"
#include "Runtime/GfxDevice/GLES/ProgramBinaryCache.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Startup/RuntimeInitialize.h"
#include "platform/ios/PlatformInfo.h"

namespace
{
std::string s_CacheFilePath;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RuntimeInitialize();
    char folder[] = "/tmp/kyrel-fuzz-binary-cache-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        std::abort();
    SetCachesPath(folder);
    if (!OpenHeadlessGLDisplay(3, 16, 16) || !LoadGLESCoreFunctions())
        std::abort();
    SetupGLESCapabilities(3, GetGraphicsCaps(), GetGLESCaps(), 1024);
    if (!InitProgramBinaryCache(GetGraphicsCaps().rendererString.c_str()))
        std::abort();
    s_CacheFilePath = GetProgramBinaryCachePath("void main() { gl_Position = vec4(0.0); }", "void main() { }", 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(s_CacheFilePath.c_str(), "wb");
    if (file == nullptr)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    std::vector<uint8_t> bytes;
    if (ReadProgramBinaryFile(s_CacheFilePath, bytes))
    {
        const uint32_t program = gGL.CreateProgram();
        LoadProgramBinary(program, bytes);
        gGL.DeleteProgram(program);
    }
    return 0;
}
