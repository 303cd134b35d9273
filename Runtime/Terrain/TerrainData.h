#pragma once
// TerrainData: the asset behind every terrain. Holds the splat layers with their alpha maps,
// the detail and tree records and the heightmap, and keeps the set of game objects that use
// it, which it tells of changes with "OnTerrainChanged".
#include <set>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/SplatDatabase.h"
#include "Runtime/Terrain/TerrainDatabases.h"

class GameObject;

enum TerrainChangedFlags
{
    kTerrainNoChange = 0,
    kTerrainHeightmap = 1,
    kTerrainTreeInstances = 2,
    kTerrainDelayedHeightmapUpdate = 4,
    kTerrainFlushEverythingImmediately = 8,
    kTerrainRemoveDirtyDetailsImmediately = 16,
    kTerrainWillBeDestroyed = 256,
};

class TerrainData : public NamedObject
{
    REGISTER_CLASS(TerrainData, NamedObject, kClassID_TerrainData);
    DECLARE_OBJECT_SERIALIZE();
public:
    TerrainData(MemLabel label, ObjectCreationMode mode);
    ~TerrainData() override;

    // Creates the terrain manager and installs it; the clean-up removes it.
    static void InitializeClass();
    static void CleanupClass();

    void AwakeAfterLoad(AwakeMode mode) override;
    void AwakeAfterThreadedLoad() override;
    void CheckConsistency() override;

    SplatDatabase& GetSplatDatabase() { return m_SplatDatabase; }
    TreeDatabase& GetTreeDatabase() { return m_TreeDatabase; }
    DetailDatabase& GetDetailDatabase() { return m_DetailDatabase; }
    Heightmap& GetHeightmap() { return m_Heightmap; }
    const Heightmap& GetHeightmap() const { return m_Heightmap; }

    bool HasUser(GameObject* user) const;
    void AddUser(GameObject* user);
    void RemoveUser(GameObject* user);
    // Sends "OnTerrainChanged" with the flags to every user that still exists, ascending.
    void NotifyUsers(int flags);
    const std::set<int>& GetUsers() const { return m_Users; }

private:
    SplatDatabase m_SplatDatabase;
    TreeDatabase m_TreeDatabase;
    DetailDatabase m_DetailDatabase;
    Heightmap m_Heightmap;
    std::set<int> m_Users;
};
