#include "Runtime/Animator/Bindings/AnimationSetBindings.h"

AnimationSetBindings* CreateAnimationSetBindings(const stridex::animation::ControllerConstant*, const int32_t*, uint32_t,
                                                 stridex::memory::Allocator&)
{
    return nullptr;
}

void DestroyAnimationSetBindings(AnimationSetBindings*, stridex::memory::Allocator&) {}
