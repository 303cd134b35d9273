// The shader language's lexer: tokens, values, lexical states and line counts as tables, the
// comment and directive rules, and scanner faults that must never end the process.
#include <gtest/gtest.h>
#include <climits>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Shaders/Language/Lexer.h"
#include "Runtime/Shaders/Language/Parser.h"
#include "Runtime/Shaders/ShaderErrors.h"

using namespace Tintforge;

namespace
{
// Gives the label used in the expected token strings, or null for a kind it does not know.
// Describe relies on that null to go on to plain characters, so a new token kind needs a case here
// to be readable in the tables.
const char* KindName(int kind)
{
    switch (kind)
    {
        case kTokShader: return "SHADER";
        case kTokPass: return "PASS";
        case kTokZTest: return "ZTEST";
        case kTokAlphaTest: return "ALPHATEST";
        case kTokBlend: return "BLEND";
        case kTokColorMask: return "COLORMASK";
        case kTokCombine: return "COMBINE";
        case kTokOne: return "ONE";
        case kTokSetTexture: return "SETTEXTURE";
        case kTokTexGen: return "TEXGEN";
        case kTokColor: return "COLOR";
        case kTokEmission: return "EMISSION";
        case kTokRange: return "RANGE";
        case kTokColorMaterial: return "COLORMATERIAL";
        case kTokBind: return "BIND";
        case kTokFog: return "FOG";
        case kTokMode: return "MODE";
        case kTokDensity: return "DENSITY";
        case kTokOn: return "ON";
        case kTokOff: return "OFF";
        case kTokStencil: return "STENCIL";
        case kTokRef: return "REF";
        case kTokComp: return "COMP";
        case kTokStencilPass: return "STENCIL_PASS";
        case kTokZFailBack: return "ZFAILBACK";
        case kTokFloat: return "FLOAT";
        case kTokMatrix: return "MATRIX";
        case kTokLerp: return "LERP";
        case kTokID: return "ID";
        case kTokString: return "STRING";
        case kTokVarRef: return "VARREF";
        case kTokNumber: return "NUMBER";
        case kTokCullMode: return "CULL_MODE";
        case kTokBlendFactor: return "BLEND_FACTOR";
        case kTokBlendOpValue: return "BLEND_OP";
        case kTokCompareFunc: return "COMPARE_FUNC";
        case kTokTexGenMode: return "TEXGEN_MODE";
        case kTokColorMaskValue: return "COLOR_MASK";
        case kTokChannel: return "CHANNEL";
        case kTokFogMode: return "FOG_MODE";
        case kTokCombineSource: return "COMBINE_SOURCE";
        case kTokTextureDimension: return "TEXTURE_DIMENSION";
        case kTokColorMaterialMode: return "COLOR_MATERIAL_MODE";
        case kTokStencilOp: return "STENCIL_OP";
        default: return nullptr;
    }
}

// Turns one token into the text the tables expect and takes over the token's string. For the three
// kinds that carry text it copies the string and then frees it, so a token may be described once
// and its string not used afterwards.
std::string Describe(int kind, const TokenValue& value)
{
    char buffer[64];
    if (kind == kTokID || kind == kTokString || kind == kTokVarRef)
    {
        std::string text = std::string(KindName(kind)) + "=" + value.stringValue;
        LexFreeString(value.stringValue);
        return text;
    }
    if (kind == kTokNumber)
    {
        snprintf(buffer, sizeof(buffer), "NUMBER=%g", value.floatValue);
        return buffer;
    }
    // Kinds with a value are recognised by their place in the enumeration, so they must stay
    // between the cull mode and the stencil operation. One declared outside that run would print
    // without its value.
    if (kind >= kTokCullMode && kind <= kTokStencilOp && kind != kTokNumber)
    {
        snprintf(buffer, sizeof(buffer), "%s=%d", KindName(kind), value.intValue);
        return buffer;
    }
    if (const char* name = KindName(kind))
        return name;
    if (kind > 0 && kind < 128)
        return std::string("'") + char(kind) + "'";
    snprintf(buffer, sizeof(buffer), "kind%d", kind);
    return buffer;
}

struct LexResult
{
    std::string tokens; // space-separated descriptions
    int line;           // the current line after the last token
    int state;          // the lexical state after the last token
    int endKind;        // the kind that ended the stream (0, or a negative character)
};

// Scans a whole text and joins its tokens with single spaces. The scanner keeps its state outside
// this function, so one scan must be finished before the next begins. Pass an error set to see
// what the scanner reports.
LexResult Lex(const std::string& text, ShaderErrors* errors = nullptr)
{
    SetParseErrors(errors);
    LexBegin(text.data(), text.size());
    LexResult result;
    for (;;)
    {
        const int kind = LexNextToken();
        // Zero marks the end of the text. A byte from 128 up outside a string arrives as a
        // negative number and stops the loop too, so the rest of the text yields no tokens.
        if (kind <= 0)
        {
            result.endKind = kind;
            break;
        }
        if (!result.tokens.empty())
            result.tokens += ' ';
        result.tokens += Describe(kind, LexTokenValue());
    }
    // Line and state are read before LexEnd closes the scan they describe.
    result.line = LexCurrentLine();
    result.state = LexCurrentState();
    LexEnd();
    // The error set may live on the caller's stack; dropping the pointer keeps a later scan from
    // writing to one that is gone.
    SetParseErrors(nullptr);
    return result;
}

// Writes one line per message, such as "warning 2: low precision", so a single string comparison
// covers number, order, line and severity.
std::string ErrorLines(const ShaderErrors& errors)
{
    std::string text;
    for (const ShaderError& e : errors.GetErrors())
        text += std::string(e.warning ? "warning " : "error ") + std::to_string(e.line) + ": " + e.message.c_str() + "\n";
    return text;
}

struct TokenRow
{
    const char* input;
    const char* tokens;
    int stateAfter;
};
} // namespace

TEST(TintforgeLexer, TokensValuesAndStatesPerLexicalState)
{
    // The rows show where a token ends as much as what it is. In "1e5" the number stops at 1 and
    // "e5" becomes an identifier; a minus sign joins its number, but a plus sign is a token of its
    // own. A bracketed name keeps a trailing blank as part of its text, while a leading blank
    // breaks it into '[', name and ']'. The state matters because a word can change kind with it:
    // Color is a keyword in a fog block and an identifier in a texture stage.
    const TokenRow rows[] = {
        // Initial: keywords in any case, identifiers, numbers, references, characters
        {"shader SHADER ShAdEr Shaders Colorful", "SHADER SHADER SHADER ID=Shaders ID=Colorful", kLexInitial},
        {"-.5 +1 1e5 3. -2", "NUMBER=-0.5 '+' NUMBER=1 NUMBER=1 ID=e5 NUMBER=3 NUMBER=-2", kLexInitial},
        {"[_Color] [_Color ] [ _Color]", "VARREF=_Color VARREF=_Color  '[' ID=_Color ']'", kLexInitial},
        {"[] [9] [a-b] [#x(1,2).y]", "'[' ']' '[' NUMBER=9 ']' '[' ID=a '-' ID=b ']' VARREF=#x(1,2).y", kLexInitial},
        {"Blend One ConstantColor OneMinusConstantAlpha", "BLEND BLEND_FACTOR=1 BLEND_FACTOR=1 BLEND_FACTOR=0", kLexInitial},
        {"On True off FALSE Front back LogicalOrInverted", "ON ON OFF OFF CULL_MODE=1 CULL_MODE=2 BLEND_OP=20", kLexInitial},
        {"#lines #line1x", "ID=#lines ID=#line1x", kLexInitial},
        {"\"a\nb\" =", "STRING=a\nb '='", kLexInitial},
        {"Float Int Range Matrix", "FLOAT FLOAT RANGE MATRIX", kLexInitial},
        {"2D", "TEXTURE_DIMENSION=2", kLexTextureStage},
        // TextureStage: combiner words; general keywords are identifiers there
        {"SetTexture [_T] { combine Previous Alpha * one - texture alpha Color Range",
         "SETTEXTURE VARREF=_T '{' COMBINE COMBINE_SOURCE=4 '*' ONE '-' COMBINE_SOURCE=5 ID=Color ID=Range", kLexTextureStage},
        {"SetTexture Previous  Alpha Primary\tAlpha lerp }", "SETTEXTURE COMBINE_SOURCE=0 ID=Alpha COMBINE_SOURCE=3 ID=Alpha LERP '}'", kLexInitial},
        {"Cube TexGen CubeNormal", "TEXTURE_DIMENSION=4 TEXGEN TEXGEN_MODE=5", kLexTextureStage},
        // FogBlock
        {"Fog { Mode Exp2 Color Range Off Global Density 2D }",
         "FOG '{' MODE FOG_MODE=3 COLOR RANGE FOG_MODE=0 FOG_MODE=-1 DENSITY NUMBER=2 ID=D '}'", kLexInitial},
        {"Fog { Exp", "FOG '{' FOG_MODE=2", kLexFogBlock},
        // ColorMaterialMode: everything up to the mode word is skipped
        {"ColorMaterial x [y] 1 \n\n AmbientAndDiffuse Emission", "COLORMATERIAL COLOR_MATERIAL_MODE=2 EMISSION", kLexInitial},
        // StencilBlock
        {"Stencil { Ref 2 Comp Equal Pass Replace ZFailBack DecrWrap Zero }",
         "STENCIL '{' REF NUMBER=2 COMP COMPARE_FUNC=3 STENCIL_PASS STENCIL_OP=2 ZFAILBACK STENCIL_OP=7 STENCIL_OP=1 '}'", kLexInitial},
        // ChannelName: "Color" is the channel
        {"Bind \"c\", Color", "BIND STRING=c ',' CHANNEL=2", kLexInitial},
        {"Bind TexCoord7 Bind ATTR15 Bind attr0 Bind texcoord", "BIND CHANNEL=12 BIND CHANNEL=28 BIND CHANNEL=13 BIND CHANNEL=4", kLexInitial},
        // CompareFunction: a reference does not leave the state
        {"ZTest [_Z]", "ZTEST VARREF=_Z", kLexCompareFunction},
        {"ZTest [_Z] Always", "ZTEST VARREF=_Z COMPARE_FUNC=8", kLexInitial},
        {"AlphaTest GEqual", "ALPHATEST COMPARE_FUNC=7", kLexInitial},
        // ColorMaskValue: a mask run beats a number of the same length
        {"ColorMask [_M] 0", "COLORMASK VARREF=_M COLOR_MASK=0", kLexInitial},
        {"ColorMask rgba ColorMask RGB ColorMask A", "COLORMASK COLOR_MASK=15 COLORMASK COLOR_MASK=14 COLORMASK COLOR_MASK=1", kLexInitial},
        {"ColorMask 01", "COLORMASK NUMBER=1", kLexColorMaskValue}, // the longer number wins
    };
    for (const TokenRow& row : rows)
    {
        // Each scan starts in the initial state, even after a row such as "Fog { Exp" that ends
        // inside a block, so the rows do not depend on their order.
        const LexResult result = Lex(row.input);
        EXPECT_EQ(row.tokens, result.tokens) << row.input;
        EXPECT_EQ(row.stateAfter, result.state) << row.input;
        // Zero shows that the scan reached the end of the text and did not stop at a high byte.
        EXPECT_EQ(0, result.endKind) << row.input;
    }
}

TEST(TintforgeLexer, LineCountsPerRule)
{
    struct LineRow
    {
        const char* input;
        int line;
    };
    const LineRow rows[] = {
        {"a\r\nb\n\rc\rd\ne", 5},
        {"a\n\r\nb", 3},
        {"\"x\ny\r\nz\" w", 3},                // only line feeds inside a string count
        {"// c\nx", 2},
        {"/* a\n b\r\n c\r\r */ x", 5},
        {"/* a /* b */ c */ x", 1},
        {"/* a /\n */ x", 2},                    // line ends after "/" or a run of "*" count too
        {"/**\n *\r\n **/ x", 3},
        {"/* \r*/ x", 2},                         // CR alone ends a line; the "*" after it is seen
        {"#warning a\nx", 2},                     // the line end after a message counts
        {"#warning a\r\nx", 2},
        {"#error e\r\rx", 3},
        {"x\n#line 40\ny", 40},
        {"#line 4 0 7\nx", 407},                 // blanks between digits are skipped
        {"#line\nx", 0},
        {"x\n#line 7", 7},                       // ended by the end of the text
        {"#line 99999999999999999999\nx", INT_MAX}, // saturates rather than wraps
        {"ColorMaterial \n\n\n Emission x", 1},  // skipped line ends are not counted
        {"Fog { \n } \n Stencil { \n } \n SetTexture \n }", 6},
    };
    for (const LineRow& row : rows)
        EXPECT_EQ(row.line, Lex(row.input).line) << row.input;
}

TEST(TintforgeLexer, HighBytesEndTheStreamOutsideStrings)
{
    const LexResult outside = Lex("Shader \xC3\xA9 Pass");
    EXPECT_EQ("SHADER", outside.tokens);
    // 0xC3 is 195, which a signed char holds as 195 - 256 = -61. The cast makes the expected value
    // the same whether plain char is signed or not.
    EXPECT_EQ(int((signed char)0xC3), outside.endKind);

    // Between quotes the same bytes are kept as text and the scan goes on to Pass.
    const LexResult inside = Lex("\"caf\xC3\xA9\" Pass");
    EXPECT_EQ("STRING=caf\xC3\xA9 PASS", inside.tokens);
}

TEST(TintforgeLexer, CommentsAndDirectivesReportIntoTheErrorSet)
{
    struct DirectiveRow
    {
        const char* input;
        const char* tokens;
        const char* errors;
    };
    const DirectiveRow rows[] = {
        {"Pass /* x", "PASS", "error 1: Parse error: Block comment not closed (EOF in comment)\n"},
        {"Pass /* a /* b */ Pass", "PASS", "error 1: Parse error: Block comment not closed (EOF in comment)\n"},
        {"Pass /* a /* b */ c */ Pass", "PASS PASS", ""},
        {"Pass /* a */*/ Pass", "PASS '*' '/' PASS", ""},
        {"x\n#warning low precision\nPass", "ID=x PASS", "warning 2: low precision\n"},
        {"#WARNING   spaced  text \r\nPass", "PASS", "warning 1: spaced  text \n"},
        {"#error bad thing\nPass", "PASS", "error 1: bad thing\n"},
        {"Pass #error\nPass", "PASS", "error 1: Parse error: #error not terminated\n"},
        {"Pass #error at the end", "PASS", "error 1: Parse error: #error not terminated\n"},
        {"Pass #warning", "PASS", "error 1: Parse error: #warning not terminated\n"},
    };
    for (const DirectiveRow& row : rows)
    {
        // Each row gets its own set so that messages do not pile up. The scan has to come before
        // ErrorLines, since it fills the set.
        ShaderErrors errors;
        EXPECT_EQ(row.tokens, Lex(row.input, &errors).tokens) << row.input;
        EXPECT_EQ(row.errors, ErrorLines(errors)) << row.input;
    }
}

TEST(TintforgeLexer, TextBeyondTheScannersSizeIsRefusedBeforeItIsRead)
{
    ShaderErrors errors;
    const char text[] = "Shader";
    // The stated length is 4294967296 bytes while the array holds 7, so the refusal has to come
    // from the length alone, before the text is touched. The shift needs a 64-bit size_t.
    ParserShaderPtr shader(ParseShaderSource(text, size_t(1) << 32, 0, errors));
    EXPECT_EQ(nullptr, shader);
    EXPECT_EQ("error 1: Parse error: input too large\n", ErrorLines(errors));
}

TEST(TintforgeLexer, ScannerAllocationFaultIsAParseErrorAndTheNextScanWorks)
{
    struct FaultRow
    {
        int failingAllocation;
        const char* message;
    };
    // The number says which allocation fails, counted from the arming call, and the message names
    // the scanner function that asked for it.
    const FaultRow rows[] = {
        {1, "error 1: Parse error: out of dynamic memory in yy_scan_buffer()\n"},
        {2, "error 1: Parse error: out of dynamic memory in yyensure_buffer_stack()\n"},
    };
    const char* source = "Shader \"S\" { SubShader { Pass { } } }";
    for (const FaultRow& row : rows)
    {
        ShaderErrors errors;
        LexFailAllocationAfter(row.failingAllocation);
        ParserShaderPtr failed(ParseShaderSource(source, strlen(source), 0, errors));
        // Zero switches the fault off again, so that it cannot strike the second parse.
        LexFailAllocationAfter(0);
        EXPECT_EQ(nullptr, failed);
        EXPECT_EQ(row.message, ErrorLines(errors));

        // The same text must now parse without a message, which shows that the failed scan left
        // the shared scanner usable.
        ShaderErrors clean;
        ParserShaderPtr shader(ParseShaderSource(source, strlen(source), 0, clean));
        ASSERT_NE(nullptr, shader);
        EXPECT_TRUE(clean.IsEmpty());
        EXPECT_EQ("S", shader->name);
    }
}
