// Levels of 10,000 and 100,000 objects (the benchmark's argument) loaded through the preload
// thread (StartLevelLoadAsync, then WaitForAllAsyncOperationsToComplete, as the player loads
// its first level) against reading and awaking the same file on the main thread. Both end
// with the same additive level integration (registering and awaking every object).
//
//   BM_MainThreadLoad     LoadFileCompletely + ExtractAwakeQueue + integration, all on the
//                         main thread
//   BM_PreloadThreadLoad  the same file through the preload manager: read on "KyrelPreload",
//                         integrated on the main thread; counter x_main = its time / the main
//                         thread's time, measured in the same iterations; x_main_first the
//                         same for the first iteration alone (the loading thread's first load)
//
// Goals: x_main at most 1.2 for 10,000 objects, at most 1.3 for 100,000.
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
#include "bench/support/BenchLevels.h"
#include "bench/support/BenchMain.h"
#include "tests/support/TestClassIDs.h"
#include "tools/lib/SerializedFileWriter.h"

// Writes two level files to a temporary folder, then times how long each takes to load in two
// ways. LevelItem is the object stored in them, with an int, three floats, a string and an array,
// so that a load has varied data to read. BenchSetUp has to register the class and write the files
// before a benchmark runs. Each timed load then makes a fresh persistent manager, loads one file,
// checks the object count and unloads again, with only the load itself on the clock. The path in
// s_Folder is the state they share.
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
const int kSmallLevel = 10000;
const int kLargeLevel = 100000;
typedef std::chrono::steady_clock Clock;

std::string s_Folder;

std::string LevelPath(int objectCount)
{
    return s_Folder + "/level" + std::to_string(objectCount);
}

// One scratch object is refilled for each record, so a level of 100,000 items never needs 100,000
// live objects here. A file that cannot be written aborts the run, since there would be nothing to
// load.
void WriteLevel(int objectCount)
{
    LevelItem* scratch = static_cast<LevelItem*>(CreateObjectByClassId(LevelItem::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    SerializedFileWriter writer;
    for (int i = 0; i < objectCount; ++i)
    {
        scratch->m_Index = i;
        scratch->m_Position[0] = float(i);
        scratch->m_Name = "item " + std::to_string(i);
        // The scratch object still holds the previous item's weights. Without the clear, item 1
        // would be written with 32 weights instead of 16.
        scratch->m_Weights.clear();
        for (int w = 0; w < 16; ++w)
            scratch->m_Weights.push_back(float(w + i));
        // File ids start at 1, so a level of 10,000 objects uses 1 to 10000 and leaves 0 out.
        writer.AddObject(i + 1, *scratch);
    }
    DeleteObject(scratch);
    if (!writer.WriteToFile(LevelPath(objectCount)))
        abort();
}

double Seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// Brings the process back to no loaded items, so that the next load does not start with leftovers
// and the count check stays exact. The ids are gathered before the first delete, so the list being
// walked does not change under the loop.
void UnloadEverything()
{
    DestroyPersistentManager();
    std::vector<int> loaded;
    FindAllObjectIdsOfClass(LevelItem::kClassID, &loaded, false);
    for (int instanceID : loaded)
        DeleteObject(FindObjectById(instanceID));
}

double LoadOnMainThread(benchmark::State& state, int objectCount)
{
    const std::string path = LevelPath(objectCount);
    CreatePersistentManager();
    // The clock starts after the manager exists and stops before the unload, so neither is part of
    // the result.
    const Clock::time_point start = Clock::now();
    const size_t loaded = LoadLevelFileOnMainThread(path);
    const double elapsed = Seconds(Clock::now() - start);
    // SkipWithError does not leave the function. The unload below still runs, and the partial load
    // is cleared away too.
    if (loaded != size_t(objectCount))
        state.SkipWithError("the level did not open");
    UnloadEverything();
    return elapsed;
}

double LoadThroughPreloadThread(benchmark::State& state, int objectCount)
{
    const std::string path = LevelPath(objectCount);
    CreatePersistentManager();
    const Clock::time_point start = Clock::now();
    PreloadLevelOperation* operation = StartLevelLoadAsync(EngineString(path.c_str()), EngineString(), -1, kLoadLevelAdditive, false);
    // Blocks the main thread until the load has ended, so elapsed covers both the reading and the
    // integration.
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    const double elapsed = Seconds(Clock::now() - start);
    if (!operation->IsDone())
        state.SkipWithError("the load did not finish");
    // The operation is not touched after this call, so IsDone has to be asked before it.
    operation->Release();
    std::vector<int> loaded;
    FindAllObjectIdsOfClass(LevelItem::kClassID, &loaded, false);
    // A finished operation does not prove that the objects arrived, so the live LevelItem objects
    // are counted as well.
    if (loaded.size() != size_t(objectCount))
        state.SkipWithError("not every object was loaded");
    UnloadEverything();
    return elapsed;
}
} // namespace

static void BM_MainThreadLoad(benchmark::State& state)
{
    const int objectCount = int(state.range(0));
    // UseManualTime makes the library report the seconds handed over here, which keeps set-up and
    // unloading out of the figure.
    for (auto _ : state)
        state.SetIterationTime(LoadOnMainThread(state, objectCount));
    state.SetItemsProcessed(int64_t(state.iterations()) * objectCount);
}
BENCHMARK(BM_MainThreadLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Arg(kSmallLevel)->Iterations(30);
BENCHMARK(BM_MainThreadLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Arg(kLargeLevel)->Iterations(8);

static void BM_PreloadThreadLoad(benchmark::State& state)
{
    double preloadSeconds = 0;
    double mainSeconds = 0;
    double firstRatio = 0;
    const int objectCount = int(state.range(0));
    for (auto _ : state)
    {
        const double elapsed = LoadThroughPreloadThread(state, objectCount);
        state.SetIterationTime(elapsed);
        preloadSeconds += elapsed;
        // The main-thread load runs right after the preload one, so both see similar machine
        // conditions. Only the preload time went to SetIterationTime.
        const double mainElapsed = LoadOnMainThread(state, objectCount);
        mainSeconds += mainElapsed;
        // Zero means that no ratio has been taken yet, and the second test avoids a division by
        // zero.
        if (firstRatio == 0 && mainElapsed > 0)
            firstRatio = elapsed / mainElapsed;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * objectCount);
    // This is a ratio of sums, not a mean of ratios. With preload times of 30 and 10 ms against 10
    // and 10 ms, x_main is 40 / 20 = 2, while x_main_first is 30 / 10 = 3.
    state.counters["x_main"] = mainSeconds > 0 ? preloadSeconds / mainSeconds : 0;
    state.counters["x_main_first"] = firstRatio;
}
BENCHMARK(BM_PreloadThreadLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Arg(kSmallLevel)->Iterations(30);
BENCHMARK(BM_PreloadThreadLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Arg(kLargeLevel)->Iterations(8);

void BenchSetUp()
{
    Thread::SetCurrentThreadAsMain();
    // The class must be registered and the tables built before WriteLevel, which creates its
    // scratch object by class id.
    LevelItem::RegisterClass();
    BuildClassTables();
    // mkdtemp overwrites the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/kyrel-bench-preload-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        abort();
    s_Folder = folder;
    WriteLevel(kSmallLevel);
    WriteLevel(kLargeLevel);
}

void BenchTearDown()
{
    // The manager is stopped before it is released, and the level files are deleted only after
    // that.
    StopPreloadManager();
    ReleasePreloadManager();
    if (!s_Folder.empty())
        DeleteFileOrDirectory(s_Folder);
}
