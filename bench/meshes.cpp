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
#include "bench/support/BenchObjectFile.h"

namespace
{
typedef std::chrono::steady_clock MeshClock;
const uint32_t kMeshVertices = 10000;
const uint32_t kMeshIndices = 30000;

ObjectFileInMemory s_RawFile;
ObjectFileInMemory s_CompressedFile;
std::vector<uint8_t> s_CopySource;
std::vector<uint8_t> s_CopyTarget;

double MeshSeconds(MeshClock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// Reads the file's mesh and answers the time the read took; the mesh is deleted afterwards.
double TimeMeshRead(ObjectFileInMemory& file, benchmark::State& state)
{
    return TimeObjectFileRead(file, state, "the mesh file did not open", "the mesh did not load", [](Object* object) { return object != nullptr && static_cast<Mesh*>(object)->GetVertexCount() == kMeshVertices; });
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
    WriteObjectFileInMemory(*mesh, s_RawFile);
    mesh->SetMeshCompression(2);
    WriteObjectFileInMemory(*mesh, s_CompressedFile);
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
