#pragma once
// Carving: cuts the boxes of carving obstacles out of the live mesh's tiles, always starting
// from the tile as stored in the asset, so that carves never accumulate.
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/NavMesh/NavMeshObstacle.h"

class nvNavMesh;
class NavMesh;

struct CarveBounds
{
    Vector3f min;
    Vector3f max;
};

class NavMeshCarving
{
public:
    void InsertObstacle(NavMeshObstacle* obstacle, int& index);
    void EraseObstacle(int& index);
    // True when at least one tile was rebuilt.
    bool Update();
    // Update against an explicit asset (the level's, or a test's).
    bool Update(NavMesh* asset);

    int GetRecordCount() const { return int(m_Records.size()); }
    int GetRestoreAreaCount() const { return int(m_AreasToRestore.size()); }

private:
    struct Record
    {
        CarveShape shape;
        CarveBounds bounds;
        NavMeshObstacle* obstacle;
        bool hasBounds;
    };
    DynamicArray<Record> m_Records;
    DynamicArray<CarveBounds> m_AreasToRestore;
};

// Carves the obstacles into the tile in `slot` (restored from the stored bytes just before);
// false when the tile was left as it was.
bool CarveTile(nvNavMesh& mesh, int slot, const CarveShape* shapes, const CarveBounds* bounds, int count);
