/*
 * Keeps each shader's source text together with the parsed form built from it, and falls back to
 * one shared error form when building fails. Parse builds the form and PrepareParsedForm then
 * finishes it and caches the shadow passes, so the two run in that order. Shaders loaded on other
 * threads postpone both until ParseIfPending or a main load step. A form is owned by its shader
 * unless it equals the shared error form, which belongs to the error shader. Changes to forms
 * raise a global generation number by which users of kept draw bindings can notice them.
 */
#include "Runtime/Shaders/Shader.h"
#include <algorithm>
#include <atomic>
#include <cstdio>
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RenderingSeams.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Shaders/Language/ParseTree.h"
#include "Runtime/Shaders/Language/Parser.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Strings/StringUtility.h"

IMPLEMENT_CLASS(Shader)
KYREL_REGISTER_BUILT_CLASS(Shader)

namespace
{
// Borrowed by every shader that could not be built, so a form is compared with this pointer before
// a shader deletes it as its own.
Tintforge::ParsedShader* s_SharedErrorForm = nullptr;
Shader* s_ErrorShader = nullptr;
Shader* s_ClearShader = nullptr;
BuiltinResourceLookup s_ResourceLookup = nullptr;
// The list is built on first use, not during static initialization, so its allocator label is not
// needed before then.
DynamicArray<int32_t>& ErrorReplacementList()
{
    static DynamicArray<int32_t> list(kMemShader);
    return list;
}
// Both hooks are optional; while one is null its step is skipped.
void (*s_ReleaseAllMaterialDisplayLists)() = nullptr;
void (*s_UpdateAllMaterialStateKeys)() = nullptr;
} // namespace

void SetBuiltinResourceLookup(BuiltinResourceLookup lookup)
{
    s_ResourceLookup = lookup;
}

void SetReleaseAllMaterialDisplayListsHook(void (*hook)())
{
    s_ReleaseAllMaterialDisplayLists = hook;
}

void SetUpdateAllMaterialStateKeysHook(void (*hook)())
{
    s_UpdateAllMaterialStateKeys = hook;
}

namespace
{
// Shaders and materials may be made on loading threads.
std::atomic<uint32_t> s_DrawBindingGeneration{1};
} // namespace

uint32_t GetDrawBindingGeneration()
{
    // The acquire load pairs with the increment in MarkDrawBindingsChanged: a thread that sees the
    // new number also sees what was written before the increment.
    return s_DrawBindingGeneration.load(std::memory_order_acquire);
}

void MarkDrawBindingsChanged()
{
    s_DrawBindingGeneration.fetch_add(1, std::memory_order_acq_rel);
}

Shader::Shader(MemLabel label, ObjectCreationMode mode)
    : TextAsset(label, mode)
{
    // Materials naming this shader before it existed draw with it from now on.
    MarkDrawBindingsChanged();
    if (s_SharedErrorForm == nullptr)
        Tintforge::ShaderSystemInit();
    // The shader starts on the borrowed error form, which can still be null here;
    // PrepareParsedForm accepts that.
    m_ParsedForm = s_SharedErrorForm;
    // Off the main thread the form is left unprepared. AwakeAfterLoad or ParseIfPending prepares
    // it later.
    if (mode != kCreateObjectFromNonMainThread)
        PrepareParsedForm();
}

Shader::~Shader()
{
    MarkDrawBindingsChanged();
    // For the error shader this only clears the pointer, because its form is the shared one. The
    // block below can therefore still walk the borrowers and then delete the form exactly once.
    DropOwnParsedForm();
    // The error shader's form is the shared one; it goes with its asset, and the shaders that
    // drew with it are left without a form rather than pointing at freed memory.
    if (s_ErrorShader == this)
    {
        std::vector<int> ids;
        FindAllObjectIdsOfClass(kClassID_Shader, &ids, false);
        for (int id : ids)
        {
            Shader* other = dynamic_cast<Shader*>(ObjectFromInstanceId(id));
            if (other != nullptr && other != this && other->m_ParsedForm == s_SharedErrorForm)
            {
                other->m_ParsedForm = nullptr;
                // The cached passes point into the form about to be deleted, so they have to go
                // with the pointer to it.
                other->m_ShadowCasterPass = other->m_ShadowCollectorPass = nullptr;
            }
        }
        delete s_SharedErrorForm;
        s_SharedErrorForm = nullptr;
        s_ErrorShader = nullptr;
    }
    if (s_ClearShader == this)
        s_ClearShader = nullptr;
}

void Shader::DropOwnParsedForm()
{
    if (m_ParsedForm != s_SharedErrorForm)
        delete m_ParsedForm;
    m_ParsedForm = nullptr;
}

bool Shader::ReleaseMainThreadResources()
{
    // The shared form is left out because other shaders may still draw with it.
    if (m_ParsedForm != nullptr && m_ParsedForm != s_SharedErrorForm)
        m_ParsedForm->ReleaseDeviceResources();
    return true;
}

void Shader::AwakeAfterLoad(AwakeMode mode)
{
    TextAsset::AwakeAfterLoad(mode);
    Parse(m_Script.data(), m_Script.size());
    PrepareParsedForm();
}

// Only records that a parse is due. The borrowed error form is given up and m_ParsePending is set,
// so the text is parsed when ParseIfPending first runs. A shader that already has a form of its
// own keeps it.
void Shader::AwakeAfterThreadedLoad()
{
    MarkDrawBindingsChanged();
    if (m_ParsedForm == s_SharedErrorForm)
    {
        m_ParsedForm = nullptr;
        m_ShadowCasterPass = m_ShadowCollectorPass = nullptr;
        m_ParsePending = true;
    }
}

bool Shader::SetScriptText(const EngineString& text, int unused)
{
    return TextAsset::SetScriptText(text, unused);
}

// Replaces the text and rebuilds at once. The result is true only if the shader ends up with a
// form of its own, and false when it fell back to the error form.
bool Shader::SetScript(const EngineString& text)
{
    m_Script = text;
    m_ShadowCasterPass = m_ShadowCollectorPass = nullptr;
    Parse(m_Script.data(), m_Script.size());
    PrepareParsedForm();
    return m_ParsedForm != s_SharedErrorForm;
}

void Shader::Parse(const char* text, size_t length)
{
    MarkDrawBindingsChanged();
    // Cleared before the build starts. If the build refers back to this same shader,
    // ParseIfPending then returns at once instead of parsing it again without end.
    m_ParsePending = false;
    // The old form is gone before the new one is built, so a failed build cannot return to it; the
    // error form takes its place.
    if (m_ParsedForm != s_SharedErrorForm)
        delete m_ParsedForm;
    m_ParsedForm = nullptr;

    ShaderErrors errors;
    Tintforge::ParserShader* tree = nullptr;
    // Without a graphics device (an engine started without graphics) nothing can be built:
    // the shader takes the error form below instead of failing.
    GfxDevice* device = GetGfxDevicePtr();
    if (device != nullptr)
        m_ParsedForm = BuildShaderFromSource(text, length, m_Dependencies, m_ShaderIsBaked, &tree, errors, device->GetRenderer(), this);
    else
        SetCurrentShaderName(EngineString());
    Tintforge::DeleteParserShader(tree);

    m_ShadowCasterPass = m_ShadowCollectorPass = nullptr;
    // The build hands the shader's name over through the global current name, so it must be read
    // before another parse changes it.
    m_ShaderName = GetCurrentShaderName();

    // A device without fixed function cannot draw a subshader that relies on it. Such a subshader
    // gets pass 0 of the error form's active subshader instead. The counts are tested first
    // because both active subshaders are then fetched by index.
    if (!Tintforge::GetShaderDeviceCaps().hasFixedFunction && m_ParsedForm != nullptr && s_SharedErrorForm != nullptr &&
        m_ParsedForm->GetSubShaderCount() > 0 && s_SharedErrorForm->GetSubShaderCount() > 0)
    {
        Tintforge::SubShader& active = m_ParsedForm->GetSubShader(m_ParsedForm->activeSubShader);
        Tintforge::SubShader& errorActive = s_SharedErrorForm->GetActiveSubShader();
        if (active.needsDefaultPass && errorActive.GetPassCount() > 0)
        {
            PrintToConsole("WARNING: Shader ");
            PrintToConsole("Unsupported: '%s' - Inserting default pass.\n", m_ShaderName.c_str());
            active.InsertDefaultPass(errorActive.GetPass(0));
        }
    }
    if (m_ParsedForm == nullptr)
    {
        PrintToConsole("WARNING: Shader ");
        PrintToConsole("Unsupported: '%s' - Setting to default shader.\n", m_ShaderName.c_str());
        m_ParsedForm = s_SharedErrorForm;
    }
    else if (m_ParsedForm->GetSubShaderCount() == 0)
    {
        PrintToConsole("ERROR: Shader ");
        PrintToConsole("%s - Has No SubShaders - Setting to default shader.\n", m_ShaderName.c_str());
        // A long name is cut to the buffer, never written past it.
        char message[256];
        std::snprintf(message, sizeof(message), "No valid subshaders in '%s'.shader", m_ShaderName.c_str());
        ErrorStringObject(message, GetInstanceID());
        // This form was built a moment ago and cannot be the shared one, so it is deleted without
        // the usual comparison.
        delete m_ParsedForm;
        m_ParsedForm = s_SharedErrorForm;
    }
}

void Shader::PrepareParsedForm()
{
    MarkDrawBindingsChanged();
    if (m_ParsedForm == nullptr)
    {
        m_ShadowCasterPass = m_ShadowCollectorPass = nullptr;
        return;
    }
    // PostLoad runs before the search, so the cached passes are taken from the finished form.
    m_ParsedForm->PostLoad();
    m_ShadowCasterPass = FindLightModePass(*m_ParsedForm, kLightModeShadowCaster);
    m_ShadowCollectorPass = FindLightModePass(*m_ParsedForm, kLightModeShadowCollector);
}

Tintforge::Pass* FindLightModePass(const Tintforge::ParsedShader& parsed, int lightMode)
{
    // Any mode other than the shadow caster is treated as the shadow collector.
    const char* name = lightMode == kLightModeShadowCaster ? "SHADOWCASTER" : "SHADOWCOLLECTOR";
    const int lightModeTag = GetShaderTagLightModeID();
    for (int s = 0; s < parsed.GetSubShaderCount(); s++)
    {
        const Tintforge::SubShader& sub = parsed.GetSubShader(s);
        // Hidden passes lie past visiblePassCount and are not considered. The second bound keeps
        // the index valid should that count exceed the passes present.
        for (int p = 0; p < sub.visiblePassCount && p < sub.GetPassCount(); p++)
        {
            auto it = sub.GetPass(p)->tags.find(lightModeTag);
            // Tag values are compared as text without regard to case, so "ShadowCaster" matches.
            // The first hit in subshader order wins, whichever subshader is active.
            if (it != sub.GetPass(p)->tags.end() && StrICmp(GetShaderTagName(it->second).c_str(), name) == 0)
                return sub.GetPass(p);
        }
    }
    return nullptr;
}

int Shader::FindSubShaderWithTagValue(int tagNameID, int tagValueID) const
{
    if (m_ParsedForm == nullptr)
        return -1;
    // Compares tag IDs, not text, and returns the first matching index, or -1 when no subshader
    // carries that value.
    for (int i = 0; i < m_ParsedForm->GetSubShaderCount(); i++)
    {
        const ShaderTagMap& tags = m_ParsedForm->GetSubShader(i).tags;
        auto it = tags.find(tagNameID);
        if (it != tags.end() && it->second == tagValueID)
            return i;
    }
    return -1;
}

Shader* Shader::GetDependency(const char* name)
{
    if (m_ParsedForm == nullptr)
        return nullptr;
    const EngineString* shaderName = m_ParsedForm->FindDependency(name);
    if (shaderName == nullptr || shaderName->empty())
        return nullptr;
    // The lookup can add the shader to m_Dependencies when this one is not baked, which is why
    // this method is not const.
    return FindReferencedShader(shaderName->c_str(), m_Dependencies, m_ShaderIsBaked);
}

int Shader::GetActiveSubShaderIndex() const
{
    return m_ParsedForm != nullptr ? m_ParsedForm->activeSubShader : 0;
}

Tintforge::Pass* Shader::GetShadowCasterPass(int subShaderIndex) const
{
    if (m_ParsedForm == nullptr || subShaderIndex < 0 || subShaderIndex >= m_ParsedForm->GetSubShaderCount())
        return nullptr;
    const Tintforge::SubShader& sub = m_ParsedForm->GetSubShader(subShaderIndex);
    // This test comes first: a subshader that casts no shadows gets null even if a caster pass is
    // cached for the whole shader.
    if (!sub.castsShadows)
        return nullptr;
    if (sub.shadowCasterPass >= 0)
        return sub.GetPass(sub.shadowCasterPass);
    // The subshader has no caster of its own, so the one found across the whole form is used. With
    // shadowCasterPass -1 in subshader 1, a caster found in subshader 0 is returned.
    return m_ShadowCasterPass;
}

Tintforge::Pass* Shader::GetShadowCollectorPass(int subShaderIndex) const
{
    if (m_ParsedForm == nullptr || subShaderIndex < 0 || subShaderIndex >= m_ParsedForm->GetSubShaderCount())
        return nullptr;
    const Tintforge::SubShader& sub = m_ParsedForm->GetSubShader(subShaderIndex);
    // Unlike the caster, there is no castsShadows condition here; the own pass is preferred, then
    // the one cached for the whole form.
    if (sub.shadowCollectorPass >= 0)
        return sub.GetPass(sub.shadowCollectorPass);
    return m_ShadowCollectorPass;
}

const ChannelAssigns* Shader::ApplyPass(int subShaderIndex, int passIndex, uint32_t stateKey, const Tintforge::PropertySheet* sheet,
                                        int reportObject)
{
    if (m_ParsedForm == nullptr)
        return nullptr;
    // Scripts choose the pass: an index outside the parsed form is reported, never followed.
    const bool subValid = subShaderIndex >= 0 && subShaderIndex < m_ParsedForm->GetSubShaderCount();
    // An invalid subshader counts as having 0 passes, so the same report covers a bad subshader
    // and a bad pass. With 3 passes, index 3 is reported as out of range (0-2).
    const int passCount = subValid ? m_ParsedForm->GetSubShader(subShaderIndex).GetPassCount() : 0;
    if (!subValid || passIndex < 0 || passIndex >= passCount)
    {
        ErrorStringObject(FormatString("SetPass: pass index %d out of range (0-%d)", passIndex, passCount - 1), reportObject);
        return nullptr;
    }
    return m_ParsedForm->GetSubShader(subShaderIndex).GetPass(passIndex)->Apply(int32_t(stateKey), sheet, this);
}

Tintforge::PropertySheet* Shader::CreatePropertySheet() const
{
    if (m_ParsedForm == nullptr)
        return nullptr;
    return m_ParsedForm->CreatePropertySheet();
}

void Shader::ParseIfPending()
{
    if (!m_ParsePending)
        return;
    // Parse overwrites the global current name. This call may come from the middle of another
    // shader's build, which must find its own name again afterwards.
    const EngineString saved = GetCurrentShaderName();
    Parse(m_Script.data(), m_Script.size());
    PrepareParsedForm();
    SetCurrentShaderName(saved);
}

Tintforge::ParsedShader* Shader::GetSharedErrorForm()
{
    return s_SharedErrorForm;
}

Shader* Shader::GetErrorShader()
{
    if (s_ErrorShader != nullptr)
        return s_ErrorShader;
    // A failed lookup is not remembered, so the next call tries again, for example once the lookup
    // function has been set.
    Object* found = s_ResourceLookup != nullptr ? s_ResourceLookup(kClassID_Shader, "Internal-ErrorShader.shader") : nullptr;
    s_ErrorShader = dynamic_cast<Shader*>(found);
    if (s_ErrorShader != nullptr)
    {
        // From here on the asset's own form is the shared one, and the ownership comparisons
        // protect it from being deleted by the shaders that borrow it.
        s_SharedErrorForm = s_ErrorShader->m_ParsedForm;
        MarkDrawBindingsChanged();
    }
    return s_ErrorShader;
}

Shader* Shader::GetClearShader()
{
    if (s_ClearShader != nullptr)
        return s_ClearShader;
    Object* found = s_ResourceLookup != nullptr ? s_ResourceLookup(kClassID_Shader, "Internal-Clear.shader") : nullptr;
    s_ClearShader = dynamic_cast<Shader*>(found);
    return s_ClearShader;
}

void Shader::ScheduleErrorReplacement(int instanceID)
{
    // An instance ID is queued, not a pointer, so a shader destroyed before the queue is worked
    // off simply resolves to null.
    ErrorReplacementList().push_back(instanceID);
}

void Shader::DeleteAllParsedShaders()
{
    // Runs every frame and every camera: with nothing queued it must leave the draw bindings
    // (and so every kept shadow caster record) and the materials alone.
    DynamicArray<int32_t>& list = ErrorReplacementList();
    if (list.empty())
        return;
    bool replaced = false;
    for (size_t i = 0; i < list.size(); i++)
    {
        Shader* shader = dynamic_cast<Shader*>(ObjectFromInstanceId(list[i]));
        // Also covers an ID queued twice: the second time the shader already has the error form
        // and is passed over, so its old form is deleted once.
        if (shader == nullptr || shader->m_ParsedForm == s_SharedErrorForm)
            continue;
        delete shader->m_ParsedForm;
        shader->m_ParsedForm = s_SharedErrorForm;
        shader->m_ShadowCasterPass = shader->m_ShadowCollectorPass = nullptr;
        replaced = true;
    }
    list.clear_dealloc();
    if (replaced)
        MarkDrawBindingsChanged();
    if (s_ReleaseAllMaterialDisplayLists != nullptr)
        s_ReleaseAllMaterialDisplayLists();
}

// Drops every form that shaders own and marks those shaders for a later parse. The IDs handed back
// also include shaders on the error form, so ReloadAllShaders gives their text another try.
void Shader::UnloadAllShaders(std::vector<int>& ids)
{
    MarkDrawBindingsChanged();
    ids.clear();
    FindAllObjectIdsOfClass(kClassID_Shader, &ids, false);
    for (int id : ids)
    {
        Shader* shader = dynamic_cast<Shader*>(ObjectFromInstanceId(id));
        if (shader == nullptr || shader->m_ParsedForm == s_SharedErrorForm)
            continue;
        delete shader->m_ParsedForm;
        shader->m_ParsedForm = nullptr;
        shader->m_ShadowCasterPass = shader->m_ShadowCollectorPass = nullptr;
        shader->m_ParsePending = true;
    }
    if (s_ReleaseAllMaterialDisplayLists != nullptr)
        s_ReleaseAllMaterialDisplayLists();
}

void Shader::ReloadAllShaders()
{
    std::vector<int> ids;
    // All forms are dropped before the first parse, so a shader that refers to another one gets it
    // freshly parsed through ParseIfPending, not in its old form.
    UnloadAllShaders(ids);
    for (int id : ids)
    {
        Shader* shader = dynamic_cast<Shader*>(ObjectFromInstanceId(id));
        // The error shader keeps its form. Parsing it again would give it a new one and leave the
        // shared form without its owner.
        if (shader == nullptr || shader == s_ErrorShader)
            continue;
        shader->Parse(shader->m_Script.data(), shader->m_Script.size());
        shader->PrepareParsedForm();
    }
    // Runs last, when the shaders have been parsed again.
    if (s_UpdateAllMaterialStateKeys != nullptr)
        s_UpdateAllMaterialStateKeys();
}

void Shader::CleanupShaderSystem()
{
    delete s_SharedErrorForm;
    s_SharedErrorForm = nullptr;
    // The form was just deleted, so the error shader must not keep the pointer; its destructor
    // would otherwise delete the same memory again.
    if (s_ErrorShader != nullptr)
        s_ErrorShader->m_ParsedForm = nullptr;
    s_ErrorShader = nullptr;
    s_ClearShader = nullptr;
    MarkDrawBindingsChanged();
    ErrorReplacementList().clear_dealloc();
    Tintforge::ShaderSystemCleanup();
}

// Resolves a name used by a shader to the shader itself, parsed and ready. A baked shader looks
// only through its own dependency list; otherwise the global name map is asked and the find is
// recorded in that list. Returns null when nothing matches.
Shader* FindReferencedShader(const char* name, ShaderDependencyList& dependencies, bool baked)
{
    const EngineString saved = GetCurrentShaderName();
    Shader* found = nullptr;
    if (baked)
    {
        const char* currentName = ScriptMapper::GetCurrentShaderName(name);
        for (PPtr<Shader>& dep : dependencies)
        {
            Shader* shader = dynamic_cast<Shader*>(ObjectFromInstanceId(dep.GetInstanceID()));
            if (shader == nullptr)
                continue;
            // A shader's name is known only after its text has been parsed, so a pending parse has
            // to run before the comparison.
            shader->ParseIfPending();
            // The reference may still use a former built-in name: " Glossy" also accepts a
            // dependency named "Specular".
            if (shader->GetShaderName() == name || (currentName != nullptr && shader->GetShaderName() == currentName))
            {
                found = shader;
                break;
            }
        }
    }
    else if (ScriptMapper* mapper = GetScriptMapperPtr())
    {
        found = mapper->FindShader(name);
    }
    SetCurrentShaderName(saved);
    if (found == nullptr)
        return nullptr;
    found->ParseIfPending();
    // Recorded once per shader, however often it is referenced. A baked list is taken as complete
    // and left unchanged.
    if (!baked && std::find(dependencies.begin(), dependencies.end(), PPtr<Shader>(found)) == dependencies.end())
        dependencies.push_back(PPtr<Shader>(found));
    return found;
}

// The device's clear of a rectangle draws with the clear shader's passes.
namespace
{
int ClearShaderPassCount()
{
    Shader* shader = Shader::GetClearShader();
    Tintforge::ParsedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
    // With 0 passes reported, a missing or unparsed clear shader simply leaves nothing to draw.
    return parsed != nullptr && parsed->GetSubShaderCount() > 0 ? parsed->GetActiveSubShader().visiblePassCount : 0;
}

void ApplyClearShaderPass(int pass)
{
    Shader* shader = Shader::GetClearShader();
    Tintforge::ParsedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
    // The shader is looked up anew on each call, so the index is checked against the form as it is
    // now, not as it was when the passes were counted.
    if (parsed == nullptr || parsed->GetSubShaderCount() == 0 || pass < 0 || pass >= parsed->GetActiveSubShader().GetPassCount())
        return;
    parsed->GetActiveSubShader().GetPass(pass)->Apply(0, nullptr, shader);
}

// The initializer exists for its side effect: it installs both hooks during static initialization,
// without a call from elsewhere.
const bool s_ClearHooksInstalled = [] {
    GetRenderingHooks().getClearShaderPassCount = &ClearShaderPassCount;
    GetRenderingHooks().applyClearShaderPass = &ApplyClearShaderPass;
    return true;
}();
} // namespace

template<class TransferFunction>
void Shader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Dependencies);
    if constexpr (TransferFunction::kIsWriting)
    {
        // Written shaders always carry a complete dependency list.
        bool baked = true;
        // The value true goes into the data whatever the member holds, and the member itself stays
        // as it is. When read back, the shader resolves its references only through
        // m_Dependencies.
        transfer.Transfer(baked, "m_ShaderIsBaked");
    }
    else
    {
        TRANSFER(m_ShaderIsBaked);
    }
    // Pads after the bool, so that data following it starts aligned.
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(Shader)
