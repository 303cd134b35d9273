#pragma once
// A controller's merged bindings over all its clips: every animated value exactly once, in a
// fixed order, with one slot per value in the animator's value arrays, and per clip the maps
// from its curves to those slots. Transform values that every clip holds at one constant value
// come last with their values, so that animators may leave them out of sampling. Built once
// per controller asset from the controller allocator and shared by its animators.
#include <cstdint>
#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Animator/AnimationSet.h"

struct TransformBinding
{
    uint32_t path = 0;
    // 1 position, 2 rotation, 3 scale.
    int32_t attribute = 0;
};

struct AnimationSetBindings
{
    uint64_t m_FloatBindingCount = 0;
    GenericBinding* m_FloatBindings = nullptr;
    uint64_t m_PPtrBindingCount = 0;
    GenericBinding* m_PPtrBindings = nullptr;
    // Transform bindings whose value changes in some clip; they come first.
    uint64_t m_AnimatedTransformCount = 0;
    uint64_t m_TransformBindingCount = 0;
    TransformBinding* m_TransformBindings = nullptr;
    // The values of the constant transform bindings in their order: 3 floats for a position or
    // a scale, 4 for a rotation.
    uint64_t m_ConstantValueCount = 0;
    float* m_ConstantValues = nullptr;
    stridex::animation::AnimationSet* m_AnimationSet = nullptr;
};

// Null for a null controller. Clips are instance IDs in the controller's list order; missing
// clips and clips without a muscle clip keep an empty entry.
AnimationSetBindings* CreateAnimationSetBindings(const stridex::animation::ControllerConstant* controller, const int32_t* clipInstanceIDs,
                                                 uint32_t clipCount, stridex::memory::Allocator& allocator);
void DestroyAnimationSetBindings(AnimationSetBindings* set, stridex::memory::Allocator& allocator);
