/*
 * Builds and fills the records of a shader parse tree, and answers whether a platform string rules
 * a sub-program out. The property helpers append a declaration and then write its default into the
 * element just added. Channel pairs go through one validity table into a per-target array plus two
 * bit masks, which must stay in step. Sub-program parameters depend on call order: opening a
 * constant buffer redirects the value and matrix parameters that follow. Render state starts as
 * literal zeros, can be given parse defaults, and is copied into a pass when the pass is made.
 */
#include "Runtime/Shaders/Language/ParseTree.h"
#include <cstring>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Language/PropertyNameLink.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Strings/StringUtility.h"

namespace Tintforge
{
PropertyDeclaration::PropertyDeclaration(const char* propertyName, const char* propertyDescription, int propertyType,
                                         const StringList& propertyAttributes)
    : name(propertyName)
    , description(propertyDescription)
    , type(propertyType)
    , flags(0)
    , defaultValue{0, 0, 0, 0}
{
    // Names are compared without regard to case, so "hideininspector" also becomes a flag.
    // Attributes "HideInInspector" and "Foo" give flags 1 and a list holding "Foo"; a repeated
    // recognised name just sets the same bit again.
    for (const EngineString& attribute : propertyAttributes)
    {
        if (StrICmp(attribute.c_str(), "HideInInspector") == 0)
            flags |= kPropertyHideInInspector;
        else if (StrICmp(attribute.c_str(), "PerRendererData") == 0)
            flags |= kPropertyPerRendererData;
        else
            attributes.push_back(attribute);
    }
}

void AddColorProperty(PropertyList& list, const char* name, const char* description, const StringList& attributes, const float value[4])
{
    list.emplace_back(name, description, kColorProperty, attributes);
    // The parameter is really a pointer despite its [4], so the size is spelled out as four
    // floats. The caller must supply all four.
    memcpy(list.back().defaultValue, value, sizeof(float) * 4);
}

void AddVectorProperty(PropertyList& list, const char* name, const char* description, const StringList& attributes, const float value[4])
{
    list.emplace_back(name, description, kVectorProperty, attributes);
    memcpy(list.back().defaultValue, value, sizeof(float) * 4);
}

void AddFloatProperty(PropertyList& list, const char* name, const char* description, const StringList& attributes, float value)
{
    list.emplace_back(name, description, kFloatProperty, attributes);
    // The other three elements keep the 0 set by the constructor.
    list.back().defaultValue[0] = value;
}

void AddRangeProperty(PropertyList& list, const char* name, const char* description, const StringList& attributes,
                      float value, float minimum, float maximum)
{
    list.emplace_back(name, description, kRangeProperty, attributes);
    list.back().defaultValue[0] = value;
    list.back().defaultValue[1] = minimum;
    list.back().defaultValue[2] = maximum;
}

void AddTextureProperty(PropertyList& list, const char* name, const char* description, const StringList& attributes,
                        const TextureOptions& options)
{
    list.emplace_back(name, description, kTextureProperty, attributes);
    // Texture defaults live here, and defaultValue stays all zero for this type.
    list.back().textureOptions = options;
}

// ---- Channel bindings ------------------------------------------------------------------------

void ChannelBindings::Clear()
{
    // Unbound has to be -1, because 0 is a real source channel.
    for (int& source : sources)
        source = -1;
    targetMask = 0;
    sourceMask = 0;
}

static void ReportInvalidChannelBinding(int source, int target, ShaderErrors* errors)
{
    if (errors != nullptr)
        errors->AddError(FormatString("Invalid channel binding (%d to %d)", source, target).c_str(), 0, false);
}

// Targets 1 to 3 each take a single source: 0 to 1, 2 to 2, 1 to 3. Targets 4 to 12 take sources 3
// to 5, while target 0 and targets from 13 up take any source in range. So source 5 to target 4
// passes and source 1 to target 2 is refused. A refused pair is reported here, so callers need not
// report it again.
bool ChannelBindings::IsValidBinding(int source, int target, ShaderErrors* errors)
{
    bool valid = false;
    if (source >= 0 && source < kSourceChannelCount && target >= 0 && target < kChannelTargetCount)
    {
        if (target == 0 || target >= 13)
            valid = true;
        else if ((source == 0 && target == 1) || (source == 1 && target == 3) || (source == 2 && target == 2))
            valid = true;
        else if (source >= 3 && source <= 5 && target >= 4 && target <= 12)
            valid = true;
    }
    if (!valid)
        ReportInvalidChannelBinding(source, target, errors);
    return valid;
}

bool ChannelBindings::Bind(int source, int target, bool check, ShaderErrors* errors)
{
    // Unchecked binds still need a real channel and target: both become bit numbers.
    const bool inRange = source >= 0 && source < 32 && target >= 0 && target < kChannelTargetCount;
    // An out-of-range pair is sent to the validity check even when unchecked. That check allows a
    // narrower source range and the same targets, so it must refuse the pair and report it, and
    // the shifts below never see a bad bit number.
    if (check || !inRange)
    {
        if (!IsValidBinding(source, target, errors))
            return false;
    }
    // Target 0 leaves the array and targetMask alone but still marks its source as used. Binding
    // source 3 to target 5 stores sources[5] = 3, adds 0x20 to targetMask and 0x08 to sourceMask.
    if (target != 0)
    {
        sources[target] = source;
        targetMask |= 1u << target;
    }
    sourceMask |= 1u << source;
    return true;
}

void ChannelBindings::Merge(const ChannelBindings& other)
{
    // Starts at 1 because Bind never stores a source for target 0.
    for (int target = 1; target < kChannelTargetCount; ++target)
    {
        if (other.sources[target] >= 0)
            Bind(other.sources[target], target, false, nullptr);
    }
    // A source bound just to target 0 leaves its trace in the mask alone, so the loop above would
    // miss it.
    sourceMask |= other.sourceMask;
}

// ---- Sub-programs ----------------------------------------------------------------------------

void ParserSubProgram::SetKeywords(const StringList& list, ShaderErrors* errors, int line)
{
    // Clearing first makes the call replace the earlier set instead of adding to it.
    keywords.Reset();
    for (const EngineString& keyword : list)
    {
        const int index = ShaderKeywordMap::Create(keyword.c_str());
        if (!ShaderKeywordSet::IsValidIndex(index))
        {
            if (errors != nullptr)
                errors->AddError(FormatString("Too many shader keywords: '%s' ignored (at most 64)", keyword.c_str()).c_str(), line, false);
            // One refused keyword does not end the loop; later ones may already have an index in
            // the table and still be enabled.
            continue;
        }
        keywords.Enable(index);
    }
}

void ParserSubProgram::AddConstantBuffer(const char* name, int size)
{
    ConstantBuffer buffer;
    buffer.name = name;
    buffer.size = size;
    // The new buffer becomes the last element, which is where the value and matrix methods look
    // for the open one. There is no closing call: it stays open until the next buffer is added.
    constantBuffers.push_back(std::move(buffer));
}

void ParserSubProgram::AddConstantBufferBinding(const char* name, int index)
{
    constantBufferBindings.push_back(ConstantBufferBinding{EngineString(name), index});
}

void ParserSubProgram::AddValueParameter(int type, int index, int dim, const char* name)
{
    // Parameters added before the first constant buffer belong to the sub-program itself, later
    // ones to the newest buffer. Adding a value, then buffer "A", then another value puts the
    // first in vectorParams and the second in A.
    std::vector<VectorParam>& list = constantBuffers.empty() ? vectorParams : constantBuffers.back().vectorParams;
    list.push_back(VectorParam{EngineString(name), type, index, dim});
}

void ParserSubProgram::AddMatrixParameter(int type, int index, const char* name, int rows)
{
    // Same choice as for value parameters, so both kinds must be added before the next buffer is
    // opened.
    std::vector<MatrixParam>& list = constantBuffers.empty() ? matrixParams : constantBuffers.back().matrixParams;
    list.push_back(MatrixParam{EngineString(name), type, index, rows});
}

void ParserSubProgram::AddTextureParameter(int index, const char* name, int dim, int samplerIndex)
{
    // The record's field order differs from the argument order: samplerIndex comes before dim.
    // Both are ints, so swapping them would still compile. Textures stay on the sub-program even
    // while a constant buffer is open.
    textureParams.push_back(TextureParam{EngineString(name), index, samplerIndex, dim});
}

void ParserSubProgram::AddBufferParameter(int index, const char* name)
{
    bufferParams.push_back(BufferParam{EngineString(name), index});
}

// ---- Render state ----------------------------------------------------------------------------

ParserPassState::ParserPassState()
    : lod(0)
{
    const FloatVal zero = FloatVal::Literal(0);
    const VectorVal zeroVector = VectorVal::Literal(0, 0, 0, 0);
    ParserRenderState& s = state;
    s.zTest = s.zWrite = s.alphaTest = s.alphaTestRef = s.shininess = s.cull = s.offsetFactor = s.offsetUnits = zero;
    // The plain members have no initialisers of their own, so each needs a value here before the
    // state is copied.
    s.lighting = false;
    s.alphaToMask = zero;
    s.blendSrc = s.blendDst = s.blendSrcAlpha = s.blendDstAlpha = s.blendOp = s.blendOpAlpha = zero;
    s.colorMask = zero;
    s.color = s.diffuse = s.ambient = s.specular = s.emission = zeroVector;
    s.separateSpecular = false;
    s.stencilPass = s.stencilFail = s.stencilZFail = s.stencilComp = zero;
    s.stencilPassFront = s.stencilFailFront = s.stencilZFailFront = s.stencilCompFront = zero;
    s.stencilPassBack = s.stencilFailBack = s.stencilZFailBack = s.stencilCompBack = zero;
    s.stencilReadMask = s.stencilWriteMask = s.stencilRef = zero;
    s.fogStart = s.fogEnd = s.fogDensity = zero;
    s.fogColor = zeroVector;
    s.fogMode = 0;
    s.gpuProgramID = 0;
    s.colorMaterial = 0;
    s.channels.Clear();
}

void SetDefaultParserPassState(ParserPassState& passState)
{
    // Touches the render values alone; name, tags, lod and channel bindings stay as they were.
    ParserRenderState& s = passState.state;
    s.zTest = FloatVal::Literal(4);
    s.zWrite = FloatVal::Literal(1);
    s.alphaTest = FloatVal::Literal(0);
    s.alphaTestRef = FloatVal::Literal(0);
    s.shininess = FloatVal::Literal(0);
    s.cull = FloatVal::Literal(2);
    s.offsetFactor = FloatVal::Literal(0);
    s.offsetUnits = FloatVal::Literal(0);
    s.lighting = false;
    s.alphaToMask = FloatVal::Literal(0);
    s.blendSrc = FloatVal::Literal(1);
    s.blendDst = FloatVal::Literal(0);
    s.blendSrcAlpha = FloatVal::Literal(1);
    s.blendDstAlpha = FloatVal::Literal(0);
    s.blendOp = FloatVal::Literal(0);
    s.blendOpAlpha = FloatVal::Literal(0);
    s.colorMask = FloatVal::Literal(15);
    s.color = s.diffuse = s.ambient = s.specular = s.emission = VectorVal::Literal(0, 0, 0, 1);
    s.separateSpecular = false;
    s.stencilPass = s.stencilFail = s.stencilZFail = FloatVal::Literal(0);
    s.stencilPassFront = s.stencilFailFront = s.stencilZFailFront = FloatVal::Literal(0);
    s.stencilPassBack = s.stencilFailBack = s.stencilZFailBack = FloatVal::Literal(0);
    s.stencilComp = s.stencilCompFront = s.stencilCompBack = FloatVal::Literal(8);
    s.stencilReadMask = FloatVal::Literal(255);
    s.stencilWriteMask = FloatVal::Literal(255);
    s.stencilRef = FloatVal::Literal(0);
    // The fog values carry property names instead of numbers, so a state left at its defaults
    // still refers to the global fog settings and not to a fixed literal.
    s.fogStart = FloatVal::Property(InternPropertyName("kyrel_FogStart"));
    s.fogEnd = FloatVal::Property(InternPropertyName("kyrel_FogEnd"));
    s.fogDensity = FloatVal::Property(InternPropertyName("kyrel_FogDensity"));
    s.fogColor = VectorVal::Property(InternPropertyName("kyrel_FogColor"));
    // This and the program ID become -1, where the constructor had put 0.
    s.fogMode = -1;
    s.gpuProgramID = -1;
    s.colorMaterial = 0;
}

// ---- Passes and shader -----------------------------------------------------------------------

ParserPass::ParserPass(const ParserPassState& from)
    : ParserBasePass(kPassNormal)
    , state(from.state)
    , tags(from.tags)
    , lod(from.lod)
{
    // The name is a member of the base class, so it cannot be set in the initialiser list. Texture
    // stages and program slots start empty, since the pass state has none to copy.
    name = from.name;
}

ParserShader* NewParserShader()
{
    return KYREL_NEW(ParserShader, kMemShader)();
}

void DeleteParserShader(ParserShader* shader)
{
    // Must use the same macro family and label as NewParserShader, so a record made there should
    // not go to a plain delete.
    if (shader != nullptr)
        KYREL_DELETE(shader, kMemShader);
}

bool IsSubProgramSkipped(int platform, const char* platformString)
{
    if (platformString == nullptr)
        return false;
    const char* pattern = nullptr;
    switch (platform)
    {
        case 0: pattern = "opengl"; break;
        case 1: pattern = "d3d9"; break;
        case 2: pattern = "d3d11"; break;
        case 3: pattern = "consolea"; break;
        case 6: pattern = "consoleb"; break;
        // The trailing space keeps this from matching inside "glesdesktop ". It also means the
        // name must be followed by a space in the platform string, even at its end.
        case 8: pattern = "gles "; break;
        case 9: pattern = "flash"; break;
        case 10: pattern = "glesdesktop "; break;
        case 12: pattern = "handheld"; break;
        case 13: pattern = "consolec"; break;
        case 14: pattern = "consoled"; break;
        default: return false;
    }
    // A case-sensitive substring search. On platform 2, "d3d9 d3d11" contains the pattern and is
    // kept, while "opengl" does not and is skipped.
    return strstr(platformString, pattern) == nullptr;
}
} // namespace Tintforge
