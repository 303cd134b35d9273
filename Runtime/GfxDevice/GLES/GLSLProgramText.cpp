/*
 * Turns one GLSL text holding both stages into separate vertex and fragment sources, and splices
 * fog into such a pair, all by plain text search without parsing GLSL. Splitting cuts out the
 * VERTEX block, then takes the FRAGMENT block from what is left, and puts the shared text in front
 * of each. Fog patching edits both sources in place: declarations go behind the preamble, the fog
 * factor is computed after the position statement, and the fragment output is redirected into a
 * temporary that is blended at the end of main.
 */
#include "Runtime/GfxDevice/GLES/GLSLProgramText.h"
#include <cstring>

// Tracks a nesting depth that starts at 1 for the marker itself; the block ends at the "#endif"
// that brings it to 0. Without a marker or a matching "#endif", *remainder keeps its old value.
// remainder must not point at text, because it is assigned before the block is cut out of text.
std::string ExtractShaderBlock(const char* tag, const std::string& text, std::string* remainder)
{
    const std::string marker = std::string("#ifdef ") + tag;
    const size_t markerStart = text.find(marker);
    if (markerStart == std::string::npos)
        return std::string();
    const size_t blockStart = markerStart + marker.size();
    size_t position = blockStart;
    int depth = 1;
    while (true)
    {
        const size_t endif = text.find("#endif", position);
        if (endif == std::string::npos)
            return std::string();
        // "#if" also matches "#ifdef" and "#ifndef" but never the inside of "#endif". In "#ifdef
        // VERTEX a #if X b #endif c #endif" the depth runs 1, 2, 1, 0, and the inner pair stays in
        // the block.
        const size_t nestedIf = text.find("#if", position);
        if (nestedIf != std::string::npos && nestedIf < endif)
        {
            depth++;
            position = nestedIf + 1;
            continue;
        }
        depth--;
        position = endif + 1;
        if (depth > 0)
            continue;
        if (remainder != nullptr)
        {
            // The directive and the one character after it (normally the line break) go;
            // a directive at the very end leaves nothing behind it.
            const size_t after = endif + 7;
            *remainder = text.substr(0, markerStart) + (after < text.size() ? text.substr(after) : std::string());
        }
        return text.substr(blockStart, endif - blockStart);
    }
}

void SplitGLSLProgramText(const std::string& text, std::string& vertexText, std::string& fragmentText)
{
    // remainder, and common below, start as copies because extraction leaves them alone when a
    // block is missing; a text with no blocks gives two equal sources.
    std::string remainder = text;
    const std::string vertexBlock = ExtractShaderBlock("VERTEX", text, &remainder);
    std::string common = remainder;
    const std::string fragmentBlock = ExtractShaderBlock("FRAGMENT", remainder, &common);
    // The shared text leads wherever it stood in the original, so a "#version" line at its head
    // stays first in both sources.
    vertexText = common + vertexBlock;
    fragmentText = common + fragmentBlock;
}

namespace
{
bool IsShaderSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
} // namespace

size_t SkipShaderPreamble(const std::string& text, size_t start)
{
    size_t p = start;
    while (p < text.size())
    {
        if (IsShaderSpace(text[p]))
            p++;
        else if (text[p] == '#')
        {
            // The skip stops on the line break itself, which the next pass takes as white space.
            const size_t lineEnd = text.find('\n', p);
            p = lineEnd == std::string::npos ? text.size() : lineEnd;
        }
        else
            break;
    }
    return p;
}

int ParseShaderVersion(const std::string& text)
{
    size_t p = 0;
    while (p < text.size() && IsShaderSpace(text[p]))
        p++;
    if (p >= text.size() || text[p] != '#')
        return 0;
    p++;
    while (p < text.size() && IsShaderSpace(text[p]))
        p++;
    if (text.compare(p, 7, "version") != 0)
        return 0;
    p += 7;
    while (p < text.size() && IsShaderSpace(text[p]))
        p++;
    int number = 0;
    // The bound is tested before each digit, so the number stays below 1000000 and a long run of
    // digits cannot overflow.
    while (p < text.size() && text[p] >= '0' && text[p] <= '9' && number < 100000)
        number = number * 10 + (text[p++] - '0');
    return number;
}

// Without a semicolon the position only moves over line breaks. It may have moved even when the
// answer is false.
bool AdvancePastStatement(const std::string& text, size_t& position)
{
    const size_t semicolon = text.find(';', position);
    if (semicolon != std::string::npos)
        position = semicolon + 1;
    while (position < text.size() && (text[position] == '\n' || text[position] == '\r'))
        position++;
    return position < text.size();
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to, size_t start)
{
    if (from.empty())
        return;
    size_t p = start;
    while ((p = text.find(from, p)) != std::string::npos)
    {
        text.replace(p, from.size(), to);
        // Going on behind the inserted text keeps the loop finite even when `to` contains `from`.
        p += to.size();
    }
}

bool HasRoomForFogVaryings(const std::string& vertexText, int maxVaryingVectors)
{
    int count = 0;
    for (size_t p = vertexText.find("varying "); p != std::string::npos; p = vertexText.find("varying ", p + 1))
        count++;
    // Counts occurrences of the word in the text: with 6 of them the limit must be at least 8.
    return maxVaryingVectors >= count + 2;
}

namespace
{
// Indexed by varying count, then by syntax. With one varying the fragment stage reads the fog
// colour; with two only the vertex stage does, so the uniform is declared there.
const char* const kFogVertexDeclarations[2][2] = {
    // one varying: old, new
    {"uniform highp vec4 _kyrel_FogParams;\nvarying lowp float _kyrel_FogVar;\n",
     "uniform highp vec4 _kyrel_FogParams;\nout lowp float _kyrel_FogVar;\n"},
    // two varyings: old, new
    {"uniform highp vec4 _kyrel_FogParams;\nuniform lowp vec4 _kyrel_FogColor;\nvarying lowp vec4 _kyrel_FogColorPreMul;\nvarying lowp vec4 _kyrel_FogVar;\n",
     "uniform highp vec4 _kyrel_FogParams;\nuniform lowp vec4 _kyrel_FogColor;\nout lowp vec4 _kyrel_FogColorPreMul;\nout lowp vec4 _kyrel_FogVar;\n"},
};
const char* const kFogFragmentDeclarations[2][2] = {
    {"uniform lowp vec4 _kyrel_FogColor;\nvarying lowp float _kyrel_FogVar;\n",
     "uniform lowp vec4 _kyrel_FogColor;\nin lowp float _kyrel_FogVar;\n"},
    {"varying lowp vec4 _kyrel_FogColorPreMul;\nvarying lowp vec4 _kyrel_FogVar;\n",
     "in lowp vec4 _kyrel_FogColorPreMul;\nin lowp vec4 _kyrel_FogVar;\n"},
};
// Vertex fog code by mode 1..3, one varying then two.
const char* const kFogVertexCode[3][2] = {
    {"  _kyrel_FogVar = clamp (_kyrel_FogParams.z * gl_Position.z + _kyrel_FogParams.w, 0.0, 1.0);\n",
     "  _kyrel_FogVar = vec4(clamp (_kyrel_FogParams.z * gl_Position.z + _kyrel_FogParams.w, 0.0, 1.0)); _kyrel_FogVar.a = 1.0;\n"
     "  _kyrel_FogColorPreMul = _kyrel_FogColor * (vec4(1.0)-_kyrel_FogVar);\n"},
    {"  float _patchFog = _kyrel_FogParams.y * gl_Position.z;\n  _kyrel_FogVar = clamp (exp2(-_patchFog), 0.0, 1.0);\n",
     "  float _patchFog = _kyrel_FogParams.y * gl_Position.z;\n"
     "  _kyrel_FogVar = vec4(clamp (exp2(-_patchFog), 0.0, 1.0)); _kyrel_FogVar.a = 1.0;\n"
     "  _kyrel_FogColorPreMul = _kyrel_FogColor * (vec4(1.0)-_kyrel_FogVar);\n"},
    {"  float _patchFog = _kyrel_FogParams.x * gl_Position.z;\n  _patchFog = _patchFog * _patchFog;\n"
     "  _kyrel_FogVar = clamp (exp2(-_patchFog), 0.0, 1.0);\n",
     "  float _patchFog = _kyrel_FogParams.x * gl_Position.z;\n  _patchFog = _patchFog * _patchFog;\n"
     "  _kyrel_FogVar = vec4(clamp (exp2(-_patchFog), 0.0, 1.0)); _kyrel_FogVar.a = 1.0;\n"
     "  _kyrel_FogColorPreMul = _kyrel_FogColor * (vec4(1.0)-_kyrel_FogVar);\n"},
};
// Searched in this order, and the first name present is the one redirected.
const char* const kFogOutputNames[] = {"gl_FragData[0]", "gl_FragColor", "_glesFragData[0]", "_glesFragColor"};
} // namespace

bool PatchGLSLFog(std::string& vertexText, std::string& fragmentText, int fogMode, bool twoVaryings)
{
    // Declarations go behind the leading directives because "#version" must precede other code.
    const size_t vertexStart = SkipShaderPreamble(vertexText, 0);
    const size_t fragmentStart = SkipShaderPreamble(fragmentText, 0);
    const int version = ParseShaderVersion(twoVaryings ? vertexText : fragmentText);
    // One text's version picks the syntax for both stages: 300 gives in/out, while 100 or no
    // directive gives varying.
    const int isNew = version >= 150 ? 1 : 0;
    const int two = twoVaryings ? 1 : 0;
    vertexText.insert(vertexStart, kFogVertexDeclarations[two][isNew]);
    fragmentText.insert(fragmentStart, kFogFragmentDeclarations[two][isNew]);

    // The fog code reads gl_Position.z, so it has to follow the first statement that mentions
    // gl_Position.
    size_t position = vertexText.find("gl_Position");
    if (position == std::string::npos || !AdvancePastStatement(vertexText, position))
        return false;
    if (fogMode >= 1 && fogMode <= 3)
        vertexText.insert(position, kFogVertexCode[fogMode - 1][two]);

    const char* output = nullptr;
    for (const char* name : kFogOutputNames)
        if (fragmentText.find(name) != std::string::npos)
        {
            output = name;
            break;
        }
    if (output == nullptr)
        return false;

    const size_t main = fragmentText.find("main");
    if (main == std::string::npos)
        return false;
    const size_t brace = fragmentText.find('{', main);
    if (brace == std::string::npos)
        return false;
    fragmentText.insert(brace + 1, "\nlowp vec4 _patchFragColor;\n");
    // Starting behind main's brace leaves a declaration of the output in front of main under its
    // own name.
    ReplaceAll(fragmentText, output, "_patchFragColor", brace + 1);

    // The last brace of the text is taken as main's, so main must be the last braced block.
    const size_t last = fragmentText.rfind('}');
    if (last == std::string::npos || last <= brace)
        return false;
    // A factor of 0.25 keeps a quarter of the shader's colour and adds three quarters of the fog
    // colour in either form. Alpha passes through: the two-varying code sets the factor's alpha to
    // 1, which makes the premultiplied alpha 0.
    std::string tail;
    if (twoVaryings)
        tail = std::string("\n  ") + output + " = _patchFragColor * _kyrel_FogVar + _kyrel_FogColorPreMul;\n";
    else
        tail = std::string("\n  _patchFragColor.rgb = mix (_kyrel_FogColor.rgb, _patchFragColor.rgb, _kyrel_FogVar); ") + output +
               " = _patchFragColor;\n";
    // Right before the closing brace: the last statement may end directly against it (";}").
    fragmentText.insert(last, tail);
    return true;
}
