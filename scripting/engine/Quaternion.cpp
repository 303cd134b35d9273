// KyrelEngine.Quaternion: the members that are not inline.
#include "scripting/engine/Maths.h"

namespace KyrelEngine
{
// An object that does not unbox to a Quaternion gives a null pointer, and the first test then
// returns false before any component is read. The comparison goes component by component, so (0,
// 0, 0, 1) and (0, 0, 0, -1) differ although they describe the same rotation.
bool Quaternion_Equals(Quaternion* self, TalvexObject* other)
{
    const Quaternion* value = UnboxExactly<Quaternion>(other);
    return value != nullptr && FloatEquals(self->x, value->x) && FloatEquals(self->y, value->y) && FloatEquals(self->z, value->z) &&
           FloatEquals(self->w, value->w);
}

TalvexString* Quaternion_ToString(Quaternion* self)
{
    // Passes the address of x and a count of 4, so x, y, z and w must stay adjacent floats in that
    // order. One decimal is kept: the identity prints as (0.0, 0.0, 0.0, 1.0), and different
    // quaternions can print alike.
    return FormatSingles("({0:F1}, {1:F1}, {2:F1}, {3:F1})", &self->x, 4);
}

namespace
{
// These forwarders give each overload a name of its own, since an overloaded name does not say by
// itself which function is meant. The parameter types here pick the overload.
Quaternion Quaternion_MultiplyRotations(Quaternion l, Quaternion r) { return Quaternion_op_Multiply(l, r); }
Vector3 Quaternion_RotateVector(Quaternion q, Vector3 v) { return Quaternion_op_Multiply(q, v); }
Quaternion Quaternion_LookRotationUp(Vector3 forward, Vector3 upwards) { return Quaternion_LookRotation(forward, upwards); }
Quaternion Quaternion_LookRotationForward(Vector3 forward) { return Quaternion_LookRotation(forward); }
Quaternion Quaternion_EulerVector(Vector3 euler) { return Quaternion_Euler(euler); }
Quaternion Quaternion_EulerAngles(float x, float y, float z) { return Quaternion_Euler(x, y, z); }
// Works on self in place and returns nothing, whereas the LookRotation forwarders return a new
// quaternion.
void Quaternion_SetLookRotationUp(Quaternion* self, Vector3 view, Vector3 up) { Quaternion_SetLookRotation(self, view, up); }
} // namespace

TALVEX_VALUE_TYPE_CLASS(Quaternion, KYREL_ENGINE_IMAGE, "KyrelEngine", "Quaternion", kValueClass)
{
    TALVEX_FIELD(x, kPublicField);
    TALVEX_FIELD(y, kPublicField);
    TALVEX_FIELD(z, kPublicField);
    TALVEX_FIELD(w, kPublicField);
    TALVEX_STATIC_METHOD("get_identity", Quaternion_get_identity, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Dot", Quaternion_Dot, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("AngleAxis", Quaternion_AngleAxis, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("FromToRotation", Quaternion_FromToRotation, kTalvexMethodPublic);
    // Two entries share this script name and differ by parameter count; the same arrangement
    // serves Euler and op_Multiply below.
    TALVEX_STATIC_METHOD("LookRotation", Quaternion_LookRotationUp, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("LookRotation", Quaternion_LookRotationForward, kTalvexMethodPublic);
    TALVEX_METHOD("SetLookRotation", Quaternion_SetLookRotationUp, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Slerp", Quaternion_Slerp, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Inverse", Quaternion_Inverse, kTalvexMethodPublic);
    TALVEX_METHOD("get_eulerAngles", Quaternion_get_eulerAngles, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Euler", Quaternion_EulerAngles, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Euler", Quaternion_EulerVector, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Internal_ToEulerRad", Quaternion_Internal_ToEulerRad, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("Internal_FromEulerRad", Quaternion_Internal_FromEulerRad, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("op_Multiply", Quaternion_MultiplyRotations, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("op_Multiply", Quaternion_RotateVector, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("op_Inequality", Quaternion_op_Inequality, kTalvexMethodPublic);
    // Equals and GetHashCode are overridden as a pair: values that compare equal must hash alike,
    // or hashed collections lose them. Change one only with the other in view.
    TALVEX_VIRTUAL_METHOD("GetHashCode", Quaternion_GetHashCode, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Equals", Quaternion_Equals, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("ToString", Quaternion_ToString, kTalvexMethodPublic);
}
} // namespace KyrelEngine
