/*
 * Implements the arithmetic of the script maths types as free functions over plain structs.
 * Functions that take a self pointer read or change that object in place, while the others take
 * copies and return new values. Simple arithmetic is done here; work such as spherical
 * interpolation, Euler conversion, matrix inversion and ray-box tests goes to engine calls, which
 * receive the addresses of local copies or of the caller's references. The types build on each
 * other: Bounds, Ray and Plane use the Vector3 functions, Color borrows Vector4's comparison and
 * hash, and the angle helpers of Mathf rest on Mathf_Repeat. Two kinds of comparison coexist, a
 * small tolerance for vectors, colours and bounds and exact equality for Rect, while the hashes
 * always use exact bits.
 */
#pragma once
// The maths value types of the KyrelEngine image (Vector2, Vector3, Vector4, Quaternion,
// Matrix4x4, Color, Color32, Mathf, Rect, Bounds, Ray, Plane): their managed methods, named
// <Type>_<method> as the compiled scripts call them. The arithmetic is inline, works on values
// and allocates nothing; ToString, Equals and the conversions the engine computes are in the
// family's source file.
#include "scripting/engine/ScriptMemberLists.h"
#include <cmath>
#include <cstdint>
#include <cstring>
#include "Runtime/Talvex/Bindings/Calls/MathsCalls.h"
#include "scripting/engine/KyrelEngine.h"

namespace KyrelEngine
{
// A vector is normalised only when its magnitude is strictly greater.
constexpr float kVectorEpsilon = 1e-5f;
// kVectorEpsilon squared in single precision: the equality operators' threshold.
constexpr float kVectorEqualityThreshold = 9.9999994e-11f;
// The smallest positive normal float. Vector3_Project treats a squared length below it as zero,
// and Mathf_Approximately uses eight times it as its absolute floor.
constexpr float kSmallestNormal = 1.17549435e-38f;
// 180 divided by pi; the engine's Euler calls work in radians while scripts see degrees.
constexpr float kRadiansToDegrees = 57.29578f;
constexpr float kDegreesToRadians = 0.017453292f;

// The 32-bit pattern of a component read as a signed integer, the element of every hash.
inline int32_t FloatHash(float value)
{
    // Copying the bytes is the defined way to read a float's bits; a pointer cast would break the
    // aliasing rules. 1.0f gives 0x3F800000, which is 1065353216. The sign bit counts, so -0.0f
    // and 0.0f hash differently although they compare equal.
    int32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}
// Shifting as unsigned drops the top two bits without signed overflow. The pattern of 1.0f,
// 0x3F800000, becomes 0xFE000000, which is -33554432 as a signed integer.
inline int32_t HashShiftLeft2(int32_t value) { return int32_t(uint32_t(value) << 2); }
// The class library's single-precision Equals: equal values, or two NaNs.
inline bool FloatEquals(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// ---- Vector2 ---------------------------------------------------------------------------------
inline Vector2 Vector2_New(float x, float y) { return Vector2{x, y}; }
float Vector2_get_Item(Vector2* self, int32_t index);
void Vector2_set_Item(Vector2* self, int32_t index, float value);
inline Vector2 Vector2_Lerp(Vector2 a, Vector2 b, float t)
{
    // Clamps t to 0..1, so Lerp never extrapolates: 1.5 acts as 1. A NaN t fails both comparisons,
    // passes through and makes the result NaN.
    t = t > 1.0f ? 1.0f : (t < 0.0f ? 0.0f : t);
    return Vector2{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}
inline Vector2 Vector2_Scale(Vector2 a, Vector2 b) { return Vector2{a.x * b.x, a.y * b.y}; }
inline float Vector2_get_magnitude(Vector2* self) { return std::sqrt(self->x * self->x + self->y * self->y); }
// Works in place. (3, 4) has magnitude 5 and becomes (0.6, 0.8); a vector too short to have a
// dependable direction becomes zero instead of being divided by a tiny number.
inline void Vector2_Normalize(Vector2* self)
{
    const float magnitude = Vector2_get_magnitude(self);
    // A NaN magnitude also fails this test, so a vector with a NaN component ends up as zero.
    if (magnitude > kVectorEpsilon)
        *self = Vector2{self->x / magnitude, self->y / magnitude};
    else
        *self = Vector2{0.0f, 0.0f};
}
inline Vector2 Vector2_get_normalized(Vector2* self)
{
    // Normalises a copy, because reading the property must leave the caller's vector unchanged.
    Vector2 copy = *self;
    Vector2_Normalize(&copy);
    return copy;
}
inline float Vector2_SqrMagnitude(Vector2 v) { return v.x * v.x + v.y * v.y; }
inline float Vector2_Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
inline float Vector2_Distance(Vector2 a, Vector2 b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}
float Vector2_Angle(Vector2 from, Vector2 to);
inline Vector2 Vector2_get_one() { return Vector2{1.0f, 1.0f}; }
inline Vector2 Vector2_get_up() { return Vector2{0.0f, 1.0f}; }
inline Vector2 Vector2_op_Addition(Vector2 a, Vector2 b) { return Vector2{a.x + b.x, a.y + b.y}; }
inline Vector2 Vector2_op_UnaryNegation(Vector2 a) { return Vector2{-a.x, -a.y}; }
inline Vector2 Vector2_op_Multiply(Vector2 a, float d) { return Vector2{a.x * d, a.y * d}; }
inline Vector2 Vector2_op_Multiply(float d, Vector2 a) { return Vector2{a.x * d, a.y * d}; }
// The divisor is not tested: dividing by zero follows floating-point rules and gives infinities,
// or NaN for a zero component.
inline Vector2 Vector2_op_Division(Vector2 a, float d) { return Vector2{a.x / d, a.y / d}; }
inline bool Vector2_op_Inequality(Vector2 a, Vector2 b)
{
    // Compares squared distances to avoid a square root. Points 0.000005 apart give 2.5e-11 and
    // count as equal; points 0.00002 apart give 4e-10 and do not.
    return Vector2_SqrMagnitude(Vector2{a.x - b.x, a.y - b.y}) >= kVectorEqualityThreshold;
}
// The conversions are named after the type they produce and chosen by argument type. This
// direction drops z, and the reverse one sets it to 0, so a round trip loses z.
inline Vector2 Vector2_op_Implicit(Vector3 v) { return Vector2{v.x, v.y}; }
inline Vector3 Vector3_op_Implicit(Vector2 v) { return Vector3{v.x, v.y, 0.0f}; }
bool Vector2_Equals(Vector2* self, TalvexObject* other);
TalvexString* Vector2_ToString(Vector2* self);

// ---- Vector3 ---------------------------------------------------------------------------------
inline Vector3 Vector3_New(float x, float y, float z) { return Vector3{x, y, z}; }
inline Vector3 Vector3_New(float x, float y) { return Vector3{x, y, 0.0f}; }
float Vector3_get_Item(Vector3* self, int32_t index);
void Vector3_set_Item(Vector3* self, int32_t index, float value);
inline Vector3 Vector3_Lerp(Vector3 a, Vector3 b, float t)
{
    // Clamped here, unlike in Vector3_Slerp, which hands t to the engine as it is.
    t = t > 1.0f ? 1.0f : (t < 0.0f ? 0.0f : t);
    return Vector3{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}
inline Vector3 Vector3_Slerp(Vector3 a, Vector3 b, float t) { return TalvexICall::KyrelEngine_Vector3::INTERNAL_CALL_Slerp(&a, &b, t); }
inline Vector3 Vector3_RotateTowards(Vector3 current, Vector3 target, float maxRadiansDelta, float maxMagnitudeDelta)
{
    // The two limits are independent: one bounds the turn, in radians, and the other the change in
    // length.
    return TalvexICall::KyrelEngine_Vector3::INTERNAL_CALL_RotateTowards(&current, &target, maxRadiansDelta, maxMagnitudeDelta);
}
// Takes references, so whatever the engine writes through the two pointers lands in the caller's
// own vectors.
inline void Vector3_Internal_OrthoNormalize2(Vector3& a, Vector3& b) { TalvexICall::KyrelEngine_Vector3::INTERNAL_CALL_Internal_OrthoNormalize2(&a, &b); }
inline void Vector3_OrthoNormalize(Vector3& normal, Vector3& tangent) { Vector3_Internal_OrthoNormalize2(normal, tangent); }
inline Vector3 Vector3_Scale(Vector3 a, Vector3 b) { return Vector3{a.x * b.x, a.y * b.y, a.z * b.z}; }
// The in-place form; the overload taking two values leaves its arguments alone and returns the
// product.
inline void Vector3_Scale(Vector3* self, Vector3 scale) { *self = Vector3_Scale(*self, scale); }
inline Vector3 Vector3_Cross(Vector3 a, Vector3 b)
{
    // The order of operands matters: x (1, 0, 0) crossed with y (0, 1, 0) gives (0, 0, 1), and
    // swapping them negates the result. Parallel vectors give zero, which Plane_New relies on
    // Vector3_Normalize to handle.
    return Vector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Vector3_Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float Vector3_SqrMagnitude(Vector3 v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
inline float Vector3_Magnitude(Vector3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
inline float Vector3_get_magnitude(Vector3* self) { return Vector3_Magnitude(*self); }
inline float Vector3_get_sqrMagnitude(Vector3* self) { return Vector3_SqrMagnitude(*self); }
// Zero below the threshold, also for a NaN magnitude.
inline Vector3 Vector3_Normalize(Vector3 v)
{
    // (0, 3, 4) has magnitude 5 and gives (0, 0.6, 0.8). If the squares of very large components
    // overflow to infinity, the division below turns finite components into zero.
    const float magnitude = Vector3_Magnitude(v);
    if (magnitude > kVectorEpsilon)
        return Vector3{v.x / magnitude, v.y / magnitude, v.z / magnitude};
    return Vector3{0.0f, 0.0f, 0.0f};
}
inline void Vector3_Normalize(Vector3* self) { *self = Vector3_Normalize(*self); }
inline Vector3 Vector3_get_normalized(Vector3* self) { return Vector3_Normalize(*self); }
inline Vector3 Vector3_Project(Vector3 vector, Vector3 onNormal)
{
    // The squared length of onNormal. Dividing by it below removes the need for onNormal to be
    // normalised.
    const float s = Vector3_Dot(onNormal, onNormal);
    // Avoids dividing by zero or by a denormal when onNormal is practically zero; the projection
    // is then defined as zero.
    if (s < kSmallestNormal)
        return Vector3{0.0f, 0.0f, 0.0f};
    const float d = Vector3_Dot(vector, onNormal);
    // With vector (3, 4, 0) and onNormal (2, 0, 0), s is 4 and d is 6, so x is 2 * 6 / 4 = 3 and
    // the result is (3, 0, 0).
    return Vector3{onNormal.x * d / s, onNormal.y * d / s, onNormal.z * d / s};
}
float Vector3_Angle(Vector3 from, Vector3 to);
inline float Vector3_Distance(Vector3 a, Vector3 b) { return Vector3_Magnitude(Vector3{a.x - b.x, a.y - b.y, a.z - b.z}); }
inline Vector3 Vector3_Min(Vector3 a, Vector3 b)
{
    // Works per component, so the result may equal neither input: (1, 5, 0) and (2, 3, 0) give (1,
    // 3, 0). When a comparison involves NaN it is false and b's component is taken.
    return Vector3{a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
}
inline Vector3 Vector3_Max(Vector3 a, Vector3 b)
{
    return Vector3{a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
}
inline Vector3 Vector3_get_zero() { return Vector3{0.0f, 0.0f, 0.0f}; }
inline Vector3 Vector3_get_one() { return Vector3{1.0f, 1.0f, 1.0f}; }
inline Vector3 Vector3_get_forward() { return Vector3{0.0f, 0.0f, 1.0f}; }
inline Vector3 Vector3_get_back() { return Vector3{0.0f, 0.0f, -1.0f}; }
inline Vector3 Vector3_get_up() { return Vector3{0.0f, 1.0f, 0.0f}; }
inline Vector3 Vector3_get_down() { return Vector3{0.0f, -1.0f, 0.0f}; }
inline Vector3 Vector3_get_left() { return Vector3{-1.0f, 0.0f, 0.0f}; }
inline Vector3 Vector3_get_right() { return Vector3{1.0f, 0.0f, 0.0f}; }
inline Vector3 Vector3_op_Addition(Vector3 a, Vector3 b) { return Vector3{a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3 Vector3_op_Subtraction(Vector3 a, Vector3 b) { return Vector3{a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3 Vector3_op_UnaryNegation(Vector3 a) { return Vector3{-a.x, -a.y, -a.z}; }
inline Vector3 Vector3_op_Multiply(Vector3 a, float d) { return Vector3{a.x * d, a.y * d, a.z * d}; }
inline Vector3 Vector3_op_Multiply(float d, Vector3 a) { return Vector3{a.x * d, a.y * d, a.z * d}; }
inline Vector3 Vector3_op_Division(Vector3 a, float d) { return Vector3{a.x / d, a.y / d, a.z / d}; }
// Equality within a distance of about 1e-5, so it is not transitive: a chain of close points can
// have ends that differ. Since the hash uses exact bits, two vectors equal here may still hash
// differently.
inline bool Vector3_op_Equality(Vector3 a, Vector3 b) { return Vector3_SqrMagnitude(Vector3_op_Subtraction(a, b)) < kVectorEqualityThreshold; }
// Not the plain negation of op_Equality: when a component is NaN both comparisons are false, so
// neither operator holds.
inline bool Vector3_op_Inequality(Vector3 a, Vector3 b) { return Vector3_SqrMagnitude(Vector3_op_Subtraction(a, b)) >= kVectorEqualityThreshold; }
inline int32_t Vector3_GetHashCode(Vector3* self)
{
    // The different shifts make the position of a value matter: (1, 0, 0) hashes to 1065353216,
    // (0, 1, 0) to -33554432 and (0, 0, 1) to 266338304. The right shift is on a signed value, so
    // the sign bit of a negative z is carried down.
    return FloatHash(self->x) ^ HashShiftLeft2(FloatHash(self->y)) ^ (FloatHash(self->z) >> 2);
}
bool Vector3_Equals(Vector3* self, TalvexObject* other);
TalvexString* Vector3_ToString(Vector3* self);
TalvexString* Vector3_ToString(Vector3* self, TalvexString* format);

// ---- Vector4 ---------------------------------------------------------------------------------
inline Vector4 Vector4_New(float x, float y, float z, float w) { return Vector4{x, y, z, w}; }
inline Vector4 Vector4_New(float x, float y) { return Vector4{x, y, 0.0f, 0.0f}; }
float Vector4_get_Item(Vector4* self, int32_t index);
void Vector4_set_Item(Vector4* self, int32_t index, float value);
inline float Vector4_Dot(Vector4 a, Vector4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline float Vector4_SqrMagnitude(Vector4 v) { return Vector4_Dot(v, v); }
inline float Vector4_get_sqrMagnitude(Vector4* self) { return Vector4_Dot(*self, *self); }
inline Vector4 Vector4_get_zero() { return Vector4{0.0f, 0.0f, 0.0f, 0.0f}; }
inline Vector4 Vector4_get_one() { return Vector4{1.0f, 1.0f, 1.0f, 1.0f}; }
inline Vector4 Vector4_op_Subtraction(Vector4 a, Vector4 b) { return Vector4{a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
inline Vector4 Vector4_op_Multiply(Vector4 a, float d) { return Vector4{a.x * d, a.y * d, a.z * d, a.w * d}; }
inline Vector4 Vector4_op_Multiply(float d, Vector4 a) { return Vector4{a.x * d, a.y * d, a.z * d, a.w * d}; }
inline Vector4 Vector4_op_Division(Vector4 a, float d) { return Vector4{a.x / d, a.y / d, a.z / d, a.w / d}; }
// w becomes 0, which suits a direction. A point that is to be translated by a 4x4 matrix needs w
// set to 1 by the caller.
inline Vector4 Vector4_op_Implicit(Vector3 v) { return Vector4{v.x, v.y, v.z, 0.0f}; }
// Drops w without dividing by it, so this is not a perspective divide.
inline Vector3 Vector3_op_Implicit(Vector4 v) { return Vector3{v.x, v.y, v.z}; }
inline Vector4 Vector4_op_Implicit(Vector2 v) { return Vector4{v.x, v.y, 0.0f, 0.0f}; }
inline bool Vector4_op_Equality(Vector4 a, Vector4 b) { return Vector4_SqrMagnitude(Vector4_op_Subtraction(a, b)) < kVectorEqualityThreshold; }
inline bool Vector4_op_Inequality(Vector4 a, Vector4 b) { return Vector4_SqrMagnitude(Vector4_op_Subtraction(a, b)) >= kVectorEqualityThreshold; }
inline int32_t Vector4_GetHashCode(Vector4* self)
{
    // Extends the Vector3 scheme with w shifted right by one, keeping a different shift for each
    // component. Color_GetHashCode depends on this function, so a change here changes colour
    // hashes too.
    return FloatHash(self->x) ^ HashShiftLeft2(FloatHash(self->y)) ^ (FloatHash(self->z) >> 2) ^ (FloatHash(self->w) >> 1);
}
bool Vector4_Equals(Vector4* self, TalvexObject* other);
TalvexString* Vector4_ToString(Vector4* self);

// ---- Quaternion ------------------------------------------------------------------------------
inline Quaternion Quaternion_New(float x, float y, float z, float w) { return Quaternion{x, y, z, w}; }
// The identity has w 1. A zero-initialised Quaternion is therefore not the identity, and rotates
// nothing meaningful when combined by op_Multiply, where it yields all zeros.
inline Quaternion Quaternion_get_identity() { return Quaternion{0.0f, 0.0f, 0.0f, 1.0f}; }
inline float Quaternion_Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline Quaternion Quaternion_AngleAxis(float angle, Vector3 axis) { return TalvexICall::KyrelEngine_Quaternion::INTERNAL_CALL_AngleAxis(angle, &axis); }
inline Quaternion Quaternion_FromToRotation(Vector3 from, Vector3 to)
{
    return TalvexICall::KyrelEngine_Quaternion::INTERNAL_CALL_FromToRotation(&from, &to);
}
inline Quaternion Quaternion_LookRotation(Vector3 forward, Vector3 upwards)
{
    return TalvexICall::KyrelEngine_Quaternion::INTERNAL_CALL_LookRotation(&forward, &upwards);
}
// Uses the positive y axis as the up direction when the caller gives none.
inline Quaternion Quaternion_LookRotation(Vector3 forward) { return Quaternion_LookRotation(forward, Vector3_get_up()); }
inline void Quaternion_SetLookRotation(Quaternion* self, Vector3 view, Vector3 up) { *self = Quaternion_LookRotation(view, up); }
inline void Quaternion_SetLookRotation(Quaternion* self, Vector3 view) { Quaternion_SetLookRotation(self, view, Vector3_get_up()); }
// t passes unclamped: the engine clamps it.
inline Quaternion Quaternion_Slerp(Quaternion a, Quaternion b, float t) { return TalvexICall::KyrelEngine_Quaternion::INTERNAL_CALL_Slerp(&a, &b, t); }
inline Quaternion Quaternion_Inverse(Quaternion rotation) { return TalvexICall::KyrelEngine_Quaternion::INTERNAL_CALL_Inverse(&rotation); }
// The result is in radians; Quaternion_get_eulerAngles is the form that gives degrees.
inline Vector3 Quaternion_Internal_ToEulerRad(Quaternion rotation)
{
    return TalvexICall::KyrelEngine_Quaternion::INTERNAL_CALL_Internal_ToEulerRad(&rotation);
}
inline Quaternion Quaternion_Internal_FromEulerRad(Vector3 euler)
{
    return TalvexICall::KyrelEngine_Quaternion::INTERNAL_CALL_Internal_FromEulerRad(&euler);
}
inline Vector3 Quaternion_get_eulerAngles(Quaternion* self)
{
    // For example, a component of 1.5707964 radians comes out as about 90 degrees.
    return Vector3_op_Multiply(Quaternion_Internal_ToEulerRad(*self), kRadiansToDegrees);
}
// Degrees are converted before the call, the mirror of Quaternion_get_eulerAngles: 90 becomes
// about 1.5708. Passing radians here would shrink the rotation by a factor of about 57.
inline Quaternion Quaternion_Euler(Vector3 euler) { return Quaternion_Internal_FromEulerRad(Vector3_op_Multiply(euler, kDegreesToRadians)); }
inline Quaternion Quaternion_Euler(float x, float y, float z) { return Quaternion_Euler(Vector3{x, y, z}); }
// l * r: r applied first. Not normalised.
inline Quaternion Quaternion_op_Multiply(Quaternion l, Quaternion r)
{
    // A quarter turn about z is about (0, 0, 0.7071, 0.7071). Multiplied by itself, z is 0.5 + 0.5
    // = 1 and w is 0.5 - 0.5 = 0, which is the half turn (0, 0, 1, 0). Long chains of products
    // drift from unit length because nothing here corrects it.
    return Quaternion{l.w * r.x + l.x * r.w + l.y * r.z - l.z * r.y, l.w * r.y + l.y * r.w + l.z * r.x - l.x * r.z,
                      l.w * r.z + l.z * r.w + l.x * r.y - l.y * r.x, l.w * r.w - l.x * r.x - l.y * r.y - l.z * r.z};
}
// A non-unit quaternion also scales the vector.
inline Vector3 Quaternion_op_Multiply(Quaternion q, Vector3 v)
{
    // Precomputes the doubled products that make up the rotation matrix of q, so the vector is
    // rotated without building a matrix or calling the engine.
    const float X = q.x * 2.0f, Y = q.y * 2.0f, Z = q.z * 2.0f;
    const float xx = q.x * X, yy = q.y * Y, zz = q.z * Z, xy = q.x * Y, xz = q.x * Z, yz = q.y * Z;
    const float wx = q.w * X, wy = q.w * Y, wz = q.w * Z;
    // Each component is one matrix row times v. For the quarter turn about z, zz and wz are both
    // about 1, so (1, 0, 0) gives x = 1 - 1 = 0 and y = 0 + 1 = 1, that is (0, 1, 0).
    return Vector3{(1.0f - (yy + zz)) * v.x + (xy - wz) * v.y + (xz + wy) * v.z, (xy + wz) * v.x + (1.0f - (xx + zz)) * v.y + (yz - wx) * v.z,
                   (xz - wy) * v.x + (yz + wx) * v.y + (1.0f - (xx + yy)) * v.z};
}
// Meant for unit quaternions, whose dot product is near 1 when they match. q and -q describe the
// same rotation but have dot product -1 and so count as different, and a quaternion clearly
// shorter than unit length counts as different even from itself.
inline bool Quaternion_op_Inequality(Quaternion a, Quaternion b) { return Quaternion_Dot(a, b) <= 0.999999f; }
inline int32_t Quaternion_GetHashCode(Quaternion* self)
{
    return FloatHash(self->x) ^ HashShiftLeft2(FloatHash(self->y)) ^ (FloatHash(self->z) >> 2) ^ (FloatHash(self->w) >> 1);
}
bool Quaternion_Equals(Quaternion* self, TalvexObject* other);
TalvexString* Quaternion_ToString(Quaternion* self);

// ---- Matrix4x4 -------------------------------------------------------------------------------
// Element index = row + column * 4, checked only on that sum: (row 4, column 0) is element 4.
float Matrix4x4_get_Item(Matrix4x4* self, int32_t index);
void Matrix4x4_set_Item(Matrix4x4* self, int32_t index, float value);
// Elements of one column are adjacent: row 1, column 2 is element 1 + 2 * 4 = 9. Swapping the two
// arguments would address the transposed element.
inline float Matrix4x4_get_Item(Matrix4x4* self, int32_t row, int32_t column) { return Matrix4x4_get_Item(self, row + column * 4); }
inline void Matrix4x4_set_Item(Matrix4x4* self, int32_t row, int32_t column, float value) { Matrix4x4_set_Item(self, row + column * 4, value); }
Vector4 Matrix4x4_GetColumn(Matrix4x4* self, int32_t i);
void Matrix4x4_SetColumn(Matrix4x4* self, int32_t i, Vector4 v);
Vector4 Matrix4x4_GetRow(Matrix4x4* self, int32_t i);
void Matrix4x4_SetRow(Matrix4x4* self, int32_t i, Vector4 v);
Vector3 Matrix4x4_MultiplyPoint(Matrix4x4* self, Vector3 p);
Vector3 Matrix4x4_MultiplyPoint3x4(Matrix4x4* self, Vector3 p);
Vector3 Matrix4x4_MultiplyVector(Matrix4x4* self, Vector3 v);
Matrix4x4 Matrix4x4_op_Multiply(Matrix4x4 l, Matrix4x4 r);
Vector4 Matrix4x4_op_Multiply(Matrix4x4 m, Vector4 v);
Matrix4x4 Matrix4x4_Scale(Vector3 v);
Matrix4x4 Matrix4x4_get_zero();
Matrix4x4 Matrix4x4_get_identity();
inline Matrix4x4 Matrix4x4_Inverse(Matrix4x4 m) { return TalvexICall::KyrelEngine_Matrix4x4::INTERNAL_CALL_Inverse(&m); }
inline Matrix4x4 Matrix4x4_get_inverse(Matrix4x4* self) { return Matrix4x4_Inverse(*self); }
inline Matrix4x4 Matrix4x4_Transpose(Matrix4x4 m) { return TalvexICall::KyrelEngine_Matrix4x4::INTERNAL_CALL_Transpose(&m); }
inline Matrix4x4 Matrix4x4_get_transpose(Matrix4x4* self) { return Matrix4x4_Transpose(*self); }
// The result is a reference because the return value is already taken by the bool; the input is a
// copy, so passing the same matrix for both is fine.
inline bool Matrix4x4_Invert(Matrix4x4 m, Matrix4x4& result) { return TalvexICall::KyrelEngine_Matrix4x4::INTERNAL_CALL_Invert(&m, &result); }
KYRELENGINE_MATRIX4X4_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
inline Matrix4x4 Matrix4x4_TRS(Vector3 position, Quaternion q, Vector3 s)
{
    return TalvexICall::KyrelEngine_Matrix4x4::INTERNAL_CALL_TRS(&position, &q, &s);
}
// Replaces the whole matrix; nothing of its previous contents is combined with the new transform.
inline void Matrix4x4_SetTRS(Matrix4x4* self, Vector3 position, Quaternion q, Vector3 s) { *self = Matrix4x4_TRS(position, q, s); }
inline Matrix4x4 Matrix4x4_Ortho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    return TalvexICall::KyrelEngine_Matrix4x4::Ortho(left, right, bottom, top, zNear, zFar);
}
inline Matrix4x4 Matrix4x4_Perspective(float fov, float aspect, float zNear, float zFar)
{
    return TalvexICall::KyrelEngine_Matrix4x4::Perspective(fov, aspect, zNear, zFar);
}
bool Matrix4x4_op_Equality(Matrix4x4 a, Matrix4x4 b);
// A true negation, unlike the vector operators, so exactly one of the two matrix comparisons holds
// for any pair, NaN included.
inline bool Matrix4x4_op_Inequality(Matrix4x4 a, Matrix4x4 b) { return !Matrix4x4_op_Equality(a, b); }
int32_t Matrix4x4_GetHashCode(Matrix4x4* self);
bool Matrix4x4_Equals(Matrix4x4* self, TalvexObject* other);
TalvexString* Matrix4x4_ToString(Matrix4x4* self);
TalvexString* Matrix4x4_ToString(Matrix4x4* self, TalvexString* format);

// ---- Color and Color32 -----------------------------------------------------------------------
inline Color Color_New(float r, float g, float b, float a) { return Color{r, g, b, a}; }
inline Color Color_get_green() { return Color{0.0f, 1.0f, 0.0f, 1.0f}; }
inline Color Color_get_black() { return Color{0.0f, 0.0f, 0.0f, 1.0f}; }
// Not pure (1, 1, 0): green is 235/255 and blue is 4/255. Comparing with a hand-written pure
// yellow therefore fails.
inline Color Color_get_yellow() { return Color{1.0f, 0.92156863f, 0.015686275f, 1.0f}; }
inline Color Color_get_cyan() { return Color{0.0f, 1.0f, 1.0f, 1.0f}; }
inline Color Color_get_grey() { return Color{0.5f, 0.5f, 0.5f, 1.0f}; }
inline Color Color_Lerp(Color a, Color b, float t)
{
    t = t > 1.0f ? 1.0f : (t < 0.0f ? 0.0f : t);
    // Alpha is interpolated along with the other channels, and with t held in 0..1 no channel
    // overshoots its two ends beyond rounding.
    return Color{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
// Colour arithmetic does not clamp, so channels may leave 0..1; the conversion to Color32 is where
// they are brought back into range.
inline Color Color_op_Addition(Color a, Color b) { return Color{a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a}; }
inline Color Color_op_Subtraction(Color a, Color b) { return Color{a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a}; }
inline Color Color_op_Multiply(Color a, Color b) { return Color{a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
inline Color Color_op_Multiply(Color a, float d) { return Color{a.r * d, a.g * d, a.b * d, a.a * d}; }
inline Color Color_op_Multiply(float d, Color a) { return Color{a.r * d, a.g * d, a.b * d, a.a * d}; }
inline Vector4 Vector4_op_Implicit(Color c) { return Vector4{c.r, c.g, c.b, c.a}; }
// Shares Vector4's tolerance, so colours differing by less than about 1e-5 overall count as the
// same; alpha weighs as much as the other channels.
inline bool Color_op_Inequality(Color a, Color b) { return Vector4_op_Inequality(Vector4_op_Implicit(a), Vector4_op_Implicit(b)); }
inline int32_t Color_GetHashCode(Color* self)
{
    // The hash function takes a pointer, so the converted value needs a named local to point to.
    Vector4 v = Vector4_op_Implicit(*self);
    return Vector4_GetHashCode(&v);
}
bool Color_Equals(Color* self, TalvexObject* other);
TalvexString* Color_ToString(Color* self);
inline Color32 Color32_New(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return Color32{r, g, b, a}; }
// Each channel clamped to [0, 1], times 255, truncated.
inline Color32 Color32_op_Implicit(Color c)
{
    // The test is written as not greater than 0 so that NaN also becomes 0; converting NaN to an
    // integer would be undefined. Because of the truncation 0.5 gives 127.5 and then 127, and only
    // an input of 1 or more is certain to give 255.
    auto channel = [](float v) { return uint8_t((!(v > 0.0f) ? 0.0f : (v > 1.0f ? 1.0f : v)) * 255.0f); };
    return Color32{channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
}
// Dividing by 255 maps the ends exactly, 0 to 0 and 255 to 1; 128 becomes about 0.502.
inline Color Color_op_Implicit(Color32 c) { return Color{float(c.r) / 255.0f, float(c.g) / 255.0f, float(c.b) / 255.0f, float(c.a) / 255.0f}; }
TalvexString* Color32_ToString(Color32* self);

// ---- Mathf -----------------------------------------------------------------------------------
struct Mathf : TalvexObject { TALVEX_MEMBERS_Mathf TALVEX_OBJECT(Mathf); };
inline float Mathf_Clamp01(float v)
{
    if (v > 1.0f)
        return 1.0f;
    if (v < 0.0f)
        return 0.0f;
    // NaN fails both tests above and is returned unchanged, so callers cannot count on a result
    // within 0..1 for a NaN input.
    return v;
}
// The min is tested first, as the integer one does.
inline float Mathf_Clamp(float value, float min, float max)
{
    // The order matters only when min is greater than max: clamping 5 to min 10 and max 0 gives
    // 10, because this test wins.
    if (value < min)
        return min;
    if (value > max)
        return max;
    return value;
}
inline int32_t Mathf_Clamp(int32_t value, int32_t min, int32_t max)
{
    if (value < min)
        return min;
    if (value > max)
        return max;
    return value;
}
// Both comparisons of the threshold are "greater than": ties take the second operand.
inline float MathfMaxOf(float a, float b) { return a > b ? a : b; }
inline bool Mathf_Approximately(float a, float b)
{
    // The tolerance is one millionth of the larger magnitude, with a floor of about 9.4e-38. Near
    // 1000 it is 0.001, so 1000 and 1000.0005 match, while 1 and 1.00001 do not. Against exactly 0
    // the relative part can never suffice, so only values below the floor match.
    return std::fabs(b - a) < MathfMaxOf(1e-6f * MathfMaxOf(std::fabs(a), std::fabs(b)), kSmallestNormal * 8.0f);
}
// The trigonometric functions take or return radians. They compute in double precision and round
// once at the end.
inline float Mathf_Sin(float f) { return float(std::sin(double(f))); }
inline float Mathf_Cos(float f) { return float(std::cos(double(f))); }
inline float Mathf_Tan(float f) { return float(std::tan(double(f))); }
inline float Mathf_Asin(float f) { return float(std::asin(double(f))); }
inline float Mathf_Acos(float f) { return float(std::acos(double(f))); }
inline float Mathf_Log(float f) { return float(std::log(double(f))); }
// Change of base, so Log(8, 2) is 3. The division is done in double precision before the single
// rounding to float.
inline float Mathf_Log(float f, float p) { return float(std::log(double(f)) / std::log(double(p))); }
inline float Mathf_Pow(float f, float p) { return float(std::pow(double(f), double(p))); }
inline float Mathf_Sqrt(float f) { return std::sqrt(f); }
inline float Mathf_Abs(float f) { return std::fabs(f); }
// The most negative integer stays itself.
inline int32_t Mathf_Abs(int32_t value) { return value < 0 ? int32_t(0u - uint32_t(value)) : value; }
float Mathf_Min(TalvexArrayOf<float>* values);
float Mathf_Max(TalvexArrayOf<float>* values);
inline float Mathf_Floor(float f) { return std::floor(f); }
// Halves away from zero.
inline float Mathf_Round(float f) { return std::round(f); }
int32_t MathfToIntSaturating(float f);
// Rounding comes first and integer conversion second, since a bare conversion would cut towards
// zero: 1.2 must give 2 here, and -1.2 gives -1.
inline int32_t Mathf_CeilToInt(float f) { return MathfToIntSaturating(std::ceil(f)); }
// Differs from plain truncation for negative values: -1.2 gives -2, not -1.
inline int32_t Mathf_FloorToInt(float f) { return MathfToIntSaturating(std::floor(f)); }
// Follows Mathf_Round, so 2.5 gives 3 and -2.5 gives -3.
inline int32_t Mathf_RoundToInt(float f) { return MathfToIntSaturating(std::round(f)); }
// -1 only for negative values (and NaN); both zeros give 1.
inline float Mathf_Sign(float f) { return f >= 0.0f ? 1.0f : -1.0f; }
// Uses floor rather than a remainder so that negative input wraps upwards: Repeat(-30, 360) is -30
// + 360 = 330. A zero length gives NaN.
inline float Mathf_Repeat(float t, float length) { return t - std::floor(t / length) * length; }
inline float Mathf_DeltaAngle(float current, float target)
{
    // First brings the difference into 0..360, then the step below folds the upper half to
    // negative values, leaving the shortest signed turn. From 350 to 10 the difference -340 wraps
    // to 20; from 10 to 350 it is 340 and becomes -20. A turn of exactly 180 stays positive.
    float d = Mathf_Repeat(target - current, 360.0f);
    if (d > 180.0f)
        d -= 360.0f;
    return d;
}
inline float Mathf_Lerp(float a, float b, float t) { return a + (b - a) * Mathf_Clamp01(t); }
// The result is not wrapped back: halfway from 350 to 10 is 350 + 20 * 0.5 = 360, not 0.
inline float Mathf_LerpAngle(float a, float b, float t) { return a + Mathf_DeltaAngle(a, b) * Mathf_Clamp01(t); }
float Mathf_InverseLerp(float from, float to, float value);
float Mathf_SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed, float deltaTime);
inline float Mathf_SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed)
{
    // The shorter forms fill in the frame time at the moment of the call and pass velocity on by
    // reference, so the caller's own variable must be the one handed in from call to call.
    return Mathf_SmoothDamp(current, target, velocity, smoothTime, maxSpeed, TalvexICall::KyrelEngine_Time::get_deltaTime());
}
inline float Mathf_SmoothDamp(float current, float target, float& velocity, float smoothTime)
{
    // An infinite maximum speed stands for no limit.
    return Mathf_SmoothDamp(current, target, velocity, smoothTime, INFINITY, TalvexICall::KyrelEngine_Time::get_deltaTime());
}
inline float Mathf_SmoothDampAngle(float current, float target, float& velocity, float smoothTime, float maxSpeed, float deltaTime)
{
    // Replaces the target by the equivalent angle nearest to current, so the motion takes the
    // short way round: from 350 towards 10 it aims at 370. The returned angle can thus lie outside
    // 0..360.
    return Mathf_SmoothDamp(current, current + Mathf_DeltaAngle(current, target), velocity, smoothTime, maxSpeed, deltaTime);
}
inline float Mathf_SmoothDampAngle(float current, float target, float& velocity, float smoothTime, float maxSpeed)
{
    return Mathf_SmoothDampAngle(current, target, velocity, smoothTime, maxSpeed, TalvexICall::KyrelEngine_Time::get_deltaTime());
}
inline float Mathf_SmoothDampAngle(float current, float target, float& velocity, float smoothTime)
{
    return Mathf_SmoothDampAngle(current, target, velocity, smoothTime, INFINITY, TalvexICall::KyrelEngine_Time::get_deltaTime());
}
KYRELENGINE_MATHF_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)

// ---- Rect ------------------------------------------------------------------------------------
inline Rect Rect_New(float x, float y, float width, float height) { return Rect{x, y, width, height}; }
inline Vector2 Rect_get_position(Rect* self) { return Vector2{self->m_XMin, self->m_YMin}; }
inline Vector2 Rect_get_center(Rect* self) { return Vector2{self->m_XMin + self->m_Width * 0.5f, self->m_YMin + self->m_Height * 0.5f}; }
inline Vector2 Rect_get_size(Rect* self) { return Vector2{self->m_Width, self->m_Height}; }
// Moves the left edge and keeps the right one.
inline void Rect_set_xMin(Rect* self, float value)
{
    // The width must be computed before m_XMin is overwritten, since the right edge is derived
    // from the old value. With x 10 and width 20, setting 15 gives width 15 and the edge stays at
    // 30; setting 40 gives width -10.
    self->m_Width = self->m_XMin + self->m_Width - value;
    self->m_XMin = value;
}
inline void Rect_set_yMin(Rect* self, float value)
{
    // Same order as for x: the height needs the old m_YMin to find the far edge.
    self->m_Height = self->m_YMin + self->m_Height - value;
    self->m_YMin = value;
}
// The left edge stays and only the width changes; a value left of m_XMin makes the width negative.
inline void Rect_set_xMax(Rect* self, float value) { self->m_Width = value - self->m_XMin; }
inline void Rect_set_yMax(Rect* self, float value) { self->m_Height = value - self->m_YMin; }
// z is ignored; the far edges are outside.
inline bool Rect_Contains(Rect* self, Vector3 point)
{
    // With the near edges inside and the far edges outside, a point on the border shared by two
    // adjacent rectangles belongs to just one of them. A rectangle of zero or negative width or
    // height contains nothing.
    return point.x >= self->m_XMin && point.x < self->m_XMin + self->m_Width && point.y >= self->m_YMin && point.y < self->m_YMin + self->m_Height;
}
inline bool Rect_op_Equality(Rect a, Rect b)
{
    // Exact comparison without the tolerance used for vectors, so rectangles reached by different
    // arithmetic may differ in the last bit. A rectangle holding NaN is not equal to itself.
    return a.m_XMin == b.m_XMin && a.m_YMin == b.m_YMin && a.m_Width == b.m_Width && a.m_Height == b.m_Height;
}
inline bool Rect_op_Inequality(Rect a, Rect b) { return !Rect_op_Equality(a, b); }
// Note the field order of the hash: x, width, y, height.
inline int32_t Rect_GetHashCode(Rect* self)
{
    return FloatHash(self->m_XMin) ^ HashShiftLeft2(FloatHash(self->m_Width)) ^ (FloatHash(self->m_YMin) >> 2) ^ (FloatHash(self->m_Height) >> 1);
}
bool Rect_Equals(Rect* self, TalvexObject* other);
TalvexString* Rect_ToString(Rect* self);

// ---- Bounds ----------------------------------------------------------------------------------
inline Bounds Bounds_New(Vector3 center, Vector3 size) { return Bounds{center, Vector3_op_Multiply(size, 0.5f)}; }
inline Vector3 Bounds_get_center(Bounds* self) { return self->m_Center; }
// Moves the box without resizing it, because the extents are stored relative to the centre.
inline void Bounds_set_center(Bounds* self, Vector3 value) { self->m_Center = value; }
inline Vector3 Bounds_get_extents(Bounds* self) { return self->m_Extents; }
inline void Bounds_set_extents(Bounds* self, Vector3 value) { self->m_Extents = value; }
// Extents are half the size, so a box of size 4 is stored as 2 and doubled again here. Mixing up
// the two scales a box by two.
inline Vector3 Bounds_get_size(Bounds* self) { return Vector3_op_Multiply(self->m_Extents, 2.0f); }
inline void Bounds_set_size(Bounds* self, Vector3 value) { self->m_Extents = Vector3_op_Multiply(value, 0.5f); }
inline Vector3 Bounds_get_min(Bounds* self) { return Vector3_op_Subtraction(self->m_Center, self->m_Extents); }
inline Vector3 Bounds_get_max(Bounds* self) { return Vector3_op_Addition(self->m_Center, self->m_Extents); }
inline void Bounds_SetMinMax(Bounds* self, Vector3 min, Vector3 max)
{
    // Extents come first because the centre is derived from them: min 2 and max 6 give extents 2
    // and centre 2 + 2 = 4. A min above max is not swapped and yields negative extents.
    self->m_Extents = Vector3_op_Multiply(Vector3_op_Subtraction(max, min), 0.5f);
    self->m_Center = Vector3_op_Addition(min, self->m_Extents);
}
// The opposite corner is read before SetMinMax writes anything, so it stays in place while the
// centre and extents both change.
inline void Bounds_set_min(Bounds* self, Vector3 value) { Bounds_SetMinMax(self, value, Bounds_get_max(self)); }
inline void Bounds_set_max(Bounds* self, Vector3 value) { Bounds_SetMinMax(self, Bounds_get_min(self), value); }
inline void Bounds_Encapsulate(Bounds* self, Vector3 point)
{
    // Both new corners are computed from the old box before it is written. The box only grows, so
    // a zero-initialised one keeps the origin inside: adding (4, 0, 0) gives centre x 2 and extent
    // x 2. To enclose a set of points, start from a box at the first point.
    Bounds_SetMinMax(self, Vector3_Min(Bounds_get_min(self), point), Vector3_Max(Bounds_get_max(self), point));
}
inline void Bounds_Encapsulate(Bounds* self, Bounds bounds)
{
    // Two opposite corners are enough to cover an axis-aligned box. The parameter is a copy, so
    // growing self cannot disturb it even when a box is added to itself.
    Bounds_Encapsulate(self, Vector3_op_Subtraction(bounds.m_Center, bounds.m_Extents));
    Bounds_Encapsulate(self, Vector3_op_Addition(bounds.m_Center, bounds.m_Extents));
}
inline void Bounds_Expand(Bounds* self, float amount)
{
    // The amount is the growth of the full size, split over both sides: Expand(2) moves each face
    // out by 1. A negative amount shrinks the box, and nothing stops the extents from going below
    // zero.
    const float half = amount * 0.5f;
    self->m_Extents = Vector3_op_Addition(self->m_Extents, Vector3{half, half, half});
}
inline void Bounds_Expand(Bounds* self, Vector3 amount) { self->m_Extents = Vector3_op_Addition(self->m_Extents, Vector3_op_Multiply(amount, 0.5f)); }
// Touching boxes intersect.
inline bool Bounds_Intersects(Bounds* self, Bounds other)
{
    const Vector3 min = Bounds_get_min(self), max = Bounds_get_max(self);
    const Vector3 otherMin = Bounds_get_min(&other), otherMax = Bounds_get_max(&other);
    // The boxes overlap only if their ranges overlap on all three axes; being apart on one axis is
    // enough to fail. The inclusive comparisons let shared faces count.
    return min.x <= otherMax.x && max.x >= otherMin.x && min.y <= otherMax.y && max.y >= otherMin.y && min.z <= otherMax.z && max.z >= otherMin.z;
}
inline bool Bounds_Internal_Contains(Bounds bounds, Vector3 point)
{
    return TalvexICall::KyrelEngine_Bounds::INTERNAL_CALL_Internal_Contains(&bounds, &point);
}
inline bool Bounds_Contains(Bounds* self, Vector3 point) { return Bounds_Internal_Contains(*self, point); }
inline float Bounds_Internal_SqrDistance(Bounds bounds, Vector3 point)
{
    return TalvexICall::KyrelEngine_Bounds::INTERNAL_CALL_Internal_SqrDistance(&bounds, &point);
}
inline float Bounds_SqrDistance(Bounds* self, Vector3 point) { return Bounds_Internal_SqrDistance(*self, point); }
inline bool Bounds_Internal_IntersectRay(Ray& ray, Bounds& bounds, float& distance)
{
    return TalvexICall::KyrelEngine_Bounds::INTERNAL_CALL_Internal_IntersectRay(&ray, &bounds, &distance);
}
inline bool Bounds_IntersectRay(Bounds* self, Ray ray, float& distance)
{
    // The internal call takes its box by non-const reference, so it is given a copy and the
    // caller's box cannot be changed by it. The ray is already a copy.
    Bounds copy = *self;
    return Bounds_Internal_IntersectRay(ray, copy, distance);
}
inline bool Bounds_IntersectRay(Bounds* self, Ray ray)
{
    // The engine call needs somewhere to write the distance; this form discards it and keeps only
    // the hit result.
    float distance = 0.0f;
    return Bounds_IntersectRay(self, ray, distance);
}
inline bool Bounds_op_Equality(Bounds a, Bounds b)
{
    // The tolerance applies to centre and extents separately, so each may be off by up to about
    // 1e-5.
    return Vector3_op_Equality(a.m_Center, b.m_Center) && Vector3_op_Equality(a.m_Extents, b.m_Extents);
}
inline bool Bounds_op_Inequality(Bounds a, Bounds b) { return !Bounds_op_Equality(a, b); }
inline int32_t Bounds_GetHashCode(Bounds* self)
{
    // Without the shift, a box whose centre equals its extents would always hash to 0, as the two
    // equal hashes would cancel under exclusive or.
    return Vector3_GetHashCode(&self->m_Center) ^ HashShiftLeft2(Vector3_GetHashCode(&self->m_Extents));
}
bool Bounds_Equals(Bounds* self, TalvexObject* other);
TalvexString* Bounds_ToString(Bounds* self);
TalvexString* Bounds_ToString(Bounds* self, TalvexString* format);

// ---- Ray -------------------------------------------------------------------------------------
inline Ray Ray_New(Vector3 origin, Vector3 direction) { return Ray{origin, Vector3_Normalize(direction)}; }
inline Vector3 Ray_get_origin(Ray* self) { return self->m_Origin; }
inline Vector3 Ray_get_direction(Ray* self) { return self->m_Direction; }
// For a ray from Ray_New the direction has unit length, so distance is a true length. If that
// direction was too short to normalise it is zero, and each distance gives the origin.
inline Vector3 Ray_GetPoint(Ray* self, float distance) { return Vector3_op_Addition(self->m_Origin, Vector3_op_Multiply(self->m_Direction, distance)); }
TalvexString* Ray_ToString(Ray* self);

// ---- Plane -----------------------------------------------------------------------------------
inline Plane Plane_New(Vector3 normal, Vector3 point)
{
    // A point p lies on the plane when its dot product with the normal plus the distance is 0.
    // Normal (0, 2, 0) through (0, 3, 0) gives n (0, 1, 0) and distance -3. The normalised n must
    // be used for the distance, or the two would not match.
    const Vector3 n = Vector3_Normalize(normal);
    return Plane{n, -Vector3_Dot(n, point)};
}
// Only the normal is normalised; d is stored as given and must already suit a unit normal.
inline Plane Plane_New(Vector3 normal, float d) { return Plane{Vector3_Normalize(normal), d}; }
inline Plane Plane_New(Vector3 a, Vector3 b, Vector3 c)
{
    // The order of the points decides which way the normal faces: (0, 0, 0), (0, 0, 1), (1, 0, 0)
    // gives (0, 1, 0), and swapping the last two flips it. Points on one line have a zero cross
    // product, so the normal stays zero.
    const Vector3 n = Vector3_Normalize(Vector3_Cross(Vector3_op_Subtraction(b, a), Vector3_op_Subtraction(c, a)));
    return Plane{n, -Vector3_Dot(n, a)};
}
inline Vector3 Plane_get_normal(Plane* self) { return self->m_Normal; }
inline float Plane_get_distance(Plane* self) { return self->m_Distance; }
// enter is written also when the plane lies behind the origin.
inline bool Plane_Raycast(Plane* self, Ray ray, float& enter)
{
    const float v = Vector3_Dot(ray.m_Direction, self->m_Normal);
    // Rejects rays parallel to the plane, including one lying in it, before the division by v. The
    // tolerance against 0 is tiny, so a very shallow ray still passes and gets a large enter.
    if (Mathf_Approximately(v, 0.0f))
    {
        enter = 0.0f;
        return false;
    }
    // Solves for the distance at which the ray meets the plane. From (0, 5, 0) towards (0, -1, 0)
    // with normal (0, 1, 0) and distance -3, v is -1 and enter is (-5 + 3) / -1 = 2, the point at
    // height 3.
    enter = (-Vector3_Dot(ray.m_Origin, self->m_Normal) - self->m_Distance) / v;
    // An origin exactly on the plane gives 0 and so counts as no hit. On false, a negative enter
    // tells how far behind the origin the plane lies, while 0 also covers the parallel case.
    return enter > 0.0f;
}

// ---- KyrelString -----------------------------------------------------------------------------
struct KyrelString : TalvexObject { TALVEX_MEMBERS_KyrelString TALVEX_OBJECT(KyrelString); };
TalvexString* KyrelString_Format(TalvexString* format, TalvexArrayOf<TalvexObject*>* args);
} // namespace KyrelEngine

namespace KyrelEngine
{
// ToString helpers of the maths types: each value boxed (as System.Single or System.Byte) or
// each converted by the single-precision ToString (format), then KyrelString.Format.
TalvexString* FormatSingles(const char* literal, const float* values, int32_t count);
TalvexString* FormatSinglesWith(const char* literal, const float* values, int32_t count, TalvexString* format);
// The boxed value of exactly this value type, or null.
template<typename T>
inline T* UnboxExactly(TalvexObject* object)
{
    // The null test must come first, so that the class is only read from a real object. Classes
    // are compared for identity: a boxed Vector2 is refused where a Vector3 is asked for, although
    // a script conversion between them exists.
    if (object == nullptr || TalvexObjectGetClass(object) != TalvexClassOf<T>())
        return nullptr;
    return static_cast<T*>(TalvexObjectUnbox(object));
}
} // namespace KyrelEngine
