/*
 * Pins the weights that blend trees give their child clips and the leaf counts behind the buffer
 * sizes. The weight tests build a tree with Blend1d or Blend2d, and Weights runs it inside a
 * one-layer controller, then puts the weighted leaves back in child order for ExpectWeights. The
 * later tests call EvaluateBlendTree directly, which lets them choose the parameter type, the clip
 * table and the output size; there the workspace and output must be created before the call.
 */
#include <gtest/gtest.h>
#include <numeric>
#include "tests/Runtime/Animator/AnimatorControllerSupport.h"

using namespace stridex;
using namespace stridex::animation;
using animatorbuilder::Motion;

namespace
{
// Child i gets clip id i + 1 and stands at thresholds[i], so {0, 1, 2} gives clips 1, 2 and 3. The
// callers here pass ascending values, with equal neighbours allowed.
Motion Blend1d(std::vector<float> thresholds)
{
    Motion motion;
    motion.parameter = "x";
    motion.thresholds = thresholds;
    for (size_t i = 0; i < thresholds.size(); ++i)
        motion.children.push_back(Motion::Clip(uint32_t(i + 1)));
    return motion;
}

// Child i gets clip id i + 1 and stands at positions[i]; type selects the 2D weighting, and the 1D
// thresholds stay unset.
Motion Blend2d(uint32_t type, std::vector<std::pair<float, float>> positions)
{
    Motion motion;
    motion.blendType = type;
    motion.parameter = "x";
    motion.parameterY = "y";
    motion.positions = positions;
    for (size_t i = 0; i < positions.size(); ++i)
        motion.children.push_back(Motion::Clip(uint32_t(i + 1)));
    return motion;
}

// The weight of each child clip (1..n) after one evaluation at (x, y).
std::vector<float> Weights(const Motion& tree, float x, float y, bool withY = true)
{
    animatorbuilder::State state;
    state.name = "Blend";
    state.motions = {tree};
    std::vector<animatorbuilder::Parameter> parameters = {{"x", kFloatType}};
    // Leaving y out of the declaration differs from a y of 0: the tree then has no second
    // parameter to read.
    if (withY)
        parameters.push_back({"y", kFloatType});
    ControllerRun run(OneLayer({state}, parameters));
    run.SetFloat("x", x);
    if (withY)
        run.SetFloat("y", y);
    // A step of zero length evaluates the controller at the new parameters without advancing time.
    run.Step(0.0f);
    // Zero-filled and sized by the children, so a child that the output does not list reads as
    // weight 0.
    std::vector<float> weights(tree.children.size(), 0.0f);
    // Leaves arrive in the output's own order, and the slot leads back to the child. Slots count
    // from 0 where the clip ids count from 1, so clip 3 lands in weights[2].
    const MotionSetOutput& set = run.Output().m_CurrentMotionSets[0];
    for (uint32_t i = 0; i < set.m_LeafCount; ++i)
        weights[size_t(set.m_ClipSlots[i])] = set.m_Weights[i];
    return weights;
}

void ExpectWeights(const std::vector<float>& expected, const std::vector<float>& actual, const char* what)
{
    // A fatal assertion returns from this helper, which keeps the loop from indexing past the
    // shorter vector; the calling test itself carries on.
    ASSERT_EQ(expected.size(), actual.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(expected[i], actual[i], 1e-5f) << what << " child " << i;
}
} // namespace

TEST(BlendTree, OneDimensionalWeights)
{
    const Motion tree = Blend1d({0.0f, 1.0f, 2.0f});
    // Inputs outside the thresholds clamp to the end child: -5 acts as 0, and 9 acts as 2.
    ExpectWeights({1, 0, 0}, Weights(tree, -5.0f, 0), "below");
    ExpectWeights({0, 0, 1}, Weights(tree, 9.0f, 0), "above");
    ExpectWeights({0, 1, 0}, Weights(tree, 1.0f, 0), "on a threshold");
    // 1.75 lies between 1 and 2, so the second child gets (2 - 1.75) / (2 - 1) = 0.25 and the
    // third the remaining 0.75.
    ExpectWeights({0, 0.25f, 0.75f}, Weights(tree, 1.75f, 0), "between");
    // Equal neighbours: the last child of the run takes the input; weights sum to 1.
    ExpectWeights({0, 0, 1, 0}, Weights(Blend1d({0.0f, 1.0f, 1.0f, 2.0f}), 1.0f, 0), "equal thresholds");
    // Halfway from 0 to 1 only the first child of the equal run shares the weight; its twin at 1
    // stays at 0.
    ExpectWeights({0.5f, 0.5f, 0, 0}, Weights(Blend1d({0.0f, 1.0f, 1.0f, 2.0f}), 0.5f, 0), "before the run");
}

TEST(BlendTree, DirectionalAndFreeformWeights)
{
    const std::vector<std::pair<float, float>> ring = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
    // With no child at the origin, the centre input is shared evenly: 1 / 4 each.
    ExpectWeights({0.25f, 0.25f, 0.25f, 0.25f}, Weights(Blend2d(kBlendSimpleDirectional2D, ring), 0, 0), "centre without a centre child");
    ExpectWeights({0, 0, 0}, Weights(Blend2d(kBlendSimpleDirectional2D, {{0, 0}, {0, 0}, {1, 0}}), 1, 0), "two centres");
    // Outside the ring the weights are scaled back to a sum of 1: (2, 2) gives 2 / (2 + 2) = 0.5
    // to each of the two neighbours.
    ExpectWeights({0.5f, 0.5f, 0, 0}, Weights(Blend2d(kBlendSimpleDirectional2D, ring), 2, 2), "beyond the ring");
    // Opposite directions (det 0): the missing-neighbour case, spread over all children.
    const std::vector<float> opposite = Weights(Blend2d(kBlendSimpleDirectional2D, {{1, 0}, {-1, 0}}), 0.5f, 0.5f);
    ExpectWeights({0.5f, 0.5f}, opposite, "opposite directions");

    // Only the sum is pinned for this type, not the share of each child.
    const std::vector<float> freeform = Weights(Blend2d(kBlendFreeformDirectional2D, {{0, 0}, {0, 1}, {1, 0}}), 0.5f, 0.5f);
    EXPECT_NEAR(1.0f, std::accumulate(freeform.begin(), freeform.end(), 0.0f), 1e-5f);
    const std::vector<float> cartesian = Weights(Blend2d(kBlendFreeformCartesian2D, {{0, 0}, {1, 0}, {0, 1}}), 1, 0);
    ExpectWeights({0, 1, 0}, cartesian, "cartesian on a child");
    // All raw weights zero spreads evenly (here: three children on one spot).
    ExpectWeights({1.0f / 3, 1.0f / 3, 1.0f / 3}, Weights(Blend2d(kBlendFreeformCartesian2D, {{0, 0}, {0, 0}, {0, 0}}), 1, 1),
                  "cartesian zero sum");
    // A missing second parameter gives the children no weight: the tree reports duration 1.
    ExpectWeights({0, 0, 0, 0}, Weights(Blend2d(kBlendSimpleDirectional2D, ring), 1, 0, false), "missing y");
}

TEST(BlendTree, MaxBlendedLeafCountAndClipSlots)
{
    memory::ChainedAllocator allocator(4096);
    struct Case
    {
        Motion tree;
        uint32_t leaves;
    };
    // A 1D tree blends at most two neighbours however many children it has, while the directional
    // tree can weigh its three children at once.
    const Case cases[] = {{Blend1d({0, 1, 2}), 2}, {Blend2d(kBlendSimpleDirectional2D, {{0, 1}, {1, 0}, {0, -1}}), 3}, {Motion::Clip(1), 1}};
    for (const Case& c : cases)
    {
        animatorbuilder::State state;
        state.name = "S";
        state.motions = {c.tree};
        ControllerConstant* constant = animatorbuilder::BuildController(OneLayer({state}), allocator);
        const StateConstant& built = *constant->m_StateMachineArray[0]->m_StateConstantArray[0];
        EXPECT_EQ(c.leaves, MaxBlendedLeafCount(*built.m_BlendTreeConstantArray[0]));
        EXPECT_EQ(2 * c.leaves, ComputeClipSlotsPerLayer(*constant));
    }
    BlendTreeConstant empty;
    EXPECT_EQ(0u, MaxBlendedLeafCount(empty));

    // No weighted leaf: duration 1 and an empty list; a leaf past the clip table weighs with
    // duration 0.
    BlendTreeOutput* output = CreateBlendTreeOutput(2, allocator);
    BlendTreeWorkspace* workspace = CreateBlendTreeWorkspace(0, allocator);
    BlendTreeInput input;
    EvaluateBlendTree(empty, input, *output, *workspace, nullptr, 0);
    EXPECT_EQ(1.0f, output->m_TotalDuration);
    // A clip id of -1 marks a leaf entry that is not in use.
    EXPECT_EQ(-1, output->m_Leaves[0].m_ClipID);
    animatorbuilder::State one;
    one.name = "One";
    one.motions = {Motion::Clip(7)};
    ControllerConstant* single = animatorbuilder::BuildController(OneLayer({one}), allocator);
    BlendTreeWorkspace* sized = CreateBlendTreeWorkspace(1, allocator);
    // Clip 7 lies outside a table of 5 entries. The table pointer is null, so the id has to be
    // checked against the count before any duration is read.
    EvaluateBlendTree(*single->m_StateMachineArray[0]->m_StateConstantArray[0]->m_BlendTreeConstantArray[0], input, *output, *sized,
                      nullptr, 5);
    EXPECT_EQ(7, output->m_Leaves[0].m_ClipID);
    EXPECT_EQ(1.0f, output->m_Leaves[0].m_Weight);
    EXPECT_EQ(0.0f, output->m_TotalDuration);
}

TEST(BlendTree, BlendParametersOfAnotherTypeAndSmallOutputs)
{
    memory::ChainedAllocator allocator(4096);
    animatorbuilder::State state;
    state.name = "Blend";
    state.motions = {Blend1d({0.0f, 1.0f})};
    // "x" declared an int: read as missing, so no child gets weight.
    ControllerConstant* constant = animatorbuilder::BuildController(OneLayer({state}, {{"x", kInt32Type, 0.0f, 1}}), allocator);
    ValueArray* values = CreateValueArray(*constant->m_Values, allocator);
    // The evaluation reads the parameters from this array, so the defaults have to be copied in
    // first. Read as a number, the default of 1 would give clip 2 full weight.
    CopyValueArray(*constant->m_DefaultValues, *values);
    const BlendTreeConstant& tree = *constant->m_StateMachineArray[0]->m_StateConstantArray[0]->m_BlendTreeConstantArray[0];
    BlendTreeInput input{constant->m_Values.Get(), values};
    BlendTreeWorkspace* workspace = CreateBlendTreeWorkspace(tree.m_NodeCount, allocator);
    BlendTreeOutput* output = CreateBlendTreeOutput(2, allocator);
    EvaluateBlendTree(tree, input, *output, *workspace, nullptr, 0);
    EXPECT_EQ(-1, output->m_Leaves[0].m_ClipID);
    EXPECT_EQ(1.0f, output->m_TotalDuration);

    // Two weighted leaves into an output of one: the first is kept, nothing written past it.
    ControllerConstant* floats = animatorbuilder::BuildController(OneLayer({state}, {{"x", kFloatType, 0.5f}}), allocator);
    ValueArray* floatValues = CreateValueArray(*floats->m_Values, allocator);
    CopyValueArray(*floats->m_DefaultValues, *floatValues);
    BlendTreeInput floatInput{floats->m_Values.Get(), floatValues};
    // At x = 0.5 both clips weigh 0.5. The kept leaf stays at 0.5, so dropping the other does not
    // scale it up to 1.
    BlendTreeOutput* one = CreateBlendTreeOutput(1, allocator);
    EvaluateBlendTree(*floats->m_StateMachineArray[0]->m_StateConstantArray[0]->m_BlendTreeConstantArray[0], floatInput, *one, *workspace,
                      nullptr, 0);
    EXPECT_EQ(1, one->m_Leaves[0].m_ClipID);
    EXPECT_EQ(0.5f, one->m_Leaves[0].m_Weight);
}
