/*
 * Keeps one terrain's settings and, per camera that draws it, a set of patch, tree and detail
 * renderers. The game object, terrain data and material are held as instance IDs and resolved at
 * each use, so their getters can return null. Data changes arrive as flags in OnTerrainChanged and
 * wait in m_PendingChanges until ApplyPendingChanges passes them to the sets. For a camera,
 * UpdatePosition and CollectStaleRenderers come before GetOrCreateRenderers, because both can
 * delete sets. A list of live instances lets a dying terrain clear itself from the others.
 */
#include "Runtime/Terrain/TerrainInstance.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Terrain/TreeRenderer.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// A function-local static is built on first use, so the list is ready for whichever instance is
// constructed first.
std::vector<const TerrainInstance*>& LiveInstances()
{
    static std::vector<const TerrainInstance*> live;
    return live;
}

uint32_t CurrentFrame()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : 0;
}

// The set struct has no destructor that frees its raw pointers, so a set must pass through here
// before it is erased from m_Renderers.
void DeleteRendererSet(TerrainCameraRenderers& set)
{
    delete set.renderer;
    delete set.trees;
    delete set.details;
    set.renderer = nullptr;
    set.trees = nullptr;
    set.details = nullptr;
}

Camera* CurrentCamera()
{
    CameraManager* cameras = GetCameraManagerPtr();
    return cameras != nullptr ? cameras->GetCurrentCamera() : nullptr;
}
} // namespace

TerrainInstance::TerrainInstance(GameObject* gameObject)
    : m_TerrainData(0), m_Position(0, 0, 0), m_GameObject(gameObject != nullptr ? gameObject->GetInstanceID() : 0),
      m_HeightmapPixelError(5.0f), m_HeightmapMaximumLOD(0), m_BasemapDistance(1000.0f), m_LightmapIndex(-1), m_LightmapSize(1024),
      m_TreeDistance(5000.0f), m_TreeBillboardDistance(50.0f), m_TreeCrossFadeLength(5.0f), m_TreeMaximumFullLODCount(50),
      m_DetailObjectDistance(80.0f), m_DetailObjectDensity(1.0f), m_CastShadows(true), m_DrawTreesAndFoliage(true),
      m_CollectDetailPatches(true), m_MaterialTemplate(0), m_RenderFlags(kTerrainRenderAll), m_PendingChanges(0)
{
    for (TerrainInstance*& neighbor : m_Neighbors)
        neighbor = nullptr;
    LiveInstances().push_back(this);
}

TerrainInstance::~TerrainInstance()
{
    std::vector<const TerrainInstance*>& live = LiveInstances();
    // Leaving the list first keeps the loop below to other instances. All of them are asked, not
    // just this terrain's own neighbours, because SetNeighbors links one way: another terrain may
    // point here without being pointed back at.
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    if (ITerrainManager* manager = GetTerrainManagerInterface())
        manager->UnregisterTerrain(this);
    for (const TerrainInstance* other : live)
        const_cast<TerrainInstance*>(other)->ForgetNeighbor(this);
    Flush();
}

bool TerrainInstance::IsLive(const TerrainInstance* instance)
{
    const std::vector<const TerrainInstance*>& live = LiveInstances();
    return instance != nullptr && std::find(live.begin(), live.end(), instance) != live.end();
}

TerrainData* TerrainInstance::GetTerrainData() const
{
    return static_cast<TerrainData*>(PPtrBase::ResolveOfClass(m_TerrainData, kClassID_TerrainData));
}

void TerrainInstance::SetTerrainData(TerrainData* data)
{
    m_TerrainData = data != nullptr ? data->GetInstanceID() : 0;
}

GameObject* TerrainInstance::GetGameObject() const
{
    return static_cast<GameObject*>(PPtrBase::ResolveOfClass(m_GameObject, kClassID_GameObject));
}

int TerrainInstance::GetLayer() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? int(gameObject->GetLayer()) : 0;
}

Material* TerrainInstance::GetMaterialTemplate() const
{
    return static_cast<Material*>(PPtrBase::ResolveOfClass(m_MaterialTemplate, kClassID_Material));
}

void TerrainInstance::SetMaterialTemplate(Material* material)
{
    m_MaterialTemplate = material != nullptr ? material->GetInstanceID() : 0;
}

void TerrainInstance::SetLightmapIndex(int value)
{
    // The stored value reaches sets made later, through GetOrCreateRenderers; the loop updates the
    // patch renderers that already exist.
    m_LightmapIndex = value;
    for (TerrainCameraRenderers& set : m_Renderers)
        set.renderer->SetLightmapIndex(value);
}

void TerrainInstance::SetDetailObjectDensity(float value)
{
    // The comparison is false for NaN, which therefore becomes 0. Meshes are dropped only if the
    // clamped value changes: setting 1.5 while the density is already 1 gives 1 again and keeps
    // them.
    const float clamped = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
    if (clamped != m_DetailObjectDensity)
        for (TerrainCameraRenderers& set : m_Renderers)
            if (set.details != nullptr)
                set.details->DropAllPatchMeshes();
    m_DetailObjectDensity = clamped;
}

void TerrainInstance::OnEnable()
{
    if (TerrainData* data = GetTerrainData())
        data->AddUser(GetGameObject());
    if (ITerrainManager* manager = GetTerrainManagerInterface())
        manager->RegisterTerrain(this);
}

void TerrainInstance::OnDisable()
{
    if (ITerrainManager* manager = GetTerrainManagerInterface())
        manager->UnregisterTerrain(this);
    if (TerrainData* data = GetTerrainData())
        data->RemoveUser(GetGameObject());
    Flush();
}

void TerrainInstance::Flush()
{
    for (TerrainCameraRenderers& set : m_Renderers)
        DeleteRendererSet(set);
    m_Renderers.clear();
}

void TerrainInstance::OnTerrainChanged(int flags)
{
    if ((flags & kTerrainFlushEverythingImmediately) != 0)
    {
        // With no sets left there is nothing to update, so this call's flags are not queued; sets
        // made later read the data as it then is. Flags queued earlier stay queued.
        Flush();
        return;
    }
    if ((flags & kTerrainRemoveDirtyDetailsImmediately) != 0)
        for (TerrainCameraRenderers& set : m_Renderers)
            if (set.details != nullptr)
                set.details->DropDirtyPatchMeshes();
    // Flags accumulate until the next ApplyPendingChanges, so several heightmap edits between two
    // calls cost one rebuild.
    m_PendingChanges |= flags;
}

void TerrainInstance::SetNeighbors(TerrainInstance* left, TerrainInstance* top, TerrainInstance* right, TerrainInstance* bottom)
{
    m_Neighbors[kLeft] = left;
    m_Neighbors[kTop] = top;
    m_Neighbors[kRight] = right;
    m_Neighbors[kBottom] = bottom;
}

void TerrainInstance::ForgetNeighbor(TerrainInstance* neighbor)
{
    for (TerrainInstance*& side : m_Neighbors)
        if (side == neighbor)
            side = nullptr;
}

Vector3f TerrainInstance::GetPosition() const
{
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
}

float TerrainInstance::SampleHeight(const Vector3f& worldPosition) const
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return 0.0f;
    const Vector3f p = GetPosition();
    const Vector3f size = data->GetHeightmap().GetSize();
    // Only position and size count here, not rotation or scale. With the terrain at x = 100 and a
    // size of 200, a world x of 150 gives u = 0.25, and 350 gives 1.25, which is clamped to 1
    // below, so points outside take the height at the border. The terrain's own y is not added.
    const float u = (worldPosition.x - p.x) / size.x;
    const float v = (worldPosition.z - p.z) / size.z;
    // A position the script made from NaN or infinities answers 0.
    if (!std::isfinite(u) || !std::isfinite(v))
        return 0.0f;
    return data->GetHeightmap().GetInterpolatedHeight(std::clamp(u, 0.0f, 1.0f), std::clamp(v, 0.0f, 1.0f));
}

void TerrainInstance::ApplyDelayedHeightmapModification()
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return;
    std::vector<int> recomputed;
    // The heightmap reports which patches it recomputed. An empty list means the errors and bounds
    // held by the sets still match, so they are left alone.
    data->GetHeightmap().RecomputeInvalidPatches(recomputed);
    if (recomputed.empty())
        return;
    for (TerrainCameraRenderers& set : m_Renderers)
    {
        set.renderer->ReloadPrecomputedError();
        set.renderer->ReloadBounds();
    }
}

void TerrainInstance::AddTreeInstance(const TreeInstance& tree)
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return;
    // The renderers are told of a single new tree only if the list grew by exactly one. In other
    // cases the pending tree bit stays set, and ApplyPendingChanges rebuilds the trees from the
    // whole list.
    const size_t before = data->GetTreeDatabase().GetInstances().size();
    if (!data->GetTreeDatabase().InsertTree(tree) || data->GetTreeDatabase().GetInstances().size() != before + 1)
        return;
    for (TerrainCameraRenderers& set : m_Renderers)
        if (set.trees != nullptr)
            set.trees->OnTreeInserted();
    // The renderers took the tree in already.
    m_PendingChanges &= ~kTerrainTreeInstances;
}

void TerrainInstance::RemoveTrees(const Vector2f& position, float radius, int prototypeIndex)
{
    if (TerrainData* data = GetTerrainData())
        data->GetTreeDatabase().EraseTreesInRadius(position, prototypeIndex, radius);
}

bool TerrainInstance::CameraDrawsLayer(Camera* camera) const
{
    return camera != nullptr && (camera->GetCullingMask() & (1u << GetLayer())) != 0;
}

// The returned pointer leads into m_Renderers, so it is good only until a set is next added or
// erased; callers fetch it again rather than keep it. Null means there is no current camera, the
// camera leaves out this layer, or there is no terrain data.
TerrainCameraRenderers* TerrainInstance::GetOrCreateRenderers()
{
    Camera* camera = CurrentCamera();
    if (!CameraDrawsLayer(camera))
        return nullptr;
    const int cameraID = camera->GetInstanceID();
    for (TerrainCameraRenderers& set : m_Renderers)
    {
        if (set.camera != cameraID)
            continue;
        if (set.renderer->GetTerrainData() != nullptr)
        {
            set.lastUsedFrame = CurrentFrame();
            return &set;
        }
        // The data behind this set is gone, and the other sets may have been made from the same
        // data, so all are deleted. That empties the vector being looped over, hence the break,
        // and a new set is made below if data resolves now.
        Flush();
        break;
    }
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return nullptr;
    TerrainCameraRenderers set;
    set.camera = cameraID;
    set.renderer = new TerrainRenderer(data->GetInstanceID(), m_Position, m_LightmapIndex);
    set.trees = new TreeRenderer(&data->GetTreeDatabase(), m_Position, m_LightmapIndex);
    set.details = new DetailRenderer(data->GetInstanceID(), m_LightmapIndex, m_Position);
    set.lastUsedFrame = CurrentFrame();
    m_Renderers.push_back(set);
    return &m_Renderers.back();
}

// Only looks up: it neither makes a set nor refreshes lastUsedFrame, so asking for a neighbour's
// renderer does not keep that neighbour's set alive.
TerrainRenderer* TerrainInstance::GetTerrainRenderer() const
{
    Camera* camera = CurrentCamera();
    if (!CameraDrawsLayer(camera))
        return nullptr;
    for (const TerrainCameraRenderers& set : m_Renderers)
        if (set.camera == camera->GetInstanceID())
            return set.renderer;
    return nullptr;
}

void TerrainInstance::CollectStaleRenderers()
{
    const uint32_t frame = CurrentFrame();
    for (size_t i = 0; i < m_Renderers.size();)
    {
        TerrainCameraRenderers& set = m_Renderers[i];
        const bool cameraGone = PPtrBase::ResolveOfClass(set.camera, kClassID_Camera) == nullptr;
        // Unsigned subtraction stays right when the frame counter wraps: from 0xFFFFFFF0 to 0x10
        // is 32 frames. A set last used in frame 900 survives frame 1000 and is deleted in frame
        // 1001.
        if (cameraGone || frame - set.lastUsedFrame > kStaleFrames)
        {
            DeleteRendererSet(set);
            m_Renderers.erase(m_Renderers.begin() + std::ptrdiff_t(i));
            // The erase moved the next set into position i, so i must not advance.
            continue;
        }
        ++i;
    }
}

void TerrainInstance::ApplyPendingChanges()
{
    // The flags are taken and cleared before the work, so a change reported during the rebuild
    // stays queued for the next call.
    const int flags = m_PendingChanges;
    m_PendingChanges = 0;
    if ((flags & kTerrainDelayedHeightmapUpdate) != 0)
        for (TerrainCameraRenderers& set : m_Renderers)
            set.renderer->ReloadPrecomputedError();
    if ((flags & kTerrainHeightmap) != 0)
        for (TerrainCameraRenderers& set : m_Renderers)
        {
            set.renderer->RebuildPatches();
            set.details->DropAllPatchMeshes();
        }
    // A heightmap change rebuilds the trees too; with both bits set they are still rebuilt once.
    if ((flags & (kTerrainHeightmap | kTerrainTreeInstances)) != 0)
        for (TerrainCameraRenderers& set : m_Renderers)
            set.trees->RebuildAll();
}

void TerrainInstance::UpdatePosition()
{
    const Vector3f position = GetPosition();
    if (position == m_Position)
        return;
    // GetOrCreateRenderers passes m_Position to new renderers, so this has to run before it. An
    // instance starts at the origin and takes its real position on the first call.
    m_Position = position;
    Flush();
}
