// KyrelEngine.Vector2, Vector3 and Vector4: the members that are not inline arithmetic.
#include "scripting/engine/Maths.h"

namespace KyrelEngine
{
// Maps 0 to x and 1 to y; a negative index matches neither test and so ends in the raise like any
// other bad value. No return follows the raise, so it has to leave the function by exception.
float Vector2_get_Item(Vector2* self, int32_t index)
{
    if (index == 0)
        return self->x;
    if (index == 1)
        return self->y;
    TalvexRaise<TalvexIndexOutOfRangeException>("Invalid Vector2 index!");
}

// Mirrors the getter's mapping for writes. A bad index reaches the last branch before either
// component has been assigned, so the vector keeps its old value when the exception is raised.
void Vector2_set_Item(Vector2* self, int32_t index, float value)
{
    if (index == 0)
        self->x = value;
    else if (index == 1)
        self->y = value;
    else
        TalvexRaise<TalvexIndexOutOfRangeException>("Invalid Vector2 index!");
}

// Gives the unsigned angle in degrees, from 0 to 180. Both inputs are normalized first, so their
// dot product is the cosine of the angle and their lengths drop out: for (1, 0) and (0, 2) the
// second becomes (0, 1), the dot product is 0, the arc cosine is pi/2 and the result is 90.
float Vector2_Angle(Vector2 from, Vector2 to)
{
    float d = Vector2_Dot(Vector2_get_normalized(&from), Vector2_get_normalized(&to));
    // Rounding can leave the dot product of two unit vectors just outside the cosine's range, say
    // 1.0000001 for parallel ones, and the arc cosine of that is NaN. The clamp turns it into 1,
    // hence 0 degrees.
    d = d < -1.0f ? -1.0f : (d > 1.0f ? 1.0f : d);
    return Mathf_Acos(d) * kRadiansToDegrees;
}

bool Vector2_Equals(Vector2* self, TalvexObject* other)
{
    // A null from UnboxExactly means unequal and is tested first, because the component reads
    // after it dereference the pointer. FloatEquals, not the == operator, decides each component.
    const Vector2* value = UnboxExactly<Vector2>(other);
    return value != nullptr && FloatEquals(self->x, value->x) && FloatEquals(self->y, value->y);
}

TalvexString* Vector2_ToString(Vector2* self)
{
    // The components are copied into a local array because FormatSingles takes a pointer to
    // consecutive floats and a count; (1, 2.5) comes out as "(1.0, 2.5)".
    const float values[] = {self->x, self->y};
    return FormatSingles("({0:F1}, {1:F1})", values, 2);
}

float Vector3_get_Item(Vector3* self, int32_t index)
{
    // The index is signed, so both ends are tested: -1 would otherwise read the float in front of
    // x, and 3 the one behind z.
    if (index < 0 || index > 2)
        TalvexRaise<TalvexIndexOutOfRangeException>("Invalid Vector3 index!");
    // Relies on x, y and z lying next to each other in that order with no padding; index 2 then
    // lands on z. Reordering the struct's fields would change what scripts read here.
    return (&self->x)[index];
}

void Vector3_set_Item(Vector3* self, int32_t index, float value)
{
    if (index < 0 || index > 2)
        TalvexRaise<TalvexIndexOutOfRangeException>("Invalid Vector3 index!");
    (&self->x)[index] = value;
}

// Works as the two-component version does, and is likewise unsigned, so swapping the arguments
// gives the same angle. For (1, 0, 0) and (1, 1, 0) the second normalizes to about (0.707, 0.707,
// 0), the dot product is 0.707 and the result is 45 degrees.
float Vector3_Angle(Vector3 from, Vector3 to)
{
    float d = Vector3_Dot(Vector3_Normalize(from), Vector3_Normalize(to));
    // Keeps the arc cosine inside its domain of -1 to 1 when rounding overshoots; a NaN fails both
    // comparisons and passes through unchanged.
    d = d < -1.0f ? -1.0f : (d > 1.0f ? 1.0f : d);
    return Mathf_Acos(d) * kRadiansToDegrees;
}

bool Vector3_Equals(Vector3* self, TalvexObject* other)
{
    const Vector3* value = UnboxExactly<Vector3>(other);
    return value != nullptr && FloatEquals(self->x, value->x) && FloatEquals(self->y, value->y) && FloatEquals(self->z, value->z);
}

TalvexString* Vector3_ToString(Vector3* self)
{
    return FormatSingles("({0:F1}, {1:F1}, {2:F1})", &self->x, 3);
}

TalvexString* Vector3_ToString(Vector3* self, TalvexString* format)
{
    // Here the placeholders carry no format of their own: the caller's format goes along
    // separately for the three components. It is not checked for null before it is passed on.
    return FormatSinglesWith("({0}, {1}, {2})", &self->x, 3, format);
}

float Vector4_get_Item(Vector4* self, int32_t index)
{
    // The upper bound is 3 rather than 2, since w is the fourth component; the offset access below
    // needs w to follow z directly.
    if (index < 0 || index > 3)
        TalvexRaise<TalvexIndexOutOfRangeException>("Invalid Vector4 index!");
    return (&self->x)[index];
}

void Vector4_set_Item(Vector4* self, int32_t index, float value)
{
    // Checked before the store, so an index such as 4 raises with all four components untouched.
    if (index < 0 || index > 3)
        TalvexRaise<TalvexIndexOutOfRangeException>("Invalid Vector4 index!");
    (&self->x)[index] = value;
}

bool Vector4_Equals(Vector4* self, TalvexObject* other)
{
    const Vector4* value = UnboxExactly<Vector4>(other);
    return value != nullptr && FloatEquals(self->x, value->x) && FloatEquals(self->y, value->y) && FloatEquals(self->z, value->z) &&
           FloatEquals(self->w, value->w);
}

TalvexString* Vector4_ToString(Vector4* self)
{
    return FormatSingles("({0:F1}, {1:F1}, {2:F1}, {3:F1})", &self->x, 4);
}

namespace
{
// Overloads registered under one managed name need one C++ name each.
void Vector3_NormalizeSelf(Vector3* self) { Vector3_Normalize(self); }
Vector3 Vector3_NormalizeValue(Vector3 v) { return Vector3_Normalize(v); }
Vector3 Vector3_MultiplyByNumber(Vector3 a, float d) { return Vector3_op_Multiply(a, d); }
// Number on the left, vector on the right: managed operators are picked by operand order, so this
// needs an entry of its own beside the vector-first form.
Vector3 Vector3_MultiplyNumberBy(float d, Vector3 a) { return Vector3_op_Multiply(d, a); }
TalvexString* Vector3_ToStringPlain(Vector3* self) { return Vector3_ToString(self); }
TalvexString* Vector3_ToStringFormatted(Vector3* self, TalvexString* format) { return Vector3_ToString(self, format); }
Vector3 Vector3_FromVector2(Vector2 v) { return Vector3_op_Implicit(v); }
Vector2 Vector2_FromVector3(Vector3 v) { return Vector2_op_Implicit(v); }
Vector2 Vector2_MultiplyByNumber(Vector2 a, float d) { return Vector2_op_Multiply(a, d); }
} // namespace

// Ties managed member names to the C++ functions. An instance entry takes a function whose first
// parameter is self, as get_Item does; a static entry takes one without it, as Angle does.
TALVEX_VALUE_TYPE_CLASS(Vector2, KYREL_ENGINE_IMAGE, "KyrelEngine", "Vector2", kValueClass)
{
    TALVEX_FIELD(x, kPublicField);
    TALVEX_FIELD(y, kPublicField);
    TALVEX_METHOD("get_Item", Vector2_get_Item, kTalvexMethodPublic);
    TALVEX_METHOD("set_Item", Vector2_set_Item, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Lerp", Vector2_Lerp, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Scale", Vector2_Scale, kTalvexMethodPublic);
    TALVEX_METHOD("Normalize", Vector2_Normalize, kTalvexMethodPublic);
    TALVEX_METHOD("get_magnitude", Vector2_get_magnitude, kTalvexMethodPublic);
    TALVEX_METHOD("get_normalized", Vector2_get_normalized, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("SqrMagnitude", Vector2_SqrMagnitude, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Dot", Vector2_Dot, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Distance", Vector2_Distance, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Angle", Vector2_Angle, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_one", Vector2_get_one, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_up", Vector2_get_up, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("op_Addition", Vector2_op_Addition, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("op_UnaryNegation", Vector2_op_UnaryNegation, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("op_Multiply", Vector2_MultiplyByNumber, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("op_Division", Vector2_op_Division, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("op_Inequality", Vector2_op_Inequality, kTalvexMethodPublic);
    // Two entries share the name op_Implicit and differ by signature; both directions between
    // Vector2 and Vector3 are declared on Vector2, and the Vector3 block has none.
    TALVEX_STATIC_METHOD("op_Implicit", Vector2_FromVector3, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("op_Implicit", Vector3_FromVector2, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Equals", Vector2_Equals, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("ToString", Vector2_ToString, kTalvexMethodPublic);
}

TALVEX_VALUE_TYPE_CLASS(Vector3, KYREL_ENGINE_IMAGE, "KyrelEngine", "Vector3", kValueClass)
{
    TALVEX_FIELD(x, kPublicField);
    TALVEX_FIELD(y, kPublicField);
    TALVEX_FIELD(z, kPublicField);
    TALVEX_METHOD("get_Item", Vector3_get_Item, kTalvexMethodPublic);
    TALVEX_METHOD("set_Item", Vector3_set_Item, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Lerp", Vector3_Lerp, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Slerp", Vector3_Slerp, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("RotateTowards", Vector3_RotateTowards, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("OrthoNormalize", Vector3_OrthoNormalize, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Internal_OrthoNormalize2", Vector3_Internal_OrthoNormalize2, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("Cross", Vector3_Cross, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Dot", Vector3_Dot, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Normalize", Vector3_NormalizeValue, kTalvexMethodPublic);
    TALVEX_METHOD("Normalize", Vector3_NormalizeSelf, kTalvexMethodPublic);
    TALVEX_METHOD("get_normalized", Vector3_get_normalized, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Magnitude", Vector3_Magnitude, kTalvexMethodPublic);
    TALVEX_METHOD("get_magnitude", Vector3_get_magnitude, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("SqrMagnitude", Vector3_SqrMagnitude, kTalvexMethodPublic);
    TALVEX_METHOD("get_sqrMagnitude", Vector3_get_sqrMagnitude, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Project", Vector3_Project, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Angle", Vector3_Angle, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Distance", Vector3_Distance, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Min", Vector3_Min, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Max", Vector3_Max, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_zero", Vector3_get_zero, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_one", Vector3_get_one, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_forward", Vector3_get_forward, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_back", Vector3_get_back, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_up", Vector3_get_up, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_down", Vector3_get_down, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_left", Vector3_get_left, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_right", Vector3_get_right, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("op_Addition", Vector3_op_Addition, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("op_Subtraction", Vector3_op_Subtraction, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("op_UnaryNegation", Vector3_op_UnaryNegation, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("op_Multiply", Vector3_MultiplyByNumber, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("op_Multiply", Vector3_MultiplyNumberBy, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("op_Division", Vector3_op_Division, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("op_Equality", Vector3_op_Equality, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("op_Inequality", Vector3_op_Inequality, kTalvexMethodPublic);
    // Equal values must give equal hash codes for use as dictionary keys, so a change to
    // Vector3_Equals has to be matched in Vector3_GetHashCode.
    TALVEX_VIRTUAL_METHOD("GetHashCode", Vector3_GetHashCode, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Equals", Vector3_Equals, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("ToString", Vector3_ToStringPlain, kTalvexMethodPublic);
    // Not virtual, unlike the parameterless ToString: System.Object declares no overload with a
    // format, so there is nothing to override.
    TALVEX_METHOD("ToString", Vector3_ToStringFormatted, kTalvexMethodPublic);
}

TALVEX_VALUE_TYPE_CLASS(Vector4, KYREL_ENGINE_IMAGE, "KyrelEngine", "Vector4", kValueClass)
{
    TALVEX_FIELD(x, kPublicField);
    TALVEX_FIELD(y, kPublicField);
    TALVEX_FIELD(z, kPublicField);
    TALVEX_FIELD(w, kPublicField);
    TALVEX_METHOD("get_Item", Vector4_get_Item, kTalvexMethodPublic);
    TALVEX_METHOD("set_Item", Vector4_set_Item, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Dot", Vector4_Dot, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("SqrMagnitude", Vector4_SqrMagnitude, kTalvexMethodPublic);
    TALVEX_METHOD("get_sqrMagnitude", Vector4_get_sqrMagnitude, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_zero", Vector4_get_zero, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_one", Vector4_get_one, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("op_Subtraction", Vector4_op_Subtraction, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("op_Division", Vector4_op_Division, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("op_Equality", Vector4_op_Equality, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("op_Inequality", Vector4_op_Inequality, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("GetHashCode", Vector4_GetHashCode, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Equals", Vector4_Equals, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("ToString", Vector4_ToString, kTalvexMethodPublic);
}
} // namespace KyrelEngine
