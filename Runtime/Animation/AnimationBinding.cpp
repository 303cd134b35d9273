/*
 * Keeps one global slot per binding type, pairing a class ID with a pointer that is stored but
 * never deleted here. Registering overwrites the slot, unregistering resets it to 0 and null, and
 * both lookups read it back by type.
 */
#include "Runtime/Animation/AnimationBinding.h"

namespace
{
struct AnimationBindingEntry
{
    int classID = 0;
    IAnimationBinding* binding = nullptr;
};

AnimationBindingEntry s_AnimationBindings[kAnimationBindingTypeCount];

// Guards every index into the table: 0 to 24 pass, while -1 and 25 fail.
bool AnimationBindingTypeValid(int bindingType)
{
    return bindingType >= 0 && bindingType < kAnimationBindingTypeCount;
}
} // namespace

namespace AnimationBindingRegistry
{
void RegisterCustomBinding(int classID, int bindingType, IAnimationBinding* binding)
{
    if (AnimationBindingTypeValid(bindingType))
        s_AnimationBindings[bindingType] = AnimationBindingEntry{classID, binding};
}

void UnregisterCustomBinding(int bindingType)
{
    if (AnimationBindingTypeValid(bindingType))
        s_AnimationBindings[bindingType] = AnimationBindingEntry();
}

IAnimationBinding* GetCustomBinding(int bindingType)
{
    return AnimationBindingTypeValid(bindingType) ? s_AnimationBindings[bindingType].binding : nullptr;
}

int GetCustomBindingClassID(int bindingType)
{
    return AnimationBindingTypeValid(bindingType) ? s_AnimationBindings[bindingType].classID : 0;
}
} // namespace AnimationBindingRegistry
