/*
 * Ties the navigation manager's life to class start-up and clean-up, and passes the level's mesh
 * to it when the settings load. The off-mesh calls look up the mesh through the asset each time
 * and fail when there is none.
 */
#include "Runtime/NavMesh/NavMeshSettings.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/NavMesh/Core/NavMesh.h"
#include "Runtime/NavMesh/NavMeshAsset.h"
#include "Runtime/NavMesh/NavMeshBindings.h"
#include "Runtime/NavMesh/NavMeshManager.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(NavMeshSettings, &NavMeshSettings::InitializeClass, nullptr, &NavMeshSettings::CleanupClass)
KYREL_REGISTER_BUILT_CLASS(NavMeshSettings)

NavMeshSettings* GetNavMeshSettings()
{
    return static_cast<NavMeshSettings*>(GetManagerByIndex(ManagerContext::kNavMeshSettings));
}

NavMeshSettings::NavMeshSettings(MemLabel label, ObjectCreationMode mode) : Super(label, mode) {}

NavMeshSettings::~NavMeshSettings()
{
    // The crowd works on the level's mesh, so it goes together with the settings that name it.
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UnloadNavMesh();
}

void NavMeshSettings::InitializeClass()
{
    RegisterNavigationInternalCalls();
    InitializeNavMeshManager();
}

void NavMeshSettings::CleanupClass()
{
    CleanupNavMeshManager();
}

void NavMeshSettings::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    NavMeshManager* manager = GetNavMeshManager();

    if (manager == nullptr)
        return;
    if (NavMesh* asset = m_NavMesh)
    {
        // Create comes first, since the mesh and height query fetched next are what it builds.
        asset->Create();
        manager->LoadNavMesh(asset->GetNavMesh(), asset->GetHeightQuery());
        return;
    }
    manager->UnloadNavMesh();
    // The load with null is not idle: it creates the carving list if there is none yet.
    manager->LoadNavMesh(nullptr, nullptr);
}

void NavMeshSettings::SetNavMesh(NavMesh* navMesh)
{
    // Only stores the reference; the manager gets the mesh in the next AwakeAfterLoad.
    m_NavMesh = navMesh;
}

NavMesh* NavMeshSettings::GetNavMesh() const
{
    return m_NavMesh;
}

nvNavMesh* NavMeshSettings::GetLoadedNavMesh() const
{
    NavMesh* asset = m_NavMesh;
    return asset != nullptr ? asset->GetNavMesh() : nullptr;
}

bool NavMeshSettings::SetOffMeshUserValue(NavMeshPolyRef ref, uint32_t value)
{
    nvNavMesh* mesh = GetLoadedNavMesh();
    // True only if the mesh accepted the ref. OffMeshLink relies on this to decide whether to
    // apply its other settings to a baked link.
    return mesh != nullptr && mesh->setOffMeshUserValue(ref, value) == kNavSuccess;
}

NavStatus NavMeshSettings::SetOffMeshCostOverride(NavMeshPolyRef ref, float cost)
{
    nvNavMesh* mesh = GetLoadedNavMesh();
    return mesh != nullptr ? mesh->setOffMeshCostOverride(ref, cost) : kNavFailure;
}

NavStatus NavMeshSettings::SetOffMeshLinkEnabled(NavMeshPolyRef ref, bool enabled)
{
    nvNavMesh* mesh = GetLoadedNavMesh();
    return mesh != nullptr ? mesh->setOffMeshLinkEnabled(ref, enabled) : kNavFailure;
}

template<class TransferFunction>
void NavMeshSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_NavMesh, "m_NavMesh");
}

IMPLEMENT_OBJECT_SERIALIZE(NavMeshSettings)
