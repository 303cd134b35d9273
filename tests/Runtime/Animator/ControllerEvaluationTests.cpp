#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include "tests/Runtime/Animator/AnimatorControllerSupport.h"
#include "tests/Runtime/Animator/AnimatorEvaluationSupport.h"
#include "tools/lib/ClipWriter.h"

using namespace stridex;
using namespace stridex::animation;

namespace
{
// Two states playing slot 0 (a ramp 10 t, and an integer curve) and slot 1 (a constant 4);
// values: float 0 (default -1), float 1 (default 9, never animated), int 0 (default 5).
struct LayerFixture
{
    memory::ChainedAllocator clips{1 << 20};
    AnimatorFixture f;
    int32_t table[4] = {10, 20, 30, 40};

    explicit LayerFixture(float integerCurve = 2.7f, bool loop = false)
        : f(OneLayer({ClipState("A", 1), ClipState("B", 2)}), nullptr,
            {{kFloatType, -1.0f}, {kFloatType, 9.0f}, {kInt32Type, 5.0f}},
            {FloatClip({[](float t) { return 10 * t; }, Constant(integerCurve)}, clips, loop), FloatClip({Constant(4)}, clips)})
    {
        f.set->m_Clips[0].m_FloatIndex[0] = 0;
        f.set->m_Clips[0].m_IntIndex[0] = 1;
        f.set->m_Clips[0].m_ObjectReferences = table;
        f.set->m_Clips[0].m_ObjectReferenceCount = 4;
        f.set->m_IntegerValueStride = 4;
        f.set->m_Clips[1].m_FloatIndex[0] = 0;
    }

    struct Leaf
    {
        int32_t slot;
        float time;
        bool reverse = false;
    };
    // Fills the state machine's verdict by hand and evaluates layer 0.
    uint32_t Layer(Leaf current, Leaf next, float blend, bool intoOutput, bool& done)
    {
        StateMachineOutput& out = f.MachineOutput();
        for (auto [sets, leaf] : {std::make_pair(out.m_CurrentMotionSets, current), std::make_pair(out.m_NextMotionSets, next)})
        {
            sets[0].m_LeafCount = leaf.slot >= 0 ? 1 : 0;
            sets[0].m_ClipSlots[0] = leaf.slot;
            sets[0].m_Weights[0] = 1.0f;
            sets[0].m_Reverse[0] = leaf.reverse;
            sets[0].m_Mirror[0] = false;
            sets[0].m_CycleOffsets[0] = 0.0f;
        }
        out.m_CurrentTime = out.m_CurrentPreviousTime = current.time;
        out.m_NextTime = out.m_NextPreviousTime = next.time;
        out.m_BlendFactor = blend;
        f.Machine().m_InTransition = next.slot >= 0;
        f.Workspace().m_ClipRecordCount = 0;
        return EvaluateLayer(f.binding, *f.input, 0, *f.memory, *f.workspace, intoOutput ? &f.Values() : nullptr, *f.setMemory, done);
    }
    float LayerFloat() { return f.Workspace().m_LayerValues->m_FloatValues[0]; }
    float SlotWeight(uint32_t i) { return f.Workspace().m_LayerClipWorkspace->m_SlotWeights[i]; }
};
} // namespace

TEST(LayerEvaluation, StateClipsAndTheirWeights)
{
    struct Case
    {
        const char* name;
        bool loop;
        LayerFixture::Leaf current, next;
        float blend;
        uint32_t slots;
        float value;
    };
    const Case cases[] = {
        {"one clip", false, {0, 0.3f}, {-1, 0}, 0, 1, 3.0f},
        {"blend factor 0.25", false, {0, 0.4f}, {1, 0}, 0.25f, 2, 0.75f * 4.0f + 0.25f * 4.0f},
        {"looping 2.25 plays a quarter", true, {0, 2.25f}, {-1, 0}, 0, 1, 2.5f},
        {"not looping 2.25 plays all", false, {0, 2.25f}, {-1, 0}, 0, 1, 10.0f},
        {"reversed at 0.2 plays 80 %", false, {0, 0.2f, true}, {-1, 0}, 0, 1, 8.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LayerFixture layer(2.7f, c.loop);
        bool done = false;
        EXPECT_EQ(c.slots, layer.Layer(c.current, c.next, c.blend, false, done));
        EXPECT_FALSE(done);
        EXPECT_NEAR(c.value, layer.LayerFloat(), 1e-4f);
        if (c.slots == 2)
        {
            EXPECT_FLOAT_EQ(0.75f, layer.SlotWeight(0));
            EXPECT_FLOAT_EQ(0.25f, layer.SlotWeight(1));
            EXPECT_NEAR(0.75f * 4.0f + 0.25f * 4.0f, layer.LayerFloat(), 1e-4f);
        }
        EXPECT_EQ(c.slots, layer.f.Workspace().m_ClipRecordCount);
    }

    // Layer 0 with one full-weight clip samples straight into the output: values-done.
    LayerFixture layer;
    bool done = false;
    EXPECT_EQ(1u, layer.Layer({0, 0.3f}, {-1, 0}, 0, true, done));
    EXPECT_TRUE(done);
    EXPECT_NEAR(3.0f, layer.f.Values().m_FloatValues[0], 1e-4f);
    // Float 1 is not animated: its default, out of the mask.
    EXPECT_EQ(9.0f, layer.f.Values().m_FloatValues[1]);
    EXPECT_EQ(0, layer.f.Workspace().m_LayerWrittenMask->m_FloatValues[1]);
    EXPECT_EQ(1, layer.f.Workspace().m_LayerWrittenMask->m_FloatValues[0]);
}

TEST(LayerEvaluation, AnInterruptedTransitionTakesTheFrozenState)
{
    LayerFixture layer;
    BlendingState& frozen = layer.f.Controller().m_InteruptedTransitionsBlendingStateArray[0];
    frozen.m_DynamicValuesBlending->m_FloatValues[0] = 8.0f;
    SetValueArrayMask(*frozen.m_DynamicValuesBlendingMask, 1);
    layer.f.Machine().m_InInterruptedTransition = true;
    bool done = false;
    // Slot 0 of the current state would give 3: it is not sampled.
    EXPECT_EQ(2u, layer.Layer({0, 0.3f}, {1, 0}, 0.25f, true, done));
    EXPECT_FALSE(done);
    EXPECT_FLOAT_EQ(0.75f, layer.SlotWeight(0));
    EXPECT_NEAR(0.75f * 8.0f + 0.25f * 4.0f, layer.LayerFloat(), 1e-5f);
    EXPECT_EQ(1u, layer.f.Workspace().m_ClipRecordCount);
    // In a transition the layer's result is kept for the next interruption.
    EXPECT_NEAR(7.0f, frozen.m_DynamicValuesBlending->m_FloatValues[0], 1e-5f);
}

TEST(LayerEvaluation, IntegerCurvesPickTableWords)
{
    struct Case
    {
        float curve;
        int32_t value;
        bool written;
    };
    const Case cases[] = {
        {2.7f, 30, true}, {0.0f, 10, true}, {3.99f, 40, true}, {4.0f, 5, false}, {-0.5f, 5, false},
        {std::numeric_limits<float>::quiet_NaN(), 5, false}, {1e30f, 5, false},
    };
    for (const Case& c : cases)
    {
        LayerFixture layer(c.curve);
        bool done = false;
        layer.Layer({0, 0.3f}, {-1, 0}, 0, false, done);
        // The slot holds the clip's values, defaults included; the layer only what the clip wrote.
        EXPECT_EQ(c.value, layer.f.Workspace().m_LayerClipWorkspace->m_Values[0]->m_IntValues[0]) << c.curve;
        EXPECT_EQ(c.written, layer.f.Workspace().m_LayerWrittenMask->m_IntValues[0] != 0) << c.curve;
    }

    // A map entry naming curves past the clip's leaves the default.
    LayerFixture layer;
    layer.f.set->m_Clips[0].m_FloatIndex[0] = 2;
    bool done = false;
    layer.Layer({0, 0.3f}, {-1, 0}, 0, false, done);
    EXPECT_EQ(-1.0f, layer.f.Workspace().m_LayerClipWorkspace->m_Values[0]->m_FloatValues[0]);
    EXPECT_EQ(0, layer.f.Workspace().m_LayerWrittenMask->m_FloatValues[0]);
}

TEST(ControllerEvaluation, TriggersFireOnce)
{
    animatorbuilder::Parameter go{"go", kTriggerType}, idle{"idle", kTriggerType};
    animatorbuilder::Transition toB;
    toB.destination = 1;
    toB.conditions.push_back({kConditionIf, "go"});
    memory::ChainedAllocator clips(1 << 16);
    AnimatorFixture f(OneLayer({ClipState("A", 1, {toB}), ClipState("B", 2)}, {go, idle}), nullptr, {{kFloatType}},
                      {FloatClip({Constant(1)}, clips), FloatClip({Constant(2)}, clips)});
    ControllerRun names(OneLayer({ClipState("A", 1, {toB}), ClipState("B", 2)}, {go, idle}));
    ValueArray& parameters = *f.Controller().m_Values;
    parameters.m_BoolValues[names.Parameter("go").m_Index] = true;
    parameters.m_BoolValues[names.Parameter("idle").m_Index] = true;
    f.Evaluate(0.1f);
    EXPECT_FALSE(parameters.m_BoolValues[names.Parameter("go").m_Index]);
    EXPECT_TRUE(parameters.m_BoolValues[names.Parameter("idle").m_Index]);
    EXPECT_EQ(1u, f.Machine().m_CurrentStateIndex);
}

namespace
{
// Layer 0 plays slot 0 (float 0 a ramp 10 t, int 0 table word 2), layer 1 slot 1 (float 0 at
// 4, int 0 word 0, float 2 at 6). Float 1 (default 9) is not animated; float 2 defaults to 2.
struct TwoLayers
{
    memory::ChainedAllocator clips{1 << 20};
    AnimatorFixture f;
    int32_t table[4] = {10, 20, 30, 40};

    static animatorbuilder::Controller Description()
    {
        animatorbuilder::Controller c;
        c.layers.push_back({0, 0, 1.0f});
        c.layers.push_back({1, 0, 1.0f});
        for (uint32_t m = 0; m < 2; ++m)
        {
            animatorbuilder::StateMachine machine;
            machine.states.push_back(ClipState("S", m + 1));
            c.stateMachines.push_back(machine);
        }
        return c;
    }

    explicit TwoLayers(float weight)
        : f(Description(), nullptr, {{kFloatType, -1.0f}, {kFloatType, 9.0f}, {kInt32Type, 5.0f}, {kFloatType, 2.0f}},
            {FloatClip({[](float t) { return 10 * t; }, Constant(2.5f)}, clips), FloatClip({Constant(4), Constant(0.2f), Constant(6)}, clips)})
    {
        f.set->m_IntegerValueStride = 4;
        AnimationSetClip* entries = f.set->m_Clips;
        entries[0].m_FloatIndex[0] = 0;
        entries[0].m_IntIndex[0] = 1;
        entries[1].m_FloatIndex[0] = 0;
        entries[1].m_IntIndex[0] = 1;
        entries[1].m_FloatIndex[2] = 2;
        for (uint32_t i = 0; i < 2; ++i)
        {
            entries[i].m_ObjectReferences = table;
            entries[i].m_ObjectReferenceCount = 4;
        }
        f.Controller().m_LayerWeights[1] = weight;
    }
};
} // namespace

TEST(ControllerEvaluation, LayersMixByWeight)
{
    struct Case
    {
        float weight;
        float float0;
        int32_t int0;
        float float2;
    };
    const Case cases[] = {
        {0.0f, 3.0f, 30, 2.0f}, {0.5f, 3.5f, 30, 4.0f}, {0.51f, 3.51f, 10, 4.04f}, {1.0f, 4.0f, 10, 6.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.weight);
        TwoLayers layers(c.weight);
        layers.f.Evaluate(0.3f);
        const ValueArray& values = layers.f.Values();
        EXPECT_NEAR(c.float0, values.m_FloatValues[0], 1e-4f);
        EXPECT_EQ(9.0f, values.m_FloatValues[1]);
        EXPECT_EQ(c.int0, values.m_IntValues[0]);
        EXPECT_NEAR(c.float2, values.m_FloatValues[2], 1e-4f);
        // What either layer wrote is written, whatever its weight.
        const ValueArrayMask& unwritten = *layers.f.Workspace().m_UnwrittenMask;
        EXPECT_EQ(0, unwritten.m_FloatValues[2]);
        EXPECT_EQ(1, unwritten.m_FloatValues[1]);
    }
}

TEST(ControllerEvaluation, AdditiveLayerMotionByBodyMask)
{
    MotionOutput below, layer;
    below.m_DX.t = {1, 0, 0, 0};
    layer.m_DX.t = {0, 0, 2, 0};
    layer.m_GravityWeight = 1;
    human::HumanPoseMask mask = human::HumanPoseMask::Full();
    mask.Set(human::kMaskRootBit, false);
    MotionOutput o = below;
    BlendLayerMotion(layer, true, true, o, false, true, mask, 1.0f);
    ExpectNear4(below.m_DX.t, o.m_DX.t, 0);
    EXPECT_EQ(0.0f, o.m_GravityWeight);
    mask.Set(human::kMaskRootBit, true);
    BlendLayerMotion(layer, true, true, o, false, true, mask, 0.5f);
    ExpectNear4({1, 0, 1, 0}, o.m_DX.t, 1e-6f);
    EXPECT_EQ(0.5f, o.m_GravityWeight);
    // Layer 0 copies; other layers of weight 0 change nothing.
    BlendLayerMotion(layer, true, false, o, true, true, mask, 0.0f);
    ExpectNear4({1, 0, 1, 0}, o.m_DX.t, 1e-6f);
    BlendLayerMotion(layer, false, true, o, true, true, mask, 0.0f);
    ExpectNear4(layer.m_DX.t, o.m_DX.t, 0);
}

TEST(LayerEvaluation, BindClipValuesInOrderAndOutOfOrder)
{
    memory::ChainedAllocator allocator(1 << 14);
    ValueArrayConstant* description = CreateValueArrayConstant(kFloatType, 3, allocator);
    ValueArray* defaults = CreateValueArray(*description, allocator);
    ValueArray* values = CreateValueArray(*description, allocator);
    ValueArrayMask* mask = CreateValueArrayMask(*description, allocator);
    for (uint32_t i = 0; i < 3; ++i)
        defaults->m_FloatValues[i] = -1.0f - float(i);
    const float curves[4] = {10, 11, 12, 13};
    struct Case
    {
        int32_t map[3];
        uint32_t curveCount;
        float expected[3];
    };
    const Case cases[] = {
        {{1, 2, 3}, 4, {11, 12, 13}},   // in order: one block
        {{2, 3, 4}, 4, {12, 13, -3}},   // in order, running past the clip's curves
        {{3, -1, 0}, 4, {13, -2, 10}},  // out of order
        {{0, 1, 2}, 0, {-1, -2, -3}},   // a clip without curves
    };
    // The map tested as the values are bound, or its run in curve order worked out beforehand.
    for (const bool bound : {false, true})
        for (const Case& c : cases)
        {
            int32_t map[3] = {c.map[0], c.map[1], c.map[2]};
            AnimationSetClip entry;
            entry.m_FloatIndex = map;
            if (bound)
                BindFloatRun(entry, 3);
            BindClipValues(*defaults, curves, c.curveCount, entry, -1, *values, *mask);
            for (uint32_t i = 0; i < 3; ++i)
            {
                EXPECT_EQ(c.expected[i], values->m_FloatValues[i]) << c.map[0] << " " << i << " bound " << bound;
                EXPECT_EQ(c.expected[i] >= 0, mask->m_FloatValues[i] != 0) << c.map[0] << " " << i << " bound " << bound;
            }
        }
    // A run's length, also of a map that stops or breaks its order part-way.
    struct Run
    {
        int32_t map[3];
        uint32_t length;
    };
    const Run runs[] = {{{4, 5, 6}, 3}, {{1, 2, -1}, 2}, {{2, 0, 1}, 1}, {{-1, 0, 1}, 0}};
    for (const Run& r : runs)
    {
        int32_t map[3] = {r.map[0], r.map[1], r.map[2]};
        AnimationSetClip entry;
        entry.m_FloatIndex = map;
        BindFloatRun(entry, 3);
        EXPECT_TRUE(entry.m_FloatRunBound);
        EXPECT_EQ(r.length, entry.m_FloatRunLength) << r.map[0];
    }
}

namespace
{
// Keyed curves over a second (the clip writer streams them), value k of clip c a sine of its own.
ClipMuscleConstant* StreamedFloatClip(uint32_t c, memory::Allocator& allocator, bool denseToo)
{
    std::vector<clipwriter::ScalarCurve> curves(3);
    for (uint32_t k = 0; k < 3; ++k)
        for (int key = 0; key <= 4; ++key)
        {
            const float t = 0.25f * float(key), phase = float(c * 3 + k);
            Keyframe frame(t, std::sin(phase + 2.0f * t));
            frame.inSlope = frame.outSlope = 2.0f * std::cos(phase + 2.0f * t);
            curves[k].AddKey(frame);
        }
    std::vector<const clipwriter::ScalarCurve*> streamed, dense;
    for (uint32_t k = 0; k < 3; ++k)
        (denseToo && k == 2 ? dense : streamed).push_back(&curves[k]);
    clipwriter::MuscleClipLayout layout;
    clipwriter::SetClipCurves(layout, streamed, dense, {}, 30.0f);
    // Start and stop values, for a loop blend.
    for (uint32_t k = 0; k < 3; ++k)
        layout.deltas.push_back({curves[k].Evaluate(0.0f), curves[k].Evaluate(1.0f)});
    ClipMuscleConstant* clip = clipwriter::BuildMuscleClip(layout, allocator);
    clip->m_LoopTime = true;
    return clip;
}

// Layer 0 blends slots 0 and 1 by "speed"; layer 1 plays slot 2 and, once "go" is set, moves to
// slot 3 over half a second. Three floats, and with an integer too: a layout of floats only
// blends its clips straight into the output, the other through clip slots, and the floats of
// the two must agree bit for bit.
animatorbuilder::Controller MixedLayersController()
{
    animatorbuilder::Controller c;
    c.parameters = {{"speed", kFloatType}, {"go", kFloatType}};
    c.layers = {{0, 0, 1.0f}, {1, 0, 1.0f}};
    animatorbuilder::State walk;
    walk.name = "Walk";
    animatorbuilder::Motion tree;
    tree.parameter = "speed";
    tree.children = {animatorbuilder::Motion::Clip(1), animatorbuilder::Motion::Clip(2)};
    tree.thresholds = {0.0f, 1.0f};
    walk.motions = {tree};
    animatorbuilder::Transition rest;
    rest.destination = 1;
    rest.duration = 0.5f;
    rest.conditions = {{kConditionGreater, "go", 0.5f, 0.0f}};
    animatorbuilder::StateMachine base, top;
    base.states = {walk};
    top.states = {ClipState("Wave", 3, {rest}), ClipState("Rest", 4)};
    c.stateMachines = {base, top};
    return c;
}
} // namespace

TEST(ControllerEvaluation, FloatLayoutsMatchTheSlotBlend)
{
    memory::ChainedAllocator clips(1 << 20);
    const std::vector<ClipMuscleConstant*> played = {StreamedFloatClip(0, clips, false), StreamedFloatClip(1, clips, false),
                                                     StreamedFloatClip(2, clips, false), StreamedFloatClip(3, clips, true)};
    struct Case
    {
        const char* name;
        int32_t maps[4][3];
        float speed, weight;
        bool masked;
        // The direct layout's maps bound beforehand (the slot layout's are tested every frame).
        bool bound = false;
    };
    const Case cases[] = {
        {"curves in order", {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}}, 0.3f, 0.5f, false},
        {"curves in order, bound", {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}}, 0.3f, 0.5f, false, true},
        {"past the curves, bound", {{1, 2, 3}, {0, 1, 2}, {1, 2, 3}, {0, 1, 2}}, 0.3f, 0.5f, false, true},
        {"out of order, unbound", {{2, 0, 1}, {0, -1, 2}, {1, 2, -1}, {2, 1, 0}}, 0.3f, 0.5f, false},
        {"out of order, bound", {{2, 0, 1}, {0, -1, 2}, {1, 2, -1}, {2, 1, 0}}, 0.3f, 0.5f, false, true},
        {"one clip in the blend", {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}}, 0.0f, 0.5f, false},
        {"layer at full weight", {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}}, 0.7f, 1.0f, false},
        {"layer at weight 0", {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}}, 0.7f, 0.0f, false},
        {"layer mask", {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}}, 0.3f, 0.5f, true},
        {"layer mask, out of order", {{2, 0, 1}, {0, -1, 2}, {1, 2, -1}, {2, 1, 0}}, 0.3f, 0.25f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<BoundValue> floats = {{kFloatType, -1.0f}, {kFloatType, 2.0f}, {kFloatType, 5.0f}};
        std::vector<BoundValue> withInteger = floats;
        withInteger.push_back({kInt32Type, 0.0f});
        AnimatorFixture direct(MixedLayersController(), nullptr, floats, played);
        AnimatorFixture slots(MixedLayersController(), nullptr, withInteger, played);
        ControllerRun names(MixedLayersController());
        for (AnimatorFixture* f : {&direct, &slots})
        {
            for (uint32_t s = 0; s < 4; ++s)
            {
                for (uint32_t v = 0; v < 3; ++v)
                    f->set->m_Clips[s].m_FloatIndex[v] = c.maps[s][v];
                if (c.bound && f == &direct)
                    BindFloatRun(f->set->m_Clips[s], 3);
            }
            f->Controller().m_Values->m_FloatValues[names.Parameter("speed").m_Index] = c.speed;
            f->Controller().m_LayerWeights[1] = c.weight;
            if (c.masked)
            {
                ValueArrayMask* mask = CreateValueArrayMask(*f->bound, f->allocator);
                SetValueArrayMask(*mask, 1);
                mask->m_FloatValues[1] = 0;
                f->set->m_LayerMasks[1] = mask;
            }
        }
        for (int frame = 0; frame < 40; ++frame)
        {
            // Half-way the top layer starts its transition, and ends it a little later.
            if (frame == 20)
                for (AnimatorFixture* f : {&direct, &slots})
                    f->Controller().m_Values->m_FloatValues[names.Parameter("go").m_Index] = 1.0f;
            direct.Evaluate(1.0f / 30.0f, false);
            slots.Evaluate(1.0f / 30.0f, false);
            for (uint32_t v = 0; v < 3; ++v)
                ASSERT_EQ(slots.Values().m_FloatValues[v], direct.Values().m_FloatValues[v]) << "frame " << frame << " value " << v;
            ASSERT_EQ(slots.Workspace().m_ClipRecordCount, direct.Workspace().m_ClipRecordCount) << frame;
        }
        EXPECT_EQ(1u, direct.Machine(1).m_CurrentStateIndex);
    }
}

TEST(LayerEvaluation, FloatLayoutsOfHandPickedLeaves)
{
    memory::ChainedAllocator clips(1 << 20);
    struct Case
    {
        const char* name;
        int32_t slots[2];
        float weights[2];
        bool loopBlend;
    };
    const Case cases[] = {
        // The defaults make up the other 0.3.
        {"weights short of 1", {0, 1}, {0.3f, 0.4f}, false},
        // A leaf without a clip leaves one clip, within a millionth of full weight: it enters
        // as it is, not scaled.
        {"one clip left near full weight", {7, 1}, {0.0000004f, 0.9999996f}, false},
        // A loop blend needs the clip's own values: the layer goes through clip slots.
        {"a loop blend", {0, 1}, {0.5f, 0.5f}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<ClipMuscleConstant*> played = {StreamedFloatClip(0, clips, false), StreamedFloatClip(1, clips, true),
                                                         StreamedFloatClip(2, clips, false), StreamedFloatClip(3, clips, false)};
        played[1]->m_LoopBlend = c.loopBlend;
        std::vector<BoundValue> floats = {{kFloatType, -1.0f}, {kFloatType, 2.0f}, {kFloatType, 5.0f}};
        std::vector<BoundValue> withInteger = floats;
        withInteger.push_back({kInt32Type, 0.0f});
        AnimatorFixture direct(MixedLayersController(), nullptr, floats, played);
        AnimatorFixture slots(MixedLayersController(), nullptr, withInteger, played);
        bool done[2] = {false, false};
        int k = 0;
        for (AnimatorFixture* f : {&direct, &slots})
        {
            for (uint32_t v = 0; v < 3; ++v)
            {
                f->set->m_Clips[0].m_FloatIndex[v] = int32_t(v);
                f->set->m_Clips[1].m_FloatIndex[v] = v == 1 ? -1 : int32_t(v);
            }
            MotionSetOutput& set = f->MachineOutput().m_CurrentMotionSets[0];
            set.m_LeafCount = 2;
            for (uint32_t i = 0; i < 2; ++i)
            {
                set.m_ClipSlots[i] = c.slots[i];
                set.m_Weights[i] = c.weights[i];
                set.m_Reverse[i] = set.m_Mirror[i] = false;
                set.m_CycleOffsets[i] = 0.0f;
            }
            f->MachineOutput().m_NextMotionSets[0].m_LeafCount = 0;
            f->MachineOutput().m_CurrentTime = f->MachineOutput().m_CurrentPreviousTime = 0.4f;
            f->Workspace().m_ClipRecordCount = 0;
            EvaluateLayer(f->binding, *f->input, 0, *f->memory, *f->workspace, &f->Values(), *f->setMemory, done[k++]);
        }
        EXPECT_EQ(slots.Workspace().m_ClipRecordCount, direct.Workspace().m_ClipRecordCount);
        for (uint32_t v = 0; v < 3; ++v)
        {
            const ValueArray& expected = done[1] ? slots.Values() : *slots.Workspace().m_LayerValues;
            const ValueArray& got = done[0] ? direct.Values() : *direct.Workspace().m_LayerValues;
            EXPECT_EQ(expected.m_FloatValues[v], got.m_FloatValues[v]) << v;
            EXPECT_EQ(slots.Workspace().m_LayerWrittenMask->m_FloatValues[v], direct.Workspace().m_LayerWrittenMask->m_FloatValues[v]) << v;
        }
    }
}

namespace
{
// Twelve dense curves over a second at 30 frames a second, curve k a ramp of its own slope.
ClipMuscleConstant* RampDenseClip(memory::Allocator& allocator)
{
    std::vector<clipwriter::ScalarCurve> curves(12);
    for (uint32_t k = 0; k < 12; ++k)
        for (int key = 0; key <= 3; ++key)
        {
            const float t = float(key) / 3.0f;
            curves[k].AddKey(Keyframe(t, float(k) + (1.0f + float(k)) * t * t));
        }
    std::vector<const clipwriter::ScalarCurve*> dense;
    for (const clipwriter::ScalarCurve& curve : curves)
        dense.push_back(&curve);
    clipwriter::MuscleClipLayout layout;
    clipwriter::SetClipCurves(layout, {}, dense, {}, 30.0f);
    return clipwriter::BuildMuscleClip(layout, allocator);
}
} // namespace

// A dense clip bound as it is sampled gives what sampling the clip output and binding it gives,
// bit for bit, also past either end, with an output too small for the clip and with maps that
// run past it; other clips, and samples short of a frame, are left to the two steps.
TEST(LayerEvaluation, DenseClipsBindAsTheySampleAsSamplingThenBindingDoes)
{
    memory::ChainedAllocator allocator(1 << 16);
    ClipMuscleConstant* clip = RampDenseClip(allocator);
    ValueArrayLayout layout;
    layout.positionCount = 1;
    layout.quaternionCount = 1;
    layout.scaleCount = 1;
    layout.floatCount = 3;
    ValueArray* defaults = CreateValueArray(layout, allocator);
    for (uint32_t i = 0; i < 3; ++i)
        defaults->m_FloatValues[i] = -1.0f - float(i);
    defaults->m_ScaleValues[0] = {7, 7, 7, 0};
    ValueArray* expected = CreateValueArray(layout, allocator);
    ValueArray* bound = CreateValueArray(layout, allocator);
    ValueArrayMask* expectedMask = CreateValueArrayMask(layout, allocator);
    ValueArrayMask* boundMask = CreateValueArrayMask(layout, allocator);
    int32_t positions[1] = {0}, quaternions[1] = {3}, scales[1] = {9}, floats[3] = {11, 7, -1};
    AnimationSetClip entry;
    entry.m_PositionIndex = positions;
    entry.m_QuaternionIndex = quaternions;
    entry.m_ScaleIndex = scales;
    entry.m_FloatIndex = floats;
    ClipMemory* memory = CreateClipMemory(*clip->m_Clip, 12, allocator);
    ClipOutput* output = CreateClipOutput(12, allocator);
    const auto same = [](const ValueArray& a, const ValueArray& b) {
        return std::memcmp(a.m_PositionValues.Get(), b.m_PositionValues.Get(), sizeof(float4)) == 0 &&
               std::memcmp(a.m_QuaternionValues.Get(), b.m_QuaternionValues.Get(), sizeof(float4)) == 0 &&
               std::memcmp(a.m_ScaleValues.Get(), b.m_ScaleValues.Get(), sizeof(float4)) == 0 &&
               std::memcmp(a.m_FloatValues.Get(), b.m_FloatValues.Get(), 3 * sizeof(float)) == 0;
    };
    const auto sameMask = [](const ValueArrayMask& a, const ValueArrayMask& b) {
        return a.m_PositionValues[0] == b.m_PositionValues[0] && a.m_QuaternionValues[0] == b.m_QuaternionValues[0] &&
               a.m_ScaleValues[0] == b.m_ScaleValues[0] && std::memcmp(a.m_FloatValues.Get(), b.m_FloatValues.Get(), 3) == 0;
    };
    // room 8: the scale (curves 9 to 11) and the float on curve 11 fall outside the output.
    for (const uint32_t room : {12u, 8u})
        for (const float time : {-0.5f, 0.0f, 0.37f, 0.999f, 1.0f, 3.0f})
        {
            output->m_Count = room;
            SampleClip(*clip->m_Clip, time, *memory, *output);
            BindClipValues(*defaults, output->m_Values, std::min(GetClipCurveCount(*clip), room), entry, -1, *expected, *expectedMask);
            ASSERT_TRUE(BindDenseClipValues(*clip->m_Clip, time, room, *defaults, entry, -1, *bound, *boundMask)) << time;
            EXPECT_TRUE(same(*expected, *bound)) << room << " " << time;
            EXPECT_TRUE(sameMask(*expectedMask, *boundMask)) << room << " " << time;
        }
    // The last case kept the default scale and bound the float inside the output only.
    EXPECT_EQ(7.0f, bound->m_ScaleValues[0].x);
    EXPECT_EQ(0, boundMask->m_ScaleValues[0]);
    EXPECT_EQ(-1.0f, bound->m_FloatValues[0]);
    EXPECT_NE(0, boundMask->m_FloatValues[1]);

    ClipMuscleConstant* streamed = StreamedFloatClip(0, allocator, true);
    EXPECT_FALSE(BindDenseClipValues(*streamed->m_Clip, 0.5f, 3, *defaults, entry, -1, *bound, *boundMask));
    // Damaged samples: the last frame missing.
    DenseClip& dense = clip->m_Clip->m_DenseClip;
    dense.m_SampleArraySize -= dense.m_CurveCount;
    EXPECT_FALSE(BindDenseClipValues(*clip->m_Clip, 1.0f, 12, *defaults, entry, -1, *bound, *boundMask));
    EXPECT_TRUE(BindDenseClipValues(*clip->m_Clip, 0.0f, 12, *defaults, entry, -1, *bound, *boundMask));
}

namespace
{
// A position, a rotation and a float played by dense clips, and a float no clip animates.
// "Run" plays slot 0 and turns to "Turn" (slot 1) over a quarter second once "go" passes 0.5;
// "Turn" goes back at its exit time. "drive" follows the animated float.
struct ShortFrameRig
{
    AnimatorFixture f;
    // masked: the layer's mask leaves the animated float out.
    ShortFrameRig(const std::vector<ClipMuscleConstant*>& clips, bool masked)
        : f(Description(), nullptr, {{kPositionType, 0.0f}, {kQuaternionType, 0.0f}, {kFloatType, 3.0f}, {kFloatType, -2.0f}}, clips)
    {
        if (masked)
        {
            ValueArrayMask* mask = CreateValueArrayMask(*f.bound, f.allocator);
            SetValueArrayMask(*mask, 1);
            mask->m_FloatValues[0] = 0;
            f.set->m_LayerMasks[0] = mask;
        }
        for (uint32_t slot = 0; slot < 2; ++slot)
        {
            AnimationSetClip& entry = f.set->m_Clips[slot];
            entry.m_PositionIndex[0] = 0;
            entry.m_QuaternionIndex[0] = 3;
            entry.m_FloatIndex[0] = 7;
        }
        // Parameters in order: "go", "drive"; bound values: the position, rotation, two floats.
        parameterMap[1] = 2;
        f.set->m_ParameterIndexMap = parameterMap;
    }
    static animatorbuilder::Controller Description()
    {
        animatorbuilder::Transition turn;
        turn.destination = 1;
        turn.duration = 0.25f;
        turn.conditions = {{kConditionGreater, "go", 0.5f, 0.0f}};
        animatorbuilder::Transition back;
        back.destination = 0;
        back.duration = 0.1f;
        back.conditions = {{kConditionExitTime, "", 0.0f, 0.9f}};
        return OneLayer({ClipState("Run", 1, {turn}), ClipState("Turn", 2, {back}, 1.5f)}, {{"go", kFloatType}, {"drive", kFloatType}});
    }
    int32_t parameterMap[2] = {-1, -1};
};

template<class T>
bool SameBytes(const T* a, const T* b, uint32_t n)
{
    return n == 0 || std::memcmp(a, b, sizeof(T) * n) == 0;
}
} // namespace

// The short frame of one state playing one clip gives what the general evaluation gives, bit
// for bit, over frames that leave the case (a transition a parameter starts, a request) and
// come back to it; clips it cannot take never run short, and samples lost under it end it.
TEST(ControllerEvaluation, ShortFramesMatchTheGeneralEvaluation)
{
    const auto keep = [](ClipMuscleConstant&) {};
    const auto lose = [](ClipMuscleConstant& clip) { clip.m_Clip->m_DenseClip.m_SampleArraySize = 0; };
    struct Case
    {
        const char* name;
        void (*tweak)(ClipMuscleConstant& clip);
        int shortFrames; // at least (0: none)
        bool masked = false;
        // From this frame on the clips' samples are gone (damaged while short frames run).
        int lostAt = -1;
    };
    const Case cases[] = {
        {"plain", keep, 80},
        {"masked layer", keep, 80, true},
        {"loop blend", [](ClipMuscleConstant& clip) { clip.m_LoopTime = clip.m_LoopBlend = true; }, 0},
        {"last frame missing",
         [](ClipMuscleConstant& clip) { clip.m_Clip->m_DenseClip.m_SampleArraySize -= clip.m_Clip->m_DenseClip.m_CurveCount; }, 0},
        {"samples lost while playing, masked", keep, 30, true, 85},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        memory::ChainedAllocator clips(1 << 20);
        const auto wave = [](float phase) { return [phase](float t) { return std::sin(phase + 6.0f * t); }; };
        std::vector<std::function<float(float)>> curves;
        for (int k = 0; k < 8; ++k)
            curves.push_back(wave(0.4f * float(k)));
        std::vector<std::function<float(float)>> other = curves;
        other[0] = other[7] = [](float t) { return 2.0f - t; };
        const std::vector<ClipMuscleConstant*> played = {FloatClip(curves, clips, true), FloatClip(other, clips, false)};
        for (ClipMuscleConstant* clip : played)
            c.tweak(*clip);
        ShortFrameRig general(played, c.masked), shortened(played, c.masked);

        int shortFrames = 0, leftAgain = 0;
        bool wasShort = false;
        for (int frame = 0; frame < 150; ++frame)
        {
            const float dt = frame == 30 ? 0.0f : frame == 31 ? 0.4f : 1.0f / 30.0f;
            if (frame == c.lostAt)
                for (ClipMuscleConstant* clip : played)
                    lose(*clip);
            for (ShortFrameRig* rig : {&general, &shortened})
            {
                AnimatorFixture& f = rig->f;
                if (frame == 40 || frame == 120)
                    f.Controller().m_Values->m_FloatValues[0] = 1.0f;
                if (frame == 45 || frame == 125)
                    f.Controller().m_Values->m_FloatValues[0] = 0.0f;
                if (frame == 100)
                {
                    // A request to play "Turn" from its middle, as a script's Play makes it.
                    f.Machine().m_ActiveGotoState = true;
                    f.input->m_GotoStateInfos[0] = {int32_t(ComputeCRC32("Turn")), 0.5f, 0.0f, 0.0f, 0.0f};
                }
            }
            general.f.EvaluateControllerStep(dt);
            shortened.f.input->m_DeltaTime = dt;
            const bool ranShort = EvaluateController(shortened.f.binding, *shortened.f.input, *shortened.f.output, *shortened.f.memory,
                                                     *shortened.f.workspace, *shortened.f.setMemory);
            // The frame the samples went missing ran short, took the general binding and ended the case.
            if (frame == c.lostAt)
            {
                EXPECT_TRUE(ranShort && !shortened.f.Workspace().m_SingleClip.m_Armed);
            }
            shortFrames += ranShort;
            leftAgain += wasShort && !ranShort;
            wasShort = ranShort;

            SCOPED_TRACE(frame);
            const ValueArray &a = general.f.Values(), &b = shortened.f.Values();
            ASSERT_TRUE(SameBytes(a.m_PositionValues.Get(), b.m_PositionValues.Get(), a.m_PositionCount));
            ASSERT_TRUE(SameBytes(a.m_QuaternionValues.Get(), b.m_QuaternionValues.Get(), a.m_QuaternionCount));
            ASSERT_TRUE(SameBytes(a.m_FloatValues.Get(), b.m_FloatValues.Get(), a.m_FloatCount));
            const ValueArray &pa = *general.f.Controller().m_Values, &pb = *shortened.f.Controller().m_Values;
            ASSERT_TRUE(SameBytes(pa.m_FloatValues.Get(), pb.m_FloatValues.Get(), pa.m_FloatCount));
            const StateMachineMemory &ma = general.f.Machine(), &mb = shortened.f.Machine();
            ASSERT_EQ(ma.m_CurrentStateIndex, mb.m_CurrentStateIndex);
            ASSERT_EQ(ma.m_NextStateIndex, mb.m_NextStateIndex);
            ASSERT_EQ(ma.m_InTransition, mb.m_InTransition);
            ASSERT_EQ(ma.m_ActiveGotoState, mb.m_ActiveGotoState);
            ASSERT_EQ(ma.m_TransitionId, mb.m_TransitionId);
            ASSERT_TRUE(SameBytes(&ma.m_CurrentStatePreviousTime, &mb.m_CurrentStatePreviousTime, 8));
            const StateMachineOutput &oa = general.f.MachineOutput(), &ob = shortened.f.MachineOutput();
            ASSERT_TRUE(SameBytes(&oa.m_BlendFactor, &ob.m_BlendFactor, 1));
            ASSERT_TRUE(SameBytes(&oa.m_CurrentTime, &ob.m_CurrentTime, 1));
            ASSERT_TRUE(SameBytes(&oa.m_CurrentPreviousTime, &ob.m_CurrentPreviousTime, 1));
            ASSERT_TRUE(SameBytes(&oa.m_NextTime, &ob.m_NextTime, 1));
            const ControllerWorkspace &wa = general.f.Workspace(), &wb = shortened.f.Workspace();
            ASSERT_EQ(wa.m_ClipRecordCount, wb.m_ClipRecordCount);
            for (uint32_t r = 0; r < wa.m_ClipRecordCount; ++r)
            {
                const ClipRecord &ra = wa.m_ClipRecords[r], &rb = wb.m_ClipRecords[r];
                ASSERT_EQ(ra.m_Clip, rb.m_Clip);
                ASSERT_EQ(ra.m_Reverse, rb.m_Reverse);
                ASSERT_TRUE(SameBytes(&ra.m_Weight, &rb.m_Weight, 3));
            }
        }
        // Both transitions, the exit-time ones back and the request left the short frames, and
        // the frames in one state took them again.
        if (c.shortFrames == 0)
        {
            EXPECT_EQ(0, shortFrames);
        }
        EXPECT_GE(shortFrames, c.shortFrames);
        if (c.lostAt < 0 && c.shortFrames != 0)
        {
            EXPECT_GE(leftAgain, 3);
        }
        EXPECT_EQ(0u, shortened.f.Machine().m_CurrentStateIndex);
    }
}
