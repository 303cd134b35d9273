#pragma once
// A controller's clip table: clip slots per layer, one entry per clip (its muscle clip and the
// maps from its curves to the controller's bound values, filled when the animator binds), the
// parameter index map and per-layer masks; and its sampling memory.
#include <cstdint>
#include "Runtime/Animator/ClipMuscle.h"
#include "Runtime/Animator/ClipSampling.h"
#include "Runtime/Animator/ControllerConstant.h"

namespace stridex
{
namespace animation
{
struct AnimationSetClip
{
    const ClipMuscleConstant* m_Clip = nullptr;
    int32_t m_ClipIndex = -1;
    uint32_t m_TotalUsedOptimizedCurveCount = 0;
    // The curve-to-value maps of the five value kinds (per value of the kind, its first curve
    // or -1) and the object-reference table that integer curves index.
    int32_t* m_FloatIndex = nullptr;
    int32_t* m_IntIndex = nullptr;
    int32_t* m_PositionIndex = nullptr;
    int32_t* m_QuaternionIndex = nullptr;
    int32_t* m_ScaleIndex = nullptr;
    int32_t* m_ObjectReferences = nullptr;
    uint32_t m_ObjectReferenceCount = 0;
    // Set by BindFloatRun once the float map is filled: how many values from the first go to
    // curves in order, so that evaluation need not test the map every frame. Unbound, it does.
    uint32_t m_FloatRunLength = 0;
    bool m_FloatRunBound = false;
};

struct AnimationSet
{
    uint32_t m_ClipSlotsPerLayer = 0;
    uint32_t m_LayerCount = 0;
    uint32_t m_ClipCount = 0;
    AnimationSetClip* m_Clips = nullptr;
    uint32_t m_ValueCount = 0;
    int32_t* m_ParameterIndexMap = nullptr;
    ValueArrayConstant* m_BoundValues = nullptr;
    ValueArrayMask** m_LayerMasks = nullptr;
    // The float value (its index among the floats) carrying the gravity weight, or -1.
    int32_t m_GravityWeightIndex = -1;
    // Bytes between the integer table entries that integer curves pick.
    int32_t m_IntegerValueStride = -1;
};

struct AnimationSetMemory
{
    uint32_t m_ClipCount = 0;
    ClipMemory** m_ClipMemories = nullptr;
    ClipOutput* m_ClipOutput = nullptr;
};

// Twice the largest MaxBlendedLeafCount over the trees of the state machines the layers use,
// and 2 when that is 0.
uint32_t ComputeClipSlotsPerLayer(const ControllerConstant& controller);
AnimationSet* CreateAnimationSet(const ControllerConstant& controller, uint32_t clipCount, memory::Allocator& allocator);
void DestroyAnimationSet(AnimationSet* set, memory::Allocator& allocator);
// Works out once, after the entry's float map (floatCount values) is filled, how far it runs in
// curve order. A map changed afterwards must be bound again.
void BindFloatRun(AnimationSetClip& entry, uint32_t floatCount);
AnimationSetMemory* CreateAnimationSetMemory(const AnimationSet& set, bool useStoredCurveCounts, memory::Allocator& allocator);
void DestroyAnimationSetMemory(AnimationSetMemory* memory, memory::Allocator& allocator);
} // namespace animation
} // namespace stridex
