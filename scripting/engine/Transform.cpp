// KyrelEngine.Transform: the members composed in managed code (Translate, Rotate,
// RotateAround, set_parent) and the child enumerator.
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/Space.h"

namespace KyrelEngine
{
// Takes a different path from the SetParent methods, which go through Transform_SetParent and can
// be given worldPositionStays.
void Transform_set_parent(Transform* self, Transform* parent)
{
    // A RectTransform warns here first; that class does not exist in this image yet.
    Transform_set_parentInternal(self, parent);
}

// Both branches end in a write of the world position; a self-relative translation is first turned
// into a world direction. Any relativeTo other than Space_World counts as self. In world space,
// position (1, 2, 3) and translation (0, 0, 5) give (1, 2, 8).
void Transform_Translate(Transform* self, Vector3 translation, int32_t relativeTo)
{
    if (relativeTo == Space_World)
        Transform_set_position(self, Vector3_op_Addition(Transform_get_position(self), translation));
    else
        Transform_set_position(self, Vector3_op_Addition(Transform_get_position(self), Transform_TransformDirection(self, translation)));
}

// The zero test is exact, so a very small turn, or a full one of 360, still takes the long path
// and writes a rotation.
void Transform_Rotate(Transform* self, Vector3 eulerAngles, int32_t relativeTo)
{
    // No turn leaves the rotation as it is: the transform is only marked changed, without
    // announcing a pose it already has to its components and children.
    if (eulerAngles.x == 0.0f && eulerAngles.y == 0.0f && eulerAngles.z == 0.0f)
    {
        Transform_set_hasChanged(self, true);
        return;
    }
    const Quaternion q = Quaternion_Euler(eulerAngles);
    if (relativeTo == Space_Self)
    {
        // With q on the right, the turn is made about the transform's own axes. Swapping the
        // operands would turn it about the parent's axes instead. The parent cancels out here, so
        // the world rotation need not be read.
        Transform_set_localRotation(self, Quaternion_op_Multiply(Transform_get_localRotation(self), q));
        return;
    }
    // rotation * (inverse(rotation) * q * rotation), which is q * rotation.
    const Quaternion rotation = Transform_get_rotation(self);
    // The inner product is q seen from the transform's own axes, and the outer multiplication
    // takes it back to world axes. The order of the factors matters, since quaternion products do
    // not commute. Any relativeTo other than Space_Self ends up here.
    Transform_set_rotation(self, Quaternion_op_Multiply(rotation, Quaternion_op_Multiply(Quaternion_op_Multiply(Quaternion_Inverse(rotation), q), rotation)));
}

// Moves the transform along a circle about point, then turns it by the same angle, so it keeps the
// same side towards point. With position (2, 0, 0), point (1, 0, 0), the y axis and 180 degrees,
// the offset (1, 0, 0) becomes (-1, 0, 0) and the new position is (0, 0, 0).
void Transform_RotateAround(Transform* self, Vector3 point, Vector3 axis, float angle)
{
    const Quaternion q = Quaternion_AngleAxis(angle, axis);
    // Rotation works about the origin, so point is subtracted first and added back on the next
    // line.
    const Vector3 offset = Quaternion_op_Multiply(q, Vector3_op_Subtraction(Transform_get_position(self), point));
    Transform_set_position(self, Vector3_op_Addition(offset, point));
    // Writing the position does not turn the transform, so this call does that. It takes radians
    // where Quaternion_AngleAxis above takes degrees: 90 is passed on as about 1.5708.
    Transform_RotateAroundInternal(self, axis, angle * kDegreesToRadians);
}

// Makes a new enumerator for each call, so nested loops over the same transform do not disturb
// each other. The fields are filled in here because the class has no constructor of its own.
TransformEnumerator* Transform_GetEnumerator(Transform* self)
{
    TransformEnumerator* enumerator = TalvexNew<TransformEnumerator>(TalvexClassOf<TransformEnumerator>());
    enumerator->outer = self;
    // One before the first child, because MoveNext steps before it compares.
    enumerator->currentIndex = -1;
    return enumerator;
}

// The count is read before the step, so children added meanwhile are seen.
bool TransformEnumerator_MoveNext(TransformEnumerator* self)
{
    const int32_t count = Transform_get_childCount(self->outer);
    // With two children the index goes 0, 1, 2 and the results are true, true, false. It goes on
    // rising with further calls after the end, so a new walk needs Reset.
    return ++self->currentIndex < count;
}

// Meaningful only after a MoveNext that returned true. The index is handed to Transform_GetChild
// unchecked, and it is -1 before the first step.
TalvexObject* TransformEnumerator_get_Current(TransformEnumerator* self)
{
    if (self->outer == nullptr)
        TalvexRaiseNullReference();
    return Transform_GetChild(self->outer, self->currentIndex);
}

// Keeps outer, so the same enumerator can walk the same transform again.
void TransformEnumerator_Reset(TransformEnumerator* self)
{
    self->currentIndex = -1;
}

namespace
{
// These wrappers each pin down one overload. A function pointer carries no default arguments, so a
// script overload with fewer parameters needs a function with exactly that parameter list.
Transform* Transform_ParentProperty(Transform* self) { return Transform_get_parent(self); }
// Leaves worldPositionStays to the declaration of Transform_SetParent; a change of the default
// there changes this script overload too.
void Transform_SetParentKeepWorld(Transform* self, Transform* parent) { Transform_SetParent(self, parent); }
void Transform_SetParentChoosing(Transform* self, Transform* parent, bool worldPositionStays) { Transform_SetParent(self, parent, worldPositionStays); }
// relativeTo is likewise left to the declaration of Transform_Translate, and the same holds for
// the short Rotate forms.
void Transform_TranslateSelf(Transform* self, Vector3 translation) { Transform_Translate(self, translation); }
void Transform_TranslateIn(Transform* self, Vector3 translation, int32_t relativeTo) { Transform_Translate(self, translation, relativeTo); }
void Transform_RotateSelf(Transform* self, Vector3 eulerAngles) { Transform_Rotate(self, eulerAngles); }
void Transform_RotateIn(Transform* self, Vector3 eulerAngles, int32_t relativeTo) { Transform_Rotate(self, eulerAngles, relativeTo); }
void Transform_RotateAxesSelf(Transform* self, float x, float y, float z) { Transform_Rotate(self, x, y, z); }
void Transform_RotateAxesIn(Transform* self, float x, float y, float z, int32_t relativeTo) { Transform_Rotate(self, x, y, z, relativeTo); }
void Transform_RotateAroundPoint(Transform* self, Vector3 point, Vector3 axis, float angle) { Transform_RotateAround(self, point, axis, angle); }
// Without a point this reaches another overload of Transform_RotateAround, not the orbiting one
// defined above.
void Transform_RotateAroundAxis(Transform* self, Vector3 axis, float angle) { Transform_RotateAround(self, axis, angle); }
void Transform_LookAtTarget(Transform* self, Transform* target) { Transform_LookAt(self, target); }
void Transform_LookAtTargetUp(Transform* self, Transform* target, Vector3 worldUp) { Transform_LookAt(self, target, worldUp); }
void Transform_LookAtPosition(Transform* self, Vector3 worldPosition) { Transform_LookAt(self, worldPosition); }
void Transform_LookAtPositionUp(Transform* self, Vector3 worldPosition, Vector3 worldUp) { Transform_LookAt(self, worldPosition, worldUp); }
Vector3 Transform_TransformPointVector(Transform* self, Vector3 position) { return Transform_TransformPoint(self, position); }
} // namespace

// The values scripts pass as relativeTo. The functions above take them as plain int32_t, so an
// out-of-range number is not rejected.
TALVEX_ENUM_CLASS(Space, KYREL_ENGINE_IMAGE, "KyrelEngine", "Space")

TALVEX_CLASS(Transform, Component, KYREL_ENGINE_IMAGE, "KyrelEngine", "Transform", kPublicClass)
{
    TALVEX_METHOD("get_position", Transform_get_position, kTalvexMethodPublic);
    TALVEX_METHOD("set_position", Transform_set_position, kTalvexMethodPublic);
    TALVEX_METHOD("get_localPosition", Transform_get_localPosition, kTalvexMethodPublic);
    TALVEX_METHOD("set_localPosition", Transform_set_localPosition, kTalvexMethodPublic);
    TALVEX_METHOD("get_eulerAngles", Transform_get_eulerAngles, kTalvexMethodPublic);
    TALVEX_METHOD("set_eulerAngles", Transform_set_eulerAngles, kTalvexMethodPublic);
    TALVEX_METHOD("get_localEulerAngles", Transform_get_localEulerAngles, kTalvexMethodPublic);
    TALVEX_METHOD("set_localEulerAngles", Transform_set_localEulerAngles, kTalvexMethodPublic);
    TALVEX_METHOD("get_right", Transform_get_right, kTalvexMethodPublic);
    TALVEX_METHOD("get_up", Transform_get_up, kTalvexMethodPublic);
    TALVEX_METHOD("get_forward", Transform_get_forward, kTalvexMethodPublic);
    TALVEX_METHOD("set_forward", Transform_set_forward, kTalvexMethodPublic);
    TALVEX_METHOD("get_rotation", Transform_get_rotation, kTalvexMethodPublic);
    TALVEX_METHOD("set_rotation", Transform_set_rotation, kTalvexMethodPublic);
    TALVEX_METHOD("get_localRotation", Transform_get_localRotation, kTalvexMethodPublic);
    TALVEX_METHOD("set_localRotation", Transform_set_localRotation, kTalvexMethodPublic);
    TALVEX_METHOD("get_localScale", Transform_get_localScale, kTalvexMethodPublic);
    TALVEX_METHOD("set_localScale", Transform_set_localScale, kTalvexMethodPublic);
    TALVEX_METHOD("get_parent", Transform_ParentProperty, kTalvexMethodPublic);
    TALVEX_METHOD("set_parent", Transform_set_parent, kTalvexMethodPublic);
    // Private to scripts, which are meant to use the public parent property above.
    TALVEX_METHOD("get_parentInternal", Transform_get_parentInternal, kTalvexMethodPrivate);
    TALVEX_METHOD("set_parentInternal", Transform_set_parentInternal, kTalvexMethodPrivate);
    TALVEX_METHOD("SetParent", Transform_SetParentKeepWorld, kTalvexMethodPublic);
    TALVEX_METHOD("SetParent", Transform_SetParentChoosing, kTalvexMethodPublic);
    TALVEX_METHOD("get_worldToLocalMatrix", Transform_get_worldToLocalMatrix, kTalvexMethodPublic);
    TALVEX_METHOD("get_localToWorldMatrix", Transform_get_localToWorldMatrix, kTalvexMethodPublic);
    TALVEX_METHOD("Translate", Transform_TranslateSelf, kTalvexMethodPublic);
    TALVEX_METHOD("Translate", Transform_TranslateIn, kTalvexMethodPublic);
    // Four overloads: the angles come as a vector or as three floats, each with or without
    // relativeTo.
    TALVEX_METHOD("Rotate", Transform_RotateSelf, kTalvexMethodPublic);
    TALVEX_METHOD("Rotate", Transform_RotateIn, kTalvexMethodPublic);
    TALVEX_METHOD("Rotate", Transform_RotateAxesSelf, kTalvexMethodPublic);
    TALVEX_METHOD("Rotate", Transform_RotateAxesIn, kTalvexMethodPublic);
    TALVEX_METHOD("RotateAround", Transform_RotateAroundPoint, kTalvexMethodPublic);
    TALVEX_METHOD("RotateAround", Transform_RotateAroundAxis, kTalvexMethodPublic);
    TALVEX_METHOD("RotateAroundInternal", Transform_RotateAroundInternal, kTalvexMethodPublic);
    // Four overloads again: the target is a Transform or a position, each with or without an up
    // vector.
    TALVEX_METHOD("LookAt", Transform_LookAtTarget, kTalvexMethodPublic);
    TALVEX_METHOD("LookAt", Transform_LookAtTargetUp, kTalvexMethodPublic);
    TALVEX_METHOD("LookAt", Transform_LookAtPosition, kTalvexMethodPublic);
    TALVEX_METHOD("LookAt", Transform_LookAtPositionUp, kTalvexMethodPublic);
    TALVEX_METHOD("TransformDirection", Transform_TransformDirection, kTalvexMethodPublic);
    TALVEX_METHOD("InverseTransformDirection", Transform_InverseTransformDirection, kTalvexMethodPublic);
    TALVEX_METHOD("TransformPoint", Transform_TransformPointVector, kTalvexMethodPublic);
    TALVEX_METHOD("InverseTransformPoint", Transform_InverseTransformPoint, kTalvexMethodPublic);
    TALVEX_METHOD("get_lossyScale", Transform_get_lossyScale, kTalvexMethodPublic);
    TALVEX_METHOD("get_childCount", Transform_get_childCount, kTalvexMethodPublic);
    TALVEX_METHOD("GetChild", Transform_GetChild, kTalvexMethodPublic);
    TALVEX_METHOD("Find", Transform_Find, kTalvexMethodPublic);
    TALVEX_METHOD("FindChild", Transform_FindChild, kTalvexMethodPublic);
    TALVEX_METHOD("SetAsFirstSibling", Transform_SetAsFirstSibling, kTalvexMethodPublic);
    TALVEX_METHOD("get_hasChanged", Transform_get_hasChanged, kTalvexMethodPublic);
    TALVEX_METHOD("set_hasChanged", Transform_set_hasChanged, kTalvexMethodPublic);
    // Lets a script loop over a transform with foreach, which looks for a method of this name.
    TALVEX_METHOD("GetEnumerator", Transform_GetEnumerator, kTalvexMethodPublic);
}

// The plus sign is how .NET reflection writes a nested type, here Enumerator inside Transform.
TALVEX_CLASS(TransformEnumerator, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "Transform+Enumerator", kSealedClass)
{
    // The three virtual methods below fulfil this interface, so their names must match its
    // members. They are final as well as virtual because the interface needs the slots but nothing
    // may override them.
    TALVEX_IMPLEMENTS(TalvexIEnumerator);
    TALVEX_FIELD(outer, kTalvexFieldPrivate);
    TALVEX_FIELD(currentIndex, kTalvexFieldPrivate);
    TALVEX_VIRTUAL_METHOD("MoveNext", TransformEnumerator_MoveNext, kTalvexMethodPublic | kTalvexMethodFinal);
    TALVEX_VIRTUAL_METHOD("get_Current", TransformEnumerator_get_Current, kTalvexMethodPublic | kTalvexMethodFinal);
    TALVEX_VIRTUAL_METHOD("Reset", TransformEnumerator_Reset, kTalvexMethodPublic | kTalvexMethodFinal);
}
} // namespace KyrelEngine
