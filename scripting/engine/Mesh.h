/*
 * Lets native code call script members as plain functions that take the object as their first
 * argument. A call passes straight into the matching TalvexICall function, and array or object
 * results come back through a cast to the type the script member declares. Members without a body
 * written here rely on the internal-call lists, expanded with TALVEX_ICALL_WRAPPER. A few build on
 * their neighbours instead: uv1 on uv2, get_bounds on its INTERNAL form, and != on ==. The
 * wrappers keep no state, so whatever a setter changes is held behind the internal calls.
 */
#pragma once
// KyrelEngine.Mesh, MeshFilter and SkinnedMeshRenderer as compiled scripts use them: each member
// forwards to its internal call (Runtime/Meshes/Bindings/Calls/MeshCalls.h).
#include "scripting/engine/ScriptMemberLists.h"
#include "Runtime/Meshes/Bindings/Calls/MeshCalls.h"
#include "scripting/engine/Camera.h"

namespace KyrelEngine
{
struct MeshFilter : Component { TALVEX_MEMBERS_MeshFilter TALVEX_OBJECT(MeshFilter); };
struct SkinnedMeshRenderer : Renderer { TALVEX_MEMBERS_SkinnedMeshRenderer TALVEX_OBJECT(SkinnedMeshRenderer); };

// ---- Mesh --------------------------------------------------------------------------------------
namespace MeshCalls = TalvexICall::KyrelEngine_Mesh;

void Mesh_ctor(Mesh* self);
Mesh* Mesh_New();
// The same engine call the constructor makes, under a name that the private "Internal_Create"
// record can use.
inline void Mesh_Internal_Create(Mesh* mesh) { MeshCalls::Internal_Create(mesh); }
// Has to stay ahead of the one-argument Mesh_Clear below, which calls the overload taking the
// keep-layout flag.
KYRELENGINE_MESH_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
// Clear() keeps the vertex layout.
inline void Mesh_Clear(Mesh* self) { Mesh_Clear(self, true); }
// The static_cast is unchecked, here and in the other array getters: the element type must be the
// one the internal call really returns, or elements would be read with the wrong size.
inline TalvexArrayOf<Vector3>* Mesh_get_vertices(Mesh* self) { return static_cast<TalvexArrayOf<Vector3>*>(MeshCalls::get_vertices(self)); }
// The setters forward the array pointer as it is. Null and length are not looked at on this side.
inline void Mesh_set_vertices(Mesh* self, TalvexArrayOf<Vector3>* value) { MeshCalls::set_vertices(self, value); }
inline TalvexArrayOf<Vector3>* Mesh_get_normals(Mesh* self) { return static_cast<TalvexArrayOf<Vector3>*>(MeshCalls::get_normals(self)); }
inline void Mesh_set_normals(Mesh* self, TalvexArrayOf<Vector3>* value) { MeshCalls::set_normals(self, value); }
// Tangents have four components where normals have three, so the two array types cannot be
// exchanged.
inline TalvexArrayOf<Vector4>* Mesh_get_tangents(Mesh* self) { return static_cast<TalvexArrayOf<Vector4>*>(MeshCalls::get_tangents(self)); }
inline void Mesh_set_tangents(Mesh* self, TalvexArrayOf<Vector4>* value) { MeshCalls::set_tangents(self, value); }
inline TalvexArrayOf<Vector2>* Mesh_get_uv(Mesh* self) { return static_cast<TalvexArrayOf<Vector2>*>(MeshCalls::get_uv(self)); }
inline void Mesh_set_uv(Mesh* self, TalvexArrayOf<Vector2>* value) { MeshCalls::set_uv(self, value); }
inline TalvexArrayOf<Vector2>* Mesh_get_uv2(Mesh* self) { return static_cast<TalvexArrayOf<Vector2>*>(MeshCalls::get_uv2(self)); }
inline void Mesh_set_uv2(Mesh* self, TalvexArrayOf<Vector2>* value) { MeshCalls::set_uv2(self, value); }
// uv1 is the older name of uv2: the same channel, calls and slots.
inline TalvexArrayOf<Vector2>* Mesh_get_uv1(Mesh* self) { return Mesh_get_uv2(self); }
inline void Mesh_set_uv1(Mesh* self, TalvexArrayOf<Vector2>* value) { Mesh_set_uv2(self, value); }
inline TalvexArrayOf<Color>* Mesh_get_colors(Mesh* self) { return static_cast<TalvexArrayOf<Color>*>(MeshCalls::get_colors(self)); }
inline void Mesh_set_colors(Mesh* self, TalvexArrayOf<Color>* value) { MeshCalls::set_colors(self, value); }
// Has its own internal call; no conversion between Color and Color32 takes place here.
inline TalvexArrayOf<Color32>* Mesh_get_colors32(Mesh* self) { return static_cast<TalvexArrayOf<Color32>*>(MeshCalls::get_colors32(self)); }
inline void Mesh_set_colors32(Mesh* self, TalvexArrayOf<Color32>* value) { MeshCalls::set_colors32(self, value); }
inline void Mesh_INTERNAL_get_bounds(Mesh* self, Bounds& value) { MeshCalls::INTERNAL_get_bounds(self, &value); }
// The internal call reports through an out argument, so a zeroed local receives the result and is
// returned by value. Changing the returned Bounds does not change the mesh.
inline Bounds Mesh_get_bounds(Mesh* self)
{
    Bounds bounds{};
    Mesh_INTERNAL_get_bounds(self, bounds);
    return bounds;
}
inline TalvexArrayOf<int32_t>* Mesh_get_triangles(Mesh* self) { return static_cast<TalvexArrayOf<int32_t>*>(MeshCalls::get_triangles(self)); }
inline void Mesh_set_triangles(Mesh* self, TalvexArrayOf<int32_t>* value) { MeshCalls::set_triangles(self, value); }
// The submesh index is passed on without a range check, as in the three functions that follow.
inline TalvexArrayOf<int32_t>* Mesh_GetTriangles(Mesh* self, int32_t subMesh)
{
    return static_cast<TalvexArrayOf<int32_t>*>(MeshCalls::GetTriangles(self, subMesh));
}
inline void Mesh_SetTriangles(Mesh* self, TalvexArrayOf<int32_t>* triangles, int32_t subMesh) { MeshCalls::SetTriangles(self, triangles, subMesh); }
inline TalvexArrayOf<int32_t>* Mesh_GetTriangleStrip(Mesh* self, int32_t subMesh)
{
    return static_cast<TalvexArrayOf<int32_t>*>(MeshCalls::GetTriangleStrip(self, subMesh));
}
inline void Mesh_SetTriangleStrip(Mesh* self, TalvexArrayOf<int32_t>* strip, int32_t subMesh) { MeshCalls::SetTriangleStrip(self, strip, subMesh); }

// ---- MeshFilter ------------------------------------------------------------------------------
inline Mesh* MeshFilter_get_mesh(MeshFilter* self) { return static_cast<Mesh*>(TalvexICall::KyrelEngine_MeshFilter::get_mesh(self)); }
inline void MeshFilter_set_mesh(MeshFilter* self, Mesh* value) { TalvexICall::KyrelEngine_MeshFilter::set_mesh(self, value); }
// Goes through a different internal call from get_mesh, so nothing here promises that both return
// the same Mesh.
inline Mesh* MeshFilter_get_sharedMesh(MeshFilter* self) { return static_cast<Mesh*>(TalvexICall::KyrelEngine_MeshFilter::get_sharedMesh(self)); }
inline void MeshFilter_set_sharedMesh(MeshFilter* self, Mesh* value) { TalvexICall::KyrelEngine_MeshFilter::set_sharedMesh(self, value); }

// ---- SkinnedMeshRenderer ---------------------------------------------------------------------
inline TalvexArrayOf<Transform*>* SkinnedMeshRenderer_get_bones(SkinnedMeshRenderer* self)
{
    // The elements are Transform references, not matrices.
    return static_cast<TalvexArrayOf<Transform*>*>(TalvexICall::KyrelEngine_SkinnedMeshRenderer::get_bones(self));
}
inline void SkinnedMeshRenderer_set_bones(SkinnedMeshRenderer* self, TalvexArrayOf<Transform*>* value)
{
    TalvexICall::KyrelEngine_SkinnedMeshRenderer::set_bones(self, value);
}

// ---- QualitySettings: the colour space, ColorSpace Uninitialized (-1), Gamma (0) or Linear (1) --
struct QualitySettings : Object { TALVEX_MEMBERS_QualitySettings TALVEX_OBJECT(QualitySettings); };
KYRELENGINE_QUALITYSETTINGS_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)

// ---- TextMesh ----------------------------------------------------------------------------------
struct TextMesh : Component { TALVEX_MEMBERS_TextMesh TALVEX_OBJECT(TextMesh); };
} // namespace KyrelEngine


namespace KyrelEngine
{
KYRELENGINE_TEXTMESH_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)

// ---- BoneWeight ------------------------------------------------------------------------------
// Its own hash of the eight fields; Equals compares the weights exactly (NaN equal to NaN), ==
// within Vector4's tolerance.
int32_t BoneWeight_GetHashCode(BoneWeight* self);
// The argument is a boxed value; null gives false.
bool BoneWeight_Equals(BoneWeight* self, TalvexObject* other);
bool BoneWeight_op_Equality(BoneWeight a, BoneWeight b);
// Derived from == so that the two are always opposites and share its treatment of nearly equal
// weights.
inline bool BoneWeight_op_Inequality(BoneWeight a, BoneWeight b) { return !BoneWeight_op_Equality(a, b); }
} // namespace KyrelEngine
