// kyrel-shader: runs the engine's shader-language parser over a source file.
//
//   kyrel-shader parse <file> [--platform N]
//
// Prints the parse tree as indented text, then the error set, one line per entry
// ("error|warning <line>: <message>"). The program platform (default 0) decides which
// platform-specific sub-programs are kept. Exit status 1 when the text gives no tree (or the
// file cannot be read), 2 for a usage error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include "Runtime/Shaders/Language/ParseTreeText.h"
#include "Runtime/Shaders/Language/Parser.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Startup/RuntimeInitialize.h"

namespace
{
int Usage()
{
    fprintf(stderr, "usage: kyrel-shader parse <file> [--platform N]\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || strcmp(argv[1], "parse") != 0)
        return Usage();
    const char* path = nullptr;
    int platform = 0;
    for (int i = 2; i < argc; ++i)
    {
        if (strcmp(argv[i], "--platform") == 0 && i + 1 < argc)
        {
            char* end = nullptr;
            platform = int(strtol(argv[++i], &end, 10));
            if (end == argv[i] || *end != 0)
                return Usage();
        }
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
    ShaderErrors errors;
    Tintforge::ParserShaderPtr shader(ParseShaderSource(text.data(), text.size(), platform, errors));
    if (shader != nullptr)
        fputs(ParseTreeToText(*shader).c_str(), stdout);
    fputs(ShaderErrorsToText(errors).c_str(), stdout);
    return shader != nullptr ? 0 : 1;
}
