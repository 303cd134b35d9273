// kyrel-shader: runs the engine's shader-language parser over a source file.
//
//   kyrel-shader parse <file> [--platform N]
//   kyrel-shader build <file> [--no-fixed-function]
//
// parse prints the parse tree as indented text, then the error set, one line per entry
// ("error|warning <line>: <message>"). The program platform (default 0) decides which
// platform-specific sub-programs are kept. build builds the runtime shader on the null
// device (renderer 4) and prints it, after the console lines of the build; the error set
// follows. Passes without programs are drawable, as on every device of the player, unless
// --no-fixed-function says otherwise. Exit status 1 when the text gives no tree or no runtime shader (or the file cannot
// be read), 2 for a usage error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include "Runtime/Shaders/Language/ParseTreeText.h"
#include "Runtime/Shaders/Language/Parser.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/RuntimeShaderText.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Startup/RuntimeInitialize.h"

namespace
{
int Usage()
{
    fprintf(stderr, "usage: kyrel-shader parse <file> [--platform N]\n       kyrel-shader build <file> [--no-fixed-function]\n");
    return 2;
}

int BuildAndPrint(const std::string& text, bool fixedFunction)
{
    fflush(stdout);
    NullGfxDevice device;
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    Tintforge::GetShaderDeviceCaps().hasFixedFunction = fixedFunction;
    Tintforge::ShaderSystemInit();
    ShaderErrors errors;
    ShaderDependencyList dependencies;
    Tintforge::ParserShader* tree = nullptr;
    Tintforge::ParsedShader* shader =
        BuildShaderFromSource(text.data(), text.size(), dependencies, false, &tree, errors, device.GetRenderer(), nullptr);
    Tintforge::DeleteParserShader(tree);
    if (shader != nullptr)
    {
        shader->PostLoad();
        fputs(Tintforge::RuntimeShaderToText(*shader).c_str(), stdout);
    }
    fputs(ShaderErrorsToText(errors).c_str(), stdout);
    const int status = shader != nullptr ? 0 : 1;
    delete shader;
    Tintforge::ShaderSystemCleanup();
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    return status;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || (strcmp(argv[1], "parse") != 0 && strcmp(argv[1], "build") != 0))
        return Usage();
    const bool build = strcmp(argv[1], "build") == 0;
    const char* path = nullptr;
    int platform = 0;
    bool fixedFunction = true;
    for (int i = 2; i < argc; ++i)
    {
        if (!build && strcmp(argv[i], "--platform") == 0 && i + 1 < argc)
        {
            char* end = nullptr;
            platform = int(strtol(argv[++i], &end, 10));
            if (end == argv[i] || *end != 0)
                return Usage();
        }
        else if (build && strcmp(argv[i], "--no-fixed-function") == 0)
            fixedFunction = false;
        else if (path == nullptr)
            path = argv[i];
        else
            return Usage();
    }
    if (path == nullptr)
        return Usage();

    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        fprintf(stderr, "kyrel-shader: cannot read %s\n", path);
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    RuntimeInitialize();
    if (build)
        return BuildAndPrint(text, fixedFunction);
    ShaderErrors errors;
    Tintforge::ParserShaderPtr shader(ParseShaderSource(text.data(), text.size(), platform, errors));
    if (shader != nullptr)
        fputs(ParseTreeToText(*shader).c_str(), stdout);
    fputs(ShaderErrorsToText(errors).c_str(), stdout);
    return shader != nullptr ? 0 : 1;
}
