// A big level started through the player, whole process, against the engine's loader in process.
// kyrel-mkdata writes two data folders into a temporary folder: one whose first level holds
// 100,000 objects (50,000 game objects "Item <n>" with a Transform each) and one whose first level
// is empty. kyrel-player runs on each (-api none, one frame) as a child process; its CPU time (user
// and system, every thread, from wait4) is the start's. This process starts the player's host on
// the empty folder and loads a level of the same objects itself, as a level is loaded on the main
// thread (LoadFileCompletely, ExtractAwakeQueue, PlayerLoadLevelAdditive), timed by the process's
// CPU clock.
//
//   BM_PlayerLevelStart  per iteration: the player on the empty level, the player on the big
//                        level, the two again on plain pages, then the in-process load (a
//                        fresh copy of the level's file, copied untimed, its objects
//                        destroyed untimed after). The iteration's
//                        time is the big level's start minus the empty level's. Counters:
//                        empty_ms, big_ms (the two starts' CPU), start_ms (their difference),
//                        start_sys_ms (the part of it the kernel took: mostly first touches
//                        of fresh memory, which a load in a warm process does not pay),
//                        load_ms (the in-process load's CPU), load_wall_ms (its wall time),
//                        unload_ms (the untimed destruction of its objects after it, CPU:
//                        the player destroys the same objects at exit),
//                        x_load = start_ms / load_ms over the same iterations;
//                        start_small_pages_ms and x_load_small_pages the same with the
//                        player's heap kept on plain pages (KYREL_SMALL_HEAP_PAGES=1), both
//                        starts run in each iteration too.
//
// Goal: x_load at most 1.5.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "Classes/HostState.h"
#include "Classes/KyrelAppController.h"
#include "Classes/KyrelView.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Player/PlayerPaths.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Startup/CommandLine.h"
#include "Runtime/Transform/Transform.h"
#include "bench/support/BenchPlayerHost.h"
#include "bench/support/BenchLevels.h"
#include "bench/support/BenchMain.h"
#include "platform/ios/PlayerPrefs.h"
#include "substitutes/uikit/ApplicationInfo.h"
#include "substitutes/uikit/RunLoop.h"
#include "substitutes/uikit/UIApplication.h"
#include "tools/lib/SerializedFileWriter.h"

extern char** environ;

namespace
{
const int kLevelObjects = 100000;
const int kLevelGameObjects = kLevelObjects / 2;

std::string s_Folder;
std::string s_LevelBytes;
int s_LevelCopies = 0;
bool s_PlayerStarted = false;

double TimevalSeconds(const timeval& value)
{
    return double(value.tv_sec) + double(value.tv_usec) * 1e-6;
}

double ProcessCpuSeconds()
{
    timespec now = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

bool RunCommand(const std::string& command)
{
    return system(command.c_str()) == 0;
}

// The data folder of kyrel-mkdata with a first level of `objects` plain objects, at
// <folder>/<name>/Data (where the player finds its built-in resources).
bool WriteDataFolder(const std::string& name, int objects)
{
    const std::string data = s_Folder + "/" + name + "/Data";
    return RunCommand(std::string("'") + KYREL_BENCH_MKDATA + "' '" + data + "' --level-objects " + std::to_string(objects) + " > '" +
                      s_Folder + "/mkdata-" + name + ".log' 2>&1");
}

// The CPU a kyrel-player run took, all its threads.
struct StartTimes
{
    double user = -1;
    double system = -1;
    double Total() const { return user + system; }
};

// kyrel-player on <folder>/<name>/Data for one frame; negative times when it failed. With
// smallPages its heap stays on plain pages (KYREL_SMALL_HEAP_PAGES=1).
StartTimes PlayerStartCpuSeconds(const std::string& name, bool smallPages)
{
    const std::string data = s_Folder + "/" + name + "/Data";
    const std::string documents = s_Folder + "/" + name + "/Documents";
    const std::string caches = s_Folder + "/" + name + "/Caches";
    const std::vector<std::string> arguments = {KYREL_BENCH_PLAYER, "-data",  data, "-documents", documents, "-caches",
                                                caches,             "-api",   "none", "-frames",  "1"};
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> environment;
    std::string smallPagesSetting = "KYREL_SMALL_HEAP_PAGES=1";
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        if (strncmp(*entry, "KYREL_SMALL_HEAP_PAGES=", 23) != 0)
            environment.push_back(*entry);
    }
    if (smallPages)
        environment.push_back(smallPagesSetting.data());
    environment.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, KYREL_BENCH_PLAYER, &actions, nullptr, argv.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    StartTimes times;
    if (spawned != 0)
        return times;
    int status = 0;
    rusage usage = {};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return times;
    times.user = TimevalSeconds(usage.ru_utime);
    times.system = TimevalSeconds(usage.ru_stime);
    return times;
}

// The player's host started in this process on the empty level, as kyrel-player starts it.
bool StartPlayer()
{
    PrepareHostLaunch();
    const char* const commandLine[] = {"bench_playerstart", "-api", "none"};
    SetCommandLine(3, commandLine);
    HostOptions& options = GetHostOptions();
    options.api = "none";
    const PlayerPaths paths = ResolvePlayerPaths(s_Folder + "/empty/Data", s_Folder + "/Documents", s_Folder + "/Caches", "");
    return LaunchBenchPlayerHost(paths);
}

// The level's bytes, the same objects as the big data folder's first level: game objects
// "Item <n>" with a Transform each.
bool WriteLevel()
{
    return WritePlainObjectsLevel(s_Folder + "/level-written", kLevelGameObjects, &s_LevelBytes);
}

// Destroys the loaded level (the game objects read from files: the host's own are made at run
// time); false when it was not the whole level.
bool UnloadLevel()
{
    std::vector<int> ids;
    FindAllObjectIdsOfClass(GameObject::kClassID, &ids, false);
    std::vector<GameObject*> roots;
    for (int id : ids)
    {
        GameObject* gameObject = id > 0 ? dynamic_cast<GameObject*>(FindObjectById(id)) : nullptr;
        Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        if (gameObject != nullptr && (transform == nullptr || transform->GetParent() == nullptr))
            roots.push_back(gameObject);
    }
    // One batch, as the player's shut-down destroys them.
    BatchDestructionScope batch;
    for (GameObject* root : roots)
        DestroyGameObjectHierarchy(*root);
    return roots.size() == size_t(kLevelGameObjects);
}

struct LoadTimes
{
    double cpu = 0;
    double wall = 0;
    // The destruction of the loaded objects after it, which the player does at exit.
    double unloadCpu = 0;
};

LoadTimes LoadLevelInProcess(benchmark::State& state)
{
    const std::string path = s_Folder + "/level-" + std::to_string(s_LevelCopies++);
    {
        std::ofstream file(path, std::ios::binary);
        file.write(s_LevelBytes.data(), std::streamsize(s_LevelBytes.size()));
    }
    LoadTimes times;
    const double cpuStart = ProcessCpuSeconds();
    const std::chrono::steady_clock::time_point wallStart = std::chrono::steady_clock::now();
    LoadLevelFileOnMainThread(path);
    times.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    times.cpu = ProcessCpuSeconds() - cpuStart;
    const double unloadStart = ProcessCpuSeconds();
    if (!UnloadLevel())
        state.SkipWithError("the in-process load did not make the whole level");
    times.unloadCpu = ProcessCpuSeconds() - unloadStart;
    DeleteFileOrDirectory(path);
    return times;
}

void BM_PlayerLevelStart(benchmark::State& state)
{
    double emptySeconds = 0, bigSeconds = 0, systemSeconds = 0, loadSeconds = 0, loadWallSeconds = 0, unloadSeconds = 0;
    double smallEmptySeconds = 0, smallBigSeconds = 0;
    for (auto _ : state)
    {
        const StartTimes emptyTimes = PlayerStartCpuSeconds("empty", false);
        const StartTimes bigTimes = PlayerStartCpuSeconds("big", false);
        const StartTimes smallEmptyTimes = PlayerStartCpuSeconds("empty", true);
        const StartTimes smallBigTimes = PlayerStartCpuSeconds("big", true);
        const double empty = emptyTimes.Total(), big = bigTimes.Total();
        if (emptyTimes.user < 0 || bigTimes.user < 0 || smallEmptyTimes.user < 0 || smallBigTimes.user < 0)
        {
            state.SkipWithError("kyrel-player failed");
            return;
        }
        const LoadTimes load = LoadLevelInProcess(state);
        state.SetIterationTime(big - empty > 0 ? big - empty : 1e-9);
        emptySeconds += empty;
        bigSeconds += big;
        systemSeconds += bigTimes.system - emptyTimes.system;
        loadSeconds += load.cpu;
        loadWallSeconds += load.wall;
        unloadSeconds += load.unloadCpu;
        smallEmptySeconds += smallEmptyTimes.Total();
        smallBigSeconds += smallBigTimes.Total();
    }
    const double iterations = double(state.iterations());
    state.counters["empty_ms"] = emptySeconds / iterations * 1e3;
    state.counters["big_ms"] = bigSeconds / iterations * 1e3;
    state.counters["start_ms"] = (bigSeconds - emptySeconds) / iterations * 1e3;
    state.counters["start_sys_ms"] = systemSeconds / iterations * 1e3;
    state.counters["load_ms"] = loadSeconds / iterations * 1e3;
    state.counters["load_wall_ms"] = loadWallSeconds / iterations * 1e3;
    state.counters["unload_ms"] = unloadSeconds / iterations * 1e3;
    state.counters["x_load"] = loadSeconds > 0 ? (bigSeconds - emptySeconds) / loadSeconds : 0;
    state.counters["start_small_pages_ms"] = (smallBigSeconds - smallEmptySeconds) / iterations * 1e3;
    state.counters["x_load_small_pages"] = loadSeconds > 0 ? (smallBigSeconds - smallEmptySeconds) / loadSeconds : 0;
}
BENCHMARK(BM_PlayerLevelStart)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);

[[noreturn]] void FailSetUp(const char* what)
{
    fprintf(stderr, "bench_playerstart: %s (%s)\n", what, s_Folder.c_str());
    exit(1);
}
} // namespace

void BenchSetUp()
{
    char folder[] = "/tmp/kyrel-bench-playerstart-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        abort();
    s_Folder = folder;
    // On a failure the folder stays, with kyrel-mkdata's logs in it.
    if (!WriteDataFolder("empty", 0) || !WriteDataFolder("big", kLevelObjects))
        FailSetUp("kyrel-mkdata failed");
    if (!StartPlayer())
        FailSetUp("the player did not start in process");
    s_PlayerStarted = true;
    if (!WriteLevel())
        FailSetUp("the level could not be written");
}

void BenchTearDown()
{
    if (s_PlayerStarted)
    {
        ApplicationTerminate();
        ApplicationRelease();
    }
    if (!s_Folder.empty())
        DeleteFileOrDirectory(s_Folder);
}
