#include "Runtime/Animator/Bindings/GenericAnimationBindings.h"

namespace AnimationBindingRegistry
{
int BindCurve(const GenericBinding&, Transform&, BoundCurve&)
{
    return -1;
}

int BindPPtrCurve(const GenericBinding&, Transform&, BoundCurve&)
{
    return -1;
}

uint32_t GetActiveAttribute()
{
    return 0;
}

int GetComponentPropertyTableCount()
{
    return 0;
}

int GetScriptPropertyTableCount()
{
    return 0;
}
} // namespace AnimationBindingRegistry

void InitializeGenericAnimationBindings() {}
void CleanupGenericAnimationBindings() {}

float GetBoundFloatValue(const BoundCurve&)
{
    return 0.0f;
}

bool SetBoundFloatValue(const BoundCurve&, float)
{
    return false;
}

int GetBoundPPtrValue(const BoundCurve&)
{
    return 0;
}

bool SetBoundPPtrValue(const BoundCurve&, int)
{
    return false;
}
