// A level of 10,000 objects loaded through the preload thread (StartLevelLoadAsync, then
// WaitForAllAsyncOperationsToComplete, as the player loads its first level) against reading
// and awaking the same file on the main thread. Both end with the same additive level
// integration (registering and awaking every object).
//
//   BM_MainThreadLoad     LoadFileCompletely + ExtractAwakeQueue + integration, all on the
//                         main thread
//   BM_PreloadThreadLoad  the same file through the preload manager: read on "KyrelPreload",
//                         integrated on the main thread; counter x_main = its time / the main
//                         thread's time, measured in the same iterations
//
// Goal: x_main at most 1.2.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/AwakeFromLoadQueue.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Player/LoadLevel.h"
#include "Runtime/Player/PreloadManager.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Threads/Thread.h"
#include "bench/support/BenchMain.h"
#include "tests/support/TestClassIDs.h"
#include "tools/lib/SerializedFileWriter.h"

class LevelItem : public Object
{
    REGISTER_CLASS(LevelItem, Object, kTestClassID_BenchItem);
    DECLARE_OBJECT_SERIALIZE()
public:
    LevelItem(MemLabel label, ObjectCreationMode mode) : Object(label, mode) {}

    int32_t m_Index = 0;
    float m_Position[3] = {0, 0, 0};
    EngineString m_Name;
    DynamicArray<float> m_Weights;
};

template<class TransferFunction>
void LevelItem::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Index);
    transfer.Transfer(m_Position[0], "x");
    transfer.Transfer(m_Position[1], "y");
    transfer.Transfer(m_Position[2], "z");
    TRANSFER(m_Name);
    TRANSFER(m_Weights);
}
IMPLEMENT_OBJECT_SERIALIZE(LevelItem)
IMPLEMENT_CLASS(LevelItem)

namespace
{
const int kObjectCount = 10000;
typedef std::chrono::steady_clock Clock;

std::string s_Folder;
std::string s_Path;

void WriteLevel()
{
    char folder[] = "/tmp/kyrel-bench-preload-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        abort();
    s_Folder = folder;
    s_Path = s_Folder + "/level0";
    LevelItem* scratch = static_cast<LevelItem*>(CreateObjectByClassId(LevelItem::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    SerializedFileWriter writer;
    for (int i = 0; i < kObjectCount; ++i)
    {
        scratch->m_Index = i;
        scratch->m_Position[0] = float(i);
        scratch->m_Name = "item " + std::to_string(i);
        scratch->m_Weights.clear();
        for (int w = 0; w < 16; ++w)
            scratch->m_Weights.push_back(float(w + i));
        writer.AddObject(i + 1, *scratch);
    }
    DeleteObject(scratch);
    if (!writer.WriteToFile(s_Path))
        abort();
}

double Seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

void UnloadEverything()
{
    DestroyPersistentManager();
    std::vector<int> loaded;
    FindAllObjectIdsOfClass(LevelItem::kClassID, &loaded, false);
    for (int instanceID : loaded)
        DeleteObject(FindObjectById(instanceID));
}

double LoadOnMainThread(benchmark::State& state)
{
    CreatePersistentManager();
    PersistentManager& manager = GetPersistentManager();
    const Clock::time_point start = Clock::now();
    std::vector<int32_t> pathIDs;
    manager.LockFiles();
    if (ObjectFile* file = manager.GetSerializedFileForPath(s_Path))
        file->GetAllPathIDs(pathIDs);
    std::vector<int32_t> instanceIDs(pathIDs.size(), 0);
    manager.LoadFileCompletely(s_Path, pathIDs, instanceIDs, int(pathIDs.size()), true, nullptr);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    manager.ExtractAwakeQueue(queue);
    manager.UnlockFiles();
    PlayerLoadLevelAdditive(EngineString(s_Path.c_str()), queue);
    const double elapsed = Seconds(Clock::now() - start);
    if (pathIDs.size() != size_t(kObjectCount))
        state.SkipWithError("the level did not open");
    UnloadEverything();
    return elapsed;
}

double LoadThroughPreloadThread(benchmark::State& state)
{
    CreatePersistentManager();
    const Clock::time_point start = Clock::now();
    PreloadLevelOperation* operation = StartLevelLoadAsync(EngineString(s_Path.c_str()), EngineString(), -1, kLoadLevelAdditive, false);
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    const double elapsed = Seconds(Clock::now() - start);
    if (!operation->IsDone())
        state.SkipWithError("the load did not finish");
    operation->Release();
    std::vector<int> loaded;
    FindAllObjectIdsOfClass(LevelItem::kClassID, &loaded, false);
    if (loaded.size() != size_t(kObjectCount))
        state.SkipWithError("not every object was loaded");
    UnloadEverything();
    return elapsed;
}
} // namespace

static void BM_MainThreadLoad(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(LoadOnMainThread(state));
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjectCount);
}
BENCHMARK(BM_MainThreadLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

static void BM_PreloadThreadLoad(benchmark::State& state)
{
    double preloadSeconds = 0;
    double mainSeconds = 0;
    for (auto _ : state)
    {
        const double elapsed = LoadThroughPreloadThread(state);
        state.SetIterationTime(elapsed);
        preloadSeconds += elapsed;
        mainSeconds += LoadOnMainThread(state);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjectCount);
    state.counters["x_main"] = mainSeconds > 0 ? preloadSeconds / mainSeconds : 0;
}
BENCHMARK(BM_PreloadThreadLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

void BenchSetUp()
{
    Thread::SetCurrentThreadAsMain();
    LevelItem::RegisterClass();
    BuildClassTables();
    WriteLevel();
}

void BenchTearDown()
{
    StopPreloadManager();
    ReleasePreloadManager();
    if (!s_Folder.empty())
        DeleteFileOrDirectory(s_Folder);
}
