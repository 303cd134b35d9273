/*
 * Keeps the two registered interface pointers in file statics. The setters overwrite without
 * deleting, so whoever registers an object still owns it, and both getters return null until
 * something is set.
 */
#include "Runtime/Animation/Interface/AnimationInterface.h"

namespace
{
IAnimation* s_AnimationInterface = nullptr;
IAnimationStateNetworkProvider* s_AnimationStateNetworkProvider = nullptr;
} // namespace

void SetAnimationInterface(IAnimation* animation) { s_AnimationInterface = animation; }
IAnimation* GetAnimationInterface() { return s_AnimationInterface; }
void SetAnimationStateNetworkProvider(IAnimationStateNetworkProvider* provider) { s_AnimationStateNetworkProvider = provider; }
IAnimationStateNetworkProvider* GetAnimationStateNetworkProvider() { return s_AnimationStateNetworkProvider; }
