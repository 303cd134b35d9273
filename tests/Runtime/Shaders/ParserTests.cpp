// The shader language's grammar: tree fields for snippets, the error texts and their lines,
// the mended faults, bad input without crash or leak, and the golden text of kyrel-shader.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/Language/ParseTree.h"
#include "Runtime/Shaders/Language/ParseTreeText.h"
#include "Runtime/Shaders/Language/Parser.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "tests/support/BundledData.h"

using namespace Tintforge;

namespace
{
// The tree, owned here, beside the messages as text. The tree is null when parsing failed, so a
// test has to check it before looking inside.
struct ParseResult
{
    ParserShaderPtr shader;
    std::string errors; // "error|warning <line>: <message>" lines
};

// Hands over pointer and length, so the text may hold any bytes. The error set is local and is
// turned into text before it goes away. Messages do not imply a null tree, as one text can give
// both. The platform decides which sub-programs stay in the tree.
ParseResult Parse(const std::string& text, int platform = 0)
{
    ShaderErrors errors;
    ParseResult result;
    result.shader.reset(ParseShaderSource(text.data(), text.size(), platform, errors));
    result.errors = ShaderErrorsToText(errors).c_str();
    return result;
}

// A shader with one subshader holding one pass whose body is given.
std::string PassShader(const std::string& passBody)
{
    return "Shader \"S\" { SubShader { Pass { " + passBody + " } } }";
}

// Needs a tree whose first pass is an ordinary one: the cast is not checked, while at() throws if
// there is no subshader or pass. The reference points into the result's tree, so the result must
// outlive it.
const ParserPass& OnlyPass(const ParseResult& result)
{
    return static_cast<const ParserPass&>(*result.shader->subShaders.at(0)->passes.at(0));
}

// Gives the number that stands for the name. The parser stores the same number for the same name,
// so expected and parsed properties can be compared as integers.
int ID(const char* name)
{
    FastPropertyName property;
    return property.Init(name);
}

std::string SourcePath(const char* relative)
{
    return std::string(SourceRootFolder()) + "/tests/Runtime/Shaders/" + relative;
}

// A file that cannot be opened gives an empty string rather than an error, so the caller has to
// check for that. Binary mode keeps the line ends as they are.
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}
} // namespace

TEST(TintforgeParser, RenderStateValues)
{
    // A row checks one field, picked through a pointer to member, so a statement that sets several
    // fields has several rows.
    struct StateRow
    {
        const char* body;
        FloatVal ParserRenderState::*field;
        FloatVal expected;
    };
    const int cutoff = ID("_Cutoff");
    // A value in brackets is kept as a property name, others as numbers. Without a comma the alpha
    // pair follows the colour pair, so "Blend SrcAlpha OneMinusSrcAlpha" gives it 5 and 10 as
    // well; with one it has its own words, so "Blend One One, Zero SrcColor" leaves 3 as the alpha
    // destination. A later statement replaces just what it sets: "AlphaTest Off" after "AlphaTest
    // Less 0.3" leaves the reference at 0.3. A plain stencil Comp stores 3 in the general field,
    // and the front one keeps its 8.
    const StateRow rows[] = {
        {"Blend SrcAlpha OneMinusSrcAlpha", &ParserRenderState::blendSrcAlpha, FloatVal::Literal(5)},
        {"Blend SrcAlpha OneMinusSrcAlpha", &ParserRenderState::blendDstAlpha, FloatVal::Literal(10)},
        {"Blend [_Src] [_Dst]", &ParserRenderState::blendDst, FloatVal::Property(ID("_Dst"))},
        {"Blend One ConstantColor", &ParserRenderState::blendDst, FloatVal::Literal(1)},
        {"Blend One One, Zero SrcColor", &ParserRenderState::blendDstAlpha, FloatVal::Literal(3)},
        {"Blend DstColor Zero Blend Off", &ParserRenderState::blendSrc, FloatVal::Literal(1)},
        {"BlendOp RevSub", &ParserRenderState::blendOpAlpha, FloatVal::Literal(2)},
        {"BlendOp Min, [_Op]", &ParserRenderState::blendOpAlpha, FloatVal::Property(ID("_Op"))},
        {"ZTest Off", &ParserRenderState::zTest, FloatVal::Literal(0)},
        {"ZTest On", &ParserRenderState::zTest, FloatVal::Literal(4)},
        {"ZTest [_ZTest] Lighting On", &ParserRenderState::zTest, FloatVal::Property(ID("_ZTest"))},
        {"ZWrite Off", &ParserRenderState::zWrite, FloatVal::Literal(0)},
        {"AlphaTest Greater [_Cutoff]", &ParserRenderState::alphaTest, FloatVal::Literal(5)},
        {"AlphaTest Greater [_Cutoff]", &ParserRenderState::alphaTestRef, FloatVal::Property(cutoff)},
        {"AlphaTest On 0.5", &ParserRenderState::alphaTest, FloatVal::Literal(4)},
        {"AlphaTest Less 0.3 AlphaTest Off", &ParserRenderState::alphaTestRef, FloatVal::Literal(0.3f)},
        {"ColorMask RGB", &ParserRenderState::colorMask, FloatVal::Literal(14)},
        {"ColorMask 0", &ParserRenderState::colorMask, FloatVal::Literal(0)},
        {"ColorMask Off", &ParserRenderState::colorMask, FloatVal::Literal(0)},
        {"Cull Front", &ParserRenderState::cull, FloatVal::Literal(1)},
        {"Cull Off", &ParserRenderState::cull, FloatVal::Literal(0)},
        {"Offset 1, [_Units]", &ParserRenderState::offsetUnits, FloatVal::Property(ID("_Units"))},
        {"AlphaToMask On", &ParserRenderState::alphaToMask, FloatVal::Literal(1)},
        {"Fog { Range 10, 50 }", &ParserRenderState::fogStart, FloatVal::Literal(10)},
        {"Fog { Range 10, 50 }", &ParserRenderState::fogEnd, FloatVal::Literal(50)},
        {"Fog { Mode Off }", &ParserRenderState::fogDensity, FloatVal::Property(ID("kyrel_FogDensity"))},
        {"Stencil { Ref 2 Comp Equal Pass Replace }", &ParserRenderState::stencilRef, FloatVal::Literal(2)},
        {"Stencil { Ref 2 Comp Equal Pass Replace }", &ParserRenderState::stencilComp, FloatVal::Literal(3)},
        {"Stencil { Ref 2 Comp Equal Pass Replace }", &ParserRenderState::stencilPass, FloatVal::Literal(2)},
        {"Stencil { Ref 2 Comp Equal Pass Replace }", &ParserRenderState::stencilCompFront, FloatVal::Literal(8)},
        {"Stencil { FailBack [_F] }", &ParserRenderState::stencilFailBack, FloatVal::Property(ID("_F"))},
        {"Material { Shininess 0.7 }", &ParserRenderState::shininess, FloatVal::Literal(0.7f)},
    };
    for (const StateRow& row : rows)
    {
        const ParseResult result = Parse(PassShader(row.body));
        ASSERT_NE(nullptr, result.shader) << row.body << "\n" << result.errors;
        // Member access binds before the pointer-to-member operator, so this reads the field of
        // the state that the row names.
        const FloatVal actual = OnlyPass(result).state.*row.field;
        // Value and name are both compared, because a literal and a property could agree in one of
        // them.
        EXPECT_EQ(row.expected.val, actual.val) << row.body;
        EXPECT_EQ(row.expected.nameID, actual.nameID) << row.body;
        EXPECT_EQ("", result.errors) << row.body;
    }
}

TEST(TintforgeParser, ColourValuesBlocksAndDefaults)
{
    // A colour of three numbers gets 1 as its fourth, so (1,0,0) equals (1,0,0,1). Ambient is not
    // mentioned in the material block and must read as (0,0,0,1).
    const ParseResult literal = Parse(PassShader("Color (1,0,0) Material { Diffuse [_C] Emission (1,2,3,4) }"));
    ASSERT_NE(nullptr, literal.shader);
    const ParserRenderState& s = OnlyPass(literal).state;
    EXPECT_TRUE(s.color == VectorVal::Literal(1, 0, 0, 1));
    EXPECT_EQ(ID("_C"), s.diffuse.nameID);
    EXPECT_TRUE(s.emission == VectorVal::Literal(1, 2, 3, 4));
    EXPECT_TRUE(s.ambient == VectorVal::Literal(0, 0, 0, 1));

    // A built-in name in brackets keeps its built-in ID.
    const ParseResult builtin = Parse(PassShader("Color [white]"));
    // The ID is written as a bit pattern. As a signed 32-bit integer it is -1073741824, hence the
    // cast.
    EXPECT_EQ(int32_t(0xC0000000u), OnlyPass(builtin).state.color.nameID);

    // The defaults of a fresh state, the global fog properties among them.
    const ParseResult plain = Parse(PassShader(""));
    const ParserRenderState& d = OnlyPass(plain).state;
    // These numbers match what the words store elsewhere: 4 is the result of "ZTest On", and 15
    // has all four colour mask bits set.
    EXPECT_EQ(4, d.zTest.val);
    EXPECT_EQ(2, d.cull.val);
    EXPECT_EQ(15, d.colorMask.val);
    EXPECT_EQ(255, d.stencilWriteMask.val);
    EXPECT_EQ(8, d.stencilCompBack.val);
    // Here -1 stands for no mode chosen by the pass, while "Mode Off" stores 0, so the two can be
    // told apart.
    EXPECT_EQ(-1, d.fogMode);
    EXPECT_EQ(-1, d.gpuProgramID);
    EXPECT_EQ(ID("kyrel_FogStart"), d.fogStart.nameID);
    EXPECT_EQ(ID("kyrel_FogColor"), d.fogColor.nameID);
}

TEST(TintforgeParser, SettingsHoldToTheEndOfTheirBlock)
{
    // Fog stands between two passes. It reaches the second but not the first, which comes before
    // it, and it ends with its subshader, so the pass in the next one is back at -1.
    const ParseResult result = Parse(
        "Shader \"S\" { SubShader { Pass { } Fog { Mode Off } Pass { } } SubShader { Pass { } } }");
    ASSERT_NE(nullptr, result.shader) << result.errors;
    const ParserSubShader& first = *result.shader->subShaders[0];
    EXPECT_EQ(-1, static_cast<const ParserPass&>(*first.passes[0]).state.fogMode);
    EXPECT_EQ(0, static_cast<const ParserPass&>(*first.passes[1]).state.fogMode);
    EXPECT_EQ(ID("kyrel_FogEnd"), static_cast<const ParserPass&>(*first.passes[1]).state.fogEnd.nameID);
    EXPECT_EQ(-1, static_cast<const ParserPass&>(*result.shader->subShaders[1]->passes[0]).state.fogMode);

    // Across blocks the outer or earlier one wins: Geometry from the first block holds against
    // Transparent in the second and against Overlay in the pass. Inside one block the later pair
    // wins, so A ends as 2. Case does not matter in tag names, as the lookups for Queue and queue
    // show. The pass ends up with its subshader's tags as well as its own.
    const ParseResult tags = Parse(
        "Shader \"S\" { SubShader { Tags { \"Queue\"=\"Geometry\" } Tags { \"Queue\"=\"Transparent\" \"A\"=\"1\" \"A\"=\"2\" }"
        " Pass { Tags { \"QUEUE\"=\"Overlay\" \"LightMode\"=\"Vertex\" } Name \"base\" } } }");
    ASSERT_NE(nullptr, tags.shader) << tags.errors;
    const ParserPass& pass = static_cast<const ParserPass&>(*tags.shader->subShaders[0]->passes[0]);
    EXPECT_EQ(GetShaderTagID("Geometry"), pass.tags.at(GetShaderTagID("Queue")));
    EXPECT_EQ(GetShaderTagID("2"), pass.tags.at(GetShaderTagID("A")));
    EXPECT_EQ(GetShaderTagID("Vertex"), pass.tags.at(GetShaderTagID("LightMode")));
    EXPECT_EQ("BASE", pass.name);
    EXPECT_EQ(GetShaderTagID("Geometry"), tags.shader->subShaders[0]->tags.at(GetShaderTagID("queue")));
}

TEST(TintforgeParser, ShaderFrameRecords)
{
    // The properties cover the less obvious cases. [hideininspector] becomes a flag and just
    // Header goes to the attribute list. A Range keeps its default in slot 0 and its upper end in
    // slot 2. _F says Float, but a default in parentheses makes it a vector, whose missing fourth
    // number becomes 1. Both Fallback lines leave a mark: the name from the first and the off flag
    // from the second. The escape \xBF ends at the S, which is not a hexadecimal digit.
    const ParseResult result = Parse(
        "\xEF\xBB\xBFShader \"Frame\" {\n"
        "Properties {\n"
        "  [hideininspector] [Header] _R (\"R\", Range (0, 1)) = 0.5\n"
        "  _F (\"F\", Float) = (1,2,3)\n"
        "  _T (\"T\", Rect) = \"bump\" { TexGen EyeLinear Cube }\n"
        "}\n"
        "SubShader { LOD 300 UsePass \"Other/PASS name\" GrabPass { } }\n"
        "Fallback \"Diffuse\", 2\n"
        "Fallback Off\n"
        "Dependency \"A\" = \"B\"\n"
        "}");
    ASSERT_NE(nullptr, result.shader) << result.errors;
    const ParserShader& shader = *result.shader;
    EXPECT_EQ("Frame", shader.name);
    // The parse also records the name outside the tree, where GetCurrentShaderName finds it.
    EXPECT_EQ("Frame", GetCurrentShaderName());
    EXPECT_EQ("Diffuse", shader.fallback);
    EXPECT_TRUE(shader.fallbackOff);
    ASSERT_EQ(1u, shader.dependencies.size());
    EXPECT_EQ("B", shader.dependencies[0].second);

    ASSERT_EQ(3u, shader.properties.size());
    const PropertyDeclaration& range = shader.properties[0];
    EXPECT_EQ(kRangeProperty, range.type);
    EXPECT_EQ(uint32_t(kPropertyHideInInspector), range.flags);
    ASSERT_EQ(1u, range.attributes.size());
    EXPECT_EQ("Header", range.attributes[0]);
    EXPECT_EQ(0.5f, range.defaultValue[0]);
    EXPECT_EQ(1.0f, range.defaultValue[2]);
    EXPECT_EQ(kVectorProperty, shader.properties[1].type);
    EXPECT_EQ(1.0f, shader.properties[1].defaultValue[3]);
    const TextureOptions& texture = shader.properties[2].textureOptions;
    EXPECT_EQ(2, texture.dimension) << "the type word's dimension wins over the braces'";
    EXPECT_EQ(3, texture.texGenMode);
    EXPECT_EQ("bump", texture.defaultName);

    const ParserSubShader& subShader = *shader.subShaders.at(0);
    EXPECT_EQ(300, subShader.lod);
    EXPECT_EQ(kPassUse, subShader.passes[0]->type);
    // Unlike the Name of a pass, which is stored in capitals, the path of a UsePass keeps its case
    // and its blank.
    EXPECT_EQ("Other/PASS name", subShader.passes[0]->name);
    EXPECT_EQ(kPassGrab, subShader.passes[1]->type);

    // The byte-order mark is skipped: the same text without it gives the same tree.
    const std::string withMark = ParseTreeToText(shader).c_str();
    const std::string source = "Shader \"Frame\" { SubShader { Pass { } } }";
    // The temporary results live until the whole comparison is done, so both trees still exist
    // while their text is made.
    EXPECT_EQ(ParseTreeToText(*Parse(source).shader), ParseTreeToText(*Parse("\xEF\xBB\xBF" + source).shader));
    EXPECT_FALSE(withMark.empty());
}

TEST(TintforgeParser, TextureStagesAndCombinerWords)
{
    struct CombineRow
    {
        const char* stage;
        uint32_t color;
        uint32_t alpha;
    };
    // The words after a comma fill the alpha value; without a comma both values are equal. The top
    // byte is the scale: 1 by default, 2 for double and 4 for quad, so "texture * primary double"
    // differs from the plain form in that byte alone, 0x02010103 against 0x01010103. A stage
    // without braces gets default values rather than zeros, and its alpha, 0x01050004, is the one
    // that a lone texture after the comma gives.
    const CombineRow rows[] = {
        {"SetTexture [_T] { combine texture * primary double }", 0x02010103, 0x02010103},
        {"SetTexture [_T] { combine texture * primary, texture }", 0x01010103, 0x01050004},
        {"SetTexture [_T] { combine previous lerp(texture) primary }", 0x01008103, 0x01008103},
        {"SetTexture [_T] { combine texture * previous + one - constant }", 0x0101A00A, 0x0101A00A},
        {"SetTexture [_T] { combine texture * previous - primary quad }", 0x0401E003, 0x0401E003},
        {"SetTexture [_T] { combine constant Dot3 previous }", 0x01020600, 0x01020600},
        {"SetTexture [_T]", 0x01010000, 0x01050004},
    };
    for (const CombineRow& row : rows)
    {
        const ParseResult result = Parse(PassShader(row.stage));
        ASSERT_NE(nullptr, result.shader) << row.stage << "\n" << result.errors;
        const ParserTextureStage& stage = OnlyPass(result).textureStages.at(0);
        EXPECT_EQ(row.color, stage.colorCombiner) << row.stage;
        EXPECT_EQ(row.alpha, stage.alphaCombiner) << row.stage;
        EXPECT_EQ(ID("_T"), stage.textureName);
    }
    // Empty braces still make a stage, and the constant colour of the first stage must not carry
    // over to the second.
    const ParseResult several = Parse(PassShader(
        "SetTexture [_A] { ConstantColor (1,1,1,1) Matrix [_M] } SetTexture [_B] { } SetTexture [_C] { }"));
    ASSERT_NE(nullptr, several.shader) << several.errors;
    const ParserPass& pass = OnlyPass(several);
    ASSERT_EQ(3u, pass.textureStages.size());
    EXPECT_TRUE(pass.textureStages[0].hasConstantColor);
    EXPECT_EQ(ID("_M"), pass.textureStages[0].matrixName);
    EXPECT_FALSE(pass.textureStages[1].hasConstantColor);
}

TEST(TintforgeParser, ProgramsAndSubProgramPlatforms)
{
    // One text serves both platforms. The blank at the end of "gles " is part of the name and
    // keeps it apart from "glesdesktop ", which begins with the same letters. The SubProgram
    // without a name is kept on platform 8 beside the one that matches.
    const std::string source = PassShader(
        "Program \"vp\" { SubProgram \"gles \" { \"g\" } SubProgram \"glesdesktop \" { \"d\" } SubProgram { \"any\" } }"
        " Program \"fp\" { } Program \"fp\" { SubProgram \"d3d9\" { \"x\" } }"
        " Program \"xx\" { }");
    const ParseResult gles = Parse(source, 8);
    ASSERT_NE(nullptr, gles.shader) << gles.errors;
    const ParserPass& pass = OnlyPass(gles);
    ASSERT_NE(nullptr, pass.programs[1]);
    ASSERT_EQ(2u, pass.programs[1]->subPrograms.size());
    EXPECT_EQ("g", pass.programs[1]->subPrograms[0]->text);
    EXPECT_EQ("any", pass.programs[1]->subPrograms[1]->text);
    ASSERT_NE(nullptr, pass.programs[2]);
    EXPECT_EQ(0u, pass.programs[2]->subPrograms.size()) << "the second fp wins; its d3d9 sub-program is dropped";
    // Both complaints leave the tree in place, so neither the repeated fp nor the "xx" program
    // makes the parse fail.
    EXPECT_EQ("error 1: Shader program had errors\n"
              "error 1: Shader program of type 'fp' already exists\n",
              gles.errors);

    // Platform 10 picks the other name out of the same text, so its first sub-program is d where
    // platform 8 had g.
    const ParseResult desktop = Parse(source, 10);
    EXPECT_EQ("d", OnlyPass(desktop).programs[1]->subPrograms[0]->text);

    struct SkipRow
    {
        int platform;
        const char* text;
        bool skipped;
    };
    // A name may list several platforms: "d3d9 gles " is kept on 8 because of its second word. The
    // same platform drops "glesdesktop ", and 10 drops "gles ", so a shared beginning is not
    // enough. Platforms 4 and 15 keep the texts tried on them although these name no platform, and
    // a null text is kept rather than read.
    const SkipRow skips[] = {
        {8, "gles ", false}, {8, "glesdesktop ", true}, {10, "gles ", true}, {8, "d3d9 gles ", false},
        {4, "anything", false}, {15, "x", false}, {0, "opengl", false}, {1, "opengl", true}, {8, nullptr, false},
    };
    for (const SkipRow& row : skips)
        EXPECT_EQ(row.skipped, IsSubProgramSkipped(row.platform, row.text)) << row.platform << " " << (row.text ? row.text : "null");
}

TEST(TintforgeParser, SubProgramParameterLists)
{
    // The order of the lines matters. _A and _B come before ConstBuffer and stay with the
    // sub-program; _InCB, _S and _Bool come after it and join the buffer, although texture and
    // buffer lines stand between them. Float is stored as a vector parameter with one component,
    // and the number after a matrix name is its row count.
    const ParseResult result = Parse(PassShader(
        "Program \"vp\" { SubProgram {"
        " Vector 0 [_A] Float 1 [_B] MatrixHalf 2 [_M] 3"
        " ConstBuffer \"CB\" 64 Vector 0 [_InCB] 2 Matrix 4 [_MInCB] SetTexture 1 [_T] 2D"
        " SetTexture [_T2] Cube BindCB \"CB\" 1 SetBuffer 3 [_Buf] VectorShort 5 [_S] 4 ScalarBool 6 [_Bool]"
        " Keywords { \"SPOT\" \"POINT\" } Keywords { \"DIRECTIONAL\" }"
        " Bind \"tangent\" TexCoord1 } }"));
    ASSERT_NE(nullptr, result.shader) << result.errors;
    const ParserSubProgram& sub = *OnlyPass(result).programs[1]->subPrograms.at(0);
    ASSERT_EQ(2u, sub.vectorParams.size());
    EXPECT_EQ(1, sub.vectorParams[1].dim);
    ASSERT_EQ(1u, sub.matrixParams.size());
    EXPECT_EQ(kParamHalf, sub.matrixParams[0].type);
    EXPECT_EQ(3, sub.matrixParams[0].rows);
    ASSERT_EQ(1u, sub.constantBuffers.size());
    EXPECT_EQ(3u, sub.constantBuffers[0].vectorParams.size()) << "value parameters after the buffer join it";
    EXPECT_EQ(kParamShort, sub.constantBuffers[0].vectorParams[1].type);
    EXPECT_EQ(1u, sub.constantBuffers[0].matrixParams.size());
    ASSERT_EQ(2u, sub.textureParams.size());
    EXPECT_EQ(1, sub.textureParams[1].index) << "the index is the count of texture parameters before it";
    EXPECT_EQ(4, sub.textureParams[1].dim);
    EXPECT_EQ(1u, sub.bufferParams.size());
    EXPECT_EQ(1, sub.constantBufferBindings.at(0).index);
    EXPECT_EQ(uint64_t(1) << 1, sub.keywords.GetMask()) << "the last keyword list replaces the earlier";
    // The quoted name is the source and the word after it the target: tangent is source 5 and
    // TexCoord1 is target 6.
    EXPECT_EQ(5, sub.channels.sources[6]);
}

TEST(TintforgeParser, ChannelBindingsAreValidated)
{
    struct BindRow
    {
        const char* bindings;
        const char* errors;
        uint32_t targetMask;
    };
    const BindRow rows[] = {
        {"Bind \"vertex\", vertex Bind \"tangent\", texcoord1", "", (1u << 1) | (1u << 6)},
        {"Bind \"vertex\", normal", "error 0: Invalid channel binding (0 to 3)\n", 0},
        {"Bind \"color\", texcoord0", "error 0: Invalid channel binding (2 to 5)\n", 0},
        {"Bind \"bogus\", texcoord0", "error 0: Invalid channel binding (-1 to 5)\n", 0},
        {"Bind \"normal\", ATTR3", "", 1u << 16},
    };
    for (const BindRow& row : rows)
    {
        const ParseResult result = Parse(PassShader(std::string("BindChannels { ") + row.bindings + " }"));
        ASSERT_NE(nullptr, result.shader) << row.bindings;
        EXPECT_EQ(row.errors, result.errors) << row.bindings;
        EXPECT_EQ(row.targetMask, OnlyPass(result).state.channels.targetMask) << row.bindings;
    }

    // Sub-programs bind without the pair rule, but an unknown source is still no channel.
    const ParseResult sub = Parse(PassShader(
        "Program \"vp\" { SubProgram { Bind \"bogus\" TexCoord0 Bind \"vertex\" Normal } }"));
    ASSERT_NE(nullptr, sub.shader);
    EXPECT_EQ("error 0: Invalid channel binding (-1 to 5)\n", sub.errors);
    const ChannelBindings& channels = OnlyPass(sub).programs[1]->subPrograms[0]->channels;
    // Vertex to Normal, refused in the table above, is accepted here and sets target bit 3 and
    // source bit 0. The unknown source has left no bit in either mask.
    EXPECT_EQ(1u << 3, channels.targetMask);
    EXPECT_EQ(1u, channels.sourceMask);

    ChannelBindings direct;
    // Target 0 gets no bit in the target mask, but the source is still marked.
    EXPECT_TRUE(direct.Bind(4, 0, true, nullptr));
    EXPECT_EQ(0u, direct.targetMask);
    EXPECT_EQ(1u << 4, direct.sourceMask);
    ChannelBindings other;
    other.Bind(3, 5, true, nullptr);
    direct.Bind(5, 5, true, nullptr);
    // The merged set wins a target that both have, so source 3 replaces source 5 at target 5. The
    // source mask just gathers bits: source 5 stays marked, and the result is 8 + 16 + 32 = 56.
    direct.Merge(other);
    EXPECT_EQ(3, direct.sources[5]);
    EXPECT_EQ((1u << 3) | (1u << 4) | (1u << 5), direct.sourceMask);
}

TEST(TintforgeParser, NumbersBecomeSaturatedIntegersAndBadIndexesAreRefused)
{
    // Numbers outside the int range are held at its ends instead of wrapping, and a fraction is
    // dropped towards zero, so -3.9 gives -3 and not -4.
    const ParseResult lod = Parse("Shader \"S\" { SubShader { LOD -99999999999999 Pass { } } SubShader { LOD 99999999999999 Pass { GpuProgramID -3.9 } } }");
    ASSERT_NE(nullptr, lod.shader) << lod.errors;
    // 2147483648 does not fit an int, so the smallest value is written as a subtraction.
    EXPECT_EQ(-2147483647 - 1, lod.shader->subShaders[0]->lod);
    EXPECT_EQ(2147483647, lod.shader->subShaders[1]->lod);
    EXPECT_EQ(-3, static_cast<const ParserPass&>(*lod.shader->subShaders[1]->passes[0]).state.gpuProgramID);

    const ParseResult params = Parse(PassShader(
        "Program \"vp\" { SubProgram {\n"
        " Vector -1 [_Neg] 4\n"
        " Vector 0 [_Five] 5\n"
        " Matrix 0 [_Zero] 0\n"
        " SetTexture 0 [_T] 2D -2\n"
        " SetBuffer -1 [_B]\n"
        " Vector 99999999999 [_Big] 4\n"
        " } }"));
    ASSERT_NE(nullptr, params.shader) << params.errors;
    EXPECT_EQ("error 2: Parameter '_Neg' has a negative index (-1); ignored\n"
              "error 3: Parameter '_Five' has 5 components; ignored (1 to 4)\n"
              "error 4: Parameter '_Zero' has 0 rows; ignored (1 to 4)\n"
              "error 5: Parameter '_T' has a negative sampler index (-2); ignored\n"
              "error 6: Parameter '_B' has a negative index (-1); ignored\n",
              params.errors);
    const ParserSubProgram& sub = *OnlyPass(params).programs[1]->subPrograms[0];
    ASSERT_EQ(1u, sub.vectorParams.size());
    EXPECT_EQ(2147483647, sub.vectorParams[0].index);
    EXPECT_TRUE(sub.matrixParams.empty());
    EXPECT_TRUE(sub.textureParams.empty());
    EXPECT_TRUE(sub.bufferParams.empty());
}

TEST(TintforgeParser, TheSixtyFifthKeywordOfASubProgramIsReportedNotFoldedOntoBitZero)
{
    // The keyword map is shared by the process. Emptying it first lets the list below fill exactly
    // the places that the built-in keywords leave free, so that EXTRA is number 65.
    ShaderKeywordMap::Cleanup();
    std::string list;
    for (int i = kBuiltinShaderKeywordCount; i < kMaxShaderKeywords; ++i)
        list += " \"KW" + std::to_string(i) + "\"";
    const ParseResult result = Parse(PassShader(
        "Program \"vp\" { SubProgram {\nKeywords {" + list + " }\nKeywords { \"DIRECTIONAL\" \"EXTRA\" }\n} }"));
    // This comes before the assertions because a failing ASSERT leaves the function at once and
    // would leave the map full for later tests.
    ShaderKeywordMap::Cleanup();
    ASSERT_NE(nullptr, result.shader) << result.errors;
    EXPECT_EQ("error 3: Too many shader keywords: 'EXTRA' ignored (at most 64)\n", result.errors);
    // The second list holds DIRECTIONAL alone, which is bit 1, so the mask is 2. An EXTRA folded
    // onto bit 0 would have made it 3.
    EXPECT_EQ(uint64_t(1) << 1, OnlyPass(result).programs[1]->subPrograms[0]->keywords.GetMask());
}

TEST(TintforgeParser, BadTextGivesExactErrorsAtTheRightLine)
{
    struct BadRow
    {
        const char* source;
        bool tree;
        const char* errors;
    };
    const BadRow rows[] = {
        {"Shader \"S\" {\n SubShader { }\n}", false, "error 2: Parse error: syntax error\n"},
        {"Shader \"S\" { SubShader { Pass {\n BindChannels { }\n } } }", false, "error 2: Parse error: syntax error\n"},
        {"Shader \"S\" { SubShader { Pass { } } }\n}", false, "error 2: Parse error: syntax error\n"},
        {"Shader \"S\" { SubShader { Pass { SetTexture [_T] ZWrite Off } } }", false, "error 1: Parse error: syntax error\n"},
        {"Shader \"S\" { SubShader { Pass { Blend One } } }", false, "error 1: Parse error: syntax error\n"},
        {"Shader \"S\" { SubShader { Pass { ZTest On 1 } } }", false, "error 1: Parse error: syntax error\n"},
        {"Shader \"S\" { SubShader { Pass { SetTexture [_T] { combine lerp(one - texture) } } } }", false,
         "error 1: Parse error: syntax error\n"},
        {"Shader \"S\" { Properties { _T (\"T\", 2D) = \"white\"\n _C (\"C\", Color) = (1,1,1,1) } SubShader { Pass { } } }", false,
         "error 2: Parse error: syntax error\n"},
        {"Shader \"S\" { SubShader { Tags { A = \"b\" } Pass { } } }", false, "error 1: Parse error: syntax error\n"},
        {"Shader \"S\" { SubShader { Tags { A = b \"c\" = \"d\" } Pass { } } }", true, ""},
        {"Shader \"S\" { SubShader { Pass { } } } /* open", true,
         "error 1: Parse error: Block comment not closed (EOF in comment)\n"},
        {"Shader \"S\" { SubShader { Pass { /* open\n", false,
         "error 2: Parse error: Block comment not closed (EOF in comment)\n"
         "error 2: Parse error: syntax error\n"},
        {"Shader \"S\" {\n#error\n SubShader { Pass { } } }", false,
         "error 2: Parse error: #error not terminated\nerror 2: Parse error: syntax error\n"},
        {"Shader \"S\" {\n#error stop here\n SubShader { Pass { } } }", true, "error 2: stop here\n"},
        {"Shader \"S\" { SubShader { Pass { } } } \xC3\xA9 trailing", true, ""},
        {"", false, "error 1: Parse error: syntax error\n"},
        {"Shader", false, "error 1: Parse error: syntax error\n"},
    };
    for (const BadRow& row : rows)
    {
        const ParseResult result = Parse(row.source);
        EXPECT_EQ(row.tree, result.shader != nullptr) << row.source;
        EXPECT_EQ(row.errors, result.errors) << row.source;
    }
}

TEST(TintforgeParser, DeepNestingEndsInMemoryExhaustedWithoutLeaks)
{
    // None of the 5000 blocks is closed. The expected message is about memory and not syntax, so
    // the parser has to hit its depth limit before it meets the end of the text.
    std::string source = "Shader \"Deep\" {\n";
    for (int i = 0; i < 5000; ++i)
        source += "Category { ZWrite Off ";
    const ParseResult result = Parse(source);
    EXPECT_EQ(nullptr, result.shader);
    EXPECT_NE(std::string::npos, result.errors.find("Parse error: memory exhausted")) << result.errors.substr(0, 200);
    // One line feed means one message: no syntax error may follow for the rest of the text.
    EXPECT_EQ(1u, std::count(result.errors.begin(), result.errors.end(), '\n'));

    // The parser is usable again at once.
    const ParseResult next = Parse(PassShader("ZWrite Off"));
    EXPECT_NE(nullptr, next.shader);
}

TEST(TintforgeParser, ManyStringTokensOutgrowTheArenaWithoutLeaks)
{
    // The 4000 short strings press on the number of tokens, and the one of 50000 characters on the
    // size of a single token. The five braces at the end close SubProgram, Program, Pass,
    // SubShader and Shader.
    std::string source = "Shader \"Big\" { SubShader { Pass { Program \"vp\" { SubProgram { Keywords {";
    for (int i = 0; i < 4000; ++i)
        source += " \"SPOT\"";
    source += " } \"" + std::string(50000, 'x') + "\" } } } } }";
    const ParseResult result = Parse(source);
    ASSERT_NE(nullptr, result.shader) << result.errors;
    EXPECT_EQ(50000u, OnlyPass(result).programs[1]->subPrograms[0]->text.size());
    const std::string text = ParseTreeToText(*result.shader).c_str();
    EXPECT_NE(std::string::npos, text.find("text \"" + std::string(50000, 'x') + "\"")) << "printed whole";

    // The same with a syntax error at the very end: everything taken so far is released.
    const ParseResult broken = Parse(source.substr(0, source.size() - 2) + "x }");
    EXPECT_EQ(nullptr, broken.shader);
}

// Runs the built command-line tool as a separate process and compares its standard output, byte
// for byte, with a stored file. A wanted change of the output therefore means updating that file
// as well, and the tool has to be built before this test runs.
TEST(KyrelShaderTool, GoldenTextOfEveryConstructAndOfABrokenShader)
{
    struct ToolRow
    {
        const char* verb;
        const char* fixture;
        const char* arguments;
        const char* golden;
        int exitCode;
    };
    const ToolRow rows[] = {
        {"parse", "fixtures/AllConstructs.shader", " --platform 8", "fixtures/AllConstructs.txt", 0},
        {"parse", "fixtures/Broken.shader", "", "fixtures/Broken.txt", 1},
        // The runtime shader as the null device builds it without fixed-function passes, with
        // the build's console lines.
        {"build", "fixtures/Runtime.shader", " --no-fixed-function", "fixtures/Runtime.txt", 0},
    };
    for (const ToolRow& row : rows)
    {
        const std::string command = std::string(BuildFolder()) + "/kyrel-shader " + row.verb + " " + SourcePath(row.fixture) + row.arguments;
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(nullptr, pipe);
        std::string output;
        char buffer[4096];
        size_t n;
        // fread returns 0 at the end of the output. The loop reads that far before pclose, as
        // closing the pipe earlier could cut off a tool that is still writing.
        while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            output.append(buffer, n);
        const int status = pclose(pipe);
        // The exit code has a meaning just for a process that ended normally, so this is checked
        // before WEXITSTATUS is used.
        ASSERT_TRUE(WIFEXITED(status)) << command;
        EXPECT_EQ(row.exitCode, WEXITSTATUS(status)) << command;
        const std::string golden = ReadFile(SourcePath(row.golden));
        // A missing golden file reads as an empty string, which would match a tool that printed
        // nothing.
        ASSERT_FALSE(golden.empty()) << row.golden;
        EXPECT_EQ(golden, output) << command;
    }
}
