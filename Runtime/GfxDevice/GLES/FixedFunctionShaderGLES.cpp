/*
 * Writes the GLSL source of the vertex and fragment shaders that reproduce the fixed-function
 * pipeline for one key. The vertex generator declares just the matrices the key needs, then emits
 * texture coordinates, fog and per-vertex lighting. The fragment generator runs the texture units
 * in order as a chain of combiners, each taking the previous colour, and ends with fog and the
 * alpha test. The two are generated separately but linked together, so the names and types of the
 * varyings they pass have to be chosen by the same tests in both. Combiner words are unpacked by
 * DecodeTextureCombiner and turned into one or two assignments a unit.
 */
#include "Runtime/GfxDevice/GLES/FixedFunctionShaderGLES.h"
#include <cstdio>
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GLES/GLESCapabilities.h"
#include "Runtime/Log/LogAssert.h"

namespace
{
// Two bits a unit: with flags 0xC, unit 1 is transformed (bit 2) and projected (bit 3), while unit
// 0 is neither.
bool FFTransformed(const FixedFunctionKey& k, int j) { return (k.texCoordFlags >> (2 * j)) & 1; }
bool FFProjected(const FixedFunctionKey& k, int j) { return (k.texCoordFlags >> (2 * j + 1)) & 1; }
bool FFCube(const FixedFunctionKey& k, int j) { return (k.cubeUnits >> j) & 1; }
// Bounds the loops by the length of the key's unit arrays, whatever the count says.
int FFUnitCount(const FixedFunctionKey& k) { return k.unitCount > int(kFixedFunctionKeyUnits) ? int(kFixedFunctionKeyUnits) : int(k.unitCount); }

std::string FFNumber(int n)
{
    return std::to_string(n);
}

// Interns the name and reads it back. For a name that is not built in, the pointer is to the name
// map's own copy, so it outlives the temporary here and stays good until
// FastPropertyName::Cleanup.
const char* FFBlockName(const char* name)
{
    return FastPropertyName::GetName(FastPropertyName().Init(name));
}
} // namespace

// The declarations and main are written by separate runs of conditions, so a change to when main
// uses an input needs the same change where it is declared. The source also depends on the
// uniform-buffer capability, which is not part of the key.
std::string GenerateFixedFunctionVertexShader(const FixedFunctionKey& key, int level)
{
    const bool ub = GetGLESCaps().uniformBuffers;
    const char* IN = level >= 300 ? "in " : "attribute ";
    const char* OUT = level >= 300 ? "out " : "varying ";
    // Members of a uniform block carry no qualifier of their own; without blocks the same lines
    // become plain uniforms.
    const char* P = ub ? " " : "uniform ";
    const bool L = key.flags & kFFFlagLighting;
    const int N = key.lightCount;
    const int U = FFUnitCount(key);
    const int FOG = key.fogMode;
    // The eye-space position is needed by lights with a place (spot and point) and by the two
    // reflecting texgens. Directional lights do without it.
    bool sph = false, eye = L && N > 0 && !(key.flags & kFFFlagAllLightsDirectional);
    bool anyMatrix = false;
    for (int j = 0; j < U; j++)
    {
        if (key.texGenModes[j] == 1)
            sph = true;
        if (key.texGenModes[j] == 1 || key.texGenModes[j] == 4)
            eye = true;
        // A cube unit always reads its texture matrix, so it is declared for every cube unit.
        if (FFTransformed(key, j) || FFCube(key, j))
            anyMatrix = true;
    }
    // Colour material works by text: the vertex colour takes the place of the material term in the
    // generated expressions.
    const char* AMB = (key.flags & kFFFlagColorMaterialAmbientDiffuse) ? "vertexColor" : "_glesFrontMaterial.ambient";
    const char* DIF = (key.flags & kFFFlagColorMaterialAmbientDiffuse) ? "vertexColor" : "_glesFrontMaterial.diffuse";
    const char* EMI = (key.flags & kFFFlagColorMaterialEmission) ? "vertexColor" : "_glesFrontMaterial.emission";
    auto TEX = [](int j) { return "glstate_matrix_texture" + FFNumber(j); };

    std::string s;
    s.reserve(4096);
    // GLSL ES 3.00 demands the version line before everything else, so nothing may be appended
    // ahead of it.
    if (level >= 300)
        s += "#version " + FFNumber(level) + " es\n";
    if (ub)
        s += std::string("uniform ") + FFBlockName("_ffTransform") + " {\n";
    s += std::string("    ") + P + "highp mat4 glstate_matrix_mvp;\n";
    if (eye)
        s += std::string("    ") + P + "highp mat4 glstate_matrix_modelview0;\n";
    if (sph)
        s += std::string("    ") + P + "highp mat4 glstate_matrix_invtrans_modelview0;\n";
    if (ub)
        s += "};\n";
    s += std::string(IN) + "highp vec4 _glesVertex;\n" + IN + "mediump vec3 _glesNormal;\n";
    // Either the uniform or the attribute supplies the colour; main copies it to vertexColor, so
    // the code after that does not care which.
    if (key.flags & kFFFlagNoVertexColors)
        s += "uniform lowp vec4 _glesFFColor;\n";
    else
        s += std::string(IN) + "lowp vec4 _glesColor;\n";
    s += std::string(OUT) + "lowp vec4 v_color;\n";
    if (FOG > 0)
        s += std::string("uniform highp vec4 _glesFogParams;\n") + "uniform lowp vec4 _glesFogColor;\n" + OUT +
             "lowp vec4 _glesFogColorPreMul;\n" + OUT + "lowp vec4 _glesFogVar;\n";
    // The order of the tests matters: a cube unit passes a vec3 even when its texgen is 2. The
    // fragment generator tests in the same order, and a mismatch would give the two shaders
    // different varyings and break the link.
    for (int j = 0; j < U; j++)
    {
        s += std::string(IN) + (FFTransformed(key, j) ? "highp" : "mediump") + " vec4 _glesMultiTexCoord" + FFNumber(j) + ";\n";
        s += OUT;
        if (FFCube(key, j))
            s += "highp vec3 v_texCoord";
        else if (key.texGenModes[j] == 2)
            s += "highp vec4 v_texGenObjCoord";
        else
            s += "mediump vec2 v_texCoord";
        s += FFNumber(j) + ";\n";
    }
    // Guards against a block without members, which GLSL does not allow.
    if (anyMatrix)
    {
        if (ub)
            s += std::string("uniform ") + FFBlockName("_ffUVTransform") + " {\n";
        for (int k = 0; k < U; k++)
            if (FFTransformed(key, k) || FFCube(key, k))
                s += std::string(P) + "highp mat4 " + TEX(k) + ";\n";
        if (ub)
            s += "};\n";
    }
    // Needed even with no lights, since main still reads the emission and ambient terms.
    if (L)
    {
        s += "struct LightModelParameters {\n    vec4 ambient;\n};\n"
             "struct MaterialParameters {\n    vec4 emission;\n    vec4 ambient;\n    vec4 diffuse;\n    vec4 specular;\n"
             "    float shininess;\n};\n"
             "uniform LightModelParameters _glesLightModel;\n"
             "uniform MaterialParameters _glesFrontMaterial;\n";
    }
    if (L && N > 0)
    {
        s += "struct LightSourceParameters {\n    vec4 diffuse;\n    vec4 position;\n    vec3 spotDirection;\n    vec4 atten;\n};\n";
        s += "uniform vec4 glstate_lightmodel_ambient;\n";
        // Four slots are declared whatever the light count; main fills in those the key uses.
        for (int i = 0; i < 4; i++)
        {
            const std::string n = FFNumber(i);
            s += "uniform vec4 kyrel_LightColor" + n + ";\n" + "uniform vec4 kyrel_LightPosition" + n + ";\n" +
                 "uniform vec4 kyrel_SpotDirection" + n + ";\n" + "uniform vec4 kyrel_LightAtten" + n + ";\n";
        }
        s += "uniform mat3 _glesNormalMatrix;\n";
        // Works on homogeneous points without dividing by w. From (1,0,0,1) to (4,0,0,1) it gives
        // (3,0,0); a target with w 0 is taken as a direction.
        s += "\nvec3 direction(vec4 from, vec4 to)\n{\n    return (to.xyz * from.w - from.xyz * to.w);\n}\n";
        s += "\nvec3 computeLighting(LightSourceParameters light, vec3 dirToLight, vec3 eyeNormal, vec4 vertexColor)\n{\n"
             "    float NdotL = max(dot(eyeNormal, dirToLight), 0.0);\n";
        // The diffuse text may be vertexColor, which is why the lighting functions hand on a
        // parameter of exactly that name.
        s += std::string("    vec3 color = NdotL * ") + DIF + ".rgb * light.diffuse.rgb;\n";
        // The half vector uses the fixed view direction (0,0,1), so the highlight needs no eye
        // position and directional lights can have one too. Surfaces turned away from the light
        // get none.
        if (key.flags & kFFFlagSeparateSpecular)
            s += "    if (NdotL > 0.0)\n    {\n        vec3 h = normalize(dirToLight + vec3(0.0, 0.0, 1.0));\n"
                 "\t\tfloat HdotN = max(dot(eyeNormal, h), 0.0);\n"
                 "        color += pow(HdotN, _glesFrontMaterial.shininess) * _glesFrontMaterial.specular.rgb * light.diffuse.rgb;\n"
                 "    }\n";
        s += "    return color;\n}\n";
        // The position of a directional light is used as the direction towards it and is not
        // normalised, so it has to arrive with unit length.
        s += "\nvec3 computeDirLight(LightSourceParameters light, vec3 eyeNormal, vec4 vertexColor)\n{\n"
             "    vec3 dirToLight = light.position.xyz;\n"
             "    return clamp(computeLighting(light, dirToLight, eyeNormal, vertexColor), 0.0, 1.0);\n}\n";
        // Shared by point and spot lights so that both fade alike. An offset of (3,0,0) has a
        // squared length of 9; with atten.z at 1 the attenuation is 1 / (1 + 9) = 0.1, and the
        // offset is then scaled to (1,0,0).
        const char* pointHead = "    vec3 dirToLight = direction(eyePosition, light.position);\n"
                                "    float distSqr = dot(dirToLight, dirToLight);\n"
                                "    float att = 1.0 / (1.0 + light.atten.z * distSqr);\n"
                                "    dirToLight *= inversesqrt(distSqr);\n";
        s += std::string("\nvec3 computePointLight(LightSourceParameters light, vec4 eyePosition, vec3 eyeNormal, vec4 vertexColor)\n{\n") +
             pointHead + "    return clamp(att * computeLighting(light, dirToLight, eyeNormal, vertexColor), 0.0, 1.0);\n}\n";
        // The cone fades between two cosines. With atten.x 0.5 and atten.y 4, rho 0.5 gives 0,
        // 0.625 gives 0.5, and 0.75 or more gives 1. Rho compares the spot direction with the
        // direction from the vertex to the light, so the former points against the beam.
        s += std::string("\nvec3 computeSpotLight(LightSourceParameters light, vec4 eyePosition, vec3 eyeNormal, vec4 vertexColor)\n{\n") +
             pointHead + "    float rho = max(dot(dirToLight, light.spotDirection), 0.0);\n"
                         "    float spotAtt = (rho - light.atten.x) * light.atten.y;\n"
                         "    spotAtt = clamp(spotAtt, 0.0, 1.0);\n"
                         "    return clamp(att * spotAtt * computeLighting(light, dirToLight, eyeNormal, vertexColor), 0.0, 1.0);\n}\n";
    }
    s += "\nvoid main()\n{\n    gl_Position = glstate_matrix_mvp * _glesVertex;\n";
    // GL leaves the size of a point undefined unless the vertex shader writes it.
    if (key.flags & kFFFlagPoints)
        s += "    gl_PointSize = 1.0;\n";
    if (key.flags & kFFFlagNoVertexColors)
        s += "    vec4 vertexColor = _glesFFColor;\n";
    else
        s += "    vec4 vertexColor = _glesColor;\n";
    if (eye)
        s += "    highp vec4 eyePosition  = glstate_matrix_modelview0 * _glesVertex;\n";
    // Sphere-map and object units use their texture matrix without testing the transformed bit.
    // That works because BuildFixedFunctionKey sets the bit for each texgen above 0, which also
    // gets the matrix declared.
    for (int j = 0; j < U; j++)
    {
        const std::string n = FFNumber(j);
        const int tg = key.texGenModes[j];
        if (FFCube(key, j))
        {
            s += "    v_texCoord" + n + " = vec3(" + TEX(j) + " * _glesMultiTexCoord" + n + ");\n";
            // The transformed coordinate serves as the normal here, and the eye position is
            // reflected about it. The braces keep n local, so several units can each declare one.
            if (tg == 4)
                s += "{\n    vec3 n = v_texCoord" + n + ".xyz;\n    v_texCoord" + n + " = reflect(eyePosition.xyz * eyePosition.w, n);\n}\n";
        }
        else if (tg == 1)
        {
            // Classic sphere mapping. A normal facing the viewer reflects (0,0,-1) to (0,0,1);
            // adding (0,0,1) gives length 2, so m is 0.25 and the coordinate is the centre (0.5,
            // 0.5). The coordinate goes through the matrix with w 0, so a translation in the
            // matrix does not move it.
            s += "{\n    vec3 n = vec3(glstate_matrix_invtrans_modelview0 * _glesMultiTexCoord" + n + ");\n"
                 "    vec3 refl = reflect(normalize(eyePosition.xyz), normalize(n)) + vec3(0,0,1);\n"
                 "    float m = 1.0 / (2.0 * sqrt(dot(refl, refl)));\n"
                 "    vec2 texCoord = refl.xy * m + vec2(0.5, 0.5);\n"
                 "    v_texCoord" + n + " = vec2(" + TEX(j) + " * vec4(texCoord, 0,0));\n}\n";
        }
        else if (tg == 2)
            s += "    v_texGenObjCoord" + n + " = (" + TEX(j) + " * _glesMultiTexCoord" + n + ").xyzw;\n";
        else if (FFTransformed(key, j))
        {
            s += "    vec4 tmpTexCoord" + n + " = (" + TEX(j) + " * _glesMultiTexCoord" + n + ").xyzw;\n";
            // The divide happens per vertex here. Object texgen passes all four components on
            // instead and is divided per pixel in the fragment shader.
            if (FFProjected(key, j))
                s += "    v_texCoord" + n + " = tmpTexCoord" + n + ".xy / tmpTexCoord" + n + ".w;\n";
            else
                s += "    v_texCoord" + n + " = tmpTexCoord" + n + ".xy;\n";
        }
        else
            s += "    v_texCoord" + n + " = _glesMultiTexCoord" + n + ".xy;\n";
    }
    // _glesFogVar is the share of the surface colour that remains: a _patchFog of 1 leaves
    // exp2(-1) = 0.5, and the premultiplied fog colour supplies the other half. Setting its alpha
    // to 1 makes the fog's alpha share 0, so fog does not touch the fragment's alpha.
    const char* fogTail = "    _glesFogVar = vec4(clamp (exp2(-_patchFog), 0.0, 1.0)); _glesFogVar.a = 1.0;\n"
                          "    _glesFogColorPreMul = _glesFogColor * (vec4(1.0)-_glesFogVar);\n";
    // Each mode reads its own components of _glesFogParams: x for the squared exponential, y for
    // the plain one, z and w for linear. For linear fog with z = -0.1 and w = 2, a depth of 15
    // gives 0.5.
    if (FOG == 3)
        s += std::string("    float _patchFog = _glesFogParams.x * gl_Position.z;\n    _patchFog = _patchFog * _patchFog;\n") + fogTail;
    else if (FOG == 2)
        s += std::string("    float _patchFog = _glesFogParams.y * gl_Position.z;\n") + fogTail;
    else if (FOG == 1)
        s += "    _glesFogVar = vec4(clamp (_glesFogParams.z * gl_Position.z + _glesFogParams.w, 0.0, 1.0)); _glesFogVar.a = 1.0;\n"
             "    _glesFogColorPreMul = _glesFogColor * (vec4(1.0)-_glesFogVar);\n";
    if (L)
    {
        s += std::string("    vec3 color        = ") + EMI + ".rgb + " + AMB + ".rgb * _glesLightModel.ambient.rgb;\n";
        if (N > 0)
        {
            // Normalised after the transform because the matrix may scale; the lighting terms
            // expect a unit vector.
            s += "    vec3 eyeNormal    = normalize(_glesNormalMatrix * _glesNormal);\n";
            // Stops at the four declared slots even if the key counts more lights. Each light is
            // gathered into one struct from its separate uniforms, so the lighting functions take
            // a single argument for it.
            for (int i = 0; i < N && i < 4; i++)
            {
                const std::string n = FFNumber(i);
                s += "    LightSourceParameters light" + n + ";\n";
                s += "    light" + n + ".diffuse = kyrel_LightColor" + n + ";\n";
                s += "    light" + n + ".position = kyrel_LightPosition" + n + ";\n";
                s += "    light" + n + ".spotDirection = kyrel_SpotDirection" + n + ".xyz;\n";
                s += "    light" + n + ".atten = kyrel_LightAtten" + n + ";\n";
                // Undoes the packing of the key: from 0xFFFFFF21, light 0 reads 1 (directional)
                // and light 1 reads 2, which falls to the point branch.
                const int t = (key.lightTypes >> (4 * i)) & 0xF;
                if (t == 1)
                    s += "    color += computeDirLight(light" + n + ", eyeNormal, vertexColor);\n";
                else if (t == 0)
                    s += "    color += computeSpotLight(light" + n + ", eyePosition, eyeNormal, vertexColor);\n";
                else
                    s += "    color += computePointLight(light" + n + ", eyePosition, eyeNormal, vertexColor);\n";
            }
        }
        // Lights add to the colour only; alpha comes straight from the diffuse term.
        s += std::string("    float alpha = ") + DIF + ".a;\n    v_color = vec4(color, alpha);\n";
    }
    else
        s += "    v_color = vertexColor;\n";
    s += "}\n";
    return s;
}

// Unpacks one combiner word. The low byte is argument 1 (source in two bits, operand in six), bits
// 16 to 23 are argument 0 in the same form, and the top byte is the scale. Bits 8 to 15 hold the
// operation, or the third argument when bit 15 is set. For example, 0x01010100 is texture times
// previous colour at scale 1.
DecodedTextureCombiner DecodeTextureCombiner(uint32_t word)
{
    DecodedTextureCombiner c;
    c.source[0] = (word >> 16) & 3;
    c.operand[0] = (word >> 18) & 0x3F;
    c.source[1] = word & 3;
    c.operand[1] = (word >> 2) & 0x3F;
    c.scale = int(word >> 24);
    c.threeArguments = (word & 0x8000) != 0;
    if (c.threeArguments)
    {
        c.source[2] = (word >> 8) & 3;
        // Yields odd operands, which are the alpha ones: 0 becomes 1 (alpha) and 1 becomes 3 (one
        // minus alpha).
        c.operand[2] = 2 * int((word >> 11) & 3) + 1;
        // Maps the two-bit function to the operation numbers the two-argument form uses, so one
        // switch can write both. The value 2 is logged and treated as interpolation.
        switch ((word >> 13) & 3)
        {
            case 0: c.operation = 5; break;
            case 1: c.operation = 8; break;
            case 3: c.operation = 9; break;
            default:
                ErrorString("Combiner function not supported by OpenGLES, defaulting to LERP!");
                c.operation = 5;
                break;
        }
    }
    else
    {
        c.operation = int((word >> 8) & 0xFF);
        // The two-argument form has no third argument; interpolation and the multiply forms
        // then take the previous result's alpha.
        c.source[2] = 0;
        c.operand[2] = 1;
    }
    return c;
}

namespace
{
// Indexed by the target of a statement, as are the swizzle tables below: 0 the whole colour, 1
// rgb, 2 alpha.
const char* const kCombinerTypeNames[3] = {"vec4", "vec3", "float"};

// Operands 2 and 3 invert the source, and 1 and 3 read its alpha. The swizzle follows the bracket,
// so the inversion is done on the full vector: source 1 with operand 3 for an rgb target gives
// (vec4(1.0) - texture).aaa.
std::string CombinerArgument(int source, int operand, int type, int unit)
{
    std::string s = "(";
    if (operand == 2 || operand == 3)
        s += "vec4(1.0) - ";
    switch (source)
    {
        case 0: s += "prev"; break;
        case 1: s += "texture"; break;
        case 2: s += "_glesTextureEnvColor" + FFNumber(unit); break;
        case 3: s += "v_color"; break;
        default:
            PrintToConsole("Error: Unsupported combiner source %d\n", source);
            s += "vec4(1.0)";
            break;
    }
    s += ")";
    if (operand <= 3)
    {
        static const char* const kAlpha[3] = {".aaaa", ".aaa", ".a"};
        // A colour operand feeding an alpha target has just one channel to offer, so it reads
        // alpha as well.
        static const char* const kColor[3] = {".rgba", ".rgb", ".a"};
        s += (operand == 1 || operand == 3) ? kAlpha[type] : kColor[type];
    }
    return s;
}

void AppendCombinerStatement(std::string& s, uint32_t word, int unit, int type)
{
    const DecodedTextureCombiner c = DecodeTextureCombiner(word);
    // The dot products write all four channels from the colour word, so the alpha pass emits
    // nothing for them. An alpha word with another operation still follows and replaces the alpha.
    if (!c.threeArguments && (c.operation == 6 || c.operation == 7))
    {
        if (type == 2)
            return;
        type = 0;
    }
    static const char* const kTargets[3] = {"", ".rgb", ".a"};
    s += std::string("        color") + kTargets[type] + " = ";
    // The second parameter is the width wanted, which may differ from the target's: the
    // interpolation factor is asked for as a scalar, dot-product inputs as rgb.
    auto A = [&](int i, int t) { return CombinerArgument(c.source[i], c.operand[i], t, unit); };
    const std::string TY = kCombinerTypeNames[type];
    switch (c.operation)
    {
        case 0: s += A(0, type); break;
        case 1: s += A(0, type) + " * " + A(1, type); break;
        case 2: s += "(" + A(0, type) + " + " + A(1, type) + ")"; break;
        case 3: s += "(" + A(0, type) + " + " + A(1, type) + " - " + TY + "(0.5)" + ")"; break;
        case 4: s += "(" + A(0, type) + " - " + A(1, type) + ")"; break;
        // GLSL's mix returns its second value at factor 1, so argument 0 is passed second: with
        // arguments 1 and 0 and a factor of 0.25 the result is 0.25.
        case 5: s += "mix(" + A(1, type) + ", " + A(0, type) + ", " + A(2, 2) + ")"; break;
        // Inputs store -1 to 1 as 0 to 1. Two vectors (1, 0.5, 0.5) become (0.5, 0, 0) after the
        // shift, and 4 * 0.25 gives 1. Alpha is taken from argument 0, unlike operation 7, which
        // spreads the result over all channels.
        case 6: s += TY + "(vec3(4.0 * dot(" + A(0, 1) + " - vec3(0.5), " + A(1, 1) + " - vec3(0.5))), " + A(0, 2) + ")"; break;
        case 7: s += TY + "(4.0 * dot(" + A(0, 1) + " - vec3(0.5), " + A(1, 1) + " - vec3(0.5)))"; break;
        case 8: s += "(" + A(0, type) + " * " + A(2, type) + " + " + A(1, type) + ")"; break;
        case 9: s += "(" + A(0, type) + " * " + A(2, type) + " - " + A(1, type) + ")"; break;
        // Still writes a constant of the right type, so the shader stays valid after the error.
        default:
        {
            char message[64];
            std::snprintf(message, sizeof(message), "Error: Unsupported combiner operation %d\n", c.operation);
            ErrorString(message);
            s += TY + "(1.0)";
            break;
        }
    }
    // Appended to the finished expression, which is why the sums and differences above are
    // bracketed: without that the scale would reach only the last term.
    if (c.scale != 1)
        s += " * float(" + FFNumber(c.scale) + ".0)";
    s += ";\n";
}
} // namespace

// Declares the inputs the vertex generator writes for the same key, then builds the colour unit by
// unit. The sampler names carry the unit number, by which program creation assigns the texture
// units.
std::string GenerateFixedFunctionFragmentShader(const FixedFunctionKey& key, int level)
{
    const char* IN = level >= 300 ? "in " : "varying ";
    // GLSL ES 3.00 has no gl_FragColor, so that level declares an output of its own below.
    const char* FRAG = level >= 300 ? "_glesFragColor" : "gl_FragColor";
    const int U = FFUnitCount(key);
    const int FOG = key.fogMode;
    const int AF = key.alphaFunc;
    // Functions 0 and 8 both let all fragments through, so neither the reference uniform nor a
    // discard is emitted.
    const bool alphaTest = AF != 0 && AF != 8;

    std::string s;
    s.reserve(2048);
    if (level >= 300)
        s += "#version " + FFNumber(level) + " es\n";
    s += std::string(IN) + "lowp vec4 v_color;\n";
    if (alphaTest)
        s += "uniform lowp float _glesAlphaTestReference;\n";
    if (FOG > 0)
        s += std::string(IN) + "lowp vec4 _glesFogColorPreMul;\n" + IN + "lowp vec4 _glesFogVar;\n";
    for (int i = 0; i < U; i++)
    {
        const std::string n = FFNumber(i);
        if (FFCube(key, i))
            s += std::string(IN) + "highp vec3 v_texCoord" + n + ";\n" + "uniform samplerCube u_sampler" + n + ";\n";
        else
            s += std::string(IN) + (key.texGenModes[i] == 2 ? "highp vec4 v_texGenObjCoord" : "mediump vec2 v_texCoord") + n + ";\n" +
                 "uniform sampler2D u_sampler" + n + ";\n";
        s += "uniform lowp vec4 _glesTextureEnvColor" + n + ";\n";
    }
    if (level >= 300)
        s += "out lowp vec4 _glesFragColor;\n";
    s += "\nvoid main()\n{\n    lowp vec4 color = v_color;\n";
    // The per-pixel divide for object texgen. It defines a local with the name the other units
    // have as a varying, so the sampling line below needs no special case.
    for (int i = 0; i < U; i++)
        if (!FFCube(key, i) && key.texGenModes[i] == 2)
        {
            const std::string n = FFNumber(i);
            s += "\thighp vec2 v_texCoord" + n + " = v_texGenObjCoord" + n + ".xy / v_texGenObjCoord" + n + ".w;\n";
        }
    for (int i = 0; i < U; i++)
    {
        const std::string n = FFNumber(i);
        // Each unit gets its own scope. Without it a second unit would declare texture and prev
        // again, and the local named texture would hide the function of that name at level 300.
        s += "    {\n        /* Combiner " + n + " */\n";
        s += std::string("        lowp vec4 texture = ") + (level >= 300 ? "texture" : FFCube(key, i) ? "textureCube" : "texture2D") +
             "(u_sampler" + n + ", v_texCoord" + n + ");\n";
        // A copy is needed because the rgb statement changes color before the alpha statement
        // runs; both have to see the colour of the previous unit.
        s += std::string("        lowp vec4 prev = ") + (i > 0 ? "color" : "v_color") + ";\n";
        // Equal words are written as one four-channel statement; otherwise rgb goes first and
        // alpha second.
        if (key.colorCombiners[i] == key.alphaCombiners[i])
            AppendCombinerStatement(s, key.colorCombiners[i], i, 0);
        else
        {
            AppendCombinerStatement(s, key.colorCombiners[i], i, 1);
            AppendCombinerStatement(s, key.alphaCombiners[i], i, 2);
        }
        s += "    }\n";
    }
    // The fog varyings exist only for modes above 0, so the plain form must not mention them.
    if (FOG < 1)
        s += std::string("    ") + FRAG + " = color;\n";
    else
        s += std::string("    ") + FRAG + " = color * _glesFogVar + _glesFogColorPreMul;\n";
    if (alphaTest)
    {
        // Function 1 lets nothing pass, so the discard is unconditional and the reference is not
        // read.
        if (AF == 1)
            s += "        discard;\n";
        else
        {
            // The table lists when the test fails, the opposite of the function itself. Function 7
            // passes at or above the reference, so it discards on less: alpha 0.4 against 0.5 is
            // dropped, 0.5 is kept.
            static const char* const kFailOps[8] = {"", "", ">=", "!=", ">", "<=", "==", "<"};
            const char* op = (AF >= 2 && AF <= 7) ? kFailOps[AF] : "<";
            s += std::string("    if (color.a ") + op + "_glesAlphaTestReference)\n        discard;\n";
        }
    }
    s += "}\n";
    return s;
}
