/*
 * Turns the vertices and faces an object keeps into an engine mesh and hands it to the object's
 * MeshFilter. Faces that cannot be drawn are sifted out first, and the indices of the rest are
 * joined into one triangle list. A forced build always makes a new mesh from that list, while
 * verifying first compares counts with the mesh in place and builds only on a difference. The
 * class tables at the end describe both types, and the two mesh operations, to the script runtime.
 */
#include "substitutes/meshkit/MeshKit.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/corlib/Number.h"
#include "talvex/corlib/String.h"

namespace KE = KyrelEngine;

namespace
{
TalvexString* MeshKitText(const char* text) { return TalvexStringNew(text); }

// A null array counts as empty, so the loops over unset fields simply do not run.
intptr_t MeshKitLength(TalvexArray* array) { return array != nullptr ? intptr_t(TalvexArrayLength(array)) : 0; }

// Whether the face can be drawn over vertexCount vertices; an error names the one that cannot.
bool MeshKitFaceDrawable(pb_Object* self, pb_Face* face, int32_t faceIndex, intptr_t vertexCount)
{
    // A null face is rejected, but a face with null or empty indices passes, since 0 is a multiple
    // of 3, and adds nothing.
    const intptr_t count = face != nullptr ? MeshKitLength(face->indices) : 0;
    bool drawable = face != nullptr && count % 3 == 0;
    for (intptr_t i = 0; drawable && i < count; ++i)
    {
        const int32_t index = TalvexArrayGet(face->indices, i);
        // With 4 vertices the indices 0 to 3 are valid; a 4 ends the loop and rejects the whole
        // face.
        drawable = index >= 0 && index < vertexCount;
    }
    if (!drawable)
        KE::Debug_LogError(TalvexString_Concat(MeshKitText("pb_Object: face "), TalvexInt32_ToString(faceIndex),
                                           MeshKitText(" is not whole triangles over the object's vertices and is left out")),
                       self);
    return drawable;
}

KE::MeshFilter* MeshKitFilter(pb_Object* self)
{
    KE::GameObject* gameObject = KE::Component_get_gameObject(self);
    KE::MeshFilter* filter = KE::GameObject_GetComponent<KE::MeshFilter>(gameObject);
    return KE::Object_op_Implicit(filter) ? filter : KE::GameObject_AddComponent<KE::MeshFilter>(gameObject);
}
} // namespace

pb_Face* pb_Face_New(TalvexArrayOf<int32_t>* indices)
{
    pb_Face* face = TalvexNew<pb_Face>(TalvexClassOf<pb_Face>());
    // The face keeps the caller's array, not a copy, so later changes to it change the face.
    face->indices = indices;
    return face;
}

TalvexArrayOf<int32_t>* pb_Object_Triangles(pb_Object* self)
{
    const intptr_t vertexCount = MeshKitLength(self->vertices);
    const intptr_t faceCount = MeshKitLength(self->faces);
    intptr_t total = 0;
    // Checked once: the drawable faces' indices are counted, then copied.
    TalvexArrayOf<bool>* drawable = TalvexArrayNewOf<bool>(faceCount);
    for (intptr_t f = 0; f < faceCount; ++f)
    {
        pb_Face* face = TalvexArrayGet(self->faces, f);
        const bool ok = MeshKitFaceDrawable(self, face, int32_t(f), vertexCount);
        TalvexArrayAt(drawable, f) = ok;
        if (ok)
            total += MeshKitLength(face->indices);
    }
    // Sized by the first pass. Faces of 3, 4 and 6 indices, all in range, give 9: the second is
    // left out, and next ends at 9. Reusing the flags also keeps each error from being logged
    // twice.
    TalvexArrayOf<int32_t>* triangles = TalvexArrayNewOf<int32_t>(total);
    intptr_t next = 0;
    for (intptr_t f = 0; f < faceCount; ++f)
    {
        if (!TalvexArrayGet(drawable, f))
            continue;
        pb_Face* face = TalvexArrayGet(self->faces, f);
        for (intptr_t i = 0; i < MeshKitLength(face->indices); ++i)
            TalvexArrayAt(triangles, next++) = TalvexArrayGet(face->indices, i);
    }
    return triangles;
}

namespace
{
KE::Mesh* MeshKitBuild(pb_Object* self, KE::MeshFilter* filter, TalvexArrayOf<int32_t>* triangles)
{
    KE::Mesh* mesh = KE::Mesh_New();
    // An instance id of 42 gives the name pb_Mesh42.
    KE::Object_set_name(mesh, TalvexString_Concat(MeshKitText("pb_Mesh"), TalvexInt32_ToString(KE::Object_GetInstanceID(self))));
    const intptr_t vertexCount = MeshKitLength(self->vertices);
    // Null vertices become an empty array here.
    TalvexArrayOf<KE::Vector3>* vertices = TalvexArrayNewOf<KE::Vector3>(vertexCount);
    for (intptr_t i = 0; i < vertexCount; ++i)
        TalvexArrayAt(vertices, i) = TalvexArrayGet(self->vertices, i);
    // The vertices go in before the triangles that index them, and normals and bounds are
    // recalculated once both are set.
    KE::Mesh_set_vertices(mesh, vertices);
    KE::Mesh_set_triangles(mesh, triangles);
    KE::Mesh_RecalculateNormals(mesh);
    KE::Mesh_RecalculateBounds(mesh);
    KE::MeshFilter_set_sharedMesh(filter, mesh);
    return mesh;
}
} // namespace

// C++ leaves the order of these two argument calls open, so neither may depend on the other.
KE::Mesh* pb_Object_ToMesh(pb_Object* self) { return MeshKitBuild(self, MeshKitFilter(self), pb_Object_Triangles(self)); }

bool pb_Object_Verify(pb_Object* self)
{
    KE::MeshFilter* filter = MeshKitFilter(self);
    KE::Mesh* mesh = KE::MeshFilter_get_sharedMesh(filter);
    TalvexArrayOf<int32_t>* triangles = pb_Object_Triangles(self);
    // Only counts are compared: moving one of 4 vertices goes unnoticed and needs ToMesh. The
    // index count excludes rejected faces, so a bad face does not force a rebuild on each call,
    // though its error is logged again each time.
    if (KE::Object_op_Implicit(mesh) && KE::Mesh_get_vertexCount(mesh) == int32_t(MeshKitLength(self->vertices)) &&
        MeshKitLength(KE::Mesh_get_triangles(mesh)) == MeshKitLength(triangles))
        return false;
    MeshKitBuild(self, filter, triangles);
    return true;
}

TALVEX_CLASS(pb_Face, TalvexObject, "Assembly-CSharp", "", "pb_Face", kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable)
{
    TALVEX_FIELD(indices, kTalvexFieldPublic);
}

TALVEX_CLASS(pb_Object, KE::TalvexBehaviour, "Assembly-CSharp", "", "pb_Object", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(vertices, kTalvexFieldPublic);
    TALVEX_FIELD(faces, kTalvexFieldPublic);
    // The runtime knows the functions by these short names; pb_Object_Triangles has no entry in
    // this table.
    TALVEX_METHOD("Verify", pb_Object_Verify, kTalvexMethodPublic);
    TALVEX_METHOD("ToMesh", pb_Object_ToMesh, kTalvexMethodPublic);
}
