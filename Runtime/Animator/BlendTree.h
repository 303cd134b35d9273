#pragma once
// Blend trees: a state's tree of nodes turned, from the controller's float parameters, into a
// list of weighted leaves (one-dimensional thresholds, simple and freeform directional and
// freeform cartesian 2D blends), with the per-tree runtime records and the count of leaves
// that can carry weight at once. Runs on validated constants (ValidateControllerConstant);
// nothing is allocated during an evaluation and no write goes past a record's capacity.
#include <cstdint>
#include "Runtime/Animator/ControllerConstant.h"

namespace stridex
{
namespace animation
{
struct AnimationSet;

struct BlendTreeInput
{
    const ValueArrayConstant* m_ValuesConstant = nullptr;
    const ValueArray* m_Values = nullptr;
};

struct BlendTreeLeafOutput
{
    float m_Weight;
    int32_t m_ClipID; // -1 ends the list
    bool m_Reverse;
    bool m_Mirror;
    float m_CycleOffset;
};

struct BlendTreeOutput
{
    BlendTreeLeafOutput* m_Leaves = nullptr;
    uint32_t m_Capacity = 0;
    float m_TotalDuration = 0.0f;
};

struct BlendTreeWorkspace
{
    float* m_NodeWeights = nullptr;
    float* m_ChildWeights = nullptr;
    uint32_t* m_ClosestChildren = nullptr;
    float2* m_WorkPairs = nullptr;
    uint32_t m_Size = 0;
};

BlendTreeInput* CreateBlendTreeInput(memory::Allocator& allocator);
void DestroyBlendTreeInput(BlendTreeInput* input, memory::Allocator& allocator);
BlendTreeOutput* CreateBlendTreeOutput(uint32_t capacity, memory::Allocator& allocator);
void DestroyBlendTreeOutput(BlendTreeOutput* output, memory::Allocator& allocator);
BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t size, memory::Allocator& allocator);
void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, memory::Allocator& allocator);

// A node for the controller reader: blend type 0, no parameters, no children, not a leaf.
BlendTreeNodeConstant* CreateBlendTreeNodeConstant(memory::Allocator& allocator, size_t alignment);

// The leaves of the tree with weight, their total duration (1 when none has weight). The
// clip table gives each leaf's clip duration from slot firstClipSlot + leaf number.
void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output, BlendTreeWorkspace& workspace,
                       const AnimationSet* clipTable, uint32_t firstClipSlot);
// The child weights of one inner node for the inputs; childWeights holds its child count.
void ComputeNodeChildWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* childWeights, float x, float y);
// The most leaves that can carry weight together (0 without nodes).
uint32_t MaxBlendedLeafCount(const BlendTreeConstant& tree);
} // namespace animation
} // namespace stridex
