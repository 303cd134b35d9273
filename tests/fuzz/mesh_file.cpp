// libFuzzer target: the input is opened as a serialized file from memory and every Mesh in
// its table is loaded; the same bytes are also read directly as one Mesh object's data. Each
// mesh that comes out is awakened, asked for its triangles, bounds, bone data and strip, and
// written back, so that nothing read from the file is indexed before it was checked.
//
// KYREL_FUZZ_WRITE_SEEDS=<folder> makes the target write its seed files there at start-up
// (tests/fuzz/corpus/mesh_file/ holds them): a plain, a compressed, a skinned and a
// blend-shaped mesh, each as a serialized file.
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshScripting.h"
#include "Runtime/Persistence/MemoryStream.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "tests/fuzz/FuzzObjectFile.h"
#include "Runtime/Startup/RuntimeInitialize.h"
#include "tools/lib/SerializedFileWriter.h"

namespace
{
int QuietMeshConsole(int, const char*, va_list)
{
    return 0;
}

Mesh* NewFuzzMesh(const char* name)
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
    mesh->SetName(name);
    return mesh;
}

Mesh* MakeSeedMesh(const char* name)
{
    Mesh* mesh = NewFuzzMesh(name);
    const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0.5f}};
    const Vector3f normals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0.6f, 0.8f}, {0, 0, -1}};
    const Vector2f uv[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    const uint32_t indices[6] = {0, 1, 2, 2, 1, 3};
    mesh->SetVertices(positions, 4);
    mesh->SetNormals(normals, 4);
    mesh->SetUv(0, uv, 4);
    mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles);
    return mesh;
}

void WriteMeshSeeds(const char* folder)
{
    std::vector<Mesh*> meshes;
    Mesh* plain = MakeSeedMesh("plain");
    meshes.push_back(plain);

    Mesh* compressed = MakeSeedMesh("compressed");
    compressed->SetMeshCompression(2);
    meshes.push_back(compressed);

    Mesh* skinned = MakeSeedMesh("skinned");
    skinned->GetBindPosesForWrite().resize(2, Matrix4x4f::identity);
    skinned->GetSkinForWrite().resize(4);
    for (int v = 0; v < 4; ++v)
        skinned->GetSkinForWrite()[v] = BoneInfluence{{0.75f, 0.25f, 0, 0}, {v & 1, 1 - (v & 1), 0, 0}};
    meshes.push_back(skinned);

    Mesh* shaped = MakeSeedMesh("shaped");
    BlendShapeVertex vertex = {};
    vertex.vertex = Vector3f(0, 0, 1);
    vertex.index = 3;
    shaped->GetBlendShapesForWrite().vertices.push_back(vertex);
    shaped->GetBlendShapesForWrite().shapes.push_back(MeshBlendShape{0, 1, false, false});
    shaped->GetBlendShapesForWrite().fullWeights.push_back(100.0f);
    MeshBlendShapeChannel channel;
    channel.name.SetText("smile", kMemGeometry);
    channel.frameCount = 1;
    shaped->GetBlendShapesForWrite().channels.push_back(channel);
    meshes.push_back(shaped);

    for (Mesh* mesh : meshes)
    {
        SerializedFileWriter writer;
        writer.AddObject(1, *mesh);
        writer.WriteToFile(std::string(folder) + "/" + mesh->GetName());
        DeleteObject(mesh);
    }
}

void ExerciseMesh(Mesh& mesh)
{
    mesh.AwakeAfterLoad(kDidLoadFromDisk);
    std::vector<uint32_t> triangles;
    mesh.GetTriangles(triangles);
    mesh.RecalculateBounds();
    mesh.GetPerBoneBounds();
    mesh.GetBoneInfluences(1);
    mesh.GetBoneInfluences(2);
    mesh.GetHighestBoneIndex();
    mesh.CountPrimitives();
    MeshScriptGetTriangleStrip(mesh, 0);
    MeshScriptGetVertices(mesh);
    MeshScriptGetColors(mesh);
    DynamicArray<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToArray(mesh, bytes, 0);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RuntimeInitialize();
    Mesh::RegisterClassCallbacks();
    BuildClassTables();
    Mesh::InitializeClass();
    if (const char* folder = getenv("KYREL_FUZZ_WRITE_SEEDS"))
        WriteMeshSeeds(folder);
    // Damaged input is reported through the log; printing every report would only slow the run.
    SetConsolePrintCallback(&QuietMeshConsole);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExerciseFuzzedObjectsOfClass<Mesh>(data, size, kClassID_Mesh, [](Mesh& object) { ExerciseMesh(object); });

    // The same bytes as one Mesh object's data.
    Mesh* mesh = NewFuzzMesh("fuzzed");
    DynamicArray<uint8_t> array(kMemTempAlloc);
    array.assign(data, data + size);
    ReadObjectFromArray(*mesh, array, 0);
    ExerciseMesh(*mesh);
    DeleteObject(mesh);
    return 0;
}
