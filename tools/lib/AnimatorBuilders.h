#pragma once
// Builds controller and avatar constants by code, for fixtures, fuzz seeds, benchmarks and
// kyrel-mkdata: a controller from parameters, layers and state machines whose states play a
// clip or a 1D or 2D blend tree (the tree's nodes, thresholds, pair and neighbour data and the
// states' leaf infos computed here), and an avatar from a transform hierarchy (node
// identifiers the CRC-32 of their paths), human when given a map of its bones and hands.
// Everything is taken from the given allocator.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/Animator/AvatarConstant.h"
#include "Runtime/Animator/ChainedAllocator.h"
#include "Runtime/Animator/ControllerEvaluation.h"
#include "Runtime/Animator/ControllerConstant.h"

namespace animatorbuilder
{
struct Parameter
{
    std::string name;
    uint32_t type = stridex::kFloatType;
    float floatValue = 0.0f;
    int32_t intValue = 0;
    bool boolValue = false;
};

struct Condition
{
    uint32_t mode = stridex::animation::kConditionIf;
    std::string parameter;
    float threshold = 0.0f;
    float exitTime = 0.0f;
};

struct Transition
{
    uint32_t destination = 0;
    std::vector<Condition> conditions;
    float duration = 0.0f;
    float offset = 0.0f;
    bool atomic = true;
    bool canTransitionToSelf = false;
};

// A clip (clipID other than kNoClip) or a blend of children.
struct Motion
{
    uint32_t clipID = stridex::animation::kNoClip;
    uint32_t clipIndex = 0;
    float timeScale = 1.0f; // the leaf's m_Duration factor
    float cycleOffset = 0.0f;
    bool mirror = false;
    uint32_t blendType = stridex::animation::kBlendSimple1D;
    std::string parameter;
    std::string parameterY;
    std::vector<Motion> children;
    std::vector<float> thresholds;                 // 1D, one per child
    std::vector<std::pair<float, float>> positions; // 2D, one per child

    static Motion Clip(uint32_t id, float timeScale = 1.0f)
    {
        Motion motion;
        motion.clipID = id;
        motion.timeScale = timeScale;
        return motion;
    }
};

struct State
{
    std::string name;
    float speed = 1.0f;
    float cycleOffset = 0.0f;
    bool mirror = false;
    bool loop = true;
    // One per motion set; a motion without a clip and without children is no motion (-1).
    std::vector<Motion> motions;
    std::vector<Transition> transitions;
};

struct StateMachine
{
    std::vector<State> states;
    std::vector<Transition> anyState;
    uint32_t defaultState = 0;
    uint32_t motionSetCount = 1;
};

struct Layer
{
    uint32_t stateMachine = 0;
    uint32_t motionSet = 0;
    float weight = 1.0f;
    bool syncedLayerAffectsTiming = false;
};

struct Controller
{
    std::vector<Parameter> parameters;
    std::vector<Layer> layers;
    std::vector<StateMachine> stateMachines;
};

// Leaf clip slots are numbered in order over every state and motion set; clipSlots receives
// their count (the clip table's size).
stridex::animation::ControllerConstant* BuildController(const Controller& description, stridex::memory::Allocator& allocator,
                                                         uint32_t* clipSlots = nullptr);

struct Transform
{
    std::string name;
    int32_t parent = -1;
    stridex::xform local;
};

// bones: (body bone, transform index); fingers: (hand-bone index 0..29, left hand first then
// right, transform index).
// axes: the human's bones get joint axes (x along the bone to its first child, limits of
// +-1.5 radians, the bone's length), as an avatar importer gives them.
struct HumanMap
{
    std::vector<std::pair<int32_t, int32_t>> bones;
    std::vector<std::pair<int32_t, int32_t>> fingers;
    bool axes = false;
};

// The first transform is the root (path hash 0). Generic unless human is given.
stridex::animation::AvatarConstant* BuildAvatar(const std::vector<Transform>& hierarchy, const HumanMap* human,
                                                 stridex::memory::Allocator& allocator);
// A humanoid hierarchy of the required bones (hips, spine, head, legs and arms) and its map.
std::vector<Transform> HumanoidHierarchy(HumanMap& map);
// A full humanoid rig and its map: all 24 body bones (arms spread, knees a little bent) and
// three phalanges of five fingers on each hand, with joint axes.
std::vector<Transform> HumanoidRig(HumanMap& map);
// A humanoid clip of one second walking forward and turning, its body bobbing 1 above the
// motion, its feet and hands swinging and its leg muscles moving: the clip writer's streamed
// linear curves between 31 keys.
stridex::animation::ClipMuscleConstant* WalkingClip(stridex::memory::Allocator& allocator);

// An animator's runtime records over a built controller, an avatar (or none) and clips bound by
// hand, and its evaluation the way the animator's jobs run it.
struct BoundValue
{
    uint32_t type;
    float defaultValue = 0.0f;
};

struct AnimatorInstance
{
    stridex::memory::ChainedAllocator allocator{1 << 16};
    stridex::animation::ControllerConstant* controller = nullptr;
    stridex::animation::AvatarConstant* avatar = nullptr;
    stridex::animation::AnimationSet* set = nullptr;
    stridex::ValueArrayConstant* bound = nullptr;
    stridex::ValueArray* defaults = nullptr;
    stridex::animation::AvatarInput* input = nullptr;
    stridex::animation::AvatarMemory* memory = nullptr;
    stridex::animation::AvatarWorkspace* workspace = nullptr;
    stridex::animation::AvatarOutput* output = nullptr;
    stridex::animation::AnimationSetMemory* setMemory = nullptr;
    stridex::animation::ControllerBindingData binding;
    std::vector<int32_t> nodeBinding;
    bool valid = false;

    // avatar: null for none. The controller's leaf slots take the clips in order (null: none);
    // each slot's curve maps start empty. valid: the controller passed its check.
    AnimatorInstance(const animatorbuilder::Controller& description, stridex::animation::AvatarConstant* avatarConstant, const std::vector<BoundValue>& values,
                     const std::vector<stridex::animation::ClipMuscleConstant*>& clips);
    AnimatorInstance(const AnimatorInstance&) = delete;
    AnimatorInstance& operator=(const AnimatorInstance&) = delete;

    stridex::animation::ControllerMemory& Controller() { return *memory->m_ControllerMemory; }
    stridex::animation::ControllerWorkspace& Workspace() { return *workspace->m_ControllerWorkspace; }
    stridex::animation::StateMachineOutput& MachineOutput(uint32_t m = 0) { return *Workspace().m_StateMachineOutputs[m]; }
    stridex::animation::StateMachineMemory& Machine(uint32_t m = 0) { return *Controller().m_StateMachineMemory[m]; }
    stridex::ValueArray& Values() { return *output->m_DynamicValues; }

    // The first job: state machines, layers, root motion.
    void EvaluateControllerStep(float deltaTime);
    // The later jobs, for a humanoid: pose, IK, skeleton.
    void EvaluatePoseStages();
    void Evaluate(float deltaTime, bool poseStages = true);
};
} // namespace animatorbuilder
