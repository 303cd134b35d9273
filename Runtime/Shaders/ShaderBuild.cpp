// Parse tree to runtime shader: properties, subshaders, passes, UsePass and fallback; then the
// device support checks, the channel assignments and the preparation for the rendering paths.
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Shaders/Language/ParseTree.h"
#include "Runtime/Shaders/Language/Parser.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Strings/StringUtility.h"

namespace Tintforge
{
namespace
{
int InternName(const char* name)
{
    return FastPropertyName().Init(name);
}

// Records a property a pass value names: in the pass's set (with its size when new) and in
// the subshader's list.
void RecordName(int nameID, int size, ReferencedProperties& referenced, std::vector<int>& subShaderNames)
{
    // A nameID of -1 means the value is a literal, so there is nothing to record. Names carrying
    // the built-in bit are skipped as well, so neither the pass's set nor the subshader's list
    // ever receives one from here.
    if (nameID == -1 || (nameID & kPropertyNameBuiltinMask) != 0)
        return;
    referenced.Add(nameID, size);
    // The list is shared by all passes of the subshader, so a name used by two passes is searched
    // for first and stored once, in order of first use.
    if (std::find(subShaderNames.begin(), subShaderNames.end(), nameID) == subShaderNames.end())
        subShaderNames.push_back(nameID);
}

// The result is either a property reference or a literal, never a mix: when a name is present, the
// literal stored beside it is not carried over.
FloatVal CopyFloat(const FloatVal& v)
{
    return v.nameID != -1 ? FloatVal::Property(v.nameID) : FloatVal::Literal(v.val);
}

// A vector comes in two forms: one property standing for the whole vector, or four components that
// can each be a literal or a float property. The whole-vector name wins, and the components are
// then left out of the copy.
VectorVal CopyVector(const VectorVal& v)
{
    if (v.nameID != -1)
        return VectorVal::Property(v.nameID);
    VectorVal out;
    for (int i = 0; i < 4; i++)
        out.val[i] = CopyFloat(v.val[i]);
    // With -1 here, readers of the copy must look at the four components, each with its own
    // nameID.
    out.nameID = -1;
    return out;
}

void RecordFloat(const FloatVal& v, ReferencedProperties& referenced, std::vector<int>& names)
{
    RecordName(v.nameID, 4, referenced, names);
}

void RecordVector(const VectorVal& v, ReferencedProperties& referenced, std::vector<int>& names)
{
    if (v.nameID != -1)
    {
        // A whole vector is recorded as one name of 16 bytes, four floats of 4. In the component
        // form below, each named component is recorded on its own with 4 bytes, and the literal
        // ones drop out in RecordName.
        RecordName(v.nameID, 16, referenced, names);
        return;
    }
    for (const FloatVal& c : v.val)
        RecordName(c.nameID, 4, referenced, names);
}

bool IsShadowLightModePass(const Pass& pass)
{
    return pass.HasLightMode("SHADOWCASTER") || pass.HasLightMode("SHADOWCOLLECTOR");
}

// The format must match the arguments: the current shader's name always fills the first %s, and a
// second %s may appear only when passName is not null. Messages about a whole subshader therefore
// pass nullptr.
void PrintShaderWarning(const char* format, const char* passName)
{
    PrintToConsole("WARNING: Shader ");
    if (passName != nullptr)
        PrintToConsole(format, GetCurrentShaderName().c_str(), passName);
    else
        PrintToConsole(format, GetCurrentShaderName().c_str());
}
} // namespace

// Turns one parsed pass into a new runtime pass that the caller owns. Values are copied in the
// same property-or-literal form they were parsed in, so properties are still unresolved
// afterwards. The property names go two ways: into the pass's own referencedProperties and into
// subShaderNames, which gathers them across the passes of one subshader.
Pass* BuildPass(const ParserPass& parsed, ShaderErrors& errors, std::vector<int>& subShaderNames)
{
    Pass* pass = new Pass(kRuntimePassNormal);
    pass->referencedProperties.Clear();
    PassRenderState& st = pass->state;
    const ParserRenderState& ps = parsed.state;
    ReferencedProperties& refs = pass->referencedProperties;

    st.alphaTestRef = CopyFloat(ps.alphaTestRef);
    st.shininess = CopyFloat(ps.shininess);
    st.color = CopyVector(ps.color);
    st.diffuse = CopyVector(ps.diffuse);
    st.ambient = CopyVector(ps.ambient);
    st.specular = CopyVector(ps.specular);
    st.emission = CopyVector(ps.emission);
    st.stencilRef = CopyFloat(ps.stencilRef);
    st.lighting = ps.lighting;
    st.separateSpecular = ps.separateSpecular;
    st.fogStart = CopyFloat(ps.fogStart);
    st.fogEnd = CopyFloat(ps.fogEnd);
    st.fogDensity = CopyFloat(ps.fogDensity);
    st.fogColor = CopyVector(ps.fogColor);
    st.fogMode = ps.fogMode;
    st.colorMaterial = ps.colorMaterial;
    for (const FloatVal* v : {&ps.alphaTestRef, &ps.shininess, &ps.stencilRef, &ps.fogStart, &ps.fogEnd, &ps.fogDensity})
        RecordFloat(*v, refs, subShaderNames);
    for (const VectorVal* v : {&ps.color, &ps.diffuse, &ps.ambient, &ps.specular, &ps.emission, &ps.fogColor})
        RecordVector(*v, refs, subShaderNames);

    st.blend[PassRenderState::kBlendSrc] = CopyFloat(ps.blendSrc);
    st.blend[PassRenderState::kBlendDst] = CopyFloat(ps.blendDst);
    st.blend[PassRenderState::kBlendSrcAlpha] = CopyFloat(ps.blendSrcAlpha);
    st.blend[PassRenderState::kBlendDstAlpha] = CopyFloat(ps.blendDstAlpha);
    st.blend[PassRenderState::kBlendOp] = CopyFloat(ps.blendOp);
    st.blend[PassRenderState::kBlendOpAlpha] = CopyFloat(ps.blendOpAlpha);
    st.blend[PassRenderState::kColorMask] = CopyFloat(ps.colorMask);
    st.blend[PassRenderState::kAlphaTestFunc] = CopyFloat(ps.alphaTest);
    st.blend[PassRenderState::kAlphaToMask] = CopyFloat(ps.alphaToMask);
    st.depthWrite = CopyFloat(ps.zWrite);
    st.depthFunc = CopyFloat(ps.zTest);
    st.cullMode = CopyFloat(ps.cull);
    st.depthBias = CopyFloat(ps.offsetUnits);
    st.slopeDepthBias = CopyFloat(ps.offsetFactor);
    st.stencil[PassRenderState::kStencilReadMask] = CopyFloat(ps.stencilReadMask);
    st.stencil[PassRenderState::kStencilWriteMask] = CopyFloat(ps.stencilWriteMask);
    // Each row must list compare, pass, fail and depth-fail in the order of the four consecutive
    // slots that begin at the matching entry of starts. For example blocks[1][2], the front-face
    // fail operation, lands in slot kStencilFront + 2. Reordering a row would silently swap
    // stencil operations.
    const FloatVal* blocks[3][4] = {
        {&ps.stencilComp, &ps.stencilPass, &ps.stencilFail, &ps.stencilZFail},
        {&ps.stencilCompFront, &ps.stencilPassFront, &ps.stencilFailFront, &ps.stencilZFailFront},
        {&ps.stencilCompBack, &ps.stencilPassBack, &ps.stencilFailBack, &ps.stencilZFailBack},
    };
    const int starts[3] = {PassRenderState::kStencilGeneral, PassRenderState::kStencilFront, PassRenderState::kStencilBack};
    for (int b = 0; b < 3; b++)
        for (int i = 0; i < 4; i++)
            st.stencil[starts[b] + i] = CopyFloat(*blocks[b][i]);
    // Runs after the blend, depth, cull and stencil values are copied; moved higher up, it would
    // work on a state that is not filled in yet.
    st.GetOrCreateDeviceStates(0, &GetGlobalPropertySheet());

    // A negative source means the shader text bound nothing to that target. Skipping those keeps
    // the target map at zero for a pass without explicit bindings, and Pass::ComputeChannels
    // relies on that zero to decide whether it must derive the bindings itself.
    for (int target = 0; target < kChannelTargetCount; target++)
        if (ps.channels.sources[target] >= 0)
            pass->channels.Bind(ps.channels.sources[target], target);
    pass->tags = parsed.tags;
    pass->name = parsed.name;

    for (int type = 0; type < kProgramSlotCount; type++)
    {
        // An empty slot is normal: a pass may have only some program types, or none at all when it
        // relies on fixed function. IsSupported decides later whether the device can draw it that
        // way.
        if (parsed.programs[type] == nullptr)
            continue;
        Program* program = BuildPassProgram(*parsed.programs[type], type, ps.gpuProgramID, errors, refs);
        // The channels the programs read are gathered separately from the explicit bindings;
        // ComputeChannels joins the two masks at the end.
        pass->programChannelMask |= st.SetProgram(type, program);
        // Gives up the reference held by this loop. It has to follow SetProgram, because from then
        // on the pass state is what holds the program.
        Program::Release(program);
    }

    // Stages keep their parsed index. ComputeChannels uses that index to choose the texture
    // coordinate target, so stages must not be compacted or reordered here.
    pass->textureStages.resize(parsed.textureStages.size());
    for (size_t i = 0; i < parsed.textureStages.size(); i++)
    {
        const ParserTextureStage& src = parsed.textureStages[i];
        PassTextureStage& dst = pass->textureStages[i];
        dst.textureName = src.textureName;
        RecordName(src.textureName, 88, refs, subShaderNames);
        dst.matrixName = src.matrixName;
        RecordName(src.matrixName, 64, refs, subShaderNames);
        dst.colorCombiner = src.colorCombiner;
        dst.alphaCombiner = src.alphaCombiner;
        if (src.hasConstantColor)
        {
            dst.hasConstantColor = true;
            dst.constantColor = CopyVector(src.constantColor);
            RecordVector(src.constantColor, refs, subShaderNames);
        }
    }
    return pass;
}

// A grab pass carries only a name, tags and optionally the texture to grab into. Without a texture
// name, grabTextureName keeps the default from the Pass constructor.
Pass* BuildGrabPass(const ParserGrabPass& parsed)
{
    Pass* pass = new Pass(kRuntimePassGrab);
    pass->name = parsed.name;
    pass->tags = parsed.tags;
    if (!parsed.textureName.empty())
        pass->grabTextureName = InternName(parsed.textureName.c_str());
    return pass;
}

// Builds the passes in source order and returns a subshader the caller owns, or null when a
// UsePass brings in nothing. Every pass added also raises visiblePassCount, so the count equals
// the size of the list until CheckPassSupport hides or removes passes.
SubShader* BuildSubShader(const ParserSubShader& parsed, ShaderDependencyList& dependencies, bool useDependencies, ShaderErrors& errors,
                          Shader*)
{
    SubShader* sub = new SubShader();
    sub->passes.reserve(parsed.passes.size());
    for (const auto& item : parsed.passes)
    {
        if (item->type == kPassNormal)
        {
            sub->passes.push_back(BuildPass(static_cast<const ParserPass&>(*item), errors, sub->propertyNames));
            sub->visiblePassCount++;
        }
        else if (item->type == kPassGrab)
        {
            sub->passes.push_back(BuildGrabPass(static_cast<const ParserGrabPass&>(*item)));
            sub->visiblePassCount++;
        }
        else
        {
            const EngineString& text = item->name;
            // The last slash separates the two parts, because shader names may contain slashes
            // themselves: "Custom/Glow/BASE" gives shader "Custom/Glow" and pass "BASE". A text
            // with no slash, or with its only slash at the start, has no shader name and is an
            // error.
            const size_t slash = text.rfind('/');
            size_t appended = 0;
            if (slash == EngineString::npos || slash == 0)
            {
                errors.AddError(("UsePass: unable to separate shader/passname part in '" + text + "'").c_str(), -1, false);
            }
            else
            {
                const EngineString shaderName = text.substr(0, slash);
                const EngineString passName = text.substr(slash + 1);
                Shader* found = FindReferencedShader(shaderName.c_str(), dependencies, useDependencies);
                ParsedShader* form = found != nullptr ? found->GetParsedForm() : nullptr;
                if (form != nullptr && form->GetSubShaderCount() > 0)
                {
                    const size_t before = sub->passes.size();
                    // Passes are taken from the first subshader of the referenced shader's runtime
                    // form only. Several may share the name, so the growth of the list is measured
                    // instead of assuming one.
                    form->GetSubShader(0).AppendPassesNamed(passName.c_str(), sub->passes);
                    appended = sub->passes.size() - before;
                }
            }
            // One unresolved UsePass discards the whole subshader, including the passes already
            // built, since drawing it with a pass missing would give a wrong picture. The caller
            // skips the null and carries on with the other subshaders and the fallback.
            if (appended == 0)
            {
                delete sub;
                return nullptr;
            }
            sub->visiblePassCount += int(appended);
        }
    }
    sub->tags = parsed.tags;
    sub->lod = parsed.lod;
    return sub;
}

// Builds the runtime shader in a fixed order: default properties, own subshaders, the fallback's
// subshaders, then validation over all of them. Problems go into errors but do not stop the build;
// the result can have no subshaders at all, which the caller has to check. PostLoad is not run
// here, so the active subshader is still to be chosen.
ParsedShader* BuildParsedShader(const ParserShader& tree, ShaderDependencyList& dependencies, bool useDependencies, ShaderErrors& errors,
                                Shader* shaderAsset)
{
    // With useDependencies the list is input, the only place references are looked up. Otherwise
    // it is output that FindReferencedShader fills during this build, so entries from an earlier
    // build must go first.
    if (!useDependencies)
        dependencies.clear();
    ParsedShader* shader = new ParsedShader();
    // On a self-reference the fallback stays empty, which makes MergeFallback return at once. Only
    // an exact match of the names is caught here; longer chains are dealt with in MergeFallback.
    if (!tree.fallback.empty() && tree.fallback == tree.name)
        errors.AddError(FormatString("can't fallback to the same shader name '%s'", tree.fallback.c_str()).c_str(), 0, true);
    else
        shader->fallback = tree.fallback;
    shader->customEditor = tree.customEditor;
    shader->dependencies = tree.dependencies;

    PropertySheet* sheet = PropertySheet::Create(kMemShader);
    shader->defaultProperties = sheet;
    for (const PropertyDeclaration& p : tree.properties)
    {
        const int name = InternName(p.name.c_str());
        switch (p.type)
        {
        case kColorProperty:
            sheet->MarkColorProperty(name);
            sheet->SetVector(name, Vector4f(p.defaultValue[0], p.defaultValue[1], p.defaultValue[2], p.defaultValue[3]));
            break;
        case kVectorProperty:
            sheet->SetVector(name, Vector4f(p.defaultValue[0], p.defaultValue[1], p.defaultValue[2], p.defaultValue[3]));
            break;
        case kFloatProperty:
        // A range is stored like a plain float: only its default, element 0, reaches the sheet.
        case kRangeProperty:
            sheet->SetFloat(name, p.defaultValue[0]);
            break;
        case kTextureProperty:
            sheet->GetOrCreateTexEnvEntry(name).texEnv->InitFromDeclaration(p.textureOptions);
            break;
        default:
            break;
        }
    }
    shader->subShaders.reserve(tree.subShaders.size());
    // A null result leaves no gap, so runtime indices can differ from source positions: if the
    // first of three subshaders is dropped, the second becomes index 0.
    for (const auto& parsedSub : tree.subShaders)
        if (SubShader* sub = BuildSubShader(*parsedSub, dependencies, useDependencies, errors, shaderAsset))
            shader->subShaders.push_back(sub);
    // Must come after the shader's own subshaders and before validation. PostLoad prefers lower
    // indices, so the shader's own subshaders win over the fallback's, and the merged ones are
    // still checked against this shader's default properties.
    shader->MergeFallback(dependencies, useDependencies);
    shader->ValidateSubShaders(dependencies, useDependencies, errors);
    return shader;
}

// Appends clones of the fallback shader's subshaders, so this shader can later remove passes or
// compute channels without editing the other shader's lists. A fallback that cannot be found is
// only printed; it becomes an error later only if no subshader is left.
void ParsedShader::MergeFallback(ShaderDependencyList& deps, bool useDependencies)
{
    if (fallback.empty())
        return;
    Shader* found = FindReferencedShader(fallback.c_str(), deps, useDependencies);
    ParsedShader* form = found != nullptr ? found->GetParsedForm() : nullptr;
    if (form == nullptr)
    {
        PrintToConsole("Shader '%s': fallback shader '%s' not found\n", GetCurrentShaderName().c_str(), fallback.c_str());
        return;
    }
    // A shader can reach itself through a chain; its own list must not grow while it is read.
    const std::vector<SubShader*> source = form->subShaders;
    subShaders.reserve(subShaders.size() + source.size());
    for (SubShader* sub : source)
        subShaders.push_back(SubShader::Clone(*sub));
}

void ParsedShader::ValidateSubShaders(ShaderDependencyList& deps, bool useDependencies, ShaderErrors&)
{
    for (const auto& pair : dependencies)
    {
        // The lookup matters even when it succeeds: without useDependencies it also records the
        // found shader in deps. A missing one is printed and otherwise ignored.
        if (FindReferencedShader(pair.second.c_str(), deps, useDependencies) == nullptr)
            PrintToConsole("Shader '%s': dependency '%s' shader '%s' not found\n", GetCurrentShaderName().c_str(), pair.first.c_str(),
                           pair.second.c_str());
    }
    // Goes from the back, so erasing an element shifts only subshaders that were already checked.
    for (size_t i = subShaders.size(); i-- > 0;)
    {
        if (!subShaders[i]->CheckPassSupport(defaultProperties))
        {
            delete subShaders[i];
            subShaders.erase(subShaders.begin() + long(i));
        }
    }
    // Runs on the survivors only, so removed subshaders add no names to propertyNames.
    for (SubShader* sub : subShaders)
    {
        sub->ComputeChannels(defaultProperties);
        // Unsupported shadow passes lower visiblePassCount but stay in the list, so the two counts
        // can differ; both limits are tested.
        for (int i = 0; i < sub->visiblePassCount && i < sub->GetPassCount(); i++)
            sub->GetPass(i)->state.CollectPropertyReferences(defaultProperties, propertyNames);
    }
}

// ---- Support checks ----------------------------------------------------------------------------

bool Pass::IsSupported(const PropertySheet* sheet)
{
    if (kind == kRuntimePassUse)
        return false;
    if (kind == kRuntimePassGrab)
        return RenderTexture::IsEnabled() && GetGraphicsCaps().maxMRTs >= 1 && GetShaderDeviceCaps().hasGrabPass;
    // Without fixed function the device needs both a vertex and a fragment program; one of the two
    // is not enough.
    if (!GetShaderDeviceCaps().hasFixedFunction &&
        (state.GetProgram(kShaderVertex) == nullptr || state.GetProgram(kShaderFragment) == nullptr))
    {
        PrintShaderWarning("Unsupported: '%s' - Pass '%s' has no shader programs (Fixed-Function not supported)\n", name.c_str());
        return false;
    }
    if (!state.IsSupported())
    {
        PrintShaderWarning("Unsupported: '%s' - Pass '%s' shader state not supported\n", name.c_str());
        return false;
    }
    if (textureCombiners != nullptr)
        return true;
    textureCombiners = GetGfxDevice().CreateTextureCombiners(int(textureStages.size()), textureStages.data(), sheet);
    if (textureCombiners != nullptr)
        return true;
    // A pass drawn by its programs binds no combiners, so a device without any (the null
    // device) can still draw it.
    if (state.GetProgram(kShaderVertex) != nullptr && state.GetProgram(kShaderFragment) != nullptr)
        return true;
    PrintShaderWarning("Unsupported: '%s' - Invalid texture combiner\n", nullptr);
    return false;
}

// Returns false when the whole subshader must be dropped. On fixed-function hardware one
// unsupported pass normally rejects it. On other devices unsupported passes are removed first, and
// the subshader then survives only if shadow passes alone remain. An empty subshader is accepted
// as it is.
bool SubShader::CheckPassSupport(const PropertySheet* sheet)
{
    if (passes.empty())
        return true;
    const bool fixedFunction = GetShaderDeviceCaps().hasFixedFunction;
    bool removedWithLine = false;
    // The index moves on only when a pass stays; after an erase the next pass already sits at
    // position i.
    for (size_t i = 0; i < passes.size();)
    {
        Pass* pass = passes[i];
        if (pass->IsSupported(sheet))
        {
            i++;
            continue;
        }
        // An unsupported shadow pass does not cost the subshader its place. It stays in the list
        // but no longer counts as visible.
        if (IsShadowLightModePass(*pass))
        {
            visiblePassCount--;
            i++;
            continue;
        }
        if (fixedFunction)
        {
            // A VertexLMRGBM pass is optional here and is removed without a message. It does not
            // set removedWithLine, so this removal alone never rejects the subshader.
            if (pass->HasLightMode("VertexLMRGBM"))
            {
                pass->Release();
                passes.erase(passes.begin() + long(i));
                visiblePassCount--;
                continue;
            }
            return false;
        }
        PrintShaderWarning("Unsupported: '%s' - Pass '%s' removed.\n", pass->name.c_str());
        pass->Release();
        passes.erase(passes.begin() + long(i));
        visiblePassCount--;
        removedWithLine = true;
    }
    if (!removedWithLine)
        return true;
    if (passes.empty())
    {
        PrintShaderWarning("Unsupported: '%s' - All passes removed\n", nullptr);
        return false;
    }
    bool onlyShadowPasses = true;
    for (Pass* pass : passes)
        onlyShadowPasses = onlyShadowPasses && IsShadowLightModePass(*pass);
    // Example: an unsupported colour pass plus a shadow caster leaves only the caster, so the
    // subshader is kept and flagged as needing a default pass. Had a second, supported colour pass
    // remained, the subshader would be rejected below.
    if (onlyShadowPasses)
    {
        needsDefaultPass = true;
        return true;
    }
    PrintShaderWarning("Unsupported: '%s' - Has unsupported passes\n", nullptr);
    return false;
}

// Texture coordinate i feeds target 5 + i; there are eight such targets (5-12). Stages past
// the eighth bind nothing rather than write past the assignment's slots.
static void BindTexCoordTarget(ChannelAssigns& channels, int source, int stage)
{
    // Stage 0 gives target 5 and stage 7 gives target 12; stage 8 or a negative index is ignored.
    if (stage >= 0 && stage < 8)
        channels.Bind(source, 5 + stage);
}

// Modes 1, 4 and 5 need the normal, which goes to target 3 whatever the stage. Mode 2 binds
// nothing here. Every other value, including the -1 of a lookup that found nothing, feeds the
// first texture coordinate to the stage's own target.
static void BindByTexGen(ChannelAssigns& channels, int texGen, int stage)
{
    if (texGen == 1 || texGen == 4 || texGen == 5)
        channels.Bind(kShaderChannelNormal, 3);
    else if (texGen != 2)
        BindTexCoordTarget(channels, kShaderChannelTexCoord0, stage);
}

// Completes the pass's vertex inputs and returns the mask of source channels it needs. Explicit
// bindings from the shader text are kept and only tidied; a pass without any gets them derived
// from its lighting, colour material and textures. Passes that took the derived path have bindings
// afterwards, so a second call takes the first branch.
uint32_t Pass::ComputeChannels(const PropertySheet* sheet)
{
    const bool hasVertex = state.GetProgram(kShaderVertex) != nullptr;
    if (channels.GetTargetMap() != 0)
    {
        if (!hasVertex)
        {
            // Target 4 is a general texture coordinate, not a real stage. Without a vertex program
            // it is spread over the stages whose texture has texgen mode 0: with stages 0 and 2 in
            // that mode, its source goes to targets 5 and 7. The source must be read before target
            // 4 is unbound below.
            const int texSource = channels.GetSourceForTarget(4);
            if (texSource >= 0)
            {
                for (size_t i = 0; i < textureStages.size(); i++)
                {
                    const TexEnv* texEnv = sheet != nullptr ? sheet->GetTexEnvPointer(textureStages[i].textureName) : nullptr;
                    if (texEnv != nullptr && texEnv->GetTexGenMode() == 0)
                        BindTexCoordTarget(channels, texSource, int(i));
                }
            }
            channels.Unbind(4);
            // Fixed-function vertex processing needs a position, so it is bound even if the shader
            // text left it out.
            channels.Bind(kShaderChannelVertex, 1);
        }
        else
            channels.Unbind(4);
    }
    else
    {
        channels.Bind(kShaderChannelVertex, 1);
        if (state.lighting)
            channels.Bind(kShaderChannelNormal, 3);
        if (state.colorMaterial != 0)
            channels.Bind(kShaderChannelColor, 2);
        for (size_t i = 0; i < textureStages.size(); i++)
        {
            int dimension = -1, texGen = -1;
            LookupTexGenForBinding(textureStages[i].textureName, sheet, dimension, texGen);
            BindByTexGen(channels, texGen, int(i));
        }
        Program* fragment = state.GetProgram(kShaderFragment);
        // A fragment program without a vertex program still gets its coordinates from fixed
        // function. All subprograms are scanned and their needs added together, because the
        // bindings belong to the pass and must suit whichever variant is drawn.
        if (fragment != nullptr && !hasVertex)
        {
            for (size_t s = 0; s < fragment->GetSubProgramCount(); s++)
            {
                const GpuProgramParameters* params = fragment->GetSubProgramAt(s)->GetParams();
                if (params == nullptr)
                    continue;
                for (size_t t = 0; t < params->GetTextureParams().size(); t++)
                {
                    const GpuProgramParameters::TextureParameter& tp = params->GetTextureParams()[t];
                    int dimension = -1, texGen = -1;
                    LookupTexGenForBinding(tp.name, sheet, dimension, texGen);
                    BindByTexGen(channels, texGen, tp.index);
                }
            }
        }
    }
    return channels.GetSourceMap() | programChannelMask;
}

void SubShader::ComputeChannels(const PropertySheet* sheet)
{
    channelMask = 0;
    // Covers every pass in the list, including shadow passes that no longer count as visible.
    for (Pass* pass : passes)
        channelMask |= pass->ComputeChannels(sheet);
}

// ---- Preparation for the rendering paths -------------------------------------------------------

static bool TagEqualsText(const ShaderTagMap& tags, const char* name, const char* value)
{
    // Tags store both name and value as IDs, so the value is turned back into text to be compared
    // without regard to case. A missing tag counts as not equal.
    auto it = tags.find(GetShaderTagID(name));
    return it != tags.end() && StrICmp(GetShaderTagName(it->second).c_str(), value) == 0;
}

int SubShader::FindPassWithLightMode(int lightMode) const
{
    // Indexed directly by the light mode constants, so the order must follow them, and lightMode
    // must be from 0 to below kLightModeCount.
    static const char* const kNames[kLightModeCount] = {"ALWAYS", "VERTEX", "VERTEXLM", "VERTEXLMRGBM", "FORWARDBASE",
                                                       "FORWARDADD", "PREPASSBASE", "PREPASSFINAL", "SHADOWCASTER", "SHADOWCOLLECTOR"};
    for (int i = 0; i < visiblePassCount && i < GetPassCount(); i++)
        if (TagEqualsText(passes[size_t(i)]->tags, "LIGHTMODE", kNames[lightMode]))
            return i;
    return -1;
}

// Sums up the tags of the passes for the rendering paths. Bit p of pathFlags says the subshader
// can serve path p: 0 for vertex, 1 for lightmapped vertex, 2 for forward, 3 for prepass.
// ParsedShader::PostLoad reads these bits, so it calls this first on every subshader.
void SubShader::PostLoad()
{
    pathFlags = 0;
    forwardAddWantsShadows = false;
    bool hasAlways = false;
    for (Pass* pass : passes)
    {
        uint32_t word = 0;
        const int mode = ComputePassLightMode(pass->tags, pass->state.lighting, &word);
        pass->lightModeWord = word;
        switch (mode)
        {
        case kLightModeVertex: pathFlags |= 1; break;
        case kLightModeVertexLM:
        case kLightModeVertexLMRGBM: pathFlags |= 2; break;
        case kLightModeForwardBase: pathFlags |= 4; break;
        case kLightModePrePassBase:
        case kLightModePrePassFinal: pathFlags |= 8; break;
        // An additive pass sets no path bit: a subshader with additive passes but no base pass
        // does not qualify for forward.
        case kLightModeForwardAdd:
            hasForwardAddPass = true;
            if (pass->state.UsesShadowKeywords() || pass->tags.count(GetShaderTagID("SHADOWSUPPORT")) != 0)
                forwardAddWantsShadows = true;
            break;
        case kLightModeAlways: hasAlways = true; break;
        default: break;
        }
    }
    // A subshader whose passes fit no particular path but include an ALWAYS pass serves both
    // vertex and forward: 5 is bit 0 plus bit 2. Any path-specific pass turns this default off.
    if (pathFlags == 0 && hasAlways)
        pathFlags = 5;
    shadowCasterPass = FindPassWithLightMode(kLightModeShadowCaster);
    shadowCollectorPass = FindPassWithLightMode(kLightModeShadowCollector);
    if (TagEqualsText(tags, "ForceNoShadowCasting", "true"))
        castsShadows = false;
    // -1 stays when there is no queue tag or its text cannot be parsed; the latter is also
    // reported.
    renderQueue = -1;
    auto queue = tags.find(GetShaderTagQueueID());
    if (queue != tags.end())
    {
        const EngineString text = GetShaderTagName(queue->second);
        int value = 0;
        if (ParseRenderQueue(text.c_str(), &value))
            renderQueue = value;
        else
            ReportMessage(("Undefined Queue: '" + text + "'").c_str(), 0, "", 263, kLogModeError);
    }
}

// Chooses which subshader draws, overall and for each of the four paths, then takes the queue and
// projector setting from the active one. It depends on the LOD limit in force, so the choices hold
// only for the limit at the time of the call.
void ParsedShader::PostLoad()
{
    // The active subshader is chosen here.
    MarkDrawBindingsChanged();
    for (SubShader* sub : subShaders)
        sub->PostLoad();
    // A maximumLOD of -1 means the shader has no limit of its own and follows the global one.
    const int limit = maximumLOD == -1 ? GetGlobalMaximumLOD() : maximumLOD;
    activeSubShader = -1;
    for (int p = 0; p < 4; p++)
    {
        pathSubShader[p] = -1;
        for (int i = 0; i < GetSubShaderCount(); i++)
        {
            if (subShaders[size_t(i)]->lod > limit)
                continue;
            // The first subshader within the limit becomes active, whatever paths it serves. With
            // LODs 600, 300 and 150 and a limit of 400, index 0 is skipped and index 1 is chosen.
            if (activeSubShader == -1)
                activeSubShader = i;
            if ((subShaders[size_t(i)]->pathFlags & (1u << p)) != 0)
            {
                pathSubShader[p] = i;
                break;
            }
        }
    }
    // A path gives up its subshader when a lower-numbered path found an earlier one, since earlier
    // subshaders are preferred. If vertex found index 0 and forward index 1, forward is reset to
    // -1; if both found index 0, both keep it. Path 1 is not in the list and so keeps its choice,
    // but it can still displace paths 2 and 3.
    for (int p : {0, 2, 3})
    {
        if (pathSubShader[p] == -1)
            continue;
        for (int j = 0; j < p; j++)
            if (pathSubShader[j] != -1 && pathSubShader[j] < pathSubShader[p])
            {
                pathSubShader[p] = -1;
                break;
            }
    }
    // If every subshader is above the LOD limit, the first is used anyway. The index is also 0 for
    // a shader with no subshaders, so the empty check below must come before it is used.
    if (activeSubShader == -1)
        activeSubShader = 0;
    renderQueue = kGeometryRenderQueue;
    ignoreProjector = false;
    if (subShaders.empty())
        return;
    const SubShader& active = *subShaders[size_t(activeSubShader)];
    auto queue = active.tags.find(GetShaderTagQueueID());
    if (queue != active.tags.end())
    {
        const EngineString text = GetShaderTagName(queue->second);
        int value = 0;
        if (ParseRenderQueue(text.c_str(), &value))
            renderQueue = value;
        else
            ReportMessage(("Undefined Queue: '" + text + "'").c_str(), 0, "", 215, kLogModeError);
    }
    ignoreProjector = TagEqualsText(active.tags, "IGNOREPROJECTOR", "true");
}
} // namespace Tintforge

// Parses and builds in one step, returning a shader the caller owns, or null. The parse tree goes
// to outParseTree on failure too and is not freed here, so the caller must take care of it in
// every case.
Tintforge::ParsedShader* BuildShaderFromSource(const char* source, size_t length, ShaderDependencyList& dependencies, bool useDependencies,
                                               Tintforge::ParserShader** outParseTree, ShaderErrors& errors, int renderer, Shader* shaderAsset)
{
    errors.Clear();
    Tintforge::ParserShader* tree = ParseShaderSource(source, length, renderer, errors);
    *outParseTree = tree;
    // Parse errors end the work before anything is built. Errors added during the build are
    // treated differently: the shader is still returned as long as one subshader survived.
    if (tree == nullptr || errors.HasErrors())
        return nullptr;
    Tintforge::ParsedShader* shader = Tintforge::BuildParsedShader(*tree, dependencies, useDependencies, errors, shaderAsset);
    if (shader == nullptr)
        return nullptr;
    if (!shader->subShaders.empty())
        return shader;
    // With the fallback switched off in the source, having nothing to run is not recorded as an
    // error. The result is null either way, so a null return does not imply that errors has an
    // entry.
    if (!tree->fallbackOff)
        errors.AddError("No subshaders can run on this graphics card", -1, true);
    delete shader;
    return nullptr;
}
