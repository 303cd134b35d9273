// KyrelEngine.Mesh, MeshFilter and SkinnedMeshRenderer: the class records, the mesh's
// constructor and the members by name.
#include "scripting/engine/Mesh.h"
#include "talvex/TalvexMetadata.h"

namespace KyrelEngine
{
void Mesh_ctor(Mesh* self)
{
    MeshCalls::Internal_Create(self);
}

Mesh* Mesh_New()
{
    Mesh* mesh = TalvexNew<Mesh>(TalvexClassOf<Mesh>());
    Mesh_ctor(mesh);
    return mesh;
}

TALVEX_CLASS(Mesh, Object, KYREL_ENGINE_IMAGE, "KyrelEngine", "Mesh", kPublicClass | kTalvexTypeAttrSealed)
{
    TALVEX_CONSTRUCTOR(Mesh_ctor);
    TALVEX_METHOD("Clear", Mesh_Clear, kTalvexMethodPublic);
    TALVEX_METHOD("get_vertices", Mesh_get_vertices, kTalvexMethodPublic);
    TALVEX_METHOD("set_vertices", Mesh_set_vertices, kTalvexMethodPublic);
    TALVEX_METHOD("get_normals", Mesh_get_normals, kTalvexMethodPublic);
    TALVEX_METHOD("set_normals", Mesh_set_normals, kTalvexMethodPublic);
    TALVEX_METHOD("get_tangents", Mesh_get_tangents, kTalvexMethodPublic);
    TALVEX_METHOD("set_tangents", Mesh_set_tangents, kTalvexMethodPublic);
    TALVEX_METHOD("get_uv", Mesh_get_uv, kTalvexMethodPublic);
    TALVEX_METHOD("set_uv", Mesh_set_uv, kTalvexMethodPublic);
    TALVEX_METHOD("get_uv2", Mesh_get_uv2, kTalvexMethodPublic);
    TALVEX_METHOD("set_uv2", Mesh_set_uv2, kTalvexMethodPublic);
    TALVEX_METHOD("get_colors", Mesh_get_colors, kTalvexMethodPublic);
    TALVEX_METHOD("set_colors", Mesh_set_colors, kTalvexMethodPublic);
    TALVEX_METHOD("get_colors32", Mesh_get_colors32, kTalvexMethodPublic);
    TALVEX_METHOD("set_colors32", Mesh_set_colors32, kTalvexMethodPublic);
    TALVEX_METHOD("get_bounds", Mesh_get_bounds, kTalvexMethodPublic);
    TALVEX_METHOD("RecalculateBounds", Mesh_RecalculateBounds, kTalvexMethodPublic);
    TALVEX_METHOD("RecalculateNormals", Mesh_RecalculateNormals, kTalvexMethodPublic);
    TALVEX_METHOD("Optimize", Mesh_Optimize, kTalvexMethodPublic);
    TALVEX_METHOD("get_triangles", Mesh_get_triangles, kTalvexMethodPublic);
    TALVEX_METHOD("set_triangles", Mesh_set_triangles, kTalvexMethodPublic);
    TALVEX_METHOD("GetTriangles", Mesh_GetTriangles, kTalvexMethodPublic);
    TALVEX_METHOD("SetTriangles", Mesh_SetTriangles, kTalvexMethodPublic);
    TALVEX_METHOD("GetTriangleStrip", Mesh_GetTriangleStrip, kTalvexMethodPublic);
    TALVEX_METHOD("SetTriangleStrip", Mesh_SetTriangleStrip, kTalvexMethodPublic);
    TALVEX_METHOD("get_vertexCount", Mesh_get_vertexCount, kTalvexMethodPublic);
    TALVEX_METHOD("get_subMeshCount", Mesh_get_subMeshCount, kTalvexMethodPublic);
    TALVEX_METHOD("set_subMeshCount", Mesh_set_subMeshCount, kTalvexMethodPublic);
    TALVEX_METHOD("MarkDynamic", Mesh_MarkDynamic, kTalvexMethodPublic);
}
TALVEX_CLASS(MeshFilter, Component, KYREL_ENGINE_IMAGE, "KyrelEngine", "MeshFilter", kPublicClass | kTalvexTypeAttrSealed)
{
    TALVEX_METHOD("get_mesh", MeshFilter_get_mesh, kTalvexMethodPublic);
    TALVEX_METHOD("set_mesh", MeshFilter_set_mesh, kTalvexMethodPublic);
    TALVEX_METHOD("get_sharedMesh", MeshFilter_get_sharedMesh, kTalvexMethodPublic);
    TALVEX_METHOD("set_sharedMesh", MeshFilter_set_sharedMesh, kTalvexMethodPublic);
}
TALVEX_CLASS(SkinnedMeshRenderer, Renderer, KYREL_ENGINE_IMAGE, "KyrelEngine", "SkinnedMeshRenderer", kPublicClass)
{
    TALVEX_METHOD("get_bones", SkinnedMeshRenderer_get_bones, kTalvexMethodPublic);
    TALVEX_METHOD("set_bones", SkinnedMeshRenderer_set_bones, kTalvexMethodPublic);
}
} // namespace KyrelEngine
