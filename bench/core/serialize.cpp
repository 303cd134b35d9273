// Loading serialized objects through the persistent manager, measured against copying the
// same bytes, and looking loaded objects up by instance ID.
//
// Set-up writes one file of 100,000 small objects (about 208 bytes each: numbers, a name, an
// array of 40 floats and a reference to the next object) with the project's writer into a
// temporary folder.
//
//   BM_MemcpyFileBytes            plain memcpy of the whole file's bytes (warm buffers)
//   BM_LoadEveryObjectFromDisk    a fresh manager opens the file and reads every object, in
//                                 path ID order; counter x_memcpy = load time / memcpy time of
//                                 the same bytes, measured in the same iterations
//   BM_LoadEveryObjectFromMemory  the same through LoadFileFromMemory
//   BM_FindObjectById, BM_PPtrResolve
//                                 one lookup of a loaded object per item, identifiers in a
//                                 shuffled order (every lookup lands in another bucket);
//                                 repetitions as the command line asks, like every other one
//
// Goals: x_memcpy at most 15 from memory and at most 20 from disk; FindObjectById under 20 ns.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "tools/lib/SerializedFileWriter.h"
#include "bench/core/CoreBench.h"
#include "tests/support/TestClassIDs.h"

class BenchItem : public Object
{
    REGISTER_CLASS(BenchItem, Object, kTestClassID_BenchItem);
    DECLARE_OBJECT_SERIALIZE()
public:
    BenchItem(MemLabel label, ObjectCreationMode mode) : Object(label, mode) {}

    int32_t m_Index = 0;
    float m_X = 0;
    float m_Y = 0;
    float m_Z = 0;
    EngineString m_Name;
    DynamicArray<float> m_Weights;
    PPtr<BenchItem> m_Next;
};

template<class TransferFunction>
void BenchItem::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Index);
    TRANSFER(m_X);
    TRANSFER(m_Y);
    TRANSFER(m_Z);
    TRANSFER(m_Name);
    TRANSFER(m_Weights);
    TRANSFER(m_Next);
}
IMPLEMENT_OBJECT_SERIALIZE(BenchItem)
IMPLEMENT_CLASS(BenchItem)

namespace
{
const int kObjectCount = 100000;
const int kWeightCount = 40;
typedef std::chrono::steady_clock Clock;

struct BenchFile
{
    std::string folder;
    std::string path;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t*> blocks;
    std::vector<uint8_t> copy;

    ~BenchFile()
    {
        if (!folder.empty())
            DeleteFileOrDirectory(folder);
    }
};

BenchFile* s_File = nullptr;

// Written once per run, with references stored relative to the file as the engine's manager
// gives them.
BenchFile& GetBenchFile()
{
    if (s_File != nullptr)
        return *s_File;
    s_File = new BenchFile();
    char folder[] = "/tmp/kyrel-bench-serialize-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        abort();
    s_File->folder = folder;
    s_File->path = s_File->folder + "/objects.bytes";

    CreatePersistentManager();
    PersistentManager& manager = GetPersistentManager();
    BenchItem* scratch = static_cast<BenchItem*>(CreateObjectByClassId(BenchItem::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    SerializedFileWriter writer;
    manager.LockFiles();
    manager.PushActiveFile(manager.InsertPathName(s_File->path, true));
    for (int i = 0; i < kObjectCount; ++i)
    {
        scratch->m_Index = i;
        scratch->m_X = float(i);
        scratch->m_Y = float(i) * 0.5f;
        scratch->m_Z = -float(i);
        scratch->m_Name = "item " + std::to_string(i);
        scratch->m_Weights.clear();
        for (int w = 0; w < kWeightCount; ++w)
            scratch->m_Weights.push_back(float(w + i));
        scratch->m_Next.SetInstanceID(i + 1 < kObjectCount ? manager.GetInstanceIdForPath(s_File->path, i + 2) : 0);
        writer.AddObject(i + 1, *scratch);
    }
    manager.PopActiveFile();
    manager.UnlockFiles();
    DeleteObject(scratch);
    DestroyPersistentManager();

    s_File->bytes = writer.WriteToMemory();
    if (!writer.WriteToFile(s_File->path))
        abort();
    for (size_t start = 0; start < s_File->bytes.size(); start += kSerializedFileMemoryBlockSize)
        s_File->blocks.push_back(s_File->bytes.data() + start);
    s_File->copy.assign(s_File->bytes.size(), 0);
    return *s_File;
}

double Seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

double TimeMemcpy(BenchFile& file)
{
    const Clock::time_point start = Clock::now();
    memcpy(file.copy.data(), file.bytes.data(), file.bytes.size());
    benchmark::ClobberMemory();
    return Seconds(Clock::now() - start);
}

// Destroys the manager first, so deleting the objects does not mark their file entries.
void UnloadEverything()
{
    DestroyPersistentManager();
    std::vector<int> loaded;
    FindAllObjectIdsOfClass(BenchItem::kClassID, &loaded, false);
    for (int instanceID : loaded)
        DeleteObject(FindObjectById(instanceID));
}

// Reads every object of the file through references, as the engine reads objects on demand.
void LoadEveryObject(benchmark::State& state, const std::string& path)
{
    PersistentManager& manager = GetPersistentManager();
    for (int pathID = 1; pathID <= kObjectCount; ++pathID)
    {
        if (PPtrBase::Resolve(manager.GetInstanceIdForPath(path, pathID)) == nullptr)
        {
            state.SkipWithError("an object did not load");
            return;
        }
    }
}
} // namespace

static void BM_MemcpyFileBytes(benchmark::State& state)
{
    BenchFile& file = GetBenchFile();
    for (auto _ : state)
    {
        memcpy(file.copy.data(), file.bytes.data(), file.bytes.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.bytes.size()));
}
BENCHMARK(BM_MemcpyFileBytes)->Unit(benchmark::kMillisecond);

static void BM_LoadEveryObjectFromDisk(benchmark::State& state)
{
    BenchFile& file = GetBenchFile();
    double loadSeconds = 0;
    double memcpySeconds = 0;
    for (auto _ : state)
    {
        CreatePersistentManager();
        const Clock::time_point start = Clock::now();
        LoadEveryObject(state, file.path);
        const double elapsed = Seconds(Clock::now() - start);
        state.SetIterationTime(elapsed);
        loadSeconds += elapsed;
        memcpySeconds += TimeMemcpy(file);
        UnloadEverything();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.bytes.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjectCount);
    state.counters["x_memcpy"] = memcpySeconds > 0 ? loadSeconds / memcpySeconds : 0;
}
BENCHMARK(BM_LoadEveryObjectFromDisk)->Unit(benchmark::kMillisecond)->UseManualTime();

static void BM_LoadEveryObjectFromMemory(benchmark::State& state)
{
    BenchFile& file = GetBenchFile();
    double loadSeconds = 0;
    double memcpySeconds = 0;
    for (auto _ : state)
    {
        CreatePersistentManager();
        const Clock::time_point start = Clock::now();
        GetPersistentManager().LoadFileFromMemory("memory/objects", file.blocks.data(), 0, file.bytes.size());
        LoadEveryObject(state, "memory/objects");
        const double elapsed = Seconds(Clock::now() - start);
        state.SetIterationTime(elapsed);
        loadSeconds += elapsed;
        memcpySeconds += TimeMemcpy(file);
        UnloadEverything();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.bytes.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjectCount);
    state.counters["x_memcpy"] = memcpySeconds > 0 ? loadSeconds / memcpySeconds : 0;
}
BENCHMARK(BM_LoadEveryObjectFromMemory)->Unit(benchmark::kMillisecond)->UseManualTime();

namespace
{
// Every object of the file loaded, and their identifiers in a shuffled order.
std::vector<int> LoadForLookups()
{
    BenchFile& file = GetBenchFile();
    CreatePersistentManager();
    std::vector<int> ids;
    ids.reserve(kObjectCount);
    for (int pathID = 1; pathID <= kObjectCount; ++pathID)
    {
        const int instanceID = GetPersistentManager().GetInstanceIdForPath(file.path, pathID);
        PPtrBase::Resolve(instanceID);
        ids.push_back(instanceID);
    }
    std::shuffle(ids.begin(), ids.end(), std::mt19937(12345));
    return ids;
}
} // namespace

static void BM_FindObjectById(benchmark::State& state)
{
    std::vector<int> ids = LoadForLookups();
    size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(FindObjectById(ids[next]));
        next = next + 1 == ids.size() ? 0 : next + 1;
    }
    UnloadEverything();
}
BENCHMARK(BM_FindObjectById);

static void BM_PPtrResolve(benchmark::State& state)
{
    std::vector<int> ids = LoadForLookups();
    std::vector<PPtr<BenchItem>> references(ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        references[i].SetInstanceID(ids[i]);
    size_t next = 0;
    for (auto _ : state)
    {
        BenchItem* item = references[next];
        benchmark::DoNotOptimize(item);
        next = next + 1 == references.size() ? 0 : next + 1;
    }
    UnloadEverything();
}
BENCHMARK(BM_PPtrResolve);

void SerializeBenchSetUp()
{
    BenchItem::RegisterClass();
    BuildClassTables();
}

void SerializeBenchTearDown()
{
    delete s_File;
}
