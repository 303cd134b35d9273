// The room's HUD and controller, on the player started over the bundled data with the null
// device (without its first level), the game's prefabs made in memory and listed in the
// resource folder, the free-play save in a folder of the build's disk:
// - BM_BanishWithTenFires: UIMain.purganceAction on a ghost met for the first time and worth
//   100 points (10 fires, both of its saves) against two UserData.Save calls, in the same
//   iterations. Counter x_saves = banish / two saves. Goal: at most 1.5.
// - BM_FreePlayUpdate: the Update of Main and of UIMain in free play (labels, the one-second
//   cycle with its visit scan over 7 present ghosts, tilt, marks, movement, the level-up check)
//   against two empty script Updates, each called by name through the runtime. Counter x_empty.
//   Goal: at most 20.
// - BM_HeartRow: Main.updateSakuLifeImage with 10 hearts of life 6 (the old row gone) against
//   adding the 10 heart prefabs directly under the anchor, in the same iterations. Counter
//   x_direct. Goal: at most 1.5.
// - BM_GhostDictReload: UIDict.ghostDictReload of the 36 slots with every ghost met (the last
//   reload's 108 plates and models there to be removed: its number plate, name plate and model
//   under each slot) against instantiating the same 108 objects and parenting them under the
//   slots directly (the old ones removed untimed), in the same iterations. Counter x_direct
//   (the reload over the last one's objects, as every entry but the first runs it). Goal: at
//   most 1.5. Counter x_fresh: the first entry's reload, into empty slots, against the same.
//   After each timed part the delayed calls run untimed, as the frame after it runs them.
// - BM_RoomFrame: one display-link frame of the game's room in free play (the game's own data,
//   a copy of the free-play save, 640 x 480 on Mesa's headless OpenGL ES 3 with four rasteriser
//   threads unless LP_NUM_THREADS says otherwise, a fixed step of 1/30 s), in a child process of
//   its own (the player starts once per process; the benchmarks above run on the null device).
//   The timed figure is the main thread's processor time (main_cpu_us; goal: at most 1000 at
//   640 x 480); frame_us is the wall time, other_cpu_us the processor time of every other thread
//   (Mesa's rasterisers, the job workers). Counter pixel_writes: fragments that passed their
//   tests and were written, per screen pixel, in counted frames after the timed ones (goal: at
//   most 2.5). Each draw of a counted frame runs with the stencil test set to count (always
//   pass, increment where the fragment is written); the stencil is zeroed at the frame's start,
//   kept through the cameras' clears and read back at the present. A fragment the depth test
//   rejects, or a shader discards, is not counted: the rasteriser skips shading it too, so the
//   figure is what is shaded. clears: pixels the frame's colour clears cover, per screen pixel
//   (a clear is a fill, not shading). KYREL_BENCH_ROOM_DRAWS=1 prints each counted draw's
//   pixels (with its program, vertex count, depth test and blending) to the standard error;
//   KYREL_BENCH_ROOM_DATA=<folder> runs another build of the game's data (to compare two),
//   KYREL_BENCH_ROOM_SCREEN=<width>x<height> another screen.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>
#include "Classes/HostState.h"
#include "Classes/KyrelAppController.h"
#include "Classes/KyrelView.h"
#include "Runtime/GfxDevice/GLES/GLESFunctions.h"
#include "Runtime/Player/PlayerPaths.h"
#include "Runtime/Startup/CommandLine.h"
#include "Runtime/Transform/Transform.h"
#include "platform/ios/PlayerPrefs.h"
#include "substitutes/uikit/ApplicationInfo.h"
#include "substitutes/uikit/RunLoop.h"
#include "substitutes/uikit/UIApplication.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Player/DelayedCallManager.h"
#include "Runtime/Player/PlayerHost.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Settings/ResourceManager.h"
#include "bench/support/BenchPlayerHost.h"
#include "bench/support/BenchMain.h"
#include "game/Fire.h"
#include "game/GameNames.h"
#include "game/Ghost.h"
#include "game/InRoomGhost.h"
#include "game/JsonRecords.h"
#include "game/Main.h"
#include "game/RoomHooks.h"
#include "game/SaveFixtures.h"
#include "game/SoundManager.h"
#include "game/UIDict.h"
#include "game/UIMain.h"
#include "game/UserData.h"
#include "platform/ios/PlatformInfo.h"
#include "scripting/engine/Mesh.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/widgetkit/WidgetKit.h"
#include "talvex/TalvexContainers.h"
#include "talvex/TalvexRuntime.h"
#include "talvex/corlib/Dictionary.h"
#include "tools/lib/GameMasterTexts.h"

extern char** environ;

// The yardstick: a script whose Update does nothing.
struct BenchRoomIdle : KyrelEngine::TalvexBehaviour
{
    TALVEX_OBJECT(BenchRoomIdle);
};

namespace
{
void BenchRoomIdle_Update(BenchRoomIdle*) {}
} // namespace

TALVEX_CLASS(BenchRoomIdle, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "Bench", "BenchRoomIdle", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("Update", BenchRoomIdle_Update, kTalvexMethodPrivate);
}

namespace
{
namespace KE = KyrelEngine;

double g_Clock = 0.0;
bool g_Started = false;
std::string g_Folder;

double Clock()
{
    return g_Clock;
}

int SilentConsole(int, const char*, va_list)
{
    return 0;
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void Advance()
{
    g_Clock += 1.0 / 30.0;
    GetTimeManager().Update();
}

// The delayed calls a frame runs after its updates (the destruction Object.Destroy asked for
// among them), so that they do not pile up over the iterations as no frame would let them.
void StepDelayedCalls()
{
    GetDelayedCallManager().RunDelayedCalls(kRunDynamicFrameRate);
}

template<typename X>
void LoadMasters(const std::string& json)
{
    TalvexStaticsOf<MasterStatics<X>, X>()->Masters = static_cast<TalvexArrayOf<X*>*>(JsonRecords_Read(TalvexClassOf<X>(), json.data(), json.size()));
}

// A prefab: an object under an inactive holder, listed in the resource folder by its path.
KE::GameObject* Prefab(KE::GameObject* holder, const char* path)
{
    KE::GameObject* made = KE::GameObject_New(TalvexStringNew("prefab"));
    KE::Transform_set_parent(KE::GameObject_get_transform(made), KE::GameObject_get_transform(holder));
    std::string lower = path;
    for (char& c : lower)
        c = char(tolower(static_cast<unsigned char>(c)));
    PPtr<Object> entry;
    entry.SetInstanceID(KE::Object_GetInstanceID(made));
    GetResourceManagerFromContext()->AddPath(EngineString(lower.c_str()), entry);
    return made;
}

struct Room
{
    TalvexGCVector<KE::GameObject*> made;
    Main* main = nullptr;
    UIMain* hud = nullptr;
    KE::GameObject* layer = nullptr;

    KE::GameObject* Make(const char* name)
    {
        KE::GameObject* go = KE::GameObject_New(TalvexStringNew(name));
        made.push_back(go);
        return go;
    }
    UILabel* Label() { return KE::GameObject_AddComponent<UILabel>(Make("label")); }

    // False (the benchmark skipped) when the player did not start.
    bool Start(benchmark::State& state)
    {
        if (!g_Started)
            state.SkipWithError("the player did not start");
        else
            Build();
        return g_Started;
    }
    // The room's objects as the scene holds them; controller and HUD on inactive objects, so
    // only the calls timed here run them.
    void Build()
    {
        KE::GameObject* holder = Make("prefabs");
        KE::GameObject_SetActive(holder, false);
        for (const char* path : {GameNames::kSprayEffectPrefab, GameNames::kBanishEffectPrefab})
            Prefab(holder, path);
        KE::GameObject* fire = Prefab(holder, GameNames::kFirePrefab);
        KE::GameObject_AddComponent<Fire>(fire);
        layer = Make(GameNames::kObjectFireLayer);
        KE::GameObject_SetActive(layer, true);
        KE::GameObject* player = Make(GameNames::kPlayerRig);
        KE::GameObject_AddComponent<KE::CharacterController>(player);
        KE::GameObject* camera = Make("camera");
        KE::Transform_set_parent(KE::GameObject_get_transform(camera), KE::GameObject_get_transform(player));
        KE::GameObject* controller = Make("Main");
        KE::GameObject_SetActive(controller, false);
        main = KE::GameObject_AddComponent<Main>(controller);
        Main::Statics()->instance = main;
        Main::Statics()->roomActionFlg = true;
        Main::Statics()->innerScene = 0;
        main->userData = UserData::instance();
        main->lvLabel = Label();
        main->pointLabel = Label();
        main->nextPointLabel = Label();
        main->maxLvLabel = Label();
        main->attackPointLabel = Label();
        main->nextLvObj = Make("next");
        main->attackPointObj = Make("attack");
        KE::GameObject* sound = Make("sound manager");
        KE::GameObject_SetActive(sound, false);
        SoundManager* manager = KE::GameObject_AddComponent<SoundManager>(sound);
        manager->clip = TalvexDictionary_New<TalvexString*, KE::AudioClip*>();
        Main::Statics()->sm = manager;
        KE::GameObject* screen = Make("screen");
        KE::GameObject_SetActive(screen, false);
        hud = KE::GameObject_AddComponent<UIMain>(screen);
        hud->userData = UserData::instance();
        hud->con = KE::GameObject_GetComponent<KE::CharacterController>(player);
        hud->maincamera = camera;
        for (KE::GameObject** mark : {&hud->movePlus, &hud->moveArrow, &hud->RightBG, &hud->RightBGRed, &hud->lockIcon, &hud->lockOff, &hud->hamayaObject})
            *mark = Make("mark");
        hud->LevelUpSign = Make("level up");
        KE::Transform_set_parent(KE::GameObject_get_transform(Make(GameNames::kObjectLevelUpHint)), KE::GameObject_get_transform(hud->LevelUpSign));
        // Seven ghosts in the room's slots (their own scripts off: only the visit scan reads them).
        InRoomGhost::Statics()->roomList = TalvexList_New<InRoomGhost*>();
        for (int32_t id = 1; id <= 7; ++id)
        {
            KE::GameObject* ghost = Make("Ghost");
            Ghost* script = KE::GameObject_AddComponent<Ghost>(ghost);
            KE::Behaviour_set_enabled(script, false);
            script->ghostId = id;
            InRoomGhost* slot = KE::ScriptableObject_CreateInstance<InRoomGhost>();
            slot->_ghostObj = ghost;
            TalvexList_Add(InRoomGhost::Statics()->roomList, slot);
        }
    }
    void Destroy()
    {
        for (KE::GameObject* go : made)
            if (KE::Object_op_Implicit(go))
                KE::Object_DestroyImmediate(go);
        made.clear();
    }
};

void ClearLayer(KE::GameObject* layer)
{
    KE::Transform* transform = KE::GameObject_get_transform(layer);
    while (KE::Transform_get_childCount(transform) > 0)
        KE::Object_DestroyImmediate(KE::Component_get_gameObject(KE::Transform_GetChild(transform, 0)));
}
} // namespace

namespace
{
// ---- The room's frame, in a child process on OpenGL ES 3 ---------------------------------------

const char* const kRoomGroupVariable = "KYREL_BENCH_ROOM_GROUP";
const int kRoomWarmFrames = 150;
const int kCountedFrames = 5;
bool g_FrameGroup = false;
std::string g_FrameFolder;

void RegisterNullDeviceBenchmarks();


// False when a --benchmark_filter is given that the frame's name does not match.
bool RoomFrameWanted()
{
    for (const std::string& argument : BenchOwnArguments())
        if (argument.rfind("--benchmark_filter=", 0) == 0)
        {
            const std::string filter = argument.substr(strlen("--benchmark_filter="));
            try
            {
                return std::regex_search("BM_RoomFrame", std::regex(filter));
            }
            catch (const std::regex_error&)
            {
                return false;
            }
        }
    return true;
}

// This program again with the group set; "--benchmark_out=<file>" becomes "<file>.frame".
int RunRoomFrameChild()
{
    std::vector<std::string> arguments = BenchOwnArguments();
    for (std::string& argument : arguments)
        if (argument.rfind("--benchmark_out=", 0) == 0)
            argument += ".frame";
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        environment.push_back(*entry);
    environment.push_back(std::string(kRoomGroupVariable) + "=frame");
    // The rasteriser's thread count of the README's figures, unless the caller chose one.
    if (getenv("LP_NUM_THREADS") == nullptr)
        environment.push_back("LP_NUM_THREADS=4");
    return BenchRunSelf(arguments, environment);
}

[[noreturn]] void FailFrameGroup(const char* what)
{
    fprintf(stderr, "bench_room (frame): %s\n", what);
    fflush(stdout);
    _exit(1);
}

double ThreadSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Refreshes of the screen, each followed by the run loop's blocks, until one presented a frame.
// The girl's life is kept full first: the visiting ghosts' hits would end free play in a game
// over after some hundred frames, and every frame measured is to be one of free play.
void RunRoomFrame()
{
    if (StoredData* data = UserData::instance() != nullptr ? UserData::instance()->data : nullptr)
        data->girlLife = data->maxGirlLife;
    RunLoop& loop = RunLoop::Main();
    const int presented = KyrelAppController::Get()->presentedFrames;
    for (int refresh = 0; refresh < 8 && KyrelAppController::Get()->presentedFrames == presented; refresh++)
    {
        loop.Refresh();
        loop.RunPending();
    }
}

// The pixel counter: the GL table's draws, clears, stencil switches and discards wrapped while a
// counted frame runs.
struct PixelCounter
{
    GLESCoreFunctions real{};
    bool counting = false;
    bool frameStarted = false;
    bool engineStencil = false;
    bool engineScissor = false;
    bool engineStencilUsed = false;
    GLint scissor[4] = {0, 0, 0, 0};
    int width = 0, height = 0;
    uint64_t written = 0;
    uint64_t cleared = 0;
    uint64_t draws = 0;
    uint64_t readBacks = 0;
    bool printDraws = false;
    std::vector<uint8_t> stencil;
};
PixelCounter g_Counter;

uint64_t SumStencil()
{
    PixelCounter& c = g_Counter;
    c.stencil.assign(size_t(c.width) * size_t(c.height), 0);
    c.real.PixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL_STENCIL_INDEX, readable on OpenGL ES through NV_read_stencil (Mesa lists it).
    c.real.ReadPixels(0, 0, c.width, c.height, 0x1901, GL_UNSIGNED_BYTE, c.stencil.data());
    uint64_t sum = 0;
    for (uint8_t value : c.stencil)
        sum += value;
    return sum;
}

void StartCountedFrameIfNeeded()
{
    PixelCounter& c = g_Counter;
    if (c.frameStarted)
        return;
    c.frameStarted = true;
    c.real.Disable(GL_SCISSOR_TEST);
    c.real.StencilMask(0xff);
    c.real.ClearStencil(0);
    c.real.Clear(GL_STENCIL_BUFFER_BIT);
    if (c.engineScissor)
        c.real.Enable(GL_SCISSOR_TEST);
}

void CountedDraw(void (*draw)(void*), void* context, GLsizei vertices)
{
    PixelCounter& c = g_Counter;
    StartCountedFrameIfNeeded();
    c.real.Enable(GL_STENCIL_TEST);
    c.real.StencilFunc(GL_ALWAYS, 0, 0xff);
    c.real.StencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    c.real.StencilMask(0xff);
    const uint64_t before = c.printDraws ? SumStencil() : 0;
    draw(context);
    c.draws++;
    if (c.printDraws)
    {
        GLint program = 0, depthTest = 0, blend = 0;
        c.real.GetIntegerv(GL_CURRENT_PROGRAM, &program);
        c.real.GetIntegerv(GL_DEPTH_TEST, &depthTest);
        c.real.GetIntegerv(GL_BLEND, &blend);
        fprintf(stderr, "draw %llu: program %d, %d vertices, depth test %s, blend %s, %.3f of the screen\n", static_cast<unsigned long long>(c.draws),
                program, int(vertices), depthTest != 0 ? "on" : "off", blend != 0 ? "on" : "off", double(SumStencil() - before) / (double(c.width) * double(c.height)));
    }
    if (!c.engineStencil)
        c.real.Disable(GL_STENCIL_TEST);
}

void GL_APIENTRY CountDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    struct Args
    {
        GLenum mode;
        GLint first;
        GLsizei count;
    } args{mode, first, count};
    CountedDraw([](void* p) {
        const Args& a = *static_cast<Args*>(p);
        g_Counter.real.DrawArrays(a.mode, a.first, a.count);
    }, &args, count);
}

void GL_APIENTRY CountDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    struct Args
    {
        GLenum mode;
        GLsizei count;
        GLenum type;
        const void* indices;
    } args{mode, count, type, indices};
    CountedDraw([](void* p) {
        const Args& a = *static_cast<Args*>(p);
        g_Counter.real.DrawElements(a.mode, a.count, a.type, a.indices);
    }, &args, count);
}

void GL_APIENTRY CountClear(GLbitfield mask)
{
    PixelCounter& c = g_Counter;
    StartCountedFrameIfNeeded();
    if (c.printDraws)
        fprintf(stderr, "clear %s%s%s, scissor %s %d %d %d %d\n", (mask & GL_COLOR_BUFFER_BIT) != 0 ? "colour " : "", (mask & GL_DEPTH_BUFFER_BIT) != 0 ? "depth " : "",
                (mask & GL_STENCIL_BUFFER_BIT) != 0 ? "stencil" : "", c.engineScissor ? "on" : "off", c.scissor[0], c.scissor[1], c.scissor[2], c.scissor[3]);
    if ((mask & GL_COLOR_BUFFER_BIT) != 0)
        c.cleared += c.engineScissor ? uint64_t(std::max(0, c.scissor[2])) * uint64_t(std::max(0, c.scissor[3])) : uint64_t(c.width) * uint64_t(c.height);
    // The count lives in the stencil: a camera's clear keeps it.
    mask &= ~GLbitfield(GL_STENCIL_BUFFER_BIT);
    if (mask != 0)
        c.real.Clear(mask);
}

void GL_APIENTRY CountEnable(GLenum cap)
{
    if (cap == GL_STENCIL_TEST)
    {
        g_Counter.engineStencil = true;
        g_Counter.engineStencilUsed = true;
    }
    if (cap == GL_SCISSOR_TEST)
        g_Counter.engineScissor = true;
    g_Counter.real.Enable(cap);
}

void GL_APIENTRY CountDisable(GLenum cap)
{
    if (cap == GL_STENCIL_TEST)
        g_Counter.engineStencil = false;
    if (cap == GL_SCISSOR_TEST)
        g_Counter.engineScissor = false;
    g_Counter.real.Disable(cap);
}

void GL_APIENTRY CountScissor(GLint x, GLint y, GLsizei width, GLsizei height)
{
    g_Counter.scissor[0] = x;
    g_Counter.scissor[1] = y;
    g_Counter.scissor[2] = width;
    g_Counter.scissor[3] = height;
    g_Counter.real.Scissor(x, y, width, height);
}

// The present discards the depth and stencil it no longer needs: the count is read first.
void GL_APIENTRY CountInvalidateFramebuffer(GLenum target, GLsizei count, const GLenum* attachments)
{
    PixelCounter& c = g_Counter;
    bool stencil = false;
    for (GLsizei i = 0; i < count; i++)
        stencil = stencil || attachments[i] == GL_STENCIL_ATTACHMENT || attachments[i] == GL_DEPTH_STENCIL_ATTACHMENT;
    if (stencil && c.frameStarted && c.counting)
    {
        const uint64_t frame = SumStencil();
        c.written += frame;
        c.readBacks++;
        if (c.printDraws)
            fprintf(stderr, "frame: %.3f of the screen\n", double(frame) / (double(c.width) * double(c.height)));
        c.counting = false;
    }
    c.real.InvalidateFramebuffer(target, count, attachments);
}

void StartCounting()
{
    PixelCounter& c = g_Counter;
    c.real = gGL;
    GLint scissorOn = 0;
    gGL.GetIntegerv(GL_SCISSOR_TEST, &scissorOn);
    c.engineScissor = scissorOn != 0;
    gGL.GetIntegerv(GL_SCISSOR_BOX, c.scissor);
    GLint stencilOn = 0;
    gGL.GetIntegerv(GL_STENCIL_TEST, &stencilOn);
    c.engineStencil = stencilOn != 0;
    gGL.DrawArrays = &CountDrawArrays;
    gGL.DrawElements = &CountDrawElements;
    gGL.Clear = &CountClear;
    gGL.Enable = &CountEnable;
    gGL.Disable = &CountDisable;
    gGL.Scissor = &CountScissor;
    gGL.InvalidateFramebuffer = &CountInvalidateFramebuffer;
}

void StopCounting()
{
    gGL = g_Counter.real;
}

// One frame with every draw counted; false when the frame's stencil was not read back.
bool RunCountedFrame()
{
    PixelCounter& c = g_Counter;
    c.counting = true;
    c.frameStarted = false;
    const uint64_t readBacks = c.readBacks;
    RunRoomFrame();
    c.counting = false;
    return c.readBacks == readBacks + 1;
}

void BM_RoomFrame(benchmark::State& state)
{
    const int presentedBefore = KyrelAppController::Get()->presentedFrames;
    double mainSeconds = 0.0, wallSeconds = 0.0, processSeconds = 0.0;
    for (auto _ : state)
    {
        const double main = ThreadSeconds(CLOCK_THREAD_CPUTIME_ID);
        const double process = ThreadSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const auto start = std::chrono::steady_clock::now();
        RunRoomFrame();
        const double wall = Seconds(std::chrono::steady_clock::now() - start);
        const double mainFrame = ThreadSeconds(CLOCK_THREAD_CPUTIME_ID) - main;
        processSeconds += ThreadSeconds(CLOCK_PROCESS_CPUTIME_ID) - process;
        mainSeconds += mainFrame;
        wallSeconds += wall;
        state.SetIterationTime(mainFrame);
    }
    const double iterations = double(state.iterations());
    const int presented = KyrelAppController::Get()->presentedFrames - presentedBefore;
    PixelCounter& c = g_Counter;
    c.width = GetHostOptions().screenWidth;
    c.height = GetHostOptions().screenHeight;
    c.printDraws = getenv("KYREL_BENCH_ROOM_DRAWS") != nullptr;
    c.written = c.cleared = c.draws = 0;
    StartCounting();
    int counted = 0;
    for (int frame = 0; frame < kCountedFrames; frame++)
        counted += RunCountedFrame() ? 1 : 0;
    StopCounting();
    if (counted != kCountedFrames)
        state.SkipWithError("a counted frame's stencil was not read back");
    else if (c.written == 0)
        state.SkipWithError("the screen's stencil counted nothing (a framebuffer without stencil?)");
    const double screen = double(c.width) * double(c.height) * double(std::max(counted, 1));
    state.counters["presented"] = double(presented) / iterations;
    state.counters["main_cpu_us"] = mainSeconds / iterations * 1e6;
    state.counters["frame_us"] = wallSeconds / iterations * 1e6;
    state.counters["other_cpu_us"] = (processSeconds - mainSeconds) / iterations * 1e6;
    state.counters["pixel_writes"] = double(c.written) / screen;
    state.counters["clears"] = double(c.cleared) / screen;
    state.counters["draws"] = double(c.draws) / double(std::max(counted, 1));
    state.counters["engine_stencil"] = c.engineStencilUsed ? 1.0 : 0.0;
}

bool StartRoomPlayer()
{
    char folder[] = "/tmp/kyrel-bench-room-frame-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return false;
    g_FrameFolder = folder;
    std::error_code error;
    std::filesystem::copy(std::string(KYREL_BENCH_GAME_FIXTURES_FOLDER) + "/free-play", g_FrameFolder + "/Documents",
                          std::filesystem::copy_options::recursive, error);
    if (error)
        return false;
    PrepareHostLaunch();
    const char* const commandLine[] = {"bench_room", "-api", "gles3"};
    SetCommandLine(3, commandLine);
    HostOptions& options = GetHostOptions();
    options.api = "gles3";
    options.fixedStep = 1.0 / 30.0;
    int width = 0, height = 0;
    if (const char* screen = getenv("KYREL_BENCH_ROOM_SCREEN"); screen != nullptr && sscanf(screen, "%dx%d", &width, &height) == 2 && width > 0 && height > 0)
    {
        options.screenWidth = width;
        options.screenHeight = height;
    }
    // The calendar starts when the save was written, so that every run finds the same visits due.
    struct stat saved{};
    if (stat((std::string(KYREL_BENCH_GAME_FIXTURES_FOLDER) + "/free-play/UserData.save").c_str(), &saved) == 0)
        options.calendarStart = double(saved.st_mtime);
    const char* data = getenv("KYREL_BENCH_ROOM_DATA");
    const PlayerPaths paths = ResolvePlayerPaths(data != nullptr ? data : KYREL_BENCH_GAME_FOLDER, g_FrameFolder + "/Documents", g_FrameFolder + "/Caches", "");
    SetConsolePrintCallback(&SilentConsole);
    return LaunchBenchPlayerHost(paths);
}

void RoomFrameSetUp()
{
    g_FrameGroup = true;
    if (!StartRoomPlayer())
        FailFrameGroup("the player did not start on OpenGL ES 3 over the game's data");
    // The first scene loads the room; its start fades in.
    for (int frame = 0; frame < kRoomWarmFrames; frame++)
        RunRoomFrame();
    if (Transform::FindByRootPath(GameNames::kObjectFloor) == nullptr)
        FailFrameGroup("the room did not load");
    benchmark::RegisterBenchmark("BM_RoomFrame", BM_RoomFrame)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(300);
}

void RoomFrameTearDown()
{
    SetConsolePrintCallback(nullptr);
    ApplicationTerminate();
    ApplicationRelease();
    std::filesystem::remove_all(g_FrameFolder);
}
} // namespace

void BenchSetUp()
{
    const char* group = getenv(kRoomGroupVariable);
    if (group != nullptr && std::string(group) == "frame")
    {
        RoomFrameSetUp();
        return;
    }
    if (group == nullptr && RoomFrameWanted() && RunRoomFrameChild() != 0)
        fprintf(stderr, "bench_room: the room frame's process failed\n");
    RegisterNullDeviceBenchmarks();
    PlayerHostCallbacks callbacks;
    callbacks.selectedRenderingAPI = [] { return 0; };
    SetPlayerHostCallbacks(callbacks);
    g_Started = PlayerStartNoGraphics(KYREL_BENCH_APPLICATION_FOLDER, KYREL_BENCH_DATA_FOLDER) && PlayerStartGraphics();
    if (!g_Started)
        return;
    GetTimeManager().SetClock(&Clock);
    // On the disk the build is on: a memory file system would measure no flush at all.
    char pattern[] = "kyrel-bench-room-XXXXXX";
    if (mkdtemp(pattern) != nullptr)
        g_Folder = std::filesystem::current_path().string() + "/" + pattern;
    SetDocumentsPath(g_Folder);
    SetConsolePrintCallback(&SilentConsole);
    SaveFixtures_WriteFreePlay();
    const std::vector<std::string> masters = GameMasterTexts();
    LoadMasters<GhostData>(masters[0]);
    LoadMasters<GhostAppearData>(masters[1]);
    LoadMasters<GhostActionData>(masters[2]);
}

void BenchTearDown()
{
    if (g_FrameGroup)
    {
        RoomFrameTearDown();
        return;
    }
    SetConsolePrintCallback(nullptr);
    std::filesystem::remove_all(g_Folder);
    SetDocumentsPath("");
}

static void BM_BanishWithTenFires(benchmark::State& state)
{
    Room room;
    if (!room.Start(state))
        return;
    StoredData* data = UserData::instance()->data;
    data->SEOn = false;
    GhostData::MasterByID(18)->heart = 100;
    KE::GameObject* ghostObject = room.Make("Ghost");
    Ghost* ghost = KE::GameObject_AddComponent<Ghost>(ghostObject);
    KE::Behaviour_set_enabled(ghost, false);
    ghost->ghostId = 18;
    ghost->firstAppearance = true;
    double banish = 0.0, saves = 0.0;
    for (auto _ : state)
    {
        TalvexList_Remove(data->debutGhostIds, 18);
        const auto start = std::chrono::steady_clock::now();
        room.hud->purganceAction(ghostObject);
        const auto middle = std::chrono::steady_clock::now();
        UserData::Save();
        UserData::Save();
        const auto end = std::chrono::steady_clock::now();
        banish += Seconds(middle - start);
        saves += Seconds(end - middle);
        state.PauseTiming();
        ClearLayer(room.layer);
        state.ResumeTiming();
    }
    state.counters["x_saves"] = saves > 0.0 ? banish / saves : 0.0;
    state.counters["banish_us"] = banish * 1e6 / double(state.iterations());
    state.counters["saves_us"] = saves * 1e6 / double(state.iterations());
    room.Destroy();
}

static void BM_FreePlayUpdate(benchmark::State& state)
{
    Room room;
    if (!room.Start(state))
        return;
    StoredData* data = UserData::instance()->data;
    data->tutoProgress = 999;
    data->inRoomGhostCount = 7;
    data->nextGhostCommingTime = int64_t(1) << 60;
    room.main->maxLifeTable = TalvexArrayNewOf<int32_t>(99);
    KE::GameObject* idleHolder = room.Make("idle");
    KE::GameObject_SetActive(idleHolder, false);
    BenchRoomIdle* idle[2] = {KE::GameObject_AddComponent<BenchRoomIdle>(idleHolder), KE::GameObject_AddComponent<BenchRoomIdle>(idleHolder)};
    const TalvexMethod* mainUpdate = TalvexClassGetMethodFromName(TalvexClassOf<Main>(), "Update", 0);
    const TalvexMethod* hudUpdate = TalvexClassGetMethodFromName(TalvexClassOf<UIMain>(), "Update", 0);
    const TalvexMethod* idleUpdate = TalvexClassGetMethodFromName(TalvexClassOf<BenchRoomIdle>(), "Update", 0);
    double game = 0.0, empty = 0.0;
    for (auto _ : state)
    {
        Advance();
        const auto start = std::chrono::steady_clock::now();
        TalvexRuntimeInvoke(mainUpdate, room.main, nullptr, nullptr);
        TalvexRuntimeInvoke(hudUpdate, room.hud, nullptr, nullptr);
        const auto middle = std::chrono::steady_clock::now();
        TalvexRuntimeInvoke(idleUpdate, idle[0], nullptr, nullptr);
        TalvexRuntimeInvoke(idleUpdate, idle[1], nullptr, nullptr);
        const auto end = std::chrono::steady_clock::now();
        game += Seconds(middle - start);
        empty += Seconds(end - middle);
    }
    state.counters["x_empty"] = empty > 0.0 ? game / empty : 0.0;
    state.counters["game_us"] = game * 1e6 / double(state.iterations());
    state.counters["empty_us"] = empty * 1e6 / double(state.iterations());
    room.Destroy();
}

static void BM_HeartRow(benchmark::State& state)
{
    Room room;
    if (!room.Start(state))
        return;
    if (FindTagIndex(GameNames::kHeart) < 0)
        RegisterTag(TagManager::kFirstUserTag + 200, GameNames::kHeart);
    KE::GameObject* holder = room.Make("hearts");
    KE::GameObject_SetActive(holder, false);
    KE::GameObject* heart = Prefab(holder, GameNames::kHeart);
    KE::GameObject_set_tag(heart, TalvexStringNew(GameNames::kHeart));
    // Its sprites come from an atlas of its own, as in the game's data.
    UIAtlas* atlas = KE::GameObject_AddComponent<UIAtlas>(holder);
    UIAtlas_AddSprite(atlas, TalvexStringNew(GameNames::kHeartSprite), 0, 0, 16, 16);
    UIAtlas_AddSprite(atlas, TalvexStringNew(GameNames::kHeartEmptySprite), 16, 0, 16, 16);
    UISprite_set_atlas(KE::GameObject_AddComponent<UISprite>(heart), atlas);
    room.main->sakulifeAnchor = room.Make("anchor");
    StoredData* data = UserData::instance()->data;
    data->maxGirlLife = 10;
    data->girlLife = 6;
    double row = 0.0, direct = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        room.main->updateSakuLifeImage();
        const auto middle = std::chrono::steady_clock::now();
        state.PauseTiming();
        ClearLayer(room.main->sakulifeAnchor);
        state.ResumeTiming();
        const auto before = std::chrono::steady_clock::now();
        for (int i = 0; i < 10; ++i)
            benchmark::DoNotOptimize(NGUITools_AddChild(room.main->sakulifeAnchor, heart));
        const auto end = std::chrono::steady_clock::now();
        row += Seconds(middle - start);
        direct += Seconds(end - before);
        state.PauseTiming();
        ClearLayer(room.main->sakulifeAnchor);
        state.ResumeTiming();
    }
    state.counters["x_direct"] = direct > 0.0 ? row / direct : 0.0;
    state.counters["row_us"] = row * 1e6 / double(state.iterations());
    room.Destroy();
}

static void BM_GhostDictReload(benchmark::State& state)
{
    Room room;
    if (!room.Start(state))
        return;
    KE::GameObject* holder = room.Make("dictionary prefabs");
    KE::GameObject_SetActive(holder, false);
    KE::GameObject* text = Prefab(holder, GameNames::kDictTextPrefab);
    KE::GameObject_AddComponent<KE::TextMesh>(text);
    // Every record's model: a figure with one part under it, as the game's are.
    TalvexArrayOf<GhostData*>* records = GhostData::Masters();
    std::vector<KE::GameObject*> models(37, nullptr);
    for (uintptr_t i = 0; i < records->length; ++i)
    {
        GhostData* record = TalvexArrayGet(records, intptr_t(i));
        if (record->id < 1 || record->id > 36 || record->dictPrefab == nullptr)
            continue;
        const std::string path = std::string(GameNames::kDictModelFolder) + TalvexStringToUtf8(record->dictPrefab);
        KE::GameObject* model = Prefab(holder, path.c_str());
        KE::Transform_set_parent(KE::GameObject_get_transform(KE::GameObject_New(TalvexStringNew("part"))), KE::GameObject_get_transform(model));
        models[size_t(record->id)] = model;
    }
    std::vector<KE::Transform*> slots;
    for (int n = 1; n <= 36; ++n)
    {
        char name[16];
        snprintf(name, sizeof(name), "%s%02d", GameNames::kDictSlotPrefix, n);
        KE::GameObject* slot = room.Make(name);
        KE::GameObject_SetActive(slot, true);
        slots.push_back(KE::GameObject_get_transform(slot));
    }
    StoredData* data = UserData::instance()->data;
    data->debutGhostIds = TalvexList_New<int32_t>();
    for (int32_t id = 1; id <= 36; ++id)
        TalvexList_Add(data->debutGhostIds, id);
    KE::GameObject* screen = room.Make("dictionary screen");
    KE::GameObject_SetActive(screen, false);
    UIDict* dict = KE::GameObject_AddComponent<UIDict>(screen);
    dict->userData = UserData::instance();
    dict->compText = room.Label();
    dict->bouqut = room.Make("bouquet");
    const auto clearSlots = [&slots] {
        for (KE::Transform* slot : slots)
            while (KE::Transform_get_childCount(slot) > 0)
                KE::Object_DestroyImmediate(KE::Component_get_gameObject(KE::Transform_GetChild(slot, 0)));
    };
    dict->ghostDictReload();
    double reload = 0.0, fresh = 0.0, direct = 0.0;
    for (auto _ : state)
    {
        // The last reload's plates and models are there, as on every entry but the first.
        const auto start = std::chrono::steady_clock::now();
        dict->ghostDictReload();
        const auto middle = std::chrono::steady_clock::now();
        state.PauseTiming();
        Advance();
        StepDelayedCalls();
        clearSlots();
        state.ResumeTiming();
        // The first entry's: every slot empty.
        const auto freshStart = std::chrono::steady_clock::now();
        dict->ghostDictReload();
        const auto freshEnd = std::chrono::steady_clock::now();
        state.PauseTiming();
        StepDelayedCalls();
        clearSlots();
        state.ResumeTiming();
        const auto before = std::chrono::steady_clock::now();
        for (int n = 1; n <= 36; ++n)
        {
            KE::Transform* slot = slots[size_t(n - 1)];
            for (KE::GameObject* prefab : {text, text, models[size_t(n)]})
            {
                if (prefab == nullptr)
                    continue;
                KE::GameObject* made = TalvexCast<KE::GameObject>(KE::Object_Instantiate(prefab));
                KE::Transform_set_parent(KE::GameObject_get_transform(made), slot);
                benchmark::DoNotOptimize(made);
            }
        }
        const auto end = std::chrono::steady_clock::now();
        reload += Seconds(middle - start);
        fresh += Seconds(freshEnd - freshStart);
        direct += Seconds(end - before);
        state.PauseTiming();
        StepDelayedCalls();
        clearSlots();
        dict->ghostDictReload();
        Advance();
        state.ResumeTiming();
    }
    state.counters["x_direct"] = direct > 0.0 ? reload / direct : 0.0;
    state.counters["x_fresh"] = direct > 0.0 ? fresh / direct : 0.0;
    state.counters["reload_us"] = reload * 1e6 / double(state.iterations());
    state.counters["fresh_us"] = fresh * 1e6 / double(state.iterations());
    state.counters["direct_us"] = direct * 1e6 / double(state.iterations());
    clearSlots();
    room.Destroy();
}

namespace
{
// The benchmarks above, on the null device in this process.
void RegisterNullDeviceBenchmarks()
{
    benchmark::RegisterBenchmark("BM_BanishWithTenFires", BM_BanishWithTenFires)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_FreePlayUpdate", BM_FreePlayUpdate)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_HeartRow", BM_HeartRow)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_GhostDictReload", BM_GhostDictReload)->Unit(benchmark::kMicrosecond);
}
} // namespace
