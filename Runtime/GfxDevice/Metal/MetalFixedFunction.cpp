/*
 * Turns the device's lighting, texture-unit, fog and alpha-test state into Metal shader source and
 * keeps the compiled programs for reuse. ChooseFixedFunctionPrograms drives it: it packs the state
 * into a FixedFunctionKey, looks that up in separate vertex and fragment maps, generates and
 * compiles what is missing, makes the pair active and writes the uniform vectors into the constant
 * ring. The generators see nothing but the key, so any state that changes the source text has to
 * be in it. Byte offsets are agreed by hand between the layouts, the generated uniform structs and
 * the copies at the end, so a change to one needs the others.
 */
#include "Runtime/GfxDevice/Metal/MetalFixedFunction.h"
#include <cstring>
#include <map>
#include <memory>
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
// One cache entry. It is stored even when generation fails, so a later lookup finds the failure
// instead of compiling again.
struct GeneratedProgram
{
    FixedFunctionKey key;
    std::unique_ptr<GpuProgramMetal> program; // null: generation failed, not tried again
    // Set at the first skipped draw, so the error is logged once per entry and not once per draw.
    bool reported = false;
};

// The two maps order the same key type differently, so one state can hit in one map and miss in
// the other. The maps own the programs; the device is handed raw pointers to them.
std::map<FixedFunctionKey, GeneratedProgram, FixedFunctionVertexKeyLess>* s_VertexPrograms = nullptr;
std::map<FixedFunctionKey, GeneratedProgram, FixedFunctionFragmentKeyLess>* s_FragmentPrograms = nullptr;
GpuProgramParameters* s_VertexLayout = nullptr;
GpuProgramParameters* s_FragmentLayout = nullptr;

// Has to run before any lookup, because ClearMetalFixedFunctionPrograms leaves both pointers null.
void EnsureCaches()
{
    if (s_VertexPrograms == nullptr)
        s_VertexPrograms = new std::map<FixedFunctionKey, GeneratedProgram, FixedFunctionVertexKeyLess>();
    if (s_FragmentPrograms == nullptr)
        s_FragmentPrograms = new std::map<FixedFunctionKey, GeneratedProgram, FixedFunctionFragmentKeyLess>();
}

// The shared uniform layouts: only the built-in matrices go through the layout (BeforeDrawCall
// writes them); the vectors are written from the device's built-in values below.
void EnsureLayouts()
{
    // Testing the vertex layout is enough: both layouts are created here together and cleared
    // together.
    if (s_VertexLayout != nullptr)
        return;
    s_VertexLayout = new GpuProgramParameters();
    const int cb = s_VertexLayout->AddConstantBuffer("ffpMtlVProgUniform", kMetalFFVertexUniformSize);
    const char* const matrices[] = {"glstate_matrix_mvp", "glstate_matrix_modelview0", "glstate_matrix_invtrans_modelview0", "_glesNormalMatrix"};
    // The four matrices fill bytes 0 to 255. The names differ from the members of the generated
    // struct (mvp, mv, mv_invt, normalMatrix), so it is the offset that ties them together.
    for (int i = 0; i < 4; i++)
        s_VertexLayout->AddMatrixParam(matrices[i], i * 64, 0, 4, 4, cb, nullptr);
    // Texture matrix i sits at 256 + 64 * i; the last starts at 704 and ends at 768, where the
    // vectors begin.
    for (int i = 0; i < 8; i++)
        s_VertexLayout->AddMatrixParam(FormatString("glstate_matrix_texture%d", i).c_str(), 256 + i * 64, 0, 4, 4, cb, nullptr);
    s_VertexLayout->MakeReady();
    s_FragmentLayout = new GpuProgramParameters();
    // No matrices are registered for the fragment stage; its buffer holds vectors alone, copied in
    // ChooseFixedFunctionPrograms.
    s_FragmentLayout->AddConstantBuffer("ffpMtlFShaderUniform", kMetalFFFragmentUniformSize);
    s_FragmentLayout->MakeReady();
}

// Vector members of the vertex uniforms: (byte offset, built-in vector row).
struct UniformVector
{
    int offset;
    int row;
};
// Offsets start after the twelve 64-byte matrices and step by 16. The order must follow the vector
// list in VertexUniformStruct, or the shader reads a value under the wrong name.
const UniformVector kVertexVectors[] = {
    {768, kShaderVecFFFogColor},   {784, kShaderVecFFFogParams},  {800, kShaderVecLightModelAmbient}, {816, kShaderVecFFColor},
    {832, kShaderVecFFMatAmbient}, {848, kShaderVecFFMatDiffuse}, {864, kShaderVecFFMatSpecular},     {880, kShaderVecFFMatShininess},
    {896, kShaderVecFFMatEmission},
};

// Tells whether the unit's colour or alpha combiner reads the texture (source 1). Both generators
// use this to decide on coordinates and sampling, so the vertex output, the fragment input and the
// local "texture" variable appear or vanish together.
bool UnitSamples(const FixedFunctionKey& key, int unit)
{
    for (uint32_t word : {key.colorCombiners[unit], key.alphaCombiners[unit]})
    {
        // Operations from 10 up become a constant 1.0 in CombinerStatement and read no argument,
        // so their sources do not count.
        const MetalCombiner c = UnpackMetalCombiner(word);
        if (c.operation >= 10)
            continue;
        // Only arguments the operation uses are checked: one for 0, three for 5, 8 and 9, two for
        // the rest. A texture source left in an unused slot must not make the unit sample.
        const int args = c.operation == 0 ? 1 : (c.operation == 5 || c.operation == 8 || c.operation == 9) ? 3 : 2;
        for (int a = 0; a < args; a++)
            if (c.sources[a] == 1)
                return true;
    }
    return false;
}

bool IsCube(const FixedFunctionKey& key, int unit)
{
    return (key.cubeUnits >> unit) & 1;
}

// Shared by the vertex output and the fragment input, because the two structs must declare each
// coordinate with the same name and type.
std::string TexCoordDeclaration(const FixedFunctionKey& key, int unit)
{
    // Mode 2 keeps four components so that the fragment part can divide by w per pixel. A cube
    // lookup needs a three-component direction, and a plain 2D lookup needs two.
    const char* type = key.texGenModes[unit] == 2 ? "\tfloat4 texcoord" : IsCube(key, unit) ? "\tfloat3 texcoord" : "\tfloat2 texcoord";
    return std::string(type) + std::to_string(unit) + ";\n";
}

const char* const kVertexUniformMembers[][2] = {
    {"float4x4", "mvp"}, {"float4x4", "mv"}, {"float4x4", "mv_invt"}, {"float4x4", "normalMatrix"},
};

// Writes the struct whose member order fixes the byte offsets. Members are 16-byte vectors or
// 64-byte matrices, so no padding creeps in and offsets are plain sums.
std::string VertexUniformStruct()
{
    std::string s = "struct ffpMtlVProgUniform\n{\n";
    for (const auto& m : kVertexUniformMembers)
        s += std::string("\t") + m[0] + "\t" + m[1] + ";\n";
    for (int i = 0; i < 8; i++)
        s += "\tfloat4x4\tmatrix_texture" + std::to_string(i) + ";\n";
    const char* const vectors[] = {"fogColor", "fogParams", "lightmodel_ambient", "ff_color", "mat_ambient", "mat_diffuse", "mat_specular",
                                   "mat_shininess", "mat_emission"};
    for (const char* v : vectors)
        s += std::string("\tfloat4\t") + v + ";\n";
    const char* const lights[] = {"Diffuse", "Position", "SpotDirection", "Atten"};
    // Grouped by property, not by light: all eight Diffuse vectors come first, then all eight
    // Position vectors and so on. The copy loop in ChooseFixedFunctionPrograms relies on this.
    for (const char* l : lights)
        for (int i = 0; i < 8; i++)
            s += "\tfloat4\tlight" + std::to_string(i) + l + ";\n";
    return s + "};\n";
}

// Builds the vertex source in order: input and output structs, lighting helpers if lit, the
// uniform struct, then the main function. Each optional input is declared under the same
// conditions as the code that reads it, so the two must be changed together.
std::string GenerateVertexPart(const FixedFunctionKey& key)
{
    const bool lighting = (key.flags & kFFFlagLighting) != 0;
    const bool noColor = (key.flags & kFFFlagNoVertexColors) != 0;
    // The colour attribute is declared only if the body will read mtl_i.color. The same mask test
    // further down decides whether vertexColor is written at all.
    const bool colorFromInput = !noColor && (key.flags & 0x61) != 1;
    std::string s = "struct ffpMtlVProgInput\n{\n\tfloat4\tpos [[attribute(0)]];\n";
    // Attribute numbers are handed out without gaps, in the order colour, normal, coordinates.
    // With colour and normal present the first sampled unit gets attribute 3; without colour it
    // gets 2.
    int attribute = 1;
    if (colorFromInput)
        s += "\tfloat4 color [[attribute(" + std::to_string(attribute++) + ")]];\n";
    if (key.flags & kFFFlagNormalsPresent)
        s += "\tfloat3 normal [[attribute(" + std::to_string(attribute++) + ")]];\n";
    for (int k = 0; k < key.unitCount; k++)
        if (UnitSamples(key, k))
            s += "\tfloat3 texcoord" + std::to_string(k) + " [[attribute(" + std::to_string(attribute++) + ")]];\n";
    s += "};\n";
    s += "struct ffpMtlVProgOutput\n{\n\tfloat4\tscreen_pos [[position]];\n\tfloat4\tv_color;\n";
    for (int k = 0; k < key.unitCount; k++)
        if (UnitSamples(key, k))
            s += TexCoordDeclaration(key, k);
    // The fragment input declares the same two fields under the same test, since the stages are
    // matched by name.
    if (key.fogMode > 0)
        s += "    float4 fogColorPreMul;\n    float4 fogVar;\n";
    s += "\tfloat\tpoint_sz [[point_size]];\n};\n\n";
    s += "struct LightSourceParameters\n{\n\tfloat4\tdiffuse;\n\tfloat4\tposition;\n\tfloat4\tatten;\n\tfloat3\tspotDirection;\n};\n"
         "struct MaterialParameters\n{\n\tfloat4\tdiffuse;\n\tfloat4\tspecular;\n\tfloat\tshininess;\n};\n\n";
    if (lighting)
    {
        s += "float3 direction(float4 from, float4 to);\n"
             "float3 computeLighting(LightSourceParameters light, float3 dirToLight, float3 eyeNormal, MaterialParameters mat);\n"
             "float3 computeDirLight(LightSourceParameters light, float3 eyeNormal, MaterialParameters mat);\n"
             "float3 computePointLight(LightSourceParameters light, float4 eyePosition, float3 eyeNormal, MaterialParameters mat);\n"
             "float3 computeSpotLight(LightSourceParameters light, float4 eyePosition, float3 eyeNormal, MaterialParameters mat);\n";
        // Scaling by each other's w lets one formula serve both kinds of position. With from.w =
        // 1, a light with w = 1 gives the difference to - from, and one with w = 0 gives its xyz
        // as a plain direction.
        s += "float3 direction(float4 from, float4 to)\n{\n\treturn (to.xyz * from.w - from.xyz * to.w);\n}\n\n";
        s += "float3 computeLighting(LightSourceParameters light, float3 dirToLight, float3 eyeNormal, MaterialParameters mat)\n{\n"
             "\tfloat NdotL = max(dot(eyeNormal, dirToLight), 0.0);\n"
             "\tfloat3 color = NdotL * mat.diffuse.rgb * light.diffuse.rgb;\n";
        // The half vector uses a fixed view direction of +z in eye space, so the highlight does
        // not depend on the vertex position. The NdotL test keeps highlights off faces turned away
        // from the light.
        if (key.flags & kFFFlagSeparateSpecular)
            s += "\tif (NdotL > 0.0)\n\t{\n\t\tfloat3 h = normalize(dirToLight + float3(0.0, 0.0, 1.0));\n"
                 "\t\tfloat HdotN = max(dot(eyeNormal, h), 0.0);\n"
                 "\t\tcolor += pow(HdotN, mat.shininess) * mat.specular.rgb * light.diffuse.rgb;\n    }\n";
        s += "\treturn color;\n}\n\n";
        s += "float3 computeDirLight(LightSourceParameters light, float3 eyeNormal, MaterialParameters mat)\n{\n"
             "    float3 dirToLight = light.position.xyz;\n"
             "    return clamp(computeLighting(light, dirToLight, eyeNormal, mat), 0.0, 1.0);\n}\n\n";
        // Shared by point and spot lights. Attenuation needs the squared distance, so it is
        // computed before the direction is normalized. With atten.z = 1 and a squared distance of
        // 3 the factor is 1 / (1 + 3) = 0.25.
        const char* pointBody = "    float3 dirToLight = direction(eyePosition, light.position);\n"
                                "    float distSqr = dot(dirToLight, dirToLight);\n"
                                "    float att = 1.0 / (1.0 + light.atten.z * distSqr);\n"
                                "    dirToLight *= rsqrt(distSqr);\n";
        s += "float3 computePointLight(LightSourceParameters light, float4 eyePosition, float3 eyeNormal, MaterialParameters mat)\n{\n";
        s += pointBody;
        s += "    return clamp(att * computeLighting(light, dirToLight, eyeNormal, mat), 0.0, 1.0);\n}\n\n";
        s += "float3 computeSpotLight(LightSourceParameters light, float4 eyePosition, float3 eyeNormal, MaterialParameters mat)\n{\n";
        s += pointBody;
        // atten.x is the cosine at which the cone fades to nothing and atten.y the slope inside
        // it. With 0.5 and 4, a cosine of 0.5 gives 0, 0.6 gives 0.4, and 0.75 or more gives 1.
        s += "    float rho = max(dot(dirToLight, light.spotDirection), 0.0);\n"
             "    float spotAtt = (rho - light.atten.x) * light.atten.y;\n"
             "    spotAtt = clamp(spotAtt, 0.0, 1.0);\n"
             "    return clamp(att * spotAtt * computeLighting(light, dirToLight, eyeNormal, mat), 0.0, 1.0);\n}\n";
    }
    s += VertexUniformStruct();
    s += "vertex ffpMtlVProgOutput ffpMtlVProgMain(ffpMtlVProgInput mtl_i [[stage_in]], constant ffpMtlVProgUniform& mtl_u [[buffer(0)]])\n{\n"
         "\tffpMtlVProgOutput mtl_o;\n\tmtl_o.screen_pos = mtl_u.mvp * mtl_i.pos;\n\tmtl_o.point_sz = 1.0f;\n";
    // eyePosition is declared once, ahead of its users: the point and spot light helpers and
    // coordinate modes 1 and 4. Purely directional lighting does without it.
    bool needEye = lighting && key.lightCount > 0 && !(key.flags & kFFFlagAllLightsDirectional);
    for (int k = 0; k < key.unitCount; k++)
        needEye |= key.texGenModes[k] == 1 || key.texGenModes[k] == 4;
    if (needEye)
        s += "    float4 eyePosition  = mtl_u.mv * mtl_i.pos;\n";
    for (int k = 0; k < key.unitCount; k++)
    {
        if (!UnitSamples(key, k))
            continue;
        const std::string n = std::to_string(k);
        const int texGen = key.texGenModes[k];
        if (IsCube(key, k))
        {
            // The w of 0 leaves the matrix's translation out, as a direction should. Mode 4 then
            // uses the transformed vector as the normal to reflect about, so the matrix has to be
            // applied first.
            s += "\tmtl_o.texcoord" + n + " = (mtl_u.matrix_texture" + n + " * float4(mtl_i.texcoord" + n + ", 0)).xyz;\n";
            if (texGen == 4)
                s += "\tmtl_o.texcoord" + n + " = reflect(eyePosition.xyz * eyePosition.w, mtl_o.texcoord" + n + ");\n";
        }
        else if (texGen == 1)
        {
            // Sphere mapping, with the incoming coordinate used as a normal. For a normal of
            // (0,0,1) seen along (0,0,-1) the reflection is (0,0,1); adding (0,0,1) gives length
            // 2, m is 0.25, and the result is the map's centre (0.5, 0.5). The braces keep the
            // local names apart when several units use this mode.
            s += "{\n    float3 n = float3(mtl_u.mv_invt * float4(mtl_i.texcoord" + n + ", 0));\n"
                 "    float3 refl = reflect(normalize(eyePosition.xyz), normalize(n)) + float3(0,0,1);\n"
                 "    float m = 1.0 / (2.0 * sqrt(dot(refl, refl)));\n"
                 "    float2 texCoord = refl.xy * m + float2(0.5, 0.5);\n"
                 "    mtl_o.texcoord" + n + " = (mtl_u.matrix_texture" + n + " * float4(texCoord, 0, 0)).xy;\n}\n";
        }
        else if (texGen == 2)
            s += "    mtl_o.texcoord" + n + " = mtl_u.matrix_texture" + n + " * float4(mtl_i.texcoord" + n + ", 1);\n";
        else if (key.texCoordFlags & (1u << (2 * k)))
        {
            s += "    float4 tmpTexCoord" + n + " = mtl_u.matrix_texture" + n + " * float4(mtl_i.texcoord" + n + ", 1);\n";
            s += "    mtl_o.texcoord" + n + " = tmpTexCoord" + n + ((key.texCoordFlags & (2u << (2 * k))) ? ".xy / tmpTexCoord" + n + ".w;\n" : ".xy;\n");
        }
        else
            s += "\tmtl_o.texcoord" + n + " = mtl_i.texcoord" + n + ".xy;\n";
    }
    if ((key.flags & 0x61) != 1)
        s += noColor ? "\tfloat4 vertexColor = mtl_u.ff_color;\n" : "\tfloat4 vertexColor = mtl_i.color;\n";
    if (lighting)
    {
        // With colour material on, the vertex colour replaces the matching material values, so
        // vertexColor must have been written just above.
        const char* a = (key.flags & kFFFlagColorMaterialAmbientDiffuse) ? "vertexColor" : "mtl_u.mat_ambient";
        const char* d = (key.flags & kFFFlagColorMaterialAmbientDiffuse) ? "vertexColor" : "mtl_u.mat_diffuse";
        const char* e = (key.flags & kFFFlagColorMaterialEmission) ? "vertexColor" : "mtl_u.mat_emission";
        // Emission and scene ambient apply even with no lights; each light below adds to this sum.
        s += std::string("\tfloat3 color = ") + e + ".rgb + " + a + ".rgb * mtl_u.lightmodel_ambient.rgb;\n";
        // Without normals the input struct has no normal member, so the light code must be left
        // out and the emission and ambient sum stands.
        if (key.lightCount > 0 && (key.flags & kFFFlagNormalsPresent))
        {
            s += std::string("\tMaterialParameters mat;\n\tmat.diffuse = ") + d + ";\n\tmat.specular = mtl_u.mat_specular;\n"
                 "\tmat.shininess = mtl_u.mat_shininess.x;\n"
                 "\tfloat3 eyeNormal = normalize(mtl_u.normalMatrix * float4(mtl_i.normal, 0.0f)).xyz;\n";
            for (int k = 0; k < key.lightCount && k < 8; k++)
            {
                const std::string n = std::to_string(k);
                s += "\tLightSourceParameters light" + n + ";\n";
                s += "\tlight" + n + ".diffuse = mtl_u.light" + n + "Diffuse;\n";
                s += "\tlight" + n + ".position = mtl_u.light" + n + "Position;\n";
                s += "\tlight" + n + ".spotDirection = mtl_u.light" + n + "SpotDirection.xyz;\n";
                s += "\tlight" + n + ".atten = mtl_u.light" + n + "Atten;\n";
                // Four bits per light, lowest first. A value of 0x21 makes light 0 type 1
                // (directional) and light 1 type 2, which falls through to the point light.
                const int type = (key.lightTypes >> (4 * k)) & 0xF;
                if (type == 0)
                    s += "\tcolor += computeSpotLight(light" + n + ", eyePosition, eyeNormal, mat);\n";
                else if (type == 1)
                    s += "\tcolor += computeDirLight(light" + n + ", eyeNormal, mat);\n";
                else
                    s += "\tcolor += computePointLight(light" + n + ", eyePosition, eyeNormal, mat);\n";
            }
        }
        // Alpha comes from the diffuse source alone; lights do not change it.
        s += std::string("    float alpha = ") + d + ".a;\n    mtl_o.v_color = float4(color, alpha);\n";
    }
    else
        s += "    mtl_o.v_color = vertexColor;\n";
    // fogVar is the share of the surface colour that remains, 1 meaning no fog. Mode 3 squares the
    // scaled depth before the exponential, mode 2 does not, and mode 1 is linear: with fogParams.z
    // = -0.1 and w = 1.5, depth 5 gives 1, depth 10 gives 0.5 and depth 15 gives 0.
    switch (key.fogMode)
    {
    case 3:
        s += "\tfloat _patchFog = mtl_u.fogParams.x * mtl_o.screen_pos.z;\n\t_patchFog = _patchFog * _patchFog;\n"
             "\tmtl_o.fogVar = float4(clamp (exp2(-_patchFog), 0.0, 1.0));\n";
        break;
    case 2:
        s += "\tfloat _patchFog = mtl_u.fogParams.y * mtl_o.screen_pos.z;\n\tmtl_o.fogVar = float4(clamp (exp2(-_patchFog), 0.0, 1.0));\n";
        break;
    case 1: s += "\tmtl_o.fogVar = float4(clamp (mtl_u.fogParams.z * mtl_o.screen_pos.z + mtl_u.fogParams.w, 0.0, 1.0));\n"; break;
    default: break;
    }
    // Forcing alpha to 1 makes the premultiplied fog alpha 0, so fog leaves the fragment's alpha
    // as it was. The order matters: fogVar.a must be set before fogColorPreMul is derived from it.
    if (key.fogMode >= 1 && key.fogMode <= 3)
        s += "\tmtl_o.fogVar.a = 1.0;\n\tmtl_o.fogColorPreMul = mtl_u.fogColor * (float4(1.0)-mtl_o.fogVar);\n";
    s += "\treturn mtl_o;\n};\n";
    return s;
}

// Indexed by the mode that Argument and CombinerStatement share: 0 for all four channels, 1 for
// rgb, 2 for alpha.
const char* const kModeTypes[3] = {"float4", "float3", "float"};

// Writes one combiner argument as an expression. Operands 0 and 1 pick colour or alpha, and 2 and
// 3 do the same for one minus the source. Source 1 with operand 3 in mode 1 gives "(float4(1.0) -
// texture).aaa". The subtraction is done on four components inside the brackets, and the swizzle
// then narrows it to the mode's width.
std::string Argument(int source, int operand, int mode, int unit)
{
    std::string s = "(";
    if (operand == 2 || operand == 3)
        s += "float4(1.0) - ";
    switch (source)
    {
    case 0: s += "prev"; break;
    case 1: s += "texture"; break;
    case 2: s += "mtl_u.textureEnvColor" + std::to_string(unit); break;
    case 3: s += "mtl_i.v_color"; break;
    default:
        PrintToConsole("Error: Unsupported combiner source %d\n", source);
        s += "float4(1.0)";
        break;
    }
    s += ")";
    static const char* const kAlpha[3] = {".aaaa", ".aaa", ".a"};
    static const char* const kColor[3] = {".rgba", ".rgb", ".a"};
    if (operand == 1 || operand == 3)
        s += kAlpha[mode];
    else if (operand == 0 || operand == 2)
        s += kColor[mode];
    return s;
}

// Writes the assignment for one packed combiner word. The sums are bracketed so that the scale
// added at the end applies to the whole result.
std::string CombinerStatement(uint32_t word, int mode, int unit)
{
    static const char* const kSuffix[3] = {"", ".rgb", ".a"};
    const MetalCombiner c = UnpackMetalCombiner(word);
    const std::string type = kModeTypes[mode];
    auto A = [&](int i, int m) { return Argument(c.sources[i], c.operands[i], m, unit); };
    std::string s = std::string("        color") + kSuffix[mode] + " = ";
    switch (c.operation)
    {
    case 0: s += A(0, mode); break;
    case 1: s += A(0, mode) + " * " + A(1, mode); break;
    case 2: s += "(" + A(0, mode) + " + " + A(1, mode) + ")"; break;
    case 3: s += "(" + A(0, mode) + " + " + A(1, mode) + " - " + type + "(0.5)" + ")"; break;
    case 4: s += "(" + A(0, mode) + " - " + A(1, mode) + ")"; break;
    // The blend factor is argument 2, read as a scalar. Metal's mix returns its first value at
    // factor 0, hence argument 1 before argument 0.
    case 5: s += "mix(" + A(1, mode) + ", " + A(0, mode) + ", " + A(2, 2) + ")"; break;
    // Both dot-product operations move the inputs from 0..1 to a signed range: two inputs of (1,
    // 0.5, 0.5) give 4 * 0.25 = 1. Operation 6 keeps argument 0's alpha when all four channels are
    // written at once, while 7 puts the dot product in alpha too.
    case 6:
        if (mode != 0)
            s += type + "(4.0* dot(" + A(0, 1) + " - float3(0.5), " + A(1, 1) + " - float3(0.5)))";
        else
            s += "float4(float3(4.0 * dot(" + A(0, 1) + " - float3(0.5), " + A(1, 1) + " - float3(0.5))), " + A(0, 2) + ")";
        break;
    case 7: s += type + "(4.0 * dot(" + A(0, 1) + " - float3(0.5), " + A(1, 1) + " - float3(0.5)))"; break;
    case 8: s += "(" + A(0, mode) + " * " + A(2, mode) + " + " + A(1, mode) + ")"; break;
    case 9: s += "(" + A(0, mode) + " * " + A(2, mode) + " - " + A(1, mode) + ")"; break;
    default:
        ErrorString(FormatString("Error: Unknown combiner operation %d\n", c.operation));
        s += type + "(1.0)";
        break;
    }
    // A scale of 1 adds no text. A zero scale byte is not treated as 1: it multiplies the result
    // by 0.
    if (c.scale != 1)
        s += " * float(" + std::to_string(c.scale) + ".0)";
    return s + ";\n";
}

// Builds the fragment source: the units run in order, each feeding its colour to the next,
// followed by fog and then the alpha test.
std::string GenerateFragmentPart(const FixedFunctionKey& key)
{
    std::string s = "struct ffpMtlFShaderInput\n{\n\tfloat4 v_color;\n";
    for (int k = 0; k < key.unitCount; k++)
        if (UnitSamples(key, k))
            s += TexCoordDeclaration(key, k);
    if (key.fogMode > 0)
        s += "    float4 fogColorPreMul;\n    float4 fogVar;\n";
    s += "};\n";
    s += "struct ffpMtlFShaderOutput\n{\n\tfloat4 fragData0 [[color(0)]];\n};\n";
    s += "struct ffpMtlFShaderUniform\n{\n";
    for (int i = 0; i < 8; i++)
        s += "\tfloat4\ttextureEnvColor" + std::to_string(i) + ";\n";
    s += "\tfloat4\talphaTestReference;\n};\n";
    s += "fragment ffpMtlFShaderOutput ffpMtlFShaderMain(\n\tffpMtlFShaderInput mtl_i [[stage_in]],\n";
    // A texture and sampler are declared for every unit, sampled or not, so slot numbers always
    // equal unit numbers.
    for (int k = 0; k < key.unitCount; k++)
    {
        const std::string n = std::to_string(k);
        s += std::string("\t") + (IsCube(key, k) ? "texturecube<float>" : "texture2d<float>") + " tex" + n + " [[texture(" + n + ")]], sampler smp" + n +
             " [[sampler(" + n + ")]],\n";
    }
    s += "\tconstant ffpMtlFShaderUniform& mtl_u [[buffer(0)]]\n)\n{\n\tffpMtlFShaderOutput mtl_o;\n    float4 color = mtl_i.v_color;\n";
    for (int k = 0; k < key.unitCount; k++)
    {
        const std::string n = std::to_string(k);
        s += "    {\n        /* Combiner " + n + " */\n";
        if (UnitSamples(key, k))
        {
            const bool projected = key.texGenModes[k] == 2 && !IsCube(key, k);
            if (projected)
                s += "\tfloat2 texCoord" + n + " = mtl_i.texcoord" + n + ".xy / mtl_i.texcoord" + n + ".w;\n";
            s += "\t\tfloat4 texture = tex" + n + ".sample(smp" + n + ", " + (projected ? "texCoord" : "mtl_i.texcoord") + n + "." +
                 (IsCube(key, k) ? "xyz" : "xy") + ");\n";
        }
        // prev is a copy taken before the unit writes color. When rgb and alpha are assigned by
        // separate statements, the second still sees the previous unit's result. Unit 0 starts
        // from the interpolated vertex colour, and the cast to void keeps an unused prev from
        // raising a warning.
        s += std::string("\t\tfloat4 prev = ") + (k == 0 ? "mtl_i.v_color" : "color") + ";\n\t\t(void)prev;\n";
        // Equal words need a single four-channel statement; otherwise rgb and alpha are combined
        // separately.
        if (key.colorCombiners[k] == key.alphaCombiners[k])
            s += CombinerStatement(key.colorCombiners[k], 0, k);
        else
            s += CombinerStatement(key.colorCombiners[k], 1, k) + CombinerStatement(key.alphaCombiners[k], 2, k);
        s += "    }\n";
    }
    if (key.fogMode > 0)
        s += "\tcolor = color * mtl_i.fogVar + mtl_i.fogColorPreMul;\n";
    // These are the negated comparisons, because the test states when to discard. Function 4 keeps
    // alpha <= reference, so it discards on " > ". Entries 0 and 1 are null: 0 means no test and 1
    // discards every fragment, so neither may index the table.
    static const char* const kFailOps[8] = {nullptr, nullptr, " >= ", " != ", " > ", " <= ", " == ", " < "};
    if (key.alphaFunc == 1)
        s += "        discard_fragment();\n";
    else if (key.alphaFunc >= 2 && key.alphaFunc <= 7)
        s += std::string("    if(color.a") + kFailOps[key.alphaFunc] + "mtl_u.alphaTestReference.a)\n        discard_fragment();\n";
    s += "\tmtl_o.fragData0 = color;\n\treturn mtl_o;\n};\n";
    return s;
}
} // namespace

// Unpacks a combiner word: argument 1 in bits 0 to 7, the operation in 8 to 15, argument 0 in 16
// to 23, the scale in 24 to 31. For example 0x01010103 has scale 1, source 0 = 1, operation 1 and
// source 1 = 3, which is texture times vertex colour.
MetalCombiner UnpackMetalCombiner(uint32_t word)
{
    MetalCombiner c;
    c.sources[0] = int((word >> 16) & 3);
    c.operands[0] = int((word >> 18) & 0x3F);
    c.sources[1] = int(word & 3);
    c.operands[1] = int((word >> 2) & 0x3F);
    c.scale = int((word >> 24) & 0xFF);
    // Bit 15 marks a three-argument word, where the operation byte is split into an operation
    // index, an operand and a third source. A byte of 0x81 means operation 5 with source 1 and
    // operand 1: a blend by texture alpha.
    if (!(word & 0x8000))
    {
        c.operation = int((word >> 8) & 0xFF);
        return c;
    }
    c.sources[2] = int((word >> 8) & 3);
    // The low bit is forced on, so the third argument reads alpha (1) or one minus alpha (3) and
    // not a colour.
    c.operands[2] = int((((word >> 11) & 3) << 1) | 1);
    static const int kThreeArgumentOps[4] = {5, 8, 10, 9};
    c.operation = kThreeArgumentOps[(word >> 13) & 3];
    return c;
}

// Reduces the device state to the values that affect the generated source. State that has no
// effect is left at zero, so that draws differing only in it share a program.
void BuildMetalFixedFunctionKey(const GfxDeviceMetal& device, const ChannelAssigns& channels, FixedFunctionKey& key)
{
    // The bit fields below are built up with |=, and units past unitCount are not written, so
    // everything must start at zero for equal states to give equal keys.
    std::memset(&key, 0, sizeof(key));
    uint32_t flags = device.m_LightingOn ? kFFFlagLighting : 0;
    if (device.m_LightingOn)
    {
        key.lightCount = uint8_t(device.m_FFLightCount);
        bool allDirectional = true;
        // Eight lights of four bits each fill the 32-bit lightTypes. With no lights allDirectional
        // stays true, which is harmless because needEye also tests the light count.
        for (int i = 0; i < device.m_FFLightCount && i < 8; i++)
        {
            key.lightTypes |= uint32_t(device.m_LightTypes[i] & 0xF) << (4 * i);
            allDirectional &= device.m_LightTypes[i] == kLightDirectional;
        }
        if (allDirectional)
            flags |= kFFFlagAllLightsDirectional;
        if (device.m_SeparateSpecular)
            flags |= kFFFlagSeparateSpecular;
        if (device.m_ColorMaterial == 1)
            flags |= kFFFlagColorMaterialEmission;
        else if (device.m_ColorMaterial == 2)
            flags |= kFFFlagColorMaterialAmbientDiffuse;
        else if (device.m_ColorMaterial != 0)
            ErrorString("Unsupported color material mode");
    }
    const int units = device.m_FFUnitCount < 8 ? device.m_FFUnitCount : 8;
    key.unitCount = uint8_t(units);
    for (int i = 0; i < units; i++)
    {
        const MetalTextureUnit& u = device.m_TextureUnits[i];
        if (u.dimension == kTexDimensionCube)
            key.cubeUnits |= uint8_t(1u << i);
        key.colorCombiners[i] = uint32_t(u.colorCombiner);
        key.alphaCombiners[i] = uint32_t(u.alphaCombiner);
        key.texGenModes[i] = u.texGen;
        // A generated coordinate mode sets the matrix bit even when the matrix is identity.
        if (u.texGen != 0 || !u.identityMatrix)
            key.texCoordFlags |= 1u << (2 * i);
        if (u.projected)
            key.texCoordFlags |= 2u << (2 * i);
    }
    // Modes outside 1 to 3 become 0. The generators declare the fog fields for any positive mode
    // but write them for 1 to 3, so the key must not carry others.
    key.fogMode = int8_t(device.m_FogMode > 0 && device.m_FogMode <= 3 ? device.m_FogMode : 0);
    // With no blend state bound there is no alpha test, and values outside 1 to 7 count as none.
    const int alpha = device.m_CurrentBlend != nullptr ? device.m_CurrentBlend->sourceState.alphaTest : 0;
    key.alphaFunc = int8_t(alpha >= 1 && alpha <= 7 ? alpha : 0);
    if (!device.m_VertexColorPresent)
        flags |= kFFFlagNoVertexColors;
    // A normal source on any of these slots counts, since what matters is that the mesh data
    // supplies it.
    for (int slot = 1; slot <= 12; slot++)
        if (channels.GetSourceForTarget(slot) == kShaderChannelNormal)
            flags |= kFFFlagNormalsPresent;
    key.flags = uint16_t(flags);
}

// Both parts can share one source because their struct and function names differ. That lets a full
// miss be compiled as a single library.
std::string GenerateMetalFixedFunctionSource(const FixedFunctionKey& key, int part)
{
    std::string s = "#include <metal_stdlib>\nusing namespace metal;\n";
    if (part != kMetalFFFragmentOnly)
        s += (part == kMetalFFBoth ? "\n\n/* Vertex Program */\n\n" : "") + GenerateVertexPart(key);
    if (part != kMetalFFVertexOnly)
        s += (part == kMetalFFBoth ? "\n\n/* Fragment Shader */\n\n" : "") + GenerateFragmentPart(key);
    return s;
}

// Frees the programs along with the maps. The device's active program and parameter pointers refer
// to these objects, so ChooseFixedFunctionPrograms has to run again before the next fixed-function
// draw.
void ClearMetalFixedFunctionPrograms()
{
    delete s_VertexPrograms;
    delete s_FragmentPrograms;
    delete s_VertexLayout;
    delete s_FragmentLayout;
    s_VertexPrograms = nullptr;
    s_FragmentPrograms = nullptr;
    s_VertexLayout = nullptr;
    s_FragmentLayout = nullptr;
}

// Entries whose generation failed are counted too.
int GetMetalFixedFunctionProgramCount(bool vertex)
{
    if (vertex)
        return s_VertexPrograms != nullptr ? int(s_VertexPrograms->size()) : 0;
    return s_FragmentPrograms != nullptr ? int(s_FragmentPrograms->size()) : 0;
}

// Selects programs for the current state and fills their uniform vectors. Returns false, before
// touching the active programs or the ring, when either program is missing.
bool GfxDeviceMetal::ChooseFixedFunctionPrograms(const ChannelAssigns& channels)
{
    EnsureCaches();
    EnsureLayouts();
    FixedFunctionKey key;
    BuildMetalFixedFunctionKey(*this, channels, key);
    auto vit = s_VertexPrograms->find(key);
    auto fit = s_FragmentPrograms->find(key);
    const bool needVertex = vit == s_VertexPrograms->end();
    const bool needFragment = fit == s_FragmentPrograms->end();
    if (needVertex && needFragment)
    {
        mtl::Ref<mtl::Library> library = CompileMetalLibrary(GenerateMetalFixedFunctionSource(key, kMetalFFBoth));
        // Indexing inserts the entry first, so a failed compile leaves a null program behind to
        // mark the key as tried.
        GeneratedProgram& v = (*s_VertexPrograms)[key];
        v.key = key;
        GeneratedProgram& f = (*s_FragmentPrograms)[key];
        f.key = key;
        if (library)
        {
            v.program.reset(CreateMetalFixedFunctionProgramFromLibrary(kShaderVertex, library.Get(), "ffpMtlVProgMain"));
            f.program.reset(CreateMetalFixedFunctionProgramFromLibrary(kShaderFragment, library.Get(), "ffpMtlFShaderMain"));
        }
        // The earlier iterators were end(), and inserting does not make them point at the new
        // entries, so both are looked up again.
        vit = s_VertexPrograms->find(key);
        fit = s_FragmentPrograms->find(key);
    }
    else if (needVertex)
    {
        GeneratedProgram& v = (*s_VertexPrograms)[key];
        v.key = key;
        v.program.reset(CreateMetalFixedFunctionProgram(kShaderVertex, GenerateMetalFixedFunctionSource(key, kMetalFFVertexOnly), "ffpMtlVProgMain"));
        vit = s_VertexPrograms->find(key);
    }
    else if (needFragment)
    {
        GeneratedProgram& f = (*s_FragmentPrograms)[key];
        f.key = key;
        f.program.reset(
            CreateMetalFixedFunctionProgram(kShaderFragment, GenerateMetalFixedFunctionSource(key, kMetalFFFragmentOnly), "ffpMtlFShaderMain"));
        fit = s_FragmentPrograms->find(key);
    }
    if (!vit->second.program || !fit->second.program)
    {
        // A key whose program failed draws nothing; say so once for the key.
        bool& reported = !vit->second.program ? vit->second.reported : fit->second.reported;
        if (!reported)
            ErrorString("Metal: the fixed-function program for this state could not be made; its draws are skipped");
        reported = true;
        return false;
    }
    m_ActivePrograms[kShaderVertex] = vit->second.program.get();
    m_ActivePrograms[kShaderFragment] = fit->second.program.get();
    m_ActiveParams[kShaderVertex] = s_VertexLayout;
    m_ActiveParams[kShaderFragment] = s_FragmentLayout;
    m_FixedFunctionChosen = true;

    // Both stages are reserved in one block before alignment, and the KindBlock pointers are taken
    // only afterwards.
    m_ConstantRing.BeginBlock();
    m_ConstantRing.Reserve(kShaderVertex, kMetalFFVertexUniformSize);
    m_ConstantRing.Reserve(kShaderFragment, kMetalFFFragmentUniformSize);
    m_ConstantRing.Align();
    for (int i = 0; i < m_FFUnitCount && i < 8; i++)
        m_BuiltinParamValues.vectors[kShaderVecFFTextureEnvColor0 + i] =
            Vector4f(m_TextureUnits[i].envColor[0], m_TextureUnits[i].envColor[1], m_TextureUnits[i].envColor[2], m_TextureUnits[i].envColor[3]);
    // The material rows are refreshed only when lit, because the generated source reads them
    // nowhere else. Shininess fills all four components, though the shader reads x.
    if (m_LightingOn)
    {
        auto v4 = [](const float* c) { return Vector4f(c[0], c[1], c[2], c[3]); };
        m_BuiltinParamValues.vectors[kShaderVecFFMatEmission] = v4(m_MaterialEmission);
        m_BuiltinParamValues.vectors[kShaderVecFFMatAmbient] = v4(m_MaterialAmbient);
        m_BuiltinParamValues.vectors[kShaderVecFFMatDiffuse] = v4(m_MaterialDiffuse);
        m_BuiltinParamValues.vectors[kShaderVecFFMatSpecular] = v4(m_MaterialSpecular);
        m_BuiltinParamValues.vectors[kShaderVecFFMatShininess] = Vector4f(m_MaterialShininess, m_MaterialShininess, m_MaterialShininess, m_MaterialShininess);
    }
    // With no memory behind the ring there is nothing to copy into, but the program choice and the
    // stored built-in values stand.
    if (m_ConstantRing.contents == nullptr)
        return true;
    uint8_t* vertex = m_ConstantRing.KindBlock(kShaderVertex);
    for (const UniformVector& v : kVertexVectors)
        std::memcpy(vertex + v.offset, &m_BuiltinParamValues.vectors[v.row], 16);
    // Four arrays of eight 16-byte vectors, 128 bytes apart, following the 912 bytes of matrices
    // and vectors. Light 3's position lands at 1040 + 48 = 1088, and the last array ends at 1424.
    // All eight are copied whatever the light count.
    for (int i = 0; i < 8; i++)
    {
        std::memcpy(vertex + 912 + 16 * i, &m_BuiltinParamValues.vectors[kShaderVecLightColor0 + i], 16);
        std::memcpy(vertex + 1040 + 16 * i, &m_BuiltinParamValues.vectors[kShaderVecLightPosition0 + i], 16);
        std::memcpy(vertex + 1168 + 16 * i, &m_BuiltinParamValues.vectors[kShaderVecSpotDirection0 + i], 16);
        std::memcpy(vertex + 1296 + 16 * i, &m_BuiltinParamValues.vectors[kShaderVecLightAtten0 + i], 16);
    }
    uint8_t* fragment = m_ConstantRing.KindBlock(kShaderFragment);
    for (int i = 0; i < 8; i++)
        std::memcpy(fragment + 16 * i, &m_BuiltinParamValues.vectors[kShaderVecFFTextureEnvColor0 + i], 16);
    // The alpha reference follows the eight environment colours, at 8 * 16 = 128, matching the
    // member order in GenerateFragmentPart.
    std::memcpy(fragment + 128, &m_BuiltinParamValues.vectors[kShaderVecFFAlphaTestRef], 16);
    return true;
}
