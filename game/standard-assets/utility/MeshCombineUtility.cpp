#include "game/standard-assets/utility/MeshCombineUtility.h"
#include <algorithm>
#include <cstring>
#include <vector>
#include "game/standard-assets/character/ScriptVectors.h"
#include "game/standard-assets/character/StandardAssetNames.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"
#include "talvex/TalvexContainers.h"
#include "talvex/corlib/Hashtable.h"

using namespace KyrelEngine;
using namespace StandardAssets;
using namespace StandardAssetNames;

namespace
{
using MeshInstance = MeshCombineUtilityMeshInstance;

intptr_t LengthOf(TalvexArray* array) { return intptr_t(TalvexArrayLength(array)); }

// Each copy writes src[i], transformed, to dst[offset + i] and advances the offset by the mesh's
// vertex count, not by src's length: a mesh that lacks a stream leaves its range at zero and the
// streams stay aligned per vertex. The destination range is checked once for the whole source
// (the index exception of an element write past the end), so the loops run over plain elements.
template<typename S, typename D>
void CheckedRanges(TalvexArrayOf<S>* src, TalvexArrayOf<D>* dst, int32_t offset, const S*& in, D*& out, intptr_t& length)
{
    length = LengthOf(src);
    in = nullptr;
    out = nullptr;
    if (length == 0)
        return;
    if (offset < 0 || intptr_t(offset) + length > LengthOf(dst))
        TalvexRaiseIndexOutOfRange();
    in = reinterpret_cast<const S*>(src->Elements());
    out = reinterpret_cast<D*>(dst->Elements()) + offset;
}

// Matrix4x4.MultiplyPoint, MultiplyVector and Vector3.Normalize written out for the loops, the
// same operations in the same order.
inline Vector3 MultiplyPoint(const Matrix4x4& m, Vector3 p)
{
    const float x = m.m00 * p.x + m.m01 * p.y + m.m02 * p.z + m.m03;
    const float y = m.m10 * p.x + m.m11 * p.y + m.m12 * p.z + m.m13;
    const float z = m.m20 * p.x + m.m21 * p.y + m.m22 * p.z + m.m23;
    const float w = 1.0f / (m.m30 * p.x + m.m31 * p.y + m.m32 * p.z + m.m33);
    return Vector3{x * w, y * w, z * w};
}

inline Vector3 NormalizedDirection(const Matrix4x4& m, Vector3 v)
{
    return Vector3_Normalize(Vector3{m.m00 * v.x + m.m01 * v.y + m.m02 * v.z, m.m10 * v.x + m.m11 * v.y + m.m12 * v.z,
                                     m.m20 * v.x + m.m21 * v.y + m.m22 * v.z});
}

void Copy(int32_t vertexcount, TalvexArrayOf<Vector3>* src, TalvexArrayOf<Vector3>* dst, int32_t& offset, const Matrix4x4& transform)
{
    const Vector3* in;
    Vector3* out;
    intptr_t length;
    CheckedRanges(src, dst, offset, in, out, length);
    for (intptr_t i = 0; i < length; ++i)
        out[i] = MultiplyPoint(transform, in[i]);
    offset += vertexcount;
}

void CopyNormal(int32_t vertexcount, TalvexArrayOf<Vector3>* src, TalvexArrayOf<Vector3>* dst, int32_t& offset, const Matrix4x4& transform)
{
    const Vector3* in;
    Vector3* out;
    intptr_t length;
    CheckedRanges(src, dst, offset, in, out, length);
    for (intptr_t i = 0; i < length; ++i)
        out[i] = NormalizedDirection(transform, in[i]);
    offset += vertexcount;
}

void CopyTangents(int32_t vertexcount, TalvexArrayOf<Vector4>* src, TalvexArrayOf<Vector4>* dst, int32_t& offset, const Matrix4x4& transform)
{
    const Vector4* in;
    Vector4* out;
    intptr_t length;
    CheckedRanges(src, dst, offset, in, out, length);
    for (intptr_t i = 0; i < length; ++i)
    {
        const Vector4 tangent = in[i];
        const Vector3 direction = NormalizedDirection(transform, Vector3{tangent.x, tangent.y, tangent.z});
        out[i] = Vector4{direction.x, direction.y, direction.z, tangent.w};
    }
    offset += vertexcount;
}

// The streams copied as they are (texture coordinates, colours).
template<typename T>
void CopyPlain(int32_t vertexcount, TalvexArrayOf<T>* src, TalvexArrayOf<T>* dst, int32_t& offset)
{
    const T* in;
    T* out;
    intptr_t length;
    CheckedRanges(src, dst, offset, in, out, length);
    if (length != 0)
        std::memcpy(static_cast<void*>(out), in, size_t(length) * sizeof(T));
    offset += vertexcount;
}

// The indices shifted by the instance's first vertex.
void CopyIndices(TalvexArrayOf<int32_t>* src, TalvexArrayOf<int32_t>* dst, int32_t offset, int32_t vertexOffset)
{
    const int32_t* in;
    int32_t* out;
    intptr_t length;
    CheckedRanges(src, dst, offset, in, out, length);
    for (intptr_t j = 0; j < length; ++j)
        out[j] = in[j] + vertexOffset;
}

// A stream of the instances' meshes, fetched once for each run of instances that share a mesh
// (a group of copies of one prop): the mesh does not change while it is combined.
template<typename T>
struct RunStream
{
    TalvexArrayOf<T>* (*fetch)(Mesh*);
    Mesh* mesh = nullptr;
    TalvexArrayOf<T>* stream = nullptr;

    TalvexArrayOf<T>* Of(Mesh* instanceMesh)
    {
        if (instanceMesh != mesh || stream == nullptr)
        {
            stream = fetch(instanceMesh);
            mesh = instanceMesh;
        }
        return stream;
    }
};

// The documented number of vertices a mesh takes.
constexpr int32_t kMeshVertexLimit = 65000;

// A one-element array of the array's first element.
template<typename T>
TalvexArrayOf<T>* FirstElement(TalvexArrayOf<T>* array)
{
    TalvexArrayOf<T>* first = TalvexArrayNewOf<T>(1);
    TalvexArrayAt(first, 0) = TalvexArrayGet(array, 0);
    return first;
}

// Whether instance i draws the same sub-mesh of the same mesh as instance `previous` (-1: none).
bool SameSubMesh(TalvexArrayOf<MeshInstance>* combines, intptr_t previous, intptr_t i)
{
    if (previous < 0)
        return false;
    const MeshInstance& a = TalvexArrayAt(combines, previous);
    const MeshInstance& b = TalvexArrayAt(combines, i);
    return a.mesh == b.mesh && a.subMeshIndex == b.subMeshIndex;
}

// The normals' and tangents' matrix: the inverse transpose.
Matrix4x4 NormalMatrix(Matrix4x4 transform)
{
    Matrix4x4 inverse = transform.inverse();
    return inverse.transpose();
}
} // namespace

Mesh* MeshCombineUtility::Combine(TalvexArrayOf<MeshInstance>* combines, bool generateStrips)
{
    const intptr_t count = LengthOf(combines);
    // Each instance's vertex count (-1 for a null mesh), normal matrix and strip or triangles,
    // taken once for all the passes (the collector sees the index arrays kept here).
    std::vector<int32_t> counts(static_cast<size_t>(count), -1);
    std::vector<Matrix4x4> normalMatrices(static_cast<size_t>(count));
    TalvexGCVector<TalvexArrayOf<int32_t>*> indices(static_cast<size_t>(count), nullptr);
    int32_t vertexCount = 0;
    int32_t triangleCount = 0;
    int32_t stripCount = 0;
    // The previous instance with a mesh, whose indices a run of one sub-mesh shares.
    intptr_t last = -1;
    for (intptr_t i = 0; i < count; ++i)
    {
        const MeshInstance& combine = TalvexArrayAt(combines, i);
        if (!Alive(combine.mesh))
            continue;
        counts[size_t(i)] = combine.mesh->vertexCount();
        normalMatrices[size_t(i)] = NormalMatrix(combine.transform);
        vertexCount += counts[size_t(i)];
        if (generateStrips)
        {
            // One mesh without a strip turns the whole combination into a triangle list.
            indices[size_t(i)] = SameSubMesh(combines, last, i) ? indices[size_t(last)] : combine.mesh->GetTriangleStrip(combine.subMeshIndex);
            last = i;
            const int32_t length = int32_t(LengthOf(indices[size_t(i)]));
            if (length == 0)
            {
                generateStrips = false;
            }
            else
            {
                if (stripCount != 0)
                    stripCount += (stripCount & 1) != 0 ? 3 : 2;
                stripCount += length;
            }
        }
    }
    if (!generateStrips)
    {
        last = -1;
        for (intptr_t i = 0; i < count; ++i)
        {
            const MeshInstance& combine = TalvexArrayAt(combines, i);
            if (counts[size_t(i)] < 0)
                continue;
            indices[size_t(i)] = SameSubMesh(combines, last, i) ? indices[size_t(last)] : combine.mesh->GetTriangles(combine.subMeshIndex);
            last = i;
            triangleCount += int32_t(LengthOf(indices[size_t(i)]));
        }
    }

    TalvexArrayOf<Vector3>* vertices = TalvexArrayNewOf<Vector3>(vertexCount);
    TalvexArrayOf<Vector3>* normals = TalvexArrayNewOf<Vector3>(vertexCount);
    TalvexArrayOf<Vector4>* tangents = TalvexArrayNewOf<Vector4>(vertexCount);
    TalvexArrayOf<Vector2>* uv = TalvexArrayNewOf<Vector2>(vertexCount);
    TalvexArrayOf<Vector2>* uv1 = TalvexArrayNewOf<Vector2>(vertexCount);
    TalvexArrayOf<Color>* colors = TalvexArrayNewOf<Color>(vertexCount);
    TalvexArrayOf<int32_t>* triangles = TalvexArrayNewOf<int32_t>(triangleCount);
    TalvexArrayOf<int32_t>* strip = TalvexArrayNewOf<int32_t>(stripCount);

    // One pass over the instances per stream, each with its own offset.
    int32_t offset = 0;
    RunStream<Vector3> sourceVertices{&Mesh_get_vertices};
    for (intptr_t i = 0; i < count; ++i)
    {
        const MeshInstance& combine = TalvexArrayAt(combines, i);
        if (counts[size_t(i)] >= 0)
            Copy(counts[size_t(i)], sourceVertices.Of(combine.mesh), vertices, offset, combine.transform);
    }
    offset = 0;
    RunStream<Vector3> sourceNormals{&Mesh_get_normals};
    for (intptr_t i = 0; i < count; ++i)
    {
        const MeshInstance& combine = TalvexArrayAt(combines, i);
        if (counts[size_t(i)] >= 0)
            CopyNormal(counts[size_t(i)], sourceNormals.Of(combine.mesh), normals, offset, normalMatrices[size_t(i)]);
    }
    offset = 0;
    RunStream<Vector4> sourceTangents{&Mesh_get_tangents};
    for (intptr_t i = 0; i < count; ++i)
    {
        const MeshInstance& combine = TalvexArrayAt(combines, i);
        if (counts[size_t(i)] >= 0)
            CopyTangents(counts[size_t(i)], sourceTangents.Of(combine.mesh), tangents, offset, normalMatrices[size_t(i)]);
    }
    offset = 0;
    RunStream<Vector2> sourceUv{&Mesh_get_uv};
    for (intptr_t i = 0; i < count; ++i)
    {
        const MeshInstance& combine = TalvexArrayAt(combines, i);
        if (counts[size_t(i)] >= 0)
            CopyPlain(counts[size_t(i)], sourceUv.Of(combine.mesh), uv, offset);
    }
    offset = 0;
    RunStream<Vector2> sourceUv1{&Mesh_get_uv1};
    for (intptr_t i = 0; i < count; ++i)
    {
        const MeshInstance& combine = TalvexArrayAt(combines, i);
        if (counts[size_t(i)] >= 0)
            CopyPlain(counts[size_t(i)], sourceUv1.Of(combine.mesh), uv1, offset);
    }
    offset = 0;
    RunStream<Color> sourceColors{&Mesh_get_colors};
    for (intptr_t i = 0; i < count; ++i)
    {
        const MeshInstance& combine = TalvexArrayAt(combines, i);
        if (counts[size_t(i)] >= 0)
            CopyPlain(counts[size_t(i)], sourceColors.Of(combine.mesh), colors, offset);
    }

    int32_t vertexOffset = 0;
    int32_t triangleOffset = 0;
    int32_t stripOffset = 0;
    for (intptr_t i = 0; i < count; ++i)
    {
        if (counts[size_t(i)] < 0)
            continue;
        TalvexArrayOf<int32_t>* input = indices[size_t(i)];
        if (generateStrips)
        {
            // Joined to the previous strip by degenerate triangles, keeping the winding.
            if (stripOffset != 0)
            {
                const int32_t first = TalvexArrayGet(input, 0) + vertexOffset;
                TalvexArrayAt(strip, stripOffset) = TalvexArrayGet(strip, stripOffset - 1);
                TalvexArrayAt(strip, stripOffset + 1) = first;
                if ((stripOffset & 1) != 0)
                {
                    TalvexArrayAt(strip, stripOffset + 2) = first;
                    stripOffset += 3;
                }
                else
                {
                    stripOffset += 2;
                }
            }
            CopyIndices(input, strip, stripOffset, vertexOffset);
            stripOffset += int32_t(LengthOf(input));
        }
        else
        {
            CopyIndices(input, triangles, triangleOffset, vertexOffset);
            triangleOffset += int32_t(LengthOf(input));
        }
        vertexOffset += counts[size_t(i)];
    }

    Mesh* mesh = Mesh::New();
    mesh->set_name(kCombinedMeshName);
    // Every channel a mesh gains re-lays out all its vertices: the channels are first laid out
    // on a single vertex, so the whole vertex count is laid out once, by the full vertices.
    // Only for a count the mesh surely takes: one it refuses keeps the mesh empty, as without.
    if (vertexCount > 1 && vertexCount <= kMeshVertexLimit)
    {
        mesh->set_vertices(FirstElement(vertices));
        mesh->set_normals(FirstElement(normals));
        mesh->set_colors(FirstElement(colors));
        mesh->set_uv(FirstElement(uv));
        mesh->set_uv1(FirstElement(uv1));
        mesh->set_tangents(FirstElement(tangents));
    }
    mesh->set_vertices(vertices);
    mesh->set_normals(normals);
    mesh->set_colors(colors);
    mesh->set_uv(uv);
    mesh->set_uv1(uv1);
    mesh->set_tangents(tangents);
    if (generateStrips)
        mesh->SetTriangleStrip(strip, 0);
    else
        mesh->set_triangles(triangles);
    return mesh;
}

// ---- CombineChildren ---------------------------------------------------------------------------

void CombineChildren::ctor() { generateTriangleStrips = true; }

void CombineChildren::Start()
{
    TalvexArrayOf<MeshFilter*>* filters = GetComponentsInChildren<MeshFilter>(false);
    const Matrix4x4 toLocal = this->transform()->worldToLocalMatrix();
    TalvexHashtable* byMaterial = TalvexHashtable::New();
    for (intptr_t i = 0; i < LengthOf(filters); ++i)
    {
        MeshFilter* filter = TalvexArrayGet(filters, i);
        Renderer* renderer = filter->renderer();
        MeshInstance instance{};
        instance.mesh = filter->sharedMesh();
        if (!Alive(renderer) || !renderer->enabled() || !Alive(instance.mesh))
            continue;
        instance.transform = toLocal * filter->transform()->localToWorldMatrix();
        TalvexArrayOf<Material*>* materials = renderer->sharedMaterials();
        for (intptr_t m = 0; m < LengthOf(materials); ++m)
        {
            // Materials beyond the mesh's sub-meshes take its last one.
            instance.subMeshIndex = std::min(int32_t(m), instance.mesh->subMeshCount() - 1);
            Material* material = TalvexArrayGet(materials, m);
            TalvexList<MeshInstance>* list = static_cast<TalvexList<MeshInstance>*>(TalvexHashtable_get_Item(byMaterial, material));
            if (list == nullptr)
            {
                list = TalvexList_New<MeshInstance>();
                TalvexHashtable_set_Item(byMaterial, material, list);
            }
            list->Add(instance);
        }
        renderer->set_enabled(false);
    }

    const bool single = TalvexHashtable_get_Count(byMaterial) == 1;
    TalvexHashtableEnumerator* entries = TalvexHashtable_GetEnumerator(byMaterial);
    while (TalvexHashtableEnumerator_MoveNext(entries))
    {
        const TalvexDictionaryEntry entry = entries->Entry();
        Material* material = static_cast<Material*>(entry._key);
        TalvexArrayOf<MeshInstance>* instances = static_cast<TalvexList<MeshInstance>*>(entry._value)->ToArray();
        GameObject* owner = gameObject();
        if (single)
        {
            // One material: this object itself draws the combined mesh.
            if (!Alive(GetComponent(TypeOf<MeshFilter>())))
                owner->AddComponent<MeshFilter>();
            if (!Alive(this->renderer()))
                owner->AddComponent(kMeshRendererClass);
            MeshFilter* filter = GetComponent<MeshFilter>();
            filter->set_mesh(MeshCombineUtility::Combine(instances, generateTriangleStrips));
            Renderer* renderer = this->renderer();
            renderer->set_material(material);
            renderer->set_enabled(true);
        }
        else
        {
            GameObject* child = GameObject::New(kCombinedObjectName);
            Transform* transform = child->transform();
            transform->set_parent(this->transform());
            transform->set_localScale(Vector3::one());
            transform->set_localRotation(Quaternion::identity());
            transform->set_localPosition(Vector3::zero());
            child->AddComponent<MeshFilter>();
            child->AddComponent(kMeshRendererClass);
            child->renderer()->set_material(material);
            child->GetComponent<MeshFilter>()->set_mesh(MeshCombineUtility::Combine(instances, generateTriangleStrips));
        }
    }
}

TALVEX_VALUE_TYPE_CLASS(MeshCombineUtilityMeshInstance, KYREL_MAIN_SCRIPT_IMAGE, "", "MeshCombineUtility+MeshInstance", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(mesh, kTalvexFieldPublic);
    TALVEX_FIELD(subMeshIndex, kTalvexFieldPublic);
    TALVEX_FIELD(transform, kTalvexFieldPublic);
}

#include "MeshCombineUtility.talvex.h"
