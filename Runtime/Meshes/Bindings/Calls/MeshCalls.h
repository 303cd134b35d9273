/*
 * Lists engine calls as macro tables, one per managed class, so that each signature is written
 * once and can be expanded in several ways. A table takes the name of another macro, CALL, and
 * applies it to every row; TALVEX_ICALL_DECLARE receives each table right after its definition. A
 * row gives a class identifier, the managed class name as a string, the method, the return type
 * and the parameter list. Changing a row changes the signature for both the native and the managed
 * side, so the two must be changed together.
 */
#pragma once
// The internal calls of KyrelEngine.Mesh, MeshFilter and SkinnedMeshRenderer, bound by
// Runtime/Meshes/Bindings/MeshBindings.cpp and called by the managed side (scripting/engine/Mesh.h).
// Conventions as in Runtime/Talvex/Bindings/Calls/CoreCalls.h.
#include <cstdint>
#include "talvex/calls/TalvexCallLists.h"

namespace KyrelEngine
{
// A forward declaration is enough because the mesh table mentions Bounds only through a pointer. A
// row that passed or returned Bounds by value would need the full type wherever the function is
// defined or called.
struct Bounds;
} // namespace KyrelEngine

// The parentheses around the parameters keep their commas inside one macro argument. Some rows add
// a sixth argument, Mesh, so CALL must accept both five and six. Names are case-sensitive:
// get_triangles takes just the object, while GetTriangles also takes an int32_t.
// INTERNAL_get_bounds returns void and has a Bounds pointer as its second parameter. Each row but
// the last ends in a backslash, and a line comment placed inside the table would swallow all the
// rows after it.
#define KYRELENGINE_MESH_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Mesh, "KyrelEngine.Mesh", Internal_Create, void, (TalvexObject*)) \
    CALL(KyrelEngine_Mesh, "KyrelEngine.Mesh", Clear, void, (TalvexObject*, bool), Mesh) \
    CALL(KyrelEngine_Mesh, "KyrelEngine.Mesh", get_vertices, TalvexArray*, (TalvexObject*)) \
    CALL(KyrelEngine_Mesh, "KyrelEngine.Mesh", set_vertices, void, (TalvexObject*, TalvexArray*)) \
    CALL(KyrelEngine_Mesh, "KyrelEngine.Mesh", get_normals, TalvexArray*, (TalvexObject*)) \
    CALL(KyrelEngine_Mesh, "KyrelEngine.Mesh", set_normals, void, (TalvexObject*, TalvexArray*)) \
    CALL(KyrelEngine_Mesh, "KyrelEngine.Mesh", get_tangents, TalvexArray*, (TalvexObject*)) \
    CALL(KyrelEngine_Mesh, "KyrelEngine.Mesh", set_tangents, void, (TalvexObject*, TalvexArray*)) \
    CALL(KyrelEngine_Mesh, "KyrelEngine.Mesh", get_uv, TalvexArray*, (TalvexObject*)) \
    CALL(KyrelEngine_Mesh, "KyrelEngine.Mesh", set_uv, void, (TalvexObject*, TalvexArray*)) \
    CALL(KyrelEngine_Mesh, "KyrelEngine.Mesh", get_uv2, TalvexArray*, (TalvexObject*)) \
    CALL(KyrelEngine_Mesh, "KyrelEngine.Mesh", set_uv2, void, (TalvexObject*, TalvexArray*)) \
    CALL(KyrelEngine_Mesh, "KyrelEngine.Mesh", get_colors, TalvexArray*, (TalvexObject*)) \
    CALL(KyrelEngine_Mesh, "KyrelEngine.Mesh", set_colors, void, (TalvexObject*, TalvexArray*)) \
    CALL(KyrelEngine_Mesh, "KyrelEngine.Mesh", get_colors32, TalvexArray*, (TalvexObject*)) \
    CALL(KyrelEngine_Mesh, "KyrelEngine.Mesh", set_colors32, void, (TalvexObject*, TalvexArray*)) \
    CALL(KyrelEngine_Mesh, "KyrelEngine.Mesh", INTERNAL_get_bounds, void, (TalvexObject*, KyrelEngine::Bounds*)) \
    CALL(KyrelEngine_Mesh, "KyrelEngine.Mesh", RecalculateBounds, void, (TalvexObject*), Mesh) \
    CALL(KyrelEngine_Mesh, "KyrelEngine.Mesh", RecalculateNormals, void, (TalvexObject*), Mesh) \
    CALL(KyrelEngine_Mesh, "KyrelEngine.Mesh", Optimize, void, (TalvexObject*), Mesh) \
    CALL(KyrelEngine_Mesh, "KyrelEngine.Mesh", get_triangles, TalvexArray*, (TalvexObject*)) \
    CALL(KyrelEngine_Mesh, "KyrelEngine.Mesh", set_triangles, void, (TalvexObject*, TalvexArray*)) \
    CALL(KyrelEngine_Mesh, "KyrelEngine.Mesh", GetTriangles, TalvexArray*, (TalvexObject*, int32_t)) \
    CALL(KyrelEngine_Mesh, "KyrelEngine.Mesh", SetTriangles, void, (TalvexObject*, TalvexArray*, int32_t)) \
    CALL(KyrelEngine_Mesh, "KyrelEngine.Mesh", SetTriangleStrip, void, (TalvexObject*, TalvexArray*, int32_t)) \
    CALL(KyrelEngine_Mesh, "KyrelEngine.Mesh", GetTriangleStrip, TalvexArray*, (TalvexObject*, int32_t)) \
    CALL(KyrelEngine_Mesh, "KyrelEngine.Mesh", get_vertexCount, int32_t, (TalvexObject*), Mesh) \
    CALL(KyrelEngine_Mesh, "KyrelEngine.Mesh", get_subMeshCount, int32_t, (TalvexObject*), Mesh) \
    CALL(KyrelEngine_Mesh, "KyrelEngine.Mesh", set_subMeshCount, void, (TalvexObject*, int32_t), Mesh) \
    CALL(KyrelEngine_Mesh, "KyrelEngine.Mesh", MarkDynamic, void, (TalvexObject*), Mesh)
// The table is passed by name, without parentheses, so it is not expanded until the receiving
// macro supplies a CALL. This stands at global scope, outside the namespace above, which is why
// the table spells out KyrelEngine::Bounds.
TALVEX_ICALL_DECLARE(KYRELENGINE_MESH_INTERNAL_CALLS)

#define KYRELENGINE_MESHFILTER_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_MeshFilter, "KyrelEngine.MeshFilter", get_mesh, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_MeshFilter, "KyrelEngine.MeshFilter", set_mesh, void, (TalvexObject*, TalvexObject*)) \
    CALL(KyrelEngine_MeshFilter, "KyrelEngine.MeshFilter", get_sharedMesh, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_MeshFilter, "KyrelEngine.MeshFilter", set_sharedMesh, void, (TalvexObject*, TalvexObject*))
TALVEX_ICALL_DECLARE(KYRELENGINE_MESHFILTER_INTERNAL_CALLS)

#define KYRELENGINE_SKINNEDMESHRENDERER_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_SkinnedMeshRenderer, "KyrelEngine.SkinnedMeshRenderer", get_bones, TalvexArray*, (TalvexObject*)) \
    CALL(KyrelEngine_SkinnedMeshRenderer, "KyrelEngine.SkinnedMeshRenderer", set_bones, void, (TalvexObject*, TalvexArray*))
TALVEX_ICALL_DECLARE(KYRELENGINE_SKINNEDMESHRENDERER_INTERNAL_CALLS)

// A text mesh's text: the managed string as UTF-8 (null as empty).
#define KYRELENGINE_TEXTMESH_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_TextMesh, "KyrelEngine.TextMesh", set_text, void, (TalvexObject*, TalvexString*), TextMesh)
TALVEX_ICALL_DECLARE(KYRELENGINE_TEXTMESH_INTERNAL_CALLS)
