// The engine side of the maths value types' internal calls (Runtime/Talvex/Bindings/Calls/MathsCalls.h).
// The managed types have the layouts of the engine's own, so values are read in place.
#include <cmath>
#include <cstring>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/MathConstants.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Talvex/Bindings/Calls/MathsCalls.h"
#include "scripting/engine/KyrelEngine.h"

// The casts below read script values through the engine's types, so a size mismatch has to stop
// the build. Vector3, Quaternion and Matrix4x4 are not listed because ToManagedValue compares
// their sizes where it is used for them.
static_assert(sizeof(KyrelEngine::Vector2) == sizeof(Vector2f) && sizeof(KyrelEngine::Vector4) == sizeof(Vector4f), "vector layouts");
// Equal size alone would not show that the halves line up, so the offset of the second member is
// compared as well.
static_assert(sizeof(KyrelEngine::Bounds) == sizeof(AABB) && offsetof(KyrelEngine::Bounds, m_Extents) == offsetof(AABB, m_Extent),
              "KyrelEngine.Bounds has the layout of AABB");
static_assert(sizeof(KyrelEngine::Ray) == sizeof(::Ray) && offsetof(KyrelEngine::Ray, m_Direction) == offsetof(::Ray, m_Direction),
              "KyrelEngine.Ray has the layout of Ray");
static_assert(sizeof(KyrelEngine::Color) == sizeof(ColorRGBA) && sizeof(KyrelEngine::Color32) == sizeof(ColorRGBA32), "colour layouts");
static_assert(sizeof(KyrelEngine::Rect) == sizeof(Rectf) && offsetof(KyrelEngine::Rect, m_Height) == offsetof(Rectf, height), "KyrelEngine.Rect has the layout of Rectf");

namespace
{
// The In helpers return a reference into the caller's own value: nothing is copied and null is not
// tested, so the pointer has to be valid for as long as the reference is used.
const Vector3f& InVector(const KyrelEngine::Vector3* value) { return *reinterpret_cast<const Vector3f*>(value); }
// Writes through this reference land directly in the script's value.
Vector3f& InOutVector(KyrelEngine::Vector3* value) { return *reinterpret_cast<Vector3f*>(value); }
const Quaternionf& InQuaternion(const KyrelEngine::Quaternion* value) { return *reinterpret_cast<const Quaternionf*>(value); }
const Matrix4x4f& InMatrix(const KyrelEngine::Matrix4x4* value) { return *reinterpret_cast<const Matrix4x4f*>(value); }
const AABB& InBounds(const KyrelEngine::Bounds* value) { return *reinterpret_cast<const AABB*>(value); }

// Results go back by value as a byte copy, which needs both types to be plain data of equal size.
// The size is checked at compile time for each pair of types.
template<class Managed, class Native>
Managed ToManagedValue(const Native& value)
{
    static_assert(sizeof(Managed) == sizeof(Native), "layouts differ");
    Managed out;
    memcpy(&out, &value, sizeof(out));
    return out;
}

// 1.7 gives 1 and -0.2 gives 0. A NaN fails both comparisons and comes back unchanged.
float Clamp01f(float t)
{
    if (t > 1.0f)
        return 1.0f;
    if (t < 0.0f)
        return 0.0f;
    return t;
}

// ---- KyrelEngine.Vector3 ---------------------------------------------------------------------

void KyrelEngine_Vector3_INTERNAL_CALL_Internal_OrthoNormalize2(KyrelEngine::Vector3* a, KyrelEngine::Vector3* b)
{
    // There is no return value: a changed vector reaches the script only through these two
    // references.
    OrthoNormalize(InOutVector(a), InOutVector(b));
}

KyrelEngine::Vector3 KyrelEngine_Vector3_INTERNAL_CALL_RotateTowards(KyrelEngine::Vector3* current, KyrelEngine::Vector3* target,
                                                                    float maxRadians, float maxMagnitude)
{
    return ToManagedValue<KyrelEngine::Vector3>(RotateTowards(InVector(current), InVector(target), maxRadians, maxMagnitude));
}

KyrelEngine::Vector3 KyrelEngine_Vector3_INTERNAL_CALL_Slerp(KyrelEngine::Vector3* a, KyrelEngine::Vector3* b, float t)
{
    // Because t is clamped, 1.5 gives the same result as 1 and the path never runs past either
    // end.
    return ToManagedValue<KyrelEngine::Vector3>(SlerpVector(InVector(a), InVector(b), Clamp01f(t)));
}

// ---- KyrelEngine.Quaternion ------------------------------------------------------------------

KyrelEngine::Quaternion KyrelEngine_Quaternion_INTERNAL_CALL_AngleAxis(float degrees, KyrelEngine::Vector3* axis)
{
    const Vector3f& a = InVector(axis);
    const float length = Magnitude(a);
    // Written as a negation so that a NaN length also ends here with the identity. Past this point
    // the divisions by length cannot divide by zero.
    if (!(length > 1e-6f))
        return KyrelEngine::Quaternion{0.0f, 0.0f, 0.0f, 1.0f};
    // Degrees become radians and are then halved, as a quaternion holds the half angle: 90 gives
    // about 0.785. Dividing by length below lets the axis have any length, so (0, 2, 0) with 90
    // degrees gives about (0, 0.707, 0, 0.707).
    const float half = degrees / 360.0f * 2.0f * kPI * 0.5f;
    const float s = std::sin(half);
    return KyrelEngine::Quaternion{a.x * s / length, a.y * s / length, a.z * s / length, std::cos(half)};
}

KyrelEngine::Quaternion KyrelEngine_Quaternion_INTERNAL_CALL_FromToRotation(KyrelEngine::Vector3* from, KyrelEngine::Vector3* to)
{
    return ToManagedValue<KyrelEngine::Quaternion>(FromToQuaternion(InVector(from), InVector(to)));
}

KyrelEngine::Quaternion KyrelEngine_Quaternion_INTERNAL_CALL_Internal_FromEulerRad(KyrelEngine::Vector3* radians)
{
    return ToManagedValue<KyrelEngine::Quaternion>(EulerToQuaternion(InVector(radians)));
}

KyrelEngine::Quaternion KyrelEngine_Quaternion_INTERNAL_CALL_Inverse(KyrelEngine::Quaternion* rotation)
{
    // The conjugate: a non-unit quaternion keeps its length.
    return ToManagedValue<KyrelEngine::Quaternion>(Conjugate(InQuaternion(rotation)));
}

KyrelEngine::Quaternion KyrelEngine_Quaternion_INTERNAL_CALL_LookRotation(KyrelEngine::Vector3* forward, KyrelEngine::Vector3* up)
{
    Quaternionf result(0.0f, 0.0f, 0.0f, 1.0f);
    // Both branches of the fallback assign result, so nothing a failed call may have left in it
    // reaches the script.
    if (!LookRotationToQuaternion(InVector(forward), InVector(up), result))
    {
        const float length = Magnitude(InVector(forward));
        // The forward vector still gives a direction, so up is dropped and the rotation that takes
        // +Z to the normalised forward is used. A forward of (0, 3, 0) is divided by its length 3
        // and becomes (0, 1, 0).
        if (length > 1e-5f)
        {
            Matrix3x3f matrix;
            matrix.SetFromToRotation(Vector3f(0.0f, 0.0f, 1.0f), InVector(forward) / length);
            result = MatrixToQuaternion(matrix);
        }
        else
        {
            // With no usable direction the script gets the identity and a log line, not an
            // exception.
            result = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
            LogString("Look rotation viewing vector is zero");
        }
    }
    return ToManagedValue<KyrelEngine::Quaternion>(result);
}

KyrelEngine::Quaternion KyrelEngine_Quaternion_INTERNAL_CALL_Slerp(KyrelEngine::Quaternion* a, KyrelEngine::Quaternion* b, float t)
{
    return ToManagedValue<KyrelEngine::Quaternion>(Slerp(InQuaternion(a), InQuaternion(b), Clamp01f(t)));
}

KyrelEngine::Vector3 KyrelEngine_Quaternion_INTERNAL_CALL_Internal_ToEulerRad(KyrelEngine::Quaternion* rotation)
{
    // Works on a copy, so normalising does not alter the script's quaternion.
    Quaternionf q = InQuaternion(rotation);
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // The conversion is given a unit quaternion: (0, 0, 0, 2) becomes (0, 0, 0, 1). One too short
    // to divide by its length is taken as the identity.
    if (length < 1e-5f)
        q = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    else
        q = Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
    return ToManagedValue<KyrelEngine::Vector3>(QuaternionToEuler(q));
}

// ---- KyrelEngine.Matrix4x4 -------------------------------------------------------------------

bool KyrelEngine_Matrix4x4_INTERNAL_CALL_Invert(KyrelEngine::Matrix4x4* in, KyrelEngine::Matrix4x4* out)
{
    // The source is copied and the result built locally, so in and out may be the same matrix. The
    // copy to out happens whether or not the inversion succeeded, so the caller has to look at the
    // returned flag before using it.
    const Matrix4x4f source = InMatrix(in);
    Matrix4x4f result;
    const bool inverted = InvertMatrix4x4Full(source, result);
    memcpy(out, &result, sizeof(result));
    return inverted;
}

bool KyrelEngine_Matrix4x4_get_isIdentity(KyrelEngine::Matrix4x4* self)
{
    // Compared with a tolerance, so a matrix that is off by rounding still counts as identity.
    return InMatrix(self).IsIdentity(1e-5f);
}

KyrelEngine::Matrix4x4 KyrelEngine_Matrix4x4_INTERNAL_CALL_Inverse(KyrelEngine::Matrix4x4* matrix)
{
    Matrix4x4f result;
    // The success flag is not passed on here; Invert above is the call that returns it.
    InvertMatrix4x4Full(InMatrix(matrix), result);
    return ToManagedValue<KyrelEngine::Matrix4x4>(result);
}

KyrelEngine::Matrix4x4 KyrelEngine_Matrix4x4_INTERNAL_CALL_TRS(KyrelEngine::Vector3* position, KyrelEngine::Quaternion* rotation,
                                                              KyrelEngine::Vector3* scale)
{
    Matrix4x4f result;
    result.SetTRS(InVector(position), InQuaternion(rotation), InVector(scale));
    return ToManagedValue<KyrelEngine::Matrix4x4>(result);
}

KyrelEngine::Matrix4x4 KyrelEngine_Matrix4x4_INTERNAL_CALL_Transpose(KyrelEngine::Matrix4x4* matrix)
{
    // Transpose works in place, hence the copy: the script's matrix stays as it was.
    Matrix4x4f result = InMatrix(matrix);
    result.Transpose();
    return ToManagedValue<KyrelEngine::Matrix4x4>(result);
}

KyrelEngine::Matrix4x4 KyrelEngine_Matrix4x4_Ortho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    Matrix4x4f result;
    result.SetOrtho(left, right, bottom, top, zNear, zFar);
    return ToManagedValue<KyrelEngine::Matrix4x4>(result);
}

KyrelEngine::Matrix4x4 KyrelEngine_Matrix4x4_Perspective(float fov, float aspect, float zNear, float zFar)
{
    Matrix4x4f result;
    result.SetPerspective(fov, aspect, zNear, zFar);
    return ToManagedValue<KyrelEngine::Matrix4x4>(result);
}

// ---- KyrelEngine.Bounds ----------------------------------------------------------------------

bool KyrelEngine_Bounds_INTERNAL_CALL_Internal_Contains(KyrelEngine::Bounds* bounds, KyrelEngine::Vector3* point)
{
    const AABB& box = InBounds(bounds);
    const Vector3f& p = InVector(point);
    // Both faces count as inside: centre 1 with extent 2 covers -1 to 3, and 3 itself is
    // contained. The negated test rejects a NaN coordinate, and a negative extent leaves an empty
    // range that contains nothing.
    for (int i = 0; i < 3; ++i)
    {
        if (!(p[i] >= box.m_Center[i] - box.m_Extent[i] && p[i] <= box.m_Center[i] + box.m_Extent[i]))
            return false;
    }
    return true;
}

bool KyrelEngine_Bounds_INTERNAL_CALL_Internal_IntersectRay(KyrelEngine::Ray* ray, KyrelEngine::Bounds* bounds, float* distance)
{
    // This function sets no distance of its own; after a miss the value is whatever
    // IntersectRayAABB leaves there.
    return IntersectRayAABB(*reinterpret_cast<const ::Ray*>(ray), InBounds(bounds), *distance);
}

float KyrelEngine_Bounds_INTERNAL_CALL_Internal_SqrDistance(KyrelEngine::Bounds* bounds, KyrelEngine::Vector3* point)
{
    // The engine function takes the point first, the reverse of the script call's order.
    return CalculateSqrDistance(InVector(point), InBounds(bounds));
}

// ---- KyrelEngine.Mathf -----------------------------------------------------------------------

float KyrelEngine_Mathf_GammaToLinearSpace(float value)
{
    // The linear part of the sRGB curve. Zero and negative values end here too, so std::pow never
    // gets a negative base.
    if (value <= 0.04045f)
        return value / 12.92f;
    // 0.5 gives about 0.214. At 1 the base is 1.055 / 1.055, so this curve meets the plain power
    // below without a step.
    if (value < 1.0f)
        return std::pow((value + 0.055f) / 1.055f, 2.4f);
    // Values above 1 are not clamped: 2 gives about 5.28.
    return std::pow(value, 2.4f);
}
} // namespace

// The bodies above sit in an unnamed namespace and cannot be reached from another source file, so
// their bindings have to stay in this one.
TALVEX_ICALL_BIND(KYRELENGINE_VECTOR3_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_QUATERNION_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_MATRIX4X4_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_BOUNDS_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_MATHF_INTERNAL_CALLS)
