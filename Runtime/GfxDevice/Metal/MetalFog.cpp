/*
 * Adds distance fog to generated Metal source by inserting text at fixed anchor strings. The
 * vertex patch computes a fog factor into a new fogVar output, and the fragment patch blends the
 * fog colour with the shaded colour by that factor. Both declare the varying through
 * InsertMetalFogVarying, so the two stages agree on its name and type, and a program needs both
 * patches to be fogged.
 */
#include "Runtime/GfxDevice/Metal/MetalFog.h"

namespace
{
bool InsertBeforeText(std::string& text, const char* anchor, const std::string& insertion)
{
    const size_t at = text.find(anchor);
    if (at == std::string::npos)
        return false;
    text.insert(at, insertion);
    return true;
}

// Matched character for character; the fog argument goes in front of it, which is why the inserted
// text ends in a comma.
const char* const kUniformArgument = "constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]]";
} // namespace

bool InsertMetalFogVarying(std::string& source, bool vertex)
{
    const char* opening = vertex ? "struct xlatMtlShaderOutput {" : "struct xlatMtlShaderInput {";
    const size_t start = source.find(opening);
    if (start == std::string::npos)
        return false;
    // Searching from the opening finds the end of this struct rather than that of an earlier one.
    const size_t end = source.find("};", start);
    if (end == std::string::npos)
        return false;
    source.insert(end, "  half fogVar;\n");
    return true;
}

bool PatchMetalVertexFog(std::string& source, int fogMode)
{
    std::string text = source;
    if (!InsertBeforeText(text, "vertex xlatMtlShaderOutput", "struct metalFogStruct { float4 fogParams; };\n"))
        return false;
    if (!InsertBeforeText(text, kUniformArgument, "constant metalFogStruct& _mtl_fog [[buffer(6)]], "))
        return false;
    if (!InsertMetalFogVarying(text, true))
        return false;
    if (text.find("float4 gl_Position [[position]]") == std::string::npos)
        return false;
    const char* code = "";
    // fogVar is 1 for no fog and 0 for full fog. With a scaled depth of 2, mode 2 gives exp2(-2) =
    // 0.25, while mode 3 squares it first and gives exp2(-4) = 0.0625.
    switch (fogMode)
    {
    case 1: code = "  _mtl_o.fogVar = saturate (_mtl_fog.fogParams.z * _mtl_o.gl_Position.z + _mtl_fog.fogParams.w);\n"; break;
    case 2: code = "  float _patchFog = _mtl_fog.fogParams.y * _mtl_o.gl_Position.z;\n  _mtl_o.fogVar = saturate (exp2(-_patchFog));\n"; break;
    case 3:
        code = "  float _patchFog = _mtl_fog.fogParams.x * _mtl_o.gl_Position.z;\n  _patchFog = _patchFog * _patchFog;\n"
               "  _mtl_o.fogVar = saturate (exp2(-_patchFog));\n";
        break;
    default: break;
    }
    if (!InsertBeforeText(text, "return _mtl_o;", code))
        return false;
    source.swap(text);
    return true;
}

bool PatchMetalFragmentFog(std::string& source)
{
    std::string text = source;
    if (!InsertBeforeText(text, "fragment xlatMtlShaderOutput", "struct metalFogStruct { half4 fogColor; };\n"))
        return false;
    if (!InsertBeforeText(text, kUniformArgument, "constant metalFogStruct& _mtl_fog [[buffer(1)]], "))
        return false;
    if (!InsertMetalFogVarying(text, false))
        return false;
    if (text.find("half4 _glesFragData_0 [[color(0)]]") == std::string::npos)
        return false;
    if (!InsertBeforeText(text, "return _mtl_o;",
                          "  _mtl_o._glesFragData_0.rgb = mix (_mtl_fog.fogColor.rgb, _mtl_o._glesFragData_0.rgb, _mtl_i.fogVar);\n"))
        return false;
    source.swap(text);
    return true;
}
