// Reading meshes from a serialized file held in memory, against copying the same bytes, and
// the compressed form against the raw one.
//
// Set-up builds one mesh of 10,000 vertices (positions, normals, uv) and 30,000 indices and
// writes it with the project's writer twice: raw and at compression level 2.
//
//   BM_MemcpyMeshBytes              memcpy of the raw mesh object's bytes
//   BM_ReadMeshFromMemoryFile       the raw mesh read from the file in memory (object made,
//                                   fields read, data checked); counter x_memcpy = read time /
//                                   memcpy time of the object's bytes, in the same iterations
//   BM_ReadCompressedMeshFromMemoryFile
//                                   the level-2 mesh read the same way (decompressed on the way);
//                                   counter x_uncompressed = its read time / the raw read time,
//                                   in the same iterations
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "tools/lib/SerializedFileWriter.h"
#include "bench/support/BenchMain.h"

namespace
{
typedef std::chrono::steady_clock MeshClock;
const uint32_t kMeshVertices = 10000;
const uint32_t kMeshIndices = 30000;

struct MeshFileInMemory
{
    std::vector<uint8_t> bytes;
    std::vector<uint8_t*> blocks;
    uint32_t objectBytes = 0;
};

MeshFileInMemory s_RawFile;
MeshFileInMemory s_CompressedFile;
std::vector<uint8_t> s_CopySource;
std::vector<uint8_t> s_CopyTarget;

void WriteMeshFile(Mesh& mesh, MeshFileInMemory& out)
{
    SerializedFileWriter writer;
    out.objectBytes = uint32_t(writer.AddObject(1, mesh).bytes.size());
    out.bytes = writer.WriteToMemory();
    for (size_t start = 0; start < out.bytes.size(); start += kSerializedFileMemoryBlockSize)
        out.blocks.push_back(out.bytes.data() + start);
}

double MeshSeconds(MeshClock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// Reads the file's mesh and answers the time the read took; the mesh is deleted afterwards.
double TimeMeshRead(MeshFileInMemory& file, benchmark::State& state)
{
    ObjectFile* objects = KYREL_NEW(ObjectFile, kMemSerialization)();
    if (!objects->InitializeReadFromMemory(file.blocks.data(), file.bytes.size(), 0, 0))
    {
        state.SkipWithError("the mesh file did not open");
        KYREL_DELETE(objects, kMemSerialization);
        return 0;
    }
    Object* object = nullptr;
    const MeshClock::time_point start = MeshClock::now();
    objects->LoadObject(1, 2, kCreateObjectDefault, true, object);
    const double elapsed = MeshSeconds(MeshClock::now() - start);
    if (object == nullptr || static_cast<Mesh*>(object)->GetVertexCount() != kMeshVertices)
        state.SkipWithError("the mesh did not load");
    if (object != nullptr)
        DeleteObject(object);
    KYREL_DELETE(objects, kMemSerialization);
    return elapsed;
}

double TimeMeshMemcpy()
{
    const MeshClock::time_point start = MeshClock::now();
    memcpy(s_CopyTarget.data(), s_CopySource.data(), s_CopySource.size());
    benchmark::ClobberMemory();
    return MeshSeconds(MeshClock::now() - start);
}
} // namespace

void BenchSetUp()
{
    Mesh::RegisterClassCallbacks();
    BuildClassTables();
    Mesh::InitializeClass();
    Mesh* mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
    std::vector<Vector3f> positions(kMeshVertices), normals(kMeshVertices);
    std::vector<Vector2f> uv(kMeshVertices);
    for (uint32_t v = 0; v < kMeshVertices; ++v)
    {
        const float a = float(v) * 0.01f;
        positions[v] = Vector3f(std::cos(a) * 10.0f, float(v % 100) * 0.1f, std::sin(a) * 10.0f);
        normals[v] = Vector3f(std::cos(a), 0.0f, std::sin(a));
        uv[v] = Vector2f(float(v % 100) / 100.0f, float(v / 100) / 100.0f);
    }
    std::vector<uint32_t> indices(kMeshIndices);
    for (uint32_t i = 0; i < kMeshIndices; ++i)
        indices[i] = (i * 7919u) % kMeshVertices;
    mesh->SetVertices(positions.data(), kMeshVertices);
    mesh->SetNormals(normals.data(), kMeshVertices);
    mesh->SetUv(0, uv.data(), kMeshVertices);
    mesh->SetIndices(indices.data(), kMeshIndices, 0, kPrimitiveTriangles);
    WriteMeshFile(*mesh, s_RawFile);
    mesh->SetMeshCompression(2);
    WriteMeshFile(*mesh, s_CompressedFile);
    DeleteObject(mesh);
    s_CopySource.assign(s_RawFile.objectBytes, 1);
    s_CopyTarget.assign(s_RawFile.objectBytes, 0);
}

void BenchTearDown()
{
}

static void BM_MemcpyMeshBytes(benchmark::State& state)
{
    for (auto _ : state)
    {
        memcpy(s_CopyTarget.data(), s_CopySource.data(), s_CopySource.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s_CopySource.size()));
}
BENCHMARK(BM_MemcpyMeshBytes)->Unit(benchmark::kMicrosecond);

static void BM_ReadMeshFromMemoryFile(benchmark::State& state)
{
    double readSeconds = 0;
    double memcpySeconds = 0;
    for (auto _ : state)
    {
        const double elapsed = TimeMeshRead(s_RawFile, state);
        state.SetIterationTime(elapsed);
        readSeconds += elapsed;
        memcpySeconds += TimeMeshMemcpy();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s_RawFile.objectBytes));
    state.counters["x_memcpy"] = memcpySeconds > 0 ? readSeconds / memcpySeconds : 0;
}
BENCHMARK(BM_ReadMeshFromMemoryFile)->Unit(benchmark::kMicrosecond)->UseManualTime();

static void BM_ReadCompressedMeshFromMemoryFile(benchmark::State& state)
{
    double compressedSeconds = 0;
    double rawSeconds = 0;
    for (auto _ : state)
    {
        const double elapsed = TimeMeshRead(s_CompressedFile, state);
        state.SetIterationTime(elapsed);
        compressedSeconds += elapsed;
        rawSeconds += TimeMeshRead(s_RawFile, state);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s_CompressedFile.objectBytes));
    state.counters["x_uncompressed"] = rawSeconds > 0 ? compressedSeconds / rawSeconds : 0;
}
BENCHMARK(BM_ReadCompressedMeshFromMemoryFile)->Unit(benchmark::kMicrosecond)->UseManualTime();
