/*
 * Keeps the list of enabled terrains and readies them for the current camera when culling asks.
 * InitializeTerrainManager installs the one manager behind the terrain interface and hooks it into
 * the rendering modules; CleanupTerrainManager undoes this. PrepareTerrainsForCamera works in
 * passes: it picks detail levels, links neighbours, evens out levels across borders and then
 * queues patches, trees and details. A pass must finish for all terrains before the next begins,
 * since the later ones read the neighbours' results. The terrains it handled stay in m_Prepared
 * for AddTreeSceneNodes.
 */
#include "Runtime/Terrain/TerrainManager.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/LightManager.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainInstance.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/TreeRenderer.h"

namespace
{
TerrainManager* s_TerrainManager = nullptr;

void CullTerrains(uint32_t cullingMask)
{
    if (ITerrainManager* manager = GetTerrainManagerInterface())
        manager->PrepareTerrainsForCamera(cullingMask);
}

void CollectTreeRenderers(DynamicArray<SceneNode>& nodes, DynamicArray<AABB>& bounds)
{
    if (ITerrainManager* manager = GetTerrainManagerInterface())
        manager->AddTreeSceneNodes(&nodes, &bounds);
}

// Null also results for a neighbour that has no set for the current camera or whose layer the
// camera leaves out; the patch renderer then treats that side as an open border.
TerrainRenderer* RendererOf(TerrainInstance* terrain)
{
    return terrain != nullptr ? terrain->GetTerrainRenderer() : nullptr;
}
} // namespace

TerrainManager::TerrainManager() : m_ActiveTerrain(nullptr) {}

TerrainManager::~TerrainManager() {}

TerrainManager* GetTerrainManager()
{
    return s_TerrainManager;
}

void InitializeTerrainManager()
{
    if (s_TerrainManager != nullptr)
        return;
    s_TerrainManager = new TerrainManager();
    SetTerrainManagerInterface(s_TerrainManager);
    RenderingModules& modules = GetRenderingModules();
    modules.terrainCullAll = &CullTerrains;
    modules.collectTreeRenderers = &CollectTreeRenderers;
}

void CleanupTerrainManager()
{
    if (s_TerrainManager == nullptr)
        return;
    RenderingModules& modules = GetRenderingModules();
    // Each hook is cleared only if it is still the one installed here, so a replacement set by
    // other code survives. Hooks and interface go before the delete, so that none of them leads to
    // a destroyed manager.
    if (modules.terrainCullAll == &CullTerrains)
        modules.terrainCullAll = nullptr;
    if (modules.collectTreeRenderers == &CollectTreeRenderers)
        modules.collectTreeRenderers = nullptr;
    if (GetTerrainManagerInterface() == s_TerrainManager)
        SetTerrainManagerInterface(nullptr);
    delete s_TerrainManager;
    s_TerrainManager = nullptr;
}

physicskit::HeightField* TerrainManager::GetOrCreateHeightField(Heightmap& heightmap)
{
    return heightmap.GetOrCreateHeightField();
}

uint32_t TerrainManager::GetDefaultMaterialIndex(Heightmap& heightmap)
{
    return heightmap.GetDefaultMaterialIndex();
}

Vector3f TerrainManager::GetHeightmapSize(Heightmap& heightmap)
{
    return heightmap.GetSize();
}

bool TerrainManager::SampleTerrainHeight(Object* terrainData, const Vector3f& terrainPosition, const Vector3f& position, float& height)
{
    // The interface hands over a plain Object, so its class is checked before the cast. On every
    // false return height is left untouched.
    if (terrainData == nullptr || !IsDerivedFrom(terrainData->GetClassID(), kClassID_TerrainData))
        return false;
    const Heightmap& heightmap = static_cast<TerrainData*>(terrainData)->GetHeightmap();
    const Vector3f size = heightmap.GetSize();
    // Unlike TerrainInstance::SampleHeight, this refuses points outside instead of clamping them,
    // and returns a world height. With the terrain at x = 100 and a size of 200, x = 150 gives u =
    // 0.25, while x = 301 gives 1.005 and false.
    const float u = (position.x - terrainPosition.x) / size.x;
    const float v = (position.z - terrainPosition.z) / size.z;
    // Also false for non-finite quotients (NaN positions, an empty heightmap).
    if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f))
        return false;
    height = terrainPosition.y + heightmap.GetInterpolatedHeight(u, v);
    return true;
}

void TerrainManager::PrepareTerrainsForCamera(uint32_t cullingMask)
{
    m_Prepared.clear();
    for (TerrainInstance* terrain : m_Terrains)
    {
        if ((cullingMask & (1u << terrain->GetLayer())) == 0)
            continue;
        m_Prepared.push_back(terrain);
        // A moved terrain drops its sets here, before GetOrCreateRenderers below makes one at the
        // new position. Pending changes are applied before SelectLOD so that it sees the current
        // patches and errors.
        terrain->UpdatePosition();
        terrain->CollectStaleRenderers();
        terrain->ApplyPendingChanges();
        TerrainCameraRenderers* set = terrain->GetOrCreateRenderers();
        if (set == nullptr)
            continue;
        if (TerrainData* data = terrain->GetTerrainData())
            data->GetSplatDatabase().UpdateBaseMapIfDirty();
        const int flags = terrain->GetRenderFlags();
        if ((flags & kTerrainRenderHeightmap) == 0)
            continue;
        Camera* camera = GetCameraManager().GetCurrentCamera();
        // With the heightmap as the only thing drawn, the base map is never chosen: the renderer
        // squares this distance, FLT_MAX squared overflows to infinity, and every finite distance
        // lies below that.
        const float baseMapDistance = flags == kTerrainRenderHeightmap ? FLT_MAX : terrain->GetBasemapDistance();
        // The camera can be dereferenced because GetOrCreateRenderers returns null when there is
        // none.
        set->renderer->SelectLOD(*camera, terrain->GetHeightmapMaximumLOD(), terrain->GetHeightmapPixelError(), baseMapDistance);
    }
    for (TerrainInstance* terrain : m_Prepared)
    {
        TerrainRenderer* renderer = RendererOf(terrain);
        if (renderer == nullptr || (terrain->GetRenderFlags() & kTerrainRenderHeightmap) == 0)
            continue;
        renderer->SetNeighbors(RendererOf(terrain->GetNeighbor(TerrainInstance::kLeft)), RendererOf(terrain->GetNeighbor(TerrainInstance::kTop)),
                               RendererOf(terrain->GetNeighbor(TerrainInstance::kRight)),
                               RendererOf(terrain->GetNeighbor(TerrainInstance::kBottom)));
    }
    // Splitting a patch can reach into neighbouring terrains, so all links must be set first, and
    // no patch may be queued until every terrain has been through this loop.
    for (TerrainInstance* terrain : m_Prepared)
    {
        TerrainRenderer* renderer = RendererOf(terrain);
        if (renderer != nullptr && (terrain->GetRenderFlags() & kTerrainRenderHeightmap) != 0)
            renderer->EnforceLevelDifference();
    }
    for (TerrainInstance* terrain : m_Prepared)
    {
        // The set is fetched again rather than kept from the first loop, since pointers into a
        // terrain's sets do not outlast changes to them.
        TerrainCameraRenderers* set = terrain->GetOrCreateRenderers();
        if (set == nullptr)
            continue;
        Camera* camera = GetCameraManager().GetCurrentCamera();
        const int flags = terrain->GetRenderFlags();
        if ((flags & kTerrainRenderHeightmap) != 0)
            set->renderer->RenderPatches(camera, terrain->GetLayer(), terrain->GetCastShadows(), terrain->GetMaterialTemplate());
        if (camera == nullptr || !terrain->GetDrawTreesAndFoliage())
            continue;
        if ((flags & kTerrainRenderTrees) != 0 && terrain->GetTreeDistance() > 0.001f && set->trees != nullptr)
        {
            // Trees get at most the first four lights of the manager's list, in list order.
            std::vector<Light*> lights;
            if (LightManager* manager = GetLightManagerPtr())
                for (LightListNode* node = manager->First(); node != manager->End() && lights.size() < 4; node = node->next)
                    lights.push_back(static_cast<Light*>(node));
            set->trees->Render(*camera, lights, terrain->GetTreeMaximumFullLODCount(), terrain->GetLayer(), terrain->GetTreeBillboardDistance(),
                               terrain->GetTreeDistance(), terrain->GetTreeCrossFadeLength());
        }
        if ((flags & kTerrainRenderDetails) != 0 && terrain->GetDetailObjectDistance() > 0.001f && set->details != nullptr)
            set->details->Render(camera, terrain->GetLayer(), terrain->GetCollectDetailPatches(), terrain->GetDetailObjectDistance(),
                                 terrain->GetDetailObjectDensity());
    }
}

void TerrainManager::SetLightmapIndexForAll(int lightmapIndex)
{
    for (TerrainInstance* terrain : m_Terrains)
        terrain->SetLightmapIndex(lightmapIndex);
}

void TerrainManager::RegisterTerrain(TerrainInstance* terrain)
{
    if (std::find(m_Terrains.begin(), m_Terrains.end(), terrain) == m_Terrains.end())
        m_Terrains.push_back(terrain);
    // The terrain registered last becomes the active one, even if it was already in the list.
    m_ActiveTerrain = terrain;
}

void TerrainManager::UnregisterTerrain(TerrainInstance* terrain)
{
    m_Terrains.remove(terrain);
    // m_Prepared outlives PrepareTerrainsForCamera, so a terrain left in it after its destruction
    // would be a dangling pointer in AddTreeSceneNodes.
    m_Prepared.erase(std::remove(m_Prepared.begin(), m_Prepared.end(), terrain), m_Prepared.end());
    if (m_ActiveTerrain == terrain)
        m_ActiveTerrain = nullptr;
}

void TerrainManager::ReleaseGpuBuffers()
{
    for (TerrainInstance* terrain : m_Terrains)
        for (TerrainCameraRenderers& set : terrain->GetRendererSets())
            set.renderer->UnloadBuffers();
}

void TerrainManager::RestoreGpuBuffers()
{
    for (TerrainInstance* terrain : m_Terrains)
        for (TerrainCameraRenderers& set : terrain->GetRendererSets())
            set.renderer->ReloadBuffers();
}

void TerrainManager::AddTreeSceneNodes(void* sceneNodes, void* bounds)
{
    Camera* camera = GetCameraManager().GetCurrentCamera();
    if (camera == nullptr)
        return;
    // Relies on PrepareTerrainsForCamera having run for this same camera. Both arguments must be
    // non-null and point to the array types that CollectTreeRenderers passes, as the casts cannot
    // check them.
    for (TerrainInstance* terrain : m_Prepared)
        for (TerrainCameraRenderers& set : terrain->GetRendererSets())
            if (set.camera == camera->GetInstanceID() && set.trees != nullptr)
                set.trees->CollectMeshRenderers(*static_cast<DynamicArray<SceneNode>*>(sceneNodes), *static_cast<DynamicArray<AABB>*>(bounds));
}
