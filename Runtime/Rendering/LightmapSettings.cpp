/*
 * Turns the scene's serialized lightmap references into a flat table of texture IDs and publishes
 * that table to the source the render loops share. A change to the list through loading, replacing
 * or appending goes through RebuildLightmapTextureTable, which ends by pointing the shared source
 * at the current settings' table. The source holds a raw pointer, so it has to be refreshed after
 * a rebuild and cleared when the table's owner dies. For additive loads, two free functions shift
 * the loaded objects' lightmap indices and append the loaded level's lightmaps to the current
 * list.
 */
#include "Runtime/Rendering/LightmapSettings.h"
#include <algorithm>
#include "Runtime/BaseClasses/AwakeFromLoadQueue.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/LightProbes.h"
#include "Runtime/Rendering/VertexLitRenderLoop.h"
#include "Runtime/Settings/ResourceManager.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Talvex/TalvexScript.h"

IMPLEMENT_CLASS(LightmapSettings)
KYREL_REGISTER_BUILT_CLASS(LightmapSettings)

namespace
{
// A missing or unloadable texture has no device texture: 0. The class is checked, as a
// damaged file may point the reference at any object.
TextureID LightmapTextureID(const PPtr<Texture2D>& texture)
{
    const Texture2D* resolved = dynamic_cast<Texture2D*>(PPtrBase::Resolve(texture.GetInstanceID()));
    return resolved != nullptr ? resolved->GetTextureID() : TextureID();
}
} // namespace

LightmapSettings::LightmapSettings(MemLabel label, ObjectCreationMode mode)
    : LevelGameManager(label, mode),
      m_LightmapTextureTable(kMemDynamicArray),
      m_LightmapsMode(kDualLightmapsMode),
      m_BakedColorSpace(0),
      m_UseDualLightmapsInForward(false)
{
}

LightmapSettings::~LightmapSettings()
{
    // The render loops must not keep reading a table that goes with this object.
    const LightmapStateSource& scene = GetVertexLitLightmaps();
    // The source is reset only if it points at this object's table. During a level change it may
    // already point at the table of newer settings, which must stay published.
    if (scene.lightmaps != nullptr && scene.lightmaps == m_LightmapTextureTable.data())
        GetVertexLitLightmaps() = LightmapStateSource();
}

void LightmapSettings::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // The table is derived from m_Lightmaps and is not serialized, so it has to be built once the
    // fields have been read.
    RebuildLightmapTextureTable();
}

void LightmapSettings::RebuildLightmapTextureTable()
{
    // Clearing before resizing gives every entry fresh default IDs. The loop fills only first and
    // second, so an ID left from an earlier list could otherwise survive in the third.
    m_LightmapTextureTable.clear();
    m_LightmapTextureTable.resize(m_Lightmaps.size(), LightmapTextureIDs());
    for (size_t i = 0; i < m_Lightmaps.size(); i++)
    {
        m_LightmapTextureTable[i].first = LightmapTextureID(m_Lightmaps[i].m_Lightmap);
        m_LightmapTextureTable[i].second = LightmapTextureID(m_Lightmaps[i].m_IndirectLightmap);
    }
    // The resize may have moved the table's storage, so the pointer held by the render loops is
    // renewed here. If another object is the current settings, that object's table is published
    // instead.
    UpdateSceneLightmapSource();
}

void LightmapSettings::AppendLightmaps(const std::vector<LightmapData>& lightmaps)
{
    const int count = int(m_Lightmaps.size());
    const int appended = int(lightmaps.size());
    int allowed = appended;
    if (appended + count > kMaxLightmaps)
    {
        // With 250 lightmaps present and 10 to append, 4 are allowed. SetLightmaps applies no
        // limit, so the list may already be longer than 254; the difference is then negative and
        // is raised to 0.
        allowed = std::max(kMaxLightmaps - count, 0);
        ErrorString(FormatString("Can't append %i lightmaps, since that would exceed the %i lightmaps limit. Appending only %i lightmaps. "
                                 "Objects that use lightmaps past that limit won't get proper lightmaps.",
                                 appended, int(kMaxLightmaps), allowed));
    }
    if (allowed == 0)
        return;
    m_Lightmaps.insert(m_Lightmaps.end(), lightmaps.begin(), lightmaps.begin() + allowed);
    RebuildLightmapTextureTable();
}

void LightmapSettings::SetLightmaps(const std::vector<LightmapData>& lightmaps)
{
    // The list is taken whole, without the limit that AppendLightmaps applies.
    m_Lightmaps = lightmaps;
    RebuildLightmapTextureTable();
}

LightProbes* LightmapSettings::GetLightProbes() const
{
    return dynamic_cast<LightProbes*>(PPtrBase::Resolve(m_LightProbes.GetInstanceID()));
}

void LightmapSettings::SetLightProbes(LightProbes* probes)
{
    m_LightProbes = probes;
}

// The table goes out by pointer but its count and the mode by value, so a source describes the
// settings at the time of the call and must not be kept across a rebuild. An empty table gives a
// null pointer and a count of 0.
LightmapStateSource LightmapSettings::GetLightmapStateSource() const
{
    LightmapStateSource source;
    source.lightmaps = m_LightmapTextureTable.empty() ? nullptr : m_LightmapTextureTable.data();
    source.lightmapCount = int(m_LightmapTextureTable.size());
    source.lightmapsMode = m_LightmapsMode;
    return source;
}

template<class TransferFunction>
void LightmapSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_LightProbes, "m_LightProbes");
    transfer.Transfer(m_Lightmaps, "m_Lightmaps");
    transfer.Transfer(m_LightmapsMode, "m_LightmapsMode");
    transfer.Transfer(m_BakedColorSpace, "m_BakedColorSpace");
    transfer.Transfer(m_UseDualLightmapsInForward, "m_UseDualLightmapsInForward");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(LightmapSettings)

LightmapSettings* GetLightmapSettings()
{
    return dynamic_cast<LightmapSettings*>(GetManagerByIndex(ManagerContext::kLightmapSettings));
}

void UpdateSceneLightmapSource()
{
    // Without settings the source is overwritten with a default one, so no pointer to an earlier
    // level's table remains.
    const LightmapSettings* settings = GetLightmapSettings();
    GetVertexLitLightmaps() = settings != nullptr ? settings->GetLightmapStateSource() : LightmapStateSource();
}

// For the shifted indices to hit the right entries, count must be the length of the current list
// before the loaded level's lightmaps are appended: over a list of 10, a loaded renderer's index 2
// becomes 12. Renderers are handled in the first walk over the queue, behaviours in a second one
// that is skipped when the first met none.
void ShiftLoadedLightmapIndices(AwakeFromLoadQueue& queue, int count)
{
    bool anyBehaviour = false;
    for (int bucket = 0; bucket < AwakeFromLoadQueue::kMaxQueues; bucket++)
    {
        for (size_t i = 0; i < queue.GetBucketSize(bucket); i++)
        {
            const AwakeFromLoadQueue::Item& item = queue.GetItem(bucket, i);
            if (item.object == nullptr)
                continue;
            if (BaseRenderer* renderer = dynamic_cast<BaseRenderer*>(item.object))
            {
                if (renderer->IsLightmapped())
                    renderer->SetLightmapIndex(renderer->GetLightmapIndex() + count);
            }
            else if (IsDerivedFrom(item.classID, kClassID_TalvexBehaviour))
            {
                anyBehaviour = true;
            }
        }
    }
    if (!anyBehaviour)
        return;
    // Terrains keep their lightmap index in their script; only ask for the script when a
    // behaviour could run it.
    const Object* terrainScript = GetBuiltinResourceTable().GetResource(kClassID_TalvexScript, "Terrain");
    if (terrainScript == nullptr)
        return;
    for (int bucket = 0; bucket < AwakeFromLoadQueue::kMaxQueues; bucket++)
    {
        for (size_t i = 0; i < queue.GetBucketSize(bucket); i++)
        {
            const AwakeFromLoadQueue::Item& item = queue.GetItem(bucket, i);
            TalvexBehaviour* behaviour = dynamic_cast<TalvexBehaviour*>(item.object);
            if (behaviour != nullptr && static_cast<const Object*>(behaviour->GetScript()) == terrainScript)
                SendMessageToObject(*behaviour, kShiftLightmapIndex, MessagePayload::Int(count));
        }
    }
}

void AppendLoadedLightmaps(Object* loadedSettings)
{
    LightmapSettings* loaded = dynamic_cast<LightmapSettings*>(loadedSettings);
    LightmapSettings* current = GetLightmapSettings();
    // When both are the same object, appending would insert a vector's own elements into itself,
    // which std::vector::insert does not allow.
    if (loaded == nullptr || current == nullptr || loaded == current)
        return;
    current->AppendLightmaps(loaded->GetLightmaps());
}
