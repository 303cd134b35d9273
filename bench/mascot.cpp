// The mascot's control script against the animator it drives, on the player started over the
// mascot demo's folder (kyrel-mkdata --demo mascot) with the null device, the mascot walking
// forward (the up key held) in its locomotion state:
// - BM_MascotFixedUpdate: one MascotControlScriptWithRgidBody.FixedUpdate (the axes read, the
//   animator's parameters and speed set, its state read, the move and turn, the capsule reset)
//   against one update of the same Animator without the script (both phases, every job on the
//   calling thread, a fixed step of 0.02 s), in the same iterations. Counter x_animator = script
//   step / animator update. Goal: at most 0.5.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include "Runtime/Animator/Component/Animator.h"
#include "Runtime/Animator/Component/AnimatorUpdate.h"
#include "Runtime/Animator/NameKeys.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyNames.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Player/PlayerHost.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "bench/support/BenchMain.h"
#include "game/standard-assets/mascot/MascotControl.h"
#include "game/standard-assets/mascot/MascotNames.h"
#include "scripting/engine/Animator.h"
#include "scripting/engine/ObjectModel.h"

namespace
{
namespace KE = KyrelEngine;

double s_MascotBenchClock = 0.0;
bool s_MascotBenchStarted = false;
MascotControlScriptWithRgidBody* s_MascotScript = nullptr;
Animator* s_MascotAnimator = nullptr;

double MascotBenchClock() { return s_MascotBenchClock; }
int MascotBenchQuiet(int, const char*, va_list) { return 0; }
double MascotSeconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_MascotFixedUpdate(benchmark::State& state)
{
    if (s_MascotScript == nullptr || s_MascotAnimator == nullptr)
    {
        state.SkipWithError("the mascot level did not start");
        return;
    }
    const float step = GetTimeManager().GetFixedDeltaTime();
    double scriptSeconds = 0.0, animatorSeconds = 0.0;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        s_MascotScript->FixedUpdate();
        const auto t1 = std::chrono::steady_clock::now();
        UpdateAnimatorsOn(nullptr, &s_MascotAnimator, 1, true, true, step, step);
        const auto t2 = std::chrono::steady_clock::now();
        scriptSeconds += MascotSeconds(t1 - t0);
        animatorSeconds += MascotSeconds(t2 - t1);
    }
    const char* locomotion = MascotNames::kLocomotionState;
    if (KE::AnimatorStateInfo_get_nameHash(&s_MascotScript->currentBaseState) != int32_t(stridex::ComputeCRC32(locomotion, strlen(locomotion))))
        state.SkipWithError("the mascot left its locomotion state");
    state.counters["x_animator"] = scriptSeconds / animatorSeconds;
}
BENCHMARK(BM_MascotFixedUpdate)->Unit(benchmark::kMicrosecond);
} // namespace

void BenchSetUp()
{
    PlayerHostCallbacks callbacks;
    callbacks.selectedRenderingAPI = [] { return 0; };
    SetPlayerHostCallbacks(callbacks);
    SetConsolePrintCallback(&MascotBenchQuiet);
    s_MascotBenchStarted = PlayerStartNoGraphics(KYREL_BENCH_APPLICATION_FOLDER, KYREL_BENCH_DEMO_FOLDER) && PlayerStartGraphics();
    if (s_MascotBenchStarted)
    {
        GetTimeManager().SetClock(&MascotBenchClock);
        GetTimeManager().SetFixedDeltaTime(0.02f);
        PlayerStartFirstLevel();
        // Walking: a second of the up key held takes the mascot into locomotion at full speed.
        GetInputManager().SetKeyState(StringToKey("up"), true);
        for (int i = 0; i < 50; ++i)
        {
            s_MascotBenchClock += 0.02;
            PlayerLoop();
        }
        KE::GameObject* mascot = KE::GameObject_Find(TalvexStringNew("Mascot"));
        if (mascot != nullptr)
        {
            s_MascotScript = KE::GameObject_GetComponent<MascotControlScriptWithRgidBody>(mascot);
            KE::Animator* animator = KE::GameObject_GetComponent<KE::Animator>(mascot);
            s_MascotAnimator = animator != nullptr ? ScriptingObjectToObject<Animator>(reinterpret_cast<ScriptingObjectPtr>(animator)) : nullptr;
        }
    }
    SetConsolePrintCallback(nullptr);
}

void BenchTearDown() {}
