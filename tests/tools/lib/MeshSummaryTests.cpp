/*
 * Builds a small quad in code and compares its complete text summary. Class registration and the
 * class tables come first, because the mesh is created by its class ID.
 */
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Meshes/Mesh.h"
#include "tools/lib/MeshSummary.h"

namespace
{
TEST(MeshSummary, PrintsVerticesChannelsSubMeshesAndCompression)
{
    Mesh::RegisterClassCallbacks();
    BuildClassTables();
    Mesh* mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
    mesh->SetName("quad");
    const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    const Vector2f uv[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // Two triangles share the edge between vertices 1 and 2, so six indices need only four
    // vertices.
    const uint32_t indices[6] = {0, 1, 2, 2, 1, 3};
    mesh->SetVertices(positions, 4);
    mesh->SetUv(0, uv, 4);
    mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles);
    mesh->SetMeshCompression(2);
    // The uv offset is 12 because three 4-byte position floats precede it in the same stream.
    EXPECT_EQ("mesh \"quad\": 4 vertices, compression level 2, 1 sub-meshes\n"
              "  channel vertex: format float, dimension 3, stream 0, offset 0\n"
              "  channel uv: format float, dimension 2, stream 0, offset 12\n"
              "  sub-mesh 0: first byte 0, 6 indices, triangles, first vertex 0, 4 vertices\n",
              FormatMeshSummary(*mesh));
    DeleteObject(mesh);
}
} // namespace
