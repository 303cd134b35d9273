/*
 * Checks the text handling around GLSL programs with plain strings, without a GL context. A source
 * is first split into vertex and fragment text, HasRoomForFogVaryings then tells whether the
 * two-varying fog form fits, and PatchGLSLFog edits both texts in place; the fog parameters are
 * computed apart from that. The full-text comparisons are exact, so a changed space or newline in
 * the patch fails them.
 */
#include <gtest/gtest.h>
#include <string>
#include "Runtime/GfxDevice/GLES/GLSLProgram.h"
#include "Runtime/GfxDevice/GLES/GLSLProgramText.h"

TEST(GLSLProgramText, ExtractShaderBlock)
{
    std::string remainder = "untouched";
    EXPECT_EQ("", ExtractShaderBlock("VERTEX", "void main() {}\n", &remainder));
    EXPECT_EQ("untouched", remainder);

    // Nested directives stay inside; the matching #endif brings the depth to 0.
    const std::string text = "common\n#ifdef VERTEX\nA\n#if X\nB\n#ifdef Y\nC\n#endif\n#endif\nD\n#endif\ntail\n";
    // Depth goes 1, 2, 3 at the opening directives and back to 0 at the third #endif. The block
    // keeps the newline after VERTEX, while the one after the last #endif goes with the directive,
    // so "common" and "tail" stay on adjacent lines.
    EXPECT_EQ("\nA\n#if X\nB\n#ifdef Y\nC\n#endif\n#endif\nD\n", ExtractShaderBlock("VERTEX", text, &remainder));
    EXPECT_EQ("common\ntail\n", remainder);

    // An #endif at the very end leaves nothing behind it.
    EXPECT_EQ("\nx\n", ExtractShaderBlock("VERTEX", "A#ifdef VERTEX\nx\n#endif", &remainder));
    EXPECT_EQ("A", remainder);
    EXPECT_EQ("\nx\n", ExtractShaderBlock("VERTEX", "A#ifdef VERTEX\nx\n#endif\n", &remainder));
    EXPECT_EQ("A", remainder);

    // No matching #endif: no block, remainder untouched.
    remainder = "untouched";
    // #if A raises the depth to 2 and the only #endif brings it back to 1, not to 0.
    EXPECT_EQ("", ExtractShaderBlock("VERTEX", "#ifdef VERTEX\n#if A\n#endif\n", &remainder));
    EXPECT_EQ("untouched", remainder);

    std::string vertex, fragment;
    SplitGLSLProgramText("#define Q 1\n#ifdef VERTEX\nvs\n#endif\n#ifdef FRAGMENT\nfs\n#endif\n", vertex, fragment);
    // Shared lines come first in both texts; the blank line is the newline kept at the start of
    // the block.
    EXPECT_EQ("#define Q 1\n\nvs\n", vertex);
    EXPECT_EQ("#define Q 1\n\nfs\n", fragment);
    // Without a vertex block the vertex text is everything but the fragment block.
    SplitGLSLProgramText("shared\n#ifdef FRAGMENT\nfs\n#endif\n", vertex, fragment);
    EXPECT_EQ("shared\n", vertex);
    EXPECT_EQ("shared\n\nfs\n", fragment);
}

TEST(GLSLProgramText, PreambleVersionAndStatements)
{
    EXPECT_EQ(std::string("  \n#version 300 es\n#define A\n\t").size(), SkipShaderPreamble("  \n#version 300 es\n#define A\n\tint x;", 0));
    EXPECT_EQ(9u, SkipShaderPreamble("#define A", 0));
    EXPECT_EQ(300, ParseShaderVersion(" \n# version  300 es\n"));
    // A version counts only as the first directive; 0 stands for none.
    EXPECT_EQ(0, ParseShaderVersion("#define A\n#version 300 es\n"));
    EXPECT_EQ(0, ParseShaderVersion("void main(){}"));

    size_t position = 0;
    EXPECT_TRUE(AdvancePastStatement("a = 1;\r\nb;", position));
    // The semicolon is at 5 and the line end takes 6 and 7, so the next statement starts at 8.
    EXPECT_EQ(8u, position);
    position = 0;
    EXPECT_FALSE(AdvancePastStatement("a = 1;\n", position));

    std::string text = "aXbXc";
    ReplaceAll(text, "X", "XX", 2);
    // The X at 1 lies before the start offset 2. Inserted text is not searched again, or XX would
    // grow without end.
    EXPECT_EQ("aXbXXc", text);
    ReplaceAll(text, "", "Y", 0);
    EXPECT_EQ("aXbXXc", text);

    std::string seven, six;
    for (int i = 0; i < 7; i++)
        seven += "varying vec4 v" + std::to_string(i) + ";\n";
    for (int i = 0; i < 6; i++)
        six += "varying vec4 v" + std::to_string(i) + ";\n";
    // The two fog varyings are counted in: 7 + 2 is over 8, 6 + 2 just fits.
    EXPECT_FALSE(HasRoomForFogVaryings(seven, 8));
    EXPECT_TRUE(HasRoomForFogVaryings(six, 8));
}

TEST(GLSLProgramText, FogPatch)
{
    const std::string vertex = "attribute vec4 p;\nvoid main() {\n  gl_Position = p;\n  x = 1.0;\n}\n";
    std::string v = vertex, f = "void main() {\n  gl_FragData[0] = vec4(1.0); // not gl_FragColor\n}\n";
    ASSERT_TRUE(PatchGLSLFog(v, f, 2, true));
    // The fog code reads gl_Position.z, so it goes directly after that statement. Alpha passes
    // unchanged because _kyrel_FogVar.a = 1 makes the premultiplied fog alpha 0.
    EXPECT_EQ("uniform highp vec4 _kyrel_FogParams;\nuniform lowp vec4 _kyrel_FogColor;\nvarying lowp vec4 _kyrel_FogColorPreMul;\n"
              "varying lowp vec4 _kyrel_FogVar;\nattribute vec4 p;\nvoid main() {\n  gl_Position = p;\n"
              "  float _patchFog = _kyrel_FogParams.y * gl_Position.z;\n"
              "  _kyrel_FogVar = vec4(clamp (exp2(-_patchFog), 0.0, 1.0)); _kyrel_FogVar.a = 1.0;\n"
              "  _kyrel_FogColorPreMul = _kyrel_FogColor * (vec4(1.0)-_kyrel_FogVar);\n  x = 1.0;\n}\n",
              v);
    EXPECT_EQ("varying lowp vec4 _kyrel_FogColorPreMul;\nvarying lowp vec4 _kyrel_FogVar;\nvoid main() {\n"
              "lowp vec4 _patchFragColor;\n\n  _patchFragColor = vec4(1.0); // not gl_FragColor\n"
              "\n  gl_FragData[0] = _patchFragColor * _kyrel_FogVar + _kyrel_FogColorPreMul;\n}\n",
              f);

    // Version 300: in/out forms, one varying; the final statement ends right against the brace.
    v = "#version 300 es\nin vec4 p;\nvoid main() {\n  gl_Position = p;\n  p2 = p;\n}";
    f = "#version 300 es\nout lowp vec4 _glesFragColor;\nvoid main() {_glesFragColor = vec4(1.0);}";
    ASSERT_TRUE(PatchGLSLFog(v, f, 1, false));
    // #version has to stay the first line, so the declarations go in after it.
    EXPECT_EQ(0u, v.find("#version 300 es\nuniform highp vec4 _kyrel_FogParams;\nout lowp float _kyrel_FogVar;\n"));
    EXPECT_EQ(0u, f.find("#version 300 es\nuniform lowp vec4 _kyrel_FogColor;\nin lowp float _kyrel_FogVar;\nout lowp vec4 _glesFragColor;\n"));
    EXPECT_NE(std::string::npos, f.find("_patchFragColor = vec4(1.0);\n  _patchFragColor.rgb = mix (_kyrel_FogColor.rgb, _patchFragColor.rgb, "
                                        "_kyrel_FogVar); _glesFragColor = _patchFragColor;\n}"));

    const struct { const char* vertex; const char* fragment; } failures[] = {
        {"void main() {\n  gl_Position = p;\n", "void main() { gl_FragColor = c; }"}, // nothing after gl_Position's statement
        {"void main() { x = 1.0; }", "void main() { gl_FragColor = c; }"},         // no gl_Position
        {vertex.c_str(), "void main() { c = 1.0; }"},                              // no output name
        {vertex.c_str(), "gl_FragColor = c;"},                                     // no main
        {vertex.c_str(), "void main() gl_FragColor = c;"},                         // no brace after main
    };
    for (const auto& c : failures)
    {
        // Copied afresh for each case, since the patch edits its arguments.
        v = c.vertex;
        f = c.fragment;
        EXPECT_FALSE(PatchGLSLFog(v, f, 1, true)) << c.vertex << " / " << c.fragment;
    }
}

TEST(GLSLProgramText, FogParameters)
{
    const Vector4f linear = ComputeGLSLFogParams(1, 1.0f, 10.0f, 20.0f);
    EXPECT_FLOAT_EQ(1.2011224f, linear.x);
    EXPECT_FLOAT_EQ(1.442695f, linear.y);
    // z = -1 / (20 - 10) and w = 20 / (20 - 10), so z * distance + w is 1 at 10 and 0 at 20.
    EXPECT_FLOAT_EQ(-0.1f, linear.z);
    EXPECT_FLOAT_EQ(2.0f, linear.w);
    const Vector4f flat = ComputeGLSLFogParams(1, 1.0f, 10.0f, 10.0f);
    // Equal start and end would divide by zero; both terms are 0 instead.
    EXPECT_EQ(0.0f, flat.z);
    EXPECT_EQ(0.0f, flat.w);
    const Vector4f exp2 = ComputeGLSLFogParams(3, 2.0f, 10.0f, 20.0f);
    // x scales with density, twice the 1.2011224 above; in mode 3 z is 0 even with a start and end
    // given.
    EXPECT_FLOAT_EQ(2.4022448f, exp2.x);
    EXPECT_EQ(0.0f, exp2.z);
}
