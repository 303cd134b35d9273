#pragma once
// The native side of the script class KyrelEngine.Mesh: the readability checks with their
// messages, and the entry points whose work goes beyond calling one Mesh operation. The
// managed bindings call these with the arrays they unpacked.
#include <cstdint>
#include <vector>
#include "Runtime/Meshes/Mesh.h"

enum MeshScriptAccess
{
    kMeshScriptVertices = 0,
    kMeshScriptNormals,
    kMeshScriptTangents,
    kMeshScriptUv,
    kMeshScriptUv2,
    kMeshScriptColors,
    kMeshScriptRecalculateBounds,
    kMeshScriptRecalculateNormals,
    kMeshScriptTriangles,
    kMeshScriptGetTriangles,
    kMeshScriptSetTriangles,
    kMeshScriptAccessCount,
};

// The message reported when the mesh is not readable; %s is the mesh's name.
const char* GetMeshScriptAccessMessage(MeshScriptAccess access);
// True when the mesh is readable; otherwise reports the access's message and answers false.
bool CheckMeshScriptAccess(const Mesh& mesh, MeshScriptAccess access);

// Getters give empty arrays for an unreadable mesh or an absent channel.
std::vector<Vector3f> MeshScriptGetVertices(const Mesh& mesh);
std::vector<Vector3f> MeshScriptGetNormals(const Mesh& mesh);
std::vector<Vector4f> MeshScriptGetTangents(const Mesh& mesh);
std::vector<Vector2f> MeshScriptGetUv(const Mesh& mesh, int index);
std::vector<ColorRGBA> MeshScriptGetColors(const Mesh& mesh);
std::vector<ColorRGBA32> MeshScriptGetColors32(const Mesh& mesh);
std::vector<int32_t> MeshScriptGetTriangles(const Mesh& mesh);
std::vector<int32_t> MeshScriptGetSubMeshTriangles(const Mesh& mesh, int subMesh);

void MeshScriptSetVertices(Mesh& mesh, const Vector3f* values, uint32_t count);
void MeshScriptSetNormals(Mesh& mesh, const Vector3f* values, uint32_t count);
void MeshScriptSetTangents(Mesh& mesh, const Vector4f* values, uint32_t count);
void MeshScriptSetUv(Mesh& mesh, int index, const Vector2f* values, uint32_t count);
void MeshScriptSetColors(Mesh& mesh, const ColorRGBA* values, uint32_t count);
void MeshScriptSetColors32(Mesh& mesh, const ColorRGBA32* values, uint32_t count);
void MeshScriptRecalculateBounds(Mesh& mesh);
void MeshScriptRecalculateNormals(Mesh& mesh);
// One sub-mesh of the given triangles (the property setter).
void MeshScriptSetTriangles(Mesh& mesh, const int32_t* triangles, uint32_t count);
void MeshScriptSetSubMeshTriangles(Mesh& mesh, const int32_t* triangles, uint32_t count, int subMesh);
// A negative count is refused with "subMeshCount can't be set to negative value".
void MeshScriptSetSubMeshCount(Mesh& mesh, int count);
void MeshScriptSetTriangleStrip(Mesh& mesh, const int32_t* strip, uint32_t count, int subMesh);
// Empty when the sub-mesh's triangles cannot be made one strip.
std::vector<int32_t> MeshScriptGetTriangleStrip(const Mesh& mesh, int subMesh);
// Only readable meshes take the hint; others ignore it silently.
void MeshScriptMarkDynamic(Mesh& mesh);
