#include "Runtime/Animator/Bindings/AnimatorBindings.h"

void CollectHierarchyPaths(Transform&, uint32_t, DynamicArray<HierarchyEntry>&, const stridex::animation::AvatarConstant&, bool) {}

AvatarBindings* CreateAvatarBindings(Transform&, const stridex::animation::AvatarConstant&, stridex::memory::Allocator&)
{
    return nullptr;
}

AvatarBindings* CreateExposedAvatarBindings(Transform&, const stridex::animation::AvatarConstant&, stridex::memory::Allocator&)
{
    return nullptr;
}

void DestroyAvatarBindings(AvatarBindings*, stridex::memory::Allocator&) {}

ControllerBindings* CreateControllerBindings(const AnimationSetBindings&, Transform&, const stridex::animation::AvatarConstant&,
                                             const stridex::animation::ControllerConstant&, bool, stridex::memory::Allocator&)
{
    return nullptr;
}

ControllerBindings* CreateControllerBindingsWithoutHierarchy(const AnimationSetBindings&, Transform&, const stridex::animation::AvatarConstant&,
                                                             const stridex::animation::ControllerConstant&, bool, stridex::memory::Allocator&)
{
    return nullptr;
}

void DestroyControllerBindings(ControllerBindings*, stridex::memory::Allocator&) {}
void WriteTransformBindings(const ControllerBindings&, const stridex::ValueArray&, const Transform*) {}
void WriteAvatarSkeletonToTransforms(const AvatarBindings&, const stridex::skeleton::SkeletonPose&) {}
void WriteExposedTransforms(const AvatarBindings&, const stridex::skeleton::SkeletonPose&) {}

bool HasRootTransformBindings(const ControllerBindings& bindings)
{
    return bindings.m_RootPositionIndex != -1 || bindings.m_RootRotationIndex != -1 || bindings.m_RootScaleIndex != -1;
}

void WriteRootTransformValues(const ControllerBindings&, const stridex::ValueArray&, Transform&) {}
void SendBindingTransformChanges(Transform&, const ControllerBindings*, const AvatarBindings*) {}

bool WriteBoundFloatValues(const ControllerBindings&, const stridex::ValueArray&)
{
    return true;
}

bool WriteBoundPPtrValues(const ControllerBindings&, const stridex::ValueArray&)
{
    return true;
}
