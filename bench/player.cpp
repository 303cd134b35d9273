// The player as users run it: real frames of the player's host (display link, run loop, the
// engine's PlayerLoop, present) on a data folder this program writes with kyrel-mkdata into a
// temporary folder, and the engine's loaders on a level it writes itself. The player starts once
// per process and on one rendering API, so each group below runs in a child process of its own
// (this program run again with KYREL_BENCH_PLAYER_GROUP set; the command line is passed on,
// --benchmark_out=<file> becoming <file>.<group>).
// Every ratio is taken inside one child: both of its sides in the same iterations.
//
// gles3 (-api gles3, 640 x 480, Mesa's headless OpenGL ES 3):
//   BM_DemoSceneFrame        one display-link frame of the bundled demo scene (the quad, the lit
//                            cube with its shadow, the skinned arm, the sprite, the line, the
//                            halo, the skybox). No goal of its own: the frame users see.
//                            Counter shadowTableRefreshes: times the directional light's kept
//                            caster draws were thrown away during the run (0 for an unchanged
//                            scene).
// none (-api none, the null device):
//   BM_ScriptedMoversFrame   the level's "Mover" and 9,999 copies of it: 10,000 game objects,
//                            each moved every frame by the sample script SampleMover (read the
//                            position, add a step, write it back); the demo scene's other
//                            objects are removed. One display-link frame per iteration; the
//                            same iteration also moves the same 10,000 transforms by a plain
//                            C++ loop through the native Transform API (GetPosition, add,
//                            SetPosition), timed apart. Counter x_native = frame time / loop
//                            time. Goal: x_native at most 2. The movers run some frames
//                            first, until their scripts reach their steady state.
//   BM_PlainObjectsFrame     an empty scene (every game object of the level removed): its
//                            frame is measured first (median of 200, empty_us); then 10,000
//                            plain game objects (a Transform each) are added and each iteration
//                            moves them all by the native loop (moves_us, timed apart) and runs
//                            one frame (the timed figure). Counter x_empty = frame /
//                            (empty_us + moves_us). Goal: x_empty at most 1.2. Before the
//                            moves, the frame with the objects at rest (median of 200,
//                            resting_us): counter x_resting = resting_us / empty_us, what
//                            10,000 objects that do not change add to a frame.
// paced (-api none): frames as kyrel-player runs them, on the real clock, each after the
// host's sleep to its tick (the display link at the data's 30 frames a second); the CPU time
// of the whole process (every thread: the mixer, the job workers, the collector's) per frame.
//   BM_PacedEmptyFrame       the empty scene's frame, in blocks of kPacedBlockFrames interleaved
//                            with blocks of a bare PlayerLoop (every hook of the frame's table
//                            empty and no audio module: time, the behaviour passes over their
//                            lists, memory maintenance) paced the same way, one sleep to each
//                            tick. Counters cpu_us (the player's frame), bare_cpu_us, x_bare =
//                            cpu_us / bare_cpu_us, main_us and bare_main_us (the main thread's
//                            share). Goals: cpu_us at most 30, x_bare at most 2. A third block
//                            only sleeps to the ticks: sleep_cpu_us, what a sleep and its
//                            wake-up cost, and x_bare_work, the ratio of the two frames
//                            without it.
//   BM_PacedRestingFrame     blocks of the empty scene's frames interleaved with blocks in which
//                            10,000 plain game objects (a Transform each) rest in it (made and
//                            destroyed untimed between blocks). Counters empty_cpu_us,
//                            resting_cpu_us, x_empty = resting_cpu_us / empty_cpu_us. Goal:
//                            x_empty at most 1.2.
// load (-api none):
//   BM_MainThreadLevelLoad   a level of 100,000 objects (50,000 game objects with a Transform
//                            each) read, awoken and integrated on the main thread
//                            (LoadFileCompletely, ExtractAwakeQueue, PlayerLoadLevelAdditive)
//   BM_PreloadLevelLoad      the same level through the preload thread (StartLevelLoadAsync,
//                            then WaitForAllAsyncOperationsToComplete, as the player loads its
//                            levels); each iteration also loads it on the main thread, so
//                            counter x_main = preload time / main-thread time is taken in the
//                            same iterations; x_main_first the same for the first iteration
//                            alone (the loading thread's first load of the process). Goal:
//                            x_main and x_main_first at most 1.3.
//   Each load reads a fresh copy of the level's file (copied untimed), and the loaded game
//   objects are destroyed untimed after it.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <time.h>
#include "Classes/HostPacing.h"
#include "Classes/HostState.h"
#include "Classes/KyrelAppController.h"
#include "Classes/KyrelView.h"
#include "Runtime/Audio/Interface/AudioInterface.h"
#include "Runtime/BaseClasses/AwakeFromLoadQueue.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/CloneObject.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Player/Interface/PlayerLoopHooks.h"
#include "Runtime/Player/LoadLevel.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerPaths.h"
#include "Runtime/Player/PreloadManager.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/ShadowCasterTable.h"
#include "Runtime/Startup/CommandLine.h"
#include "Runtime/Transform/Transform.h"
#include "bench/support/BenchPlayerHost.h"
#include "bench/support/BenchLevels.h"
#include "bench/support/BenchMain.h"
#include "bench/support/BenchObjects.h"
#include "platform/ios/PlayerPrefs.h"
#include "substitutes/uikit/ApplicationInfo.h"
#include "substitutes/uikit/RunLoop.h"
#include "substitutes/uikit/UIApplication.h"
#include "substitutes/uikit/UIView.h"
#include "tools/lib/SerializedFileWriter.h"

extern char** environ;

namespace
{
typedef std::chrono::steady_clock PlayerBenchClock;
const char* const kGroupVariable = "KYREL_BENCH_PLAYER_GROUP";
const char* const kFolderVariable = "KYREL_BENCH_PLAYER_FOLDER";
const int kMoverCount = 10000;
const int kPlainCount = 10000;
const int kMoverWarmFrames = 24;
const int kLevelGameObjects = 50000; // with a Transform each: 100,000 objects

std::string s_Group;
std::string s_Folder;
bool s_PlayerStarted = false;

double SecondsSince(PlayerBenchClock::time_point start)
{
    return std::chrono::duration<double>(PlayerBenchClock::now() - start).count();
}

// ---- The parent: data, then one child per group ----------------------------------------------


int RunChild(const std::vector<std::string>& arguments, const std::string& group)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        environment.push_back(*entry);
    environment.push_back(std::string(kGroupVariable) + "=" + group);
    environment.push_back(std::string(kFolderVariable) + "=" + s_Folder);
    // Each group writes a result file of its own: "--benchmark_out=<file>" becomes
    // "<file>.<group>".
    std::vector<std::string> groupArguments = arguments;
    for (std::string& argument : groupArguments)
        if (argument.rfind("--benchmark_out=", 0) == 0)
            argument += "." + group;
    printf("---- bench_player group %s\n", group.c_str());
    return BenchRunSelf(groupArguments, environment);
}

[[noreturn]] void RunGroupsAndExit()
{
    char folder[] = "/tmp/kyrel-bench-player-XXXXXX";
    if (mkdtemp(folder) == nullptr)
    {
        fprintf(stderr, "bench_player: cannot make a temporary folder\n");
        exit(1);
    }
    s_Folder = folder;
    // The data folder is named Data: the built-in resources file then lies where the player
    // looks for it (<application folder>/Data).
    const std::string command = std::string("'") + KYREL_BENCH_MKDATA + "' '" + s_Folder + "/App/Data' > '" + s_Folder + "/mkdata.log' 2>&1";
    int status = system(command.c_str()) == 0 ? 0 : 1;
    if (status != 0)
        fprintf(stderr, "bench_player: kyrel-mkdata failed (%s/mkdata.log)\n", s_Folder.c_str());
    const std::vector<std::string> arguments = BenchOwnArguments();
    for (const char* group : {"gles3", "none", "paced", "load"})
        if (status == 0)
            status = RunChild(arguments, group);
    DeleteFileOrDirectory(s_Folder);
    fflush(stdout);
    exit(status);
}

// ---- A child: the player started as kyrel-player starts it --------------------------------------

bool StartPlayer(const char* api)
{
    PrepareHostLaunch();
    const char* const commandLine[] = {"bench_player", "-api", api};
    SetCommandLine(3, commandLine);
    HostOptions& options = GetHostOptions();
    options.api = api;
    const PlayerPaths paths = ResolvePlayerPaths(s_Folder + "/App/Data", s_Folder + "/Documents-" + s_Group, s_Folder + "/Caches-" + s_Group, "");
    return LaunchBenchPlayerHost(paths);
}

// Refreshes of the screen, each followed by the run loop's blocks, until one presented a frame:
// the frame as the player runs it (the display link skips refreshes below 60 frames a second).
void RunPlayerFrame()
{
    RunLoop& loop = RunLoop::Main();
    const int presented = KyrelAppController::Get()->presentedFrames;
    for (int refresh = 0; refresh < 8 && KyrelAppController::Get()->presentedFrames == presented; refresh++)
    {
        loop.Refresh();
        loop.RunPending();
    }
}

int PresentedFrames()
{
    return KyrelAppController::Get()->presentedFrames;
}

// Game objects without a parent.
std::vector<GameObject*> RootGameObjects()
{
    std::vector<int> ids;
    FindAllObjectIdsOfClass(GameObject::kClassID, &ids, false);
    std::vector<GameObject*> roots;
    for (int id : ids)
    {
        GameObject* gameObject = dynamic_cast<GameObject*>(FindObjectById(id));
        if (gameObject == nullptr)
            continue;
        Transform* transform = gameObject->GetTransform();
        if (transform == nullptr || transform->GetParent() == nullptr)
            roots.push_back(gameObject);
    }
    return roots;
}

void DestroyRootsExcept(const GameObject* kept)
{
    for (GameObject* root : RootGameObjects())
        if (root != kept)
            DestroyGameObjectHierarchy(*root);
}

// The native side of the movers' ratio: what the sample script does, without the script.
void MoveTransforms(const std::vector<Transform*>& transforms, const Vector3f& step)
{
    for (Transform* transform : transforms)
        transform->SetPosition(transform->GetPosition() + step);
}

// ---- gles3 -----------------------------------------------------------------------------------------

void BM_DemoSceneFrame(benchmark::State& state)
{
    RendererScene* scene = GetRendererScenePtr();
    const uint64_t refreshesBefore = scene != nullptr ? scene->GetShadowCasterTable().GetRefreshCount() : 0;
    const int presentedBefore = PresentedFrames();
    for (auto _ : state)
        RunPlayerFrame();
    const uint64_t refreshesAfter = scene != nullptr ? scene->GetShadowCasterTable().GetRefreshCount() : 0;
    state.counters["presented"] = benchmark::Counter(double(PresentedFrames() - presentedBefore) / double(state.iterations()));
    state.counters["shadowTableRefreshes"] = double(refreshesAfter - refreshesBefore);
}

// ---- none ------------------------------------------------------------------------------------------

std::vector<Transform*> s_Movers;

bool MakeMovers()
{
    Transform* mover = Transform::FindByRootPath("Mover");
    if (mover == nullptr)
        return false;
    GameObject& original = *mover->GetGameObject();
    DestroyRootsExcept(&original);
    s_Movers.push_back(mover);
    for (int i = 1; i < kMoverCount; i++)
    {
        const Vector3f position(float(i % 100), 0.0f, float(i / 100));
        GameObject* copy = dynamic_cast<GameObject*>(InstantiateObject(original, position, Quaternionf::identity));
        if (copy == nullptr)
            return false;
        s_Movers.push_back(copy->GetTransform());
    }
    // The copies' first frames are not what is measured: Awake and Start, and the frames in
    // which each script's list of visited positions still grows (it keeps the last 16 in the
    // bundled data), allocating on the collected heap.
    for (int frame = 0; frame < kMoverWarmFrames; frame++)
        RunPlayerFrame();
    return true;
}

void BM_ScriptedMoversFrame(benchmark::State& state)
{
    if (s_Movers.size() != size_t(kMoverCount))
    {
        state.SkipWithError("the movers could not be made");
        return;
    }
    const Vector3f step(0.5f, 0.0f, 0.25f);
    double frameSeconds = 0, loopSeconds = 0;
    const int presentedBefore = PresentedFrames();
    const float startX = s_Movers.back()->GetPosition().x;
    for (auto _ : state)
    {
        PlayerBenchClock::time_point start = PlayerBenchClock::now();
        RunPlayerFrame();
        const double frame = SecondsSince(start);
        start = PlayerBenchClock::now();
        MoveTransforms(s_Movers, step);
        loopSeconds += SecondsSince(start);
        frameSeconds += frame;
        state.SetIterationTime(frame);
    }
    const double iterations = double(state.iterations());
    // The script adds at least its own step of 0.5 a frame, the loop another.
    if (s_Movers.back()->GetPosition().x - startX < 0.9f * float(iterations))
        state.SkipWithError("the scripts did not move their objects");
    state.counters["presented"] = double(PresentedFrames() - presentedBefore) / iterations;
    state.counters["native_us"] = loopSeconds / iterations * 1e6;
    state.counters["x_native"] = loopSeconds > 0 ? frameSeconds / loopSeconds : 0;
}

double MedianFrameSeconds()
{
    std::vector<double> frames;
    for (int i = 0; i < 200; i++)
    {
        const PlayerBenchClock::time_point start = PlayerBenchClock::now();
        RunPlayerFrame();
        frames.push_back(SecondsSince(start));
    }
    std::nth_element(frames.begin(), frames.begin() + frames.size() / 2, frames.end());
    return frames[frames.size() / 2];
}

void BM_PlainObjectsFrame(benchmark::State& state)
{
    // The movers' group ran first: the scene is emptied here.
    DestroyRootsExcept(nullptr);
    s_Movers.clear();
    RunPlayerFrame();
    const double emptySeconds = MedianFrameSeconds();
    std::vector<GameObject*> plain;
    std::vector<Transform*> transforms;
    for (int i = 0; i < kPlainCount; i++)
    {
        GameObject& gameObject = MakeBenchGameObject(Vector3f(float(i % 100), 0.0f, float(i / 100)));
        plain.push_back(&gameObject);
        transforms.push_back(gameObject.GetTransform());
    }
    RunPlayerFrame();
    const double restingSeconds = MedianFrameSeconds();
    const Vector3f step(0.0f, 0.0f, 0.125f);
    double frameSeconds = 0, moveSeconds = 0;
    for (auto _ : state)
    {
        PlayerBenchClock::time_point start = PlayerBenchClock::now();
        MoveTransforms(transforms, step);
        moveSeconds += SecondsSince(start);
        start = PlayerBenchClock::now();
        RunPlayerFrame();
        const double frame = SecondsSince(start);
        frameSeconds += frame;
        state.SetIterationTime(frame);
    }
    for (GameObject* gameObject : plain)
        DestroyGameObjectHierarchy(*gameObject);
    RunPlayerFrame();
    const double iterations = double(state.iterations());
    state.counters["empty_us"] = emptySeconds * 1e6;
    state.counters["moves_us"] = moveSeconds / iterations * 1e6;
    state.counters["x_empty"] = frameSeconds / iterations / (emptySeconds + moveSeconds / iterations);
    state.counters["resting_us"] = restingSeconds * 1e6;
    state.counters["x_resting"] = restingSeconds / emptySeconds;
}

// ---- paced -----------------------------------------------------------------------------------------

const int kPacedBlockFrames = 10;
const double kPacedTickSeconds = 1.0 / 30.0;

double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

struct CpuSpent
{
    double process = 0, thread = 0;
    int frames = 0;
};

// The host's turns, as kyrel-player's driver makes them (its pacer between them), until one
// presented a frame.
HostRefreshPacer& Pacer()
{
    static HostRefreshPacer pacer(RunLoop::Main());
    return pacer;
}

void PacedPlayerFrame()
{
    RunLoop& loop = RunLoop::Main();
    const int presented = PresentedFrames();
    for (int turn = 0; turn < 16 && PresentedFrames() == presented; turn++)
    {
        loop.RunPending();
        if (PresentedFrames() != presented)
            break;
        Pacer().Pace();
    }
}

// A block of the player's frames; the first one takes up the pacing again and is not counted.
void PacedPlayerBlock(CpuSpent& spent)
{
    Pacer().Restart();
    PacedPlayerFrame();
    const double process = ProcessCpuSeconds(), thread = ThreadCpuSeconds();
    for (int frame = 0; frame < kPacedBlockFrames; frame++)
        PacedPlayerFrame();
    spent.process += ProcessCpuSeconds() - process;
    spent.thread += ThreadCpuSeconds() - thread;
    spent.frames += kPacedBlockFrames;
}

// The same number of PlayerLoop calls with no module work, one sleep to each tick; with
// withLoop false, the sleeps alone.
void PacedBareBlock(CpuSpent& spent, bool withLoop = true)
{
    const PlayerLoopHooks hooks = GetPlayerLoopHooks();
    IAudio* audio = GetAudioInterface();
    GetPlayerLoopHooks() = PlayerLoopHooks();
    SetAudioInterface(nullptr);
    PlayerBenchClock::time_point next = PlayerBenchClock::now();
    const PlayerBenchClock::duration tick = std::chrono::duration_cast<PlayerBenchClock::duration>(std::chrono::duration<double>(kPacedTickSeconds));
    PlayerLoop();
    const double process = ProcessCpuSeconds(), thread = ThreadCpuSeconds();
    for (int frame = 0; frame < kPacedBlockFrames; frame++)
    {
        next += tick;
        std::this_thread::sleep_until(next);
        if (withLoop)
            PlayerLoop();
    }
    spent.process += ProcessCpuSeconds() - process;
    spent.thread += ThreadCpuSeconds() - thread;
    spent.frames += kPacedBlockFrames;
    SetAudioInterface(audio);
    GetPlayerLoopHooks() = hooks;
}

void BM_PacedEmptyFrame(benchmark::State& state)
{
    CpuSpent player, bare, sleeps;
    const int presentedBefore = PresentedFrames();
    for (auto _ : state)
    {
        const double before = player.process;
        PacedBareBlock(bare);
        PacedPlayerBlock(player);
        PacedBareBlock(sleeps, false);
        state.SetIterationTime((player.process - before) / kPacedBlockFrames);
    }
    const double iterations = double(state.iterations());
    state.counters["presented"] = double(PresentedFrames() - presentedBefore) / (iterations * (kPacedBlockFrames + 1));
    state.counters["cpu_us"] = player.process / player.frames * 1e6;
    state.counters["main_us"] = player.thread / player.frames * 1e6;
    state.counters["bare_cpu_us"] = bare.process / bare.frames * 1e6;
    state.counters["bare_main_us"] = bare.thread / bare.frames * 1e6;
    state.counters["x_bare"] = bare.process > 0 ? (player.process / player.frames) / (bare.process / bare.frames) : 0;
    // What the sleep itself costs, and the ratio of the two frames' work without it.
    const double sleep = sleeps.process / sleeps.frames;
    state.counters["sleep_cpu_us"] = sleep * 1e6;
    const double bareWork = bare.process / bare.frames - sleep;
    state.counters["x_bare_work"] = bareWork > 0 ? (player.process / player.frames - sleep) / bareWork : 0;
}

void BM_PacedRestingFrame(benchmark::State& state)
{
    CpuSpent empty, resting;
    for (auto _ : state)
    {
        PacedPlayerBlock(empty);
        std::vector<GameObject*> plain;
        for (int i = 0; i < kPlainCount; i++)
            plain.push_back(&MakeBenchGameObject(Vector3f(float(i % 100), 0.0f, float(i / 100))));
        const double before = resting.process;
        PacedPlayerBlock(resting);
        state.SetIterationTime((resting.process - before) / kPacedBlockFrames);
        for (GameObject* gameObject : plain)
            DestroyGameObjectHierarchy(*gameObject);
    }
    state.counters["empty_cpu_us"] = empty.process / empty.frames * 1e6;
    state.counters["resting_cpu_us"] = resting.process / resting.frames * 1e6;
    state.counters["x_empty"] = empty.process > 0 ? (resting.process / resting.frames) / (empty.process / empty.frames) : 0;
}

// ---- load ------------------------------------------------------------------------------------------

std::string s_LevelBytes;
int s_LevelCopies = 0;

// The level's bytes: game objects "Item <n>" at path IDs 2n + 1, their Transforms at 2n + 2.
bool WriteLevel()
{
    return WritePlainObjectsLevel(s_Folder + "/level-written", kLevelGameObjects, &s_LevelBytes);
}

// A fresh file of the level: nothing of an earlier load is cached for it.
std::string FreshLevelCopy()
{
    const std::string path = s_Folder + "/level-" + s_Group + "-" + std::to_string(s_LevelCopies++);
    std::ofstream file(path, std::ios::binary);
    file.write(s_LevelBytes.data(), std::streamsize(s_LevelBytes.size()));
    return path;
}

// Destroys what the load made; false when it was not the whole level.
bool UnloadLevel()
{
    const std::vector<GameObject*> roots = RootGameObjects();
    for (GameObject* root : roots)
        DestroyGameObjectHierarchy(*root);
    return roots.size() == size_t(kLevelGameObjects);
}

double LoadLevelOnMainThread(benchmark::State& state)
{
    const std::string path = FreshLevelCopy();
    const PlayerBenchClock::time_point start = PlayerBenchClock::now();
    LoadLevelFileOnMainThread(path);
    const double elapsed = SecondsSince(start);
    if (!UnloadLevel())
        state.SkipWithError("the main-thread load did not make the whole level");
    DeleteFileOrDirectory(path);
    return elapsed;
}

double LoadLevelThroughPreloadThread(benchmark::State& state)
{
    const std::string path = FreshLevelCopy();
    const PlayerBenchClock::time_point start = PlayerBenchClock::now();
    PreloadLevelOperation* operation = StartLevelLoadAsync(EngineString(path.c_str()), EngineString(), -1, kLoadLevelAdditive, false);
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    const double elapsed = SecondsSince(start);
    if (!operation->IsDone())
        state.SkipWithError("the preload did not finish");
    operation->Release();
    if (!UnloadLevel())
        state.SkipWithError("the preload did not make the whole level");
    DeleteFileOrDirectory(path);
    return elapsed;
}

void BM_MainThreadLevelLoad(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(LoadLevelOnMainThread(state));
    state.SetItemsProcessed(int64_t(state.iterations()) * 2 * kLevelGameObjects);
}

void BM_PreloadLevelLoad(benchmark::State& state)
{
    double preloadSeconds = 0, mainSeconds = 0, firstRatio = 0;
    for (auto _ : state)
    {
        const double elapsed = LoadLevelThroughPreloadThread(state);
        state.SetIterationTime(elapsed);
        preloadSeconds += elapsed;
        const double main = LoadLevelOnMainThread(state);
        mainSeconds += main;
        if (firstRatio == 0 && main > 0)
            firstRatio = elapsed / main;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 2 * kLevelGameObjects);
    state.counters["main_ms"] = mainSeconds / double(state.iterations()) * 1e3;
    state.counters["x_main"] = mainSeconds > 0 ? preloadSeconds / mainSeconds : 0;
    state.counters["x_main_first"] = firstRatio;
}

[[noreturn]] void FailGroup(const char* what)
{
    fprintf(stderr, "bench_player (%s): %s\n", s_Group.c_str(), what);
    fflush(stdout);
    _exit(1);
}
} // namespace

void BenchSetUp()
{
    const char* group = getenv(kGroupVariable);
    const char* folder = getenv(kFolderVariable);
    if (group == nullptr || folder == nullptr)
        RunGroupsAndExit();
    s_Group = group;
    s_Folder = folder;
    if (s_Group == "gles3")
    {
        if (!StartPlayer("gles3"))
            FailGroup("the player did not start on OpenGL ES 3");
        s_PlayerStarted = true;
        // The first frames compile the scene's programs and make the shadow map.
        for (int frame = 0; frame < 5; frame++)
            RunPlayerFrame();
        benchmark::RegisterBenchmark("BM_DemoSceneFrame", BM_DemoSceneFrame)->Unit(benchmark::kMicrosecond);
    }
    else if (s_Group == "none")
    {
        if (!StartPlayer("none"))
            FailGroup("the player did not start on the null device");
        s_PlayerStarted = true;
        if (!MakeMovers())
            FailGroup("the level has no Mover to copy");
        // Fixed counts: each run of the plain objects' benchmark measures the empty scene and
        // makes its objects again.
        benchmark::RegisterBenchmark("BM_ScriptedMoversFrame", BM_ScriptedMoversFrame)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(300);
        benchmark::RegisterBenchmark("BM_PlainObjectsFrame", BM_PlainObjectsFrame)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(300);
    }
    else if (s_Group == "paced")
    {
        if (!StartPlayer("none"))
            FailGroup("the player did not start on the null device");
        s_PlayerStarted = true;
        DestroyRootsExcept(nullptr);
        for (int frame = 0; frame < 5; frame++)
            RunPlayerFrame();
        benchmark::RegisterBenchmark("BM_PacedEmptyFrame", BM_PacedEmptyFrame)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(12);
        benchmark::RegisterBenchmark("BM_PacedRestingFrame", BM_PacedRestingFrame)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(8);
    }
    else if (s_Group == "load")
    {
        if (!StartPlayer("none"))
            FailGroup("the player did not start on the null device");
        s_PlayerStarted = true;
        DestroyRootsExcept(nullptr);
        RunPlayerFrame();
        if (!WriteLevel())
            FailGroup("the level could not be written");
        benchmark::RegisterBenchmark("BM_MainThreadLevelLoad", BM_MainThreadLevelLoad)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(5);
        benchmark::RegisterBenchmark("BM_PreloadLevelLoad", BM_PreloadLevelLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
    }
    else
        FailGroup("unknown group");
}

void BenchTearDown()
{
    if (!s_PlayerStarted)
        return;
    ApplicationTerminate();
    ApplicationRelease();
}
