#pragma once
// NavMeshSettings: the level manager naming the level's NavMesh asset; loading it builds the
// asset's mesh and hands it to the navigation manager.
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/NavMesh/Core/NavMeshTypes.h"

class NavMesh;
class nvNavMesh;

class NavMeshSettings : public LevelGameManager
{
    REGISTER_CLASS(NavMeshSettings, LevelGameManager, kClassID_NavMeshSettings);
    DECLARE_OBJECT_SERIALIZE();
public:
    NavMeshSettings(MemLabel label, ObjectCreationMode mode);
    ~NavMeshSettings() override;

    static void InitializeClass();
    static void CleanupClass();

    void AwakeAfterLoad(AwakeMode mode) override;
    void ResetFields() override {}

    void SetNavMesh(NavMesh* navMesh);
    NavMesh* GetNavMesh() const;

    // The level mesh's operations: nothing (false or null) without a resolvable asset and mesh.
    nvNavMesh* GetLoadedNavMesh() const;
    bool SetOffMeshUserValue(NavMeshPolyRef ref, uint32_t value);
    NavStatus SetOffMeshCostOverride(NavMeshPolyRef ref, float cost);
    NavStatus SetOffMeshLinkEnabled(NavMeshPolyRef ref, bool enabled);

private:
    PPtr<NavMesh> m_NavMesh;
};

NavMeshSettings* GetNavMeshSettings();
