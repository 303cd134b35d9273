// KyrelEngine.Mesh, MeshFilter and SkinnedMeshRenderer: the class records, the mesh's
// constructor and the members by name; the BoneWeight and legacy Particle values.
#include <cmath>
#include <cstring>
#include "scripting/engine/Mesh.h"
#include "scripting/engine/Maths.h"
#include "talvex/TalvexMetadata.h"

namespace KyrelEngine
{
// Works on an object that is already allocated and passes it to the engine's create call. It
// allocates nothing itself, so native code goes through Mesh_New, and the class record names this
// function as the script constructor.
void Mesh_ctor(Mesh* self)
{
    MeshCalls::Internal_Create(self);
}

// Native form of a script's "new Mesh()": the managed object is allocated first, because the
// constructor hands that same object to the engine.
Mesh* Mesh_New()
{
    Mesh* mesh = TalvexNew<Mesh>(TalvexClassOf<Mesh>());
    Mesh_ctor(mesh);
    return mesh;
}

namespace
{
// Reads the bit pattern rather than converting the number, so 1.0f gives 0x3F800000 and not 1. The
// copy through memcpy avoids the undefined behaviour of reading a float through an int pointer.
int32_t BoneWeightFloatBits(float value)
{
    int32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}
// Left shifts drop the high bits (done unsigned, so nothing overflows a signed int); right
// shifts keep the sign.
int32_t BoneWeightShiftLeft(int32_t value, int shift) { return int32_t(uint32_t(value) << shift); }

// The == operator is false whenever a NaN takes part, so the second test is what makes two NaNs
// equal. One NaN against a number stays unequal.
bool BoneWeightSingleEquals(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }
// Packs the weights in field order, 0 to 3 into x to w, so that both equality members compare
// matching components.
Vector4 BoneWeightWeights(const BoneWeight& weight) { return Vector4{weight.m_Weight0, weight.m_Weight1, weight.m_Weight2, weight.m_Weight3}; }
// Indices must match slot by slot. The same two bones held in swapped slots count as different,
// for Equals and for == alike.
bool BoneWeightSameIndices(const BoneWeight& a, const BoneWeight& b)
{
    return a.m_BoneIndex0 == b.m_BoneIndex0 && a.m_BoneIndex1 == b.m_BoneIndex1 && a.m_BoneIndex2 == b.m_BoneIndex2 &&
           a.m_BoneIndex3 == b.m_BoneIndex3;
}
} // namespace

// Gives most fields a shift of their own before the XOR, so that equal values in different slots
// tend not to cancel out. For indices 1, 2, 4, 0 and weights 1, 0, 0, 0 the index terms are 1 ^ 8
// ^ 1 ^ 0 = 8. The weight term is 0x3F800000 shifted left by 5, which keeps 0xF0000000 of its
// bits, and the hash is 0xF0000008.
int32_t BoneWeight_GetHashCode(BoneWeight* self)
{
    return self->m_BoneIndex0 ^ BoneWeightShiftLeft(self->m_BoneIndex1, 2) ^ (self->m_BoneIndex2 >> 2) ^ (self->m_BoneIndex3 >> 1) ^
           BoneWeightShiftLeft(BoneWeightFloatBits(self->m_Weight0), 5) ^ BoneWeightShiftLeft(BoneWeightFloatBits(self->m_Weight1), 4) ^
           (BoneWeightFloatBits(self->m_Weight2) >> 4) ^ (BoneWeightFloatBits(self->m_Weight3) >> 3);
}

// Takes a boxed value. A null from UnboxExactly means there is no BoneWeight to compare and gives
// false; that test must stay ahead of the index comparison, which dereferences the pointer.
bool BoneWeight_Equals(BoneWeight* self, TalvexObject* other)
{
    const BoneWeight* value = UnboxExactly<BoneWeight>(other);
    if (value == nullptr || !BoneWeightSameIndices(*self, *value))
        return false;
    // Vector4.Equals: each component equal, NaN equal to NaN.
    const Vector4 a = BoneWeightWeights(*self);
    // Both vectors are built by the same helper, so component x is weight 0 on each side.
    const Vector4 b = BoneWeightWeights(*value);
    return BoneWeightSingleEquals(a.x, b.x) && BoneWeightSingleEquals(a.y, b.y) && BoneWeightSingleEquals(a.z, b.z) &&
           BoneWeightSingleEquals(a.w, b.w);
}

// Shares the index test with Equals but leaves the weights to Vector4's operator, so two values
// whose weights differ very slightly can be == and still not Equals.
bool BoneWeight_op_Equality(BoneWeight a, BoneWeight b)
{
    return BoneWeightSameIndices(a, b) && Vector4_op_Equality(BoneWeightWeights(a), BoneWeightWeights(b));
}

namespace
{
// Field properties of the two plain values: each reads or writes its field, nothing more.
#define KYREL_MESH_VALUE_PROPERTY(Type, property, FieldType, field) \
    FieldType Type##_get_##property(Type* self) { return self->field; } \
    void Type##_set_##property(Type* self, FieldType value) { self->field = value; }
// Builds both the script name and the function name from the property: (BoneWeight, weight0)
// records "get_weight0" with BoneWeight_get_weight0. The accessor pair must therefore have been
// generated first for the same type and property. The last semicolon is part of the macro, so uses
// need none.
#define KYREL_MESH_VALUE_PROPERTY_RECORD(Type, property) \
    TALVEX_METHOD("get_" #property, Type##_get_##property, kTalvexMethodPublic); \
    TALVEX_METHOD("set_" #property, Type##_set_##property, kTalvexMethodPublic);

// These accessors have internal linkage and are reached through the class records at the end of
// the file. The setters store what they get: weights are not normalised and bone indices are not
// range-checked.
KYREL_MESH_VALUE_PROPERTY(BoneWeight, weight0, float, m_Weight0)
KYREL_MESH_VALUE_PROPERTY(BoneWeight, weight1, float, m_Weight1)
KYREL_MESH_VALUE_PROPERTY(BoneWeight, weight2, float, m_Weight2)
KYREL_MESH_VALUE_PROPERTY(BoneWeight, weight3, float, m_Weight3)
KYREL_MESH_VALUE_PROPERTY(BoneWeight, boneIndex0, int32_t, m_BoneIndex0)
KYREL_MESH_VALUE_PROPERTY(BoneWeight, boneIndex1, int32_t, m_BoneIndex1)
KYREL_MESH_VALUE_PROPERTY(BoneWeight, boneIndex2, int32_t, m_BoneIndex2)
KYREL_MESH_VALUE_PROPERTY(BoneWeight, boneIndex3, int32_t, m_BoneIndex3)
KYREL_MESH_VALUE_PROPERTY(Particle, position, Vector3, m_Position)
KYREL_MESH_VALUE_PROPERTY(Particle, velocity, Vector3, m_Velocity)
KYREL_MESH_VALUE_PROPERTY(Particle, size, float, m_Size)
KYREL_MESH_VALUE_PROPERTY(Particle, rotation, float, m_Rotation)
KYREL_MESH_VALUE_PROPERTY(Particle, angularVelocity, float, m_AngularVelocity)
KYREL_MESH_VALUE_PROPERTY(Particle, energy, float, m_Energy)
KYREL_MESH_VALUE_PROPERTY(Particle, startEnergy, float, m_StartEnergy)
KYREL_MESH_VALUE_PROPERTY(Particle, color, Color, m_Color)

// The overloads under names of their own, for the member records.
void Mesh_ClearKeepingLayout(Mesh* self) { Mesh_Clear(self); }
void Mesh_ClearChosen(Mesh* self, bool keepVertexLayout) { Mesh_Clear(self, keepVertexLayout); }
} // namespace

// The names in quotes are what scripts look up, while the functions beside them come mostly from
// Mesh.h. A renamed function needs its record changed too, but the quoted name must stay as
// scripts know it.
TALVEX_CLASS(Mesh, Object, KYREL_ENGINE_IMAGE, "KyrelEngine", "Mesh", kPublicClass | kTalvexTypeAttrSealed)
{
    TALVEX_CONSTRUCTOR(Mesh_ctor);
    // Static, so the mesh arrives as an ordinary argument instead of as self.
    TALVEX_STATIC_METHOD("Internal_Create", Mesh_Internal_Create, kTalvexMethodPrivate);
    // Two records share the script name "Clear" and differ in their parameters. This one takes the
    // caller's choice about the vertex layout; the next takes none and ends up passing true.
    TALVEX_METHOD("Clear", Mesh_ClearChosen, kTalvexMethodPublic);
    TALVEX_METHOD("Clear", Mesh_ClearKeepingLayout, kTalvexMethodPublic);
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
    // These accessors end in the uv2 ones, so a script that sets uv1 replaces what it reads back
    // from uv2.
    TALVEX_METHOD("get_uv1", Mesh_get_uv1, kTalvexMethodPublic);
    TALVEX_METHOD("set_uv1", Mesh_set_uv1, kTalvexMethodPublic);
    TALVEX_METHOD("get_colors", Mesh_get_colors, kTalvexMethodPublic);
    TALVEX_METHOD("set_colors", Mesh_set_colors, kTalvexMethodPublic);
    TALVEX_METHOD("get_colors32", Mesh_get_colors32, kTalvexMethodPublic);
    TALVEX_METHOD("set_colors32", Mesh_set_colors32, kTalvexMethodPublic);
    // The public getter returns a Bounds by value and obtains it from the private member recorded
    // next, which fills a Bounds through a reference.
    TALVEX_METHOD("get_bounds", Mesh_get_bounds, kTalvexMethodPublic);
    TALVEX_METHOD("INTERNAL_get_bounds", Mesh_INTERNAL_get_bounds, kTalvexMethodPrivate);
    TALVEX_METHOD("RecalculateBounds", Mesh_RecalculateBounds, kTalvexMethodPublic);
    TALVEX_METHOD("RecalculateNormals", Mesh_RecalculateNormals, kTalvexMethodPublic);
    TALVEX_METHOD("Optimize", Mesh_Optimize, kTalvexMethodPublic);
    TALVEX_METHOD("get_triangles", Mesh_get_triangles, kTalvexMethodPublic);
    TALVEX_METHOD("set_triangles", Mesh_set_triangles, kTalvexMethodPublic);
    // Unlike the triangles property above, this pair takes a submesh index.
    TALVEX_METHOD("GetTriangles", Mesh_GetTriangles, kTalvexMethodPublic);
    TALVEX_METHOD("SetTriangles", Mesh_SetTriangles, kTalvexMethodPublic);
    TALVEX_METHOD("GetTriangleStrip", Mesh_GetTriangleStrip, kTalvexMethodPublic);
    TALVEX_METHOD("SetTriangleStrip", Mesh_SetTriangleStrip, kTalvexMethodPublic);
    TALVEX_METHOD("get_vertexCount", Mesh_get_vertexCount, kTalvexMethodPublic);
    TALVEX_METHOD("get_subMeshCount", Mesh_get_subMeshCount, kTalvexMethodPublic);
    TALVEX_METHOD("set_subMeshCount", Mesh_set_subMeshCount, kTalvexMethodPublic);
    TALVEX_METHOD("MarkDynamic", Mesh_MarkDynamic, kTalvexMethodPublic);
}
// The mesh and sharedMesh properties are recorded separately because each has internal calls of
// its own.
TALVEX_CLASS(MeshFilter, Component, KYREL_ENGINE_IMAGE, "KyrelEngine", "MeshFilter", kPublicClass | kTalvexTypeAttrSealed)
{
    TALVEX_METHOD("get_mesh", MeshFilter_get_mesh, kTalvexMethodPublic);
    TALVEX_METHOD("set_mesh", MeshFilter_set_mesh, kTalvexMethodPublic);
    TALVEX_METHOD("get_sharedMesh", MeshFilter_get_sharedMesh, kTalvexMethodPublic);
    TALVEX_METHOD("set_sharedMesh", MeshFilter_set_sharedMesh, kTalvexMethodPublic);
}
// Recorded without the sealed attribute that Mesh and MeshFilter carry.
TALVEX_CLASS(SkinnedMeshRenderer, Renderer, KYREL_ENGINE_IMAGE, "KyrelEngine", "SkinnedMeshRenderer", kPublicClass)
{
    TALVEX_METHOD("get_bones", SkinnedMeshRenderer_get_bones, kTalvexMethodPublic);
    TALVEX_METHOD("set_bones", SkinnedMeshRenderer_set_bones, kTalvexMethodPublic);
}

// Its one member is static, so scripts read the colour space without an instance.
TALVEX_CLASS(QualitySettings, Object, KYREL_ENGINE_IMAGE, "KyrelEngine", "QualitySettings", kSealedClass)
{
    TALVEX_STATIC_METHOD("get_activeColorSpace", QualitySettings_get_activeColorSpace, kTalvexMethodPublic);
}
TALVEX_CLASS(TextMesh, Component, KYREL_ENGINE_IMAGE, "KyrelEngine", "TextMesh", kSealedClass)
{
    TALVEX_METHOD("set_text", TextMesh_set_text, kTalvexMethodPublic);
}
// A value type: instance members receive a pointer to the value, so a setter changes the caller's
// copy in place.
TALVEX_VALUE_TYPE_CLASS(BoneWeight, KYREL_ENGINE_IMAGE, "KyrelEngine", "BoneWeight", kValueClass)
{
    // The fields are recorded as hidden; the property records below give scripts their public
    // access.
    TALVEX_FIELD(m_Weight0, kHiddenField); TALVEX_FIELD(m_Weight1, kHiddenField); TALVEX_FIELD(m_Weight2, kHiddenField); TALVEX_FIELD(m_Weight3, kHiddenField);
    TALVEX_FIELD(m_BoneIndex0, kHiddenField); TALVEX_FIELD(m_BoneIndex1, kHiddenField); TALVEX_FIELD(m_BoneIndex2, kHiddenField); TALVEX_FIELD(m_BoneIndex3, kHiddenField);
    KYREL_MESH_VALUE_PROPERTY_RECORD(BoneWeight, weight0) KYREL_MESH_VALUE_PROPERTY_RECORD(BoneWeight, weight1)
    KYREL_MESH_VALUE_PROPERTY_RECORD(BoneWeight, weight2) KYREL_MESH_VALUE_PROPERTY_RECORD(BoneWeight, weight3)
    KYREL_MESH_VALUE_PROPERTY_RECORD(BoneWeight, boneIndex0) KYREL_MESH_VALUE_PROPERTY_RECORD(BoneWeight, boneIndex1)
    KYREL_MESH_VALUE_PROPERTY_RECORD(BoneWeight, boneIndex2) KYREL_MESH_VALUE_PROPERTY_RECORD(BoneWeight, boneIndex3)
    TALVEX_VIRTUAL_METHOD("GetHashCode", BoneWeight_GetHashCode, kTalvexMethodPublic);
    // Equals and GetHashCode are virtual so that calls through a plain object reach these
    // versions. The two operators are static and take both operands by value.
    TALVEX_VIRTUAL_METHOD("Equals", BoneWeight_Equals, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("op_Equality", BoneWeight_op_Equality, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("op_Inequality", BoneWeight_op_Inequality, kTalvexMethodPublic);
}
// Particle records fields and properties but, unlike BoneWeight, no hash, Equals or operators of
// its own.
TALVEX_VALUE_TYPE_CLASS(Particle, KYREL_ENGINE_IMAGE, "KyrelEngine", "Particle", kValueClass)
{
    TALVEX_FIELD(m_Position, kHiddenField); TALVEX_FIELD(m_Velocity, kHiddenField); TALVEX_FIELD(m_Size, kHiddenField);
    TALVEX_FIELD(m_Rotation, kHiddenField); TALVEX_FIELD(m_AngularVelocity, kHiddenField); TALVEX_FIELD(m_Energy, kHiddenField);
    TALVEX_FIELD(m_StartEnergy, kHiddenField); TALVEX_FIELD(m_Color, kHiddenField);
    KYREL_MESH_VALUE_PROPERTY_RECORD(Particle, position) KYREL_MESH_VALUE_PROPERTY_RECORD(Particle, velocity)
    KYREL_MESH_VALUE_PROPERTY_RECORD(Particle, size) KYREL_MESH_VALUE_PROPERTY_RECORD(Particle, rotation)
    KYREL_MESH_VALUE_PROPERTY_RECORD(Particle, angularVelocity) KYREL_MESH_VALUE_PROPERTY_RECORD(Particle, energy)
    KYREL_MESH_VALUE_PROPERTY_RECORD(Particle, startEnergy) KYREL_MESH_VALUE_PROPERTY_RECORD(Particle, color)
}
#undef KYREL_MESH_VALUE_PROPERTY
#undef KYREL_MESH_VALUE_PROPERTY_RECORD
} // namespace KyrelEngine
