/*
 * Turns script requests for a mesh's vertex channels, triangles and strips into Mesh operations.
 * The channel getters share one template that asks CheckMeshScriptAccess, tests that the channel
 * exists, then sizes an array to the vertex count and fills it; the channel setters make the same
 * check and forward their arguments. A failed check is logged against the mesh and gives an empty
 * array or leaves the mesh unchanged. Scripts use signed indices while the mesh takes unsigned
 * ones, so the triangle calls convert at this boundary. No state is kept between calls.
 */
#include "Runtime/Meshes/MeshScripting.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Meshes/TriangleStrips.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
// Indexed directly by MeshScriptAccess, so the entries must stay in the enum's order. A new enum
// value without a text here would leave a null entry, which would then be used as a format string.
const char* const kMeshScriptAccessMessages[kMeshScriptAccessCount] = {
    "Not allowed to access vertices on mesh '%s'",
    "Not allowed to access normals on mesh '%s'",
    "Not allowed to access tangents on mesh '%s'",
    "Not allowed to access uv on mesh '%s'",
    "Not allowed to access uv2 on mesh '%s'",
    "Not allowed to access colors on mesh '%s'",
    "Not allowed to call RecalculateBounds() on mesh '%s'",
    "Not allowed to call RecalculateNormals() on mesh '%s'",
    "Not allowed to access triangles on mesh '%s'",
    "Not allowed to call GetTriangles() on mesh '%s'",
    "Not allowed to call SetTriangles() on mesh '%s'",
};

// The getter runs only after both tests pass. It receives room for GetVertexCount() elements and
// must not write more than that.
template<class T, class Getter>
std::vector<T> MeshScriptReadChannel(const Mesh& mesh, MeshScriptAccess access, int channel, Getter getter)
{
    std::vector<T> out;
    if (!CheckMeshScriptAccess(mesh, access))
        return out;
    // An absent channel is not an error: the result is empty and nothing is logged, unlike the
    // unreadable case above.
    if (!mesh.GetVertexData().HasChannel(channel) || mesh.GetVertexData().GetDataPtr() == nullptr)
        return out;
    out.resize(mesh.GetVertexCount());
    getter(out.data());
    return out;
}

// Converts element by element into a new array; indices up to 2147483647 keep their value.
std::vector<int32_t> MeshScriptToInts(const std::vector<uint32_t>& values)
{
    return std::vector<int32_t>(values.begin(), values.end());
}
} // namespace

const char* GetMeshScriptAccessMessage(MeshScriptAccess access)
{
    return access >= 0 && access < kMeshScriptAccessCount ? kMeshScriptAccessMessages[access] : "";
}

bool CheckMeshScriptAccess(const Mesh& mesh, MeshScriptAccess access)
{
    if (mesh.GetIsReadable())
        return true;
    ErrorStringObject(FormatString(GetMeshScriptAccessMessage(access), mesh.GetName()), mesh.GetInstanceID());
    return false;
}

std::vector<Vector3f> MeshScriptGetVertices(const Mesh& mesh)
{
    return MeshScriptReadChannel<Vector3f>(mesh, kMeshScriptVertices, kShaderChannelVertex, [&](Vector3f* out) { mesh.GetVertices(out); });
}

std::vector<Vector3f> MeshScriptGetNormals(const Mesh& mesh)
{
    return MeshScriptReadChannel<Vector3f>(mesh, kMeshScriptNormals, kShaderChannelNormal, [&](Vector3f* out) { mesh.GetNormals(out); });
}

std::vector<Vector4f> MeshScriptGetTangents(const Mesh& mesh)
{
    return MeshScriptReadChannel<Vector4f>(mesh, kMeshScriptTangents, kShaderChannelTangent, [&](Vector4f* out) { mesh.GetTangents(out); });
}

std::vector<Vector2f> MeshScriptGetUv(const Mesh& mesh, int index)
{
    // Index 1 reads the second coordinate set and names uv2 in the error; index 0 reads the first
    // and names uv.
    return MeshScriptReadChannel<Vector2f>(mesh, index == 1 ? kMeshScriptUv2 : kMeshScriptUv,
                                           index == 1 ? kShaderChannelTexCoord1 : kShaderChannelTexCoord0,
                                           [&](Vector2f* out) { mesh.GetUv(index, out); });
}

std::vector<ColorRGBA> MeshScriptGetColors(const Mesh& mesh)
{
    return MeshScriptReadChannel<ColorRGBA>(mesh, kMeshScriptColors, kShaderChannelColor, [&](ColorRGBA* out) { mesh.ExtractColors(out); });
}

std::vector<ColorRGBA32> MeshScriptGetColors32(const Mesh& mesh)
{
    return MeshScriptReadChannel<ColorRGBA32>(mesh, kMeshScriptColors, kShaderChannelColor, [&](ColorRGBA32* out) { mesh.ExtractColors32(out); });
}

std::vector<int32_t> MeshScriptGetTriangles(const Mesh& mesh)
{
    if (!CheckMeshScriptAccess(mesh, kMeshScriptTriangles))
        return {};
    std::vector<uint32_t> triangles;
    mesh.GetTriangles(triangles);
    return MeshScriptToInts(triangles);
}

std::vector<int32_t> MeshScriptGetSubMeshTriangles(const Mesh& mesh, int subMesh)
{
    if (!CheckMeshScriptAccess(mesh, kMeshScriptGetTriangles))
        return {};
    std::vector<uint32_t> triangles;
    // A negative subMesh wraps to a huge unsigned number, for example -1 to 4294967295.
    mesh.GetIndices(triangles, uint32_t(subMesh));
    return MeshScriptToInts(triangles);
}

void MeshScriptSetVertices(Mesh& mesh, const Vector3f* values, uint32_t count)
{
    if (CheckMeshScriptAccess(mesh, kMeshScriptVertices))
        mesh.SetVertices(values, count);
}

void MeshScriptSetNormals(Mesh& mesh, const Vector3f* values, uint32_t count)
{
    if (CheckMeshScriptAccess(mesh, kMeshScriptNormals))
        mesh.SetNormals(values, count);
}

void MeshScriptSetTangents(Mesh& mesh, const Vector4f* values, uint32_t count)
{
    if (CheckMeshScriptAccess(mesh, kMeshScriptTangents))
        mesh.SetTangents(values, count);
}

void MeshScriptSetUv(Mesh& mesh, int index, const Vector2f* values, uint32_t count)
{
    if (CheckMeshScriptAccess(mesh, index == 1 ? kMeshScriptUv2 : kMeshScriptUv))
        mesh.SetUv(index, values, count);
}

void MeshScriptSetColors(Mesh& mesh, const ColorRGBA* values, uint32_t count)
{
    if (CheckMeshScriptAccess(mesh, kMeshScriptColors))
        mesh.SetColors(values, count);
}

void MeshScriptSetColors32(Mesh& mesh, const ColorRGBA32* values, uint32_t count)
{
    if (CheckMeshScriptAccess(mesh, kMeshScriptColors))
        mesh.SetColors32(values, count);
}

void MeshScriptRecalculateBounds(Mesh& mesh)
{
    if (CheckMeshScriptAccess(mesh, kMeshScriptRecalculateBounds))
        mesh.RecalculateBoundsAndNotify();
}

void MeshScriptRecalculateNormals(Mesh& mesh)
{
    if (CheckMeshScriptAccess(mesh, kMeshScriptRecalculateNormals))
        mesh.RecalculateNormals();
}

void MeshScriptSetTriangles(Mesh& mesh, const int32_t* triangles, uint32_t count)
{
    if (!CheckMeshScriptAccess(mesh, kMeshScriptTriangles))
        return;
    // Going down to one sub-mesh first makes the given list replace all the triangles; without it,
    // sub-meshes from 1 up would keep their old ones.
    mesh.SetSubMeshCount(1, true);
    // Reading int32_t through a uint32_t pointer is allowed by the aliasing rules and avoids a
    // copy; a negative index arrives as a very large one.
    mesh.SetIndices(reinterpret_cast<const uint32_t*>(triangles), count, 0, kPrimitiveTriangles);
}

void MeshScriptSetSubMeshTriangles(Mesh& mesh, const int32_t* triangles, uint32_t count, int subMesh)
{
    if (!CheckMeshScriptAccess(mesh, kMeshScriptSetTriangles))
        return;
    // A negative sub-mesh is out of range like any other.
    mesh.SetIndices(reinterpret_cast<const uint32_t*>(triangles), count, subMesh < 0 ? 0xFFFFFFFFu : uint32_t(subMesh), kPrimitiveTriangles);
}

void MeshScriptSetSubMeshCount(Mesh& mesh, int count)
{
    // Tested while still signed: after the cast below, -1 would ask for 4294967295 sub-meshes.
    if (count < 0)
    {
        ErrorStringObject("subMeshCount can't be set to negative value", mesh.GetInstanceID());
        return;
    }
    mesh.SetSubMeshCount(uint32_t(count), true);
}

void MeshScriptSetTriangleStrip(Mesh& mesh, const int32_t* strip, uint32_t count, int subMesh)
{
    // The sub-mesh is stored as a triangle list, so the strip is expanded first. A strip of 4
    // indices describes 2 triangles, which is at most 6 list indices.
    std::vector<uint32_t> triangles;
    if (strip != nullptr)
        AppendStripAsTrianglesU32(reinterpret_cast<const uint32_t*>(strip), count, triangles);
    // With a null strip the list stays empty, and the sub-mesh is given zero indices.
    mesh.SetIndices(triangles.empty() ? nullptr : triangles.data(), uint32_t(triangles.size()),
                    subMesh < 0 ? 0xFFFFFFFFu : uint32_t(subMesh), kPrimitiveTriangles);
}

std::vector<int32_t> MeshScriptGetTriangleStrip(const Mesh& mesh, int subMesh)
{
    // The strip is rebuilt from the stored triangle list, so it need not equal the strip that was
    // set.
    std::vector<uint32_t> triangles;
    mesh.GetIndices(triangles, subMesh < 0 ? 0xFFFFFFFFu : uint32_t(subMesh));
    std::vector<uint32_t> strip;
    if (!BuildTriangleStrip(triangles.data(), uint32_t(triangles.size()), strip))
        return {};
    return MeshScriptToInts(strip);
}

void MeshScriptMarkDynamic(Mesh& mesh)
{
    if (mesh.GetIsReadable())
        mesh.MarkDynamic();
}
