// The animator runtime's hot loops against their plain counterparts.
//
//   BM_SampleStreamedClip     SampleClip of a clip of 100 streamed curves (40 keys each over
//                             4 s) at rising times, 60 per second; counter x_evaluate = its
//                             time / the time of AnimationCurve::Evaluate of the same 100
//                             curves at the same times, in the same iterations (goal: at most 0.5)
//   BM_BlendValueArrays       BlendValueArrays of four arrays of 256 floats and 64 quaternions
//                             with every value selected; counter x_plain = its time / a plain
//                             weighted-sum loop over the same values, in the same iterations
//                             (goal: at most 1.5)
//   BM_EvaluateStateMachine   EvaluateStateMachine of a 20-state machine whose states play a
//                             clip and have three transitions of one float condition each, none
//                             holding, once from each state (60 conditions); counter x_plain =
//                             its time / the same 60 parameter look-ups by identifier and
//                             comparisons in a plain loop (goal: at most 3)
//   BM_ReadControllerConstant a 200-state controller constant read from memory into a chained
//                             allocator whose first block is reserved with the blob's size, as
//                             the controller asset does; counter x_copy = its time / a memcpy of its bytes
//                             (goal: at most 15)
//   BM_GenericAnimatorPhase1  the first job of a generic animator with two layers (a 1D blend of
//                             two clips, and an override layer of weight 0.5 playing a third),
//                             clips of 60 streamed curves bound to 60 floats, 240 frames at 60 a
//                             second; counter x_plain = its time / SampleClip of the three clips
//                             plus a plain weighted sum of their values (goal: at most 2)
//   BM_HumanoidAnimator       a humanoid animator's full evaluation (two layers of the walking
//                             clip, retargeting onto the builders' rig, IK on its four goals),
//                             240 frames; counter x_global = its time / 10 runs of
//                             SkeletonPoseComputeGlobal on the same rig per frame (goal: at most 4)
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Animator/AnimationSet.h"
#include "Runtime/Animator/ChainedAllocator.h"
#include "Runtime/Animator/ClipSampling.h"
#include "Runtime/Animator/StridexAllocator.h"
#include "Runtime/Animator/ValueArray.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Animator/AnimatorRecords.h"
#include "Runtime/Animator/AvatarPose.h"
#include "Runtime/Animator/NameKeys.h"
#include "Runtime/Animator/RecordAllocation.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "tools/lib/AnimatorBuilders.h"
#include "tools/lib/ClipWriter.h"
#include "bench/support/BenchMain.h"

using namespace stridex;
using namespace stridex::animation;
using animatorbuilder::AnimatorInstance;

namespace
{
// A steady clock never runs backwards, so the difference of two readings stays valid even if the
// system time is changed during a run.
typedef std::chrono::steady_clock AnimatorClock;
constexpr int kCurves = 100;
constexpr int kKeys = 40;
constexpr float kDuration = 4.0f;
// The last sample falls at 239 / 60 = 3.98 s, so a pass stays inside the 4 s clip and never
// samples at or past its end.
constexpr int kSteps = 240; // one pass over the clip at 60 samples a second

// A duration with a double count and the default period is in seconds with its fraction kept. An
// integer count of seconds would turn the short spans timed here into 0.
double Seconds(AnimatorClock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// Filled once in BenchSetUp and only read afterwards, by BM_SampleStreamedClip and
// BuildGenericClips. Both hand out pointers to its elements, so it must not be resized while those
// are in use.
std::vector<clipwriter::ScalarCurve> s_Curves;
// File-level storage for the clips, because the benchmark library may call a benchmark function
// several times and the clips have to outlive each call.
memory::ChainedAllocator s_Constants(1 << 20);
memory::StridexAllocator s_Runtime(kMemAnimation);
const Clip* s_Clip = nullptr;

constexpr uint32_t kFloats = 256;
constexpr uint32_t kQuaternions = 64;
constexpr uint32_t kArrays = 4;
ValueArrayConstant* s_Description = nullptr;
ValueArray* s_Arrays[kArrays];
ValueArray* s_Output = nullptr;
ValueArrayMask* s_Mask = nullptr;
// Copies of the values in s_Arrays, kept in separate memory so that the plain loop and
// BlendValueArrays work on equal input without sharing storage.
std::vector<float> s_PlainFloats[kArrays];
std::vector<float4> s_PlainQuaternions[kArrays];
std::vector<float> s_PlainFloatOut(kFloats);
std::vector<float4> s_PlainQuaternionOut(kQuaternions);
// The weights add up to 1, so the plain float sum is already a weighted mean and needs no
// division.
const float s_Weights[kArrays] = {0.1f, 0.2f, 0.3f, 0.4f};
} // namespace

// Has to run before any benchmark here, since they dereference s_Clip, s_Arrays, s_Output and
// s_Mask unchecked. Inside, the curves come before the clip built from them, and the value
// description is completed before the arrays and mask created from it.
void BenchSetUp()
{
    s_Curves.resize(kCurves);
    for (int c = 0; c < kCurves; ++c)
        for (int k = 0; k < kKeys; ++k)
        {
            // Dividing by kKeys - 1 puts the first key at 0 and the last at exactly 4 s (39 / 39),
            // so the keys span the clip, about 0.103 s apart. That is roughly six samples at 60 a
            // second to each key interval. The term float(c) shifts the phase, so the curves
            // differ from one another.
            Keyframe key(kDuration * float(k) / float(kKeys - 1), std::sin(float(c) + 0.3f * float(k)));
            key.inSlope = key.outSlope = std::cos(float(c) + 0.3f * float(k));
            s_Curves[size_t(c)].AddKey(key);
        }
    std::vector<const clipwriter::ScalarCurve*> streamed;
    for (const AnimationCurve& curve : s_Curves)
        streamed.push_back(&curve);
    clipwriter::MuscleClipLayout layout;
    layout.stopTime = kDuration;
    clipwriter::SetClipCurves(layout, streamed, {}, {}, 0.0f);
    // Only the inner clip is kept, as SampleClip takes nothing else. The muscle clip around it
    // stays in s_Constants.
    s_Clip = clipwriter::BuildMuscleClip(layout, s_Constants)->m_Clip.Get();

    // All 320 entries start as floats; the loop below turns the last 64 into quaternions. Their
    // index restarts at 0 because quaternions have an array of their own: entry 256 becomes
    // quaternion 0 and entry 319 becomes quaternion 63.
    s_Description = CreateValueArrayConstant(kFloatType, kFloats + kQuaternions, s_Runtime);
    for (uint32_t i = kFloats; i < kFloats + kQuaternions; ++i)
    {
        s_Description->m_ValueArray[i].m_Type = kQuaternionType;
        s_Description->m_ValueArray[i].m_Index = i - kFloats;
    }
    for (uint32_t j = 0; j < kArrays; ++j)
    {
        s_Arrays[j] = CreateValueArray(*s_Description, s_Runtime);
        s_PlainFloats[j].resize(kFloats);
        s_PlainQuaternions[j].resize(kQuaternions);
        for (uint32_t i = 0; i < kFloats; ++i)
            s_Arrays[j]->m_FloatValues[i] = s_PlainFloats[j][i] = float(i * (j + 1)) * 0.01f;
        for (uint32_t i = 0; i < kQuaternions; ++i)
        {
            // A quaternion (0, sin a, 0, cos a) has length 1 for any angle. For one i the four
            // arrays differ by at most 0.03 in the angle, so their quaternions point almost the
            // same way and can be summed without flipping signs. The plain loop in
            // BM_BlendValueArrays depends on this.
            const float angle = 0.01f * float(i + j);
            s_Arrays[j]->m_QuaternionValues[i] = s_PlainQuaternions[j][i] = float4{0, std::sin(angle), 0, std::cos(angle)};
        }
    }
    s_Output = CreateValueArray(*s_Description, s_Runtime);
    s_Mask = CreateValueArrayMask(*s_Description, s_Runtime);
    SetValueArrayMask(*s_Mask, 1);
}

void BenchTearDown()
{
}

static void BM_SampleStreamedClip(benchmark::State& state)
{
    // Made once and passed to each SampleClip call, so it carries over between iterations: step 0
    // of a new pass comes right after step 239 of the last one, and time jumps back once per
    // iteration while it rises everywhere else.
    ClipMemory* memory = CreateClipMemory(*s_Clip, kCurves, s_Runtime);
    ClipOutput* output = CreateClipOutput(kCurves, s_Runtime);
    std::vector<float> evaluated(kCurves);
    double sampleSeconds = 0;
    double evaluateSeconds = 0;
    for (auto _ : state)
    {
        const AnimatorClock::time_point start = AnimatorClock::now();
        for (int step = 0; step < kSteps; ++step)
            SampleClip(*s_Clip, float(step) / 60.0f, *memory, *output);
        // Marks the result as used, so the compiler cannot drop the sampling as dead work. It
        // stands before the clock reading so that the work belongs to the first span.
        benchmark::DoNotOptimize(output->m_Values[kCurves - 1]);
        const AnimatorClock::time_point middle = AnimatorClock::now();
        for (int step = 0; step < kSteps; ++step)
            for (int c = 0; c < kCurves; ++c)
                evaluated[size_t(c)] = s_Curves[size_t(c)].Evaluate(float(step) / 60.0f);
        benchmark::DoNotOptimize(evaluated[kCurves - 1]);
        const AnimatorClock::time_point end = AnimatorClock::now();
        const double sample = Seconds(middle - start);
        // UseManualTime makes the library report what is passed here, so it must be called in each
        // iteration. Only the sampling span is passed; the Evaluate span counts towards the ratio
        // alone.
        state.SetIterationTime(sample);
        sampleSeconds += sample;
        evaluateSeconds += Seconds(end - middle);
    }
    // The ratio is taken from the summed times, not averaged over iterations, so one noisy
    // iteration weighs no more than its share. For example, 0.3 s against 0.75 s gives 0.4. A zero
    // divisor yields 0.
    state.counters["x_evaluate"] = evaluateSeconds > 0 ? sampleSeconds / evaluateSeconds : 0;
    DestroyClipMemory(memory, s_Runtime);
    DestroyClipOutput(output, s_Runtime);
}
BENCHMARK(BM_SampleStreamedClip)->Unit(benchmark::kMicrosecond)->UseManualTime();

static void BM_BlendValueArrays(benchmark::State& state)
{
    // One blend is short next to the cost of reading the clock, so 100 are timed together. The
    // reported time is that of all 100 and is not divided; the ratio is unaffected because the
    // plain loop repeats as often.
    constexpr int kRepeats = 100;
    const ValueArray* arrays[kArrays] = {s_Arrays[0], s_Arrays[1], s_Arrays[2], s_Arrays[3]};
    double blendSeconds = 0;
    double plainSeconds = 0;
    for (auto _ : state)
    {
        const AnimatorClock::time_point start = AnimatorClock::now();
        for (int r = 0; r < kRepeats; ++r)
        {
            BlendValueArrays(nullptr, *s_Output, arrays, s_Weights, kArrays, *s_Mask);
            // Makes the compiler assume that memory was read and changed. Without it, 100 repeats
            // with the same input and output could be merged into one.
            benchmark::ClobberMemory();
        }
        const AnimatorClock::time_point middle = AnimatorClock::now();
        for (int r = 0; r < kRepeats; ++r)
        {
            for (uint32_t i = 0; i < kFloats; ++i)
            {
                float sum = 0;
                for (uint32_t j = 0; j < kArrays; ++j)
                    sum += s_Weights[j] * s_PlainFloats[j][i];
                s_PlainFloatOut[i] = sum;
            }
            for (uint32_t i = 0; i < kQuaternions; ++i)
            {
                float4 sum{};
                for (uint32_t j = 0; j < kArrays; ++j)
                {
                    const float4& q = s_PlainQuaternions[j][i];
                    sum = float4{sum.x + s_Weights[j] * q.x, sum.y + s_Weights[j] * q.y, sum.z + s_Weights[j] * q.z, sum.w + s_Weights[j] * q.w};
                }
                // Despite its name this holds the reciprocal of the length, so the next line
                // multiplies by it. The sum cannot be zero here, because the four quaternions
                // nearly coincide and the weights are positive.
                const float length = 1.0f / std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z + sum.w * sum.w);
                s_PlainQuaternionOut[i] = float4{sum.x * length, sum.y * length, sum.z * length, sum.w * length};
            }
            benchmark::ClobberMemory();
        }
        const AnimatorClock::time_point end = AnimatorClock::now();
        const double blend = Seconds(middle - start);
        state.SetIterationTime(blend);
        blendSeconds += blend;
        plainSeconds += Seconds(end - middle);
    }
    state.counters["x_plain"] = plainSeconds > 0 ? blendSeconds / plainSeconds : 0;
}
BENCHMARK(BM_BlendValueArrays)->Unit(benchmark::kMicrosecond)->UseManualTime();

namespace
{
constexpr uint32_t kMachineStates = 20;
constexpr uint32_t kConditionsPerState = 3;

// States that each play a clip and leave through three transitions on float parameters of
// their own that never exceed their thresholds.
animatorbuilder::Controller StateChain(uint32_t states, uint32_t conditions)
{
    animatorbuilder::Controller controller;
    controller.layers = {{}};
    animatorbuilder::StateMachine machine;
    for (uint32_t s = 0; s < states; ++s)
    {
        animatorbuilder::State state;
        state.name = "State";
        state.name += std::to_string(s);
        // Clip numbers start at 1: state 0 plays clip 1 and state 19 plays clip 20, so no two
        // states share a clip.
        state.motions = {animatorbuilder::Motion::Clip(s + 1)};
        for (uint32_t c = 0; c < conditions; ++c)
        {
            std::string parameter = "p";
            // The number runs on across states and equals the parameter's position in the
            // controller's list. With three conditions per state, condition 2 of state 4 reads
            // p14, so no parameter is shared between conditions.
            parameter += std::to_string(s * conditions + c);
            controller.parameters.push_back({parameter, kFloatType});
            animatorbuilder::Transition transition;
            // The states form a ring, so the destination is a valid index for the last state too:
            // state 19 of 20 leads to state 0.
            transition.destination = (s + 1) % states;
            // The parameters are added without a value of their own and nothing raises them above
            // 1. If one did exceed it, a transition could start and the benchmark would time more
            // than the testing of conditions.
            transition.conditions = {{kConditionGreater, parameter, 1.0f, 0.0f}};
            state.transitions.push_back(transition);
        }
        machine.states.push_back(state);
    }
    controller.stateMachines = {machine};
    return controller;
}
} // namespace

static void BM_EvaluateStateMachine(benchmark::State& state)
{
    memory::ChainedAllocator allocator(1 << 16);
    uint32_t slots = 0;
    // BuildController fills in slots, so it has to run before CreateAnimationSet, which takes that
    // number.
    const ControllerConstant* controller = animatorbuilder::BuildController(StateChain(kMachineStates, kConditionsPerState), allocator, &slots);
    const AvatarConstant* avatar = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, xform(), allocator);
    AnimationSet* clipTable = CreateAnimationSet(*controller, slots, allocator);
    // One default clip serves all slots. Being static, it outlives the table that points to it.
    static ClipMuscleConstant clip;
    for (uint32_t c = 0; c < clipTable->m_ClipCount; ++c)
        clipTable->m_Clips[c].m_Clip = &clip;
    ControllerMemory* memory = CreateControllerMemory(*controller, *avatar, nullptr, allocator);
    ControllerWorkspace* workspace = CreateControllerWorkspace(*controller, *avatar, *clipTable, nullptr, allocator);
    const StateMachineConstant& machine = *controller->m_StateMachineArray[0];
    StateMachineMemory& machineMemory = *memory->m_StateMachineMemory[0];
    StateMachineWorkspace& machineWorkspace = *workspace->m_StateMachineWorkspaces[0];
    // EvaluateStateMachine is called directly and not through a controller evaluation, so its
    // inputs are connected by hand here: the value description, the values, the time step and the
    // timing weight.
    machineWorkspace.m_ValuesConstant = controller->m_Values.Get();
    // Passed by address as an array of one weight, so it must stay alive through the whole
    // measuring loop.
    const float timing = 1.0f;
    StateMachineInput input;
    input.m_DeltaTime = 1.0f / 60.0f;
    input.m_Values = memory->m_Values.Get();
    input.m_MotionSetTimingWeights = &timing;

    // The plain loop: the same identifiers looked up in a plain list and compared.
    const uint32_t count = kMachineStates * kConditionsPerState;
    std::vector<uint32_t> ids(count), tested(count);
    std::vector<float> values(count, 0.0f);
    // Relies on the controller holding at least 60 values, one for each condition StateChain
    // makes.
    for (uint32_t i = 0; i < count; ++i)
        ids[i] = tested[i] = controller->m_Values->m_ValueArray[i].m_ID;
    double machineSeconds = 0;
    double plainSeconds = 0;
    // 50 repeats over 20 states are 1000 evaluations, or 3000 conditions, per iteration; the plain
    // loop tests 50 times 60, which is the same number.
    constexpr int kRepeats = 50;
    for (auto _ : state)
    {
        const AnimatorClock::time_point start = AnimatorClock::now();
        for (int r = 0; r < kRepeats; ++r)
            for (uint32_t s = 0; s < kMachineStates; ++s)
            {
                // Set before each call so that evaluation starts from state s whatever the
                // previous call left behind. The rest of the machine's memory carries over.
                machineMemory.m_CurrentStateIndex = s;
                EvaluateStateMachine(machine, input, *workspace->m_StateMachineOutputs[0], machineMemory, machineWorkspace, clipTable);
            }
        benchmark::DoNotOptimize(machineMemory.m_CurrentStatePreviousTime);
        const AnimatorClock::time_point middle = AnimatorClock::now();
        uint32_t holding = 0;
        for (int r = 0; r < kRepeats; ++r)
        {
            for (uint32_t c = 0; c < count; ++c)
            {
                uint32_t found = 0;
                // The bound is tested before the element, so an identifier that is not in the list
                // stops at count without reading past the end; the line after the loop checks for
                // that case again before it uses values. With distinct identifiers, condition c
                // takes c + 1 comparisons, 1830 for all 60.
                while (found < count && ids[found] != tested[c])
                    ++found;
                holding += found < count && values[found] > 1.0f;
            }
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(holding);
        const AnimatorClock::time_point end = AnimatorClock::now();
        const double evaluated = Seconds(middle - start);
        state.SetIterationTime(evaluated);
        machineSeconds += evaluated;
        plainSeconds += Seconds(end - middle);
    }
    state.counters["x_plain"] = plainSeconds > 0 ? machineSeconds / plainSeconds : 0;
}
BENCHMARK(BM_EvaluateStateMachine)->Unit(benchmark::kMicrosecond)->UseManualTime();

static void BM_ReadControllerConstant(benchmark::State& state)
{
    memory::ChainedAllocator built(1 << 16);
    ControllerConstant* controller = animatorbuilder::BuildController(StateChain(200, 2), built);
    DynamicArray<uint8_t> written(kMemTempAlloc);
    {
        // Writing goes through a cache, so CompleteWriting has to come before written is read. The
        // inner scope also ends the transfer and the cacher before the bytes are copied out.
        MemoryCacherWrite cacher(written);
        BinaryWriteTransfer transfer(0);
        // The allocator is handed over as a pointer to the base class, here and in the reading
        // transfer below. Code that takes the user data back has to use that same type, not the
        // derived one.
        transfer.SetUserData(static_cast<memory::Allocator*>(&built));
        transfer.GetCachedWriter().InitWrite(cacher);
        transfer.Transfer(*controller, "m_Controller");
        transfer.GetCachedWriter().CompleteWriting();
    }
    std::vector<uint8_t> bytes(written.begin(), written.end()), copy(bytes.size());
    uint8_t* block = bytes.data();
    memory::ChainedAllocator allocator(1 << 16);
    // The blob's size, which the controller asset stores and reserves before it reads.
    size_t blobSize = 0;
    double readSeconds = 0;
    double copySeconds = 0;
    for (auto _ : state)
    {
        const AnimatorClock::time_point start = AnimatorClock::now();
        {
            // blobSize is still 0 in the first iteration, so that read alone runs without a useful
            // reservation; later ones reserve the measured size. The reservation lies inside the
            // timed span and is part of the reported cost.
            allocator.Reserve(blobSize);
            // The data is a single block, declared one byte larger than it is. With n bytes and a
            // block size of n + 1, even the end position n falls in block 0, so the one pointer is
            // enough.
            MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.size() + 1);
            BinaryReadTransfer transfer(0);
            transfer.SetUserData(static_cast<memory::Allocator*>(&allocator));
            transfer.GetCachedReader().InitRead(cacher, 0, bytes.size());
            ControllerConstant read;
            transfer.Transfer(read, "m_Controller");
            transfer.GetCachedReader().End();
            benchmark::DoNotOptimize(read.m_StateMachineArray.Get());
        }
        const AnimatorClock::time_point middle = AnimatorClock::now();
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::ClobberMemory();
        const AnimatorClock::time_point end = AnimatorClock::now();
        // Done once, after the end time was taken, so it adds to neither span. It must come before
        // Reset, while the allocator still shows what the read used.
        if (blobSize == 0)
        {
            // All blocks but the last count with their full capacity, and the last one only with
            // the part in use. Two full blocks of 65536 bytes and 1000 used in the third give
            // 132072. Writing the test as b + 1 < count avoids the wrap-around that count - 1
            // would have with no blocks.
            for (size_t b = 0; b + 1 < allocator.GetBlockCount(); ++b)
                blobSize += allocator.GetBlockCapacity(b);
            blobSize += size_t(allocator.GetCurrent() - allocator.GetTailStart());
        }
        // Ends the use of what this iteration read, so that the next read starts from an emptied
        // allocator and memory does not grow with the iteration count.
        allocator.Reset();
        const double read = Seconds(middle - start);
        state.SetIterationTime(read);
        readSeconds += read;
        copySeconds += Seconds(end - middle);
    }
    state.counters["x_copy"] = copySeconds > 0 ? readSeconds / copySeconds : 0;
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_ReadControllerConstant)->Unit(benchmark::kMicrosecond)->UseManualTime();

namespace
{
constexpr uint32_t kGenericCurves = 60;
std::vector<ClipMuscleConstant*> s_GenericClips;

// Used by two benchmarks. With blend set, the base layer mixes clips 1 and 2; without it, the base
// layer plays clip 1 alone. The upper layer plays clip 3 either way.
animatorbuilder::Controller TwoLayerController(bool blend)
{
    animatorbuilder::Controller c;
    // Between the thresholds 0 and 1, a speed of 0.4 gives clip 1 the weight 0.6 and clip 2 the
    // weight 0.4. The plain loop in BM_GenericAnimatorPhase1 has these numbers written out, so
    // they must change together.
    c.parameters.push_back({"speed", kFloatType, 0.4f});
    c.layers.push_back({0, 0, 1.0f});
    c.layers.push_back({1, 0, 0.5f});
    animatorbuilder::StateMachine base, top;
    animatorbuilder::State walk;
    walk.name = "Walk";
    if (blend)
    {
        animatorbuilder::Motion tree;
        tree.parameter = "speed";
        tree.children = {animatorbuilder::Motion::Clip(1), animatorbuilder::Motion::Clip(2)};
        tree.thresholds = {0.0f, 1.0f};
        walk.motions.push_back(tree);
    }
    else
        walk.motions.push_back(animatorbuilder::Motion::Clip(1));
    base.states.push_back(walk);
    animatorbuilder::State wave;
    wave.name = "Wave";
    // Without the blend the controller names just clips 1 and 3, which is why BM_HumanoidAnimator
    // passes two clips and not three.
    wave.motions.push_back(animatorbuilder::Motion::Clip(3));
    top.states.push_back(wave);
    c.stateMachines = {base, top};
    return c;
}

void BuildGenericClips()
{
    for (uint32_t clip = 0; clip < 3; ++clip)
    {
        std::vector<const clipwriter::ScalarCurve*> streamed;
        // Each clip takes 60 neighbouring curves, starting 13 further on than the clip before: 0
        // to 59, 13 to 72 and 26 to 85. The same position therefore holds a different curve in
        // each clip.
        for (uint32_t c = 0; c < kGenericCurves; ++c)
            streamed.push_back(&s_Curves[(c + 13 * clip) % kCurves]);
        clipwriter::MuscleClipLayout layout;
        layout.stopTime = kDuration;
        clipwriter::SetClipCurves(layout, streamed, {}, {}, 0.0f);
        s_GenericClips.push_back(clipwriter::BuildMuscleClip(layout, s_Constants));
        // The animator's time keeps growing over the iterations, far beyond the 4 s of the clip,
        // so the clips have to loop to go on giving moving values.
        s_GenericClips.back()->m_LoopTime = true;
    }
}
} // namespace

static void BM_GenericAnimatorPhase1(benchmark::State& state)
{
    // The library may call this function more than once; the check keeps later calls from adding
    // three more clips to the list.
    if (s_GenericClips.empty())
        BuildGenericClips();
    AnimatorInstance animator(TwoLayerController(true), nullptr, std::vector<animatorbuilder::BoundValue>(kGenericCurves, {kFloatType}),
                              s_GenericClips);
    // Curve c drives float c in all three slots, so the blended clips and the upper layer meet in
    // the same 60 values. The indices are written before BindFloatRun receives the clips.
    for (uint32_t slot = 0; slot < 3; ++slot)
        for (uint32_t c = 0; c < kGenericCurves; ++c)
            animator.set->m_Clips[slot].m_FloatIndex[c] = int32_t(c);
    for (uint32_t slot = 0; slot < 3; ++slot)
        BindFloatRun(animator.set->m_Clips[slot], kGenericCurves);
    ClipMemory* memories[3];
    ClipOutput* outputs[3];
    for (uint32_t i = 0; i < 3; ++i)
    {
        memories[i] = CreateClipMemory(*s_GenericClips[i]->m_Clip, kGenericCurves, s_Runtime);
        outputs[i] = CreateClipOutput(kGenericCurves, s_Runtime);
    }
    std::vector<float> plain(kGenericCurves);
    // The upper layer overrides with weight 0.5 and leaves 0.5 to the base layer, whose clips
    // share it as 0.6 and 0.4. The result is 0.3, 0.2 and 0.5, which add up to 1.
    const float weights[3] = {0.6f * 0.5f, 0.4f * 0.5f, 0.5f};
    double evaluateSeconds = 0;
    double plainSeconds = 0;
    for (auto _ : state)
    {
        const AnimatorClock::time_point start = AnimatorClock::now();
        for (int step = 0; step < kSteps; ++step)
            animator.EvaluateControllerStep(1.0f / 60.0f);
        benchmark::DoNotOptimize(animator.Values().m_FloatValues[kGenericCurves - 1]);
        const AnimatorClock::time_point middle = AnimatorClock::now();
        for (int step = 0; step < kSteps; ++step)
        {
            // For 240 steps the remainder changes nothing, as the last time is 3.98 s. It keeps
            // the time inside the clip if kSteps is raised.
            const float time = std::fmod(float(step) / 60.0f, kDuration);
            for (uint32_t i = 0; i < 3; ++i)
                SampleClip(*s_GenericClips[i]->m_Clip, time, *memories[i], *outputs[i]);
            for (uint32_t c = 0; c < kGenericCurves; ++c)
                plain[c] = weights[0] * outputs[0]->m_Values[c] + weights[1] * outputs[1]->m_Values[c] + weights[2] * outputs[2]->m_Values[c];
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(plain[kGenericCurves - 1]);
        const AnimatorClock::time_point end = AnimatorClock::now();
        const double evaluate = Seconds(middle - start);
        state.SetIterationTime(evaluate);
        evaluateSeconds += evaluate;
        plainSeconds += Seconds(end - middle);
    }
    state.counters["x_plain"] = plainSeconds > 0 ? evaluateSeconds / plainSeconds : 0;
    for (uint32_t i = 0; i < 3; ++i)
    {
        DestroyClipMemory(memories[i], s_Runtime);
        DestroyClipOutput(outputs[i], s_Runtime);
    }
}
BENCHMARK(BM_GenericAnimatorPhase1)->Unit(benchmark::kMicrosecond)->UseManualTime();

static void BM_HumanoidAnimator(benchmark::State& state)
{
    memory::ChainedAllocator constants(1 << 20);
    animatorbuilder::HumanMap map;
    // The address of map is taken while the rig is being made, but BuildAvatar starts only after
    // HumanoidRig has returned, so it sees the map as HumanoidRig left it.
    AvatarConstant* avatar = animatorbuilder::BuildAvatar(animatorbuilder::HumanoidRig(map), &map, constants);
    ClipMuscleConstant* walk = animatorbuilder::WalkingClip(constants);
    walk->m_LoopTime = true;
    AnimatorInstance animator(TwoLayerController(false), avatar, {{kFloatType}}, {walk, walk});
    const skeleton::Skeleton& rig = *avatar->m_Human->m_Skeleton;
    // Created from the same rig that SkeletonPoseComputeGlobal gets below, so the result has a
    // place for each of its nodes.
    skeleton::SkeletonPose* global = skeleton::CreateSkeletonPose(rig, constants);
    double evaluateSeconds = 0;
    double globalSeconds = 0;
    for (auto _ : state)
    {
        const AnimatorClock::time_point start = AnimatorClock::now();
        for (int step = 0; step < kSteps; ++step)
        {
            // The order of the calls in a frame matters: the controller step feeds the human pose,
            // the goal weights are set on that pose's output, IK then works with them, and only
            // after that is the skeleton written to the avatar pose. The weights are set again
            // each frame, after EvaluateHumanPose has had its turn at the output.
            animator.EvaluateControllerStep(1.0f / 60.0f);
            EvaluateHumanPose(*animator.avatar, *animator.input, *animator.output, *animator.memory, *animator.workspace, animator.controller);
            // The hands reach for their goals as well as the feet.
            for (uint32_t g = 2; g < 4; ++g)
                animator.output->m_HumanPoseOutput->m_GoalArray[g].m_WeightT = 1.0f;
            ApplyAvatarIK(*animator.avatar, *animator.output, *animator.memory, *animator.workspace, animator.controller);
            WriteHumanSkeletonToAvatarPose(*animator.avatar, *animator.output, *animator.memory, *animator.workspace);
        }
        benchmark::DoNotOptimize(animator.output->m_SkeletonPoseOutput->m_X[1].t.y);
        const AnimatorClock::time_point middle = AnimatorClock::now();
        for (int step = 0; step < kSteps; ++step)
            for (int run = 0; run < 10; ++run)
            {
                // Reads the body pose left by the last of the 240 frames, so each run has the same
                // input. Ten runs per frame make 2400 per iteration; a ratio of 4 means that one
                // animator frame costs as much as 40 of these runs.
                skeleton::SkeletonPoseComputeGlobal(rig, *animator.workspace->m_BodySkeletonPoseWs, *global);
                benchmark::ClobberMemory();
            }
        const AnimatorClock::time_point end = AnimatorClock::now();
        const double evaluate = Seconds(middle - start);
        state.SetIterationTime(evaluate);
        evaluateSeconds += evaluate;
        globalSeconds += Seconds(end - middle);
    }
    state.counters["x_global"] = globalSeconds > 0 ? evaluateSeconds / globalSeconds : 0;
}
BENCHMARK(BM_HumanoidAnimator)->Unit(benchmark::kMicrosecond)->UseManualTime();
