#pragma once
// TerrainCollider (class 154): a terrain's physical surface, a static height-field shape built
// from the heightmap of its TerrainData, and on request one static capsule actor per tree whose
// prefab carries a CapsuleCollider. It stays linked into the heightmap's collider list while it
// has a shape, so that the heightmap can rebuild it (and remove it before the field goes).
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Physics/Module/Collider.h"
#include "Runtime/Terrain/Heightmap.h"

class TerrainData;

class TerrainCollider : public Collider, public HeightmapCollider
{
    REGISTER_CLASS(TerrainCollider, Collider, kClassID_TerrainCollider);
    DECLARE_OBJECT_SERIALIZE();
public:
    TerrainCollider(MemLabel label, ObjectCreationMode mode);
    ~TerrainCollider() override;

    static void InitializeClass();

    bool AcceptsMaterial() const override { return false; }
    void BuildShape() override { CreateShape(); }
    void ApplyScale() override {}
    void ReleaseShape() override;
    void RebuildShape() override;
    void HandleTransformChange(int mask) override;
    void PlaceStaticShape() override;
    void RecreateShape(int reason) override;
    void HeightmapDestroyed() override;

    // Rebuilds at once when the asset differs from the one stored (0 for none).
    void SetTerrainData(int instanceID);
    TerrainData* GetTerrainData() const;
    bool GetCreateTreeColliders() const { return m_CreateTreeColliders; }
    void SetCreateTreeColliders(bool create) { m_CreateTreeColliders = create; }
    void OnTerrainChanged(int flags);
    // The kit shapes of the tree actors, in tree order.
    const std::vector<physicskit::Shape*>& GetTreeShapes() const { return m_TreeShapes; }

private:
    void CreateShape();
    void CreateTreeColliders(TerrainData& data);
    void ReleaseTreeColliders();
    void Unlink();

    PPtr<TerrainData> m_TerrainData;
    bool m_CreateTreeColliders;
    Heightmap* m_LinkedHeightmap;
    std::vector<physicskit::Shape*> m_TreeShapes;
};
