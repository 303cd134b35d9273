#include "Runtime/Animator/Bindings/AnimatorBindingSetup.h"

Transform* FindAvatarRoot(const stridex::skeleton::Skeleton&, const uint32_t*, uint32_t, Transform&, bool)
{
    return nullptr;
}

Transform& SelectAvatarRoot(const stridex::animation::AvatarConstant*, Transform& start, bool)
{
    return start;
}

void InitializeAvatarData(AnimatorEvaluationData&, const stridex::animation::AvatarConstant*, Transform&, Transform&, bool,
                          stridex::memory::Allocator&)
{
}

void InitializeControllerData(AnimatorEvaluationData&, const stridex::animation::ControllerConstant&, const AnimationSetBindings&, Transform&,
                              bool, bool, stridex::memory::Allocator&)
{
}

void ReleaseAnimatorEvaluationData(AnimatorEvaluationData& data, stridex::memory::Allocator&)
{
    data = AnimatorEvaluationData();
}
