/*
 * Keeps a material's values in two places: saved maps, which are serialized, and a property sheet
 * made from the shader, which passes draw with. Most setters write the saved entry if there is
 * one, then the sheet, then recompute the hashes that depend on the value and flag the cached
 * display lists as stale. The sheet can be dropped and is built again from the shader and the
 * saved maps by EnsureSheet. Applying a pass adds the material's keywords to the global set for
 * that call and hands the state key and the sheet to the shader.
 */
#include "Runtime/Shaders/Material.h"
#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Serialize/FloatFields.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Strings/StringUtility.h"

IMPLEMENT_CLASS(Material)
KYREL_REGISTER_BUILT_CLASS(Material)

void GfxDisplayList::Release(GfxDisplayList* list)
{
    // fetch_sub returns the count before the decrement, so 1 means the last reference went: from 2
    // the list lives on, from 1 it is deleted. The acquire-release order makes the other holders'
    // writes visible before the delete.
    if (list != nullptr && list->m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete list;
}

// ---- Saved properties --------------------------------------------------------------------------

bool KyrelPropertySheet::AddNewShaderProperties(const Tintforge::PropertySheet& defaults)
{
    // emplace leaves an existing entry alone, so a saved 0.8 survives a default of 0.5 and only
    // missing names are taken over. The result is true when at least one entry was added.
    bool added = false;
    for (const auto& entry : defaults.GetFloats().Entries())
        added |= m_Floats.emplace(entry.first, entry.second).second;
    // The texel-size and scale-offset vectors of texture entries belong to the texture and are
    // never saved.
    std::vector<const Vector4f*> linked;
    // These pointers are gathered first because the vector loop below needs the complete list
    // before it can tell a texture's vectors from ordinary ones.
    for (const auto& entry : defaults.GetTexEnvs().Entries())
    {
        linked.push_back(entry.second.scaleOffset);
        linked.push_back(entry.second.texelSize);
    }
    for (const auto& entry : defaults.GetVectors().Entries())
    {
        // The comparison is by address, not by value or name: a vector is skipped when a texture
        // entry points at this very element of the table.
        if (std::find(linked.begin(), linked.end(), &entry.second) != linked.end())
            continue;
        const Vector4f& v = entry.second;
        added |= m_Colors.emplace(entry.first, ColorRGBA(v.x, v.y, v.z, v.w)).second;
    }
    for (const auto& entry : defaults.GetTexEnvs().Entries())
    {
        if (m_TexEnvs.count(entry.first) != 0)
            continue;
        KyrelTexEnv texEnv;
        // Scale sits on the matrix diagonal and offset in elements 12 and 13. A scale of (2, 3)
        // with an offset of (0.5, 0.25) gives m[0] = 2, m[5] = 3, m[12] = 0.5 and m[13] = 0.25.
        // Only these are taken from the default; m_Texture keeps its initial value.
        const float* m = entry.second.texEnv->GetMatrix();
        texEnv.m_Scale = Vector2f(m[0], m[5]);
        texEnv.m_Offset = Vector2f(m[12], m[13]);
        m_TexEnvs.emplace(entry.first, texEnv);
        added = true;
    }
    return added;
}

// Walks the sheet's names, not the saved ones, so a saved value the current shader has no use for
// is left out here but stays in the maps, and returns if a shader with that name is set later.
// Each group is collected before the first set call, so no table is changed while it is being
// walked.
void KyrelPropertySheet::ApplyToSheet(Tintforge::PropertySheet& sheet) const
{
    std::vector<std::pair<int, float>> floats;
    for (const auto& entry : sheet.GetFloats().Entries())
    {
        auto saved = m_Floats.find(entry.first);
        if (saved != m_Floats.end())
            floats.emplace_back(entry.first, saved->second);
    }
    for (const auto& f : floats)
        sheet.SetFloat(f.first, f.second);
    const bool linear = IsLinearColorSpace();
    std::vector<std::pair<int, ColorRGBA>> colors;
    for (const auto& entry : sheet.GetVectors().Entries())
    {
        auto saved = m_Colors.find(entry.first);
        if (saved != m_Colors.end())
            colors.emplace_back(entry.first, saved->second);
    }
    for (const auto& c : colors)
    {
        // Saved colours are kept as the caller gave them. The sheet takes the linear value, and
        // only for names the shader treats as colours; other vectors pass unchanged in either
        // colour space.
        const ColorRGBA value = linear && sheet.IsColorProperty(c.first) ? GammaToLinearSpace(c.second) : c.second;
        sheet.SetVector(c.first, Vector4f(value.r, value.g, value.b, value.a));
    }
    std::vector<int> textures;
    for (const auto& entry : sheet.GetTexEnvs().Entries())
        if (m_TexEnvs.count(entry.first) != 0)
            textures.push_back(entry.first);
    for (int name : textures)
    {
        const KyrelTexEnv& saved = m_TexEnvs.at(name);
        sheet.SetTextureWithScaleOffset(name, saved.m_Texture.Get(), saved.m_Scale.x, saved.m_Scale.y, saved.m_Offset.x, saved.m_Offset.y);
    }
}

// Entries already present win, since emplace does not overwrite. Unlike AddNewShaderProperties
// this takes texture references along with scale and offset.
void KyrelPropertySheet::AddMissingFrom(const KyrelPropertySheet& other)
{
    for (const auto& entry : other.m_Floats)
        m_Floats.emplace(entry);
    for (const auto& entry : other.m_Colors)
        m_Colors.emplace(entry);
    for (const auto& entry : other.m_TexEnvs)
        m_TexEnvs.emplace(entry);
}

// ---- Object ------------------------------------------------------------------------------------

Material::Material(MemLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode)
{
}

// Gives up the material's own references. A display list that is also held elsewhere lives on
// until its last holder releases it.
Material::~Material()
{
    MarkDrawBindingsChanged();
    ReleaseSheet();
    ReleaseCachedDisplayLists();
}

// The null left behind is what makes EnsureSheet build again; it also makes a second call do
// nothing.
void Material::ReleaseSheet()
{
    if (m_Sheet != nullptr)
        Tintforge::PropertySheet::Release(m_Sheet, kMemShader);
    m_Sheet = nullptr;
}

// The sheet can still be null afterwards, because BuildProperties gives up without a shader or a
// parsed form. Callers therefore test m_Sheet again, and the next call tries once more.
void Material::EnsureSheet()
{
    if (m_Sheet == nullptr)
        BuildProperties();
}

// The reference belongs to the material's sheet or to the global one. It must not be kept across
// calls that release the sheet, such as SetShader or DropPropertySheet.
const Tintforge::PropertySheet& Material::GetOrBuildPropertySheet()
{
    EnsureSheet();
    return m_Sheet != nullptr ? *m_Sheet : Tintforge::GetGlobalPropertySheet();
}

// The keyword set is rebuilt before BuildProperties because the latter ends by computing the
// shadow keys, which hash the keyword mask. The old sheet goes because loading may have replaced
// the shader and the saved values it was made from.
void Material::AwakeAfterLoad(AwakeMode mode)
{
    MarkDrawBindingsChanged();
    NamedObject::AwakeAfterLoad(mode);
    UpdateKeywordSet();
    ReleaseSheet();
    SetPropertiesChanged(true);
    BuildProperties();
}

void Material::ResetFields()
{
    NamedObject::ResetFields();
    // A negative queue means that the shader decides, see GetActualRenderQueue.
    m_CustomRenderQueue = -1;
    ReleaseSheet();
    SetPropertiesChanged(true);
    // Cleared before the build below, which fills the maps again with the defaults of the shader
    // in use.
    m_SavedProperties = KyrelPropertySheet();
    if (m_Shader.Get() != nullptr || Shader::GetErrorShader() != nullptr)
    {
        UpdateKeywordSet();
        BuildProperties();
    }
}

int Material::GetRuntimeMemorySize() const
{
    return NamedObject::GetRuntimeMemorySize() + (m_Sheet != nullptr ? m_Sheet->GetMemoryEstimate() : 0);
}

// Values with a saved entry return with the next build. Matrices and buffers live on the sheet
// alone and have to be set again.
void Material::DropPropertySheet()
{
    ReleaseSheet();
    SetPropertiesChanged(true);
}

// The new material has no shader of its own, so GetShader gives the error shader until one is
// assigned. The instance ID comes before the two calls after it, since keyword errors are reported
// under that ID.
Material* Material::CreateRawMaterial()
{
    void* memory = AllocateWithLabel(sizeof(Material), kDefaultMemoryAlignment, kMemBaseObject, 0, "", __LINE__);
    Material* material = new (memory) Material(kMemBaseObject, kCreateObjectDefault);
    AssignNewInstanceId(material);
    material->ResetFields();
    material->AwakeAfterLoad(kDidLoadFromSerializedCopy);
    return material;
}

// CreateRawMaterial ran before the shader was known, so the properties are built a second time
// here, now against the given shader.
Material* Material::CreateMaterial(Shader& shader, int hideFlags)
{
    Material* material = CreateRawMaterial();
    material->SetHideFlags(hideFlags);
    material->SetName(shader.GetName());
    material->m_Shader = PPtr<Shader>(&shader);
    material->BuildProperties();
    return material;
}

// Takes over the name, the shader and the saved properties. Keywords, the custom render queue and
// values held only on the source's sheet are not carried over; GetInstantiatedMaterial does carry
// them.
Material* Material::CreateMaterialCopy(const Material& source, int hideFlags)
{
    Material* material = CreateRawMaterial();
    material->SetHideFlags(hideFlags);
    material->SetName(source.GetName());
    material->m_Shader = source.m_Shader;
    material->m_SavedProperties.AddMissingFrom(source.m_SavedProperties);
    material->BuildProperties();
    return material;
}

Material* Material::GetDefault()
{
    static Material* s_Default = nullptr;
    if (s_Default == nullptr || ObjectFromInstanceId(s_Default->GetInstanceID()) != s_Default)
    {
        s_Default = CreateRawMaterial();
        s_Default->SetHideFlags(13);
    }
    return s_Default;
}

// The kept reference is resolved on each call, so a destroyed material is noticed and made anew.
// If the script mapper has no such shader the error shader is used, and without that a raw
// material.
Material* Material::GetDefaultDiffuseMaterial()
{
    static PPtr<Material> s_Diffuse;
    if (Material* existing = s_Diffuse.Get())
        return existing;
    Shader* shader = nullptr;
    if (ScriptMapper* mapper = GetScriptMapperPtr())
        shader = mapper->FindShader(EngineString("Diffuse"));
    if (shader == nullptr)
        shader = Shader::GetErrorShader();
    Material* material = shader != nullptr ? CreateMaterial(*shader, 13) : CreateRawMaterial();
    // CreateMaterial has already set the flags in the other case; a raw material comes without
    // them.
    if (shader == nullptr)
        material->SetHideFlags(13);
    s_Diffuse = PPtr<Material>(material);
    return material;
}

namespace
{
// Null until a function is registered; procedural materials are then instanced like ordinary ones.
Material::ProceduralCloneFunction s_ProceduralClone = nullptr;
}

void Material::SetProceduralCloneFunction(ProceduralCloneFunction function)
{
    s_ProceduralClone = function;
}

// Gives the renderer a material it owns. One that already carries the renderer's ID comes back as
// it is, so repeated calls do not pile up copies. A null renderer counts as ID 0, so a material
// whose owner is 0 is returned uncopied.
Material* Material::GetInstantiatedMaterial(Material* material, Object* renderer, bool)
{
    if (material == nullptr)
        material = GetDefaultDiffuseMaterial();
    const int rendererID = renderer != nullptr ? renderer->GetInstanceID() : 0;
    if (material->m_OwnerRenderer == rendererID)
        return material;
    Material* copy = nullptr;
    if (material->GetClassID() == kClassID_ProceduralMaterial && s_ProceduralClone != nullptr)
        copy = s_ProceduralClone(*material);
    if (copy == nullptr)
        copy = CreateRawMaterial();
    // The suffix is added each time: "Brick" becomes "Brick (Instance)", and instancing that for
    // another renderer gives "Brick (Instance) (Instance)".
    copy->SetName((EngineString(material->GetName()) + " (Instance)").c_str());
    copy->m_Shader = material->m_Shader;
    copy->m_OwnerRenderer = rendererID;
    // Cloning carries over values that have no saved entry, which a rebuild from the maps would
    // lose. The copy may already have a sheet from its creation, so that one is released first,
    // and the clone is given its new owner.
    if (material->m_Sheet != nullptr)
    {
        copy->ReleaseSheet();
        copy->m_Sheet = Tintforge::PropertySheet::Clone(*material->m_Sheet, kMemShader);
        copy->m_Sheet->SetOwner(copy);
    }
    copy->m_CustomRenderQueue = material->m_CustomRenderQueue;
    copy->m_SavedProperties = material->m_SavedProperties;
    copy->m_ShaderKeywords = material->m_ShaderKeywords;
    // The mask and the keys are copied, not recomputed: they are derived from the shader, values
    // and keywords that were just copied.
    copy->m_KeywordSet = material->m_KeywordSet;
    copy->m_StateKey = material->m_StateKey;
    copy->m_ShadowCasterKey = material->m_ShadowCasterKey;
    copy->m_ShadowCollectorKey = material->m_ShadowCollectorKey;
    return copy;
}

// Can still be null when there is no error shader either. Code that must not act on the
// substitute, such as the key updates, reads m_Shader directly.
Shader* Material::GetShader() const
{
    if (Shader* shader = m_Shader.Get())
        return shader;
    return Shader::GetErrorShader();
}

// The custom queue wins from 0 upwards, then the parsed shader's, then the geometry queue. With a
// custom value of -1 and a shader queue of 3000 the result is 3000; a custom 0 gives 0.
int Material::GetActualRenderQueue() const
{
    if (m_CustomRenderQueue >= 0)
        return m_CustomRenderQueue;
    Shader* shader = GetShader();
    Tintforge::ParsedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
    return parsed != nullptr ? parsed->renderQueue : kGeometryRenderQueue;
}

// Parses a pending shader first, since the count comes from the parsed form. Only the visible
// passes of the active subshader count, and a shader without subshaders gives 0.
int Material::GetPassCount()
{
    Shader* shader = GetShader();
    if (shader == nullptr)
        return 0;
    shader->ParseIfPending();
    Tintforge::ParsedShader* parsed = shader->GetParsedForm();
    if (parsed == nullptr || parsed->GetSubShaderCount() == 0)
        return 0;
    return parsed->GetActiveSubShader().visiblePassCount;
}

// Asks the material's own shader and not the error shader, so a material without one gets
// defaultText. The lookup works on IDs, where -1 stands for a tag that was not found.
EngineString Material::GetTag(const EngineString& tag, bool activeOnly, const EngineString& defaultText)
{
    Shader* shader = m_Shader.Get();
    Tintforge::ParsedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
    if (parsed == nullptr)
        return defaultText;
    const int value = parsed->GetTag(GetShaderTagID(tag.c_str()), activeOnly);
    return value != -1 ? GetShaderTagName(value) : defaultText;
}

// Derives the bit mask from the keyword names, which are the serialized form. The shadow keys hash
// this mask, so UpdateStateKeys has to follow, directly or through BuildProperties. A keyword that
// finds no room stays in the name list.
void Material::UpdateKeywordSet()
{
    m_KeywordSet.Reset();
    for (const EngineString& keyword : m_ShaderKeywords)
    {
        const int index = ShaderKeywordMap::Create(keyword.c_str());
        // The table holds 64 keywords; a further one selects nothing and is said so.
        if (!ShaderKeywordSet::IsValidIndex(index))
        {
            ErrorStringObject(FormatString("Too many shader keywords: '%s' ignored (at most 64)", keyword.c_str()), GetInstanceID());
            continue;
        }
        m_KeywordSet.Enable(index);
    }
}

void Material::SetShaderKeywords(const std::vector<EngineString>& keywords)
{
    m_ShaderKeywords = keywords;
    UpdateKeywordSet();
    UpdateStateKeys();
}

// A keyword already listed changes nothing, so the list gains no duplicates this way and the keys
// are not computed again.
void Material::EnableKeyword(const EngineString& keyword)
{
    if (std::find(m_ShaderKeywords.begin(), m_ShaderKeywords.end(), keyword) != m_ShaderKeywords.end())
        return;
    m_ShaderKeywords.push_back(keyword);
    UpdateKeywordSet();
    UpdateStateKeys();
}

// ---- Properties --------------------------------------------------------------------------------

void Material::BuildProperties()
{
    // Without a shader or a parsed form the function returns early and leaves the sheet null.
    ReleaseSheet();
    Shader* shader = GetShader();
    if (shader == nullptr)
        return;
    // A shader unloaded by a device change parses again on first use.
    shader->ParseIfPending();
    Tintforge::ParsedShader* parsed = shader->GetParsedForm();
    if (parsed == nullptr)
        return;
    // The order matters. The saved maps first gain entries for the names they lack, so that later
    // setters find one to update. Then the saved values go over the sheet, which must already hold
    // the shader's names because ApplyToSheet adds none. The keys come last, as they hash the
    // finished sheet.
    m_Sheet = shader->CreatePropertySheet();
    m_Sheet->SetOwner(this);
    if (parsed->defaultProperties != nullptr)
        m_SavedProperties.AddNewShaderProperties(*parsed->defaultProperties);
    m_SavedProperties.ApplyToSheet(*m_Sheet);
    UpdateStateKeys();
}

void Material::SetShader(Shader* shader)
{
    MarkDrawBindingsChanged();
    if (shader == nullptr)
    {
        m_Shader = PPtr<Shader>();
        return;
    }
    // Saved values outlive the change: a name that both shaders declare keeps its value, and names
    // new to the material start from the new shader's defaults. The cached display lists were made
    // for the previous shader and are dropped.
    m_Shader = PPtr<Shader>(shader);
    BuildProperties();
    ReleaseCachedDisplayLists();
}

// All three keys are 0 when the material has no parsed shader of its own or no sheet, even if the
// error shader stands in for drawing. The shadow keys depend on the keyword mask as well as on
// values, the state key on the values of the shader's listed properties alone.
void Material::UpdateStateKeys()
{
    m_StateKey = m_ShadowCasterKey = m_ShadowCollectorKey = 0;
    Shader* shader = m_Shader.Get();
    if (shader == nullptr || m_Sheet == nullptr || shader->GetParsedForm() == nullptr)
        return;
    Tintforge::ParsedShader* parsed = shader->GetParsedForm();
    if (Tintforge::Pass* caster = shader->GetShaderShadowCasterPass())
        m_ShadowCasterKey = Tintforge::ComputeProgramParameterHash(*caster, m_KeywordSet.GetMask(), m_Sheet);
    if (Tintforge::Pass* collector = shader->GetShaderShadowCollectorPass())
        m_ShadowCollectorKey = Tintforge::ComputeProgramParameterHash(*collector, m_KeywordSet.GetMask(), m_Sheet);
    m_StateKey = Tintforge::ComputePropertyValueHash(parsed->propertyNames.data(), parsed->propertyNames.size(), m_Sheet);
    // The passes are later applied with this same key, so the state caches are prepared under it
    // as soon as it changes.
    parsed->PrepareStateCaches(int32_t(m_StateKey), m_Sheet);
}

// The cheaper form for a single changed value: a key is recomputed only if its hash covers the
// name. A property read by the caster pass alone changes m_ShadowCasterKey and leaves the other
// two. The sheet must hold the new value already, which is why setters call this last.
void Material::UpdateStateKeysForProperty(int name)
{
    Shader* shader = m_Shader.Get();
    if (shader == nullptr || m_Sheet == nullptr || shader->GetParsedForm() == nullptr)
        return;
    Tintforge::ParsedShader* parsed = shader->GetParsedForm();
    Tintforge::Pass* caster = shader->GetShaderShadowCasterPass();
    if (caster != nullptr && caster->referencedProperties.Contains(name))
        m_ShadowCasterKey = Tintforge::ComputeProgramParameterHash(*caster, m_KeywordSet.GetMask(), m_Sheet);
    Tintforge::Pass* collector = shader->GetShaderShadowCollectorPass();
    if (collector != nullptr && collector->referencedProperties.Contains(name))
        m_ShadowCollectorKey = Tintforge::ComputeProgramParameterHash(*collector, m_KeywordSet.GetMask(), m_Sheet);
    if (std::find(parsed->propertyNames.begin(), parsed->propertyNames.end(), name) != parsed->propertyNames.end())
    {
        m_StateKey = Tintforge::ComputePropertyValueHash(parsed->propertyNames.data(), parsed->propertyNames.size(), m_Sheet);
        parsed->PrepareStateCaches(int32_t(m_StateKey), m_Sheet);
    }
}

// Each slot is set to null after its reference is given up, so a further call releases nothing
// twice; the loop takes the pointers by reference for that reason. Clearing the changed flag ends
// the cycle that the setters start.
void Material::ReleaseCachedDisplayLists()
{
    for (CachedPassLists& record : m_CachedPassLists)
    {
        for (GfxDisplayList*& list : record.entries)
        {
            GfxDisplayList::Release(list);
            list = nullptr;
        }
        GfxDisplayList::Release(record.first);
        record.first = nullptr;
        GfxDisplayList::Release(record.second);
        record.second = nullptr;
    }
    SetPropertiesChanged(false);
}

// The saved entry is written before EnsureSheet so that a sheet built here already picks up the
// new value. A name without a saved entry reaches the sheet only and is not serialized. The other
// setters follow the same order.
void Material::SetFloat(int name, float value)
{
    auto saved = m_SavedProperties.m_Floats.find(name);
    if (saved != m_SavedProperties.m_Floats.end())
        saved->second = value;
    EnsureSheet();
    SetPropertiesChanged(true);
    if (m_Sheet != nullptr)
        m_Sheet->SetFloat(name, value);
    UpdateStateKeysForProperty(name);
}

// Returns 0 both for a missing property and for a stored zero; HasProperty tells the two apart.
float Material::GetFloat(int name)
{
    EnsureSheet();
    if (m_Sheet == nullptr)
        return 0.0f;
    const float* value = m_Sheet->GetFloats().Find(name);
    return value != nullptr ? *value : 0.0f;
}

void Material::SetColor(int name, const ColorRGBA& color)
{
    auto saved = m_SavedProperties.m_Colors.find(name);
    if (saved != m_SavedProperties.m_Colors.end())
        saved->second = color;
    EnsureSheet();
    SetPropertiesChanged(true);
    if (m_Sheet != nullptr)
    {
        // The saved colour above stays as given; the conversion is for the sheet alone, so it is
        // not applied twice when the sheet is rebuilt.
        const ColorRGBA c = IsLinearColorSpace() && m_Sheet->IsColorProperty(name) ? GammaToLinearSpace(color) : color;
        m_Sheet->SetVector(name, Vector4f(c.r, c.g, c.b, c.a));
    }
    UpdateStateKeysForProperty(name);
}

// Undoes the conversion made by SetColor, so a caller gets back the colour it set, apart from
// rounding. A missing property gives transparent black.
ColorRGBA Material::GetColor(int name)
{
    EnsureSheet();
    if (m_Sheet == nullptr)
        return ColorRGBA(0, 0, 0, 0);
    const Vector4f* v = m_Sheet->GetVectors().Find(name);
    if (v == nullptr)
        return ColorRGBA(0, 0, 0, 0);
    const ColorRGBA c(v->x, v->y, v->z, v->w);
    return IsLinearColorSpace() && m_Sheet->IsColorProperty(name) ? LinearToGammaSpace(c) : c;
}

void Material::SetColorIndexed(int name, int index, float value)
{
    if (index < 0 || index > 3)
        return;
    auto saved = m_SavedProperties.m_Colors.find(name);
    // Treats the colour as four floats in a row, which needs r, g, b and a to be adjacent and in
    // that order: index 2 writes b.
    if (saved != m_SavedProperties.m_Colors.end())
        (&saved->second.r)[index] = value;
    EnsureSheet();
    SetPropertiesChanged(true);
    if (m_Sheet != nullptr)
    {
        const float v = IsLinearColorSpace() && m_Sheet->IsColorProperty(name) ? GammaToLinearSpace(value) : value;
        m_Sheet->SetVectorComponent(name, index, v);
    }
    UpdateStateKeysForProperty(name);
}

// Stored as an array of 16 floats. There is no saved map for matrices, so the value is not
// serialized and does not survive a rebuild of the sheet.
void Material::SetMatrix(int name, const Matrix4x4f& matrix)
{
    EnsureSheet();
    SetPropertiesChanged(true);
    if (m_Sheet != nullptr)
        m_Sheet->SetArray(name, 16, matrix.m_Data);
    UpdateStateKeysForProperty(name);
}

void Material::SetTexture(int name, Texture* texture)
{
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Texture = PPtr<Texture>(texture);
    EnsureSheet();
    Shader* shader = m_Shader.Get();
    // A sheet made from the error shader takes no texture; the reference then stays in the saved
    // entry alone, if the name has one, and reaches a later sheet through ApplyToSheet.
    if (shader != nullptr && shader->GetParsedForm() != nullptr && m_Sheet != nullptr)
    {
        SetPropertiesChanged(true);
        m_Sheet->SetTexture(name, texture);
    }
    UpdateStateKeysForProperty(name);
}

// Reads the saved map, not the sheet. EnsureSheet still comes first because building adds entries
// for the shader's textures. A name without an entry gives null.
Texture* Material::GetTexture(int name)
{
    EnsureSheet();
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    return saved != m_SavedProperties.m_TexEnvs.end() ? saved->second.m_Texture.Get() : nullptr;
}

// Changes only the offset of the saved entry; the scale there keeps its value. SetTextureScale is
// the counterpart.
void Material::SetTextureOffset(int name, const Vector2f& offset)
{
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Offset = offset;
    EnsureSheet();
    SetPropertiesChanged(true);
    if (m_Sheet != nullptr)
        m_Sheet->SetTextureOffset(name, offset.x, offset.y);
    UpdateStateKeysForProperty(name);
}

void Material::SetTextureScale(int name, const Vector2f& scale)
{
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Scale = scale;
    EnsureSheet();
    SetPropertiesChanged(true);
    if (m_Sheet != nullptr)
        m_Sheet->SetTextureScale(name, scale.x, scale.y);
    UpdateStateKeysForProperty(name);
}

void Material::SetTextureScaleOffsetIndexed(int name, int index, float value)
{
    if (index < 0 || index > 3)
        return;
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
    {
        KyrelTexEnv& t = saved->second;
        // Indexes 0 and 1 are the scale's x and y, 2 and 3 the offset's. Index 2 with 0.5
        // therefore moves the texture by 0.5 in x. The range check above keeps the index within
        // this table.
        float* targets[4] = {&t.m_Scale.x, &t.m_Scale.y, &t.m_Offset.x, &t.m_Offset.y};
        *targets[index] = value;
    }
    EnsureSheet();
    SetPropertiesChanged(true);
    if (m_Sheet != nullptr)
        m_Sheet->SetTextureScaleOffsetComponent(name, index, value);
    UpdateStateKeysForProperty(name);
}

// A handle is run-time state: it has no saved entry and no key is recomputed for it.
void Material::SetComputeBuffer(int name, uint64_t handle)
{
    EnsureSheet();
    SetPropertiesChanged(true);
    if (m_Sheet != nullptr)
        m_Sheet->SetBuffer(name, handle);
}

// Answers from the sheet, building it if needed, so the result is false when no sheet can be made.
bool Material::HasProperty(int name)
{
    EnsureSheet();
    return m_Sheet != nullptr && m_Sheet->HasProperty(name);
}

// Copies values only; this material keeps its shader and keywords, so the keys are computed again
// at the end. The source is not const because its sheet may have to be built first. If it has none
// even then, this one stays null and the next EnsureSheet builds it from the copied maps.
void Material::CopyPropertiesFromMaterial(Material& other)
{
    m_SavedProperties = other.m_SavedProperties;
    ReleaseSheet();
    other.EnsureSheet();
    if (other.m_Sheet != nullptr)
    {
        m_Sheet = Tintforge::PropertySheet::Clone(*other.m_Sheet, kMemShader);
        m_Sheet->SetOwner(this);
    }
    SetPropertiesChanged(true);
    UpdateStateKeys();
}

// ---- Drawing -----------------------------------------------------------------------------------

namespace
{
// Puts the global keyword set back when the pass application is left, however it is left.
struct ScopedMaterialKeywords
{
    // The member is initialised before the body runs, so it holds the set as it was before the
    // material's keywords were added. With A enabled globally and B on the material, the pass sees
    // A and B, and afterwards A alone is back.
    explicit ScopedMaterialKeywords(ShaderKeywordSet materialSet) : saved(GlobalKeywordSet) { GlobalKeywordSet.Add(materialSet); }
    ~ScopedMaterialKeywords() { GlobalKeywordSet = saved; }
    ShaderKeywordSet saved;
};
} // namespace

// Saves a registry lookup per pass by keeping the resolved pointer. It is reused only while the
// shader ID is the same and no object has left the registry: kept at a removal count of 7, it is
// looked up again once the count is 8, as the shader may be the object that went.
Shader* Material::GetShaderForPass()
{
    const int id = m_Shader.GetInstanceID();
    const uint32_t removals = GetObjectRegistryRemovalCount();
    if (id != 0 && id == m_KeptShaderID && removals == m_KeptShaderRemovals)
        return m_KeptShader;
    Shader* shader = m_Shader.Get();
    if (shader == nullptr)
    {
        // ID 0 never matches the test above, so the error shader is not kept and the next call
        // resolves again.
        m_KeptShaderID = 0;
        return Shader::GetErrorShader();
    }
    m_KeptShader = shader;
    m_KeptShaderID = id;
    m_KeptShaderRemovals = removals;
    return shader;
}

// The keyword scope is declared first so that the added keywords stay in force until ApplyPass has
// returned. The result is null when there is neither an own shader nor an error shader.
const ChannelAssigns* Material::SetPass(int passIndex, int subShaderIndex)
{
    ScopedMaterialKeywords keywords(m_KeywordSet);
    Shader* shader = GetShaderForPass();
    EnsureSheet();
    // Setters only raise the flag and the lists are dropped here, so ten SetFloat calls in a row
    // cost one release at the next pass.
    if (ArePropertiesChanged())
        ReleaseCachedDisplayLists();
    if (shader == nullptr)
        return nullptr;
    return shader->ApplyPass(subShaderIndex, passIndex, m_StateKey, m_Sheet, GetInstanceID());
}

// For callers that have already looked up the pass: no index is resolved, and both the pass and
// its shader must be alive for the length of the call.
const ChannelAssigns* Material::ApplyKeptPass(Tintforge::Pass& pass, Shader& shader)
{
    ScopedMaterialKeywords keywords(m_KeywordSet);
    EnsureSheet();
    if (ArePropertiesChanged())
        ReleaseCachedDisplayLists();
    return pass.Apply(int32_t(m_StateKey), m_Sheet, &shader);
}

// Draws with another shader but with this material's values, keywords and state key. Cached lists
// are not touched on that path, and the changed flag stays up for the next SetPass. A null shader
// gives null, unless the material has none itself: then SetPass runs and falls back to the error
// shader.
const ChannelAssigns* Material::SetPassWithShader(int passIndex, Shader* shader, int subShaderIndex)
{
    if (shader == m_Shader.Get())
        return SetPass(passIndex, subShaderIndex);
    ScopedMaterialKeywords keywords(m_KeywordSet);
    EnsureSheet();
    if (shader == nullptr)
        return nullptr;
    return shader->ApplyPass(subShaderIndex, passIndex, m_StateKey, m_Sheet, GetInstanceID());
}

// Shared by the four shadow entry points below, which differ only in the shader they pass and in
// the caster flag.
const ChannelAssigns* Material::ApplyShadowPass(Shader* shader, int subShaderIndex, bool caster)
{
    ScopedMaterialKeywords keywords(m_KeywordSet);
    if (shader == nullptr)
        return nullptr;
    Tintforge::Pass* pass = caster ? shader->GetShadowCasterPass(subShaderIndex) : shader->GetShadowCollectorPass(subShaderIndex);
    EnsureSheet();
    // A subshader without such a pass draws nothing rather than following a missing pass.
    if (pass == nullptr)
        return nullptr;
    return pass->Apply(int32_t(m_StateKey), m_Sheet, shader);
}

const ChannelAssigns* Material::SetShadowCasterPass(int subShaderIndex)
{
    return ApplyShadowPass(GetShader(), subShaderIndex, true);
}

const ChannelAssigns* Material::SetShadowCollectorPass(int subShaderIndex)
{
    return ApplyShadowPass(GetShader(), subShaderIndex, false);
}

// A null shader means the material's own one, or the error shader if it has none.
const ChannelAssigns* Material::SetShadowCasterPassWithShader(Shader* shader, int subShaderIndex)
{
    return ApplyShadowPass(shader != nullptr ? shader : GetShader(), subShaderIndex, true);
}

const ChannelAssigns* Material::SetShadowCollectorPassWithShader(Shader* shader, int subShaderIndex)
{
    return ApplyShadowPass(shader != nullptr ? shader : GetShader(), subShaderIndex, false);
}

// Collects IDs first and resolves them one at a time; an ID that no longer leads to a material is
// passed over.
void ReleaseAllMaterialDisplayLists()
{
    std::vector<int> ids;
    FindAllObjectIdsOfClass(kClassID_Material, &ids, false);
    for (int id : ids)
        if (Material* material = dynamic_cast<Material*>(ObjectFromInstanceId(id)))
            material->ReleaseCachedDisplayLists();
}

// Recomputes the keys from the current sheets without rebuilding any of them; a material without a
// sheet ends up with zero keys.
static void UpdateAllMaterialStateKeys()
{
    std::vector<int> ids;
    FindAllObjectIdsOfClass(kClassID_Material, &ids, false);
    for (int id : ids)
        if (Material* material = dynamic_cast<Material*>(ObjectFromInstanceId(id)))
            material->UpdateStateKeys();
}

// The variable exists for its initialiser, which runs during static initialisation and installs
// both hooks. Code that calls through the hooks needs no direct link to the material functions.
static const bool s_MaterialHooksInstalled = [] {
    SetReleaseAllMaterialDisplayListsHook(&ReleaseAllMaterialDisplayLists);
    SetUpdateAllMaterialStateKeysHook(&UpdateAllMaterialStateKeys);
    return true;
}();

// ---- Serialized form ---------------------------------------------------------------------------

namespace
{
// A property is stored as its name text and held in memory as an ID, so reading interns the text
// again. Remapping falls through all branches, since a name holds no object reference.
template<class TransferFunction>
void TransferPropertyName(TransferFunction& transfer, int& name, const char* field)
{
    if constexpr (TransferFunction::kIsTypeTreeBuilder)
    {
        transfer.BeginField(field, "FastPropertyName", nullptr, 0);
        EngineString text;
        transfer.Transfer(text, "name");
        transfer.EndField();
    }
    else if constexpr (TransferFunction::kIsWriting)
    {
        EngineString text(FastPropertyName::GetName(name));
        transfer.Transfer(text, "name");
    }
    else if constexpr (TransferFunction::kIsReading)
    {
        EngineString text;
        transfer.Transfer(text, "name");
        name = FastPropertyName().Init(text.c_str());
    }
}

// Remapping visits object references only, and a float has none.
template<class TransferFunction>
void TransferFloatField(TransferFunction& transfer, float& value, const char* field)
{
    if constexpr (!TransferFunction::kIsRemapping)
        transfer.Transfer(value, field);
}

template<class TransferFunction, class T>
void TransferValue(TransferFunction& transfer, T& value)
{
    if constexpr (std::is_same<T, float>::value)
        TransferFloatField(transfer, value, "second");
    else if constexpr (std::is_same<T, ColorRGBA>::value)
        TransferColorField(transfer, "second", value);
    else
    {
        // The wrapping field exists in the type tree alone. In the data the texture, scale and
        // offset follow one another without a header of their own.
        if constexpr (TransferFunction::kIsTypeTreeBuilder)
            transfer.BeginField("second", "KyrelTexEnv", &value, 0);
        transfer.Transfer(value.m_Texture, "m_Texture");
        TransferVectorField(transfer, "m_Scale", value.m_Scale);
        TransferVectorField(transfer, "m_Offset", value.m_Offset);
        if constexpr (TransferFunction::kIsTypeTreeBuilder)
            transfer.EndField();
    }
}

// A map by property ID, written in the names' text order and read with the first of equal
// names kept.
template<class TransferFunction, class T>
void TransferPropertyMap(TransferFunction& transfer, std::map<int, T>& map, const char* field)
{
    if constexpr (TransferFunction::kIsTypeTreeBuilder)
    {
        // The tree describes one sample element, whatever the map holds: an array of pairs, each
        // with a name and a value. The local values only give the calls something to describe.
        transfer.BeginField(field, "map", &map, 0);
        int32_t size = 0;
        transfer.BeginArrayField("Array", "Array", &size, 0);
        transfer.BeginField("data", "pair", nullptr, 0);
        int name = -1;
        T value{};
        TransferPropertyName(transfer, name, "first");
        TransferValue(transfer, value);
        transfer.EndField();
        transfer.EndVariableSizeField();
        transfer.EndField();
    }
    else if constexpr (TransferFunction::kIsRemapping)
    {
        // The keys are property IDs, not object IDs, so only the values are visited.
        for (auto& entry : map)
            TransferValue(transfer, entry.second);
    }
    else if constexpr (TransferFunction::kIsReading)
    {
        uint32_t count = 0;
        transfer.ReadDirect(&count, sizeof(count));
        map.clear();
        // A count that the reader rejects is taken as 0, and the map, already cleared, stays
        // empty.
        if (!transfer.GetCachedReader().CheckCount(int32_t(count), 8))
            count = 0;
        for (uint32_t i = 0; i < count; i++)
        {
            int name = -1;
            T value{};
            TransferPropertyName(transfer, name, "first");
            TransferValue(transfer, value);
            map.emplace(name, value);
        }
    }
    else
    {
        // The map is ordered by ID, which says nothing about the text. If "_Color" has ID 40 and
        // "_Bump" has 52, the map yields "_Color" first, but "_Bump" is written first. The
        // comparison is by bytes, so "_Zed" comes before "_alpha".
        std::vector<std::pair<EngineString, int>> sorted;
        for (auto& entry : map)
            sorted.emplace_back(EngineString(FastPropertyName::GetName(entry.first)), entry.first);
        std::sort(sorted.begin(), sorted.end(),
                  [](const auto& a, const auto& b) { return std::strcmp(a.first.c_str(), b.first.c_str()) < 0; });
        transfer.WriteUInt32(uint32_t(sorted.size()));
        for (auto& entry : sorted)
        {
            int name = entry.second;
            TransferPropertyName(transfer, name, "first");
            // The name was taken from this map, so the lookup finds an existing entry and adds
            // none.
            TransferValue(transfer, map[entry.second]);
        }
    }
}
} // namespace

template<class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    // Without a sheet the shader's defaults may not have been merged into the saved maps yet. They
    // are added here so that the written form also holds the properties that were never set.
    if constexpr (TransferFunction::kIsWriting)
    {
        Shader* shader = m_Shader.Get();
        if (m_Sheet == nullptr && shader != nullptr && shader->GetParsedForm() != nullptr &&
            shader->GetParsedForm()->defaultProperties != nullptr)
            m_SavedProperties.AddNewShaderProperties(*shader->GetParsedForm()->defaultProperties);
    }
    if constexpr (TransferFunction::kIsTypeTreeBuilder)
        transfer.SetVersion(3);
    // Reading and remapping can change the shader and texture references, so whatever was bound
    // from the old ones counts as stale.
    if constexpr (!TransferFunction::kIsWriting)
        MarkDrawBindingsChanged();
    Super::Transfer(transfer);
    TRANSFER(m_Shader);
    // Keywords and the render queue hold no object references, so remapping leaves them out.
    if constexpr (!TransferFunction::kIsRemapping)
        TRANSFER(m_ShaderKeywords);
    if constexpr (!TransferFunction::kIsRemapping)
        TRANSFER(m_CustomRenderQueue);
    if constexpr (TransferFunction::kIsTypeTreeBuilder)
    {
        transfer.BeginField("m_SavedProperties", "KyrelPropertySheet", &m_SavedProperties, 0);
        transfer.SetVersion(2);
    }
    // The order of these three calls is the order in the data. The type tree, writing and reading
    // all go through them, so a change here changes the stored layout.
    TransferPropertyMap(transfer, m_SavedProperties.m_TexEnvs, "m_TexEnvs");
    TransferPropertyMap(transfer, m_SavedProperties.m_Floats, "m_Floats");
    TransferPropertyMap(transfer, m_SavedProperties.m_Colors, "m_Colors");
    if constexpr (TransferFunction::kIsTypeTreeBuilder)
        transfer.EndField();
}

IMPLEMENT_OBJECT_SERIALIZE(Material)
