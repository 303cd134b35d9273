// Script components against plain C++ (the direct side runs the same bodies on the same script
// objects, so both touch the same memory):
// - the Update pass over 10,000 script behaviours against 10,000 direct C++ calls of the same
//   bodies (goal: at most 3x); each body moves its game object's Transform through the script
//   API, as the sample script does;
// - resuming a coroutine that waits a frame against a direct call of its body (goal: at most
//   10x), measured over 1,000 coroutines resumed by one after-Update delayed-call pass, and as
//   the coroutine's step alone with the waits parked in a plain list.
// Each has a floor beside it: the same pass over plain C++ behaviours or callbacks.
#include <benchmark/benchmark.h>
#include "bench/support/BenchMain.h"
#include "bench/support/BenchScripting.h"
#include <chrono>
#include <vector>
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Player/DelayedCallManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Talvex/Coroutine.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Talvex/TalvexScript.h"
#include "Runtime/Transform/Transform.h"
#include "scripting/engine/KyrelEngine.h"
#include "scripting/engine/KyrelEngineCalls.h"
#include "scripting/engine/ObjectModel.h"
#include "talvex/TalvexCoroutine.h"

namespace
{
// The body both sides run: a step of a moving point.
struct MoverState
{
    float x, y, z;
    float vx, vy, vz;
    int32_t steps;
};

__attribute__((noinline)) void StepMover(MoverState& state)
{
    state.x += state.vx;
    state.y += state.vy;
    state.z += state.vz;
    if (state.x > 100.0f)
        state.x -= 200.0f;
    state.steps += 1;
}

struct BenchMover : KyrelEngine::TalvexBehaviour
{
    MoverState state;
    TALVEX_OBJECT(BenchMover);
};

// As the sample script moves its game object: read the position, add a step, write it back.
void BenchMover_Update(BenchMover* self)
{
    StepMover(self->state);
    KyrelEngine::Transform* transform = KyrelEngine::Component_get_transform(self);
    const KyrelEngine::Vector3 step{self->state.vx, self->state.vy, self->state.vz};
    KyrelEngine::Transform_set_position(transform, KyrelEngine::Vector3_op_Addition(KyrelEngine::Transform_get_position(transform), step));
}

TalvexCoroutine BenchMover_Loop(BenchMover* self)
{
    for (;;)
    {
        StepMover(self->state);
        co_yield nullptr;
    }
}

const int kBehaviourCount = 10000;
const int kCoroutineCount = 1000;
std::vector<int> g_GameObjects;
double g_Clock = 0.0;

double BenchClock()
{
    return g_Clock;
}

void ClearGameObjects()
{
    for (int id : g_GameObjects)
    {
        if (Object* object = FindObjectById(id))
            DestroyObjectChecked(object);
    }
    g_GameObjects.clear();
}

// The movers' script asset, as a level's data has one for each script class: a component made
// from a class without one reports that its script must compile first.
void MakeMoverScriptAsset()
{
    static bool s_Made = false;
    if (s_Made)
        return;
    s_Made = true;
    TalvexScript* script = static_cast<TalvexScript*>(CreateObjectByClassId(kClassID_TalvexScript, 0, kMemBaseObject, kCreateObjectDefault));
    script->m_ClassName = "Mover";
    script->m_Namespace = "Bench";
    script->m_AssemblyName = "Assembly-CSharp.dll";
    script->ResolveScriptClass();
    RegisterScript(*script);
}

std::vector<TalvexBehaviour*> MakeMovers(int count)
{
    MakeMoverScriptAsset();
    std::vector<TalvexBehaviour*> behaviours;
    ScriptingClassPtr klass = TalvexClassOf<BenchMover>();
    for (int i = 0; i < count; ++i)
    {
        GameObject* gameObject = CreateGameObjectWithComponents("Mover", true, 0, "Transform", nullptr);
        g_GameObjects.push_back(gameObject->GetInstanceID());
        EngineString error;
        behaviours.push_back(static_cast<TalvexBehaviour*>(AddComponentToGameObject(*gameObject, kClassID_TalvexBehaviour, klass, &error)));
        BenchMover* mover = static_cast<BenchMover*>(behaviours.back()->GetInstance());
        mover->state = MoverState{0.0f, 0.0f, 0.0f, 0.5f, 0.25f, 0.125f, 0};
        // Main and Start (none here) are settled before measuring.
        behaviours.back()->CallFirstStart();
    }
    return behaviours;
}
} // namespace

TALVEX_CLASS(BenchMover, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "Bench", "Mover", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("Update", BenchMover_Update, kTalvexMethodPrivate);
    TALVEX_METHOD("Loop", BenchMover_Loop, kTalvexMethodPublic);
}

// The same bodies on the same script objects, called directly.
static void BM_DirectUpdateBodies(benchmark::State& state)
{
    std::vector<TalvexBehaviour*> behaviours = MakeMovers(kBehaviourCount);
    std::vector<BenchMover*> movers;
    for (TalvexBehaviour* behaviour : behaviours)
        movers.push_back(static_cast<BenchMover*>(behaviour->GetInstance()));
    for (auto _ : state)
    {
        for (BenchMover* mover : movers)
            BenchMover_Update(mover);
    }
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
    ClearGameObjects();
}
BENCHMARK(BM_DirectUpdateBodies);

static void BM_ScriptBehaviourUpdatePass(benchmark::State& state)
{
    std::vector<TalvexBehaviour*> behaviours = MakeMovers(kBehaviourCount);
    BehaviourManager& manager = GetBehaviourManager();
    for (auto _ : state)
        manager.Update();
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
    ClearGameObjects();
}
BENCHMARK(BM_ScriptBehaviourUpdatePass);

// The floor under the script pass: the same pass over 10,000 plain C++ behaviours (laid out
// between game objects as the script behaviours are) whose Update runs the body on their own
// state and moves a game object's Transform through the native API. What the script pass
// costs above this is the bridge's.
class NativeMover : public Behaviour
{
public:
    NativeMover(MemLabel label, ObjectCreationMode mode)
        : Behaviour(label, mode), m_Node(this), m_State{0, 0, 0, 0.5f, 0.25f, 0.125f, 0}, m_Moved(nullptr)
    {
        GetBehaviourManager().AddBehaviour(m_Node, 0);
    }
    void Update() override
    {
        StepMover(m_State);
        m_Moved->SetPosition(m_Moved->GetPosition() + Vector3f(m_State.vx, m_State.vy, m_State.vz));
    }
    void SetMoved(Transform* moved) { m_Moved = moved; }

protected:
    void AddToManager() override {}
    void RemoveFromManager() override {}

private:
    BehaviourListNode m_Node;
    MoverState m_State;
    Transform* m_Moved;
};

static void BM_NativeBehaviourUpdatePass(benchmark::State& state)
{
    std::vector<NativeMover*> movers;
    std::vector<GameObject*> spacers;
    for (int i = 0; i < kBehaviourCount; ++i)
    {
        movers.push_back(new NativeMover(kMemDefault, kCreateObjectDefault));
        spacers.push_back(CreateGameObjectWithComponents("Spacer", true, 0, "Transform", nullptr));
        movers.back()->SetMoved(spacers.back()->GetTransform());
    }
    BehaviourManager& manager = GetBehaviourManager();
    for (auto _ : state)
        manager.Update();
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
    for (NativeMover* mover : movers)
        delete mover;
    for (GameObject* spacer : spacers)
        DestroyObjectChecked(spacer);
}
BENCHMARK(BM_NativeBehaviourUpdatePass);

static void BM_DirectCoroutineBodies(benchmark::State& state)
{
    std::vector<TalvexBehaviour*> behaviours = MakeMovers(kCoroutineCount);
    std::vector<BenchMover*> movers;
    for (TalvexBehaviour* behaviour : behaviours)
        movers.push_back(static_cast<BenchMover*>(behaviour->GetInstance()));
    for (auto _ : state)
    {
        for (BenchMover* mover : movers)
            StepMover(mover->state);
    }
    state.SetItemsProcessed(state.iterations() * kCoroutineCount);
    ClearGameObjects();
}
BENCHMARK(BM_DirectCoroutineBodies);

// One frame: the clock moves on untimed, then the after-Update pass runs, timed alone by a steady
// clock. Pausing the benchmark's timer instead reads the thread's CPU clock twice a frame, a
// system call that is a large share of a pass this short.
double TimedDelayedCallPass(TimeManager& time, DelayedCallManager& calls)
{
    g_Clock += 0.02;
    time.Update();
    const auto start = std::chrono::steady_clock::now();
    calls.RunDelayedCalls(kRunDynamicFrameRate);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each pass: the next frame, then the after-Update pass that resumes every coroutine once.
static void BM_CoroutineResumePass(benchmark::State& state)
{
    std::vector<TalvexBehaviour*> behaviours = MakeMovers(kCoroutineCount);
    ScriptingMethod loop = FindScriptingMethod(TalvexClassOf<BenchMover>(), "Loop", 0, 0);
    for (TalvexBehaviour* behaviour : behaviours)
        behaviour->CallMethodOrCoroutine(loop, nullptr);
    TimeManager& time = GetTimeManager();
    DelayedCallManager& calls = GetDelayedCallManager();
    for (auto _ : state)
        state.SetIterationTime(TimedDelayedCallPass(time, calls));
    state.SetItemsProcessed(state.iterations() * kCoroutineCount);
    ClearGameObjects();
}
BENCHMARK(BM_CoroutineResumePass)->UseManualTime();

// One resume alone: each coroutine's step (MoveNext, Current, parking again), with the waits
// parked in a plain list instead of the delayed-call queue, so the queue's own cost is left out.
struct ParkedResume
{
    Object* behaviour;
    void* record;
};
std::vector<ParkedResume> g_Parked;

void ParkInList(void (*)(Object*, void*), int, void* userData, void (*)(void*), int, float)
{
    g_Parked.push_back(ParkedResume{static_cast<Coroutine*>(userData)->behaviour, userData});
}

void ParkNextFrameInList(int, void* record)
{
    g_Parked.push_back(ParkedResume{static_cast<Coroutine*>(record)->behaviour, record});
}

static void BM_CoroutineStepAlone(benchmark::State& state)
{
    const CoroutineDelayedCalls queue = GetCoroutineDelayedCalls();
    CoroutineDelayedCalls list = queue;
    list.schedule = &ParkInList;
    list.scheduleNextFrame = &ParkNextFrameInList;
    SetCoroutineDelayedCalls(&list);
    g_Parked.clear();
    g_Parked.reserve(kCoroutineCount);
    std::vector<TalvexBehaviour*> behaviours = MakeMovers(kCoroutineCount);
    ScriptingMethod loop = FindScriptingMethod(TalvexClassOf<BenchMover>(), "Loop", 0, 0);
    for (TalvexBehaviour* behaviour : behaviours)
        behaviour->CallMethodOrCoroutine(loop, nullptr);
    std::vector<ParkedResume> due;
    due.reserve(kCoroutineCount);
    for (auto _ : state)
    {
        due.swap(g_Parked);
        g_Parked.clear();
        for (const ParkedResume& parked : due)
        {
            ContinueCoroutine(parked.behaviour, parked.record);
            ReleaseCoroutineReference(parked.record);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCoroutineCount);
    SetCoroutineDelayedCalls(&queue);
    for (TalvexBehaviour* behaviour : behaviours)
        behaviour->StopAllCoroutines();
    for (const ParkedResume& parked : g_Parked)
        ReleaseCoroutineReference(parked.record);
    g_Parked.clear();
    ClearGameObjects();
}
BENCHMARK(BM_CoroutineStepAlone);

// The floor under the coroutine pass: plain C++ callbacks that run the body and wait a frame
// again through the same delayed calls, one per script behaviour.
void NativeResume(Object* object, void* userData)
{
    StepMover(*static_cast<MoverState*>(userData));
    GetDelayedCallManager().ScheduleDelayedCall(&NativeResume, object->GetInstanceID(), userData, nullptr, kRunDynamicFrameRate | kWaitForNextFrame,
                                                0.0f, 0.0f);
}

static void BM_NativeResumePass(benchmark::State& state)
{
    std::vector<TalvexBehaviour*> behaviours = MakeMovers(kCoroutineCount);
    for (TalvexBehaviour* behaviour : behaviours)
    {
        MoverState* moverState = &static_cast<BenchMover*>(behaviour->GetInstance())->state;
        GetDelayedCallManager().ScheduleDelayedCall(&NativeResume, behaviour->GetInstanceID(), moverState, nullptr,
                                                    kRunDynamicFrameRate | kWaitForNextFrame, 0.0f, 0.0f);
    }
    TimeManager& time = GetTimeManager();
    DelayedCallManager& calls = GetDelayedCallManager();
    for (auto _ : state)
        state.SetIterationTime(TimedDelayedCallPass(time, calls));
    state.SetItemsProcessed(state.iterations() * kCoroutineCount);
    ClearGameObjects();
    g_Clock += 0.02;
    time.Update();
    calls.RunDelayedCalls(kRunDynamicFrameRate);
}
BENCHMARK(BM_NativeResumePass)->UseManualTime();

void BenchSetUp()
{
    StartBenchScripting({"KyrelEngine.dll", "Assembly-CSharp.dll"});
    TimeManager* time = static_cast<TimeManager*>(CreateObjectByClassId(kClassID_TimeManager, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerByIndex(ManagerContext::kTimeManager, time);
    time->SetClock(&BenchClock);
    time->ResetTime();
    DelayedCallManager* calls =
        static_cast<DelayedCallManager*>(CreateObjectByClassId(kClassID_DelayedCallManager, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerByIndex(ManagerContext::kDelayedCallManager, calls);
}

void BenchTearDown()
{
    ClearGameObjects();
}
