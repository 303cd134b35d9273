// The shader language front end: ParseShaderSource of a generated 200 KB shader against the
// lexer alone over the same text (same string arena), so the ratio is the grammar's cost.
#include <benchmark/benchmark.h>
#include <string>
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Shaders/Language/Lexer.h"
#include "Runtime/Shaders/Language/Parser.h"
#include "Runtime/Shaders/ShaderErrors.h"

namespace
{
// Passes of every kind of state entry and texture stage, and programs with parameter lists,
// repeated until the text reaches the size.
std::string MakeShaderSource(size_t targetSize)
{
    // This opening piece leaves the shader's brace open; the line appended after the loop closes
    // it, so whatever the loop adds in between lies inside the Shader block.
    std::string text =
        "Shader \"Bench/Generated\" {\n"
        "Properties {\n"
        "  _Color (\"Main Color\", Color) = (1, 1, 1, 1)\n"
        "  _Cutoff (\"Cutoff\", Range (0, 1)) = 0.5\n"
        "  _MainTex (\"Base\", 2D) = \"white\" { TexGen SphereMap }\n"
        "}\n";
    int index = 0;
    // The size is tested before a whole block is added, so the text ends a little past targetSize
    // and never stops inside a SubShader. Throughput is therefore computed from the real size, not
    // from the target.
    while (text.size() < targetSize)
    {
        // The number makes the queue offset, LOD and pass name differ per block: the first gets
        // "Transparent+0", LOD 0 and "Pass0", the second "Transparent+1", LOD 1 and "Pass1".
        const std::string n = std::to_string(index++);
        text +=
            "SubShader {\n"
            "  Tags { \"Queue\"=\"Transparent+" + n + "\" \"RenderType\"=\"Transparent\" }\n"
            "  LOD " + n + "\n"
            "  Pass {\n"
            "    Name \"Pass" + n + "\"\n"
            "    Tags { \"LightMode\"=\"ForwardBase\" }\n"
            "    ZWrite Off ZTest LEqual Cull Back ColorMask RGB\n"
            "    Blend SrcAlpha OneMinusSrcAlpha\n"
            "    AlphaTest Greater [_Cutoff]\n"
            "    Offset -1, -1\n"
            "    Fog { Mode Linear Range 10, 50 Color (0.5, 0.5, 0.5, 1) }\n"
            "    Material { Diffuse [_Color] Ambient (0.2, 0.2, 0.2, 1) Shininess 0.5 }\n"
            "    Stencil { Ref 2 Comp Equal Pass Replace }\n"
            "    BindChannels { Bind \"vertex\", vertex Bind \"texcoord\", texcoord0 }\n"
            "    Program \"vp\" {\n"
            "      SubProgram \"gles \" {\n"
            "        Keywords { \"DIRECTIONAL\" \"LIGHTMAP_OFF\" }\n"
            "        Matrix 0 [glstate_matrix_mvp]\n"
            "        Vector 4 [_Color]\n"
            "        Vector 5 [_MainTex_ST]\n"
            "        \"!!GLES\n"
            "        attribute vec4 _glesVertex;\n"
            "        uniform highp mat4 glstate_matrix_mvp;\n"
            "        void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }\"\n"
            "      }\n"
            "    }\n"
            "    SetTexture [_MainTex] { ConstantColor [_Color] combine texture * primary double, texture * constant }\n"
            "    SetTexture [_MainTex] { combine previous lerp(texture) constant }\n"
            "  }\n"
            "}\n";
    }
    text += "Fallback \"Diffuse\"\n}\n";
    return text;
}

const std::string& Source()
{
    // Built on the first call and kept, so both benchmarks read identical text. They call this
    // ahead of their loops, which keeps the generation out of the measured time.
    static const std::string source = MakeShaderSource(200 * 1024);
    return source;
}

void BM_ParseShaderSource(benchmark::State& state)
{
    const std::string& source = Source();
    for (auto _ : state)
    {
        // A new error list per iteration, so the check below sees the errors of this parse alone.
        // The list and the shader are also destroyed within the timed loop, so their cleanup
        // counts towards the result.
        ShaderErrors errors;
        Tintforge::ParserShaderPtr shader(ParseShaderSource(source.data(), source.size(), 8, errors));
        if (shader == nullptr || !errors.IsEmpty())
            state.SkipWithError("the generated shader did not parse cleanly");
        benchmark::DoNotOptimize(shader.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}
BENCHMARK(BM_ParseShaderSource)->Unit(benchmark::kMillisecond);

void BM_LexShaderSource(benchmark::State& state)
{
    const std::string& source = Source();
    for (auto _ : state)
    {
        // The arena is local to the iteration, so creating and destroying it is part of the
        // measured time.
        StackAllocator arena(32768, "ALLOC_TEMP_STRINGS");
        Tintforge::LexSetStringArena(&arena);
        Tintforge::LexBegin(source.data(), source.size());
        int count = 0;
        // Any kind of zero or below ends the loop.
        for (int kind = Tintforge::LexNextToken(); kind > 0; kind = Tintforge::LexNextToken())
        {
            // These kinds carry a string, which is given back before the next token is read. The
            // 32768-byte arena thus need not hold all the strings of a text of over 200 KB at
            // once.
            if (kind == Tintforge::kTokID || kind == Tintforge::kTokString || kind == Tintforge::kTokVarRef)
                Tintforge::LexFreeString(Tintforge::LexTokenValue().stringValue);
            ++count;
        }
        Tintforge::LexEnd();
        // The lexer must let go of the arena here, because the arena is destroyed at the end of
        // this loop body.
        Tintforge::LexSetStringArena(nullptr);
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}
BENCHMARK(BM_LexShaderSource)->Unit(benchmark::kMillisecond);
} // namespace
