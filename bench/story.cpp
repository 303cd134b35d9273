// The story's scenario, on the player started over the bundled data with the null device:
// - BM_TutorialProcessIdle: UIMain.tutorialProcess with the run flag clear against an empty
//   script Update, each called by name through the runtime, in the same iterations. Counter
//   x_empty. Goal: at most 2.
// - BM_TableStep: one row of a step table (frame, message, timer) run by the story's runner
//   against the same three step kinds called directly, in the same iterations. Counter
//   x_direct. Goal: at most 1.5.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdarg>
#include <string>
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Player/PlayerHost.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "bench/support/BenchMain.h"
#include "game/JsonRecords.h"
#include "game/Main.h"
#include "game/Masters.h"
#include "game/MessageController.h"
#include "game/Story.h"
#include "game/UIMain.h"
#include "game/UserData.h"
#include "scripting/engine/Material.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/widgetkit/WidgetKit.h"
#include "talvex/TalvexContainers.h"
#include "talvex/TalvexRuntime.h"
#include "tools/lib/GameMasterTexts.h"

// The yardstick: a script whose Update does nothing.
struct BenchStoryIdle : KyrelEngine::TalvexBehaviour
{
    TALVEX_OBJECT(BenchStoryIdle);
};

namespace
{
void BenchStoryIdle_Update(BenchStoryIdle*) {}
} // namespace

TALVEX_CLASS(BenchStoryIdle, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "Bench", "BenchStoryIdle", kTalvexTypeAttrPublic)
{
    // Registered under its name so that BM_TutorialProcessIdle can look it up and invoke it the
    // same way as tutorialProcess.
    TALVEX_METHOD("Update", BenchStoryIdle_Update, kTalvexMethodPrivate);
}

namespace
{
namespace KE = KyrelEngine;

bool g_StoryStarted = false;

// Drops whatever is printed to the console, so that the cost of output does not enter the timings.
int StorySilentConsole(int, const char*, va_list)
{
    return 0;
}

double StorySeconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The HUD with its message panel and talk picture; the HUD's object is shown so that its timers
// start (nothing runs its frames here).
struct StoryHud
{
    // Everything the scene creates is listed here, and Destroy works from this list alone. An
    // object made without Make has to be added by hand.
    TalvexGCVector<KE::GameObject*> made;
    UIMain* hud = nullptr;

    KE::GameObject* Make(const char* name)
    {
        KE::GameObject* go = KE::GameObject_New(TalvexStringNew(name));
        made.push_back(go);
        return go;
    }
    // Builds the scene and makes its HUD the static instance. On false nothing was built and the
    // benchmark is already marked as skipped, so the caller just returns.
    bool Start(benchmark::State& state)
    {
        if (!g_StoryStarted)
        {
            state.SkipWithError("the player did not start");
            return false;
        }
        UserData::instance();
        KE::GameObject* panel = Make("panel");
        MessageController* controller = KE::GameObject_AddComponent<MessageController>(panel);
        controller->messageLabel = KE::GameObject_AddComponent<UILabel>(Make("label"));
        // Addresses of the five fields, so that the loop can give each one an object of its own.
        KE::GameObject** marks[] = {&controller->talker01Obj, &controller->talker02Obj, &controller->talker03Obj, &controller->talker04Obj,
                                    &controller->talker05Obj};
        for (KE::GameObject** mark : marks)
            *mark = Make("mark");
        hud = KE::GameObject_AddComponent<UIMain>(Make("screen"));
        // The component is disabled while its object stays active; the benchmarks call the methods
        // they measure themselves.
        KE::Behaviour_set_enabled(hud, false);
        hud->userData = UserData::instance();
        hud->mc = controller;
        hud->messageArea = panel;
        hud->BkPanel = Make("fade");
        hud->HazeFace = KE::GameObject_CreatePrimitive(5);
        // The primitive does not come from Make, so it is listed here for Destroy to find.
        made.push_back(hud->HazeFace);
        // Without a graphics device a material has no property sheet: its texture entry is given
        // here, which the frame's offset then updates.
        ::Material* sheet = static_cast<::Material*>(
            ScriptingObjectToObject(KE::Renderer_get_material(KE::GameObject_GetComponent<KE::Renderer>(hud->HazeFace)), kClassID_Material));
        sheet->GetSavedProperties().m_TexEnvs[KE::Shader_PropertyToID(TalvexStringNew("_MainTex"))] = KyrelTexEnv{};
        UIMain::Statics()->instance = hud;
        UIMain::Statics()->BlackBgPanelOnce = true;
        return true;
    }
    // The coroutines belong to the engine's behaviour, so the script object is converted to it
    // first.
    void StopTimers() { static_cast<::TalvexBehaviour*>(ScriptingObjectToObject(hud, kClassID_TalvexBehaviour))->StopAllCoroutines(); }
    void Destroy()
    {
        // An entry that no longer counts as a live object is passed over, so one destroyed earlier
        // does no harm here.
        for (KE::GameObject* go : made)
            if (KE::Object_op_Implicit(go))
                KE::Object_DestroyImmediate(go);
        made.clear();
    }
};
} // namespace

void BenchSetUp()
{
    PlayerHostCallbacks callbacks;
    callbacks.selectedRenderingAPI = [] { return 0; };
    SetPlayerHostCallbacks(callbacks);
    g_StoryStarted = PlayerStartNoGraphics(KYREL_BENCH_APPLICATION_FOLDER, KYREL_BENCH_DATA_FOLDER) && PlayerStartGraphics();
    if (!g_StoryStarted)
        return;
    // Set only after a successful start, so messages printed during startup still appear.
    SetConsolePrintCallback(&StorySilentConsole);
    // Kept in a named string because the reader is handed a bare pointer and length into it, which
    // must stay valid through the call.
    const std::string messages = GameMasterTexts()[3];
    TalvexStaticsOf<MasterStatics<MessageData>, MessageData>()->Masters =
        static_cast<TalvexArrayOf<MessageData*>*>(JsonRecords_Read(TalvexClassOf<MessageData>(), messages.data(), messages.size()));
}

void BenchTearDown()
{
    // Takes the silent callback away again; this runs even when the player did not start.
    SetConsolePrintCallback(nullptr);
}

static void BM_TutorialProcessIdle(benchmark::State& state)
{
    StoryHud room;
    if (!room.Start(state))
        return;
    UserData::instance()->data->tutoProgress = 51;
    // With the flag clear, tutorialProcess takes the idle path that this benchmark is about.
    UIMain::Statics()->tutoFlg = false;
    KE::GameObject* idleHolder = room.Make("idle");
    // Made inactive before the script is added, so the engine has no reason to run its Update;
    // only the invocation below does.
    KE::GameObject_SetActive(idleHolder, false);
    BenchStoryIdle* idle = KE::GameObject_AddComponent<BenchStoryIdle>(idleHolder);
    // Both methods are looked up once, before the loop, so the timings hold the invocation and not
    // the search by name.
    const TalvexMethod* process = TalvexClassGetMethodFromName(TalvexClassOf<UIMain>(), "tutorialProcess", 0);
    const TalvexMethod* idleUpdate = TalvexClassGetMethodFromName(TalvexClassOf<BenchStoryIdle>(), "Update", 0);
    double story = 0.0, empty = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        TalvexRuntimeInvoke(process, room.hud, nullptr, nullptr);
        // One reading ends the first span and starts the second, so no time falls between them.
        const auto middle = std::chrono::steady_clock::now();
        TalvexRuntimeInvoke(idleUpdate, idle, nullptr, nullptr);
        const auto end = std::chrono::steady_clock::now();
        story += StorySeconds(middle - start);
        empty += StorySeconds(end - middle);
    }
    // Ratio of the summed times, or 0 when the empty calls measured no time at all.
    state.counters["x_empty"] = empty > 0.0 ? story / empty : 0.0;
    // Seconds to nanoseconds per iteration: 0.002 s over 10,000 iterations is 200 ns.
    state.counters["process_ns"] = story * 1e9 / double(state.iterations());
    state.counters["empty_ns"] = empty * 1e9 / double(state.iterations());
    room.Destroy();
}
BENCHMARK(BM_TutorialProcessIdle);

static void BM_TableStep(benchmark::State& state)
{
    StoryHud room;
    if (!room.Start(state))
        return;
    // The three actions carry the same values as the direct calls in the loop: kScenarioFrameB,
    // 221 and 2.0. Change them together, or x_direct compares different work. The row is built
    // once, so building it is not timed.
    const StoryRow row{652, 652,
                       {StoryAction{kStoryFrame, kStoryNoObject, kScenarioFrameB, 0, 0, nullptr, nullptr, nullptr},
                        StoryAction{kStoryMessage, kStoryNoObject, 221, 0, 0, nullptr, nullptr, nullptr},
                        StoryAction{kStoryWait, kStoryNoObject, 0, 0, 2.0f, nullptr, nullptr, nullptr}}};
    double table = 0.0, direct = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        Story_RunRow(room.hud, row, 652);
        const auto middle = std::chrono::steady_clock::now();
        // The same steps in the row's order, without the runner between them.
        Scenario_Frame(room.hud, kScenarioFrameB);
        Scenario_Message(room.hud, 221);
        Scenario_Wait(room.hud, 2.0f);
        const auto end = std::chrono::steady_clock::now();
        table += StorySeconds(middle - start);
        direct += StorySeconds(end - middle);
        // Both halves start a wait, so the HUD's coroutines are stopped after each iteration;
        // otherwise they would pile up and later iterations would carry them. The pause keeps this
        // out of the reported time, and both sums are already taken.
        state.PauseTiming();
        room.StopTimers();
        state.ResumeTiming();
    }
    state.counters["x_direct"] = direct > 0.0 ? table / direct : 0.0;
    // Seconds to microseconds per iteration: 0.05 s over 10,000 iterations is 5 us.
    state.counters["table_us"] = table * 1e6 / double(state.iterations());
    state.counters["direct_us"] = direct * 1e6 / double(state.iterations());
    room.Destroy();
}
BENCHMARK(BM_TableStep)->Unit(benchmark::kMicrosecond);
