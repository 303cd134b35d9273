/*
 * Turns plain descriptions into the allocator-backed records that the animator runtime reads, and
 * wires those records into an instance that can be stepped. BuildController descends from layers
 * and state machines through states to motions, which become flat blend tree node lists, while one
 * running counter numbers the leaf clips across the whole controller. BuildAvatar turns a
 * transform list into skeletons and poses, and adds a human record when given a bone map; the rig
 * functions produce such lists and maps. Names are stored as CRC-32 keys, so both builders
 * initialise the table before hashing. AnimatorInstance creates its records in dependency order,
 * and its Evaluate methods then run the stages over that shared memory, workspace and output.
 */
#include "tools/lib/AnimatorBuilders.h"
#include <cmath>
#include <cstring>
#include "Runtime/Animator/AnimatorMath.h"
#include "Runtime/Animator/AvatarPose.h"
#include "Runtime/Animator/ClipMotion.h"
#include "Runtime/Animator/NameKeys.h"
#include "Runtime/Animator/RecordAllocation.h"
#include "tools/lib/ClipWriter.h"

namespace animatorbuilder
{
using namespace stridex;
using namespace stridex::animation;

namespace
{
// One alignment, 16, serves every record type built here, so callers need not choose one per type.
template<class T>
T* Record(memory::Allocator& allocator)
{
    return memory::NewRecord<T>(allocator, 16);
}

// Copies the vector into allocator storage, so a local or temporary vector may be passed, and
// writes the count and the pointer together so that they agree. An empty vector gives count 0.
template<class T>
void SetArray(memory::Allocator& allocator, const std::vector<T>& values, uint32_t& count, OffsetPtr<T>& data, size_t alignment = 4)
{
    T* elements = memory::NewArray<T>(allocator, uint32_t(values.size()), alignment);
    for (size_t i = 0; i < values.size(); ++i)
        elements[i] = values[i];
    count = uint32_t(values.size());
    data.Set(elements);
}

// Builds only the table of pointers; the records stay where they were allocated. Order is kept,
// which matters because child indices, tree indices and state numbers are positions in these
// tables.
template<class T>
void SetPointers(memory::Allocator& allocator, const std::vector<T*>& records, uint32_t& count, OffsetPtr<OffsetPtr<T>>& data)
{
    OffsetPtr<T>* pointers = memory::NewArray<OffsetPtr<T>>(allocator, uint32_t(records.size()), 8);
    for (size_t i = 0; i < records.size(); ++i)
        pointers[i].Set(records[i]);
    count = uint32_t(records.size());
    data.Set(pointers);
}

// Needs the CRC table, so it may run only after BuildController has called InitializeCRC32Table.
uint32_t Key(const std::string& name)
{
    return ComputeCRC32(name.c_str());
}

// BuildState uses this to decide between a tree and -1. A clip takes precedence: AddNodes tests
// the clip first and ignores any children beside it.
bool IsMotion(const Motion& motion)
{
    return motion.clipID != kNoClip || !motion.children.empty();
}

// Pre-order: every child after its parent.
void AddNodes(const Motion& motion, memory::Allocator& allocator, std::vector<BlendTreeNodeConstant*>& nodes, std::vector<uint32_t>& leaves)
{
    BlendTreeNodeConstant* node = Record<BlendTreeNodeConstant>(allocator);
    // Pushed before the children are visited, so the root is node 0. A root whose first child is a
    // blend of two clips and whose second child is a clip gives root 0, blend 1, its clips 2 and
    // 3, and the last clip 4; the root's child indices are then 1 and 4.
    nodes.push_back(node);
    if (motion.clipID != kNoClip)
    {
        node->m_ClipID = motion.clipID;
        node->m_ClipIndex = motion.clipIndex;
        node->m_Duration = motion.timeScale;
        node->m_CycleOffset = motion.cycleOffset;
        node->m_Mirror = motion.mirror;
        // Leaves are collected in the same pre-order and are not merged, so a clip used twice in a
        // tree takes two slots.
        leaves.push_back(motion.clipID);
        return;
    }
    node->m_BlendType = motion.blendType;
    node->m_BlendEventID = Key(motion.parameter);
    // A 1D blend has no second parameter and gets the all-ones ID instead of a hash.
    node->m_BlendEventYID = motion.blendType != kBlendSimple1D ? Key(motion.parameterY) : 0xFFFFFFFFu;
    std::vector<uint32_t> children;
    for (const Motion& child : motion.children)
    {
        // Read before the recursive call, because the child's node is pushed at exactly this
        // index. Read afterwards, it would point past the child's whole subtree.
        children.push_back(uint32_t(nodes.size()));
        AddNodes(child, allocator, nodes, leaves);
    }
    SetArray(allocator, children, node->m_ChildCount, node->m_ChildIndices);
    const uint32_t n = uint32_t(children.size());
    if (motion.blendType == kBlendSimple1D)
    {
        Blend1dDataConstant* data = Record<Blend1dDataConstant>(allocator);
        // The stored count is that of the thresholds, not of the children, so the description has
        // to hold one threshold per child.
        SetArray(allocator, motion.thresholds, data->m_ChildCount, data->m_ChildThresholdArray);
        node->m_Blend1dData.Set(data);
        return;
    }
    Blend2dDataConstant* data = Record<Blend2dDataConstant>(allocator);
    // The pair tables are n by n over the children, while positions and magnitudes follow the
    // description's own list.
    std::vector<float2> positions, pairVectors(size_t(n) * n);
    std::vector<float> magnitudes, pairInv(size_t(n) * n, 0.0f);
    for (const auto& p : motion.positions)
    {
        positions.push_back({p.first, p.second});
        magnitudes.push_back(std::sqrt(p.first * p.first + p.second * p.second));
    }
    // Bounded by both counts: with fewer positions than children the remaining pairs keep their
    // initial entries, and surplus positions take no part in the pairs.
    for (uint32_t i = 0; i < n && i < positions.size(); ++i)
        for (uint32_t j = 0; j < n && j < positions.size(); ++j)
        {
            // The first index varies fastest: with n = 3, the pair i = 1, j = 2 lies at 1 + 2 * 3
            // = 7, and the reverse pair at 2 + 1 * 3 = 5.
            const size_t k = i + size_t(j) * n;
            const float2 pi = positions[i], pj = positions[j];
            if (motion.blendType == kBlendFreeformDirectional2D)
            {
                // Polar space: the signed angle from i to j, and the magnitude step scaled
                // by the pair's mean magnitude.
                const float mean = (magnitudes[i] + magnitudes[j]) / 2.0f;
                float angle = 0.0f;
                // A position at the origin has no direction, so its angle to any other stays 0;
                // this also avoids dividing by a zero magnitude.
                if (magnitudes[i] != 0.0f && magnitudes[j] != 0.0f)
                {
                    // Rounding can push the cosine of nearly parallel vectors just outside -1..1,
                    // where acos returns NaN, hence the clamp.
                    const float c = std::fmax(-1.0f, std::fmin(1.0f, (pi.x * pj.x + pi.y * pj.y) / (magnitudes[i] * magnitudes[j])));
                    angle = std::acos(c);
                    // acos gives only 0..pi, so the cross product supplies the sign. From (1, 0)
                    // to (0, 1) it is 1 and the angle is +pi/2; the reverse pair gives -1 and
                    // -pi/2. Exactly opposite positions have a cross product of 0 and get +pi both
                    // ways.
                    if (pi.x * pj.y - pi.y * pj.x < 0.0f)
                        angle = -angle;
                }
                // Has to be set before the next line, which scales by it. Magnitudes 1 and 3 have
                // mean 2 and inverse 0.5, so the step from i to j is (3 - 1) * 0.5 = 1 and the
                // reverse step is -1. Two positions at the origin give 0.
                pairInv[k] = mean != 0.0f ? 1.0f / mean : 0.0f;
                pairVectors[k] = {angle, (magnitudes[j] - magnitudes[i]) * pairInv[k]};
            }
            else
            {
                // Cartesian case: the vector from i to j and its inverse squared length, which
                // together project a point onto the segment without a division. For (0, 0) and (2,
                // 0) they are (2, 0) and 0.25. Coincident positions, including i = j, get an
                // inverse of 0 rather than infinity.
                const float2 v = {pj.x - pi.x, pj.y - pi.y};
                const float squared = v.x * v.x + v.y * v.y;
                pairVectors[k] = v;
                pairInv[k] = squared != 0.0f ? 1.0f / squared : 0.0f;
            }
        }
    SetArray(allocator, positions, data->m_ChildPositionCount, data->m_ChildPositionArray);
    // A simple directional blend stores its positions alone; the other 2D types also need the
    // magnitudes, pair tables and neighbour lists.
    if (motion.blendType != kBlendSimpleDirectional2D)
    {
        SetArray(allocator, magnitudes, data->m_ChildMagnitudeCount, data->m_ChildMagnitudeArray);
        SetArray(allocator, pairVectors, data->m_ChildPairVectorCount, data->m_ChildPairVectorArray);
        SetArray(allocator, pairInv, data->m_ChildPairAvgMagInvCount, data->m_ChildPairAvgMagInvArray);
        // Every child is listed as a neighbour of every other, with no pruning by position. With
        // three children, child 1 gets 0 and 2; a single child gets an empty list.
        MotionNeighborList* lists = memory::NewArray<MotionNeighborList>(allocator, n, 8);
        for (uint32_t i = 0; i < n; ++i)
        {
            std::vector<uint32_t> others;
            for (uint32_t j = 0; j < n; ++j)
                if (j != i)
                    others.push_back(j);
            SetArray(allocator, others, lists[i].m_Count, lists[i].m_NeighborArray);
        }
        data->m_ChildNeighborListCount = n;
        data->m_ChildNeighborListArray.Set(lists);
    }
    node->m_Blend2dData.Set(data);
}

// Conditions keep the order of the description. The destination is copied as the plain index the
// caller gave, so it must already be numbered the way the runtime reads it.
TransitionConstant* BuildTransition(const Transition& description, memory::Allocator& allocator)
{
    TransitionConstant* transition = Record<TransitionConstant>(allocator);
    std::vector<ConditionConstant*> conditions;
    for (const Condition& c : description.conditions)
    {
        ConditionConstant* condition = Record<ConditionConstant>(allocator);
        condition->m_ConditionMode = c.mode;
        // A condition that reads no parameter leaves the name empty and gets ID 0 without hashing.
        condition->m_EventID = c.parameter.empty() ? 0 : Key(c.parameter);
        condition->m_EventThreshold = c.threshold;
        condition->m_ExitTime = c.exitTime;
        conditions.push_back(condition);
    }
    SetPointers(allocator, conditions, transition->m_ConditionConstantCount, transition->m_ConditionConstantArray);
    transition->m_DestinationState = description.destination;
    transition->m_TransitionDuration = description.duration;
    transition->m_TransitionOffset = description.offset;
    transition->m_Atomic = description.atomic;
    transition->m_CanTransitionToSelf = description.canTransitionToSelf;
    return transition;
}

// Shared by a state's own transitions and a state machine's any-state list; both keep their order.
std::vector<TransitionConstant*> BuildTransitions(const std::vector<Transition>& list, memory::Allocator& allocator)
{
    std::vector<TransitionConstant*> transitions;
    for (const Transition& t : list)
        transitions.push_back(BuildTransition(t, allocator));
    return transitions;
}

// Builds one tree per motion set that has a motion. The slot counter comes from BuildController
// and is advanced here by the number of leaves, so states have to be built in the order their
// clips are to be numbered.
StateConstant* BuildState(const State& description, uint32_t motionSets, memory::Allocator& allocator, uint32_t& slot)
{
    StateConstant* state = Record<StateConstant>(allocator);
    SetPointers(allocator, BuildTransitions(description.transitions, allocator), state->m_TransitionConstantCount,
                state->m_TransitionConstantArray);
    std::vector<int32_t> indices;
    std::vector<BlendTreeConstant*> trees;
    // One entry per motion set, including sets without a motion, so that a motion set index can be
    // used directly.
    LeafInfoConstant* infos = memory::NewArray<LeafInfoConstant>(allocator, motionSets, 8);
    for (uint32_t i = 0; i < motionSets; ++i)
    {
        // A state may describe fewer motions than there are motion sets; the missing ones count as
        // no motion.
        const bool has = i < description.motions.size() && IsMotion(description.motions[i]);
        if (!has)
        {
            // The -1 keeps the index array as long as the motion set count even though no tree is
            // added. Motions of clip, none, clip give indices 0, -1, 1 and two trees.
            indices.push_back(-1);
            continue;
        }
        std::vector<BlendTreeNodeConstant*> nodes;
        std::vector<uint32_t> leaves;
        AddNodes(description.motions[i], allocator, nodes, leaves);
        BlendTreeConstant* tree = Record<BlendTreeConstant>(allocator);
        SetPointers(allocator, nodes, tree->m_NodeCount, tree->m_NodeArray);
        indices.push_back(int32_t(trees.size()));
        trees.push_back(tree);
        SetArray(allocator, leaves, infos[i].m_Count, infos[i].m_IDArray);
        // The offset is the counter before this tree's leaves are added. Starting from 0, a tree
        // of two leaves followed by one of three gets offsets 0 and 2, and the counter ends at 5.
        infos[i].m_IndexOffset = slot;
        slot += uint32_t(leaves.size());
    }
    SetArray(allocator, indices, state->m_BlendTreeConstantIndexCount, state->m_BlendTreeConstantIndexArray);
    state->m_LeafInfoCount = motionSets;
    state->m_LeafInfoArray.Set(infos);
    SetPointers(allocator, trees, state->m_BlendTreeCount, state->m_BlendTreeConstantArray);
    state->m_NameID = Key(description.name);
    // The prefix is fixed, whichever layer plays the state: a state named Run has the name key of
    // "Run" and the path key of "Base Layer.Run".
    state->m_PathID = Key("Base Layer." + description.name);
    state->m_Speed = description.speed;
    state->m_CycleOffset = description.cycleOffset;
    state->m_Mirror = description.mirror;
    state->m_Loop = description.loop;
    return state;
}

// Declares the parameters and gathers their defaults in one pass. An index counts within the
// parameter's own storage, not over the whole list: float, bool, float, trigger get 0, 0, 1, 1,
// because a trigger shares the bool array.
void BuildValues(const std::vector<Parameter>& parameters, ControllerConstant& constant, memory::Allocator& allocator)
{
    std::vector<ValueConstant> declarations;
    std::vector<bool> bools;
    std::vector<int32_t> ints;
    std::vector<float> floats;
    for (const Parameter& p : parameters)
    {
        ValueConstant value;
        value.m_ID = Key(p.name);
        value.m_TypeID = p.type;
        value.m_Type = p.type;
        if (p.type == kBoolType || p.type == kTriggerType)
        {
            value.m_Index = uint32_t(bools.size());
            bools.push_back(p.boolValue);
        }
        else if (p.type == kInt32Type)
        {
            value.m_Index = uint32_t(ints.size());
            ints.push_back(p.intValue);
        }
        else
        {
            // Any type other than bool, trigger and int32 is stored as a float.
            value.m_Index = uint32_t(floats.size());
            floats.push_back(p.floatValue);
        }
        declarations.push_back(value);
    }
    ValueArrayConstant* values = Record<ValueArrayConstant>(allocator);
    SetArray(allocator, declarations, values->m_Count, values->m_ValueArray);
    ValueArray* defaults = Record<ValueArray>(allocator);
    // Copied element by element because std::vector<bool> packs its values as bits and has no
    // array of bool to copy from.
    bool* flags = memory::NewArray<bool>(allocator, uint32_t(bools.size()), 1);
    for (size_t i = 0; i < bools.size(); ++i)
        flags[i] = bools[i];
    defaults->m_BoolCount = uint32_t(bools.size());
    defaults->m_BoolValues.Set(flags);
    SetArray(allocator, ints, defaults->m_IntCount, defaults->m_IntValues);
    SetArray(allocator, floats, defaults->m_FloatCount, defaults->m_FloatValues);
    constant.m_Values.Set(values);
    constant.m_DefaultValues.Set(defaults);
}

// Joins the names from below the root down to the node. Index 0 and any negative index give an
// empty path, so the root's name never appears: Spine under Hips under Root is "Hips/Spine".
// Parent links have to end at such an index, or the recursion would not stop.
std::string PathOf(const std::vector<Transform>& hierarchy, int32_t node)
{
    if (node <= 0)
        return "";
    const std::string parent = PathOf(hierarchy, hierarchy[node].parent);
    return parent.empty() ? hierarchy[node].name : parent + "/" + hierarchy[node].name;
}
} // namespace

ControllerConstant* BuildController(const Controller& description, memory::Allocator& allocator, uint32_t* clipSlots)
{
    // Comes first because every parameter, state and condition name below is hashed with this
    // table.
    InitializeCRC32Table();
    ControllerConstant* constant = Record<ControllerConstant>(allocator);
    std::vector<LayerConstant*> layers;
    for (const Layer& l : description.layers)
    {
        LayerConstant* layer = Record<LayerConstant>(allocator);
        // An index rather than a pointer, which is why the layers can be built before the state
        // machines they name.
        layer->m_StateMachineIndex = l.stateMachine;
        layer->m_StateMachineMotionSetIndex = l.motionSet;
        layer->m_DefaultWeight = l.weight;
        layer->m_SyncedLayerAffectsTiming = l.syncedLayerAffectsTiming;
        // The description has no mask of its own, so each layer covers the whole body.
        layer->m_BodyMask = human::HumanPoseMask::Full();
        layers.push_back(layer);
    }
    SetPointers(allocator, layers, constant->m_LayerCount, constant->m_LayerArray);
    // Declared outside the loop so that the numbering runs on over all state machines: if the
    // first uses three leaves, the second starts at slot 3. The final value is the size needed for
    // the clip table.
    uint32_t slot = 0;
    std::vector<StateMachineConstant*> machines;
    for (const StateMachine& m : description.stateMachines)
    {
        StateMachineConstant* machine = Record<StateMachineConstant>(allocator);
        std::vector<StateConstant*> states;
        for (const State& s : m.states)
            states.push_back(BuildState(s, m.motionSetCount, allocator, slot));
        SetPointers(allocator, states, machine->m_StateConstantCount, machine->m_StateConstantArray);
        SetPointers(allocator, BuildTransitions(m.anyState, allocator), machine->m_AnyStateTransitionConstantCount,
                    machine->m_AnyStateTransitionConstantArray);
        machine->m_DefaultState = m.defaultState;
        machine->m_MotionSetCount = m.motionSetCount;
        machines.push_back(machine);
    }
    SetPointers(allocator, machines, constant->m_StateMachineCount, constant->m_StateMachineArray);
    BuildValues(description.parameters, *constant, allocator);
    if (clipSlots != nullptr)
        *clipSlots = slot;
    return constant;
}

namespace
{
// x of each mapped bone's joint frame along the bone towards its first child.
void SetBoneAxes(skeleton::Skeleton& body, const std::vector<Transform>& hierarchy, const HumanMap& map)
{
    // Collects transform indices from both lists of the map. These also index the body skeleton,
    // which BuildAvatar gives the same nodes in the same order.
    std::vector<int32_t> mapped;
    for (const auto& bone : map.bones)
        mapped.push_back(bone.second);
    for (const auto& finger : map.fingers)
        mapped.push_back(finger.second);
    for (int32_t node : mapped)
    {
        // Kept by a bone without children: the arc from x to x is no rotation, and the length
        // stays 0.
        float4 along{1, 0, 0, 0};
        float length = 0.0f;
        // The lowest-numbered child decides, so sibling order matters. In HumanoidRig the hips
        // point at the spine rather than at a leg, because Spine is listed before both.
        for (size_t child = 0; child < hierarchy.size(); ++child)
            if (hierarchy[child].parent == node)
            {
                // The child's local translation is already expressed in this bone's space, so it
                // gives both the direction and the length.
                along = hierarchy[child].local.t;
                length = std::sqrt(math::Dot3(along, along));
                break;
            }
        skeleton::Axes& axes = body.m_AxesArray[node];
        const float4 frame = QuatShortestArc({1, 0, 0, 0}, along);
        axes.m_PreQ = axes.m_PostQ = frame;
        axes.m_Limit.m_Min = {-1.5f, -1.5f, -1.5f, 0};
        axes.m_Limit.m_Max = {1.5f, 1.5f, 1.5f, 0};
        axes.m_Length = length;
        // The node number doubles as the axes number, which works because BuildAvatar allocates
        // one axes entry per node when axes are wanted.
        body.m_Node[node].m_AxesId = node;
    }
}
} // namespace

// Builds the avatar skeleton and two equal poses from the hierarchy and, for a human, a second
// skeleton with its own pose. Without a map the human record stays null and the avatar is generic.
AvatarConstant* BuildAvatar(const std::vector<Transform>& hierarchy, const HumanMap* human, memory::Allocator& allocator)
{
    InitializeCRC32Table();
    const uint32_t n = uint32_t(hierarchy.size());
    skeleton::Skeleton* skeleton = skeleton::CreateSkeleton(n, 0, allocator);
    std::vector<uint32_t> names;
    for (uint32_t i = 0; i < n; ++i)
    {
        skeleton->m_Node[i].m_ParentId = hierarchy[i].parent;
        const std::string path = PathOf(hierarchy, int32_t(i));
        // The root has an empty path and gets ID 0. The names list beside it hashes the bare name
        // of each transform, root included.
        skeleton->m_ID[i] = path.empty() ? 0 : ComputeCRC32(path.c_str());
        names.push_back(ComputeCRC32(hierarchy[i].name.c_str()));
    }
    skeleton::SkeletonPose* pose = skeleton::CreateSkeletonPose(*skeleton, allocator);
    skeleton::SkeletonPose* defaultPose = skeleton::CreateSkeletonPose(*skeleton, allocator);
    for (uint32_t i = 0; i < n; ++i)
        pose->m_X[i] = defaultPose->m_X[i] = hierarchy[i].local;
    human::Human* humanRecord = nullptr;
    if (human != nullptr)
    {
        humanRecord = Record<human::Human>(allocator);
        // A copy with the same node count and order, so the transform indices in the map hold for
        // both skeletons. Axes are allocated only on request.
        skeleton::Skeleton* body = skeleton::CreateSkeleton(n, human->axes ? n : 0, allocator);
        for (uint32_t i = 0; i < n; ++i)
        {
            body->m_Node[i] = skeleton->m_Node[i];
            body->m_ID[i] = skeleton->m_ID[i];
        }
        // Has to follow the node copy above, which would otherwise overwrite the axes numbers set
        // here.
        if (human->axes)
            SetBoneAxes(*body, hierarchy, *human);
        humanRecord->m_Skeleton.Set(body);
        skeleton::SkeletonPose* bodyPose = skeleton::CreateSkeletonPose(*body, allocator);
        skeleton::CopySkeletonPose(*pose, *bodyPose);
        humanRecord->m_SkeletonPose.Set(bodyPose);
        for (const auto& bone : human->bones)
            humanRecord->m_HumanBoneIndex[bone.first] = bone.second;
        // Both hand records exist even when no finger is mapped; the flags below tell whether they
        // are in use.
        human::Hand* hands[2] = {Record<human::Hand>(allocator), Record<human::Hand>(allocator)};
        // Splits the combined index into hand and bone. With 15 bones a hand, 17 is hand 1
        // (right), bone 2.
        for (const auto& finger : human->fingers)
            hands[finger.first / int32_t(human::kHandBoneCount)]->m_HandBoneIndex[finger.first % human::kHandBoneCount] = finger.second;
        humanRecord->m_LeftHand.Set(hands[0]);
        humanRecord->m_RightHand.Set(hands[1]);
        // One test serves both flags: a single mapped finger on either side marks both hands as
        // present.
        humanRecord->m_HasLeftHand = humanRecord->m_HasRightHand = !human->fingers.empty();
    }
    AvatarConstant* constant = CreateAvatarConstant(skeleton, pose, defaultPose, humanRecord, nullptr, -1, xform(), allocator);
    SetArray(allocator, names, constant->m_SkeletonNameIDCount, constant->m_SkeletonNameIDArray);
    return constant;
}

// Replaces only the map's bones; its fingers and axes setting stay as the caller left them. All
// offsets lie along y, so the left and right limbs coincide in this pose.
std::vector<Transform> HumanoidHierarchy(HumanMap& map)
{
    // The parent is a row number of the table below, so inserting or moving a row means
    // renumbering the parents after it. A bone of -1 marks a transform that is not mapped.
    struct Bone
    {
        const char* name;
        int32_t parent;
        int32_t bone;
        float y;
    };
    static const Bone kBones[] = {
        {"Root", -1, -1, 0.0f},         {"Hips", 0, human::kHips, 1.0f},
        {"Spine", 1, human::kSpine, 0.2f},
        {"Head", 2, human::kHead, 0.5f},
        {"LeftUpLeg", 1, human::kLeftUpperLeg, -0.1f},   {"LeftLeg", 4, human::kLeftLowerLeg, -0.45f},
        {"LeftFoot", 5, human::kLeftFoot, -0.45f},       {"RightUpLeg", 1, human::kRightUpperLeg, -0.1f},
        {"RightLeg", 7, human::kRightLowerLeg, -0.45f},  {"RightFoot", 8, human::kRightFoot, -0.45f},
        {"LeftArm", 2, human::kLeftUpperArm, 0.3f},      {"LeftForeArm", 10, human::kLeftLowerArm, -0.3f},
        {"LeftHand", 11, human::kLeftHand, -0.25f},      {"RightArm", 2, human::kRightUpperArm, 0.3f},
        {"RightForeArm", 13, human::kRightLowerArm, -0.3f}, {"RightHand", 14, human::kRightHand, -0.25f},
    };
    std::vector<Transform> hierarchy;
    map.bones.clear();
    for (const Bone& bone : kBones)
    {
        Transform t;
        t.name = bone.name;
        t.parent = bone.parent;
        t.local.t = {0.0f, bone.y, 0.0f, 0.0f};
        // The size before the push is the index this transform is about to take.
        if (bone.bone != -1)
            map.bones.push_back({bone.bone, int32_t(hierarchy.size())});
        hierarchy.push_back(t);
    }
    return hierarchy;
}

// Resets the whole map, then adds the body from a table and the fingers in a loop. The table gives
// 25 transforms, root included, and the hands add 30.
std::vector<Transform> HumanoidRig(HumanMap& map)
{
    // Parents are given by name, so rows can be inserted without renumbering, but a parent still
    // has to come before its children.
    struct Bone
    {
        const char* name;
        const char* parent;
        int32_t bone;
        float x, y, z;
    };
    static const Bone kBones[] = {
        {"Root", nullptr, -1, 0, 0, 0},
        {"Hips", "Root", human::kHips, 0, 1.0f, 0},
        {"Spine", "Hips", human::kSpine, 0, 0.1f, 0},
        {"Chest", "Spine", human::kChest, 0, 0.2f, 0},
        {"Neck", "Chest", human::kNeck, 0, 0.25f, 0},
        {"Head", "Neck", human::kHead, 0, 0.1f, 0},
        {"LeftEye", "Head", human::kLeftEye, -0.03f, 0.08f, 0.08f},
        {"RightEye", "Head", human::kRightEye, 0.03f, 0.08f, 0.08f},
        {"Jaw", "Head", human::kJaw, 0, 0.02f, 0.05f},
        {"LeftUpLeg", "Hips", human::kLeftUpperLeg, -0.1f, -0.05f, 0},
        {"LeftLeg", "LeftUpLeg", human::kLeftLowerLeg, 0, -0.45f, 0.02f},
        {"LeftFoot", "LeftLeg", human::kLeftFoot, 0, -0.43f, -0.02f},
        {"LeftToes", "LeftFoot", human::kLeftToes, 0, -0.05f, 0.12f},
        {"RightUpLeg", "Hips", human::kRightUpperLeg, 0.1f, -0.05f, 0},
        {"RightLeg", "RightUpLeg", human::kRightLowerLeg, 0, -0.45f, 0.02f},
        {"RightFoot", "RightLeg", human::kRightFoot, 0, -0.43f, -0.02f},
        {"RightToes", "RightFoot", human::kRightToes, 0, -0.05f, 0.12f},
        {"LeftShoulder", "Chest", human::kLeftShoulder, -0.05f, 0.2f, 0},
        {"LeftArm", "LeftShoulder", human::kLeftUpperArm, -0.1f, 0, 0},
        {"LeftForeArm", "LeftArm", human::kLeftLowerArm, -0.28f, 0, -0.02f},
        {"LeftHand", "LeftForeArm", human::kLeftHand, -0.25f, 0, 0.02f},
        {"RightShoulder", "Chest", human::kRightShoulder, 0.05f, 0.2f, 0},
        {"RightArm", "RightShoulder", human::kRightUpperArm, 0.1f, 0, 0},
        {"RightForeArm", "RightArm", human::kRightLowerArm, 0.28f, 0, -0.02f},
        {"RightHand", "RightForeArm", human::kRightHand, 0.25f, 0, 0.02f},
    };
    std::vector<Transform> hierarchy;
    map.bones.clear();
    map.fingers.clear();
    // Makes BuildAvatar allocate and fill the joint axes.
    map.axes = true;
    // Searches only the transforms added so far. A name not yet present gives -1, which would
    // leave the transform without a parent.
    const auto find = [&](const char* name)
    {
        for (size_t i = 0; i < hierarchy.size(); ++i)
            if (hierarchy[i].name == name)
                return int32_t(i);
        return int32_t(-1);
    };
    for (const Bone& bone : kBones)
    {
        Transform t;
        t.name = bone.name;
        t.parent = bone.parent != nullptr ? find(bone.parent) : -1;
        t.local.t = {bone.x, bone.y, bone.z, 0.0f};
        if (bone.bone != -1)
            map.bones.push_back({bone.bone, int32_t(hierarchy.size())});
        hierarchy.push_back(t);
    }
    for (int32_t side = 0; side < 2; ++side)
    {
        // The left side extends towards negative x, the right towards positive x.
        const float out = side == 0 ? -1.0f : 1.0f;
        for (uint32_t finger = 0; finger < human::kFingerCount; ++finger)
        {
            // Looked up again for each finger, since the inner loop moves parent down the chain;
            // every finger thus starts at its hand.
            int32_t parent = find(side == 0 ? "LeftHand" : "RightHand");
            for (uint32_t phalanx = 0; phalanx < human::kPhalanxCount; ++phalanx)
            {
                Transform t;
                t.name = std::string(side == 0 ? "Left" : "Right") + human::GetFingerName(finger) + char('1' + phalanx);
                t.parent = parent;
                // The first phalanx is set out from the hand and spread in z, from 0.04 for finger
                // 0 down to -0.04 for finger 4; the later ones continue 0.03 further along the
                // same finger.
                t.local.t = phalanx == 0 ? float4{out * 0.08f, 0, 0.04f - 0.02f * float(finger), 0} : float4{out * 0.03f, 0, 0, 0};
                // Set before the push, so it is this transform's own index: the map entry uses it
                // next, and the following phalanx takes it as its parent.
                parent = int32_t(hierarchy.size());
                // The inverse of the split in BuildAvatar: right side, finger 1, phalanx 2 gives
                // 15 + 1 * 3 + 2 = 20, which is read back as hand 1, bone 5.
                map.fingers.push_back({side * int32_t(human::kHandBoneCount) + int32_t(finger * human::kPhalanxCount + phalanx), parent});
                hierarchy.push_back(t);
            }
        }
    }
    return hierarchy;
}

// Samples the motion into keys, lets the clip writer turn them into curves and a layout, and
// builds the clip from that layout.
ClipMuscleConstant* WalkingClip(memory::Allocator& allocator)
{
    std::vector<clipwriter::HumanKey> keys;
    // Inclusive, so 31 keys span 30 intervals and the last one falls exactly on t = 1.
    for (int k = 0; k <= 30; ++k)
    {
        const float t = float(k) / 30.0f;
        clipwriter::HumanKey key;
        key.time = t;
        key.motion.t = {0.3f * t, 0, 1.2f * t, 0};
        // A quaternion holds half the angle, so 0.25 * t turns the motion about y by 0.5 radians
        // over the clip.
        key.motion.q = {0, std::sin(0.25f * t), 0, std::cos(0.25f * t)};
        // 12.566 is about 4 pi, giving two bobs of 0.02 either side of height 1; x and z follow
        // the motion, so the body stays above it.
        key.pose.m_RootX.t = {0.3f * t, 1.0f + 0.02f * std::sin(12.566f * t), 1.2f * t, 0};
        key.pose.m_RootX.q = key.motion.q;
        // 6.283 is about 2 pi: one full swing that ends where it began. Goals 0 and 3 move
        // together and opposite to 1 and 2, so each foot swings with the hand of the other side.
        const float swing = 0.12f * std::sin(6.283f * t);
        key.pose.m_GoalArray[0].m_X.t = {-0.1f, -0.75f, swing, 0};
        key.pose.m_GoalArray[1].m_X.t = {0.1f, -0.75f, -swing, 0};
        key.pose.m_GoalArray[2].m_X.t = {-0.4f, 0.05f, -swing, 0};
        key.pose.m_GoalArray[3].m_X.t = {0.4f, 0.05f, swing, 0};
        // Adding the index as a phase keeps these 16 values from moving in unison, while each
        // still returns to its start at t = 1.
        for (uint32_t m = 21; m < 37; ++m)
            key.pose.m_DoFArray[m] = 0.3f * std::sin(6.283f * t + float(m));
        keys.push_back(key);
    }
    clipwriter::MuscleClipLayout layout;
    std::vector<clipwriter::ScalarCurve> curves;
    clipwriter::SetHumanClipCurves(layout, keys, curves);
    ClipMuscleConstant* clip = clipwriter::BuildMuscleClip(layout, allocator);
    clip->m_KeepOriginalPositionY = false;
    return clip;
}

// The order follows the dependencies: the controller yields the slot count that sizes the
// animation set, the bound values give the sizes of each slot's curve maps, and memory, workspace
// and output are created from all of these.
AnimatorInstance::AnimatorInstance(const animatorbuilder::Controller& description, AvatarConstant* avatarConstant, const std::vector<BoundValue>& values,
                                   const std::vector<ClipMuscleConstant*>& clips)
{
    uint32_t slots = 0;
    controller = BuildController(description, allocator, &slots);
    // Only recorded: construction goes on either way, so the caller has to look at valid.
    valid = ValidateControllerConstant(*controller, "instance");
    // Without an avatar an empty one stands in, so that the calls below can dereference it; it has
    // no skeleton, which the node count further down allows for.
    avatar = avatarConstant != nullptr ? avatarConstant : CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, xform(), allocator);
    bound = CreateValueArrayConstant(kFloatType, uint32_t(values.size()), allocator);
    // One counter per type gives each value its index within that type's array, with triggers
    // counted as bools: float, bool, trigger, float get 0, 0, 1, 1. Types index this table, so
    // they must be below kLastType.
    uint32_t counts[kLastType] = {};
    for (size_t i = 0; i < values.size(); ++i)
    {
        bound->m_ValueArray[i].m_Type = values[i].type;
        bound->m_ValueArray[i].m_Index = counts[values[i].type == kTriggerType ? kBoolType : values[i].type]++;
        // IDs are the position plus one, so they are unique and none is 0.
        bound->m_ValueArray[i].m_ID = uint32_t(i + 1);
    }
    // Created only now because it takes the declarations whose types the loop above has just
    // replaced.
    defaults = CreateValueArray(*bound, allocator);
    for (size_t i = 0; i < values.size(); ++i)
    {
        const ValueConstant& v = bound->m_ValueArray[i];
        // Used for floats, for ints with the fraction cut off (2.9 becomes 2), and for all three
        // axes of a position. Quaternions start as identity and scales as ones whatever it holds,
        // and bools and triggers are not set from it.
        const float d = values[i].defaultValue;
        if (v.m_Type == kFloatType)
            defaults->m_FloatValues[v.m_Index] = d;
        else if (v.m_Type == kInt32Type)
            defaults->m_IntValues[v.m_Index] = int32_t(d);
        else if (v.m_Type == kPositionType)
            defaults->m_PositionValues[v.m_Index] = {d, d, d, 0};
        else if (v.m_Type == kQuaternionType)
            defaults->m_QuaternionValues[v.m_Index] = {0, 0, 0, 1};
        else if (v.m_Type == kScaleType)
            defaults->m_ScaleValues[v.m_Index] = {1, 1, 1, 1};
    }
    set = CreateAnimationSet(*controller, slots, allocator);
    set->m_BoundValues = bound;
    // Makes a curve map with one entry per bound value of a type, where -1 means that no curve
    // drives the value. Callers bind a clip by filling in entries afterwards.
    const auto map = [&](uint32_t count)
    {
        int32_t* entries = memory::NewArray<int32_t>(allocator, count, 4);
        for (uint32_t i = 0; i < count; ++i)
            entries[i] = -1;
        return entries;
    };
    for (uint32_t i = 0; i < slots; ++i)
    {
        AnimationSetClip& entry = set->m_Clips[i];
        entry = AnimationSetClip();
        // Slots beyond the given clips stay null, and clips beyond the last slot are not used.
        entry.m_Clip = i < clips.size() ? clips[i] : nullptr;
        entry.m_ClipIndex = int32_t(i);
        entry.m_FloatIndex = map(defaults->m_FloatCount);
        entry.m_IntIndex = map(defaults->m_IntCount);
        entry.m_PositionIndex = map(defaults->m_PositionCount);
        entry.m_QuaternionIndex = map(defaults->m_QuaternionCount);
        entry.m_ScaleIndex = map(defaults->m_ScaleCount);
    }
    input = CreateAvatarInput(*avatar, allocator);
    // One entry per layer, zeroed so that no state change is requested at the start.
    input->m_GotoStateInfos = memory::NewZeroedArray<GotoStateInfo>(allocator, controller->m_LayerCount, 4);
    memory = CreateAvatarMemory(*avatar, allocator);
    // Controller() and Machine() reach the state machine memory through this pointer.
    memory->m_ControllerMemory.Set(CreateControllerMemory(*controller, *avatar, bound, allocator));
    workspace = CreateAvatarWorkspace(*avatar, allocator);
    workspace->m_ControllerWorkspace = CreateControllerWorkspace(*controller, *avatar, *set, bound, allocator);
    output = CreateAvatarOutput(*avatar, false, allocator);
    // The array that Values() returns, laid out like the defaults since both come from the same
    // declarations.
    output->m_DynamicValues = CreateValueArray(*bound, allocator);
    setMemory = CreateAnimationSetMemory(*set, false, allocator);
    const uint32_t nodes = avatar->m_AvatarSkeleton.IsNull() ? 0 : avatar->m_AvatarSkeleton->m_Count;
    // Three entries per node, all unbound. The binding keeps a raw pointer to this storage, so the
    // vector must not be resized once the constructor is done.
    nodeBinding.assign(3 * nodes, -1);
    binding.m_Avatar = avatar;
    binding.m_Controller = controller;
    binding.m_AnimationSet = set;
    binding.m_DefaultValues = defaults;
    binding.m_NodeBinding = nodeBinding.data();
}

// Runs the state machines first, then the layers that use their result, then root motion. It
// leaves m_FirstEval alone, so a caller that stops here has to clear it or go on to
// EvaluatePoseStages.
void AnimatorInstance::EvaluateControllerStep(float deltaTime)
{
    input->m_DeltaTime = deltaTime;
    EvaluateLayerStateMachines(binding, *input, *memory, *workspace);
    EvaluateControllerLayers(binding, *input, *output, *memory, *workspace, *setMemory);
    IntegrateRootMotion(*avatar, *input, *output, *memory, *workspace);
}

// Follows EvaluateControllerStep and works on the output and workspace it filled. IK adjusts the
// human pose, so it runs before that pose is written to the avatar's skeleton. The
// first-evaluation flag is cleared last, so that every stage of the first step still sees it.
void AnimatorInstance::EvaluatePoseStages()
{
    EvaluateHumanPose(*avatar, *input, *output, *memory, *workspace, controller);
    ApplyAvatarIK(*avatar, *output, *memory, *workspace, controller);
    WriteHumanSkeletonToAvatarPose(*avatar, *output, *memory, *workspace);
    memory->m_FirstEval = false;
}

// Clears the first-evaluation flag on both paths, so skipping the pose stages does not make the
// next step count as the first again.
void AnimatorInstance::Evaluate(float deltaTime, bool poseStages)
{
    EvaluateControllerStep(deltaTime);
    if (poseStages)
        EvaluatePoseStages();
    else
        memory->m_FirstEval = false;
}
} // namespace animatorbuilder
