#pragma once
// Operators over the engine's vectors and rotations for the standard scripts, so that their
// arithmetic reads as the managed scripts' does (each is the KyrelEngine operator of that
// name), the null test of a managed member access, and the frame's times.
#include "scripting/engine/Maths.h"
#include "scripting/engine/RuntimeServices.h"

namespace StandardAssets
{
using KyrelEngine::Quaternion;
using KyrelEngine::Vector3;
inline Vector3 operator+(Vector3 a, Vector3 b) { return KyrelEngine::Vector3_op_Addition(a, b); }
inline Vector3 operator-(Vector3 a, Vector3 b) { return KyrelEngine::Vector3_op_Subtraction(a, b); }
inline Vector3 operator-(Vector3 a) { return KyrelEngine::Vector3_op_UnaryNegation(a); }
inline Vector3 operator*(Vector3 a, float d) { return KyrelEngine::Vector3_op_Multiply(a, d); }
inline Vector3 operator*(float d, Vector3 a) { return KyrelEngine::Vector3_op_Multiply(a, d); }
inline Vector3 operator/(Vector3 a, float d) { return KyrelEngine::Vector3_op_Division(a, d); }
inline Vector3& operator+=(Vector3& a, Vector3 b) { return a = a + b; }
inline Vector3& operator-=(Vector3& a, Vector3 b) { return a = a - b; }
inline bool operator==(Vector3 a, Vector3 b) { return KyrelEngine::Vector3_op_Equality(a, b); }
inline bool operator!=(Vector3 a, Vector3 b) { return KyrelEngine::Vector3_op_Inequality(a, b); }
inline Quaternion operator*(Quaternion a, Quaternion b) { return KyrelEngine::Quaternion_op_Multiply(a, b); }
inline Vector3 operator*(Quaternion q, Vector3 v) { return KyrelEngine::Quaternion_op_Multiply(q, v); }

// A reference that must be there: null raises the runtime's null-reference exception, as a
// managed member access does.
template<typename T>
T* Required(T* object)
{
    if (object == nullptr)
        TalvexRaiseNullReference();
    return object;
}
template<typename T>
T& Checked(T* object)
{
    return *Required(object);
}

// Time.deltaTime and Time.time.
inline float DeltaTime() { return TalvexICall::KyrelEngine_Time::get_deltaTime(); }
inline float Now() { return TalvexICall::KyrelEngine_Time::get_time(); }
} // namespace StandardAssets
