// libFuzzer target: the input is built into a runtime shader on the null device (renderer 4),
// with and without fixed-function support, prepared, and its pass state created for the
// global sheet; the result is printed and deleted. Seeds: tests/fuzz/corpus/shader_build/.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Shaders/Language/ParseTree.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/RuntimeShaderText.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Startup/RuntimeInitialize.h"

namespace
{
int QuietConsole(int, const char*, va_list)
{
    return 0;
}
NullGfxDevice* s_Device = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RuntimeInitialize();
    SetConsolePrintCallback(&QuietConsole);
    s_Device = new NullGfxDevice();
    SetGfxDevice(s_Device);
    SetRealGfxDevice(s_Device);
    Tintforge::ShaderSystemInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (bool fixedFunction : {false, true})
    {
        Tintforge::GetShaderDeviceCaps().hasFixedFunction = fixedFunction;
        ShaderErrors errors;
        ShaderDependencyList dependencies;
        Tintforge::ParserShader* tree = nullptr;
        Tintforge::ParsedShader* shader = BuildShaderFromSource(reinterpret_cast<const char*>(data), size, dependencies, false, &tree,
                                                                errors, kGfxRendererNone, nullptr);
        Tintforge::DeleteParserShader(tree);
        if (shader != nullptr)
        {
            shader->PostLoad();
            shader->PrepareStateCaches(1, &Tintforge::GetGlobalPropertySheet());
            Tintforge::RuntimeShaderToText(*shader);
            delete shader;
        }
    }
    return 0;
}
