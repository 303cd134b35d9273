/*
 * Finds shaders by name for the engine and keeps the table of names in serialized form. The table
 * maps instance IDs to names, and a second map from name to ID answers the lookups; that index is
 * derived data and has to be rebuilt after the table changes. FindShader tries the name as given
 * first and only then its replacement from a fixed list of former names. Transfer handles the
 * table in four ways, depending on whether the layout is described, the references are remapped,
 * or the data is read or written.
 */
#include "Runtime/Shaders/ScriptMapper.h"
#include <cstring>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Shaders/Shader.h"

IMPLEMENT_CLASS(ScriptMapper)
KYREL_REGISTER_BUILT_CLASS(ScriptMapper)

int CompareStringsForSort(const EngineString& a, const EngineString& b)
{
    // Sizes are compared only when the common part is equal: "Bumped" against "Bumped Diffuse"
    // matches over 6 bytes, and 6 < 15 then gives -1. Zero bytes inside a name count like other
    // bytes.
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    const int diff = std::memcmp(a.data(), b.data(), common);
    if (diff != 0)
        return diff;
    if (a.size() == b.size())
        return 0;
    return a.size() > b.size() ? 1 : -1;
}

namespace
{
struct FormerShaderName
{
    const char* oldName;
    const char* currentName;
};
// Old names are matched whole and by case, including a leading space: " Glossy" is found here,
// "Glossy" is not. The first match wins, so an old name should appear once, while several old
// names may lead to the same current one.
const FormerShaderName kFormerShaderNames[] = {
    {" VertexLit", "VertexLit"},
    {" Diffuse", "Diffuse"},
    {" Glossy", "Specular"},
    {" Bumped", "Bumped Diffuse"},
    {" BumpedSpecular", "Bumped Specular"},
    {"ParallaxBump/Diffuse", "Parallax Diffuse"},
    {"ParallaxBump/Specular", "Parallax Specular"},
    {"Alpha/VertexLit", "Transparent/VertexLit"},
    {"Alpha/Diffuse", "Transparent/Diffuse"},
    {"Alpha/Glossy", "Transparent/Specular"},
    {"Alpha/Bumped", "Transparent/Bumped Diffuse"},
    {"Alpha/BumpedSpecular", "Transparent/Bumped Specular"},
    {"ParallaxBump/AlphaDiffuse", "Transparent/Parallax Diffuse"},
    {"ParallaxBump/AlphaSpecular", "Transparent/Parallax Specular"},
    {"Reflective/Glossy", "Reflective/Specular"},
    {"Reflective/Bumped", "Reflective/Bumped Diffuse"},
    {"Reflective/BumpedSpecular", "Reflective/Bumped Specular"},
    {"ParallaxBump/ReflectDiffuse", "Reflective/Parallax Diffuse"},
    {"ParallaxBump/ReflectSpecular", "Reflective/Parallax Specular"},
    {"Lightmapped/Glossy", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/BumpedSpecular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Lightmapped/VertexLit", "Legacy Shaders/Lightmapped/VertexLit"},
    {"Lightmapped/Diffuse", "Legacy Shaders/Lightmapped/Diffuse"},
    {"Lightmapped/Specular", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped Diffuse", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/Bumped Specular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Diffuse Fast", "Legacy Shaders/Diffuse Fast"},
    {"Self-Illumin/Glossy", "Self-Illumin/Specular"},
    {"Self-Illumin/Bumped", "Self-Illumin/Bumped Diffuse"},
    {"Self-Illumin/BumpedSpecular", "Self-Illumin/Bumped Specular"},
    {"ParallaxBump/IlluminDiffuse", "Self-Illumin/Parallax Diffuse"},
    {"ParallaxBump/IlluminSpecular", "Self-Illumin/Parallax Specular"},
    {" DiffuseDetail", "Diffuse Detail"},
    {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
    {" Decal", "Decal"},
    {"Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass", "Nature/Terrain/Diffuse"},
};

// All three bits must be set for a shader to count as hidden: flags 13 and 15 do, flags 12 do not.
const int kBuiltinHiddenFlags = 13;
} // namespace

const char* ScriptMapper::GetCurrentShaderName(const char* oldName)
{
    if (oldName == nullptr)
        return nullptr;
    for (const FormerShaderName& entry : kFormerShaderNames)
        if (std::strcmp(entry.oldName, oldName) == 0)
            return entry.currentName;
    return nullptr;
}

void NameToObjectMap::Add(int instanceID, const EngineString& name)
{
    // An ID that is already present keeps its name, since emplace does not overwrite. The new
    // entry can be found by name only after RebuildNameIndex.
    m_ObjectToName.emplace(instanceID, name);
}

void NameToObjectMap::RebuildNameIndex()
{
    m_NameIndex.clear();
    // The table is walked by ascending instance ID and the multimap keeps equal keys in insertion
    // order, so shaders that share a name stay in ID order. Find depends on this for its choice.
    for (const auto& entry : m_ObjectToName)
        m_NameIndex.emplace(entry.second, entry.first);
}

Shader* NameToObjectMap::Find(const EngineString& name) const
{
    Shader* result = nullptr;
    auto range = m_NameIndex.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
    {
        Shader* shader = dynamic_cast<Shader*>(PPtrBase::Resolve(it->second));
        // An entry whose ID does not resolve to a shader is passed over, so it cannot hide a live
        // one of the same name.
        if (shader == nullptr)
            continue;
        // With IDs 5 (hidden), 8 (visible) and 9 (hidden) under one name, 5 is taken first, 8
        // replaces it and 9 is refused, so 8 is returned.
        if (result == nullptr || (shader->GetHideFlags() & kBuiltinHiddenFlags) != kBuiltinHiddenFlags)
            result = shader;
    }
    return result;
}

ScriptMapper::ScriptMapper(MemLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
}

Shader* ScriptMapper::FindShader(const EngineString& name) const
{
    // The exact name goes first, so a shader that really bears a former name is preferred over the
    // renamed one.
    if (Shader* found = m_Shaders.Find(name))
        return found;
    const char* current = GetCurrentShaderName(name.c_str());
    // The list lookup stops at the first zero byte. Without the length test, a name that holds a
    // zero byte after "Diffuse Fast" would wrongly match that entry.
    if (current == nullptr || name.size() != std::strlen(name.c_str()))
        return nullptr;
    return m_Shaders.Find(EngineString(current));
}

template<class TransferFunction>
void ScriptMapper::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    NameToObjectMap::ObjectToName& map = m_Shaders.GetObjectToName();
    if constexpr (TransferFunction::kIsTypeTreeBuilder)
    {
        // Only the layout is described here, using dummy values. Field order and alignment have to
        // agree with the reading and writing branches below.
        transfer.BeginField("m_Shaders", "NameToObjectMap", &m_Shaders, 0);
        transfer.BeginField("m_ObjectToName", "map", &map, 0);
        int32_t size = 0;
        transfer.BeginArrayField("Array", "Array", &size, 0);
        transfer.BeginField("data", "pair", nullptr, 0);
        PPtr<Shader> first;
        EngineString second;
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
        transfer.Align();
        transfer.EndField();
        transfer.EndVariableSizeField();
        transfer.EndField();
        transfer.EndField();
    }
    else if constexpr (TransferFunction::kIsRemapping)
    {
        // Remapping changes the keys, which cannot be altered inside a std::map, so a new map is
        // filled and swapped in. If two IDs become the same one, the first entry stays.
        NameToObjectMap::ObjectToName remapped;
        for (auto& entry : map)
        {
            PPtr<Shader> ref;
            ref.SetInstanceID(entry.first);
            transfer.Transfer(ref, "first");
            remapped.emplace(ref.GetInstanceID(), entry.second);
        }
        map.swap(remapped);
    }
    else if constexpr (TransferFunction::kIsReading)
    {
        uint32_t count = 0;
        transfer.ReadDirect(&count, sizeof(count));
        map.clear();
        // The count comes from the data and is checked before the loop trusts it. As the map is
        // already cleared, a refused count leaves it empty.
        if (!transfer.GetCachedReader().CheckCount(int32_t(count), 12))
            count = 0;
        for (uint32_t i = 0; i < count; i++)
        {
            PPtr<Shader> ref;
            EngineString name;
            transfer.Transfer(ref, "first");
            transfer.Transfer(name, "second");
            transfer.Align();
            // An instance ID already present keeps its first name.
            map.emplace(ref.GetInstanceID(), name);
        }
        m_Shaders.RebuildNameIndex();
    }
    else
    {
        transfer.WriteUInt32(uint32_t(map.size()));
        for (auto& entry : map)
        {
            PPtr<Shader> ref;
            ref.SetInstanceID(entry.first);
            EngineString name = entry.second;
            transfer.Transfer(ref, "first");
            transfer.Transfer(name, "second");
            transfer.Align();
        }
    }
}

IMPLEMENT_OBJECT_SERIALIZE(ScriptMapper)

ScriptMapper* GetScriptMapperPtr()
{
    return dynamic_cast<ScriptMapper*>(GetManagerByIndex(ManagerContext::kScriptMapper));
}

ScriptMapper& GetScriptMapper()
{
    // Dereferences without a test, so call this only where the manager is known to exist;
    // otherwise test GetScriptMapperPtr.
    return *GetScriptMapperPtr();
}
