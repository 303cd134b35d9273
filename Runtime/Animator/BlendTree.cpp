/*
 * Turns animator parameter values into a weight for each leaf clip of a blend tree, plus the
 * weighted duration of the blend. EvaluateBlendTree clears the output and walks the nodes in index
 * order, multiplying each node's weight into the child weights that its blend scheme gives. That
 * walk needs parents to come before their children. The workspace holds scratch arrays overwritten
 * at each node, so one workspace must not serve two evaluations at once. MaxBlendedLeafCount works
 * out from the tree alone how many leaves may carry weight together.
 */
#include "Runtime/Animator/BlendTree.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Animator/AnimationSet.h"
#include "Runtime/Animator/RecordAllocation.h"

namespace stridex
{
namespace animation
{
namespace
{
constexpr float kPi = 3.14159265358979323846f;

void ZeroWeights(float* weights, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        weights[i] = 0.0f;
}

// Linear blend between the two children around the input; thresholds must ascend. With thresholds
// 0, 1, 3 and input 1.5, child 0 gets 0, child 1 gets (1.5 - 3) / (1 - 3) = 0.75 and child 2 gets
// (1.5 - 1) / (3 - 1) = 0.25.
void Compute1dWeights(const Blend1dDataConstant& data, float* weights, float x)
{
    const uint32_t n = data.m_ChildCount;
    const float* t = data.m_ChildThresholdArray.Get();
    if (n == 0)
        return;
    // An input outside the range is held at the nearest end, so the end child takes full weight
    // instead of the blend extrapolating.
    x = std::min(std::max(x, t[0]), t[n - 1]);
    for (uint32_t i = 0; i < n; ++i)
    {
        // The threshold on the other side of the input, where this child's weight reaches zero.
        float b;
        if (t[i] <= x)
        {
            if (i == n - 1)
            {
                weights[i] = 1.0f;
                continue;
            }
            // The next child is also below the input, so this one is not next to it.
            if (t[i + 1] < x)
            {
                weights[i] = 0.0f;
                continue;
            }
            b = t[i + 1];
        }
        else
        {
            if (i == 0)
            {
                weights[i] = 1.0f;
                continue;
            }
            if (t[i - 1] > x)
            {
                weights[i] = 0.0f;
                continue;
            }
            b = t[i - 1];
        }
        // A zero-length interval gives no weight: of a run of equal thresholds only the
        // last child (whose next interval is not empty) takes the input.
        const float span = t[i] - b;
        weights[i] = span != 0.0f ? (x - b) / span : 0.0f;
    }
}

// Blends the nearest child on each side of the input direction with a child at the origin. With
// children at (0,0), (1,0) and (0,1) and input (0.25, 0.5), the weights are 0.25 for the centre,
// 0.25 and 0.5.
void ComputeSimpleDirectional(const Blend2dDataConstant& data, float* weights, float x, float y)
{
    const uint32_t n = data.m_ChildPositionCount;
    const float2* p = data.m_ChildPositionArray.Get();
    ZeroWeights(weights, n);
    if (n == 0)
        return;
    if (n == 1)
    {
        weights[0] = 1.0f;
        return;
    }
    // A zero input has no direction to compare: a child at the origin takes everything, otherwise
    // the children share evenly, 0.25 each for four.
    if (x == 0.0f && y == 0.0f)
    {
        for (uint32_t i = 0; i < n; ++i)
            if (p[i].x == 0.0f && p[i].y == 0.0f)
            {
                weights[i] = 1.0f;
                return;
            }
        for (uint32_t i = 0; i < n; ++i)
            weights[i] = 1.0f / float(n);
        return;
    }
    int32_t centre = -1, a = -1, b = -1;
    float bestA = -100000.0f, bestB = -100000.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        if (p[i].x == 0.0f && p[i].y == 0.0f)
        {
            // With two children at the origin the centre is ambiguous, and the node gives no
            // weight at all.
            if (centre != -1)
            {
                ZeroWeights(weights, n);
                return;
            }
            centre = int32_t(i);
            continue;
        }
        const float length = std::sqrt(p[i].x * p[i].x + p[i].y * p[i].y);
        // Unit direction of the child, so the dot product ranks children by angle and not by their
        // distance from the origin.
        const float u = p[i].x / length, v = p[i].y / length;
        const float dot = u * x + v * y;
        // The sign of the cross product tells on which side of the child the input lies. Positive
        // means counter-clockwise from the child, and such children compete for a, the others for
        // b.
        const float side = u * y - v * x;
        if (side > 0.0f)
        {
            if (dot > bestA)
            {
                bestA = dot;
                a = int32_t(i);
            }
        }
        else if (dot > bestB)
        {
            bestB = dot;
            b = int32_t(i);
        }
    }
    // Share of the centre. It stays 1 when a side has no child or the two directions are parallel.
    float wC = 1.0f;
    if (a != -1 && b != -1)
    {
        const float2 A = p[a], B = p[b];
        const float det = A.x * B.y - A.y * B.x;
        // Opposite directions have no plane between them: as if a neighbour were missing.
        if (det != 0.0f)
        {
            // Solves wA * A + wB * B = input for the two neighbours; det is not zero here, so the
            // solution is unique.
            float wA = (B.y * x - B.x * y) / det;
            float wB = (A.x * y - A.y * x) / det;
            wC = 1.0f - wA - wB;
            // The input lies beyond the line joining the two neighbours. For neighbours (1,0) and
            // (0,1) and input (1,1) both weights are 1 and the centre -1; scaling by the sum gives
            // 0.5, 0.5 and 0.
            if (wC < 0.0f)
            {
                const float sum = wA + wB;
                wA /= sum;
                wB /= sum;
                wC = 0.0f;
            }
            else if (wC > 1.0f)
            {
                // The neighbours' weights add up to less than zero, as when the input (-1,-1)
                // points away from (1,0) and (0,1); the centre then takes all of it.
                wA = wB = 0.0f;
                wC = 1.0f;
            }
            weights[a] = wA;
            weights[b] = wB;
        }
    }
    // Without a centre child its share is spread over all children, on top of what the neighbours
    // have. A share of 0.3 among three children adds 0.1 to each, so the total stays 1.
    if (centre != -1)
        weights[centre] = wC;
    else
        for (uint32_t i = 0; i < n; ++i)
            weights[i] += wC / float(n);
}

// Tells how much of child i is left when the input moves towards child j: the input's offset from
// i is projected on the pair vector, and the part covered is taken from 1. A pair vector (2, 0)
// with offset (0.5, 0) gives 1 - 1/4 = 0.75.
float PairWeightDirectional(const Blend2dDataConstant& data, const float2* work, uint32_t i, uint32_t j, uint32_t n, bool inputZero)
{
    // The pair arrays are n by n with i running fastest: for four children, i = 1 and j = 2 give
    // index 9.
    const uint32_t k = i + j * n;
    float a = data.m_ChildPairVectorArray[k].x;
    const float g = data.m_ChildPairVectorArray[k].y;
    float e = work[i].x;
    const float r = work[i].y * data.m_ChildPairAvgMagInvArray[k];
    const float2& pi = data.m_ChildPositionArray[i];
    const float2& pj = data.m_ChildPositionArray[j];
    // A child at the origin has no angle of its own, so the pair's angle is replaced by the one
    // measured between the input and the other child.
    if (pi.x == 0.0f && pi.y == 0.0f)
        a = work[j].x;
    else if (pj.x == 0.0f && pj.y == 0.0f)
        a = work[i].x;
    else if (a == 0.0f || inputZero)
        e = a;
    const float denominator = a * a + g * g;
    // A pair with no difference in angle or magnitude has nothing to project on and gives 0
    // instead of dividing by zero.
    return denominator != 0.0f ? 1.0f - (a * e + g * r) / denominator : 0.0f;
}

// Scales the weights to add up to 1, so 0.6 and 0.2 become 0.75 and 0.25. When nothing has weight,
// each child gets 1/n.
void NormaliseOrSpread(float* weights, uint32_t n)
{
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
        sum += weights[i];
    if (sum > 0.0f)
        for (uint32_t i = 0; i < n; ++i)
            weights[i] /= sum;
    else
        for (uint32_t i = 0; i < n; ++i)
            weights[i] = 1.0f / float(n);
}

// Works in two passes: first the angle and magnitude difference between the input and each child
// go into work, then each child is weighed against its neighbours. The passes can't be merged,
// because PairWeightDirectional also reads the neighbour's entry.
void ComputeFreeformDirectional(const Blend2dDataConstant& data, float2* work, float* weights, float x, float y)
{
    const uint32_t n = data.m_ChildPositionCount;
    if (n == 0)
        return;
    const float m = std::sqrt(x * x + y * y);
    const bool inputZero = x == 0.0f && y == 0.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        const float2& p = data.m_ChildPositionArray[i];
        // Stays 0 when the input or the child is at the origin, which also avoids dividing by a
        // zero length below.
        float angle = 0.0f;
        if (!inputZero && !(p.x == 0.0f && p.y == 0.0f))
        {
            const float pm = std::sqrt(p.x * p.x + p.y * p.y);
            // Rounding can push the cosine slightly past 1 or -1, where acos would return NaN.
            const float c = std::min(1.0f, std::max(-1.0f, (p.x * x + p.y * y) / (m * pm)));
            // acos gives 0 to pi without a side; the cross product then makes the angle negative
            // when the input lies clockwise from the child.
            angle = std::acos(c);
            if (p.x * y - p.y * x < 0.0f)
                angle = -angle;
        }
        work[i] = {angle, m - data.m_ChildMagnitudeArray[i]};
    }
    for (uint32_t i = 0; i < n; ++i)
    {
        // The starting weight falls with the angle to the input: 1 in the same direction, 0.5 at a
        // right angle, 0 when opposite.
        float w = 1.0f - std::fabs(work[i].x) / kPi;
        const MotionNeighborList& list = data.m_ChildNeighborListArray[i];
        for (uint32_t k = 0; k < list.m_Count; ++k)
        {
            const float h = PairWeightDirectional(data, work, i, list.m_NeighborArray[k], n, inputZero);
            // One neighbour that takes over completely rules this child out, so the rest of the
            // list is not tested.
            if (h <= 0.0f)
            {
                w = 0.0f;
                break;
            }
            // The most restrictive neighbour decides; the weights need not add up to 1 until they
            // are normalised.
            w = std::min(w, h);
        }
        weights[i] = w;
    }
    NormaliseOrSpread(weights, n);
}

// Like the directional scheme, but with plain offsets in the plane and no angles, so the direction
// from the origin plays no part.
void ComputeFreeformCartesian(const Blend2dDataConstant& data, float2* work, float* weights, float x, float y)
{
    const uint32_t n = data.m_ChildPositionCount;
    if (n == 0)
        return;
    for (uint32_t i = 0; i < n; ++i)
        work[i] = {x - data.m_ChildPositionArray[i].x, y - data.m_ChildPositionArray[i].y};
    for (uint32_t i = 0; i < n; ++i)
    {
        float w = 1.0f;
        const MotionNeighborList& list = data.m_ChildNeighborListArray[i];
        for (uint32_t k = 0; k < list.m_Count; ++k)
        {
            const uint32_t j = list.m_NeighborArray[k];
            // A child paired with itself has no direction to project on, so its own index is
            // passed over.
            if (j == i)
                continue;
            const uint32_t pair = i + j * n;
            const float2& v = data.m_ChildPairVectorArray[pair];
            // With a pair vector (2, 0) and a factor of 0.25, an input 1 unit along x from the
            // child gives 1 - 0.25 * 2 = 0.5.
            const float h = 1.0f - data.m_ChildPairAvgMagInvArray[pair] * (work[i].x * v.x + work[i].y * v.y);
            if (h < 0.0f)
            {
                w = 0.0f;
                break;
            }
            w = std::min(w, h);
        }
        weights[i] = w;
    }
    // All zero spreads evenly, as the directional scheme does.
    NormaliseOrSpread(weights, n);
}

// The float value of a parameter, when it is one: a parameter of another type counts as
// missing.
bool ReadFloatParameter(const BlendTreeInput& input, uint32_t id, float& value)
{
    const int32_t index = FindValueIndex(input.m_ValuesConstant, id);
    if (index < 0 || input.m_Values == nullptr)
        return false;
    const ValueConstant& constant = input.m_ValuesConstant->m_ValueArray[index];
    // The index counts within the float values alone, so the type must be checked before it is
    // used on that array.
    if (constant.m_Type != kFloatType || constant.m_Index >= input.m_Values->m_FloatCount)
        return false;
    value = input.m_Values->m_FloatValues[constant.m_Index];
    return true;
}

// Stop minus start, so the result may be negative; a slot without a clip gives 0.
float ClipDuration(const AnimationSet* clipTable, uint32_t slot)
{
    if (clipTable == nullptr || slot >= clipTable->m_ClipCount || clipTable->m_Clips[slot].m_Clip == nullptr)
        return 0.0f;
    const ClipMuscleConstant& clip = *clipTable->m_Clips[slot].m_Clip;
    return clip.m_StopTime - clip.m_StartTime;
}

// Carries weight from the root to the leaves in one pass over the node array and returns how many
// leaves were written. A node's weight must be final before the loop reaches it.
uint32_t RunNodePass(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output, BlendTreeWorkspace& workspace,
                     const AnimationSet* clipTable, uint32_t firstClipSlot)
{
    // Nodes that don't fit the workspace are left out, which keeps the writes to nodeWeights in
    // range.
    const uint32_t nodes = std::min(tree.m_NodeCount, workspace.m_Size);
    float* nodeWeights = workspace.m_NodeWeights;
    if (nodes == 0)
        return 0;
    // The root takes everything; a node no parent reaches, nothing. (A few nodes: no call.)
    for (uint32_t i = 0; i < nodes; ++i)
        nodeWeights[i] = i == 0 ? 1.0f : 0.0f;
    // Two separate counters: leaf numbers each leaf passed, weighted or not, because it picks the
    // clip slot, while weighted numbers the records written. With firstClipSlot 5 the third leaf
    // uses slot 7 even if the first two had no weight.
    uint32_t leaf = 0, weighted = 0;
    for (uint32_t i = 0; i < nodes; ++i)
    {
        const BlendTreeNodeConstant& node = *tree.m_NodeArray[i];
        if (node.IsLeaf())
        {
            // A leaf that finds the output full is dropped, and its duration is not added to the
            // total.
            if (nodeWeights[i] > 0.0f && weighted < output.m_Capacity)
            {
                const float duration = ClipDuration(clipTable, firstClipSlot + leaf) * node.m_Duration;
                BlendTreeLeafOutput& out = output.m_Leaves[weighted++];
                out.m_Weight = nodeWeights[i];
                out.m_ClipID = int32_t(node.m_ClipID);
                // A negative product means playing backwards; the sign is kept in this flag and
                // the total uses the absolute length.
                out.m_Reverse = duration < 0.0f;
                out.m_Mirror = node.m_Mirror;
                out.m_CycleOffset = node.m_CycleOffset;
                // Each leaf counts by its weight: 0.25 of a 2 second clip and 0.75 of a 4 second
                // clip add up to 3.5 seconds.
                output.m_TotalDuration += std::fabs(duration) * nodeWeights[i];
            }
            ++leaf;
            continue;
        }
        const uint32_t children = std::min(node.m_ChildCount, workspace.m_Size);
        if (children == 0)
            continue;
        float x = 0.0f, y = 0.0f;
        const bool twoD = node.m_BlendType != kBlendSimple1D;
        // A parameter that can't be read gives the children no weight, so this branch of the tree
        // yields no leaves. The second parameter is needed for 2D blends alone.
        if (ReadFloatParameter(input, node.m_BlendEventID, x) && (!twoD || ReadFloatParameter(input, node.m_BlendEventYID, y)))
            ComputeNodeChildWeights(node, workspace, workspace.m_ChildWeights, x, y);
        else
            ZeroWeights(workspace.m_ChildWeights, children);
        for (uint32_t c = 0; c < children; ++c)
        {
            const uint32_t child = node.m_ChildIndices[c];
            // Weights multiply down the tree: 0.5 under a node that itself has 0.5 gives 0.25.
            // Child indices outside the visited nodes are ignored.
            if (child < nodes)
                nodeWeights[child] = workspace.m_ChildWeights[c] * nodeWeights[i];
        }
    }
    return weighted;
}

// Gives the largest number of leaves under a node that can have weight together, from the counts
// of its children, which must already be filled in.
uint32_t CountNode(const BlendTreeConstant& tree, const std::vector<uint32_t>& counts, uint32_t i)
{
    const BlendTreeNodeConstant& node = *tree.m_NodeArray[i];
    if (node.IsLeaf())
        return 1;
    uint32_t total = 0;
    if (node.m_BlendType == kBlendSimple1D)
    {
        for (uint32_t c = 0; c < node.m_ChildCount; ++c)
        {
            // A 1D blend weighs at most two neighbouring children, so the largest adjacent pair
            // counts. Child counts 1, 3, 2 give pairs 4 and 5, hence 5; the last child stands
            // alone, which covers a node with one child.
            uint32_t pair = counts[node.m_ChildIndices[c]];
            if (c + 1 < node.m_ChildCount)
                pair += counts[node.m_ChildIndices[c + 1]];
            total = std::max(total, pair);
        }
    }
    else
    {
        // A 2D blend can give weight to all its children at once, so their counts are added.
        for (uint32_t c = 0; c < node.m_ChildCount; ++c)
            total += counts[node.m_ChildIndices[c]];
    }
    return total;
}
} // namespace

BlendTreeInput* CreateBlendTreeInput(memory::Allocator& allocator)
{
    return memory::NewRecord<BlendTreeInput>(allocator, 8);
}

// Frees the record alone; the values and the constant it points to are left to their owner.
void DestroyBlendTreeInput(BlendTreeInput* input, memory::Allocator& allocator)
{
    if (input != nullptr)
        allocator.Deallocate(input);
}

BlendTreeOutput* CreateBlendTreeOutput(uint32_t capacity, memory::Allocator& allocator)
{
    BlendTreeOutput* output = memory::NewRecord<BlendTreeOutput>(allocator, 8);
    output->m_Leaves = memory::NewArray<BlendTreeLeafOutput>(allocator, capacity, 4);
    if (output->m_Leaves != nullptr)
    {
        std::memset(static_cast<void*>(output->m_Leaves), 0, sizeof(BlendTreeLeafOutput) * capacity);
        // Recorded only when there is an array behind it, since the evaluation loops up to this
        // number.
        output->m_Capacity = capacity;
    }
    return output;
}

void DestroyBlendTreeOutput(BlendTreeOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    // The array goes first, because its address is held in the record freed below.
    if (output->m_Leaves != nullptr)
        allocator.Deallocate(output->m_Leaves);
    allocator.Deallocate(output);
}

// One size serves for both nodes and children, so it should cover the node count of the tree and
// the largest child count of a node.
BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t size, memory::Allocator& allocator)
{
    BlendTreeWorkspace* workspace = memory::NewRecord<BlendTreeWorkspace>(allocator, 8);
    workspace->m_NodeWeights = memory::NewArray<float>(allocator, size, 4);
    workspace->m_ChildWeights = memory::NewArray<float>(allocator, size, 4);
    workspace->m_ClosestChildren = memory::NewArray<uint32_t>(allocator, size, 4);
    workspace->m_WorkPairs = memory::NewArray<float2>(allocator, size, 4);
    const bool complete = workspace->m_NodeWeights != nullptr && workspace->m_ChildWeights != nullptr &&
                          workspace->m_ClosestChildren != nullptr && workspace->m_WorkPairs != nullptr;
    // If one array is missing the size becomes 0, and RunNodePass then visits no nodes. The arrays
    // that were obtained stay in the record for DestroyBlendTreeWorkspace.
    workspace->m_Size = complete ? size : 0;
    return workspace;
}

void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    // Each array is tested on its own, as a partly built workspace may hold some and lack others.
    for (void* array : {static_cast<void*>(workspace->m_NodeWeights), static_cast<void*>(workspace->m_ChildWeights),
                        static_cast<void*>(workspace->m_ClosestChildren), static_cast<void*>(workspace->m_WorkPairs)})
        if (array != nullptr)
            allocator.Deallocate(array);
    allocator.Deallocate(workspace);
}

BlendTreeNodeConstant* CreateBlendTreeNodeConstant(memory::Allocator& allocator, size_t alignment)
{
    return memory::NewRecord<BlendTreeNodeConstant>(allocator, alignment);
}

// Picks the scheme by blend type and writes into childWeights, which needs room for n values. The
// 1D scheme ignores y, and the freeform schemes also overwrite m_WorkPairs.
void ComputeNodeChildWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* childWeights, float x, float y)
{
    const uint32_t n = std::min(node.m_ChildCount, workspace.m_Size);
    // Each scheme writes every one of the n weights; the children of a node it cannot blend get
    // nothing.
    switch (node.m_BlendType)
    {
    case kBlendSimple1D:
        // The data must describe exactly n children. A node with 6 children in a workspace of 4
        // has n = 4, doesn't match, and gets zero weights instead of a partial blend.
        if (!node.m_Blend1dData.IsNull() && node.m_Blend1dData->m_ChildCount == n)
            return Compute1dWeights(*node.m_Blend1dData, childWeights, x);
        break;
    case kBlendSimpleDirectional2D:
        if (!node.m_Blend2dData.IsNull() && node.m_Blend2dData->m_ChildPositionCount == n)
            return ComputeSimpleDirectional(*node.m_Blend2dData, childWeights, x, y);
        break;
    case kBlendFreeformDirectional2D:
        if (!node.m_Blend2dData.IsNull() && node.m_Blend2dData->m_ChildPositionCount == n)
            return ComputeFreeformDirectional(*node.m_Blend2dData, workspace.m_WorkPairs, childWeights, x, y);
        break;
    case kBlendFreeformCartesian2D:
        if (!node.m_Blend2dData.IsNull() && node.m_Blend2dData->m_ChildPositionCount == n)
            return ComputeFreeformCartesian(*node.m_Blend2dData, workspace.m_WorkPairs, childWeights, x, y);
        break;
    default: break; // an unknown blend gives its children nothing
    }
    // Reached when the type is unknown or the blend data is missing or of another size; without it
    // the weights of the node handled before would remain.
    ZeroWeights(childWeights, n);
}

void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output, BlendTreeWorkspace& workspace,
                       const AnimationSet* clipTable, uint32_t firstClipSlot)
{
    // A clip ID of -1 marks an unused record. The other fields are not reset here, so readers must
    // look at the ID before the weight.
    for (uint32_t i = 0; i < output.m_Capacity; ++i)
        output.m_Leaves[i].m_ClipID = -1;
    output.m_TotalDuration = 0.0f;
    if (tree.m_NodeCount != 0 && RunNodePass(tree, input, output, workspace, clipTable, firstClipSlot) != 0)
        return;
    // No leaf had weight, so the length falls back to 1 instead of 0. Leaves that had weight but
    // no clip don't come here and leave a total of 0.
    output.m_TotalDuration = 1.0f;
}

uint32_t MaxBlendedLeafCount(const BlendTreeConstant& tree)
{
    if (tree.m_NodeCount == 0)
        return 0;
    // Children follow their parent: counting from the last node up sees every child first.
    std::vector<uint32_t> counts(tree.m_NodeCount, 0);
    // The test comes before the decrement, so the unsigned index runs from the last node down to 0
    // and stops without wrapping.
    for (uint32_t i = tree.m_NodeCount; i-- > 0;)
        counts[i] = CountNode(tree, counts, i);
    return counts[0];
}
} // namespace animation
} // namespace stridex
