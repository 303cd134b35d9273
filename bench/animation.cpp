// Reading animation clips from a serialized file held in memory, against copying the same
// bytes, and clips with compressed rotation curves against plain ones.
//
// Set-up builds one legacy clip of 200 rotation curves of 300 keys each with the clip writer
// and writes it twice: plain and with its rotation curves compressed.
//
//   BM_MemcpyClipBytes              memcpy of the plain clip object's bytes
//   BM_ReadClipFromMemoryFile       the plain clip read from the file in memory (object made,
//                                   fields read, counts checked); counter x_memcpy = read time /
//                                   memcpy time of the object's bytes, in the same iterations
//                                   (goal: at most 4)
//   BM_ReadCompressedClipFromMemoryFile
//                                   the compressed clip read the same way (decompressed on the
//                                   way); counter x_plain = its read time / the plain read time,
//                                   in the same iterations (goal: at most 6)
//
// Legacy animation states: 10,000 Loop states on a clip of length 100, each update a step of
// 1/600 s, so that no step passes an event.
//
//   BM_AdvanceWrappedDoubles        10,000 doubles advanced by the step and wrapped with fmod
//   BM_UpdateLoopStates             the states updated on a clip without events; counter
//                                   x_fmod = its time / the doubles' time, in the same
//                                   iterations (goal: at most 2)
//   BM_UpdateLoopStatesWithEvents   the states on a clip of 8 events (at 99 s and on), none in
//                                   the step; counter x_no_events = its time / the event-free
//                                   states' time, in the same iterations (goal: at most 1.3)
//
// Legacy Animation components: 100 game objects, each with 10 child transforms and an
// Animation of 2 playing states whose clips animate the same 30 transform curves (position,
// rotation and scale of each child).
//
//   BM_EvaluateCurvesDirectly       the same 6,000 curves evaluated at the states' times and
//                                   written straight into the transforms
//   BM_SampleAnimations             each component updated one frame (advance, blend, write,
//                                   notify); counter x_direct = its time / the direct
//                                   evaluation's, in the same iterations (goal: at most 2)
//   BM_InsertCurveIdentities        the 200 identities of a 200-curve component (position and
//                                   rotation of 100 transforms two levels down) inserted into a
//                                   fresh std::unordered_map
//   BM_RebindAnimation              that component's curves bound afresh; counter x_map = its
//                                   time / the map insertion's, in the same iterations (goal:
//                                   at most 3)
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <vector>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>
#include "Runtime/Animation/Clip/Animation.h"
#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Animation/Clip/AnimationState.h"
#include "Runtime/Animation/Clip/LegacyAnimation.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "tools/lib/ClipWriter.h"
#include "tools/lib/SerializedFileWriter.h"
#include "bench/support/BenchMain.h"
#include "bench/support/BenchObjectFile.h"

namespace
{
typedef std::chrono::steady_clock ClipClock;
const int kClipCurves = 200;
const int kClipKeys = 300;

ObjectFileInMemory s_PlainFile;
ObjectFileInMemory s_CompressedFile;
std::vector<uint8_t> s_CopySource;
std::vector<uint8_t> s_CopyTarget;

double ClipSeconds(ClipClock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// Reads the file's clip and answers the time the read took; the clip is deleted afterwards.
double TimeClipRead(ObjectFileInMemory& file, benchmark::State& state)
{
    return TimeObjectFileRead(file, state, "the clip file did not open", "the clip did not load", [](Object* object) { return object != nullptr && dynamic_cast<AnimationClip*>(object) != nullptr && static_cast<AnimationClip*>(object)->GetRotationCurves().size() == size_t(kClipCurves) && static_cast<AnimationClip*>(object)->GetRotationCurves().back().curve.m_Curve.size() == size_t(kClipKeys); });
}

// ---- Legacy states ----
const int kStateCount = 10000;
const double kStateStep = 1.0 / 600.0;
const float kStateClipLength = 100.0f;

struct StateSet
{
    AnimationClip* clip = nullptr;
    std::unique_ptr<AnimationState[]> states;
    double clock = 0.0;
};

StateSet s_QuietStates;
StateSet s_EventStates;
std::vector<double> s_Doubles;

double StateClock()
{
    return 0.0;
}

void MakeStates(StateSet& set, int eventCount)
{
    set.clip = clipwriter::NewClip("states");
    clipwriter::AddFloatCurve(*set.clip, "", "m_Value", 114, {Keyframe(0.0f, 0.0f), Keyframe(kStateClipLength, 1.0f)});
    for (int i = 0; i < eventCount; ++i)
        clipwriter::AddEvent(*set.clip, 99.0f + 0.1f * float(i), "Never");
    set.clip->NotifyModified(false);
    set.states.reset(new AnimationState[kStateCount]);
    for (int i = 0; i < kStateCount; ++i)
    {
        AnimationState& state = set.states[i];
        state.Init("state", set.clip, kWrapLoop, false, 0.0);
        state.SetTime(float(i % 97) * 0.5f);
        state.SetEnabled(true);
        state.SetWeight(false, 1.0f);
    }
}

void FreeStates(StateSet& set)
{
    set.states.reset();
    if (set.clip != nullptr)
        DeleteObject(set.clip);
    set.clip = nullptr;
}

double TimeStateUpdate(StateSet& set)
{
    set.clock += kStateStep;
    const ClipClock::time_point start = ClipClock::now();
    int stopped = 0;
    for (int i = 0; i < kStateCount; ++i)
        stopped += set.states[i].UpdateAnimationState(set.clock, nullptr);
    benchmark::DoNotOptimize(stopped);
    return ClipSeconds(ClipClock::now() - start);
}

double TimeDoubleAdvance()
{
    const ClipClock::time_point start = ClipClock::now();
    for (double& value : s_Doubles)
        value = std::fmod(value + kStateStep, double(kStateClipLength));
    benchmark::ClobberMemory();
    return ClipSeconds(ClipClock::now() - start);
}

double TimeClipMemcpy()
{
    const ClipClock::time_point start = ClipClock::now();
    memcpy(s_CopyTarget.data(), s_CopySource.data(), s_CopySource.size());
    benchmark::ClobberMemory();
    return ClipSeconds(ClipClock::now() - start);
}
} // namespace

namespace
{
const int kComponents = 100;
const int kChildren = 10;
double s_AnimationClock = 0;

struct AnimatedSet
{
    std::vector<GameObject*> roots;
    std::vector<AnimationClip*> clips;
    // The direct path: each curve with its transform, kind and state.
    struct Direct
    {
        const void* curve;
        Transform* transform;
        int kind;
        const AnimationState* state;
    };
    std::vector<Direct> direct;
};
AnimatedSet s_Animated;
GameObject* s_RebindRoot = nullptr;
Animation* s_Rebind = nullptr;

// A name of a letter and a number. Appended to the letter's string, not made with
// `"b" + std::to_string(c)`: GCC 12 at -O3 warns falsely (-Wrestrict) about the copy inside
// that operator.
std::string NumberedName(const char* letter, int number)
{
    std::string name(letter);
    name += std::to_string(number);
    return name;
}

GameObject* NewObject(const char* name, Transform* parent)
{
    GameObject* object = CreateGameObjectWithComponents(name, true, 0, "Transform", nullptr);
    if (parent != nullptr)
        object->GetTransform()->SetParent(parent);
    return object;
}

AnimationClip* TransformClip(const char* name, int children, float phase)
{
    AnimationClip* clip = clipwriter::NewClip(name);
    for (int c = 0; c < children; ++c)
    {
        const std::string path = NumberedName("b", c);
        clipwriter::AddPositionCurve(*clip, path.c_str(), clipwriter::MoveKeys(8, 2.0f, Vector3f(phase, 0, 0), Vector3f(1, float(c), 2)));
        clipwriter::AddRotationCurve(*clip, path.c_str(), clipwriter::TurnKeys(8, 2.0f, 1.0f + phase));
        clipwriter::AddScaleCurve(*clip, path.c_str(), clipwriter::MoveKeys(8, 2.0f, Vector3f(1, 1, 1), Vector3f(2, 2, 2)));
    }
    clip->SetWrapMode(kWrapLoop);
    clip->NotifyModified(false);
    return clip;
}

void MakeAnimatedSet()
{
    AnimationClip* walk = TransformClip("walk", kChildren, 0.0f);
    AnimationClip* wave = TransformClip("wave", kChildren, 0.5f);
    s_Animated.clips = {walk, wave};
    for (int i = 0; i < kComponents; ++i)
    {
        GameObject* root = CreateGameObjectWithComponents("Animated", true, 0, "Transform", "Animation", nullptr);
        for (int c = 0; c < kChildren; ++c)
            NewObject(NumberedName("b", c).c_str(), root->GetTransform());
        Animation* animation = static_cast<Animation*>(root->FindComponentExact(kClassID_Animation));
        animation->GetClips() = {walk, wave};
        animation->GetState("walk")->SetLayer(1);
        animation->Play("walk", Animation::kStopSameLayer);
        animation->GetState("walk")->SetWeight(false, 0.5f);
        animation->Play("wave", Animation::kStopSameLayer);
        animation->UpdateAnimation(s_AnimationClock);
        s_Animated.roots.push_back(root);
        for (AnimationState* state : animation->GetStates())
        {
            AnimationClip& clip = *state->GetClip();
            for (int c = 0; c < kChildren; ++c)
            {
                Transform* child = root->GetTransform()->GetChild(c);
                s_Animated.direct.push_back({&clip.GetPositionCurves()[c].curve, child, 1, state});
                s_Animated.direct.push_back({&clip.GetRotationCurves()[c].curve, child, 2, state});
                s_Animated.direct.push_back({&clip.GetScaleCurves()[c].curve, child, 3, state});
            }
        }
    }
}

void MakeRebindComponent()
{
    s_RebindRoot = CreateGameObjectWithComponents("Rebound", true, 0, "Transform", "Animation", nullptr);
    AnimationClip* clip = clipwriter::NewClip("bound");
    for (int g = 0; g < 10; ++g)
    {
        GameObject* group = NewObject(NumberedName("g", g).c_str(), s_RebindRoot->GetTransform());
        for (int c = 0; c < 10; ++c)
        {
            NewObject(NumberedName("b", c).c_str(), group->GetTransform());
            const std::string path = NumberedName("g", g) + "/" + NumberedName("b", c);
            clipwriter::AddPositionCurve(*clip, path.c_str(), clipwriter::MoveKeys(2, 1.0f, Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
            clipwriter::AddRotationCurve(*clip, path.c_str(), clipwriter::TurnKeys(2, 1.0f, 1.0f));
        }
    }
    s_Animated.clips.push_back(clip);
    s_Rebind = static_cast<Animation*>(s_RebindRoot->FindComponentExact(kClassID_Animation));
    s_Rebind->GetClips() = {clip};
    s_Rebind->Play("bound", Animation::kStopAll);
    s_Rebind->UpdateAnimation(s_AnimationClock);
}

double TimeSampleAnimations()
{
    s_AnimationClock += 1.0 / 60.0;
    const ClipClock::time_point start = ClipClock::now();
    for (GameObject* root : s_Animated.roots)
        static_cast<Animation*>(root->FindComponentExact(kClassID_Animation))->UpdateAnimation(s_AnimationClock);
    return ClipSeconds(ClipClock::now() - start);
}

double TimeDirectCurves()
{
    const ClipClock::time_point start = ClipClock::now();
    for (const AnimatedSet::Direct& d : s_Animated.direct)
    {
        const float t = d.state->GetWrappedTime();
        if (d.kind == 1)
            d.transform->SetLocalPositionDeferred(static_cast<const AnimationCurveVec3*>(d.curve)->EvaluateClamp(t));
        else if (d.kind == 2)
            d.transform->SetLocalRotationDeferred(static_cast<const AnimationCurveQuat*>(d.curve)->EvaluateClamp(t));
        else
            d.transform->SetLocalScaleDeferred(static_cast<const AnimationCurveVec3*>(d.curve)->EvaluateClamp(t));
    }
    benchmark::ClobberMemory();
    return ClipSeconds(ClipClock::now() - start);
}

struct BenchCurveKey
{
    const char* path;
    const char* attribute;
    int classID;
    uint32_t hash;
    bool operator==(const BenchCurveKey& o) const
    {
        return hash == o.hash && classID == o.classID && strcmp(path, o.path) == 0 && strcmp(attribute, o.attribute) == 0;
    }
};
struct BenchCurveKeyHash
{
    size_t operator()(const BenchCurveKey& key) const { return key.hash; }
};

double TimeInsertIdentities()
{
    AnimationClip& clip = *s_Rebind->GetState("bound")->GetClip();
    const ClipClock::time_point start = ClipClock::now();
    std::unordered_map<BenchCurveKey, int, BenchCurveKeyHash> map;
    int next = 0;
    for (QuaternionCurve& curve : clip.GetRotationCurves())
        map.emplace(BenchCurveKey{curve.path.c_str(), "m_LocalRotation", 4, curve.bindingHash}, next++);
    for (Vector3Curve& curve : clip.GetPositionCurves())
        map.emplace(BenchCurveKey{curve.path.c_str(), "m_LocalPosition", 4, curve.bindingHash}, next++);
    benchmark::DoNotOptimize(map.size());
    return ClipSeconds(ClipClock::now() - start);
}

double TimeRebind()
{
    const ClipClock::time_point start = ClipClock::now();
    RebuildStateBindings(*s_Rebind);
    benchmark::DoNotOptimize(s_Rebind->GetBoundCurves().data());
    return ClipSeconds(ClipClock::now() - start);
}
} // namespace

void BenchSetUp()
{
    InitializeEngine();
    BuildMessageHandlerTables();
    AnimationClip* plain = clipwriter::MakeLargeClip(kClipCurves, kClipKeys, false);
    WriteObjectFileInMemory(*plain, s_PlainFile);
    plain->SetCompressed(true);
    WriteObjectFileInMemory(*plain, s_CompressedFile);
    DeleteObject(plain);
    s_CopySource.assign(s_PlainFile.objectBytes, 1);
    s_CopyTarget.assign(s_PlainFile.objectBytes, 0);

    InitializeLegacyAnimation(&StateClock);
    MakeStates(s_QuietStates, 0);
    MakeStates(s_EventStates, 8);
    s_Doubles.resize(kStateCount);
    for (int i = 0; i < kStateCount; ++i)
        s_Doubles[i] = double(i % 97) * 0.5;
    MakeAnimatedSet();
    MakeRebindComponent();
}

void BenchTearDown()
{
    FreeStates(s_QuietStates);
    FreeStates(s_EventStates);
    for (GameObject* root : s_Animated.roots)
        DestroyObjectChecked(root);
    DestroyObjectChecked(s_RebindRoot);
    for (AnimationClip* clip : s_Animated.clips)
        DeleteObject(clip);
    CleanupLegacyAnimation();
}

static void BM_MemcpyClipBytes(benchmark::State& state)
{
    for (auto _ : state)
    {
        memcpy(s_CopyTarget.data(), s_CopySource.data(), s_CopySource.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s_CopySource.size()));
}
BENCHMARK(BM_MemcpyClipBytes)->Unit(benchmark::kMicrosecond);

static void BM_ReadClipFromMemoryFile(benchmark::State& state)
{
    double readSeconds = 0;
    double memcpySeconds = 0;
    for (auto _ : state)
    {
        const double elapsed = TimeClipRead(s_PlainFile, state);
        state.SetIterationTime(elapsed);
        readSeconds += elapsed;
        memcpySeconds += TimeClipMemcpy();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s_PlainFile.objectBytes));
    state.counters["x_memcpy"] = memcpySeconds > 0 ? readSeconds / memcpySeconds : 0;
}
BENCHMARK(BM_ReadClipFromMemoryFile)->Unit(benchmark::kMicrosecond)->UseManualTime();

static void BM_ReadCompressedClipFromMemoryFile(benchmark::State& state)
{
    double compressedSeconds = 0;
    double plainSeconds = 0;
    for (auto _ : state)
    {
        const double elapsed = TimeClipRead(s_CompressedFile, state);
        state.SetIterationTime(elapsed);
        compressedSeconds += elapsed;
        plainSeconds += TimeClipRead(s_PlainFile, state);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s_CompressedFile.objectBytes));
    state.counters["x_plain"] = plainSeconds > 0 ? compressedSeconds / plainSeconds : 0;
}
BENCHMARK(BM_ReadCompressedClipFromMemoryFile)->Unit(benchmark::kMicrosecond)->UseManualTime();

static void BM_AdvanceWrappedDoubles(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(TimeDoubleAdvance());
    state.SetItemsProcessed(int64_t(state.iterations()) * kStateCount);
}
BENCHMARK(BM_AdvanceWrappedDoubles)->Unit(benchmark::kMicrosecond)->UseManualTime();

static void BM_UpdateLoopStates(benchmark::State& state)
{
    double statesSeconds = 0;
    double doublesSeconds = 0;
    for (auto _ : state)
    {
        const double elapsed = TimeStateUpdate(s_QuietStates);
        state.SetIterationTime(elapsed);
        statesSeconds += elapsed;
        doublesSeconds += TimeDoubleAdvance();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kStateCount);
    state.counters["x_fmod"] = doublesSeconds > 0 ? statesSeconds / doublesSeconds : 0;
}
BENCHMARK(BM_UpdateLoopStates)->Unit(benchmark::kMicrosecond)->UseManualTime();

static void BM_UpdateLoopStatesWithEvents(benchmark::State& state)
{
    double eventSeconds = 0;
    double quietSeconds = 0;
    for (auto _ : state)
    {
        const double elapsed = TimeStateUpdate(s_EventStates);
        state.SetIterationTime(elapsed);
        eventSeconds += elapsed;
        quietSeconds += TimeStateUpdate(s_QuietStates);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kStateCount);
    state.counters["x_no_events"] = quietSeconds > 0 ? eventSeconds / quietSeconds : 0;
}
BENCHMARK(BM_UpdateLoopStatesWithEvents)->Unit(benchmark::kMicrosecond)->UseManualTime();

static void BM_EvaluateCurvesDirectly(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(TimeDirectCurves());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(s_Animated.direct.size()));
}
BENCHMARK(BM_EvaluateCurvesDirectly)->Unit(benchmark::kMicrosecond)->UseManualTime();

// Times the measured step in each iteration and its baseline after it; the counter is their
// ratio over the run.
template<class Measured, class Baseline>
void RunAgainstBaseline(benchmark::State& state, Measured measured, Baseline baseline, const char* counter)
{
    double measuredSeconds = 0;
    double baselineSeconds = 0;
    for (auto _ : state)
    {
        const double elapsed = measured();
        state.SetIterationTime(elapsed);
        measuredSeconds += elapsed;
        baselineSeconds += baseline();
    }
    state.counters[counter] = baselineSeconds > 0 ? measuredSeconds / baselineSeconds : 0;
}

static void BM_SampleAnimations(benchmark::State& state)
{
    RunAgainstBaseline(state, &TimeSampleAnimations, &TimeDirectCurves, "x_direct");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(s_Animated.direct.size()));
}
BENCHMARK(BM_SampleAnimations)->Unit(benchmark::kMicrosecond)->UseManualTime();

static void BM_InsertCurveIdentities(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(TimeInsertIdentities());
}
BENCHMARK(BM_InsertCurveIdentities)->Unit(benchmark::kMicrosecond)->UseManualTime();

static void BM_RebindAnimation(benchmark::State& state)
{
    RunAgainstBaseline(state, &TimeRebind, &TimeInsertIdentities, "x_map");
}
BENCHMARK(BM_RebindAnimation)->Unit(benchmark::kMicrosecond)->UseManualTime();
