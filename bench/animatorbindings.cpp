// Binding an animator to its hierarchy against the walk that any binding needs.
//
// Set-up: a hierarchy of 100 transforms (a root with 9 chains of 11), a generic avatar built
// from it, and a controller whose one clip animates 300 values: position and rotation of every
// transform below the root (198), scale of the first 2, and the activity of 100 game objects
// (paths of the transforms, the root's own left out, so 99 bind and one names no transform).
//
//   BM_WalkAndHashPaths       the hierarchy walked in pre-order, each path hashed from its
//                             parent's running state, into a list of (hash, transform)
//   BM_BindAnimator           the avatar root searched once (both halves bind from it and read
//                             its walk, as the component does), the avatar and controller records
//                             made and both bindings built (the records released after each timing);
//                             counter x_walk = its time / the walk's, in the same iterations
//                             (goal: at most 5)
#include <benchmark/benchmark.h>
#include <chrono>
#include <string>
#include <vector>
#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/Animator/Bindings/AnimationPathHash.h"
#include "Runtime/Animator/Bindings/AnimationSetBindings.h"
#include "Runtime/Animator/Bindings/AnimatorBindingSetup.h"
#include "Runtime/Animator/NameKeys.h"
#include "Runtime/Animator/StridexAllocator.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Transform/Transform.h"
#include "bench/support/BenchMain.h"
#include "tools/lib/AnimatorBuilders.h"
#include "tools/lib/ClipWriter.h"

namespace
{
typedef std::chrono::steady_clock BindClock;

const int kChains = 9;
const int kChainLength = 11;

struct PathEntry
{
    uint32_t hash;
    Transform* transform;
};

stridex::memory::ChainedAllocator s_ConstantAllocator{1 << 20};
stridex::memory::StridexAllocator s_RuntimeAllocator(kMemAnimation);
Transform* s_Root = nullptr;
stridex::animation::AvatarConstant* s_Avatar = nullptr;
stridex::animation::ControllerConstant* s_Controller = nullptr;
AnimationSetBindings* s_Set = nullptr;
std::vector<PathEntry> s_Paths;

double Seconds(BindClock::duration elapsed)
{
    return std::chrono::duration<double>(elapsed).count();
}

void WalkPaths(Transform& transform, uint32_t running)
{
    s_Paths.push_back({FinishPathHash(running), &transform});
    for (int c = 0; c < transform.GetChildCount(); ++c)
    {
        Transform* child = transform.GetChild(c);
        WalkPaths(*child, AppendPathHash(running, child->GetGameObject()->GetName()));
    }
}

double TimeWalk()
{
    s_Paths.clear();
    const BindClock::time_point start = BindClock::now();
    WalkPaths(*s_Root, kPathHashStart);
    benchmark::DoNotOptimize(s_Paths.data());
    return Seconds(BindClock::now() - start);
}

double TimeBind()
{
    AnimatorEvaluationData data;
    const BindClock::time_point start = BindClock::now();
    HierarchyPaths paths;
    Transform& root = SelectAvatarRoot(s_Avatar, *s_Root, true, &paths);
    InitializeAvatarData(data, s_Avatar, *s_Root, root, true, s_RuntimeAllocator, &paths);
    InitializeControllerData(data, *s_Controller, *s_Set, root, true, true, s_RuntimeAllocator, &paths);
    benchmark::DoNotOptimize(data.m_ControllerBindings);
    const double elapsed = Seconds(BindClock::now() - start);
    ReleaseAnimatorEvaluationData(data, s_RuntimeAllocator);
    return elapsed;
}

void BuildScene()
{
    std::vector<animatorbuilder::Transform> hierarchy;
    hierarchy.push_back({"Root", -1, {}});
    GameObject* rootObject = CreateGameObjectWithComponents("Root", true, 0, "Transform", nullptr);
    s_Root = rootObject->GetTransform();
    std::vector<std::string> paths;
    for (int chain = 0; chain < kChains; ++chain)
    {
        Transform* parent = s_Root;
        int32_t parentIndex = 0;
        std::string path;
        for (int link = 0; link < kChainLength; ++link)
        {
            const std::string name = "bone" + std::to_string(chain) + "_" + std::to_string(link);
            GameObject* object = CreateGameObjectWithComponents(name.c_str(), true, 0, "Transform", nullptr);
            object->GetTransform()->SetParent(parent);
            parent = object->GetTransform();
            hierarchy.push_back({name, parentIndex, {}});
            parentIndex = int32_t(hierarchy.size() - 1);
            path = path.empty() ? name : path + "/" + name;
            paths.push_back(path);
        }
    }
    s_Avatar = animatorbuilder::BuildAvatar(hierarchy, nullptr, s_ConstantAllocator);

    std::vector<GenericBinding> bindings;
    for (const std::string& path : paths)
        for (uint32_t attribute : {1u, 2u})
        {
            GenericBinding binding;
            binding.path = stridex::ComputeCRC32(path.c_str());
            binding.attribute = attribute;
            binding.classID = 4;
            bindings.push_back(binding);
        }
    for (int i = 0; i < 2; ++i)
    {
        GenericBinding binding;
        binding.path = stridex::ComputeCRC32(paths[size_t(i)].c_str());
        binding.attribute = 3;
        binding.classID = 4;
        bindings.push_back(binding);
    }
    uint32_t curves = 0;
    for (const GenericBinding& binding : bindings)
        curves += binding.attribute == 2 ? 4 : 3;
    for (int i = 0; i < 100; ++i)
    {
        GenericBinding binding;
        binding.path = i < int(paths.size()) ? stridex::ComputeCRC32(paths[size_t(i)].c_str()) : stridex::ComputeCRC32("missing");
        binding.attribute = stridex::ComputeCRC32("m_IsActive");
        binding.classID = 1;
        bindings.push_back(binding);
        ++curves;
    }

    clipwriter::MuscleClipLayout layout;
    layout.denseCurveCount = curves;
    layout.denseFrameCount = 2;
    layout.denseSampleRate = 1.0f;
    layout.denseSamples.assign(size_t(curves) * 2, 0.0f);
    layout.indexArray.assign(134, -1);
    AnimationClip* clip = clipwriter::NewClip("bound");
    clipwriter::SetMuscleClip(*clip, layout);
    clip->GetGenericBindings().clear();
    for (const GenericBinding& binding : bindings)
        clip->GetGenericBindings().push_back(binding);

    animatorbuilder::Controller description;
    animatorbuilder::StateMachine machine;
    animatorbuilder::State state;
    state.name = "play";
    state.motions.push_back(animatorbuilder::Motion::Clip(0));
    machine.states.push_back(state);
    description.stateMachines.push_back(machine);
    description.layers.push_back(animatorbuilder::Layer());
    s_Controller = animatorbuilder::BuildController(description, s_ConstantAllocator);
    const int32_t clipID = clip->GetInstanceID();
    s_Set = CreateAnimationSetBindings(s_Controller, &clipID, 1, s_ConstantAllocator);
}
} // namespace

void BenchSetUp()
{
    InitializeEngine();
    BuildMessageHandlerTables();
    BuildScene();
}

static void BM_WalkAndHashPaths(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(TimeWalk());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(s_Paths.size()));
}
BENCHMARK(BM_WalkAndHashPaths)->Unit(benchmark::kMicrosecond)->UseManualTime();

static void BM_BindAnimator(benchmark::State& state)
{
    double bindSeconds = 0;
    double walkSeconds = 0;
    for (auto _ : state)
    {
        const double elapsed = TimeBind();
        state.SetIterationTime(elapsed);
        bindSeconds += elapsed;
        walkSeconds += TimeWalk();
    }
    state.counters["x_walk"] = walkSeconds > 0 ? bindSeconds / walkSeconds : 0;
}
BENCHMARK(BM_BindAnimator)->Unit(benchmark::kMicrosecond)->UseManualTime();
