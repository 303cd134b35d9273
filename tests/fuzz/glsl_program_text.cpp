// libFuzzer target: arbitrary text through the GLSL program-text split and the fog patch. The
// first byte picks the fog mode and the varying form; the rest is the program text, split into
// its vertex and fragment sources, which are then patched. Seeds:
// tests/fuzz/corpus/glsl_program_text/.
#include <cstddef>
#include <cstdint>
#include <string>
#include "Runtime/GfxDevice/GLES/GLSLProgramText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int fogMode = data[0] & 3;
    const bool twoVaryings = (data[0] & 4) != 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    std::string remainder;
    ExtractShaderBlock("VERTEX", text, &remainder);
    ExtractShaderBlock("", text, nullptr);
    std::string vertex, fragment;
    SplitGLSLProgramText(text, vertex, fragment);
    SkipShaderPreamble(text, 0);
    ParseShaderVersion(text);
    HasRoomForFogVaryings(vertex, 8);
    size_t position = text.size() / 2;
    AdvancePastStatement(text, position);
    PatchGLSLFog(vertex, fragment, fogMode, twoVaryings);
    return 0;
}
