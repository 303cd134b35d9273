// The Animator component's update against the work under it.
//
//   BM_UpdateAnimators   UpdateAnimators (phase 1 and phase 2 in one call) of 1,000 generic
//                        animators, each with 20 bound child transforms (a position and a
//                        rotation each) playing one dense clip of those 140 curves, on a job
//                        scheduler of four workers, 60 frames a second; counter x_direct = its
//                        time / sampling the clip 1,000 times and storing the 20,000 local
//                        positions and rotations directly on one thread, in the same iterations
//                        (goal: at most 1)
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>
#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/Animator/ClipMuscle.h"
#include "Runtime/Animator/ClipSampling.h"
#include "Runtime/Animator/Component/Animator.h"
#include "Runtime/Animator/Component/AnimatorController.h"
#include "Runtime/Animator/Component/AnimatorUpdate.h"
#include "Runtime/Animator/NameKeys.h"
#include "Runtime/Animator/StridexAllocator.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Transform/Transform.h"
#include "bench/support/BenchMain.h"
#include "bench/support/BenchObjects.h"
#include "tools/lib/AnimatorBuilders.h"
#include "tools/lib/ClipWriter.h"

namespace
{
// Measures one scheduled update of a thousand animated hierarchies against a single-threaded loop
// that samples the same clip and writes the same bones. BenchSetUp builds in dependency order: the
// clip, the controller that lists it, the animators that use the controller, then the scheduler.
// BM_UpdateAnimators times both halves back to back in each iteration, reporting the first as the
// benchmark's time and the quotient of their totals as a counter. The bone names, the child order
// and the seven-value layout per bone are shared assumptions between the builders and the direct
// loop, so they have to change together.
typedef std::chrono::steady_clock UpdateClock;
constexpr int kAnimators = 1000;
constexpr int kBones = 20;
constexpr float kDuration = 2.0f;

double Seconds(UpdateClock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// Kept after the clip is built, because the benchmark takes its curve count from here.
std::vector<clipwriter::ScalarCurve> s_Curves;
AnimationClip* s_Clip = nullptr;
AnimatorController* s_Controller = nullptr;
std::vector<Animator*> s_Animators;
JobScheduler* s_Scheduler = nullptr;
stridex::memory::StridexAllocator s_Runtime(kMemAnimation);

// Bone b moves along a circle and turns about y: three position and four rotation curves.
void MakeClip()
{
    std::vector<stridex::ValueConstant> bindings;
    // Bone b owns curves b * 7 to b * 7 + 6, position first and rotation after it; bone 3 has 21
    // to 27. The full size is set here so that the pointers collected below stay valid.
    s_Curves.resize(size_t(kBones) * 7);
    const int keys = 31;
    for (int b = 0; b < kBones; ++b)
    {
        // The hash must be of the same name that MakeAnimators gives the bone. The bones are
        // direct children of the root, so their path is just that name.
        const uint32_t path = stridex::ComputeCRC32(("Bone" + std::to_string(b)).c_str());
        stridex::ValueConstant position, rotation;
        position.m_ID = rotation.m_ID = path;
        position.m_TypeID = 1;
        position.m_Type = stridex::kPositionType;
        rotation.m_TypeID = 2;
        rotation.m_Type = stridex::kQuaternionType;
        // Bindings follow the curve order, position (three curves) before rotation (four), bone by
        // bone; swapping them would tie curves to the wrong property.
        bindings.push_back(position);
        bindings.push_back(rotation);
        for (int k = 0; k < keys; ++k)
        {
            // 31 keys span 30 equal steps, so the last key falls on the clip's end: k = 15 gives 1
            // s and k = 30 gives 2 s.
            const float t = kDuration * float(k) / float(keys - 1);
            const float a = 3.14159265f * t + 0.3f * float(b);
            // The quaternion takes half the angle. For bone 0 at 1 s, a is about pi: position (-1,
            // 0, 0), rotation (0, 1, 0, 0). At 2 s the position is back at its start and the
            // rotation is (0, 0, 0, -1), the same orientation as the initial (0, 0, 0, 1) with its
            // sign flipped.
            const float values[7] = {std::cos(a), 0.1f * float(b), std::sin(a), 0.0f, std::sin(0.5f * a), 0.0f, std::cos(0.5f * a)};
            for (int c = 0; c < 7; ++c)
                s_Curves[size_t(b * 7 + c)].AddKey(Keyframe(t, values[c]));
        }
    }
    std::vector<const clipwriter::ScalarCurve*> dense;
    for (const clipwriter::ScalarCurve& curve : s_Curves)
        dense.push_back(&curve);
    clipwriter::MuscleClipLayout layout;
    layout.stopTime = kDuration;
    layout.loopTime = true;
    layout.bindings = bindings;
    clipwriter::SetClipCurves(layout, {}, dense, {}, 30.0f);
    // Start and end values, one pair per curve in curve order: bone 0 gets about {1, 1} for
    // position x and {1, -1} for rotation w.
    for (const clipwriter::ScalarCurve& curve : s_Curves)
        layout.deltas.push_back({curve.Evaluate(0.0f), curve.Evaluate(kDuration)});
    s_Clip = clipwriter::NewClip("dense");
    clipwriter::SetMuscleClip(*s_Clip, layout, AnimationClip::kGeneric);
}

// Needs s_Clip from MakeClip. The single controller built here is shared by all the animators.
void MakeController()
{
    animatorbuilder::Controller description;
    description.layers = {animatorbuilder::Layer()};
    animatorbuilder::StateMachine machine;
    animatorbuilder::State state;
    state.name = "dance";
    state.motions = {animatorbuilder::Motion::Clip(1)};
    machine.states = {state};
    description.stateMachines = {machine};
    s_Controller = static_cast<AnimatorController*>(CreateObjectByClassId(kClassID_AnimatorController, 0, kMemBaseObject, kCreateObjectDefault));
    s_Controller->SetController(animatorbuilder::BuildController(description, s_Controller->GetAllocator()), 4096);
    s_Controller->GetClips() = {PPtr<AnimationClip>(s_Clip)};
    s_Controller->AwakeAfterLoad(kDidLoadFromDisk);
}

void MakeAnimators()
{
    for (int i = 0; i < kAnimators; ++i)
    {
        GameObject& root = MakeBenchGameObject(Vector3f(float(i), 0.0f, 0.0f));
        for (int b = 0; b < kBones; ++b)
        {
            GameObject& bone = MakeBenchGameObject(Vector3f(0.0f, 0.0f, 0.0f));
            bone.SetName(("Bone" + std::to_string(b)).c_str());
            // Parenting in order of b is what lets the benchmark fetch bone b with GetChild(b).
            bone.GetTransform()->SetParent(root.GetTransform());
        }
        Animator* animator = static_cast<Animator*>(CreateObjectByClassId(kClassID_Animator, 0, kMemBaseObject, kCreateObjectDefault));
        animator->ResetFields();
        animator->SetRuntimeAnimatorController(s_Controller);
        root.AttachComponent(*animator);
        animator->AwakeAfterLoad(kDidLoadFromSerializedCopy);
        s_Animators.push_back(animator);
    }
}
} // namespace

void BenchSetUp()
{
    StartBenchEngineClasses();
    MakeClip();
    MakeController();
    MakeAnimators();
    s_Scheduler = new JobScheduler(4, 16, -1);
}

void BenchTearDown()
{
    delete s_Scheduler;
    s_Scheduler = nullptr;
}

static void BM_UpdateAnimators(benchmark::State& state)
{
    const stridex::animation::ClipMuscleConstant& muscle = *s_Clip->GetMuscleClip();
    const stridex::animation::Clip& clip = *muscle.m_Clip;
    const uint32_t curveCount = uint32_t(s_Curves.size());
    // One memory and one output serve all the direct samples, which works because that loop runs
    // on one thread and reads each result before taking the next sample.
    stridex::animation::ClipMemory* memory = stridex::animation::CreateClipMemory(clip, curveCount, s_Runtime);
    stridex::animation::ClipOutput* output = stridex::animation::CreateClipOutput(curveCount, s_Runtime);
    std::vector<Transform*> bones;
    for (Animator* animator : s_Animators)
    {
        Transform& root = *animator->GetGameObject()->GetTransform();
        // Flattened before the timing starts, so child look-ups stay out of the direct loop's
        // cost. Bone b of animator i lands at i * 20 + b: animator 2, bone 5 is entry 45.
        for (int b = 0; b < kBones; ++b)
            bones.push_back(root.GetChild(b));
    }
    double updateSeconds = 0, directSeconds = 0;
    float time = 0.0f;
    for (auto _ : state)
    {
        const UpdateClock::time_point start = UpdateClock::now();
        UpdateAnimatorsOn(s_Scheduler, s_Animators.data(), s_Animators.size(), true, true, 1.0f / 60.0f, 1.0f / 60.0f);
        const UpdateClock::time_point middle = UpdateClock::now();
        // Wraps the direct loop's time at the clip's length, so it starts over after about 120
        // frames.
        time = std::fmod(time + 1.0f / 60.0f, kDuration);
        for (int i = 0; i < kAnimators; ++i)
        {
            stridex::animation::SampleClip(clip, time, *memory, *output);
            const float* v = output->m_Values;
            // v advances by one bone's seven values, matching the curve order set in MakeClip;
            // twenty bones use up all 140.
            for (int b = 0; b < kBones; ++b, v += 7)
            {
                Transform& bone = *bones[size_t(i * kBones + b)];
                bone.StoreLocalPositionPending(Vector3f(v[0], v[1], v[2]));
                bone.StoreLocalRotationPending(Quaternionf(v[3], v[4], v[5], v[6]));
            }
        }
        // Makes the compiler treat the transform writes as observed, so they are completed before
        // the closing clock read.
        benchmark::ClobberMemory();
        const UpdateClock::time_point end = UpdateClock::now();
        const double update = Seconds(middle - start);
        state.SetIterationTime(update);
        updateSeconds += update;
        directSeconds += Seconds(end - middle);
    }
    // A ratio of totals, not a mean of per-frame ratios: 3 s of updates over 6 s of direct work
    // gives 0.5.
    state.counters["x_direct"] = directSeconds > 0 ? updateSeconds / directSeconds : 0;
    // Both buffers go back to the allocator that created them.
    stridex::animation::DestroyClipMemory(memory, s_Runtime);
    stridex::animation::DestroyClipOutput(output, s_Runtime);
}
BENCHMARK(BM_UpdateAnimators)->UseManualTime()->Unit(benchmark::kMillisecond);
