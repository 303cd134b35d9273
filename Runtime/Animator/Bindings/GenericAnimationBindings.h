#pragma once
// Binding the values a clip names (GenericBinding: path, attribute, class, script, custom type)
// to a concrete object below an animated root, and the primitive reads and writes of bound
// values. Engine components and scripts bind through tables built once per class from their
// type trees (float, bool and, for scripts, object-reference fields, sorted by attribute hash);
// a GameObject's activity and the Animator's parameters are built in; the rest goes to the
// custom bindings of the registry (AnimationBinding.h). Main thread only.
#include <cstdint>
#include "Runtime/Animation/AnimationBinding.h"

class Transform;

namespace AnimationBindingRegistry
{
// The value class of a float curve bound at transform (kAnimationBoolValueClass,
// kAnimationFloatValueClass) or -1. The caller passes a cleared record; Animator parameter
// curves (class 95) give the float class and leave it unbound (kind 0).
int BindCurve(const GenericBinding& binding, Transform& transform, BoundCurve& out);
// The referenced objects' class of an object-reference curve, or -1.
int BindPPtrCurve(const GenericBinding& binding, Transform& transform, BoundCurve& out);

// The CRC-32 of "m_IsActive".
uint32_t GetActiveAttribute();
// Property tables built so far: engine classes and script classes (they live until shutdown).
int GetComponentPropertyTableCount();
int GetScriptPropertyTableCount();
} // namespace AnimationBindingRegistry

// Set up on first use (or by the animation module's start-up); clean-up, from the module's
// clean-up, frees every property table. Both are safe to call again.
void InitializeGenericAnimationBindings();
void CleanupGenericAnimationBindings();

// Kind 5 the float; 6 and 7 exactly 0 or 1; custom kinds through their binding.
float GetBoundFloatValue(const BoundCurve& bound);
// True when the stored value changed (float and bool fields only; activity and custom
// bindings report no change).
bool SetBoundFloatValue(const BoundCurve& bound, float value);
int GetBoundPPtrValue(const BoundCurve& bound);
bool SetBoundPPtrValue(const BoundCurve& bound, int instanceID);
