#pragma once
// Mesh combining. MeshCombineUtility.Combine merges mesh instances into one new mesh: the vertex
// streams concatenated with each instance moved into a common space, the indices joined as a
// triangle list or as one strip with degenerate joints. CombineChildren, when the scene starts,
// merges the meshes of the enabled renderers below its object into one mesh per material and
// disables the source renderers (both in the main script image).
#include "scripting/engine/Mesh.h"

struct MeshCombineUtilityMeshInstance
{
    KyrelEngine::Mesh* mesh;          // skipped when null
    int32_t subMeshIndex;
    KyrelEngine::Matrix4x4 transform; // from the source mesh's space to the combined one's
    TALVEX_VALUE_TYPE(MeshCombineUtilityMeshInstance);
};

struct MeshCombineUtility : TalvexObject
{
    static KyrelEngine::Mesh* Combine(TalvexArrayOf<MeshCombineUtilityMeshInstance>* combines, bool generateStrips);

    TALVEX_OBJECT(MeshCombineUtility);
};

struct CombineChildren : KyrelEngine::TalvexBehaviour
{
    bool generateTriangleStrips;

    void ctor();
TALVEX_PRIVATE:
    void Start();

    TALVEX_OBJECT(CombineChildren);
};
