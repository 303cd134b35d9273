// A script's Animator.SetFloat by name: the managed wrapper into "KyrelEngine.Animator::
// SetFloatString", which hashes the name, finds the parameter among the controller's eight and
// writes it, against zlib's crc32 of the same name's bytes alone (goal: at most 2x, counter
// x_crc32 on BM_SetFloatByName from one run).
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <zlib.h>
#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/Animator/Component/Animator.h"
#include "Runtime/Animator/Component/AnimatorController.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "bench/support/BenchMain.h"
#include "bench/support/BenchScripting.h"
#include "scripting/engine/Animator.h"
#include "talvex/TalvexRuntime.h"
#include "tools/lib/AnimatorBuilders.h"
#include "tools/lib/ClipWriter.h"

namespace
{
// Times two loops over the same name, one hashing its bytes and one passing it through the managed
// SetFloat call, and reports the cost of the second as a multiple of the first. BenchSetUp has to
// run first: it builds a controller, attaches it to an animator and leaves the managed animator
// and string in the file-level pointers that the timed loop reads. BM_SetFloatByName runs both
// loops in each iteration, so the two sums behind its ratio cover equal call counts.
const char kParameterName[] = "MoveSpeed";
KyrelEngine::Animator* s_ManagedAnimator = nullptr;
Animator* s_Animator = nullptr;
TalvexString* s_ParameterName = nullptr;
uint32_t s_ParameterNameHandle = 0;

// Builds a one-second clip whose three curves stay at zero. One position binding covers all three,
// as a position takes an x, a y and a z curve.
AnimationClip* HeldClip()
{
    AnimationClip* clip = clipwriter::NewClip("held");
    std::vector<clipwriter::ScalarCurve> curves(3);
    std::vector<const clipwriter::ScalarCurve*> streamed;
    for (clipwriter::ScalarCurve& curve : curves)
    {
        curve.AddKey(Keyframe(0.0f, 0.0f));
        curve.AddKey(Keyframe(1.0f, 0.0f));
        // These pointers stay valid because curves got its full size at construction and does not
        // grow afterwards.
        streamed.push_back(&curve);
    }
    clipwriter::MuscleClipLayout layout;
    clipwriter::SetClipCurves(layout, streamed, {}, {}, 0.0f);
    stridex::ValueConstant binding;
    binding.m_TypeID = 1;
    binding.m_Type = stridex::kPositionType;
    layout.bindings = {binding};
    // One pair per curve, start value and end value; both are zero because the curves do not move.
    layout.deltas.assign(3, {0.0f, 0.0f});
    clipwriter::SetMuscleClip(*clip, layout, AnimationClip::kGeneric);
    return clip;
}

double TimeCrc32(size_t count)
{
    const size_t length = std::strlen(kParameterName);
    uLong sum = 0;
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < count; ++i)
    {
        benchmark::DoNotOptimize(kParameterName);
        // Each call starts again from 0, so every pass hashes the whole name afresh instead of
        // continuing the previous checksum.
        sum += crc32(0L, reinterpret_cast<const Bytef*>(kParameterName), uInt(length));
    }
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double TimeSetFloat(size_t count)
{
    float value = 0.0f;
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < count; ++i)
    {
        // The value changes before each call, so no call repeats the number written just before
        // it; 1000 calls end near 0.001.
        value += 1e-6f;
        KyrelEngine::Animator_SetFloat(s_ManagedAnimator, s_ParameterName, value);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// With 1000 calls per iteration, a reported time in microseconds reads directly as nanoseconds per
// call: 25 us / 1000 = 25 ns.
constexpr size_t kCallsPerIteration = 1000;
} // namespace

static void BM_Crc32OfName(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(TimeCrc32(kCallsPerIteration));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCallsPerIteration));
}
BENCHMARK(BM_Crc32OfName)->Unit(benchmark::kMicrosecond)->UseManualTime();

static void BM_SetFloatByName(benchmark::State& state)
{
    double setSeconds = 0.0, crcSeconds = 0.0;
    for (auto _ : state)
    {
        const double elapsed = TimeSetFloat(kCallsPerIteration);
        // Manual time carries the SetFloat loop alone; the checksum loop below adds to the ratio
        // but not to the reported time.
        state.SetIterationTime(elapsed);
        setSeconds += elapsed;
        crcSeconds += TimeCrc32(kCallsPerIteration);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCallsPerIteration));
    // Both sums cover the same number of calls, so they divide directly: 60 us against 30 us gives
    // 2. A zero checksum time yields 0 instead of a division by zero.
    state.counters["x_crc32"] = crcSeconds > 0.0 ? setSeconds / crcSeconds : 0.0;
}
BENCHMARK(BM_SetFloatByName)->Unit(benchmark::kMicrosecond)->UseManualTime();

void BenchSetUp()
{
    StartBenchScripting({"KyrelEngine.dll"});
    AnimationClip* clip = HeldClip();
    animatorbuilder::Controller description;
    for (const char* name : {"Forward", "Turn", "Crouch", "OnGround", "Jump", "JumpLeg", kParameterName, "Blend"})
    {
        animatorbuilder::Parameter parameter;
        parameter.name = name;
        // The whole "or" is the condition of the choice, so OnGround and Crouch become bools and
        // the other six floats, among them the timed parameter, which SetFloat needs.
        parameter.type = std::strcmp(name, "OnGround") == 0 || std::strcmp(name, "Crouch") == 0 ? stridex::kBoolType : stridex::kFloatType;
        description.parameters.push_back(parameter);
    }
    description.layers = {animatorbuilder::Layer()};
    animatorbuilder::StateMachine machine;
    animatorbuilder::State state;
    state.name = "Idle";
    state.motions = {animatorbuilder::Motion::Clip(1)};
    machine.states = {state};
    description.stateMachines = {machine};
    AnimatorController* controller =
        static_cast<AnimatorController*>(CreateObjectByClassId(kClassID_AnimatorController, 0, kMemBaseObject, kCreateObjectDefault));
    // The controller data is built with the controller's own allocator, and both it and the clip
    // list are in place before AwakeAfterLoad runs.
    controller->SetController(animatorbuilder::BuildController(description, controller->GetAllocator()), 4096);
    controller->GetClips() = {PPtr<AnimationClip>(clip)};
    controller->AwakeAfterLoad(kDidLoadFromDisk);

    GameObject* object = CreateGameObjectWithComponents("Animated", true, 0, "Transform", "Animator", nullptr);
    s_Animator = static_cast<Animator*>(object->FindComponentExact(kClassID_Animator));
    s_Animator->SetRuntimeAnimatorController(controller);
    s_Animator->CreateBindings();
    s_ManagedAnimator = static_cast<KyrelEngine::Animator*>(ObjectToScriptingObject(s_Animator));
    s_ParameterName = TalvexStringNew(kParameterName);
    // The timed loop keeps using the raw string pointer, so this handle holds the managed string
    // until BenchTearDown frees it.
    s_ParameterNameHandle = TalvexGCHandleNew(s_ParameterName, false);
    // The call must reach the parameter, or the benchmark times a failed look-up.
    KyrelEngine::Animator_SetFloat(s_ManagedAnimator, s_ParameterName, 0.5f);
    // 0.5 has an exact binary form, so the value read back can be compared with != without a
    // tolerance.
    if (s_ManagedAnimator == nullptr || !s_Animator->HasMemory() || KyrelEngine::Animator_GetFloat(s_ManagedAnimator, s_ParameterName) != 0.5f)
        std::abort();
}

void BenchTearDown()
{
    // Once the handle is gone, s_ParameterName must no longer be used.
    TalvexGCHandleFree(s_ParameterNameHandle);
}
