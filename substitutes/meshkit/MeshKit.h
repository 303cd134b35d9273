#pragma once
// The mesh-modelling kit's mesh object as scripts see it. A pb_Object keeps its geometry itself
// (serialized with the scene): the vertices and the faces over them. The mesh its MeshFilter
// draws is made from that geometry, so a scene may be saved without the mesh; Verify makes it
// again when it is missing or no longer matches the kept geometry.
#include "scripting/engine/KyrelEngine.h"
#include "scripting/engine/Mesh.h"

// One face: triangles over the object's vertices, three indices each.
struct pb_Face : TalvexObject
{
    TalvexArrayOf<int32_t>* indices;
    TALVEX_OBJECT(pb_Face);
};

struct pb_Object : KyrelEngine::TalvexBehaviour
{
    TalvexArrayOf<KyrelEngine::Vector3>* vertices;
    TalvexArrayOf<pb_Face*>* faces;
    TALVEX_OBJECT(pb_Object);
};

pb_Face* pb_Face_New(TalvexArrayOf<int32_t>* indices);

// Rebuilds the MeshFilter's mesh (adding the filter when the object has none) when the mesh is
// missing or its vertex or index count differs from the kept geometry; true when it rebuilt.
// Faces with an index outside the vertices, or a count that is no whole number of triangles,
// are left out with one error each.
bool pb_Object_Verify(pb_Object* self);
// Builds a new mesh from the kept geometry into the MeshFilter, whatever it holds.
KyrelEngine::Mesh* pb_Object_ToMesh(pb_Object* self);
// The indices of the faces that can be drawn, in face order.
TalvexArrayOf<int32_t>* pb_Object_Triangles(pb_Object* self);
