// The room's ghosts and fires against empty scripts, the ratio taken inside one benchmark (both
// sides in the same iterations) on the player started over the bundled data with the null
// device, without its first level:
// - BM_GhostsAndFiresFrame: the Update pass of 7 ghosts (Ghost: distance, attack test, fade
//   test, the wander of the four with it switched on, the faced test) and 40 fires (Fire: idle,
//   faded in and bobbing), settled for 120 frames before timing, against the Update pass of 47
//   scripts whose Update is empty. Counter x_empty = game pass / empty pass. Goal: at most 10.
#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/Player/PlayerHost.h"
#include "Runtime/Player/TimeManager.h"
#include "bench/support/BenchMain.h"
#include "game/Fire.h"
#include "game/GameNames.h"
#include "game/Ghost.h"
#include "game/Main.h"
#include "game/UserData.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/widgetkit/UICamera.h"
#include "scripting/widgetkit/WidgetTweens.h"
#include "talvex/TalvexChecked.h"
#include "talvex/TalvexContainers.h"
#include "talvex/TalvexRuntime.h"

// The yardstick: a script whose Update does nothing.
struct BenchIdleScript : KyrelEngine::TalvexBehaviour
{
    TALVEX_OBJECT(BenchIdleScript);
};

namespace
{
void BenchIdleScript_Update(BenchIdleScript*) {}
} // namespace

TALVEX_CLASS(BenchIdleScript, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "Bench", "BenchIdleScript", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("Update", BenchIdleScript_Update, kTalvexMethodPrivate);
}

namespace
{
namespace KE = KyrelEngine;

double g_GhostBenchClock = 0.0;
bool g_GhostBenchStarted = false;

double GhostBenchClock()
{
    return g_GhostBenchClock;
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

const int kGhostCount = 7;
const int kFireCount = 40;

// The clock's next frame, outside the timing.
void Advance()
{
    g_GhostBenchClock += 0.02;
    GetTimeManager().Update();
}

void SetActive(const TalvexGCVector<KE::GameObject*>& objects, bool active)
{
    for (KE::GameObject* go : objects)
        KE::GameObject_SetActive(go, active);
}

// A ghost of the room as loadGhost leaves it, without models: far from the player, so it never
// attacks, shows or pulls; the odd ones wander.
KE::GameObject* MakeGhost(int32_t id)
{
    KE::GameObject* go = KE::GameObject_New(TalvexStringNew("Ghost"));
    KE::GameObject_AddComponent<KE::CapsuleCollider>(go);
    KE::GameObject_AddComponent<KE::AudioSource>(go);
    KE::Transform_set_position(KE::GameObject_get_transform(go), KE::Vector3{float(id), 0.0f, 9.0f});
    GhostData* data = TalvexNew<GhostData>(TalvexClassOf<GhostData>());
    data->id = id;
    data->prefabId1 = TalvexStringNew("Ghost");
    data->HP = 5;
    GhostActionData* action = TalvexNew<GhostActionData>(TalvexClassOf<GhostActionData>());
    action->moveFlg = id % 2;
    action->inCameraComeFlg = 1;
    Ghost* ghost = KE::GameObject_AddComponent<Ghost>(go);
    ghost->ghostId = id;
    ghost->ghostData = data;
    ghost->actionData = action;
    ghost->modelName = data->prefabId1;
    return go;
}

KE::GameObject* MakeFire(int i)
{
    KE::GameObject* go = KE::GameObject_New(TalvexStringNew("Fire"));
    UITexture* widget = KE::GameObject_AddComponent<UITexture>(go);
    widget->mWidth = 36;
    widget->mHeight = 36;
    KE::Behaviour_set_enabled(KE::GameObject_AddComponent<UITouchBox>(go), false);
    KE::Behaviour_set_enabled(KE::GameObject_AddComponent<TweenScale>(go), false);
    KE::Behaviour_set_enabled(KE::GameObject_AddComponent<TweenPosition>(go), false);
    KE::Behaviour_set_enabled(KE::GameObject_AddComponent<TweenAlpha>(go), false);
    Fire* fire = KE::GameObject_AddComponent<Fire>(go);
    fire->targetX = float(i % 8) * 10.0f - 40.0f;
    fire->targetY = float(i / 8) * 10.0f - 20.0f;
    return go;
}
} // namespace

void BenchSetUp()
{
    PlayerHostCallbacks callbacks;
    callbacks.selectedRenderingAPI = [] { return 0; };
    SetPlayerHostCallbacks(callbacks);
    g_GhostBenchStarted = PlayerStartNoGraphics(KYREL_BENCH_APPLICATION_FOLDER, KYREL_BENCH_DATA_FOLDER) && PlayerStartGraphics();
    if (g_GhostBenchStarted)
    {
        GetTimeManager().SetClock(&GhostBenchClock);
        GetTimeManager().SetFixedDeltaTime(0.02f);
    }
}

static void BM_GhostsAndFiresFrame(benchmark::State& state)
{
    if (!g_GhostBenchStarted)
    {
        state.SkipWithError("the player did not start");
        return;
    }
    TalvexGCVector<KE::GameObject*> room;
    TalvexGCVector<KE::GameObject*> idle;
    // The room's state the scripts read: the save, the controller, the player.
    StoredData* data = UserData::instance()->data;
    data->girlLife = 3;
    data->SEOn = false;
    KE::GameObject* controller = KE::GameObject_New(TalvexStringNew("Main"));
    KE::GameObject_SetActive(controller, false);
    Main::Statics()->instance = KE::GameObject_AddComponent<Main>(controller);
    Main::Statics()->roomActionFlg = true;
    KE::GameObject* player = KE::GameObject_New(TalvexStringNew(GameNames::kPlayerRig));
    KE::GameObject_AddComponent<KE::CharacterController>(player);
    KE::GameObject* counter = KE::GameObject_New(TalvexStringNew(GameNames::kObjectFireCounter));
    for (int32_t id = 1; id <= kGhostCount; ++id)
        room.push_back(MakeGhost(id));
    for (int i = 0; i < kFireCount; ++i)
        room.push_back(MakeFire(i));
    for (int i = 0; i < kGhostCount + kFireCount; ++i)
    {
        KE::GameObject* go = KE::GameObject_New(TalvexStringNew("idle"));
        KE::GameObject_AddComponent<BenchIdleScript>(go);
        idle.push_back(go);
    }
    BehaviourManager& manager = GetBehaviourManager();
    // The ghosts faded in, the fires drifted to their places and faded in.
    for (int frame = 0; frame < 120; ++frame)
    {
        Advance();
        manager.Update();
    }

    double game = 0.0, empty = 0.0;
    for (auto _ : state)
    {
        SetActive(idle, false);
        Advance();
        const auto start = std::chrono::steady_clock::now();
        manager.Update();
        const auto middle = std::chrono::steady_clock::now();
        SetActive(idle, true);
        SetActive(room, false);
        Advance();
        const auto second = std::chrono::steady_clock::now();
        manager.Update();
        const auto end = std::chrono::steady_clock::now();
        SetActive(room, true);
        game += Seconds(middle - start);
        empty += Seconds(end - second);
    }
    state.counters["x_empty"] = empty > 0.0 ? game / empty : 0.0;
    state.counters["game_us"] = game * 1e6 / double(state.iterations());
    state.counters["empty_us"] = empty * 1e6 / double(state.iterations());
    for (KE::GameObject* go : room)
        KE::Object_DestroyImmediate(go);
    for (KE::GameObject* go : idle)
        KE::Object_DestroyImmediate(go);
    KE::Object_DestroyImmediate(controller);
    KE::Object_DestroyImmediate(player);
    KE::Object_DestroyImmediate(counter);
}
BENCHMARK(BM_GhostsAndFiresFrame);
