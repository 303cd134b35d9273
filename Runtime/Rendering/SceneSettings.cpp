/*
 * Carries a scene's baked occlusion data from serialized bytes to the renderer scene. Reading
 * passes the bytes to the installed occlusion kit, keeps the object it makes, and waking then
 * invalidates the scene's occlusion state. The scene gets the data and the references through a
 * source function registered with the class callbacks, not from this object directly. Data must be
 * detached from the scene before it is released, and it goes back to the kit that made it.
 */
#include "Runtime/Rendering/SceneSettings.h"
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Rendering/OcclusionPortal.h"
#include "Runtime/Rendering/RendererScene.h"
#include "substitutes/occlusionkit/OcclusionKitStandIn.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(SceneSettings, &SceneSettings::InitializeClass, nullptr, &SceneSettings::CleanupClass)
KYREL_REGISTER_BUILT_CLASS(SceneSettings)

namespace
{
// The kit that made each live data object, so that it is released by the same kit even when
// another was installed meanwhile (tests swap kits).
IOcclusionKit* s_SceneSettingsDataKit = nullptr;

bool SceneSettingsBindPortal(int32_t instanceID, int portalIndex, bool* open)
{
    // An ID that resolves to nothing or to another type gives false and leaves the open flag
    // unwritten.
    OcclusionPortal* portal = dynamic_cast<OcclusionPortal*>(PPtrBase::Resolve(instanceID));
    if (portal == nullptr)
        return false;
    portal->SetPortalIndex(portalIndex);
    *open = portal->IsOpen();
    return true;
}

bool SceneSettingsOcclusionSource(SceneOcclusionSource& out)
{
    // The caller receives raw pointers into these lists, so they must outlive the call; the next
    // call overwrites them, and an earlier result must not be used after that.
    static std::vector<int32_t> s_Objects;
    static std::vector<int32_t> s_Portals;
    SceneSettings* settings = GetSceneSettingsPtr();
    if (settings == nullptr || settings->GetOcclusionData() == nullptr)
        return false;
    // The IDs keep the order of the serialized arrays: entry i here is entry i there.
    s_Objects.clear();
    for (const PPtr<SceneSettingsRendererClass>& object : settings->GetPVSObjects())
        s_Objects.push_back(object.GetInstanceID());
    s_Portals.clear();
    for (const PPtr<OcclusionPortal>& portal : settings->GetPVSPortals())
        s_Portals.push_back(portal.GetInstanceID());
    out.occlusionData = settings->GetOcclusionData();
    out.objectReferences = s_Objects.data();
    out.objectReferenceCount = int(s_Objects.size());
    out.portalReferences = s_Portals.data();
    out.portalReferenceCount = int(s_Portals.size());
    out.bindPortal = &SceneSettingsBindPortal;
    return true;
}
} // namespace

SceneSettings::SceneSettings(MemLabel label, ObjectCreationMode mode)
    : LevelGameManager(label, mode), m_OcclusionData(nullptr), m_PVSObjectsArray(kMemDynamicArray), m_PVSPortalsArray(kMemDynamicArray)
{
}

SceneSettings::~SceneSettings()
{
    // The scene may already be gone, or may use another object's data; it is invalidated only if
    // it points at ours, and this must come before the release.
    RendererScene* scene = GetRendererScenePtr();
    if (scene != nullptr && m_OcclusionData != nullptr && scene->GetOcclusionData() == m_OcclusionData)
        scene->InvalidateOcclusion();
    ReleaseOcclusionData();
}

void SceneSettings::InitializeClass()
{
    CreateRendererScene();
    // Our own kit is the platform's: installed unless something else (a test) already is.
    if (GetOcclusionKit() == nullptr)
        SetOcclusionKit(&GetOcclusionKitStandIn());
    SetSceneOcclusionSourceFunction(&SceneSettingsOcclusionSource);
}

void SceneSettings::CleanupClass()
{
    // The source goes first, so the scene can't ask for occlusion data while the kit and the scene
    // are being taken down.
    SetSceneOcclusionSourceFunction(nullptr);
    if (GetOcclusionKit() == &GetOcclusionKitStandIn())
        SetOcclusionKit(nullptr);
    DestroyRendererScene();
}

void SceneSettings::AwakeAfterLoad(AwakeMode mode)
{
    // By now the reference arrays, which are read after the data bytes, are filled too, so a
    // rebuild sees the complete set.
    Super::AwakeAfterLoad(mode);
    if (RendererScene* scene = GetRendererScenePtr())
        scene->InvalidateOcclusion();
}

void SceneSettings::ReleaseOcclusionData()
{
    if (m_OcclusionData != nullptr && s_SceneSettingsDataKit != nullptr)
        s_SceneSettingsDataKit->ReleaseData(m_OcclusionData);
    // Null makes a second release do nothing, as when the destructor runs after a failed load.
    m_OcclusionData = nullptr;
}

bool SceneSettings::SetOcclusionDataBytes(const uint8_t* bytes, size_t size)
{
    // The scene must not keep pointing at data about to be released.
    RendererScene* scene = GetRendererScenePtr();
    if (scene != nullptr && m_OcclusionData != nullptr && scene->GetOcclusionData() == m_OcclusionData)
        scene->InvalidateOcclusion();
    // The old data goes before the new bytes are tried, so every failure below leaves the object
    // with no data rather than the previous data.
    ReleaseOcclusionData();
    // No bytes is a valid state, a scene without baked occlusion, and counts as success.
    if (size == 0)
        return true;
    IOcclusionKit* kit = GetOcclusionKit();
    if (kit == nullptr)
        return false;
    OcclusionData* data = nullptr;
    const OcclusionLoadResult result = kit->LoadData(bytes, size, &data);
    if (result == kOcclusionLoadOutdated)
    {
        WarningStringObject("Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling data.", GetInstanceID());
        return false;
    }
    // A kit that reports success but hands back no object is treated like damaged data.
    if (result != kOcclusionLoadOK || data == nullptr)
    {
        ErrorStringObject("The occlusion culling data of this scene is damaged; the scene renders without occlusion culling.", GetInstanceID());
        return false;
    }
    m_OcclusionData = data;
    // Recorded together with the data, because release and serialization must go to this kit even
    // if another is installed later.
    s_SceneSettingsDataKit = kit;
    return true;
}

std::vector<uint8_t> SceneSettings::GetOcclusionDataBytes() const
{
    std::vector<uint8_t> bytes;
    if (m_OcclusionData != nullptr && s_SceneSettingsDataKit != nullptr)
    {
        // The kit is asked for the size first and then fills a buffer of exactly that length; a
        // size of 0 skips the second call.
        bytes.resize(s_SceneSettingsDataKit->GetSerializedSize(*m_OcclusionData));
        if (!bytes.empty())
            s_SceneSettingsDataKit->Serialize(*m_OcclusionData, bytes.data());
    }
    return bytes;
}

template<class TransferFunction>
void SceneSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The data object itself is never transferred: writing turns it into bytes first, and reading
    // makes it anew from them.
    std::vector<uint8_t> bytes;
    if constexpr (TransferFunction::kIsWriting)
        bytes = GetOcclusionDataBytes();
    // A remapping pass skips the bytes and visits just the two reference arrays below.
    if constexpr (!TransferFunction::kIsRemapping)
    {
        transfer.Transfer(bytes, "m_PVSData");
        // The byte count can be any number, so the stream is aligned again before the arrays.
        transfer.Align();
    }
    // The result is ignored on purpose of loading on: unusable bytes cost the scene its occlusion
    // data, while the references are still read.
    if constexpr (TransferFunction::kIsReading)
        SetOcclusionDataBytes(bytes.data(), bytes.size());
    transfer.Transfer(m_PVSObjectsArray, "m_PVSObjectsArray");
    transfer.Transfer(m_PVSPortalsArray, "m_PVSPortalsArray");
}

IMPLEMENT_OBJECT_SERIALIZE(SceneSettings)

SceneSettings* GetSceneSettingsPtr()
{
    // A slot that is null or holds another type gives null.
    return dynamic_cast<SceneSettings*>(GetManagerByIndex(ManagerContext::kSceneSettings));
}
