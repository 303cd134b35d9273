// libFuzzer target: the input is parsed as shader source, for the OpenGL ES 2.0 platform and
// for a platform that keeps every sub-program; the tree, when one comes back, is printed and
// deleted. Seeds: tests/fuzz/corpus/shader_source/ (the shader tests' fixtures).
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Shaders/Language/ParseTreeText.h"
#include "Runtime/Shaders/Language/Parser.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Startup/RuntimeInitialize.h"

namespace
{
int QuietConsole(int, const char*, va_list)
{
    return 0;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RuntimeInitialize();
    SetConsolePrintCallback(&QuietConsole);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (int platform : {8, 4})
    {
        ShaderErrors errors;
        Tintforge::ParserShaderPtr shader(ParseShaderSource(reinterpret_cast<const char*>(data), size, platform, errors));
        if (shader != nullptr)
            ParseTreeToText(*shader);
        ShaderErrorsToText(errors);
    }
    return 0;
}
