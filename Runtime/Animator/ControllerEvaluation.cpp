/*
 * Turns an animator's state machines and clips into one frame of output values, motion and human
 * pose. EvaluateController first tries a short frame armed by an earlier one; otherwise it steps
 * the state machines, evaluates and blends the layers in index order, and gathers the records for
 * a later short frame. Within a layer, the clips of the current state and then the next state fill
 * numbered slots, which are blended by weight, or summed straight into one array when the layout
 * holds floats only. The layers share the controller workspace, whose written and unwritten marks
 * decide where defaults show through.
 */
#include "Runtime/Animator/ControllerEvaluation.h"
#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstring>
#include "Runtime/Animator/AnimatorMath.h"
#include "Runtime/Animator/ClipMuscleValues.h"

namespace stridex
{
namespace animation
{
using namespace math;

namespace
{
// Tolerance around 1 within which FullSingle treats a weight as full: 0.9999995 is 5e-7 away and
// passes, 0.99999 is 1e-5 away and does not.
constexpr float kFullWeight = 0.000001f;

// Both flags can be set at once. The clip code tests human first, so an avatar with both takes the
// human path for motion.
struct Kind
{
    bool human;
    bool rootMotion;
    bool Motion() const { return human || rootMotion; }
};

// A null avatar gives neither flag, so such a controller blends values only. A root motion bone
// index of -1 stands for no bone.
Kind KindOf(const AvatarConstant* avatar)
{
    return {avatar != nullptr && avatar->IsHuman(), avatar != nullptr && avatar->m_RootMotionBoneIndex != -1};
}

// The count is tested before the weight, so w[0] is not read when no clip was found.
bool FullSingle(uint32_t n, const float* w)
{
    return n == 1 && std::fabs(w[0] - 1.0f) < kFullWeight;
}

// Length of the first three components of the vector QuatAngleVector returns; FootSpeed divides it
// by the frame time.
float AngleLength(const float4& r)
{
    const float4 e = QuatAngleVector(r);
    return std::sqrt(Dot3(e, e));
}

// Raises speed and angular to this clip's foot rates if they are larger, so repeated calls keep
// the maximum over clips and layers. The caller must zero them before the first layer and must not
// pass a dt of zero, since both are divided by it. With a distance of 0.02 and a dt of 0.01 the
// rate is 2, which replaces an earlier 1.5.
void FootSpeed(const xform& dx, const xform& goal, const xform& previous, float dt, float& speed, float& angular)
{
    // The goal is carried by this frame's movement first, so that it can be compared with the
    // foot's earlier transform.
    const xform g = XformMul(dx, goal);
    // The offset is turned by the conjugate of the earlier rotation, so the distance is measured
    // in the earlier foot's own frame and scale.
    const float4 d = QuatMulVec(QuatConj(previous.q), g.t - previous.t) * Rcp(previous.s);
    const float l = std::sqrt(Dot3(d, d));
    const float a = AngleLength(QuatNormalize(QuatMul(QuatConj(previous.q), g.q)));
    speed = std::max(speed, l / dt);
    angular = std::max(angular, a / dt);
}

// The curve a map entry names for value i with components curves, or -1.
int32_t MapCurve(const int32_t* map, uint32_t i, uint32_t components, uint32_t curveCount)
{
    // A missing map binds nothing, the same result as a map full of -1.
    if (map == nullptr)
        return -1;
    const int32_t m = map[i];
    // The sum is taken in 64 bits so that a large index cannot wrap past the test. With 8 curves,
    // a four-component value at curve 4 fits (4 + 4 = 8), while one at 5 would need curve 8 and
    // gives -1.
    return m >= 0 && uint64_t(m) + components <= curveCount ? m : -1;
}

// Null stands for a state without a list for this motion set; EvaluateStateClips and ListHasLeaves
// both accept it.
const MotionSetOutput* LeafList(const MotionSetOutput* sets, uint32_t setCount, uint32_t k)
{
    return sets != nullptr && k < setCount ? &sets[k] : nullptr;
}

// A missing list and an empty one count the same, which lets the other state of a transition take
// full weight.
bool ListHasLeaves(const MotionSetOutput* list)
{
    return list != nullptr && list->m_LeafCount != 0;
}

struct StateView
{
    // Borrowed from the state machine's output and null when the state has no list; the two times
    // below are handed to every leaf of it.
    const MotionSetOutput* leaves;
    float time;
    float previousTime;
};

// A later overriding layer whose one clip's values go straight onto the output, as the layer
// blend would lay them: its weight, value mask (null: every value) and the output's unwritten
// marks. laid says it happened.
struct LayerOnto
{
    // The defaults here describe a layer that has nothing to lay onto; the caller fills output,
    // marks, mask and weight before passing it down.
    ValueArray* output = nullptr;
    ValueArrayMask* unwritten = nullptr;
    const ValueArrayMask* layerMask = nullptr;
    float weight = 0.0f;
    // EvaluateControllerLayers skips its own layer blend when this is set; blending again would
    // apply the layer's weight twice.
    bool laid = false;
};

// Carries one layer's evaluation from EvaluateLayerValues into EvaluateStateClips. The references
// must outlive that call, and the context is changed during it: a restart clears or alters direct,
// fullSingle and onto before the clips are run a second time.
struct LayerContext
{
    // Every member set here: no zero fill of the whole record first.
    LayerContext(const ControllerBindingData& binding_, const AvatarInput& input_, uint32_t layerIndex_, const LayerConstant& layer_,
                 bool additive_, Kind kind_, AvatarWorkspace& workspace_, ControllerWorkspace& cw_, ValueArray* outputValues_,
                 AnimationSetMemory& setMemory_)
        : binding(binding_), input(input_), layerIndex(layerIndex_), layer(layer_), additive(additive_), kind(kind_), workspace(workspace_),
          cw(cw_), outputValues(outputValues_), setMemory(setMemory_)
    {
    }
    const ControllerBindingData& binding;
    const AvatarInput& input;
    uint32_t layerIndex;
    const LayerConstant& layer;
    bool additive;
    Kind kind;
    AvatarWorkspace& workspace;
    ControllerWorkspace& cw;
    // Where slot 0 may be sampled instead of into its own array. EvaluateControllerLayers passes
    // it for layer 0 only, because a later layer would overwrite what is already there.
    ValueArray* outputValues;
    AnimationSetMemory& setMemory;
    // Non-null: each clip's bound values are summed, weighted, straight into this array (no
    // slot values, no clip mask); fullSingle: the one clip of the layer enters at weight 1.
    ValueArray* direct = nullptr;
    // Makes the clip enter with exactly 1 rather than its computed weight, so a weight such as
    // 0.9999995 does not shrink the values.
    bool fullSingle = false;
    // Non-null: the layer's one full-weight clip is laid straight onto the output.
    LayerOnto* onto = nullptr;
    // Set when a direct sum met a clip it cannot take (a loop blend needs the clip's values).
    bool restart = false;
};

// The clip a leaf's slot samples, or null when the slot has none (or no memory for it).
const AnimationSetClip* LeafEntry(const LayerContext& c, int32_t slot)
{
    const AnimationSet& set = *c.binding.m_AnimationSet;
    // The sign is tested before the casts, which would turn -1 into a huge index. Both counts
    // matter because the clips and their memories are separate arrays.
    if (slot < 0 || uint32_t(slot) >= set.m_ClipCount || uint32_t(slot) >= c.setMemory.m_ClipCount)
        return nullptr;
    const AnimationSetClip& entry = set.m_Clips[slot];
    if (entry.m_Clip == nullptr || entry.m_Clip->m_Clip.IsNull() || c.setMemory.m_ClipMemories[slot] == nullptr)
        return nullptr;
    return &entry;
}

// Whether a float map sends value i to curve map[0] + i for all n values, inside the clip.
bool FloatMapIsRun(const int32_t* __restrict map, uint32_t n, uint32_t curveCount)
{
    // Checking map[0] and the end of the run here also keeps first + i from wrapping in the loop.
    // With 7 curves and n = 3, a map starting at 4 just fits.
    if (map == nullptr || n == 0 || map[0] < 0 || uint64_t(map[0]) + n > curveCount)
        return false;
    // A reduction without an early exit, so that it runs several indices at a time.
    uint32_t differs = 0;
    const uint32_t first = uint32_t(map[0]);
    // The exclusive or is zero only for equal numbers, and the or keeps any difference. For first
    // = 4, the map {4, 5, 6} leaves 0, while {4, 5, 7} leaves 7 ^ 6 = 1.
    for (uint32_t i = 0; i < n; ++i)
        differs |= uint32_t(map[i]) ^ (first + i);
    return differs == 0;
}

// FloatMapIsRun of the entry's float map, from its binding when it has one.
bool EntryFloatsRun(const AnimationSetClip& entry, uint32_t n, uint32_t curveCount)
{
    const int32_t* map = entry.m_FloatIndex;
    // Without a bound run length the map is scanned on every call.
    if (!entry.m_FloatRunBound)
        return FloatMapIsRun(map, n, curveCount);
    // A bound run may be longer than the n values asked for. The curve limit is still tested per
    // call, because it depends on the clip and on the room in the sample buffer.
    return map != nullptr && n != 0 && map[0] >= 0 && entry.m_FloatRunLength >= n && uint64_t(map[0]) + n <= curveCount;
}

// The layout holds floats only (bools stay out of every blend): its clips may sum straight
// into one array.
bool FloatsOnly(const ValueArray& values)
{
    // GatherSingleClipFrame also uses this, the other way round: a layout of floats only does not
    // arm the short frame.
    return values.m_IntCount == 0 && values.m_PositionCount == 0 && values.m_QuaternionCount == 0 && values.m_ScaleCount == 0;
}

// out = w v (first) or out + w v, v each float's bound curve or its default, in the order a
// blend of slot values sums them; mask marks the values the clip binds.
void AccumulateBoundFloats(const ValueArray& defaults, const float* __restrict curves, uint32_t curveCount, const AnimationSetClip& entry,
                           float w, bool first, ValueArray& out, ValueArrayMask& mask)
{
    // One call adds one clip. The first call of a layer overwrites out, so the array needs no
    // clearing beforehand, and later calls add to it; the marks are only ever raised here, so the
    // mask must be cleared before the layer starts.
    const int32_t* __restrict map = entry.m_FloatIndex;
    const uint32_t n = std::min(out.m_FloatCount, defaults.m_FloatCount);
    const uint32_t marked = std::min(n, mask.m_FloatCount);
    float* __restrict o = out.m_FloatValues.Get();
    const float* __restrict d = defaults.m_FloatValues.Get();
    uint8_t* __restrict m = mask.m_FloatValues.Get();
    // A run binds every one of the n values, so neither the defaults nor the map need to be looked
    // at per value.
    if (EntryFloatsRun(entry, n, curveCount))
    {
        const float* __restrict v = curves + map[0];
        if (first)
            for (uint32_t i = 0; i < n; ++i)
                o[i] = v[i] * w;
        else
            for (uint32_t i = 0; i < n; ++i)
                o[i] = o[i] + v[i] * w;
        if (marked != 0)
            std::memset(m, 1, marked);
        return;
    }
    for (uint32_t i = 0; i < n; ++i)
    {
        // Negative entries become large unsigned numbers: -1 turns into 4294967295, fails the test
        // below and takes the default. A missing map uses the same value to reach the same branch.
        const uint32_t k = map != nullptr ? uint32_t(map[i]) : 0xFFFFFFFFu;
        const float v = k < curveCount ? curves[k] : d[i];
        // An unbound value still adds its default times the weight, so a clip that does not bind a
        // value pulls the sum towards the default.
        o[i] = first ? v * w : o[i] + v * w;
    }
    // The marks are or-ed, so a value bound by an earlier clip stays marked when this clip leaves
    // it out.
    for (uint32_t i = 0; i < marked; ++i)
        m[i] = uint8_t(m[i] | uint8_t(map != nullptr && uint32_t(map[i]) < curveCount));
}

// Four curves at a time, as SampleStreamedClip runs them: their chains overlap and pack.
template<bool Start>
void AccumulateKeys(const StreamedCurveKey* __restrict keys, uint32_t count, float x, float w, float* __restrict out)
{
    // A wide index: k + 1 .. k + 3 need no 32-bit wrap, so no address is worked out again.
    size_t k = 0;
    // Whole groups of four, then the rest singly: for 10 keys this loop handles 0 to 7 and the
    // next one 8 and 9.
    for (; k + 4 <= count; k += 4)
    {
        // All four keys are evaluated into locals before the first store. Start selects at compile
        // time whether the stores overwrite out or add to it.
        const float a = EvaluateStreamedKey(keys[k], x), b = EvaluateStreamedKey(keys[k + 1], x);
        const float c = EvaluateStreamedKey(keys[k + 2], x), d = EvaluateStreamedKey(keys[k + 3], x);
        out[k] = Start ? a * w : out[k] + a * w;
        out[k + 1] = Start ? b * w : out[k + 1] + b * w;
        out[k + 2] = Start ? c * w : out[k + 2] + c * w;
        out[k + 3] = Start ? d * w : out[k + 3] + d * w;
    }
    for (; k < count; ++k)
    {
        const float a = EvaluateStreamedKey(keys[k], x);
        out[k] = Start ? a * w : out[k] + a * w;
    }
}

// True for n = 0 as well, since no mark is read then.
bool NoMarkSet(const uint8_t* __restrict marks, uint32_t n)
{
    // A reduction without an early exit: many marks at a time.
    uint8_t any = 0;
    for (uint32_t i = 0; i < n; ++i)
        any |= marks[i];
    return any == 0;
}

// v laid onto the output where bound (null: every value) and the layer mask select it, as the
// layer blend lays a layer: w v + (1 - w) base, or v at full weight, base the default until
// something writes the value.
void LayFloatsOnto(LayerOnto& onto, const ValueArray& defaults, uint32_t n, const uint8_t* __restrict bound, const float* __restrict v)
{
    // The caller must pass v unweighted, because the layer's weight is applied here. Marks are
    // cleared only for values laid, so whatever is skipped can still be given by a later layer or
    // by the final copy of the defaults.
    ValueArray& output = *onto.output;
    ValueArrayMask& unwritten = *onto.unwritten;
    // Limited to the shortest array, as the output, the defaults and the marks are all indexed by
    // the same i.
    n = std::min({n, output.m_FloatCount, defaults.m_FloatCount, unwritten.m_FloatCount});
    const uint8_t* __restrict selected = nullptr;
    if (onto.layerMask != nullptr)
    {
        // Values past the end of the layer mask count as not selected.
        n = std::min(n, onto.layerMask->m_FloatCount);
        selected = onto.layerMask->m_FloatValues.Get();
    }
    float* __restrict o = output.m_FloatValues.Get();
    const float* __restrict d = defaults.m_FloatValues.Get();
    uint8_t* __restrict u = unwritten.m_FloatValues.Get();
    const float w = onto.weight;
    // A weight of 1 or more takes v alone, and the old output does not enter the result.
    const bool partial = w < 1.0f;
    // Set even when no value is in range: the layer has been dealt with and the caller must not
    // blend it again.
    onto.laid = true;
    if (n == 0)
        return;
    if (bound == nullptr && selected == nullptr)
    {
        // Every value selected, and mostly written by an earlier layer: straight loops.
        if (!partial)
            std::memcpy(o, v, n * sizeof(float));
        else if (NoMarkSet(u, n))
            for (uint32_t i = 0; i < n; ++i)
                o[i] = w * v[i] + (1.0f - w) * o[i];
        else
            for (uint32_t i = 0; i < n; ++i)
                o[i] = w * v[i] + (1.0f - w) * (u[i] ? d[i] : o[i]);
        // Has to follow the loops above, which read the marks to choose between the default and
        // the output as base.
        std::memset(u, 0, n);
        return;
    }
    for (uint32_t i = 0; i < n; ++i)
    {
        // A value left out keeps both its output and its mark.
        if ((bound != nullptr && bound[i] == 0) || (selected != nullptr && selected[i] == 0))
            continue;
        // With w = 0.25, v = 8 and an unwritten value whose default is 4, the result is 0.25 * 8 +
        // 0.75 * 4 = 5, whatever number the output array happened to hold.
        const float base = u[i] ? d[i] : o[i];
        o[i] = partial ? w * v[i] + (1.0f - w) * base : v[i];
        u[i] = 0;
    }
}

// A layer that needs no clip's own values: overriding, without motion, over a layout of floats
// only.
bool DirectLayout(const LayerContext& c)
{
    // An additive layer has to subtract each clip's start values, and motion reads or alters a
    // clip's values before they are blended; both need the clip kept apart in a slot.
    return !c.additive && !c.kind.Motion() && FloatsOnly(*c.binding.m_DefaultValues);
}

void RecordClip(LayerContext& c, const AnimationSetClip& entry, float weight, float previousClipTime, float clipTime, bool reverse)
{
    // Room for every clip slot of every layer. When it is used up the record is dropped, while the
    // clip itself still plays.
    const uint32_t capacity = c.binding.m_Controller->m_LayerCount * c.binding.m_AnimationSet->m_ClipSlotsPerLayer;
    if (c.cw.m_ClipRecords == nullptr || c.cw.m_ClipRecordCount >= capacity)
        return;
    // The count doubles as the write position, so EvaluateLayerValues can take back the records of
    // an abandoned run by resetting it.
    ClipRecord& record = c.cw.m_ClipRecords[c.cw.m_ClipRecordCount++];
    record.m_Clip = entry.m_ClipIndex;
    record.m_Layer = int32_t(c.layerIndex);
    record.m_Weight = weight;
    record.m_EarlierTime = previousClipTime;
    record.m_Time = clipTime;
    record.m_Reverse = reverse;
}

// Samples each playable leaf of one state into slot n and advances n, which the caller carries
// from the current state to the next, so both states' clips lie side by side in the slots. In
// direct mode no slot array is filled, but the slot weight is still stored, because the caller
// uses it to find the total.
void EvaluateStateClips(LayerContext& c, const StateView& state, uint32_t& n, float stateWeight)
{
    // Once the current state has asked for a restart, the next state is not sampled for nothing.
    if (state.leaves == nullptr || c.restart)
        return;
    const AnimationSet& set = *c.binding.m_AnimationSet;
    LayerClipWorkspace& slots = *c.cw.m_LayerClipWorkspace;
    const ValueArray& defaults = *c.binding.m_DefaultValues;
    const MotionSetOutput& list = *state.leaves;
    // Leaves that find no free slot are ignored.
    for (uint32_t i = 0; i < list.m_LeafCount && n < slots.m_SlotCount; ++i)
    {
        const int32_t slot = list.m_ClipSlots[i];
        const AnimationSetClip* found = LeafEntry(c, slot);
        // A skipped leaf does not use up a slot, so i and n can drift apart: leaf data is indexed
        // by i, slot data by n. Its weight is missing from the total as well.
        if (found == nullptr)
            continue;
        const AnimationSetClip& entry = *found;
        ClipMemory* clipMemory = c.setMemory.m_ClipMemories[slot];
        const ClipMuscleConstant& clip = *entry.m_Clip;
        ClipInput in;
        in.m_Time = state.time;
        in.m_PreviousTime = state.previousTime;
        in.m_Reverse = list.m_Reverse[i];
        in.m_Mirror = list.m_Mirror[i];
        in.m_CycleOffset = list.m_CycleOffsets[i];
        float u = 0.0f, previousU = 0.0f;
        // Both times go through the same mapping, so the record of the clip holds the interval it
        // covered. u is kept for the loop blend at the end of this loop.
        const float clipTime = ComputeClipTime(clip, in, in.m_Time, u);
        const float previousClipTime = ComputeClipTime(clip, in, in.m_PreviousTime, previousU);
        ClipOutput& sampled = *c.setMemory.m_ClipOutput;
        // Leaf weight times state weight: a leaf at 0.5 in a state faded to 0.6 enters the layer
        // at 0.3.
        const float slotWeight = list.m_Weights[i] * stateWeight;
        // A loop blend corrects the clip's values after they are bound, which is no longer
        // possible once they are mixed into a sum. Leaving before the clip is sampled or recorded
        // lets the caller start over through the slots.
        if (c.direct != nullptr && clip.m_LoopTime && clip.m_LoopBlend)
        {
            c.restart = true;
            return;
        }
        if (c.direct != nullptr)
        {
            // Curves beyond the room of the shared sample buffer count as unbound.
            const uint32_t curveCount = std::min(GetClipCurveCount(clip), sampled.m_Count);
            // Only the sum uses the exact 1; the stored slot weight and the record keep the
            // computed one.
            const float w = c.fullSingle ? 1.0f : slotWeight;
            ValueArray& out = *c.direct;
            ValueArrayMask& mask = *c.cw.m_LayerWrittenMask;
            // Values bound to streamed curves in their order sample straight into the sum (or
            // onto the output).
            const uint32_t floats = std::min(out.m_FloatCount, defaults.m_FloatCount);
            // The run test must come first, since it also proves that the map exists and that its
            // first entry is a valid curve. A null result leads to the general sampling below.
            const StreamedCurveKey* keys =
                EntryFloatsRun(entry, floats, curveCount)
                    ? SeekStreamedRun(*clip.m_Clip, *clipMemory, uint32_t(entry.m_FloatIndex[0]), floats, clipTime)
                    : nullptr;
            if (keys != nullptr)
            {
                // A run covers every float, so all marks are set without looking at the map.
                if (const uint32_t marked = std::min(floats, mask.m_FloatCount); marked != 0)
                    std::memset(mask.m_FloatValues.Get(), 1, marked);
                if (c.onto != nullptr)
                {
                    // The clip output has room: the run lies inside the sampled curves.
                    AccumulateKeys<true>(keys, floats, clipTime, 1.0f, sampled.m_Values);
                    // The samples were taken at weight 1, as LayFloatsOnto applies the layer's
                    // weight itself. A null bound mask says that each of the values is bound.
                    LayFloatsOnto(*c.onto, defaults, floats, nullptr, sampled.m_Values);
                }
                else if (n == 0)
                    AccumulateKeys<true>(keys, floats, clipTime, w, out.m_FloatValues.Get());
                else
                    AccumulateKeys<false>(keys, floats, clipTime, w, out.m_FloatValues.Get());
            }
            else
            {
                // Any other curve layout: sample the whole clip, then pick values through the map,
                // with defaults where it names no curve.
                SampleClip(*clip.m_Clip, clipTime, *clipMemory, sampled);
                AccumulateBoundFloats(defaults, sampled.m_Values, curveCount, entry, w, n == 0, out, mask);
                // onto is given only with fullSingle and a single clip, so the sum just written
                // holds this clip's values at weight 1 and the written mask holds this clip's
                // marks alone.
                if (c.onto != nullptr)
                    LayFloatsOnto(*c.onto, defaults, std::min(floats, mask.m_FloatCount), mask.m_FloatValues.Get(), out.m_FloatValues.Get());
            }
            // EvaluateLayerValues reads these weights after the loop, to fill up a total below 1
            // and to notice a single full-weight clip.
            slots.m_SlotWeights[n] = slotWeight;
            RecordClip(c, entry, slotWeight, previousClipTime, clipTime, in.m_Reverse);
            ++n;
            continue;
        }
        // Either array may be missing from the workspace, so each later use tests its pointer.
        MotionOutput* motion = slots.m_Motions != nullptr ? slots.m_Motions[n] : nullptr;
        HumanPose* pose = slots.m_HumanPoses != nullptr ? slots.m_HumanPoses[n] : nullptr;
        // Human motion is finished further down, where the sampled curves are at hand; generic
        // motion does not take them and is evaluated here.
        if (c.kind.human && motion != nullptr)
            GetPreviousRootAndFeet(clip, in, *motion, *clipMemory);
        else if (c.kind.rootMotion && motion != nullptr)
            EvaluateGenericMotion(clip, in, *motion, *clipMemory);

        // The first clip of layer 0 is bound straight into the output. At full weight it then
        // needs no copy, and otherwise the caller blends with the output standing in for slot 0.
        ValueArray& values = n == 0 && c.outputValues != nullptr ? *c.outputValues : *slots.m_Values[n];
        // Only a human clip's motion reads the sampled curves themselves: a dense clip's go
        // straight into the values otherwise.
        if (c.kind.human || sampled.m_Values == nullptr ||
            !BindDenseClipValues(*clip.m_Clip, clipTime, sampled.m_Count, defaults, entry, set.m_IntegerValueStride, values, *c.cw.m_ClipWrittenMask))
        {
            // Reached for human clips, and for clips whose dense rows could not be bound directly.
            // EvaluateHumanMotion below depends on sampled holding this clip's curves.
            SampleClip(*clip.m_Clip, clipTime, *clipMemory, sampled);
            const uint32_t curveCount = std::min(GetClipCurveCount(clip), sampled.m_Count);
            BindClipValues(defaults, sampled.m_Values, curveCount, entry, set.m_IntegerValueStride, values, *c.cw.m_ClipWrittenMask);
        }
        // The layer's mask is the union of its clips' masks; a value bound by one clip alone is
        // still written by the layer.
        OrValueArrayMask(*c.cw.m_LayerWrittenMask, *c.cw.m_ClipWrittenMask);
        const bool loopBlend = clip.m_LoopTime && clip.m_LoopBlend;
        // Additive clips need the start values, loop blends both ends. Fetching comes before the
        // root motion step, which rewrites start and stop along with the values.
        if (c.additive || loopBlend)
            FetchClipStartStopValues(clip, entry, *c.cw.m_ClipWrittenMask, *c.cw.m_ClipStartValues, *c.cw.m_ClipStopValues);

        if (motion != nullptr && c.kind.Motion())
        {
            if (c.kind.human && pose != nullptr)
            {
                // A copy, so that the target settings stay out of the ClipInput used for the rest
                // of this clip.
                ClipInput target = in;
                // Held within 0 to 5: an index of 9 becomes 5 and -1 becomes 0.
                target.m_TargetIndex = std::clamp(c.input.m_TargetIndex, 0, 5);
                target.m_TargetTime = c.input.m_TargetNormalizedTime;
                EvaluateHumanMotion(clip, target, sampled.m_Values, *motion, *pose, *clipMemory);
                if (c.additive)
                {
                    // Builds the pose at the clip's start in a shared workspace pose, whose
                    // earlier contents are lost. Subtracting it leaves only what the clip adds to
                    // that pose.
                    HumanPose& reference = *c.workspace.m_HumanPoseWs;
                    HumanPoseFromValueDeltaStarts(clip, clip.m_ValueArrayDelta.Get(), reference);
                    if (clip.m_Mirror)
                        human::MirrorHumanPose(reference);
                    // The clip's motion is folded into the root before the subtraction, and it has
                    // to be read before ResetMotionOutput clears it below.
                    pose->m_RootX = XformMul(motion->m_MotionX, pose->m_RootX);
                    human::SubtractHumanPoses(*pose, *pose, reference);
                    // The goals are not carried over as differences; each transform goes back to
                    // the default.
                    for (HumanGoal& goal : pose->m_GoalArray)
                        goal.m_X = xform();
                    ResetMotionOutput(*motion);
                }
            }
            else if (c.kind.rootMotion)
            {
                // An additive layer passes no generic motion on. Otherwise the motion is taken out
                // of the values, and for a loop blend out of the start and stop values too, so
                // that the correction below compares like with like.
                if (c.additive)
                    ResetMotionOutput(*motion);
                else
                    RemoveRootMotionFromValues(c.binding, *motion, values, loopBlend ? c.cw.m_ClipStartValues : nullptr,
                                               loopBlend ? c.cw.m_ClipStopValues : nullptr, c.workspace);
            }
            const int32_t gravity = set.m_GravityWeightIndex;
            const ValueArrayMask& written = *c.cw.m_ClipWrittenMask;
            // The clip's own gravity value counts only if the clip wrote it; a default sitting in
            // the array is not taken. It is read before the additive subtraction below, which
            // would turn it into an offset.
            if (gravity >= 0 && uint32_t(gravity) < values.m_FloatCount && uint32_t(gravity) < written.m_FloatCount &&
                written.m_FloatValues[gravity] != 0)
                motion->m_GravityWeight = values.m_FloatValues[gravity];
            else
                motion->m_GravityWeight = clip.m_LoopBlendPositionY ? 1.0f : 0.0f;
        }
        // Comes last, because the motion code above needs the clip's full values. An additive clip
        // keeps its difference from the start values; a loop blend instead spreads the gap between
        // start and stop over the clip according to u.
        if (c.additive)
            SubtractValueArray(*c.cw.m_ClipStartValues, values, *c.cw.m_ClipWrittenMask);
        else if (loopBlend)
            AddValueArrayDelta(*c.cw.m_ClipStartValues, *c.cw.m_ClipStopValues, values, *c.cw.m_ClipWrittenMask, u);

        slots.m_SlotWeights[n] = slotWeight;
        RecordClip(c, entry, slotWeight, previousClipTime, clipTime, in.m_Reverse);
        ++n;
    }
}
} // namespace

namespace
{
// The sampled curves as they sit in an array.
struct SampledCurves
{
    // Borrowed, not owned. This type and DenseCurves offer the same three ways to read, so
    // BindCurveValues can be written once for both.
    const float* values;
    float operator[](uint32_t k) const { return values[k]; }
    void CopyRun(float* __restrict out, uint32_t first, uint32_t n) const { std::memcpy(out, values + first, n * sizeof(float)); }
    // Components curves from m (inside the curveCount), w the fourth component of three.
    template<uint32_t Components>
    float4 Vector(uint32_t m, uint32_t, float w) const
    {
        // The fourth curve is touched only for four components, so a three-component value may end
        // at the very last curve.
        return {values[m], values[m + 1], values[m + 2], Components == 4 ? values[m + 3] : w};
    }
};

// Four floats in 16 bytes, the size of the copies made in DenseCurves::Vector.
typedef float DenseLanes __attribute__((vector_size(16)));

// A dense clip's curves sampled as they are read: each value the two frames' samples
// interpolated, as SampleDenseClip computes it (both rows lie inside the samples).
struct DenseCurves
{
    // First of the two frame rows, indexed by curve like b; both point into the clip's samples and
    // must hold every curve that is read.
    const float* a;
    const float* b;
    // Position between the rows: 0 gives a's sample, and 0.25 between 2 and 6 gives 3.
    float fraction;
    float operator[](uint32_t k) const { return a[k] + fraction * (b[k] - a[k]); }
    void CopyRun(float* __restrict out, uint32_t first, uint32_t n) const
    {
        // Moved to the start of the run once, so the loop walks both rows and the output with the
        // same index.
        const float* __restrict x = a + first;
        const float* __restrict y = b + first;
        for (uint32_t k = 0; k < n; ++k)
            out[k] = x[k] + fraction * (y[k] - x[k]);
    }
    // Four curves interpolated in one go where the row holds them (each lane the same
    // arithmetic as one curve alone).
    template<uint32_t Components>
    float4 Vector(uint32_t m, uint32_t curveCount, float w) const
    {
        // Four components were already checked by the caller. Three may load a fourth curve only
        // where the row has one: with 10 curves, m = 6 loads 6 to 9, while m = 7 would reach curve
        // 10 and goes one by one.
        if (Components == 4 || uint64_t(m) + 4 <= curveCount)
        {
            DenseLanes x, y;
            // Copied rather than read through a vector pointer, since a value's first curve need
            // not lie on a 16-byte boundary.
            std::memcpy(&x, a + m, sizeof(x));
            std::memcpy(&y, b + m, sizeof(y));
            const DenseLanes v = x + fraction * (y - x);
            // For three components the last lane holds a neighbouring curve, so w takes its place.
            return {v[0], v[1], v[2], Components == 4 ? v[3] : w};
        }
        return {(*this)[m], (*this)[m + 1], (*this)[m + 2], w};
    }
};

// count vectors of Components curves each from their map entries (the default, or zero
// without defaults, where the map names no curve inside the clip; w the fourth component of
// three), their marks after them: a mark store may alias anything, so no loop mixes the two.
template<uint32_t Components, class Curves>
void BindVectorValues(const Curves& c, uint32_t curveCount, uint32_t count, const float4* __restrict d, float4* __restrict out,
                      uint8_t* __restrict written, uint32_t maskCount, const int32_t* __restrict map, float w)
{
    // The mask may cover fewer values than the array; values beyond it are bound without a mark.
    const uint32_t marked = std::min(count, maskCount);
    // A copy: the stores below cannot change what it points at.
    const Curves curves = c;
    if (map == nullptr)
    {
        // With no map the values are all defaults, and their marks are cleared so that nothing
        // looks written by this clip.
        for (uint32_t i = 0; i < count; ++i)
            out[i] = d != nullptr ? d[i] : float4{};
        if (marked != 0)
            std::memset(written, 0, marked);
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t m = map[i];
        // A value is taken whole or not at all: a quaternion at curve 6 of 9 would need curve 9,
        // so the entire default is used.
        if (m >= 0 && uint64_t(m) + Components <= curveCount)
            out[i] = curves.template Vector<Components>(uint32_t(m), curveCount, w);
        else
            out[i] = d != nullptr ? d[i] : float4{};
    }
    // Repeats the test of the loop above, and the two must stay the same: a mark of 1 promises
    // that the value came from the clip. Marks are overwritten here, so no earlier clip's marks
    // survive.
    for (uint32_t i = 0; i < marked; ++i)
        written[i] = map[i] >= 0 && uint64_t(map[i]) + Components <= curveCount;
}

template<class Curves>
void BindCurveValues(const ValueArray& defaults, const Curves& c, uint32_t curveCount, const AnimationSetClip& entry, int32_t stride,
                     ValueArray& values, ValueArrayMask& mask)
{
    // Fills every kind of value and its mark for one clip. The last argument is the fourth
    // component of three-curve vectors: 0 for positions here and 1 for scales below, while
    // defaults keep their own.
    BindVectorValues<3>(c, curveCount, std::min(values.m_PositionCount, defaults.m_PositionCount), defaults.m_PositionValues.Get(),
                        values.m_PositionValues.Get(), mask.m_PositionValues.Get(), mask.m_PositionCount, entry.m_PositionIndex, 0.0f);
    BindVectorValues<4>(c, curveCount, std::min(values.m_QuaternionCount, defaults.m_QuaternionCount), defaults.m_QuaternionValues.Get(),
                        values.m_QuaternionValues.Get(), mask.m_QuaternionValues.Get(), mask.m_QuaternionCount, entry.m_QuaternionIndex, 0.0f);
    BindVectorValues<3>(c, curveCount, std::min(values.m_ScaleCount, defaults.m_ScaleCount), defaults.m_ScaleValues.Get(),
                        values.m_ScaleValues.Get(), mask.m_ScaleValues.Get(), mask.m_ScaleCount, entry.m_ScaleIndex, 1.0f);
    {
        // The common case, every value a float: one pass over raw arrays.
        const uint32_t n = std::min(values.m_FloatCount, defaults.m_FloatCount);
        // Marks stop where the mask ends, though the values beyond it are still filled.
        const uint32_t written = std::min(n, mask.m_FloatCount);
        float* __restrict out = values.m_FloatValues.Get();
        const float* __restrict d = defaults.m_FloatValues.Get();
        uint8_t* __restrict w = mask.m_FloatValues.Get();
        const int32_t* __restrict map = entry.m_FloatIndex;
        // Curves laid out in the values' order (the usual case) copy as one block.
        if (EntryFloatsRun(entry, n, curveCount))
        {
            // EntryFloatsRun has proved that map exists and that map[0] + n stays inside the
            // curves, so the block copy needs no test per value.
            c.CopyRun(out, uint32_t(map[0]), n);
            if (written != 0)
                std::memset(w, 1, written);
        }
        else
        {
            for (uint32_t i = 0; i < n; ++i)
            {
                // The cast sends negative entries beyond any curve count, so the single comparison
                // below covers both a missing and an unbound curve.
                const uint32_t m = map != nullptr ? uint32_t(map[i]) : 0xFFFFFFFFu;
                out[i] = m < curveCount ? c[m] : d[i];
            }
            for (uint32_t i = 0; i < written; ++i)
                w[i] = map != nullptr && uint32_t(map[i]) < curveCount;
        }
    }
    for (uint32_t i = 0; i < std::min(values.m_IntCount, defaults.m_IntCount); ++i)
    {
        // For integers the curve holds an index into the entry's table, not the value itself.
        const int32_t m = MapCurve(entry.m_IntIndex, i, 1, curveCount);
        bool read = false;
        int32_t value = defaults.m_IntValues[i];
        // The curve's value picks a table word; one that is no table index leaves the default.
        if (m >= 0 && c[m] >= 0.0f && c[m] < 4294967296.0f && stride >= 0 && entry.m_ObjectReferences != nullptr)
        {
            // The range test above keeps the float to integer conversion defined, and a NaN fails
            // it too. The fraction is cut off: 3.7 picks row 3, which at a stride of 4 bytes is
            // offset 12.
            const uint64_t offset = uint64_t(stride) * uint64_t(uint32_t(c[m]));
            // The whole word must lie inside the table: offset 12 needs at least 4 entries.
            // Anything further keeps the default and leaves the mark at 0.
            if (offset + sizeof(int32_t) <= uint64_t(entry.m_ObjectReferenceCount) * sizeof(int32_t))
            {
                // A byte copy, because a stride that is no multiple of 4 would give an unaligned
                // address.
                std::memcpy(&value, reinterpret_cast<const uint8_t*>(entry.m_ObjectReferences) + offset, sizeof(int32_t));
                read = true;
            }
        }
        values.m_IntValues[i] = value;
        if (i < mask.m_IntCount)
            mask.m_IntValues[i] = read;
    }
    for (uint32_t i = 0; i < std::min(values.m_BoolCount, defaults.m_BoolCount); ++i)
    {
        // No curve is read for bools: they take the default and stay unmarked.
        values.m_BoolValues[i] = defaults.m_BoolValues[i];
        if (i < mask.m_BoolCount)
            mask.m_BoolValues[i] = 0;
    }
}
} // namespace

void BindClipValues(const ValueArray& defaults, const float* c, uint32_t curveCount, const AnimationSetClip& entry, int32_t stride,
                    ValueArray& values, ValueArrayMask& mask)
{
    // The curves in c must already be sampled, at least curveCount of them.
    BindCurveValues(defaults, SampledCurves{c}, curveCount, entry, stride, values, mask);
}

namespace
{
// BindDenseClipValues of a clip of dense curves only, from its dense curves' header.
bool BindDenseRows(const DenseClip& dense, float time, uint32_t room, const ValueArray& defaults, const AnimationSetClip& entry, int32_t stride,
                   ValueArray& values, ValueArrayMask& mask)
{
    // Each test that can fail comes before the first write, so on false the values and marks are
    // as they were and the caller can sample the clip in the usual way.
    if (dense.m_SampleArray.IsNull())
        return false;
    // Limited like the general path, where the sample buffer's room bounds the curves; both then
    // bind the same set of values.
    const uint32_t n = std::min(room, dense.m_CurveCount);
    const DenseFrames frames = FindDenseFrames(dense, time);
    // Samples lie frame by frame: with 20 curves, frame 3 starts at sample 60. The products are
    // 64-bit so that the size test below cannot be fooled by a wrap.
    const uint64_t rowA = uint64_t(frames.frameA) * dense.m_CurveCount;
    const uint64_t rowB = uint64_t(frames.frameB) * dense.m_CurveCount;
    if (rowA + n > dense.m_SampleArraySize || rowB + n > dense.m_SampleArraySize)
        return false;
    const float* samples = dense.m_SampleArray.Get();
    // Interpolates only the curves the map asks for, without filling the sample buffer.
    BindCurveValues(defaults, DenseCurves{samples + rowA, samples + rowB, frames.fraction}, n, entry, stride, values, mask);
    return true;
}
} // namespace

bool BindDenseClipValues(const Clip& clip, float time, uint32_t room, const ValueArray& defaults, const AnimationSetClip& entry, int32_t stride,
                         ValueArray& values, ValueArrayMask& mask)
{
    // The map's indices count through all of a clip's curves. Only with no streamed and no
    // constant curves is such an index also the column in a dense row.
    if (clip.m_StreamedClip.curveCount != 0 || clip.m_ConstantClip.dataSize != 0)
        return false;
    return BindDenseRows(clip.m_DenseClip, time, room, defaults, entry, stride, values, mask);
}

// Collects the clip's stored start and stop of each value that mask marks. Values not marked, or
// without a delta, keep what the arrays held before, so callers must use the results under the
// same mask.
void FetchClipStartStopValues(const ClipMuscleConstant& clip, const AnimationSetClip& entry, const ValueArrayMask& mask, ValueArray& start,
                              ValueArray& stop)
{
    const ValueDelta* deltas = clip.m_ValueArrayDelta.Get();
    // Without deltas the count is 0, which makes MapCurve return -1 for every value, and nothing
    // is written.
    const uint32_t count = deltas != nullptr ? clip.m_ValueArrayDeltaCount : 0;
    const auto vector = [&](uint32_t n, const uint8_t* written, const int32_t* map, uint32_t components, float4* a, float4* b)
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            const int32_t m = MapCurve(map, i, components, count);
            if (written[i] == 0 || m < 0)
                continue;
            // Positions and scales have three components, so their fourth stays 0 in both results.
            float s[4] = {0, 0, 0, 0}, e[4] = {0, 0, 0, 0};
            for (uint32_t k = 0; k < components; ++k)
            {
                s[k] = deltas[m + k].m_Start;
                e[k] = deltas[m + k].m_Stop;
            }
            a[i] = {s[0], s[1], s[2], s[3]};
            b[i] = {e[0], e[1], e[2], e[3]};
        }
    };
    const auto common = [](uint32_t a, uint32_t b, uint32_t c) { return std::min({a, b, c}); };
    vector(common(mask.m_PositionCount, start.m_PositionCount, stop.m_PositionCount), mask.m_PositionValues.Get(), entry.m_PositionIndex, 3,
           start.m_PositionValues.Get(), stop.m_PositionValues.Get());
    vector(common(mask.m_QuaternionCount, start.m_QuaternionCount, stop.m_QuaternionCount), mask.m_QuaternionValues.Get(),
           entry.m_QuaternionIndex, 4, start.m_QuaternionValues.Get(), stop.m_QuaternionValues.Get());
    vector(common(mask.m_ScaleCount, start.m_ScaleCount, stop.m_ScaleCount), mask.m_ScaleValues.Get(), entry.m_ScaleIndex, 3,
           start.m_ScaleValues.Get(), stop.m_ScaleValues.Get());
    // Same rule as the vectors above, with one delta for each float.
    for (uint32_t i = 0; i < common(mask.m_FloatCount, start.m_FloatCount, stop.m_FloatCount); ++i)
    {
        const int32_t m = MapCurve(entry.m_FloatIndex, i, 1, count);
        if (mask.m_FloatValues[i] == 0 || m < 0)
            continue;
        start.m_FloatValues[i] = deltas[m].m_Start;
        stop.m_FloatValues[i] = deltas[m].m_Stop;
    }
}

// Takes the motion out of the bone that carries it, so that the motion is not applied twice, once
// by the avatar's movement and once by the values. Works through scratch poses in the workspace;
// when the skeleton, its rest pose, the bindings or the scratch poses are missing, the values are
// left alone.
void RemoveRootMotionFromValues(const ControllerBindingData& binding, const MotionOutput& motion, ValueArray& values, ValueArray* start,
                                ValueArray* stop, AvatarWorkspace& workspace)
{
    const AvatarConstant& avatar = *binding.m_Avatar;
    const skeleton::Skeleton* chain = avatar.m_RootMotionSkeleton.Get();
    const skeleton::SkeletonPose* rest = avatar.m_RootMotionSkeletonPose.Get();
    const int32_t* map = avatar.m_RootMotionSkeletonIndexArray.Get();
    skeleton::SkeletonPose* local = workspace.m_RootMotionSkeletonPoseWs;
    skeleton::SkeletonPose* global = workspace.m_RootMotionSkeletonPoseWsGlobal;
    if (chain == nullptr || rest == nullptr || map == nullptr || local == nullptr || global == nullptr || chain->m_Count == 0 ||
        binding.m_NodeBinding == nullptr || avatar.m_RootMotionSkeletonIndexCount < chain->m_Count)
        return;
    // The shortest of the four poses bounds every index below.
    const uint32_t count = std::min({chain->m_Count, rest->m_Count, local->m_Count, global->m_Count});
    if (count == 0)
        return;
    // The last node of the chain is taken as the bone whose values carry the motion.
    const int32_t bone = int32_t(count) - 1;
    // Rebuilds the chain from v, puts x at its root and solves the bone's local transform so that
    // its global one stays the same; then the root is set to the default. With translations only,
    // a bone at 5 directly under the root and a motion of 3 end as a bone at 2.
    const auto relocate = [&](const xform& x, ValueArray& v)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            // The rest pose fills whatever the values do not bind.
            local->m_X[i] = rest->m_X[i];
            // Each node has three binding entries, in the order position, quaternion, scale; a
            // negative one is unbound.
            const int32_t* b = binding.m_NodeBinding + 3 * map[i];
            if (b[0] >= 0 && uint32_t(b[0]) < v.m_PositionCount)
                local->m_X[i].t = v.m_PositionValues[b[0]];
            if (b[1] >= 0 && uint32_t(b[1]) < v.m_QuaternionCount)
                local->m_X[i].q = v.m_QuaternionValues[b[1]];
            if (b[2] >= 0 && uint32_t(b[2]) < v.m_ScaleCount)
                local->m_X[i].s = v.m_ScaleValues[b[2]];
        }
        skeleton::SkeletonPoseComputeGlobal(*chain, *local, *global);
        // Copied out, because the global pose is computed again below with the motion at the root.
        const xform boneGlobal = global->m_X[bone];
        local->m_X[0] = x;
        const int32_t parent = chain->m_Node[bone].m_ParentId;
        xform above = x;
        // Where the bone has a usable parent in the chain, its global transform under the moved
        // root is needed; otherwise x itself serves as the frame above the bone.
        if (avatar.m_RootMotionBoneIndex >= 1 && parent >= 0 && uint32_t(parent) < count)
        {
            skeleton::SkeletonPoseComputeGlobalUpTo(*chain, *local, *global, parent, -1);
            above = global->m_X[parent];
        }
        // From global = above * local, the local transform is the inverse of above applied to the
        // bone's old global transform.
        local->m_X[bone] = XformInvMul(above, boneGlobal);
        local->m_X[0] = xform();
        // Only entries that were read above are written back; parts filled from the rest pose have
        // no place in v.
        for (uint32_t i = 0; i < count; ++i)
        {
            const int32_t* b = binding.m_NodeBinding + 3 * map[i];
            if (b[0] >= 0 && uint32_t(b[0]) < v.m_PositionCount)
                v.m_PositionValues[b[0]] = local->m_X[i].t;
            if (b[1] >= 0 && uint32_t(b[1]) < v.m_QuaternionCount)
                v.m_QuaternionValues[b[1]] = local->m_X[i].q;
            if (b[2] >= 0 && uint32_t(b[2]) < v.m_ScaleCount)
                v.m_ScaleValues[b[2]] = local->m_X[i].s;
        }
    };
    // The start and stop values each lose their own motion, not the current one. Every call
    // rebuilds the scratch poses, so nothing carries over from one to the next.
    if (start != nullptr)
        relocate(motion.m_MotionStartX, *start);
    if (stop != nullptr)
        relocate(motion.m_MotionStopX, *stop);
    relocate(motion.m_MotionX, values);
}

namespace
{
// EvaluateLayer, with the array holding the layer's values in *result: the layer values, or
// (when result starts non-null) a single full-weight slot's own values, which are then not
// copied. onto (may be null): where a later layer's one clip may go straight.
uint32_t EvaluateLayerValues(const ControllerBindingData& binding, const AvatarInput& input, uint32_t layerIndex, AvatarMemory& memory,
                             AvatarWorkspace& workspace, ValueArray* outputValues, AnimationSetMemory& setMemory, bool& valuesDone,
                             const ValueArray** result, LayerOnto* onto = nullptr)
{
    // Read before *result is overwritten: a non-null pointer on entry is the caller's consent to
    // get a slot's array back instead of a copy.
    const bool inPlace = *result != nullptr;
    *result = workspace.m_ControllerWorkspace->m_LayerValues.Get();
    valuesDone = false;
    const ControllerConstant& controller = *binding.m_Controller;
    ControllerMemory& cm = *memory.m_ControllerMemory;
    ControllerWorkspace& cw = *workspace.m_ControllerWorkspace;
    const LayerConstant& layer = *controller.m_LayerArray[layerIndex];
    // Cleared before the early return, so a layer that cannot run reports no written value.
    SetValueArrayMask(*cw.m_LayerWrittenMask, 0);
    const uint32_t s = layer.m_StateMachineIndex, k = layer.m_StateMachineMotionSetIndex;
    if (s >= cm.m_StateMachineCount || s >= cw.m_StateMachineCount || layerIndex >= cm.m_LayerCount)
        return 0;
    const StateMachineOutput& out = *cw.m_StateMachineOutputs[s];
    const StateMachineMemory& machine = *cm.m_StateMachineMemory[s];
    BlendingState& blending = cm.m_InteruptedTransitionsBlendingStateArray[layerIndex];
    LayerClipWorkspace& slots = *cw.m_LayerClipWorkspace;
    const Kind kind = KindOf(binding.m_Avatar);
    LayerContext c{binding, input, layerIndex, layer, layer.m_LayerBlendingMode == 1, kind, workspace, cw, outputValues, setMemory};
    const StateView current{LeafList(out.m_CurrentMotionSets, out.m_MotionSetCount, k), out.m_CurrentTime, out.m_CurrentPreviousTime};
    const StateView next{LeafList(out.m_NextMotionSets, out.m_MotionSetCount, k), out.m_NextTime, out.m_NextPreviousTime};
    const float blend = out.m_BlendFactor;
    const human::HumanPoseMask& bodyMask = layer.m_BodyMask;

    uint32_t n = 0;
    // The fade applies only when there is something to fade to. At a blend of 0.3 the weights are
    // 0.7 and 0.3, but with no leaves in the next state the current one keeps 1.
    const float currentWeight = ListHasLeaves(next.leaves) ? 1.0f - blend : 1.0f;
    // The frozen state of an interrupted transition also counts as something to fade from, though
    // it has no leaves of its own.
    const float nextWeight = ListHasLeaves(current.leaves) || machine.m_InInterruptedTransition ? blend : 1.0f;
    // An interrupted transition blends a stored array in slot 0, which has no place in a direct
    // sum.
    if (!machine.m_InInterruptedTransition && DirectLayout(c))
    {
        // Whether the one clip enters at full weight, from the leaves: a leaf without a clip
        // to play (or a loop blend) is found while sampling, and the layer runs again then.
        const uint32_t currentLeaves = current.leaves != nullptr ? current.leaves->m_LeafCount : 0;
        const uint32_t nextLeaves = next.leaves != nullptr ? next.leaves->m_LeafCount : 0;
        // Only meaningful with one leaf in total; FullSingle gets the sum of both counts and
        // rejects any other case.
        const float single = currentLeaves == 1 ? current.leaves->m_Weights[0] * currentWeight
                                                : nextLeaves == 1 ? next.leaves->m_Weights[0] * nextWeight : 0.0f;
        // For a layer without an output array the sum goes to the layer values, where *result
        // already points.
        c.direct = outputValues != nullptr ? outputValues : cw.m_LayerValues.Get();
        c.fullSingle = FullSingle(currentLeaves + nextLeaves, &single);
        // A transition keeps the layer's values: they go through the layer values then.
        if (c.fullSingle && outputValues == nullptr && !machine.m_InTransition)
            c.onto = onto;
    }
    // Remembered so that a second run can drop the records of the first.
    const uint32_t records = cw.m_ClipRecordCount;
    // The blend at the moment of interruption stands in for the current state: it takes slot 0
    // with the fading weight and the next state's clips follow from slot 1.
    if (machine.m_InInterruptedTransition && slots.m_SlotCount > 0)
    {
        slots.m_SlotWeights[0] = 1.0f - blend;
        // Mind the argument order: CopyValueArray takes the source first, CopyValueArrayMask the
        // destination. The stored values must be read here, as they are overwritten further down
        // while the transition lasts.
        CopyValueArray(*blending.m_DynamicValuesBlending, *slots.m_Values[0]);
        CopyValueArrayMask(*cw.m_LayerWrittenMask, *blending.m_DynamicValuesBlendingMask);
        if (kind.Motion() && slots.m_Motions != nullptr && !blending.m_MotionBlending.IsNull())
            CopyMotionOutput(*slots.m_Motions[0], *blending.m_MotionBlending, kind.rootMotion, kind.human, bodyMask);
        if (kind.human && slots.m_HumanPoses != nullptr && !blending.m_HumanPoseBlending.IsNull())
            human::CopyHumanPose(*slots.m_HumanPoses[0], *blending.m_HumanPoseBlending);
        n = 1;
        // The frozen state sits in slot 0: nothing samples into the output directly.
        c.outputValues = nullptr;
    }
    else
        EvaluateStateClips(c, current, n, currentWeight);
    // n goes on from the current state, so these clips land after its slots.
    EvaluateStateClips(c, next, n, nextWeight);
    // Besides a requested restart, this catches a layer of several leaves where only one had a
    // clip, at a weight close to 1 but not equal to it. Its sum was scaled by, say, 0.9999995 and
    // is made again with exactly 1.
    if (c.direct != nullptr && (c.restart || (!c.fullSingle && FullSingle(n, slots.m_SlotWeights) && slots.m_SlotWeights[0] != 1.0f)))
    {
        // Run again: through clip slots, or with the one clip found at full weight. Nothing
        // reached the output's marks yet (a clip laid onto it was the only one).
        if (c.restart)
            c.direct = nullptr;
        else
            c.fullSingle = true;
        c.restart = false;
        // The second run ends in the ordinary layer blend, which works from the written mask.
        c.onto = nullptr;
        n = 0;
        // Without this the clips of the abandoned run would be recorded twice.
        cw.m_ClipRecordCount = records;
        SetValueArrayMask(*cw.m_LayerWrittenMask, 0);
        EvaluateStateClips(c, current, n, currentWeight);
        EvaluateStateClips(c, next, n, nextWeight);
    }

    // Values.
    ValueArray& layerValues = *cw.m_LayerValues;
    const ValueArrayMask& written = *cw.m_LayerWrittenMask;
    const ValueArray& defaults = *binding.m_DefaultValues;
    const float* weights = slots.m_SlotWeights;
    if (c.direct != nullptr)
    {
        // The clips are summed already; what they leave short of full weight is the defaults'.
        float total = 0.0f;
        // Leaves that were skipped are missing here: clips at 0.5 and 0.3 total 0.8, so the
        // defaults enter with 0.2 and a default of 10 adds 2.
        for (uint32_t j = 0; j < n; ++j)
            total += weights[j];
        if (n != 0 && !c.fullSingle && total < 1.0f)
        {
            const uint32_t count = std::min(c.direct->m_FloatCount, defaults.m_FloatCount);
            float* __restrict o = c.direct->m_FloatValues.Get();
            const float* __restrict d = defaults.m_FloatValues.Get();
            const float rest = 1.0f - total;
            for (uint32_t i = 0; i < count; ++i)
                o[i] = o[i] + d[i] * rest;
        }
        // Tells the caller that the output already holds the layer. With no clips nothing was
        // written, so the usual blend has to run.
        valuesDone = n != 0 && c.direct == outputValues;
    }
    else if (n == 0)
        CopyValueArrayMasked(defaults, layerValues, written);
    else if (FullSingle(n, weights) && c.outputValues != nullptr)
        valuesDone = true;
    else if (FullSingle(n, weights) && inPlace)
        *result = slots.m_Values[0];
    else if (FullSingle(n, weights))
        CopyValueArrayMasked(*slots.m_Values[0], layerValues, written);
    else
    {
        // Slot 0 of layer 0 was sampled into the output: blend from there.
        ValueArray* own = slots.m_Values[0];
        // The slot pointer is lent to the blend and put back afterwards; otherwise later layers
        // would sample their slot 0 into the output.
        if (c.outputValues != nullptr)
            slots.m_Values[0] = c.outputValues;
        // An additive layer passes no defaults, since its slots hold offsets rather than full
        // values.
        BlendValueArrays(c.additive ? nullptr : &defaults, layerValues, slots.m_Values, weights, n, written);
        slots.m_Values[0] = own;
    }
    if (machine.m_InTransition)
    {
        // Keeps this frame's blend, with its mask, for the case that the transition is
        // interrupted. The values may lie in the output, a slot or the layer values, depending on
        // the branch taken above.
        CopyValueArrayMasked(valuesDone ? *outputValues : **result, *blending.m_DynamicValuesBlending, written);
        CopyValueArrayMask(*blending.m_DynamicValuesBlendingMask, written);
    }

    if (kind.Motion() && n > 0 && slots.m_Motions != nullptr && !cw.m_LayerMotion.IsNull())
    {
        // Follows the same choice as the values: one full-weight clip is copied, several are
        // blended with the same weights. The result is also stored while a transition runs, to
        // serve as slot 0 after an interruption.
        MotionOutput& motion = *cw.m_LayerMotion;
        if (FullSingle(n, weights))
            CopyMotionOutput(motion, *slots.m_Motions[0], kind.rootMotion, kind.human, bodyMask);
        else
            BlendMotionOutputs(motion, slots.m_Motions, weights, n, kind.rootMotion, kind.human, bodyMask);
        if (machine.m_InTransition && !blending.m_MotionBlending.IsNull())
            CopyMotionOutput(*blending.m_MotionBlending, motion, kind.rootMotion, kind.human, bodyMask);
    }
    if (kind.human && n > 0 && slots.m_HumanPoses != nullptr && !cw.m_LayerHumanPose.IsNull())
    {
        HumanPose& pose = *cw.m_LayerHumanPose;
        if (FullSingle(n, weights))
            human::CopyHumanPose(pose, *slots.m_HumanPoses[0]);
        else
            human::BlendHumanPoses(pose, slots.m_HumanPoses, weights, n);
        if (machine.m_InTransition && !blending.m_HumanPoseBlending.IsNull())
            human::CopyHumanPose(*blending.m_HumanPoseBlending, pose);
    }
    // FootSpeed divides by the frame time, so a frame without time is skipped and the speeds stay
    // as they are. The fastest clip counts, whatever its weight.
    if (kind.human && input.m_DeltaTime != 0.0f && slots.m_Motions != nullptr && slots.m_HumanPoses != nullptr)
        for (uint32_t i = 0; i < n; ++i)
        {
            const MotionOutput& m = *slots.m_Motions[i];
            const HumanPose& p = *slots.m_HumanPoses[i];
            FootSpeed(m.m_DX, p.m_GoalArray[0].m_X, m.m_PrevLeftFootX, input.m_DeltaTime, workspace.m_LeftFootSpeed,
                      workspace.m_LeftFootAngularSpeed);
            FootSpeed(m.m_DX, p.m_GoalArray[1].m_X, m.m_PrevRightFootX, input.m_DeltaTime, workspace.m_RightFootSpeed,
                      workspace.m_RightFootAngularSpeed);
        }
    return n;
}
} // namespace

uint32_t EvaluateLayer(const ControllerBindingData& binding, const AvatarInput& input, uint32_t layerIndex, AvatarMemory& memory,
                       AvatarWorkspace& workspace, ValueArray* outputValues, AnimationSetMemory& setMemory, bool& valuesDone)
{
    // Null on entry forbids handing back a slot's array, so the values end up in the output when
    // valuesDone is set and in the layer values otherwise.
    const ValueArray* result = nullptr;
    return EvaluateLayerValues(binding, input, layerIndex, memory, workspace, outputValues, setMemory, valuesDone, &result);
}

void EvaluateLayerStateMachines(const ControllerBindingData& binding, const AvatarInput& input, AvatarMemory& memory,
                                AvatarWorkspace& workspace)
{
    // Cleared before the early return, so a request from an earlier frame does not linger when
    // there is no controller.
    workspace.m_StabilizeFeetRequest = false;
    // Stepping the machines here moves them past what the gathered short frame expects, so it must
    // be gathered anew.
    if (workspace.m_ControllerWorkspace != nullptr)
        workspace.m_ControllerWorkspace->m_SingleClip.m_Armed = false;
    if (binding.m_Controller == nullptr || memory.m_ControllerMemory.IsNull() || workspace.m_ControllerWorkspace == nullptr)
        return;
    ControllerMemory& cm = *memory.m_ControllerMemory;
    ControllerWorkspace& cw = *workspace.m_ControllerWorkspace;
    ValueArray& values = *cm.m_Values;
    // Must be zero before the machines run, as every mark found afterwards resets its parameter.
    if (cw.m_ConsumedTriggers != nullptr)
        std::memset(cw.m_ConsumedTriggers, 0, values.m_BoolCount);
    EvaluateStateMachines(*binding.m_Controller, *binding.m_AnimationSet, input, cm, cw);
    for (uint32_t m = 0; m < cw.m_StateMachineCount; ++m)
    {
        const StateMachineOutput& out = *cw.m_StateMachineOutputs[m];
        // One machine asking in either of its states is enough for the whole avatar.
        if (out.m_CurrentIKOnFeet || out.m_NextIKOnFeet)
            workspace.m_StabilizeFeetRequest = true;
    }
    // Done after all machines have stepped, so a trigger consumed by one of them is still set
    // while the others are evaluated.
    for (uint32_t i = 0; cw.m_ConsumedTriggers != nullptr && i < values.m_BoolCount; ++i)
        if (cw.m_ConsumedTriggers[i] != 0)
            values.m_BoolValues[i] = false;
}

// Adds one layer's motion to the output. Transforms of an additive layer are composed rather than
// lerped, and only the parts allowed by rootMotion and the body mask change.
void BlendLayerMotion(const MotionOutput& l, bool notFirstLayer, bool additive, MotionOutput& o, bool rootMotion, bool human,
                      const human::HumanPoseMask& mask, float w)
{
    // The first layer replaces everything, without regard to weight or mask, so later layers have
    // a full base.
    if (!notFirstLayer)
    {
        o = l;
        return;
    }
    // Written as a negated comparison so that a NaN weight is skipped as well.
    if (!(w > 0.0f))
        return;
    if (!additive)
    {
        LerpMotionOutput(o, l, rootMotion, human, mask, w);
        return;
    }
    // Scales the layer's transform by w and composes it on the right, so it acts in the frame
    // already reached.
    const auto add = [w](xform& x, const xform& y) { x = XformMul(x, XformWeighted(y, w)); };
    const bool root = human && mask.Test(human::kMaskRootBit);
    if (rootMotion || root)
    {
        add(o.m_DX, l.m_DX);
        o.m_GravityWeight += l.m_GravityWeight * w;
    }
    if (rootMotion)
    {
        add(o.m_MotionX, l.m_MotionX);
        add(o.m_MotionStartX, l.m_MotionStartX);
        add(o.m_MotionStopX, l.m_MotionStopX);
    }
    // The earlier root and feet go together: a mask with only some of the leg muscles leaves all
    // three alone.
    if (human && human::MaskHasAllLegMuscles(mask))
    {
        add(o.m_PrevRootX, l.m_PrevRootX);
        add(o.m_PrevLeftFootX, l.m_PrevLeftFootX);
        add(o.m_PrevRightFootX, l.m_PrevRightFootX);
    }
    if (root)
        add(o.m_TargetX, l.m_TargetX);
}

void BlendLayerHumanPose(float w, const human::Human& human, const HumanPose& layer, const human::HumanPoseMask& mask, uint32_t layerIndex,
                         bool additive, HumanPose& full, HumanPose& root)
{
    // Both poses start from the first layer under its mask; its weight is not used.
    if (layerIndex == 0)
    {
        human::CopyHumanPoseMasked(root, layer, mask);
        human::CopyHumanPoseMasked(full, layer, mask);
        return;
    }
    if (!(w > 0.0f))
        return;
    // A copy of the mask, so that hand bits can be dropped for a human without those hands and the
    // layer's constant stays as it is.
    human::HumanPoseMask m = mask;
    if (!human.m_HasLeftHand)
        m.Set(human::kMaskLeftHandBit, false);
    if (!human.m_HasRightHand)
        m.Set(human::kMaskRightHandBit, false);
    const auto apply = additive ? human::AddHumanPoseMasked : human::OverrideHumanPoseMasked;
    apply(full, layer, m, w);
    // The second pose follows only those layers whose mask includes the root, while the full pose
    // above takes every layer.
    if (m.Test(human::kMaskRootBit))
        apply(root, layer, m, w);
}

// Evaluates the layers in index order and blends each into the output, so the order decides what
// overrides what. The state machines must have been stepped for this frame beforehand, as only
// their stored outputs are read here.
void EvaluateControllerLayers(const ControllerBindingData& binding, const AvatarInput& input, AvatarOutput& output, AvatarMemory& memory,
                              AvatarWorkspace& workspace, AnimationSetMemory& setMemory)
{
    const Kind kind = KindOf(binding.m_Avatar);
    ControllerWorkspace* cw = workspace.m_ControllerWorkspace;
    // The layer evaluation changes marks and clip records that the short frame relies on, so that
    // frame is no longer valid.
    if (cw != nullptr)
        cw->m_SingleClip.m_Armed = false;
    if (cw == nullptr || output.m_DynamicValues == nullptr || binding.m_DefaultValues == nullptr)
        return;
    ValueArrayMask& unwritten = *cw->m_UnwrittenMask;
    // Every value starts unwritten; each layer clears the marks of what it writes, and the rest is
    // filled with defaults at the end.
    SetValueArrayMask(unwritten, 1);
    cw->m_ClipRecordCount = 0;
    MotionOutput* motion = kind.Motion() ? output.m_MotionOutput : nullptr;
    if (motion != nullptr)
        ResetMotionOutput(*motion);
    // FootSpeed only raises these, so without the reset the maximum of an earlier frame would
    // stay.
    if (kind.human)
        workspace.m_LeftFootSpeed = workspace.m_LeftFootAngularSpeed = workspace.m_RightFootSpeed = workspace.m_RightFootAngularSpeed = 0.0f;
    const human::Human* human = kind.human ? binding.m_Avatar->m_Human.Get() : nullptr;
    // Pose work needs the human and both output poses; with one missing, values and motion are
    // still evaluated.
    const bool humanPoses = human != nullptr && output.m_HumanPoseOutput != nullptr && output.m_HumanPoseBaseOutput != nullptr;

    const ControllerConstant* controller = binding.m_Controller;
    ControllerMemory* cm = memory.m_ControllerMemory.Get();
    if (controller != nullptr && cm != nullptr && cm->m_StateMachineCount > 0 && binding.m_AnimationSet != nullptr)
    {
        const AnimationSet& set = *binding.m_AnimationSet;
        for (uint32_t i = 0; i < controller->m_LayerCount && i < cm->m_LayerCount; ++i)
        {
            const LayerConstant& layer = *controller->m_LayerArray[i];
            if (layer.m_StateMachineIndex >= cm->m_StateMachineCount)
                continue;
            const bool additive = layer.m_LayerBlendingMode == 1;
            float weight = 1.0f;
            if (i != 0)
            {
                const StateMachineMemory& machine = *cm->m_StateMachineMemory[layer.m_StateMachineIndex];
                const uint32_t k = layer.m_StateMachineMotionSetIndex;
                // Product of the layer's own weight and the machine's automatic one: 0.5 and 0.8
                // give 0.4. A motion set index out of range gives 0, so the layer has no weight.
                // Layer 0 is fixed at 1.
                weight = cm->m_LayerWeights[i] * (k < machine.m_MotionSetCount ? machine.m_MotionSetAutoWeightArray[k] : 0.0f);
            }
            const ValueArrayMask* layerMask =
                set.m_LayerMasks != nullptr && i < set.m_LayerCount && set.m_LayerMasks[i] != nullptr ? set.m_LayerMasks[i] : nullptr;
            bool done = false;
            // A single full-weight clip's values blend into the output from its slot; a later
            // overriding layer's one clip may go onto the output as it is sampled.
            const ValueArray* layerValues = cw->m_LayerValues.Get();
            // The weight and mask travel with the output because a layer laid during sampling does
            // not go through the blend below.
            LayerOnto onto{output.m_DynamicValues, &unwritten, layerMask, weight};
            // Only layer 0 gets the output array itself. onto is withheld from it and from
            // additive layers, which add to the output instead of replacing it.
            const uint32_t n = EvaluateLayerValues(binding, input, i, memory, workspace, i == 0 ? output.m_DynamicValues : nullptr, setMemory,
                                                   done, &layerValues, i != 0 && !additive ? &onto : nullptr);
            // Must come before the marks are used below; values outside the mask then stay
            // unwritten by this layer.
            if (layerMask != nullptr)
                AndValueArrayMask(*cw->m_LayerWrittenMask, *layerMask);
            // Layer 0 already sits in the output, so only the marks are missing: unwritten is
            // simply the opposite of written.
            if (done)
                CopyInvertedValueArrayMask(unwritten, *cw->m_LayerWrittenMask);
            else if (!onto.laid)
                BlendValueArrayLayer(*binding.m_DefaultValues, *layerValues, *cw->m_LayerWrittenMask, additive, *output.m_DynamicValues,
                                     unwritten, weight);
            if (motion != nullptr && !cw->m_LayerMotion.IsNull())
            {
                // An empty first layer leaves the layer's motion unset this frame, so a reset
                // motion is used instead of old contents.
                if (i == 0 && n == 0)
                    ResetMotionOutput(*motion);
                else
                {
                    // Without a per-layer table every layer may contribute root motion.
                    const bool rootAllowed = kind.rootMotion && (binding.m_LayerRootMotion == nullptr || binding.m_LayerRootMotion[i]);
                    BlendLayerMotion(*cw->m_LayerMotion, i != 0, additive, *motion, rootAllowed, kind.human, layer.m_BodyMask, weight);
                }
            }
            if (humanPoses && !cw->m_LayerHumanPose.IsNull())
            {
                if (i == 0 && n == 0)
                {
                    human::ClearHumanPose(*output.m_HumanPoseOutput);
                    human::ClearHumanPose(*output.m_HumanPoseBaseOutput);
                }
                else
                    BlendLayerHumanPose(weight, *human, *cw->m_LayerHumanPose, layer.m_BodyMask, i, additive, *output.m_HumanPoseOutput,
                                        *output.m_HumanPoseBaseOutput);
            }
        }
    }
    // Values no layer wrote get their defaults. This precedes the gathering below, which reads the
    // output.
    CopyValueArrayMasked(*binding.m_DefaultValues, *output.m_DynamicValues, unwritten);
    if (controller != nullptr && cm != nullptr && binding.m_AnimationSet != nullptr && binding.m_AnimationSet->m_ParameterIndexMap != nullptr &&
        binding.m_AnimationSet->m_BoundValues != nullptr && !controller->m_Values.IsNull())
        GatherValueArray(*binding.m_AnimationSet->m_BoundValues, *output.m_DynamicValues, *controller->m_Values, *cm->m_Values,
                         binding.m_AnimationSet->m_ParameterIndexMap);

    if (humanPoses && motion != nullptr)
    {
        xform& dx = motion->m_DX;
        if (!memory.m_FirstEval)
        {
            // Uses the weight of the previous frame with the earlier foot positions, so it must
            // run before m_PivotWeight is renewed below. A weight of 0 is the left foot, 1 the
            // right.
            const float4 pivot = motion->m_PrevLeftFootX.t + memory.m_PivotWeight * (motion->m_PrevRightFootX.t - motion->m_PrevLeftFootX.t);
            // How far the pivot has moved from where the last frame left it; adding it to the
            // movement holds that point in place. The y part is dropped, so height is not
            // corrected.
            float4 d = memory.m_Pivot - pivot;
            d.y = d.w = 0.0f;
            d = d * input.m_FeetPivotWeight;
            dx.t = dx.t + QuatMulVec(dx.q, dx.s * d);
        }
        const float l = workspace.m_LeftFootSpeed, r = workspace.m_RightFootSpeed;
        // Leans towards the slower foot: speeds of 2 left and 0 right give 2.25 / 2.5 = 0.9, near
        // the right foot, while equal speeds give 0.5. The added 0.5 keeps the divisor above zero
        // when both feet rest.
        memory.m_PivotWeight = std::clamp(((2.0f * l + 0.5f) * 0.5f) / (l + 0.5f + r), 0.0f, 1.0f);
        const float4 a = output.m_HumanPoseOutput->m_GoalArray[0].m_X.t, b = output.m_HumanPoseOutput->m_GoalArray[1].m_X.t;
        // Kept for the next frame's correction, taken from the blended goals with the new weight.
        memory.m_Pivot = a + memory.m_PivotWeight * (b - a);
        xform delta = dx;
        // Only the copy is scaled to the avatar's size. The output keeps the unscaled movement,
        // and IntegrateRootMotion applies the same scale itself.
        delta.t = delta.t * human->m_Scale;
        workspace.m_AvatarAfterMotionX = XformMul(memory.m_AvatarX, delta);
    }
}

namespace
{
bool MaskHasAnyMark(const ValueArrayMask& mask)
{
    // The count is tested first, so a kind without values does not have its marks read.
    const auto any = [](uint32_t n, const OffsetPtr<uint8_t>& marks) { return n != 0 && !NoMarkSet(marks.Get(), n); };
    return any(mask.m_BoolCount, mask.m_BoolValues) || any(mask.m_IntCount, mask.m_IntValues) || any(mask.m_FloatCount, mask.m_FloatValues) ||
           any(mask.m_PositionCount, mask.m_PositionValues) || any(mask.m_QuaternionCount, mask.m_QuaternionValues) ||
           any(mask.m_ScaleCount, mask.m_ScaleValues);
}

// After a frame of the general evaluation: when it was one layer playing one state's one clip
// at full weight, bound straight into the output, outside any transition, the records such a
// frame reads are gathered for the next one. What the general frame left in the marks and the
// state machine's leaves is what every such frame leaves there, so the short frames skip it.
void GatherSingleClipFrame(const ControllerBindingData& binding, const AvatarOutput& output, AvatarMemory& memory, ControllerWorkspace& cw,
                           AnimationSetMemory& setMemory)
{
    // Leaves at the first condition that does not hold, with m_Armed untouched; the general
    // evaluation has already cleared it. The gathered pointers are borrowed, so RunSingleClipFrame
    // compares the main ones before it uses the rest.
    const ControllerConstant* controller = binding.m_Controller;
    ControllerMemory* cm = memory.m_ControllerMemory.Get();
    const AnimationSet* set = binding.m_AnimationSet;
    const ValueArray* defaults = binding.m_DefaultValues;
    if (controller == nullptr || cm == nullptr || set == nullptr || defaults == nullptr || output.m_DynamicValues == nullptr)
        return;
    // One layer and one machine, no motion. Layouts of floats only are left out: the general
    // evaluation sums their clips directly instead of binding them.
    if (controller->m_LayerCount != 1 || controller->m_StateMachineCount != 1 || cm->m_LayerCount < 1 || cm->m_StateMachineCount != 1 ||
        cw.m_StateMachineCount != 1 || KindOf(binding.m_Avatar).Motion() || FloatsOnly(*defaults))
        return;
    const LayerConstant& layer = *controller->m_LayerArray[0];
    // A mask only narrows the marks, which stay as this frame left them.
    if (layer.m_StateMachineIndex != 0 || layer.m_StateMachineMotionSetIndex != 0 || layer.m_LayerBlendingMode == 1)
        return;
    const StateMachineConstant& machineConstant = *controller->m_StateMachineArray[0];
    StateMachineMemory& machine = *cm->m_StateMachineMemory[0];
    StateMachineOutput& out = *cw.m_StateMachineOutputs[0];
    // A transition, a forced state or a pending request would change the state next frame, so the
    // same clip could not be expected again.
    if (machineConstant.m_MotionSetCount != 1 || out.m_MotionSetCount != 1 || machine.m_InTransition || machine.m_ActiveGotoState ||
        machine.m_InInterruptedTransition || machine.m_TransitionId == kRequestTransitionId || out.m_BlendFactor != 0.0f ||
        machine.m_CurrentStateIndex >= machineConstant.m_StateConstantCount)
        return;
    // A tree of one leaf reads no parameter: the same leaf and duration every frame.
    const StateConstant& state = *machineConstant.m_StateConstantArray[machine.m_CurrentStateIndex];
    // The state's first tree must be a single leaf, as a tree with more nodes could choose other
    // clips or weights next frame.
    if (state.m_BlendTreeConstantIndexCount == 0)
        return;
    const int32_t tree = state.m_BlendTreeConstantIndexArray[0];
    if (tree < 0 || uint32_t(tree) >= state.m_BlendTreeCount || state.m_BlendTreeConstantArray[tree].IsNull())
        return;
    const BlendTreeConstant& leafTree = *state.m_BlendTreeConstantArray[tree];
    if (leafTree.m_NodeCount != 1 || !leafTree.m_NodeArray[0]->IsLeaf())
        return;
    const MotionSetOutput& leaves = out.m_CurrentMotionSets[0];
    if (leaves.m_LeafCount != 1 || out.m_NextMotionSets[0].m_LeafCount != 0 || cw.m_ClipRecordCount != 1 || cw.m_ClipRecords == nullptr)
        return;
    const int32_t slot = leaves.m_ClipSlots[0];
    if (slot < 0 || uint32_t(slot) >= set->m_ClipCount || uint32_t(slot) >= setMemory.m_ClipCount || setMemory.m_ClipMemories[slot] == nullptr)
        return;
    const AnimationSetClip& entry = set->m_Clips[slot];
    const ClipRecord& record = cw.m_ClipRecords[0];
    // The record is proof of what the frame really played: it must name this clip on layer 0, in
    // the same direction and at full weight.
    if (entry.m_Clip == nullptr || entry.m_Clip->m_Clip.IsNull() || record.m_Layer != 0 || record.m_Clip != entry.m_ClipIndex ||
        record.m_Reverse != leaves.m_Reverse[0] || !FullSingle(1, &record.m_Weight))
        return;
    const ClipMuscleConstant& clip = *entry.m_Clip;
    const ClipOutput* sampled = setMemory.m_ClipOutput;
    // A loop blend changes the values after binding, a step the short frame does not have.
    if ((clip.m_LoopTime && clip.m_LoopBlend) || sampled == nullptr || sampled->m_Values == nullptr)
        return;
    // Dense curves only, their samples holding every frame: each frame binds them as they are
    // sampled, as this one did.
    const Clip& curves = *clip.m_Clip;
    const DenseClip& dense = curves.m_DenseClip;
    // Start of the last frame's row: 30 frames of 10 curves put it at 290, and the curves read
    // from there must fit in the samples. If the last row fits, so do the earlier ones.
    const uint64_t lastRow = uint64_t(std::max(dense.m_FrameCount - 1, 0)) * dense.m_CurveCount;
    if (curves.m_StreamedClip.curveCount != 0 || curves.m_ConstantClip.dataSize != 0 || dense.m_SampleArray.IsNull() ||
        lastRow + std::min(sampled->m_Count, dense.m_CurveCount) > dense.m_SampleArraySize)
        return;

    SingleClipFrame& f = cw.m_SingleClip;
    // Remembers whether defaults have to be copied at all; with every value written, short frames
    // skip that pass.
    f.m_Unwritten = MaskHasAnyMark(*cw.m_UnwrittenMask);
    f.m_Gather = set->m_ParameterIndexMap != nullptr && set->m_BoundValues != nullptr && !controller->m_Values.IsNull() &&
                 controller->m_Values->m_Count != 0;
    // Without any transitions to test, the short frame does not evaluate conditions.
    f.m_Transitions = machineConstant.m_AnyStateTransitionConstantCount != 0 || state.m_TransitionConstantCount != 0;
    f.m_Reverse = leaves.m_Reverse[0];
    f.m_CycleOffset = leaves.m_CycleOffsets[0];
    // A copy, so the short frame has the curve maps at hand without going through the animation
    // set.
    f.m_Entry = entry;
    f.m_StateIndex = machine.m_CurrentStateIndex;
    f.m_Duration = machine.m_CurrentStateDuration;
    // A duration of zero would make the time step infinite; with 1 the state's time advances by
    // the plain frame time.
    f.m_Divisor = f.m_Duration == 0.0f ? 1.0f : f.m_Duration;
    f.m_Weight = record.m_Weight;
    f.m_SampledRoom = sampled->m_Count;
    f.m_CurveCount = std::min(GetClipCurveCount(clip), sampled->m_Count);
    f.m_ClipIndex = entry.m_ClipIndex;
    f.m_IntegerStride = set->m_IntegerValueStride;
    f.m_Machine = &machine;
    f.m_Output = &out;
    f.m_MachineConstant = &machineConstant;
    f.m_State = &state;
    f.m_ValuesConstant = controller->m_Values.Get();
    f.m_Parameters = cm->m_Values.Get();
    f.m_Clip = &clip;
    f.m_ClipMemory = setMemory.m_ClipMemories[slot];
    f.m_Sampled = setMemory.m_ClipOutput;
    f.m_Defaults = defaults;
    f.m_Values = output.m_DynamicValues;
    f.m_ClipWritten = cw.m_ClipWrittenMask;
    f.m_UnwrittenMask = cw.m_UnwrittenMask;
    f.m_Record = &cw.m_ClipRecords[0];
    f.m_Controller = controller;
    f.m_SetMemory = &setMemory;
    // Set last, after every field is filled.
    f.m_Armed = true;
}

// A frame of the case GatherSingleClipFrame found, with the general evaluation's arithmetic
// in its order. False, having written nothing, when the case does not hold this frame: other
// records, a transition or request, or a transition whose conditions hold now.
bool RunSingleClipFrame(const ControllerBindingData& binding, const AvatarInput& input, AvatarOutput& output, AvatarWorkspace& workspace,
                        AnimationSetMemory& setMemory, ControllerWorkspace& cw)
{
    SingleClipFrame& f = cw.m_SingleClip;
    // The record's later lines asked for with its first.
    for (size_t line = 64; line < offsetof(SingleClipFrame, m_MachineConstant); line += 64)
        __builtin_prefetch(reinterpret_cast<const char*>(&f) + line);
    // The gathered pointers hold only for the same controller, clip memory, output array and
    // defaults; if one was exchanged, the general evaluation runs and gathers again.
    if (!f.m_Armed || f.m_Controller != binding.m_Controller || f.m_SetMemory != &setMemory || f.m_Values != output.m_DynamicValues ||
        f.m_Defaults != binding.m_DefaultValues)
        return false;
    // The records the frame goes on to read, asked for together: their misses overlap instead
    // of coming one after another.
    __builtin_prefetch(f.m_Machine);
    __builtin_prefetch(f.m_Defaults);
    __builtin_prefetch(f.m_Values);
    __builtin_prefetch(f.m_Output);
    __builtin_prefetch(f.m_Record);
    __builtin_prefetch(f.m_Entry.m_PositionIndex);
    __builtin_prefetch(f.m_Entry.m_QuaternionIndex);
    StateMachineMemory& machine = *f.m_Machine;
    // Anything that changed the machine since the last frame, such as a request for another state,
    // is noticed here.
    if (machine.m_InTransition || machine.m_ActiveGotoState || machine.m_InInterruptedTransition || machine.m_CurrentStateIndex != f.m_StateIndex ||
        machine.m_TransitionId == kRequestTransitionId)
        return false;
    const float previousTime = machine.m_CurrentStatePreviousTime;
    // State time counts in durations: 0.1 seconds in a state lasting 2 adds 0.05.
    const float time = previousTime + input.m_DeltaTime / f.m_Divisor;
    // The last test that can refuse the frame, made before the first write. The general evaluation
    // can then take the same step from the unchanged machine, without advancing time twice.
    if (f.m_Transitions && AnyTransitionConditionsHold(*f.m_MachineConstant, *f.m_State, f.m_ValuesConstant, f.m_Parameters, previousTime, time))
        return false;

    // The state machine's step: the current state's time only.
    StateMachineOutput& out = *f.m_Output;
    out.m_BlendFactor = 0.0f;
    out.m_CurrentTime = time;
    out.m_CurrentPreviousTime = previousTime;
    // The new time becomes the start of the next step, and from here on the frame has to be
    // completed.
    machine.m_CurrentStatePreviousTime = time;
    machine.m_CurrentStateDuration = f.m_Duration;
    workspace.m_StabilizeFeetRequest = out.m_CurrentIKOnFeet || out.m_NextIKOnFeet;

    // The clip bound straight into the output. The clip's constants are read where they are
    // (shared by every animator playing it, so mostly in cache).
    ClipInput in;
    in.m_Time = time;
    in.m_PreviousTime = previousTime;
    in.m_Reverse = f.m_Reverse;
    in.m_CycleOffset = f.m_CycleOffset;
    float u = 0.0f, previousU = 0.0f;
    const ClipMuscleConstant& clip = *f.m_Clip;
    // Same two calls as in EvaluateStateClips, so a short frame samples the clip at the time the
    // general one would.
    const float clipTime = ComputeClipTime(clip, in, in.m_Time, u);
    const float previousClipTime = ComputeClipTime(clip, in, in.m_PreviousTime, previousU);
    ValueArray& values = *f.m_Values;
    const ValueArray& defaults = *f.m_Defaults;
    bool unwritten = f.m_Unwritten;
    // The clip's marks are the gathering frame's: a mask of no values leaves them.
    ValueArrayMask unmarked;
    // Binds the values and leaves all marks alone, as the marks from the gathering frame still
    // describe which values the clip writes.
    if (!BindDenseRows(clip.m_Clip->m_DenseClip, clipTime, f.m_SampledRoom, defaults, f.m_Entry, f.m_IntegerStride, values, unmarked))
    {
        // Samples that no longer hold both frames: the general binding and marks, and the next
        // frame gathers again.
        SampleClip(*clip.m_Clip, clipTime, *f.m_ClipMemory, *f.m_Sampled);
        BindClipValues(defaults, f.m_Sampled->m_Values, f.m_CurveCount, f.m_Entry, f.m_IntegerStride, values, *f.m_ClipWritten);
        // Rebuilds the marks in the general order: clip marks into the layer, narrowed by the
        // layer mask, then inverted into the unwritten mask.
        SetValueArrayMask(*cw.m_LayerWrittenMask, 0);
        OrValueArrayMask(*cw.m_LayerWrittenMask, *cw.m_ClipWrittenMask);
        const AnimationSet& set = *binding.m_AnimationSet;
        if (set.m_LayerMasks != nullptr && set.m_LayerCount != 0 && set.m_LayerMasks[0] != nullptr)
            AndValueArrayMask(*cw.m_LayerWrittenMask, *set.m_LayerMasks[0]);
        CopyInvertedValueArrayMask(*cw.m_UnwrittenMask, *cw.m_LayerWrittenMask);
        // The marks are new, so the gathered answer no longer counts and the defaults are copied
        // under the fresh mask.
        unwritten = true;
        // The following frame then takes the general path.
        f.m_Armed = false;
    }
    // The single record is rewritten in full, as if the clip had been recorded anew, and the count
    // is set to match.
    ClipRecord& record = *f.m_Record;
    record.m_Clip = f.m_ClipIndex;
    record.m_Layer = 0;
    record.m_Weight = f.m_Weight;
    record.m_EarlierTime = previousClipTime;
    record.m_Time = clipTime;
    record.m_Reverse = f.m_Reverse;
    cw.m_ClipRecordCount = 1;
    if (unwritten)
        CopyValueArrayMasked(defaults, values, *f.m_UnwrittenMask);
    // Comes after the defaults are in place, since the parameters are read from the finished
    // values.
    if (f.m_Gather)
    {
        const AnimationSet& set = *binding.m_AnimationSet;
        GatherValueArray(*set.m_BoundValues, values, *f.m_ValuesConstant, *f.m_Parameters, set.m_ParameterIndexMap);
    }
    return true;
}
} // namespace

// Returns true when the short frame did all the work and false after a general evaluation; false
// is no failure.
bool EvaluateController(const ControllerBindingData& binding, const AvatarInput& input, AvatarOutput& output, AvatarMemory& memory,
                        AvatarWorkspace& workspace, AnimationSetMemory& setMemory)
{
    ControllerWorkspace* cw = workspace.m_ControllerWorkspace;
    // A refused short frame has written nothing, so falling through to the general path is always
    // possible.
    if (cw != nullptr && RunSingleClipFrame(binding, input, output, workspace, setMemory, *cw))
        return true;
    EvaluateLayerStateMachines(binding, input, memory, workspace);
    EvaluateControllerLayers(binding, input, output, memory, workspace, setMemory);
    // Runs after the layers, since it judges the frame by the marks, leaves and clip record they
    // left behind.
    if (cw != nullptr)
        GatherSingleClipFrame(binding, output, memory, *cw, setMemory);
    return false;
}

// Moves the avatar by this frame's motion. It must run after the evaluation that filled the motion
// output, and once per evaluation, because each call adds the movement again.
void IntegrateRootMotion(const AvatarConstant& avatar, const AvatarInput&, AvatarOutput& output, AvatarMemory& memory, AvatarWorkspace&)
{
    const Kind kind = KindOf(&avatar);
    if (!kind.Motion() || output.m_MotionOutput == nullptr)
        return;
    // A copy, so scaling the translation for a human does not alter the motion output that others
    // may read.
    xform delta = output.m_MotionOutput->m_DX;
    if (kind.human)
        delta.t = delta.t * avatar.m_Human->m_Scale;
    // Composed on the right, so the movement is taken in the avatar's own frame and follows the
    // way it faces.
    memory.m_AvatarX = XformMul(memory.m_AvatarX, delta);
}
} // namespace animation
} // namespace stridex
